// The command-line host of the framework: it starts the Linux application
// with the built-in framework configuration and reports what it did. With
// --demo it instead draws a scene with the 2D graphics engine on a headless
// OpenGL ES screen and writes the screen to a PNG file. "run" runs a script
// file in the JavaScript runtime (RunCommand.cpp, PageRun.cpp).
#include <glib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "HostSignals.h"
#include "RunCommand.h"
#include "linux/framework/LinuxApplication.h"
#include "linux/util/AllocatorSettings.h"
#include "linux/util/LinuxFontManager.h"
#include "linux/util/LinuxGLContext.h"
#include "tarvo/Class.h"
#include "tarvo/Data.h"
#include "tarvo/Font.h"
#include "tarvo/Image.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/graphics/Gradient.h"
#include "tarvo/graphics/GradientTextureCache.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/TextTextureCache.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/graphics/TextureFrame.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/io/FileSystem.h"

extern const unsigned char builtInFrameworkConfiguration[];
extern const unsigned int builtInFrameworkConfiguration_size;

namespace {

void printUsage(FILE* stream) {
  fprintf(stream,
          "usage: mirethjs [--verbose] [--demo <file.png>]\n"
          "       mirethjs run <folder|page.html|script.js|http(s)://...> [options]\n"
          "       mirethjs --help | --version\n"
          "  Without a command: starts the Linux application with the built-in framework\n"
          "  configuration, reports its classes, storages and system, and ends it.\n"
          "  --demo <file.png>  instead draws a demonstration scene with the 2D graphics\n"
          "                     engine on a headless 480 x 320 screen into the PNG file\n"
          "  run                runs a page in the JavaScript runtime (\"mirethjs run\n"
          "                     --help\" lists its options)\n"
          "  --verbose          also prints the runtime's information and debug messages\n"
          "  --version          prints the version\n"
          "Diagnostics go to standard error (warnings and errors unless --verbose).\n"
          "Exit status: 0 on success, 1 on a failure, 2 for a wrong command line, 130 on\n"
          "SIGINT (Ctrl+C) and 143 on SIGTERM.\n");
}

// What the command line without "run" asks for.
struct MainSettings {
  bool verbose = false;
  bool help = false;
  bool version = false;
  std::string demoOutput;
  bool demo = false;
};

bool readMainCommandLine(int argc, char** argv, MainSettings& settings, std::string& error) {
  const auto flag = [](bool& field) {
    return [&field](const std::string&, std::string&) {
      field = true;
      return true;
    };
  };
  const std::vector<commandline::Option> options = {
      {"--verbose", false, flag(settings.verbose)},
      {"--help", false, flag(settings.help)},
      {"-h", false, flag(settings.help)},
      {"--version", false, flag(settings.version)},
      {"--demo", true,
       [&settings](const std::string& value, std::string& reason) {
         if (value.empty()) {
           reason = "--demo needs a PNG file to write";
           return false;
         }
         settings.demo = true;
         settings.demoOutput = value;
         return true;
       }},
  };
  return commandline::parse(
      argc, argv, 1, options,
      [](const std::string& argument, std::string& reason) {
        reason = "unknown command '" + argument + "'";
        return false;
      },
      error);
}

// The host's diagnostics: to standard error, warnings and errors in short
// lines, or every message in full lines with --verbose.
void setUpLog(bool verbose) {
  tarvo::Log::setOutput(stderr, verbose ? std::string() : std::string("mirethjs"));
  tarvo::Log::holdLevel(verbose ? VREK_LOG_LEVEL_DEBUG : VREK_LOG_LEVEL_WARNING);
}

// Runs before the libraries' static initialisers, which already log (class
// registration) and take time during which a signal would otherwise kill
// the process: an executable's pre-initialisation functions run before
// those of the libraries it loads. It only sets values the log and the
// signal handlers keep.
void setUpBeforeTheLibraries(int argc, char** argv, char**) {
  hostsignals::install();
  bool verbose = false;
  std::string ignored;
  if (argc >= 2 && strcmp(argv[1], "run") == 0) {
    RunSettings settings;
    readRunCommandLine(argc, argv, settings, ignored);
    verbose = settings.verbose;
  } else {
    MainSettings settings;
    readMainCommandLine(argc, argv, settings, ignored);
    verbose = settings.verbose;
  }
  setUpLog(verbose);
}

__attribute__((section(".preinit_array"), used)) void (*const setUpFirst)(int, char**, char**) =
    &setUpBeforeTheLibraries;

constexpr int32_t DEMO_WIDTH = 480;
constexpr int32_t DEMO_HEIGHT = 320;
constexpr float PI = 3.14159265f;

// The application of the demo: its only services are the headless GL
// context the graphics engine draws through and the font manager of text,
// all that drawing the scene needs.
class DemoApplication : public tarvo::framework::Application {
 public:
  explicit DemoApplication(const tarvo::util::SPGLContext& context) {
    glContext = context;
    fontManager = std::make_shared<tarvo::util::LinuxFontManager>();
  }
  void createAbstractLayer() override {}
  void updateOrientation() override {}
  void setAutoLockEnabled(bool) override {}
};

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* current = get_current_dir_name();
  std::string result = current != nullptr ? std::string(current) + "/" + path : path;
  free(current);
  return result;
}

// A 64 x 64 sprite made in memory, written as a PNG and decoded again, so
// the demo's image goes through the same codec as a page's images: a disc
// with a hue ring and a transparent outside.
tarvo::SPImage makeSpriteThroughPNG() {
  const int32_t size = 64;
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[size * size * 4]);
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const float dx = x + 0.5f - size / 2.0f;
      const float dy = y + 0.5f - size / 2.0f;
      const float distance = std::sqrt(dx * dx + dy * dy) / (size / 2.0f);
      const float angle = std::atan2(dy, dx);
      uint8_t* p = pixels.get() + (y * size + x) * 4;
      const bool inside = distance <= 1.0f;
      p[0] = static_cast<uint8_t>(inside ? 127.5f + 127.5f * std::cos(angle) : 0);
      p[1] = static_cast<uint8_t>(inside ? 127.5f + 127.5f * std::cos(angle - 2.094f) : 0);
      p[2] = static_cast<uint8_t>(inside ? 127.5f + 127.5f * std::cos(angle + 2.094f) : 0);
      p[3] = inside ? 255 : 0;
      if (inside && distance < 0.35f) p[0] = p[1] = p[2] = 255;
    }
  }
  auto source = std::make_shared<tarvo::Image>();
  source->setRawData(std::move(pixels), size, size, true, true);
  // The scratch file goes in the temporary folder the host was given
  // (TMPDIR; /tmp without one).
  const std::string pattern = std::string(g_get_tmp_dir()) + "/mirethjs-demo-sprite-XXXXXX.png";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const char* const file = name.data();
  const int descriptor = mkstemps(name.data(), 4);
  if (descriptor < 0) return nullptr;
  close(descriptor);
  tarvo::SPImage decoded;
  if (source->saveToFile(file, false, false, nullptr, nullptr)) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    decoded = std::make_shared<tarvo::Image>();
    if (!decoded->initWithBytes(bytes.data(), static_cast<int64_t>(bytes.size()), tarvo::Image::IMAGE_FORMAT_PNG, 0,
                                0, 8)) {
      decoded.reset();
    }
  }
  unlink(file);
  return decoded;
}

void drawDemoScene(tarvo::graphics::GraphicsContext& g) {
  using tarvo::Color4;
  using tarvo::Point2D;
  using tarvo::graphics::GraphicsContext;
  auto fill = [&g](uint8_t r, uint8_t gr, uint8_t b, uint8_t a) {
    g.setFillStyleType(GraphicsContext::FILL_STYLE_COLOR);
    g.setFillColor(Color4<uint8_t>(r, gr, b, a));
  };
  auto stroke = [&g](uint8_t r, uint8_t gr, uint8_t b, uint8_t a) {
    g.setStrokeStyleType(GraphicsContext::FILL_STYLE_COLOR);
    g.setStrokeColor(Color4<uint8_t>(r, gr, b, a));
  };

  // Background and a gradient sky band.
  fill(236, 240, 245, 255);
  g.fillRect(0, 0, DEMO_WIDTH, DEMO_HEIGHT);
  tarvo::graphics::Gradient sky(Point2D(0, 0), Point2D(DEMO_WIDTH, 0));
  sky.addColorStop(0, Color4<float>(0.16f, 0.35f, 0.75f, 1));
  sky.addColorStop(0.5f, Color4<float>(0.55f, 0.25f, 0.65f, 1));
  sky.addColorStop(1, Color4<float>(0.95f, 0.55f, 0.2f, 1));
  g.setFillGradient(sky);
  g.setFillStyleType(GraphicsContext::FILL_STYLE_GRADIENT);
  g.fillRect(0, 0, DEMO_WIDTH, 60);

  // Rectangles: solid, translucent over it, a stroked frame, a cleared hole.
  fill(220, 50, 47, 255);
  g.fillRect(20, 80, 120, 80);
  fill(38, 139, 210, 160);
  g.fillRect(80, 120, 120, 80);
  stroke(20, 120, 60, 255);
  g.setLineWidth(6);
  g.strokeRect(20, 220, 180, 80);
  g.clearRect(40, 100, 30, 30);

  // A path with an arc: a filled pie and a translucent stroked zigzag whose
  // joints overlap (blended once).
  fill(250, 180, 40, 255);
  g.beginPath();
  g.moveTo(300, 140);
  g.arc(true, 300, 140, 60, 0.25f * PI, 1.75f * PI);
  g.closePath();
  g.fill();
  stroke(90, 30, 160, 150);
  g.setLineWidth(12);
  g.setLineJoin(GraphicsContext::LINE_JOIN_ROUND);
  g.beginPath();
  g.moveTo(230, 290);
  g.lineTo(280, 230);
  g.lineTo(330, 290);
  g.lineTo(380, 230);
  g.lineTo(430, 290);
  g.stroke();

  // The decoded sprite at its size and scaled up.
  tarvo::SPImage sprite = makeSpriteThroughPNG();
  if (sprite) {
    auto texture = std::make_shared<tarvo::Texture2D>();
    if (texture->initWithImage(sprite)) {
      GraphicsContext::notifyTextureDirty();
      auto frame = std::make_shared<tarvo::TextureFrame>(texture);
      g.drawImage(frame, false, 390, 80);
      g.drawImage(frame, 380, 150, 96, 96);
    }
  } else {
    fprintf(stderr, "mirethjs: the demo sprite could not be made; the scene has no image\n");
  }

  // A clip: stripes drawn inside a circle only.
  g.save();
  g.beginPath();
  g.arc(false, 160, 250, 45, 0, 2 * PI);
  g.clip();
  for (int i = 0; i < 12; ++i) {
    if (i % 2 == 0) {
      fill(40, 40, 40, 255);
    } else {
      fill(255, 255, 255, 255);
    }
    g.fillRect(110 + i * 9.0f, 200, 9, 100);
  }
  g.restore();

  // Text.
  fill(255, 255, 255, 255);
  g.setFont(std::make_shared<tarvo::Font>("DejaVu Sans", 0, 28));
  g.setTextBaseline(GraphicsContext::TEXT_BASELINE_MIDDLE);
  g.fillText("MirethJS 2D demo", 20, 30);
}

// Draws the scene on a headless screen and writes it to output.
int runDemo(const std::string& output) {
  using tarvo::framework::Application;
  namespace graphics = tarvo::graphics;
  const std::string path = absolutePath(output);
  tarvo::util::SPLinuxGLContext context;
  try {
    context = tarvo::util::LinuxGLContext::newHeadless(DEMO_WIDTH, DEMO_HEIGHT);
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: the demo needs a headless OpenGL ES context: %s\n", e.what());
    return 1;
  }
  Application::setInstance(std::make_shared<DemoApplication>(context));
  bool written = false;
  try {
    context->runInContext([&]() {
      graphics::SPGraphicsContext g = graphics::GraphicsContext::createGraphicsContext();
      g->initRenderToScreen(DEMO_WIDTH, DEMO_HEIGHT, graphics::GraphicsContext::DEFAULT_FRAMEBUFFER,
                            graphics::GraphicsContext::InitializationOptions());
      // The screen's rows count up from the bottom; the canvas's go down.
      tarvo::TransformationMatrix flip;
      flip.translate(0, DEMO_HEIGHT);
      flip.scale(1, -1);
      g->setBaseTransform(flip);
      drawDemoScene(*g);
      g->flush();
      std::vector<uint8_t> rgba = context->readPixels();
      g.reset();
      graphics::TextTextureCache::clearTextCache();
      graphics::GradientTextureCache::clear();
      std::unique_ptr<uint8_t[]> pixels(new uint8_t[rgba.size()]);
      std::memcpy(pixels.get(), rgba.data(), rgba.size());
      tarvo::Image image;
      image.setRawData(std::move(pixels), DEMO_WIDTH, DEMO_HEIGHT, true, true);
      written = image.saveToFile(path, true, false, nullptr, nullptr);
    });
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: the demo failed: %s\n", e.what());
  }
  Application::setInstance(tarvo::framework::SPApplication());
  context.reset();
  if (!written) return 1;
  printf("The demo scene was written to %s\n", path.c_str());
  return 0;
}

// The host's answers to the platform's questions while it runs no page: the
// application may finish, and no URL is opened (there is no browser
// headless). Other questions stay undecided.
class HostDecisionMaker : public tarvo::framework::ApplicationDecisionMaker {
 public:
  tarvo::framework::SPApplicationDecisionMakerResponse makeADecision(
      const tarvo::framework::SPApplicationDecisionMakerData& data) override {
    using tarvo::framework::ApplicationDecisionMakerResponse;
    if (!data) return nullptr;
    if (data->getType() == tarvo::framework::FINISH_APPLICATION) {
      return std::make_shared<ApplicationDecisionMakerResponse>(true, tarvo::Boolean::New(true));
    }
    if (data->getType() == tarvo::framework::OPEN_URL) {
      return std::make_shared<ApplicationDecisionMakerResponse>(true, tarvo::Boolean::New(false));
    }
    return nullptr;
  }
};

const char* storageName(int type) {
  static const char* const names[] = {"APP_STORAGE", "INTERNAL_STORAGE", "EXTERNAL_STORAGE", "TEMPORARY_STORAGE",
                                      "DOCUMENTS_STORAGE"};
  return names[type];
}

// The main job: starts the application with the built-in configuration,
// reports what it has, and ends it. A signal during start-up ends it as soon
// as the start-up returns.
int runMainJob() {
  using tarvo::framework::Application;
  using tarvo::framework::LinuxApplication;
  LinuxApplication::Settings settings;
  settings.applicationId = "mirethjs";
  settings.applicationVersion = VREK_VERSION;
  auto application = std::make_shared<LinuxApplication>(settings);

  const tarvo::Class::ClassMap classes = tarvo::Class::getClasses();
  printf("Classes registered by name: %zu\n", classes.size());
  for (const auto& entry : classes) printf("  %s\n", entry.first.c_str());
  fflush(stdout);

  Application::frameworkConfigurationData =
      std::make_shared<tarvo::Data>(builtInFrameworkConfiguration, builtInFrameworkConfiguration_size, true);
  Application::setInstance(application);
  application->setApplicationDecisionMaker(std::make_shared<HostDecisionMaker>());

  int status = 0;
  try {
    application->init(800, 600);
  } catch (const std::exception& e) {
    fprintf(stderr, "mirethjs: The application did not start: %s\n", e.what());
    status = 1;
  }

  if (hostsignals::received() == 0) {
    if (const auto& files = application->getFileSystem()) {
      printf("Storages:\n");
      for (int type = 0; type <= 4; ++type) {
        const auto storage = static_cast<tarvo::io::FileSystem::StorageType>(type);
        printf("  %-17s %s\n", storageName(type),
               files->isStorageAvailable(storage) ? files->getStoragePath(storage).c_str() : "(unavailable)");
      }
    }
    if (const auto& system = application->getSystemInfo()) {
      printf("System: %s %s, model %s, language %s\n", system->getOperatingSystemName().c_str(),
             system->getOperatingSystemVersion().c_str(), system->getDeviceModelName().c_str(),
             system->getLanguage().c_str());
    }
  }

  if (application->isInitialized()) {
    if (hostsignals::received() == 0) {
      printf(
          "The application started with no page to run, so it ends now (\"mirethjs run "
          "<folder|page.html|script.js>\" runs a page).\n");
    }
    fflush(stdout);
    try {
      application->terminate();
    } catch (const std::exception& e) {
      fprintf(stderr, "mirethjs: The application did not end cleanly: %s\n", e.what());
      status = 1;
    }
  }
  Application::setInstance(tarvo::framework::SPApplication());
  return status;
}

int run(int argc, char** argv) {
  std::string error;
  if (argc >= 2 && strcmp(argv[1], "run") == 0) {
    RunSettings settings;
    if (!readRunCommandLine(argc, argv, settings, error)) {
      fprintf(stderr, "mirethjs: %s\nTry 'mirethjs run --help'.\n", error.c_str());
      return 2;
    }
    if (settings.help) {
      printRunUsage(stdout);
      return 0;
    }
    if (settings.script.empty()) {
      fprintf(stderr, "mirethjs: run needs a page: a folder, an HTML file, a script file or an address\n");
      printRunUsage(stderr);
      return 2;
    }
    return runScriptCommand(settings);
  }
  MainSettings settings;
  if (!readMainCommandLine(argc, argv, settings, error)) {
    fprintf(stderr, "mirethjs: %s\nTry 'mirethjs --help'.\n", error.c_str());
    return 2;
  }
  if (settings.help) {
    printUsage(stdout);
    return 0;
  }
  if (settings.version) {
    printf("mirethjs %s\n", VREK_VERSION);
    return 0;
  }
  if (settings.demo) return runDemo(settings.demoOutput);
  return runMainJob();
}

}  // namespace

int main(int argc, char** argv) {
  // Where the pre-initialisation did not run (another loader), now.
  hostsignals::install();
  // Before anything draws: frames keep their large blocks in the process.
  tarvo::util::applyAllocatorSettings();
  // The start's heap (the shader compiler's and the driver's storage) is
  // touched a huge page at a time: a tenth of a second of page faults less.
  tarvo::util::adviseHugePagesForHeap();
  const int status = run(argc, argv);
  return hostsignals::received() != 0 ? hostsignals::exitStatus() : status;
}
