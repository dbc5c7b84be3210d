// The profiler's trace writer: it needs the application (its system
// information for the header, its file system for the file), so the
// framework installs it into the core's profiler when this library loads.
#include <exception>

#include "tarvo/Data.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/util/Profiler.h"

namespace tarvo {
namespace framework {

namespace {

// The storages tried for the trace, in order of preference.
const struct {
  io::FileSystem::StorageType type;
  const char* name;
} TRACE_STORAGES[] = {
    {io::FileSystem::DOCUMENTS_STORAGE, "DOCUMENTS_STORAGE"},
    {io::FileSystem::EXTERNAL_STORAGE, "EXTERNAL_STORAGE"},
    {io::FileSystem::INTERNAL_STORAGE, "INTERNAL_STORAGE"},
    {io::FileSystem::TEMPORARY_STORAGE, "TEMPORARY_STORAGE"},
};

// Writes the trace text into the first available storage.
void writeTraceFile(const std::string& fileName) {
  using util::Profiler;
  const SPApplication application = Application::getInstance();
  if (!application || !application->getSystemInfo() || !application->getFileSystem()) {
    VREK_THROW(IllegalStateException, "There is no application with a file system and system information.");
  }
  const SPSystemInfo& systemInfo = application->getSystemInfo();
  const std::string text = Profiler::getTraceText(systemInfo->getDeviceModelName(),
                                                  systemInfo->getOperatingSystemName(),
                                                  systemInfo->getOperatingSystemVersion());

  const io::SPFileSystem& fileSystem = application->getFileSystem();
  for (const auto& storage : TRACE_STORAGES) {
    if (!fileSystem->isStorageAvailable(storage.type)) continue;
    VREK_LOG_INFO("Storing time profiling data on %s, on path :%s", storage.name,
                  (fileSystem->getStoragePath(storage.type) + "/" + fileName).c_str());
    fileSystem->saveFile(storage.type, fileName, Data::New(text));
    return;
  }
  VREK_LOG_ERROR("Could not write profiling data to %s. No suitable storage system found", fileName.c_str());
}

[[maybe_unused]] const bool traceWriterInstalled = (util::Profiler::setTraceWriter(&writeTraceFile), true);

}  // namespace

}  // namespace framework
}  // namespace tarvo
