// A Linux application for audio tests: the Linux services over folders of a
// temporary root, and in place of the platform's audio system one that the
// test makes (a loopback system), started at once. Its framework
// configuration holds one decision service of the framework fixtures
// ("decider", tarvo::testing::DecisionService), so a program that uses it
// links tarvo_framework_test_support.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "linux/framework/LinuxApplication.h"
#include "tarvo/audio/AudioSystemOpenAL.h"

namespace tarvo {
namespace testing {

class AudioTestApplication : public framework::LinuxApplication {
 public:
  // Makes the audio system from the application's services.
  using AudioSystemMaker =
      std::function<std::shared_ptr<audio::AudioSystemOpenAL>(const audio::AudioSystemOpenAL::Services&)>;

  AudioTestApplication(const std::string& root, AudioSystemMaker makeAudioSystem);

  // Over a new root /tmp/mirethjs-<name>-XXXXXX: the application, registered
  // as the instance and initialised (64 x 64). Null, with a test failure,
  // when the root cannot be made.
  static std::shared_ptr<AudioTestApplication> start(const std::string& name, AudioSystemMaker makeAudioSystem);
  // Ends the application, unregisters it, drops it and removes its root.
  static void finish(std::shared_ptr<AudioTestApplication>& application);

  void createAbstractLayer() override;

  const std::string root;

 private:
  const AudioSystemMaker makeAudioSystem;
};

}  // namespace testing
}  // namespace tarvo
