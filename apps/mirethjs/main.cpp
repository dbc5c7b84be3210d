// The command-line host of the framework. It starts what the framework can
// run so far and reports what it did.
#include <cstdio>
#include <cstring>

#include "tarvo/Class.h"
#include "tarvo/Log.h"

namespace {

void printUsage() {
  printf(
      "usage: mirethjs [--verbose]\n"
      "  Starts the framework and lists the classes it can create by name.\n"
      "  --verbose  also log debug messages (class registrations)\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
    } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      printUsage();
      return 0;
    } else {
      fprintf(stderr, "mirethjs: unknown argument '%s'\n", argv[i]);
      printUsage();
      return 2;
    }
  }
  tarvo::Log::setMinimumLevel(verbose ? VREK_LOG_LEVEL_DEBUG : VREK_LOG_LEVEL_INFO);
  VREK_LOG_INFO("MirethJS %s started on linux (platform 3)", MIRETHJS_VERSION);

  const auto classes = tarvo::Class::getClassMap();
  printf("Classes registered by name: %zu\n", classes->size());
  for (const auto& entry : *classes) printf("  %s\n", entry.first.c_str());
  printf("This build runs no page yet: the runtime that loads pages is not built.\n");
  VREK_LOG_INFO("MirethJS ended");
  return 0;
}
