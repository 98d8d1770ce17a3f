// The selection and filter commands. Selection flags belong to the records, which every list
// shares: a record hidden by a filter keeps its flag and shows it again when it comes back.

#include "document/VOK_NeridController.h"

#include "model/VOK_NameFilter.h"
#include "model/VOK_NameIndex.h"
#include "platform/BackgroundWorkers.h"
#include "view/VOK_KelView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>

bool VOK_NeridController::hasSelection() const
{
    return std::any_of(m_fileArray.begin(), m_fileArray.end(),
                       [](const VOK_FilePtr& f) { return f->selected(); });
}

void VOK_NeridController::selectionDidChange()
{
    ++m_selectionGeneration;
    Q_EMIT selectionChanged();
}

void VOK_NeridController::resetSelection()
{
    for (const VOK_FileRef f : m_fileArray)
        f->setSelected(0);
    selectionDidChange();
}

void VOK_NeridController::selectAll()
{
    for (const VOK_FileRef f : m_fileArray)
        f->setSelected(1);
    selectionDidChange();
    // The selection changes colours only: the plot is drawn again, not laid out.
    if (m_kelView)
        m_kelView->update();
}

void VOK_NeridController::selectionByRect(const QRectF& rect)
{
    // Half open, as a point-in-rectangle test is: an empty rectangle holds nothing.
    const double minX = rect.x(), maxX = rect.x() + rect.width();
    const double minY = rect.y(), maxY = rect.y() + rect.height();
    for (const VOK_FileRef f : m_fileArray) {
        const double x = f->x(), y = f->y();
        if (x >= minX && x < maxX && y >= minY && y < maxY)
            f->setSelected(1);
    }
    selectionDidChange();
}

void VOK_NeridController::filterBySelection()
{
    m_pendingFromTop = -1; // a step restored before keeps its scroll to itself
    const float fromTop = scrollFromTop();
    m_selectionFilter = true;
    if (m_selectionField)
        m_selectionField->setVisible(true);
    applyFilter(searchText(), true);
    m_history.push(currentStep(VOK_NarrowingHistory::Kind::Selection), fromTop);
    updateHistoryActions();
}

void VOK_NeridController::resetSelectionFilter()
{
    m_pendingFromTop = -1;
    m_selectionFilter = false;
    if (m_selectionField)
        m_selectionField->setVisible(false);
    // Show All Entries starts again: no range either, and a history of this step alone.
    m_ranges = {};
    applyFilter(searchText(), false);
    startHistory(false);
}

void VOK_NeridController::searchFilterString(const QString& text)
{
    m_pendingFromTop = -1;
    const float fromTop = scrollFromTop();
    m_searchText = text;
    showSearchText();
    applyFilter(text, m_selectionFilter);
    VOK_NarrowingHistory::Step step = currentStep(VOK_NarrowingHistory::Kind::Search);
    step.text = text;
    m_history.push(std::move(step), fromTop);
    updateHistoryActions();
}

QString VOK_NeridController::searchText() const
{
    return m_searchText;
}

void VOK_NeridController::showSearchText()
{
    if (!m_searchField || m_searchField->text() == m_searchText)
        return;
    // Not with the field's signals blocked: its clear button follows its own textChanged.
    m_showingSearchText = true;
    m_searchField->setText(m_searchText);
    m_showingSearchText = false;
}

namespace {

// Below this many names, or this many name and term tests with the names already folded, a
// filter takes less than a frame on the main thread (about 20 ns a test).
constexpr std::size_t InLineNames = 20000;
constexpr std::size_t InLineTests = 200000;

} // namespace

// Made on the main thread; the worker folds the index when it is new and matches. The main
// thread reads kept once the worker has handed the job back.
struct VOK_NeridController::SearchJob
{
    explicit SearchJob(const QString& text) : filter(text) {}
    VOK_NameFilter filter;
    bool selection = false;
    quint64 generation = 0; // of the scanner's list the positions refer to
    std::shared_ptr<const VOK_NameIndex> index;
    std::shared_ptr<VOK_NameIndex> unfolded; // a new index, folded by the worker
    std::vector<std::uint32_t> kept;
    bool overtaken = false; // main thread: a later request won
    QPointer<VOK_NeridController> owner;
};

void VOK_NeridController::applyFilter(const QString& text, bool selection)
{
    // What the list is filtered by once this request (the latest) is shown.
    m_filtered = true;
    m_filteredText = text;
    m_filteredBySelection = selection;
    m_filteredSelectionGeneration = m_selectionGeneration;
    dropSearch();
    const std::size_t names = m_dataRepresentation->lastResult().files.size();
    if (text.isEmpty() || names < InLineNames) {
        m_fileArray = inRanges(m_dataRepresentation->fileArrayByNameFilter(text, selection));
        showFiltered();
        return;
    }
    auto job = std::make_shared<SearchJob>(text);
    const std::size_t tests = names * std::max<std::size_t>(1, job->filter.keyCount());
    if (m_dataRepresentation->hasNameIndex() && tests <= InLineTests) {
        m_fileArray = inRanges(m_dataRepresentation->fileArrayByNameFilter(text, selection));
        showFiltered();
        return;
    }
    if (m_searchJob) { // one search at a time: this one runs when that ends
        m_searchPending = true;
        m_pendingText = text;
        m_pendingSelection = selection;
        return;
    }
    VOK_DataRepresentation::logTerms(job->filter);
    job->selection = selection;
    job->generation = m_dataRepresentation->generation();
    if (m_dataRepresentation->hasNameIndex())
        job->index = m_dataRepresentation->nameIndex();
    else
        job->unfolded = m_dataRepresentation->unfoldedNameIndex();
    job->owner = this;
    m_searchJob = job;
    BackgroundWorkers::instance().start([job]() -> BackgroundWorkers::Call {
        if (job->unfolded) {
            job->unfolded->fold();
            job->index = std::move(job->unfolded);
        }
        job->kept = job->index->match(job->filter);
        return [job] {
            if (VOK_NeridController* owner = job->owner.data())
                owner->searchDidEnd(job);
        };
    });
}

void VOK_NeridController::dropSearch()
{
    if (m_searchJob) {
        m_searchJob->overtaken = true;
        m_searchPending = false;
    }
}

void VOK_NeridController::searchDidEnd(const std::shared_ptr<SearchJob>& job)
{
    if (job != m_searchJob)
        return;
    m_searchJob.reset();
    m_dataRepresentation->keepNameIndex(job->index, job->generation);
    // A load since it began made its positions meaningless.
    if (!job->overtaken && job->generation == m_dataRepresentation->generation()) {
        m_fileArray = inRanges(m_dataRepresentation->finishFilter(
            VOK_DataRepresentation::pick(m_dataRepresentation->lastResult().files, job->kept),
            job->selection));
        showFiltered();
    }
    if (m_searchPending) {
        m_searchPending = false;
        applyFilter(m_pendingText, m_pendingSelection);
    }
    Q_EMIT searchFinished();
}

void VOK_NeridController::showFiltered()
{
    // The content is replaced; the list object stays the one the view reads.
    setDrawingParameters();
    if (m_pendingFromTop >= 0) { // a step of the history, where it was scrolled to
        scrollToFromTop(m_pendingFromTop);
        m_pendingFromTop = -1;
    }
    if (m_kelView)
        m_kelView->update();
    updateShownField();
    Q_EMIT selectionChanged();
    // A live update waited for this list (its own filter, or a later one that overtook it).
    if (m_liveAnchor)
        finishLiveUpdate();
}

void VOK_NeridController::searchFieldDidSend()
{
    const QString text = searchText();
    noteRecentSearch(text);
    // Return after the typing pause has filtered: the same list again, and its log lines twice.
    // With the selection filter on, a changed selection is a change.
    if (m_filtered && text == m_filteredText && m_filteredBySelection == m_selectionFilter &&
        (!m_selectionFilter || m_filteredSelectionGeneration == m_selectionGeneration))
        return;
    searchFilterString(text);
}

void VOK_NeridController::updateShownField()
{
    if (!m_shownField)
        return;
    // Beside the count of what was read: how many of those the plot shows, while that is fewer.
    const std::size_t shown = m_fileArray.size();
    const bool narrowed = !isLoading() && shown < m_dataRepresentation->lastResult().files.size();
    m_shownField->setText(tr("%1 shown").arg(shown));
    m_shownField->setVisible(narrowed);
}
