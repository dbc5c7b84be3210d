/*
 * Turns a WAV file into 16-bit samples in stages that must run in order: openFile gets the handle,
 * readFileInfo walks the chunks and fixes the layout, and after that frames can be read.
 * dataOffset and dataSize mark one window of the file, and position counts the file's own bytes
 * from the start of that window, so it has to agree with the stdio offset. A failure in
 * readFileInfo goes through close, which clears ready; tell then answers 0 and seek does nothing.
 */
#include "tarvo/audio/WavDecoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "tarvo/Log.h"

namespace tarvo {
namespace audio {

namespace {

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint32_t FMT_BODY_SIZE = 16;

uint16_t readLE16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

// Each byte is widened to unsigned before its shift, because a byte of 128 or more shifted by 24
// would overflow a signed int. The bytes 44 AC 00 00 (hex) give 0xAC44, which is 44100.
uint32_t readLE32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

WavDecoder::~WavDecoder() { close(); }

// May run repeatedly: openFile, the failure paths and the destructor all come here, and the null
// check keeps a handle from being closed twice.
void WavDecoder::close() {
  if (file != nullptr) {
    fclose(file);
    file = nullptr;
  }
  ready = false;
  forgetLayout();
}

bool WavDecoder::openFile(const std::string& filePath) {
  close();
  file = fopen(filePath.c_str(), "rb");
  if (file == nullptr) {
    VREK_LOG_ERROR("Cannot open WAV file with path \"%s\"", filePath.c_str());
    return false;
  }
  path = filePath;
  return true;
}

bool WavDecoder::readFileInfo(FileInfo& fileInfo) {
  if (file == nullptr) {
    VREK_LOG_ERROR("WAV file is not open: \"%s\"", path.c_str());
    return false;
  }
  struct stat status;
  if (fstat(fileno(file), &status) != 0) {
    VREK_LOG_ERROR("Unknown error while reading WAV file: \"%s\"", path.c_str());
    close();
    return false;
  }
  const int64_t fileSize = status.st_size;

  uint8_t header[12];
  if (fread(header, 1, sizeof(header), file) != sizeof(header) || memcmp(header, "RIFF", 4) != 0 ||
      memcmp(header + 8, "WAVE", 4) != 0) {
    VREK_LOG_ERROR("Invalid data in WAV file \"%s\"", path.c_str());
    close();
    return false;
  }

  bool formatRead = false;
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;
  // Offsets are 64-bit, so adding a 32-bit chunk size cannot wrap around and send the walk
  // backwards.
  int64_t chunkStart = sizeof(header);
  for (;;) {
    uint8_t chunkHeader[8];
    // Seeking from the file's start makes it irrelevant how much of the previous body was read. A
    // seek past the end succeeds, so a file without a "data" chunk ends here with a short read,
    // and ferror tells that from a real read error.
    if (fseeko(file, chunkStart, SEEK_SET) != 0 || fread(chunkHeader, 1, sizeof(chunkHeader), file) != sizeof(chunkHeader)) {
      if (ferror(file)) {
        VREK_LOG_ERROR("Unknown error while reading WAV file: \"%s\"", path.c_str());
      } else {
        VREK_LOG_ERROR("Invalid chunk data in WAV file \"%s\"", path.c_str());
      }
      close();
      return false;
    }
    const uint32_t chunkSize = readLE32(chunkHeader + 4);
    const int64_t bodyStart = chunkStart + static_cast<int64_t>(sizeof(chunkHeader));
    const int64_t available = fileSize - bodyStart;

    if (memcmp(chunkHeader, "data", 4) == 0) {
      if (!formatRead) {
        VREK_LOG_ERROR("Invalid fmt data in WAV file \"%s\"", path.c_str());
        close();
        return false;
      }
      dataOffset = bodyStart;
      // The minimum cannot exceed chunkSize, so it fits 32 bits: a claimed 0xFFFFFFFF with 1000
      // bytes left gives 1000.
      dataSize = static_cast<uint32_t>(std::min<int64_t>(chunkSize, available));
      break;
    }
    if (static_cast<int64_t>(chunkSize) > available) {
      VREK_LOG_ERROR("Invalid chunk data in WAV file \"%s\"", path.c_str());
      close();
      return false;
    }
    if (memcmp(chunkHeader, "fmt ", 4) == 0) {
      uint8_t body[FMT_BODY_SIZE];
      // A longer body is accepted and its extra bytes are passed over: with a size of 18, 16 bytes
      // are read and the next chunk is still sought at bodyStart + 18.
      if (chunkSize < FMT_BODY_SIZE || fread(body, 1, sizeof(body), file) != sizeof(body)) {
        VREK_LOG_ERROR("Invalid fmt data in WAV file \"%s\"", path.c_str());
        close();
        return false;
      }
      formatTag = readLE16(body);
      channels = readLE16(body + 2);
      sampleRate = readLE32(body + 4);
      bitsPerSample = readLE16(body + 14);
      formatRead = true;
    }
    // RIFF pads every chunk of odd size to an even length.
    chunkStart = bodyStart + chunkSize + (chunkSize & 1u);
  }

  if (formatTag != FORMAT_PCM || (bitsPerSample != 8 && bitsPerSample != 16) || channels == 0 || channels > UINT8_MAX ||
      sampleRate == 0) {
    VREK_LOG_ERROR(
        "Unsupported format in WAV file \"%s\": format tag %u, %u channels, %u Hz, %u bits per sample (only 8- and "
        "16-bit PCM is read)",
        path.c_str(), static_cast<unsigned>(formatTag), static_cast<unsigned>(channels), sampleRate,
        static_cast<unsigned>(bitsPerSample));
    close();
    return false;
  }

  // frameBytes multiplies these two fields, so both must be set before the divisions below, and
  // the checks above keep the product from being zero. For 16-bit stereo a frame is 4 bytes: 1003
  // data bytes are cut to 1000, which makes 250 frames.
  sampleBytes = bitsPerSample / 8u;
  info.channels = static_cast<uint8_t>(channels);
  // A trailing partial frame cannot be played: it is dropped.
  dataSize -= dataSize % frameBytes();
  if (!acceptLayout(path, channels, sampleRate, dataSize / frameBytes(), info)) {
    close();
    return false;
  }
  info.name = fileInfo.name;
  if (fseeko(file, dataOffset, SEEK_SET) != 0) {
    VREK_LOG_ERROR("Unknown error while reading WAV file: \"%s\"", path.c_str());
    close();
    return false;
  }
  position = 0;
  ready = true;

  fileInfo.channels = info.channels;
  fileInfo.sampleRate = info.sampleRate;
  fileInfo.bitsPerSample = info.bitsPerSample;
  fileInfo.frames = info.frames;
  return true;
}

// Cuts the request to what is left of the window, multiplying in 64 bits so that a large frame
// count cannot wrap. position and dataSize are both multiples of the frame size, so count is too.
int64_t WavDecoder::onReadFrames(uint8_t* buffer, int64_t frames) {
  const uint32_t count =
      static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(frames) * frameBytes(), dataSize - position));
  if (count == 0) return 0;
  bool read;
  if (sampleBytes == 2) {
    read = fread(buffer, 1, count, file) == count;
  } else {
    // 8-bit PCM is unsigned around 128; 16-bit is signed little-endian.
    std::vector<uint8_t> bytes(count);
    read = fread(bytes.data(), 1, count, file) == count;
    // Each file byte becomes two output bytes, low byte first, so buffer needs twice count.
    // Flipping the top bit moves the midpoint to zero: 128 gives 0, 255 gives 0x7F00 (32512) and 0
    // gives 0x8000 (-32768).
    for (uint8_t sample : bytes) {
      *buffer++ = 0;
      *buffer++ = static_cast<uint8_t>(sample ^ 0x80u);
    }
  }
  if (!read) {
    VREK_LOG_ERROR("Error while reading WAV file audio data. File: \"%s\"", path.c_str());
    return -1;
  }
  position += count;
  return count / frameBytes();
}

bool WavDecoder::onRewind() {
  if (fseeko(file, dataOffset, SEEK_SET) != 0) {
    VREK_LOG_ERROR("Error while reading WAV file audio data. File: \"%s\"", path.c_str());
    return false;
  }
  position = 0;
  return true;
}

// After a success the file stays open, so the decoder can still be asked for its position or
// moved.
void WavDecoder::onFileDecoded(bool success) {
  if (!success) close();
}

float WavDecoder::tell() {
  if (!ready) return 0.0f;
  // Whole frames are counted first, then divided in double: 88200 bytes of 4-byte frames are 22050
  // frames, or 0.5 seconds at 44100 Hz.
  return static_cast<float>(static_cast<double>(position / frameBytes()) / info.sampleRate);
}

void WavDecoder::seek(float seconds) {
  if (!ready) return;
  // NaN and negative times go to the start, times past the end to the end.
  double frame = static_cast<double>(seconds) * info.sampleRate;
  if (!(frame > 0.0)) frame = 0.0;
  // Capping before the cast keeps the value within uint32_t, even for an infinite time. The
  // fraction is dropped, so position lands on a frame boundary.
  const uint32_t target = static_cast<uint32_t>(std::min(frame, static_cast<double>(info.frames)));
  position = target * frameBytes();
  if (fseeko(file, dataOffset + position, SEEK_SET) != 0) {
    VREK_LOG_ERROR("Error while seeking in WAV file \"%s\"", path.c_str());
  }
}

}  // namespace audio
}  // namespace tarvo
