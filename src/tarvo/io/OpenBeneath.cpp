#include "tarvo/io/OpenBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "tarvo/io/Uninterrupted.h"

namespace tarvo {
namespace io {

namespace {

// Whether the kernel answers openat2: unknown until the first call.
// Process-wide by nature, as the kernel; any thread.
enum class Openat2 { UNKNOWN, PRESENT, ABSENT };
std::atomic<Openat2> openat2State{Openat2::UNKNOWN};

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) ::close(fd);
      fd = other.fd;
      other.fd = -1;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int get() const { return fd; }
  int release() {
    const int kept = fd;
    fd = -1;
    return kept;
  }

 private:
  int fd;
};

// Puts the elements of path in front of pending, in order; empty elements
// (from doubled or trailing separators) are dropped.
void prependElements(std::deque<std::string>& pending, const std::string& path) {
  std::vector<std::string> elements;
  std::string::size_type begin = 0;
  while (begin <= path.size()) {
    std::string::size_type end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) elements.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  pending.insert(pending.begin(), elements.begin(), elements.end());
}

// Reads the link named by name in folder (name empty: the link that folder
// itself is, opened with O_PATH | O_NOFOLLOW) and puts its elements in front
// of pending. 0, or minus the error.
int expandLink(int folder, const char* name, std::deque<std::string>& pending, int& links) {
  if (++links > MAXIMUM_LINKS_BENEATH) return -ELOOP;
  char target[PATH_MAX];
  const ssize_t length = readlinkat(folder, name, target, sizeof(target));
  if (length < 0) return -errno;
  if (static_cast<size_t>(length) >= sizeof(target)) return -ENAMETOOLONG;
  if (length == 0) return -ENOENT;
  if (target[0] == '/') return -EXDEV;
  prependElements(pending, std::string(target, static_cast<size_t>(length)));
  return 0;
}

}  // namespace

int openBeneathByWalk(int root, const std::string& relative, int flags, mode_t mode) {
  if (!relative.empty() && relative[0] == '/') return -EXDEV;
  std::deque<std::string> pending;
  prependElements(pending, relative);
  // The folders entered below root, innermost last: ".." leaves the last.
  std::vector<Descriptor> folders;
  int links = 0;
  for (;;) {
    const int current = folders.empty() ? root : folders.back().get();
    if (pending.empty()) {
      // The path ended on the folder reached ("", "." or ".." last).
      const int fd = uninterrupted([&] { return openat(current, ".", flags | O_CLOEXEC, mode); });
      return fd >= 0 ? fd : -errno;
    }
    const std::string name = pending.front();
    pending.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (folders.empty()) return -EXDEV;
      folders.pop_back();
      continue;
    }
    if (!pending.empty()) {
      // A folder on the way: entered only when it really is one.
      Descriptor element(uninterrupted([&] { return openat(current, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }));
      if (element.get() < 0) return -errno;
      struct stat status;
      if (fstat(element.get(), &status) != 0) return -errno;
      if (S_ISLNK(status.st_mode)) {
        const int expanded = expandLink(element.get(), "", pending, links);
        if (expanded < 0) return expanded;
        continue;
      }
      if (!S_ISDIR(status.st_mode)) return -ENOTDIR;
      folders.push_back(std::move(element));
      continue;
    }
    // The last element, opened without following a link; a link met there
    // is read and the walk goes on with its elements.
    const int fd = uninterrupted([&] { return openat(current, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode); });
    if (fd >= 0) {
      if ((flags & O_PATH) == 0) return fd;
      // O_PATH | O_NOFOLLOW opens a link itself.
      Descriptor opened(fd);
      struct stat status;
      if (fstat(fd, &status) != 0) return -errno;
      if (!S_ISLNK(status.st_mode)) return opened.release();
      const int expanded = expandLink(fd, "", pending, links);
      if (expanded < 0) return expanded;
      continue;
    }
    const int error = errno;
    // O_NOFOLLOW refuses a link with ELOOP, or with ENOTDIR when O_DIRECTORY
    // is asked; anything else is the open's own answer.
    if (error != ELOOP && error != ENOTDIR) return -error;
    const int expanded = expandLink(current, name.c_str(), pending, links);
    if (expanded == -EINVAL) return -error;  // not a link after all
    if (expanded < 0) return expanded;
  }
}

int openBeneath(int root, const std::string& relative, int flags, mode_t mode) {
  if (openat2State.load(std::memory_order_relaxed) != Openat2::ABSENT) {
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* path = relative.empty() ? "." : relative.c_str();
    // The kernel asks for a retry when a rename elsewhere raced the lookup.
    for (int attempt = 0; attempt < 32; ++attempt) {
      const long fd = syscall(SYS_openat2, root, path, &how, sizeof(how));
      if (fd >= 0) {
        openat2State.store(Openat2::PRESENT, std::memory_order_relaxed);
        return static_cast<int>(fd);
      }
      const int error = errno;
      if (error == EAGAIN || error == EINTR) continue;
      // Missing, or refused by a system-call filter the first time it is
      // tried: the walk takes over for good.
      if (error == ENOSYS ||
          (error == EPERM && openat2State.load(std::memory_order_relaxed) == Openat2::UNKNOWN)) {
        openat2State.store(Openat2::ABSENT, std::memory_order_relaxed);
        break;
      }
      return -error;
    }
    if (openat2State.load(std::memory_order_relaxed) != Openat2::ABSENT) return -EAGAIN;
  }
  return openBeneathByWalk(root, relative, flags, mode);
}

}  // namespace io
}  // namespace tarvo
