// The framework's HTTP client: one request object per transfer, used by the
// page's XMLHttpRequest and EventSource objects, by remote script, page and
// font loading and by audio downloads.
//
// What a port owes: XMLHttpRequest::New, returning its platform request (a
// subclass of AbstractXMLHttpRequest), and the operations that base leaves
// open (abort, the response reads and the status). Every operation is called
// on the main thread, and every listener call is made there too, inside the
// OpenGL ES context. The event sequences are those of AbstractXMLHttpRequest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/Data.h"
#include "tarvo/Error.h"
#include "tarvo/StringEncoding.h"

namespace tarvo {
namespace net {

class XMLHttpRequest;
class XMLHttpRequestListener;
typedef std::shared_ptr<XMLHttpRequest> SPXMLHttpRequest;
typedef std::shared_ptr<XMLHttpRequestListener> SPXMLHttpRequestListener;

// Told of a request's progress, always on the main thread. onLoadEnd comes
// last after load, error, time-out or abort.
class XMLHttpRequestListener {
 public:
  virtual ~XMLHttpRequestListener() {}

  virtual void onLoadStart(const SPXMLHttpRequest& request) = 0;
  virtual void onProgress(const SPXMLHttpRequest& request) = 0;
  virtual void onAbort(const SPXMLHttpRequest& request) = 0;
  virtual void onError(const SPXMLHttpRequest& request, const SPError& error) = 0;
  // The transfer completed, whatever the HTTP status.
  virtual void onLoad(const SPXMLHttpRequest& request) = 0;
  virtual void onTimeout(const SPXMLHttpRequest& request, const SPError& error) = 0;
  virtual void onLoadEnd(const SPXMLHttpRequest& request) = 0;
  virtual void onReadyStateChange(const SPXMLHttpRequest& request) = 0;
};

class XMLHttpRequest {
 public:
  enum ReadyState : int32_t { UNSENT = 0, OPENED = 1, HEADERS_RECEIVED = 2, LOADING = 3, DONE = 4 };

  virtual ~XMLHttpRequest() {}

  // The class name under which the platform layer registers its request
  // class (a default-constructible AbstractXMLHttpRequest).
  static const char* const PLATFORM_CLASS_NAME;

  // A new request of the platform, created by class name; the first one
  // loads the module the module table names for it (Class::forName). Throws
  // IllegalStateException when no platform layer has registered or named its
  // request class, when its module cannot be loaded (the message says why),
  // or when the class registered is not a request.
  static SPXMLHttpRequest New();

  // Appends unless the same object is already listed.
  virtual void addXMLHttpRequestListener(const SPXMLHttpRequestListener& listener) = 0;
  // Removes it when listed; the others keep their order.
  virtual void removeXMLHttpRequestListener(const SPXMLHttpRequestListener& listener) = 0;
  virtual void removeAllXMLHttpRequestListeners() = 0;
  // A second call with the same name replaces the value.
  virtual void setRequestHeader(const std::string& name, const std::string& value) = 0;
  // Stores the arguments and starts over at ready state 1; a running
  // transfer is dropped without events.
  virtual void open(const std::string& method, const std::string& url, bool async, const std::string& user,
                    const std::string& password) = 0;
  // Starts the transfer; a null body sends none. Nothing happens when the
  // URL or the method is empty.
  virtual void send(const SPData& body) = 0;
  // Milliseconds; 0 means none.
  virtual void setTimeout(int32_t milliseconds) = 0;
  // Stops a queued or running transfer with the abort sequence; does nothing
  // when there is none.
  virtual void abort() = 0;
  virtual std::string getURL() const = 0;
  virtual std::string getMethod() const = 0;
  virtual bool isAsync() const = 0;
  // The kept body as UTF-8 text, decoded with the charset the response
  // declares (UTF-8 when it declares none, or one that is unknown); when that
  // fails, with StringUtils::dataToString. The encoding used is written
  // through encoding when it is not null. clearBuffer empties the kept body
  // afterwards.
  virtual std::string getResponseText(StringEncoding* encoding, bool clearBuffer) = 0;
  // A copy of the kept body; null when there is none.
  virtual SPData getResponseData(bool clearBuffer) = 0;
  // The value of a response header (names compared without regard to case);
  // empty when absent.
  virtual std::string getResponseHeader(const std::string& name) const = 0;
  // "name: value\n" for every response header.
  virtual std::string getAllResponseHeaders() const = 0;
  virtual int32_t getTimeout() const = 0;
  // 0 while there is no response; the HTTP status; 200 for a response that
  // is not HTTP (a local file).
  virtual int32_t getStatus() const = 0;
  // Empty while the status is 0, else statusCodeToString of it.
  virtual std::string getStatusText() const = 0;
  virtual int32_t getReadyState() const = 0;
  // The expected body length; -1 when the response gives none.
  virtual int64_t getTotalBytes() const = 0;
  virtual int64_t getLoadedBytes() const = 0;
  // The error of the last failure or time-out, as stored.
  virtual SPError getError() const = 0;
  // The stored error; else null for status 200; else an error whose code is
  // the status and whose message is "The server responded with status %d
  // (%s)". For callers that need the transfer to have succeeded.
  virtual SPError getResponseError() const = 0;
  virtual int32_t getCachePolicy() const = 0;
  virtual void setCachePolicy(int32_t policy) = 0;
  // Stored only; no transfer reads it.
  virtual void setBufferSize(int32_t size) = 0;
  virtual int32_t getBufferSize() const = 0;
  // An absolute path to which the body is written; empty for none. With
  // keepDataInMemory the body is also kept in memory.
  virtual void setOutputFile(const std::string& path, bool keepDataInMemory) = 0;
  virtual std::string getOutputFile() const = 0;
  // Stored only; no transfer reads it.
  virtual void setWithCredentials(bool withCredentials) = 0;
  // The most body bytes the transfer accepts (LoadLimits::UNLIMITED for no
  // limit); LoadLimits::maxResponseBytes() when the request is made. Past
  // it, or when the response announces more, the transfer fails with the
  // error sequence, status 0 and no body.
  virtual void setMaxResponseBytes(uint64_t bytes) = 0;
  virtual uint64_t getMaxResponseBytes() const = 0;
};

// The name of an HTTP status ("NOT_FOUND" for 404); "STATUS_CODE <code>" for
// a code without one.
std::string statusCodeToString(int32_t code);

}  // namespace net
}  // namespace tarvo
