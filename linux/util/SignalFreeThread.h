// A thread that takes no signal: every signal is blocked on it from its
// first instruction (it is started with them blocked), so that the
// program's handlers run on its own threads only. For helper threads of the
// start that may hold the dynamic loader's locks or a library's while a
// signal comes.
#pragma once

#include <functional>
#include <thread>

namespace tarvo {
namespace util {

// Starts body on a new thread with every signal blocked; the calling
// thread's mask is as it was when this returns. Throws std::system_error
// when no thread can be started, as std::thread does.
std::thread startSignalFreeThread(std::function<void()> body);

}  // namespace util
}  // namespace tarvo
