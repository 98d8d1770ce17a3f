#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QMenu;

// The folders opened recently: newest first, no duplicates, at most maxCount, kept across runs
// in the user defaults under "VOK_recentDocuments". Main thread only.
class RecentDocuments : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxCount = 10;

    static RecentDocuments& shared();

    // Absolute, cleaned paths, newest first.
    QStringList paths() const { return m_paths; }
    // Puts path (made absolute) first, dropping an older entry of it and the oldest beyond
    // maxCount. An empty path changes nothing.
    void noteNewRecentDocument(const QString& path);
    void clear();
    // Reads the stored list again (for a list written by another run).
    void reload();

    // Fills menu with one item per path and "Clear Menu"; choosing an item calls open with its
    // path. Folders that are gone are shown disabled. Call from the menu's aboutToShow.
    void fillMenu(QMenu* menu, const std::function<void(const QString&)>& open) const;

Q_SIGNALS:
    void changed();

private:
    RecentDocuments();
    void store();

    QStringList m_paths;
};
