// The Ogg Vorbis decoder.
#include "AudioFuzzing.h"
#include "tarvo/audio/OggDecoder.h"

// Runs decodeAudio with OggDecoder; input the decoder refuses still returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::decodeAudio<tarvo::audio::OggDecoder>(data, size);
  return 0;
}
