// The audio system's application listener: passes suspension and resumption
// to the system's hooks and prunes the cache of decoded audio on a memory
// warning.
//
// Constructed as a member of its audio system, it registers itself with the
// application it is given (which does not own it) and leaves that
// application's listener list when destroyed; with no application (or one
// already gone) it follows nothing. Main thread only.
#pragma once

#include <memory>

#include "tarvo/framework/ApplicationListener.h"

namespace tarvo {
namespace framework {
class Application;
}  // namespace framework

namespace audio {

class AudioSystemOpenAL;

class AudioEventsListener : public framework::ApplicationListener {
 public:
  AudioEventsListener(AudioSystemOpenAL* audioSystem, const std::weak_ptr<framework::Application>& application);
  ~AudioEventsListener() override;
  AudioEventsListener(const AudioEventsListener&) = delete;
  AudioEventsListener& operator=(const AudioEventsListener&) = delete;

  void applicationLaunched(const framework::ApplicationEvent&) override {}
  void applicationFinished(const framework::ApplicationEvent&) override {}
  void applicationSuspending(const framework::ApplicationEvent&) override {}
  void applicationSuspended(const framework::ApplicationEvent& event) override;
  void applicationResuming(const framework::ApplicationEvent& event) override;
  void applicationActivated(const framework::ApplicationEvent&) override {}
  void applicationTick(const framework::ApplicationEvent&) override {}
  // A memory warning prunes the unused decoded audio; other events are
  // ignored.
  void applicationEvent(const framework::ApplicationEvent& event) override;

 private:
  AudioSystemOpenAL* const audioSystem;
  std::weak_ptr<framework::Application> application;
};

}  // namespace audio
}  // namespace tarvo
