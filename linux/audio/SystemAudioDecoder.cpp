/*
 * Reads audio through a libsndfile handle laid over a descriptor that the decoder opens itself.
 * openFile checks the content and makes the handle, readFileInfo then takes the layout from it and
 * sets ready, and from there tell and seek work in seconds over frame positions. Reading and
 * rewinding use the same handle and so the same position. Each failure while opening or reading
 * the layout goes through close, after which openFile has to be called again.
 */
#include "linux/audio/SystemAudioDecoder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "tarvo/Log.h"
#include "tarvo/audio/AudioContent.h"
#include "tarvo/io/Uninterrupted.h"

SystemAudioDecoder::~SystemAudioDecoder() { close(); }

// Safe to repeat, as each resource is marked as gone once released. The handle goes first because
// it still uses the descriptor.
void SystemAudioDecoder::close() {
  if (audioFile != nullptr) {
    sf_close(audioFile);
    audioFile = nullptr;
  }
  if (descriptor >= 0) {
    ::close(descriptor);
    descriptor = -1;
  }
  ready = false;
  forgetLayout();
}

int64_t SystemAudioDecoder::onReadFrames(uint8_t* buffer, int64_t frames) {
  int16_t* samples = reinterpret_cast<int16_t*>(buffer);
  sf_count_t read;
  if (!floatSamples) {
    read = sf_readf_short(audioFile, samples, frames);
  } else {
    // libsndfile hands floating-point samples to a 16-bit read unscaled, so
    // that [-1, 1] would round to nearly nothing: they are scaled here.
    std::vector<float> floats(static_cast<size_t>(frames) * info.channels);
    read = sf_readf_float(audioFile, floats.data(), frames);
    // Converts just the frames that were read; after a short read the rest of the buffer is left
    // as it was. A negative count is taken as zero before the cast to an unsigned type.
    for (size_t i = 0; i < static_cast<size_t>(std::max<sf_count_t>(read, 0)) * info.channels; ++i) {
      // Clamping comes first, since a sample beyond full scale would not fit 16 bits: 1.5 becomes
      // 1.0 and then 32767, and -1.0 becomes -32767.
      samples[i] = static_cast<int16_t>(std::lrint(std::max(-1.0f, std::min(1.0f, floats[i])) * 32767.0f));
    }
  }
  // An error gives -1, which keeps it apart from the 0 of a read that found no more frames.
  if (sf_error(audioFile) != SF_ERR_NO_ERROR) {
    VREK_LOG_ERROR("sf_readf_short FAILED, Error = %s", sf_strerror(audioFile));
    return -1;
  }
  return std::max<sf_count_t>(read, 0);
}

bool SystemAudioDecoder::onRewind() {
  if (sf_seek(audioFile, 0, SEEK_SET) < 0) {
    VREK_LOG_ERROR("sf_seek FAILED, Error = %s. File: %s", sf_strerror(audioFile), path.c_str());
    return false;
  }
  return true;
}

bool SystemAudioDecoder::openFile(const std::string& filePath) {
  // Releases any earlier file, so one decoder can open several in turn.
  close();
  path = filePath;
  // O_CLOEXEC keeps the descriptor from being inherited by programs this process executes.
  descriptor = tarvo::io::uninterrupted([&] { return ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC); });
  if (descriptor < 0) {
    VREK_LOG_ERROR("Error found while trying to open file in SystemAudioDecoder, Error = %s, file: %s",
                   std::strerror(errno), filePath.c_str());
    return false;
  }
  // libsndfile keeps memory it never frees when it gives up on a damaged Ogg
  // stream; Ogg has a decoder of its own. The content checked is the
  // content libsndfile reads: the same open file.
  const tarvo::audio::AudioContent::Kind kind = tarvo::audio::AudioContent::ofDescriptor(descriptor);
  if (kind == tarvo::audio::AudioContent::OGG || kind == tarvo::audio::AudioContent::DEEPLY_TAGGED) {
    VREK_LOG_ERROR("Error found while trying to open file in SystemAudioDecoder, Error = %s, file: %s",
                   kind == tarvo::audio::AudioContent::OGG ? "an Ogg stream is left to the Ogg decoder"
                                                            : "too many ID3 tags",
                   filePath.c_str());
    close();
    return false;
  }
  SF_INFO fileFormat = {};
  // SF_FALSE leaves the descriptor to this class: sf_close does not close it, close does.
  audioFile = sf_open_fd(descriptor, SFM_READ, &fileFormat, SF_FALSE);
  if (audioFile == nullptr) {
    // There is no handle to ask after a failed open, so the null one gives the library's last open
    // error.
    VREK_LOG_ERROR("Error found while trying to open file in SystemAudioDecoder, Error = %s, file: %s",
                   sf_strerror(nullptr), filePath.c_str());
    close();
    return false;
  }
  return true;
}

bool SystemAudioDecoder::readFileInfo(tarvo::audio::FileInfo& fileInfo) {
  if (audioFile == nullptr) {
    VREK_LOG_ERROR("Audio file is not open in SystemAudioDecoder, file: %s", path.c_str());
    return false;
  }
  SF_INFO fileFormat = {};
  if (sf_command(audioFile, SFC_GET_CURRENT_SF_INFO, &fileFormat, sizeof(fileFormat)) != 0 ||
      fileFormat.channels < 1 || fileFormat.samplerate < 1 || fileFormat.frames < 0) {
    VREK_LOG_ERROR("Could not read audio file properties, Error = %s. File: %s", sf_strerror(audioFile),
                   path.c_str());
    close();
    return false;
  }
  if (fileFormat.channels > 2) {
    VREK_LOG_ERROR("Unsupported audio format, channel count is > 2. File: %s", path.c_str());
    close();
    return false;
  }
  // Streams of unknown length announce SF_COUNT_MAX frames.
  const int subtype = fileFormat.format & SF_FORMAT_SUBMASK;
  // Remembered for onReadFrames, which has to scale these two encodings itself.
  floatSamples = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  // A length of 0 stands for unknown from here on.
  lengthFrames = fileFormat.frames == SF_COUNT_MAX ? 0 : fileFormat.frames;
  if (!acceptLayout(path, fileFormat.channels, fileFormat.samplerate, lengthFrames, info)) {
    close();
    return false;
  }
  // The name is the caller's and is carried over; the layout travels the other way, into fileInfo.
  info.name = fileInfo.name;
  // Set only after the layout is accepted, because tell divides by its sample rate.
  ready = true;

  fileInfo.frames = info.frames;
  fileInfo.bitsPerSample = info.bitsPerSample;
  fileInfo.channels = info.channels;
  fileInfo.sampleRate = info.sampleRate;
  return true;
}

float SystemAudioDecoder::tell() {
  if (!ready) return 0.0f;
  const sf_count_t frame = sf_seek(audioFile, 0, SEEK_CUR);
  if (frame < 0) return 0.0f;
  // The division is done in double, as a float cannot hold every frame number above 16777216.
  // Frame 66150 at 44100 Hz gives 1.5 seconds.
  return static_cast<float>(static_cast<double>(frame) / info.sampleRate);
}

void SystemAudioDecoder::seek(float seconds) {
  if (!ready) return;
  // NaN and negative times go to the start, times past the end to the end.
  double frame = static_cast<double>(seconds) * info.sampleRate;
  // Written as a negated comparison because NaN compares false with everything; a test for frame
  // <= 0.0 would let it through to the integer cast.
  if (!(frame > 0.0)) frame = 0.0;
  frame = std::min(frame, static_cast<double>(lengthFrames));
  if (sf_seek(audioFile, static_cast<sf_count_t>(frame), SEEK_SET) < 0) {
    VREK_LOG_ERROR("sf_seek FAILED, Error = %s. File: %s", sf_strerror(audioFile), path.c_str());
  }
}
