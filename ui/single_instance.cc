/*
 * Keeps one running instance per folder by holding an exclusive flock on a lock file and listening
 * on a local socket named beside it. Start takes the lock and then listens. A later start that
 * cannot get the lock calls HandOver, which writes the parameters file first and then connects.
 * AcceptConnections turns each such connection into one HandOverArrived signal, so the running
 * instance reads the file only after it has been written.
 */
#include "ui/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>

#include <thread>

#include <QLocalServer>
#include <QLocalSocket>

#include "platform/error.h"
#include "ui/instance_params.h"

namespace zelkor {
namespace {

// Both names are appended directly to the folder, which must therefore end with '/'.
constexpr const char* kLockName = "ZelkorApplication.lock";
constexpr const char* kSocketName = "ZelkorApplication.socket";
// A running instance that is still starting listens a moment later than it
// takes the lock; a later start tries to reach it for this long.
constexpr auto kConnectPatience = std::chrono::milliseconds(3000);
// This is the limit for a single connection attempt; attempts repeat, 20 ms apart, until
// kConnectPatience has passed.
constexpr int kConnectTimeoutMs = 500;

QString ToQString(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TInstanceLock::TInstanceLock(const std::string& file_name)
    : fd_(::open(file_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
  if (!fd_) ThrowErrno("Không mở được tệp khóa " + file_name);
}

bool TInstanceLock::Acquire(std::chrono::milliseconds wait) {
  // Repeated calls are harmless once the lock is held.
  if (held_) return true;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) return held_ = true;
    if (errno != EWOULDBLOCK && errno != EINTR) ThrowErrno("Không khóa được tệp khóa");
    // The deadline is checked only after a try, so a wait of 0 still makes exactly one attempt.
    // EINTR and EWOULDBLOCK are retried every 5 ms; any other error throws.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TSingleInstance::TSingleInstance(std::string folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), lock_(folder_ + kLockName) {}

TSingleInstance::~TSingleInstance() = default;

std::string TSingleInstance::ParamsFile() const { return folder_ + kInstanceParamsName; }
std::string TSingleInstance::SocketName() const { return folder_ + kSocketName; }

bool TSingleInstance::Start(std::chrono::milliseconds wait) {
  if (!lock_.Acquire(wait)) return false;
  Listen();
  return true;
}

void TSingleInstance::Listen() {
  // Holding the lock, this instance owns the socket name: whatever is there
  // was left by an instance that is gone.
  QLocalServer::removeServer(ToQString(SocketName()));
  server_ = std::make_unique<QLocalServer>();
  // UserAccessOption restricts the socket to the current user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(ToQString(SocketName())))
    throw Error("Không mở được cổng " + SocketName() + ": " + server_->errorString().toStdString());
  connect(server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
}

void TSingleInstance::AcceptConnections() {
  // All queued connections are drained, because one newConnection signal can stand for several.
  // Each connection is closed at once, since it carries nothing, and is deleted once it has
  // disconnected.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromServer();
    emit HandOverArrived();
  }
}

bool TSingleInstance::HandOver(const std::vector<std::string>& params) {
  // The file is written before connecting, so it is complete when the running instance gets the
  // signal; a write failure throws before any connection is tried.
  WriteInstanceParams(ParamsFile(), params);
  const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  do {
    QLocalSocket socket;
    socket.connectToServer(ToQString(SocketName()));
    if (socket.waitForConnected(kConnectTimeoutMs)) {
      socket.disconnectFromServer();
      // Waiting for the disconnect lets the close reach the running instance before this process
      // goes on to end.
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace zelkor
