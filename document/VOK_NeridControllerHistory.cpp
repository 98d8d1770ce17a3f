// Narrowing by a range of the horizontal attribute, the window's history of narrowings with
// Back and Forward, and the distribution band's switch.

#include "document/VOK_NeridController.h"

#include "document/VOK_KelToolBar.h"
#include "view/VOK_KelView.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace {

using Kind = VOK_NarrowingHistory::Kind;

// Forwards the mouse's back and forward buttons, pressed anywhere in the window.
class MouseHistoryButtons : public QObject
{
public:
    // The window is the parent, so the filter is deleted along with it.
    explicit MouseHistoryButtons(VOK_NeridController* doc) : QObject(doc->window()), m_doc(doc) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sits on the window, so it sees presses the window gets itself and those its
        // child widgets passed up unhandled. Returning true ends the event here; other buttons go
        // on as usual.
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::BackButton || press->button() == Qt::ForwardButton) {
                if (press->button() == Qt::BackButton)
                    m_doc->goBack();
                else
                    m_doc->goForward();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    VOK_NeridController* m_doc;
};

} // namespace

// Reads m_selectedX, which setXandY sets, not xValueIndex(): after the control changes, the two
// differ until the next layout. The unsigned cast turns -1 into a huge number, so a negative index
// also gets a default range.
VOK_PlotDataSource::AxisRange VOK_NeridController::axisRange() const
{
    // Of the axis the plot was laid out on.
    return unsigned(m_selectedX) < 3u ? m_ranges[std::size_t(m_selectedX)] : AxisRange{};
}

// A record stays only if it lies in the range of every axis that has one switched on, not just the
// axis shown now. The order of the list is kept.
VOK_FileList VOK_NeridController::inRanges(VOK_FileList list) const
{
    // With no range on, the list goes back untouched, null entries included; the loop below drops
    // those.
    if (std::none_of(m_ranges.begin(), m_ranges.end(), [](const AxisRange& r) { return r.on; }))
        return list;
    VOK_FileList out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const VOK_File* f = list[i].get();
        bool inside = f != nullptr;
        for (std::size_t axis = 0; axis < m_ranges.size() && inside; ++axis)
            inside = !m_ranges[axis].on ||
                     m_ranges[axis].contains(f->numberForKey(VOK_File::keyForAxis(int(axis))));
        if (inside)
            out.push_back(list, i);
    }
    return out;
}

// Intersects the given range with the one already on for this axis, so repeated narrowing never
// widens. With 10 to 50 on, a request for 30 to 80 gives 30 to 50.
void VOK_NeridController::narrowToRange(const AxisRange& range)
{
    const int axis = xValueIndex();
    if (unsigned(axis) > 2u)
        return;
    AxisRange next = range;
    next.on = true;
    // A reference into m_ranges: the comparison with next has to come before next is stored there.
    const AxisRange& now = m_ranges[std::size_t(axis)];
    if (now.on) {
        next.lo = std::max(next.lo, now.lo);
        // At equal upper ends the one that leaves its end out wins, being the narrower.
        if (now.hi < next.hi || (now.hi == next.hi && !now.includeHi)) {
            next.hi = now.hi;
            next.includeHi = now.includeHi;
        }
    }
    // Nothing changes, and no step is recorded, if the range stays the same or the two do not
    // overlap. The negated test also stops a NaN bound; a single value, lo equal to hi, passes.
    if (next == now || !(next.lo <= next.hi))
        return;
    m_pendingFromTop = -1;
    // Taken before showFiltered, whose layout can change the frame height: the step pushed below
    // needs the position of the plot being left.
    const float fromTop = scrollFromTop();
    // Stored before the layout runs, as layoutInputs takes the span of the axis from it. A search
    // still running picks it up too, through inRanges when it ends.
    m_ranges[std::size_t(axis)] = next;
    // Some of the shown records in their order: the layout keeps their name order.
    const VOK_File::Key key = VOK_File::keyForAxis(axis);
    VOK_FileList kept;
    kept.reserve(m_fileArray.size());
    for (std::size_t i = 0; i < m_fileArray.size(); ++i)
        if (const VOK_FileRef f = m_fileArray[i]; f && next.contains(f->numberForKey(key)))
            kept.push_back(m_fileArray, i);
    m_fileArray = std::move(kept);
    showFiltered();
    m_history.push(currentStep(Kind::Range), fromTop);
    updateHistoryActions();
}

// Spans the smallest to the largest value among the selected records that are shown; selected ones
// hidden by a filter do not count. Values 7, 3 and 9 give 3 to 9.
void VOK_NeridController::narrowToSelectedRange()
{
    const int axis = xValueIndex();
    if (unsigned(axis) > 2u)
        return;
    const VOK_File::Key key = VOK_File::keyForAxis(axis);
    bool any = false;
    AxisRange range;
    for (const VOK_FileRef f : m_fileArray) {
        if (!f || !f->selected())
            continue;
        const double v = f->numberForKey(key);
        range.lo = any ? std::min(range.lo, v) : v;
        range.hi = any ? std::max(range.hi, v) : v;
        any = true;
    }
    if (any)
        narrowToRange(range);
}

VOK_NarrowingHistory::Step VOK_NeridController::currentStep(Kind kind) const
{
    VOK_NarrowingHistory::Step step;
    step.kind = kind;
    step.text = searchText();
    step.selection = m_selectionFilter;
    step.ranges = m_ranges;
    // Flags change later, so the step keeps the selected records themselves. They come from the
    // whole list read, not the shown one, so those hidden by the search text are kept as well.
    if (m_selectionFilter) {
        const VOK_FileList& all = m_dataRepresentation->lastResult().files;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (const VOK_FileRef f = all[i]; f && f->selected())
                step.selected.push_back(all, i);
    }
    return step;
}

// Takes the scroll position at the time of the call, so it suits only a change that has not yet
// moved the plot; narrowToRange measures first and pushes by itself.
void VOK_NeridController::pushStep(Kind kind)
{
    m_history.push(currentStep(kind), scrollFromTop());
    updateHistoryActions();
}

void VOK_NeridController::startHistory(bool wholeFolder)
{
    VOK_NarrowingHistory::Step step = currentStep(Kind::Whole);
    // Clears the text and selection from the step only; the document's own filter state and the
    // ranges in the step stay.
    if (wholeFolder) {
        step.text.clear();
        step.selection = false;
        step.selected.clear();
    }
    m_history.reset(std::move(step));
    updateHistoryActions();
}

void VOK_NeridController::goBack()
{
    // The current scroll position is handed over with the move; a null step means there is nowhere
    // to go.
    if (const VOK_NarrowingHistory::Step* step = m_history.back(scrollFromTop()))
        restoreStep(*step);
}

void VOK_NeridController::goForward()
{
    if (const VOK_NarrowingHistory::Step* step = m_history.forward(scrollFromTop()))
        restoreStep(*step);
}

// Puts the state of a step back without pushing a new one. Ranges, flags and the generation must
// be set before applyFilter, which reads them.
void VOK_NeridController::restoreStep(const VOK_NarrowingHistory::Step& step)
{
    m_ranges = step.ranges;
    if (step.selection) {
        // What Show Selection Only showed then: the records selected then.
        for (const VOK_FileRef f : m_dataRepresentation->lastResult().files)
            if (f)
                f->setSelected(0);
        for (const VOK_FileRef f : step.selected)
            f->setSelected(1);
        // Counted without a signal here: showFiltered emits selectionChanged once the list is in
        // place.
        ++m_selectionGeneration;
    }
    m_selectionFilter = step.selection;
    if (m_selectionField)
        m_selectionField->setVisible(step.selection);
    m_searchText = step.text;
    if (m_searchField && m_searchField->text() != step.text) {
        const QSignalBlocker quiet(m_searchField);
        m_searchField->setText(step.text);
    }
    // The filter may finish later, on a worker, so the position waits here until showFiltered uses
    // it.
    m_pendingFromTop = step.fromTop;
    applyFilter(step.text, step.selection);
    updateHistoryActions();
}

// The plot's y grows upwards, so this is the gap between the frame's top and the visible top:
// height 1000, visible from 600 to 900, gives 100.
float VOK_NeridController::scrollFromTop() const
{
    if (!m_kelView)
        return 0.0f;
    const QRectF visible = m_kelView->visibleRect();
    return m_kelView->frameHeight() - float(visible.y() + visible.height());
}

// The reverse of scrollFromTop, against the present frame height: 100 from the top with 300
// visible gives y 600 in a frame of 1000, but 1000 in one of 1400. The constraint covers a frame
// too short for the position.
void VOK_NeridController::scrollToFromTop(float fromTop)
{
    if (!m_kelView)
        return;
    const float top = m_kelView->frameHeight() - fromTop;
    const QPointF p(0.0f, top - float(m_kelView->visibleRect().height()));
    m_kelView->scrollPoint(m_kelView->constrainScrollPoint(p));
    m_kelView->update();
}

void VOK_NeridController::setShowsDistribution(bool on)
{
    // Calls from elsewhere go through the action, so its check mark agrees; toggled then calls
    // back with both equal and the work is done below.
    if (m_distributionAction && m_distributionAction->isChecked() != on) {
        m_distributionAction->setChecked(on); // sends this again
        return;
    }
    if (!m_kelView || m_kelView->showsDistribution() == on)
        return;
    // The band takes room above the bottom strip: the plot is laid out with it.
    keepScrollPosition();
    // Must precede setXandY, which reads the band's height as its bottom reserve.
    m_kelView->setShowsDistribution(on);
    setXandY();
    restoreScrollPosition();
    m_kelView->update();
}

bool VOK_NeridController::showsDistribution() const
{
    return m_kelView && m_kelView->showsDistribution();
}

void VOK_NeridController::makeHistoryActions()
{
    QMainWindow* window = m_window;
    m_backAction =
        new QAction(QIcon::fromTheme(QStringLiteral("go-previous")), tr("&Back"), window);
    m_backAction->setObjectName(QStringLiteral("backAction"));
    m_backAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    m_backAction->setToolTip(tr("Back to what the window showed before (Alt+Left)"));
    m_forwardAction =
        new QAction(QIcon::fromTheme(QStringLiteral("go-next")), tr("For&ward"), window);
    m_forwardAction->setObjectName(QStringLiteral("forwardAction"));
    m_forwardAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    m_forwardAction->setToolTip(tr("Forward again to what Back left (Alt+Right)"));
    m_narrowAction = new QAction(tr("Narrow to &Selected Range"), window);
    m_narrowAction->setObjectName(QStringLiteral("narrowToSelectedRangeAction"));
    m_distributionAction = new QAction(tr("Dis&tribution"), window);
    m_distributionAction->setObjectName(QStringLiteral("distributionAction"));
    m_distributionAction->setCheckable(true);
    // The shortcuts work in the window with or without its menus.
    window->addActions({m_backAction, m_forwardAction});
    connect(m_backAction, &QAction::triggered, this, &VOK_NeridController::goBack);
    connect(m_forwardAction, &QAction::triggered, this, &VOK_NeridController::goForward);
    connect(m_narrowAction, &QAction::triggered, this, &VOK_NeridController::narrowToSelectedRange);
    connect(m_distributionAction, &QAction::toggled, this,
            &VOK_NeridController::setShowsDistribution);
    // showFiltered emits this signal too, so the actions also follow a change of the shown list.
    connect(this, &VOK_NeridController::selectionChanged, this,
            &VOK_NeridController::updateHistoryActions);
    window->installEventFilter(new MouseHistoryButtons(this));
    if (auto* bar = window->findChild<VOK_KelToolBar*>()) {
        // Both go before the same action, giving Back, then Forward. In an empty bar this is null
        // and they are appended.
        QAction* first = bar->actions().value(0);
        bar->insertAction(first, m_backAction);
        bar->insertAction(first, m_forwardAction);
    }
    updateHistoryActions();
}

void VOK_NeridController::updateHistoryActions()
{
    // The actions are made together, so testing one covers all three; calls before
    // makeHistoryActions do nothing.
    if (!m_backAction)
        return;
    m_backAction->setEnabled(canGoBack());
    m_forwardAction->setEnabled(canGoForward());
    m_narrowAction->setEnabled(hasSelection());
}
