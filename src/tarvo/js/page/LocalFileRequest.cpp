/*
 * Serves the request interface from a file in a storage in place of the network. open resets the
 * state, send either reads at once or schedules runAsync for a later turn, and read does the file
 * work for both. The counter generation ties the steps together: open, send and abort raise it,
 * and a transfer that finds it changed after an event stops without sending the rest. pending
 * tells whether there is still something to abort, and body and received hold what the response
 * getters return.
 */
#include "tarvo/js/page/LocalFileRequest.h"

#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/framework/Application.h"
#include "tarvo/net/LoadLimits.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {

namespace {

// The error of an output file that cannot be written, as the HTTP request
// reports it.
const char* const CANT_WRITE_FILE = "Cant write file";

io::SPFileSystem fileSystem() {
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFileSystem()) throw IllegalStateException("The application has no file system");
  return application->getFileSystem();
}

}  // namespace

void LocalFileRequest::setOutputTarget(io::FileSystem::StorageType type, const std::string& path) {
  outputType = type;
  outputPath = path;
}

void LocalFileRequest::open(const std::string& method, const std::string& url, bool async, const std::string& user,
                            const std::string& password) {
  // A transfer still waiting is dropped without events, and with it the
  // registry's hold.
  const net::SPAbstractXMLHttpRequest held = leaveInFlightRegistry();
  // Makes earlier transfers stale. If send gave its transfer the number 5, this raises the counter
  // to 6, and a waiting runAsync(5) returns without events.
  ++generation;
  pending = false;
  received = false;
  body.reset();
  AbstractXMLHttpRequest::open(method, url, async, user, password);
  setReadyState(OPENED);
  notifyReadyStateChange();
}

// Returns null on success and an Error otherwise, so no exception of the file calls reaches the
// sender. A limit of 1000 lets a file of 1000 bytes through and refuses one of 1001.
SPError LocalFileRequest::read(SPData& data) {
  const uint64_t limit = getMaxResponseBytes();
  try {
    const io::SPFileSystem files = fileSystem();
    // A file past the limit is refused before it is read; one that grew
    // past it meanwhile is dropped once read.
    if (limit != net::LoadLimits::UNLIMITED && files->getFileSize(storage, getURL()) > limit) {
      return Error::New(net::LoadLimits::tooLargeText(limit), 0);
    }
    data = files->loadFile(storage, getURL());
    // Callers use data without a null check once read succeeds, so a missing result becomes an
    // empty one.
    if (!data) data = std::make_shared<Data>(0u);
  } catch (const std::exception& e) {
    // The page and the log get the reason, not the throw site.
    return Error::New(Exception::reasonOf(e.what()), 0);
  }
  if (limit != net::LoadLimits::UNLIMITED && data->getSize() > limit) {
    data.reset();
    return Error::New(net::LoadLimits::tooLargeText(limit), 0);
  }
  if (outputPath.empty()) return SPError();
  try {
    // Reached only after both size checks, so a file over the limit is never copied to the output.
    // An empty file is written too.
    fileSystem()->saveFile(outputType, outputPath, data);
  } catch (const std::exception&) {
    return Error::New(CANT_WRITE_FILE, 0);
  }
  return SPError();
}

void LocalFileRequest::send(const SPData& requestBody) {
  // Without an address and a method, which open supplies, there is nothing to send.
  if (getURL().empty() || getMethod().empty()) return;
  AbstractXMLHttpRequest::send(requestBody);
  const uint64_t transfer = ++generation;
  pending = true;
  received = false;
  body.reset();
  if (isAsync()) {
    const framework::SPApplication application = framework::Application::getInstance();
    const util::SPScheduler scheduler = application ? application->getScheduler() : util::SPScheduler();
    if (!scheduler) throw IllegalStateException("An asynchronous request needs the application's scheduler");
    // The task holds the request weakly, so it does not itself keep alive a request that has been
    // dropped by then.
    const std::weak_ptr<LocalFileRequest> self = getSPThis<LocalFileRequest>();
    scheduler->scheduleFunctionCallAfterDelay(
        [self, transfer] {
          if (const std::shared_ptr<LocalFileRequest> request = self.lock()) request->runAsync(transfer);
        },
        0);
    return;
  }
  // Event handlers may drop the last other hold on the request, so it holds itself until this call
  // returns.
  const std::shared_ptr<LocalFileRequest> keep = getSPThis<LocalFileRequest>();
  SPData data;
  const SPError error = read(data);
  pending = false;
  received = !error;
  // An empty file leaves no body, as an empty response does.
  if (received && data->getSize() > 0) body = data;
  setReadyState(DONE);
  notifyReadyStateChange();
  // A handler may have called open or send again. The remaining events would then belong to the
  // old transfer, so they are left out.
  if (generation != transfer) return;
  if (error) {
    notifyError(error);
  } else {
    notifyLoad();
  }
  if (generation != transfer) return;
  notifyLoadEnd();
}

void LocalFileRequest::runAsync(uint64_t transfer) {
  if (generation != transfer || !pending) return;
  const std::shared_ptr<LocalFileRequest> keep = getSPThis<LocalFileRequest>();
  setReadyState(LOADING);
  notifyLoadStart();
  if (generation != transfer) return;
  SPData data;
  const SPError error = read(data);
  if (error) {
    pending = false;
    setReadyState(DONE);
    notifyReadyStateChange();
    if (generation != transfer) return;
    notifyError(error);
    if (generation != transfer) return;
    notifyLoadEnd();
    return;
  }
  received = true;
  setReadyState(HEADERS_RECEIVED);
  // For a file of 1200 bytes the page first sees 0 of 1200 loaded, then a single progress event
  // with 1200 of 1200. An empty file goes from HEADERS_RECEIVED straight to DONE without progress.
  setTotalBytes(static_cast<int64_t>(data->getSize()));
  setLoadedBytes(0);
  notifyReadyStateChange();
  if (generation != transfer) return;
  if (data->getSize() > 0) {
    // With an output file the body stays in memory only when asked.
    if (outputPath.empty() || getKeepDataInMemory()) body = data;
    setReadyState(LOADING);
    addLoadedBytes(static_cast<int64_t>(data->getSize()));
    notifyProgress();
    if (generation != transfer) return;
    notifyReadyStateChange();
    if (generation != transfer) return;
  }
  // Cleared only now, so an abort made from the header or progress handlers above still takes
  // effect; from here on abort does nothing.
  pending = false;
  setReadyState(DONE);
  notifyReadyStateChange();
  if (generation != transfer) return;
  notifyLoad();
  if (generation != transfer) return;
  notifyLoadEnd();
}

void LocalFileRequest::abort() {
  if (!pending) return;
  const std::shared_ptr<LocalFileRequest> keep = getSPThis<LocalFileRequest>();
  // Raised before the events, so a runAsync whose handler called abort stops when control returns
  // to it.
  ++generation;
  pending = false;
  setReadyState(DONE);
  notifyReadyStateChange();
  notifyAbort();
  notifyLoadEnd();
}

std::string LocalFileRequest::getResponseText(StringEncoding* encoding, bool clearBuffer) {
  // Gives the caller a defined encoding even when the text is empty; only the fallback at the end
  // is handed the pointer again.
  if (encoding != nullptr) *encoding = UTF8_STRING_ENCODING;
  if (!received || !body || body->getSize() == 0) return std::string();
  std::string text;
  // Keeps the bytes alive for the conversion, since clearBuffer replaces body before they are
  // read.
  const SPData bytes = body;
  if (clearBuffer) body = std::make_shared<Data>(0u);
  // UTF-8 as it is; anything else is told by its bytes.
  if (util::StringUtils::convertToUtf8("UTF-8", bytes->getData(), bytes->getSize(), text) ==
      util::StringUtils::Utf8Conversion::DONE) {
    return text;
  }
  return util::StringUtils::dataToString(bytes, encoding);
}

SPData LocalFileRequest::getResponseData(bool clearBuffer) {
  // Null means that there is no body, which is also the case after an empty file. After a clearing
  // read, further calls return an empty Data instead.
  if (!body) return SPData();
  const SPData copy = std::make_shared<Data>(body->getData(), body->getSize(), true);
  if (clearBuffer) body = std::make_shared<Data>(0u);
  return copy;
}

}  // namespace js
}  // namespace tarvo
