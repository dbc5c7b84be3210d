/*
 * Checks tasks that wrap a function, calling execute() directly so that results can be read on the
 * next line. The fixture's tests follow a task from created to finished and look at what it logs
 * when its function throws. The last test needs no log and covers when a task counts its
 * dependencies as done.
 */
#include "tarvo/threading/FunctionTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MessageForm.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace threading {
namespace {

// Captures log entries for one test. The minimum level and the listener list belong to Log, not to
// the fixture, so TearDown must undo both or later tests would inherit them.
class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLevel = Log::getMinimumLevel();
    // Errors arrive at level 3, below this minimum, yet the listener still receives them.
    Log::setMinimumLevel(4);  // keep the expected errors off standard output
    listener = std::make_shared<tarvo::testing::LogCapture>();
    Log::addLogListener(listener);
  }
  void TearDown() override {
    Log::removeLogListener(listener);
    Log::setMinimumLevel(savedLevel);
  }

  int savedLevel = 0;
  std::shared_ptr<tarvo::testing::LogCapture> listener;
};

TEST_F(TaskTest, ExecuteRunsTheFunctionAndFinishes) {
  int calls = 0;
  const SPTask task = FunctionTask::New("AudioLoadTask", [&calls] { ++calls; });
  EXPECT_STREQ(task->getName(), "AudioLoadTask");
  EXPECT_EQ(task->getState(), Task::STATE_CREATED);
  // A timeout of zero only polls: nothing has executed the task yet, so a real wait would have
  // nothing to end it.
  EXPECT_FALSE(task->waitUntilFinished(0.0f));
  task->execute();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(task->getState(), Task::STATE_FINISHED);
  EXPECT_TRUE(task->waitUntilFinished(0.0f));
  // A successful run logs nothing.
  EXPECT_TRUE(listener->entries().empty());
}

TEST_F(TaskTest, FailuresOfTheWorkAreLoggedAndTheTaskStillFinishes) {
  struct Row {
    const char* label;
    FunctionTask::Function work;
    std::string expected;  // the logged message; empty: checked by form below
  } rows[] = {
      {"standard exception", [] { throw std::runtime_error("file not found"); },
       "Received exception while executing task named \"AudioLoadTask\". Error: file not found"},
      {"empty function", FunctionTask::Function(),
       std::string("Received exception while executing task named \"AudioLoadTask\". Error: ") +
           std::bad_function_call().what()},
      {"not an exception class", [] { throw 42; },
       "Received unknown exception while executing task named \"AudioLoadTask\""},
      // a format directive in the exception text is printed, not expanded
      {"text with format directives", [] { throw std::runtime_error("%s%n"); },
       "Received exception while executing task named \"AudioLoadTask\". Error: %s%n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // One listener serves all rows; without clearing it, the count of one entry would fail from
    // the second row on.
    listener->clear();
    const SPTask task = FunctionTask::New("AudioLoadTask", row.work);
    // The exception must stop inside execute(); if it escaped, the task's state and log could not
    // be checked.
    task->execute();
    EXPECT_TRUE(task->isFinished());
    ASSERT_EQ(listener->entries().size(), 1u);
    EXPECT_EQ(listener->entries()[0].level, 3);
    EXPECT_EQ(listener->entries()[0].message, row.expected);
  }
}

TEST_F(TaskTest, FrameworkExceptionsAreLoggedWithTheirMessage) {
  const SPTask task =
      FunctionTask::New("AudioLoadTask", [] { VREK_THROW(IllegalStateException, "The decoder is closed."); });
  task->execute();
  EXPECT_TRUE(task->isFinished());
  ASSERT_EQ(listener->entries().size(), 1u);
  EXPECT_EQ(listener->entries()[0].level, 3);
  const std::string prefix = "Received exception while executing task named \"AudioLoadTask\". Error: ";
  const std::string message = listener->entries()[0].message;
  // An assertion that ends the test, because substr below throws when the message is shorter than
  // the prefix.
  ASSERT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
  EXPECT_TRUE(testing::HasMessageForm(message.substr(prefix.size()), "IllegalStateException", "The decoder is closed."));
}

TEST(TaskDependencyTest, ReadyWhenEveryLiveDependencyHasFinished) {
  SPTask finished = FunctionTask::New("finished", [] {});
  finished->execute();
  SPTask unfinished = FunctionTask::New("unfinished", [] {});
  SPTask expired = FunctionTask::New("expired", [] {});

  struct Row {
    const char* label;
    // Pointers to the variables, not copies: a shared pointer stored here would keep the expired
    // task alive past its reset.
    std::vector<SPTask*> dependencies;
    bool ready;
  } rows[] = {
      {"no dependencies", {}, true},
      {"finished", {&finished}, true},
      {"unfinished", {&unfinished}, false},
      {"expired", {&expired}, true},
      {"finished then unfinished", {&finished, &unfinished}, false},
      {"expired then finished", {&expired, &finished}, true},
  };
  // Keeps the dependents until after the reset, in the order of the rows, so index i matches both.
  std::vector<SPTask> dependents;
  for (const Row& row : rows) {
    const SPTask task = FunctionTask::New(row.label, [] {});
    for (SPTask* dependency : row.dependencies) task->addDependency(*dependency);
    dependents.push_back(task);
  }
  // This task was never executed, so its rows can be ready only because it is gone. That also
  // requires that dependents do not own their dependencies.
  expired.reset();
  for (size_t i = 0; i < dependents.size(); ++i) {
    SCOPED_TRACE(rows[i].label);
    EXPECT_EQ(dependents[i]->areDependenciesFinished(), rows[i].ready);
  }
}

}  // namespace
}  // namespace threading
}  // namespace tarvo
