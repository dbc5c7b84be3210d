/*
 * Stands a Linux application up for an audio test and takes it down again. start makes the
 * temporary root, fills the framework's static configuration, registers the application as the
 * instance and then initialises it, while createAbstractLayer puts the test's storage folders and
 * audio system in place of the platform's. finish undoes these steps in about the reverse order,
 * so the next test finds neither an instance nor a configuration. Both work on state the whole
 * process shares, so a test finishes one application before it starts the next.
 */
#include "audio/AudioTestApplication.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "TemporaryFolder.h"
#include "linux/io/LinuxFileSystem.h"
#include "tarvo/Data.h"
#include "tarvo/net/XMLHttpRequest.h"
#include "tarvo/util/Cipher.h"

namespace tarvo {
namespace testing {

namespace {

const char* const CONFIGURATION =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict>\n"
    " <key>ApplicationContext</key><dict>\n"
    "  <key>logMinimumLevel</key><integer>3</integer>\n"
    "  <key>Modules</key><dict>\n"
    "   <key>game</key><dict><key>Services</key><dict>\n"
    "    <key>decider</key><dict>\n"
    "     <key>serviceClassName</key><string>tarvo::testing::DecisionService</string>\n"
    "     <key>ServiceContext</key><dict><key>data</key><dict>\n"
    "      <key>name</key><string>decider</string>\n"
    "     </dict></dict>\n"
    "    </dict>\n"
    "   </dict></dict>\n"
    "  </dict>\n"
    " </dict>\n"
    "</dict></plist>\n";

}  // namespace

AudioTestApplication::AudioTestApplication(const std::string& root, AudioSystemMaker makeAudioSystem)
    : root(root), makeAudioSystem(std::move(makeAudioSystem)) {}

std::shared_ptr<AudioTestApplication> AudioTestApplication::start(const std::string& name,
                                                                  AudioSystemMaker makeAudioSystem) {
  const std::string root = makeTemporaryFolder("mirethjs-" + name);
  // makeTemporaryFolder has already recorded the failure, and no shared state has been touched
  // yet, so there is nothing to undo.
  if (root.empty()) return nullptr;
  framework::Application::frameworkConfigurationData =
      util::Cipher::cipher(std::make_shared<Data>(std::string(CONFIGURATION)), "");
  const auto application = std::make_shared<AudioTestApplication>(root, std::move(makeAudioSystem));
  framework::Application::setInstance(application);
  application->init(64, 64);
  return application;
}

void AudioTestApplication::finish(std::shared_ptr<AudioTestApplication>& application) {
  // start answers null when it fails, so a test may pass its pointer here without checking it.
  if (!application) return;
  if (application->isInitialized()) application->end();
  framework::Application::setInstance(framework::SPApplication());
  // Copied, because the reset below may destroy the application and the root member with it.
  const std::string root = application->root;
  // The parameter is a reference, so the caller's own pointer becomes null here, before the
  // folders are removed.
  application.reset();
  framework::Application::frameworkConfigurationData.reset();
  const std::string command = "rm -rf '" + root + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

void AudioTestApplication::createAbstractLayer() {
  // Comes first: the steps below change the file system and replace the audio system that it
  // leaves in the members.
  LinuxApplication::createAbstractLayer();
  // The machine's memory pressure would free the buffers a test counts.
  getMemoryPressureMonitor().stop();
  auto files = std::static_pointer_cast<io::LinuxFileSystem>(fileSystem);
  // Gives each storage type from 0 to 4 a folder named by its number, so type 2 lies in root/2. A
  // type above 4 would keep the platform's path.
  for (int type = 0; type <= 4; ++type) {
    files->setStoragePath(static_cast<io::FileSystem::StorageType>(type), root + "/" + std::to_string(type));
  }
  // The platform's system closes its device before the test's one opens.
  audio.reset();
  // The thread pool comes once the application has made it.
  audio::AudioSystemOpenAL::Services services;
  services.scheduler = scheduler;
  services.fileSystem = fileSystem;
  services.application = getSPThis<Application>();
  services.makeRequest = &net::XMLHttpRequest::New;
  const std::shared_ptr<audio::AudioSystemOpenAL> made = makeAudioSystem(services);
  audio = made;
  made->startAudioSystem();
}

}  // namespace testing
}  // namespace tarvo
