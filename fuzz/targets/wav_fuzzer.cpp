// The WAV decoder.
#include "AudioFuzzing.h"
#include "tarvo/audio/WavDecoder.h"

// Feeds one input to two separate WavDecoder objects through decodeAudio.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::decodeAudio<tarvo::audio::WavDecoder>(data, size);
  return 0;
}
