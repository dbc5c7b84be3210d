// Renders the mix of an audio system into memory, for tests that check the
// samples that come out: the right samples, and silence while paused or
// stopped.
//
// LoopbackAudioSystem is the Linux audio system over openal-soft's loopback
// device (ALC_SOFT_loopback): no sound card and no back end are involved, and
// nothing is mixed until render asks for it, so what a test renders depends
// only on what it played. The format is 16-bit signed samples, mono or
// stereo, at a chosen rate (44100 Hz unless told otherwise).
//
// Use it as any audio system: owned by a shared pointer, started and stopped
// on the main thread (its start makes its context current). render may be
// called on the main thread while the audio thread runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linux/audio/LinuxAudioSystem.h"

namespace tarvo {
namespace testing {

class LoopbackAudioSystem : public audio::LinuxAudioSystem {
 public:
  // channels is 1 or 2; services as for the OpenAL audio system.
  explicit LoopbackAudioSystem(int32_t channels = 2, int32_t sampleRate = 44100,
                               const audio::SPLinuxAudioPolicy& policy = audio::SPLinuxAudioPolicy(),
                               const Services& services = Services());

  // Mixes the next frames sample frames: frames * channels interleaved
  // samples. Empty while the system has no device.
  std::vector<int16_t> render(int32_t frames);

  int32_t getChannels() const { return channels; }
  int32_t getSampleRate() const { return sampleRate; }

 protected:
  ALCdevice* openDevice() override;
  ALCcontext* createContext(ALCdevice* device) override;

 private:
  const int32_t channels;
  const int32_t sampleRate;
};

typedef std::shared_ptr<LoopbackAudioSystem> SPLoopbackAudioSystem;

// The largest absolute sample value.
int32_t peakAmplitude(const std::vector<int16_t>& samples);
// openal-soft dithers 16-bit output, so its silence wavers by a step or two.
constexpr int32_t DITHER_TOLERANCE = 4;
// No sample louder than tolerance; true for no samples at all. A source that
// stops fades out over the next few hundred frames rendered.
bool isSilent(const std::vector<int16_t>& samples, int32_t tolerance = DITHER_TOLERANCE);
// Some samples, at least one reaching threshold.
bool hasSignal(const std::vector<int16_t>& samples, int32_t threshold = 1000);

// The loopback device's parts, for audio systems of other classes: the
// device (null, and logged, where OpenAL has none), a context of 16-bit
// samples in the given format, and the next frames mixed (frames * channels
// interleaved samples; empty without a device).
ALCdevice* openLoopbackDevice();
ALCcontext* createLoopbackContext(ALCdevice* device, int32_t channels, int32_t sampleRate);
std::vector<int16_t> renderLoopback(ALCdevice* device, int32_t frames, int32_t channels);

// The bytes of a RIFF/WAVE file of 16-bit PCM; samples are interleaved by
// channel.
std::string wavFileBytes(const std::vector<int16_t>& samples, int32_t channels, int32_t sampleRate);

// Writes a RIFF/WAVE file of 16-bit PCM holding a sine tone of frequency Hz
// at amplitude (the same in every channel); false when it cannot be written.
bool writeSineWav(const std::string& path, float seconds, float frequency, int32_t channels = 1,
                  int32_t sampleRate = 44100, int16_t amplitude = 16000);

}  // namespace testing
}  // namespace tarvo
