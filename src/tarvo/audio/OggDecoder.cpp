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
  forgetLayout();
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
  if (vorbisInfo == nullptr || total < 0) {
    VREK_LOG_ERROR("Ogg file does not appear to contain an Ogg bitstream. Vorbis error: %d",
                   total < 0 ? static_cast<int>(total) : OV_EBADHEADER);
    close();
    return false;
  }
  if (!acceptLayout(name, vorbisInfo->channels, vorbisInfo->rate, total, info)) {
    close();
    return false;
  }
  channels = vorbisInfo->channels;
  sampleRate = static_cast<uint32_t>(vorbisInfo->rate);
  info.name = name;
  return true;
}

int64_t OggDecoder::onReadFrames(uint8_t* buffer, int64_t frames) {
  // ov_read delivers whole frames, at most one packet per call.
  const size_t frameBytes = static_cast<size_t>(channels) * 2;
  const size_t length = std::min(static_cast<size_t>(frames) * frameBytes, MAX_READ_BYTES);
  int bitstream = 0;
  const long read = ov_read(vorbisFile.get(), reinterpret_cast<char*>(buffer), static_cast<int>(length), &bitstream);
  if (read < 0) {
    VREK_LOG_ERROR("Error reading ogg buffer from file:\"%s\"", name.c_str());
    close();
    return -1;
  }
  return static_cast<int64_t>(static_cast<size_t>(read) / frameBytes);
}

bool OggDecoder::onRewind() {
  const int result = ov_pcm_seek(vorbisFile.get(), 0);
  if (result < 0) {
    VREK_LOG_ERROR("Cannot rewind Ogg file \"%s\". Vorbis error: %d", name.c_str(), result);
    return false;
  }
  return true;
}

void OggDecoder::onFileDecoded(bool) { close(); }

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
