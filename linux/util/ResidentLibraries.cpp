/*
 * Collects the paths of loaded libraries whose file name matches a prefix, then reopens each with
 * flags that pin it.
 */
#include "linux/util/ResidentLibraries.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvo/Log.h"

namespace tarvo {
namespace util {

void keepLoadedLibrariesResident(const char* prefix) {
  struct Search {
    const char* prefix;
    std::vector<std::string> paths;
  } search{prefix, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* found = static_cast<Search*>(data);
        const char* path = info->dlpi_name != nullptr ? info->dlpi_name : "";
        // Only the part after the last slash is compared, so prefix libfoo matches
        // /usr/lib/libfoo.so.1.
        const char* slash = strrchr(path, '/');
        const char* name = slash != nullptr ? slash + 1 : path;
        if (strncmp(name, found->prefix, strlen(found->prefix)) == 0) found->paths.push_back(path);
        // Zero continues the walk; another value would end it.
        return 0;
      },
      &search);
  for (const std::string& path : search.paths) {
    // The reference is kept: the library is never closed again.
    if (dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) {
      // Read once into a variable, since dlerror clears the message it returns.
      const char* reason = dlerror();
      VREK_LOG_DEBUG("The library %s could not be kept loaded: %s", path.c_str(),
                     reason != nullptr ? reason : "unknown");
    }
  }
}

}  // namespace util
}  // namespace tarvo
