/*
 * Checks where LinuxFileSystem puts its storages, which app ids and temporary folders it accepts,
 * and what it clears away when it starts. The roots are worked out from the environment during
 * construction, so the fixture redirects the variables before a test makes its first file system.
 * Most tests then prepare the disk by hand, construct a LinuxFileSystem over it and compare both
 * its answers and the folders it left. A second instance with the same app id plays the next start
 * of the game.
 */
#include "linux/io/LinuxFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>

#include "LogCapture.h"
#include "TemporaryFolder.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/io/ProcessFolder.h"

namespace tarvo {
namespace io {
namespace {

// Points HOME, XDG_DATA_HOME and TMPDIR into a temporary folder, and puts
// them back afterwards.
class LinuxFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(base = testing::makeTemporaryFolder("linux-file-system"));
    for (const char* name : {"HOME", "XDG_DATA_HOME", "TMPDIR"}) {
      const char* value = getenv(name);
      // The value is copied into a string because the setenv calls below may invalidate the
      // pointer from getenv. The flag keeps an unset variable apart from an empty one.
      saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
    mkdir((base + "/home").c_str(), 0755);
    mkdir((base + "/data").c_str(), 0755);
    mkdir((base + "/tmp").c_str(), 0755);
    setenv("HOME", (base + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    setenv("TMPDIR", (base + "/tmp").c_str(), 1);
    // The name holds the effective user id, so users who share a temporary folder do not meet in
    // one subfolder.
    userTemporary = base + "/tmp/mirethjs-" + std::to_string(geteuid());
  }
  void TearDown() override {
    for (const auto& variable : saved) {
      if (variable.set) {
        setenv(variable.name, variable.value.c_str(), 1);
      } else {
        unsetenv(variable.name);
      }
    }
    AbstractFileSystem::deletePath(base);
  }

  struct Variable {
    const char* name;
    bool set;
    std::string value;
  };
  std::vector<Variable> saved;
  std::string base;
  std::string userTemporary;
};

bool isFolder(const std::string& path) {
  struct stat status;
  // stat follows links, so a link to a folder counts as a folder here.
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

TEST_F(LinuxFileSystemTest, RootsLieInTheUsersDataAndTemporaryFolders) {
  LinuxFileSystem fileSystem("game");
  const std::string data = base + "/data/mirethjs/game";
  EXPECT_EQ(fileSystem.getDataFolder(), data);
  EXPECT_EQ(fileSystem.getStoragePath(FileSystem::INTERNAL_STORAGE), data + "/internal");
  EXPECT_EQ(fileSystem.getStoragePath(FileSystem::DOCUMENTS_STORAGE), data + "/documents");
  EXPECT_EQ(fileSystem.getStoragePath(FileSystem::EXTERNAL_STORAGE), data + "/external");
  EXPECT_EQ(fileSystem.getStoragePath(FileSystem::TEMPORARY_STORAGE), userTemporary + "/game");
  // The app storage has no default root and stays unavailable until the host sets one.
  EXPECT_EQ(fileSystem.getStoragePath(FileSystem::APP_STORAGE), "");
  // A type outside the enumeration gives an empty path here and does not throw, unlike setting a
  // root for such a type.
  EXPECT_EQ(fileSystem.getStoragePath(static_cast<FileSystem::StorageType>(7)), "");
  EXPECT_FALSE(fileSystem.isStorageAvailable(FileSystem::APP_STORAGE));
  EXPECT_FALSE(fileSystem.isStorageAvailable(static_cast<FileSystem::StorageType>(7)));
  for (auto type : {FileSystem::INTERNAL_STORAGE, FileSystem::EXTERNAL_STORAGE, FileSystem::TEMPORARY_STORAGE,
                    FileSystem::DOCUMENTS_STORAGE}) {
    EXPECT_TRUE(fileSystem.isStorageAvailable(type)) << type;
  }

  // Construction makes the data folder and the user's private temporary
  // folder; the storage roots wait for the first write.
  EXPECT_TRUE(isFolder(data));
  struct stat status;
  // lstat looks at the entry itself, so a link in this place would not pass for the folder it
  // points to.
  ASSERT_EQ(lstat(userTemporary.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  // Has to come before the save below, which creates this folder and the "save" folder inside it.
  EXPECT_FALSE(isFolder(data + "/documents"));
  fileSystem.saveFile(FileSystem::DOCUMENTS_STORAGE, "save/slot1.json", Data::New("{}"));
  fileSystem.saveFile(FileSystem::TEMPORARY_STORAGE, "scratch.bin", Data::New("x"));
  EXPECT_TRUE(isFolder(data + "/documents/save"));
  EXPECT_EQ(fileSystem.loadFile(FileSystem::TEMPORARY_STORAGE, "scratch.bin")->toString(), "x");

  // The roots sit side by side; none reaches another.
  EXPECT_THROW(fileSystem.loadFile(FileSystem::INTERNAL_STORAGE, "../documents/save/slot1.json"),
               IllegalArgumentException);
}

TEST_F(LinuxFileSystemTest, DataFolderDefaults) {
  const std::string fallback = base + "/home/.local/share/mirethjs/default";
  // The variable counts only when it holds an absolute path. Unset, empty and relative values lead
  // to the folder under HOME, and a trailing separator does not end up doubled.
  const struct {
    const char* label;
    bool set;
    std::string dataHome;
    std::string expected;
  } rows[] = {
      {"unset", false, "", fallback},
      {"empty", true, "", fallback},
      {"relative is ignored", true, "relative/data", fallback},
      {"trailing separator", true, base + "/data/", base + "/data/mirethjs/default"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    if (row.set) {
      setenv("XDG_DATA_HOME", row.dataHome.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    // Without an argument the app id is "default", which is the last part of both expected paths.
    LinuxFileSystem fileSystem;
    EXPECT_EQ(fileSystem.getAppId(), "default");
    EXPECT_EQ(fileSystem.getStoragePath(FileSystem::INTERNAL_STORAGE), row.expected + "/internal");
    EXPECT_TRUE(isFolder(row.expected));
  }
}

TEST_F(LinuxFileSystemTest, AppIdsThatCannotNameAFolderAreRefused) {
  // The id with a null character needs its length of 3 given; otherwise the string would end at
  // the null and become "a". The last entry is one character over the limit.
  for (const std::string& appId : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                                   std::string("../x"), std::string("a\0b", 3), std::string(".hidden"),
                                   std::string("-option"), std::string("with space"), std::string("caf\xC3\xA9"),
                                   std::string(LinuxFileSystem::MAX_APP_ID_LENGTH + 1, 'x')}) {
    SCOPED_TRACE(appId);
    EXPECT_FALSE(LinuxFileSystem::isValidAppId(appId));
    // The object needs a name: LinuxFileSystem(appId) as a statement would declare a variable
    // called appId and never test the id.
    EXPECT_THROW(LinuxFileSystem fileSystem(appId), IllegalArgumentException);
  }
  // A refused id must leave nothing on the disk, not even the folder shared by all games.
  EXPECT_FALSE(isFolder(base + "/data/mirethjs"));
  // The last entry has exactly the greatest length allowed, the other side of the limit tested
  // above.
  for (const std::string& appId : {std::string("default"), std::string("com.example.game_2-b"),
                                   std::string(LinuxFileSystem::MAX_APP_ID_LENGTH, 'x')}) {
    SCOPED_TRACE(appId);
    EXPECT_TRUE(LinuxFileSystem::isValidAppId(appId));
  }
}

// A game's id comes from where it is: the same place gives the same id on
// every run, two places (even of one name) two ids, and any name a valid id.
TEST_F(LinuxFileSystemTest, AppIdsAreDerivedFromTheGamesFolderOrAddress) {
  ASSERT_EQ(system(("mkdir -p '" + base + "/one/My Game!' '" + base + "/two/My Game!' '" + base + "/..x'").c_str()), 0);
  const std::string one = LinuxFileSystem::appIdForFolder(base + "/one/My Game!");
  // The space and the exclamation mark both become underscores, which gives the eight characters
  // compared. What follows tells apart folders of the same name.
  EXPECT_EQ(one.compare(0, 8, "My_Game_"), 0) << one;
  EXPECT_EQ(LinuxFileSystem::appIdForFolder(base + "/one/My Game!/"), one);
  // The path is resolved before the id is made, so a detour through another folder or a trailing
  // separator does not change it.
  EXPECT_EQ(LinuxFileSystem::appIdForFolder(base + "/two/../one/My Game!"), one);
  EXPECT_NE(LinuxFileSystem::appIdForFolder(base + "/two/My Game!"), one);
  // This folder's name begins with dots and would be refused as an id, so it cannot be used as it
  // stands.
  const std::string hostile = LinuxFileSystem::appIdForFolder(base + "/..x");
  const std::string root = LinuxFileSystem::appIdForFolder("/");
  // This folder is never created; the id has to be valid and within the length limit all the same.
  const std::string longName = LinuxFileSystem::appIdForFolder(base + "/" + std::string(250, 'n'));
  for (const std::string& id : {one, hostile, root, longName}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(LinuxFileSystem::isValidAppId(id));
  }

  const std::string page = LinuxFileSystem::appIdForAddress("http://Example.org/games/run/index.html?level=2");
  // The host name comes first in lower case, eleven characters and a hyphen.
  EXPECT_EQ(page.compare(0, 12, "example.org-"), 0) << page;
  EXPECT_TRUE(LinuxFileSystem::isValidAppId(page));
  // The case of scheme and host, the default port, the file name and the fragment do not count, so
  // pages in one folder share their storage.
  EXPECT_EQ(LinuxFileSystem::appIdForAddress("HTTP://example.ORG:80/games/run/other.html#x"), page);
  EXPECT_EQ(LinuxFileSystem::appIdForAddress("http://example.org/games/run/"), page);
  // Each address differs from the first in one thing that does count: scheme, port, folder or
  // host.
  for (const char* other : {"https://example.org/games/run/index.html", "http://example.org:8080/games/run/",
                            "http://example.org/games/walk/index.html", "http://example.net/games/run/"}) {
    SCOPED_TRACE(other);
    EXPECT_NE(LinuxFileSystem::appIdForAddress(other), page);
  }
  EXPECT_TRUE(LinuxFileSystem::isValidAppId(LinuxFileSystem::appIdForAddress("http://[::1]:81/")));
}

// Process folders: a live owner's is never removed, one whose owner died
// (its lock is free) is, whatever its age; what merely looks like one, or
// is still being made (no owner file yet), is left alone.
TEST_F(LinuxFileSystemTest, ProcessFoldersOfDeadProcessesAreRemovedAtTheNextStart) {
  LinuxFileSystem fileSystem("game");
  const std::string temporary = fileSystem.getStoragePath(FileSystem::TEMPORARY_STORAGE);
  // This is a name relative to the temporary storage, not a full path, which is why it can start
  // the file names below.
  const std::string mine = fileSystem.getProcessFolder();
  EXPECT_TRUE(ProcessFolder::isProcessFolderName(mine)) << mine;
  fileSystem.saveFile(FileSystem::TEMPORARY_STORAGE, mine + "/fonts/a.ttf", Data::New("font"));
  // Another process of the same game, alive: its folder is locked.
  std::unique_ptr<ProcessFolder> other(new ProcessFolder(temporary));
  // This name has the right form and gets an owner file below that nobody locks, which is how the
  // folder of a dead process looks.
  const std::string dead = temporary + "/.process-999999-0123456789ab";
  // Gets no owner file, so it must pass for a folder still being made and survive.
  const std::string making = temporary + "/.process-999998-0123456789ab";
  const std::string lookalike = temporary + "/.process-x";
  ASSERT_EQ(system(("mkdir -p '" + dead + "/URLResources' '" + making + "' '" + lookalike + "'").c_str()), 0);
  std::ofstream(dead + "/.owner");
  std::ofstream(dead + "/URLResources/audio_file_1.ogg") << "partial";

  // The removal happens during this construction; the checks below look at what it left.
  LinuxFileSystem secondStart("game");
  EXPECT_FALSE(isFolder(dead));
  EXPECT_TRUE(isFolder(making));
  EXPECT_TRUE(isFolder(lookalike));
  EXPECT_TRUE(isFolder(other->getPath()));
  // The first instance is still alive and holds its lock, so its folder and the file inside
  // survive the second start.
  EXPECT_EQ(fileSystem.loadFile(FileSystem::TEMPORARY_STORAGE, mine + "/fonts/a.ttf")->toString(), "font");
  EXPECT_NE(secondStart.getProcessFolder(), mine);

  // The path is copied first, because the object that knows it is gone after the reset. Its
  // destructor removes the folder.
  const std::string otherPath = other->getPath();
  other.reset();
  EXPECT_FALSE(isFolder(otherPath));
  fileSystem.removeProcessFolder();
  EXPECT_FALSE(isFolder(temporary + "/" + mine));
}

// Another user can make the predictable folder in a shared temporary folder
// first; the storage is then withdrawn instead of used.
TEST_F(LinuxFileSystemTest, APlantedTemporaryFolderIsRefused) {
  // The link's target is itself a private folder of this user, so the refusal must come from the
  // link and not from the permissions behind it.
  mkdir((base + "/elsewhere").c_str(), 0700);
  struct Row {
    const char* label;
    std::function<void()> plant;
  };
  std::vector<Row> rows = {
      {"a link", [&] { ASSERT_EQ(symlink((base + "/elsewhere").c_str(), userTemporary.c_str()), 0); }},
      {"a folder others can write to",
       [&] {
         ASSERT_EQ(mkdir(userTemporary.c_str(), 0700), 0);
         // The mode given to mkdir is reduced by the process's umask, so the write permission for
         // others has to be set separately.
         ASSERT_EQ(chmod(userTemporary.c_str(), 0777), 0);
       }},
      {"a file", [&] { std::ofstream(userTemporary) << "x"; }},
  };
  // Only root can give a folder away.
  if (geteuid() == 0) {
    rows.push_back({"a folder of another user", [&] {
                      ASSERT_EQ(mkdir(userTemporary.c_str(), 0700), 0);
                      ASSERT_EQ(chown(userTemporary.c_str(), 65534, 65534), 0);
                    }});
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Clears what the previous row planted, since each plant needs the path to be free.
    AbstractFileSystem::deletePath(userTemporary);
    row.plant();
    auto recorder = std::make_shared<tarvo::testing::LogCapture>(VREK_LOG_LEVEL_ERROR);
    Log::addLogListener(recorder);
    // The logger listens during construction only, so exactly one message is expected, the
    // refusal. Construction itself does not throw.
    LinuxFileSystem fileSystem("game");
    Log::removeLogListener(recorder);
    EXPECT_FALSE(fileSystem.isStorageAvailable(FileSystem::TEMPORARY_STORAGE));
    EXPECT_THROW(fileSystem.saveFile(FileSystem::TEMPORARY_STORAGE, "x", Data::New("x")), IllegalArgumentException);
    ASSERT_EQ(recorder->messages().size(), 1u);
    EXPECT_EQ(recorder->messages()[0],
              "Refusing the temporary folder '" + userTemporary + "': it is not a private folder of this user");
  }
  // Nothing was created behind the link, so the refusal came before the game's folder was made.
  EXPECT_FALSE(isFolder(base + "/elsewhere/game"));
}

TEST_F(LinuxFileSystemTest, AFailingDataFolderIsLoggedAndConstructionGoesOn) {
  // A file under the name of the shared folder makes creating any folder below it fail, whatever
  // rights the user has.
  std::ofstream(base + "/data/mirethjs") << "a file where a folder should be";
  auto recorder = std::make_shared<tarvo::testing::LogCapture>(VREK_LOG_LEVEL_ERROR);
  Log::addLogListener(recorder);
  LinuxFileSystem fileSystem("game");
  Log::removeLogListener(recorder);
  ASSERT_EQ(recorder->messages().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(recorder->messages()[0].rfind("ERROR creating app support directory: ", 0), 0u) << recorder->messages()[0];
  EXPECT_THROW(fileSystem.saveFile(FileSystem::INTERNAL_STORAGE, "x", Data::New("x")), std::exception);
}

// A save killed part-way leaves its temporary file; the next start removes
// it, in every writable storage and whichever way the root was set.
TEST_F(LinuxFileSystemTest, StoragesStartWithoutTheLeftoversOfKilledSaves) {
  const std::string internal = base + "/data/mirethjs/game/internal";
  const std::string page = base + "/page";
  ASSERT_EQ(system(("mkdir -p '" + internal + "/saves' '" + page + "'").c_str()), 0);
  const std::string leftovers[] = {internal + "/.VREKPreferences.cf.tmp-0123456789ab",
                                   internal + "/saves/.slot1.json.tmp-fedcba987654", page + "/.x.tmp-0123456789ab"};
  // The first entry is the access time and the second the modification time, both set back by an
  // hour.
  const struct timespec anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  for (const std::string& path : leftovers) {
    std::ofstream(path) << "partial";
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), anHourAgo, 0), 0);
  }
  std::ofstream(internal + "/saves/slot1.json") << "{}";

  LinuxFileSystem fileSystem("game");
  // access returns 0 when the file exists, so a different result means that it was removed.
  EXPECT_NE(access(leftovers[0].c_str(), F_OK), 0);
  EXPECT_NE(access(leftovers[1].c_str(), F_OK), 0);
  // The finished save beside a leftover has an ordinary name and must not be swept with it.
  EXPECT_EQ(access((internal + "/saves/slot1.json").c_str(), F_OK), 0);

  // A root set by the host: swept, unless it is the read-only bundle.
  fileSystem.setStoragePath(FileSystem::APP_STORAGE, page);
  EXPECT_EQ(access(leftovers[2].c_str(), F_OK), 0);
  // The same folder as before, now set as a writable storage, and this time the leftover goes.
  fileSystem.setStoragePath(FileSystem::DOCUMENTS_STORAGE, page);
  EXPECT_NE(access(leftovers[2].c_str(), F_OK), 0);
}

TEST_F(LinuxFileSystemTest, TheHostSetsTheRoots) {
  LinuxFileSystem fileSystem("game");
  mkdir((base + "/page").c_str(), 0755);
  std::ofstream(base + "/page/index.html") << "<html/>";

  // A relative root is taken from the current folder when it is set.
  char* current = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(base.c_str()), 0);
  fileSystem.setStoragePath(FileSystem::APP_STORAGE, "page/");
  // The test returns to the old folder before it asks for the root. A root kept as "page/" would
  // now point somewhere else.
  ASSERT_EQ(chdir(current), 0);
  free(current);
  EXPECT_EQ(fileSystem.getStoragePath(FileSystem::APP_STORAGE), base + "/page");
  EXPECT_TRUE(fileSystem.isStorageAvailable(FileSystem::APP_STORAGE));
  EXPECT_EQ(fileSystem.loadFile(FileSystem::APP_STORAGE, "index.html")->toString(), "<html/>");
  // A write to the read-only bundle is an illegal state, while a storage without a root gives an
  // illegal argument, as below.
  EXPECT_THROW(fileSystem.saveFile(FileSystem::APP_STORAGE, "index.html", Data::New("x")), IllegalStateException);

  // A root reached through a link works like the folder itself.
  ASSERT_EQ(symlink((base + "/page").c_str(), (base + "/page-link").c_str()), 0);
  fileSystem.setStoragePath(FileSystem::INTERNAL_STORAGE, base + "/page-link");
  EXPECT_TRUE(fileSystem.isFile(FileSystem::INTERNAL_STORAGE, "index.html"));

  // An empty path takes the root away again, and the storage is then unavailable as it was at
  // first.
  fileSystem.setStoragePath(FileSystem::APP_STORAGE, "");
  EXPECT_FALSE(fileSystem.isStorageAvailable(FileSystem::APP_STORAGE));
  EXPECT_THROW(fileSystem.exists(FileSystem::APP_STORAGE, "index.html"), IllegalArgumentException);
  EXPECT_THROW(fileSystem.setStoragePath(static_cast<FileSystem::StorageType>(5), base), IllegalArgumentException);
}

}  // namespace
}  // namespace io
}  // namespace tarvo
