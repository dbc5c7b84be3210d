/*
 * Keeps the state of a request and passes what the platform half reports on to the listeners. Data
 * comes in through open, the setters and the notify operations, and the getters read it back. An
 * asynchronous send puts the request into a registry that owns it, and notifyLoadEnd or
 * leaveInFlightRegistry takes it out again. Listeners may drop or resend the request from inside a
 * notification, so the delivery code holds its own reference while it runs.
 */
#include "tarvo/net/AbstractXMLHttpRequest.h"

#include <map>

#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace net {

namespace {

// The in-flight registry: it keeps each asynchronous request alive until
// its send ends, whatever still holds it. Never destroyed, so that a request
// still in it at exit is not destroyed during static destruction, after the
// platform's transfer machinery may be gone.
std::map<const AbstractXMLHttpRequest*, SPAbstractXMLHttpRequest>& inFlight() {
  // Keyed by the plain address, so a request finds its own entry from this, while the mapped
  // shared pointer does the owning.
  static auto* registry = new std::map<const AbstractXMLHttpRequest*, SPAbstractXMLHttpRequest>();
  return *registry;
}

}  // namespace

void AbstractXMLHttpRequest::addXMLHttpRequestListener(const SPXMLHttpRequestListener& listener) {
  listeners.add(listener);
}

void AbstractXMLHttpRequest::removeXMLHttpRequestListener(const SPXMLHttpRequestListener& listener) {
  listeners.remove(listener);
}

void AbstractXMLHttpRequest::removeAllXMLHttpRequestListeners() { listeners.clear(); }

// A second call with the same name replaces the value. Names are compared byte for byte, so
// "Accept" and "accept" are two entries. open leaves the headers alone, so they may be set before
// it and stay for the next open of the same request.
void AbstractXMLHttpRequest::setRequestHeader(const std::string& name, const std::string& value) {
  requestHeaders[name] = value;
}

void AbstractXMLHttpRequest::open(const std::string& method, const std::string& url, bool async,
                                  const std::string& user, const std::string& password) {
  this->method = method;
  this->url = url;
  this->async = async;
  this->user = user;
  this->password = password;
  error.reset();
  totalBytes = 0;
  loadedBytes = 0;
}

// The count goes up for synchronous sends too, since notifyLoadEnd compares it to detect a resend.
// Sending again while registered overwrites the entry under the same key, so a request has at most
// one.
void AbstractXMLHttpRequest::send(const SPData&) {
  ++sends;
  if (async) inFlight()[this] = getSPThis<AbstractXMLHttpRequest>();
}

void AbstractXMLHttpRequest::setTimeout(int32_t milliseconds) { timeout = milliseconds; }
std::string AbstractXMLHttpRequest::getURL() const { return url; }
std::string AbstractXMLHttpRequest::getMethod() const { return method; }
bool AbstractXMLHttpRequest::isAsync() const { return async; }
int32_t AbstractXMLHttpRequest::getTimeout() const { return timeout; }

// Status 0 stands for no status yet and gives an empty text instead of a lookup.
std::string AbstractXMLHttpRequest::getStatusText() const {
  const int32_t status = getStatus();
  return status == 0 ? std::string() : statusCodeToString(status);
}

int32_t AbstractXMLHttpRequest::getReadyState() const { return readyState; }
int64_t AbstractXMLHttpRequest::getTotalBytes() const { return totalBytes; }
int64_t AbstractXMLHttpRequest::getLoadedBytes() const { return loadedBytes; }
SPError AbstractXMLHttpRequest::getError() const { return error; }

// A stored transfer error wins over the HTTP status. Without one, 200 alone gives null: a 404
// gives an Error with code 404, and so does any other status with its own code, 204 included.
// Asked before a status is there, it answers an Error with code 0.
SPError AbstractXMLHttpRequest::getResponseError() const {
  if (error) return error;
  const int32_t status = getStatus();
  if (status == 200) return SPError();
  return Error::New(util::StringUtils::format("The server responded with status %d (%s)", status,
                                              statusCodeToString(status).c_str()),
                    status);
}

int32_t AbstractXMLHttpRequest::getCachePolicy() const { return cachePolicy; }
void AbstractXMLHttpRequest::setCachePolicy(int32_t policy) { cachePolicy = policy; }
void AbstractXMLHttpRequest::setBufferSize(int32_t size) { bufferSize = size; }
int32_t AbstractXMLHttpRequest::getBufferSize() const { return bufferSize; }

void AbstractXMLHttpRequest::setOutputFile(const std::string& path, bool keep) {
  outputFile = path;
  keepDataInMemory = keep;
}

std::string AbstractXMLHttpRequest::getOutputFile() const { return outputFile; }
void AbstractXMLHttpRequest::setWithCredentials(bool value) { withCredentials = value; }

// Parameters comes from the listener method's signature and Arguments from the call, so the two
// may differ in constness or reference kind.
template <class... Parameters, class... Arguments>
void AbstractXMLHttpRequest::notify(void (XMLHttpRequestListener::*operation)(const SPXMLHttpRequest&,
                                                                              Parameters...),
                                    Arguments&&... arguments) {
  // Holds the request for the length of the delivery, also when a listener
  // drops the last other reference.
  const SPXMLHttpRequest self = getSPThis<XMLHttpRequest>();
  // The arguments go on as lvalues, not forwarded: several listeners receive them, and a move for
  // the first would leave the next ones an emptied value.
  listeners.notify(operation, self, arguments...);
}

void AbstractXMLHttpRequest::notifyLoadStart() { notify(&XMLHttpRequestListener::onLoadStart); }
void AbstractXMLHttpRequest::notifyProgress() { notify(&XMLHttpRequestListener::onProgress); }
void AbstractXMLHttpRequest::notifyAbort() { notify(&XMLHttpRequestListener::onAbort); }

// The error is stored before the delivery, so a listener that calls getError or getResponseError
// from onError already finds it.
void AbstractXMLHttpRequest::notifyError(const SPError& value) {
  error = value;
  notify(&XMLHttpRequestListener::onError, value);
}

void AbstractXMLHttpRequest::notifyLoad() { notify(&XMLHttpRequestListener::onLoad); }

void AbstractXMLHttpRequest::notifyTimeout(const SPError& value) {
  error = value;
  notify(&XMLHttpRequestListener::onTimeout, value);
}

// The local reference outlives the one inside notify, which ends when notify returns. Without it,
// erasing the registry entry could destroy the request while this method still runs. For example,
// sends is 1 before the delivery; a listener that sends again makes it 2, and the entry stays.
void AbstractXMLHttpRequest::notifyLoadEnd() {
  const SPAbstractXMLHttpRequest self = getSPThis<AbstractXMLHttpRequest>();
  const uint64_t sendsBefore = sends;
  notify(&XMLHttpRequestListener::onLoadEnd);
  // A listener that sent the request again has put it back for its new
  // transfer, which must stay registered.
  if (sends == sendsBefore) inFlight().erase(this);
}

void AbstractXMLHttpRequest::notifyReadyStateChange() { notify(&XMLHttpRequestListener::onReadyStateChange); }

// The pointer serves as a key and is not dereferenced, so the question may be asked about a
// request that is already gone.
bool AbstractXMLHttpRequest::isInFlight(const AbstractXMLHttpRequest* request) {
  return inFlight().count(request) != 0;
}

size_t AbstractXMLHttpRequest::inFlightCount() { return inFlight().size(); }

// Answers null when the request is not registered, as for a synchronous one. The reference is
// copied out before the erase, because the entry may hold the last one and its removal would then
// destroy the request inside its own method.
SPAbstractXMLHttpRequest AbstractXMLHttpRequest::leaveInFlightRegistry() {
  auto found = inFlight().find(this);
  if (found == inFlight().end()) return SPAbstractXMLHttpRequest();
  const SPAbstractXMLHttpRequest held = found->second;
  inFlight().erase(found);
  return held;
}

}  // namespace net
}  // namespace tarvo
