// The Linux debug service in a registered application over a headless
// screen: what it collects (its tag, only while shown), the sign that
// logging threads ask for and the main thread applies, the overlay drawn
// last in the frame, the headless console's text and the delayed
// completion of a console that is not open.
#include "linux/debug/LinuxDebugService.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <glib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/gles2/CanvasGLTest.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Log.h"
#include "tarvo/String.h"
#include "tarvo/framework/ServiceContext.h"
#include "Patience.h"

namespace tarvo {
namespace debug {
namespace {

using graphics::gles2::CanvasGLTest;
using tarvo::testing::RGBA;

// The fixture puts a ScreenApplication, which shares the GL context and fonts of the canvas test,
// in place of the registered application and adds the service under test to it as a listener.
// Messages enter through the Log, and tick() lets the listeners run and draw. What comes out is
// read from the collected entries, the overlay's icon, the pixels of the screen or the text
// gathered in consoleText. The service collects only between show() and hide(), so the tests show
// it before they log what they expect to find.
const int32_t WIDTH = 120;
const int32_t HEIGHT = 90;

// A listener that paints the whole screen blue in its tick, as a page does.
class PaintingListener : public framework::ApplicationAdapter {
 public:
  explicit PaintingListener(const util::SPGLContext& glContext) {
    graphics = graphics::GraphicsContext::createGraphicsContext(glContext);
    graphics->initRenderToScreen(WIDTH, HEIGHT, graphics::GraphicsContext::DEFAULT_FRAMEBUFFER,
                                 graphics::GraphicsContext::InitializationOptions());
  }
  // The fill covers the whole screen, so whatever is still visible over the blue afterwards was
  // drawn later than this listener.
  void applicationTick(const framework::ApplicationEvent&) override {
    graphics->setFillStyleType(graphics::GraphicsContext::FILL_STYLE_COLOR);
    graphics->setFillColor(Color4<uint8_t>(0, 0, 255, 255));
    graphics->fillRect(0, 0, WIDTH, HEIGHT);
    graphics->flush();
  }
  graphics::SPGraphicsContext graphics;
};

// The registered application: the headless screen's GL context, the fonts,
// and a screen size.
class ScreenApplication : public framework::Application {
 public:
  ScreenApplication(const util::SPGLContext& context, const util::SPFontManager& fonts) {
    glContext = context;
    fontManager = fonts;
    width = WIDTH;
    height = HEIGHT;
  }
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
};

class LinuxDebugServiceTest : public CanvasGLTest {
 protected:
  LinuxDebugServiceTest() : CanvasGLTest(WIDTH, HEIGHT, CanvasSetup::CANVAS_WITH_FONTS) {}

  void SetUp() override {
    CanvasGLTest::SetUp();
    // A fatal failure in the base's SetUp only returns from that function, so it has to be asked
    // for here before its application is used.
    if (HasFatalFailure()) return;
    // The fonts come from the base's application, so they are taken while it is still the
    // registered one.
    const util::SPFontManager fonts = application->getFontManager();
    framework::Application::setInstance(nullptr);
    screen = std::make_shared<ScreenApplication>(context, fonts);
    framework::Application::setInstance(screen);
    Log::holdLevel(4);
    service = std::make_shared<LinuxDebugService>();
    service->init(contextWithTag("JS"));
    // Registered before any listener a test adds, the service would be painted over if it kept its
    // place.
    screen->addApplicationListener(service);
    service->setConsoleOutput([this](const std::string& text) { consoleText += text; });
  }

  void TearDown() override {
    // The service is missing when SetUp returned early, and then there is no screen to remove it
    // from either.
    if (service) {
      service->end();
      screen->removeApplicationListener(service);
      service.reset();
    }
    Log::holdLevel(-1);
    framework::Application::setInstance(nullptr);
    screen.reset();
    CanvasGLTest::TearDown();
  }

  // Builds the context a configuration would give the service: its values hold one entry, "tag",
  // which init() takes as the tag to collect.
  static framework::SPServiceContext contextWithTag(const std::string& tag) {
    SPDictionary values = Dictionary::New();
    values->setValue("tag", String::New(tag));
    auto context = std::make_shared<framework::ServiceContext>();
    context->init(std::make_shared<framework::ModuleContext>(), values);
    return context;
  }

  static void log(int level, const char* tag, const char* text) {
    // The text is passed as an argument of "%s", so a percent sign in it is not read as a format.
    Log::logWithTag(level, "TEST", tag, __PRETTY_FUNCTION__, __LINE__, "%s", text);
  }

  void tick() { screen->notifyApplicationTick(SPObject()); }

  std::vector<std::string> collected() {
    std::vector<std::string> texts;
    // A local holds the returned pointer, so the list stays alive for the whole loop.
    const auto entries = service->getLogEntries();
    for (const SPLogEntry& entry : *entries) texts.push_back(entry->text);
    return texts;
  }

  std::shared_ptr<ScreenApplication> screen;
  std::shared_ptr<LinuxDebugService> service;
  std::string consoleText;
};

// Of four messages one passes both conditions: "kept" has the tag and is logged between show() and
// hide(). "other tag" fails on the tag, the two hidden ones on the time.
TEST_F(LinuxDebugServiceTest, OnlyMessagesOfTheTagLoggedWhileShownAreCollected) {
  EXPECT_EQ(service->getTag(), "JS");
  EXPECT_FALSE(service->getWarningMessage().empty()) << "the reminder's text is set";
  log(3, "JS", "hidden");
  service->show();
  log(1, "VREK", "other tag");
  log(1, "JS", "kept");
  service->hide();
  log(1, "JS", "hidden again");
  EXPECT_EQ(collected(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(service->getOverlay().getIcon(), DebugPropertiesOverlay::MENU_ICON) << "the hidden error asked nothing";
}

// A null context gives no tag, and then even a message whose own tag is empty does not match. The
// service is a local one, so the test ends it itself.
TEST_F(LinuxDebugServiceTest, WithoutATagNothingIsCollected) {
  auto untagged = std::make_shared<LinuxDebugService>();
  untagged->init(framework::SPServiceContext());
  untagged->show();
  log(3, "JS", "an error");
  log(3, "", "no tag");
  EXPECT_TRUE(untagged->getLogEntries()->empty());
  untagged->end();
}

TEST_F(LinuxDebugServiceTest, SignsAskedByLoggingThreadsChangeTheIconOnTheMainThread) {
  service->show();
  // The join makes sure that the message has been logged before the icon is read, so only the tick
  // is still to come.
  std::thread([] { log(3, "JS", "an error from a worker"); }).join();
  EXPECT_EQ(service->getOverlay().getIcon(), DebugPropertiesOverlay::MENU_ICON) << "not changed by the worker";
  tick();
  EXPECT_EQ(service->getOverlay().getIcon(), DebugPropertiesOverlay::ERROR_ICON);

  std::thread([] { log(2, "JS", "a warning later"); }).join();
  tick();
  EXPECT_EQ(service->getOverlay().getIcon(), DebugPropertiesOverlay::ERROR_ICON) << "the error sign stays";

  service->clear();
  EXPECT_EQ(service->getOverlay().getIcon(), DebugPropertiesOverlay::MENU_ICON);
  EXPECT_TRUE(service->getLogEntries()->empty());
  // The same level 2 changed nothing while the error sign stood; after clear() it brings the
  // warning sign.
  log(2, "JS", "a warning after the clear");
  tick();
  EXPECT_EQ(service->getOverlay().getIcon(), DebugPropertiesOverlay::WARNING_ICON);
}

TEST_F(LinuxDebugServiceTest, TheOverlayIsDrawnOverWhatTheOtherListenersDrew) {
  auto page = std::make_shared<PaintingListener>(context);
  screen->addApplicationListener(page);  // after the service
  service->setProperty("fps", String::New("60"));
  // Corner 3 is the bottom right one, where the box is looked for below.
  service->setPropertiesLocation(3);
  service->show();
  EXPECT_EQ(screen->getApplicationListeners().back().get(),
            static_cast<framework::ApplicationListener*>(service.get()))
      << "shown, the service moves itself last";

  screen->addApplicationListener(std::make_shared<PaintingListener>(context));
  tick();  // finds a listener after it and moves itself last again
  // This tick runs in the corrected order: both painters fill the screen blue first, then the
  // service draws its box.
  tick();
  const tarvo::testing::Pixels pixels = readScreen();
  EXPECT_TRUE(pixelIs(pixels, WIDTH - 1, HEIGHT - 1, RGBA(0, 0, 0, 255))) << "the box in the bottom right corner";
  EXPECT_TRUE(pixelIs(pixels, 0, 0, RGBA(0, 0, 255, 255))) << "the page's frame elsewhere";

  service->hide();
  tick();
  EXPECT_TRUE(pixelIs(readScreen(), WIDTH - 1, HEIGHT - 1, RGBA(0, 0, 255, 255))) << "hidden, nothing is drawn";
  // A copy, because removing a listener changes the application's own list during the loop. The
  // service stays for TearDown to remove.
  const std::vector<framework::SPApplicationListener> listeners = screen->getApplicationListeners();
  for (const auto& listener : listeners) {
    if (listener.get() != static_cast<framework::ApplicationListener*>(service.get())) {
      screen->removeApplicationListener(listener);
    }
  }
}

TEST_F(LinuxDebugServiceTest, HeadlessTheConsoleIsWrittenAsText) {
  service->addButton("Reload", [] {});
  service->show();
  log(1, "JS", "first");
  log(3, "JS", "second");
  service->showConsole();
  EXPECT_FALSE(service->isConsoleOpen());
  // The newest message comes first, level 3 is written as "error" and level 1 as "info", and a
  // count of zero is left out, as at Warnings. Cancel follows the added buttons.
  EXPECT_EQ(consoleText,
            "Debug console: *All (2) | Console (1) | Warnings | Errors (1)\n"
            "error: second\n"
            "info: first\n"
            "Actions: Reload, Cancel\n");
}

TEST_F(LinuxDebugServiceTest, DismissingAClosedConsoleRunsTheCompletionLaterOnTheMainLoop) {
  // A loop over the default main context.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  bool completed = false;
  // The completion refers to locals of this test, so the loop has to run before the test returns.
  service->dismissConsole(false, [&] {
    completed = true;
    g_main_loop_quit(loop);
  });
  EXPECT_FALSE(completed) << "not at once";
  // A guard in case the completion never comes.
  const guint guard = g_timeout_add_seconds(
      static_cast<guint>(tarvo::testing::PATIENCE.count()),
      [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  EXPECT_TRUE(completed);
  // If the completion came, the guard is still pending and would later quit a loop that is already
  // freed. If the guard fired, it removed itself and its id must not be removed again.
  if (completed) g_source_remove(guard);
  g_main_loop_unref(loop);
}

}  // namespace
}  // namespace debug
}  // namespace tarvo
