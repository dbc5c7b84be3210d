#include "linux/webview/LinuxWebView.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "linux/framework/LinuxApplication.h"
#include "linux/framework/NestedWait.h"
#include "linux/window/LinuxWindow.h"
#include "tarvo/Class.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/util/ScreenCapturer.h"

namespace tarvo {
namespace gui {

namespace {

// Pages waiting inside a bridge call, in every web view of the process
// (they may share a web process).
int bridgeDepth = 0;
// Remote inspection asked for, and whether WebKit has started (it reads
// the inspector's address once, when its first view is made). Process-wide,
// as WebKit's start.
bool remoteDebugRequested = false;
int32_t remoteDebugPort = 0;
bool webKitStarted = false;
// Process-wide settings of every view made afterwards: the page console on
// standard output, and whether a view may open the display at all.
bool consoleToStandardOutput = false;

// Every web view of the process, for the screen capture.
std::set<LinuxWebView*>& liveViews() {
  static std::set<LinuxWebView*> views;
  return views;
}

// The result text of a finished evaluation: empty for undefined and null.
void finishEvaluation(GObject* source, GAsyncResult* result, std::string& text, SPError& error) {
  GError* failure = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failure);
  if (value == nullptr) {
    error = Error::New(failure != nullptr ? failure->message : "The script could not be evaluated",
                       failure != nullptr ? failure->code : 0);
    if (failure != nullptr) g_error_free(failure);
    return;
  }
  if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
    char* string = jsc_value_to_string(value);
    if (string != nullptr) text = string;
    g_free(string);
  }
  g_object_unref(value);
}

// Runs what was called from WebKit's signals, which no exception may
// cross: a failure is logged.
void guarded(const char* what, const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR_TAG("JS", "%s failed: %s", what, e.what());
  } catch (...) {
    VREK_LOG_ERROR_TAG("JS", "%s failed", what);
  }
}

struct Evaluation {
  WebView::EvaluationCallback done;
  // Internal waits are answered at once, the callers' after any wait.
  bool immediate = false;
};

void onEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
  std::string text;
  SPError error;
  finishEvaluation(source, result, text, error);
  if (!evaluation->done) {
    if (error) VREK_LOG_WARNING_TAG("JS", "A script in the web view failed: %s", error->getMessage().c_str());
    return;
  }
  if (evaluation->immediate) {
    evaluation->done(text, error);
    return;
  }
  const WebView::EvaluationCallback done = evaluation->done;
  framework::NestedWait::defer(
      [done, text, error] { guarded("A script's result callback", [&] { done(text, error); }); });
}

}  // namespace

struct LinuxWebView::Signals {
  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    LinuxWebView* self = static_cast<LinuxWebView*>(data);
    const SPWebView keep = self->getSPThis<WebView>();
    if (event == WEBKIT_LOAD_STARTED) {
      self->loadFailed = false;
      guarded("The page's start", [self] { self->notifyPageStarted(); });
    } else if (event == WEBKIT_LOAD_FINISHED && !self->loadFailed) {
      guarded("The page's end of loading", [self] { self->notifyPageFinished(); });
    }
  }

  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    LinuxWebView* self = static_cast<LinuxWebView*>(data);
    const SPWebView keep = self->getSPThis<WebView>();
    self->loadFailed = true;
    // A cancelled load (a new load, stopLoading) is no failure.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    // A refused navigation stops its own load; it was reported already.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
      return FALSE;
    }
    VREK_LOG_WARNING_TAG("JS", "The web view could not load '%s': %s", uri != nullptr ? uri : "",
                         error != nullptr ? error->message : "");
    const SPError failure = Error::New(error != nullptr ? error->message : "The page could not be loaded",
                                       error != nullptr ? error->code : 0);
    guarded("The page's failure", [self, failure] { self->notifyPageFailed(failure); });
    return FALSE;
  }

  static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;
    const char* message = webkit_script_dialog_get_message(dialog);
    if (message == nullptr || !isBridgeMessage(message)) return FALSE;
    LinuxWebView* self = static_cast<LinuxWebView*>(data);
    const SPWebView keep = self->getSPThis<WebView>();
    std::string reply;
    if (self->isAllowedURL(self->getURL())) {
      ++bridgeDepth;
      ++self->bridgeCalls;
      guarded("A bridge call", [&] { reply = self->processMessage(message); });
      --self->bridgeCalls;
      --bridgeDepth;
    } else {
      VREK_LOG_WARNING_TAG("JS", "A bridge message of a page that is not allowed ('%s') was ignored",
                           self->getURL().c_str());
    }
    webkit_script_dialog_prompt_set_text(dialog, reply.c_str());
    return TRUE;
  }

  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    LinuxWebView* self = static_cast<LinuxWebView*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = target != nullptr ? target : "";
    if (uri == "about:blank" || uri == self->requestedURL || self->isAllowedURL(uri)) return FALSE;
    VREK_LOG_WARNING_TAG("JS", "The web view refused to go to '%s': its origin is not allowed", uri.c_str());
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void realized(GtkWidget* widget, gpointer) {
    // The GL view has a native window of its own; the web view needs one
    // too to be drawn above it.
    if (GdkWindow* window = gtk_widget_get_window(widget)) {
      gdk_window_ensure_native(window);
      gdk_window_raise(window);
    }
  }
};

LinuxWebView::LinuxWebView(bool) : host(LinuxWebViewHost::getDefault()) {
  host->views.insert(this);
  liveViews().insert(this);
}

LinuxWebView::~LinuxWebView() {
  liveViews().erase(this);
  host->views.erase(this);
  end();
}

void LinuxWebView::setHostOverlay(GtkWidget* overlay) { LinuxWebViewHost::getDefault()->setOverlay(overlay); }

GtkWidget* LinuxWebView::getHostOverlay() { return LinuxWebViewHost::getDefault()->getOverlay(); }

void LinuxWebView::setHost(const SPWebViewHost& newHost) {
  SPLinuxWebViewHost target = std::dynamic_pointer_cast<LinuxWebViewHost>(newHost);
  if (!target) target = LinuxWebViewHost::getDefault();
  if (target == host) return;
  host->views.erase(this);
  host = target;
  host->views.insert(this);
  placeWidget();
}

void LinuxWebView::setConsoleToStandardOutput(bool enabled) { consoleToStandardOutput = enabled; }

bool LinuxWebView::isWaitingInBridgeCall() { return bridgeDepth > 0; }

bool LinuxWebView::openDisplay(std::string& error) {
  if (!WebView::isDisplayAllowed()) {
    error = "the program shows nothing on a display";
    return false;
  }
  return window::LinuxWindow::openDisplay(error);
}

GtkWidget* LinuxWebView::getWidget() const { return view != nullptr ? GTK_WIDGET(view) : nullptr; }

// Nothing until the first load: a web view that never loads a page (a
// runtime kept for a page that may ask for it) needs no display and starts
// no part of WebKit.
void LinuxWebView::init() {}

namespace {

// The page's console on standard output. WebKit's own console lines go to
// the web process's standard error, so the top frame's console methods are
// wrapped (each still does what it did) to post their text to the view,
// which writes one line "CONSOLE <LEVEL> <text>" for each.
const char* const CONSOLE_HANDLER = "mirethjsConsole";
const char* const CONSOLE_SCRIPT =
    "(function () {"
    " var post = window.webkit && window.webkit.messageHandlers &&"
    " window.webkit.messageHandlers.mirethjsConsole;"
    " if (!post || !window.console) return;"
    " ['log', 'info', 'debug', 'warn', 'error'].forEach(function (level) {"
    "  var original = console[level];"
    "  console[level] = function () {"
    "   var parts = [];"
    "   for (var i = 0; i < arguments.length; i++) {"
    "    try { parts.push(String(arguments[i])); } catch (e) { parts.push('[object]'); }"
    "   }"
    "   try { post.postMessage(level.toUpperCase() + ' ' + parts.join(' ')); } catch (e) {}"
    "   if (original) return original.apply(console, arguments);"
    "  };"
    " });"
    "})();";

void writeConsoleLine(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  fprintf(stdout, "CONSOLE %s\n", text);
  fflush(stdout);
  g_free(text);
}

void forwardConsole(WebKitWebView* view) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (!webkit_user_content_manager_register_script_message_handler(content, CONSOLE_HANDLER)) return;
  g_signal_connect(content, "script-message-received::mirethjsConsole", G_CALLBACK(&writeConsoleLine), nullptr);
  WebKitUserScript* script =
      webkit_user_script_new(CONSOLE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// WebKit reads the inspection settings once, when it starts.
void startWebKit() {
  if (webKitStarted) return;
  // Inspection listens only when asked for, and only on loopback.
  unsetenv("WEBKIT_INSPECTOR_SERVER");
  unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  if (remoteDebugRequested) {
    const std::string address = "127.0.0.1:" + std::to_string(remoteDebugPort);
    setenv("WEBKIT_INSPECTOR_HTTP_SERVER", address.c_str(), 1);
  }
  webKitStarted = true;
}

}  // namespace

// WebKit sets up the JavaScript engine it shares with the accelerated
// runtime when it starts (its main thread and its run loop on the default
// main context); once the runtime has made a context of its own first,
// WebKit's pages never load. Making its context class starts it, and starts
// no process; remote inspection is then what was asked for until that
// moment. WebKit's check for its DMA-BUF renderer opens and then terminates
// the default EGL display, which is also the display of the runtime's
// OpenGL ES context: in such a process the web view draws with its other
// renderer (unless the environment says otherwise). Without a display (or
// where the program shows nothing on one) there is nothing to start.
bool LinuxWebView::startEngine() {
  std::string error;
  if (!WebView::isDisplayAllowed() || !window::LinuxWindow::openDisplay(error)) return false;
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  startWebKit();
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_CONTEXT));
  return true;
}

// WebKit's view is made by the load that needs it (every load makes a
// fresh one), so that what is set before the first load (remote
// inspection) is in place when WebKit starts.
void LinuxWebView::createView() {
  if (view != nullptr) return;
  if (!openDisplay(displayError)) return;
  displayError.clear();
  startWebKit();
  view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_object_ref_sink(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, remoteDebugRequested);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  if (consoleToStandardOutput) forwardConsole(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Signals::loadChanged), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(&Signals::loadFailed), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(&Signals::scriptDialog), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&Signals::decidePolicy), this);
  g_signal_connect(view, "realize", G_CALLBACK(&Signals::realized), this);
  offscreen = gtk_offscreen_window_new();
  g_object_ref_sink(offscreen);
  gtk_widget_show(GTK_WIDGET(view));
  placeWidget();
  gtk_widget_show(offscreen);
  injectJSObjectBindings();
}

void LinuxWebView::end() {
  if (view == nullptr) return;
  hideActivityIndicator();
  g_signal_handlers_disconnect_by_data(view, this);
  webkit_web_view_stop_loading(view);
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view))) {
    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view));
  }
  placedIn = nullptr;
  struct Ended {
    WebKitWebView* view;
    GtkWidget* offscreen;
  };
  Ended* ended = new Ended{view, offscreen};
  view = nullptr;
  offscreen = nullptr;
  const auto destroy = [](gpointer data) {
    Ended* done = static_cast<Ended*>(data);
    gtk_widget_destroy(GTK_WIDGET(done->view));
    g_object_unref(done->view);
    gtk_widget_destroy(done->offscreen);
    g_object_unref(done->offscreen);
    delete done;
  };
  if (bridgeDepth > 0) {
    // A page waits inside a bridge call, maybe this view's own page (its
    // call loads another page, say): WebKit still answers that call on
    // the view once the call returns, so the view goes at the next turn.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer) { return G_SOURCE_REMOVE; }, ended, destroy);
    return;
  }
  destroy(ended);
}

// Puts the view where it belongs: in its host's overlay while shown and
// there is one, else in its offscreen window.
void LinuxWebView::placeWidget() {
  if (view == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(view);
  GtkWidget* overlay = host->getOverlay();
  GtkWidget* target = visible && overlay != nullptr ? overlay : offscreen;
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent != target) {
    if (parent != nullptr) gtk_container_remove(GTK_CONTAINER(parent), widget);
    if (target == overlay) {
      gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widget);
      if (!visualOptions || !visualOptions->onTop) gtk_overlay_reorder_overlay(GTK_OVERLAY(overlay), widget, 0);
      placedIn = overlay;
    } else {
      gtk_container_add(GTK_CONTAINER(offscreen), widget);
      placedIn = nullptr;
    }
  }
  applyFrame();
  gtk_widget_show(widget);
}

void LinuxWebView::applyFrame() {
  if (view == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(view);
  if (placedIn == nullptr) {
    // Offscreen: the frame's size, or the host's.
    int width = static_cast<int>(frame.width);
    int height = static_cast<int>(frame.height);
    if (fullScreen || width <= 0 || height <= 0) {
      GtkWidget* overlay = host->getOverlay();
      width = overlay != nullptr ? std::max(1, gtk_widget_get_allocated_width(overlay)) : 800;
      height = overlay != nullptr ? std::max(1, gtk_widget_get_allocated_height(overlay)) : 600;
    }
    gtk_widget_set_size_request(widget, width, height);
    return;
  }
  if (fullScreen) {
    gtk_widget_set_halign(widget, GTK_ALIGN_FILL);
    gtk_widget_set_valign(widget, GTK_ALIGN_FILL);
    gtk_widget_set_margin_start(widget, 0);
    gtk_widget_set_margin_top(widget, 0);
    gtk_widget_set_size_request(widget, -1, -1);
  } else {
    gtk_widget_set_halign(widget, GTK_ALIGN_START);
    gtk_widget_set_valign(widget, GTK_ALIGN_START);
    gtk_widget_set_margin_start(widget, static_cast<int>(frame.x));
    gtk_widget_set_margin_top(widget, static_cast<int>(frame.y));
    gtk_widget_set_size_request(widget, std::max(1, static_cast<int>(frame.width)),
                                std::max(1, static_cast<int>(frame.height)));
  }
}

void LinuxWebView::loadURL(const std::string& url) {
  VREK_LOG_INFO_TAG("JS", "loadURL: %s", url.c_str());
  // Every load gets a fresh view, with the frame and visibility kept.
  end();
  createView();
  std::string address;
  for (char c : url) {
    if (c == ' ') {
      address += "%20";
    } else {
      address += c;
    }
  }
  if (view == nullptr) {
    // No display: the load fails, reported at a later turn of the loop.
    const std::string reason = "The web view cannot load '" + url + "': there is no display (" + displayError + ")";
    const std::weak_ptr<LinuxWebView> self = getSPThis<LinuxWebView>();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
          auto* pending = static_cast<std::pair<std::weak_ptr<LinuxWebView>, std::string>*>(data);
          if (std::shared_ptr<LinuxWebView> owner = pending->first.lock()) {
            owner->notifyPageFailed(Error::New(pending->second));
          }
          return G_SOURCE_REMOVE;
        },
        new std::pair<std::weak_ptr<LinuxWebView>, std::string>(self, reason),
        [](gpointer data) { delete static_cast<std::pair<std::weak_ptr<LinuxWebView>, std::string>*>(data); });
    return;
  }
  requestedURL = address;
  webkit_web_view_load_uri(view, address.c_str());
}

void LinuxWebView::loadURL(const std::string& path, io::FileSystem::StorageType storageType) {
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFileSystem()) {
    VREK_LOG_ERROR_TAG("JS", "loadURL: no file system to find '%s' in", path.c_str());
    return;
  }
  const std::string absolute = application->getFileSystem()->getAbsolutePath(storageType, path);
  // The file address, with every character a path may hold escaped.
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
  loadURL(uri != nullptr ? std::string(uri) : "file://" + absolute);
  g_free(uri);
}

void LinuxWebView::stopLoading() {
  if (view != nullptr) webkit_web_view_stop_loading(view);
}

std::string LinuxWebView::getURL() {
  const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  return uri != nullptr ? uri : "";
}

void LinuxWebView::show() {
  visible = true;
  placeWidget();
}

void LinuxWebView::hide() {
  visible = false;
  placeWidget();
}

void LinuxWebView::setFullScreenFrame() {
  fullScreen = true;
  applyFrame();
}

void LinuxWebView::setFrame(const Rect& newFrame) {
  frame = newFrame;
  fullScreen = false;
  applyFrame();
}

Rect LinuxWebView::getFrame() {
  if (!fullScreen) return frame;
  GtkWidget* around = placedIn != nullptr ? placedIn : host->getOverlay();
  if (around != nullptr) {
    return Rect(0, 0, static_cast<float>(gtk_widget_get_allocated_width(around)),
                static_cast<float>(gtk_widget_get_allocated_height(around)));
  }
  return view != nullptr ? Rect(0, 0, static_cast<float>(gtk_widget_get_allocated_width(GTK_WIDGET(view))),
                                static_cast<float>(gtk_widget_get_allocated_height(GTK_WIDGET(view))))
                         : Rect();
}

void LinuxWebView::evaluate(const std::string& script, const EvaluationCallback& done) {
  Evaluation* evaluation = new Evaluation{done, false};
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, &onEvaluated, evaluation);
}

void LinuxWebView::evaluateJavaScript(const std::string& script) {
  // The result is not wanted: the script's own value (a function, say) is
  // not one WebKit could hand back, which it would report as a failure.
  if (view != nullptr) evaluate(script + "\n;undefined;", EvaluationCallback());
}

void LinuxWebView::evaluateJavaScriptAsync(const std::string& script, const EvaluationCallback& callback) {
  if (view == nullptr) return;
  evaluate(script, callback);
}

std::string LinuxWebView::evaluateJavaScriptAndGetResult(const std::string& script) {
  if (view == nullptr) return std::string();
  if (bridgeDepth > 0) {
    VREK_LOG_ERROR_TAG("JS",
                       "evaluateJavaScriptAndGetResult: a page is waiting inside a native call; no script can run "
                       "in it and answer before that call returns");
    return std::string();
  }
  struct Wait {
    bool done = false;
    std::string text;
    SPError error;
    GMainLoop* loop = nullptr;
  };
  const std::shared_ptr<Wait> wait = std::make_shared<Wait>();
  framework::NestedWait hold;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  wait->loop = loop;
  Evaluation* evaluation = new Evaluation{[wait](const std::string& text, const SPError& error) {
                                            wait->done = true;
                                            wait->text = text;
                                            wait->error = error;
                                            if (wait->loop != nullptr) g_main_loop_quit(wait->loop);
                                          },
                                          true};
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, &onEvaluated, evaluation);
  const guint timeout = g_timeout_add(
      SYNC_EVALUATION_TIMEOUT_MS,
      [](gpointer data) {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  if (!wait->done) g_main_loop_run(loop);
  wait->loop = nullptr;
  if (wait->done) g_source_remove(timeout);
  g_main_loop_unref(loop);
  if (!wait->done) {
    VREK_LOG_ERROR_TAG("JS", "evaluateJavaScriptAndGetResult: the page did not answer within %d ms",
                       static_cast<int>(SYNC_EVALUATION_TIMEOUT_MS));
    return std::string();
  }
  if (wait->error) {
    VREK_LOG_WARNING_TAG("JS", "A script in the web view failed: %s", wait->error->getMessage().c_str());
    return std::string();
  }
  return wait->text;
}

void LinuxWebView::showActivityIndicator() {
  if (spinner != nullptr || placedIn == nullptr) return;
  spinner = gtk_spinner_new();
  g_object_ref_sink(spinner);
  gtk_widget_set_halign(spinner, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(spinner, GTK_ALIGN_CENTER);
  gtk_overlay_add_overlay(GTK_OVERLAY(placedIn), spinner);
  gtk_widget_show(spinner);
  gtk_spinner_start(GTK_SPINNER(spinner));
}

void LinuxWebView::hideActivityIndicator() {
  if (spinner == nullptr) return;
  gtk_spinner_stop(GTK_SPINNER(spinner));
  if (GtkWidget* parent = gtk_widget_get_parent(spinner)) gtk_container_remove(GTK_CONTAINER(parent), spinner);
  g_object_unref(spinner);
  spinner = nullptr;
}

bool LinuxWebView::canGoBack() { return view != nullptr && webkit_web_view_can_go_back(view); }

void LinuxWebView::goBack() {
  if (view != nullptr) webkit_web_view_go_back(view);
}

void LinuxWebView::setRemoteDebugEnabled(bool enabled, int32_t port) {
  if (webKitStarted && enabled != remoteDebugRequested) {
    VREK_LOG_WARNING_TAG("JS", "Remote inspection can only be switched before the program's first page load");
  }
  if (!webKitStarted) {
    remoteDebugRequested = enabled && port > 0 && port < 65536;
    remoteDebugPort = port;
  }
  if (view != nullptr) {
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), remoteDebugRequested);
  }
}

std::string LinuxWebView::buildMethodStub(int32_t functionId, bool async) {
  const std::string message = "prompt('mirethjs://" + std::to_string(functionId) +
                              "' + JSON.stringify(window.mirethjsCheckArgs.call(this, "
                              "Array.prototype.slice.call(arguments))))";
  if (async) return "function () { " + message + "; };";
  return "function () { var r = " + message + "; return (r === null || r === '') ? undefined : JSON.parse(r); };";
}

namespace {

// The platform's web view for WebView::New, and its class name, which the
// module table gives this library (loaded by the first web view).
struct Registration {
  Registration() : platformClass(NonInstantiableClassT<LinuxWebView>::getInstance(WebView::PLATFORM_CLASS_NAME)) {
    WebView::setMaker([](bool accelerated) {
      std::shared_ptr<LinuxWebView> view = std::make_shared<LinuxWebView>(accelerated);
      view->init();
      return std::static_pointer_cast<WebView>(view);
    });
    // The runtime has WebKit started before its first context (see
    // startEngine).
    WebView::setPreparer([] { LinuxWebView::startEngine(); });
  }
  const SPClass platformClass;
} registration;

}  // namespace

namespace {

// A view to draw into the capture: where it stands in its overlay and its
// place in the overlay's stacking order.
struct ShownView {
  GtkWidget* widget;
  int x;
  int y;
  int stacking;
  int width;
  cairo_surface_t* picture;
};

// WebKit's snapshots of the views, waited for on a nested main loop.
void takeSnapshots(std::vector<ShownView>& shown) {
  struct Wait {
    int pending = 0;
    GMainLoop* loop = nullptr;
  };
  struct Request {
    std::shared_ptr<Wait> wait;
    cairo_surface_t** picture;
  };
  const std::shared_ptr<Wait> wait = std::make_shared<Wait>();
  for (ShownView& entry : shown) {
    if (entry.picture != nullptr) continue;
    ++wait->pending;
    webkit_web_view_get_snapshot(
        WEBKIT_WEB_VIEW(entry.widget), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Request> request(static_cast<Request*>(data));
          GError* error = nullptr;
          cairo_surface_t* picture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (error != nullptr) {
            VREK_LOG_WARNING_TAG("JS", "The web view gave no picture for the screen capture: %s", error->message);
            g_error_free(error);
          }
          // A capture that stopped waiting no longer wants it.
          if (request->wait->loop == nullptr && request->wait->pending == 0) {
            if (picture != nullptr) cairo_surface_destroy(picture);
            return;
          }
          *request->picture = picture;
          if (--request->wait->pending == 0 && request->wait->loop != nullptr) g_main_loop_quit(request->wait->loop);
        },
        new Request{wait, &entry.picture});
  }
  if (wait->pending == 0) return;
  framework::NestedWait hold;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  wait->loop = loop;
  const guint timeout = g_timeout_add(
      LinuxWebView::SYNC_EVALUATION_TIMEOUT_MS,
      [](gpointer data) {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  const bool allCame = wait->pending == 0;
  if (allCame) g_source_remove(timeout);
  wait->loop = nullptr;
  // Snapshots that come later are dropped (see above); the pictures
  // written so far stay with their entries.
  wait->pending = 0;
  g_main_loop_unref(loop);
  if (!allCame) {
    VREK_LOG_WARNING_TAG("JS", "A web view gave no picture for the screen capture within %d ms",
                         static_cast<int>(LinuxWebView::SYNC_EVALUATION_TIMEOUT_MS));
  }
}

// What the display shows of widget, as a cairo surface; null when nothing.
cairo_surface_t* pictureOnDisplay(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (window == nullptr || width <= 0 || height <= 0 || !gtk_widget_get_mapped(widget)) return nullptr;
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  const int x = gtk_widget_get_has_window(widget) ? 0 : allocation.x;
  const int y = gtk_widget_get_has_window(widget) ? 0 : allocation.y;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, x, y, width, height);
  if (pixbuf == nullptr) return nullptr;
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(picture);
  gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  g_object_unref(pixbuf);
  return picture;
}

}  // namespace

SPImage LinuxWebView::captureShownViews(int32_t width, int32_t height) {
  // The application's window, when it names one, holds the views of its
  // pages; views shown elsewhere (another embedding window) are not on
  // this screen.
  GtkWidget* window = nullptr;
  if (auto application =
          std::dynamic_pointer_cast<framework::LinuxApplication>(framework::Application::getInstance())) {
    window = application->getWindow();
  }
  GtkWidget* overlay = nullptr;
  std::vector<ShownView> shown;
  for (LinuxWebView* candidate : liveViews()) {
    if (candidate->view == nullptr || !candidate->visible || candidate->placedIn == nullptr) continue;
    GtkWidget* widget = GTK_WIDGET(candidate->view);
    if (!gtk_widget_get_mapped(widget)) continue;
    if (window != nullptr && gtk_widget_get_toplevel(widget) != window) continue;
    // The views of one overlay make the picture: the overlay lies over the
    // screen, its main child the GL view.
    if (overlay == nullptr) overlay = candidate->placedIn;
    if (candidate->placedIn != overlay) continue;
    ShownView entry{widget, 0, 0, 0, gtk_widget_get_allocated_width(widget), nullptr};
    gtk_widget_translate_coordinates(widget, overlay, 0, 0, &entry.x, &entry.y);
    gtk_container_child_get(GTK_CONTAINER(overlay), widget, "index", &entry.stacking, nullptr);
    // A page waiting inside a bridge call cannot draw for WebKit's snapshot.
    if (candidate->bridgeCalls > 0) entry.picture = pictureOnDisplay(widget);
    shown.push_back(entry);
  }
  if (shown.empty()) return std::make_shared<Image>();
  const int overlayWidth = gtk_widget_get_allocated_width(overlay);
  const int overlayHeight = gtk_widget_get_allocated_height(overlay);
  if (overlayWidth <= 0 || overlayHeight <= 0) return std::make_shared<Image>();
  if (width <= 0 || height <= 0) {
    const int scale = gtk_widget_get_scale_factor(overlay);
    width = overlayWidth * scale;
    height = overlayHeight * scale;
  }
  if (width > Image::MAX_DIMENSION || height > Image::MAX_DIMENSION) return std::make_shared<Image>();

  // The main loop runs while WebKit draws: a view may go meanwhile (its
  // page closes a dialog), its widget stays readable until the end.
  for (ShownView& entry : shown) g_object_ref(entry.widget);
  takeSnapshots(shown);
  for (ShownView& entry : shown) {
    if (entry.picture == nullptr) entry.picture = pictureOnDisplay(entry.widget);
    g_object_unref(entry.widget);
  }
  std::sort(shown.begin(), shown.end(),
            [](const ShownView& a, const ShownView& b) { return a.stacking < b.stacking; });

  // Cairo composes the pictures (premultiplied ARGB in native byte order)
  // over a transparent picture of the screen, scaled from the overlay.
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(target);
  cairo_scale(cr, static_cast<double>(width) / overlayWidth, static_cast<double>(height) / overlayHeight);
  for (ShownView& entry : shown) {
    if (entry.picture == nullptr) continue;
    // A snapshot of a scaled display holds device pixels: drawn at the
    // view's size in the overlay.
    const int pictureWidth = cairo_image_surface_get_width(entry.picture);
    const int widgetWidth = entry.width;
    cairo_save(cr);
    cairo_translate(cr, entry.x, entry.y);
    if (pictureWidth > 0 && widgetWidth > 0 && pictureWidth != widgetWidth) {
      const double factor = static_cast<double>(widgetWidth) / pictureWidth;
      cairo_scale(cr, factor, factor);
    }
    cairo_set_source_surface(cr, entry.picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(entry.picture);
  }
  cairo_destroy(cr);
  cairo_surface_flush(target);

  std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * height * 4);
  const unsigned char* source = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  for (int row = 0; row < height; ++row) {
    const uint32_t* in = reinterpret_cast<const uint32_t*>(source + static_cast<size_t>(row) * stride);
    uint8_t* out = pixels.get() + static_cast<size_t>(row) * width * 4;
    for (int column = 0; column < width; ++column) {
      const uint32_t argb = in[column];
      out[column * 4] = static_cast<uint8_t>(argb >> 16);
      out[column * 4 + 1] = static_cast<uint8_t>(argb >> 8);
      out[column * 4 + 2] = static_cast<uint8_t>(argb);
      out[column * 4 + 3] = static_cast<uint8_t>(argb >> 24);
    }
  }
  cairo_surface_destroy(target);
  SPImage image = std::make_shared<Image>();
  image->setRawData(std::move(pixels), width, height, true, true);
  return image;
}

namespace {

// The screen capture draws the shown web views over the game's frame.
const bool captureInstalled = [] {
  util::ScreenCapturer::setNativeSnapshotSource(&LinuxWebView::captureShownViews);
  return true;
}();

}  // namespace

}  // namespace gui
}  // namespace tarvo
