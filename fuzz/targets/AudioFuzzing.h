// The shared run of the audio decoder targets: the input as a file, decoded
// whole by one decoder and in chunks, with seeks, by another, as the audio
// system uses them for short sounds and for streams.
#pragma once

#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "tarvo/audio/AudioDecoder.h"
#include "tarvo/audio/FileInfo.h"

namespace fuzz {

template <class Decoder>
void decodeAudio(const uint8_t* data, size_t size) {
  quietLog();
  const MemoryFile file(data, size);
  {
    Decoder decoder;
    tarvo::audio::FileInfo info;
    if (decoder.openFile(file.getPath()) && decoder.readFileInfo(info)) {
      std::vector<uint8_t> pcm;
      decoder.decodeFile(pcm);
    }
  }
  Decoder decoder;
  tarvo::audio::FileInfo info;
  if (!decoder.openFile(file.getPath()) || !decoder.readFileInfo(info)) return;
  std::vector<uint8_t> chunk;
  bool endOfData = false;
  for (int i = 0; i < 8 && !endOfData; ++i) {
    if (!decoder.decodeChunk(4096, i % 2 == 1, chunk, endOfData)) break;
    decoder.tell();
  }
  decoder.seek(0.01f);
  decoder.decodeChunk(256, false, chunk, endOfData);
}

}  // namespace fuzz
