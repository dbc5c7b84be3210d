// The time profiler: named begin ('B') and end ('E') events with the
// monotonic time and the calling thread, kept in a bounded ring, written as a
// trace-event JSON file that trace viewers open.
//
// Recording is off until init starts it with a positive limit; the ring then
// keeps the newest maxEvents events. Code marks its hot paths with
// ScopeProfiler (a name that lives as long as the program) or
// ScopeProfilerString (a name built at run time); while recording is off a
// scope costs one load of the enabled flag. Callers of addEvent test the flag
// themselves; addEvent does not.
//
// Threads: events come from any thread; the profiler mutex guards the ring,
// the limit and the thread names, so init, setCurrentThreadName and the
// writing of the file may also run while other threads add events. The
// enabled flag is read without the lock; whoever stops recording clears it
// directly.
//
// The profiler lives in tarvo_core (the thread pool marks its tasks). The
// file is written by a trace writer that the application framework installs
// when its library loads, as it needs the application's file system and
// system information.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace tarvo {
namespace util {

class Profiler {
 public:
  // Recording is on. Set by init; cleared directly to stop recording while
  // keeping the events for saveProfileData.
  static std::atomic<bool> enabled;

  // Starts a new recording that keeps at most maxEvents events: drops the
  // events and the thread names, names the calling thread "Main Thread",
  // and turns recording on when maxEvents is above 0. With 0 (or less) it
  // stops recording and drops the events; saveProfileData then writes
  // nothing.
  static void init(int maxEvents);

  // Records one event of the calling thread, now. phase is 'B' or 'E'. The
  // pointer form keeps the pointer (name must outlive the recording) and
  // does not allocate; the string form copies the name. Nothing is recorded
  // before init or after init(0).
  static void addEvent(char phase, const char* name);
  static void addEvent(char phase, const std::string& name);

  // Names the calling thread in the trace; a thread keeps its first name
  // until the next init.
  static void setCurrentThreadName(const std::string& name);

  // Writes the trace of the recorded events, oldest first, as fileName in
  // the first available of the documents, external, internal and temporary
  // storages, replacing an earlier file. Does nothing when no recording was
  // started. Failures (no application, no storage, a failing write) are
  // logged at error level, never thrown. The events are kept.
  static void saveProfileData(const std::string& fileName);

  // Writes the trace text (getTraceText) as fileName into a storage; it may
  // throw, and saveProfileData logs what it throws.
  using TraceWriter = void (*)(const std::string& fileName);

  // Installs the writer saveProfileData calls; without one, saving logs an
  // error. Called once, from a static initialiser of the application
  // framework.
  static void setTraceWriter(TraceWriter writer);

  // The limit given to the last init (0 before the first, and for 0 or
  // less).
  static int getMaxEvents();

  // The text of the trace file: an object with the three header values and
  // "traceEvents", the array of the events oldest first (events named
  // "makeCall:profileBegin" and "makeCall:profileEnd" left out), then a
  // thread_name metadata entry per named thread in identifier order, then an
  // empty object. Text values are JSON-escaped.
  static std::string getTraceText(const std::string& deviceName, const std::string& osName,
                                  const std::string& osVersion);

  // The calling thread's identifier in the trace: its kernel thread id cut
  // to 16 bits.
  static uint16_t getCurrentThreadId();
};

// Records a 'B' event when made and an 'E' event when destroyed, each only
// while recording is on (each side tests the flag by itself). name must live
// as long as the program: a string literal.
class ScopeProfiler {
 public:
  explicit ScopeProfiler(const char* name) : name(name) {
    if (Profiler::enabled.load(std::memory_order_relaxed)) Profiler::addEvent('B', name);
  }
  ~ScopeProfiler() {
    if (Profiler::enabled.load(std::memory_order_relaxed)) Profiler::addEvent('E', name);
  }

  ScopeProfiler(const ScopeProfiler&) = delete;
  ScopeProfiler& operator=(const ScopeProfiler&) = delete;

 private:
  const char* const name;
};

// As ScopeProfiler, for a name built at run time; it keeps its own copy.
class ScopeProfilerString {
 public:
  explicit ScopeProfilerString(const std::string& name) : name(name) {
    if (Profiler::enabled.load(std::memory_order_relaxed)) Profiler::addEvent('B', this->name);
  }
  ~ScopeProfilerString() {
    if (Profiler::enabled.load(std::memory_order_relaxed)) Profiler::addEvent('E', name);
  }

  ScopeProfilerString(const ScopeProfilerString&) = delete;
  ScopeProfilerString& operator=(const ScopeProfilerString&) = delete;

 private:
  const std::string name;
};

}  // namespace util
}  // namespace tarvo
