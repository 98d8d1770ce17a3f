// Loading a folder into the document, in line or on a worker.
//
// The hand-over: a worker reads the folder into a result of its own (it shares nothing mutable
// with the document) and queues the call that takes it over; the main thread runs that call,
// where the result becomes the scanner's list and the document's list is refilled and laid
// out. A frame or paint therefore sees the old list or the new one, never half of one.
//
// The worker (one of the BackgroundWorkers) hands its result over through the MainThreadQueue,
// which ThreadSanitizer can see.

#include "document/VOK_NeridController.h"

#include "document/VOK_LiveWatcher.h"
#include "platform/BackgroundWorkers.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/Log.h"
#include "platform/RecentDocuments.h"
#include "view/VOK_KelView.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <vector>

// Shared by the document and its worker. The worker reads dir and options, set before it
// starts, and writes progress (any time) and result (before it queues the take-over). owner is
// made, read and cleared on the main thread only: the take-over finds it null when the
// document is gone, and the result is dropped.
struct VOK_NeridController::LoadJob
{
    QByteArray dir;
    VOK_ScanOptions options;
    std::atomic<qint64> progress{0};  // records made
    DirectoryProgress reading;        // names listed and entries read, ahead of the records
    std::atomic<bool> cancel{false};  // ends the walk: Stop, or the document went
    std::atomic<bool> dropped{false}; // the document went: no result is wanted
    QPointer<VOK_NeridController> owner;
    VOK_ScanResult result;
};

namespace {

using Workers = BackgroundWorkers;

QString errorText(int error)
{
    char buffer[256];
    // GNU strerror_r returns the text, which need not be in buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

} // namespace

void VOK_NeridController::waitForWorkers()
{
    Workers::instance().waitIdle();
}

void VOK_NeridController::setDir(const QString& dir)
{
    m_dir = dir;
    m_dirBytes = QFile::encodeName(dir);
}

void VOK_NeridController::setDirBytes(const QByteArray& dir)
{
    m_dirBytes = dir;
    m_dir = QFile::decodeName(dir);
}

qint64 VOK_NeridController::loadProgress() const
{
    return m_job ? m_job->progress.load(std::memory_order_relaxed) : 0;
}

bool VOK_NeridController::beginLoadUnlessSkipped()
{
    if (m_dirBytes.isEmpty())
        return false;
    if (m_job) {
        // The folder is read when this load ends; dir may change again until then.
        m_loadPending = true;
        return false;
    }
    beginLoad();
    if (m_dataRepresentation->guardSkipsPath(m_dirBytes, scanOptions())) {
        finishLoad(nullptr);
        return false;
    }
    return true;
}

void VOK_NeridController::loadDroppedFolder(const QByteArray& path)
{
    setDirBytes(path);
    setupData();
    RecentDocuments::shared().notePath(path);
}

void VOK_NeridController::setupData()
{
    if (!beginLoadUnlessSkipped())
        return;
    VOK_ScanResult result = VOK_DataRepresentation::scanPath(m_dirBytes, scanOptions());
    finishLoad(&result);
}

void VOK_NeridController::setupDataInBackground()
{
    if (!beginLoadUnlessSkipped())
        return;
    auto job = std::make_shared<LoadJob>();
    job->dir = m_dirBytes;
    job->options = scanOptions();
    job->owner = this;
    m_job = job;
    if (m_progressTimer)
        m_progressTimer->start();
    if (m_stopTimer)
        m_stopTimer->start();
    Workers::instance().start([job]() -> Workers::Call {
        VOK_ScanResult result = VOK_DataRepresentation::scanPath(
            job->dir, job->options, &job->progress, &job->cancel, &job->reading);
        if (job->dropped.load())
            return nullptr; // the document went: the result is dropped here
        job->result = std::move(result);
        return [job] {
            if (VOK_NeridController* owner = job->owner.data())
                owner->workerDidEnd(job);
        };
    });
}

void VOK_NeridController::dropLoad()
{
    if (!m_job)
        return;
    m_job->owner = nullptr;
    m_job->dropped.store(true);
    m_job->cancel.store(true);
    m_job.reset();
    m_loadPending = false;
}

void VOK_NeridController::stopLoad()
{
    if (!m_job)
        return;
    // The walk ends at its next entry and its result, what was read so far, is shown; a load
    // that waited behind this one is not started.
    m_job->cancel.store(true);
    m_loadPending = false;
}

void VOK_NeridController::showStopButton()
{
    if (!m_job || !m_stopButton)
        return;
    m_stopButton->show();
    m_stopAction->setEnabled(true);
}

void VOK_NeridController::workerDidEnd(const std::shared_ptr<LoadJob>& job)
{
    if (job != m_job)
        return;
    m_job.reset();
    VOK_ScanResult result = std::move(job->result);
    finishLoad(&result);
}

void VOK_NeridController::beginLoad()
{
    if (m_liveWatcher)
        m_liveWatcher->stop();
    m_fileArray.clear();
    m_filtered = false;
    // A search or update whose filter still runs: the load replaces its list.
    m_liveAnchor.reset();
    dropSearch();
    if (m_objectsField)
        m_objectsField->hide();
    if (m_loadProblemField) {
        m_loadProblemField->hide();
        m_leftOutField->hide();
        m_showLeftOutButton->hide();
    }
    if (m_shownField)
        m_shownField->hide();
    updateDisplay();
    if (m_progressIndicator) {
        m_progressIndicator->show();
        m_progressField->setText(tr("Reading\u2026"));
        m_progressField->show();
    }
    Q_EMIT loadStarted();
}

void VOK_NeridController::showProgress()
{
    if (!m_job || !m_progressField)
        return;
    // A large folder is listed, then its entries' attributes are read, and only then are its
    // records made: each count moves in its own phase. Every record was an entry read first.
    const qint64 read = std::max<qint64>(m_job->reading.read.load(std::memory_order_relaxed),
                                         m_job->progress.load(std::memory_order_relaxed));
    const qint64 listed = m_job->reading.listed.load(std::memory_order_relaxed);
    if (read > 0)
        m_progressField->setText(tr("%1 entries read").arg(QLocale().toString(read)));
    else if (listed > 0)
        m_progressField->setText(tr("%1 names listed").arg(QLocale().toString(listed)));
}

void VOK_NeridController::finishLoad(VOK_ScanResult* result)
{
    if (result)
        m_dataRepresentation->adopt(std::move(*result));
    // Records are shared with the scanner's list, never copied.
    m_fileArray = m_dataRepresentation->fileArray();
    m_filtered = false;
    m_ranges = {};
    m_pendingFromTop = -1;
    setDrawingParameters();
    // The previous list is gone now: its free memory goes back to the system instead of
    // staying in the malloc arenas (over reloads it did, fragmented).
    if (result)
        ::malloc_trim(0);
    // The info panel leaves the previous folder's entry for the new list's first.
    updateInfoPanel(0);
    if (m_progressTimer)
        m_progressTimer->stop();
    if (m_stopTimer)
        m_stopTimer->stop();
    if (m_stopButton) {
        m_stopButton->hide();
        m_stopAction->setEnabled(false);
    }
    if (m_progressIndicator) {
        m_progressIndicator->hide();
        m_progressField->hide();
    }
    if (m_kelView)
        m_kelView->update();
    refresh();
    setFileName(m_dir);
    if (m_objectsField) {
        m_objectsField->setText(tr("%1 objects").arg(m_fileArray.size()));
        m_objectsField->show();
        const QString problem = loadProblem();
        m_loadProblemField->setText(problem);
        m_loadProblemField->setVisible(!problem.isEmpty());
        const QString leftOut = leftOutText();
        m_leftOutField->setText(leftOut);
        m_leftOutField->setVisible(!leftOut.isEmpty());
        m_showLeftOutButton->setVisible(!leftOut.isEmpty());
    }
    updateShownField();
    topScrollPosition();
    startHistory(true);
    startLiveWatch();
    Q_EMIT loadFinished();

    if (m_loadPending) {
        m_loadPending = false;
        setupDataInBackground();
    }
}

QString VOK_NeridController::leftOutText() const
{
    const VOK_ScanResult& last = m_dataRepresentation->lastResult();
    const int folders = last.foldersLeftOut, hidden = last.hiddenLeftOut;
    const QString f = folders == 1 ? tr("1 folder") : tr("%1 folders").arg(folders);
    const QString h = hidden == 1 ? tr("1 hidden entry") : tr("%1 hidden entries").arg(hidden);
    if (folders > 0 && hidden > 0)
        return tr("%1 and %2 not shown").arg(f, h);
    if (folders > 0 || hidden > 0)
        return tr("%1 not shown").arg(folders > 0 ? f : h);
    return {};
}

void VOK_NeridController::showLeftOut()
{
    const VOK_ScanResult& last = m_dataRepresentation->lastResult();
    if (last.foldersLeftOut == 0 && last.hiddenLeftOut == 0)
        return;
    if (last.foldersLeftOut > 0)
        m_displayFols = true;
    if (last.hiddenLeftOut > 0)
        m_displayInvs = true;
    setupDataInBackground();
}

QString VOK_NeridController::loadProblem() const
{
    // A failure must not look like an empty folder.
    const VOK_ScanResult& last = m_dataRepresentation->lastResult();
    if (last.dir.isEmpty())
        return {};
    if (last.cancelled)
        return tr("Stopped after %1 entries").arg(last.files.size());
    if (!last.folderReadable)
        return last.folderError ? errorText(last.folderError) : tr("Cannot be read");
    return VOK_DataRepresentation::readProblems(last).join(QStringLiteral("; "));
}
