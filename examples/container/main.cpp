// A container app: a GTK window whose content is the container host. The
// host reads its configuration (www/container.json), makes the engine
// plug-in, which runs the start page in the accelerated runtime, and the
// page calls the app's own plug-in, Greeter, through the container bridge; the
// splash plug-in covers the window for the first second.
//
//   mirethjs-container-example [container.json] [--quit-when-shown]
//
// Without an argument it runs the example's own configuration. Greeter's
// "greet" answers "Hello, <name>!" from a worker thread; "shown" prints what
// the page shows. --quit-when-shown closes the window once the page has
// shown the greeting (status 0), which is how the tests run it.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "linux/container/BrivaneEngine.h"
#include "linux/container/ContainerHost.h"
#include "linux/container/PluginRegistry.h"
#include "linux/embed/MirethJSView.h"
#include "linux/window/LinuxWindow.h"
#include "tarvo/Log.h"

namespace {

// The runtime's warnings and errors on standard error, set before the
// libraries' static initialisers log anything.
void quietLog(int, char**, char**) {
  tarvo::Log::setOutput(stderr, "container-example");
  tarvo::Log::holdLevel(VREK_LOG_LEVEL_WARNING);
}

__attribute__((section(".preinit_array"), used)) void (*const setUpFirst)(int, char**, char**) = &quietLog;

using tarvo::container::ContainerCommand;
using tarvo::container::PluginResult;

bool quitWhenShown = false;

// The app's plug-in. Its answers come from a worker thread, as a plug-in
// that waits for a device or the network would send them.
class Greeter : public tarvo::container::ContainerPlugin {
 public:
  Greeter() {
    registerCommand("greet", [this](const ContainerCommand& command) {
      const tarvo::container::SPCommandDelegate delegate = getCommandDelegate();
      const std::string id = command.getCallbackId();
      const std::string name = command.getStringArgument(0, "stranger");
      workers.emplace_back([delegate, id, name] {
        delegate->sendPluginResult(PluginResult::okString("Hello, " + name + "!"), id);
      });
    });
    registerCommand("shown", [](const ContainerCommand& command) {
      printf("container-example: the page shows: %s\n", command.getStringArgument(0, "").c_str());
      fflush(stdout);
      if (quitWhenShown) gtk_main_quit();
    });
  }
  ~Greeter() override {
    for (std::thread& worker : workers) worker.join();
  }

 private:
  std::vector<std::thread> workers;
};

}  // namespace

int main(int argc, char** argv) {
  std::string configurationPath = MIRETHJS_CONTAINER_EXAMPLE_CONFIGURATION;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quit-when-shown") == 0) {
      quitWhenShown = true;
    } else if (argv[i][0] == '-') {
      fprintf(stderr, "usage: mirethjs-container-example [container.json] [--quit-when-shown]\n");
      return 2;
    } else {
      configurationPath = argv[i];
    }
  }
  std::string error;
  if (!tarvo::window::LinuxWindow::openDisplay(error)) {
    fprintf(stderr, "container-example: %s\n", error.c_str());
    return 1;
  }
  tarvo::container::PluginRegistry::registerPlugin("ExampleGreeter", [] { return std::make_shared<Greeter>(); });
  // The page loads once the window is on screen.
  tarvo::container::BrivaneEngine::enableLoadOnDidAppear();

  int status = 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "MirethJS container example");
  const gulong destroyed = g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  try {
    const tarvo::container::ContainerConfiguration configuration =
        tarvo::container::ContainerConfiguration::load(configurationPath);
    tarvo::container::ContainerHost host(configuration, 480, 320);
    gtk_container_add(GTK_CONTAINER(window), host.getWidget());
    host.start();
    gtk_widget_show_all(window);
    gtk_main();
  } catch (const std::exception& e) {
    fprintf(stderr, "container-example: %s\n", e.what());
    status = 1;
  }
  g_signal_handler_disconnect(window, destroyed);
  gtk_widget_destroy(window);
  try {
    tarvo::mirethjs::MirethJSView::endApplication();
  } catch (const std::exception& e) {
    fprintf(stderr, "container-example: the app's data could not be saved: %s\n", e.what());
    status = 1;
  }
  return status;
}
