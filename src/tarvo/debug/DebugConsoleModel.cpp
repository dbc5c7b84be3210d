/*
 * Turns the service's collected messages into per-tab lists and answers the console view's
 * questions about rows, badges, actions and the reminder. Data moves one way: reloadData copies
 * the service's messages into the lists, and the row, badge and entry getters read only those
 * lists, so they show nothing new until the next reload. Buttons and the warning message are not
 * copied but asked of the service on each call. Actions go back to the service by button name.
 */
#include "tarvo/debug/DebugConsoleModel.h"

#include "tarvo/Log.h"
#include "tarvo/debug/AbstractDebugService.h"

namespace tarvo {
namespace debug {

// This is the key under which the answer is stored; with another key, answers already saved would
// no longer be found and the reminder would return.
const char* const DebugConsoleModel::REMINDER_PREFERENCE = "doNotShowDebugServiceViewErrorWarningMessageAgain";
const char* const DebugConsoleModel::REMINDER_TITLE = "Important Message";
const char* const DebugConsoleModel::REMINDER_OK = "Ok";
const char* const DebugConsoleModel::REMINDER_DO_NOT_REMIND = "Don't remind me again";
const char* const DebugConsoleModel::ACTIONS_TITLE = "Select action";
const char* const DebugConsoleModel::CANCEL = "Cancel";

namespace {

// getEntries returns a reference, so its empty answer has to be an object that outlives the call.
const std::vector<SPLogEntry>& noEntries() {
  static const std::vector<SPLogEntry> empty;
  return empty;
}

}  // namespace

DebugConsoleModel::DebugConsoleModel(AbstractDebugService& service, const std::string& tag,
                                     const util::SPPreferences& preferences)
    : service(service), tag(tag), preferences(preferences) {}

// Tab values equal log levels, so a level serves directly as an index: a warning (level 2) lands
// in lists[ALL] and lists[WARNINGS], both sharing one entry.
void DebugConsoleModel::reloadData() {
  for (std::vector<SPLogEntry>& list : lists) list.clear();
  const auto messages = service.getLogMessagesByTag(tag);
  for (const SPLogMessage& message : *messages) {
    const SPLogEntry entry = std::make_shared<LogEntry>(message->text, message->level);
    lists[ALL].push_back(entry);
    // The range test keeps a level 0 entry from being listed twice under All, and any other level
    // from indexing outside the array.
    if (entry->level >= CONSOLE && entry->level <= ERRORS) lists[entry->level].push_back(entry);
  }
}

bool DebugConsoleModel::selectTab(int32_t tab) {
  // Checked before anything changes, because getRow and getRowCount index the lists with
  // selectedTab unchecked.
  if (tab < ALL || tab > ERRORS) return false;
  selectedTab = tab;
  // Reloading first makes the reminder depend on what is collected now. With three warnings and no
  // errors, choosing Warnings may ask for it, while choosing Errors does not.
  reloadData();
  VREK_LOG_DEBUG("Debug console tab selected: %s", getTabTitle(tab));
  if (service.getWarningMessage().empty() || isReminderSuppressed()) return false;
  return (tab == ERRORS && !lists[ERRORS].empty()) || (tab == WARNINGS && !lists[WARNINGS].empty());
}

void DebugConsoleModel::answerReminder(int32_t answer) {
  // Ok leaves no trace, so a later choice of a tab with warnings or errors asks again.
  if (answer != REMINDER_ANSWER_DO_NOT_REMIND) return;
  // Set before the store is tried, so that the answer holds for this model even when saving fails.
  suppressedHere = true;
  if (!preferences) return;
  try {
    preferences->setBoolean(REMINDER_PREFERENCE, true);
  } catch (const std::exception& e) {
    VREK_LOG_WARNING("The debug console's reminder answer could not be stored: %s", e.what());
  }
}

bool DebugConsoleModel::isReminderSuppressed() const {
  if (suppressedHere) return true;
  return preferences && preferences->getBoolean(REMINDER_PREFERENCE, false);
}

std::string DebugConsoleModel::getWarningMessageForReminder() const { return service.getWarningMessage(); }

size_t DebugConsoleModel::getRowCount() const { return lists[selectedTab].size(); }

SPLogEntry DebugConsoleModel::getRow(size_t row) const {
  const std::vector<SPLogEntry>& list = lists[selectedTab];
  if (row >= list.size()) return SPLogEntry();
  // The lists run oldest first, so rows count from the back: of 5 entries, row 0 is index 4 and
  // row 4 is index 0. The check above keeps the unsigned subtraction from wrapping.
  return list[list.size() - 1 - row];
}

// The reference is to the model's own list, which the next reloadData clears and refills.
const std::vector<SPLogEntry>& DebugConsoleModel::getEntries(int32_t tab) const {
  if (tab < ALL || tab > ERRORS) return noEntries();
  return lists[tab];
}

std::string DebugConsoleModel::getBadge(int32_t tab) const {
  const size_t count = getEntries(tab).size();
  return count == 0 ? std::string() : std::to_string(count);
}

const char* DebugConsoleModel::getTabTitle(int32_t tab) {
  switch (tab) {
    case ALL:
      return "All";
    case CONSOLE:
      return "Console";
    case WARNINGS:
      return "Warnings";
    case ERRORS:
      return "Errors";
    default:
      return "";
  }
}

DebugConsoleModel::Color DebugConsoleModel::getLevelColor(int32_t level) {
  switch (level) {
    case 3:
      return Color{189, 54, 7, false};
    case 2:
      return Color{222, 160, 70, false};
    case 1:
      return Color{19, 68, 229, false};
    default:
      return Color{128, 128, 128, true};
  }
}

std::vector<std::string> DebugConsoleModel::getActionTitles() const {
  std::vector<std::string> titles;
  for (const auto& button : service.getButtons()) titles.push_back(button->name);
  // CANCEL comes last so that the titles before it share their indexes with the service's buttons.
  // With two buttons it has index 2, which chooseAction's bound check turns into nothing.
  titles.push_back(CANCEL);
  return titles;
}

void DebugConsoleModel::chooseAction(size_t index) {
  const auto& buttons = service.getButtons();
  if (index >= buttons.size()) return;
  // Copied: the action may change the buttons.
  const std::string name = buttons[index]->name;
  // The name is enough to find the same button, since addButton refuses a name already taken.
  service.pressButton(name);
}

void DebugConsoleModel::clearMessages() { service.clear(); }

void DebugConsoleModel::pressCustom(const std::string& title) {
  // Copied: the action may change whatever the title came from.
  const std::string name = title;
  service.pressButton(name);
}

void DebugConsoleModel::refresh() { reloadData(); }

// Prints the lists as they last were, without a reload. With All selected and two warnings as the
// only entries, the first line reads "Debug console: *All (2) | Console | Warnings (2) | Errors".
std::string DebugConsoleModel::dump() const {
  std::string text = "Debug console:";
  for (int32_t tab = ALL; tab < TAB_COUNT; ++tab) {
    text += tab == ALL ? " " : " | ";
    if (tab == selectedTab) text += "*";
    text += getTabTitle(tab);
    const std::string badge = getBadge(tab);
    if (!badge.empty()) text += " (" + badge + ")";
  }
  text += "\n";
  for (size_t row = 0; row < getRowCount(); ++row) {
    const SPLogEntry entry = getRow(row);
    text += std::string(Log::levelWord(entry->level)) + ": " + entry->text + "\n";
  }
  text += "Actions:";
  const std::vector<std::string> titles = getActionTitles();
  for (size_t i = 0; i < titles.size(); ++i) text += (i == 0 ? " " : ", ") + titles[i];
  text += "\n";
  return text;
}

}  // namespace debug
}  // namespace tarvo
