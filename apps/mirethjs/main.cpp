// The command-line host of the framework: it starts the Linux application
// with the built-in framework configuration and reports what it did.
#include <cstdio>
#include <cstring>

#include "linux/framework/LinuxApplication.h"
#include "tarvo/Class.h"
#include "tarvo/Log.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/io/FileSystem.h"

extern const unsigned char builtInFrameworkConfiguration[];
extern const unsigned int builtInFrameworkConfiguration_size;

namespace {

void printUsage() {
  printf(
      "usage: mirethjs [--verbose]\n"
      "  Starts the Linux application with the built-in framework configuration\n"
      "  and reports its platform services, its classes and its start-up.\n"
      "  --verbose  also log debug messages\n");
}

const char* storageName(int type) {
  static const char* const names[] = {"APP_STORAGE", "INTERNAL_STORAGE", "EXTERNAL_STORAGE", "TEMPORARY_STORAGE",
                                      "DOCUMENTS_STORAGE"};
  return names[type];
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
  using tarvo::framework::Application;
  using tarvo::framework::LinuxApplication;
  tarvo::Log::setMinimumLevel(verbose ? VREK_LOG_LEVEL_DEBUG : VREK_LOG_LEVEL_INFO);
  VREK_LOG_INFO("MirethJS %s started on linux (platform 3)", MIRETHJS_VERSION);

  const auto classes = tarvo::Class::getClassMap();
  printf("Classes registered by name: %zu\n", classes->size());
  for (const auto& entry : *classes) printf("  %s\n", entry.first.c_str());

  Application::frameworkConfigurationData =
      std::make_shared<tarvo::Data>(builtInFrameworkConfiguration, builtInFrameworkConfiguration_size, true);
  LinuxApplication::Settings settings;
  settings.applicationId = "mirethjs";
  settings.applicationVersion = MIRETHJS_VERSION;
  auto application = std::make_shared<LinuxApplication>(settings);
  Application::setInstance(application);

  int status = 0;
  try {
    application->init(800, 600);
  } catch (const std::exception& e) {
    printf("The application did not start: %s\n", e.what());
  }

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

  if (application->isInitialized()) {
    printf("The application started; ending it.\n");
    try {
      application->terminate();
    } catch (const std::exception& e) {
      printf("The application did not end cleanly: %s\n", e.what());
      status = 1;
    }
  } else {
    printf("This build runs no page yet: the audio system and the JavaScript runtime are not built.\n");
  }
  Application::setInstance(tarvo::framework::SPApplication());
  VREK_LOG_INFO("MirethJS ended");
  return status;
}
