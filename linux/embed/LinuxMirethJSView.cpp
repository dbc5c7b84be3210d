/*
 * Passes the runtime's exit, reload and load results on to the views that embed it, held as plain
 * pointers in platformViews. Exit, load success and load failure go to every view still listed
 * when its turn comes, whereas a reload is put only to the view at the back of the list, which can
 * refuse it. Views are not owned here, so each must be removed before it is destroyed.
 */
#include "linux/embed/LinuxMirethJSView.h"

#include <glib.h>

#include <algorithm>

#include "tarvo/Log.h"

namespace tarvo {
namespace mirethjs {

namespace {

// The process's launcher (getInstance): the newest live one, which the
// views reach without holding it. Main thread only.
LinuxMirethJSView* instance = nullptr;

}  // namespace

LinuxMirethJSView::LinuxMirethJSView() { instance = this; }

LinuxMirethJSView::~LinuxMirethJSView() {
  // Only the current instance clears the pointer: if a second launcher has replaced this one,
  // destroying the first leaves the second reachable.
  if (instance == this) instance = nullptr;
}

LinuxMirethJSView* LinuxMirethJSView::getInstance() { return instance; }

SPClass LinuxMirethJSView::getClass() const { return classObject; }

void LinuxMirethJSView::notifyExit() {
  // A copy: a view may leave the list from its delegate.
  const std::vector<MirethJSViewProtocol*> views = platformViews;
  for (MirethJSViewProtocol* view : views) {
    // The copy may hold a view that an earlier delegate removed and destroyed, so its pointer is
    // only compared until the live list confirms it. Views added during the loop are not told.
    if (std::find(platformViews.begin(), platformViews.end(), view) != platformViews.end()) view->notifyOnExit();
  }
}

void LinuxMirethJSView::exitCallback() {
  const debug::SPDebugService& debugService = getDebugService();
  if (!debugService) {
    notifyExit();
    return;
  }
  // The views hear of the exit once the console has closed, on a later turn
  // of the main loop; a launcher gone by then tells nobody.
  const std::weak_ptr<LinuxMirethJSView> weak = getSPThis<LinuxMirethJSView>();
  debugService->clear();
  debugService->dismissConsole(false, [weak]() {
    // dismissConsole may run its completion at once, inside exitCallback; the idle source puts the
    // notification off until that call has unwound.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          // The locked pointer keeps the launcher alive until notifyExit returns, even if a
          // delegate drops the last other reference.
          if (const std::shared_ptr<LinuxMirethJSView> self = static_cast<std::weak_ptr<LinuxMirethJSView>*>(data)->lock()) {
            self->notifyExit();
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<LinuxMirethJSView>(weak),
        [](gpointer data) { delete static_cast<std::weak_ptr<LinuxMirethJSView>*>(data); });
  });
}

void LinuxMirethJSView::applicationFinished(const framework::ApplicationEvent&) { notifyExit(); }

void LinuxMirethJSView::reload() {
  if (!hasLoaded()) {
    VREK_LOG_INFO("Nothing to reload: no page was loaded yet");
    return;
  }
  if (platformViews.empty()) {
    VREK_LOG_INFO("No view embeds the runtime: nothing is reloaded");
    return;
  }
  // A refusal stops here, before the base's reload: the collected messages are cleared and the
  // console is closed, with an empty action because nothing follows.
  if (!platformViews.back()->notifyOnReload()) {
    VREK_LOG_INFO("The view's delegate refused the reload");
    if (const debug::SPDebugService& debugService = getDebugService()) {
      debugService->clear();
      debugService->dismissConsole(true, debug::DebugService::Action());
    }
    return;
  }
  MultiplatformMirethJSView::reload();
}

void LinuxMirethJSView::onLoadFinished(const js::SPJavaScriptService& service) {
  const std::string name = runtimeName(service);
  const std::vector<MirethJSViewProtocol*> views = platformViews;
  for (MirethJSViewProtocol* view : views) {
    if (std::find(platformViews.begin(), platformViews.end(), view) != platformViews.end()) {
      view->notifyOnLoadFinished(name);
    }
  }
}

void LinuxMirethJSView::onLoadFailed(const js::SPJavaScriptService& service, const SPError& error) {
  const std::string name = runtimeName(service);
  // A failure without an error object still reaches the views, with an empty message.
  const std::string message = error ? error->getMessage() : std::string();
  const std::vector<MirethJSViewProtocol*> views = platformViews;
  for (MirethJSViewProtocol* view : views) {
    if (std::find(platformViews.begin(), platformViews.end(), view) != platformViews.end()) {
      view->notifyOnLoadFailed(message, name);
    }
  }
}

void LinuxMirethJSView::addPlatformView(MirethJSViewProtocol* view) {
  if (view == nullptr) return;
  // Adding a listed view again does not move it: after A, B, A the list is A, B, and reload still
  // asks B.
  if (std::find(platformViews.begin(), platformViews.end(), view) == platformViews.end()) {
    platformViews.push_back(view);
  }
}

void LinuxMirethJSView::removePlatformView(MirethJSViewProtocol* view) {
  const auto it = std::find(platformViews.begin(), platformViews.end(), view);
  // Removing the back view hands the reload question to the one before it; an unknown view changes
  // nothing.
  if (it != platformViews.end()) platformViews.erase(it);
}

}  // namespace mirethjs
}  // namespace tarvo
