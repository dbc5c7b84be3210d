// One realm per page: the state of a page's global context (its finalization
// queue, its bindings' caches, its clocks) stays with that page.
#include <gtest/gtest.h>

#include <memory>

#include "JSTestFixture.h"
#include "PageCalls.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/RenderDefaults.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/js/core/JSCanvas.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/core/JSLocation.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/dom/WebKitSceneRenderer.h"
#include "tarvo/js/dom/WebKitTexture.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"
#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/page/NativeMemory.h"
#include "tarvo/js/page/PageHandle.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageSettings.h"
#include "tarvo/js/page/PageTextures.h"
#include "tarvo/js/utils/JSUtilities.h"

extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);

namespace tarvo {
namespace testing {
namespace {

const int64_t FRAME_NANOSECONDS = 16666667;

class PageRealmTest : public JSContextTest {};

// Runs script in page (which makes it current); fails the test on an
// exception.
std::string run(js::PageHost* page, const std::string& script) {
  SPError error;
  const std::string result = page->evaluateJavaScriptAndGetResult(script, "", "", &error);
  EXPECT_FALSE(error) << script;
  return result;
}

// Counts what a page's native-memory account tells its engine.
class CountingEngine : public js::NativeMemory::Engine {
 public:
  void reportExtraMemory(size_t bytes) override { reported += bytes; }
  void collectGarbage() override { ++collections; }
  size_t reported = 0;
  int collections = 0;
};

// A host that plays the page on a fixed clock sets it after the service
// made the global context: the page's clocks follow it at once, starting
// from 0, with no reload that would lose what the page holds.
TEST_F(PageRealmTest, ClocksSetOnALivePageHoldAtOnce) {
  eval("var kept = 'still here'; var stamps = [];"
       "requestAnimationFrame(function(t) { stamps.push(t); });");
  int64_t now = 123456789;
  context->setClock([&now] { return now; });
  context->setWallClock([&now] { return 1767225600000.0 + static_cast<double>(now / 1000000); });
  EXPECT_EQ(evalText("performance.now()"), "0");
  EXPECT_EQ(evalText("Date.now()"), "1767225600123");
  context->getVirtualTimeline()->tick();
  now += FRAME_NANOSECONDS;
  context->getVirtualTimeline()->tick();
  EXPECT_EQ(evalText("stamps.join(',')"), "0");
  EXPECT_EQ(evalText("performance.now()"), "16.666667");
  EXPECT_EQ(context->getVirtualTimeline()->getFrameInterval(), 16);
  EXPECT_EQ(evalText("Date.now()"), "1767225600140");
  EXPECT_EQ(evalText("kept"), "still here");
  // An empty wall clock gives Date.now back to the engine's own clock.
  context->setWallClock(js::PageHost::WallClock());
  EXPECT_NE(evalText("Date.now()"), "1767225600140");
  context->setClock(util::Timer::Clock());
}

// What a page's finalizers queued runs when that page's global context
// ends, and the next global context starts with a realm of its own: an
// empty queue and fresh binding state.
TEST_F(PageRealmTest, EachGlobalContextHasItsOwnRealm) {
  struct Counter {
    int value = 0;
  };
  js::PageRealm* first = &context->getRealm();
  first->state<Counter>().value = 7;
  bool ran = false;
  js::FinalizationQueue::post([&ran] { ran = true; });
  EXPECT_EQ(first->getFinalizationQueue().size(), 1u);
  context->reload();
  ctx = context->getGlobalContext();
  EXPECT_TRUE(ran);
  js::PageRealm& second = context->getRealm();
  EXPECT_EQ(second.getFinalizationQueue().size(), 0u);
  EXPECT_EQ(second.state<Counter>().value, 0);
  EXPECT_EQ(&js::PageRealm::current(), &second);
}

// Two document contexts one after another: the second sees nothing of the
// first's clock or queue.
TEST_F(PageRealmTest, APageMadeAfterAnotherStartsClean) {
  int64_t now = 0;
  context->setClock([&now] { return now; });
  context->reload();
  ctx = context->getGlobalContext();
  now += 40 * FRAME_NANOSECONDS;
  context->getVirtualTimeline()->tick();
  bool ranInFirst = false;
  js::FinalizationQueue::post([&ranInFirst] { ranInFirst = true; });
  context->endGlobalContext();
  js::PageHost::destroyInstance();
  EXPECT_TRUE(ranInFirst);

  context = js::PageHost::getInstance();
  EXPECT_EQ(context->getRealm().getFinalizationQueue().size(), 0u);
  context->initGlobalContext();
  ctx = context->getGlobalContext();
  installAssert();
  EXPECT_LT(JSValueToNumber(ctx, eval("performance.now()"), nullptr), 1000);
}

// Two pages alive at once in one process, each with its own global
// context: each keeps its own clock, finalization queue and binding state,
// and ending one leaves the other running.
TEST_F(PageRealmTest, TwoPagesAliveAtOnceKeepTheirOwnClocksQueuesAndState) {
  js::PageHost* first = context;
  int64_t firstNow = 0;
  int64_t secondNow = 0;
  first->setClock([&firstNow] { return firstNow; });
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->setClock([&secondNow] { return secondNow; });
  second->initGlobalContext();
  EXPECT_EQ(js::PageHost::getInstance(), second.get());
  run(first, "var name = 'first'; var shared = new Audio().buffered;");
  run(second.get(), "var name = 'second'; var shared = new Audio().buffered;");
  EXPECT_EQ(run(first, "name + ' ' + (new Audio().buffered === shared)"), "first true");
  EXPECT_EQ(run(second.get(), "name + ' ' + (new Audio().buffered === shared) + ' ' + (shared instanceof Object)"),
            "second true true");

  for (int frame = 0; frame < 3; ++frame) {
    firstNow += FRAME_NANOSECONDS;
    first->makeCurrent();
    first->getVirtualTimeline()->tick();
  }
  secondNow += FRAME_NANOSECONDS;
  second->makeCurrent();
  second->getVirtualTimeline()->tick();
  EXPECT_EQ(run(first, "performance.now()"), "50.000001");
  EXPECT_EQ(run(second.get(), "performance.now()"), "16.666667");

  // Work the first page's finalizers queued waits for that page.
  bool ran = false;
  first->makeCurrent();
  js::FinalizationQueue::post([&ran] { ran = true; });
  second->frameEnded();
  EXPECT_FALSE(ran);
  first->frameEnded();
  EXPECT_TRUE(ran);

  // The class objects outlive the second page's global context: the first
  // page still makes and uses objects of every kind.
  second->endGlobalContext();
  second.reset();
  EXPECT_EQ(js::PageHost::getInstance(), first);
  EXPECT_EQ(run(first, "var d = document.createElement('div'); document.body.appendChild(d);"
                       "name + ' ' + (new Audio().buffered === shared) + ' ' + d.parentNode.tagName"),
            "first true BODY");
  first->setClock(util::Timer::Clock());
}

// The native memory a page's objects report goes to that page's own
// engine, against a budget of its own; the page's next global context
// starts with a full budget.
TEST_F(PageRealmTest, EachPageReportsNativeMemoryToItsOwnEngine) {
  const int32_t MiB = 1048576;
  js::PageHost* first = context;
  const auto firstEngine = std::make_shared<CountingEngine>();
  js::NativeMemory::setEngine(firstEngine);
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  const auto secondEngine = std::make_shared<CountingEngine>();
  js::NativeMemory::setEngine(secondEngine);
  // From full budgets: the nodes of each page's document took some.
  js::NativeMemory::resetBudget();
  first->makeCurrent();
  js::NativeMemory::resetBudget();

  // A MiB and a half each: neither page's budget runs out, though the two
  // together are over one budget.
  first->makeCurrent();
  js::NativeMemory::reportExternalMemory(MiB + MiB / 2);
  second->makeCurrent();
  js::NativeMemory::reportExternalMemory(MiB + MiB / 2);
  EXPECT_EQ(js::NativeMemory::getBudget(), MiB / 2);
  EXPECT_EQ(secondEngine->collections, 0);
  first->makeCurrent();
  EXPECT_EQ(js::NativeMemory::getBudget(), MiB / 2);
  EXPECT_EQ(firstEngine->collections, 0);

  // The first page's next MiB is over its budget: its own engine hears of
  // its bytes, the second's nothing.
  js::NativeMemory::reportExternalMemory(MiB);
  EXPECT_EQ(firstEngine->collections, 1);
  EXPECT_EQ(firstEngine->reported, static_cast<size_t>(2 * MiB + MiB / 2));
  EXPECT_EQ(secondEngine->collections, 0);
  second->makeCurrent();
  EXPECT_EQ(js::NativeMemory::getBudget(), MiB / 2);

  // Made nodes count against the page that makes them.
  run(second.get(), "for (var i = 0; i < 2100; ++i) document.createElement('p');");
  EXPECT_GE(secondEngine->collections, 1) << "2100 nodes are over one budget of 2 MiB";
  EXPECT_EQ(firstEngine->collections, 1);
  second->endGlobalContext();
  second.reset();

  // A reload starts the page again with a full budget (less what its new
  // document's nodes took) and the engine of its global context.
  first->makeCurrent();
  js::NativeMemory::reportExternalMemory(js::NativeMemory::getBudget() - 100);
  ASSERT_EQ(js::NativeMemory::getBudget(), 100);
  context->reload();
  ctx = context->getGlobalContext();
  EXPECT_GT(js::NativeMemory::getBudget(), js::NativeMemory::BUDGET_BYTES - 65536);
  js::NativeMemory::reportExternalMemory(js::NativeMemory::BUDGET_BYTES + 1);
  EXPECT_EQ(firstEngine->collections, 1) << "the reloaded page reports to its own global context";
}

// The host and port a page assigns to its location are its own: another
// page alive at the same time keeps its own, and the page's next global
// context starts from its URL again.
TEST_F(PageRealmTest, EachPageKeepsTheLocationItAssigns) {
  js::PageHost* first = context;
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  run(first, "location.host = 'first.example:8001';");
  EXPECT_EQ(run(second.get(), "location.host + ' ' + location.port"), "mirethjslocalhost 80");
  run(second.get(), "location.hostname = 'second.example'; location.port = '9002';");
  EXPECT_EQ(run(first, "location.hostname + ' ' + location.port"), "first.example 8001");
  EXPECT_EQ(run(second.get(), "location.host + ' ' + location.port"), "second.example 9002");
  second->makeCurrent();
  EXPECT_EQ(js::core::JSLocation::getHostPort(), "second.example:9002");
  second->endGlobalContext();
  second.reset();

  EXPECT_EQ(run(first, "location.host"), "first.example");
  context->reload();
  ctx = context->getGlobalContext();
  EXPECT_EQ(run(context, "location.host + ' ' + location.port"), "mirethjslocalhost 80");
}

// What the host sets for a page (whether it may make WebGL contexts, where
// its WebGL canvases draw, the layout of its texture nodes) is that page's
// and survives its reloads; a page made after another has the defaults.
TEST_F(PageRealmTest, HostSettingsArePerPageAndSurviveReloads) {
  js::PageHost* first = context;
  js::core::JSCanvas::setWebGLEnabled(false);
  js::core::JSCanvas::setWebGLScreenCanvasMode(3);
  js::WebKitTexture::setDefaultLayoutMode(js::NODE_LAYOUT_SCALE_ASPECT_FIT);
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  EXPECT_TRUE(js::core::JSCanvas::isWebGLEnabled());
  EXPECT_EQ(js::core::JSCanvas::getWebGLScreenCanvasMode(), 0);
  EXPECT_EQ(js::WebKitTexture::getDefaultLayoutMode(), js::NODE_LAYOUT_ABSOLUTE);
  second->endGlobalContext();
  second.reset();

  first->reload();
  ctx = first->getGlobalContext();
  EXPECT_FALSE(js::core::JSCanvas::isWebGLEnabled());
  EXPECT_EQ(js::core::JSCanvas::getWebGLScreenCanvasMode(), 3);
  EXPECT_EQ(js::WebKitTexture::getDefaultLayoutMode(), js::NODE_LAYOUT_SCALE_ASPECT_FIT);
  EXPECT_EQ(js::WebKitTexture::New(std::make_shared<TextureFrame>(std::make_shared<Texture2D>()))->getLayoutMode(),
            js::NODE_LAYOUT_SCALE_ASPECT_FIT);
}

// The 2D engine's defaults and the screen's clear colour are the page's:
// set through the engine's static entry points while a page is current,
// they hold for that page and survive its reloads; another page
// alive at the same time starts from the process's defaults and keeps its
// own; the process's defaults are left as they were.
TEST_F(PageRealmTest, EngineDefaultsAndClearColourArePerPage) {
  typedef graphics::GraphicsContext GC;
  // The render quality new canvases of page start with.
  auto renderQuality = [](js::PageHost* page) {
    page->makeCurrent();
    return GC::getDefaultRenderQuality();
  };
  const graphics::RenderDefaults process = graphics::RenderDefaults::process();
  js::PageHost* first = context;
  GC::setDefaultRenderQuality(5);
  GC::setDefaultSuperSampling(2);
  GC::setDefaultMultiSampling(4);
  GC::setDefaultTextureReducerThreshold(256);
  Texture2D::setNPOTEnabled(true);
  js::WebKitSceneRenderer::setClearColor(Color4<float>(1, 0, 0, 1));
  EXPECT_EQ(renderQuality(first), 5.0f);

  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  EXPECT_EQ(GC::getDefaultRenderQuality(), process.renderQuality);
  EXPECT_EQ(GC::getDefaultSuperSampling(), process.superSampling);
  EXPECT_EQ(GC::getDefaultMultiSampling(), process.multiSampling);
  EXPECT_EQ(GC::getDefaultTextureReducerThreshold(), process.textureReducerThreshold);
  EXPECT_EQ(Texture2D::isNPOTEnabled(), process.npotTextures);
  EXPECT_EQ(js::WebKitSceneRenderer::getClearColor().r, 0.0f);
  GC::setDefaultRenderQuality(9);
  EXPECT_EQ(renderQuality(second.get()), 9.0f);
  EXPECT_EQ(renderQuality(first), 5.0f) << "each page keeps its own";

  first->makeCurrent();
  EXPECT_EQ(GC::getDefaultSuperSampling(), 2.0f);
  EXPECT_EQ(GC::getDefaultMultiSampling(), 4);
  EXPECT_EQ(GC::getDefaultTextureReducerThreshold(), 256);
  EXPECT_TRUE(Texture2D::isNPOTEnabled());
  EXPECT_EQ(js::WebKitSceneRenderer::getClearColor().r, 1.0f);
  second->endGlobalContext();
  second.reset();

  first->reload();
  ctx = first->getGlobalContext();
  EXPECT_EQ(renderQuality(first), 5.0f);
  EXPECT_EQ(GC::getDefaultTextureReducerThreshold(), 256);
  EXPECT_EQ(js::WebKitSceneRenderer::getClearColor().r, 1.0f);
  EXPECT_EQ(graphics::RenderDefaults::process().renderQuality, process.renderQuality);
  EXPECT_EQ(graphics::RenderDefaults::process().npotTextures, process.npotTextures);
}

// Parsed fonts are kept per page: a page gets its own font objects, never
// another page's.
TEST_F(PageRealmTest, EachPageKeepsItsOwnParsedFonts) {
  using js::utils::JSUtilities;
  const SPFont first = JSUtilities::GetCachedFont(ctx, "12px serif");
  ASSERT_TRUE(first);
  EXPECT_EQ(JSUtilities::GetCachedFont(ctx, "12px serif"), first);
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  const SPFont secondFont = JSUtilities::GetCachedFont(second->getGlobalContext(), "12px serif");
  ASSERT_TRUE(secondFont);
  EXPECT_NE(secondFont, first);
  // The second page is current: the first page's context still finds its
  // own.
  EXPECT_EQ(JSUtilities::GetCachedFont(ctx, "12px serif"), first);
  second->endGlobalContext();
}

// A call into a page while another page is current works on the called
// page: its clocks, its timers, its texture nodes and caches, its window
// and document; what its objects' finalizers queue goes to its own queue.
// Each narrow view of a page found from a call (the bindings' page, its
// document, its errors, the host's page) is the page whose global context
// the call runs in, whichever page is current; a context of no page has
// none of them.
TEST_F(PageRealmTest, EveryViewFoundFromACallIsTheCallingPages) {
  js::PageHost* first = context;
  first->setURL("http://example.org/first/index.html");
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->setURL("http://example.org/second/index.html");
  second->initGlobalContext();
  int firstErrors = 0;
  int secondErrors = 0;
  first->setUncaughtExceptionHandler([&](const js::PageHost::UncaughtError&) { ++firstErrors; });
  second->setUncaughtExceptionHandler([&](const js::PageHost::UncaughtError&) { ++secondErrors; });
  ASSERT_EQ(js::PageHost::getExistingInstance(), second.get());

  struct Case {
    js::PageHost* page;
    const char* url;
    int* errors;
  };
  for (const Case& c : {Case{first, "http://example.org/first/index.html", &firstErrors},
                        Case{second.get(), "http://example.org/second/index.html", &secondErrors}}) {
    SCOPED_TRACE(c.url);
    JSGlobalContextRef call = c.page->getGlobalContext();
    js::PageRuntime* runtime = js::PageRuntime::of(call);
    ASSERT_EQ(runtime, static_cast<js::PageRuntime*>(c.page));
    EXPECT_EQ(js::PageHost::of(call), c.page);
    EXPECT_EQ(runtime->getGlobalContext(), call);
    EXPECT_EQ(runtime->getLocation().getURL(), c.url);
    EXPECT_EQ(&runtime->getRealm(), &c.page->getRealm());
    EXPECT_EQ(js::PageDocument::of(call), &runtime->getDocument());
    ASSERT_NE(js::PageDocument::of(call)->getWindowNode(), nullptr);
    EXPECT_EQ(js::PageDocument::of(call)->getWindowNode(), c.page->getWindowNode());
    ASSERT_EQ(js::PageErrors::of(call), &runtime->getErrors());
    const int before = *c.errors;
    EXPECT_TRUE(js::PageErrors::of(call)->noteUncaughtException(js::PageErrors::UncaughtError()));
    EXPECT_EQ(*c.errors, before + 1);
  }
  EXPECT_EQ(firstErrors, 1);
  EXPECT_EQ(secondErrors, 1);

  JSGlobalContextRef noPage = JSGlobalContextCreate(nullptr);
  for (JSContextRef call : {static_cast<JSContextRef>(nullptr), static_cast<JSContextRef>(noPage)}) {
    EXPECT_EQ(js::PageRuntime::of(call), nullptr);
    EXPECT_EQ(js::PageDocument::of(call), nullptr);
    EXPECT_EQ(js::PageErrors::of(call), nullptr);
    EXPECT_EQ(js::PageHost::of(call), nullptr);
  }
  JSGlobalContextRelease(noPage);
  second->endGlobalContext();
}

TEST_F(PageRealmTest, ACallIntoAPageWhileAnotherIsCurrentWorksOnTheCalledPage) {
  js::PageHost* first = context;
  int64_t firstNow = 0;
  first->setClock([&firstNow] { return firstNow; });
  first->setWallClock([] { return 1000.0; });
  run(first,
      "var fired = 0; function probe() {"
      "  setTimeout(function() { ++fired; }, 0);"
      "  var image = new Image(); var canvas = document.createElement('canvas');"
      "  canvas.width = 8; document.body.appendChild(canvas);"
      "  return [performance.now(), Date.now(), window.document.body.childNodes.length,"
      "          document.createElement('div').ownerDocument === document].join(' ');"
      "}"
      "function drop() { for (var i = 0; i < 50; ++i) { document.createElement('div');"
      "  document.createElement('canvas'); new Image(); } return 'dropped'; }");
  const size_t firstTextures = js::PageTextures::of(ctx).getNodes().size();
  const std::string before = run(first, "window.document.body.childNodes.length");

  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  int64_t secondNow = 0;
  second->setClock([&secondNow] { return secondNow; });
  second->setWallClock([] { return 2000.0; });
  second->initGlobalContext();
  firstNow += 3 * FRAME_NANOSECONDS;
  secondNow += FRAME_NANOSECONDS;
  ASSERT_EQ(js::PageHost::getExistingInstance(), second.get());
  const size_t secondTextures = js::PageTextures::of(second->getGlobalContext()).getNodes().size();

  EXPECT_EQ(callWithoutMakingCurrent(first, "probe"),
            "50.000001 1000 " + std::to_string(std::stoi(before) + 1) + " true");
  EXPECT_EQ(js::PageHost::getExistingInstance(), second.get()) << "the call leaves the current page alone";
  EXPECT_EQ(js::PageHost::of(ctx), first);
  EXPECT_EQ(js::PageHost::of(second->getGlobalContext()), second.get());
  // The image and the canvas joined the first page's textures.
  EXPECT_EQ(js::PageTextures::of(ctx).getNodes().size(), firstTextures + 2);
  EXPECT_EQ(js::PageTextures::of(second->getGlobalContext()).getNodes().size(), secondTextures);
  // The timer went to the first page's timeline.
  first->getVirtualTimeline()->tick();
  EXPECT_EQ(run(first, "fired"), "1");
  EXPECT_EQ(run(second.get(), "typeof probe + ' ' + Date.now()"), "undefined 2000");

  // Objects of the first page made while the second is current: their
  // finalizers' work waits in the first page's queue, never the second's.
  second->makeCurrent();
  EXPECT_EQ(callWithoutMakingCurrent(first, "drop"), "dropped");
  const size_t secondQueued = second->getRealm().getFinalizationQueue().size();
  JSSynchronousGarbageCollectForDebugging(ctx);
  EXPECT_GT(first->getRealm().getFinalizationQueue().size(), 0u);
  EXPECT_EQ(second->getRealm().getFinalizationQueue().size(), secondQueued);
  first->frameEnded();
  EXPECT_EQ(first->getRealm().getFinalizationQueue().size(), 0u);

  second->endGlobalContext();
  second.reset();
  first->setClock(util::Timer::Clock());
  first->setWallClock(js::PageHost::WallClock());
}

// What a call into a page makes while another page is current belongs to
// the called page: its nodes join that page's listeners and count their
// memory to that page's account, whose engine is the one told.
TEST_F(PageRealmTest, NodesMadeByACallIntoAPageCountToThatPage) {
  struct Row {
    const char* label;
    const char* body;
  };
  const Row rows[] = {
      {"elements", "for (var i = 0; i < 2100; ++i) document.createElement('p');"},
      {"a text node", "document.createTextNode(new Array(3 << 20).join('x'));"},
      {"an element's text", "document.createElement('p').innerText = new Array(3 << 20).join('x');"},
  };
  js::PageHost* first = context;
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    run(first, std::string("function probe() { ") + row.body + " return 'made'; }");
    const auto firstEngine = std::make_shared<CountingEngine>();
    const auto secondEngine = std::make_shared<CountingEngine>();
    js::NativeMemory::of(first)->replaceEngine(firstEngine);
    js::NativeMemory::of(first)->reset();
    js::NativeMemory::of(second.get())->replaceEngine(secondEngine);
    js::NativeMemory::of(second.get())->reset();
    second->makeCurrent();
    const size_t secondListeners = second->getContextDestroyListenerCount();

    EXPECT_EQ(callWithoutMakingCurrent(first, "probe"), "made");
    EXPECT_GE(firstEngine->collections, 1) << "more than one budget of 2 MiB";
    EXPECT_EQ(secondEngine->collections, 0);
    EXPECT_EQ(js::NativeMemory::of(second.get())->getRemaining(), js::NativeMemory::BUDGET_BYTES);
    EXPECT_EQ(second->getContextDestroyListenerCount(), secondListeners);
    JSSynchronousGarbageCollectForDebugging(ctx);
    first->frameEnded();
  }
  js::NativeMemory::of(first)->replaceEngine(nullptr);
  second->endGlobalContext();
}

// A node made natively for a page (by its document or another node) is
// that page's, whichever page is current: it counts its memory there, and
// the end of that page's global context ends it.
TEST_F(PageRealmTest, ANodeMadeForAPageIsThatPagesWhicheverIsCurrent) {
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  ASSERT_EQ(js::PageHost::getExistingInstance(), second.get());
  const size_t firstListeners = context->getContextDestroyListenerCount();
  const size_t secondListeners = second->getContextDestroyListenerCount();
  const int32_t secondBudget = js::NativeMemory::of(second.get())->getRemaining();
  auto node = std::make_shared<js::WebKitNode>(context, "div");
  EXPECT_EQ(node->getPage().get(), context);
  EXPECT_EQ(context->getContextDestroyListenerCount(), firstListeners + 1);
  EXPECT_EQ(second->getContextDestroyListenerCount(), secondListeners);
  EXPECT_EQ(js::NativeMemory::of(second.get())->getRemaining(), secondBudget);
  // A text node of the node's is the node's page's too.
  node->setInnerText("text");
  ASSERT_EQ(node->getChildren().size(), 1u);
  EXPECT_EQ(node->getChildren().front()->getPage().get(), context);
  EXPECT_EQ(second->getContextDestroyListenerCount(), secondListeners);
  // A node of no page joins none.
  auto lone = std::make_shared<js::WebKitNode>(static_cast<js::PageHost*>(nullptr), "div");
  EXPECT_EQ(lone->getPage().get(), nullptr);
  EXPECT_EQ(second->getContextDestroyListenerCount(), secondListeners);

  context->endGlobalContext();
  EXPECT_TRUE(node->isEnded());
  EXPECT_EQ(second->getContextDestroyListenerCount(), secondListeners);
  context->initGlobalContext();
  ctx = context->getGlobalContext();
  second->endGlobalContext();
}

// A node made for one page whose object another page makes belongs to that
// page from then on (the one way a node reaches another page): what it
// holds of the first page's memory budget moves to the second's. Pixels the
// second budget refuses are let go, and leave the first budget all the
// same.
TEST_F(PageRealmTest, ANodeThatJoinsAnotherPageMovesItsMemoryCharge) {
  struct Row {
    const char* label;
    bool texture;
    // The second page's limit leaves room for the pixels.
    bool roomForPixels;
  };
  const Row rows[] = {
      {"an element", false, true},
      {"an image with pixels", true, true},
      {"an image the second page has no room for", true, false},
  };
  const uint64_t PIXEL_BYTES = 64 * 1024;
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  JSGlobalContextRef secondCtx = second->getGlobalContext();
  const util::SPMemoryBudget firstBudget = js::NativeMemory::budgetOf(context);
  const util::SPMemoryBudget secondBudget = js::NativeMemory::budgetOf(second.get());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    second->getSettings().memoryLimit = 0;
    js::SPWebKitNode node;
    js::SPWebKitTexture texture;
    if (row.texture) {
      texture = std::make_shared<js::WebKitTexture>(context, std::make_shared<TextureFrame>(std::make_shared<Texture2D>()));
      ASSERT_TRUE(js::NativeMemory::request(context, texture->getMemoryCharge(), PIXEL_BYTES, "pixels"));
      node = texture;
    } else {
      node = std::make_shared<js::WebKitNode>(context, "div");
    }
    const SPTexture2D pixels = texture ? texture->getTextureFrame()->getTexture() : SPTexture2D();
    const uint64_t held = js::WebKitNode::NODE_MEMORY_BYTES + (row.texture ? PIXEL_BYTES : 0);
    const uint64_t firstBefore = firstBudget->getTotal();
    const uint64_t secondBefore = secondBudget->getTotal();
    if (!row.roomForPixels) second->getSettings().memoryLimit = secondBefore + PIXEL_BYTES / 2;

    JSObjectRef object = row.texture ? js::core::JSImage::JSClass()->makeObject(secondCtx, new js::SPWebKitNode(node))
                                     : js::core::JSNode::JSClass()->makeNodeObject(secondCtx, node);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(node->getPage().get(), second.get());
    EXPECT_EQ(firstBudget->getTotal(), firstBefore - held) << "the first page's budget gives it all back";
    const uint64_t taken = row.roomForPixels ? held : js::WebKitNode::NODE_MEMORY_BYTES;
    EXPECT_EQ(secondBudget->getTotal(), secondBefore + taken);
    if (texture) {
      EXPECT_EQ(texture->getMemoryCharge().getBytes(), row.roomForPixels ? PIXEL_BYTES : 0u);
      EXPECT_EQ(texture->getTextureFrame()->getTexture() == pixels, row.roomForPixels) << "refused pixels are let go";
    }
    // The node now gives its memory back to the second page when it goes.
    texture.reset();
    node.reset();
    JSSynchronousGarbageCollectForDebugging(secondCtx);
    second->getRealm().getFinalizationQueue().run();
  }
  second->getSettings().memoryLimit = 0;
  second->endGlobalContext();
}

// Work that completes later makes its page current for as long as it runs
// and gives back the page the host drove; work of a global context that
// ended runs nothing.
TEST_F(PageRealmTest, ACurrentPageScopeRunsWorkInItsPageAndGivesTheDrivenPageBack) {
  js::PageHost* first = context;
  const js::PageHandle firstHandle = first->getHandle();
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  ASSERT_EQ(js::PageHost::getExistingInstance(), second.get());
  {
    const js::CurrentPageScope scope(firstHandle);
    EXPECT_TRUE(scope);
    EXPECT_EQ(js::PageHost::getExistingInstance(), first);
    {
      // Nested: the inner scope gives the outer one's page back.
      const js::CurrentPageScope inner(second->getHandle());
      EXPECT_EQ(js::PageHost::getExistingInstance(), second.get());
    }
    EXPECT_EQ(js::PageHost::getExistingInstance(), first);
  }
  EXPECT_EQ(js::PageHost::getExistingInstance(), second.get());

  // A page deleted while another's work runs is not given back.
  {
    const js::CurrentPageScope scope(firstHandle);
    second->endGlobalContext();
    second.reset();
  }
  EXPECT_EQ(js::PageHost::getExistingInstance(), first);

  // A handle lets go when its global context ends: a reload makes a new one.
  first->reload();
  ctx = first->getGlobalContext();
  EXPECT_EQ(firstHandle.get(), nullptr);
  EXPECT_EQ(firstHandle.existing(), first);
  std::unique_ptr<js::PageHost> third = js::PageHost::create();
  third->initGlobalContext();
  {
    const js::CurrentPageScope scope(firstHandle);
    EXPECT_FALSE(scope);
    EXPECT_EQ(js::PageHost::getExistingInstance(), third.get());
  }
  EXPECT_EQ(first->getHandle().get(), first);
  third->endGlobalContext();
}

// A node leaves the listeners of its own page when it goes, whichever page
// is current then: its page's end does not reach it afterwards.
TEST_F(PageRealmTest, ANodeDroppedWhileAnotherPageIsCurrentLeavesItsOwnPage) {
  std::unique_ptr<js::PageHost> second = js::PageHost::create();
  second->initGlobalContext();
  context->makeCurrent();
  const size_t before = context->getContextDestroyListenerCount();
  const size_t secondBefore = second->getContextDestroyListenerCount();
  auto node = std::make_shared<js::WebKitNode>(context, "div");
  ASSERT_EQ(context->getContextDestroyListenerCount(), before + 1);
  second->makeCurrent();
  node.reset();
  EXPECT_EQ(context->getContextDestroyListenerCount(), before);
  EXPECT_EQ(second->getContextDestroyListenerCount(), secondBefore);
  second->endGlobalContext();
  second.reset();
  // The first page's end tells its listeners: the dropped node is none.
  context->reload();
  ctx = context->getGlobalContext();
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
