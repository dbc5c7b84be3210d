/*
 * Keeps one event stream running by sending the same request again each time its transfer ends. A
 * scheduled task calls connect, the request's notifications lead to parse, and parse checks the
 * response once before it feeds the body to the parser. The end of a transfer, an error or a
 * timeout leads to reconnect, which schedules the next connect. readyState steers all of this:
 * once it is CLOSED, connect, parse and reconnect do nothing more, so each call to the listener
 * that may close the source is followed by a check or by no further work.
 */
#include "tarvo/net/EventSourceConnection.h"

#include "tarvo/Log.h"
#include "tarvo/net/LoadLimits.h"
#include "tarvo/net/URL.h"

namespace tarvo {
namespace net {

EventSourceConnection::EventSourceConnection(const util::SPScheduler& scheduler, const RequestMaker& makeRequest,
                                             EventSourceListener* listener, const std::string& url)
    : scheduler(scheduler), makeRequest(makeRequest), listener(listener), url(url) {}

// A connectTask of 0 means that nothing is scheduled.
EventSourceConnection::~EventSourceConnection() {
  if (connectTask != 0 && scheduler) scheduler->cancelFunctionCallAfterDelay(connectTask);
}

std::string EventSourceConnection::getOrigin() const {
  URL parts;
  parts.setURL(url);
  if (parts.getHost().empty()) return std::string();
  std::string origin = parts.getScheme() + "://" + parts.getHost();
  if (!parts.getPort().empty()) origin += ":" + parts.getPort();
  return origin;
}

void EventSourceConnection::start() { scheduleConnect(0); }

void EventSourceConnection::scheduleConnect(uint64_t delayMilliseconds) {
  if (!scheduler) return;
  // A weak reference, so a pending reconnection does not keep an abandoned connection alive; the
  // task does nothing when the connection is gone.
  const std::weak_ptr<EventSourceConnection> weak = getSPThis<EventSourceConnection>();
  connectTask = scheduler->scheduleFunctionCallAfterDelay(
      [weak] {
        if (const std::shared_ptr<EventSourceConnection> self = weak.lock()) {
          // The task has run, so its number is forgotten before connect; a later close would
          // otherwise cancel a call that is no longer pending.
          self->connectTask = 0;
          self->connect();
        }
      },
      delayMilliseconds);
}

void EventSourceConnection::connect() {
  if (readyState == CLOSED) return;
  // The request is made and given its listener once, then reused for later connections. Adding the
  // listener on each connect would repeat the registration.
  if (!request) {
    request = makeRequest ? makeRequest() : SPXMLHttpRequest();
    if (!request) return;
    request->addXMLHttpRequestListener(getSPThis<EventSourceConnection>());
    request->setWithCredentials(true);
  }
  readyState = CONNECTING;
  request->setRequestHeader("Cache-Control", "no-cache");
  request->setRequestHeader("Accept", "text/event-stream");
  if (!parser.getLastEventId().empty()) request->setRequestHeader("Last-Event-ID", parser.getLastEventId());
  request->open("GET", url, true, std::string(), std::string());
  request->send(SPData());
}

// The state changes first, so anything that calls back in during the teardown finds the source
// closed.
void EventSourceConnection::close() {
  readyState = CLOSED;
  if (connectTask != 0) {
    if (scheduler) scheduler->cancelFunctionCallAfterDelay(connectTask);
    connectTask = 0;
  }
  if (request) {
    // The local reference keeps the request alive through abort after the member is cleared. The
    // listeners go before the abort, so its notifications reach nobody. Removing them may also
    // release a reference to this connection, and the lines after it use the local alone.
    const SPXMLHttpRequest doomed = request;
    request.reset();
    doomed->removeAllXMLHttpRequestListeners();
    doomed->abort();
  }
}

// Runs on progress, on ready state changes and on load, so often twice for one chunk; the second
// call finds no new data and returns.
void EventSourceConnection::parse() {
  if (!request) return;
  if (readyState == CONNECTING) {
    if (request->getReadyState() < XMLHttpRequest::HEADERS_RECEIVED || request->getStatus() == 0) return;
    const int32_t status = request->getStatus();
    if (status != 200) {
      // The server refuses the stream (an error status, or 204 "no
      // content"): asking again would only repeat the refusal.
      VREK_LOG_ERROR_TAG("JS", "GET'%s': the server responded with status %d", url.c_str(), status);
      close();
      if (listener != nullptr) listener->onError();
      return;
    }
    // A part of the value is enough, so "text/event-stream; charset=utf-8" passes. On a mismatch
    // the state stays CONNECTING and the body is left unread.
    if (request->getResponseHeader("Content-Type").find("event-stream") == std::string::npos) return;
    readyState = OPEN;
    if (listener != nullptr) listener->onOpen();
    // onOpen may have closed the source.
    if (readyState != OPEN) return;
  }
  if (readyState != OPEN) return;
  // The request may be dropped by a listener call below.
  const SPXMLHttpRequest keep = request;
  const SPData chunk = keep->getResponseData(true);
  if (!chunk || chunk->getSize() == 0) return;
  const bool withinLimits = parser.feed(reinterpret_cast<const char*>(chunk->getData()), chunk->getSize(),
                                       [this](const EventStreamEvent& event) {
                                         // One chunk can complete several events. If the listener
                                         // closes the source on the first, the parser still goes
                                         // through the others, and this test keeps them from being
                                         // delivered.
                                         if (readyState != CLOSED && listener != nullptr) listener->onEvent(event);
                                       });
  if (withinLimits || readyState == CLOSED) return;
  // A server that sends a line without end would only send it again.
  VREK_LOG_ERROR_TAG("JS", "GET'%s': a line or an event of the stream is larger than %llu bytes", url.c_str(),
                     static_cast<unsigned long long>(LoadLimits::maxEventStreamLineBytes()));
  // Closed before the listener hears of it, so onError sees the final state, and the end of this
  // transfer cannot start a reconnection.
  close();
  if (listener != nullptr) listener->onError();
}

// The check matters after onLoad: for a 404, its parse may just have closed the source, and no new
// connection may follow. Otherwise the next connect comes after the parser's retry time, 3000
// milliseconds unless the stream set another.
void EventSourceConnection::reconnect() {
  if (readyState == CLOSED) return;
  readyState = CONNECTING;
  parser.endOfStream();
  // Scheduled first, so a close from the listener withdraws it.
  scheduleConnect(static_cast<uint64_t>(parser.getRetry()));
  if (listener != nullptr) listener->onError();
}

void EventSourceConnection::onLoadStart(const SPXMLHttpRequest&) {}

void EventSourceConnection::onProgress(const SPXMLHttpRequest&) { parse(); }

void EventSourceConnection::onAbort(const SPXMLHttpRequest&) {}

void EventSourceConnection::onError(const SPXMLHttpRequest&, const SPError& error) {
  VREK_LOG_ERROR_TAG("JS", "GET'%s': %s", url.c_str(), error ? error->getMessage().c_str() : "");
  reconnect();
}

void EventSourceConnection::onLoad(const SPXMLHttpRequest&) {
  // Whatever arrived with the end of the transfer is read first.
  parse();
  reconnect();
}

void EventSourceConnection::onTimeout(const SPXMLHttpRequest&, const SPError& error) {
  VREK_LOG_ERROR_TAG("JS", "GET'%s': %s", url.c_str(), error ? error->getMessage().c_str() : "");
  reconnect();
}

void EventSourceConnection::onLoadEnd(const SPXMLHttpRequest&) {}

void EventSourceConnection::onReadyStateChange(const SPXMLHttpRequest&) { parse(); }

}  // namespace net
}  // namespace tarvo
