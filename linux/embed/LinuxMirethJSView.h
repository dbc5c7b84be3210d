// The launcher of the Linux platform: the portable launcher, relaying page
// loads, exits and reloads to the views that embed it.
//
// Registered as the instantiable class "tarvo::mirethjs::LinuxMirethJSView";
// the framework configuration names it. The most recently created launcher
// is the process's (getInstance), through which the views reach it; it is
// cleared when that launcher goes.
//
// - Page loads of either runtime go to every registered view, in
//   registration order, with the runtime's name.
// - exitCallback (the debug console's "Exit") and the application's finish
//   (a page that asked to finish) tell every view that the game exited.
//   With a debug service, "Exit" first clears and closes its console, and
//   the views hear of the exit on a later turn of the main loop once it has
//   closed (about a second later when no console was open).
// - reload first asks the most recently registered view; a refusal leaves
//   the page as it is and only clears and closes the debug console.
//   Without a view, or before the first load, it does nothing.
//
// Views are not owned: a view removes itself before it goes. Main thread
// only.
#pragma once

#include <vector>

#include "linux/embed/MirethJSViewProtocol.h"
#include "tarvo/mirethjs/MultiplatformMirethJSView.h"

namespace tarvo {
namespace mirethjs {

class LinuxMirethJSView : public MultiplatformMirethJSView {
 public:
  // Registered as "tarvo::mirethjs::LinuxMirethJSView" (instantiable).
  static SPClass classObject;

  LinuxMirethJSView();
  ~LinuxMirethJSView() override;

  // Process-wide registry: the process's launcher, null while there is
  // none. The framework makes it by class name from its configuration, for
  // the process's one application, so views cannot be handed it.
  static LinuxMirethJSView* getInstance();

  SPClass getClass() const override;

  void exitCallback() override;
  void reload() override;
  void applicationFinished(const framework::ApplicationEvent& event) override;

  void onLoadFinished(const js::SPJavaScriptService& service) override;
  void onLoadFailed(const js::SPJavaScriptService& service, const SPError& error) override;

  // Ignores null; no duplicates.
  void addPlatformView(MirethJSViewProtocol* view);
  // Removes the first occurrence, keeping the order of the others.
  void removePlatformView(MirethJSViewProtocol* view);
  const std::vector<MirethJSViewProtocol*>& getPlatformViews() const { return platformViews; }

 private:
  void notifyExit();

  std::vector<MirethJSViewProtocol*> platformViews;
};

typedef std::shared_ptr<LinuxMirethJSView> SPLinuxMirethJSView;

}  // namespace mirethjs
}  // namespace tarvo
