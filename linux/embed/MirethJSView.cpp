#include "linux/embed/MirethJSView.h"

#include <algorithm>

#include "linux/embed/LinuxMirethJSView.h"
#include "linux/embed/StorageURLMapping.h"
#include "linux/framework/FrameDriver.h"
#include "linux/input/LinuxInput.h"
#include "linux/util/LinuxGLContext.h"
#include "linux/webview/LinuxWebView.h"
#include "linux/window/ViewSurface.h"
#include "linux/window/WindowInput.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/util/Timer.h"

extern const unsigned char embeddedViewFrameworkConfiguration[];
extern const unsigned int embeddedViewFrameworkConfiguration_size;

namespace tarvo {
namespace mirethjs {

namespace {

// What the process shares between its views: the application the first
// view started, the frame driver, and the view drawn into.
struct Platform {
  std::shared_ptr<framework::LinuxApplication> application;
  std::unique_ptr<framework::FrameDriver> frames;
  bool headless = false;
  MirethJSView* attached = nullptr;
  // The widget whose frame clock drives the frames, and its callback.
  GtkWidget* tickWidget = nullptr;
  guint tickId = 0;
  // The attached widget's pointer and touches.
  std::unique_ptr<window::WindowInput> input;
  // The widget the first view's GL surface is made on.
  GtkWidget* surfaceWidget = nullptr;
  int starts = 0;
  MirethJSViewFrameObserver* observer = nullptr;
};

Platform& platform() {
  static Platform* shared = new Platform();
  return *shared;
}

std::shared_ptr<util::LinuxGLContext> glContext() {
  Platform& p = platform();
  return p.application ? std::dynamic_pointer_cast<util::LinuxGLContext>(p.application->getGLContext())
                       : std::shared_ptr<util::LinuxGLContext>();
}

gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer) {
  Platform& p = platform();
  if (!p.frames) return G_SOURCE_CONTINUE;
  gint64 refreshInterval = 0;
  gint64 presentationTime = 0;
  const gint64 frameTime = gdk_frame_clock_get_frame_time(clock);
  gdk_frame_clock_get_refresh_info(clock, frameTime, &refreshInterval, &presentationTime);
  p.frames->refresh(frameTime, refreshInterval);
  return G_SOURCE_CONTINUE;
}

void stopTicks() {
  Platform& p = platform();
  if (p.tickId != 0 && p.tickWidget != nullptr) gtk_widget_remove_tick_callback(p.tickWidget, p.tickId);
  p.tickId = 0;
  p.tickWidget = nullptr;
}

// One frame: the timer, the tick to every listener, and the frame shown on
// the attached widget.
void runFrame() {
  Platform& p = platform();
  const std::shared_ptr<framework::LinuxApplication> application = p.application;
  if (!application || !application->isInitialized()) {
    // The application finished (a page asked to): nothing is drawn any more.
    if (p.frames) p.frames->stop();
    stopTicks();
    return;
  }
  const std::shared_ptr<util::LinuxGLContext> context = glContext();
  const auto frame = [&] {
    if (p.observer != nullptr) p.observer->frameWillRun();
    application->getTimer()->update();
    application->notifyApplicationTick(SPObject());
    if (context && !p.headless) context->present();
    if (p.observer != nullptr) p.observer->frameDidRun();
  };
  try {
    if (context) {
      context->runInContext(frame);
    } else {
      frame();
    }
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("A frame failed: %s", e.what());
  }
}

void startFrames() {
  Platform& p = platform();
  if (!p.frames || !p.application) return;
  if (!p.frames->start(p.application->getUpdateInterval())) p.frames->start(1.0 / 60);
}

}  // namespace

MirethJSView::MirethJSView(int32_t width, int32_t height) : MirethJSView(width, height, Options()) {}

MirethJSView::MirethJSView(int32_t width, int32_t height, const Options& options)
    : width(width), height(height), options(options) {
  if (width <= 0 || height <= 0) {
    VREK_THROW(IllegalArgumentException,
               "The view size " + std::to_string(width) + "x" + std::to_string(height) + " is not positive");
  }
  Platform& p = platform();
  if (p.application && p.application->isInitialized() && p.headless != options.headless) {
    VREK_THROW(IllegalStateException, options.headless ? "The runtime shows its frames in widgets: a headless view "
                                                         "cannot join them"
                                                       : "The runtime runs headless: a widget view cannot join it");
  }
  if (options.headless) {
    startOrAttach();
    return;
  }
  // The game draws into a drawing area that fills an overlay; the overlay
  // is what the application adds to its window, and it hosts the web view
  // of the web-view runtime above the game while this view is drawn into.
  container = gtk_overlay_new();
  g_object_ref_sink(container);
  widget = gtk_drawing_area_new();
  g_object_ref_sink(widget);
  gtk_container_add(GTK_CONTAINER(container), widget);
  gtk_widget_show(widget);
  webViewHost = std::make_shared<gui::LinuxWebViewHost>(container);
  // Before the overlay's own handler destroys its children: a web view in
  // it moves to its offscreen window and lives on.
  g_signal_connect(container, "destroy", G_CALLBACK(&MirethJSView::onContainerDestroy), this);
  gtk_widget_set_app_paintable(widget, TRUE);
  gtk_widget_set_can_focus(widget, TRUE);
  g_signal_connect(widget, "draw", G_CALLBACK(&MirethJSView::onDraw), this);
  g_signal_connect_after(widget, "realize", G_CALLBACK(&MirethJSView::onRealize), this);
  // Before the default handler, which destroys the native window the GL
  // surface is on.
  g_signal_connect(widget, "unrealize", G_CALLBACK(&MirethJSView::onUnrealize), this);
  g_signal_connect(widget, "size-allocate", G_CALLBACK(&MirethJSView::onSizeAllocate), this);
}

MirethJSView::~MirethJSView() {
  if (LinuxMirethJSView* launcher = getLauncher()) launcher->removePlatformView(this);
  if (loadSource != 0) g_source_remove(loadSource);
  loadSource = 0;
  detach();
  if (widget != nullptr) {
    releaseWebViewHost();
    g_signal_handlers_disconnect_by_data(container, this);
    g_signal_handlers_disconnect_by_data(widget, this);
    Platform& p = platform();
    if (p.surfaceWidget == widget) p.surfaceWidget = nullptr;
    g_object_unref(widget);
    g_object_unref(container);
  }
}

GQuark MirethJSView::errorQuark() { return g_quark_from_static_string("MirethJS"); }

std::shared_ptr<framework::LinuxApplication> MirethJSView::getApplication() { return platform().application; }

LinuxMirethJSView* MirethJSView::getLauncher() { return LinuxMirethJSView::getInstance(); }

int MirethJSView::getStartCount() { return platform().starts; }

framework::FrameDriver* MirethJSView::getFrameDriver() { return platform().frames.get(); }

void MirethJSView::setFrameObserver(MirethJSViewFrameObserver* observer) { platform().observer = observer; }

bool MirethJSView::isAttached() const { return platform().attached == this; }

void MirethJSView::onRealize(GtkWidget* widget, gpointer self) {
  gdk_window_ensure_native(gtk_widget_get_window(widget));
  MirethJSView* view = static_cast<MirethJSView*>(self);
  try {
    view->startOrAttach();
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("The view could not start the runtime: %s", e.what());
    view->notifyOnLoadFailed(e.what(), "brivane");
  }
}

void MirethJSView::onContainerDestroy(GtkWidget*, gpointer self) {
  static_cast<MirethJSView*>(self)->releaseWebViewHost();
}

void MirethJSView::releaseWebViewHost() {
  if (webViewHost) webViewHost->setOverlay(nullptr);
}

void MirethJSView::onUnrealize(GtkWidget*, gpointer self) {
  MirethJSView* view = static_cast<MirethJSView*>(self);
  view->started = false;
  view->detach();
}

void MirethJSView::onSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self) {
  MirethJSView* view = static_cast<MirethJSView*>(self);
  Platform& p = platform();
  if (p.attached != view || !p.application || !p.application->isInitialized()) return;
  const int scale = gtk_widget_get_scale_factor(widget);
  if (allocation->width > 0 && allocation->height > 0) {
    p.application->resizeScreen(static_cast<uint32_t>(allocation->width * scale),
                                static_cast<uint32_t>(allocation->height * scale));
  }
}

gboolean MirethJSView::onDraw(GtkWidget*, cairo_t*, gpointer) { return TRUE; }

void MirethJSView::startOrAttach() {
  Platform& p = platform();
  if (!p.application || !p.application->isInitialized()) {
    // The first view of the process, or the first after the application
    // ended (endApplication, or a page that asked to finish: that
    // application goes now).
    if (p.application) {
      try {
        endApplication();
      } catch (const std::exception& e) {
        VREK_LOG_ERROR("The application that ended before could not save its data: %s", e.what());
      }
    }
    p.headless = options.headless;
    int32_t screenWidth = width;
    int32_t screenHeight = height;
    framework::LinuxApplication::Settings settings = options.application;
    if (widget != nullptr) {
      const int scale = gtk_widget_get_scale_factor(widget);
      if (gtk_widget_get_allocated_width(widget) > 1) screenWidth = gtk_widget_get_allocated_width(widget) * scale;
      if (gtk_widget_get_allocated_height(widget) > 1) screenHeight = gtk_widget_get_allocated_height(widget) * scale;
      p.surfaceWidget = widget;
      settings.glSurface = [] { return window::newViewSurface(platform().surfaceWidget); };
      // WebKit starts before the runtime makes its first page context (they
      // share the JavaScript engine), so that both do their main-thread
      // work on the program's main loop; it makes no web view and starts
      // no web process until a page is loaded into the web view.
      gui::LinuxWebView::startEngine();
    } else {
      settings.glSurface = nullptr;
    }
    if (options.configuration) {
      VREK_LOG_INFO("Loading plist from parameter");
      framework::Application::frameworkConfigurationData = options.configuration;
    } else {
      VREK_LOG_INFO("Loading plist from memory");
      framework::Application::frameworkConfigurationData = std::make_shared<Data>(
          embeddedViewFrameworkConfiguration, embeddedViewFrameworkConfiguration_size, true);
    }
    auto application = std::make_shared<framework::LinuxApplication>(settings);
    // The host's extensions see the window that holds the view showing the
    // game now.
    application->setWindowSource([]() -> GtkWidget* {
      GtkWidget* surface = platform().surfaceWidget;
      GtkWidget* top = surface != nullptr ? gtk_widget_get_toplevel(surface) : nullptr;
      return top != nullptr && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? top : nullptr;
    });
    framework::Application::setInstance(application);
    try {
      application->init(static_cast<uint32_t>(screenWidth), static_cast<uint32_t>(screenHeight));
      application->didFinishLaunching(SPObject());
    } catch (...) {
      try {
        application->terminate();
      } catch (const std::exception& e) {
        VREK_LOG_ERROR("The application did not end cleanly after its failed start: %s", e.what());
      }
      framework::Application::setInstance(framework::SPApplication());
      framework::Application::frameworkConfigurationData.reset();
      throw;
    }
    p.application = application;
    ++p.starts;
    p.frames.reset(new framework::FrameDriver(&runFrame, framework::FrameDriver::Clock(),
                                              p.headless ? framework::FrameDriver::TIMER
                                                         : framework::FrameDriver::REFRESH));
    started = true;
    attach();
  } else {
    started = true;
    attach();
  }
  // A delegate given before the launcher existed takes part from now on,
  // and the launcher gets what was set before it existed, in order.
  if (LinuxMirethJSView* launcher = getLauncher()) {
    if (delegate != nullptr) launcher->addPlatformView(this);
    std::vector<std::function<void(LinuxMirethJSView&)>> calls;
    calls.swap(heldCalls);
    for (const auto& call : calls) {
      try {
        runInContext([&] { call(*launcher); });
      } catch (const std::exception& e) {
        VREK_LOG_ERROR("A setting given before the runtime started could not be applied: %s", e.what());
      }
    }
  }
  scheduleLoads();
}

void MirethJSView::attach() {
  Platform& p = platform();
  if (p.attached == this || !p.application) return;
  const bool running = p.frames && p.frames->isAnimating();
  if (p.frames) p.frames->stop();
  stopTicks();
  p.input.reset();
  const std::shared_ptr<util::LinuxGLContext> context = glContext();
  if (widget != nullptr && context) {
    if (p.surfaceWidget != widget) {
      context->replaceSurface(window::newViewSurface(widget));
      p.surfaceWidget = widget;
      const int scale = gtk_widget_get_scale_factor(widget);
      const int32_t viewWidth = gtk_widget_get_allocated_width(widget) * scale;
      const int32_t viewHeight = gtk_widget_get_allocated_height(widget) * scale;
      if (viewWidth > 1 && viewHeight > 1) {
        p.application->resizeScreen(static_cast<uint32_t>(viewWidth), static_cast<uint32_t>(viewHeight));
      }
    }
  }
  if (p.attached != nullptr || running) {
    // Another view drew before: every renderer starts from a fresh state.
    if (context) {
      context->runInContext([] { graphics::GraphicsContext::notifyContextReset(); });
    } else {
      graphics::GraphicsContext::notifyContextReset();
    }
  }
  p.attached = this;
  if (widget != nullptr) {
    p.tickWidget = widget;
    p.tickId = gtk_widget_add_tick_callback(widget, &onTick, nullptr, nullptr);
    if (const auto input = std::dynamic_pointer_cast<input::LinuxInput>(p.application->getInput())) {
      p.input.reset(new window::WindowInput(*input));
      p.input->connectView(widget);
    }
  }
  startFrames();
}

void MirethJSView::detach() {
  Platform& p = platform();
  if (p.attached != this) return;
  if (p.frames) p.frames->stop();
  stopTicks();
  p.input.reset();
  if (widget != nullptr && p.surfaceWidget == widget) {
    if (const std::shared_ptr<util::LinuxGLContext> context = glContext()) context->dropSurface();
    p.surfaceWidget = nullptr;
  }
  p.attached = nullptr;
}

void MirethJSView::runInContext(const std::function<void()>& block) {
  const std::shared_ptr<util::LinuxGLContext> context = glContext();
  if (context) {
    context->runInContext(block);
  } else {
    block();
  }
}

void MirethJSView::scheduleLoads() {
  if (!started || pendingUrls.empty() || loadSource != 0) return;
  // On the next turn of the main loop, before the window's frame clock
  // paints again: at the default idle priority the load waited behind the
  // frame clock, whose next paint is always due once frames take longer
  // than a display refresh (a loaded machine, a sanitizer build), and a
  // windowed page could run frames without loading for minutes.
  loadSource = g_idle_add_full(GDK_PRIORITY_REDRAW - 1, &MirethJSView::onLoadTurn, this, nullptr);
}

gboolean MirethJSView::onLoadTurn(gpointer self) {
  MirethJSView* view = static_cast<MirethJSView*>(self);
  view->loadSource = 0;
  std::vector<std::string> urls;
  urls.swap(view->pendingUrls);
  for (const std::string& url : urls) view->loadNow(url);
  return G_SOURCE_REMOVE;
}

void MirethJSView::loadUrl(const std::string& url) {
  pendingUrls.push_back(url);
  scheduleLoads();
}

void MirethJSView::loadNow(const std::string& url) {
  Platform& p = platform();
  if (!p.application || !p.application->isInitialized()) {
    notifyOnLoadFailed("The runtime is not running", "brivane");
    return;
  }
  try {
    attach();
    runInContext([&] {
      notifyOnLoadStarted();
      LinuxMirethJSView* launcher = getLauncher();
      if (launcher == nullptr) {
        notifyOnLoadFailed("The framework configuration makes no launcher (tarvo::mirethjs::LinuxMirethJSView)",
                           "brivane");
        return;
      }
      StorageRoots roots;
      if (const io::SPFileSystem& files = p.application->getFileSystem()) {
        const auto rootOf = [&files](io::FileSystem::StorageType type) {
          return files->isStorageAvailable(type) ? files->getStoragePath(type) : std::string();
        };
        roots.bundle = rootOf(io::FileSystem::APP_STORAGE);
        roots.documents = rootOf(io::FileSystem::DOCUMENTS_STORAGE);
        roots.temporary = rootOf(io::FileSystem::TEMPORARY_STORAGE);
      }
      StorageLocation location;
      std::string error;
      if (!mapURLToStorage(url, roots, location, error)) {
        notifyOnLoadFailed("'" + url + "' cannot be loaded: " + error,
                           MultiplatformMirethJSView::runtimeName(launcher->getActiveRuntime()));
        return;
      }
      launcher->setNavigationPolicy(navigationPolicy);
      // The page is this view's: its web views show in this view's overlay.
      launcher->setWebViewHost(webViewHost);
      launcher->load(location.storageType, location.path);
    });
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("'%s' could not be loaded: %s", url.c_str(), e.what());
    notifyOnLoadFailed(e.what(), "brivane");
  }
}

void MirethJSView::stopLoading() {
  pendingUrls.clear();
  if (loadSource != 0) g_source_remove(loadSource);
  loadSource = 0;
  if (LinuxMirethJSView* launcher = getLauncher()) {
    try {
      runInContext([launcher] { launcher->reset(); });
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("The page could not be stopped: %s", e.what());
    }
  }
  detach();
}

std::string MirethJSView::evaluateJavaScript(const std::string& script) {
  if (LinuxMirethJSView* launcher = getLauncher()) runInContext([&] { launcher->evaluateJavaScript(script); });
  return std::string();
}

void MirethJSView::toLauncher(const std::function<void(LinuxMirethJSView&)>& call) {
  if (LinuxMirethJSView* launcher = getLauncher()) {
    runInContext([&] { call(*launcher); });
  } else {
    heldCalls.push_back(call);
  }
}

void MirethJSView::setSettings(const SPDictionary& settings) {
  toLauncher([settings](LinuxMirethJSView& launcher) { launcher.setSettings(settings); });
}

void MirethJSView::setWebGLEnabled(bool enabled) {
  toLauncher([enabled](LinuxMirethJSView& launcher) { launcher.setWebGLEnabled(enabled); });
}

void MirethJSView::setDecipher(const std::string& key) {
  toLauncher([key](LinuxMirethJSView& launcher) { launcher.setDecipher(key); });
}

void MirethJSView::pause() {
  if (LinuxMirethJSView* launcher = getLauncher()) runInContext([launcher] { launcher->pause(); });
}

void MirethJSView::resume() {
  if (LinuxMirethJSView* launcher = getLauncher()) runInContext([launcher] { launcher->resume(); });
}

void MirethJSView::setDelegate(MirethJSViewDelegate* newDelegate) {
  delegate = newDelegate;
  LinuxMirethJSView* launcher = getLauncher();
  if (launcher == nullptr) return;
  if (delegate != nullptr) {
    launcher->addPlatformView(this);
  } else {
    launcher->removePlatformView(this);
  }
}

void MirethJSView::notifyOnLoadStarted() {
  if (delegate != nullptr) delegate->mirethJSViewDidStartLoad(*this);
}

void MirethJSView::notifyOnLoadFinished(const std::string& runtimeName) {
  if (delegate != nullptr) delegate->mirethJSViewDidFinishLoad(*this, runtimeName);
}

void MirethJSView::notifyOnLoadFailed(const std::string& message, const std::string& runtimeName) {
  if (delegate == nullptr) return;
  GError* error = g_error_new_literal(errorQuark(), 0, message.c_str());
  delegate->mirethJSViewDidFailLoad(*this, error, runtimeName);
  g_error_free(error);
}

void MirethJSView::notifyOnExit() {
  if (delegate != nullptr) delegate->mirethJSViewDidExit(*this);
}

bool MirethJSView::notifyOnReload() { return delegate == nullptr || delegate->mirethJSViewWillReload(*this); }

void MirethJSView::endApplication() {
  Platform& p = platform();
  if (p.frames) p.frames->stop();
  stopTicks();
  p.input.reset();
  p.attached = nullptr;
  std::shared_ptr<framework::LinuxApplication> application = std::move(p.application);
  p.frames.reset();
  p.surfaceWidget = nullptr;
  if (!application) return;
  std::exception_ptr failure;
  try {
    if (application->isInitialized()) application->terminate();
  } catch (...) {
    failure = std::current_exception();
  }
  framework::Application::setInstance(framework::SPApplication());
  framework::Application::frameworkConfigurationData.reset();
  application.reset();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace mirethjs
}  // namespace tarvo
