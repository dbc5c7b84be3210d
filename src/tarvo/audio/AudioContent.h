// What an audio file holds, told by its first bytes rather than by its
// name, so that each kind of content reaches the decoder made for it
// whatever the file is called.
//
// ID3v2 tags at the start (as MP3 files carry them) are skipped the way the
// system decoder (libsndfile) skips them, tag after tag, and the content
// after them is told. Only the kinds below are told apart; everything else
// is OTHER.
//
// Stateless; any thread may call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo {
namespace audio {

class AudioContent {
 public:
  enum Kind {
    // An Ogg stream ("OggS" first), whatever its codec.
    OGG,
    // An ISO media file ("ftyp" box first: MP4, M4A) or ADTS AAC frames.
    AAC,
    // More than MAX_ID3_TAGS tags: what follows them is not looked at.
    DEEPLY_TAGGED,
    OTHER,
  };

  static constexpr int MAX_ID3_TAGS = 64;

  // The kind of the bytes at the start of a file (after its ID3v2 tags).
  static Kind of(const uint8_t* bytes, size_t size);
  // The kind of the file open as descriptor fd, read with pread (the file
  // position is left as it was); OTHER when it cannot be read.
  static Kind ofDescriptor(int fd);
  // The kind of the file at path; OTHER when it cannot be read.
  static Kind ofFile(const std::string& path);

  // The bytes of the ID3v2 tag at the start of bytes as the system decoder
  // counts them (its header and the size it gives, the top bit of each size
  // byte ignored), or 0 when bytes start with none.
  static size_t id3TagSize(const uint8_t* bytes, size_t size);
};

}  // namespace audio
}  // namespace tarvo
