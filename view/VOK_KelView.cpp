/*
 * Sets up the plot widget and does the arithmetic that painting and pointer handling build on:
 * colours, dot rectangles, and conversion between widget and plot coordinates. The constructor
 * builds the push profile, text attributes and caches, then subscribes to axis and colour changes
 * made elsewhere. Geometry has two modes, chosen by scrollView() on each call: inside a scroll
 * view, height and position come from that view, otherwise from the widget itself. visibleTop() is
 * the pivot of every conversion, since plot y grows upward and widget y downward. What depends on
 * the final width or the enclosing window waits for showEvent.
 */
#include "view/VOK_KelView.h"

#include "view/VOK_PlotDataSource.h"

#include "model/VOK_File.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "view/VOK_DistributionBand.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelViewAccessible.h"
#include "view/VOK_PlotCaches.h"
#include "view/VOK_PlotColours.h"
#include "view/VOK_ScrollView.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

VOK_KelView::VOK_KelView(QWidget* parent) : QWidget(parent)
{
    Log::log("init KelView ");
    buildGauss();
    // A view made without a size yet has no meaningful fraction; the first show sets it again.
    m_yAxisAdjustmentFactor = width() > 0 ? float(VOK_yAxis_xValue) / float(width()) : 0.0f;
    setAttribsDict(int(VOK_highlightFontSize));
    m_attribsDictHighlighted.hasParagraphStyle = true;
    m_attribsDictHighlighted.alignment = Qt::AlignLeft;
    m_attribsDictHighlighted.lineBreakMode = Qt::ElideMiddle;
    setAttribsDictNearest(12);
    m_highlightColor = QColor::fromHsvF(0.5f, 0.5f, 0.5f, 1.0f);
    setAttribsDictXAxisLabels(9);

    m_dotCache = std::make_unique<VOK_DotCache>();
    m_labelCache = std::make_unique<VOK_LabelCache>();
    m_staticLayer = std::make_unique<VOK_StaticLayer>();
    // Comes after the axis label attributes are set, because it replaces their colour, taken until
    // now from the default scheme.
    takeColours();
    m_band = std::make_unique<VOK_DistributionBand>();
    // Qt no longer clears the background before a paint, so painting has to cover every exposed
    // pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    VOK_PlotAccessibility::install();

    // The axis moved in another plot: this one lays out for it at once.
    NotificationCenter::defaultCenter().addObserver(
        this, VOK_yAxisDidChange, [this](const Notification& n) {
            // A view skips the change it announced itself, and a view without records has nothing
            // to lay out.
            if (n.object == this || !m_dataSource || m_dataSource->objects().empty())
                return;
            m_dataSource->setXandY(false);
            update();
        });
    NotificationCenter::defaultCenter().addObserver(this, VOK_plotColoursDidChange,
                                                    [this](const Notification&) { takeColours(); });
}

VOK_KelView::~VOK_KelView()
{
    // The observers capture this, so they have to go before the view does.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_renderTimer)
        stopTimer();
    // The pointer is a QPointer and reads null if the window was destroyed first.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void VOK_KelView::buildGauss()
{
    // The index is the whole-pixel distance from the pointer. These four low factors, starting
    // with 0 at the pointer itself, replace the curve's own values, which are close to 1 there.
    m_gauss = {0.0f, 0.0001f, 0.05f, 0.1f};
    for (int i = 4;; ++i) {
        const float q = float(i) / 35.0f;
        const float p = q * q * q * q;
        const double e = std::exp(-double(p));
        m_gauss.push_back(float(e));
        // The curve exp(-(i/35)^4) falls steadily, so the loop ends: i = 67 gives about 1.5e-6 and
        // i = 68 about 6.5e-7, making 69 entries. The last one is kept although it is below the
        // limit.
        if (double(m_gauss.back()) < 0.000001)
            break;
    }
}

void VOK_KelView::setAttribsDict(int size)
{
    m_attribsDict.hasParagraphStyle = true;
    m_attribsDict.alignment = Qt::AlignLeft;
    m_attribsDict.lineBreakMode = Qt::ElideMiddle;
    m_attribsDict.font = VOK_userFont(float(size));
}

void VOK_KelView::setAttribsDictNearest(int size)
{
    m_attribsDictNearest.hasParagraphStyle = true;
    m_attribsDictNearest.alignment = Qt::AlignLeft;
    // Unlike the ordinary labels, the nearest dot's label is not shortened to fit.
    m_attribsDictNearest.lineBreakMode = Qt::ElideNone;
    m_attribsDictNearest.font = VOK_userFont(float(size));
}

void VOK_KelView::setAttribsDictXAxisLabels(int size)
{
    m_attribsDictXAxisLabels.hasParagraphStyle = true;
    m_attribsDictXAxisLabels.alignment = Qt::AlignLeft;
    m_attribsDictXAxisLabels.lineBreakMode = Qt::ElideNone;
    m_attribsDictXAxisLabels.font = VOK_userFont(float(size));
    m_attribsDictXAxisLabels.color = m_colours.axisText;
}

void VOK_KelView::setCurrentCursor(Qt::CursorShape shape)
{
    // Remembered besides being shown, because the drag handlers read their mode from it. Calling
    // setCursor alone would change the look but not the mode.
    m_currentCursor = shape;
    setCursor(shape);
}

void VOK_KelView::noteDisplacement(float distance)
{
    // The bound only grows here: 3, then -5, then 2 leaves it at 5. Once infinite it stays so
    // until resetDisplacement.
    distance = std::fabs(distance);
    // NaN or infinity: no band is wide enough, the drawing walks every record.
    if (!(distance <= m_displacementBound))
        m_displacementBound = std::isfinite(distance) ? distance : INFINITY;
}

QColor VOK_KelView::getColorForDot(const VOK_File& file, bool nearest) const
{
    return m_colours.dotColour(file.selected(), nearest, file.drawingSize());
}

QColor VOK_KelView::getColorForName(const VOK_File& file, bool nearest) const
{
    return m_colours.labelColour(file.selected(), nearest);
}

void VOK_KelView::takeColours()
{
    m_colourScheme = VOK_plotColourScheme;
    m_colours = VOK_PlotColours::forScheme(m_colourScheme, palette());
    // The label attributes hold their own copy of the colour, which would otherwise keep the old
    // scheme's.
    m_attribsDictXAxisLabels.color = m_colours.axisText;
    update();
}

void VOK_KelView::changeEvent(QEvent* event)
{
    // A dark theme chosen while the plot is open reaches it as a palette change.
    if (event->type() == QEvent::PaletteChange && m_colourScheme == VOK_ColourScheme::System)
        takeColours();
    QWidget::changeEvent(event);
}

QRectF VOK_KelView::makeDotRect(const VOK_File& file, float y) const
{
    // The floor gives even an empty entry a radius of about 0.84 before zoom, so it stays visible.
    double d = file.drawingSize();
    if (d < 0.5)
        d = 0.5;
    const double zoom = m_dataSource ? m_dataSource->dotZoom() : 1.0;
    // The fourth root squeezes a huge range of sizes into usable radii: 16 gives 2 and 10,000
    // gives 10 at zoom 1.
    const double r = std::pow(d, 0.25) * zoom;
    return QRectF(float(file.x() - r), float(y - r), float(2 * r), float(2 * r));
}

QString VOK_KelView::sizeAsString(qint64 bytes)
{
    return VOK_File::sizeText(bytes);
}

QRectF VOK_KelView::selectionRect() const
{
    // Sorting the corners lets the drag run in any direction: a press at (50, 20) with the pointer
    // at (10, 80) gives x 10, y 20, width 40, height 60. In plot coordinates the rectangle's y is
    // its lower edge.
    const float x0 = float(std::min(m_downPoint.x(), m_currentPoint.x()));
    const float x1 = float(std::max(m_downPoint.x(), m_currentPoint.x()));
    const float y0 = float(std::min(m_downPoint.y(), m_currentPoint.y()));
    const float y1 = float(std::max(m_downPoint.y(), m_currentPoint.y()));
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

// --- Geometry ------------------------------------------------------------------------------

VOK_ScrollView* VOK_KelView::scrollView() const
{
    // The view is the plot of a scroll view when it sits in that scroll view's viewport.
    const QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    auto* area = qobject_cast<VOK_ScrollView*>(parent->parentWidget());
    return area && area->viewport() == parent ? area : nullptr;
}

float VOK_KelView::frameHeight() const
{
    const VOK_ScrollView* area = scrollView();
    return area ? float(area->plotHeight()) : float(height());
}

QRectF VOK_KelView::bounds() const
{
    return QRectF(0, 0, width(), frameHeight());
}

QRectF VOK_KelView::visibleRect() const
{
    const VOK_ScrollView* area = scrollView();
    if (!area)
        return width() > 0 && height() > 0 ? QRectF(0, 0, width(), height()) : QRectF(0, 0, 0, 0);
    const double clip = area->viewportHeight();
    if (width() <= 0 || clip <= 0)
        return QRectF(0, 0, 0, 0);
    // The offset counts down from the frame's top while plot y counts up. With a plot height of
    // 1000, offset 200 and clip 300, visibleTop is 800 and the rectangle covers 500 to 800.
    return QRectF(0, visibleTop() - clip, width(), clip);
}

double VOK_KelView::visibleTop() const
{
    const VOK_ScrollView* area = scrollView();
    if (!area)
        return double(height());
    // Reads the plot height directly rather than through frameHeight, whose 32-bit float cannot
    // hold every whole point above 16,777,216.
    return area->plotHeight() - area->offset();
}

float VOK_KelView::clipHeight() const
{
    const VOK_ScrollView* area = scrollView();
    return area ? float(area->viewportHeight()) : 0.0f;
}

void VOK_KelView::setFrameHeight(float h, float contentHeight)
{
    // Inside a scroll view h is not used: the frame's height follows from the content height and
    // the viewport.
    if (VOK_ScrollView* area = scrollView()) {
        area->setContentHeight(double(contentHeight));
    } else {
        // A view of its own is a widget, whole points high, at most Qt's limit.
        const int ih = int(std::clamp(std::ceil(double(h)), 0.0, double(QWIDGETSIZE_MAX)));
        if (ih != height())
            resize(width(), ih);
    }
    // Both steps need the new height in place: bounds() reads it, and the plot may have moved
    // under a pointer that stood still.
    m_lastbounds = bounds();
    retakePointer();
}

QPointF VOK_KelView::constrainScrollPoint(QPointF p) const
{
    // In double: a plot of ten million rows is billions of points high.
    const double maxY = std::max(0.0, double(frameHeight()) - double(clipHeight()));
    double y = p.y();
    // Written so that NaN fails the test and becomes maxY, the top of the plot. With a frame of
    // 1000 and a clip of 300, y ends up between 0 and 700.
    if (!(y <= maxY))
        y = maxY;
    if (!(y >= 0.0))
        y = 0.0;
    return QPointF(0.0, y);
}

// The inverse of visibleRect: with height 1000 and viewport 300, p.y = 500 asks for offset 200,
// which shows 500 to 800. The point is not limited here; constrainScrollPoint does that.
void VOK_KelView::scrollPoint(QPointF p)
{
    VOK_ScrollView* area = scrollView();
    if (!area)
        return;
    // The lower edge of the visible region at plot y puts the viewport's top at
    // height - y - clip from the frame's top.
    area->setOffset(area->plotHeight() - p.y() - area->viewportHeight());
}

QPointF VOK_KelView::toPlot(QPointF w) const
{
    // Flipping about visibleTop is its own inverse, so toWidget uses the same formula: with the
    // top at 800, widget y 30 is plot y 770 and back.
    return QPointF(float(w.x()), visibleTop() - w.y());
}

QPointF VOK_KelView::toWidget(QPointF p) const
{
    return QPointF(p.x(), visibleTop() - p.y());
}

QPointF VOK_KelView::checkIfMouseCoordinatesWithinKELBounds()
{
    const QRectF V = visibleRect();
    const float minX = float(V.x()) + float(VOK_yAxis_xValue);
    const float maxX = float(double(frameWidth()) - 10.0);
    // Over the distribution band the pointer stands on its upper edge: no dot is behind it.
    const float minY = float(V.y() + 15.0 + double(distributionHeight()));
    const float maxY = float(double(frameHeight()) - 10.0);
    float x = float(m_mouseCoordinates.x()), y = float(m_mouseCoordinates.y());
    // Upper limits are applied first so that the lower ones win when they cross. In a view 100
    // wide with the axis at 110, maxX is 90 and minX 110, and x ends at 110.
    if (x > maxX)
        x = maxX;
    if (x < minX)
        x = minX;
    if (y > maxY)
        y = maxY;
    if (y < minY)
        y = minY;
    // Stored back, so later readers of the pointer position get the clamped point.
    m_mouseCoordinates = QPointF(x, y);
    return m_mouseCoordinates;
}

// --- Window ----------------------------------------------------------------------------------

void VOK_KelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done once, so hiding and showing the view again does not replace the axis fraction in use.
    if (!m_shownOnce && width() > 0) {
        // The view is made before the window gives it its width.
        m_shownOnce = true;
        m_yAxisAdjustmentFactor = float(VOK_yAxis_xValue) / float(width());
    }
    // Looked up on each show, as the view may have been placed in another window since.
    watchWindow();
    // Shows can repeat; the unique connection keeps it to one retakePointer call per scroll.
    if (VOK_ScrollView* area = scrollView())
        connect(area, &VOK_ScrollView::scrolled, this, &VOK_KelView::retakePointer,
                Qt::UniqueConnection);
}

void VOK_KelView::watchWindow()
{
    QWidget* w = window();
    // A view without a parent is its own window and needs no filter on itself.
    if (w == this || w == m_watchedWindow)
        return;
    // The view has moved to another window, so the previous one no longer needs to report its
    // events here.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = w;
    w->installEventFilter(this);
}

bool VOK_KelView::eventFilter(QObject* watched, QEvent* event)
{
    // The window closing stops the animation.
    if (watched == m_watchedWindow && event->type() == QEvent::Close)
        stopTimer();
    // The close is only observed: the base class returns false, so the window still receives the
    // event.
    return QWidget::eventFilter(watched, event);
}
