// The debug service's log sink and its screenless operations: the bounded
// queue, the 512-byte cut, the tag lookup, the buttons, the frame counter,
// and the sink staying whole while other threads log during a clear or the
// service's end (this test is also run under ThreadSanitizer).
#include "tarvo/debug/AbstractDebugService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordingDebugService.h"
#include "tarvo/Log.h"
#include "tarvo/framework/ApplicationListener.h"

namespace tarvo {
namespace debug {
namespace {

using tarvo::testing::RecordingDebugService;

// Nothing is written while a test logs; listeners still hear everything.
class AbstractDebugServiceTest : public ::testing::Test {
 protected:
  // Level 4 lies above the levels 0 to 3 that these tests log with. Log is reached through static
  // functions, so the held level would outlast the fixture if TearDown did not pass -1.
  void SetUp() override { Log::holdLevel(4); }
  void TearDown() override { Log::holdLevel(-1); }

  static void logAs(const char* tag, int level, const std::string& text) {
    // The text goes in as an argument of "%s", so a percent sign in it is not taken for a format.
    Log::logWithTag(level, "TEST", tag, __PRETTY_FUNCTION__, __LINE__, "%s", text.c_str());
  }

  // Copies the texts in list order, which lets a test compare content and order in one step.
  static std::vector<std::string> textsOf(const std::vector<SPLogMessage>& messages) {
    std::vector<std::string> texts;
    for (const SPLogMessage& message : messages) texts.push_back(message->text);
    return texts;
  }
};

TEST_F(AbstractDebugServiceTest, The513thMessageDropsTheFirst) {
  // Messages go to Log and not to the service, so the service has to exist before the first one in
  // order to collect it.
  auto service = std::make_shared<RecordingDebugService>();
  EXPECT_EQ(service->getMaxLogMessages(), 512u);
  // One more than the limit: message 513 pushes out message 1, and message 2 becomes the oldest.
  for (int i = 1; i <= 513; ++i) logAs("Q513", 1, "message " + std::to_string(i));

  const auto kept = service->getLogMessagesByTag("Q513");
  ASSERT_EQ(kept->size(), 512u);
  EXPECT_EQ(kept->front()->text, "message 2");
  EXPECT_EQ(kept->back()->text, "message 513");
}

TEST_F(AbstractDebugServiceTest, NoLimitKeepsEveryMessageAndALoweredLimitOnlyStopsGrowth) {
  auto service = std::make_shared<RecordingDebugService>();
  // Zero means no limit, so 600 messages stay although the default is 512.
  service->setMaxLogMessages(0);
  for (int i = 1; i <= 600; ++i) logAs("GROW", 1, std::to_string(i));
  EXPECT_EQ(service->getLogMessagesByTag("GROW")->size(), 600u);

  // Lowering the limit does not trim what is already there. With 600 entries, adding 601 drops 1
  // and adding 602 drops 2, which leaves 3 to 602.
  service->setMaxLogMessages(10);
  logAs("GROW", 1, "601");
  logAs("GROW", 1, "602");
  const auto kept = service->getLogMessagesByTag("GROW");
  ASSERT_EQ(kept->size(), 600u) << "one out for each one in";
  EXPECT_EQ(kept->front()->text, "3");
  EXPECT_EQ(kept->back()->text, "602");
}

TEST_F(AbstractDebugServiceTest, MessagesKeepTheirFirst512Bytes) {
  struct Row {
    const char* label;
    size_t length;
    size_t kept;
  };
  // Lengths on both sides of 512 fix the boundary: 512 bytes pass whole and 513 is the first
  // length that loses something.
  const Row rows[] = {
      {"shorter stays whole", 20, 20},
      {"exactly 512 stays whole", 512, 512},
      {"513 loses one byte", 513, 512},
      {"600 keeps 512", 600, 512},
  };
  auto service = std::make_shared<RecordingDebugService>();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Leaves the queue empty for each row, so the lookup below finds exactly one message.
    service->clear();
    std::string text;
    // The repeating alphabet makes neighbouring bytes differ, so a cut taken from the wrong end or
    // shifted by a byte would not compare equal.
    for (size_t i = 0; i < row.length; ++i) text += static_cast<char>('a' + i % 26);
    logAs("CUT", 2, text);
    const auto kept = service->getLogMessagesByTag("CUT");
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->front()->text, text.substr(0, row.kept));
  }
}

// The console shows a page's text with its control characters escaped:
// headless, its text goes to a terminal.
TEST_F(AbstractDebugServiceTest, MessagesKeepTheirControlCharactersEscaped) {
  auto service = std::make_shared<RecordingDebugService>();
  // A hex escape in a C++ literal takes in all hex digits that follow, so each one here is
  // followed by a character that is not a hex digit.
  logAs("ESC", 2, "title \x1b]0;owned\x07 clear \x1b[2J");
  const auto kept = service->getLogMessagesByTag("ESC");
  ASSERT_EQ(kept->size(), 1u);
  // The doubled backslashes stand for one real backslash: each control byte has become four
  // visible characters with upper-case hex digits.
  EXPECT_EQ(kept->front()->text, "title \\x1B]0;owned\\x07 clear \\x1B[2J");
}

TEST_F(AbstractDebugServiceTest, MessagesKeepLevelTagFunctionAndLine) {
  auto service = std::make_shared<RecordingDebugService>();
  // Each argument has its own value, so two swapped fields would show. The text is kept after
  // formatting, with 7 in place of %d.
  Log::logWithTag(3, "TEST", "FIELDS", "void game::step(int)", 42, "broken %d", 7);
  const auto kept = service->getLogMessagesByTag("FIELDS");
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ(kept->front()->level, 3);
  EXPECT_EQ(kept->front()->tag, "FIELDS");
  EXPECT_EQ(kept->front()->function, "void game::step(int)");
  EXPECT_EQ(kept->front()->line, 42);
  EXPECT_EQ(kept->front()->text, "broken 7");
}

TEST_F(AbstractDebugServiceTest, TagLookupReturnsOnlyThatTagInOrderOfCollection) {
  auto service = std::make_shared<RecordingDebugService>();
  logAs("JS", 1, "first");
  logAs("VREK", 1, "other");
  // JSX and js are near misses: the lookup compares the whole tag and respects case.
  logAs("JSX", 1, "prefix is not the tag");
  logAs("js", 1, "case differs");
  logAs("JS", 3, "second");
  EXPECT_EQ(textsOf(*service->getLogMessagesByTag("JS")), (std::vector<std::string>{"first", "second"}));
  // An unknown tag gives an empty list, not a null pointer.
  EXPECT_TRUE(service->getLogMessagesByTag("NOBODY")->empty());
}

TEST_F(AbstractDebugServiceTest, NothingIsCollectedOnceTheServiceIsGone) {
  // A weak pointer watches the service without owning it, so expired() tells whether the log held
  // a strong reference after the block ended.
  std::weak_ptr<RecordingDebugService> gone;
  {
    auto service = std::make_shared<RecordingDebugService>();
    gone = service;
    logAs("GONE", 1, "while alive");
    EXPECT_EQ(service->getLogMessageCount(), 1u);
  }
  EXPECT_TRUE(gone.expired()) << "the log does not keep the service alive";
  logAs("GONE", 1, "after the end");  // reaches no freed service
}

TEST_F(AbstractDebugServiceTest, ButtonsKeepTheFirstActionOfANameAndTheirOrder) {
  auto service = std::make_shared<RecordingDebugService>();
  std::vector<std::string> pressed;
  service->addButton("Exit", [&] { pressed.push_back("a"); });
  // A second button of the same name is ignored and does not replace the first, which is why three
  // buttons are counted and pressing Exit records "a".
  service->addButton("Exit", [&] { pressed.push_back("b"); });
  service->addButton("Reload", [&] { pressed.push_back("reload"); });
  service->addButton("Profile", [&] { pressed.push_back("profile"); });
  ASSERT_EQ(service->getButtons().size(), 3u);

  service->pressButton("Exit");
  // Pressing or removing an unknown name does nothing.
  service->pressButton("Nothing");
  EXPECT_EQ(pressed, (std::vector<std::string>{"a"}));

  service->removeButton("Exit");
  service->removeButton("Nothing");
  service->pressButton("Exit");
  EXPECT_EQ(pressed, (std::vector<std::string>{"a"}));
  ASSERT_EQ(service->getButtons().size(), 2u);
  EXPECT_EQ(service->getButtons()[0]->name, "Reload");
  EXPECT_EQ(service->getButtons()[1]->name, "Profile");
}

TEST_F(AbstractDebugServiceTest, AButtonMayRemoveItselfWhilePressed) {
  auto service = std::make_shared<RecordingDebugService>();
  int calls = 0;
  service->addButton("Once", [&] {
    ++calls;
    // Removal takes away the entry whose action is still running, so pressButton must keep that
    // action alive until it returns. The second press then finds no button and the count stays at
    // 1.
    service->removeButton("Once");
  });
  service->pressButton("Once");
  service->pressButton("Once");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(service->getButtons().empty());
}

TEST_F(AbstractDebugServiceTest, KeptValuesStartAsSpecifiedAndComeBack) {
  auto service = std::make_shared<RecordingDebugService>();
  EXPECT_EQ(service->getPropertiesLocation(), 0);
  EXPECT_EQ(service->getExtraText(), "");
  EXPECT_EQ(service->getWarningMessage(), "");
  EXPECT_FALSE(service->isFPSCounterEnabled());

  service->setPropertiesLocation(7);
  service->setExtraText("extra");
  service->setWarningMessage("remember");
  // The number is handed back as given; whoever reads it has to cope with values that name no
  // location.
  EXPECT_EQ(service->getPropertiesLocation(), 7) << "stored without a range check";
  EXPECT_EQ(service->getExtraText(), "extra");
  EXPECT_EQ(service->getWarningMessage(), "remember");
}

TEST_F(AbstractDebugServiceTest, TheFrameCounterReportsFpsOnlyWhileOn) {
  auto service = std::make_shared<RecordingDebugService>();
  // The event carries a null object, so the frame counter has to work from the tick alone.
  const framework::ApplicationEvent tick(framework::APPLICATION_TICK, SPObject());
  service->applicationTick(tick);
  EXPECT_EQ(service->propertyUpdates, 0);

  service->enableFPSCounter();
  EXPECT_TRUE(service->isFPSCounterEnabled());
  service->applicationTick(tick);
  service->applicationTick(tick);
  // One update for each tick while the counter is on; the tick sent before it was enabled left no
  // trace.
  EXPECT_EQ(service->propertyUpdates, 2);
  ASSERT_EQ(service->properties.count("fps"), 1u);
  EXPECT_FALSE(service->properties["fps"].empty());
  // The rate depends on how fast the test runs, so only its form is checked: finding no character
  // outside the digits means a whole number without sign or fraction.
  EXPECT_EQ(service->properties["fps"].find_first_not_of("0123456789"), std::string::npos)
      << "a whole number, got " << service->properties["fps"];

  service->disableFPSCounter();
  service->applicationTick(tick);
  EXPECT_EQ(service->propertyUpdates, 2);
}

// Several threads log while the main thread clears the queue again and
// again, then while the service ends. Every message kept is whole (its text
// one of those logged, its fields those of one call), and the run ends
// without a fault; under ThreadSanitizer, without a race.
TEST_F(AbstractDebugServiceTest, ThreadsLoggingWhileTheSinkIsClearedOrRemovedLeaveWholeMessages) {
  const int threads = 4;
  auto service = std::make_shared<RecordingDebugService>();
  // A small limit keeps the queue dropping old messages while others arrive, in addition to the
  // clearing below.
  service->setMaxLogMessages(64);
  std::atomic<bool> stop{false};
  std::atomic<int> logged{0};
  std::vector<std::thread> loggers;
  for (int t = 0; t < threads; ++t) {
    // The thread number is captured by value because the loop changes it; the two atomics are
    // shared by reference and outlive the threads, which are joined at the end.
    loggers.emplace_back([t, &stop, &logged] {
      const std::string tag = "T" + std::to_string(t);
      for (int i = 0; !stop.load(); ++i) {
        Log::logWithTag(i % 4, "TEST", tag, "void logger()", i, "thread %d message %d", t, i);
        logged.fetch_add(1);
      }
    });
  }
  while (logged.load() < 2000) {
    service->clear();
    for (int t = 0; t < threads; ++t) {
      const std::string tag = "T" + std::to_string(t);
      const auto kept = service->getLogMessagesByTag(tag);
      for (const SPLogMessage& message : *kept) {
        ASSERT_EQ(message->text, "thread " + std::to_string(t) + " message " + std::to_string(message->line));
        ASSERT_EQ(message->level, message->line % 4);
      }
    }
    // The limit has to hold at whatever moment the count is taken, since the loggers do not pause
    // for it.
    EXPECT_LE(service->getLogMessageCount(), 64u);
  }
  // The service ends while the threads go on logging.
  service.reset();
  // At most four calls can be under way when the service goes, one for each thread, so 500 further
  // messages prove that logging continued without it.
  const int atEnd = logged.load();
  while (logged.load() < atEnd + 500) std::this_thread::yield();
  // The loggers run until this flag is set, so joining them earlier would never return.
  stop.store(true);
  for (std::thread& logger : loggers) logger.join();
}

}  // namespace
}  // namespace debug
}  // namespace tarvo
