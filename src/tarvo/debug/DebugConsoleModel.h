// What the debug console shows, without a screen: the collected messages of
// the service's tag as entries, newest first, under four tabs (All, Console,
// Warnings, Errors) with their counts as badges, the service's debug
// buttons as actions, and the reminder that the console shows once when the
// developer opens warnings or errors.
//
// The lists are snapshots: reloadData rebuilds them from the service (the
// console's view calls it when it appears, on a tab choice, and when the
// service clears or refreshes the console). Entries of level 0 (debug) are
// listed under All only; level 1 (info, the page's console output) under
// Console, 2 under Warnings, 3 under Errors.
//
// The reminder: selecting Warnings with warnings listed, or Errors with
// errors listed, asks for it when the service's warning message is not
// empty and the preference REMINDER_PREFERENCE is not set. Answering
// "Don't remind me again" sets the preference (the store saves at once), so
// no later console of this or a later run shows it. Without a preferences
// store the answer is kept for the model's life only.
//
// Main thread only; the views over it (a window, or a text dump headless)
// are the platform's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/util/Preferences.h"

namespace tarvo {
namespace debug {

class AbstractDebugService;

// One line of the console.
struct LogEntry {
  LogEntry(const std::string& text, int32_t level) : text(text), level(level) {}
  std::string text;
  // The log level, 0 debug to 3 error.
  int32_t level;
};
typedef std::shared_ptr<LogEntry> SPLogEntry;

class DebugConsoleModel {
 public:
  enum Tab : int32_t { ALL = 0, CONSOLE = 1, WARNINGS = 2, ERRORS = 3 };
  static constexpr int32_t TAB_COUNT = 4;

  // The stored answer to the reminder.
  static const char* const REMINDER_PREFERENCE;
  static const char* const REMINDER_TITLE;
  static const char* const REMINDER_OK;
  static const char* const REMINDER_DO_NOT_REMIND;
  // The answers of the reminder, by button.
  enum ReminderAnswer : int32_t { REMINDER_ANSWER_OK = 0, REMINDER_ANSWER_DO_NOT_REMIND = 1 };
  static const char* const ACTIONS_TITLE;
  static const char* const CANCEL;

  // A colour of the list, out of 255; isDefault for the platform's grey.
  struct Color {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    bool isDefault;
  };

  // The entries of tag collected by service, which must outlive the
  // model; preferences may be null. The lists start empty, under All.
  DebugConsoleModel(AbstractDebugService& service, const std::string& tag, const util::SPPreferences& preferences);

  // Rebuilds the four lists from the service's messages of the tag.
  void reloadData();

  // Makes tab (0 to 3; another value changes nothing and answers false) the
  // one listed and reloads; answers whether the reminder is to be shown now.
  bool selectTab(int32_t tab);
  int32_t getSelectedTab() const { return selectedTab; }
  // The reminder's answer (REMINDER_ANSWER_*); another value changes
  // nothing.
  void answerReminder(int32_t answer);
  bool isReminderSuppressed() const;
  // The text of the reminder: the service's warning message.
  std::string getWarningMessageForReminder() const;

  // The rows of the selected tab: row 0 is the newest entry.
  size_t getRowCount() const;
  // Null for a row past the end.
  SPLogEntry getRow(size_t row) const;
  // The entries of a tab, oldest first (empty for another value).
  const std::vector<SPLogEntry>& getEntries(int32_t tab) const;
  // The tab's count as decimal text; empty when it counts none.
  std::string getBadge(int32_t tab) const;
  static const char* getTabTitle(int32_t tab);
  // The colour of an entry's text by level: errors (189, 54, 7), warnings
  // (222, 160, 70), info (19, 68, 229), anything else the platform's grey.
  static Color getLevelColor(int32_t level);

  // The actions: the service's debug buttons in order, then CANCEL.
  std::vector<std::string> getActionTitles() const;
  // Runs the button at index through the service; CANCEL or an index past
  // the end does nothing.
  void chooseAction(size_t index);
  // The trash button: the service's clear (which reloads the console).
  void clearMessages();
  // For a control of the host's own (the console adds none): runs the debug
  // button whose name is the control's title; a title without a button does
  // nothing.
  void pressCustom(const std::string& title);
  // For a control of the host's own: reloads the lists (reloadData).
  void refresh();

  // The console as text: a line with the tabs and their badges, the
  // selected tab marked, then one line per row of the selected tab (newest
  // first) as "<level>: <text>", then the actions.
  std::string dump() const;

 private:
  AbstractDebugService& service;
  const std::string tag;
  util::SPPreferences preferences;
  std::vector<SPLogEntry> lists[TAB_COUNT];
  int32_t selectedTab = ALL;
  // The answer when there is no store to keep it.
  bool suppressedHere = false;
};

}  // namespace debug
}  // namespace tarvo
