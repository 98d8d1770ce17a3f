#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One Nerid per user and display session: a later `nerid FOLDER...` hands its folders to the one
// that runs and exits. The meeting point is a local socket in the user's private runtime folder
// ($XDG_RUNTIME_DIR, which the session makes and removes), named after the display, beside a
// lock file that the running instance holds for its whole life. Only the same user's processes
// take part: the runtime folder must be the user's own and closed to others, and each side checks
// the other's account on the socket. Main thread only.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum Role
    {
        Alone,     // no private runtime folder, or no answer: this process keeps its folders
        Primary,   // this process receives the folders of later ones
        HandedOff, // the running instance took the folders; this process ends
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands paths (absolute, exact bytes; none asks for a window) to the running instance, or
    // becomes the one that later processes hand theirs to.
    Role start(const QList<QByteArray>& paths);

    // The socket's path for this session, short enough for a socket; empty without a usable
    // runtime folder.
    static QString serverPath();
    // Whether folder is a folder (not a link) of this process's user that no one else may
    // enter, as the runtime folder must be.
    static bool isPrivateFolder(const QByteArray& folder);

Q_SIGNALS:
    // A later process handed over its paths (absolute, exact bytes; none: it asked for a window).
    void openRequested(const QList<QByteArray>& paths);

private:
    bool handOff(const QString& path, const QList<QByteArray>& paths);
    bool listen(const QString& path);
    void receive(QLocalSocket* socket);

    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};
