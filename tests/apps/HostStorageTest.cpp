// Where "mirethjs run" keeps a game's storages, run as a program: each game
// its own, chosen by its folder or address or by --app-id; several processes
// at once; saves that fail; and what a run leaves behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HostProcess.h"
#include "Skips.h"
#include "net/TestHttpServer.h"

namespace {

using tarvo::testing::HostLaunch;
using tarvo::testing::HostRun;

// Each test gets its own home, data and temporary folders.
class HostStorageTest : public tarvo::testing::HostProcessTest {
 protected:
  HostStorageTest() : HostProcessTest("mirethjs-host-storage") {}

  // A host whose every written file is capped at fileSizeLimit bytes (a
  // full disk, as far as the host can tell).
  static HostLaunch fullDisk(long fileSizeLimit) {
    HostLaunch launch;
    launch.fileSizeLimit = fileSizeLimit;
    return launch;
  }

  // Writes a script file of a game folder (made when missing).
  std::string script(const std::string& game, const std::string& name, const std::string& text) {
    std::filesystem::create_directories(base + "/" + game);
    const std::string path = base + "/" + game + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  // The entries of a folder, "" when it is missing.
  static std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
      names.push_back(entry.path().string().substr(folder.size()));
    }
    return names;
  }
};

const char* const TOKEN_PAGE =
    "console.log('found ' + localStorage.getItem('token'));"
    "localStorage.setItem('token', location.protocol + TOKEN);";

// Two games in different folders, even of one name, never see each other's
// local storage; a game finds its own again on its next run, and --app-id
// puts games in one named storage.
TEST_F(HostStorageTest, EachGameHasItsOwnStorageAndAppIdsChooseOne) {
  const std::string a = script("one/game", "main.js", std::string("var TOKEN = 'A';") + TOKEN_PAGE);
  const std::string b = script("two/game", "main.js", std::string("var TOKEN = 'B';") + TOKEN_PAGE);
  const HostRun firstA = run({"run", a, "--frames", "2"});
  EXPECT_EXIT_STATUS(firstA, 0);
  EXPECT_NE(firstA.output.find("found null\n"), std::string::npos) << firstA.output;
  const HostRun firstB = run({"run", b, "--frames", "2"});
  EXPECT_EXIT_STATUS(firstB, 0);
  EXPECT_NE(firstB.output.find("found null\n"), std::string::npos) << firstB.output;
  const HostRun againA = run({"run", a, "--frames", "2"});
  EXPECT_NE(againA.output.find("found http:A\n"), std::string::npos) << againA.output;

  // Each game's folder is named after its own folder.
  std::vector<std::string> games;
  for (const auto& entry : std::filesystem::directory_iterator(base + "/data/mirethjs")) {
    games.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(games.size(), 2u);
  for (const std::string& id : games) EXPECT_EQ(id.compare(0, 5, "game-"), 0) << id;

  const HostRun sharedA = run({"run", a, "--frames", "2", "--app-id", "com.example.shared_1"});
  EXPECT_NE(sharedA.output.find("found null\n"), std::string::npos) << sharedA.output;
  const HostRun sharedB = run({"run", b, "--frames", "2", "--app-id", "com.example.shared_1"});
  EXPECT_NE(sharedB.output.find("found http:A\n"), std::string::npos) << sharedB.output;
  EXPECT_TRUE(std::filesystem::is_directory(base + "/data/mirethjs/com.example.shared_1/internal"));

  for (const std::string& bad : {std::string("../escape"), std::string("a/b"), std::string(".."), std::string(""),
                                 std::string(".hidden"), std::string("with space"), std::string(65, 'x')}) {
    SCOPED_TRACE(bad);
    const HostRun refused = run({"run", a, "--frames", "1", "--app-id", bad});
    EXPECT_EXIT_STATUS(refused, 2);
    EXPECT_NE(refused.output.find("--app-id needs"), std::string::npos) << refused.output;
  }
  EXPECT_FALSE(std::filesystem::exists(base + "/data/escape"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base + "/data/mirethjs"),
                          std::filesystem::directory_iterator()),
            3);
}

// What a player saved before games had storages of their own (all under the
// id "mirethjs") reaches no new game by itself: one game's items would leak
// into every other. It stays where it is, and copying its file into a
// game's storage before the game's first run (as the README says) brings it
// into that game alone.
TEST_F(HostStorageTest, TheStorageOnceSharedByEveryGameReachesOnlyTheGameItIsCopiedTo) {
  const std::string old = script("old", "main.js", std::string("var TOKEN = 'saved';") + TOKEN_PAGE);
  EXPECT_EXIT_STATUS(run({"run", old, "--frames", "2", "--app-id", "mirethjs"}), 0);
  const std::string shared = base + "/data/mirethjs/mirethjs/internal/ls.cdf";
  ASSERT_TRUE(std::filesystem::is_regular_file(shared));
  const std::string game = script("game", "main.js", std::string("var TOKEN = 'game';") + TOKEN_PAGE);
  const HostRun first = run({"run", game, "--frames", "2", "--app-id", "com.example.game"});
  EXPECT_NE(first.output.find("found null\n"), std::string::npos) << first.output;
  EXPECT_TRUE(std::filesystem::is_regular_file(shared));

  const std::string other = script("other", "main.js", std::string("var TOKEN = 'other';") + TOKEN_PAGE);
  std::filesystem::create_directories(base + "/data/mirethjs/com.example.other/internal");
  std::filesystem::copy_file(shared, base + "/data/mirethjs/com.example.other/internal/ls.cdf");
  const HostRun adopted = run({"run", other, "--frames", "2", "--app-id", "com.example.other"});
  EXPECT_NE(adopted.output.find("found http:saved\n"), std::string::npos) << adopted.output;
  const HostRun again = run({"run", other, "--frames", "2", "--app-id", "com.example.other"});
  EXPECT_NE(again.output.find("found http:other\n"), std::string::npos) << again.output;
}

// A page from an address has the storage of its game and origin: it never
// reads what a local game stored, with the ids derived from the game and
// under one app id alike (each a test of its own).
class HostStorageOriginTest : public HostStorageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HostStorageOriginTest, ARemotePageDoesNotReadALocalGamesStorage) {
  tarvo::testing::TestHttpServer server;
  server.serve("/game/main.js", "application/javascript", std::string("var TOKEN = 'remote';") + TOKEN_PAGE);
  const std::string local = script("game", "main.js", std::string("var TOKEN = 'local';") + TOKEN_PAGE);
  const std::vector<std::string> extra =
      GetParam() ? std::vector<std::string>{"--app-id", "one"} : std::vector<std::string>{};
  std::vector<std::string> localRun{"run", local, "--frames", "2"};
  std::vector<std::string> remoteRun{"run", server.url("/game/main.js"), "--frames", "2"};
  localRun.insert(localRun.end(), extra.begin(), extra.end());
  remoteRun.insert(remoteRun.end(), extra.begin(), extra.end());
  EXPECT_EXIT_STATUS(run(localRun), 0);
  const HostRun remote = run(remoteRun);
  EXPECT_EXIT_STATUS(remote, 0);
  EXPECT_NE(remote.output.find("found null\n"), std::string::npos) << remote.output;
  const HostRun again = run(remoteRun);
  EXPECT_NE(again.output.find("found http:remote\n"), std::string::npos) << again.output;
  const HostRun localAgain = run(localRun);
  EXPECT_NE(localAgain.output.find("found http:local\n"), std::string::npos) << localAgain.output;
}

INSTANTIATE_TEST_SUITE_P(Ids, HostStorageOriginTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "OneAppId" : "DerivedIds");
                         });

// The writer of prefix sets KEYS_PER_FRAME new keys on every frame, beside a
// large value, so every turn writes a sizeable store.
std::string writerPage(const std::string& prefix) {
  return "var frame = 0; localStorage.setItem('" + prefix +
         "padding', new Array(20001).join('p'));"
         "function step() {"
         "  for (var i = 0; i < 25; ++i) localStorage.setItem('" + prefix + "' + frame + '-' + i, String(i));"
         "  if (++frame < 40) requestAnimationFrame(step);"
         "}"
         "requestAnimationFrame(step);";
}

const char* const COUNT_PAGE =
    "var counts = {};"
    "for (var i = 0; i < localStorage.length; ++i) {"
    "  var key = localStorage.key(i); if (key.indexOf('padding') >= 0) continue;"
    "  var prefix = key.split('-')[0].replace(/[0-9]+$/, ''); counts[prefix] = (counts[prefix] || 0) + 1;"
    "}"
    "console.log('counts ' + JSON.stringify(counts));";

// Two processes side by side, each writing many keys every frame: two games
// (each store holds its own writes, nothing else) and two processes of one
// game (the store holds both processes' writes). No storage error is logged.
TEST_F(HostStorageTest, ProcessesRunningAtOnceLoseNoWrite) {
  script("first", "count.js", COUNT_PAGE);
  script("second", "count.js", COUNT_PAGE);
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {script("first", "a.js", writerPage("a")), script("second", "b.js", writerPage("b"))},
      {script("first", "c.js", writerPage("c")), script("first", "d.js", writerPage("d"))},
  };
  for (const auto& pair : pairs) {
    int outputA = -1;
    int outputB = -1;
    const pid_t a = start({"run", pair.first, "--frames", "45", "--verbose"}, outputA);
    const pid_t b = start({"run", pair.second, "--frames", "45", "--verbose"}, outputB);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    const HostRun runA = finish(a, outputA);
    const HostRun runB = finish(b, outputB);
    for (const HostRun* one : {&runA, &runB}) {
      EXPECT_EXIT_STATUS(*one, 0);
      for (const char* error : {"Failed to save local storage", "Could not rename", "Error creating directory",
                                "Could not prepare the folder"}) {
        EXPECT_EQ(one->output.find(error), std::string::npos) << one->output;
      }
    }
  }
  const HostRun first = run({"run", base + "/first/count.js", "--frames", "1"});
  EXPECT_NE(first.output.find("counts {\"a\":1000,\"c\":1000,\"d\":1000}\n"), std::string::npos) << first.output;
  const HostRun second = run({"run", base + "/second/count.js", "--frames", "1"});
  EXPECT_NE(second.output.find("counts {\"b\":1000}\n"), std::string::npos) << second.output;
}

// A disk too small for the store, filled by changes each small enough to
// wait for the next turn: the write that fails is not the page's call, so
// the page's next change throws the quota error, and the host ends saying
// the storage was not saved, with a status of its own, rather than as a
// failed start.
TEST_F(HostStorageTest, AStoreThatCannotBeSavedReachesThePageAndTheExitStatus) {
  const std::string page = script("game", "main.js", R"(
    var part = new Array(60001).join('x');
    function store(names, then) {
      if (names.length === 0) return then();
      localStorage.setItem(names[0], part);
      setTimeout(function() { store(names.slice(1), then); }, 30);
    }
    store(['a', 'b', 'c'], function() {
      try { localStorage.setItem('next', '1'); console.log('kept'); }
      catch (e) { console.log('refused ' + e.name + ' ' + e.code); }
    });
  )");
  const HostRun full = run({"run", page, "--frames", "60"}, fullDisk(128 * 1024));
  EXPECT_EXIT_STATUS(full, 3);
  EXPECT_NE(full.output.find("refused QuotaExceededError 22\n"), std::string::npos) << full.output;
  EXPECT_NE(full.output.find("mirethjs: the page's local storage could not be saved: "), std::string::npos)
      << full.output;
  EXPECT_EQ(full.output.find("did not run"), std::string::npos) << full.output;

  // No room at all: a page that stores nothing runs, and the preferences'
  // save at the end fails: said as such, not as a failed start.
  const std::string quiet = script("game", "quiet.js", "console.log('ran');");
  const HostRun nothing = run({"run", quiet, "--frames", "3"}, fullDisk(1));
  EXPECT_EXIT_STATUS(nothing, 3);
  EXPECT_NE(nothing.output.find("ran\n"), std::string::npos) << nothing.output;
  EXPECT_NE(nothing.output.find("mirethjs: the application's data could not be saved at its end: "),
            std::string::npos)
      << nothing.output;
  EXPECT_EQ(nothing.output.find("did not run"), std::string::npos) << nothing.output;

  // With room, the same page keeps both.
  const HostRun roomy = run({"run", page, "--frames", "60"});
  EXPECT_EXIT_STATUS(roomy, 0);
  EXPECT_NE(roomy.output.find("kept\n"), std::string::npos) << roomy.output;
}

// A small file system over the test's data folder, mounted in a mount
// namespace of the test process's own, so that it goes with the process
// whatever happens; unmounted when it goes out of scope. Not mounted
// (mounted() false) where the process may not: it is not root.
class SmallDataFolder {
 public:
  SmallDataFolder(const std::string& folder, size_t bytes) : folder(folder) {
    if (unshare(CLONE_NEWNS) != 0) return;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    isMounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDataFolder() {
    if (isMounted) umount2(folder.c_str(), MNT_DETACH);
  }
  bool mounted() const { return isMounted; }

 private:
  const std::string folder;
  bool isMounted = false;
};

// A nearly full disk: a small item at load fits, a 300 KB one in the first
// frame does not. That setItem throws the quota error, and the small item
// is there on the next run. On a small file system of its own, and with a
// file size limit, the host's view of a full disk without one.
TEST_F(HostStorageTest, TheWriteThatFillsTheDiskThrowsAndEarlierItemsSurvive) {
  const std::string page = script("game", "main.js", R"(
    var had = localStorage.getItem('small');
    console.log('had ' + had);
    if (had === null) {
      localStorage.setItem('small', 'kept');
      requestAnimationFrame(function() {
        try { localStorage.setItem('big', new Array(300001).join('x')); console.log('stored big'); }
        catch (e) { console.log('refused ' + e.name); }
      });
    }
  )");
  const auto fillsTheDisk = [&](const HostLaunch& launch) {
    std::error_code ignored;
    std::filesystem::remove_all(base + "/data/mirethjs", ignored);
    const HostRun first = run({"run", page, "--frames", "5"}, launch);
    EXPECT_NE(first.output.find("had null\n"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("refused QuotaExceededError\n"), std::string::npos) << first.output;
    const HostRun next = run({"run", page, "--frames", "2"});
    EXPECT_NE(next.output.find("had kept\n"), std::string::npos) << next.output;
  };
  {
    SCOPED_TRACE("file size limit");
    fillsTheDisk(fullDisk(128 * 1024));
  }
  // 512 KB with 400 KB taken.
  const SmallDataFolder small(base + "/data", 512 * 1024);
  if (!small.mounted()) {
    MIRETHJS_SKIP_MACHINE_LIMIT() << "the small file system needs a mount namespace (root): " << std::strerror(errno);
  }
  std::ofstream(base + "/data/filler") << std::string(400 * 1024, 'f');
  SCOPED_TRACE("small file system");
  fillsTheDisk(HostLaunch());
}

// A run leaves nothing in the temporary storage (its downloaded fonts
// included), and a start removes what a killed run left there, however new.
TEST_F(HostStorageTest, TemporaryFilesGoAtTheEndOrAtTheNextStart) {
  tarvo::testing::TestHttpServer server;
  std::ifstream font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  server.serveFile("face.ttf", std::string(std::istreambuf_iterator<char>(font), std::istreambuf_iterator<char>()));
  const std::string page = base + "/game/index.html";
  std::filesystem::create_directories(base + "/game");
  std::ofstream(page) << "<html><head><style>@font-face { font-family: Web; src: url(" + server.url("/files/face.ttf") +
                             "); }</style></head><body><script>console.log('ran');</script></body></html>";
  // The download takes what it takes on a loaded machine: the run goes on
  // until the font is saved and loading, then is stopped (and cleans up as
  // at any end).
  const std::string loading = "Loading FontFace: " + server.url("/files/face.ttf");
  int output = -1;
  const pid_t child = start({"run", page, "--frames", "6000", "--verbose"}, output);
  ASSERT_GT(child, 0);
  std::string text;
  readUntil(output, text, loading);
  kill(child, SIGTERM);
  const HostRun first = finish(child, output, text);
  EXPECT_EXIT_STATUS(first, 143);
  EXPECT_NE(first.output.find(loading), std::string::npos) << first.output;
  const std::string temporary = base + "/tmp/mirethjs-" + std::to_string(geteuid());
  for (const std::string& name : entries(temporary)) {
    EXPECT_TRUE(std::filesystem::is_directory(temporary + name)) << name << " was left behind";
  }

  // Left by a killed run a moment ago: a save's temporary file and a process
  // folder that no live process holds.
  std::vector<std::string> games;
  for (const auto& entry : std::filesystem::directory_iterator(base + "/data/mirethjs")) {
    games.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(games.size(), 1u);
  const std::string internal = base + "/data/mirethjs/" + games[0] + "/internal";
  const std::string processFolder = temporary + "/" + games[0] + "/.process-999999-0123456789ab";
  std::filesystem::create_directories(internal);
  std::filesystem::create_directories(processFolder + "/URLResources");
  std::ofstream(processFolder + "/.owner");
  std::ofstream(processFolder + "/URLResources/audio_file_1.ogg") << "partial";
  std::ofstream(internal + "/.ls.cdf.tmp-0123456789ab") << std::string(100000, 'x');
  const HostRun second = run({"run", page, "--frames", "2"});
  EXPECT_EXIT_STATUS(second, 0);
  EXPECT_FALSE(std::filesystem::exists(internal + "/.ls.cdf.tmp-0123456789ab"));
  EXPECT_FALSE(std::filesystem::exists(processFolder));
}

}  // namespace
