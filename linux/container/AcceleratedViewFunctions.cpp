/*
 * Connects a container to the engine's own view: one function builds the view from a bundle
 * folder, and the others stop it, attach it to a delegate, load an address or run a script in it.
 * Each function that takes a view accepts null and then has no view to act on, though a script's
 * handler still gets an error.
 */
#include "linux/container/AcceleratedViewFunctions.h"

#include <glib.h>

#include "linux/container/ContainerHost.h"
#include "linux/container/MainQueue.h"
#include "linux/embed/LinuxMirethJSView.h"
#include "linux/framework/PlatformAccess.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace container {

std::unique_ptr<mirethjs::MirethJSView> createAcceleratedView(int32_t width, int32_t height,
                                                              const std::string& bundleFolder,
                                                              const std::string& applicationId) {
  mirethjs::MirethJSView::Options options;
  options.application.bundlePath = bundleFolder;
  options.application.applicationId = applicationId;
  if (!bundleFolder.empty()) {
    gchar* path = g_build_filename(bundleFolder.c_str(), ACCELERATED_VIEW_CONFIGURATION, nullptr);
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    // On success contents belongs to this code and is freed after the copy; on failure error does.
    // The explicit length keeps any zero bytes in the file.
    if (g_file_get_contents(path, &contents, &length, &error)) {
      options.configuration = Data::New(std::string(contents, length));
      g_free(contents);
    } else {
      // A bundle without the configuration file is normal and passes silently; other failures are
      // logged. Either way the view is still made, with options.configuration left unset.
      if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
        VREK_LOG_WARNING("'%s' cannot be read (%s); the built-in configuration is used", path, error->message);
      }
      g_error_free(error);
    }
    g_free(path);
  }
  return std::unique_ptr<mirethjs::MirethJSView>(new mirethjs::MirethJSView(width, height, options));
}

void stopAcceleratedView(mirethjs::MirethJSView* view) {
  if (view) view->stopLoading();
}

void attachAcceleratedView(mirethjs::MirethJSView* view, mirethjs::MirethJSViewDelegate* delegate,
                           const ContainerHost& host) {
  if (!view) return;
  view->setDelegate(delegate);
  view->setSettings(host.getViewSettings());
}

void loadAcceleratedViewURL(mirethjs::MirethJSView* view, const SPURLRequest& request) {
  if (view && request) view->loadUrl(request->url);
}

void evaluateInAcceleratedView(mirethjs::MirethJSView* view, const std::string& script,
                               const WebViewEngine::EvaluationHandler& handler) {
  mirethjs::LinuxMirethJSView* launcher = view ? mirethjs::MirethJSView::getLauncher() : nullptr;
  // The runtime is reached through the shared launcher, not the view, so the view must be attached
  // before its page can be the one asked.
  const js::SPJavaScriptService runtime =
      launcher && view->isAttached() ? launcher->getActiveRuntime() : js::SPJavaScriptService();
  if (!runtime) {
    if (handler) {
      // The error is posted to the main queue, not delivered from inside this call. The handler is
      // captured by copy because the reference may no longer be valid when it runs.
      MainQueue::post([handler]() { handler(std::string(), Error::New("No page runs in the engine's view.")); });
    }
    return;
  }
  const js::JavaScriptService::EvaluationCallback callback =
      handler ? js::JavaScriptService::EvaluationCallback(handler) : js::JavaScriptService::EvaluationCallback();
  framework::runInGLContext([&]() { runtime->evaluateJavaScriptAsync(script, callback); });
}

}  // namespace container
}  // namespace tarvo
