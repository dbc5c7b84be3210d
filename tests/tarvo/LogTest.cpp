/*
 * Checks how log calls become a printed line and a call to the registered listeners, and how
 * function names, priorities and control characters are converted on the way. The fixture
 * registers a recorder with the static Log. Tests then log through it, capture standard output or
 * a stream of their own, and compare that with what the recorder was told. Level, output and
 * listeners live in Log and outlast a test, so whatever a test changes beyond the fixture's level
 * and recorder it has to undo itself.
 */
#include "tarvo/Log.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "MessageForm.h"
#include "tarvo/Exception.h"

namespace tarvo {
namespace {

// The arguments of one messageLogged call, held as copies so that a test can look at them after
// the call has returned.
struct Entry {
  int level;
  std::string levelName, tag, function;
  int line;
  std::string message;
};

// Appends without a lock, so it suits tests that log from one thread. The test with several
// threads takes it out of the log before starting them.
class RecordingListener : public LogListener {
 public:
  void messageLogged(int level, const std::string& levelName, const std::string& tag, const std::string& function,
                     int line, const std::string& message) override {
    entries.push_back(Entry{level, levelName, tag, function, line, message});
  }
  std::vector<Entry> entries;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLevel = Log::getMinimumLevel();
    listener = std::make_shared<RecordingListener>();
    Log::addLogListener(listener);
  }
  // Removing a listener that is no longer registered does nothing, so tests may take the recorder
  // out themselves. A held level, a host stream or a further listener is not undone here.
  void TearDown() override {
    Log::removeLogListener(listener);
    Log::setMinimumLevel(savedLevel);
  }

  int savedLevel = 0;
  std::shared_ptr<RecordingListener> listener;
};

// Signatures as the compiler writes them (__PRETTY_FUNCTION__).
TEST(LogFunctionName, TakesTheNameOutOfTheSignature) {
  struct Row {
    const char* signature;
    const char* name;
  } rows[] = {
      // With a return type or a specifier: the text after the first blank,
      // cut at the first parenthesis.
      {"static SPClass tarvo::Class::forName(const string &)", "SPClass tarvo::Class::forName"},
      {"void tarvo::Dictionary::checkValidKeys(const string *, uint32_t, const string &) const",
       "tarvo::Dictionary::checkValidKeys"},
      {"void tarvo::Foo::bar(int)", "tarvo::Foo::bar"},
      {"void tarvo::f(void (*)(int))", "tarvo::f"},
      {"tarvo::Foo& tarvo::Foo::operator=(const tarvo::Foo&)", "tarvo::Foo::operator="},
      {"bool tarvo::Foo<T>::operator<(const tarvo::Foo<T>&) const [with T = int]", "tarvo::Foo<T>::operator<"},
      {"bool tarvo::Foo<T>::operator()(int) const [with T = int]", "tarvo::Foo<T>::operator"},
      // Constructors: the name before the parameter list, whatever blanks the
      // parameters hold.
      {"tarvo::Class::Class(const string &)", "tarvo::Class::Class"},
      {"tarvo::util::Preferences::Preferences(const std::string&)", "tarvo::util::Preferences::Preferences"},
      {"tarvo::Bar::Bar(int, char)", "tarvo::Bar::Bar"},
      {"tarvo::Foo<T>::Foo(void (*)(int)) [with T = std::__cxx11::basic_string<char>]", "tarvo::Foo<T>::Foo"},
      {"tarvo::Foo<T>::Foo(const std::string&) [with T = int; std::string = std::__cxx11::basic_string<char>]",
       "tarvo::Foo<T>::Foo"},
      {"tarvo::Pair<int, char>::Pair(int, char)", "tarvo::Pair<int, char>::Pair"},
      // Destructors, conversion operators and lambdas have no return type
      // either.
      {"tarvo::Foo<T>::~Foo() [with T = int]", "tarvo::Foo<T>::~Foo"},
      {"tarvo::Bar::operator bool() const", "tarvo::Bar::operator bool"},
      {"tarvo::Foo<T>::operator std::vector<int>() const [with T = int]", "tarvo::Foo<T>::operator std::vector<int>"},
      {"tarvo::Foo<int>::Foo(const std::string&)::<lambda(const std::string&)>", "tarvo::Foo<int>::Foo"},
      {"main", "main"},
      {"", ""},
  };
  // Just the first word is dropped, so "static SPClass tarvo::Class::forName(...)" keeps its
  // return type. The cut at the first parenthesis also takes the call operator's own pair, which
  // leaves "tarvo::Foo<T>::operator".
  for (const Row& row : rows) EXPECT_EQ(Log::functionNameOf(row.signature), row.name) << row.signature;
}

// The name the log line gets for a constructor called through the macros.
struct NamedByTheLog {
  // The macro is expanded inside the constructor, so the signature it passes on is the
  // constructor's. The text goes in as an argument to "%s", which keeps a percent sign in it from
  // being read as a format.
  explicit NamedByTheLog(const std::string& text) { VREK_LOG_ERROR("%s", text.c_str()); }
};

// Levels 0 to 3 have priorities of their own. Numbers outside the table, here 5 and -1, fall back
// to LOG_DEBUG and not to the nearest known level.
TEST(LogPriority, FollowsTheLevelTable) {
  EXPECT_EQ(Log::systemPriorityOf(0), LOG_DEBUG);
  EXPECT_EQ(Log::systemPriorityOf(1), LOG_INFO);
  EXPECT_EQ(Log::systemPriorityOf(2), LOG_WARNING);
  EXPECT_EQ(Log::systemPriorityOf(3), LOG_ERR);
  EXPECT_EQ(Log::systemPriorityOf(5), LOG_DEBUG);
  EXPECT_EQ(Log::systemPriorityOf(-1), LOG_DEBUG);
}

TEST_F(LogTest, ComposesTheLineAndHandsListenersTheFields) {
  Log::setMinimumLevel(0);
  ::testing::internal::CaptureStdout();
  Log::log(3, "VREK_LOG_ERROR", "void tarvo::Foo::bar(int)", 42, "x=%d", 7);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The printed line carries the shortened function name, while the listener gets the signature
  // whole, as checked below.
  EXPECT_EQ(out, "VREK_LOG_ERROR: [VREK] Invoked in tarvo::Foo::bar line 42: x=7\n");
  ASSERT_EQ(listener->entries.size(), 1u);
  const Entry& entry = listener->entries[0];
  EXPECT_EQ(entry.level, 3);
  EXPECT_EQ(entry.levelName, "VREK_LOG_ERROR");
  EXPECT_EQ(entry.tag, "VREK");
  EXPECT_EQ(entry.function, "void tarvo::Foo::bar(int)");
  EXPECT_EQ(entry.line, 42);
  EXPECT_EQ(entry.message, "x=7");
}

// The level is compared as a plain number: 5 passes a minimum of 3 although no level has that
// number, and -1 stays below a minimum of 0. The listener is told in all five cases.
TEST_F(LogTest, MinimumLevelFiltersOutputButNotListeners) {
  struct Row {
    const char* label;
    int minimum;
    int level;
    bool printed;
  } rows[] = {
      {"debug under info", 1, 0, false},
      {"info at info", 1, 1, true},
      {"error over warning", 2, 3, true},
      {"unknown level 5 over error", 3, 5, true},
      {"negative level under debug", 0, -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Emptied for each row, so that a size of 1 and entry 0 belong to this row's message.
    listener->entries.clear();
    Log::setMinimumLevel(row.minimum);
    ::testing::internal::CaptureStdout();
    Log::log(row.level, "NAME", "void f()", 1, "m");
    EXPECT_EQ(::testing::internal::GetCapturedStdout().empty(), !row.printed);
    ASSERT_EQ(listener->entries.size(), 1u);
    EXPECT_EQ(listener->entries[0].message, "m");
  }
}

// A host's output: short lines on its stream from the level it holds, which
// the application's own setMinimumLevel no longer lowers or raises; the
// listeners still receive everything.
TEST_F(LogTest, AHostTakesTheLinesToItsStreamAtTheLevelItHolds) {
  FILE* stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  Log::setOutput(stream, "host");
  // The held level decides what is written, while setMinimumLevel below still stores its value:
  // getMinimumLevel then gives 0 and getWrittenLevel 2.
  Log::holdLevel(2);
  Log::setMinimumLevel(0);
  ::testing::internal::CaptureStdout();
  Log::log(0, "VREK_LOG_DEBUG", "void f()", 1, "hidden debug");
  Log::log(1, "VREK_LOG_INFO", "void f()", 2, "hidden info");
  // The line feed and blanks at the start do not reach the stream, where the line reads "host:
  // warning: careful 1".
  Log::log(2, "VREK_LOG_WARNING", "void tarvo::Foo::bar(int)", 3, "\n  careful %d", 1);
  Log::logWithTag(3, "VREK_LOG_ERROR", "JS", "void f()", 4, "broken: IllegalArgumentException: gone at void a::b(int):7");
  Log::notifyListeners(1, "VREK_LOG_INFO", "JS", "void g()", 5, "listeners only");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(Log::getMinimumLevel(), 0);
  EXPECT_EQ(Log::getWrittenLevel(), 2);
  // A level of -1 ends the hold, and the written level falls back to the stored minimum of 0. The
  // stream has to be taken from the log before fclose below, or later messages would go to a
  // closed file.
  Log::holdLevel(-1);
  Log::setOutput(nullptr, std::string());
  EXPECT_EQ(Log::getWrittenLevel(), 0);
  EXPECT_EQ(out, "");
  rewind(stream);
  std::string written;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, stream) != nullptr) written += buffer;
  fclose(stream);
  // The host's short lines leave the framework's exception names and throw
  // sites out; the listeners get the message whole.
  EXPECT_EQ(written, "host: warning: careful 1\nhost: error: broken: gone\n");
  EXPECT_EQ(listener->entries[3].message, "broken: IllegalArgumentException: gone at void a::b(int):7");
  ASSERT_EQ(listener->entries.size(), 5u);
  EXPECT_EQ(listener->entries[4].message, "listeners only");
  EXPECT_EQ(listener->entries[4].tag, "JS");
}

// Text a page gave reaches a terminal with its control characters escaped:
// it can neither set the terminal's title nor clear its screen. A file or a
// pipe gets the text as it was.
TEST(LogTerminal, ControlCharactersAreEscapedOnlyForATerminal) {
  // The C1 row writes its literal in two parts because a hex escape takes in all hex digits that
  // follow, so "\x9b2" would be read as one number. Bytes C2 9B are U+009B, a control character.
  // C2 A0 in the last row is U+00A0, just past that range, and stays.
  const struct {
    const char* label;
    std::string text;
    std::string escaped;
  } rows[] = {
      {"a title sequence", "\x1b]0;owned\x07rest", "\\x1B]0;owned\\x07rest"},
      {"clear screen", "\x1b[2J\x1b[H", "\\x1B[2J\\x1B[H"},
      {"carriage return and backspace", "ok\rno\b", "ok\\x0Dno\\x08"},
      {"DEL", "a\x7f", "a\\x7F"},
      {"C1 control sequence introducer", "\xc2\x9b" "2J", "\\u009B2J"},
      {"line feeds, tabs and text kept", "a\tb\nc \xc3\xa9 \xc2\xa0", "a\tb\nc \xc3\xa9 \xc2\xa0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Log::escapeControls(row.text), row.escaped);
  }
  int controller = -1;
  int terminal = -1;
  // A pseudo-terminal gives a stream that counts as a terminal, and what is written to it can be
  // read back from the controller end.
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  FILE* stream = fdopen(terminal, "w");
  ASSERT_NE(stream, nullptr);
  Log::writeLine(stream, "\x1b]0;owned\x07");
  char buffer[256] = {};
  // Read before the terminal end is closed, since on Linux the controller may report an error
  // afterwards. The read waits for data, so it relies on writeLine having pushed the line out of
  // the stream's buffer. One byte is left unread to keep the buffer zero-terminated.
  const ssize_t got = read(controller, buffer, sizeof buffer - 1);
  // This also closes the terminal descriptor, which fdopen handed to the stream. The controller is
  // a separate descriptor.
  fclose(stream);
  close(controller);
  ASSERT_GT(got, 0);
  // Looks for the escape byte instead of comparing the whole text, because a terminal may turn the
  // line feed into carriage return and line feed.
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)).find('\x1b'), std::string::npos) << buffer;
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  Log::writeLine(file, "\x1b[2J");
  rewind(file);
  EXPECT_EQ(fgets(buffer, sizeof buffer, file), buffer);
  fclose(file);
  EXPECT_EQ(std::string(buffer), "\x1b[2J\n");
}

TEST_F(LogTest, PercentOutsideTheFormatPrintsAsItself) {
  Log::setMinimumLevel(0);
  ::testing::internal::CaptureStdout();
  // Just "%s and %d" is a format here. Level name, tag, signature and the argument "a%d" hold
  // specifiers too but are copied as text, giving "a%d and 5". Were "%n" in the tag read as a
  // format, it would write through an argument that was not passed.
  Log::logWithTag(1, "VREK_LOG_%s", "J%nS", "int f(int) [with T = %d%n]", 3, "%s and %d", "a%d", 5);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "VREK_LOG_%s: [J%nS] Invoked in f line 3: a%d and 5\n");
  ASSERT_EQ(listener->entries.size(), 1u);
  EXPECT_EQ(listener->entries[0].tag, "J%nS");
  EXPECT_EQ(listener->entries[0].message, "a%d and 5");
}

TEST_F(LogTest, MacrosSupplyLevelSignatureAndLine) {
  Log::setMinimumLevel(4);  // keep the output quiet
  // Holds the number of the line directly below, so nothing may be put between this statement and
  // the warning.
  const int line = __LINE__ + 1;
  VREK_LOG_WARNING("count %u", 3u);
  VREK_LOG_ERROR_TAG("JS", "oops");
  ASSERT_EQ(listener->entries.size(), 2u);
  EXPECT_EQ(listener->entries[0].level, 2);
  EXPECT_EQ(listener->entries[0].levelName, "VREK_LOG_WARNING");
  EXPECT_EQ(listener->entries[0].line, line);
  // The test framework runs a test's body in a method called TestBody. The rest of the signature
  // is left to the compiler, so only this part is looked for.
  EXPECT_NE(listener->entries[0].function.find("TestBody"), std::string::npos);
  EXPECT_EQ(listener->entries[0].message, "count 3");
  EXPECT_EQ(listener->entries[1].tag, "JS");
  // The tagged macro changes the tag, while the level name stays that of the plain macro.
  EXPECT_EQ(listener->entries[1].levelName, "VREK_LOG_ERROR");
}

TEST_F(LogTest, ConstructorLinesNameTheConstructor) {
  Log::setMinimumLevel(0);
  ::testing::internal::CaptureStdout();
  NamedByTheLog named("made");
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The leading bracket ties the name to the end of the tag, so a return type or other text before
  // it would fail. The text stops before the line number, which may move. "{anonymous}" is how GCC
  // spells an unnamed namespace.
  EXPECT_NE(out.find("] Invoked in tarvo::{anonymous}::NamedByTheLog::NamedByTheLog line "), std::string::npos)
      << out;
  EXPECT_NE(out.find(": made\n"), std::string::npos) << out;
}

TEST_F(LogTest, ListenersAreKeptWithoutDuplicates) {
  Log::setMinimumLevel(4);
  Log::addLogListener(listener);  // already added by the fixture
  auto other = std::make_shared<RecordingListener>();
  Log::removeLogListener(other);  // never added: nothing happens
  Log::log(1, "VREK_LOG_INFO", "void f()", 1, "once");
  EXPECT_EQ(listener->entries.size(), 1u);
  Log::removeLogListener(listener);
  Log::log(1, "VREK_LOG_INFO", "void f()", 1, "gone");
  EXPECT_EQ(listener->entries.size(), 1u);
}

TEST_F(LogTest, NullListenerIsRefused) {
  // FAIL leaves the test when nothing was thrown. An exception of an unrelated type is not caught
  // here and fails the test as well.
  try {
    Log::addLogListener(SPLogListener());
    FAIL() << "no exception";
  } catch (const NullPointerException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "NullPointerException", "The given log listener cannot be null"));
  }
  EXPECT_THROW(Log::removeLogListener(SPLogListener()), NullPointerException);
}

TEST_F(LogTest, ListenerExceptionReachesTheCaller) {
  class Throwing : public LogListener {
   public:
    void messageLogged(int, const std::string&, const std::string&, const std::string&, int,
                       const std::string&) override {
      throw IllegalStateException("listener failed");
    }
  };
  Log::setMinimumLevel(4);
  auto throwing = std::make_shared<Throwing>();
  Log::addLogListener(throwing);
  EXPECT_THROW(Log::log(1, "VREK_LOG_INFO", "void f()", 1, "x"), IllegalStateException);
  // Needs to come before the next message, which would otherwise throw out of the test.
  Log::removeLogListener(throwing);
  // The log is usable afterwards: the lock was released.
  Log::log(1, "VREK_LOG_INFO", "void f()", 1, "after");
  // Looks at the latest entry alone, which leaves open whether "x" reached the recorder before the
  // exception.
  EXPECT_EQ(listener->entries.back().message, "after");
}

TEST_F(LogTest, ListenerMayLogAndChangeListenersWhileTold) {
  class Echo : public LogListener {
   public:
    explicit Echo(std::shared_ptr<RecordingListener> other) : other(other) {}
    void messageLogged(int, const std::string&, const std::string&, const std::string&, int,
                       const std::string& message) override {
      // Keeps the nested call from repeating without end: the echo's own text is "echo of first",
      // which does not match. The echo is logged before the recorder is removed, so the recorder
      // still receives it.
      if (message == "first") {
        Log::log(1, "VREK_LOG_INFO", "void echo()", 1, "echo of %s", message.c_str());
        Log::removeLogListener(other);
      }
    }
    std::shared_ptr<RecordingListener> other;
  };
  Log::setMinimumLevel(4);
  auto echo = std::make_shared<Echo>(listener);
  // Taken out and added again after the echo, so that the echo is told first and removes a
  // listener whose turn in the same dispatch is still to come.
  Log::removeLogListener(listener);
  Log::addLogListener(echo);
  Log::addLogListener(listener);
  Log::log(1, "VREK_LOG_INFO", "void f()", 1, "first");
  Log::removeLogListener(echo);
  // The echo reached the recorder, and the message being dispatched still
  // reached it after its removal.
  ASSERT_EQ(listener->entries.size(), 2u);
  EXPECT_EQ(listener->entries[0].message, "echo of first");
  EXPECT_EQ(listener->entries[1].message, "first");
}

TEST_F(LogTest, LongMessagesAreCut) {
  Log::setMinimumLevel(4);
  const std::string huge(Log::MAX_MESSAGE_LENGTH + 1000, 'x');
  Log::log(1, "VREK_LOG_INFO", "void f()", 1, "%s", huge.c_str());
  ASSERT_EQ(listener->entries.size(), 1u);
  // The limit counts characters of text: a message 1000 longer than MAX_MESSAGE_LENGTH arrives
  // with exactly that length.
  EXPECT_EQ(listener->entries[0].message.size(), Log::MAX_MESSAGE_LENGTH);
}

TEST_F(LogTest, ConcurrentMessagesArriveWhole) {
  class Checking : public LogListener {
   public:
    void messageLogged(int, const std::string&, const std::string&, const std::string&, int,
                       const std::string& message) override {
      // Not guarded by its own lock: the log serialises listeners.
      ++count;
      // Each thread sends 300 copies of one letter, so a message that was cut has the wrong size,
      // and one mixed from two threads holds a second letter.
      if (message.size() != 300 || message.find_first_not_of(message[0]) != std::string::npos) ++broken;
    }
    int count = 0;
    int broken = 0;
  };
  Log::setMinimumLevel(4);
  Log::removeLogListener(listener);
  auto checking = std::make_shared<Checking>();
  Log::addLogListener(checking);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      const std::string text(300, static_cast<char>('a' + t));
      for (int i = 0; i < 500; ++i) Log::log(1, "VREK_LOG_INFO", "void worker()", i, "%s", text.c_str());
    });
  }
  // The counters are plain integers, so they are read only after the threads have ended.
  for (std::thread& thread : threads) thread.join();
  Log::removeLogListener(checking);
  // Four threads with 500 messages each make 2000. A dropped message, or two listener calls
  // overlapping in the increment, could leave the count lower.
  EXPECT_EQ(checking->count, 2000);
  EXPECT_EQ(checking->broken, 0);
}

}  // namespace
}  // namespace tarvo
