#pragma once
// One running window program per user.
//
// The first start takes an exclusive lock on a file in the user's private
// temporary folder and listens on a local socket beside it. A later start
// finds the lock taken and waits for it a little (an instance that is just
// ending frees it); when it stays taken, the later start writes its
// parameters into the hand-over file, connects to the socket to say so (the
// connection carries nothing) and ends; the first instance then comes to
// the front and reads the file.
//
// The kernel drops the lock when its holder dies, and the socket is
// re-created by whoever holds the lock, so neither a lock file nor a socket
// left by a crashed instance keeps the program from starting.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "platform/unique_fd.h"

class QLocalServer;

namespace zelkor {

// The exclusive lock on one file; held while the object lives.
class TInstanceLock {
 public:
  // Opens (creating) the lock file; throws Error when it cannot.
  explicit TInstanceLock(const std::string& file_name);
  // Tries to take the lock, retrying until `wait` has passed. True when
  // this object holds it afterwards.
  [[nodiscard]] bool Acquire(std::chrono::milliseconds wait);
  [[nodiscard]] bool Held() const { return held_; }

 private:
  UniqueFd fd_;
  bool held_ = false;
};

class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  // `folder`: the private folder (with trailing '/') holding the lock, the
  // socket and the hand-over file.
  explicit TSingleInstance(std::string folder, QObject* parent = nullptr);
  ~TSingleInstance() override;

  // True when this is the only instance (it then listens for later
  // starts); false when another instance holds the lock after `wait`.
  [[nodiscard]] bool Start(std::chrono::milliseconds wait = std::chrono::milliseconds(100));
  // For a later start: writes the hand-over file and tells the running
  // instance. True when the running instance was reached. Throws Error when
  // the file cannot be written.
  bool HandOver(const std::vector<std::string>& params);

  [[nodiscard]] std::string ParamsFile() const;
  [[nodiscard]] std::string SocketName() const;

 signals:
  // A later start has written the hand-over file.
  void HandOverArrived();

 private:
  void Listen();
  void AcceptConnections();

  std::string folder_;
  TInstanceLock lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace zelkor
