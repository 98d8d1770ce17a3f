// The layout of the records on the plot, dot sizes and the push strength.
//
// Arithmetic is in float except where a step is given in double; the casts say which. The
// passes over the records run in list order (memory order); the name order only supplies
// each record's row.

#include "document/VOK_NeridController.h"

#include "platform/Log.h"
#include "platform/WorkerPool.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float DotZooms[] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f, 8.0f};
constexpr float Pressures[] = {0.0f, 0.03f, 0.05f, 0.08f};

VOK_File::Key keyForAxis(int index)
{
    switch (index) {
    case 0:
        return VOK_File::Key::Created;
    case 1:
        return VOK_File::Key::Changed;
    case 2:
        return VOK_File::Key::Size;
    default:
        return VOK_File::Key::None;
    }
}

// A record's place in the sort: the first eight UTF-16 units of its key packed so that
// comparing the pair compares the keys' beginnings (a name holds no U+0000, so a shorter key
// sorts first as it should), then the rest of the key, then its list index.
struct SortItem
{
    quint64 hi = 0, lo = 0;
    std::uint32_t index = 0;
};

SortItem sortItem(const QString& key, std::uint32_t index)
{
    SortItem item;
    item.index = index;
    const qsizetype n = key.size();
    const char16_t* u = reinterpret_cast<const char16_t*>(key.utf16());
    for (qsizetype i = 0; i < 8; ++i) {
        const quint64 c = i < n ? quint64(u[i]) : 0;
        (i < 4 ? item.hi : item.lo) |= c << (16 * (3 - (i & 3)));
    }
    return item;
}

// By UTF-16 code unit, as VOK_File::compareKeys; equal names keep their list order.
struct SortLess
{
    const std::vector<QString>* keys;
    bool operator()(const SortItem& a, const SortItem& b) const
    {
        if (a.hi != b.hi)
            return a.hi < b.hi;
        if (a.lo != b.lo)
            return a.lo < b.lo;
        const QString& ka = (*keys)[a.index];
        const QString& kb = (*keys)[b.index];
        // Equal first eight units: both keys are at least that long, or equal.
        const qsizetype na = ka.size(), nb = kb.size(), m = std::min(na, nb);
        const char16_t* pa = reinterpret_cast<const char16_t*>(ka.utf16());
        const char16_t* pb = reinterpret_cast<const char16_t*>(kb.utf16());
        for (qsizetype i = 8; i < m; ++i)
            if (pa[i] != pb[i])
                return pa[i] < pb[i];
        if (na != nb)
            return na < nb;
        return a.index < b.index;
    }
};

// Below this the helpers cost more than they save.
constexpr std::size_t ParallelFrom = 65536;

template <typename Part> std::size_t parallelFor(std::size_t n, Part part)
{
    return WorkerPool::shared().parallelFor(n, part, ParallelFrom);
}

} // namespace

void VOK_NeridController::sortByName()
{
    const std::size_t n = m_fileArray.size();
    bool same = m_orderedFor.size() == n && m_nameOrder.size() == n;
    for (std::size_t i = 0; same && i < n; ++i)
        same = m_orderedFor[i] == m_fileArray[i].get();
    if (same)
        return;

    ++m_listGeneration;
    m_orderedFor.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        m_orderedFor[i] = m_fileArray[i].get();

    // Keys are made and chunks sorted on the pool's helpers that only read the records; the main
    // thread waits for them, so nothing changes the records meanwhile.
    std::vector<QString> keys(n);
    std::vector<SortItem> items(n);
    const SortLess less{&keys};
    const std::size_t chunks = parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t i = from; i < to; ++i) {
            keys[i] = m_fileArray[i]->nameKey();
            items[i] = sortItem(keys[i], std::uint32_t(i));
        }
        std::sort(items.begin() + std::ptrdiff_t(from), items.begin() + std::ptrdiff_t(to), less);
    });
    // The chunks' bounds as parallelFor drew them.
    std::vector<std::size_t> bounds(chunks + 1);
    for (std::size_t c = 0; c <= chunks; ++c)
        bounds[c] = WorkerPool::chunkBegin(n, c, chunks);
    // Merge neighbouring runs, pairs of them in parallel, until one is left.
    for (std::size_t width = 1; width < chunks; width *= 2) {
        const std::size_t pairs = (chunks - width + 2 * width - 1) / (2 * width);
        WorkerPool::shared().run(pairs, [&](std::size_t p) {
            const std::size_t c = p * 2 * width;
            const auto first = items.begin() + std::ptrdiff_t(bounds[c]);
            const auto middle = items.begin() + std::ptrdiff_t(bounds[c + width]);
            const auto last =
                items.begin() + std::ptrdiff_t(bounds[std::min(c + 2 * width, chunks)]);
            std::inplace_merge(first, middle, last, less);
        });
    }

    m_nameOrder.resize(n);
    m_rank.resize(n);
    for (std::size_t place = 0; place < n; ++place) {
        m_nameOrder[place] = items[place].index;
        m_rank[items[place].index] = std::uint32_t(place);
    }
}

void VOK_NeridController::setXandY(bool)
{
    sortByName();
    const std::size_t n = m_fileArray.size();
    VOK_KelView* view = m_kelView;

    const float W = view ? float(view->bounds().width()) : 0.0f;
    const float xRange = float(double(W - float(VOK_yAxis_xValue)) - 10.0 - 10.0);

    m_selectedX = xValueIndex();
    const VOK_File::Key key = keyForAxis(m_selectedX);
    const bool date = m_selectedX == 0 || m_selectedX == 1;

    // Extremes: the first record seeds the minimum, the maximum starts at 0, so the minimum is
    // the smallest value and the maximum the largest or 0; neither depends on the order walked.
    struct Extremes
    {
        float min = 0.0f, max = 0.0f;
        int nearest = -1;
    };
    std::vector<Extremes> parts(8);
    const std::size_t chunks =
        parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t chunk) {
            Extremes e;
            for (std::size_t i = from; i < to; ++i) {
                const VOK_File& f = *m_fileArray[i];
                const float v = float(f.numberForKey(key));
                if (v > e.max)
                    e.max = v;
                if (i == from || v < e.min)
                    e.min = v;
                if (e.nearest < 0 && f.nearest())
                    e.nearest = int(i);
            }
            parts[chunk] = e;
        });
    float minX = 0.0f, maxX = 0.0f;
    int nearest = -1;
    for (std::size_t c = 0; c < chunks; ++c) {
        maxX = std::max(maxX, parts[c].max);
        minX = c == 0 ? parts[c].min : std::min(minX, parts[c].min);
        if (nearest < 0)
            nearest = parts[c].nearest;
    }
    if (maxX == minX)
        maxX += 1.0f;
    m_minXinData = minX;
    m_maxXinData = maxX;

    m_minYinData = n > 0 ? 1.0f : 0.0f;
    m_maxYinData = float(n);
    if (m_maxYinData == m_minYinData)
        m_maxYinData += 1.0f;

    const float L = VOK_highlightFontSize * m_fontFactor + VOK_displayLineSpace;
    const float h = float(double(float(n) * L) + 25.0);
    Log::log("height1: %f", double(h));
    const float clip = view ? view->clipHeight() : 0.0f;
    float used = clip > h ? clip : h;
    if (view) {
        view->setFrameHeight(used, h);
        used = view->frameHeight();
    }
    Log::log("height2: %f", double(used));
    const float H = used;

    const float half = VOK_highlightFontSize * m_dotZoom * 0.5f;
    const float range = maxX - minX;
    const float A = float(VOK_yAxis_xValue);
    parallelFor(n, [&](std::size_t from, std::size_t to, std::size_t) {
        for (std::size_t j = from; j < to; ++j) {
            VOK_File& f = *m_fileArray[j];
            float t;
            if (date) {
                const double D = f.numberForKey(key) - double(minX);
                qint64 whole;
                if (D >= double(INT_MAX))
                    whole = INT_MAX;
                else if (D <= double(INT_MIN))
                    whole = INT_MIN;
                else
                    whole = qint64(int(D));
                t = float(std::llabs(whole)) / range;
            } else {
                t = (float(f.numberForKey(key)) - minX) / range;
            }
            // All values on one float of a large magnitude: the guard above left no range.
            if (!std::isfinite(t))
                t = 0.0f;
            float X = t * xRange;
            if (m_flipX)
                X = xRange - X;
            const float x = X + A;

            const float i = float(m_rank[j]);
            const float a = float(double(i * L) + 10.0 + double(half));
            const float b = float(double((float(n) - i) * L) + 10.0 + double(half));
            const float y = m_flipY ? H - a : H - b;
            f.setOrig_x(x);
            f.setX(x);
            f.setOrig_y(y);
            f.setY(y);
        }
    });
    if (view) {
        view->resetDisplacement();
        view->setNearestIndex(nearest);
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
    for (const VOK_FilePtr& f : m_fileArray) {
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
    m_pressureIndex = index;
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

// --- Controls, or their values without a window ---------------------------------------------

int VOK_NeridController::xValueIndex() const
{
    return m_xValue ? m_xValue->currentIndex() : m_xValueIndex;
}

void VOK_NeridController::setXValueIndex(int index)
{
    m_xValueIndex = index;
    if (m_xValue)
        m_xValue->setCurrentIndex(index);
}

int VOK_NeridController::sValueIndex() const
{
    return m_sValue ? m_sValue->currentIndex() : m_sValueIndex;
}

void VOK_NeridController::setSValueIndex(int index)
{
    m_sValueIndex = index;
    if (m_sValue)
        m_sValue->setCurrentIndex(index);
}

int VOK_NeridController::pressureIndex() const
{
    return m_pressurePopUp ? m_pressurePopUp->currentIndex() : m_pressureIndex;
}

void VOK_NeridController::setPressureIndex(int index)
{
    m_pressureIndex = index;
    if (m_pressurePopUp)
        m_pressurePopUp->setCurrentIndex(index);
}

float VOK_NeridController::heightSliderValue() const
{
    return m_heightSlider ? float(m_heightSlider->value()) / float(HeightSliderScale)
                          : m_heightSliderValue;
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
