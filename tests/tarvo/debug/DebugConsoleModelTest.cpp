// The debug console without a screen: entries newest first under the four
// tabs, the badges, the actions, the reminder and its stored answer, and the
// text dump that stands for the console headless.
#include "tarvo/debug/DebugConsoleModel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordingDebugService.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace debug {
namespace {

using tarvo::testing::RecordingDebugService;

// Preferences in memory; only the flags are kept.
class MemoryPreferences : public util::Preferences {
 public:
  void init() override {}
  void end() override {}
  // Only booleans are stored. The other setters drop their value and the other getters return the
  // default, so an answer kept under another type would be lost.
  void setObject(const std::string&, const SPObject&) override {}
  SPObject getObject(const std::string&, const SPObject& defaultValue) override { return defaultValue; }
  bool getBoolean(const std::string& key, bool defaultValue) override {
    // Looking up with find leaves the map unchanged; operator[] would insert false for a key that
    // was never set.
    const auto found = flags.find(key);
    return found == flags.end() ? defaultValue : found->second;
  }
  int32_t getInt32(const std::string&, int32_t defaultValue) override { return defaultValue; }
  uint32_t getUInt32(const std::string&, uint32_t defaultValue) override { return defaultValue; }
  float getFloat(const std::string&, float defaultValue) override { return defaultValue; }
  std::string getString(const std::string&, const std::string& defaultValue) override { return defaultValue; }
  SPNumber getNumber(const std::string&, const SPNumber& defaultValue) override { return defaultValue; }
  void setBoolean(const std::string& key, bool value) override { flags[key] = value; }
  void setString(const std::string&, const std::string&) override {}
  void setInt32(const std::string&, int32_t) override {}
  void setUInt32(const std::string&, uint32_t) override {}
  void setNumber(const std::string&, const SPNumber&) override {}
  void setFloat(const std::string&, float) override {}
  void save() override {}

  // Public, so that a test can check what was stored under the reminder's key.
  std::map<std::string, bool> flags;
};

class DebugConsoleModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::holdLevel(4);
    // The service is created before the test body logs, since messages sent earlier would not be
    // collected.
    service = std::make_shared<RecordingDebugService>();
    preferences = std::make_shared<MemoryPreferences>();
  }
  void TearDown() override {
    // Runs after the test body, so the models declared there, which were built on this service,
    // are already destroyed.
    service.reset();
    Log::holdLevel(-1);
  }

  // The default tag is the one the models are built with; passing another makes a message the
  // console has to leave out.
  static void log(int level, const char* text, const char* tag = "JS") {
    Log::logWithTag(level, "TEST", tag, __PRETTY_FUNCTION__, __LINE__, "%s", text);
  }

  // Reads the rows of the tab currently selected, with row 0 the newest.
  static std::vector<std::string> rowsOf(const DebugConsoleModel& model) {
    std::vector<std::string> rows;
    for (size_t row = 0; row < model.getRowCount(); ++row) rows.push_back(model.getRow(row)->text);
    return rows;
  }

  std::shared_ptr<RecordingDebugService> service;
  std::shared_ptr<MemoryPreferences> preferences;
};

TEST_F(DebugConsoleModelTest, TabsListTheirEntriesNewestFirstWithTheirCountsAsBadges) {
  log(1, "first");
  log(3, "second");
  log(2, "third");
  log(0, "debug only under All");
  // Has the level of an error but another tag, so it counts neither under Errors nor in the 4 of
  // All.
  log(3, "another tag", "VREK");
  DebugConsoleModel model(*service, "JS", preferences);
  model.reloadData();

  struct Row {
    int32_t tab;
    std::vector<std::string> rows;
    const char* badge;
  };
  // Level 1 goes to Console, 2 to Warnings and 3 to Errors. Level 0 has no tab of its own and
  // shows only under All, so the three smaller badges add up to 3 and not 4.
  const Row rows[] = {
      {DebugConsoleModel::ALL, {"debug only under All", "third", "second", "first"}, "4"},
      {DebugConsoleModel::CONSOLE, {"first"}, "1"},
      {DebugConsoleModel::WARNINGS, {"third"}, "1"},
      {DebugConsoleModel::ERRORS, {"second"}, "1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(DebugConsoleModel::getTabTitle(row.tab));
    model.selectTab(row.tab);
    EXPECT_EQ(model.getSelectedTab(), row.tab);
    EXPECT_EQ(rowsOf(model), row.rows);
    EXPECT_EQ(model.getBadge(row.tab), row.badge);
  }
  // Errors is still selected and has a single row, so index 4 is past the end and gives null.
  EXPECT_EQ(model.getRow(4), nullptr);
}

TEST_F(DebugConsoleModelTest, WithoutEntriesNoTabHasABadgeAndTheListIsEmpty) {
  DebugConsoleModel model(*service, "JS", preferences);
  model.reloadData();
  for (int32_t tab = 0; tab < DebugConsoleModel::TAB_COUNT; ++tab) {
    SCOPED_TRACE(tab);
    // A count of zero gives an empty badge and not the text "0".
    EXPECT_EQ(model.getBadge(tab), "");
  }
  EXPECT_EQ(model.getRowCount(), 0u);
}

TEST_F(DebugConsoleModelTest, ListsAreSnapshotsUntilReloaded) {
  DebugConsoleModel model(*service, "JS", preferences);
  log(1, "before");
  model.reloadData();
  log(1, "after");
  EXPECT_EQ(rowsOf(model), (std::vector<std::string>{"before"}));
  model.reloadData();
  EXPECT_EQ(rowsOf(model), (std::vector<std::string>{"after", "before"}));
  // An index that names no tab returns false and leaves the selection where it was.
  EXPECT_FALSE(model.selectTab(7)) << "no such tab";
  EXPECT_EQ(model.getSelectedTab(), DebugConsoleModel::ALL);
}

TEST_F(DebugConsoleModelTest, TheReminderShowsForWarningsOrErrorsListedUntilTheDeveloperDeclinesIt) {
  // selectTab returns true when the reminder should be shown. That takes a warning message,
  // entries in the Warnings or Errors tab chosen, and no earlier request to stop reminding.
  service->setWarningMessage("Only canvas elements are drawn.");
  log(3, "an error");
  DebugConsoleModel model(*service, "JS", preferences);
  model.reloadData();

  EXPECT_FALSE(model.selectTab(DebugConsoleModel::ALL));
  EXPECT_FALSE(model.selectTab(DebugConsoleModel::CONSOLE));
  EXPECT_FALSE(model.selectTab(DebugConsoleModel::WARNINGS)) << "no warnings listed";
  EXPECT_TRUE(model.selectTab(DebugConsoleModel::ERRORS));
  // Ok stores no refusal, so choosing the same tab again brings the reminder back.
  model.answerReminder(DebugConsoleModel::REMINDER_ANSWER_OK);
  EXPECT_TRUE(model.selectTab(DebugConsoleModel::ERRORS)) << "Ok reminds again";

  model.answerReminder(DebugConsoleModel::REMINDER_ANSWER_DO_NOT_REMIND);
  EXPECT_TRUE(preferences->flags[DebugConsoleModel::REMINDER_PREFERENCE]);
  EXPECT_FALSE(model.selectTab(DebugConsoleModel::ERRORS));

  // A console opened later (in this run or another) reads the stored answer.
  log(2, "a warning");
  // Shares only the service and the preferences with the first model, so the refusal must come
  // from the stored flag. It covers Warnings too, although it was given under Errors.
  DebugConsoleModel later(*service, "JS", preferences);
  EXPECT_FALSE(later.selectTab(DebugConsoleModel::WARNINGS));
  EXPECT_FALSE(later.selectTab(DebugConsoleModel::ERRORS));
}

TEST_F(DebugConsoleModelTest, AnEmptyWarningMessageNeverReminds) {
  log(2, "a warning");
  DebugConsoleModel model(*service, "JS", preferences);
  EXPECT_FALSE(model.selectTab(DebugConsoleModel::WARNINGS));
  // The warning is listed without a call to reloadData, so the absence of a reminder is due to the
  // empty message and not to an empty tab.
  EXPECT_EQ(model.getRowCount(), 1u);
}

TEST_F(DebugConsoleModelTest, WithoutAPreferencesStoreTheAnswerLastsForTheConsole) {
  service->setWarningMessage("remember");
  log(3, "an error");
  // A null store is allowed: the refusal is then remembered by the model itself.
  DebugConsoleModel model(*service, "JS", util::SPPreferences());
  EXPECT_TRUE(model.selectTab(DebugConsoleModel::ERRORS));
  model.answerReminder(DebugConsoleModel::REMINDER_ANSWER_DO_NOT_REMIND);
  EXPECT_FALSE(model.selectTab(DebugConsoleModel::ERRORS));
}

TEST_F(DebugConsoleModelTest, ActionsAreTheServiceButtonsThenCancel) {
  std::vector<std::string> pressed;
  for (const char* name : {"Exit", "Reload", "Profile", "MemoryLog"}) {
    // The name is captured by value because the loop variable changes. It points to a string
    // literal, so it stays valid when the action runs later.
    service->addButton(name, [&pressed, name] { pressed.push_back(name); });
  }
  DebugConsoleModel model(*service, "JS", preferences);
  EXPECT_EQ(model.getActionTitles(),
            (std::vector<std::string>{"Exit", "Reload", "Profile", "MemoryLog", "Cancel"}));
  // Actions are chosen by their index in the titles, so 1 is Reload. Cancel follows the four
  // buttons at 4, and an index beyond it is ignored.
  model.chooseAction(1);
  model.chooseAction(4);  // Cancel
  model.chooseAction(99);
  EXPECT_EQ(pressed, (std::vector<std::string>{"Reload"}));
}

TEST_F(DebugConsoleModelTest, ACustomControlPressesTheButtonOfItsTitleAndRefreshReloads) {
  std::vector<std::string> pressed;
  for (const char* name : {"Exit", "Reload"}) {
    service->addButton(name, [&pressed, name] { pressed.push_back(name); });
  }
  DebugConsoleModel model(*service, "JS", preferences);
  model.pressCustom("Reload");
  // None of these three presses anything: Cancel is no service button, "reload" differs in case
  // and the empty title matches no name.
  model.pressCustom("Cancel");
  model.pressCustom("reload");
  model.pressCustom("");
  EXPECT_EQ(pressed, (std::vector<std::string>{"Reload"}));

  // The lists are snapshots until refreshed.
  model.reloadData();
  log(1, "logged after the snapshot");
  EXPECT_EQ(model.getRowCount(), 0u);
  // Does for the list what reloadData does, which brings in the message logged since the snapshot.
  model.refresh();
  EXPECT_EQ(rowsOf(model), (std::vector<std::string>{"logged after the snapshot"}));
}

TEST_F(DebugConsoleModelTest, TheTrashEmptiesTheServiceQueue) {
  log(1, "kept until the trash");
  DebugConsoleModel model(*service, "JS", preferences);
  // Reaches through to the service, so the messages are gone for other consoles too and not just
  // hidden in this one.
  model.clearMessages();
  model.reloadData();
  EXPECT_EQ(model.getRowCount(), 0u);
  EXPECT_EQ(service->getLogMessageCount(), 0u);
}

TEST_F(DebugConsoleModelTest, LevelsHaveTheirColours) {
  struct Row {
    int32_t level;
    uint8_t red, green, blue;
    bool isDefault;
  };
  const Row rows[] = {
      {3, 189, 54, 7, false},
      {2, 222, 160, 70, false},
      {1, 19, 68, 229, false},
      {0, 128, 128, 128, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.level);
    const DebugConsoleModel::Color color = DebugConsoleModel::getLevelColor(row.level);
    EXPECT_EQ(color.isDefault, row.isDefault);
    if (!row.isDefault) {
      EXPECT_EQ(color.red, row.red);
      EXPECT_EQ(color.green, row.green);
      EXPECT_EQ(color.blue, row.blue);
    }
  }
}

TEST_F(DebugConsoleModelTest, TheDumpShowsTabsBadgesRowsAndActions) {
  service->addButton("Reload", [] {});
  log(1, "first");
  log(3, "second");
  DebugConsoleModel model(*service, "JS", preferences);
  model.reloadData();
  // The asterisk marks the selected tab, and a tab without entries has no parentheses. Rows follow
  // newest first, each led by the word for its level.
  EXPECT_EQ(model.dump(),
            "Debug console: *All (2) | Console (1) | Warnings | Errors (1)\n"
            "error: second\n"
            "info: first\n"
            "Actions: Reload, Cancel\n");
  // Choosing another tab moves the asterisk and narrows the rows; the badges and actions stay the
  // same.
  model.selectTab(DebugConsoleModel::CONSOLE);
  EXPECT_EQ(model.dump(),
            "Debug console: All (2) | *Console (1) | Warnings | Errors (1)\n"
            "info: first\n"
            "Actions: Reload, Cancel\n");
}

}  // namespace
}  // namespace debug
}  // namespace tarvo
