// Each game page of tests/games played by the host on the fixed clock with
// its scripted input, its final frame compared with the reference frame a
// browser drew of the same page (reference.png, made by
// `run-pages.sh --make-references`) within the page's tolerance.json. Needs
// neither the browser nor the package registry: the libraries the pages use
// are in tests/games/lib. A page fails on a failed run (an uncaught exception
// among others), an error in the log (console.error too) or a page that never
// logs "done"; one without a reference frame yet is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "PngRead.h"
#include "TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

const fs::path PAGES = VREK_GAME_PAGES;
// The compared corner, the largest a page may be.
const uint32_t SIZE = 256;

std::vector<std::string> pageNames() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(PAGES)) {
    if (fs::exists(entry.path() / "tolerance.json")) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Frame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

// A PNG file as RGBA rows; empty when it cannot be read.
Frame readPng(const fs::path& file) {
  Frame frame;
  tarvo::testing::PngPixels image = tarvo::testing::readPngFile(file.string());
  frame.width = image.width;
  frame.height = image.height;
  frame.rgba = std::move(image.rgba);
  return frame;
}

struct HostRun {
  int status = -1;  // as waitpid gives it
  std::string output;
};

// The host with arguments, standard output and error together.
HostRun runHost(const std::vector<std::string>& arguments, const fs::path& home) {
  HostRun run;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], 1);
    dup2(ends[1], 2);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    // Under the leak checker: fontconfig keeps what it allocates for the
    // process's life, as the test programs that draw text note too.
    const std::string suppressions = (home / "lsan.supp").string();
    std::ofstream(suppressions) << "leak:libfontconfig.so\n";
#ifdef VREK_HOST_PRELOAD
    // The engine's locale table, built before the page runs (see
    // IntlWarmUp.cpp). The preloaded module comes before the sanitizer's
    // runtime in the list of loaded libraries, which the runtime accepts
    // once told to: it replaces no allocator function.
    setenv("LD_PRELOAD", VREK_HOST_PRELOAD, 1);
    const char* asanOptions = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS",
           ((asanOptions != nullptr && *asanOptions != '\0' ? std::string(asanOptions) + ":" : std::string()) +
            "verify_asan_link_order=0")
               .c_str(),
           1);
#endif
    const char* options = getenv("LSAN_OPTIONS");
    setenv("LSAN_OPTIONS",
           ((options != nullptr && *options != '\0' ? std::string(options) + ":" : std::string()) +
            "suppressions=" + suppressions + ":print_suppressions=0")
               .c_str(),
           1);
    std::vector<char*> argv{const_cast<char*>(VREK_HOST_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(VREK_HOST_PROGRAM, argv.data());
    _exit(127);
  }
  close(ends[1]);
  char buffer[4096];
  ssize_t count;
  while ((count = read(ends[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(count));
  close(ends[0]);
  waitpid(child, &run.status, 0);
  return run;
}

class GamePageTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(work = tarvo::testing::makeTemporaryFolder("mirethjs-game"));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }

  // The page's folder with the library files its index.html names copied
  // into its lib/ folder, as the runner stages it.
  fs::path stage(const std::string& page) {
    const fs::path target = work / page;
    fs::copy(PAGES / page, target, fs::copy_options::recursive);
    fs::create_directories(target / "lib");
    const std::string html = readFile(PAGES / page / "index.html");
    for (const fs::directory_entry& library : fs::directory_iterator(PAGES / "lib")) {
      const std::string name = library.path().filename().string();
      if (html.find("lib/" + name) != std::string::npos) fs::copy_file(library.path(), target / "lib" / name);
    }
    return target;
  }

  fs::path work;
};

TEST_P(GamePageTest, PlaysWithoutErrorsAndMatchesTheBrowsersFrame) {
  const std::string page = GetParam();
  if (!fs::exists(PAGES / page / "reference.png")) {
    GTEST_SKIP() << page << " has no reference frame yet (run-pages.sh --make-references " << page << ")";
  }
  Json::Value tolerance;
  std::istringstream text(readFile(PAGES / page / "tolerance.json"));
  Json::CharReaderBuilder builder;
  std::string parseErrors;
  ASSERT_TRUE(Json::parseFromStream(builder, text, &tolerance, &parseErrors)) << parseErrors;
  const int frames = tolerance["frames"].asInt();
  const int channelTolerance = tolerance["channelTolerance"].asInt();
  const double maxDifferingShare = tolerance["maxDifferingShare"].asDouble();
  ASSERT_GT(frames, 0);

  const fs::path folder = stage(page);
  const fs::path shot = work / "frame.png";
  fs::create_directories(work / "home");
  // The screen is the browser's viewport: a WebGL page draws on the whole
  // screen from its bottom-left corner, a 2D page from its top left. The
  // script time limit is wall-clock time: a library's first frame (its
  // shaders compiled, its textures made) stretches past the default 10 s
  // under the sanitizers on a loaded machine, and these runs are about
  // what the page draws, not about the limit (HostLimitsTest's are).
  std::vector<std::string> arguments{"run",          folder.string(), "--frames",   std::to_string(frames),
                                     "--size",       "256x256",       "--fixed-clock",
                                     "--screenshot", shot.string(),   "--time-limit", "0"};
  if (fs::exists(folder / "input.json")) {
    arguments.push_back("--input");
    arguments.push_back((folder / "input.json").string());
  }
  const HostRun run = runHost(arguments, work / "home");
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  std::istringstream lines(run.output);
  bool done = false;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("VREK_LOG_ERROR:", 0), 0u) << line;
    if (line == "done") done = true;
  }
  EXPECT_TRUE(done) << "the page never logged \"done\"\n" << run.output;

  const Frame reference = readPng(PAGES / page / "reference.png");
  const Frame frame = readPng(shot);
  ASSERT_EQ(reference.width, SIZE);
  ASSERT_EQ(reference.height, SIZE);
  ASSERT_GE(frame.width, SIZE);
  ASSERT_GE(frame.height, SIZE);
  size_t differing = 0;
  for (uint32_t y = 0; y < SIZE; ++y) {
    for (uint32_t x = 0; x < SIZE; ++x) {
      const uint8_t* a = &reference.rgba[(y * SIZE + x) * 4];
      const uint8_t* b = &frame.rgba[(static_cast<size_t>(y) * frame.width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > channelTolerance) {
          ++differing;
          break;
        }
      }
    }
  }
  const double share = static_cast<double>(differing) / (SIZE * SIZE);
  if (share > maxDifferingShare) {
    // Kept beside the build for a look at what differs.
    std::error_code ignored;
    fs::create_directories(VREK_GAME_FRAMES, ignored);
    fs::copy_file(shot, fs::path(VREK_GAME_FRAMES) / (page + ".png"), fs::copy_options::overwrite_existing, ignored);
  }
  EXPECT_LE(share, maxDifferingShare) << share * 100 << "% of the pixels differ from the reference frame; the frame is "
                                      << VREK_GAME_FRAMES << "/" << page << ".png";
}

INSTANTIATE_TEST_SUITE_P(Pages, GamePageTest, ::testing::ValuesIn(pageNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
