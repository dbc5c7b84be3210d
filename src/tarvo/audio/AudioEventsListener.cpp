/*
 * Forwards application events to the audio system through a raw pointer, so the system has to
 * outlive this listener. The application is held weakly and locked at each use, which lets either
 * side go first.
 */
#include "tarvo/audio/AudioEventsListener.h"

#include "tarvo/audio/AudioSystemOpenAL.h"
#include "tarvo/framework/Application.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace audio {

AudioEventsListener::AudioEventsListener(AudioSystemOpenAL* audioSystem,
                                         const std::weak_ptr<framework::Application>& application)
    : audioSystem(audioSystem), application(application) {
  if (const framework::SPApplication current = application.lock()) {
    // The application's list gets a handle that deletes nothing, as this object belongs to its
    // audio system; the destructor passes a handle to the same address to leave the list.
    current->addApplicationListener(framework::SPApplicationListener(this, NullDeleter()));
  }
}

AudioEventsListener::~AudioEventsListener() {
  if (const framework::SPApplication current = application.lock()) {
    current->removeApplicationListener(framework::SPApplicationListener(this, NullDeleter()));
  }
}

void AudioEventsListener::applicationSuspended(const framework::ApplicationEvent&) {
  audioSystem->onApplicationSuspended();
}

void AudioEventsListener::applicationResuming(const framework::ApplicationEvent&) {
  audioSystem->onApplicationResuming();
}

void AudioEventsListener::applicationEvent(const framework::ApplicationEvent& event) {
  if (event.type != framework::MEMORY_WARNING) return;
  // Copied to a local so that the queued call captures the system and not this listener. Without
  // an application or scheduler the pruning runs at once, on the calling thread.
  AudioSystemOpenAL* const system = audioSystem;
  const framework::SPApplication current = application.lock();
  if (current && current->getScheduler()) {
    current->getScheduler()->scheduleFunctionCallInMainThread([system] { system->deleteUnusedBuffers(); });
  } else {
    system->deleteUnusedBuffers();
  }
}

}  // namespace audio
}  // namespace tarvo
