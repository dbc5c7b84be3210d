/*
 * Owns the OpenAL device, context and audio thread, and turns files and URLs into playable audio.
 * startAudioSystem only marks the output as due; the first createAudio or play then opens it. A
 * URL is downloaded to a temporary file and handed to loadAudio, whose pool task decodes it and
 * posts a buffer or a stream to attachLoadedAudio on the main thread. Ends of playback come from
 * the audio thread through the scheduler to onAudioSourceFinished. Separate locks guard the sound
 * list, the buffer cache and the thread pool pointer, and the stopped flag makes loads still under
 * way end quietly.
 */
#include "tarvo/audio/AudioSystemOpenAL.h"

#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/audio/AudioContent.h"
#include "tarvo/audio/OggDecoder.h"
#include "tarvo/audio/WavDecoder.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/net/URL.h"
#include "tarvo/threading/FunctionTask.h"
#include "tarvo/threading/ThreadPool.h"
#include "tarvo/util/MurmurHash.h"
#include "tarvo/util/Profiler.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace audio {

const char* const AudioSystemOpenAL::URL_RESOURCES_FOLDER = "URLResources";

namespace {

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// The extension of the last segment of the URL's path: the letters and
// digits that follow its last ".", up to the first other character, at most
// MAX_EXTENSION of them. Parameters after ";" and escapes stop it, so
// nothing but letters and digits reaches a file name.
std::string downloadExtension(const std::string& url) {
  constexpr size_t MAX_EXTENSION = 16;
  net::URL parsed;
  parsed.setURL(url);
  const std::string& path = parsed.getPath();
  const size_t slash = path.rfind('/');
  const std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
  // For a path /a/clip.old.mp3;v=2 the segment is clip.old.mp3;v=2, the last dot stands before
  // mp3, and the loop stops at the semicolon, giving mp3.
  const size_t dot = segment.rfind('.');
  if (dot == std::string::npos) return std::string();
  std::string extension;
  for (size_t i = dot + 1; i < segment.size() && extension.size() < MAX_EXTENSION; ++i) {
    // isalnum is defined only for values of unsigned char, and a plain char may be negative.
    const unsigned char c = static_cast<unsigned char>(segment[i]);
    if (!std::isalnum(c)) break;
    extension += static_cast<char>(c);
  }
  return extension;
}

}  // namespace

AudioSystemOpenAL::AudioSystemOpenAL(const Services& services)
    : services(services), eventsListener(this, services.application) {}

threading::SPThreadPool AudioSystemOpenAL::threadPool() const {
  std::lock_guard<std::mutex> guard(threadPoolLock);
  return services.threadPool;
}

void AudioSystemOpenAL::setThreadPool(const threading::SPThreadPool& pool) {
  std::lock_guard<std::mutex> guard(threadPoolLock);
  services.threadPool = pool;
}

AudioSystemOpenAL::~AudioSystemOpenAL() { AudioSystemOpenAL::stopAudioSystem(); }

std::shared_ptr<AudioSystemOpenAL> AudioSystemOpenAL::sharedThis() {
  // Works only while a shared pointer owns the system, so neither the constructor nor the
  // destructor may come here.
  return std::static_pointer_cast<AudioSystemOpenAL>(shared_from_this());
}

ALCdevice* AudioSystemOpenAL::openDevice() { return alcOpenDevice(nullptr); }

ALCcontext* AudioSystemOpenAL::createContext(ALCdevice* openedDevice) {
  return alcCreateContext(openedDevice, nullptr);
}

AudioThreadHandler::IdleListener AudioSystemOpenAL::makeIdleListener(ALCdevice* openedDevice) {
  // Without a device, the extension or either of its functions, the result is an empty listener
  // and the device is not paused while idle.
  if (openedDevice == nullptr || alcIsExtensionPresent(openedDevice, "ALC_SOFT_pause_device") != ALC_TRUE) {
    return AudioThreadHandler::IdleListener();
  }
  typedef void(ALC_APIENTRY * DeviceCall)(ALCdevice*);
  const DeviceCall pause = reinterpret_cast<DeviceCall>(alcGetProcAddress(openedDevice, "alcDevicePauseSOFT"));
  const DeviceCall resume = reinterpret_cast<DeviceCall>(alcGetProcAddress(openedDevice, "alcDeviceResumeSOFT"));
  if (pause == nullptr || resume == nullptr) return AudioThreadHandler::IdleListener();
  // The device outlives the audio thread: stop waits for the thread before
  // it closes the device.
  return [openedDevice, pause, resume](bool idle) { (idle ? pause : resume)(openedDevice); };
}

void AudioSystemOpenAL::emptyDownloadFolder() {
  const io::SPFileSystem fileSystem = this->fileSystem();
  if (!fileSystem) return;
  try {
    const std::string folder = getDownloadFolder();
    // loadAudioFromURL takes a file found in this folder for a finished download, so the folder is
    // replaced at each start rather than kept.
    if (fileSystem->exists(io::FileSystem::TEMPORARY_STORAGE, folder)) {
      fileSystem->deleteFile(io::FileSystem::TEMPORARY_STORAGE, folder);
    }
    fileSystem->createDirectory(io::FileSystem::TEMPORARY_STORAGE, folder);
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("Could not prepare the folder of downloaded audio: %s", e.what());
  }
}

void AudioSystemOpenAL::startAudioSystem() {
  // A restart closes the old output first, since openOutput overwrites device and context.
  if (device || context) AudioSystemOpenAL::stopAudioSystem();
  stopped = false;
  paused = false;
  threadHandler.openGate();
  emptyDownloadFolder();
  // The device, its mixer and the audio thread wait for the first sound: a
  // page that plays none never pays for them.
  outputDue = true;
}

void AudioSystemOpenAL::openOutput() {
  if (!outputDue) return;
  // Cleared before the attempt, so a failure is not repeated for every new sound; the next
  // startAudioSystem sets it again.
  outputDue = false;
  device = openDevice();
  if (!device) {
    VREK_LOG_WARNING("SOUND: failed to create sound system.");
    return;
  }
  context = createContext(device);
  if (!context) {
    VREK_LOG_DEBUG("SOUND: failed and set context.");
    // Closed and cleared here, so that stopAudioSystem finds no device without a context.
    alcCloseDevice(device);
    device = nullptr;
    return;
  }
  alcMakeContextCurrent(context);
  alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
  alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  // The first three values are the direction the listener faces, along negative z; the last three
  // point up, along positive y.
  const ALfloat orientation[] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
  alListenerfv(AL_ORIENTATION, orientation);
  // During an interruption no context is current; its end makes this one
  // current.
  if (interrupted) alcMakeContextCurrent(nullptr);

  const util::SPScheduler scheduler = this->scheduler();
  if (!scheduler) {
    VREK_LOG_ERROR("The audio thread needs the application's scheduler; sounds will not report their end");
    return;
  }
  // Reports go to the main thread and find the system there, if it still
  // exists; the audio thread itself never owns the system.
  std::weak_ptr<AudioSystemOpenAL> weakThis;
  if (const SPObject owner = weak_from_this().lock()) weakThis = std::static_pointer_cast<AudioSystemOpenAL>(owner);
  const AudioThreadHandler::FinishedReporter report = [weakThis, scheduler](ALuint source, uint64_t serial) {
    scheduler->scheduleFunctionCallAfterDelay(
        [weakThis, source, serial] {
          if (const std::shared_ptr<AudioSystemOpenAL> system = weakThis.lock()) {
            system->onAudioSourceFinished(source, serial);
          }
        },
        0);
  };
  // The background call gets plain pointers to the handler and the context; stopAudioSystem ends
  // the thread before either goes away.
  AudioThreadHandler* const handler = &threadHandler;
  ALCcontext* const loopContext = context;
  const AudioThreadHandler::IdleListener onIdle = makeIdleListener(device);
  handler->prepareRun();
  scheduler->scheduleFunctionCallInBackground([handler, loopContext, report, onIdle] {
    pthread_setname_np(pthread_self(), "audioThread");
    handler->audioThreadLoop(loopContext, report, onIdle);
  });
}

void AudioSystemOpenAL::stopAudioSystem() {
  // Set first, so that load tasks give up at their next check and attachLoadedAudio drops results
  // that are already posted.
  stopped = true;
  outputDue = false;
  // The audio thread works with the context, so it has to end before the context is destroyed
  // below.
  if (device && context) threadHandler.stop();
  // Taken out first: an abort reports its end at once, and that end then
  // finds no loads waiting.
  std::map<std::string, Download> cancelled;
  cancelled.swap(downloads);
  for (auto& entry : cancelled) entry.second.request->abort();
  {
    // The cache goes while the context still exists, because a buffer that only the cache held is
    // destroyed here.
    std::lock_guard<std::mutex> guard(bufferCacheLock);
    bufferCache.clear();
  }
  if (context) {
    // A context should not be destroyed while it is current, and the device cannot close while it
    // still has a context.
    if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    context = nullptr;
  }
  if (device) {
    alcCloseDevice(device);
    device = nullptr;
  }
}

void AudioSystemOpenAL::pauseAudioSystem() {
  // A second pause would find no sound playing and clear the list that resume needs. During an
  // interruption a filled list is kept for the same reason.
  if (paused || (interrupted && !pausedAudios.empty())) return;
  std::lock_guard<std::mutex> guard(audioListLock);
  pausedAudios.clear();
  for (const std::weak_ptr<AudioOpenAL>& entry : audios) {
    const SPAudioOpenAL sound = entry.lock();
    if (sound && sound->isPlaying()) {
      pausedAudios.push_back(sound);
      sound->pause();
    }
  }
  threadHandler.closeGate();
  paused = true;
}

void AudioSystemOpenAL::resumeAudioSystem() {
  // During an interruption no context is current, so nothing can be played; paused stays true for
  // a later resume.
  if (!paused || interrupted) return;
  // play creates new sources and continues from the positions that pause stored.
  for (const SPAudio& sound : pausedAudios) sound->play();
  pausedAudios.clear();
  threadHandler.openGate();
  paused = false;
}

SPAudio AudioSystemOpenAL::createAudio() {
  // The new sound joins the audios list only in attachLoadedAudio, once it has something to play.
  openOutput();
  return std::make_shared<AudioOpenAL>(sharedThis());
}

void AudioSystemOpenAL::addAudioSystemListener(const SPAudioSystemListener& listener) {
  listeners.add(listener);
}

void AudioSystemOpenAL::removeAudioSystemListener(const SPAudioSystemListener& listener) {
  listeners.remove(listener);
}

void AudioSystemOpenAL::removeAllAudioSystemListeners() { listeners.clear(); }

void AudioSystemOpenAL::notifyHeadphonesUnplugged() {
  // Held for the whole round, so a listener that drops the last other reference does not destroy
  // the system under it.
  const SPAudioSystem self = sharedThis();
  listeners.notify(&AudioSystemListener::headphonesUnplugged, self);
}

void AudioSystemOpenAL::notifyHeadphonesPluggedIn() {
  const SPAudioSystem self = sharedThis();
  listeners.notify(&AudioSystemListener::headphonesPluggedIn, self);
}

void AudioSystemOpenAL::onAudioSourceFinished(ALuint source, uint64_t serial) {
  SPAudioOpenAL ended;
  {
    std::lock_guard<std::mutex> guard(audioListLock);
    for (auto it = audios.begin(); it != audios.end();) {
      const SPAudioOpenAL sound = it->lock();
      if (!sound) {
        it = audios.erase(it);
        continue;
      }
      // Both must match: if source 5 ended with serial 8 and was reused for serial 9, the late
      // report for 5 and 8 finds no sound.
      if (sound->getSourceId() == source && sound->getPlaybackSerial() == serial) ended = sound;
      ++it;
    }
  }
  // Called with the lock released: the play-ended callback may call pauseAudioSystem, which takes
  // the same lock, and a std::mutex cannot be locked twice by one thread.
  if (ended) ended->playEnded();
}

void AudioSystemOpenAL::deleteUnusedBuffers() {
  int deleted = 0;
  {
    std::lock_guard<std::mutex> guard(bufferCacheLock);
    for (auto it = bufferCache.begin(); it != bufferCache.end();) {
      // A count of 1 means only the cache holds the buffer. Load tasks copy entries out under the
      // same lock, so the count cannot rise from 1 during the check.
      if (it->second.use_count() == 1) {
        it = bufferCache.erase(it);
        ++deleted;
      } else {
        ++it;
      }
    }
  }
  VREK_LOG_WARNING("Deleted %d unused audio buffers", deleted);
}

size_t AudioSystemOpenAL::getCachedBufferCount() {
  std::lock_guard<std::mutex> guard(bufferCacheLock);
  return bufferCache.size();
}

void AudioSystemOpenAL::postToMainThread(const std::function<void()>& function) const {
  const util::SPScheduler scheduler = this->scheduler();
  if (!scheduler) {
    VREK_LOG_ERROR("No scheduler to reach the main thread; an audio loading result is lost");
    return;
  }
  scheduler->scheduleFunctionCallAfterDelay(function, 0);
}

void AudioSystemOpenAL::postLoadError(const SPAudioLoadObserver& observer, const std::string& path,
                                      const std::string& message, bool repeated) {
  const SPError error = Error::New(message, repeated ? AudioLoadObserver::REPEATED_FAILURE : 0);
  // Captured by value, since the caller's strings may be gone when the main thread gets here.
  postToMainThread([observer, path, error] { observer->audioLoadError(path, error); });
}

std::string AudioSystemOpenAL::downloadPathForURL(const std::string& url) {
  char hash[32];
  // The largest 64-bit value has 20 digits and fits. A URL hashing to 42 with extension mp3
  // becomes URLResources/audio_file_42.mp3, the same name each time, so a later load finds the
  // file.
  std::snprintf(hash, sizeof(hash), "%" PRIu64, util::MurmurHash64A(url));
  std::string path = std::string(URL_RESOURCES_FOLDER) + "/audio_file_" + hash;
  const std::string extension = downloadExtension(url);
  if (!extension.empty()) path += "." + extension;
  return path;
}

std::string AudioSystemOpenAL::getDownloadFolder() const {
  const io::SPFileSystem fileSystem = services.fileSystem;
  if (!fileSystem) VREK_THROW(IllegalStateException, "Audio cannot be downloaded without a file system.");
  return fileSystem->getProcessFolder() + "/" + URL_RESOURCES_FOLDER;
}

std::string AudioSystemOpenAL::getDownloadPath(const std::string& url) const {
  const io::SPFileSystem fileSystem = services.fileSystem;
  if (!fileSystem) VREK_THROW(IllegalStateException, "Audio cannot be downloaded without a file system.");
  return fileSystem->getProcessFolder() + "/" + downloadPathForURL(url);
}

void AudioSystemOpenAL::loadAudioFromURL(SPAudio& audio, const std::string& url, const SPAudioLoadObserver& observer) {
  if (!net::isValidURL(url)) {
    postLoadError(observer, url, "Audio system received an invalid URL: " + url);
    return;
  }
  const io::SPFileSystem fileSystem = this->fileSystem();
  if (!fileSystem) {
    postLoadError(observer, url, "Audio cannot be downloaded without a file system: " + url);
    return;
  }
  std::string path;
  try {
    path = getDownloadPath(url);
  } catch (const std::exception& e) {
    postLoadError(observer, url, std::string("Audio cannot be downloaded: ") + e.what());
    return;
  }
  // Asked before the file check, because a running download's file may already exist while
  // incomplete. A second load of the same URL waits for the first request.
  const auto running = downloads.find(url);
  if (running != downloads.end()) {
    running->second.waiters.push_back(DownloadWaiter{audio, observer});
    return;
  }
  if (fileSystem->exists(io::FileSystem::TEMPORARY_STORAGE, path)) {
    loadAudio(audio, path, io::FileSystem::TEMPORARY_STORAGE, observer);
    return;
  }
  if (!services.makeRequest) {
    postLoadError(observer, url, "Audio cannot be downloaded without HTTP requests: " + url);
    return;
  }
  if (audio) audio->setName(url);
  const net::SPXMLHttpRequest request = services.makeRequest();
  request->open("GET", url, true, std::string(), std::string());
  request->setOutputFile(fileSystem->getAbsolutePath(io::FileSystem::TEMPORARY_STORAGE, path), false);
  // Entered before the request starts, so even an end reported at once finds its waiters.
  Download& download = downloads[url];
  download.request = request;
  download.waiters.push_back(DownloadWaiter{audio, observer});
  // The download reaches the system only while it exists.
  const std::weak_ptr<AudioSystemOpenAL> weakThis = sharedThis();
  net::readContentsOfURLAsync(
      request,
      [weakThis, url, path](const net::SPXMLHttpRequest& finished) {
        if (const std::shared_ptr<AudioSystemOpenAL> system = weakThis.lock()) {
          system->downloadFinished(finished, url, path);
        }
      },
      net::RequestCallback());
}

void AudioSystemOpenAL::downloadFinished(const net::SPXMLHttpRequest& request, const std::string& url,
                                         const std::string& path) {
  std::vector<DownloadWaiter> waiters;
  const auto entry = downloads.find(url);
  // The request is compared because a stop and a restart can leave a newer download of the same
  // URL in the map; an old one must not take its waiters.
  if (entry != downloads.end() && entry->second.request == request) {
    waiters.swap(entry->second.waiters);
    // Removed before any observer runs, so an observer that loads the URL again does not join a
    // finished download.
    downloads.erase(entry);
  }
  // A download cancelled by a stop: its loads end silently.
  if (waiters.empty()) return;
  const SPError error = request->getResponseError();
  if (error) {
    VREK_LOG_ERROR("Error while downloading audio file '%s': %s", url.c_str(), error->getMessage().c_str());
    // A body that arrived with a failing status was still written out.
    const io::SPFileSystem fileSystem = this->fileSystem();
    try {
      // If the file stayed, the next load of this URL would take it for a finished download.
      if (fileSystem && fileSystem->exists(io::FileSystem::TEMPORARY_STORAGE, path)) {
        fileSystem->deleteFile(io::FileSystem::TEMPORARY_STORAGE, path);
      }
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("Could not delete the failed download '%s': %s", path.c_str(), e.what());
    }
    for (const DownloadWaiter& waiter : waiters) waiter.observer->audioLoadError(url, error);
    return;
  }
  for (DownloadWaiter& waiter : waiters) {
    // loadAudio throws without a thread pool; caught for each waiter, so the others still get
    // their answer.
    try {
      loadAudio(waiter.audio, path, io::FileSystem::TEMPORARY_STORAGE, waiter.observer);
    } catch (const std::exception& e) {
      waiter.observer->audioLoadError(url, Error::New(e.what(), 0));
    }
  }
}

void AudioSystemOpenAL::loadAudio(SPAudio& audio, const std::string& path, io::FileSystem::StorageType storageType,
                                  const SPAudioLoadObserver& observer) {
  const threading::SPThreadPool pool = threadPool();
  if (!pool) {
    VREK_THROW(IllegalStateException, "Audio is loaded on a thread pool, and this audio system has none.");
  }
  const std::shared_ptr<AudioSystemOpenAL> self = sharedThis();
  const SPAudio sound = audio;
  // attachLoadedAudio casts without a check and relies on this test. A null sound fails it too.
  if (!std::dynamic_pointer_cast<AudioOpenAL>(sound)) {
    postLoadError(observer, path, "Audio can only be loaded into a sound that this audio system created");
    return;
  }
  // The task holds the system and the sound, so both live until the file has been dealt with.
  pool->addTask(
      threading::FunctionTask::New("AudioLoadTask", [self, sound, path, storageType, observer] {
        self->runAudioLoadTask(sound, path, storageType, observer);
      }));
}

size_t AudioSystemOpenAL::wholeDecodeLimit(const FileInfo& info) {
  // Bits round up to whole bytes: 16 give 2 and 12 also give 2. Stereo 16-bit audio at 44100 has 4
  // bytes a frame, so the limit is 176400 bytes for each second of STREAMING_MIN_SECONDS.
  const size_t frameBytes = static_cast<size_t>(info.channels) * ((info.bitsPerSample + 7u) / 8u);
  return static_cast<size_t>(static_cast<double>(info.sampleRate) * STREAMING_MIN_SECONDS) * frameBytes;
}

// Runs on a pool thread: a cached buffer is used as it is, otherwise the file is probed, then
// streamed or decoded whole. Results and errors reach the observer through postToMainThread; a
// task that sees the system stopped ends without a result.
void AudioSystemOpenAL::runAudioLoadTask(const SPAudio& audio, const std::string& path,
                                         io::FileSystem::StorageType storageType,
                                         const SPAudioLoadObserver& observer) {
  util::ScopeProfiler scope("load audio file");
  try {
    const io::SPFileSystem fileSystem = this->fileSystem();
    if (!fileSystem || !fileSystem->exists(storageType, path)) {
      postLoadError(observer, path, "Could not find audio file named: " + quoted(path));
      return;
    }
    const uint64_t key = util::MurmurHash64A(path);
    SPAudioBufferOpenAL buffer;
    SPAudioStreamOpenAL stream;
    {
      // Held only for the lookup, so other tasks can use the cache while this one decodes.
      std::lock_guard<std::mutex> guard(bufferCacheLock);
      const auto cached = bufferCache.find(key);
      if (cached != bufferCache.end()) buffer = cached->second;
    }
    if (!buffer) {
      std::string absolutePath;
      if (!resolveAudioPath(path, storageType, absolutePath)) {
        absolutePath = fileSystem->getAbsolutePath(storageType, path);
      }
      // A file that failed before and has not changed since fails again at
      // once; the failure was reported then.
      const FailedLoads::Identity identity = io::FileStamp::of(absolutePath);
      std::string knownFailure;
      if (failedLoads.find(path, identity, knownFailure)) {
        postLoadError(observer, path, knownFailure, true);
        return;
      }
      const auto fail = [this, &observer, &path, &identity](const std::string& message) {
        postLoadError(observer, path, message, !failedLoads.remember(path, identity, message));
      };
      // The content chooses the decoder where it tells (whatever the file is
      // called); the name chooses for the rest.
      const std::string extension = util::StringUtils::toLowerCase(io::AbstractFileSystem::getFileExtension(path));
      const AudioContent::Kind content = AudioContent::ofFile(absolutePath);
      // Called a second time below when a file must be opened afresh. Ogg content in a file named
      // x.wav still gets the OggDecoder, as the content is asked before the extension.
      auto makeDecoder = [this, &extension, content]() -> SPAudioDecoder {
        if (content == AudioContent::OGG) return std::make_shared<OggDecoder>();
        if (content == AudioContent::AAC) return createSystemAudioDecoder("m4a");
        if (extension == "wav") return std::make_shared<WavDecoder>();
        return createSystemAudioDecoder(extension);
      };
      SPAudioDecoder decoder = makeDecoder();
      if (!decoder) {
        fail("Could not find a suitable audio decoder for file " + quoted(path));
        return;
      }
      if (!decoder->openFile(absolutePath)) {
        fail("Could not open audio file: " + quoted(path));
        return;
      }
      FileInfo info;
      info.name = absolutePath;
      if (!decoder->readFileInfo(info)) {
        fail("Could not read audio file metadata: " + quoted(path));
        return;
      }
      postToMainThread([observer, info] { observer->audioLoadedMetadata(info); });
      // Only mono and stereo 16-bit data can be played; other layouts are
      // refused rather than played as noise.
      if (openALFormatForChannels(info.channels) == 0) {
        fail("Could not decode audio data in file: " + quoted(path));
        return;
      }
      const float duration =
          info.sampleRate == 0 ? 0.0f : static_cast<float>(info.frames) / static_cast<float>(info.sampleRate);
      // A stream holds its own decoder and position, so it belongs to one sound and is not cached.
      if (duration >= STREAMING_MIN_SECONDS) {
        stream = std::make_shared<AudioStreamOpenAL>(info, decoder);
      } else {
        if (stopped) return;
        std::vector<uint8_t> data;
        SPAudioBufferOpenAL decoded;
        // The header's length is the file's word: a whole decode stops where
        // a file of the streaming length would, and a longer file streams.
        bool tooLong = false;
        if (decoder->decodeFile(data, wholeDecodeLimit(info), tooLong)) {
          decoded = std::make_shared<AudioBufferOpenAL>();
          if (!decoded->setBufferData(info, data)) decoded.reset();
        } else if (tooLong) {
          VREK_LOG_WARNING("The audio file %s lasts longer than its header says: it is streamed", quoted(path).c_str());
          // The first decoder has already moved on through the file, and a stream needs one at the
          // first frame.
          const SPAudioDecoder streamed = makeDecoder();
          FileInfo streamedInfo;
          streamedInfo.name = absolutePath;
          if (!streamed || !streamed->openFile(absolutePath) || !streamed->readFileInfo(streamedInfo)) {
            fail("Could not open audio file: " + quoted(path));
            return;
          }
          stream = std::make_shared<AudioStreamOpenAL>(streamedInfo, streamed);
        }
        if (!decoded && !stream) {
          fail("Could not decode audio data in file: " + quoted(path));
          return;
        }
        if (decoded) {
          std::lock_guard<std::mutex> guard(bufferCacheLock);
          // Two tasks may have decoded the same file at once. emplace keeps the entry that came
          // first, so both sounds share it and the second copy is dropped.
          buffer = bufferCache.emplace(key, decoded).first->second;
        }
      }
    }
    if (stopped) return;
    const std::shared_ptr<AudioSystemOpenAL> self = sharedThis();
    const SPAudio sound = audio;
    postToMainThread([self, sound, buffer, stream, observer] { self->attachLoadedAudio(sound, buffer, stream, observer); });
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("Error while loading audio file \"%s\": %s", path.c_str(), e.what());
    // Not remembered in failedLoads, so the next load tries the file again.
    postLoadError(observer, path, e.what());
  }
}

void AudioSystemOpenAL::attachLoadedAudio(const SPAudio& audio, const SPAudioBufferOpenAL& buffer,
                                          const SPAudioStreamOpenAL& stream, const SPAudioLoadObserver& observer) {
  if (stopped) return;
  const SPAudioOpenAL sound = std::static_pointer_cast<AudioOpenAL>(audio);
  if (buffer) {
    sound->setBuffer(buffer);
  } else {
    sound->setStream(stream);
  }
  {
    std::lock_guard<std::mutex> guard(audioListLock);
    // Drops dead entries and an earlier entry of this sound, so that reloading it does not list it
    // twice and pauseAudioSystem meets it once.
    audios.erase(std::remove_if(audios.begin(), audios.end(),
                                [&sound](const std::weak_ptr<AudioOpenAL>& entry) {
                                  const SPAudioOpenAL listed = entry.lock();
                                  return !listed || listed == sound;
                                }),
                 audios.end());
    audios.push_back(sound);
  }
  // Called last and without the lock, so an observer that plays the sound here has it listed for
  // pauses and end reports.
  observer->audioLoaded(audio);
}

}  // namespace audio
}  // namespace tarvo
