// The page bridge's round trip: a page calls native code synchronously in
// a loop, timed in the page. Three loops side by side:
//   prompt   a bare WebKit view whose prompt handler answers "1" at once:
//            the engine's own IPC round trip, the floor;
//   binding  a method published through the web view's bridge answering
//            "1" (the message read, the method looked up and called);
//   makeCall ext.BENCH.makeCall('echo', i) through the extension bridge
//            (JSON read into framework values, the extension called, the
//            result written as JSON).
// The bridge's own cost is the native half of a call (the same messages
// handled without a page), set beside the whole round trip. A plain program
// that needs an X display: run it under Xvfb, for instance
//   bash tests/support/run-isolated.sh --x11 build/bench/tarvo_webview_bench [calls]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "com/merovand/service/js/WebViewExtension.h"
#include "linux/webview/LinuxWebView.h"
#include "linux/window/LinuxWindow.h"
#include "tarvo/js/ext/AbstractJavaScriptExtension.h"

namespace {

class EchoExtension : public tarvo::js::AbstractJavaScriptExtension {
 public:
  std::string getName() override { return "BENCH"; }
  tarvo::SPObject makeCall(const std::string&, const std::vector<tarvo::SPObject>& arguments,
                           tarvo::SPError&) override {
    return arguments.empty() ? tarvo::SPObject() : arguments[0];
  }
};

// The loop's script: microseconds a call, as the page measures it.
std::string loop(const std::string& call, long calls) {
  return "(function () { var t = performance.now(); for (var i = 0; i < " + std::to_string(calls) + "; ++i) { " +
         call + "; } return (performance.now() - t) * 1000 / " + std::to_string(calls) + "; })()";
}

void iterateUntil(const bool& done) {
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

gboolean answerPrompt(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT) return FALSE;
  webkit_script_dialog_prompt_set_text(dialog, "1");
  return TRUE;
}

// The floor: a bare view answering every prompt.
double promptFloor(long calls) {
  GtkWidget* window = gtk_offscreen_window_new();
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  g_signal_connect(view, "script-dialog", G_CALLBACK(answerPrompt), nullptr);
  bool loaded = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(view, "<html><body></body></html>", "file:///");
  iterateUntil(loaded);
  struct Result {
    bool done = false;
    double value = 0;
  } result;
  const std::string script = loop("JSON.parse(prompt('mirethjs://100[\"echo\",' + i + ']'))", calls);
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        Result* out = static_cast<Result*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
        if (value != nullptr) {
          out->value = jsc_value_to_double(value);
          g_object_unref(value);
        }
        out->done = true;
      },
      &result);
  iterateUntil(result.done);
  gtk_widget_destroy(window);
  return result.value;
}

}  // namespace

int main(int argc, char** argv) {
  const long calls = argc > 1 ? std::max(1L, atol(argv[1])) : 5000;
  std::string error;
  if (!tarvo::window::LinuxWindow::openDisplay(error)) {
    fprintf(stderr, "tarvo_webview_bench: needs an X display: %s\n", error.c_str());
    return 1;
  }
  gchar* folder = g_dir_make_tmp("webview-bench-XXXXXX", nullptr);
  const std::string page = std::string(folder) + "/index.html";
  std::ofstream(page) << "<html><body></body></html>";

  const tarvo::gui::SPWebView view = tarvo::gui::WebView::New();
  view->registerJSObjectBinding(
      "raw",
      {std::make_shared<tarvo::gui::WebView::JSObjectBindingMethod>(
          "call", [](const std::string&, const tarvo::SPData&, tarvo::SPError&) { return tarvo::String::New("1"); },
          false)},
      "");
  auto extension = std::make_shared<EchoExtension>();
  auto bridge = std::make_shared<com::merovand::service::js::WebViewExtension>(extension, view);
  bridge->bind();
  struct Loads : tarvo::gui::WebViewListener {
    void onPageStarted(const tarvo::gui::SPWebView&) override {}
    void onPageFinished(const tarvo::gui::SPWebView&) override { finished = true; }
    void onPageFailed(const tarvo::gui::SPWebView&, const tarvo::SPError&) override { finished = true; }
    bool finished = false;
  };
  auto loads = std::make_shared<Loads>();
  view->addWebViewListener(loads);
  view->loadURL("file://" + page);
  iterateUntil(loads->finished);

  // Warm every path once, then take the best of three runs of each.
  view->evaluateJavaScriptAndGetResult(loop("raw.call(i)", 200));
  view->evaluateJavaScriptAndGetResult(loop("ext.BENCH.makeCall('echo', i)", 200));
  promptFloor(200);
  double floor = 1e9;
  double binding = 1e9;
  double makeCall = 1e9;
  double native = 1e9;
  const auto shared = std::dynamic_pointer_cast<tarvo::gui::AbstractWebView>(view);
  for (int run = 0; run < 3; ++run) {
    floor = std::min(floor, promptFloor(calls));
    binding = std::min(binding, atof(view->evaluateJavaScriptAndGetResult(loop("raw.call(i)", calls)).c_str()));
    makeCall = std::min(
        makeCall, atof(view->evaluateJavaScriptAndGetResult(loop("ext.BENCH.makeCall('echo', i)", calls)).c_str()));
    // The native half alone: the same messages handled without a page.
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i) shared->processMessage("mirethjs://100[\"echo\"," + std::to_string(i) + "]");
    native = std::min(native, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                                  static_cast<double>(calls));
  }
  printf("calls a loop: %ld (best of 3)\n", calls);
  printf("prompt, bare view   %8.2f us a call  %8.0f calls/s\n", floor, 1e6 / floor);
  printf("bridge binding      %8.2f us a call  %8.0f calls/s\n", binding, 1e6 / binding);
  printf("ext makeCall        %8.2f us a call  %8.0f calls/s\n", makeCall, 1e6 / makeCall);
  printf("makeCall's native half %6.2f us a call: %.1f%% of its round trip\n", native, native * 100 / makeCall);
  view->end();
  g_spawn_command_line_sync(("rm -rf '" + std::string(folder) + "'").c_str(), nullptr, nullptr, nullptr, nullptr);
  g_free(folder);
  return 0;
}
