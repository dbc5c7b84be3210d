/*
 * Follows the sound server by asking and comparing: start opens a connection, onContextState
 * subscribes once it is ready, and onSubscription turns each event into a request for the current
 * state or into a removal. The answers reach the on... methods, which compare them with the
 * remembered default sink, sinks and streams and tell the policy only about differences. The
 * remembered state belongs to one connection, so stop clears it. libpulse gets the monitor as a
 * bare pointer with every callback, which is why the connection must end before the monitor does.
 */
#include "linux/audio/SoundServerMonitor.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>
#include <unistd.h>

#include <string>

#include "tarvo/Log.h"

namespace tarvo {
namespace audio {

namespace {

// Every value other than a plain yes or no becomes PORT_UNKNOWN, which onSink does not take for
// unavailable: many ports cannot tell whether something is plugged in.
SoundServerMonitor::PortAvailability portAvailability(int available) {
  if (available == PA_PORT_AVAILABLE_NO) return SoundServerMonitor::PORT_UNAVAILABLE;
  if (available == PA_PORT_AVAILABLE_YES) return SoundServerMonitor::PORT_AVAILABLE;
  return SoundServerMonitor::PORT_UNKNOWN;
}

SoundServerMonitor::PortAvailability availabilityOf(const SoundServerMonitor::Sink& sink, const std::string& port) {
  const auto found = sink.ports.find(port);
  // A port that is gone can no longer be heard.
  return found == sink.ports.end() ? SoundServerMonitor::PORT_UNAVAILABLE : found->second;
}

// A sink's description, handed to onSink.
void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
  // A list query calls this once for each sink and once more with eol set and no info; an error
  // also arrives as a nonzero eol.
  if (eol != 0 || info == nullptr) return;
  // The names are copied because libpulse's description is valid only during this call.
  SoundServerMonitor::Sink sink;
  sink.name = info->name ? info->name : "";
  if (info->active_port && info->active_port->name) sink.activePort = info->active_port->name;
  for (uint32_t i = 0; i < info->n_ports; ++i) {
    if (info->ports[i] && info->ports[i]->name) {
      sink.ports[info->ports[i]->name] = portAvailability(info->ports[i]->available);
    }
  }
  static_cast<SoundServerMonitor*>(self)->onSink(info->index, sink);
}

}  // namespace

SoundServerMonitor::SoundServerMonitor(const SPLinuxAudioPolicy& policy, std::function<void()> onDefaultOutputChanged)
    : policy(policy), onDefaultOutputChanged(std::move(onDefaultOutputChanged)) {}

// Callbacks still under way hold a bare pointer to this object, so the context has to be gone
// first.
SoundServerMonitor::~SoundServerMonitor() { stop(); }

// Only begins the connection: true means that the attempt is running, and onContextState later
// hears whether it succeeded. A second start drops the earlier connection with all it had
// recorded.
bool SoundServerMonitor::start() {
  stop();
  mainloop = pa_glib_mainloop_new(nullptr);
  if (mainloop != nullptr) context = pa_context_new(pa_glib_mainloop_get_api(mainloop), "MirethJS");
  if (context == nullptr) {
    VREK_LOG_INFO("Sound server events are not watched: no connection could be made");
    // The main loop may exist although the context does not; stop releases whichever was made.
    stop();
    return false;
  }
  // Set before connecting, so that no change of state is missed.
  pa_context_set_state_callback(context, &SoundServerMonitor::onContextState, this);
  if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    VREK_LOG_INFO("Sound server events are not watched: no sound server (%s)",
                  pa_strerror(pa_context_errno(context)));
    // The error text above is read from the context, so stop, which releases it, comes after the
    // log.
    stop();
    return false;
  }
  return true;
}

// Can be called in any state and more than once, since each pointer is checked and then cleared.
void SoundServerMonitor::stop() {
  if (context != nullptr) {
    // Disconnecting is itself a change of state. With the callbacks still set, it would run
    // onContextState and log a server that went away.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
  }
  // The context works through this main loop's interface, so the loop is freed after it.
  if (mainloop != nullptr) {
    pa_glib_mainloop_free(mainloop);
    mainloop = nullptr;
  }
  connected = false;
  failed = false;
  // With no default sink recorded, the first name after the next start is again taken as the
  // starting point and not as a change.
  defaultSink.reset();
  sinks.clear();
  streams.clear();
  interrupting = false;
}

void SoundServerMonitor::onContextState(pa_context* context, void* data) {
  SoundServerMonitor* self = static_cast<SoundServerMonitor*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
      self->connected = true;
      pa_context_set_subscribe_callback(
          context,
          [](pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self) {
            onSubscription(context, static_cast<int>(type), index, self);
          },
          self);
      const auto mask =
          static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                              PA_SUBSCRIPTION_MASK_SINK_INPUT);
      // Subscribing comes before the queries, so that a change made while they are answered still
      // raises an event. The unref gives up only this code's reference to the operation; the
      // request itself goes on.
      if (pa_operation* operation = pa_context_subscribe(context, mask, nullptr, nullptr)) {
        pa_operation_unref(operation);
      }
      // The sinks first, so that the default sink's description is known
      // when the server names it.
      if (pa_operation* operation = pa_context_get_sink_info_list(context, &sinkInfo, self)) {
        pa_operation_unref(operation);
      }
      self->requestServerInfo();
      self->requestStream(PA_INVALID_INDEX);
      VREK_LOG_INFO("Sound server events are watched");
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // The flag still holds the earlier state here, which tells a lost connection from one that
      // never became ready. The context itself is kept until stop.
      if (self->connected) {
        VREK_LOG_INFO("The sound server went away: its events are no longer watched");
      } else {
        VREK_LOG_INFO("Sound server events are not watched: no sound server (%s)",
                      pa_strerror(pa_context_errno(context)));
      }
      self->connected = false;
      self->failed = true;
      break;
    default:
      break;
  }
}

// The type packs two values: a removed stream comes as 0x22, facility 0x02 (sink input) and kind
// 0x20 (remove). An event carries just an index, so new and changed objects are looked up, while a
// removed one can no longer be asked about and is dropped directly.
void SoundServerMonitor::onSubscription(pa_context*, int type, uint32_t index, void* data) {
  SoundServerMonitor* self = static_cast<SoundServerMonitor*>(data);
  const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    self->requestServerInfo();
  } else if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
      self->onSinkRemoved(index);
    } else {
      self->requestSink(index);
    }
  } else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
    if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
      self->onStreamRemoved(index);
    } else {
      self->requestStream(index);
    }
  }
}

void SoundServerMonitor::requestServerInfo() {
  if (context == nullptr) return;
  pa_operation* operation = pa_context_get_server_info(
      context,
      [](pa_context*, const pa_server_info* info, void* self) {
        if (info != nullptr) {
          // A server without a default sink is recorded as an empty name, which differs from any
          // real one.
          static_cast<SoundServerMonitor*>(self)->onDefaultSink(info->default_sink_name ? info->default_sink_name
                                                                                        : "");
        }
      },
      this);
  if (operation != nullptr) pa_operation_unref(operation);
}

void SoundServerMonitor::requestSink(uint32_t index) {
  if (context == nullptr) return;
  pa_operation* operation = pa_context_get_sink_info_by_index(context, index, &sinkInfo, this);
  if (operation != nullptr) pa_operation_unref(operation);
}

// PA_INVALID_INDEX asks for every stream.
void SoundServerMonitor::requestStream(uint32_t index) {
  if (context == nullptr) return;
  const pa_sink_input_info_cb_t callback = [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
    if (eol != 0 || info == nullptr) return;
    const char* process = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    // The server hands the process id over as text. A stream without that property counts as
    // another program's.
    const bool own = process != nullptr && std::to_string(getpid()) == process;
    static_cast<SoundServerMonitor*>(self)->onStream(info->index, own, info->corked != 0);
  };
  pa_operation* operation = index == PA_INVALID_INDEX
                                ? pa_context_get_sink_input_info_list(context, callback, this)
                                : pa_context_get_sink_input_info(context, index, callback, this);
  if (operation != nullptr) pa_operation_unref(operation);
}

// The reason depends on whether the old default is still among the sinks. With "usb" the default
// and both "usb" and "hdmi" listed, a switch to "hdmi" reports a new device; if "usb" was removed
// before the name arrived, the same switch reports the old device as unavailable.
void SoundServerMonitor::onDefaultSink(const std::string& name) {
  if (!defaultSink) {
    defaultSink = name;
    return;
  }
  if (*defaultSink == name) return;
  bool oldStillThere = false;
  for (const auto& entry : sinks) oldStillThere = oldStillThere || entry.second.name == *defaultSink;
  defaultSink = name;
  reportDeviceChange(oldStillThere ? LinuxAudioPolicy::NEW_DEVICE_AVAILABLE : LinuxAudioPolicy::OLD_DEVICE_UNAVAILABLE);
}

void SoundServerMonitor::onSink(uint32_t index, const Sink& sink) {
  const auto previous = sinks.find(index);
  // An index that now carries another name is treated as a new sink, so that the ports of two
  // different sinks are not compared.
  const bool known = previous != sinks.end() && previous->second.name == sink.name;
  // A copy, because the next line overwrites the entry that previous points to.
  const Sink before = known ? previous->second : Sink();
  sinks[index] = sink;
  if (!known || !defaultSink || sink.name != *defaultSink) return;
  // Example: headphones were active and available, and now they are unavailable while the speaker
  // is active, so the old device is gone. When they return as available and active, the second
  // branch reports a new device. That branch also wants the port in the earlier description, since
  // availabilityOf answers unavailable for a missing port and one listed for the first time would
  // pass for plugged in.
  if (!before.activePort.empty() && availabilityOf(before, before.activePort) != PORT_UNAVAILABLE &&
      availabilityOf(sink, before.activePort) == PORT_UNAVAILABLE) {
    reportDeviceChange(LinuxAudioPolicy::OLD_DEVICE_UNAVAILABLE);
  } else if (!sink.activePort.empty() && availabilityOf(sink, sink.activePort) == PORT_AVAILABLE &&
             before.ports.count(sink.activePort) != 0 && availabilityOf(before, sink.activePort) == PORT_UNAVAILABLE) {
    reportDeviceChange(LinuxAudioPolicy::NEW_DEVICE_AVAILABLE);
  }
}

// Reports nothing itself: if the default sink went, the server's next default name leads to the
// report in onDefaultSink.
void SoundServerMonitor::onSinkRemoved(uint32_t index) { sinks.erase(index); }

// A stream first seen corked has played false and interrupts nothing; once uncorked it has played,
// and the next cork counts. Other programs' streams never enter the map.
void SoundServerMonitor::onStream(uint32_t index, bool own, bool corked) {
  if (!own) return;
  Stream& stream = streams[index];
  stream.corked = corked;
  // A stream that starts corked is the player's own doing until it plays.
  stream.played = stream.played || !corked;
  updateInterruption();
}

void SoundServerMonitor::onStreamRemoved(uint32_t index) {
  // Removing the last corked stream can end an interruption. Indexes of other programs' streams
  // are not in the map and change nothing.
  if (streams.erase(index) != 0) updateInterruption();
}

// Calls the policy only when the combined answer flips, so begin and end alternate. With two
// streams corked there is one begin, and the end waits until neither is corked or both are gone.
void SoundServerMonitor::updateInterruption() {
  bool corkedByOthers = false;
  for (const auto& entry : streams) corkedByOthers = corkedByOthers || (entry.second.played && entry.second.corked);
  if (corkedByOthers == interrupting) return;
  interrupting = corkedByOthers;
  if (!policy) return;
  if (interrupting) {
    policy->beginInterruption();
  } else {
    policy->endInterruption();
  }
}

void SoundServerMonitor::reportDeviceChange(int32_t reason) {
  if (onDefaultOutputChanged) onDefaultOutputChanged();
  if (policy) policy->changeOutputDevice(reason);
}

}  // namespace audio
}  // namespace tarvo
