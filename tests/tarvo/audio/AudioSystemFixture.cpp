#include "audio/AudioSystemFixture.h"

#include <AL/alext.h>
#include <glib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "framework/FrameworkFixtures.h"
#include "linux/io/LinuxFileSystem.h"
#include "support/MainLoop.h"
#include "tarvo/Data.h"
#include "tarvo/net/XMLHttpRequest.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/threading/ThreadPool.h"
#include "tarvo/util/Scheduler.h"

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

void putLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<int16_t> LoopbackOpenALSystem::render(int32_t frames) {
  std::vector<int16_t> samples(static_cast<size_t>(frames));
  if (!getDevice()) return std::vector<int16_t>();
  const auto renderSamples =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(getDevice(), "alcRenderSamplesSOFT"));
  renderSamples(getDevice(), samples.data(), frames);
  return samples;
}

ALCdevice* LoopbackOpenALSystem::openDevice() {
  const auto openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  return openLoopback ? openLoopback(nullptr) : nullptr;
}

ALCcontext* LoopbackOpenALSystem::createContext(ALCdevice* device) {
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                               ALC_FREQUENCY, SAMPLE_RATE, 0};
  return alcCreateContext(device, attributes);
}

void AudioTestApplication::createAbstractLayer() {
  LinuxApplication::createAbstractLayer();
  auto files = std::static_pointer_cast<io::LinuxFileSystem>(fileSystem);
  for (int type = 0; type <= 4; ++type) {
    files->setStoragePath(static_cast<io::FileSystem::StorageType>(type), root + "/" + std::to_string(type));
  }
  // The platform's system closes its device before the loopback one opens.
  audio.reset();
  // The thread pool comes once the application has made it.
  audio::AudioSystemOpenAL::Services services;
  services.scheduler = scheduler;
  services.fileSystem = fileSystem;
  services.application = getSPThis<Application>();
  services.makeRequest = &net::XMLHttpRequest::New;
  const auto loopback = std::make_shared<LoopbackOpenALSystem>(services);
  audio = loopback;
  loopback->startAudioSystem();
}

void RecordingObserver::record(const std::string& event) {
  events.push_back(event);
  if (std::this_thread::get_id() != mainThread) onMainThread = false;
}

void RecordingObserver::audioLoadedMetadata(const audio::FileInfo& value) {
  record("metadata");
  info = value;
}

void RecordingObserver::audioLoaded(const audio::SPAudio&) {
  record("loaded");
  done = true;
}

void RecordingObserver::audioLoadError(const std::string& path, const SPError& value) {
  record("error");
  errorPath = path;
  error = value;
  done = true;
}

void AudioSystemTest::SetUp() {
  resetFixtures();
  mainThread = std::this_thread::get_id();
  char pattern[] = "/tmp/mirethjs-audio-XXXXXX";
  root = mkdtemp(pattern);
  framework::Application::frameworkConfigurationData =
      util::Cipher::cipher(std::make_shared<Data>(std::string(CONFIGURATION)), "");
  application = std::make_shared<AudioTestApplication>(root);
  framework::Application::setInstance(application);
  application->init(64, 64);
  system = std::static_pointer_cast<LoopbackOpenALSystem>(application->getAudioSystem());
  ASSERT_NE(system->getContext(), nullptr);
  ASSERT_TRUE(::tarvo::testing::iterateMainLoopUntil([this] { return system->getThreadHandler().getPassCount() > 0; }));
}

void AudioSystemTest::TearDown() {
  system.reset();
  if (application->isInitialized()) application->end();
  framework::Application::setInstance(framework::SPApplication());
  application.reset();
  framework::Application::frameworkConfigurationData.reset();
  resetFixtures();
  const std::string command = "rm -rf '" + root + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

void AudioSystemTest::writeWav(const std::string& path, const std::vector<int16_t>& samples, int32_t channels,
                               int32_t sampleRate) {
  const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> bytes;
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  putLittleEndian(bytes, 36 + dataSize, 4);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLittleEndian(bytes, 16, 4);
  putLittleEndian(bytes, 1, 2);
  putLittleEndian(bytes, static_cast<uint32_t>(channels), 2);
  putLittleEndian(bytes, static_cast<uint32_t>(sampleRate), 4);
  putLittleEndian(bytes, static_cast<uint32_t>(sampleRate * channels * 2), 4);
  putLittleEndian(bytes, static_cast<uint32_t>(channels * 2), 2);
  putLittleEndian(bytes, 16, 2);
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  putLittleEndian(bytes, dataSize, 4);
  for (int16_t sample : samples) putLittleEndian(bytes, static_cast<uint16_t>(sample), 2);
  application->getFileSystem()->saveFile(io::FileSystem::DOCUMENTS_STORAGE, path,
                                         std::make_shared<Data>(bytes.data(), static_cast<uint32_t>(bytes.size()), true));
}

audio::SPAudioOpenAL AudioSystemTest::load(const std::string& path, std::shared_ptr<RecordingObserver>* observer,
                                           bool waitForTask) {
  audio::SPAudio sound = system->createAudio();
  const auto recording = std::make_shared<RecordingObserver>();
  if (observer) *observer = recording;
  system->loadAudio(sound, path, io::FileSystem::DOCUMENTS_STORAGE, recording);
  EXPECT_TRUE(iterateMainLoopUntil([&recording] { return recording->done; })) << path;
  if (waitForTask) {
    // The pause returns once the running tasks have finished.
    application->getThreadPool()->pause();
    application->getThreadPool()->resume();
  }
  return std::static_pointer_cast<audio::AudioOpenAL>(sound);
}

void AudioSystemTest::countEnds(const audio::SPAudioOpenAL& sound, const std::shared_ptr<EndCounter>& counter) {
  const std::thread::id mainThread = std::this_thread::get_id();
  sound->setPlayEndedCallback([counter, mainThread] {
    ++counter->count;
    if (std::this_thread::get_id() != mainThread) counter->onMainThread = false;
  });
}

bool AudioSystemTest::waitForPasses(uint64_t passes) {
  const uint64_t target = system->getThreadHandler().getPassCount() + passes;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (system->getThreadHandler().getPassCount() < target) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

void AudioSystemTest::drainMainLoop() {
  // A call posted from another thread first reaches the main context and
  // only then schedules itself; two chained calls of the main thread run
  // after every such call that was posted before the first of them.
  bool drained = false;
  const util::SPScheduler scheduler = application->getScheduler();
  scheduler->scheduleFunctionCallAfterDelay(
      [scheduler, &drained] {
        scheduler->scheduleFunctionCallAfterDelay(
            [scheduler, &drained] { scheduler->scheduleFunctionCallAfterDelay([&drained] { drained = true; }, 0); },
            0);
      },
      0);
  EXPECT_TRUE(iterateMainLoopUntil([&drained] { return drained; }));
}

std::vector<int16_t> AudioSystemTest::renderStreaming(int32_t frames, int32_t step) {
  std::vector<int16_t> all;
  while (frames > 0) {
    const int32_t now = frames < step ? frames : step;
    const std::vector<int16_t> part = system->render(now);
    all.insert(all.end(), part.begin(), part.end());
    frames -= now;
    EXPECT_TRUE(waitForPasses(2));
  }
  return all;
}

std::vector<int16_t> ramp(int32_t count, int16_t step) {
  std::vector<int16_t> samples(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) samples[static_cast<size_t>(i)] = static_cast<int16_t>(i * step);
  return samples;
}

bool silentFrom(const std::vector<int16_t>& samples, size_t from) {
  for (size_t i = from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > SAMPLE_TOLERANCE) return false;
  }
  return true;
}

}  // namespace testing
}  // namespace tarvo
