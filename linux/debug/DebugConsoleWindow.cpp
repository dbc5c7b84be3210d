/*
 * Builds the console's GTK widgets once and afterwards refills them from the model: showLists
 * throws the old rows away, makes new ones and sets the tab labels and states. Clicks reach the
 * model through static handlers whose user data is the window object. A click on a tab runs
 * onTabToggled, which tells the model, rebuilds the lists and may open the reminder. While
 * showLists changes the tab buttons it sets updatingTabs, so that their signals are not taken for
 * clicks. GtkDebugConsole owns the window and makes it on the first open that finds a display.
 */
#include "linux/debug/DebugConsoleWindow.h"

#include <cstdio>

namespace tarvo {
namespace debug {

namespace {

// Text GTK can show: invalid UTF-8 (a message cut inside a character)
// replaced, markup escaped.
std::string escaped(const std::string& text) {
  // The text is made valid first because the escaping expects UTF-8. Without the escaping, a
  // message containing an angle bracket or ampersand would be read as markup by the label. Both
  // GLib calls return new strings, which are freed here once result holds a copy.
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  gchar* markup = g_markup_escape_text(valid, -1);
  std::string result(markup);
  g_free(markup);
  g_free(valid);
  return result;
}

}  // namespace

DebugConsoleWindow::DebugConsoleWindow(DebugConsoleModel& model, const std::function<void()>& closeRequested)
    : model(model), closeRequested(closeRequested) {
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Debug console");
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 520);
  // Returning TRUE keeps GTK from destroying the window itself. That is the destructor's work, and
  // a window destroyed here would leave it with a dead pointer.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* console = static_cast<DebugConsoleWindow*>(self);
                     if (console->closeRequested) console->closeRequested();
                     return TRUE;
                   }),
                   this);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), column);

  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  GtkWidget* done = gtk_button_new_with_label("Done");
  g_signal_connect(done, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     auto* console = static_cast<DebugConsoleWindow*>(self);
                     if (console->closeRequested) console->closeRequested();
                   }),
                   this);
  GtkWidget* trash = gtk_button_new_with_label("Trash");
  g_signal_connect(trash, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<DebugConsoleWindow*>(self)->model.clearMessages();
                   }),
                   this);
  GtkWidget* actions = gtk_button_new_with_label("Actions");
  g_signal_connect(actions, "clicked", G_CALLBACK(onActions), this);
  gtk_box_pack_start(GTK_BOX(bar), done, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar), trash, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(bar), actions, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 2);

  // No sideways scrolling: the rows wrap to the window's width instead, and only the height
  // scrolls.
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
  gtk_container_add(GTK_CONTAINER(scrolled), list);
  gtk_box_pack_start(GTK_BOX(column), scrolled, TRUE, TRUE, 0);

  GtkWidget* tabBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_set_homogeneous(GTK_BOX(tabBar), TRUE);
  for (int32_t tab = 0; tab < DebugConsoleModel::TAB_COUNT; ++tab) {
    tabs[tab] = gtk_toggle_button_new_with_label(DebugConsoleModel::getTabTitle(tab));
    // One handler serves all the tabs and reads the index back from the button. Tab 0 is stored as
    // a null pointer, which reads back as 0.
    g_object_set_data(G_OBJECT(tabs[tab]), "tab", GINT_TO_POINTER(tab));
    g_signal_connect(tabs[tab], "toggled", G_CALLBACK(onTabToggled), this);
    gtk_box_pack_start(GTK_BOX(tabBar), tabs[tab], TRUE, TRUE, 0);
  }
  gtk_box_pack_start(GTK_BOX(column), tabBar, FALSE, FALSE, 0);

  // Must come after the list and the tab buttons are made, since showLists writes to both.
  reload();
  gtk_widget_show_all(window);
}

DebugConsoleWindow::~DebugConsoleWindow() {
  // The reminder goes first: it is set to be destroyed with its parent, so destroying the window
  // before it would leave reminder pointing at a dead dialog.
  if (reminder != nullptr) gtk_widget_destroy(reminder);
  gtk_widget_destroy(window);
}

void DebugConsoleWindow::reload() {
  model.reloadData();
  showLists();
}

void DebugConsoleWindow::onCustomClicked(GtkButton* sender, gpointer self) {
  // The label is the only key to the debug button, so a missing sender or a button without a text
  // label does nothing.
  const gchar* label = sender != nullptr ? gtk_button_get_label(sender) : nullptr;
  if (label == nullptr) return;
  static_cast<DebugConsoleWindow*>(self)->model.pressCustom(label);
}

void DebugConsoleWindow::onRefreshClicked(GtkWidget*, gpointer self) { static_cast<DebugConsoleWindow*>(self)->reload(); }

void DebugConsoleWindow::showLists() {
  // GTK returns a new list of the children, so the rows can be destroyed while it is walked; only
  // the list itself is freed afterwards.
  GList* children = gtk_container_get_children(GTK_CONTAINER(list));
  for (GList* child = children; child != nullptr; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
  for (size_t row = 0; row < model.getRowCount(); ++row) {
    const SPLogEntry entry = model.getRow(row);
    const DebugConsoleModel::Color color = DebugConsoleModel::getLevelColor(entry->level);
    // Room for a hash sign, six hex digits and the closing zero: red 255, green 128, blue 0 gives
    // #ff8000.
    char colour[8];
    snprintf(colour, sizeof colour, "#%02x%02x%02x", color.red, color.green, color.blue);
    const std::string markup =
        std::string("<span font=\"sans 12\" foreground=\"") + colour + "\">" + escaped(entry->text) + "</span>";
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    // Breaks between words where it can, and inside a word that is wider than the row, such as a
    // long path.
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_margin_start(label, 6);
    gtk_widget_set_margin_end(label, 6);
    gtk_widget_set_margin_top(label, 3);
    gtk_widget_set_margin_bottom(label, 3);
    gtk_container_add(GTK_CONTAINER(list), label);
  }
  // The labels just made stay hidden until they are shown.
  gtk_widget_show_all(list);
  // Changing a button's state emits toggled. Without the flag, onTabToggled would take this for a
  // choice and call showLists again from inside itself.
  updatingTabs = true;
  for (int32_t tab = 0; tab < DebugConsoleModel::TAB_COUNT; ++tab) {
    gtk_button_set_label(GTK_BUTTON(tabs[tab]), getTabLabel(tab).c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(tabs[tab]), tab == model.getSelectedTab());
  }
  updatingTabs = false;
}

void DebugConsoleWindow::selectTab(int32_t tab) {
  // The index is used on the tabs array below, so one out of range is ignored.
  if (tab < 0 || tab >= DebugConsoleModel::TAB_COUNT) return;
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(tabs[tab]))) {
    // Choosing the tab shown already still reloads it, as a click does.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(tabs[tab]), FALSE);
  }
  // For a tab that is not down this emits toggled with updatingTabs clear, so onTabToggled tells
  // the model and rebuilds the lists before the call returns.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(tabs[tab]), TRUE);
}

std::string DebugConsoleWindow::getTabLabel(int32_t tab) const {
  std::string label = DebugConsoleModel::getTabTitle(tab);
  const std::string badge = model.getBadge(tab);
  // A title Errors with the badge 3 reads "Errors (3)"; with an empty badge the title stands
  // alone.
  if (!badge.empty()) label += " (" + badge + ")";
  return label;
}

std::vector<std::string> DebugConsoleWindow::getRowTexts() const {
  std::vector<std::string> texts;
  GList* children = gtk_container_get_children(GTK_CONTAINER(list));
  for (GList* child = children; child != nullptr; child = child->next) {
    GtkWidget* row = GTK_WIDGET(child->data);
    // The list box wraps each label in a row of its own, so the label is the row's child, not the
    // list's.
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(row));
    if (label != nullptr && GTK_IS_LABEL(label)) texts.push_back(gtk_label_get_text(GTK_LABEL(label)));
  }
  g_list_free(children);
  return texts;
}

// The buttons are separate toggles that act as one group. With Console (1) down, a click on
// Warnings (2) first leaves both down; once the model has 2 selected, showLists releases Console,
// and that signal is dropped because updatingTabs is set.
void DebugConsoleWindow::onTabToggled(GtkToggleButton* button, gpointer self) {
  auto* console = static_cast<DebugConsoleWindow*>(self);
  if (console->updatingTabs) return;
  if (!gtk_toggle_button_get_active(button)) {
    // The shown tab stays down until another is chosen.
    if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "tab")) == console->model.getSelectedTab()) {
      // GTK has already released the button by now. The flag keeps pressing it again from counting
      // as a new choice.
      console->updatingTabs = true;
      gtk_toggle_button_set_active(button, TRUE);
      console->updatingTabs = false;
    }
    return;
  }
  const int32_t tab = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "tab"));
  const bool remind = console->model.selectTab(tab);
  console->showLists();
  // The lists are up to date by now whether or not a reminder is due. While one is open, no second
  // one is made.
  if (!remind || console->reminder != nullptr) return;
  // The texts are passed as arguments of a "%s" format, so a percent sign in them is shown as it
  // is. The dialog starts without buttons because the two added below carry the model's own answer
  // codes.
  console->reminder = gtk_message_dialog_new(GTK_WINDOW(console->window), GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                             DebugConsoleModel::REMINDER_TITLE);
  const std::string message = console->model.getWarningMessageForReminder();
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(console->reminder), "%s", message.c_str());
  gtk_dialog_add_button(GTK_DIALOG(console->reminder), DebugConsoleModel::REMINDER_OK,
                        DebugConsoleModel::REMINDER_ANSWER_OK);
  gtk_dialog_add_button(GTK_DIALOG(console->reminder), DebugConsoleModel::REMINDER_DO_NOT_REMIND,
                        DebugConsoleModel::REMINDER_ANSWER_DO_NOT_REMIND);
  g_signal_connect(console->reminder, "response", G_CALLBACK(onReminderResponse), console);
  gtk_widget_show_all(console->reminder);
}

void DebugConsoleWindow::onReminderResponse(GtkDialog* dialog, gint response, gpointer self) {
  auto* console = static_cast<DebugConsoleWindow*>(self);
  // Closing the dialog without a button also arrives here, with GTK's own negative response code,
  // and the model receives that too.
  console->model.answerReminder(response);
  // Cleared so that getReminder and the destructor do not see a destroyed dialog, and a later tab
  // choice can open a new one.
  console->reminder = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void DebugConsoleWindow::onActions(GtkButton* button, gpointer self) {
  auto* console = static_cast<DebugConsoleWindow*>(self);
  // The menu is made afresh for each click, so it shows the model's titles of that moment. Each
  // item carries its index in that list, which is what chooseAction receives.
  GtkWidget* menu = gtk_menu_new();
  const std::vector<std::string> titles = console->model.getActionTitles();
  for (size_t index = 0; index < titles.size(); ++index) {
    GtkWidget* item = gtk_menu_item_new_with_label(titles[index].c_str());
    g_object_set_data(G_OBJECT(item), "index", GSIZE_TO_POINTER(index));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer console) {
                       static_cast<DebugConsoleWindow*>(console)->model.chooseAction(
                           GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(chosen), "index")));
                     }),
                     console);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(button), nullptr);
  // GTK signals deactivate before it activates the chosen item, so destroying the menu right here
  // would lose the choice. The idle callback holds a reference, which keeps the menu's memory
  // valid even if the console is gone by then.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     // Destroyed once the chosen item has run (which may
                     // have closed the console and the menu with it).
                     g_idle_add(
                         [](gpointer widget) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(widget));
                           g_object_unref(widget);
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(shell));
                   }),
                   nullptr);
  gtk_menu_popup_at_widget(GTK_MENU(menu), GTK_WIDGET(button), GDK_GRAVITY_SOUTH_EAST, GDK_GRAVITY_NORTH_EAST,
                           nullptr);
}

bool GtkDebugConsole::open(DebugConsoleModel& model, const std::function<void()>& closeRequested) {
  // A second call keeps the window already open, with its first model and handler; the new
  // arguments are not used.
  if (window) return true;
  // Checked before any widget is made, because GTK cannot make windows without a display.
  if (gdk_display_get_default() == nullptr) return false;
  window.reset(new DebugConsoleWindow(model, closeRequested));
  return true;
}

void GtkDebugConsole::reload() {
  if (window) window->reload();
}

}  // namespace debug
}  // namespace tarvo
