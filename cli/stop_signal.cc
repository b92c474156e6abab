#include "cli/stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"

namespace zelkor::cli {
namespace {

volatile std::sig_atomic_t g_stop_raised = 0;
volatile std::sig_atomic_t g_stop_fd = -1;

void OnStopSignal(int) {
  const int saved_errno = errno;
  g_stop_raised = 1;
  if (g_stop_fd >= 0) {
    const char byte = 1;
    (void)!::write(g_stop_fd, &byte, 1);  // a full pipe already wakes the loop
  }
  errno = saved_errno;
}

}  // namespace

TStopSignal::TStopSignal() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) ThrowErrno("cannot create the stop pipe");
  read_end_.Reset(fds[0]);
  write_end_.Reset(fds[1]);
  g_stop_raised = 0;
  g_stop_fd = write_end_.Get();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // Calls the judging is blocked in go on after the signal; the loop
  // itself is woken through the pipe.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGINT, &action, &old_int_) != 0) ThrowErrno("cannot install the SIGINT handler");
  if (::sigaction(SIGTERM, &action, &old_term_) != 0) {
    const int error = errno;
    ::sigaction(SIGINT, &old_int_, nullptr);
    throw Error(ErrnoText("cannot install the SIGTERM handler", error));
  }
}

TStopSignal::~TStopSignal() {
  ::sigaction(SIGTERM, &old_term_, nullptr);
  ::sigaction(SIGINT, &old_int_, nullptr);
  g_stop_fd = -1;
}

bool TStopSignal::Raised() const { return g_stop_raised != 0; }

}  // namespace zelkor::cli
