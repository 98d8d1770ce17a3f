// The displacement animation: the frame timer, one frame, the lock.

#include "view/VOK_KelView.h"

#include "view/VOK_PlotDataSource.h"

#include "model/VOK_File.h"
#include "platform/Log.h"
#include "view/VOK_AnimationEngine.h"

#include <QTimer>

#include <chrono>
#include <limits>

double VOK_KelView::secondsSince1970()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void VOK_KelView::startTimer()
{
    // Pointer moves arrive whether or not the view has the focus (the search field may keep it).
    setMouseTracking(true);
    if (m_renderTimer)
        return;
    m_renderTimer = new QTimer(this);
    m_renderTimer->setTimerType(Qt::PreciseTimer);
    m_renderTimer->setInterval(41);
    connect(m_renderTimer, &QTimer::timeout, this, &VOK_KelView::move);
    m_renderTimer->start();
}

void VOK_KelView::stopTimer()
{
    if (!m_renderTimer)
        return;
    Log::log("timer stopped");
    m_renderTimer->stop();
    delete m_renderTimer;
    m_renderTimer = nullptr;
}

void VOK_KelView::move()
{
    if (!m_dataSource)
        return;
    const VOK_FileList& files = m_dataSource->objects();
    if (files.empty())
        return;
    if (secondsSince1970() - m_lastMove > 2.0)
        return;
    m_setNearest = m_mouseOverKEL;

    VOK_Animation::Frame f;
    f.px = float(m_mouseCoordinates.x());
    f.py = float(m_mouseCoordinates.y());
    f.mouseOver = m_mouseOverKEL;
    f.searchNearest = m_setNearest;
    f.lock = m_lock;
    f.magnet = m_magnet;
    f.gauss = m_gauss.data();
    f.gaussCount = int(m_gauss.size());
    f.width = float(width());
    f.height = frameHeight();
    if (!m_engine)
        m_engine = std::make_shared<VOK_AnimationEngine>();
    // Every layout resets the displacement bound to 0 and every frame leaves it above 0, so a
    // zero bound tells the engine that rest heights may have changed since its last frame.
    const bool layoutSince = displacementBound() == 0.0f;
    const VOK_Animation::Result r = m_engine->frame(files, m_dataSource->nameOrder(),
                                                    m_dataSource->listGeneration(), layoutSince, f);
    const int nearestBefore = m_nearestIndex;
    if (m_setNearest) {
        m_nearestIndex = r.flagged;
        const VOK_FilePtr marked = r.flagged >= 0 ? files[std::size_t(r.flagged)] : VOK_FilePtr();
        // One record marked in the whole scan: a hidden one keeps no mark of its own.
        if (const VOK_FilePtr before = m_markedRecord.lock(); before && before != marked)
            before->setNearest(0);
        m_markedRecord = marked;
    }
    noteDisplacement(r.displacement);
    noteDisplacement(std::numeric_limits<float>::min());

    m_dataSource->updateInfoPanel(m_setNearest ? r.infoIndex : 0);

    // Nothing is painted when nothing shown changed: no dot moved, the same dot is nearest and
    // the pointer (with what follows it along the bottom) stands where the last frame drew it.
    const bool pointerMoved = m_mouseCoordinates.x() != m_framePointer.x() ||
                              m_mouseCoordinates.y() != m_framePointer.y() ||
                              m_currentCursor != m_frameCursor;
    m_framePointer = m_mouseCoordinates;
    m_frameCursor = m_currentCursor;
    if (r.movedLow > r.movedHigh && m_nearestIndex == nearestBefore &&
        nearestBefore != NearestUnknown && !pointerMoved) {
        m_lastFrameRegion = QRegion();
        return;
    }

    // Only what changed is painted again: the rows of the dots that moved and of the nearest
    // dot before and after (its label changes), and the bottom strip with the texts and the
    // tick that follow the pointer. The rest of the view stays as the last pass left it.
    const double reach = paintReach();
    QRegion dirty;
    if (r.movedLow <= r.movedHigh)
        dirty += widgetRows(double(r.movedLow) - reach, double(r.movedHigh) + reach);
    for (const int i : {nearestBefore, m_nearestIndex})
        if (i >= 0 && std::size_t(i) < files.size()) {
            const double y = files[std::size_t(i)]->y();
            dirty += widgetRows(y - reach, y + reach);
        }
    if (nearestBefore == NearestUnknown)
        dirty = rect();
    const double Vy = visibleRect().y();
    dirty += widgetRows(Vy - 1.0, Vy + 25.0);
    m_lastFrameRegion = dirty;
    update(dirty);
}

void VOK_KelView::calculateNeridPositionForDot(VOK_File& file)
{
    VOK_Animation::step(file, float(m_mouseCoordinates.y()), m_mouseOverKEL, m_magnet,
                        m_gauss.data(), int(m_gauss.size()));
    noteDisplacement(file.y() - file.orig_y());
    animationStateChanged();
}

void VOK_KelView::animationStateChanged()
{
    if (m_engine)
        m_engine->invalidate();
}

void VOK_KelView::lock()
{
    m_lock = !m_lock;
    update();
}
