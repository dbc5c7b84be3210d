#include "linux/embed/MirethJSView.h"

#include <algorithm>

#include "linux/embed/LinuxMirethJSView.h"
#include "linux/embed/StorageURLMapping.h"
#include "linux/framework/FrameDriver.h"
#include "linux/input/LinuxInput.h"
#include "linux/util/LinuxGLContext.h"
#include "linux/embed/ViewWidget.h"
#include "tarvo/Class.h"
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

// Process-wide registry: what the process shares between its views (the
// application the first view started, which is the process's one
// application, the frame driver, and the view drawn into).
struct Platform {
  std::shared_ptr<framework::LinuxApplication> application;
  std::unique_ptr<framework::FrameDriver> frames;
  bool headless = false;
  MirethJSView* attached = nullptr;
  // The widget whose frame clock drives the frames and whose pointer and
  // touches go to the input service (the attached view's).
  ViewWidget* ticking = nullptr;
  // The widget the first view's GL surface is made on.
  ViewWidget* surfaceWidget = nullptr;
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

// The attached widget's frame clock and input stop.
void stopTicks() {
  Platform& p = platform();
  if (p.ticking != nullptr) {
    p.ticking->stopTicks();
    p.ticking->disconnectInput();
  }
  p.ticking = nullptr;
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

// The loads' priority: just above GDK's redraw (G_PRIORITY_HIGH_IDLE + 20).
const int LOAD_PRIORITY = G_PRIORITY_HIGH_IDLE + 20 - 1;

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
  // The widget half is a module of its own (GTK, WebKit), loaded with the
  // first widget view.
  widgetHalf = Class::newTypedInstance<ViewWidget>(ViewWidget::CLASS_NAME);
  ViewWidget::Events events;
  events.realized = [this] {
    try {
      startOrAttach();
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("The view could not start the runtime: %s", e.what());
      notifyOnLoadFailed(e.what(), "brivane");
    }
  };
  events.unrealized = [this] {
    started = false;
    detach();
  };
  events.resized = [this](int32_t pixelWidth, int32_t pixelHeight) {
    Platform& p = platform();
    if (p.attached != this || !p.application || !p.application->isInitialized()) return;
    p.application->resizeScreen(static_cast<uint32_t>(pixelWidth), static_cast<uint32_t>(pixelHeight));
  };
  widgetHalf->create(events);
}

MirethJSView::~MirethJSView() {
  if (LinuxMirethJSView* launcher = getLauncher()) launcher->removePlatformView(this);
  if (loadSource != 0) g_source_remove(loadSource);
  loadSource = 0;
  detach();
  Platform& p = platform();
  if (widgetHalf && p.surfaceWidget == widgetHalf.get()) p.surfaceWidget = nullptr;
  widgetHalf.reset();
}

GtkWidget* MirethJSView::getWidget() const { return widgetHalf ? widgetHalf->getContainer() : nullptr; }

GQuark MirethJSView::errorQuark() { return g_quark_from_static_string("MirethJS"); }

std::shared_ptr<framework::LinuxApplication> MirethJSView::getApplication() { return platform().application; }

LinuxMirethJSView* MirethJSView::getLauncher() { return LinuxMirethJSView::getInstance(); }

int MirethJSView::getStartCount() { return platform().starts; }

framework::FrameDriver* MirethJSView::getFrameDriver() { return platform().frames.get(); }

void MirethJSView::setFrameObserver(MirethJSViewFrameObserver* observer) { platform().observer = observer; }

bool MirethJSView::isAttached() const { return platform().attached == this; }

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
    if (widgetHalf) {
      if (widgetHalf->getPixelWidth() > 0) screenWidth = widgetHalf->getPixelWidth();
      if (widgetHalf->getPixelHeight() > 0) screenHeight = widgetHalf->getPixelHeight();
      p.surfaceWidget = widgetHalf.get();
      settings.glSurface = [] { return platform().surfaceWidget->newSurface(); };
      // WebKit starts before the runtime makes its first page context (they
      // share the JavaScript engine), so that both do their main-thread
      // work on the program's main loop; it makes no web view and starts
      // no web process until a page is loaded into the web view.
      widgetHalf->startWebEngine();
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
      ViewWidget* surface = platform().surfaceWidget;
      return surface != nullptr ? surface->getWindow() : nullptr;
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
  const std::shared_ptr<util::LinuxGLContext> context = glContext();
  if (widgetHalf && context) {
    if (p.surfaceWidget != widgetHalf.get()) {
      context->replaceSurface(widgetHalf->newSurface());
      p.surfaceWidget = widgetHalf.get();
      const int32_t viewWidth = widgetHalf->getPixelWidth();
      const int32_t viewHeight = widgetHalf->getPixelHeight();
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
  if (widgetHalf) {
    p.ticking = widgetHalf.get();
    widgetHalf->startTicks([](int64_t frameTime, int64_t refreshInterval) {
      Platform& shared = platform();
      if (shared.frames) shared.frames->refresh(frameTime, refreshInterval);
    });
    if (const auto input = std::dynamic_pointer_cast<input::LinuxInput>(p.application->getInput())) {
      widgetHalf->connectInput(*input);
    }
  }
  startFrames();
}

void MirethJSView::detach() {
  Platform& p = platform();
  if (p.attached != this) return;
  if (p.frames) p.frames->stop();
  stopTicks();
  if (widgetHalf && p.surfaceWidget == widgetHalf.get()) {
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
  loadSource = g_idle_add_full(LOAD_PRIORITY, &MirethJSView::onLoadTurn, this, nullptr);
}

gboolean MirethJSView::onLoadTurn(gpointer self) {
  MirethJSView* view = static_cast<MirethJSView*>(self);
  view->loadSource = 0;
  std::vector<std::string> urls;
  urls.swap(view->pendingUrls);
  for (const std::string& url : urls) view->loadNow(url);
  // A page that has just loaded is drawn at the next turn of the main loop,
  // not after what is left of the first frame interval since the start.
  if (const std::unique_ptr<framework::FrameDriver>& frames = platform().frames) frames->bringFirstFrameForward();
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
      launcher->setWebViewHost(widgetHalf ? widgetHalf->getWebViewHost() : gui::SPWebViewHost());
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
