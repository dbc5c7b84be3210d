// Path resolution of the file system: whatever path a page names, a path
// that is not refused resolves inside its storage root. The storage root is
// a folder made once per process, holding a file, a folder, and links that
// stay inside, lead out (absolute and relative) and loop; outside it lies a
// folder that no path may reach. Both resolvers beneath a root (the
// kernel's and the walk) are checked by where the descriptor they open
// really is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "tarvo/Exception.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/io/OpenBeneath.h"

namespace {

using tarvo::io::AbstractFileSystem;
using tarvo::io::FileSystem;

class RootedFileSystem : public AbstractFileSystem {
 public:
  explicit RootedFileSystem(const std::string& root) : root(root) {}
  bool isStorageAvailable(StorageType type) const override { return type == INTERNAL_STORAGE; }
  std::string getStoragePath(StorageType type) const override {
    return type == INTERNAL_STORAGE ? root : std::string();
  }

 private:
  std::string root;
};

struct Fixture {
  std::string base;
  std::string root;      // as the storage names it
  std::string realRoot;  // with every link resolved
  int rootFolder = -1;
  std::shared_ptr<RootedFileSystem> fileSystem;

  Fixture() {
    // Under the temporary folder the run was given (TMPDIR; /tmp without
    // one), so a run that is killed leaves its folder in the run's own root.
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") + "/mirethjs-path-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) std::abort();
    base = pattern;
    root = base + "/root";
    mkdir(root.c_str(), 0755);
    mkdir((base + "/outside").c_str(), 0755);
    mkdir((root + "/dir").c_str(), 0755);
    std::ofstream(root + "/a.txt") << "a";
    std::ofstream(base + "/outside/secret.txt") << "secret";
    (void)!symlink("dir", (root + "/in-link").c_str());
    (void)!symlink("../a.txt", (root + "/dir/up-link").c_str());
    (void)!symlink((base + "/outside").c_str(), (root + "/out-abs").c_str());
    (void)!symlink("../outside", (root + "/out-rel").c_str());
    (void)!symlink("../../outside", (root + "/dir/out-deep").c_str());
    (void)!symlink("loop", (root + "/loop").c_str());
    char resolved[PATH_MAX];
    if (realpath(root.c_str(), resolved) == nullptr) std::abort();
    realRoot = resolved;
    rootFolder = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFolder < 0) std::abort();
    fileSystem = std::make_shared<RootedFileSystem>(root);
  }
  ~Fixture() {
    close(rootFolder);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

bool isWithin(const std::string& path, const std::string& folder) {
  return path == folder || (path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// Where an open descriptor really is; closes it.
std::string locationOf(int fd) {
  char link[64];
  snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
  char target[PATH_MAX + 1];
  const ssize_t length = readlink(link, target, PATH_MAX);
  close(fd);
  FUZZ_CHECK(length > 0);
  return std::string(target, static_cast<size_t>(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quietLog();
  Fixture& f = fixture();
  const std::string path(reinterpret_cast<const char*>(data), size);

  try {
    const std::string absolute = f.fileSystem->getAbsolutePath(FileSystem::INTERNAL_STORAGE, path);
    FUZZ_CHECK(isWithin(absolute, f.root));
    f.fileSystem->exists(FileSystem::INTERNAL_STORAGE, path);
  } catch (const tarvo::Exception&) {
  }

  // The resolvers take the text up to a NUL character, as the system does.
  const std::string text = path.substr(0, path.find('\0'));
  for (const bool walk : {false, true}) {
    const int fd = walk ? tarvo::io::openBeneathByWalk(f.rootFolder, text, O_PATH)
                        : tarvo::io::openBeneath(f.rootFolder, text, O_PATH);
    if (fd >= 0) FUZZ_CHECK(isWithin(locationOf(fd), f.realRoot));
  }
  return 0;
}
