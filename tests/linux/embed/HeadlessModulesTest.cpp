// What a headless run maps: a page drawing on a 2D canvas in a headless view,
// set up as the host's headless "run" sets it up, leaves the window toolkit,
// the web engine, the codec library, the map widget, the sound libraries and
// the HTTP library unloaded, each a module that loads on first use, and
// cairo with the X11 client library, which the platform library binds only
// when a cairo surface is handed over; every name of the module tables
// resolves to a class its module registers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MainLoop.h"
#include "linux/audio/AacDecoder.h"
#include "linux/audio/LinuxAudioSystem.h"
#include "linux/embed/MirethJSView.h"
#include "tarvo/Class.h"
#include "tarvo/Data.h"
#include "tarvo/gui/WebView.h"
#include "tarvo/net/XMLHttpRequest.h"

extern const unsigned char hostRunConfiguration[];
extern const unsigned int hostRunConfiguration_size;

namespace tarvo {
namespace mirethjs {
namespace {

using testing::iterateMainLoopUntil;

// The libraries only some runs need, by the start of their file names
// ("libpulse" covers libpulse, its GLib main loop and its common part).
const char* const ON_DEMAND_LIBRARIES[] = {"libgtk-3.so",   "libgdk-3.so",   "libwebkit2gtk-", "libavformat.so",
                                           "libavcodec.so", "libosmgpsmap-", "libcurl.so",     "libnghttp2.so",
                                           "libssh2.so",    "libsndfile.so", "libFLAC.so",     "libmpg123.so",
                                           "libpulse",      "libcairo.so",   "libX11.so"};

// The file names among this process's mappings that start like one of the
// on-demand libraries.
std::vector<std::string> mappedOnDemandLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> found;
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string file = line.substr(slash + 1);
    for (const char* library : ON_DEMAND_LIBRARIES) {
      if (file.compare(0, strlen(library), library) == 0) found.push_back(file);
    }
  }
  return found;
}

bool isMapped(const std::string& prefix) {
  for (const std::string& file : mappedOnDemandLibraries()) {
    if (file.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

class FrameCounter : public MirethJSViewFrameObserver {
 public:
  void frameDidRun() override { ++frames; }
  int frames = 0;
};

class Loaded : public MirethJSViewDelegate {
 public:
  void mirethJSViewDidFinishLoad(MirethJSView&, const std::string&) override { finished = true; }
  void mirethJSViewDidFailLoad(MirethJSView&, const GError*, const std::string&) override { failed = true; }
  bool finished = false;
  bool failed = false;
};

TEST(HeadlessModulesTest, AHeadless2DPageMapsNoneOfTheOnDemandLibraries) {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary != nullptr ? temporary : "/tmp") + "/headless-modules-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  ASSERT_NE(mkdtemp(name.data()), nullptr);
  const std::string folder = name.data();
  // Rectangles, text that changes every frame, a path with an arc, and an
  // image drawn from another canvas.
  std::ofstream(folder + "/index.html")
      << "<html><body><canvas id='c' width='320' height='240'></canvas><script>"
         "var c = document.getElementById('c').getContext('2d');"
         "var other = document.createElement('canvas'); other.width = other.height = 16;"
         "other.getContext('2d').fillRect(0, 0, 8, 8);"
         "var n = 0;"
         "function frame() { n++; c.fillStyle = '#204060'; c.fillRect(0, 0, 320, 240);"
         " c.fillStyle = 'white'; c.font = '16px sans-serif'; c.fillText('frame ' + n, 10, 30);"
         " c.beginPath(); c.arc(160, 120, 40, 0, Math.PI * 1.5); c.lineTo(160, 120); c.fill();"
         " c.drawImage(other, 200, 20); requestAnimationFrame(frame); }"
         "requestAnimationFrame(frame);"
         "</script></body></html>";

  EXPECT_EQ(mappedOnDemandLibraries(), std::vector<std::string>()) << "mapped at start";
  // As the host's headless run: nothing is shown on a display.
  gui::WebView::setDisplayAllowed(false);
  MirethJSView::Options options;
  options.headless = true;
  options.configuration = std::make_shared<Data>(hostRunConfiguration, hostRunConfiguration_size, true);
  options.application.applicationId = "headless-modules-test";
  options.application.bundlePath = folder;
  {
    MirethJSView view(320, 240, options);
    Loaded loaded;
    FrameCounter counter;
    view.setDelegate(&loaded);
    MirethJSView::setFrameObserver(&counter);
    view.loadUrl("file://" + folder + "/index.html");
    ASSERT_TRUE(iterateMainLoopUntil([&] { return loaded.failed || (loaded.finished && counter.frames >= 10); }));
    MirethJSView::setFrameObserver(nullptr);
    EXPECT_FALSE(loaded.failed);
    EXPECT_EQ(mappedOnDemandLibraries(), std::vector<std::string>()) << "mapped by a headless 2D page";
  }
  MirethJSView::endApplication();

  // The first AAC decoder loads its module, and FFmpeg with it.
  const SPClass aac = Class::forName(audio::AacDecoder::CLASS_NAME);
  EXPECT_EQ(aac->getName(), audio::AacDecoder::CLASS_NAME);
  EXPECT_TRUE(isMapped("libavformat.so"));
  EXPECT_FALSE(isMapped("libcurl.so"));
  // The first request loads libcurl.
  EXPECT_TRUE(net::XMLHttpRequest::New());
  EXPECT_TRUE(isMapped("libcurl.so"));
  EXPECT_FALSE(isMapped("libsndfile.so"));
  // The first question of what plays loads libsndfile, and libpulse with it.
  audio::LinuxAudioSystem::canDecodeMP3();
  EXPECT_TRUE(isMapped("libsndfile.so"));
  EXPECT_TRUE(isMapped("libpulse.so"));
  EXPECT_FALSE(isMapped("libgtk-3.so"));
}

TEST(HeadlessModulesTest, EveryNameOfTheModuleTablesLoadsAClassOfThatName) {
  const std::map<std::string, std::string> modules = Class::getModules();
  ASSERT_FALSE(modules.empty());
  // All before any loads: a module may link another (the window's widget
  // links the web view, the map links the HTTP module).
  for (const auto& module : modules) {
    EXPECT_FALSE(Class::findLoaded(module.first)) << module.first << " registered before its module loaded";
  }
  for (const auto& module : modules) {
    SCOPED_TRACE(module.first + " in " + module.second);
    EXPECT_TRUE(Class::canFind(module.first));
    SPClass clazz;
    ASSERT_NO_THROW(clazz = Class::forName(module.first));
    EXPECT_EQ(clazz->getName(), module.first);
    EXPECT_EQ(Class::forName(module.first), clazz) << "loaded once";
  }
  EXPECT_TRUE(isMapped("libgtk-3.so"));
}

}  // namespace
}  // namespace mirethjs
}  // namespace tarvo
