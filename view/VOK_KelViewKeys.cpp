// Keys: Escape, Return, Space (hand scroll), typing into the search, and the current entry
// that Up/Down, Page Up/Down and Home/End move through the shown entries, as in a list view.
//
// The current entry is shown as the highlighted (nearest) entry. While the keyboard holds
// that mark no animation frame runs, so the pointer's search cannot take it back; the pointer
// moving (or pressing) takes it over.

#include "view/VOK_KelView.h"

#include "view/VOK_PlotDataSource.h"

#include "model/VOK_File.h"
#include "view/VOK_AnimationEngine.h"
#include "view/VOK_Globals.h"
#include "view/VOK_KelViewAccessible.h"
#include "view/VOK_ScrollView.h"

#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace {

// Height of one label line, points.
double lineHeight(const VOK_PlotDataSource& source)
{
    // Grows with the font factor, so larger labels give fewer rows to a page and a wider margin
    // when an entry is scrolled into view.
    return double(VOK_highlightFontSize) * double(source.fontFactor()) +
           double(VOK_displayLineSpace);
}

// The strip along the bottom edge that holds the axis texts.
constexpr double BottomStrip = 25.0;

} // namespace

// Finds where a remembered record stands in the list now. Records are held by weak pointer because
// an index goes stale when the list is refilled or sorted. Gives -1 when the record is gone or is
// not in this list.
int VOK_KelView::indexOfRecord(const VOK_FileList& files, const std::weak_ptr<VOK_File>& record,
                               int& hint)
{
    const VOK_FilePtr r = record.lock();
    if (!r)
        return -1;
    const int n = int(files.size());
    // The hint is believed only if the same record still stands there, so a stale hint costs a
    // scan and never gives a wrong index.
    if (hint >= 0 && hint < n && files[std::size_t(hint)] == r)
        return hint;
    for (int i = 0; i < n; ++i)
        if (files[std::size_t(i)] == r)
            return hint = i;
    return -1;
}

// --- Places and rows ---------------------------------------------------------------------------

int VOK_KelView::placeCount() const
{
    return m_dataSource ? int(m_dataSource->objects().size()) : 0;
}

// A place counts along the name order, an index along objects(). With the order {2, 0, 1}, place 0
// is index 2. While the order's size does not match the list, places and indices are taken as the
// same.
int VOK_KelView::indexAtPlace(int place) const
{
    const int n = placeCount();
    if (place < 0 || place >= n)
        return -1;
    const std::vector<std::uint32_t>& order = m_dataSource->nameOrder();
    return order.size() == std::size_t(n) ? int(order[std::size_t(place)]) : place;
}

// The inverse of indexAtPlace: with the order {2, 0, 1}, index 0 is at place 1. The last place
// found is kept as a hint, so asking again for the same entry needs no search.
int VOK_KelView::placeOfIndex(int index) const
{
    const int n = placeCount();
    if (index < 0 || index >= n)
        return -1;
    const std::vector<std::uint32_t>& order = m_dataSource->nameOrder();
    if (order.size() != std::size_t(n))
        return index;
    if (m_placeHint >= 0 && m_placeHint < n && int(order[std::size_t(m_placeHint)]) == index)
        return m_placeHint;
    const auto it = std::find(order.begin(), order.end(), std::uint32_t(index));
    if (it == order.end())
        return -1;
    return m_placeHint = int(it - order.begin());
}

// Row 0 is the top of the plot, but the name order may run up or down it. The mapping is its own
// inverse, so callers use it for row to place as well: with 5 entries rising, place 1 is row 3 and
// row 3 is place 1.
int VOK_KelView::rowOfPlace(int place) const
{
    const int n = placeCount();
    if (n < 2)
        return place;
    const VOK_FileList& files = m_dataSource->objects();
    // Compares rest heights, not y(), so dots displaced by the pointer cannot flip the direction.
    // Equal heights count as downward.
    const bool downward = files[std::size_t(indexAtPlace(0))]->orig_y() >=
                          files[std::size_t(indexAtPlace(n - 1))]->orig_y();
    return downward ? place : n - 1 - place;
}

int VOK_KelView::currentIndex() const
{
    if (!m_dataSource)
        return -1;
    return indexOfRecord(m_dataSource->objects(), m_current, m_indexHint);
}

// The entry a key moves from. While the pointer holds the highlight, that is the highlighted
// entry, provided its record still carries the mark; otherwise it is the current entry, or -1 if
// there is none.
int VOK_KelView::keyStart() const
{
    const int n = placeCount();
    if (!m_keyMark && m_nearestIndex >= 0 && m_nearestIndex < n &&
        m_dataSource->objects()[std::size_t(m_nearestIndex)]->nearest())
        return m_nearestIndex;
    return currentIndex();
}

int VOK_KelView::firstVisibleIndex(bool fromTop) const
{
    const int n = placeCount();
    if (n == 0)
        return -1;
    const VOK_FileList& files = m_dataSource->objects();
    // Plot y grows upward, so the strip is added to the low edge: an entry hidden behind the axis
    // texts does not count as visible.
    const QRectF V = visibleRect();
    const double low = V.y() + BottomStrip, high = V.y() + V.height();
    for (int k = 0; k < n; ++k) {
        const int row = fromTop ? k : n - 1 - k;
        const int index = indexAtPlace(rowOfPlace(row));
        const double y = files[std::size_t(index)]->y();
        if (y >= low && y <= high)
            return index;
    }
    // With no entry in view, the top or bottom row stands in, so -1 comes back only for an empty
    // list.
    return indexAtPlace(rowOfPlace(fromTop ? 0 : n - 1));
}

// --- The current entry -------------------------------------------------------------------------

void VOK_KelView::setCurrentIndex(int index, bool scrollIntoView)
{
    if (!m_dataSource || index < 0 || index >= placeCount())
        return;
    // Done only when the mark passes from the pointer to the keys; further key presses find the
    // flag set.
    if (!m_keyMark) {
        m_keyMark = true;
        // No frame until the pointer moves; the dots go back to rest, as when it leaves.
        m_lastMove = 0.0;
        if (!m_lock && displacementBound() > 0.0f)
            m_dataSource->setXandY(false);
    }
    const VOK_FileList& files = m_dataSource->objects();
    const int n = int(files.size());
    const VOK_FileRef record = files[std::size_t(index)];
    // The old mark is cleared by record and then by index, since after a change of the list the
    // two may name different entries. Leaving either would show two highlights.
    if (const VOK_FilePtr before = m_markedRecord.lock(); before && before.get() != &*record)
        before->setNearest(0);
    if (m_nearestIndex >= 0 && m_nearestIndex < n && m_nearestIndex != index)
        files[std::size_t(m_nearestIndex)]->setNearest(0);
    record->setNearest(1);
    const VOK_FilePtr shared = record;
    m_markedRecord = shared;
    m_nearestIndex = index;
    // Must be worked out before m_current is overwritten. It keeps a key press that stays on the
    // same entry, such as Down on the last row, from being announced again.
    const bool changed = m_current.lock() != shared;
    m_current = shared;
    m_indexHint = index;
    animationStateChanged();
    if (scrollIntoView)
        scrollToIndex(index);
    m_dataSource->updateInfoPanel(index);
    update();
    if (changed)
        VOK_PlotAccessibility::currentChanged(this, index);
}

// Keeps one line free above the entry, and one line plus the bottom strip below it. With L = 12
// and 100 to 500 visible, an entry at 495 needs 507, so the view asks for 107; one at 130 needs
// 93, so it asks for 93.
void VOK_KelView::scrollToIndex(int index)
{
    const QRectF V = visibleRect();
    if (V.height() <= 0)
        return;
    const double L = lineHeight(*m_dataSource);
    const double y = m_dataSource->objects()[std::size_t(index)]->y();
    if (y + L > V.y() + V.height())
        scrollPoint(constrainScrollPoint(QPointF(0.0, y + L - V.height())));
    else if (y - L - BottomStrip < V.y())
        scrollPoint(constrainScrollPoint(QPointF(0.0, y - L - BottomStrip)));
}

// Makes the selection run from the anchor to index, in rows. With the anchor on row 3 and the old
// end on 7, moving to 5 deselects rows 6 and 7 and selects 3 to 5. Entries outside both ranges
// keep their state. Does nothing if the anchor is no longer in the list.
void VOK_KelView::extendSelection(int index)
{
    const VOK_FileList& files = m_dataSource->objects();
    int hint = -1;
    const int anchor = indexOfRecord(files, m_anchor, hint);
    if (anchor < 0)
        return;
    const int a = rowOfPlace(placeOfIndex(anchor));
    const int to = rowOfPlace(placeOfIndex(index));
    const int extentIndex = indexOfRecord(files, m_extentEnd, hint);
    // Without a previous end the old range is the anchor alone, so nothing gets deselected.
    const int old = extentIndex >= 0 ? rowOfPlace(placeOfIndex(extentIndex)) : a;
    const auto at = [&](int row) { return files[std::size_t(indexAtPlace(rowOfPlace(row)))]; };
    for (int row = std::min(a, old); row <= std::max(a, old); ++row)
        if (row < std::min(a, to) || row > std::max(a, to))
            at(row)->setSelected(0);
    for (int row = std::min(a, to); row <= std::max(a, to); ++row)
        at(row)->setSelected(1);
    m_extentEnd = VOK_FilePtr(files[std::size_t(index)]);
    Q_EMIT selectionEdited();
    VOK_PlotAccessibility::selectionChanged(this, -1);
    update();
}

void VOK_KelView::toggleCurrent()
{
    const int index = keyStart();
    // On an empty list this passes -1, which toggleSelection turns away.
    toggleSelection(index < 0 ? firstVisibleIndex(true) : index);
}

void VOK_KelView::toggleSelection(int index)
{
    if (!m_dataSource || index < 0 || index >= placeCount())
        return;
    // Comes first because the anchor below is copied from m_current, which this call sets.
    setCurrentIndex(index);
    m_dataSource->objects()[std::size_t(index)]->toggleSelection();
    m_anchor = m_current;
    // Forgetting the old end keeps the next Shift move from deselecting a range that belonged to
    // another anchor.
    m_extentEnd.reset();
    Q_EMIT selectionEdited();
    VOK_PlotAccessibility::selectionChanged(this, index);
    update();
}

// Gives Return and the menu something to act on after keyboard moves. An existing selection is
// left alone, and so is everything while the pointer holds the highlight. True only if it selected
// the entry.
bool VOK_KelView::selectCurrentIfNoneSelected()
{
    if (!m_keyMark || !m_dataSource)
        return false;
    const int index = currentIndex();
    const VOK_FileList& files = m_dataSource->objects();
    if (index < 0 ||
        std::any_of(files.begin(), files.end(), [](const VOK_FileRef f) { return f->selected(); }))
        return false;
    files[std::size_t(index)]->setSelected(1);
    Q_EMIT selectionEdited();
    VOK_PlotAccessibility::selectionChanged(this, index);
    update();
    return true;
}

void VOK_KelView::showMenuAtCurrent(QPointF fallback)
{
    QPointF at = fallback;
    const int index = m_keyMark ? currentIndex() : -1;
    if (index >= 0) {
        selectCurrentIfNoneSelected();
        const VOK_File& f = *m_dataSource->objects()[std::size_t(index)];
        const QPointF w = toWidget(QPointF(f.x(), f.y()));
        // The entry may be scrolled out of view; the menu then opens at the nearest edge of the
        // widget.
        at = QPointF(std::clamp(w.x(), 0.0, double(width() - 1)),
                     std::clamp(w.y(), 0.0, double(height() - 1)));
    }
    // exec() returns only when the menu has closed, so the menu is deleted after its use.
    const std::unique_ptr<QMenu> menu = contextMenuAt(at, false);
    menu->exec(mapToGlobal(at.toPoint()));
}

// Searches at once instead of waiting for a frame, so the highlight moves straight from the keys'
// entry to the pointer's. The flag is cleared even with nothing to search.
void VOK_KelView::pointerTakesMark(QPointF widgetPos)
{
    m_keyMark = false;
    if (!m_dataSource || m_dataSource->objects().empty())
        return;
    const VOK_FileList& files = m_dataSource->objects();
    setMouseCoordinates(toPlot(widgetPos));
    const QPointF p = checkIfMouseCoordinatesWithinKELBounds();
    VOK_Animation::Frame frame;
    frame.px = float(p.x());
    frame.py = float(p.y());
    frame.width = float(width());
    frame.height = frameHeight();
    // The result is used as an index unchecked; the return for an empty list above is what allows
    // it.
    const int best = VOK_Animation::nearest(files, frame);
    const VOK_FilePtr marked =
        files[std::size_t(best)]->nearest() ? VOK_FilePtr(files[std::size_t(best)]) : nullptr;
    if (const VOK_FilePtr before = m_markedRecord.lock(); before && before != marked)
        before->setNearest(0);
    m_markedRecord = marked;
    // No entry may carry the mark after the search; -1 then records that, while the info panel
    // still gets the closest entry.
    m_nearestIndex = marked ? best : -1;
    animationStateChanged();
    m_dataSource->updateInfoPanel(best);
}

// Up/Down, Page Up/Down, Home/End (with Shift to extend the selection, Ctrl to move only),
// Ctrl+Space, the Menu key and Shift+F10. False for any other key.
bool VOK_KelView::currentKey(QKeyEvent* event)
{
    // Keypad keys carry an extra modifier that would defeat the exact comparisons below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        // Where the platform sent its context menu event for this key, the menu was shown.
        if (!(key == Qt::Key_Menu && event->timestamp() != 0 &&
              event->timestamp() == m_menuEventTime))
            showMenuAtCurrent(m_pointerSeen ? m_pointerWidgetPos : QPointF(rect().center()));
        return true;
    }
    if (key == Qt::Key_Space && mods == Qt::ControlModifier) {
        if (!event->isAutoRepeat())
            toggleCurrent();
        // Repeats are swallowed too, so holding the keys toggles once and does not fall through to
        // the hand scroll.
        return true;
    }
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool extend = mods & Qt::ShiftModifier;
    const int n = placeCount();
    const double L = m_dataSource ? lineHeight(*m_dataSource) : 1.0;
    // For example, a clip height of 400 with 12 point lines gives 33 rows. Both limits keep the
    // step at one row or more and the divisor away from zero.
    const int pageRows = std::max(1, int(double(clipHeight()) / std::max(L, 1.0)));
    int step = 0;
    switch (key) {
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (VOK_ScrollView* area = scrollView())
            area->scrollByKey(key);
        step = key == Qt::Key_PageUp ? -pageRows : pageRows;
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        // The first and last rows, the top and the bottom of the plot.
        scrollPoint(
            constrainScrollPoint(QPointF(0.0f, key == Qt::Key_Home ? frameHeight() : 0.0f)));
        // A step of the whole count always overshoots, and the clamp below turns it into the first
        // or last row.
        step = key == Qt::Key_Home ? -n : n;
        break;
    default:
        return false;
    }
    // Page Up/Down, Home and End scroll; they carry the current entry along once keys hold the
    // highlight, or while the pointer is not over the plot to hold it.
    const bool scrolls = key != Qt::Key_Up && key != Qt::Key_Down;
    // The key still counts as handled, since any scrolling was already done above.
    if (n == 0 || (scrolls && !m_keyMark && m_mouseOverKEL && m_pointerSeen))
        return true;
    const int from = keyStart();
    int target;
    // With no entry to start from, Down and Page Down take the topmost visible entry, Up and Page
    // Up the lowest. Home and End need no start and go through the clamp.
    if (from < 0 && key != Qt::Key_Home && key != Qt::Key_End)
        target = firstVisibleIndex(step > 0);
    else {
        const int row = from < 0 ? 0 : rowOfPlace(placeOfIndex(from));
        target = indexAtPlace(rowOfPlace(std::clamp(row + step, 0, n - 1)));
    }
    int hint = -1;
    // Set before the move, so that a first Shift+Down includes the entry it started from.
    if (extend && indexOfRecord(m_dataSource->objects(), m_anchor, hint) < 0)
        m_anchor = VOK_FilePtr(m_dataSource->objects()[std::size_t(from >= 0 ? from : target)]);
    // The scrolling keys have already placed the view; only Up and Down ask for the entry to be
    // brought into view.
    setCurrentIndex(target, !scrolls);
    if (extend) {
        extendSelection(target);
    } else {
        m_anchor = m_current;
        m_extentEnd.reset();
    }
    return true;
}

// --- Key events ----------------------------------------------------------------------------------

void VOK_KelView::keyPressEvent(QKeyEvent* event)
{
    // Goes first, as Ctrl+Space would otherwise be taken for the hand scroll's Space.
    if (currentKey(event)) {
        event->accept();
        return;
    }
    const QString text = event->text();
    if (text.isEmpty()) {
        // The other keys without text (Tab, function keys) go on to the window.
        QWidget::keyPressEvent(event);
        return;
    }
    const QChar c = text.at(0);
    const bool command =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (c == QChar(0x1B)) {
        if (m_dataSource)
            m_dataSource->resetSelectionFilter();
    } else if (c == QChar(0x0D) || c == QChar(0x0A)) {
        // Return and Enter open the selection, as a double click does; after keys with
        // nothing selected, the current entry.
        if (m_dataSource && !event->isAutoRepeat()) {
            // Selects before opening, because openFiles() is given no entry of its own.
            selectCurrentIfNoneSelected();
            m_dataSource->openFiles();
        }
    } else if (c == QChar(0x20)) {
        // Repeats of a held Space find the cursor already set and do not arm the hand again.
        if (m_currentCursor != Qt::OpenHandCursor) {
            setCurrentCursor(Qt::OpenHandCursor);
            m_handAnchorPending = m_buttonDown;
        }
    } else if (!command && c.isPrint()) {
        // Typing over the plot searches, as in a file manager.
        Q_EMIT searchTyped(text);
    }
    event->accept();
}

// Mirrors the press: keys without text go to the base class, all others are accepted here, whether
// or not they end the hand.
void VOK_KelView::keyReleaseEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // Holding Space repeats press and release; only the real release ends the hand.
    if (!event->isAutoRepeat() && text.at(0) == QChar(0x20))
        endHandScroll();
    event->accept();
}
