// Reports the sound server's events to the audio policy: the PulseAudio
// protocol, which PipeWire also serves, read on the GLib main loop.
//
//   the default output (sink) changes     an output-device change: the old
//                                         device unavailable when the old
//                                         default sink is gone, else a new
//                                         device available
//   the default sink's active port        the old device unavailable
//   becomes unavailable (headphones
//   pulled out)
//   a port of the default sink becomes    a new device available
//   available and active (plugged in)
//   a playback stream of this process     an interruption, which ends when
//   that has played is corked by another  no such stream is corked any more
//   program
//
// Before each output-device change the monitor calls its device callback,
// which reopens the output on the new default where OpenAL offers that.
//
// The server's answers go to the on... methods, which hold the whole logic
// and are public so that tests can feed them events; start connects them to
// a real server. Without a server (a headless machine, a container) start
// answers false, logs why at information level, and nothing is reported.
// The first state the server gives is only recorded: nothing is reported
// that did not change while the monitor watched.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "linux/audio/LinuxAudioPolicy.h"

struct pa_context;
struct pa_glib_mainloop;

namespace tarvo {
namespace audio {

class SoundServerMonitor {
 public:
  // How available a port is, as the server says.
  enum PortAvailability { PORT_UNKNOWN = 0, PORT_UNAVAILABLE = 1, PORT_AVAILABLE = 2 };
  // A sink as the server describes it.
  struct Sink {
    std::string name;
    std::string activePort;
    std::map<std::string, PortAvailability> ports;
  };

  // onDefaultOutputChanged (may be empty) runs before each output-device
  // change is reported.
  SoundServerMonitor(const SPLinuxAudioPolicy& policy, std::function<void()> onDefaultOutputChanged);
  ~SoundServerMonitor();

  SoundServerMonitor(const SoundServerMonitor&) = delete;
  SoundServerMonitor& operator=(const SoundServerMonitor&) = delete;

  // Connects to the sound server of this session (never starting one) and
  // subscribes to its server, sink and stream events. Answers whether the
  // connection is under way; a connection that fails later is logged and
  // reports nothing.
  bool start();
  void stop();
  // Whether the connection to the server is ready.
  bool isConnected() const { return connected; }
  // Whether the connection failed or the server went away.
  bool hasFailed() const { return failed; }
  // The default sink the server named last; nothing before it did.
  const std::optional<std::string>& getDefaultSink() const { return defaultSink; }

  // The server's events.
  void onDefaultSink(const std::string& name);
  void onSink(uint32_t index, const Sink& sink);
  void onSinkRemoved(uint32_t index);
  // A playback stream; own tells whether this process plays it.
  void onStream(uint32_t index, bool own, bool corked);
  void onStreamRemoved(uint32_t index);

 private:
  struct Stream {
    bool corked = false;
    bool played = false;
  };

  static void onContextState(pa_context* context, void* self);
  static void onSubscription(pa_context* context, int type, uint32_t index, void* self);
  void requestServerInfo();
  void requestSink(uint32_t index);
  void requestStream(uint32_t index);
  void reportDeviceChange(int32_t reason);
  void updateInterruption();

  const SPLinuxAudioPolicy policy;
  const std::function<void()> onDefaultOutputChanged;
  pa_glib_mainloop* mainloop = nullptr;
  pa_context* context = nullptr;
  bool connected = false;
  bool failed = false;

  std::optional<std::string> defaultSink;
  std::map<uint32_t, Sink> sinks;
  std::map<uint32_t, Stream> streams;
  bool interrupting = false;
};

}  // namespace audio
}  // namespace tarvo
