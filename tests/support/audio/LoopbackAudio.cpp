/*
 * Renders OpenAL's mix into memory and offers what a test needs around that: measures of the
 * rendered samples and WAV files to play. LoopbackAudioSystem only overrides how the device and
 * the context are made, and hands both on to the free functions, which audio systems of other
 * classes can call directly. The channel count that shapes the context must also be the one given
 * to renderLoopback, since it sizes the buffer that OpenAL fills. writeSineWav makes its samples
 * first and has wavFileBytes lay out the whole file in memory before it opens anything.
 */
#include "audio/LoopbackAudio.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tarvo/Log.h"

namespace tarvo {
namespace testing {

namespace {

// An extension's functions are looked up at run time. The device is null here because this one is
// needed before any device exists.
LPALCLOOPBACKOPENDEVICESOFT loopbackOpenDevice() {
  return reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
}

LPALCRENDERSAMPLESSOFT renderSamples(ALCdevice* device) {
  return reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
}

// Shifts the bytes out lowest first, whatever the host's byte order: 0x1234 in 2 bytes becomes
// 0x34, 0x12.
void putLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Copies exactly four characters and no terminator, so tag must hold at least four.
void putTag(std::vector<uint8_t>& bytes, const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); }

}  // namespace

LoopbackAudioSystem::LoopbackAudioSystem(int32_t channels, int32_t sampleRate, const audio::SPLinuxAudioPolicy& policy,
                                         const Services& services)
    : LinuxAudioSystem(false, policy, services), channels(channels), sampleRate(sampleRate) {}

ALCdevice* LoopbackAudioSystem::openDevice() { return openLoopbackDevice(); }

ALCcontext* LoopbackAudioSystem::createContext(ALCdevice* device) {
  return createLoopbackContext(device, channels, sampleRate);
}

std::vector<int16_t> LoopbackAudioSystem::render(int32_t frames) { return renderLoopback(getDevice(), frames, channels); }

ALCdevice* openLoopbackDevice() {
  // Checked before the look-up, whose answer is called at once without a test for null.
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    VREK_LOG_ERROR("The OpenAL library has no loopback device");
    return nullptr;
  }
  return loopbackOpenDevice()(nullptr);
}

ALCcontext* createLoopbackContext(ALCdevice* device, int32_t channels, int32_t sampleRate) {
  // Name and value pairs, ended by 0. A loopback context needs all three, as there is no hardware
  // to take a format from. Any channel count but 1 gives stereo, and the short type matches the
  // int16_t buffer of renderLoopback.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,     ALC_SHORT_SOFT,
                               ALC_FREQUENCY,            sampleRate,
                               0};
  return alcCreateContext(device, attributes);
}

// channels must be the count the context was made with: OpenAL writes by the context's format and
// is told only the number of frames. 441 stereo frames need 882 samples.
std::vector<int16_t> renderLoopback(ALCdevice* device, int32_t frames, int32_t channels) {
  if (device == nullptr || frames <= 0) return std::vector<int16_t>();
  std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
  renderSamples(device)(device, samples.data(), frames);
  return samples;
}

int32_t peakAmplitude(const std::vector<int16_t>& samples) {
  // Kept in 32 bits, because the magnitude of -32768 does not fit an int16_t.
  int32_t peak = 0;
  for (int16_t sample : samples) peak = std::max(peak, std::abs(static_cast<int32_t>(sample)));
  return peak;
}

bool isSilent(const std::vector<int16_t>& samples, int32_t tolerance) { return peakAmplitude(samples) <= tolerance; }

// Not the opposite of isSilent: with the default limits a peak of 500 is neither silence nor a
// signal.
bool hasSignal(const std::vector<int16_t>& samples, int32_t threshold) {
  return !samples.empty() && peakAmplitude(samples) >= threshold;
}

std::string wavFileBytes(const std::vector<int16_t>& samples, int32_t channels, int32_t sampleRate) {
  const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> bytes;
  putTag(bytes, "RIFF");
  // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the format chunk, 8
  // of the data chunk's header, and the data.
  putLittleEndian(bytes, 36 + dataSize, 4);
  putTag(bytes, "WAVE");
  putTag(bytes, "fmt ");
  putLittleEndian(bytes, 16, 4);
  putLittleEndian(bytes, 1, 2);  // PCM
  putLittleEndian(bytes, static_cast<uint32_t>(channels), 2);
  putLittleEndian(bytes, static_cast<uint32_t>(sampleRate), 4);
  // Bytes per second, then bytes per frame: 44100 Hz in stereo gives 176400 and 4.
  putLittleEndian(bytes, static_cast<uint32_t>(sampleRate * channels * 2), 4);
  putLittleEndian(bytes, static_cast<uint32_t>(channels * 2), 2);
  putLittleEndian(bytes, 16, 2);
  putTag(bytes, "data");
  putLittleEndian(bytes, dataSize, 4);
  for (int16_t sample : samples) putLittleEndian(bytes, static_cast<uint16_t>(sample), 2);
  return std::string(bytes.begin(), bytes.end());
}

bool writeSineWav(const std::string& path, float seconds, float frequency, int32_t channels, int32_t sampleRate,
                  int16_t amplitude) {
  // Cuts off a partial frame; half a second at 44100 Hz is 22050 frames.
  const uint32_t frames = static_cast<uint32_t>(seconds * static_cast<float>(sampleRate));
  std::vector<int16_t> samples;
  samples.reserve(static_cast<size_t>(frames) * channels);
  const double step = 2.0 * M_PI * frequency / sampleRate;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    // The phase is worked out from the frame number, not summed up step by step, so rounding
    // errors do not grow along the tone.
    const int16_t sample = static_cast<int16_t>(std::lround(amplitude * std::sin(step * frame)));
    for (int32_t channel = 0; channel < channels; ++channel) samples.push_back(sample);
  }
  const std::string bytes = wavFileBytes(samples, channels, sampleRate);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed after a short write too, and so that an error
  // in flushing the last bytes also answers false.
  return std::fclose(file) == 0 && written;
}

}  // namespace testing
}  // namespace tarvo
