// The host's module table: its windows (GTK, WebKit) are a module of their
// own, loaded when a run asks for a window.
#include <cstdio>

#include "HostWindow.h"
#include "tarvo/Class.h"

namespace {

struct HostModules {
  HostModules() { tarvo::Class::addModule(HostWindow::CLASS_NAME, MIRETHJS_WINDOW_MODULE); }
} modules;

}  // namespace

std::shared_ptr<HostWindow> newHostWindow() {
  try {
    return tarvo::Class::newTypedInstance<HostWindow>(HostWindow::CLASS_NAME);
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: no windows in this program: %s\n", e.what());
    return nullptr;
  }
}
