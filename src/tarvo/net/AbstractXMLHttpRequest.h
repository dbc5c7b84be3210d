// The portable half of every platform request: its state, its listeners and
// their notification. The platform half transfers, writes readyState and
// reports through the notify operations.
//
// Sequences every platform half produces (each step's notifications in this
// order):
// - open: readyState 1, onReadyStateChange.
// - asynchronous send, when the transfer starts on a later turn of the main
//   loop (it may first wait in the platform's queue): readyState 3,
//   onLoadStart.
// - response headers: readyState 2, totalBytes (-1 when unknown),
//   loadedBytes 0, onReadyStateChange.
// - each chunk of the body: readyState 3, loadedBytes grows, onProgress,
//   onReadyStateChange.
// - completion, whatever the HTTP status: readyState 4, onReadyStateChange,
//   onLoad, onLoadEnd.
// - failure: readyState 4, onReadyStateChange, onTimeout or onError,
//   onLoadEnd.
// - abort of a queued or running transfer: readyState 4,
//   onReadyStateChange, onAbort, onLoadEnd.
//
// Lifetime: always held by a shared pointer (listeners receive the request
// through getSPThis). An asynchronous request is kept in a process-wide
// in-flight registry from send until its onLoadEnd has been delivered, so a
// caller may drop its last reference to a running request.
//
// Main thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tarvo/ListenerList.h"
#include "tarvo/Object.h"
#include "tarvo/net/LoadLimits.h"
#include "tarvo/net/XMLHttpRequest.h"

namespace tarvo {
namespace net {

class AbstractXMLHttpRequest;
typedef std::shared_ptr<AbstractXMLHttpRequest> SPAbstractXMLHttpRequest;

class AbstractXMLHttpRequest : public Object, public XMLHttpRequest {
 public:
  static const int32_t DEFAULT_BUFFER_SIZE = 20480;

  AbstractXMLHttpRequest() = default;
  ~AbstractXMLHttpRequest() override = default;

  AbstractXMLHttpRequest(const AbstractXMLHttpRequest&) = delete;
  AbstractXMLHttpRequest& operator=(const AbstractXMLHttpRequest&) = delete;

  void addXMLHttpRequestListener(const SPXMLHttpRequestListener& listener) override;
  void removeXMLHttpRequestListener(const SPXMLHttpRequestListener& listener) override;
  void removeAllXMLHttpRequestListeners() override;
  void setRequestHeader(const std::string& name, const std::string& value) override;
  // Stores the five values, clears the error and the byte counts. Platform
  // overrides call it first.
  void open(const std::string& method, const std::string& url, bool async, const std::string& user,
            const std::string& password) override;
  // An asynchronous request enters the in-flight registry. Platform
  // overrides call it first.
  void send(const SPData& body) override;
  void setTimeout(int32_t milliseconds) override;
  std::string getURL() const override;
  std::string getMethod() const override;
  bool isAsync() const override;
  int32_t getTimeout() const override;
  std::string getStatusText() const override;
  int32_t getReadyState() const override;
  int64_t getTotalBytes() const override;
  int64_t getLoadedBytes() const override;
  SPError getError() const override;
  SPError getResponseError() const override;
  int32_t getCachePolicy() const override;
  void setCachePolicy(int32_t policy) override;
  void setBufferSize(int32_t size) override;
  int32_t getBufferSize() const override;
  void setOutputFile(const std::string& path, bool keepDataInMemory) override;
  std::string getOutputFile() const override;
  void setWithCredentials(bool value) override;
  void setMaxResponseBytes(uint64_t bytes) override { maxResponseBytes = bytes; }
  uint64_t getMaxResponseBytes() const override { return maxResponseBytes; }

  const std::string& getUser() const { return user; }
  const std::string& getPassword() const { return password; }
  bool getKeepDataInMemory() const { return keepDataInMemory; }
  bool getWithCredentials() const { return withCredentials; }
  // Ordered by byte-wise comparison of the names.
  const std::map<std::string, std::string>& getRequestHeaders() const { return requestHeaders; }

  // Reports of the platform half. Each tells every listener listed when it
  // starts; notifyError and notifyTimeout first store the error.
  // notifyLoadEnd then takes an asynchronous request out of the in-flight
  // registry.
  void notifyLoadStart();
  void notifyProgress();
  void notifyAbort();
  void notifyError(const SPError& error);
  void notifyLoad();
  void notifyTimeout(const SPError& error);
  void notifyLoadEnd();
  void notifyReadyStateChange();

  void setTotalBytes(int64_t bytes) { totalBytes = bytes; }
  void setLoadedBytes(int64_t bytes) { loadedBytes = bytes; }
  void addLoadedBytes(int64_t bytes) { loadedBytes += bytes; }
  void setReadyState(int32_t state) { readyState = state; }

  // Whether the request is in the in-flight registry (for tests and the
  // platform half).
  static bool isInFlight(const AbstractXMLHttpRequest* request);
  static size_t inFlightCount();

 protected:
  // Takes the request out of the in-flight registry, for a platform half
  // that drops a transfer without delivering onLoadEnd (open again). Answers
  // the reference the registry held: the caller keeps it until it no longer
  // touches the request.
  SPAbstractXMLHttpRequest leaveInFlightRegistry();

 private:
  template <class... Parameters, class... Arguments>
  void notify(void (XMLHttpRequestListener::*operation)(const SPXMLHttpRequest&, Parameters...),
              Arguments&&... arguments);

  ListenerList<XMLHttpRequestListener> listeners;
  std::string url;
  std::string method;
  bool async = true;
  std::string user;
  std::string password;
  std::map<std::string, std::string> requestHeaders;
  int32_t timeout = 0;
  int64_t totalBytes = 0;
  int64_t loadedBytes = 0;
  SPError error;
  int32_t cachePolicy = 0;
  std::string outputFile;
  int32_t bufferSize = DEFAULT_BUFFER_SIZE;
  int32_t readyState = UNSENT;
  uint64_t maxResponseBytes = LoadLimits::maxResponseBytes();
  bool withCredentials = false;
  bool keepDataInMemory = false;
  // Counts sends, so that onLoadEnd can tell whether a listener sent again.
  uint64_t sends = 0;
};

}  // namespace net
}  // namespace tarvo
