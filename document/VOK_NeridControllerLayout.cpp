// The layout of the records on the plot (by VOK_PlotLayout), dot sizes and the push strength.

#include "document/VOK_NeridController.h"

#include "platform/Log.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

constexpr float DotZooms[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f, 8.0f};
constexpr float Pressures[] = {0.0f, 0.03f, 0.05f, 0.08f};

} // namespace

VOK_PlotLayout::Inputs VOK_NeridController::layoutInputs() const
{
    VOK_PlotLayout::Inputs in;
    in.axis = xValueIndex();
    in.flipX = m_flipX;
    in.flipY = m_flipY;
    in.width = m_kelView ? float(m_kelView->bounds().width()) : 0.0f;
    in.axisPosition = VOK_yAxis_xValue;
    in.labelSize = VOK_highlightFontSize;
    in.lineSpace = VOK_displayLineSpace;
    in.fontFactor = m_fontFactor;
    in.dotZoom = m_dotZoom;
    in.visibleHeight = m_kelView ? m_kelView->clipHeight() : 0.0f;
    in.bottomReserve = m_kelView ? m_kelView->distributionHeight() : 0.0f;
    if (unsigned(in.axis) < 3u && m_ranges[std::size_t(in.axis)].on) {
        // A range narrows the plot: the axis spans it.
        in.spanGiven = true;
        in.spanMin = float(m_ranges[std::size_t(in.axis)].lo);
        in.spanMax = float(m_ranges[std::size_t(in.axis)].hi);
    }
    return in;
}

void VOK_NeridController::setXandY(bool boundsChanged)
{
    const VOK_PlotLayout::Inputs in = layoutInputs();
    // The view reports new bounds that the last layout already used (it ran when they
    // changed): nothing to do.
    VOK_KelView* view = m_kelView;
    if (boundsChanged && view && view->bounds() == m_layout.usedBounds() &&
        !m_layout.isDirty(m_fileArray, in))
        return;
    const VOK_PlotLayout::Result& r =
        m_layout.layout(m_fileArray, in, [view](float height, float contentHeight) {
            if (!view)
                return height;
            view->setFrameHeight(height, contentHeight);
            return view->frameHeight();
        });
    m_selectedX = in.axis;
    m_minXinData = r.minXinData;
    m_maxXinData = r.maxXinData;
    m_minYinData = r.minYinData;
    m_maxYinData = r.maxYinData;
    if (view) {
        view->resetDisplacement();
        view->setNearestIndex(r.nearest);
        // The bounds this layout used: a drawing pass with them does not lay out again.
        view->setLastbounds(view->bounds());
        view->layoutDidChange();
    }
    m_lastUpdate = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void VOK_NeridController::setDrawingParameters()
{
    setXandY();
    setDotSizeForDrawing();
}

void VOK_NeridController::xValueDidChange()
{
    setXandY();
    updateDisplay();
}

namespace {

// A check box's state: checked YES, unchecked NO, mixed keeps what was.
bool stateFlag(int checkState, bool was)
{
    if (checkState == Qt::Checked)
        return true;
    if (checkState == Qt::Unchecked)
        return false;
    return was;
}

} // namespace

void VOK_NeridController::flipX(int checkState)
{
    Log::log("flipX");
    m_flipX = stateFlag(checkState, m_flipX);
    setXandY();
    updateDisplay();
}

void VOK_NeridController::flipY(int checkState)
{
    Log::log("flipY");
    m_flipY = stateFlag(checkState, m_flipY);
    setXandY();
    updateDisplay();
}

void VOK_NeridController::setDotZoom(int index)
{
    if (unsigned(index) > 6u)
        return;
    m_dotZoom = DotZooms[index];
}

void VOK_NeridController::setDotZoomByPopUp(int index)
{
    setDotZoom(index);
    setXandY();
    if (m_kelView)
        m_kelView->update();
}

void VOK_NeridController::setDotSizeForDrawing()
{
    const bool bySize = sValueIndex() == 1;
    float largest = 0.0f;
    for (const VOK_FileRef f : m_fileArray) {
        const float d =
            bySize ? float(f->numberForKey(VOK_File::Key::Size)) * 0.0009765625f : 15.0f;
        f->setDrawingSize(d);
        largest = std::max(largest, d);
    }
    m_maxDrawingSize = largest;
}

void VOK_NeridController::sValueDidChange()
{
    setDotSizeForDrawing();
    updateDisplay();
}

void VOK_NeridController::setFixedPressureValue(int index)
{
    setPressureIndex(index);
    setFixedPressureValue();
}

void VOK_NeridController::setFixedPressureValue()
{
    Log::log("-function setFixedPressureValue");
    const int index = pressureIndex();
    const float value = unsigned(index) <= 3u ? Pressures[index] : 0.0f;
    Log::log("id: %i - val: %f", index, double(value));
    if (m_kelView)
        m_kelView->setMagnet(value);
}

// --- Values of the controls: held here, shown by the controls -------------------------------

namespace {

// Shows a value the document set; the control sends nothing back.
void showIndex(QComboBox* box, int index)
{
    if (!box || box->currentIndex() == index)
        return;
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index);
}

} // namespace

int VOK_NeridController::xValueIndex() const
{
    return m_xValueIndex;
}

void VOK_NeridController::setXValueIndex(int index)
{
    m_xValueIndex = index;
    showIndex(m_xValue, index);
}

int VOK_NeridController::sValueIndex() const
{
    return m_sValueIndex;
}

void VOK_NeridController::setSValueIndex(int index)
{
    m_sValueIndex = index;
    showIndex(m_sValue, index);
}

int VOK_NeridController::pressureIndex() const
{
    return m_pressureIndex;
}

void VOK_NeridController::setPressureIndex(int index)
{
    m_pressureIndex = index;
    showIndex(m_pressurePopUp, index);
}

float VOK_NeridController::heightSliderValue() const
{
    return m_heightSliderValue;
}

void VOK_NeridController::setHeightSliderValue(float factor)
{
    // Set by the program, as a slider moved by code sends no action.
    m_heightSliderValue = factor;
    if (m_heightSlider) {
        const QSignalBlocker quiet(m_heightSlider);
        m_heightSlider->setValue(int(std::lround(double(factor) * HeightSliderScale)));
    }
}

void VOK_NeridController::showControlValues()
{
    showIndex(m_xValue, m_xValueIndex);
    showIndex(m_sValue, m_sValueIndex);
    showIndex(m_pressurePopUp, m_pressureIndex);
    setHeightSliderValue(m_heightSliderValue);
    showSearchText();
}

void VOK_NeridController::setPlotView(VOK_KelView* view, VOK_ScrollView* scrollView)
{
    // A view let go of no longer asks this document for anything.
    if (m_kelView && m_kelView != view && m_kelView->dataSource() == this)
        m_kelView->setDataSource(nullptr);
    m_kelView = view;
    m_scrollView = scrollView;
    if (view)
        view->setDataSource(this);
}
