#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr quint32 Magic = 0x4e455249; // "NERI"
constexpr quint32 ProtocolVersion = 1;
// A request is a few paths; anything larger is not one of ours.
constexpr qint64 MaxRequest = 4 << 20;
constexpr char Accepted = 'k';

// Whether the process at the other end of the socket runs as this process's user.
bool peerIsSameUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == ::geteuid();
}

QByteArray displayName()
{
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    return wayland.isEmpty() ? qgetenv("DISPLAY") : wayland;
}

// Letters, digits, '-' and '.' of the display's name; the rest as '_'.
QByteArray sessionKey(QByteArray display)
{
    if (display.isEmpty())
        return "none";
    for (char& c : display)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.'))
            c = '_';
    return display;
}

// The longest path a local socket can listen on: QLocalServer (Qt 6.4) refuses one byte less
// than sun_path holds.
constexpr qsizetype MaxSocketPath = sizeof(sockaddr_un::sun_path) - 2;

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleInstance::isPrivateFolder(const QByteArray& folder)
{
    struct stat st;
    if (!folder.startsWith('/') || ::lstat(folder.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

QString SingleInstance::serverPath()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // Without the session's private folder there is no place that only this user reaches:
    // every process then keeps its own folders.
    if (!isPrivateFolder(runtime))
        return {};
    const QByteArray display = displayName();
    QByteArray path = runtime + "/org.nerid.Nerid." + sessionKey(display);
    // A WAYLAND_DISPLAY given as a whole path makes a name too long for a socket: a digest of
    // it names the session then, short enough to leave room for a long runtime folder.
    if (path.size() > MaxSocketPath)
        path = runtime + "/org.nerid.Nerid." +
               QCryptographicHash::hash(display, QCryptographicHash::Sha256).toHex().left(16);
    if (path.size() > MaxSocketPath)
        return {};
    return QFile::decodeName(path);
}

SingleInstance::Role SingleInstance::start(const QList<QByteArray>& paths)
{
    const QString path = serverPath();
    if (path.isEmpty())
        return Alone;
    const QByteArray lockPath = QFile::encodeName(path) + ".lock";
    const int fd =
        ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0)
        return Alone;
    // The running instance holds the lock until it ends, however it ends; a socket file without
    // a holder is left from one that crashed.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (listen(path)) {
            m_lockFd = fd;
            return Primary;
        }
        // Not reachable: later instances must not wait for this one.
        ::close(fd);
        return Alone;
    }
    ::close(fd);
    return handOff(path, paths) ? HandedOff : Alone;
}

bool SingleInstance::listen(const QString& path)
{
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsSameUser(socket->socketDescriptor())) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
        }
    });
    return true;
}

void SingleInstance::receive(QLocalSocket* socket)
{
    if (socket->bytesAvailable() > MaxRequest) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.setVersion(QDataStream::Qt_6_4);
    in.startTransaction();
    quint32 magic = 0, version = 0;
    QList<QByteArray> paths;
    in >> magic >> version >> paths;
    if (!in.commitTransaction())
        return; // the rest is still on its way
    if (magic != Magic || version != ProtocolVersion) {
        socket->abort();
        return;
    }
    socket->write(&Accepted, 1);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT openRequested(paths);
}

bool SingleInstance::handOff(const QString& path, const QList<QByteArray>& paths)
{
    // The instance holding the lock may not listen yet: it has just started.
    QLocalSocket socket;
    const QDeadlineTimer connecting(2000);
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(500))
            break;
        if (connecting.hasExpired())
            return false;
        QThread::msleep(50);
    }
    if (!peerIsSameUser(socket.socketDescriptor()))
        return false;
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << Magic << ProtocolVersion << paths;
    socket.write(request);
    if (!socket.waitForBytesWritten(2000))
        return false;
    // The answer comes once the folders are taken; a busy instance gets a few seconds.
    if (!socket.waitForReadyRead(5000))
        return false;
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == Accepted;
}
