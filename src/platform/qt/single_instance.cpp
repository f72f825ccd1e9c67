/*
 * Keeps one running instance per user. The first start takes an exclusive lock and listens on a
 * local socket in the private folder. Later starts find the lock busy, connect, send an activation
 * line and wait for the reply. Both ends check the peer's uid through SO_PEERCRED, and a second,
 * blocking start lock makes starts take turns.
 */
#include "platform/qt/single_instance.h"

#include <sys/socket.h>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <optional>

#include "platform/trace.h"

namespace orvex {
namespace {

// Lines are compared whole, including the newline.
constexpr char kActivateRequest[] = "activate\n";
constexpr char kActivateReply[] = "ok\n";
// A request is one short line; anything longer is not ours.
constexpr qint64 kMaxLine = 64;

// Nullopt when the socket has no descriptor or the query fails.
std::optional<uid_t> PeerUid(const QLocalSocket& socket) {
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0) {
        return std::nullopt;
    }
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return std::nullopt;
    }
    return credentials.uid;
}

bool PeerIs(const QLocalSocket& socket, uid_t user) {
    const std::optional<uid_t> peer = PeerUid(socket);
    // A nullopt peer never equals a uid, so an unknown peer is refused.
    if (peer == user) {
        return true;
    }
    if (peer) {
        TraceF("instance: connection of user %u refused", static_cast<unsigned>(*peer));
    } else {
        Trace("instance: connection of unknown user refused");
    }
    return false;
}

}  // namespace

CSingleInstance::CSingleInstance(std::filesystem::path dir, uid_t user, QObject* parent)
    : QObject(parent), m_dir(std::move(dir)), m_user(user) {}

// Happens before m_lock is destroyed, because members are destroyed after the destructor body
// runs.
CSingleInstance::~CSingleInstance() {
    if (m_server != nullptr) {
        // Removes the socket file before the lock goes, so a new start never meets it.
        m_server->close();
    }
}

// For Primary, startLock is released only when it leaves scope after Listen, so the next start
// that finds the lock busy also finds a listening socket.
CSingleInstance::Start CSingleInstance::TryStart() {
    if (m_dir.empty()) {
        Trace("instance: no private runtime folder, running without the single-instance check");
        return Start::Unavailable;
    }
    // Starts take turns: whoever finds the instance lock taken can rely on its holder already
    // listening, even when several starts race.
    CLockFile startLock;
    if (startLock.Acquire(m_dir / kStartLockFile, true) != CLockFile::Result::Acquired) {
        return Start::Unavailable;
    }
    // Without waiting, so a running instance gives Busy at once.
    switch (m_lock.Acquire(m_dir / kLockFile, false)) {
        case CLockFile::Result::Acquired:
            Listen();
            return Start::Primary;
        case CLockFile::Result::Busy:
            break;
        case CLockFile::Result::Failed:
            return Start::Unavailable;
    }
    // Released before the blocking activation, so other starts are not held up during the wait.
    startLock.Release();
    m_acknowledged = ActivateRunningInstance();
    return Start::AlreadyRunning;
}

bool CSingleInstance::Listen() {
    const QString path = QString::fromStdString((m_dir / kSocketFile).string());
    // Whatever socket file is there was left by an instance that no longer holds the lock.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // Limits access to the socket file to its owner.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        TraceF("instance: cannot listen on %s: %s", qPrintable(path),
               qPrintable(m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
    return true;
}

void CSingleInstance::OnNewConnection() {
    // Takes every pending connection, because one signal may cover several.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Refused sockets are also deleted at once below; deleteLater on an already-deleted-later
        // object is harmless.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIs(*socket, m_user)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The request may arrive in pieces; each readyRead tries again.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnRequest(*socket); });
        // Parented to the socket as context, so the timer goes away with it; a client that never
        // finishes is cut off.
        QTimer::singleShot(kIdleTimeoutMs, socket, [socket] { socket->abort(); });
        // The request may have arrived with the connection.
        if (socket->bytesAvailable() > 0) {
            OnRequest(*socket);
        }
    }
}

void CSingleInstance::OnRequest(QLocalSocket& socket) {
    // A partial line waits for more data; over kMaxLine bytes without a newline, for example 65,
    // the connection is aborted.
    if (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kMaxLine) {
            socket.abort();
        }
        return;
    }
    const QByteArray line = socket.readLine(kMaxLine + 1);
    if (line != kActivateRequest) {
        Trace("instance: unknown request refused");
        socket.abort();
        return;
    }
    Trace("instance: activation requested");
    // Emitted before the reply, so the reply confirms that the request was delivered.
    emit ActivateRequested();
    socket.write(kActivateReply);
    socket.disconnectFromServer();
}

bool CSingleInstance::ActivateRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString((m_dir / kSocketFile).string()));
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        TraceF("instance: running instance not reached: %s", qPrintable(socket.errorString()));
        return false;
    }
    // Checks the listener too, so the request goes only to a process of the same user.
    if (!PeerIs(socket, m_user)) {
        socket.abort();
        return false;
    }
    socket.write(kActivateRequest);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    // One deadline covers the whole loop, so partial reads cannot stretch the wait beyond
    // kReplyTimeoutMs.
    const QDeadlineTimer deadline(kReplyTimeoutMs);
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
           !deadline.hasExpired()) {
        socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    // Acknowledged only on the exact reply line; a closed or silent peer gives false.
    const bool acknowledged =
        socket.canReadLine() && socket.readLine(kMaxLine + 1) == kActivateReply;
    if (!acknowledged) {
        Trace("instance: running instance did not confirm the activation");
    }
    socket.abort();
    return acknowledged;
}

}  // namespace orvex
