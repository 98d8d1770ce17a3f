#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;

// The folders opened recently: newest first, no duplicates, at most maxCount, kept across runs
// in the user defaults under "VOK_recentDocuments". Paths are bytes as the file system has them; a
// path that is not valid UTF-8 is stored as a percent-encoded file URL, so it comes back exactly.
// Main thread only.
class RecentDocuments : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxCount = 10;

    static RecentDocuments& shared();

    // Absolute, cleaned paths, newest first; as text, with replacement characters for bytes
    // that are not valid UTF-8.
    QStringList paths() const;
    const QList<QByteArray>& pathBytes() const { return m_paths; }
    // Puts path (made absolute) first, dropping an older entry of it and the oldest beyond
    // maxCount, and adds it to the desktop's recent files. An empty path changes nothing.
    void noteNewRecentDocument(const QString& path);
    void notePath(const QByteArray& path);
    // Empties the list; the desktop's recent files keep their entries.
    void clear();
    // Reads the stored list again (for a list written by another run).
    void reload();

    // Fills menu with one item per path and "Clear Menu"; choosing an item calls open with its
    // path's bytes. Folders that are gone are shown disabled. Call from the menu's aboutToShow.
    void fillMenu(QMenu* menu, const std::function<void(const QByteArray&)>& open) const;

Q_SIGNALS:
    void changed();

private:
    RecentDocuments();
    void store();

    QList<QByteArray> m_paths;
};
