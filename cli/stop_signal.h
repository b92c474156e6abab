#pragma once
// Ctrl+C (SIGINT) and SIGTERM as a request to stop, for verbs that wait in
// a loop. The handler only sets a flag and writes a byte into a pipe, so a
// loop that waits with poll() on Fd() wakes at once, even when the signal
// came just before it started waiting. The work of stopping is done by the
// loop, never in the handler.
#include <csignal>

#include "platform/unique_fd.h"

namespace zelkor::cli {

class TStopSignal {
 public:
  // Installs the handlers; the previous ones come back on destruction.
  // One object at a time. Throws Error when the pipe cannot be made.
  TStopSignal();
  ~TStopSignal();
  TStopSignal(const TStopSignal&) = delete;
  TStopSignal& operator=(const TStopSignal&) = delete;

  [[nodiscard]] bool Raised() const;
  // Polls readable once a stop was requested.
  [[nodiscard]] int Fd() const { return read_end_.Get(); }

 private:
  UniqueFd read_end_;
  UniqueFd write_end_;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

}  // namespace zelkor::cli
