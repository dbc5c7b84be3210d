// What a decoder learns of an audio file before decoding it: the layout of
// the 16-bit PCM it will deliver.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {
namespace audio {

struct FileInfo {
  std::string name;
  uint8_t channels = 0;
  uint8_t bitsPerSample = 0;
  // Sample frames per channel.
  uint32_t frames = 0;
  // Frames per second.
  uint32_t sampleRate = 0;
};

}  // namespace audio
}  // namespace tarvo
