// The debug console in a GTK window: Done, Trash and Actions buttons, the
// rows of the selected tab newest first, coloured by level, and the four
// tabs (All, Console, Warnings, Errors) with their counts as badges. A tab
// choice that asks for the reminder opens it as a dialog ("Ok", "Don't
// remind me again") whose answer goes to the model. Actions lists the debug
// buttons and Cancel in a menu.
//
// The window shows a DebugConsoleModel, which must outlive it. Done and the
// window's close button call closeRequested; the owner then destroys the
// window. Main thread only; GTK must have a display.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/debug/DebugConsole.h"
#include "tarvo/debug/DebugConsoleModel.h"

namespace tarvo {
namespace debug {

class DebugConsoleWindow {
 public:
  DebugConsoleWindow(DebugConsoleModel& model, const std::function<void()>& closeRequested);
  ~DebugConsoleWindow();

  DebugConsoleWindow(const DebugConsoleWindow&) = delete;
  DebugConsoleWindow& operator=(const DebugConsoleWindow&) = delete;

  // Reloads the model and shows its lists again.
  void reload();
  // As a click on the tab's button.
  void selectTab(int32_t tab);

  // Handlers for controls a host adds itself (the window connects neither):
  // g_signal_connect(button, "clicked", G_CALLBACK(onCustomClicked),
  // console). onCustomClicked runs the debug button named like the
  // button's label; onRefreshClicked reloads the lists.
  static void onCustomClicked(GtkButton* sender, gpointer self);
  static void onRefreshClicked(GtkWidget* sender, gpointer self);

  GtkWidget* getWindow() const { return window; }
  // What the tab's button reads: its title, and its badge in parentheses.
  std::string getTabLabel(int32_t tab) const;
  // The rows' texts, top first.
  std::vector<std::string> getRowTexts() const;
  // The open reminder, or null.
  GtkWidget* getReminder() const { return reminder; }

 private:
  static void onTabToggled(GtkToggleButton* button, gpointer self);
  static void onReminderResponse(GtkDialog* dialog, gint response, gpointer self);
  static void onActions(GtkButton* button, gpointer self);
  // Rebuilds the rows and the tab labels from the model's lists.
  void showLists();

  DebugConsoleModel& model;
  std::function<void()> closeRequested;
  GtkWidget* window = nullptr;
  GtkWidget* list = nullptr;
  GtkWidget* tabs[DebugConsoleModel::TAB_COUNT] = {};
  GtkWidget* reminder = nullptr;
  // Set while the tab buttons are changed by code, not by a click.
  bool updatingTabs = false;
};

// The window as the debug service makes it by class name
// (DebugConsole::CLASS_NAME, registered in WindowRegistrations.cpp).
class GtkDebugConsole : public DebugConsole {
 public:
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }
  bool open(DebugConsoleModel& model, const std::function<void()>& closeRequested) override;
  void reload() override;
  DebugConsoleWindow* getWindow() const { return window.get(); }

 private:
  std::unique_ptr<DebugConsoleWindow> window;
};

}  // namespace debug
}  // namespace tarvo
