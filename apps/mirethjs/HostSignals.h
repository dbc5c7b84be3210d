// SIGINT and SIGTERM as the host takes them: from the moment they are
// installed (before the libraries start anything) a signal no longer kills
// the process; it is recorded, and the host ends on its own terms with the
// status a shell expects, 128 + the signal's number (130 for SIGINT, 143 for
// SIGTERM). A second signal while the first is still being handled ends the
// process at once, the way the signal's default would.
#pragma once

namespace hostsignals {

// Installs the handlers (once; later calls do nothing). Async-signal-safe
// and without allocation, so it may run before the libraries are set up.
void install();
// The first signal received, or 0.
int received();
// Readable once a signal was received: a main loop watches it.
int descriptor();
// 128 + the received signal's number (0 when none came).
int exitStatus();

}  // namespace hostsignals
