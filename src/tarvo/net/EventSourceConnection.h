// The connection of one page EventSource: a long-running GET of a
// "text/event-stream" over the framework's HTTP request, read as it arrives
// by an EventStreamParser, and reconnected after the stream's retry time
// when it ends or fails.
//
// Ready states: 0 connecting, 1 open (the response is status 200 with an
// event-stream content type), 2 closed. A response of any other status
// closes the source and reports an error: it never reconnects. A response
// of status 200 with another content type is not read; when it ends, the
// source reconnects. Every connection sends "Cache-Control: no-cache",
// "Accept: text/event-stream" and, once the stream gave an id,
// "Last-Event-ID". What a dropped stream left unfinished is discarded. A
// line or an event's data longer than the parser's limit closes the source
// and reports an error; it never reconnects. The response body is bounded
// by the bytes kept unread (each chunk is read and released as it arrives),
// so a stream may run for ever.
//
// The connection holds its request and the request holds the connection as
// its listener until close breaks the pair; scheduled connections refer to
// the connection without owning it. Main thread only; the listener may call
// close from any of its calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tarvo/Object.h"
#include "tarvo/net/EventStreamParser.h"
#include "tarvo/net/XMLHttpRequest.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace net {

class EventSourceListener {
 public:
  virtual ~EventSourceListener() {}

  virtual void onOpen() = 0;
  virtual void onEvent(const EventStreamEvent& event) = 0;
  // Before each reconnection, and when a response closes the source.
  virtual void onError() = 0;
};

class EventSourceConnection : public Object, public XMLHttpRequestListener {
 public:
  enum ReadyState : int32_t { CONNECTING = 0, OPEN = 1, CLOSED = 2 };
  // Makes the request of the first connection (XMLHttpRequest::New for the
  // platform's own).
  typedef std::function<SPXMLHttpRequest()> RequestMaker;

  // listener is not owned; it must outlive the connection or close it
  // first.
  EventSourceConnection(const util::SPScheduler& scheduler, const RequestMaker& makeRequest,
                        EventSourceListener* listener, const std::string& url);
  ~EventSourceConnection() override;

  EventSourceConnection(const EventSourceConnection&) = delete;
  EventSourceConnection& operator=(const EventSourceConnection&) = delete;

  // Schedules the first connection on a later turn of the main loop. The
  // connection must be owned by a shared pointer.
  void start();
  // Closed for good: a pending reconnection is withdrawn and the request is
  // aborted without events.
  void close();

  int32_t getReadyState() const { return readyState; }
  const std::string& getURL() const { return url; }
  // The scheme, host and port of the URL ("scheme://host[:port]").
  std::string getOrigin() const;
  int32_t getRetry() const { return parser.getRetry(); }
  const std::string& getLastEventId() const { return parser.getLastEventId(); }

  void onLoadStart(const SPXMLHttpRequest& request) override;
  void onProgress(const SPXMLHttpRequest& request) override;
  void onAbort(const SPXMLHttpRequest& request) override;
  void onError(const SPXMLHttpRequest& request, const SPError& error) override;
  void onLoad(const SPXMLHttpRequest& request) override;
  void onTimeout(const SPXMLHttpRequest& request, const SPError& error) override;
  void onLoadEnd(const SPXMLHttpRequest& request) override;
  void onReadyStateChange(const SPXMLHttpRequest& request) override;

 private:
  void scheduleConnect(uint64_t delayMilliseconds);
  void connect();
  void parse();
  void reconnect();

  const util::SPScheduler scheduler;
  const RequestMaker makeRequest;
  EventSourceListener* listener;
  const std::string url;
  SPXMLHttpRequest request;
  int32_t readyState = CONNECTING;
  EventStreamParser parser;
  uint64_t connectTask = 0;
};

typedef std::shared_ptr<EventSourceConnection> SPEventSourceConnection;

}  // namespace net
}  // namespace tarvo
