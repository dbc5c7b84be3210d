/*
 * Starts asynchronous transfers up to MAX_RUNNING and holds back the rest. A connection enters
 * through xhrRequest, which runs it or appends it to the waiting list; xhrDidFinish gives up its
 * place and lets next take one from the front. The queue stores bare pointers and owns nothing, so
 * a connection must leave through xhrDidFinish or withdraw before it is destroyed.
 */
#include "linux/net/LinuxXHRQueue.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

#include "linux/net/LinuxXMLHttpRequest.h"

namespace tarvo {
namespace net {

namespace {

// Process-wide: the bound on connections at once holds for the whole
// process, whatever page opened them. Never destroyed, so that a connection
// ending at exit still finds it.
struct QueueState {
  std::recursive_mutex lock;
  std::set<LinuxXMLHttpRequestConnection*> running;
  std::deque<LinuxXMLHttpRequestConnection*> waiting;
};

QueueState& state() {
  static auto* queue = new QueueState();
  return *queue;
}

// Takes the place before starting, so that runningCount already includes the connection when its
// runAsync is called.
void run(LinuxXMLHttpRequestConnection* connection) {
  {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    state().running.insert(connection);
  }
  connection->runAsync();
}

void next() {
  LinuxXMLHttpRequestConnection* first = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    if (state().waiting.empty() || state().running.size() >= LinuxXHRQueue::MAX_RUNNING) return;
    first = state().waiting.front();
    state().waiting.pop_front();
  }
  run(first);
}

}  // namespace

void LinuxXHRQueue::xhrRequest(LinuxXMLHttpRequestConnection* connection) {
  {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    if (state().running.size() >= MAX_RUNNING) {
      state().waiting.push_back(connection);
      return;
    }
  }
  run(connection);
}

void LinuxXHRQueue::xhrDidFinish(LinuxXMLHttpRequestConnection* connection) {
  {
    std::lock_guard<std::recursive_mutex> guard(state().lock);
    // Only a call that really frees a place may start another: with seven running and one waiting
    // the count goes 7, 6, 7, while a repeated call for the same connection stops here.
    if (state().running.erase(connection) == 0) return;
  }
  next();
}

bool LinuxXHRQueue::withdraw(LinuxXMLHttpRequestConnection* connection) {
  std::lock_guard<std::recursive_mutex> guard(state().lock);
  auto& waiting = state().waiting;
  const auto found = std::find(waiting.begin(), waiting.end(), connection);
  if (found == waiting.end()) return false;
  waiting.erase(found);
  return true;
}

size_t LinuxXHRQueue::runningCount() {
  std::lock_guard<std::recursive_mutex> guard(state().lock);
  return state().running.size();
}

size_t LinuxXHRQueue::waitingCount() {
  std::lock_guard<std::recursive_mutex> guard(state().lock);
  return state().waiting.size();
}

}  // namespace net
}  // namespace tarvo
