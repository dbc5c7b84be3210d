#include "tarvo/util/Profiler.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <exception>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "tarvo/Log.h"
#include "tarvo/util/Timer.h"

namespace tarvo {
namespace util {

// The profiler is one per process: it records every thread into one
// timeline.
std::atomic<bool> Profiler::enabled(false);

namespace {

// Process-wide registry: installed by the application framework when it
// loads; read when a trace is saved.
std::atomic<Profiler::TraceWriter> traceWriter{nullptr};

struct Event {
  char phase;
  uint16_t thread;
  int64_t nanoseconds;
  // The name when not null; else ownedName.
  const char* name;
  std::string ownedName;

  const char* shownName() const { return name != nullptr ? name : ownedName.c_str(); }
};

// Names recorded by the page-facing profiling calls themselves; the trace
// shows the page's own scopes instead.
const char* const HIDDEN_NAMES[] = {"makeCall:profileBegin", "makeCall:profileEnd"};

struct State {
  std::mutex mutex;
  std::vector<Event> events;
  int maxEvents = 0;
  // The slot of the newest event; -1 when there is none.
  int newest = -1;
  std::map<uint16_t, std::string> threadNames;
};

// Never destroyed: threads may still record while the process exits.
State& state() {
  static State* const instance = new State();
  return *instance;
}

// Takes a slot for a new event: a new one while the ring has room, else the
// oldest. Null when recording was never started. The caller holds the lock.
Event* nextSlot(State& s) {
  if (s.maxEvents <= 0) return nullptr;
  if (static_cast<int>(s.events.size()) < s.maxEvents) {
    s.events.emplace_back();
    s.newest = static_cast<int>(s.events.size()) - 1;
  } else {
    s.newest = (s.newest + 1) % s.maxEvents;
  }
  return &s.events[static_cast<size_t>(s.newest)];
}

void fill(Event& event, char phase) {
  event.phase = phase;
  event.nanoseconds = Timer::getMonotonicNanoseconds();
  event.thread = Profiler::getCurrentThreadId();
}

// text as the contents of a JSON string literal. Bytes from 0x80 up pass
// unchanged, so UTF-8 text stays readable.
void appendEscaped(const std::string& text, std::string& out) {
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
}

// Microseconds with six decimals, with a '.' whatever the process's locale.
void appendMicroseconds(int64_t nanoseconds, std::string& out) {
  char buffer[64];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof(buffer), nanoseconds / 1000.0, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
}

bool isHidden(const char* name) {
  for (const char* hidden : HIDDEN_NAMES) {
    if (std::strcmp(name, hidden) == 0) return true;
  }
  return false;
}

void appendEvent(const Event& event, std::string& out) {
  const char* name = event.shownName();
  if (isHidden(name)) return;
  out += "{\"ph\":\"";
  out += event.phase;
  out += "\",\"ts\":";
  appendMicroseconds(event.nanoseconds, out);
  out += ",\"pid\": 1,\"tid\":";
  out += std::to_string(event.thread);
  out += ",\"name\":\"";
  appendEscaped(name, out);
  out += "\"},\n";
}

}  // namespace

void Profiler::init(int maxEvents) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int limit = maxEvents > 0 ? maxEvents : 0;
  std::vector<Event> fresh;
  // Room for the whole ring now, so that recording never allocates a slot.
  fresh.reserve(static_cast<size_t>(limit));
  s.events.swap(fresh);
  s.newest = -1;
  s.threadNames.clear();
  s.threadNames.emplace(getCurrentThreadId(), "Main Thread");
  s.maxEvents = limit;
  enabled.store(limit > 0);
}

void Profiler::addEvent(char phase, const char* name) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  Event* event = nextSlot(s);
  if (event == nullptr) return;
  fill(*event, phase);
  event->name = name != nullptr ? name : "";
}

void Profiler::addEvent(char phase, const std::string& name) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  Event* event = nextSlot(s);
  if (event == nullptr) return;
  fill(*event, phase);
  event->name = nullptr;
  event->ownedName = name;
}

void Profiler::setCurrentThreadName(const std::string& name) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.threadNames.emplace(getCurrentThreadId(), name);
}

int Profiler::getMaxEvents() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.maxEvents;
}

std::string Profiler::getTraceText(const std::string& deviceName, const std::string& osName,
                                   const std::string& osVersion) {
  std::string text = "{\"deviceName\":\"";
  appendEscaped(deviceName, text);
  text += "\",\n\"osName\":\"";
  appendEscaped(osName, text);
  text += "\",\n\"osVersion\":\"";
  appendEscaped(osVersion, text);
  text += "\",\n\"traceEvents\":[\n";

  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const size_t count = s.events.size();
  // Oldest first: a full ring starts after the newest slot.
  const size_t first =
      (s.maxEvents > 0 && count == static_cast<size_t>(s.maxEvents)) ? (static_cast<size_t>(s.newest) + 1) % count : 0;
  for (size_t i = 0; i < count; ++i) appendEvent(s.events[(first + i) % count], text);
  for (const auto& thread : s.threadNames) {
    text += "{\"cat\":\"__metadata\",\"pid\":1,\"tid\": ";
    text += std::to_string(thread.first);
    text += ",\"ts\":0,\"ph\":\"M\",\"name\":\"thread_name\",\"args\":{\"name\":\"";
    appendEscaped(thread.second, text);
    text += "\"}},";
  }
  // The empty object takes the comma after the last entry.
  text += "{}]}";
  return text;
}

uint16_t Profiler::getCurrentThreadId() {
  thread_local const uint16_t id = static_cast<uint16_t>(gettid());
  return id;
}

void Profiler::setTraceWriter(TraceWriter writer) { traceWriter.store(writer); }

void Profiler::saveProfileData(const std::string& fileName) {
  if (getMaxEvents() <= 0) return;
  const TraceWriter writer = traceWriter.load();
  if (!writer) {
    VREK_LOG_ERROR("Exception while trying to write profiling data. Exception info: %s",
                   "There is no application with a file system and system information.");
    return;
  }
  try {
    writer(fileName);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("Exception while trying to write profiling data. Exception info: %s", e.what());
  }
}

}  // namespace util
}  // namespace tarvo
