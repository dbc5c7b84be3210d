// The platform's decoder for every audio format without a decoder of its
// own (the AudioDecoder contract), over libsndfile: WAV, FLAC, AIFF, MP3 and
// the other formats libsndfile reads. It delivers 16-bit interleaved PCM of
// files with one or two channels; floating-point samples in [-1, 1] are
// scaled to the 16-bit range. The position is counted in frames of the file.
//
// Content is told by its bytes, not by the file's name: an Ogg stream is
// refused (it is the Ogg decoder's; libsndfile keeps memory for good when
// it gives up on a damaged one), and so is a file whose ID3 tags go deeper
// than AudioContent looks.
//
// The decoder owns the file and the libsndfile handle and closes them
// exactly once: when openFile or readFileInfo fails or when the decoder
// goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/audio/AudioDecoder.h"
#include "tarvo/audio/FileInfo.h"

struct sf_private_tag;

class SystemAudioDecoder : public tarvo::audio::AudioDecoder {
 public:
  SystemAudioDecoder() {}
  ~SystemAudioDecoder() override;

  SystemAudioDecoder(const SystemAudioDecoder&) = delete;
  SystemAudioDecoder& operator=(const SystemAudioDecoder&) = delete;

  bool openFile(const std::string& path) override;
  bool readFileInfo(tarvo::audio::FileInfo& info) override;
  float tell() override;
  // Clamps to the range from 0 to the duration.
  void seek(float seconds) override;

 protected:
  int64_t onReadFrames(uint8_t* buffer, int64_t frames) override;
  bool onRewind() override;

 private:
  void close();

  // The open file, read by libsndfile; -1 when none is open.
  int descriptor = -1;
  sf_private_tag* audioFile = nullptr;
  std::string path;
  // The file's length in frames.
  int64_t lengthFrames = 0;
  tarvo::audio::FileInfo info;
  // True for files of floating-point samples.
  bool floatSamples = false;
  bool ready = false;
};
