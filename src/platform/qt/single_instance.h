#pragma once
// One running instance per user. The first start holds an exclusive lock on a file in the
// user's private runtime folder and listens on a local socket beside it; a later start finds
// the lock taken, asks the running instance through the socket to come to the front, and ends.
// Only connections from the same user are heard.

#include <sys/types.h>
#include <unistd.h>

#include <QObject>
#include <filesystem>

#include "platform/qt/lock_file.h"

class QLocalServer;
class QLocalSocket;

namespace orvex {

class CSingleInstance : public QObject {
    Q_OBJECT

  public:
    enum class Start {
        Primary,         // this process is the instance
        AlreadyRunning,  // another one is; it was asked to come to the front
        Unavailable,     // no usable runtime folder or lock: run without the check
    };

    // The instance lock, the lock that orders starts, and the socket, inside the folder.
    static constexpr char kLockFile[] = "ORVEX_TALMO.lock";
    static constexpr char kStartLockFile[] = "ORVEX_TALMO.start";
    static constexpr char kSocketFile[] = "TALMO_ORVEX_001.sock";
    // Bounds on talking to the running instance; it may still be building its window.
    static constexpr int kConnectTimeoutMs = 2000;
    static constexpr int kReplyTimeoutMs = 5000;
    // How long a connection may stay without a complete request.
    static constexpr int kIdleTimeoutMs = 5000;

    // `dir` is the private runtime folder (PrivateRuntimeDir); an empty one gives Unavailable.
    // `user` is the only user whose connections are heard.
    explicit CSingleInstance(std::filesystem::path dir, uid_t user = ::geteuid(),
                             QObject* parent = nullptr);
    ~CSingleInstance() override;

    // Call once at start-up, before the event loop runs.
    Start TryStart();
    // After AlreadyRunning: the running instance confirmed the request.
    bool ActivationAcknowledged() const { return m_acknowledged; }

  signals:
    // Another start asked this instance to restore and raise its window.
    void ActivateRequested();

  private:
    bool Listen();
    bool ActivateRunningInstance();
    void OnNewConnection();
    void OnRequest(QLocalSocket& socket);

    const std::filesystem::path m_dir;
    const uid_t m_user;
    CLockFile m_lock;
    QLocalServer* m_server = nullptr;
    bool m_acknowledged = false;
};

}  // namespace orvex
