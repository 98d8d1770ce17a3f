#include "platform/RecentDocuments.h"

#include "platform/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

const QString key = QStringLiteral("VOK_recentDocuments");

QString normalised(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

RecentDocuments& RecentDocuments::shared()
{
    static RecentDocuments* recent = new RecentDocuments; // lives for the whole run
    return *recent;
}

RecentDocuments::RecentDocuments()
{
    reload();
}

void RecentDocuments::reload()
{
    // A damaged file may hold anything: keep absolute paths, once each, at most maxCount.
    QStringList paths;
    for (const QString& p : UserDefaults::stringListForKey(key)) {
        const QString n = normalised(p);
        if (!n.isEmpty() && QDir::isAbsolutePath(p) && !paths.contains(n))
            paths.append(n);
        if (paths.size() == maxCount)
            break;
    }
    if (paths != m_paths) {
        m_paths = paths;
        Q_EMIT changed();
    }
}

void RecentDocuments::noteNewRecentDocument(const QString& path)
{
    const QString n = normalised(path);
    if (n.isEmpty())
        return;
    m_paths.removeAll(n);
    m_paths.prepend(n);
    while (m_paths.size() > maxCount)
        m_paths.removeLast();
    store();
}

void RecentDocuments::clear()
{
    m_paths.clear();
    store();
}

void RecentDocuments::store()
{
    UserDefaults::setStringList(key, m_paths);
    UserDefaults::sync();
    Q_EMIT changed();
}

void RecentDocuments::fillMenu(QMenu* menu, const std::function<void(const QString&)>& open) const
{
    menu->clear();
    for (const QString& path : m_paths) {
        // Folder names repeat (many "src"), so the parent folder is shown after the name.
        const QFileInfo info(path);
        QString title = info.fileName().isEmpty() ? path : info.fileName();
        const QString parent = QDir::toNativeSeparators(info.path());
        if (!info.fileName().isEmpty())
            title += QStringLiteral("  \u2014  ") + parent;
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu->addAction(title);
        action->setToolTip(path);
        action->setData(path);
        action->setEnabled(info.exists());
        QObject::connect(action, &QAction::triggered, menu, [open, path] { open(path); });
    }
    if (!m_paths.isEmpty())
        menu->addSeparator();
    QAction* clearAction = menu->addAction(tr("Clear Menu"));
    clearAction->setEnabled(!m_paths.isEmpty());
    QObject::connect(clearAction, &QAction::triggered, menu,
                     [] { RecentDocuments::shared().clear(); });
}
