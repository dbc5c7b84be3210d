/*
 * Records profiling events, saves them as a trace file and reads that file back to check its
 * contents. Events come from scope objects, from addEvent or from a thread pool; Profiler keeps
 * them in static state shared by all threads, and init sets the limit and turns recording on or
 * off. The fixture puts an application with temporary storages and fixed system information in
 * place, since saving draws on both. Most tests follow the same path: init, record, join the
 * threads involved, then saveAndParse and the helpers that pick out events and thread names.
 */
#include "tarvo/util/Profiler.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "TemporaryFolder.h"
#include "TestApplication.h"
#include "linux/framework/LinuxSystemInfo.h"
#include "linux/io/LinuxFileSystem.h"
#include "linux/util/LinuxScheduler.h"
#include "tarvo/Log.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/threading/FunctionTask.h"
#include "tarvo/threading/ThreadPool.h"

namespace tarvo {
namespace util {
namespace {

namespace fs = std::filesystem;
using io::FileSystem;

const char* const TRACE_FILE = "timeProfilingData.json";
// A model name that JSON must escape.
const char* const DEVICE_NAME = "Rig \"7\" \\ lab";

// The real system information with fixed answers for the trace header.
class FixedSystemInfo : public framework::LinuxSystemInfo {
 public:
  std::string getDeviceModelName() override { return DEVICE_NAME; }
  std::string getOperatingSystemName() override { return "linux"; }
  std::string getOperatingSystemVersion() override { return "Debian 12; Linux 6.1"; }
};

// One event of a parsed trace.
struct Event {
  std::string phase;
  std::string name;
  unsigned thread;
};

// An application with a file system over fresh temporary storages (all
// available) and fixed system information, registered for the test; the
// profiler is stopped and emptied when the test ends.
class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion inside the helper would leave just the helper; the wrapper makes SetUp
    // stop too, before an empty base is used to build paths.
    ASSERT_NO_FATAL_FAILURE(base = testing::makeTemporaryFolder("mirethjs-profiler"));
    // The file system makes its data folder under XDG_DATA_HOME when built.
    for (const char* name : {"XDG_DATA_HOME", "TMPDIR"}) {
      const char* value = std::getenv(name);
      // A null pointer records that the variable was not set, which differs from being set to an
      // empty text. TearDown removes the variable in the first case and restores the text in the
      // second.
      savedEnvironment.emplace_back(name, value != nullptr ? std::make_unique<std::string>(value) : nullptr);
    }
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("TMPDIR", (base + "/tmp").c_str(), 1);
    fs::create_directories(base + "/tmp");
    fileSystem = std::make_shared<io::LinuxFileSystem>("profiler-test");
    for (FileSystem::StorageType type : STORAGES) makeAvailable(type);

    application->setFileSystem(fileSystem);
    application->setSystemInfo(std::make_shared<FixedSystemInfo>());
    framework::Application::setInstance(application);
    Log::addLogListener(log);
  }

  void TearDown() override {
    // The profiler outlives the fixture. Without this, the next test in the process would start
    // with recording on and old events in the ring.
    Profiler::init(0);
    Log::removeLogListener(log);
    framework::Application::setInstance(framework::SPApplication());
    for (const auto& variable : savedEnvironment) {
      if (variable.second) {
        setenv(variable.first, variable.second->c_str(), 1);
      } else {
        unsetenv(variable.first);
      }
    }
    io::AbstractFileSystem::deletePath(base);
  }

  void makeAvailable(FileSystem::StorageType type) {
    // The folder is named after the number of the storage type.
    // InitSwitchesRecordingAndWithZeroDropsEverything spells out "storage4", so it depends on
    // these numbers.
    const std::string root = base + "/storage" + std::to_string(type);
    fs::create_directories(root);
    fileSystem->setStoragePath(type, root);
  }

  std::string readTrace(FileSystem::StorageType type = FileSystem::DOCUMENTS_STORAGE) const {
    // A file that does not exist reads as an empty text, which then fails to parse in
    // saveAndParse.
    std::ifstream stream(fs::path(base + "/storage" + std::to_string(type)) / TRACE_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }

  // Saves the trace and parses the file with a strict JSON reader.
  Json::Value saveAndParse() {
    Profiler::saveProfileData(TRACE_FILE);
    text = readTrace();
    Json::CharReaderBuilder builder;
    // Strict mode turns down leniencies such as comments, so the trace has to be real JSON and not
    // just something the parser can cope with.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    std::istringstream stream(text);
    Json::Value root;
    std::string errors;
    // The check is not fatal: after a failed parse the caller still gets a value, and the message
    // carries the parser's errors along with the whole text.
    EXPECT_TRUE(Json::parseFromStream(builder, stream, &root, &errors)) << errors << "\n" << text;
    return root;
  }

  // The begin and end events of a parsed trace, in file order.
  static std::vector<Event> eventsOf(const Json::Value& root) {
    std::vector<Event> events;
    for (const Json::Value& event : root["traceEvents"]) {
      // The array ends with an empty object that has no phase. The default makes it an empty text,
      // so the object is passed over like the thread descriptions.
      const std::string phase = event.get("ph", "").asString();
      if (phase == "B" || phase == "E") events.push_back({phase, event["name"].asString(), event["tid"].asUInt()});
    }
    return events;
  }

  static std::vector<std::string> namesOf(const Json::Value& root) {
    std::vector<std::string> names;
    for (const Event& event : eventsOf(root)) names.push_back(event.name);
    return names;
  }

  // The thread names of the metadata entries, by thread.
  static std::map<unsigned, std::string> threadNamesOf(const Json::Value& root) {
    std::map<unsigned, std::string> names;
    for (const Json::Value& event : root["traceEvents"]) {
      // A second description of the same thread would replace the first here, so the size of the
      // map counts threads, not entries.
      if (event.get("ph", "").asString() == "M") names[event["tid"].asUInt()] = event["args"]["name"].asString();
    }
    return names;
  }

  static constexpr FileSystem::StorageType STORAGES[] = {FileSystem::INTERNAL_STORAGE, FileSystem::EXTERNAL_STORAGE,
                                                         FileSystem::TEMPORARY_STORAGE, FileSystem::DOCUMENTS_STORAGE};

  std::string base;
  std::vector<std::pair<const char*, std::unique_ptr<std::string>>> savedEnvironment;
  io::SPLinuxFileSystem fileSystem;
  const std::shared_ptr<testing::TestApplication> application = std::make_shared<testing::TestApplication>();
  const std::shared_ptr<tarvo::testing::LogCapture> log = std::make_shared<tarvo::testing::LogCapture>();
  // The text of the last file read by saveAndParse.
  std::string text;
};

// Scopes nested on two threads give a file that trace viewers can load:
// every field present with its type, begins and ends paired per thread,
// times non-decreasing per thread, the named threads described.
TEST_F(ProfilerTest, TraceOfTwoThreadsHasTheTraceEventStructure) {
  Profiler::init(100000);
  auto record = [](const std::string& prefix) {
    // Each round opens two scopes, and a scope gives a begin and an end: 20 * 2 * 2 = 80 events
    // per thread. The inner scope is declared last and so destroyed first, which makes the pairs
    // nest.
    for (int i = 0; i < 20; ++i) {
      ScopeProfiler outer("outer");
      ScopeProfilerString inner(prefix + std::to_string(i));
    }
  };
  unsigned workerThread = 0;
  std::thread worker([&] {
    Profiler::setCurrentThreadName("Worker");
    Profiler::setCurrentThreadName("Renamed");
    // Written on the worker and read after join, which makes the value visible to the main thread
    // without a lock.
    workerThread = Profiler::getCurrentThreadId();
    record("worker:");
  });
  // The main thread records while the worker may still be running, so the events of both can be
  // mixed in the ring.
  record("main:");
  worker.join();
  const unsigned mainThread = Profiler::getCurrentThreadId();
  ASSERT_NE(mainThread, workerThread);

  const Json::Value root = saveAndParse();
  ASSERT_TRUE(root.isObject());
  EXPECT_EQ(root["deviceName"].asString(), DEVICE_NAME);
  EXPECT_EQ(root["osName"].asString(), "linux");
  EXPECT_EQ(root["osVersion"].asString(), "Debian 12; Linux 6.1");
  const Json::Value& events = root["traceEvents"];
  ASSERT_TRUE(events.isArray());
  ASSERT_GE(events.size(), 1u);
  // The empty object that closes the array.
  EXPECT_TRUE(events[events.size() - 1].isObject() && events[events.size() - 1].empty());

  std::map<unsigned, std::vector<std::string>> open;
  std::map<unsigned, double> lastTime;
  std::map<unsigned, int> count;
  // The last element is the closing empty object, which has none of the fields checked here.
  for (Json::ArrayIndex i = 0; i + 1 < events.size(); ++i) {
    const Json::Value& event = events[i];
    SCOPED_TRACE("event " + std::to_string(i));
    ASSERT_TRUE(event["ph"].isString() && event["ts"].isNumeric() && event["pid"].isInt() &&
                event["tid"].isUInt() && event["name"].isString());
    EXPECT_EQ(event["pid"].asInt(), 1);
    const std::string phase = event["ph"].asString();
    const unsigned thread = event["tid"].asUInt();
    if (phase == "M") {
      EXPECT_EQ(event["name"].asString(), "thread_name");
      EXPECT_TRUE(event["args"]["name"].isString());
      // Thread descriptions are no part of the timeline and must not enter the time order or the
      // stacks.
      continue;
    }
    ASSERT_TRUE(phase == "B" || phase == "E") << phase;
    const double time = event["ts"].asDouble();
    // Order is checked within a thread. Events of different threads may alternate, so a comparison
    // across the whole file would ask for more than the trace has to give.
    if (lastTime.count(thread) != 0) {
      EXPECT_LE(lastTime[thread], time);
    }
    lastTime[thread] = time;
    ++count[thread];
    // Each thread has its own stack of open scopes. A begin pushes its name, and an end must match
    // the name on top; scopes closed in the wrong order, or an end without a begin, fail here.
    std::vector<std::string>& stack = open[thread];
    if (phase == "B") {
      stack.push_back(event["name"].asString());
    } else {
      ASSERT_FALSE(stack.empty());
      EXPECT_EQ(stack.back(), event["name"].asString());
      stack.pop_back();
    }
  }
  EXPECT_EQ(count[mainThread], 80);
  EXPECT_EQ(count[workerThread], 80);
  EXPECT_TRUE(open[mainThread].empty());
  EXPECT_TRUE(open[workerThread].empty());
  // A thread keeps its first name.
  EXPECT_EQ(threadNamesOf(root),
            (std::map<unsigned, std::string>{{mainThread, "Main Thread"}, {workerThread, "Worker"}}));
  // Times are microseconds with six decimals.
  static const std::regex eventLine("\\{\"ph\":\"[BE]\",\"ts\":[0-9]+\\.[0-9]{6},\"pid\": 1,\"tid\":[0-9]+,.*");
  // The number of decimals is lost once the times are parsed, so the raw text is checked line by
  // line.
  std::istringstream lines(text);
  int eventLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 6, "{\"ph\":") != 0) continue;
    ++eventLines;
    EXPECT_TRUE(std::regex_match(line, eventLine)) << line;
  }
  // Two threads with 80 events each give 160. Any further line with the same start would raise the
  // count, so the thread descriptions must begin differently.
  EXPECT_EQ(eventLines, 160);
}

TEST_F(ProfilerTest, RingKeepsTheNewestEventsOldestFirst) {
  struct Row {
    const char* label;
    int limit;
    int recorded;
    std::vector<std::string> expected;
  };
  // With a limit of 3 and five events, e4 and e5 take the places of e1 and e2. The ring then holds
  // e4, e5, e3, and the save has to start at e3 to write the oldest first.
  const Row rows[] = {
      {"ring overrun", 3, 5, {"e3", "e4", "e5"}},
      {"ring exactly full", 3, 3, {"e1", "e2", "e3"}},
      {"room to spare", 100000, 2, {"e1", "e2"}},
      {"nothing recorded", 100000, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Profiler::init(row.limit);
    // Begin events without ends are enough here, because the profiler writes what it is given and
    // does not pair events.
    for (int i = 1; i <= row.recorded; ++i) Profiler::addEvent('B', "e" + std::to_string(i));
    const Json::Value root = saveAndParse();
    EXPECT_EQ(namesOf(root), row.expected);
    EXPECT_EQ(threadNamesOf(root).size(), 1u);
    // Two entries come on top of the recorded events: the description of the main thread, present
    // even when nothing was recorded, and the closing empty object.
    EXPECT_EQ(root["traceEvents"].size(), row.expected.size() + 2);
    // Saving keeps the events: a second save writes the same trace.
    EXPECT_EQ(namesOf(saveAndParse()), row.expected);
  }
}

TEST_F(ProfilerTest, ProfilingCallsOfThePageAreLeftOut) {
  Profiler::init(100000);
  {
    ScopeProfilerString call("makeCall:profileBegin");
  }
  Profiler::addEvent('B', "pageScope");
  // The end passes its name as a std::string and the other calls pass literals, so the filter is
  // tried with both kinds of argument.
  Profiler::addEvent('E', std::string("makeCall:profileEnd"));
  Profiler::addEvent('E', "pageScope");
  // This name merely starts like a filtered one and has to stay, which shows that whole names are
  // compared and not prefixes.
  Profiler::addEvent('B', "makeCall:profileBeginning");
  const std::vector<Event> events = eventsOf(saveAndParse());
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].phase + events[0].name, "BpageScope");
  EXPECT_EQ(events[1].phase + events[1].name, "EpageScope");
  EXPECT_EQ(events[2].name, "makeCall:profileBeginning");
}

TEST_F(ProfilerTest, NamesAreWrittenAsJSONStrings) {
  Profiler::init(100000);
  // Quotes, backslashes, control characters, UTF-8, and more than a line
  // buffer would hold.
  const std::string name = "say \"hi\"\\\n\t\x01 \xc3\xa9t\xc3\xa9 " + std::string(300, 'x');
  // Thread names reach the file by way of the descriptions, not the events, so their escaping
  // needs a case of its own.
  const std::string threadName = "Worker \"1\"\\";
  unsigned thread = 0;
  std::thread worker([&] {
    Profiler::setCurrentThreadName(threadName);
    thread = Profiler::getCurrentThreadId();
    ScopeProfilerString scope(name);
  });
  worker.join();
  const Json::Value root = saveAndParse();
  // The name comes back twice, from the scope's begin and its end, and must equal the original
  // byte for byte after parsing.
  EXPECT_EQ(namesOf(root), (std::vector<std::string>{name, name}));
  EXPECT_EQ(threadNamesOf(root)[thread], threadName);
}

TEST_F(ProfilerTest, ThreadWithoutNameHasEventsButNoDescription) {
  Profiler::init(100000);
  unsigned thread = 0;
  std::thread worker([&] {
    // Asking for the id does not give the thread a name, so its events carry the number while no
    // description is written for it.
    thread = Profiler::getCurrentThreadId();
    ScopeProfiler scope("work");
  });
  worker.join();
  const Json::Value root = saveAndParse();
  const std::vector<Event> events = eventsOf(root);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].thread, thread);
  EXPECT_EQ(threadNamesOf(root).count(thread), 0u);
}

TEST_F(ProfilerTest, EachSideOfAScopeTestsTheFlagByItself) {
  Profiler::init(100000);
  {
    ScopeProfiler stopped("stoppedInside");
    // The flag is set directly because init(0) would also drop the begin event recorded a line
    // earlier.
    Profiler::enabled = false;
  }
  {
    ScopeProfiler started("startedInside");
    Profiler::enabled = true;
  }
  // The first scope leaves a begin without an end, the second an end without a begin. Switching
  // the flag while scopes are open therefore gives a trace with unpaired events.
  const std::vector<Event> events = eventsOf(saveAndParse());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].phase + events[0].name, "BstoppedInside");
  EXPECT_EQ(events[1].phase + events[1].name, "EstartedInside");
}

TEST_F(ProfilerTest, InitSwitchesRecordingAndWithZeroDropsEverything) {
  // This holds at the start because TearDown of an earlier test has called init(0), or because
  // nothing has switched recording on yet.
  EXPECT_FALSE(Profiler::enabled);
  Profiler::saveProfileData(TRACE_FILE);
  EXPECT_FALSE(fs::exists(fs::path(base) / "storage4" / TRACE_FILE)) << "written before any recording";

  Profiler::init(100000);
  EXPECT_TRUE(Profiler::enabled);
  Profiler::addEvent('B', "dropped");
  Profiler::init(0);
  EXPECT_FALSE(Profiler::enabled);
  // Without a recording, events are not kept and nothing is written.
  Profiler::addEvent('B', "ignored");
  Profiler::saveProfileData(TRACE_FILE);
  EXPECT_FALSE(fs::exists(fs::path(base) / "storage4" / TRACE_FILE));

  Profiler::init(2);
  // The new recording starts empty: neither the event dropped by init(0) nor the one added while
  // recording was off may turn up.
  EXPECT_TRUE(namesOf(saveAndParse()).empty());
}

TEST_F(ProfilerTest, TraceGoesToTheFirstAvailableStorage) {
  struct Row {
    const char* label;
    std::vector<FileSystem::StorageType> available;
    FileSystem::StorageType expected;
    const char* expectedName;
  };
  // The order of preference is documents, external, internal, temporary. In the third row the
  // temporary storage is made available first and the internal one still wins, so the order of the
  // calls does not matter.
  const Row rows[] = {
      {"all available", {FileSystem::INTERNAL_STORAGE, FileSystem::EXTERNAL_STORAGE, FileSystem::DOCUMENTS_STORAGE},
       FileSystem::DOCUMENTS_STORAGE, "DOCUMENTS_STORAGE"},
      {"no documents", {FileSystem::INTERNAL_STORAGE, FileSystem::EXTERNAL_STORAGE, FileSystem::TEMPORARY_STORAGE},
       FileSystem::EXTERNAL_STORAGE, "EXTERNAL_STORAGE"},
      {"internal and temporary", {FileSystem::TEMPORARY_STORAGE, FileSystem::INTERNAL_STORAGE},
       FileSystem::INTERNAL_STORAGE, "INTERNAL_STORAGE"},
      {"temporary only", {FileSystem::TEMPORARY_STORAGE}, FileSystem::TEMPORARY_STORAGE, "TEMPORARY_STORAGE"},
  };
  Profiler::init(100000);
  // One event serves all rows, since saving leaves the ring as it is.
  Profiler::addEvent('B', "stored");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // An empty path makes a storage unavailable. All are cleared first, so that nothing from the
    // row before stays available.
    for (FileSystem::StorageType type : STORAGES) fileSystem->setStoragePath(type, "");
    for (FileSystem::StorageType type : row.available) makeAvailable(type);
    Profiler::saveProfileData(TRACE_FILE);
    EXPECT_NE(readTrace(row.expected).find("\"name\":\"stored\""), std::string::npos);
    EXPECT_TRUE(log->has(1, std::string("Storing time profiling data on ") + row.expectedName + ", on path :" +
                                fileSystem->getStoragePath(row.expected) + "/" + TRACE_FILE));
    // The path is still set at this point; the next row clears it, after which the file could not
    // be found this way.
    fs::remove(fs::path(fileSystem->getStoragePath(row.expected)) / TRACE_FILE);
  }
}

TEST_F(ProfilerTest, FailuresToWriteAreLoggedNotThrown) {
  Profiler::init(100000);
  Profiler::addEvent('B', "lost");

  // The three failures go from the mildest to the most severe: no storage available, a storage
  // that cannot be written, and no application to ask for a file system. Each must end in a log
  // entry, with no exception reaching the caller.
  for (FileSystem::StorageType type : STORAGES) fileSystem->setStoragePath(type, "");
  EXPECT_NO_THROW(Profiler::saveProfileData(TRACE_FILE));
  EXPECT_TRUE(
      log->has(3, "Could not write profiling data to timeProfilingData.json. No suitable storage system found"));

  // A file where the storage's folder should be makes the save fail.
  std::ofstream(base + "/blocked").put('x');
  fileSystem->setStoragePath(FileSystem::DOCUMENTS_STORAGE, base + "/blocked");
  // The name includes a folder, which cannot be made below a path that is itself a regular file.
  EXPECT_NO_THROW(Profiler::saveProfileData("folder/" + std::string(TRACE_FILE)));
  EXPECT_TRUE(log->has(3, "Exception while trying to write profiling data. Exception info: "));

  // TearDown clears the instance again, which does no harm. The checks above need the application,
  // so this case has to come last.
  framework::Application::setInstance(framework::SPApplication());
  EXPECT_NO_THROW(Profiler::saveProfileData(TRACE_FILE));
  EXPECT_TRUE(log->has(3, "Exception while trying to write profiling data. Exception info: IllegalStateException"));
}

TEST_F(ProfilerTest, ThreadPoolMarksEachTask) {
  Profiler::init(100000);
  const auto scheduler = std::make_shared<LinuxScheduler>();
  // With a single worker, both events of the task must carry the id that the task itself noted.
  threading::ThreadPool pool(1, scheduler);
  unsigned workerThread = 0;
  const threading::SPTask task =
      threading::FunctionTask::New("marked", [&] { workerThread = Profiler::getCurrentThreadId(); });
  pool.addTask(task);
  ASSERT_TRUE(task->waitUntilFinished(30));
  // The scope closes after the task; pausing waits for the worker to leave.
  pool.pause();
  // Reading before the pause could find the begin without its end, as the task counts as finished
  // while its scope is still open.
  const std::vector<Event> events = eventsOf(saveAndParse());
  ASSERT_EQ(events.size(), 2u);
  for (const Event& event : events) {
    EXPECT_EQ(event.name, "Threadpool task");
    EXPECT_EQ(event.thread, workerThread);
  }
  EXPECT_EQ(events[0].phase + events[1].phase, "BE");
}

}  // namespace
}  // namespace util
}  // namespace tarvo
