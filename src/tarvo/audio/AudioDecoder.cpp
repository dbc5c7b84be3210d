#include "tarvo/audio/AudioDecoder.h"

#include <algorithm>
#include <cstdint>

#include "tarvo/Log.h"

namespace tarvo {
namespace audio {

namespace {

// Frames decodeFile reads at a time once its buffer is full.
constexpr size_t GROWTH_FRAMES = 4096;

}  // namespace

bool AudioDecoder::acceptLayout(const std::string& name, int64_t channels, int64_t sampleRate, int64_t frames,
                                FileInfo& info) {
  layoutName = name;
  if (channels < 1 || channels > UINT8_MAX || sampleRate < 1 || sampleRate > MAX_SAMPLE_RATE || frames < 0 ||
      frames > UINT32_MAX) {
    VREK_LOG_ERROR(
        "Implausible audio layout in file \"%s\": %lld channels, %lld Hz, %lld frames (read are 1 to %u channels, 1 "
        "to %u Hz and at most %u frames)",
        name.c_str(), static_cast<long long>(channels), static_cast<long long>(sampleRate),
        static_cast<long long>(frames), static_cast<unsigned>(UINT8_MAX), static_cast<unsigned>(MAX_SAMPLE_RATE),
        static_cast<unsigned>(UINT32_MAX));
    forgetLayout();
    return false;
  }
  frameBytes = static_cast<size_t>(channels) * sizeof(int16_t);
  announcedFrames = static_cast<uint32_t>(frames);
  info.channels = static_cast<uint8_t>(channels);
  info.sampleRate = static_cast<uint32_t>(sampleRate);
  info.frames = announcedFrames;
  info.bitsPerSample = 16;
  return true;
}

void AudioDecoder::forgetLayout() {
  frameBytes = 0;
  announcedFrames = 0;
}

bool AudioDecoder::checkLayout() const {
  if (frameBytes != 0) return true;
  VREK_LOG_ERROR("Audio file is not ready for decoding: \"%s\"", layoutName.c_str());
  return false;
}

bool AudioDecoder::decodeFile(std::vector<uint8_t>& data) {
  bool tooLong = false;
  return decodeFile(data, SIZE_MAX, tooLong);
}

bool AudioDecoder::decodeFile(std::vector<uint8_t>& data, size_t maxBytes, bool& tooLong) {
  tooLong = false;
  data.clear();
  if (!checkLayout()) {
    onFileDecoded(false);
    return false;
  }
  // The bytes per frame are read before the hooks run: a failing hook may
  // close the file and forget the layout.
  const size_t bytesPerFrame = frameBytes;
  const size_t maxFrames = maxBytes / bytesPerFrame;
  data.resize(std::min<size_t>(std::min(announcedFrames, MAX_RESERVED_FRAMES), maxFrames) * bytesPerFrame);
  std::vector<uint8_t> probe;
  size_t decodedFrames = 0;
  bool success = true;
  for (;;) {
    const size_t room = data.size() / bytesPerFrame - decodedFrames;
    int64_t read = 0;
    if (room > 0) {
      read = onReadFrames(data.data() + decodedFrames * bytesPerFrame, static_cast<int64_t>(room));
    } else if (decodedFrames >= maxFrames) {
      // At the limit: one frame more means the audio is longer than a whole
      // decode may hold.
      probe.resize(bytesPerFrame);
      read = onReadFrames(probe.data(), 1);
      if (read > 0) {
        tooLong = true;
        success = false;
        break;
      }
    } else {
      // Full: most files end here, so the next frames are read into a small
      // buffer first and the data grows only when there are any (doubling,
      // which keeps the copies linear in the PCM that really arrives).
      probe.resize(GROWTH_FRAMES * bytesPerFrame);
      const size_t wanted = std::min<size_t>(GROWTH_FRAMES, maxFrames - decodedFrames);
      read = onReadFrames(probe.data(), static_cast<int64_t>(wanted));
      if (read > 0) {
        data.resize(std::min(std::max(data.size() * 2, (decodedFrames + GROWTH_FRAMES) * bytesPerFrame),
                             maxFrames * bytesPerFrame));
        std::copy(probe.begin(), probe.begin() + read * bytesPerFrame, data.begin() + decodedFrames * bytesPerFrame);
      }
    }
    if (read == 0) break;
    if (read < 0) {
      success = false;
      break;
    }
    decodedFrames += static_cast<size_t>(read);
  }
  data.resize(success ? decodedFrames * bytesPerFrame : 0);
  if (!success) data.shrink_to_fit();
  onFileDecoded(success);
  return success;
}

bool AudioDecoder::decodeChunk(int32_t frames, bool loop, std::vector<uint8_t>& data, bool& endOfData) {
  if (!checkLayout()) return false;
  const size_t bytesPerFrame = frameBytes;
  const int64_t wanted = std::max(frames, 0);
  data.resize(static_cast<size_t>(wanted) * bytesPerFrame);
  int64_t decodedFrames = 0;
  // A file that yields no frame right after a rewind is empty: looping over
  // it would never fill the chunk.
  bool rewoundWithoutData = false;
  endOfData = false;
  while (decodedFrames < wanted) {
    const int64_t read = onReadFrames(data.data() + decodedFrames * bytesPerFrame, wanted - decodedFrames);
    if (read < 0) {
      data.clear();
      return false;
    }
    if (read > 0) {
      decodedFrames += read;
      rewoundWithoutData = false;
    } else if (loop && !rewoundWithoutData) {
      if (!onRewind()) {
        data.clear();
        return false;
      }
      rewoundWithoutData = true;
    } else {
      endOfData = true;
      break;
    }
  }
  data.resize(static_cast<size_t>(decodedFrames) * bytesPerFrame);
  return true;
}

}  // namespace audio
}  // namespace tarvo
