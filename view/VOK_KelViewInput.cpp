// Pointer and keys: entering and leaving, moves and the axis grabber, clicks, the rubber band,
// hand scrolling while Space is held, dragging the vertical axis, Escape, drags out, the
// context menu.
//
// The cursor is the mode: the drag handlers read currentCursor() at every event. The open hand
// (Space held) means hand scroll, the pointing hand (the press came after a move in the grabber
// zone) means axis drag, anything else a rubber band.

#include "view/VOK_KelView.h"

#include "view/VOK_PlotDataSource.h"

#include "model/VOK_File.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "view/VOK_AnimationEngine.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelViewDragDrop.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextEdit>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

bool isTextEntry(const QObject* o)
{
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QTextEdit*>(o) ||
           qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o);
}

// When a text field last got the focus or a key: the pointer crossing the plot must not take
// the focus from someone typing. One for the application, installed by the first plot.
class TypingWatch : public QObject
{
public:
    double last = 0.0;
    static TypingWatch& instance()
    {
        static TypingWatch* watch = [] {
            auto* w = new TypingWatch;
            w->setParent(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(w);
            return w;
        }();
        return *watch;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t != QEvent::KeyPress && t != QEvent::FocusIn)
            return false;
        if (t == QEvent::FocusIn) {
            // Only the user's own move into a field: not a window coming to the front.
            const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
            if (why != Qt::MouseFocusReason && why != Qt::TabFocusReason &&
                why != Qt::BacktabFocusReason && why != Qt::ShortcutFocusReason)
                return false;
        }
        if (isTextEntry(watched))
            last = VOK_KelView::secondsSince1970();
        return false;
    }
};

// Seconds after the last key or focus change in a text field during which it keeps the focus.
constexpr double TypingPause = 3.0;

} // namespace

// --- Entering and leaving --------------------------------------------------------------------

void VOK_KelView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_pointerWidgetPos = event->position();
    m_pointerSeen = true;
    mouseEntered();
}

void VOK_KelView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    distributionHover(QPointF(-1e9, -1e9));
    mouseExited();
}

void VOK_KelView::mouseEntered()
{
    TypingWatch& typing = TypingWatch::instance();
    m_mouseOverKEL = true;
    QWidget* focus = QApplication::focusWidget();
    if (focus != this) {
        const bool sameWindow = focus && focus->window() == window();
        const bool typingThere =
            sameWindow && isTextEntry(focus) && secondsSince1970() - typing.last < TypingPause;
        if (!typingThere) {
            m_focusBefore = sameWindow ? focus : nullptr;
            setFocus(Qt::MouseFocusReason);
        }
    }
    startTimer();
}

void VOK_KelView::mouseExited()
{
    m_mouseOverKEL = false;
    const bool hadFocus = hasFocus();
    if (window()->focusWidget() == this) {
        // The focus goes back to the control that had it before the pointer came, or to
        // nothing.
        QWidget* back = m_focusBefore.data();
        if (back && back->isVisible() && back->isEnabled() && back->window() == window())
            back->setFocus(Qt::OtherFocusReason);
        else
            clearFocus();
    }
    m_focusBefore = nullptr;
    m_keyMark = false;
    // Giving up the focus laid the plot out again already (focusOutEvent).
    if (!hadFocus || hasFocus())
        resignPlot();
    if (m_dataSource)
        for (const VOK_FileRef f : m_dataSource->objects())
            f->setNearest(0);
    // Hidden by a filter, the last marked record is not in objects().
    if (const VOK_FilePtr marked = m_markedRecord.lock())
        marked->setNearest(0);
    m_markedRecord.reset();
    m_nearestIndex = -1;
    m_pointerSeen = false;
    stopTimer();
}

void VOK_KelView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // No key release of Space will reach the view now.
    endHandScroll();
    // A pop-up (a menu, a combo box's list) takes the focus only for a while.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (m_keyMark && event->reason() != Qt::ActiveWindowFocusReason) {
        // The keys' highlight goes with the focus (not with the window's turn in front); the
        // current entry stays for its return.
        m_keyMark = false;
        if (const VOK_FilePtr marked = m_markedRecord.lock())
            marked->setNearest(0);
        m_markedRecord.reset();
        m_nearestIndex = -1;
        animationStateChanged();
    }
    resignPlot();
}

void VOK_KelView::resignPlot()
{
    if (!m_lock && m_dataSource)
        m_dataSource->setXandY(false);
    update();
}

// --- Moves -------------------------------------------------------------------------------------

void VOK_KelView::mouseMoveEvent(QMouseEvent* event)
{
    // The pointer moving takes the highlight back from the keys (a move to where it already
    // was, as Qt sends after a menu, does not).
    if (m_keyMark && event->position() != m_pointerWidgetPos)
        m_keyMark = false;
    m_pointerWidgetPos = event->position();
    m_pointerSeen = true;
    if ((event->buttons() & Qt::LeftButton) && distributionDrag(event))
        return;
    distributionHover(toPlot(event->position()));
    if (m_buttonDown && (event->buttons() & Qt::LeftButton)) {
        mouseDragged(event);
        return;
    }
    if (!m_mouseOverKEL && rect().contains(event->position().toPoint()))
        mouseEntered(); // the enter was lost, as after a drag out
    mouseMoved(toPlot(event->position()));
}

void VOK_KelView::retakePointer()
{
    if (!m_mouseOverKEL || !m_pointerSeen || m_buttonDown || m_keyMark)
        return;
    const QPointF p = floatPoint(toPlot(m_pointerWidgetPos));
    if (p == m_mouseCoordinates)
        return;
    m_mouseCoordinates = p;
    // A frame runs for the new position although the pointer itself did not move.
    m_lastMove = secondsSince1970();
    update();
}

void VOK_KelView::mouseMoved(QPointF p)
{
    m_lastMove = secondsSince1970();
    const float x = float(p.x()), y = float(p.y());
    const float Vy = float(visibleRect().y());
    const bool inZone = x >= float(VOK_yAxis_xValue - 5) && x <= float(VOK_yAxis_xValue + 5) &&
                        y >= Vy && y <= float(double(Vy) + 15.0);
    m_moveYAxis = inZone;
    // The open hand stays while Space is held.
    if (m_currentCursor != Qt::OpenHandCursor) {
        const Qt::CursorShape shape = inZone ? Qt::PointingHandCursor : Qt::ArrowCursor;
        if (shape != m_currentCursor)
            setCurrentCursor(shape);
    }
    setMouseCoordinates(p);
}

// --- Buttons -----------------------------------------------------------------------------------

void VOK_KelView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (distributionPress(event))
        return;
    m_buttonDown = true;
    m_pendingDragOut = false;
    m_handAnchorPending = false;
    m_pressWidgetPos = event->position();
    if (m_keyMark)
        pointerTakesMark(event->position());
    setDownPoint(toPlot(event->position()));
    if (m_currentCursor == Qt::OpenHandCursor) {
        // Hand scrolling moves the visible region from where it is now.
        beginHandScroll(toPlot(event->position()));
    } else if (m_currentCursor != Qt::PointingHandCursor) {
        if (event->modifiers() & Qt::AltModifier) {
            m_copy = true;
            startDragOutFromPress();
        } else if (pressOnSelectedDot(m_downPoint)) {
            m_pendingDragOut = true;
        }
    }
    update();
}

void VOK_KelView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (distributionPress(event))
        return;
    // Qt sends this in place of the second press.
    m_buttonDown = true;
    m_pendingDragOut = false;
    m_pressWidgetPos = event->position();
    setDownPoint(toPlot(event->position()));
    if (m_dataSource)
        m_dataSource->openFiles();
    update();
}

void VOK_KelView::mouseDragged(QMouseEvent* event)
{
    m_lastMove -= 5.0;
    if (m_copy)
        return;
    if (m_pendingDragOut) {
        const QPointF moved = event->position() - m_pressWidgetPos;
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return;
        m_pendingDragOut = false;
        m_copy = true;
        startDragOutFromPress();
        return;
    }
    const QPointF exact = toPlot(event->position());
    const QPointF p = floatPoint(exact);
    setMouseCoordinates(p);

    if (m_currentCursor == Qt::OpenHandCursor) {
        if (m_handAnchorPending) {
            // Space came during the press: scroll from here.
            m_handAnchorPending = false;
            setDownPoint(p);
            beginHandScroll(exact);
        }
        // In double, not in the plot's floats: billions of points up, a float moves by 1024.
        const double qx = m_currentPoint.x() - (exact.x() - m_handDown.x()) * 0.5;
        const double qy = m_currentPoint.y() - (exact.y() - m_handDown.y()) * 0.5;
        const QPointF q = constrainScrollPoint(QPointF(qx, qy));
        scrollPoint(q);
        m_currentPoint = q;
        if (m_dataSource)
            m_dataSource->setLastScollPoint(q);
        update();
    } else if (m_currentCursor == Qt::PointingHandCursor) {
        const int x = checkIfYAxisPositionWithinBorderBounds(VOK_Animation::truncate(float(p.x())));
        const bool moved = x != VOK_yAxis_xValue;
        VOK_yAxis_xValue = x;
        m_yAxisAdjustmentFactor = float(x) / frameWidth();
        if (m_dataSource)
            m_dataSource->setXandY(false);
        update();
        if (moved)
            NotificationCenter::defaultCenter().post(VOK_yAxisDidChange, this);
    } else {
        setCurrentPoint(p);
        m_selection = true;
        update();
    }
}

void VOK_KelView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (distributionRelease(event))
        return;
    const bool adding = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (m_dataSource) {
        const VOK_FileList& files = m_dataSource->objects();
        if (m_selection) {
            if (!adding)
                m_dataSource->resetSelection();
            m_dataSource->selectionByRect(selectionRect());
        } else if (!m_copy) {
            // A click (also the end of a hand scroll or an axis drag): the nearest dot toggles,
            // alone unless Shift or Ctrl adds it to the selection. The end of a drag out is not
            // a click.
            for (const VOK_FileRef f : files) {
                if (!adding)
                    f->setSelected(0);
                if (f->nearest())
                    f->toggleSelection();
            }
        }
    }
    m_selection = false;
    m_copy = false;
    m_buttonDown = false;
    m_pendingDragOut = false;
    m_handAnchorPending = false;
    update();
}

void VOK_KelView::startDragOutFromPress()
{
    startDragOut();
    // Where the drag kept the release for itself, no release will come to end the press.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        m_copy = false;
        m_buttonDown = false;
    }
}

bool VOK_KelView::pressOnSelectedDot(QPointF p) const
{
    return dotAt(p, true) >= 0;
}

int VOK_KelView::dotAt(QPointF p, bool selectedOnly) const
{
    if (!m_dataSource)
        return -1;
    // Dots are a few points wide: a press within 4 points of a small dot's centre counts.
    constexpr double MinimumRadius = 4.0;
    const double px = p.x(), py = p.y();
    const VOK_FileList& files = m_dataSource->objects();
    int found = -1;
    double best = 0.0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const VOK_File& f = *files[i];
        if (selectedOnly && !f.selected())
            continue;
        const QRectF r = makeDotRect(f);
        const double radius = std::max(r.width() / 2, MinimumRadius);
        const QPointF c = r.center();
        const double dx = std::fabs(px - c.x()), dy = std::fabs(py - c.y());
        if (dx <= radius && dy <= radius && (found < 0 || dx + dy < best)) {
            found = int(i);
            best = dx + dy;
        }
    }
    return found;
}

// --- The context menu --------------------------------------------------------------------------

std::unique_ptr<QMenu> VOK_KelView::contextMenuAt(QPointF widgetPos, bool onPointer)
{
    // Without a parent: the caller alone deletes it.
    auto menu = std::make_unique<QMenu>();
    if (!m_dataSource)
        return menu;
    VOK_FileList& files = m_dataSource->objects();
    if (onPointer) {
        const int hit = dotAt(toPlot(widgetPos), false);
        if (hit >= 0 && !files[std::size_t(hit)]->selected()) {
            m_dataSource->resetSelection();
            files[std::size_t(hit)]->setSelected(1);
            update();
        }
    }
    const bool anySelected =
        std::any_of(files.begin(), files.end(), [](const VOK_FileRef f) { return f->selected(); });
    // Each action's connection ends with its context object, this view.
    VOK_PlotDataSource* doc = m_dataSource;
    const auto command = [this, doc](void (VOK_PlotDataSource::*what)()) {
        return [this, doc, what] {
            // The document may have let the view go while the menu was open.
            if (m_dataSource == doc)
                (doc->*what)();
        };
    };
    QAction* open = menu->addAction(QIcon::fromTheme(QStringLiteral("document-open")), tr("&Open"),
                                    this, command(&VOK_PlotDataSource::openFiles));
    QAction* copy = menu->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), tr("&Copy"),
                                    this, command(&VOK_PlotDataSource::copy));
    QAction* show = menu->addAction(QIcon::fromTheme(QStringLiteral("system-file-manager")),
                                    tr("Show in &File Manager"), this,
                                    command(&VOK_PlotDataSource::showInFileManager));
    menu->addSeparator();
    QAction* all =
        menu->addAction(QIcon::fromTheme(QStringLiteral("edit-select-all")), tr("Select &All"),
                        this, command(&VOK_PlotDataSource::selectAll));
    QAction* none = menu->addAction(tr("&Deselect All"), this, [this] {
        if (m_dataSource)
            m_dataSource->resetSelection();
        update();
    });
    for (QAction* a : {open, copy, show, none})
        a->setEnabled(anySelected);
    all->setEnabled(!files.empty());
    open->setObjectName(QStringLiteral("contextOpen"));
    copy->setObjectName(QStringLiteral("contextCopy"));
    show->setObjectName(QStringLiteral("contextShowInFileManager"));
    all->setObjectName(QStringLiteral("contextSelectAll"));
    none->setObjectName(QStringLiteral("contextDeselectAll"));
    return menu;
}

void VOK_KelView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_buttonDown) {
        // A rubber band or a drag with the left button is under way.
        event->accept();
        return;
    }
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The Menu key: the key press that follows with the same time shows nothing more.
        m_menuEventTime = event->timestamp();
        showMenuAtCurrent(event->pos());
        event->accept();
        return;
    }
    const std::unique_ptr<QMenu> menu =
        contextMenuAt(event->pos(), event->reason() == QContextMenuEvent::Mouse);
    menu->exec(event->globalPos());
    event->accept();
}

// --- Hand scroll (Space, VOK_KelViewKeys.cpp) ------------------------------------------------

void VOK_KelView::beginHandScroll(QPointF exactPointer)
{
    const QRectF V = visibleRect();
    m_currentPoint = QPointF(V.x(), V.y());
    m_handDown = exactPointer;
}

void VOK_KelView::endHandScroll()
{
    if (m_currentCursor == Qt::OpenHandCursor)
        setCurrentCursor(Qt::ArrowCursor);
    m_handAnchorPending = false;
}

// --- The vertical axis -------------------------------------------------------------------------

int VOK_KelView::checkIfYAxisPositionWithinBorderBounds(int x) const
{
    if (x <= 59)
        return 60;
    const double right = double(frameWidth()) - 50.0;
    if (double(float(x)) > right)
        return right <= double(INT_MIN) ? INT_MIN : int(right);
    return x;
}

void VOK_KelView::adjustPositionOfYAxis()
{
    const int x = VOK_Animation::truncate(m_yAxisAdjustmentFactor * frameWidth());
    Log::log("x for y: %i", x);
    const int clamped = checkIfYAxisPositionWithinBorderBounds(x);
    const bool moved = clamped != VOK_yAxis_xValue;
    VOK_yAxis_xValue = clamped;
    // This plot lays out in its resize; the others now.
    if (moved)
        NotificationCenter::defaultCenter().post(VOK_yAxisDidChange, this);
}

void VOK_KelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only a resize of the window moves the axis, not a scroll bar coming or going. The window
    // has its new size when its layout resizes the view. The first size, given as the view is
    // shown, is no change.
    const int windowWidth = window()->width();
    const QSize old = event->oldSize();
    if (old.isValid() && old.width() != event->size().width() && m_windowWidth > 0 &&
        windowWidth != m_windowWidth)
        adjustPositionOfYAxis();
    m_windowWidth = windowWidth;
    // The drawing pass's layout for new bounds runs here, before the paint.
    if (m_dataSource && !m_dataSource->objects().empty() && bounds() != m_lastbounds)
        m_dataSource->setXandY(true);
}
