#include "HostSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace hostsignals {

namespace {

volatile sig_atomic_t receivedSignal = 0;
int pipeEnds[2] = {-1, -1};

void onSignal(int number) {
  if (receivedSignal != 0) {
    // The user insists: the default action ends the process now.
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  receivedSignal = number;
  const int saved = errno;
  const char byte = static_cast<char>(number);
  if (pipeEnds[1] >= 0 && write(pipeEnds[1], &byte, 1) < 0) {
    // The pipe is full only when a byte is already waiting: nothing is lost.
  }
  errno = saved;
}

}  // namespace

void install() {
  if (pipeEnds[0] >= 0) return;
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) pipeEnds[0] = pipeEnds[1] = -1;
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int received() { return receivedSignal; }

int descriptor() { return pipeEnds[0]; }

int exitStatus() { return receivedSignal != 0 ? 128 + receivedSignal : 0; }

}  // namespace hostsignals
