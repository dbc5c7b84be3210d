// The system decoder (libsndfile: FLAC, AIFF, MP3 and the other formats it
// reads).
#include "AudioFuzzing.h"
#include "linux/audio/SystemAudioDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::decodeAudio<SystemAudioDecoder>(data, size);
  return 0;
}
