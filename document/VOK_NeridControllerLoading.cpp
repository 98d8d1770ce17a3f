// Loading a folder into the document, in line or on a worker.
//
// The hand-over: a worker reads the folder into a result of its own (it shares nothing mutable
// with the document); a queued call with the document as context object brings the result to
// the main thread, where it becomes the scanner's list and the document's list is refilled and
// laid out. A frame or paint therefore sees the old list or the new one, never half of one.

#include "document/VOK_NeridController.h"

#include "platform/Log.h"
#include "view/VOK_KelView.h"

#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Shared by the document (main thread) and its worker. The worker reads dir and options, which
// are set before it starts, and writes progress and result; owner is read and cleared under
// mutex, so the worker never posts to a document that is being destroyed.
struct VOK_NeridController::LoadJob
{
    QString dir;
    VOK_ScanOptions options;
    std::atomic<qint64> progress{0};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    VOK_NeridController* owner = nullptr;
    VOK_ScanResult result;
};

namespace {

// Every load worker of the application, so that the program (and a test) can wait for them:
// a worker still running at exit would read the folder while the statics it logs through go.
class Workers
{
public:
    static Workers& instance()
    {
        static Workers* workers = new Workers; // never destroyed: workers may outlive main
        return *workers;
    }

    void start(std::function<void()> body)
    {
        reap();
        std::lock_guard lock(m_mutex);
        const quint64 id = m_nextId++;
        m_threads.emplace(id, std::thread([this, id, body = std::move(body)]() mutable {
                              body();
                              body =
                                  nullptr; // what it captured goes before the thread counts as done
                              std::lock_guard done(m_mutex);
                              m_done.push_back(id);
                          }));
    }

    void joinAll()
    {
        std::map<quint64, std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
            m_done.clear();
        }
        for (auto& [id, thread] : threads)
            thread.join();
    }

private:
    // Joins the workers that have ended; they keep no resources afterwards.
    void reap()
    {
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(m_mutex);
            for (quint64 id : m_done) {
                auto it = m_threads.find(id);
                if (it != m_threads.end()) {
                    ended.push_back(std::move(it->second));
                    m_threads.erase(it);
                }
            }
            m_done.clear();
        }
        for (std::thread& t : ended)
            t.join();
    }

    std::mutex m_mutex;
    std::map<quint64, std::thread> m_threads;
    std::vector<quint64> m_done;
    quint64 m_nextId = 1;
};

QString errorText(int error)
{
    char buffer[256];
    // GNU strerror_r returns the text, which need not be in buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

} // namespace

void VOK_NeridController::waitForWorkers()
{
    Workers::instance().joinAll();
}

void VOK_NeridController::setDir(const QString& dir)
{
    m_dir = dir;
}

qint64 VOK_NeridController::loadProgress() const
{
    return m_job ? m_job->progress.load(std::memory_order_relaxed) : 0;
}

void VOK_NeridController::setupData()
{
    if (m_dir.isEmpty())
        return;
    if (m_job) {
        m_loadPending = true;
        return;
    }
    beginLoad();
    const VOK_ScanOptions options = scanOptions();
    if (m_dataRepresentation->guardSkips(m_dir, options)) {
        finishLoad(nullptr);
        return;
    }
    VOK_ScanResult result = VOK_DataRepresentation::scan(m_dir, options);
    finishLoad(&result);
}

void VOK_NeridController::setupDataInBackground()
{
    if (m_dir.isEmpty())
        return;
    if (m_job) {
        // The folder is read when this load ends; dir may change again until then.
        m_loadPending = true;
        return;
    }
    beginLoad();
    const VOK_ScanOptions options = scanOptions();
    if (m_dataRepresentation->guardSkips(m_dir, options)) {
        finishLoad(nullptr);
        return;
    }
    auto job = std::make_shared<LoadJob>();
    job->dir = m_dir;
    job->options = options;
    job->owner = this;
    m_job = job;
    if (m_progressTimer)
        m_progressTimer->start();
    Workers::instance().start([job] {
        VOK_ScanResult result =
            VOK_DataRepresentation::scan(job->dir, job->options, &job->progress, &job->cancel);
        std::lock_guard lock(job->mutex);
        if (!job->owner)
            return; // the document went: the result is dropped here
        job->result = std::move(result);
        // While the lock is held the document cannot finish its destructor; once posted, a
        // document destroyed before the call runs takes the call with it.
        QMetaObject::invokeMethod(
            job->owner, [owner = job->owner, job] { owner->workerDidEnd(job); },
            Qt::QueuedConnection);
    });
}

void VOK_NeridController::dropLoad()
{
    if (!m_job)
        return;
    {
        std::lock_guard lock(m_job->mutex);
        m_job->owner = nullptr;
    }
    m_job->cancel.store(true);
    m_job.reset();
    m_loadPending = false;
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
    m_fileArray.clear();
    if (m_objectsField)
        m_objectsField->hide();
    if (m_loadProblemField)
        m_loadProblemField->hide();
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
    const qint64 n = m_job->progress.load(std::memory_order_relaxed);
    m_progressField->setText(tr("%1 entries read").arg(QLocale().toString(n)));
}

void VOK_NeridController::finishLoad(VOK_ScanResult* result)
{
    if (result)
        m_dataRepresentation->adopt(std::move(*result));
    // Records are shared with the scanner's list, never copied.
    m_fileArray = m_dataRepresentation->fileArray();
    setDrawingParameters();
    if (m_progressTimer)
        m_progressTimer->stop();
    if (m_progressIndicator) {
        m_progressIndicator->hide();
        m_progressField->hide();
    }
    if (m_kelView)
        m_kelView->update();
    refresh();
    setFileName(m_dir);
    if (m_objectsField) {
        m_objectsField->setText(QStringLiteral("%1 objects").arg(m_fileArray.size()));
        m_objectsField->show();
        const QString problem = loadProblem();
        m_loadProblemField->setText(problem);
        m_loadProblemField->setVisible(!problem.isEmpty());
    }
    topScrollPosition();
    Q_EMIT loadFinished();

    if (m_loadPending) {
        m_loadPending = false;
        setupDataInBackground();
    }
}

QString VOK_NeridController::loadProblem() const
{
    // A failure must not look like an empty folder.
    const VOK_ScanResult& last = m_dataRepresentation->lastResult();
    if (last.dir.isEmpty())
        return {};
    if (!last.folderReadable)
        return last.folderError ? errorText(last.folderError) : tr("Cannot be read");
    if (last.unreadableFolders > 0)
        return last.unreadableFolders == 1
                   ? tr("1 folder below could not be read")
                   : tr("%1 folders below could not be read").arg(last.unreadableFolders);
    return {};
}
