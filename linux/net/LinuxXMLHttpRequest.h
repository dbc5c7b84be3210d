// The Linux half of the framework HTTP request, over libcurl.
//
// LinuxXMLHttpRequest keeps the portable state in its base and hands every
// transfer to its connection, which builds the libcurl request, runs it
// synchronously (the easy interface; the calling thread blocks) or through
// LinuxXHRQueue on the GLib main loop (CurlMultiDriver), keeps the body in
// memory or writes it to the output file, and drives the ready states and
// notifications of AbstractXMLHttpRequest. Notifications run inside the
// OpenGL ES context (runInGLContext).
//
// The transfer:
// - A URL that isValidURL accepts is sent as it is; any other text is a
//   local path, read through a file URL (relative paths from the working
//   folder).
// - HTTP requests carry the method unchanged, the request headers in name
//   order ("User-Agent" and "Accept" preset by the constructor; a header
//   whose name or value holds a line break or a NUL is not sent), and
//   "Content-Type: text/plain;charset=UTF-8" unless a content-type header
//   is set in any letter case. A time-out bounds the whole transfer; without
//   one, a transfer that receives nothing for 60 seconds fails.
// - TLS certificates and host names are always verified. Redirects are
//   followed to http and https only, at most 20. A user name and password
//   are sent only for HTTP authentication; when the server still refuses
//   them, the transfer ends with onAbort and onLoadEnd.
// - The output file: the body goes to a temporary file beside it (its
//   folders made as needed), renamed to the output file when the transfer
//   completes. A file that cannot be made or written fails the transfer with
//   the error "Cant write file" (code 0); the partial file is removed on
//   every failure, time-out and abort.
// - The body is bounded by the request's getMaxResponseBytes: a response
//   that announces more fails once its headers are in, one that sends more
//   fails when it does (the error "The response is larger than <n> bytes",
//   code 0; status 0, no body). The body buffer grows with what arrives; an
//   announced length reserves at most LoadLimits::RESERVE_FROM_HEADER.
// - A response a browser refuses is a network error: differing
//   Content-Length values (the error "The response has conflicting
//   Content-Length headers"), and a body in a content coding (gzip,
//   deflate, br, zstd; all are asked for) that does not decode. Bodies are
//   handed on decoded.
// - Errors carry libcurl's code and description; an asynchronous time-out
//   with a time-out set is the error "Timeout (%.2f seconds)" (code 0).
// - The cache policy is stored; every transfer is loaded from the network.
//
// Main thread only.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "linux/net/CurlMultiDriver.h"
#include "tarvo/net/AbstractXMLHttpRequest.h"
#include "tarvo/net/LoadLimits.h"

namespace tarvo {
namespace net {

class LinuxXMLHttpRequest;

// The transfer machinery of one request; created and owned by it.
class LinuxXMLHttpRequestConnection : public CurlTransfer {
 public:
  explicit LinuxXMLHttpRequestConnection(LinuxXMLHttpRequest* request);
  ~LinuxXMLHttpRequestConnection() override;

  LinuxXMLHttpRequestConnection(const LinuxXMLHttpRequestConnection&) = delete;
  LinuxXMLHttpRequestConnection& operator=(const LinuxXMLHttpRequestConnection&) = delete;

  void open();
  void send(const SPData& body);
  void abort();
  // Started by the queue: on the next turn of the main loop, load start,
  // then the transfer.
  void runAsync();
  // The turn after runAsync: load start, then the transfer.
  void startTransfer();
  // The request goes away: the transfer stops without events.
  void onNativeDestroyed();

  std::string getResponseText(StringEncoding* encoding, bool clearBuffer);
  SPData getResponseData(bool clearBuffer);
  std::string getResponseHeader(const std::string& name) const;
  std::string getAllResponseHeaders() const;
  int32_t getStatus() const;

  void deliverPending() override;
  void transferDone(CURLcode result) override;

  // libcurl callbacks.
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);

 private:
  enum class Phase { IDLE, QUEUED, STARTING, RUNNING };

  struct Response {
    bool received = false;
    bool http = false;
    int32_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
  };

  // Prepares the easy handle for the current URL, method, headers and body;
  // false (nothing to send) when the URL or the method is empty.
  bool prepare(const SPData& body);
  // Stops whatever runs or waits, without events; the temporary output file
  // is removed.
  void dropTransfer();
  void releaseHandle();
  void clearResponseData();
  // A transfer that failed, after the headers or not, leaves no response: a
  // status of 0, no headers and no body, so a truncated body is never
  // taken for a whole one.
  void forgetResponse();
  // Whether the header block gathered last is the response that the
  // transfer delivers (not a redirect or an authentication round that
  // libcurl answers itself).
  bool lastBlockIsFinal() const;
  // The failed transfer's error text: the refusal, else libcurl's.
  std::string errorDescription(CURLcode result) const;
  // The response step; false when the transfer ended in it.
  bool deliverResponse();
  // Writes a chunk; false when the output file could not take it.
  bool writeChunk(const std::string& chunk);
  bool openOutputFile();
  // Closes the output file: with keep, renames the temporary file to the
  // output file; otherwise, or when that fails, removes it. False when a
  // kept file could not be completed.
  bool closeOutputFile(bool keep);
  void failCantWriteFile();
  // Whether more than the limit arrived or was announced (the length of the
  // response libcurl delivers now).
  bool exceedsLimit(uint64_t bytes) const { return limit != LoadLimits::UNLIMITED && bytes > limit; }
  bool announcedTooMuch() const;
  // The transfer stops: readyState 4, onReadyStateChange, onError,
  // onLoadEnd, with status 0 and no body.
  void failTooLarge();
  SPError tooLargeError() const;
  void finishInQueue();
  std::string responseCharset() const;

  LinuxXMLHttpRequest* request;
  Phase phase = Phase::IDLE;
  // Counts transfers, so that a delivery notices that a listener ended or
  // replaced the transfer it belongs to.
  uint64_t generation = 0;
  unsigned int startSource = 0;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string requestBody;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // Why this transfer's response was refused (a response that a browser
  // takes as a network error), when it was; it is the transfer's error.
  std::string refusal;

  Response response;
  // The header block being gathered: its status and lines.
  int32_t blockStatus = 0;
  bool blockComplete = false;
  int authenticationRounds = 0;
  std::vector<std::pair<std::string, std::string>> blockHeaders;
  std::string incoming;

  bool hasBody = false;
  std::string body;
  // The most body bytes kept (in memory or in the output file), and the
  // bytes kept so far; bytes the owner took with clearBuffer no longer count.
  uint64_t limit = LoadLimits::UNLIMITED;
  uint64_t keptBytes = 0;
  bool tooLarge = false;

  int outputFd = -1;
  std::string outputTemporaryPath;
};

class LinuxXMLHttpRequest : public AbstractXMLHttpRequest {
 public:
  // Registered as XMLHttpRequest::PLATFORM_CLASS_NAME.
  static SPClass classObject;

  // "MirethJS/<version>": the product token of the user agent.
  static const char* const PRODUCT_TOKEN;

  LinuxXMLHttpRequest();
  ~LinuxXMLHttpRequest() override;

  // The preset "User-Agent" value.
  static std::string userAgent();

  // Percent-escapes a URL that contains "://" (WebUtils::addPercentEscapes);
  // other text is kept as a local path.
  void open(const std::string& method, const std::string& url, bool async, const std::string& user,
            const std::string& password) override;
  void send(const SPData& body) override;
  void abort() override;
  std::string getResponseText(StringEncoding* encoding, bool clearBuffer) override;
  SPData getResponseData(bool clearBuffer) override;
  std::string getResponseHeader(const std::string& name) const override;
  std::string getAllResponseHeaders() const override;
  int32_t getStatus() const override;

 private:
  friend class LinuxXMLHttpRequestConnection;
  std::unique_ptr<LinuxXMLHttpRequestConnection> connection;
};

}  // namespace net
}  // namespace tarvo
