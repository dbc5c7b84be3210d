// The party told how a load of audio into a sound ends (the page's Audio
// element). Every call comes on the main thread: at most one
// audioLoadedMetadata before audioLoaded, or one audioLoadError.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/Error.h"
#include "tarvo/audio/Audio.h"
#include "tarvo/audio/FileInfo.h"

namespace tarvo {
namespace audio {

class AudioLoadObserver {
 public:
  // The code of the error of a load that failed as an earlier load of the
  // same unchanged file did: that failure was reported already, so the
  // observer need not report it again.
  static constexpr int32_t REPEATED_FAILURE = 1;

  virtual ~AudioLoadObserver() {}
  // The file's layout, once it has been read (not for a file found in the
  // cache of decoded audio).
  virtual void audioLoadedMetadata(const FileInfo& info) = 0;
  // The sound holds its audio and can play.
  virtual void audioLoaded(const SPAudio& audio) = 0;
  // path is the path or URL that was asked for.
  virtual void audioLoadError(const std::string& path, const SPError& error) = 0;
};

typedef std::shared_ptr<AudioLoadObserver> SPAudioLoadObserver;

}  // namespace audio
}  // namespace tarvo
