// Two pages alive in one process: work a page starts that completes on a
// later turn of the main loop (a timer, an image, a request, a socket, a
// stream, a sound, a font, a script) runs with that page current, whichever
// page the host drives meanwhile, and the page driven before is current
// again afterwards; work of a page that has ended runs nothing.
//
// The pages tell each other apart by what they assigned to location.host,
// which every page keeps for itself: a callback that reads it while another
// page is current reads that other page's host.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "NetworkPageFixture.h"
#include "Patience.h"
#include "tarvo/Font.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/core/JSImage.h"
#include "tarvo/js/dom/WebKitVirtualTimeline.h"
#include "tarvo/util/FontManager.h"

namespace tarvo {
namespace testing {
namespace {

class PageCompletionsTest : public NetworkPageTest {
 protected:
  void SetUp() override {
    NetworkPageTest::SetUp();
    if (HasFatalFailure()) return;
    font = fileText("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    ASSERT_FALSE(font.empty());
    const std::string image = fileText(std::string(VREK_IMAGE_FIXTURES) + "/translucent.png");
    ASSERT_FALSE(image.empty());
    bundleFile("translucent.png", image);
    bundleFile("data.txt", "text of the file");
    bundleFile("later.js", "seen.push('script ' + location.host);");
    openPage("");
    text("var seen = []; location.host = 'first.example';");
    second = js::PageHost::create();
    second->initGlobalContext();
    run(second.get(), "var seen = []; location.host = 'second.example';");
  }

  void TearDown() override {
    if (second) {
      if (second->isInitialised()) second->endGlobalContext();
      second.reset();
    }
    NetworkPageTest::TearDown();
  }

  static std::string run(js::PageHost* page, const std::string& script) {
    SPError error;
    const std::string result = page->evaluateJavaScriptAndGetResult(script, "", "", &error);
    EXPECT_FALSE(error) << script << ": " << (error ? error->getMessage() : std::string());
    return result;
  }

  // Turns the main loop and ticks the first page's timeline (as a host
  // drives that page's frames) with the second page current, until done
  // holds. done may evaluate in any page: the second is made current again
  // before the next turn.
  bool turnWithSecondCurrent(const std::function<bool()>& done) {
    const auto giveUp = patienceEnds();
    const guint wakeUp = g_timeout_add_full(
        G_PRIORITY_LOW, 5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    bool held = done();
    while (!held && std::chrono::steady_clock::now() < giveUp) {
      second->frameEnded();
      g_main_context_iteration(nullptr, TRUE);
      EXPECT_EQ(js::PageHost::getExistingInstance(), second.get()) << "the page driven before is current again";
      context->getVirtualTimeline()->tick();
      EXPECT_EQ(js::PageHost::getExistingInstance(), second.get()) << "a frame leaves the host's page current";
      held = done();
    }
    g_source_remove(wakeUp);
    return held;
  }

  // The width of eight i in the family, as the platform measures it.
  float width(const std::string& family) {
    return application->getFontManager()->measureText(std::make_shared<Font>(family, 0, 20.0f), "iiiiiiii").width;
  }

  std::string font;
  std::unique_ptr<js::PageHost> second;
};

// Each row starts work in the first page whose callbacks record the page
// they see; it completes while the second page is current.
TEST_F(PageCompletionsTest, CompletionsRunWithTheirOwnPageCurrent) {
  EchoWebSocketServer sockets;
  EventStreamServer streams({{EventStreamServer::streamHead(), {"data: tick\n\n"}}});
  struct Row {
    const char* label;
    std::string script;
    const char* expected;
  };
  const Row rows[] = {
      {"timer", "setTimeout(function () { seen.push('timer ' + location.host); }, 0);", "timer first.example"},
      {"image",
       "var img = new Image();"
       "img.onload = function () { seen.push('image ' + location.host + ' ' + img.complete); };"
       "img.onerror = function () { seen.push('image error ' + location.host); };"
       "img.src = 'translucent.png';",
       "image first.example true"},
      {"request",
       "var xhr = new XMLHttpRequest(); xhr.open('GET', 'data.txt', true);"
       "xhr.onload = function () { seen.push('request ' + location.host + ' ' + xhr.responseText); };"
       "xhr.send();",
       "request first.example text of the file"},
      {"socket",
       "var ws = new WebSocket('" + sockets.url("/") + "');"
       "ws.onopen = function () { ws.send('echoed'); };"
       "ws.onmessage = function (e) { seen.push('socket ' + location.host + ' ' + e.data); ws.close(); };",
       "socket first.example echoed"},
      {"stream",
       "var es = new EventSource('" + streams.url("/") + "');"
       "es.onmessage = function (e) { es.close(); seen.push('stream ' + location.host + ' ' + e.data); };",
       "stream first.example tick"},
      {"sound",
       "var sound = new Audio();"
       "sound.onerror = function () { seen.push('sound ' + location.host); };"
       "sound.oncanplay = function () { seen.push('sound loaded ' + location.host); };"
       "sound.src = 'missing.ogg';",
       "sound first.example"},
      {"script",
       "var script = document.createElement('script'); script.src = 'later.js'; document.body.appendChild(script);",
       "script first.example"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string count = run(context, "seen.length");
    run(context, row.script);
    second->makeCurrent();
    ASSERT_TRUE(turnWithSecondCurrent([&] { return run(context, "seen.length") != count; }));
    EXPECT_EQ(run(context, "seen[seen.length - 1]"), row.expected);
    EXPECT_EQ(run(second.get(), "seen.length"), "0");
  }

  // The image went to the first page's cache only.
  context->makeCurrent();
  EXPECT_EQ(js::core::JSImage::getTextureCacheSize(), 1u);
  second->makeCurrent();
  EXPECT_EQ(js::core::JSImage::getTextureCacheSize(), 0u);
}

// A remote font face empties the measured-text cache of the page that asked
// for it: its canvas measures again in the font once it arrives, while
// another page is current.
TEST_F(PageCompletionsTest, ARemoteFontRenewsItsOwnPagesMeasuredText) {
  EventStreamServer server({{"HTTP/1.1 200 OK\r\nContent-Type: font/ttf\r\nContent-Length: " +
                                 std::to_string(font.size()) + "\r\nConnection: close",
                             {font}}});
  const float fallback = width("PageCompletionsFace");
  ASSERT_NE(fallback, width("DejaVu Sans Mono"));
  run(context,
      "var measure = document.createElement('canvas').getContext('2d'); measure.font = '20px PageCompletionsFace';"
      "var before = measure.measureText('iiiiiiii').width;"
      "var style = document.createElement('style');"
      "style.textContent = \"@font-face { font-family: 'PageCompletionsFace'; src: url(" +
          server.url("/face.ttf") + "); }\";"
      "document.head.appendChild(style);");
  second->makeCurrent();
  // The font is the first page's: measured there.
  ASSERT_TRUE(turnWithSecondCurrent([&] {
    context->makeCurrent();
    const bool arrived = width("PageCompletionsFace") != fallback;
    second->makeCurrent();
    return arrived;
  }));
  EXPECT_EQ(width("PageCompletionsFace"), fallback) << "not the second page's";
  EXPECT_EQ(run(context, "measure.measureText('iiiiiiii').width !== before"), "true");
}

// Work of a page that ends before it completes runs nothing: its images,
// requests and scripts, a font that would empty its caches, and a raw load
// through its loader. The other page's work still completes.
TEST_F(PageCompletionsTest, APageThatEndedDropsItsCompletions) {
  EventStreamServer server({{"HTTP/1.1 200 OK\r\nContent-Type: font/ttf\r\nContent-Length: " +
                                 std::to_string(font.size()) + "\r\nConnection: close",
                             {font}}});
  struct Row {
    const char* label;
    // Whether the page is deleted too, or only its global context ends.
    bool deletePage;
  };
  const Row rows[] = {{"global context ended", false}, {"page deleted", true}};
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string dropped = "PageCompletionsDropped" + std::to_string(++index);
    const std::string kept = "PageCompletionsKept" + std::to_string(index);
    const float fallback = width(dropped);
    if (!second->isInitialised()) second->initGlobalContext();
    bool rawCalled = false;
    second->loadResourceAsync("data.txt", [&rawCalled](const SPData&, const SPError&) { rawCalled = true; });
    run(second.get(),
        "var img = new Image(); img.src = 'translucent.png';"
        "var xhr = new XMLHttpRequest(); xhr.open('GET', 'data.txt', true); xhr.send();"
        "var script = document.createElement('script'); script.src = 'later.js'; document.body.appendChild(script);"
        "var style = document.createElement('style');"
        "style.textContent = \"@font-face { font-family: '" + dropped + "'; src: url(" + server.url("/dropped.ttf") +
            "); }\";"
        "document.head.appendChild(style);"
        "setTimeout(function () {}, 0);");
    second->getVirtualTimeline()->tick();
    second->endGlobalContext();
    if (row.deletePage) second.reset();

    // The first page's font, asked of the same server after the ended
    // page's, arrives after it.
    const float keptFallback = width(kept);
    run(context, "var style = document.createElement('style');"
                 "style.textContent = \"@font-face { font-family: '" + kept + "'; src: url(" +
                     server.url("/kept.ttf") + "); }\";"
                 "document.head.appendChild(style);");
    ASSERT_TRUE(waitUntil([&] { return width(kept) != keptFallback; }));
    EXPECT_FALSE(rawCalled);
    EXPECT_EQ(width(dropped), fallback) << "the ended page's font was never registered";
    EXPECT_EQ(run(context, "seen.length"), "0");
    EXPECT_EQ(js::PageHost::getExistingInstance(), context);
  }
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
