// Live updates: the document's side of the folder watch. The watcher gathers the changes; an
// update reads the changed entries, filters (as a search runs) and lays out the list again and
// keeps the rows in view where they were.

#include "document/VOK_LiveWatcher.h"
#include "document/VOK_NeridController.h"

#include "platform/Log.h"
#include "view/VOK_KelView.h"

#include <QLabel>
#include <QMainWindow>

#include <algorithm>

void VOK_NeridController::setLiveUpdates(bool on)
{
    if (m_liveUpdates == on)
        return;
    m_liveUpdates = on;
    if (on)
        startLiveWatch();
    else if (m_liveWatcher)
        m_liveWatcher->stop();
    showLiveState();
}

void VOK_NeridController::makeLiveWatcher()
{
    m_liveWatcher = std::make_unique<VOK_LiveWatcher>();
    connect(m_liveWatcher.get(), &VOK_LiveWatcher::changesPending, this,
            &VOK_NeridController::liveUpdate);
    connect(m_liveWatcher.get(), &VOK_LiveWatcher::overflowed, this,
            &VOK_NeridController::setupDataInBackground);
}

void VOK_NeridController::startLiveWatch()
{
    const VOK_ScanResult& last = m_dataRepresentation->lastResult();
    // Only a window watches, and only a folder read whole: a stopped scan would show some
    // changes of a tree it never read.
    if (!m_liveWatcher || !m_liveUpdates || last.dirBytes.isEmpty() || !last.folderReadable ||
        last.cancelled) {
        showLiveState();
        return;
    }
    m_liveWatcher->start(last);
    showLiveState();
}

void VOK_NeridController::showLiveState()
{
    if (m_liveField)
        m_liveField->setVisible(m_liveUpdates && m_liveWatcher && m_liveWatcher->isWatching() &&
                                m_liveWatcher->partial());
}

void VOK_NeridController::liveUpdate()
{
    if (!m_liveWatcher || m_job)
        return;
    VOK_LiveUpdate::Outcome out = m_liveWatcher->apply(m_dataRepresentation->lastResult().files);
    showLiveState();
    if (out.added == 0 && out.removed == 0 && out.updated == 0)
        return; // only entries the options leave out changed

    // The row at the top of the view stays there while it is shown; else the distance from
    // the top of the plot stays.
    LiveAnchor anchor;
    if (m_kelView) {
        const QRectF visible = m_kelView->visibleRect();
        const float top = float(visible.y() + visible.height());
        anchor.fromTop = m_kelView->frameHeight() - top;
        // By reference: a share of the store for every record would cost more than the search.
        VOK_FileRef row;
        for (const VOK_FileRef f : m_fileArray)
            if (f && f->orig_y() <= top && (!row || f->orig_y() > row->orig_y()))
                row = f;
        anchor.row = row;
        if (anchor.row)
            anchor.rowOffset = top - anchor.row->orig_y();
    }

    m_dataRepresentation->replaceFiles(std::move(out.files));
    // Filtered as a typed search is: on a worker when that would hold the main thread longer
    // than a frame, the list shown staying until it ends; a later update or search wins.
    m_liveAnchor = std::move(anchor);
    applyFilter(searchText(), m_selectionFilter);
}

void VOK_NeridController::finishLiveUpdate()
{
    // The filtered list is laid out already.
    const LiveAnchor anchor = std::move(*m_liveAnchor);
    m_liveAnchor.reset();
    if (m_kelView) {
        float top = m_kelView->frameHeight() - anchor.fromTop;
        if (anchor.fromTop > 0.5f && anchor.row &&
            std::find(m_fileArray.begin(), m_fileArray.end(), anchor.row) != m_fileArray.end())
            top = anchor.row->orig_y() + anchor.rowOffset;
        const QPointF p(0.0f, top - float(m_kelView->visibleRect().height()));
        m_kelView->scrollPoint(m_kelView->constrainScrollPoint(p));
        m_kelView->update();
    }
    // What the folder holds now; the shown field beside it says how many of those are shown.
    if (m_objectsField)
        m_objectsField->setText(
            tr("%1 objects").arg(m_dataRepresentation->lastResult().files.size()));
    Log::log("live update: %i objects", qint64(m_fileArray.size()));
    Q_EMIT liveUpdated();
}
