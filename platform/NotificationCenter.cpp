/*
 * Matches posts to registered handlers by name and, where one was given, by sender. addObserver
 * appends entries with rising ids, and post calls the matching handlers in that order on the
 * center's own thread, queueing itself there when called from another one. The entry list has no
 * lock, so registering and removing belong on that thread too. Once installed as an application
 * event filter, the center also turns resize, close and show events of top-level widgets into
 * posts.
 */
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter; // lives for the whole run
    return *center;
}

void NotificationCenter::addObserver(QObject* observer, const QString& name, Handler handler,
                                     QObject* sender)
{
    if (!observer || !handler)
        return;
    // One destroyed connection serves all entries of an observer, so it is made only when no entry
    // of that observer exists yet.
    const bool known = std::any_of(m_entries.begin(), m_entries.end(), [observer](const Entry& e) {
        return e.observerKey == observer;
    });
    // hasSender remembers that a sender was asked for after the QPointer has gone null; without it
    // the entry would look like one that takes posts of any sender.
    m_entries.push_back(
        Entry{m_nextId++, observer, observer, name, std::move(handler), sender, sender != nullptr});
    if (!known) {
        // destroyed() arrives when ~QObject runs; the QPointer already reads null by then, so a
        // post in between skips the entry.
        connect(observer, &QObject::destroyed, this,
                [this, observer] { removeObserver(observer); });
    }
}

void NotificationCenter::removeObserver(QObject* observer)
{
    std::erase_if(m_entries, [observer](const Entry& e) { return e.observerKey == observer; });
    // Without this, registering the observer again would add a second connection, as no entry of
    // it is left.
    if (observer)
        disconnect(observer, &QObject::destroyed, this, nullptr);
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    std::erase_if(m_entries, [observer, &name](const Entry& e) {
        return e.observerKey == observer && e.name == name;
    });
}

int NotificationCenter::observerCount(const QString& name) const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [&name](const Entry& e) {
        return e.name == name && !e.observer.isNull();
    }));
}

void NotificationCenter::post(const QString& name, QObject* object, const QVariantMap& userInfo)
{
    if (QThread::currentThread() != thread()) {
        // Observers are main-thread objects: a post from elsewhere is delivered there.
        QPointer<QObject> guard(object);
        QMetaObject::invokeMethod(
            this,
            [this, name, guard, hadObject = object != nullptr, userInfo] {
                // hadObject tells a post made without a sender, which is still delivered, from one
                // whose sender was destroyed while the call waited, which is dropped.
                if (!hadObject || guard)
                    post(name, guard.data(), userInfo);
            },
            Qt::QueuedConnection);
        return;
    }
    const Notification note{name, object, userInfo};
    // Handlers may add or remove observers: walk the ids present now and look each up again.
    std::vector<quint64> ids;
    for (const Entry& e : m_entries) {
        if (e.name == name && (!e.hasSender || e.sender == object))
            ids.push_back(e.id);
    }
    // A handler added during this post waits for the next one, and one removed before its turn is
    // skipped.
    for (quint64 id : ids) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(),
                               [id](const Entry& e) { return e.id == id; });
        if (it == m_entries.end() || it->observer.isNull())
            continue;
        if (it->hasSender && it->sender.isNull())
            continue;
        const Handler handler = it->handler; // the entry may go while it runs
        handler(note);
    }
}

void NotificationCenter::installWindowNotifications()
{
    if (m_filterInstalled || !qApp)
        return;
    qApp->installEventFilter(this);
    m_filterInstalled = true;
}

bool NotificationCenter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Resize && type != QEvent::Close && type != QEvent::Show)
        return false;
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || widget->windowType() == Qt::Popup ||
        widget->windowType() == Qt::ToolTip)
        return false;
    switch (type) {
    case QEvent::Resize:
        post(Notifications::WindowDidResize, widget);
        break;
    // The filter sees the event before the window does, so the window may still refuse to close
    // after this post.
    case QEvent::Close:
        post(Notifications::WindowWillClose, widget);
        break;
    case QEvent::Show:
        // A window-modal dialog on a window is that window's sheet.
        if (widget->windowModality() == Qt::WindowModal && widget->parentWidget())
            post(Notifications::WindowWillBeginSheet, widget->parentWidget()->window());
        break;
    default:
        break;
    }
    // The event is only observed: false lets it go on to its widget.
    return false;
}
