#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP end the window session as Quit does: the end of a desktop session
// (a logout, the user's services being stopped) and Ctrl+C in the shell that started it then
// keep the windows' sizes and options and end with status 0. Each handler runs once; a second
// signal of the same kind, while the quit hangs, ends the process as it would have without.
// One at a time, made on the main thread after the application object.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    // Gives the signals their previous handlers back.
    ~QuitSignals() override;

Q_SIGNALS:
    // On the main thread, from the event loop.
    void quitRequested(int signal);

private:
    void readSignals();

    QSocketNotifier* m_notifier = nullptr;
};
