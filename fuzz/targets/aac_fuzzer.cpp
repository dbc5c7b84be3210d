// The AAC decoder (FFmpeg: AAC in MP4 or ADTS).
#include "AudioFuzzing.h"
#include "linux/audio/AacDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::decodeAudio<tarvo::audio::AacDecoder>(data, size);
  return 0;
}
