/*
 * Tells a file's content from at most 16 bytes per read. ofFile opens the path, ofDescriptor steps
 * over leading ID3v2 tags by the length id3TagSize computes, and of matches the bytes that follow.
 */
#include "tarvo/audio/AudioContent.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "tarvo/io/Uninterrupted.h"

namespace tarvo {
namespace audio {

namespace {

// Enough for every mark told apart and an ID3v2 tag header.
const size_t SNIFF_BYTES = 16;

bool startsWith(const uint8_t* bytes, size_t size, const char* text, size_t length) {
  return size >= length && memcmp(bytes, text, length) == 0;
}

}  // namespace

size_t AudioContent::id3TagSize(const uint8_t* bytes, size_t size) {
  // "ID3", version (2), flags (1), size (4 bytes of 7 bits each).
  if (size < 10 || !startsWith(bytes, size, "ID3", 3)) return 0;
  // High byte first, 7 bits each: 00 00 02 01 gives 2 * 128 + 1 = 257, so 267 with the header.
  uint32_t body = 0;
  for (int i = 6; i < 10; ++i) body = (body << 7) | (bytes[i] & 0x7F);
  return 10 + static_cast<size_t>(body);
}

// The ADTS mask 0xF6 ignores the version and checksum bits: FF F1 and FF F9 are AAC, while FF FB
// (MP3) has a layer bit set and is OTHER.
AudioContent::Kind AudioContent::of(const uint8_t* bytes, size_t size) {
  if (startsWith(bytes, size, "OggS", 4)) return OGG;
  if (size >= 8 && memcmp(bytes + 4, "ftyp", 4) == 0) return AAC;
  // ADTS: a 12-bit sync word, then layer 0.
  if (size >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xF6) == 0xF0) return AAC;
  return OTHER;
}

AudioContent::Kind AudioContent::ofDescriptor(int fd) {
  uint8_t bytes[SNIFF_BYTES];
  off_t offset = 0;
  // One pass more than MAX_ID3_TAGS, so content behind exactly 64 tags is still told. A tag size
  // pointing past the end makes pread return 0, hence OTHER.
  for (int tags = 0; tags <= MAX_ID3_TAGS; ++tags) {
    const ssize_t read = pread(fd, bytes, sizeof(bytes), offset);
    if (read <= 0) return OTHER;
    const size_t tag = id3TagSize(bytes, static_cast<size_t>(read));
    if (tag == 0) return of(bytes, static_cast<size_t>(read));
    offset += static_cast<off_t>(tag);
  }
  return DEEPLY_TAGGED;
}

AudioContent::Kind AudioContent::ofFile(const std::string& path) {
  const int fd = io::uninterrupted([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return OTHER;
  const Kind kind = ofDescriptor(fd);
  close(fd);
  return kind;
}

}  // namespace audio
}  // namespace tarvo
