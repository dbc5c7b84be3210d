// The audio system over OpenAL and ALC: one device and context, the audio
// thread, the sounds that received loaded audio, and the cache of decoded
// one-shot audio keyed by the MurmurHash64A of the loaded path.
//
// What a platform subclass owes: canPlayType, createSystemAudioDecoder (the
// decoder for files that hold no Ogg stream and are not named .wav, asked
// for AAC content as "m4a") and resolveAudioPath; it
// may override openDevice and createContext (a headless build selects a
// back end, tests render through a loopback device) and the suspension hooks.
//
// The platform services it works with (the scheduler that reaches the main
// thread, the file system, the thread pool that loads, the application whose
// lifecycle events it follows) are handed to it where it is made; it never
// looks them up. The application makes its thread pool after its audio
// system, so the pool may also be handed over later (setThreadPool). A
// system without a scheduler reports nothing to the main thread (logged),
// without a thread pool it cannot load, and without an application it
// follows no lifecycle event.
//
// Audio from a URL is downloaded with the HTTP request that the services
// make (makeRequest) into the download folder, then loaded as a file. The
// file is named from the MurmurHash64A of the whole URL and the extension
// of the URL's path, reduced to letters and digits, so a query, a fragment
// or a "/" never reaches the name; a later load of the same URL finds the
// file and does not download again (until the next start empties the
// folder). The request writes to a temporary name and renames on success;
// a failed download or one answered with a status other than 200 leaves no
// file. Loads of one URL while its download runs wait for that download.
// Stopping the system cancels the running downloads; their loads end
// silently, as every load that a stop interrupts.
//
// The system must be owned by a shared pointer: sounds and reports posted to
// the main thread refer to it weakly, and loading tasks hold it while they
// run. The interface is called on the main thread. Loading tasks run on the
// application's thread pool and post every observer call to the main thread;
// the audio thread posts the end of each playback there (onAudioSourceFinished).
// The sound list has its own lock, and so has the cache (loading tasks fill
// it on worker threads, the main thread prunes it).
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tarvo/ListenerList.h"
#include "tarvo/Object.h"
#include "tarvo/audio/AudioBufferOpenAL.h"
#include "tarvo/audio/AudioDecoder.h"
#include "tarvo/audio/AudioEventsListener.h"
#include "tarvo/audio/AudioOpenAL.h"
#include "tarvo/audio/AudioSystem.h"
#include "tarvo/audio/AudioThreadHandler.h"
#include "tarvo/audio/FailedLoads.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/net/XMLHttpRequest.h"
#include "tarvo/threading/ThreadPool.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace audio {

class AudioSystemOpenAL;
typedef std::shared_ptr<AudioSystemOpenAL> SPAudioSystemOpenAL;

class AudioSystemOpenAL : public Object, public AudioSystem {
 public:
  // Files that play this long or longer are streamed; shorter ones are
  // decoded whole into a cached buffer.
  static constexpr float STREAMING_MIN_SECONDS = 10.0f;
  // The bytes of PCM a whole decode of a file of info's layout may hold:
  // STREAMING_MIN_SECONDS of its audio.
  static size_t wholeDecodeLimit(const FileInfo& info);
  // The folder of downloaded audio within this process's folder of the
  // temporary storage (FileSystem::getProcessFolder), emptied at each start;
  // other processes of the same application have their own.
  static const char* const URL_RESOURCES_FOLDER;

  // What the system uses of the platform; see the header comment.
  struct Services {
    util::SPScheduler scheduler;
    io::SPFileSystem fileSystem;
    threading::SPThreadPool threadPool;
    // The system joins this application's listener list when made and
    // leaves it when destroyed (the application does not own it).
    std::weak_ptr<framework::Application> application;
    // Makes the request of a download (the platform's XMLHttpRequest::New);
    // without it audio cannot be loaded from URLs (reported to the
    // observer).
    std::function<net::SPXMLHttpRequest()> makeRequest;
  };

  explicit AudioSystemOpenAL(const Services& services);
  // Runs this class's stopAudioSystem.
  ~AudioSystemOpenAL() override;

  // Empties the download folder; the device and the audio thread are left
  // to the first sound (openOutput). A start while started first stops.
  void startAudioSystem() override;
  // Once per start, at the first sound (createAudio, or a sound of an earlier
  // start played again): opens the device and context, makes the context
  // current (unless interrupted) and starts the audio thread. Without a
  // device or a context the system stays silent (logged). Main thread.
  void openOutput();
  // Stops the audio thread (returning once it has left), cancels the
  // running downloads, empties the cache, and destroys the context and
  // device. Sounds and listeners stay.
  void stopAudioSystem() override;
  void pauseAudioSystem() override;
  void resumeAudioSystem() override;
  SPAudio createAudio() override;
  // Refuses (an error to the observer) a text that net::isValidURL does not
  // take, then loads the downloaded file, downloading it first when it is
  // not in the download folder. A failed download reports the request's
  // error with the URL as path.
  void loadAudioFromURL(SPAudio& audio, const std::string& url, const SPAudioLoadObserver& observer) override;
  void loadAudio(SPAudio& audio, const std::string& path, io::FileSystem::StorageType storageType,
                 const SPAudioLoadObserver& observer) override;
  void addAudioSystemListener(const SPAudioSystemListener& listener) override;
  void removeAudioSystemListener(const SPAudioSystemListener& listener) override;
  void removeAllAudioSystemListeners() override;

  // Called from the application listener; nothing here.
  virtual void onApplicationSuspended() {}
  virtual void onApplicationResuming() {}
  // The platform's decoder for a file extension other than "wav" ("m4a" for
  // AAC content, whatever the file's name); null when there is none. It
  // never gets an Ogg stream, which has a decoder of its own.
  virtual SPAudioDecoder createSystemAudioDecoder(const std::string& extension) = 0;
  // The absolute path of path in storageType when the platform resolves it
  // itself (answering true); false lets the file system resolve it.
  virtual bool resolveAudioPath(const std::string& path, io::FileSystem::StorageType storageType,
                                std::string& absolutePath) = 0;

  // Tell every listener, over a copy of the list, in order (main thread).
  void notifyHeadphonesUnplugged();
  void notifyHeadphonesPluggedIn();

  // The end of the playback serial of source (main thread): the sound
  // playing it gets its play-ended callback and is stopped. Nothing when no
  // sound plays it any more.
  void onAudioSourceFinished(ALuint source, uint64_t serial);
  // Erases from the cache every buffer that no sound holds; logs the count.
  void deleteUnusedBuffers();
  void setInterrupted(bool value) { interrupted = value; }
  bool isInterrupted() const { return interrupted; }
  bool isPaused() const { return paused; }
  bool isStopped() const { return stopped.load(); }

  // The thread pool that loads from now on, in place of the one given at
  // construction; the application calls it once it has made its pool. Any
  // thread.
  void setThreadPool(const threading::SPThreadPool& pool);

  // The body of a loading task (a worker thread of the thread pool).
  void runAudioLoadTask(const SPAudio& audio, const std::string& path, io::FileSystem::StorageType storageType,
                        const SPAudioLoadObserver& observer);

  // The name of a download of url within the process's folder:
  // "URLResources/audio_file_<hash>.<extension>", or without ".<extension>"
  // when the URL's path has none. Any thread.
  static std::string downloadPathForURL(const std::string& url);
  // The path in the temporary storage that a download of url goes to: the
  // above within this process's folder. IllegalStateException without a
  // file system or a temporary storage.
  std::string getDownloadPath(const std::string& url) const;
  // The download folder's path in the temporary storage (as above).
  std::string getDownloadFolder() const;
  // Downloads running now.
  size_t getRunningDownloadCount() const { return downloads.size(); }

  ALCdevice* getDevice() const { return device; }
  ALCcontext* getContext() const { return context; }
  AudioThreadHandler& getThreadHandler() { return threadHandler; }
  // True from the start of the audio thread until it has left.
  bool isAudioThreadRunning() { return threadHandler.isRunning(); }
  // A new playback serial number, never 0.
  uint64_t nextPlaybackSerial() { return ++playbackSerials; }
  size_t getCachedBufferCount();
  const std::vector<SPAudioSystemListener>& getAudioSystemListeners() const { return listeners.items(); }

 protected:
  // The services given at construction (the thread pool: or handed over
  // since); null when left out. Any thread.
  const util::SPScheduler& scheduler() const { return services.scheduler; }
  const io::SPFileSystem& fileSystem() const { return services.fileSystem; }
  threading::SPThreadPool threadPool() const;
  // Opens the OpenAL device that start uses; null on failure.
  virtual ALCdevice* openDevice();
  // Creates the context that start makes current; null on failure.
  virtual ALCcontext* createContext(ALCdevice* device);
  // What the audio thread tells while no source is registered (see
  // AudioThreadHandler): by default the device is paused through
  // ALC_SOFT_pause_device and resumed when a source comes, so that its
  // mixer does not run while nothing plays; an empty listener when the
  // device cannot pause (a loopback device, an OpenAL without the
  // extension). Called on the main thread by start; the listener runs on the
  // audio thread and must not refer to the system.
  virtual AudioThreadHandler::IdleListener makeIdleListener(ALCdevice* openedDevice);

 private:
  std::shared_ptr<AudioSystemOpenAL> sharedThis();
  void emptyDownloadFolder();
  // Posts a call to the main thread through the scheduler's delayed call.
  void postToMainThread(const std::function<void()>& function) const;

  // repeated: the same failure of the same file was reported before (the
  // error's code is AudioLoadObserver::REPEATED_FAILURE).
  void postLoadError(const SPAudioLoadObserver& observer, const std::string& path, const std::string& message,
                     bool repeated = false);
  // Main thread: the end of the download of url into path; every load that
  // waited for it goes on (or fails) in the order it asked.
  void downloadFinished(const net::SPXMLHttpRequest& request, const std::string& url, const std::string& path);
  // Main thread: gives the sound its audio, lists it and tells the observer.
  void attachLoadedAudio(const SPAudio& audio, const SPAudioBufferOpenAL& buffer, const SPAudioStreamOpenAL& stream,
                         const SPAudioLoadObserver& observer);

  // The thread pool is written by setThreadPool under threadPoolLock.
  Services services;
  mutable std::mutex threadPoolLock;
  std::vector<std::weak_ptr<AudioOpenAL>> audios;
  std::vector<SPAudio> pausedAudios;
  ListenerList<AudioSystemListener> listeners;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::map<uint64_t, SPAudioBufferOpenAL> bufferCache;
  FailedLoads failedLoads;
  // Each running download by URL, with the loads waiting for it (main
  // thread).
  struct DownloadWaiter {
    SPAudio audio;
    SPAudioLoadObserver observer;
  };
  struct Download {
    net::SPXMLHttpRequest request;
    std::vector<DownloadWaiter> waiters;
  };
  std::map<std::string, Download> downloads;
  std::mutex audioListLock;
  std::mutex bufferCacheLock;
  AudioThreadHandler threadHandler;
  AudioEventsListener eventsListener;
  std::atomic<bool> stopped{false};
  bool interrupted = false;
  bool paused = false;
  // Set by a start until the first sound opens the output (main thread).
  bool outputDue = false;
  std::atomic<uint64_t> playbackSerials{0};
};

}  // namespace audio
}  // namespace tarvo
