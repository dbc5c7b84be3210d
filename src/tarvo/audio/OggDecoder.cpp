#include "tarvo/audio/OggDecoder.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstdint>

#include "tarvo/Log.h"

namespace tarvo {
namespace audio {

namespace {

// ov_read takes an int length and delivers at most one packet per call
// anyway; larger requests gain nothing.
constexpr size_t MAX_READ_BYTES = 65536;

// Growth step of decodeFile when the stream holds more PCM than its header
// announced.
constexpr size_t GROWTH_FRAMES = 4096;

}  // namespace

OggDecoder::OggDecoder() : vorbisFile(new OggVorbis_File()) {}

OggDecoder::~OggDecoder() { close(); }

void OggDecoder::close() {
  if (streamOpen) {
    // Clearing the stream closes the file through its stdio callbacks.
    ov_clear(vorbisFile.get());
    streamOpen = false;
    file = nullptr;
  } else if (file != nullptr) {
    fclose(file);
    file = nullptr;
  }
}

long OggDecoder::readPCM(uint8_t* buffer, size_t length) {
  int bitstream = 0;
  return ov_read(vorbisFile.get(), reinterpret_cast<char*>(buffer), static_cast<int>(std::min(length, MAX_READ_BYTES)),
                 &bitstream);
}

bool OggDecoder::openFile(const std::string& path) {
  close();
  file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    VREK_LOG_ERROR("Cannot open Ogg file with path \"%s\"", path.c_str());
    return false;
  }
  name = path;
  return true;
}

bool OggDecoder::readFileInfo(FileInfo& info) {
  if (streamOpen || file == nullptr) {
    VREK_LOG_ERROR("Ogg file is not open: \"%s\"", name.c_str());
    return false;
  }
  int result = ov_open(file, vorbisFile.get(), nullptr, 0);
  if (result < 0) {
    // A failed ov_open leaves the file to its caller.
    VREK_LOG_ERROR("Ogg file does not appear to contain an Ogg bitstream. Vorbis error: %d", result);
    close();
    return false;
  }
  streamOpen = true;
  vorbis_info* vorbisInfo = ov_info(vorbisFile.get(), -1);
  ogg_int64_t total = ov_pcm_total(vorbisFile.get(), -1);
  if (vorbisInfo == nullptr || vorbisInfo->channels <= 0 || vorbisInfo->rate <= 0 || total < 0) {
    VREK_LOG_ERROR("Ogg file does not appear to contain an Ogg bitstream. Vorbis error: %d",
                   total < 0 ? static_cast<int>(total) : OV_EBADHEADER);
    close();
    return false;
  }
  channels = vorbisInfo->channels;
  sampleRate = static_cast<uint32_t>(vorbisInfo->rate);
  info.sampleRate = static_cast<uint32_t>(vorbisInfo->rate);
  info.channels = static_cast<uint8_t>(channels);
  info.bitsPerSample = 16;
  info.frames = static_cast<uint32_t>(std::min<ogg_int64_t>(total, UINT32_MAX));
  info.name = name;
  return true;
}

bool OggDecoder::decodeFile(std::vector<uint8_t>& data) {
  if (!streamOpen) {
    VREK_LOG_ERROR("Error reading ogg buffer from file:\"%s\"", name.c_str());
    return false;
  }
  const size_t frameBytes = static_cast<size_t>(channels) * 2;
  ogg_int64_t total = ov_pcm_total(vorbisFile.get(), -1);
  data.resize(static_cast<size_t>(std::max<ogg_int64_t>(total, 0)) * frameBytes);
  size_t offset = 0;
  bool success = true;
  for (;;) {
    // The header's length is a promise the stream may not keep: grow for
    // more PCM, and keep only what was decoded.
    if (offset == data.size()) data.resize(data.size() + GROWTH_FRAMES * frameBytes);
    long read = readPCM(data.data() + offset, data.size() - offset);
    if (read == 0) break;
    if (read < 0) {
      VREK_LOG_ERROR("Error reading ogg buffer from file:\"%s\"", name.c_str());
      success = false;
      break;
    }
    offset += static_cast<size_t>(read);
  }
  data.resize(success ? offset : 0);
  close();
  return success;
}

bool OggDecoder::decodeChunk(int32_t frames, bool loop, std::vector<uint8_t>& data, bool& endOfData) {
  if (!streamOpen) {
    VREK_LOG_ERROR("Error reading ogg buffer from file:\"%s\"", name.c_str());
    return false;
  }
  data.resize(static_cast<size_t>(std::max(frames, 0)) * static_cast<size_t>(channels) * 2);
  size_t offset = 0;
  // Bytes read since the last return to the start: a stream that yields none
  // after a rewind is empty, and looping over it would never fill the chunk.
  bool rewound = false;
  size_t offsetAtRewind = 0;
  while (offset < data.size()) {
    long read = readPCM(data.data() + offset, data.size() - offset);
    if (read < 0) {
      VREK_LOG_ERROR("Error reading ogg buffer from file:\"%s\"", name.c_str());
      close();
      return false;
    }
    if (read == 0) {
      if (loop && !(rewound && offset == offsetAtRewind)) {
        ov_pcm_seek(vorbisFile.get(), 0);
        rewound = true;
        offsetAtRewind = offset;
        continue;
      }
      data.resize(offset);
      endOfData = true;
      return true;
    }
    offset += static_cast<size_t>(read);
  }
  endOfData = false;
  return true;
}

float OggDecoder::tell() {
  if (!streamOpen) return 0.0f;
  // Counted in frames: the stream's millisecond clock is too coarse to
  // position a sound on.
  const ogg_int64_t frame = ov_pcm_tell(vorbisFile.get());
  if (frame < 0) return 0.0f;
  return static_cast<float>(static_cast<double>(frame) / sampleRate);
}

void OggDecoder::seek(float seconds) {
  if (!streamOpen) return;
  // NaN and negative times go to the start, times past the end to the end.
  double frame = static_cast<double>(seconds) * sampleRate;
  if (!(frame > 0.0)) frame = 0.0;
  frame = std::min(frame, static_cast<double>(std::max<ogg_int64_t>(ov_pcm_total(vorbisFile.get(), -1), 0)));
  const int result = ov_pcm_seek(vorbisFile.get(), static_cast<ogg_int64_t>(frame));
  if (result < 0) {
    VREK_LOG_ERROR("Cannot seek Ogg file \"%s\" to %f seconds. Vorbis error: %d", name.c_str(),
                   static_cast<double>(seconds), result);
  }
}

}  // namespace audio
}  // namespace tarvo
