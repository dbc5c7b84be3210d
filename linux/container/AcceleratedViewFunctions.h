// The functions through which the engine plug-in drives the embeddable
// view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "linux/container/WebViewEngine.h"
#include "linux/embed/MirethJSView.h"

namespace tarvo {
namespace container {

class ContainerHost;

// The view's name for the framework configuration file in the bundle
// folder: "mirethjs.cf" (ciphered, as mirethjs-cipher writes it).
constexpr const char* ACCELERATED_VIEW_CONFIGURATION = "mirethjs.cf";

// A widget view of width x height pixels whose application's bundle is the
// folder and whose data is kept under the application id. The framework
// configuration is the bundle's "mirethjs.cf" when there is one, else the
// built-in one. The first view of the process starts the framework once its
// widget is realised.
std::unique_ptr<mirethjs::MirethJSView> createAcceleratedView(int32_t width, int32_t height,
                                                              const std::string& bundleFolder,
                                                              const std::string& applicationId);
// Stops the view's page; nothing for null.
void stopAcceleratedView(mirethjs::MirethJSView* view);
// Gives the view the delegate (not owned) and the host's view settings
// (ContainerHost::getViewSettings).
void attachAcceleratedView(mirethjs::MirethJSView* view, mirethjs::MirethJSViewDelegate* delegate,
                           const ContainerHost& host);
// Loads the request's URL (at the next turn of the main loop).
void loadAcceleratedViewURL(mirethjs::MirethJSView* view, const SPURLRequest& request);
// Runs the script in the page the view shows; the handler (optional) hears
// the result's text or the error later on the main thread, an error when no
// page runs.
void evaluateInAcceleratedView(mirethjs::MirethJSView* view, const std::string& script,
                               const WebViewEngine::EvaluationHandler& handler);

}  // namespace container
}  // namespace tarvo
