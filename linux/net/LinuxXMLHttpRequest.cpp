/*
 * Carries out a page's XMLHttpRequest with libcurl, for network URLs as well as local paths. The
 * request object keeps the settings and the listeners and passes the work to its connection, which
 * builds an easy handle in prepare and then either performs it in place or sends it through
 * LinuxXHRQueue and CurlMultiDriver. The libcurl callbacks only collect into blockHeaders and
 * incoming; deliverPending and transferDone turn that into response, body and events. As a
 * listener may abort or reopen the request during an event, the code compares generation with a
 * copy taken earlier before it goes on. Every way out of an asynchronous transfer must give its
 * place back to the queue.
 */
#include "linux/net/LinuxXMLHttpRequest.h"

#include <fcntl.h>
#include <glib.h>
#include <strings.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux/framework/PlatformAccess.h"
#include "linux/net/LinuxXHRQueue.h"
#include "tarvo/Class.h"
#include "tarvo/Log.h"
#include "tarvo/net/URL.h"
#include "tarvo/net/WebUtils.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace net {

namespace {

const char* const DEFAULT_CONTENT_TYPE = "text/plain;charset=UTF-8";
const char* const ACCEPT = "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
const char* const CANT_WRITE_FILE = "Cant write file";
// Without a time-out, a transfer that receives nothing for this long fails.
const long IDLE_LIMIT_SECONDS = 60;
const long MAX_REDIRECTS = 20;
// Initial capacity of a kept body whose length the response does not give.
const size_t DEFAULT_BODY_CAPACITY = 10240;

// Callers capture locals by reference and look at generation right after the call, so the block
// must have run by the time this returns.
void inContext(const std::function<void()>& block) { framework::runInGLContext(block); }

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Whether the header lines give Content-Length values that differ. Each
// header may list several, separated by commas; a browser takes differing
// values as a network error, and the same value repeated as that value.
bool conflictingLengths(const std::vector<std::pair<std::string, std::string>>& headers) {
  // Shared by all Content-Length headers, not reset for each: "5, 5" or two headers of 5 agree,
  // while "5, 6" or a 5 and a later 6 conflict. Values are compared as text, so "5" and "05"
  // differ.
  std::string first;
  for (const auto& header : headers) {
    if (!equalsIgnoringCase(header.first, "Content-Length")) continue;
    size_t start = 0;
    // With "<=" an empty item after a last comma is looked at too; start then equals the size, and
    // the step past the end stops the loop.
    while (start <= header.second.size()) {
      size_t end = header.second.find(',', start);
      if (end == std::string::npos) end = header.second.size();
      std::string value = header.second.substr(start, end - start);
      const size_t from = value.find_first_not_of(" \t");
      const size_t to = value.find_last_not_of(" \t");
      value = from == std::string::npos ? std::string() : value.substr(from, to - from + 1);
      if (first.empty()) {
        first = value;
      } else if (value != first) {
        return true;
      }
      start = end + 1;
    }
  }
  return false;
}

// The explicit length 3 keeps the NUL in the set; built from the bare literal, the string would
// end before it.
bool hasLineBreakOrNul(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// An absolute path as a file URL, with every byte outside the unreserved
// characters and "/" percent-escaped.
std::string fileURLForPath(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    // getcwd allocates the buffer itself here, hence the free. If it fails, the path is taken from
    // the root.
    char* cwd = getcwd(nullptr, 0);
    absolute = std::string(cwd ? cwd : "") + "/" + absolute;
    free(cwd);
  }
  std::string url = "file://";
  for (unsigned char c : absolute) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += util::StringUtils::format("%%%02X", c);
    }
  }
  return url;
}

// The StringEncoding of a character-set name; PROPRIETARY_STRING_ENCODING
// for one without a number.
StringEncoding encodingForCharset(const std::string& charset) {
  struct Entry {
    const char* name;
    StringEncoding encoding;
  };
  static const Entry entries[] = {
      {"utf-8", UTF8_STRING_ENCODING},           {"utf8", UTF8_STRING_ENCODING},
      {"us-ascii", ASCII_STRING_ENCODING},       {"ascii", ASCII_STRING_ENCODING},
      {"iso-8859-1", ISO_LATIN1_STRING_ENCODING}, {"latin1", ISO_LATIN1_STRING_ENCODING},
      {"iso-8859-2", ISO_LATIN2_STRING_ENCODING}, {"windows-1250", WINDOWS_CP1250_STRING_ENCODING},
      {"windows-1251", WINDOWS_CP1251_STRING_ENCODING}, {"windows-1252", WINDOWS_CP1252_STRING_ENCODING},
      {"windows-1253", WINDOWS_CP1253_STRING_ENCODING}, {"windows-1254", WINDOWS_CP1254_STRING_ENCODING},
      {"shift_jis", SHIFT_JIS_STRING_ENCODING},  {"euc-jp", JAPANESE_EUC_STRING_ENCODING},
      {"iso-2022-jp", ISO2022JP_STRING_ENCODING}, {"macintosh", MAC_OS_ROMAN_STRING_ENCODING},
      {"utf-16", UNICODE_STRING_ENCODING},       {"utf-16be", UTF16_BIG_ENDIAN_STRING_ENCODING},
      {"utf-16le", UTF16_LITTLE_ENDIAN_STRING_ENCODING}, {"utf-32", UTF32_STRING_ENCODING},
      {"utf-32be", UTF32_BIG_ENDIAN_STRING_ENCODING}, {"utf-32le", UTF32_LITTLE_ENDIAN_STRING_ENCODING},
  };
  for (const Entry& entry : entries) {
    if (equalsIgnoringCase(charset, entry.name)) return entry.encoding;
  }
  return PROPRIETARY_STRING_ENCODING;
}

using Conversion = util::StringUtils::Utf8Conversion;

// The whole input converted from charset to UTF-8.
Conversion convertToUtf8(const std::string& charset, const std::string& input, std::string& output) {
  return util::StringUtils::convertToUtf8(charset.c_str(), reinterpret_cast<const uint8_t*>(input.data()),
                                          input.size(), output);
}

std::string trimmed(const std::string& text) { return util::StringUtils::trim(text); }

// Runs once from the main loop. The source goes away with G_SOURCE_REMOVE, which is why
// startTransfer forgets its id first.
gboolean onStart(gpointer self) {
  static_cast<LinuxXMLHttpRequestConnection*>(self)->startTransfer();
  return G_SOURCE_REMOVE;
}

// Writes all of data to fd; false on a write error.
bool writeAll(int fd, const std::string& data) {
  size_t written = 0;
  while (written < data.size()) {
    // write may take only part of the data, so the loop goes on from what was accepted; a call
    // interrupted by a signal is simply made again.
    const ssize_t result = ::write(fd, data.data() + written, data.size() - written);
    if (result < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<size_t>(result);
  }
  return true;
}

}  // namespace

// --- LinuxXMLHttpRequest ---

const char* const LinuxXMLHttpRequest::PRODUCT_TOKEN = "MirethJS/2.0.2";

std::string LinuxXMLHttpRequest::userAgent() {
  struct utsname name;
  std::string release = "unknown";
  std::string machine = "unknown";
  if (uname(&name) == 0) {
    release = name.release;
    machine = name.machine;
  }
  // Only the release is changed, so 6.1.0 appears as 6_1_0; the machine name stays as uname gives
  // it.
  std::replace(release.begin(), release.end(), '.', '_');
  return "Mozilla/5.0 (X11; Linux " + machine + "; Linux " + release +
         ") AppleWebKit/537.51.1 (KHTML, like Gecko) " + PRODUCT_TOKEN;
}

LinuxXMLHttpRequest::LinuxXMLHttpRequest() : connection(new LinuxXMLHttpRequestConnection(this)) {
  setRequestHeader("User-Agent", userAgent());
  setRequestHeader("Accept", ACCEPT);
}

// The connection is cut off from the request before it is released, so nothing it does later can
// reach a request that is being destroyed. Its own destructor then finds nothing left to drop.
LinuxXMLHttpRequest::~LinuxXMLHttpRequest() {
  connection->onNativeDestroyed();
  connection.reset();
}

void LinuxXMLHttpRequest::open(const std::string& method, const std::string& url, bool async,
                               const std::string& user, const std::string& password) {
  // A transfer still running is dropped, and with it the registry's hold.
  const SPAbstractXMLHttpRequest held = leaveInFlightRegistry();
  // Only an address with a scheme is escaped here. A plain path is escaped later by
  // fileURLForPath, and doing both would turn a space into %20 and then into %2520.
  const std::string escaped =
      url.find("://") != std::string::npos ? util::WebUtils::addPercentEscapes(url) : url;
  // The base class takes the new settings first, because connection->open notifies listeners, who
  // may already read them.
  AbstractXMLHttpRequest::open(method, escaped, async, user, password);
  connection->open();
}

void LinuxXMLHttpRequest::send(const SPData& body) {
  // Nothing happens without a URL or a method: no transfer, no event, and
  // no registry entry that no onLoadEnd would ever clear.
  if (getURL().empty() || getMethod().empty()) return;
  AbstractXMLHttpRequest::send(body);
  connection->send(body);
}

void LinuxXMLHttpRequest::abort() { connection->abort(); }

std::string LinuxXMLHttpRequest::getResponseText(StringEncoding* encoding, bool clearBuffer) {
  return connection->getResponseText(encoding, clearBuffer);
}

SPData LinuxXMLHttpRequest::getResponseData(bool clearBuffer) { return connection->getResponseData(clearBuffer); }

std::string LinuxXMLHttpRequest::getResponseHeader(const std::string& name) const {
  return connection->getResponseHeader(name);
}

std::string LinuxXMLHttpRequest::getAllResponseHeaders() const { return connection->getAllResponseHeaders(); }

int32_t LinuxXMLHttpRequest::getStatus() const { return connection->getStatus(); }

// What XMLHttpRequest::New creates in this platform.
SPClass LinuxXMLHttpRequest::classObject =
    InstantiableClassT<LinuxXMLHttpRequest>::getInstance(XMLHttpRequest::PLATFORM_CLASS_NAME);

// --- LinuxXMLHttpRequestConnection ---

LinuxXMLHttpRequestConnection::LinuxXMLHttpRequestConnection(LinuxXMLHttpRequest* request) : request(request) {}

LinuxXMLHttpRequestConnection::~LinuxXMLHttpRequestConnection() { dropTransfer(); }

// Drops the transfer while request is still set, then clears it. startTransfer, deliverPending and
// transferDone test for null and do nothing from then on.
void LinuxXMLHttpRequestConnection::onNativeDestroyed() {
  dropTransfer();
  request = nullptr;
}

void LinuxXMLHttpRequestConnection::open() {
  dropTransfer();
  response = Response();
  hasBody = false;
  body.clear();
  inContext([this] {
    request->setReadyState(XMLHttpRequest::OPENED);
    request->notifyReadyStateChange();
  });
}

// Ends whatever is under way, in any phase, without an event; callers that owe the page events
// send them afterwards. Repeating it is harmless, since each part is skipped when there is nothing
// to undo. It leaves response and body alone, so callers that want them gone reset them
// separately.
void LinuxXMLHttpRequestConnection::dropTransfer() {
  // Marks every copy of generation taken before this as outdated, which is how a method that has
  // just called listeners learns that its transfer is gone.
  ++generation;
  if (startSource != 0) {
    g_source_remove(startSource);
    startSource = 0;
  }
  // A queued connection holds no place yet and is only taken off the waiting list; a starting or
  // running one must hand its place on, or the queue would stay one short for good.
  if (phase == Phase::QUEUED) LinuxXHRQueue::withdraw(this);
  if (phase == Phase::STARTING || phase == Phase::RUNNING) {
    phase = Phase::IDLE;
    LinuxXHRQueue::xhrDidFinish(this);
  }
  phase = Phase::IDLE;
  releaseHandle();
  // An unfinished download loses its temporary file here. After a completed one the temporary path
  // is already empty and the call does nothing.
  closeOutputFile(false);
  incoming.clear();
}

// The order matters: the handle must leave the multi handle before it is cleaned up, and the
// header list may be freed only after the handle that points to it.
void LinuxXMLHttpRequestConnection::releaseHandle() {
  if (easy != nullptr) {
    CurlMultiDriver::instance().remove(easy, this);
    curl_easy_cleanup(easy);
    easy = nullptr;
  }
  if (headerList != nullptr) {
    curl_slist_free_all(headerList);
    headerList = nullptr;
  }
}

// The ending for a transfer that ran to its result. Unlike dropTransfer it leaves generation as it
// is and does not touch the handle, which transferDone releases just before.
void LinuxXMLHttpRequestConnection::finishInQueue() {
  const bool wasRunning = phase == Phase::STARTING || phase == Phase::RUNNING;
  phase = Phase::IDLE;
  if (wasRunning) LinuxXHRQueue::xhrDidFinish(this);
}

// Builds a fresh easy handle from the request's settings, for both kinds of send. False means that
// the URL or the method is missing; a transfer under way is then left untouched. Otherwise any
// earlier transfer is dropped first, and all that the callbacks collect starts from zero.
bool LinuxXMLHttpRequestConnection::prepare(const SPData& requestData) {
  const std::string url = request->getURL();
  const std::string method = request->getMethod();
  if (url.empty() || method.empty()) return false;
  dropTransfer();
  response = Response();
  blockStatus = 0;
  blockComplete = false;
  authenticationRounds = 0;
  blockHeaders.clear();
  errorBuffer[0] = '\0';
  refusal.clear();
  // Read once for each send, so that a limit changed during a transfer counts from the next one.
  limit = request->getMaxResponseBytes();
  keptBytes = 0;
  tooLarge = false;

  easy = curl_easy_init();
  const bool networkURL = isValidURL(url);
  // What is not a valid URL is taken as a path on disk, relative to the working directory if it
  // has no leading slash.
  const std::string target = networkURL ? url : fileURLForPath(url);
  const bool fileURL = target.size() >= 7 && strncasecmp(target.c_str(), "file://", 7) == 0;
  curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
  // Keeps libcurl from using signals for its time-outs, which would affect the whole process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // libcurl writes into this buffer during the transfer, so it is a member that outlives the
  // handle, not a local.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  // Every coding libcurl decodes is asked for; a body labelled with one that
  // does not decode fails the transfer.
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
  // Narrower than the protocols allowed for the first address: a page may load a file itself, but
  // a server cannot redirect it to one.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Certificates and host names are always checked.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const int32_t timeout = request->getTimeout();
  // A time-out covers the whole transfer, so 1500 ends it after 1.5 seconds even while data
  // arrives. Without one, connecting may take 60 seconds, and after that only 60 seconds below one
  // byte per second end it, so a slow but steady download can go on.
  if (timeout > 0) {
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
  } else {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, IDLE_LIMIT_SECONDS);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, IDLE_LIMIT_SECONDS);
  }
  // Credentials, headers, method and body mean nothing for a file, so its handle is ready here.
  if (fileURL) return true;

  if (!request->getUser().empty() && !request->getPassword().empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, request->getUser().c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request->getPassword().c_str());
    // With CURLAUTH_ANY libcurl asks without credentials first and picks a scheme from the
    // server's challenge. The first 401 or 407 is therefore expected; lastBlockIsFinal allows for
    // it.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  bool hasContentType = false;
  for (const auto& header : request->getRequestHeaders()) {
    // A line break in a name or value would start a further header line, and a colon in a name
    // would move the split between name and value. Such a header is left out and the rest of the
    // request still goes.
    if (header.first.empty() || hasLineBreakOrNul(header.first) || hasLineBreakOrNul(header.second) ||
        header.first.find(':') != std::string::npos) {
      VREK_LOG_WARNING("XHR: the request header '%s' is not sent: its name or value is malformed.",
                       util::StringUtils::trim(header.first).c_str());
      continue;
    }
    if (equalsIgnoringCase(header.first, "Content-Type")) hasContentType = true;
    // "Name;" is libcurl's form for a header with an empty value.
    const std::string line = header.second.empty() ? header.first + ";" : header.first + ": " + header.second;
    // The list copies the text, so line may go out of scope. The list itself is not copied by the
    // handle and has to last as long as it does.
    headerList = curl_slist_append(headerList, line.c_str());
  }
  if (!hasContentType) headerList = curl_slist_append(headerList, (std::string("Content-Type: ") + DEFAULT_CONTENT_TYPE).c_str());
  // The body goes at once, without waiting for a 100 Continue.
  headerList = curl_slist_append(headerList, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

  const bool bodyMethod = method == "POST" || method == "PUT" || method == "PATCH";
  // Tells libcurl that no body follows the headers; it would otherwise wait for the announced
  // length. Data passed with HEAD is not sent.
  if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (requestData || bodyMethod) {
    // libcurl keeps only a pointer to the body, so it is held in a member that must not change
    // until the transfer ends. The size is given separately because the data may contain NUL
    // bytes. POST, PUT and PATCH without data send an empty body.
    requestBody = requestData ? std::string(reinterpret_cast<const char*>(requestData->getData()), requestData->getSize())
                              : std::string();
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, requestBody.data());
  }
  // Setting a body makes libcurl use POST, so every other method has to be named, even GET when it
  // carries data. DELETE without data is an ordinary bodiless request with only the method word
  // replaced.
  if (method != "GET" && method != "HEAD" && method != "POST") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET" && requestData) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
  }
  return true;
}

// An asynchronous send returns after queueing. A synchronous one blocks in curl_easy_perform,
// takes no place in the queue and leaves phase at IDLE, so deliverPending ignores it and the
// response is put together here.
void LinuxXMLHttpRequestConnection::send(const SPData& requestData) {
  if (!prepare(requestData)) return;
  if (request->isAsync()) {
    // Set before the call, because xhrRequest may call runAsync at once, which moves phase on to
    // STARTING; set afterwards, it would undo that.
    phase = Phase::QUEUED;
    LinuxXHRQueue::xhrRequest(this);
    return;
  }
  hasBody = false;
  body.clear();
  const CURLcode result = curl_easy_perform(easy);
  const uint64_t transfer = generation;
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  const char* scheme = nullptr;
  curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
  response.received = result == CURLE_OK || code != 0;
  response.http = scheme != nullptr && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
  response.status = static_cast<int32_t>(code);
  response.headers = blockHeaders;
  if (!incoming.empty()) {
    hasBody = true;
    body.swap(incoming);
    incoming.clear();
  }
  SPError error;
  bool timedOut = false;
  // Looked at before result: onBody stops an oversized transfer by returning 0, which libcurl
  // reports as a write error that says nothing of the limit.
  if (tooLarge) {
    error = tooLargeError();
    response = Response();
    hasBody = false;
    // Swapping with an empty string gives the memory back; clear could keep the capacity.
    std::string().swap(body);
  } else if (result != CURLE_OK) {
    timedOut = result == CURLE_OPERATION_TIMEDOUT;
    error = Error::New(errorDescription(result), static_cast<int32_t>(result));
    forgetResponse();
  }
  releaseHandle();
  request->setReadyState(XMLHttpRequest::DONE);
  // The file is written in one go from the complete body, which also stays in memory. A failed
  // write turns a good transfer into an error event.
  if (!error && !request->getOutputFile().empty()) {
    const bool written = openOutputFile() && writeAll(outputFd, body);
    const bool closed = closeOutputFile(written);
    if (!written || !closed) error = Error::New(CANT_WRITE_FILE, 0);
  }
  // A listener may drop the last outside reference to the request; this one keeps it and the
  // connection alive until the events are through.
  const SPXMLHttpRequest keep = request->getSPThis<XMLHttpRequest>();
  inContext([&] {
    request->notifyReadyStateChange();
    // If the listener opened or sent the request again, the remaining events would belong to a
    // transfer that no longer exists.
    if (generation != transfer) return;
    if (error) {
      // libcurl also reports the 60-second idle limit as a time-out. If the page set no time-out,
      // that is an ordinary error to it.
      if (timedOut && request->getTimeout() >= 1) {
        request->notifyTimeout(error);
      } else {
        request->notifyError(error);
      }
    } else {
      request->notifyLoad();
    }
    if (generation != transfer) return;
    request->notifyLoadEnd();
  });
}

// Called by the queue, possibly from within send. The start is left to the main loop, so that send
// returns before the first listener runs, and the source id is kept for dropTransfer to cancel it.
void LinuxXMLHttpRequestConnection::runAsync() {
  phase = Phase::STARTING;
  startSource = g_timeout_add(0, onStart, this);
}

void LinuxXMLHttpRequestConnection::startTransfer() {
  // The source is ending by itself; with a stale id, dropTransfer would try to remove a source
  // that no longer exists.
  startSource = 0;
  if (request == nullptr || phase != Phase::STARTING) return;
  const SPXMLHttpRequest keep = request->getSPThis<XMLHttpRequest>();
  const uint64_t transfer = generation;
  inContext([this] {
    request->setReadyState(XMLHttpRequest::LOADING);
    request->notifyLoadStart();
  });
  // A listener may have aborted or opened the request again.
  if (generation != transfer || phase != Phase::STARTING || easy == nullptr) return;
  // Set before the handle is added, because deliverPending and transferDone ignore a connection
  // that is not RUNNING.
  phase = Phase::RUNNING;
  hasBody = false;
  body.clear();
  CurlMultiDriver::instance().add(easy, this);
}

// Does nothing when no transfer is queued, starting or running. As dropTransfer leaves phase at
// IDLE, a listener that calls abort again from one of these events ends here as well.
void LinuxXMLHttpRequestConnection::abort() {
  if (phase == Phase::IDLE) return;
  const SPXMLHttpRequest keep = request->getSPThis<XMLHttpRequest>();
  dropTransfer();
  inContext([this] {
    request->setReadyState(XMLHttpRequest::DONE);
    request->notifyReadyStateChange();
    request->notifyAbort();
    request->notifyLoadEnd();
  });
}

// Called by libcurl for each header line, status lines included. One transfer can bring several
// blocks, for example a 302 and then a 200, and each status line clears the one before, so
// blockHeaders ends up with the last.
size_t LinuxXMLHttpRequestConnection::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* connection = static_cast<LinuxXMLHttpRequestConnection*>(self);
  const size_t length = size * count;
  std::string line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.compare(0, 5, "HTTP/") == 0) {
    connection->blockHeaders.clear();
    connection->blockComplete = false;
    const size_t space = line.find(' ');
    // In "HTTP/1.1 404 Not Found" the number after the first space is 404; atoi stops at the next
    // space. A line without a space gives 0.
    connection->blockStatus = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
  } else if (line.empty()) {
    connection->blockComplete = true;
    if (conflictingLengths(connection->blockHeaders)) {
      // Any other count than length makes libcurl stop the transfer.
      connection->refusal = "The response has conflicting Content-Length headers";
      return 0;
    }
    if (connection->blockStatus == 401 || connection->blockStatus == 407) ++connection->authenticationRounds;
    // Only marked, not delivered: a listener called from here could abort, and the handle must not
    // be cleaned up inside its own callback.
    CurlMultiDriver::instance().markPending(connection);
  } else {
    // Split at the first colon only, so a value such as an address keeps its own. A line without a
    // colon is ignored.
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      connection->blockHeaders.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
  }
  return length;
}

size_t LinuxXMLHttpRequestConnection::onBody(char* data, size_t size, size_t count, void* self) {
  auto* connection = static_cast<LinuxXMLHttpRequestConnection*>(self);
  const size_t length = size * count;
  // Any other count than length makes libcurl stop the transfer.
  if (connection->tooLarge) return 0;
  // Counts bytes after decoding, whether they go to memory or to a file. With 900 kept, a chunk of
  // 200 is judged as 1100 before any of it is stored. The announced length is tested as well, so a
  // response known to be too big fails at its first bytes.
  connection->keptBytes += length;
  if (connection->exceedsLimit(connection->keptBytes) || connection->announcedTooMuch()) {
    connection->tooLarge = true;
    std::string().swap(connection->incoming);
    CurlMultiDriver::instance().markPending(connection);
    return 0;
  }
  connection->incoming.append(data, length);
  CurlMultiDriver::instance().markPending(connection);
  return length;
}

// Tells whether the block just ended belongs to the response the page will see. Interim 1xx blocks
// do not, nor does a redirect that names a Location, as libcurl follows it; a redirect without one
// does. With credentials set, a first 401 has authenticationRounds at 1 and is passed over, a
// second makes it 2 and counts. False only delays delivery: body bytes or the end of the transfer
// bring it about anyway.
bool LinuxXMLHttpRequestConnection::lastBlockIsFinal() const {
  if (!blockComplete || blockStatus < 200) return false;
  const bool redirect = blockStatus == 301 || blockStatus == 302 || blockStatus == 303 || blockStatus == 307 ||
                        blockStatus == 308;
  if (redirect) {
    for (const auto& header : blockHeaders) {
      if (equalsIgnoringCase(header.first, "Location")) return false;
    }
  }
  const bool credentials = !request->getUser().empty() && !request->getPassword().empty();
  // The first challenge is answered by libcurl with the credentials.
  if ((blockStatus == 401 || blockStatus == 407) && credentials && authenticationRounds < 2) return false;
  return true;
}

// Fixes status and headers and announces HEADERS_RECEIVED. False means that the transfer was ended
// here or by a listener, and the caller must stop at once. Callers hold a reference to the
// request, since the events sent here may release the page's own.
bool LinuxXMLHttpRequestConnection::deliverResponse() {
  const uint64_t transfer = generation;
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  const char* scheme = nullptr;
  curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
  response.received = true;
  response.http = scheme != nullptr && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
  // libcurl's code comes first and the parsed status line stands in if it has none. Anything but
  // HTTP gets 0 here, which getStatus reports as 200.
  response.status = response.http ? (code != 0 ? static_cast<int32_t>(code) : blockStatus) : 0;
  response.headers = response.http ? blockHeaders : std::vector<std::pair<std::string, std::string>>();

  const bool credentials = !request->getUser().empty() && !request->getPassword().empty();
  // With credentials set, a challenge that gets this far means they were refused. The page sees an
  // abort, not a 401 response.
  if (credentials && (response.status == 401 || response.status == 407)) {
    // Copied before the events, in which a listener may open the request with another address.
    const std::string url = request->getURL();
    dropTransfer();
    inContext([this] {
      request->setReadyState(XMLHttpRequest::DONE);
      request->notifyAbort();
      request->notifyLoadEnd();
    });
    VREK_LOG_WARNING("XHR: Aborting Request %s - wrong credentials", url.c_str());
    return false;
  }

  // Stays negative if the length is unknown, which the page sees as a total of -1; only a known
  // length can fail here, before any body byte is delivered.
  curl_off_t length = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length > 0 && exceedsLimit(static_cast<uint64_t>(length))) {
    failTooLarge();
    return false;
  }
  request->setReadyState(XMLHttpRequest::HEADERS_RECEIVED);
  inContext([this, length] {
    request->setTotalBytes(length >= 0 ? static_cast<int64_t>(length) : -1);
    request->setLoadedBytes(0);
    request->notifyReadyStateChange();
  });
  if (generation != transfer) return false;
  // The file is opened only once the response has been accepted, so a refused one leaves nothing
  // on disk.
  if (!request->getOutputFile().empty() && !openOutputFile()) {
    failCantWriteFile();
    return false;
  }
  return true;
}

// The connection's own reason comes first, as libcurl would only report that a callback stopped
// the transfer. Next comes the detailed text of this transfer, then the general text for the code.
std::string LinuxXMLHttpRequestConnection::errorDescription(CURLcode result) const {
  if (!refusal.empty()) return refusal;
  return errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
}

// Events come last, after dropTransfer has given up the place and removed the temporary file, so a
// listener can send again at once.
void LinuxXMLHttpRequestConnection::failCantWriteFile() {
  dropTransfer();
  inContext([this] {
    request->notifyError(Error::New(CANT_WRITE_FILE, 0));
    request->setReadyState(XMLHttpRequest::DONE);
    request->notifyReadyStateChange();
    request->notifyLoadEnd();
  });
}

bool LinuxXMLHttpRequestConnection::announcedTooMuch() const {
  if (limit == LoadLimits::UNLIMITED || easy == nullptr) return false;
  curl_off_t length = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length > 0 && exceedsLimit(static_cast<uint64_t>(length));
}

SPError LinuxXMLHttpRequestConnection::tooLargeError() const {
  return Error::New(LoadLimits::tooLargeText(limit), 0);
}

void LinuxXMLHttpRequestConnection::failTooLarge() {
  const SPError error = tooLargeError();
  dropTransfer();
  response = Response();
  hasBody = false;
  std::string().swap(body);
  request->setReadyState(XMLHttpRequest::DONE);
  inContext([this, error] {
    request->notifyReadyStateChange();
    request->notifyError(error);
    request->notifyLoadEnd();
  });
}

// Hands on what the callbacks have collected since the last call: first the response, once its
// headers are final or body bytes exist, then the bytes as one chunk. Several calls to onBody can
// thus end in a single progress event.
void LinuxXMLHttpRequestConnection::deliverPending() {
  if (request == nullptr || phase != Phase::RUNNING) return;
  const SPXMLHttpRequest keep = request->getSPThis<XMLHttpRequest>();
  if (tooLarge) {
    failTooLarge();
    return;
  }
  const uint64_t transfer = generation;
  if (!response.received) {
    if (incoming.empty() && !lastBlockIsFinal()) return;
    if (!deliverResponse()) return;
  }
  if (incoming.empty()) return;
  std::string chunk;
  // Emptying incoming before the events leaves it free for new bytes, and chunk stays intact even
  // if a listener drops the transfer.
  chunk.swap(incoming);
  request->setReadyState(XMLHttpRequest::LOADING);
  if (!writeChunk(chunk)) {
    failCantWriteFile();
    return;
  }
  inContext([this, &chunk, transfer] {
    request->addLoadedBytes(static_cast<int64_t>(chunk.size()));
    request->notifyProgress();
    if (generation != transfer) return;
    request->notifyReadyStateChange();
  });
}

// Ends an asynchronous transfer with libcurl's result. It does not move incoming into body, so
// bytes still pending have to go through deliverPending first.
void LinuxXMLHttpRequestConnection::transferDone(CURLcode result) {
  if (request == nullptr || phase != Phase::RUNNING) return;
  const SPXMLHttpRequest keep = request->getSPThis<XMLHttpRequest>();
  // easy is already out of the multi handle.
  const uint64_t transfer = generation;
  // A response without body bytes may not have been delivered yet, such as one from an empty file,
  // so the page still gets its headers here.
  if (result == CURLE_OK && !response.received) {
    if (!deliverResponse()) return;
  }
  if (generation != transfer) return;
  if (tooLarge) {
    failTooLarge();
    return;
  }
  if (result == CURLE_OK) {
    // The file gets its final name before any event, so a load listener finds it complete; if that
    // fails, the page gets an error instead of a load.
    if (!closeOutputFile(true)) {
      failCantWriteFile();
      return;
    }
    request->setReadyState(XMLHttpRequest::DONE);
    releaseHandle();
    finishInQueue();
    inContext([this] {
      request->notifyReadyStateChange();
      request->notifyLoad();
      request->notifyLoadEnd();
    });
    return;
  }
  // Copied out, like timeout below, because a listener that sends again makes prepare reset the
  // texts behind it.
  const std::string description = errorDescription(result);
  // A failed transfer leaves no partial response: status 0, no headers and no body.
  forgetResponse();
  request->setReadyState(XMLHttpRequest::DONE);
  closeOutputFile(false);
  releaseHandle();
  finishInQueue();
  const int32_t timeout = request->getTimeout();
  inContext([this, result, description, timeout] {
    request->notifyReadyStateChange();
    if (result == CURLE_OPERATION_TIMEDOUT && timeout > 0) {
      // A time-out of 1500 reads "Timeout (1.50 seconds)".
      request->notifyTimeout(Error::New(
          util::StringUtils::format("Timeout (%.2f seconds)", static_cast<double>(static_cast<float>(timeout) / 1000.0f)), 0));
    } else {
      request->notifyError(Error::New(description, static_cast<int32_t>(result)));
    }
    request->notifyLoadEnd();
  });
}

bool LinuxXMLHttpRequestConnection::openOutputFile() {
  const std::string path = request->getOutputFile();
  // "a.bin" gives ".", "d/a.bin" gives "d", and "/a.bin" gives an empty folder, for which nothing
  // needs to be created.
  const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
  if (!folder.empty() && g_mkdir_with_parents(folder.c_str(), 0755) != 0) return false;
  // The temporary file lies beside the target, since rename works only within one file system.
  // mkstemp replaces the six X with a unique ending.
  std::string temporary = path + ".partXXXXXX";
  const int fd = mkstemp(&temporary[0]);
  if (fd < 0) return false;
  outputFd = fd;
  outputTemporaryPath = temporary;
  return true;
}

bool LinuxXMLHttpRequestConnection::writeChunk(const std::string& chunk) {
  if (outputFd >= 0 && !writeAll(outputFd, chunk)) return false;
  // The chunk is kept in memory if there is no output file, or if the request asks for both.
  if (outputFd < 0 || request->getKeepDataInMemory()) {
    if (!hasBody) {
      // The announced length is a hint only: a server may announce what it
      // never sends.
      const int64_t expected = request->getTotalBytes();
      body.reserve(expected > 0 ? static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(expected),
                                                                         LoadLimits::RESERVE_FROM_HEADER))
                                : DEFAULT_BODY_CAPACITY);
      hasBody = true;
    }
    body.append(chunk);
  }
  return true;
}

// With keep, moves the finished file to its final name and reports whether that worked; without
// it, deletes the file and returns true. With no file open there is nothing to do, which also
// counts as success.
bool LinuxXMLHttpRequestConnection::closeOutputFile(bool keep) {
  if (outputTemporaryPath.empty()) return true;
  bool complete = keep;
  if (outputFd >= 0) {
    // The data is on disk before the rename, so the final name never stands for a half-written
    // file. close comes first in its expression so that the descriptor is closed even after fsync
    // has failed.
    complete = complete && ::fsync(outputFd) == 0;
    complete = ::close(outputFd) == 0 && complete;
    outputFd = -1;
  }
  complete = complete && request != nullptr &&
             ::rename(outputTemporaryPath.c_str(), request->getOutputFile().c_str()) == 0;
  if (!complete) ::unlink(outputTemporaryPath.c_str());
  outputTemporaryPath.clear();
  return complete || !keep;
}

void LinuxXMLHttpRequestConnection::clearResponseData() {
  // Cleared bytes no longer count, so a page that takes the text in pieces can load more than the
  // limit in total: 900 counted and 700 cleared leave 200. The minimum keeps the unsigned count
  // from wrapping below zero.
  keptBytes -= std::min<uint64_t>(keptBytes, body.size());
  body.clear();
  // Stays true, so that getResponseData returns empty data, not none, after a clear.
  hasBody = true;
}

void LinuxXMLHttpRequestConnection::forgetResponse() {
  response = Response();
  body.clear();
  incoming.clear();
  hasBody = false;
}

std::string LinuxXMLHttpRequestConnection::responseCharset() const {
  const std::string type = getResponseHeader("Content-Type");
  std::string lower = util::StringUtils::toLowerCase(type);
  const size_t at = lower.find("charset=");
  if (at == std::string::npos) return std::string();
  // The search uses the lowered copy, but the name is cut from the original. For text/html;
  // Charset="UTF-8"; a=b the cut at the semicolon, the trim and the quotes leave UTF-8.
  std::string charset = type.substr(at + 8);
  const size_t end = charset.find(';');
  if (end != std::string::npos) charset.resize(end);
  charset = trimmed(charset);
  if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') charset = charset.substr(1, charset.size() - 2);
  return charset;
}

// Tries the charset the response names, then UTF-8 if there is none or it is unknown. If the bytes
// do not convert, the raw data goes to dataToString, which fills in encoding instead. For an empty
// body encoding is left unset.
std::string LinuxXMLHttpRequestConnection::getResponseText(StringEncoding* encoding, bool clearBuffer) {
  if (!response.received || !hasBody || body.empty()) return std::string();
  std::string charset = responseCharset();
  std::string text;
  Conversion conversion = charset.empty() ? Conversion::UNKNOWN_ENCODING : convertToUtf8(charset, body, text);
  if (conversion == Conversion::UNKNOWN_ENCODING) {
    charset = "UTF-8";
    conversion = convertToUtf8(charset, body, text);
  }
  if (conversion == Conversion::DONE) {
    if (encoding != nullptr) *encoding = encodingForCharset(charset);
    if (clearBuffer) clearResponseData();
    return text;
  }
  const SPData copy = std::make_shared<Data>(body.data(), static_cast<uint32_t>(body.size()), true);
  // The data object is made before the clear, which empties the bytes it is built from.
  if (clearBuffer) clearResponseData();
  return util::StringUtils::dataToString(copy, encoding);
}

SPData LinuxXMLHttpRequestConnection::getResponseData(bool clearBuffer) {
  // No data object at all means that no body has arrived; an existing but empty body gives an
  // empty one.
  if (!hasBody) return SPData();
  const SPData copy = std::make_shared<Data>(body.data(), static_cast<uint32_t>(body.size()), true);
  if (clearBuffer) clearResponseData();
  return copy;
}

std::string LinuxXMLHttpRequestConnection::getResponseHeader(const std::string& name) const {
  if (!response.http) return std::string();
  std::string value;
  bool found = false;
  for (const auto& header : response.headers) {
    if (!equalsIgnoringCase(header.first, name)) continue;
    // Repeated headers are joined, so Vary: a and Vary: b give "a, b". The flag is needed because
    // a first value may be empty and still count.
    value += found ? ", " + header.second : header.second;
    found = true;
  }
  return value;
}

std::string LinuxXMLHttpRequestConnection::getAllResponseHeaders() const {
  if (!response.http) return std::string();
  // One line per name, in order of first appearance; repeated headers are
  // joined as getResponseHeader joins them.
  std::string lines;
  std::vector<std::string> seen;
  for (const auto& header : response.headers) {
    bool repeated = false;
    for (const std::string& name : seen) repeated = repeated || equalsIgnoringCase(name, header.first);
    if (repeated) continue;
    seen.push_back(header.first);
    lines += header.first + ": " + getResponseHeader(header.first) + "\n";
  }
  return lines;
}

// 0 until a response has arrived, and again after a failure. A file or FTP transfer has no status
// of its own and reports 200, so pages can test it as they do HTTP.
int32_t LinuxXMLHttpRequestConnection::getStatus() const {
  if (!response.received) return 0;
  return response.http ? response.status : 200;
}

}  // namespace net
}  // namespace tarvo
