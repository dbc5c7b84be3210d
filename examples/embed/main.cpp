// An application of its own that embeds a game: a GTK window with the game's
// view and, beside it, a button that pauses and resumes the game.
//
//   mirethjs-embed-example [folder | page.html]
//
// Without an argument it plays the demo page (examples/demo). The game's
// storages are kept under the id "embed-example". The window closes when
// the game exits (a page that asks to finish) or when the user closes it.
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "linux/embed/MirethJSView.h"
#include "linux/window/LinuxWindow.h"
#include "tarvo/Log.h"

namespace {

// The runtime's warnings and errors on standard error, set before the
// libraries' static initialisers log anything (an executable's
// pre-initialisation functions run before those of the libraries it loads).
void quietLog(int, char**, char**) {
  tarvo::Log::setOutput(stderr, "embed-example");
  tarvo::Log::holdLevel(VREK_LOG_LEVEL_WARNING);
}

__attribute__((section(".preinit_array"), used)) void (*const setUpFirst)(int, char**, char**) = &quietLog;

using tarvo::mirethjs::MirethJSView;

// What the view tells the application: written to standard error; the
// game's exit closes the window.
class ExampleDelegate : public tarvo::mirethjs::MirethJSViewDelegate {
 public:
  explicit ExampleDelegate(GtkWidget* window) : window(window) {}
  void mirethJSViewDidStartLoad(MirethJSView&) override { fprintf(stderr, "embed-example: the game is loading\n"); }
  void mirethJSViewDidFinishLoad(MirethJSView&, const std::string& runtime) override {
    fprintf(stderr, "embed-example: the game runs (%s)\n", runtime.c_str());
  }
  void mirethJSViewDidFailLoad(MirethJSView&, const GError* error, const std::string&) override {
    fprintf(stderr, "embed-example: the game did not load: %s\n", error->message);
  }
  void mirethJSViewDidExit(MirethJSView&) override {
    fprintf(stderr, "embed-example: the game exited\n");
    gtk_widget_destroy(window);
  }

 private:
  GtkWidget* window;
};

struct PauseButton {
  MirethJSView* view;
  bool paused = false;
};

void onPauseClicked(GtkButton* button, gpointer data) {
  PauseButton* state = static_cast<PauseButton*>(data);
  state->paused = !state->paused;
  if (state->paused) {
    state->view->pause();
  } else {
    state->view->resume();
  }
  gtk_button_set_label(button, state->paused ? "Resume" : "Pause");
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* current = get_current_dir_name();
  const std::string result = current != nullptr ? std::string(current) + "/" + path : path;
  free(current);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!tarvo::window::LinuxWindow::openDisplay(error)) {
    fprintf(stderr, "embed-example: %s\n", error.c_str());
    return 1;
  }
  std::string page = absolute(argc > 1 ? argv[1] : MIRETHJS_EXAMPLE_PAGE);
  while (page.size() > 1 && page.back() == '/') page.pop_back();
  struct stat entry = {};
  if (stat(page.c_str(), &entry) != 0) {
    fprintf(stderr, "embed-example: cannot find '%s'\n", page.c_str());
    return 1;
  }
  // The page's folder is the game's bundle.
  MirethJSView::Options options;
  options.application.applicationId = "embed-example";
  options.application.bundlePath = S_ISDIR(entry.st_mode) ? page : page.substr(0, page.find_last_of('/'));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "MirethJS embedding example");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_container_add(GTK_CONTAINER(window), box);

  int status = 0;
  {
    MirethJSView view(480, 320, options);
    ExampleDelegate delegate(window);
    view.setDelegate(&delegate);
    gtk_widget_set_size_request(view.getWidget(), 480, 320);
    gtk_box_pack_start(GTK_BOX(box), view.getWidget(), TRUE, TRUE, 0);
    PauseButton pause{&view};
    GtkWidget* button = gtk_button_new_with_label("Pause");
    g_signal_connect(button, "clicked", G_CALLBACK(onPauseClicked), &pause);
    gtk_widget_set_valign(button, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_widget_show_all(window);

    view.loadUrl("file://" + page);
    gtk_main();
    view.setDelegate(nullptr);
    try {
      MirethJSView::endApplication();
    } catch (const std::exception& e) {
      fprintf(stderr, "embed-example: the game's data could not be saved: %s\n", e.what());
      status = 1;
    }
  }
  return status;
}
