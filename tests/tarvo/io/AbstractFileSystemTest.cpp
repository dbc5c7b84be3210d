/*
 * Exercises the file system base class on real folders, since much of what it promises concerns
 * links, permissions, locks and races that only the kernel can supply. A small subclass maps each
 * storage to a folder under one temporary base, next to an outside folder that no storage may
 * reach. Tests plant files and links directly, run an operation through the class, and compare the
 * tree with a snapshot taken before to show that a refusal changed nothing. Two tests run a second
 * thread against the storage, and the last ones check format detection and path helpers that need
 * no folder.
 */
#include "tarvo/io/AbstractFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "MessageForm.h"
#include "TemporaryFolder.h"
#include "tarvo/Exception.h"

namespace tarvo {
namespace io {
namespace {

// Every storage root in a folder of its own under one temporary folder:
// <base>/app, <base>/internal, ... and <base>/outside, which no storage owns.
class TestFileSystem : public AbstractFileSystem {
 public:
  explicit TestFileSystem(const std::string& base) : base(base) {}

  // Available means having a root, so the five known types are and a type outside the range is
  // not, whether or not the folder exists on disk.
  bool isStorageAvailable(StorageType type) const override { return !getStoragePath(type).empty(); }
  std::string getStoragePath(StorageType type) const override {
    // Indexed by the storage type's value, so the order must follow the enumeration.
    static const char* const names[] = {"app", "internal", "external", "temporary", "documents"};
    // An empty path is how a storage says it has no root. The cast value 7 in the refusal test
    // ends up here.
    if (type < 0 || type > DOCUMENTS_STORAGE) return std::string();
    return base + "/" + names[type];
  }

 private:
  std::string base;
};

// Writes directly, past the class under test, so fixtures do not depend on the code they check. A
// fatal assertion needs a void function and leaves only this helper, not the calling test.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  ASSERT_TRUE(file.good()) << path;
}

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// also notices that the file is missing.
std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every path under folder with its kind and content, to compare whole trees.
std::string snapshot(const std::string& folder) {
  std::ostringstream out;
  // A std::function and not a plain lambda, because the walk has to call itself by name.
  std::function<void(const std::string&)> walk = [&](const std::string& path) {
    std::vector<std::string> names;
    // A folder that cannot be opened counts as empty, so a snapshot of a missing folder is an
    // empty string.
    if (DIR* directory = opendir(path.c_str())) {
      while (dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(directory);
    }
    // readdir gives names in no fixed order; without sorting, two snapshots of the same tree could
    // differ.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string child = path + "/" + name;
      struct stat status;
      // lstat looks at the link itself. Following links would walk into the outside folder and
      // never come back from one that points up its own tree.
      lstat(child.c_str(), &status);
      if (S_ISLNK(status.st_mode)) {
        out << child << " -> link\n";
      } else if (S_ISDIR(status.st_mode)) {
        out << child << "/\n";
        walk(child);
      } else {
        // Whatever is neither a link nor a folder is read as a file, so a tree with a FIFO must
        // not be given to snapshot: opening it would wait for a writer.
        out << child << " = " << readFile(child) << "\n";
      }
    }
  };
  walk(folder);
  return out.str();
}

// Takes its own copy and orders it, as the listings are compared for their content and not for the
// order in which the system returns entries.
std::vector<std::string> sorted(std::vector<std::string> entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Gives each test its own base with an app, an internal and an outside folder. The other storages
// have a path but no folder on disk.
class AbstractFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The helper's fatal failure would end only the helper; this wrapper stops SetUp too, before
    // folders are made under an empty base.
    ASSERT_NO_FATAL_FAILURE(base = testing::makeTemporaryFolder("abstract-file-system"));
    fileSystem = std::make_shared<TestFileSystem>(base);
    for (const char* folder : {"app", "internal", "outside"}) mkdir((base + "/" + folder).c_str(), 0755);
    // The content a leak would show. Its name is reused inside the storage by the race test, which
    // tells the two files apart by their text.
    writeFile(base + "/outside/secret.txt", "secret");
    writeFile(base + "/app/index.html", "<html/>");
  }
  // deletePath takes an absolute path, so it can remove the base although no storage owns it.
  void TearDown() override { AbstractFileSystem::deletePath(base); }

  // Builds the real path by plain joining, without the class's checks, so tests can plant links
  // and files that the class itself would refuse to reach.
  std::string internal(const std::string& path) { return base + "/internal/" + path; }

  std::string base;
  std::shared_ptr<TestFileSystem> fileSystem;
};

// The folders named here do not exist, so the dots are resolved in the text alone. A path that
// cancels itself out, such as a/.., gives the root without a slash at the end.
TEST_F(AbstractFileSystemTest, GetAbsolutePathJoinsTheNormalisedPathToTheRoot) {
  struct Row {
    const char* path;
    const char* expected;  // after "<base>/internal"
  } rows[] = {
      {"", ""},
      {"a/b.txt", "/a/b.txt"},
      {"a//b/./c/", "/a/b/c"},
      {"a/../b", "/b"},
      {"./a", "/a"},
      {"a/..", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(fileSystem->getAbsolutePath(FileSystem::INTERNAL_STORAGE, row.path),
              base + "/internal" + row.expected);
  }
}

// Pages name these paths, so every operation must refuse any that leaves its
// storage, and touch nothing while refusing.
TEST_F(AbstractFileSystemTest, PathsLeavingTheirStorageAreRefusedByEveryOperation) {
  // The same two links are put into both storages, so the read operations meet them in the app
  // storage as well.
  ASSERT_EQ(symlink((base + "/outside").c_str(), internal("link-folder").c_str()), 0);
  ASSERT_EQ(symlink((base + "/outside/secret.txt").c_str(), internal("link-file").c_str()), 0);
  ASSERT_EQ(symlink((base + "/outside").c_str(), (base + "/app/link-folder").c_str()), 0);
  ASSERT_EQ(symlink((base + "/outside/secret.txt").c_str(), (base + "/app/link-file").c_str()), 0);
  // Taken after the links are planted, so any difference at the end comes from an operation.
  const std::string before = snapshot(base);

  // The climbing paths are judged by their depth at each step: a/./../.. goes to 1, stays, returns
  // to 0 and then falls to -1, above the root. The link paths contain no climb at all and can be
  // caught only by looking at the disk, including one whose last part does not exist yet.
  const char* const hostilePaths[] = {
      "../outside/secret.txt",
      "a/../../outside/secret.txt",
      "/etc/passwd",
      "./../outside",
      "a/./../..",
      "a//../../outside",
      "..",
      "../app/index.html",  // a writable storage reaching the read-only bundle
      "link-folder/secret.txt",
      "link-folder",
      "link-folder/new/file.txt",
      "link-file",
  };
  typedef std::function<void(FileSystem::StorageType, const std::string&)> Operation;
  const SPData data = Data::New("written");
  // Each public operation is wrapped in the same signature so that every one meets every path. A
  // new operation that takes a path should get a row here; writes marks those that the app storage
  // refuses for another reason.
  const struct {
    const char* label;
    Operation operation;
    bool writes;
  } operations[] = {
      {"getAbsolutePath", [&](auto type, auto& path) { fileSystem->getAbsolutePath(type, path); }, false},
      {"exists", [&](auto type, auto& path) { fileSystem->exists(type, path); }, false},
      {"isFile", [&](auto type, auto& path) { fileSystem->isFile(type, path); }, false},
      {"isDirectory", [&](auto type, auto& path) { fileSystem->isDirectory(type, path); }, false},
      {"getFileSize", [&](auto type, auto& path) { fileSystem->getFileSize(type, path); }, false},
      {"loadFile", [&](auto type, auto& path) { fileSystem->loadFile(type, path); }, false},
      {"loadStringFromFile", [&](auto type, auto& path) { fileSystem->loadStringFromFile(type, path, nullptr); },
       false},
      {"listContentsOfDirectory",
       [&](auto type, auto& path) { fileSystem->listContentsOfDirectory(type, path, "", false, false, true); }, false},
      {"listContentsOfDirectoryRecursive",
       [&](auto type, auto& path) {
         std::vector<std::string> out;
         fileSystem->listContentsOfDirectoryRecursive(out, type, path, "", false, false, true);
       },
       false},
      {"saveFile", [&](auto type, auto& path) { fileSystem->saveFile(type, path, data); }, true},
      {"deleteFile", [&](auto type, auto& path) { fileSystem->deleteFile(type, path); }, true},
      {"createDirectory", [&](auto type, auto& path) { fileSystem->createDirectory(type, path); }, true},
  };
  for (const auto& operation : operations) {
    for (FileSystem::StorageType type : {FileSystem::INTERNAL_STORAGE, FileSystem::APP_STORAGE}) {
      // The app storage refuses every write whatever the path.
      if (operation.writes && type == FileSystem::APP_STORAGE) continue;
      for (const char* path : hostilePaths) {
        const std::string label = std::string(operation.label) + " of '" + path + "' in storage " +
                                  std::to_string(type);
        SCOPED_TRACE(label);
        EXPECT_THROW(operation.operation(type, path), IllegalArgumentException);
      }
    }
  }
  // Throwing is not enough: no folder, file or temporary file may have appeared on either side of
  // the storage roots before the refusal.
  EXPECT_EQ(snapshot(base), before);
}

TEST_F(AbstractFileSystemTest, RefusalsNameTheirReason) {
  ASSERT_EQ(symlink((base + "/outside").c_str(), internal("link").c_str()), 0);
  // The path is a std::string because one row has a NUL inside: its length of 10 is given
  // explicitly, as a C string would end after the first letter and look harmless.
  const struct {
    const char* label;
    FileSystem::StorageType type;
    std::string path;
    std::string reason;
  } rows[] = {
      {"absolute", FileSystem::INTERNAL_STORAGE, "/etc/passwd",
       "The given '/etc/passwd' path is absolute; it must be relative to its storage root."},
      {"climbing", FileSystem::INTERNAL_STORAGE, "a/../../x",
       "The given 'a/../../x' path climbs above its storage root."},
      {"through a link", FileSystem::INTERNAL_STORAGE, "link/secret.txt",
       "The given 'link/secret.txt' path leads outside its storage root through a symbolic link."},
      {"NUL character", FileSystem::INTERNAL_STORAGE, std::string("a\0/../../x", 10),
       "The given path contains a NUL character."},
      {"storage without a root", static_cast<FileSystem::StorageType>(7), "a.txt",
       "The storage type 7 has no root folder."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      // exists is used because even a plain question has to refuse such a path instead of
      // answering false.
      fileSystem->exists(row.type, row.path);
      ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException", row.reason));
    }
  }
}

TEST_F(AbstractFileSystemTest, LinksThatStayInsideTheRootAreFollowed) {
  mkdir(internal("real").c_str(), 0755);
  writeFile(internal("real/data.txt"), "old");
  // A relative link target is resolved from the folder that holds the link, so both of these lead
  // to places inside the internal root.
  ASSERT_EQ(symlink("real", internal("folder-link").c_str()), 0);
  ASSERT_EQ(symlink("real/data.txt", internal("file-link").c_str()), 0);

  EXPECT_TRUE(fileSystem->isDirectory(FileSystem::INTERNAL_STORAGE, "folder-link"));
  EXPECT_EQ(fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, "folder-link/data.txt")->toString(), "old");
  // Saving through a link replaces its target's content and keeps the link.
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "file-link", Data::New("new"));
  // lstat shows that the entry is still a link; a save that renamed its new file over the given
  // name would have replaced it.
  struct stat status;
  ASSERT_EQ(lstat(internal("file-link").c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(readFile(internal("real/data.txt")), "new");
  // Deleting a link to a folder removes the link, not the folder's content.
  fileSystem->deleteFile(FileSystem::INTERNAL_STORAGE, "folder-link");
  EXPECT_FALSE(fileSystem->exists(FileSystem::INTERNAL_STORAGE, "folder-link"));
  EXPECT_EQ(readFile(internal("real/data.txt")), "new");
}

// Saving also creates the missing parent folders a and a/b.
TEST_F(AbstractFileSystemTest, SavedBytesLoadBackWhole) {
  // Starts and ends with a NUL, so the length of 8 must be given, and any step that treated the
  // bytes as a C string would lose them.
  const std::string binary("\x00\xFF\x01text\x00", 8);
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "a/b/c.bin", Data::New(binary));
  EXPECT_TRUE(fileSystem->isDirectory(FileSystem::INTERNAL_STORAGE, "a/b"));
  EXPECT_EQ(fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, "a/b/c.bin")->toString(), binary);
  EXPECT_EQ(fileSystem->getFileSize(FileSystem::INTERNAL_STORAGE, "a/b/c.bin"), 8u);

  // Empty content is content: saved and loaded without failure.
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "a/b/c.bin", Data::New(""));
  EXPECT_TRUE(fileSystem->isFile(FileSystem::INTERNAL_STORAGE, "a/b/c.bin"));
  // An empty file gives a data object of size 0, not a null one.
  EXPECT_EQ(fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, "a/b/c.bin")->getSize(), 0u);
  EXPECT_EQ(fileSystem->loadFile(FileSystem::APP_STORAGE, "index.html")->toString(), "<html/>");
}

// A folder, the root itself and null data are refused before anything is written: null.txt must
// not appear even as an empty file. Null data has an exception of its own kind.
TEST_F(AbstractFileSystemTest, SaveRefusesWhatCannotBecomeAFile) {
  mkdir(internal("folder").c_str(), 0755);
  writeFile(internal("folder/kept.txt"), "kept");
  const std::string before = snapshot(base);
  EXPECT_THROW(fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "folder", Data::New("x")), IllegalArgumentException);
  EXPECT_THROW(fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "", Data::New("x")), IllegalArgumentException);
  EXPECT_THROW(fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "null.txt", SPData()), NullPointerException);
  EXPECT_EQ(snapshot(base), before);
}

TEST_F(AbstractFileSystemTest, AFailedSaveLeavesTheOldFileWhole) {
  writeFile(internal("save.txt"), "old content");
  // A mode unlike the usual default, so the check at the end can tell kept permissions from those
  // a new file would get.
  chmod(internal("save.txt").c_str(), 0640);
  // A file-size limit makes the write of the new content fail part-way.
  struct rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Only the soft limit is lowered. The hard one stays, so an unprivileged process may raise the
  // soft limit back.
  struct rlimit limited = previous;
  limited.rlim_cur = 4;
  // Exceeding the limit raises SIGXFSZ, which would end the process by default. Ignored, the write
  // fails with "File too large" instead, so this has to come before the limit is set.
  sighandler_t previousHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  bool threw = false;
  try {
    // With 4 bytes allowed and 100 to write, the failure comes after part of the content may
    // already be on disk.
    fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "save.txt", Data::New(std::string(100, 'n')));
  } catch (const IllegalStateException& e) {
    threw = true;
    EXPECT_TRUE(testing::HasMessageForm(
        e.what(), "IllegalStateException",
        "Error writing the '100 bytes' block to the given '" + internal("save.txt") + "' file path: File too large."));
  }
  // Restored before the checks below, because the limit applies to every file this process writes.
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previousHandler);
  // Without this flag a save that quietly succeeded would skip the catch block and its check.
  EXPECT_TRUE(threw);
  EXPECT_EQ(readFile(internal("save.txt")), "old content");
  // No temporary file is left behind.
  EXPECT_EQ(fileSystem->listContentsOfDirectory(FileSystem::INTERNAL_STORAGE, "", "", false, false, false),
            std::vector<std::string>{"save.txt"});

  // A successful save keeps the replaced file's permissions.
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "save.txt", Data::New("new"));
  struct stat status;
  ASSERT_EQ(stat(internal("save.txt").c_str(), &status), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also carries.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(readFile(internal("save.txt")), "new");
}

// The message must name the full path on disk and the system's own reason, so a missing file and a
// folder can be told apart although both throw the same exception.
TEST_F(AbstractFileSystemTest, LoadFailuresNameThePath) {
  mkdir(internal("folder").c_str(), 0755);
  const struct {
    const char* path;
    const char* reason;
  } rows[] = {
      {"missing.txt", "No such file or directory"},
      {"folder", "Is a directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    try {
      fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, row.path);
      ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(
          e.what(), "IllegalArgumentException",
          "Cannot open the given '" + internal(row.path) + "' file path: " + row.reason + "."));
    }
  }
}

// Here the paths are harmless and the storage is what forbids the change, so the exception is
// IllegalStateException and not the IllegalArgumentException of a bad path.
TEST_F(AbstractFileSystemTest, TheAppStorageIsReadOnly) {
  const std::string before = snapshot(base);
  const struct {
    const char* label;
    std::function<void()> operation;
    const char* reason;
  } rows[] = {
      {"save", [&] { fileSystem->saveFile(FileSystem::APP_STORAGE, "new.txt", Data::New("x")); },
       "Cannot write to the app storage"},
      {"delete", [&] { fileSystem->deleteFile(FileSystem::APP_STORAGE, "index.html"); },
       "Cannot delete from the app storage"},
      {"create folder", [&] { fileSystem->createDirectory(FileSystem::APP_STORAGE, "folder"); },
       "Cannot write to the app storage"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      row.operation();
      ADD_FAILURE() << "no exception";
    } catch (const IllegalStateException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException", row.reason));
    }
  }
  EXPECT_EQ(snapshot(base), before);
}

// A question about a path that names nothing is answered with false or 0 and does not throw, even
// when a file stands where a folder would be needed, as in file.txt/below.
TEST_F(AbstractFileSystemTest, StatusTestsTellKindsApart) {
  writeFile(internal("file.txt"), "12345");
  mkdir(internal("folder").c_str(), 0755);
  ASSERT_EQ(mkfifo(internal("fifo").c_str(), 0600), 0);
  // The tests follow links, so one without a target counts as not existing although its entry is
  // there.
  ASSERT_EQ(symlink("missing", internal("dangling").c_str()), 0);
  const struct {
    const char* path;
    bool exists, isFile, isDirectory;
    uint64_t size;
  } rows[] = {
      {"file.txt", true, true, false, 5},
      {"folder", true, false, true, 0},
      {"fifo", true, false, false, 0},
      {"missing", false, false, false, 0},
      {"dangling", false, false, false, 0},
      {"file.txt/below", false, false, false, 0},
      {"", true, false, true, 0},
  };
  // The size is 0 for anything but a regular file, so a 0 alone does not say that a file exists.
  // The empty path is the root itself, an existing folder.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(fileSystem->exists(FileSystem::INTERNAL_STORAGE, row.path), row.exists);
    EXPECT_EQ(fileSystem->isFile(FileSystem::INTERNAL_STORAGE, row.path), row.isFile);
    EXPECT_EQ(fileSystem->isDirectory(FileSystem::INTERNAL_STORAGE, row.path), row.isDirectory);
    EXPECT_EQ(fileSystem->getFileSize(FileSystem::INTERNAL_STORAGE, row.path), row.size);
  }
  // A FIFO is refused at once instead of blocking the load.
  EXPECT_THROW(fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, "fifo"), IllegalArgumentException);
}

TEST_F(AbstractFileSystemTest, CreateDirectoryMakesParentsAndLeavesExistingPathsAlone) {
  fileSystem->createDirectory(FileSystem::INTERNAL_STORAGE, "a/b/c");
  EXPECT_TRUE(fileSystem->isDirectory(FileSystem::INTERNAL_STORAGE, "a/b/c"));
  writeFile(internal("file.txt"), "kept");
  // An existing file is left as it is and no exception tells the caller that the path is not a
  // folder; isDirectory has to be asked for that.
  fileSystem->createDirectory(FileSystem::INTERNAL_STORAGE, "file.txt");
  EXPECT_EQ(readFile(internal("file.txt")), "kept");
  try {
    // Below a file no folder can be made, and this does throw, with the system's reason.
    fileSystem->createDirectory(FileSystem::INTERNAL_STORAGE, "file.txt/sub");
    ADD_FAILURE() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalStateException",
                                        "Error creating directory '" + internal("file.txt/sub") +
                                            "': Not a directory."));
  }
}

TEST_F(AbstractFileSystemTest, DeleteRemovesTreesAndIgnoresMissingPaths) {
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "tree/a/b.txt", Data::New("b"));
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "tree/c.txt", Data::New("c"));
  fileSystem->deleteFile(FileSystem::INTERNAL_STORAGE, "tree");
  EXPECT_FALSE(fileSystem->exists(FileSystem::INTERNAL_STORAGE, "tree"));
  // Neither the file nor its parent folder exists. Deleting what is already gone counts as done,
  // so callers need no exists check first.
  EXPECT_NO_THROW(fileSystem->deleteFile(FileSystem::INTERNAL_STORAGE, "missing/file.txt"));
  EXPECT_NO_THROW(AbstractFileSystem::deletePath(base + "/missing"));
}

TEST_F(AbstractFileSystemTest, ListingFiltersByKindAndWholeName) {
  mkdir(internal("www").c_str(), 0755);
  // The file called html is there for the pattern tests: htm would match part of it and part of
  // b.htm, but a pattern has to match the whole name.
  for (const char* name : {"index.html", "a.js", "b.htm", "html"}) writeFile(internal(std::string("www/") + name), "");
  // A folder with a page's name. The pattern for .html fits it too, so the rows that want files
  // only show that the kind is checked as well.
  mkdir(internal("www/pages.html").c_str(), 0755);
  typedef std::vector<std::string> Names;
  const struct {
    const char* label;
    const char* path;
    const char* pattern;
    bool filesOnly, directoriesOnly, includePath;
    Names expected;
  } rows[] = {
      {"everything", "www", "", false, false, false, {"a.js", "b.htm", "html", "index.html", "pages.html"}},
      {"whole-name pattern", "www", ".*\\.html", true, false, false, {"index.html"}},
      {"with the path", "www", ".*\\.html", true, false, true, {"www/index.html"}},
      {"with a path ending in '/'", "www/", "html", false, false, true, {"www/html"}},
      {"a partial match is no match", "www", "htm", false, false, false, {}},
      {"folders only", "www", "", false, true, false, {"pages.html"}},
      {"both kinds excluded", "www", "", true, true, false, {}},
      {"missing folder", "missing", "", false, false, false, {}},
  };
  // The two kind flags are separate filters, so setting both leaves nothing. With a path ending in
  // a slash the entries are joined as www/html, without a second slash, and a missing folder gives
  // an empty list.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(sorted(fileSystem->listContentsOfDirectory(FileSystem::INTERNAL_STORAGE, row.path, row.pattern,
                                                         row.filesOnly, row.directoriesOnly, row.includePath)),
              row.expected);
  }
  // Library errors for a bad expression and for a file given as a folder.
  EXPECT_THROW(fileSystem->listContentsOfDirectory(FileSystem::INTERNAL_STORAGE, "www", "(", false, false, false),
               std::exception);
  // Unlike a missing folder, a file given as the folder is an error.
  EXPECT_THROW(fileSystem->listContentsOfDirectory(FileSystem::INTERNAL_STORAGE, "www/a.js", "", false, false, false),
               std::exception);
}

TEST_F(AbstractFileSystemTest, RecursiveListingWalksTheWholeTreeDepthFirst) {
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "site/index.html", Data::New(""));
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "site/css/main.css", Data::New(""));
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "site/css/fonts/a.ttf", Data::New(""));
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "site/js/app.js", Data::New(""));
  // Neither a link back up the tree nor one out of the root is walked.
  ASSERT_EQ(symlink(".", internal("site/css/loop").c_str()), 0);
  ASSERT_EQ(symlink((base + "/outside").c_str(), internal("site/out").c_str()), 0);

  std::vector<std::string> all;
  fileSystem->listContentsOfDirectoryRecursive(all, FileSystem::INTERNAL_STORAGE, "site", "", false, false, true);
  // The two links fare differently: loop stays inside the root and is listed but not entered,
  // while out leads outside and is not listed at all.
  EXPECT_EQ(sorted(all), (std::vector<std::string>{"site/css", "site/css/fonts", "site/css/fonts/a.ttf",
                                                   "site/css/loop", "site/css/main.css", "site/index.html",
                                                   "site/js", "site/js/app.js"}));
  // Gives an entry's index in the unsorted result. The comparisons below need a folder to come
  // before its content; the order among siblings is left open.
  auto position = [&](const std::string& entry) { return std::find(all.begin(), all.end(), entry) - all.begin(); };
  EXPECT_LT(position("site/css"), position("site/css/main.css"));
  EXPECT_LT(position("site/css/fonts"), position("site/css/fonts/a.ttf"));

  // Folders whose names are not taken, or that are not files, are still walked.
  std::vector<std::string> scripts{"kept"};
  // css and fonts match neither the pattern nor the files-only filter, yet a.ttf below them is
  // found: filters decide what is reported, not what is walked.
  fileSystem->listContentsOfDirectoryRecursive(scripts, FileSystem::INTERNAL_STORAGE, "site", ".*\\.(js|ttf)", true,
                                               false, false);
  EXPECT_EQ(scripts.front(), "kept");
  EXPECT_EQ(sorted(scripts), (std::vector<std::string>{"a.ttf", "app.js", "kept"}));

  std::vector<std::string> folders;
  // loop appears among the folders because its target is one.
  fileSystem->listContentsOfDirectoryRecursive(folders, FileSystem::INTERNAL_STORAGE, "site", "", false, true, false);
  EXPECT_EQ(sorted(folders), (std::vector<std::string>{"css", "fonts", "js", "loop"}));
}

TEST_F(AbstractFileSystemTest, LoadStringFromFileDecodesAndReportsTheEncoding) {
  // The bytes FF FE are the little-endian UTF-16 mark, followed by two characters of two bytes
  // each, 6 bytes in all. The length is given because of the NULs.
  writeFile(internal("utf16.txt"), std::string("\xFF\xFE" "h\0i\0", 6));
  // Starts as a different encoding, so the check below shows that the call has set it.
  StringEncoding encoding = ASCII_STRING_ENCODING;
  EXPECT_EQ(fileSystem->loadStringFromFile(FileSystem::INTERNAL_STORAGE, "utf16.txt", &encoding), "hi");
  EXPECT_EQ(encoding, UNICODE_STRING_ENCODING);
  EXPECT_THROW(fileSystem->loadStringFromFile(FileSystem::INTERNAL_STORAGE, "missing.txt", &encoding),
               IllegalArgumentException);
}

// A path past the system's limits used to slip through the link check and
// let a link inside the root carry folder creation outside it.
TEST_F(AbstractFileSystemTest, OverLongPathsAndNamesAreRefusedUpFront) {
  ASSERT_EQ(symlink((base + "/outside").c_str(), internal("out").c_str()), 0);
  // Each round adds 9 characters to the first 3, and the loop stops at 5007, well over the 4096
  // bytes that Linux allows for a path.
  std::string deep = "out";
  while (deep.size() < 5000) deep += "/abcdefgh";
  const std::string before = snapshot(base);
  // substr(4) cuts off the leading out/, so the second row is too long without touching the link.
  // The reported length counts the root as well and therefore depends on the temporary folder, so
  // it is computed here.
  const struct {
    const char* label;
    std::string path;
    std::string reason;
  } rows[] = {
      {"deep path through a link out", deep + "/file.txt",
       "The given path (" + std::to_string(internal(deep + "/file.txt").size()) +
           " bytes with its root) is longer than the system allows."},
      {"deep path without a link", deep.substr(4) + "/file.txt",
       "The given path (" + std::to_string(internal(deep.substr(4) + "/file.txt").size()) +
           " bytes with its root) is longer than the system allows."},
      {"long name", "a/" + std::string(256, 'n'), "The given path has a name longer than 255 bytes."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    try {
      fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, row.path, Data::New("x"));
      ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException", row.reason));
    }
    // The same path must be refused by folder creation and by a plain question too, so that the
    // length is checked before any part of the path is used.
    EXPECT_THROW(fileSystem->createDirectory(FileSystem::INTERNAL_STORAGE, row.path), IllegalArgumentException);
    EXPECT_THROW(fileSystem->exists(FileSystem::INTERNAL_STORAGE, row.path), IllegalArgumentException);
  }
  EXPECT_EQ(snapshot(base), before);
  // A name of exactly 255 bytes is a name like any other.
  const std::string longest(255, 'n');
  // A temporary name formed like .save.txt.tmp-0123456789ab adds 18 characters, so it cannot carry
  // all 255 of this one; the save has to succeed all the same.
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, longest, Data::New("kept"));
  EXPECT_EQ(fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, longest)->toString(), "kept");
}

// The root holds the preferences among everything else: no spelling of it
// may be deleted.
TEST_F(AbstractFileSystemTest, TheRootItselfIsNeverDeleted) {
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "VREKPreferences.cf", Data::New("settings"));
  // The folder has to exist so that d/.. is a way back to the root on disk as well as in the text.
  fileSystem->createDirectory(FileSystem::INTERNAL_STORAGE, "d");
  const std::string before = snapshot(base);
  // Each of these is the root once normalised, so the check must be made on the resolved path and
  // not on the given text. The message still quotes the path as the caller wrote it.
  for (const char* path : {"", ".", "./", "d/..", "d/../.", "d//.."}) {
    SCOPED_TRACE(path);
    try {
      fileSystem->deleteFile(FileSystem::INTERNAL_STORAGE, path);
      ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                          std::string("The given '") + path +
                                              "' path names the storage root, which cannot be deleted."));
    }
  }
  EXPECT_EQ(snapshot(base), before);
  // Deleting inside the root still works, "d/../x" included.
  fileSystem->deleteFile(FileSystem::INTERNAL_STORAGE, "d/../d");
  EXPECT_FALSE(fileSystem->exists(FileSystem::INTERNAL_STORAGE, "d"));
}

// Another process swaps a folder of the storage with a link out of it while
// the storage is used; no operation may read, write or delete outside.
TEST_F(AbstractFileSystemTest, ALinkSwappedInDuringOperationsNeverLeadsOut) {
  // Reached through the swapped link, swap/victim.txt would be this file; inside the real folder
  // no such name exists, so a deletion that leads out shows in the snapshot.
  writeFile(base + "/outside/victim.txt", "victim");
  mkdir(internal("swap").c_str(), 0755);
  // Has the same name as the file outside but other content, so the text that was loaded tells
  // which of the two was opened.
  writeFile(internal("swap/secret.txt"), "inside");
  // The link that trades places with the folder: once exchanged, swap is the link out and spare is
  // the folder.
  ASSERT_EQ(symlink((base + "/outside").c_str(), internal("spare").c_str()), 0);
  const std::string outsideBefore = snapshot(base + "/outside");

  std::atomic<bool> stop{false};
  // RENAME_EXCHANGE swaps the two names in one atomic step, so swap is always there, either as the
  // folder or as the link. A check made before the use of a path can therefore be out of date by
  // the time the path is opened.
  std::thread swapper([&] {
    const std::string a = internal("swap"), b = internal("spare");
    while (!stop.load()) syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  int readOutside = 0, loadsInside = 0;
  // Repeated many times because one round seldom hits the moment between a check and its use. An
  // exception is an accepted outcome in each step: the link was seen and refused.
  for (int i = 0; i < 3000; ++i) {
    try {
      const std::string text = fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, "swap/secret.txt")->toString();
      if (text == "secret") ++readOutside;
      if (text == "inside") ++loadsInside;
    } catch (const Exception&) {
    }
    try {
      // A save led astray would leave new.txt in the outside folder, or a temporary file there.
      fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "swap/new.txt", Data::New("new"));
    } catch (const Exception&) {
    }
    try {
      fileSystem->deleteFile(FileSystem::INTERNAL_STORAGE, "swap/victim.txt");
    } catch (const Exception&) {
    }
  }
  stop = true;
  // The swapping must have stopped before the outside folder is compared and TearDown removes the
  // tree.
  swapper.join();
  EXPECT_EQ(readOutside, 0);
  // At least one load has to succeed; if each one were refused, the zero above would say nothing.
  EXPECT_GT(loadsInside, 0);  // the race really ran both ways
  EXPECT_EQ(snapshot(base + "/outside"), outsideBefore);
}

TEST_F(AbstractFileSystemTest, TemporaryFilesAreHiddenAndStaleOnesRemoved) {
  fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "dir/save.txt", Data::New("kept"));
  // As left by saves killed part-way (whatever their age: a killed save
  // holds no lock), and one still running (locked).
  const std::string stale = internal(".save.txt.tmp-0123456789ab");
  const std::string nestedStale = internal("dir/.save.txt.tmp-00000000000f");
  const std::string locked = internal(".other.tmp-aaaaaaaaaaaa");
  const std::string fresh = internal(".fresh.tmp-bbbbbbbbbbbb");  // killed a moment ago
  for (const std::string& path : {stale, nestedStale, locked, fresh}) writeFile(path, "partial");
  // The two entries are the access and the modification time. fresh keeps its current time, so the
  // sweep is seen to go by the lock and not by age.
  const struct timespec anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  for (const std::string& path : {stale, nestedStale, locked}) {
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), anHourAgo, 0), 0);
  }
  // A flock lock belongs to this open descriptor, so a sweep that opens the file anew finds it
  // taken even within the same process.
  const int holder = open(locked.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);

  std::vector<std::string> all;
  fileSystem->listContentsOfDirectoryRecursive(all, FileSystem::INTERNAL_STORAGE, "", "", false, false, true);
  EXPECT_EQ(sorted(all), (std::vector<std::string>{"dir", "dir/save.txt"}));
  // The pattern would match the names in full, so they are left out before filtering and not
  // merely by it.
  EXPECT_EQ(fileSystem->listContentsOfDirectory(FileSystem::INTERNAL_STORAGE, "", ".*tmp.*", false, false, false),
            std::vector<std::string>{});
  // Pages cannot reach them by name either.
  EXPECT_THROW(fileSystem->loadFile(FileSystem::INTERNAL_STORAGE, ".save.txt.tmp-0123456789ab"),
               IllegalArgumentException);
  // Saving under such a name is refused too; a later sweep would otherwise take the file for a
  // leftover and remove it.
  EXPECT_THROW(fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "a/.x.tmp-0123456789ab", Data::New("x")),
               IllegalArgumentException);

  fileSystem->removeStaleTemporaryFiles(FileSystem::INTERNAL_STORAGE);
  // Closing releases the lock, so it must wait until the sweep is over.
  close(holder);
  const struct {
    const std::string& path;
    bool kept;
  } rows[] = {{stale, false}, {nestedStale, false}, {locked, true}, {fresh, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    // Asks the system directly, because the class hides these names from its own listings and
    // refuses to open them.
    EXPECT_EQ(access(row.path.c_str(), F_OK) == 0, row.kept);
  }
  EXPECT_EQ(readFile(internal("dir/save.txt")), "kept");
}

// Another process's start-up sweep runs while saves are made: it never takes
// a save's file from under it, so every save succeeds whole.
TEST_F(AbstractFileSystemTest, SavesSurviveSweepsRunningAtTheSameTime) {
  // Shared by both threads, hence atomic: the sweeper has to see the change made by the saving
  // thread.
  std::atomic<bool> stop(false);
  std::thread sweeper([&] {
    while (!stop) fileSystem->removeStaleTemporaryFiles(FileSystem::INTERNAL_STORAGE);
  });
  int failures = 0;
  for (int i = 0; i < 300; ++i) {
    try {
      fileSystem->saveFile(FileSystem::INTERNAL_STORAGE, "slot.txt", Data::New("save " + std::to_string(i)));
    } catch (const std::exception& e) {
      ++failures;
      ADD_FAILURE() << e.what();
      // Ends the loop at the fourth failure, so a broken save does not fill the output with 300
      // messages.
      if (failures > 3) break;
    }
  }
  stop = true;
  // The thread uses the fixture's file system, so it has to be finished before TearDown.
  sweeper.join();
  EXPECT_EQ(failures, 0);
  // The counter runs from 0 to 299, so the last save is the one left.
  EXPECT_EQ(readFile(internal("slot.txt")), "save 299");
}

TEST(AbstractFileSystemFormatTest, EachSignatureMatchesAtItsLengthAndNotOneByteShort) {
  // Signatures with a NUL inside carry an explicit length, since a literal alone would end there.
  // Where a hexadecimal escape is followed by ftyp the literal is split, because f is a
  // hexadecimal digit and would be read as part of the escape.
  const struct {
    const char* label;
    std::string bytes;
    FileSystem::FileFormat format;
  } rows[] = {
      {"JPEG", "\xFF\xD8\xFF", FileSystem::FILE_FORMAT_JPEG},
      {"PNG", "\x89PNG\r\n\x1A\n", FileSystem::FILE_FORMAT_PNG},
      {"GIF87a", "GIF87a", FileSystem::FILE_FORMAT_GIF},
      {"GIF89a", "GIF89a", FileSystem::FILE_FORMAT_GIF},
      {"BMP", "BM", FileSystem::FILE_FORMAT_BMP},
      {"MOV 20", std::string("\0\0\0\x20" "ftypqt  ", 12), FileSystem::FILE_FORMAT_MOV},
      {"MOV 14", std::string("\0\0\0\x14" "ftypqt  ", 12), FileSystem::FILE_FORMAT_MOV},
      {"MP4 3gp5", std::string("\0\0\0\x14" "ftyp3gp5", 12), FileSystem::FILE_FORMAT_MP4},
      {"MP4 mp42", std::string("\0\0\0\x18" "ftypmp42", 12), FileSystem::FILE_FORMAT_MP4},
      {"MPEG B3", std::string("\0\0\x01\xB3", 4), FileSystem::FILE_FORMAT_MPEG},
      {"MPEG B7", std::string("\0\0\x01\xB7", 4), FileSystem::FILE_FORMAT_MPEG},
      {"MPEG B9", std::string("\0\0\x01\xB9", 4), FileSystem::FILE_FORMAT_MPEG},
      {"MPEG BA", std::string("\0\0\x01\xBA", 4), FileSystem::FILE_FORMAT_MPEG},
      {"FLV", "FLV\x01", FileSystem::FILE_FORMAT_FLV},
      {"MP3", "ID3", FileSystem::FILE_FORMAT_MP3},
      {"WMA", std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16),
       FileSystem::FILE_FORMAT_WMA},
      {"FLAC", std::string("fLaC\0\0\0\x22", 8), FileSystem::FILE_FORMAT_FLAC},
      {"ZIP", "PK\x03\x04", FileSystem::FILE_FORMAT_ZIP},
      {"GZIP", "\x1F\x8B\x08", FileSystem::FILE_FORMAT_GZIP},
      {"RAR", std::string("Rar!\x1A\x07\x00", 7), FileSystem::FILE_FORMAT_RAR},
      {"XML", "<?xml version=", FileSystem::FILE_FORMAT_XML},
      {"SWF", "CWS", FileSystem::FILE_FORMAT_SWF},
  };
  // Each signature is tried at its exact length, with more bytes after it, and with its last byte
  // missing. GIF89 without the final a must be unknown, which also shows that short data is not
  // matched by its beginning.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(AbstractFileSystem::getFileFormat(Data::New(row.bytes)), row.format);
    EXPECT_EQ(AbstractFileSystem::getFileFormat(Data::New(row.bytes + "trailing")), row.format);
    EXPECT_EQ(AbstractFileSystem::getFileFormat(Data::New(row.bytes.substr(0, row.bytes.size() - 1))),
              FileSystem::FILE_FORMAT_UNKNOWN);
  }
  // A signature has to start at the first byte: a byte order mark or a space before the XML
  // declaration is not skipped.
  for (const std::string& unknown : {std::string("FWS"), std::string("\xFF\xFB\x90", 3),
                                     std::string("\xEF\xBB\xBF<?xml version="), std::string(" <?xml version=")}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(AbstractFileSystem::getFileFormat(Data::New(unknown)), FileSystem::FILE_FORMAT_UNKNOWN);
  }
  // Missing data is an unknown format and not an exception.
  EXPECT_EQ(AbstractFileSystem::getFileFormat(SPData()), FileSystem::FILE_FORMAT_UNKNOWN);
}

// The helpers work on the text alone. Without a slash there is no parent to cut off, so
// getParentPath gives the whole path back: name has the parent name. A path ending in a slash has
// the file name "." and its parent loses only that slash.
TEST(AbstractFileSystemPathTest, Helpers) {
  const struct {
    const char* path;
    const char* fileName;
    const char* parent;
    const char* extension;
  } rows[] = {
      {"a/b.png", "b.png", "a", "png"},
      {"a/b/c", "c", "a/b", ""},
      {"photo.JPG", "photo.JPG", "photo.JPG", "JPG"},
      {"name.", "name.", "name.", ""},
      {"name", "name", "name", ""},
      {"a.b/c", "c", "a.b", ""},
      {"a.d/file", "file", "a.d", ""},
      {"archive.tar.gz", "archive.tar.gz", "archive.tar.gz", "gz"},
      {"a/b/", ".", "a/b", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(AbstractFileSystem::getFileName(row.path), row.fileName);
    EXPECT_EQ(AbstractFileSystem::getParentPath(row.path), row.parent);
    // Only a dot in the last name counts, so a.d/file has no extension, and of several dots the
    // last one decides: archive.tar.gz gives gz. The letters keep their case, so callers must
    // compare JPG and jpg themselves.
    EXPECT_EQ(AbstractFileSystem::getFileExtension(row.path), row.extension);
  }
}

// Names must match in full and in upper case. Anything else, the empty string included, throws
// instead of falling back to some storage, and the message ends with the name as given.
TEST(AbstractFileSystemPathTest, StringToStorageTypeIsExact) {
  EXPECT_EQ(FileSystem::stringToStorageType("APP_STORAGE"), FileSystem::APP_STORAGE);
  EXPECT_EQ(FileSystem::stringToStorageType("INTERNAL_STORAGE"), FileSystem::INTERNAL_STORAGE);
  EXPECT_EQ(FileSystem::stringToStorageType("EXTERNAL_STORAGE"), FileSystem::EXTERNAL_STORAGE);
  EXPECT_EQ(FileSystem::stringToStorageType("TEMPORARY_STORAGE"), FileSystem::TEMPORARY_STORAGE);
  EXPECT_EQ(FileSystem::stringToStorageType("DOCUMENTS_STORAGE"), FileSystem::DOCUMENTS_STORAGE);
  for (const char* name : {"documents_storage", "DOCUMENTS", ""}) {
    SCOPED_TRACE(name);
    try {
      FileSystem::stringToStorageType(name);
      ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException& e) {
      EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                          std::string("stringToStorageType received an unknown storage type: ") +
                                              name));
    }
  }
}

}  // namespace
}  // namespace io
}  // namespace tarvo
