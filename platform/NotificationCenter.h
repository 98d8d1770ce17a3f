#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

// Named notifications within the application. Observers live on the main thread: a post there
// delivers at once, in the order the observers were added, before it returns; a post from
// another thread is delivered on the main thread later. An observer is a QObject context:
// when it is destroyed its registrations go with it (an owner that posts or is posted to from
// its own destructor removes itself first with removeObserver).
struct Notification
{
    QString name;
    QObject* object = nullptr; // the sender; may be null
    QVariantMap userInfo;
};

class NotificationCenter : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // handler runs for every post of name; with sender, only for posts whose object is sender.
    void addObserver(QObject* observer, const QString& name, Handler handler,
                     QObject* sender = nullptr);
    void removeObserver(QObject* observer);
    void removeObserver(QObject* observer, const QString& name);
    int observerCount(const QString& name) const;

    void post(const QString& name, QObject* object = nullptr, const QVariantMap& userInfo = {});

    // Posts "NSWindowDidResizeNotification", "NSWindowWillCloseNotification" and
    // "NSWindowWillBeginSheetNotification" (object: the window the sheet belongs to) for
    // top-level widgets of the application. Call once the QApplication exists.
    void installWindowNotifications();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NotificationCenter() = default;

    struct Entry
    {
        quint64 id;
        QPointer<QObject> observer;
        QObject* observerKey; // for removal; never dereferenced
        QString name;
        Handler handler;
        QPointer<QObject> sender;
        bool hasSender;
    };
    std::vector<Entry> m_entries;
    quint64 m_nextId = 1;
    bool m_filterInstalled = false;
};

namespace Notifications {
inline const QString DisplaySettingsChanged = QStringLiteral("VOK_DisplaySettingsChanged");
inline const QString WindowDidResize = QStringLiteral("NSWindowDidResizeNotification");
inline const QString WindowWillClose = QStringLiteral("NSWindowWillCloseNotification");
inline const QString WindowWillBeginSheet = QStringLiteral("NSWindowWillBeginSheetNotification");
} // namespace Notifications
