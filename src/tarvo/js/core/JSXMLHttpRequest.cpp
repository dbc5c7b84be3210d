#include "tarvo/js/core/JSXMLHttpRequest.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/engine/JSTypedArrayFunctions.h"
#include "tarvo/js/page/LocalFileRequest.h"
#include "tarvo/js/page/PageFiles.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSHiddenSlots.h"
#include "tarvo/js/utils/JSIntegerConversion.h"
#include "tarvo/js/utils/JSUtf8Text.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/net/URL.h"
#include "tarvo/net/XMLHttpRequest.h"
#include "tarvo/util/Cipher.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {
namespace core {

using io::FileSystem;
using utils::JSUtilities;

namespace {

// Conversions of a response body into the page's text (responseText and
// the text response), counted for the page.
struct TextConversions {
  uint64_t count = 0;
};

// The hidden slot of the object that keeps the text of the response as it
// was last converted.
const char* const TEXT_SLOT = "responseText";

// The native node of one XMLHttpRequest object and the listener of its
// framework request. Node and request hold each other until dispose.
class XMLHttpRequestData : public WebKitNode, public net::XMLHttpRequestListener {
 public:
  explicit XMLHttpRequestData(JSContextRef ctx)
      : WebKitNode(ctx, "XMLHttpRequest"), request(net::XMLHttpRequest::New()) {}
  bool isTreeNode() const override { return false; }

  const net::SPXMLHttpRequest& getRequest() const { return request; }
  const std::string& getRequestedURL() const { return requestedURL; }
  void setRequestedURL(const std::string& value) { requestedURL = value; }
  void setCiphered(bool value) { ciphered = value; }
  const std::string& getResponseType() const { return responseType; }
  void setResponseType(const std::string& value) { responseType = value; }

  // Detaches from the request: the listener goes first, so aborting a
  // transfer in progress dispatches nothing.
  void dispose() {
    if (!request) return;
    const net::SPXMLHttpRequest doomed = request;
    request.reset();
    detach(doomed);
  }

  // The request that open goes on with: a local page's own files are read
  // by a LocalFileRequest of their storage, everything else by the HTTP
  // request. A request of the other kind is replaced, silently (as opening
  // again drops a transfer), keeping the settings made on the object.
  const net::SPXMLHttpRequest& requestFor(bool local, io::FileSystem::StorageType storage) {
    const std::shared_ptr<LocalFileRequest> current = std::dynamic_pointer_cast<LocalFileRequest>(request);
    if (local ? (current && current->getStorage() == storage) : !current) return request;
    const net::SPXMLHttpRequest replacement =
        local ? net::SPXMLHttpRequest(std::make_shared<LocalFileRequest>(storage)) : net::XMLHttpRequest::New();
    replacement->setTimeout(request->getTimeout());
    replacement->setWithCredentials(true);
    const net::SPXMLHttpRequest old = request;
    responseChanged();
    request = replacement;
    detach(old);
    request->addXMLHttpRequestListener(listenerSelf());
    applyOutputFile();
    return request;
  }

  // The file of a writable storage that the body goes to
  // (mirethSetOutputFile), for this request and those that replace it.
  void setOutputFile(io::FileSystem::StorageType type, const std::string& path, const std::string& absolute) {
    outputType = type;
    outputPath = path;
    outputAbsolute = absolute;
    applyOutputFile();
  }

  // The response bytes, deciphered when they come from a ".cdf" twin; the
  // bytes as received when deciphering fails.
  SPData getResponseData() {
    if (!request) return SPData();
    SPData data = request->getResponseData(false);
    if (!ciphered || !data) return data;
    PageRuntime* context = getPage().existing();
    try {
      return util::Cipher::decipher(data, context != nullptr ? context->getResourceLoader().getDecipherKey() : std::string());
    } catch (const std::exception& e) {
      VREK_LOG_ERROR_TAG("JS", "Decipher Exception: %s", e.what());
      return data;
    }
  }

  // The response as text and the encoding it was decoded with.
  std::string getResponseText(StringEncoding& encoding) {
    encoding = UTF8_STRING_ENCODING;
    if (!request) return std::string();
    if (!ciphered) return request->getResponseText(&encoding, false);
    const SPData data = getResponseData();
    if (!data || data->getSize() == 0) return std::string();
    return util::StringUtils::dataToString(data, &encoding);
  }

  // The response as the page's text: converted once for each state of the
  // response and kept in a hidden slot of the object until it changes, so
  // that reading it again costs no copy of the body. Open, send and
  // every event but load and loadend (which follow the final ready state
  // change with the same body) may change it, and so may bytes arriving;
  // a disposed object reads no text at all.
  JSValueRef responseTextValue(JSContextRef ctx) {
    JSObjectRef object = getJSObject();
    const int64_t loaded = request ? request->getLoadedBytes() : -1;
    if (textKept && textVersion == responseVersion && textLoaded == loaded && object != nullptr) {
      JSValueRef kept = utils::JSHiddenSlots::Get(ctx, object, TEXT_SLOT);
      // The page can reach the slot: anything but a string is converted
      // again.
      if (kept != nullptr && JSValueIsString(ctx, kept)) return kept;
    }
    StringEncoding encoding = UTF8_STRING_ENCODING;
    std::string text = getResponseText(encoding);
    PageResourceLoader::showEncodingWarning(requestedURL, encoding);
    ++PageRealm::of(ctx).state<TextConversions>().count;
    bool plain = true;
    for (const char c : text) {
      if (c <= 0 || static_cast<unsigned char>(c) >= 0x80) {
        plain = false;
        break;
      }
    }
    // Plain ASCII stays one byte a character in the engine. The native text
    // goes before the engine copies the string into its heap.
    JSStringRef string =
        plain ? JSStringCreateWithUTF8CString(text.c_str()) : utils::Wtf8ToJSString(text.data(), text.size());
    std::string().swap(text);
    JSValueRef value = JSValueMakeString(ctx, string);
    JSStringRelease(string);
    if (object != nullptr) {
      utils::JSHiddenSlots::Set(ctx, object, TEXT_SLOT, value);
      textKept = true;
      textVersion = responseVersion;
      textLoaded = loaded;
    }
    return value;
  }

  // The response may have changed: the text kept is converted again at the
  // next read, and dropped now.
  void responseChanged() {
    ++responseVersion;
    if (!textKept) return;
    textKept = false;
    JSContextRef ctx = liveContext();
    JSObjectRef object = getJSObject();
    if (ctx != nullptr && object != nullptr) utils::JSHiddenSlots::Remove(ctx, object, TEXT_SLOT);
  }

  bool supportsEvent(const std::string& type) override {
    static const char* const types[] = {"readystatechange", "loadstart", "abort", "error",
                                        "progress",         "load",      "timeout", "loadend"};
    for (const char* known : types) {
      if (type == known) return true;
    }
    return WebKitNode::supportsEvent(type);
  }

  void end() override {
    dispose();
    WebKitNode::end();
  }

  void onLoadStart(const net::SPXMLHttpRequest&) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    responseChanged();
    dispatchEvent("loadstart");
  }

  void onProgress(const net::SPXMLHttpRequest& from) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    responseChanged();
    JSContextRef ctx = liveContext();
    JSObjectRef object = getJSObject();
    if (ctx == nullptr || object == nullptr) return;
    JSObjectRef event = JSEvent::makeEvent(ctx, object, "progress");
    JSUtilities::SetPropertyAsJSValue(ctx, event, "total",
                                      JSValueMakeNumber(ctx, static_cast<double>(from->getTotalBytes())), false);
    JSUtilities::SetPropertyAsJSValue(ctx, event, "loaded",
                                      JSValueMakeNumber(ctx, static_cast<double>(from->getLoadedBytes())), false);
    dispatchEvent("progress", event);
  }

  void onAbort(const net::SPXMLHttpRequest&) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    responseChanged();
    dispatchEvent("abort");
  }

  void onError(const net::SPXMLHttpRequest&, const SPError& error) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    responseChanged();
    VREK_LOG_ERROR_TAG("JS", "XMLHttpRequest to '%s' failed: %s", requestedURL.c_str(),
                       error ? Exception::reasonOf(error->getMessage()).c_str() : "");
    failure = "NetworkError: " + (error ? error->getMessage() : std::string("the request failed"));
    dispatchEvent("error");
  }

  void onLoad(const net::SPXMLHttpRequest&) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    dispatchEvent("load");
  }

  void onTimeout(const net::SPXMLHttpRequest&, const SPError& error) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    responseChanged();
    VREK_LOG_ERROR_TAG("JS", "XMLHttpRequest to '%s' timed out: %s", requestedURL.c_str(),
                       error ? Exception::reasonOf(error->getMessage()).c_str() : "");
    failure = "TimeoutError: " + (error ? error->getMessage() : std::string("the request timed out"));
    dispatchEvent("timeout");
  }

  void onLoadEnd(const net::SPXMLHttpRequest&) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    dispatchEvent("loadend");
  }

  void onReadyStateChange(const net::SPXMLHttpRequest& from) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    responseChanged();
    const int32_t state = from->getReadyState();
    const int32_t status = from->getStatus();
    // A server's refusal (4xx, 5xx) is worth a line, as browsers' consoles
    // show it; the page still gets its load event and the status.
    if (status >= 400 && (state == net::XMLHttpRequest::HEADERS_RECEIVED ||
                        (state == net::XMLHttpRequest::DONE && !from->isAsync()))) {
      const SPError error = from->getResponseError();
      if (error) {
        VREK_LOG_ERROR_TAG("JS", "XMLHttpRequest to '%s': %s", requestedURL.c_str(), error->getMessage().c_str());
      }
    }
    if (state == net::XMLHttpRequest::UNSENT || state == net::XMLHttpRequest::DONE) {
      unprotectJSObject();
    } else {
      protectJSObject();
    }
    dispatchEvent("readystatechange");
  }

  // The error or time-out of the last transfer, as a synchronous send
  // throws it; empty when it succeeded. Reading it clears it.
  std::string takeFailure() {
    std::string taken;
    taken.swap(failure);
    return taken;
  }

 private:
  net::SPXMLHttpRequestListener listenerSelf() {
    return std::dynamic_pointer_cast<XMLHttpRequestData>(getSPThis());
  }

  void detach(const net::SPXMLHttpRequest& doomed) {
    doomed->removeXMLHttpRequestListener(listenerSelf());
    const int32_t state = doomed->getReadyState();
    if (state != net::XMLHttpRequest::UNSENT && state != net::XMLHttpRequest::DONE) doomed->abort();
  }

  void applyOutputFile() {
    if (!request || outputAbsolute.empty()) return;
    request->setOutputFile(outputAbsolute, false);
    if (const std::shared_ptr<LocalFileRequest> local = std::dynamic_pointer_cast<LocalFileRequest>(request)) {
      local->setOutputTarget(outputType, outputPath);
    }
  }

  net::SPXMLHttpRequest request;
  io::FileSystem::StorageType outputType = io::FileSystem::TEMPORARY_STORAGE;
  std::string outputPath;
  std::string outputAbsolute;
  std::string requestedURL;
  bool ciphered = false;
  std::string responseType;
  std::string failure;
  // Counts the changes of the response (responseChanged); the text kept in
  // the slot belongs to textVersion and to textLoaded bytes received.
  uint64_t responseVersion = 0;
  bool textKept = false;
  uint64_t textVersion = 0;
  int64_t textLoaded = 0;
};

typedef std::shared_ptr<XMLHttpRequestData> SPXMLHttpRequestData;

// The node of an XMLHttpRequest object; null for anything else. The object
// holds its node for as long as a call on it runs.
XMLHttpRequestData* requestDataOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSXMLHttpRequest::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? static_cast<XMLHttpRequestData*>(holder->get()) : nullptr;
}

// The node of an XMLHttpRequest object that still has its request; null
// once disposed, so the object is inert afterwards.
XMLHttpRequestData* liveRequestOf(JSContextRef ctx, JSValueRef value) {
  XMLHttpRequestData* data = requestDataOf(ctx, value);
  return data != nullptr && data->getRequest() ? data : nullptr;
}

void raise(JSContextRef ctx, JSValueRef* exception, const std::string& text) {
  if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, text);
}

io::SPFileSystem fileSystem() {
  framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getFileSystem()) throw IllegalStateException("The application has no file system");
  return application->getFileSystem();
}

bool twinExists(FileSystem::StorageType type, const std::string& path) {
  try {
    return fileSystem()->exists(type, path + ".cdf");
  } catch (const std::exception&) {
    return false;
  }
}

// --- Properties, each reached through the checked entry of its row below:
// a foreign `this` reads undefined and writes nothing; a disposed object
// reads undefined too, except for what needs no request (withCredentials,
// responseXML and responseType).

JSValueRef GetWithCredentials(JSContextRef ctx, XMLHttpRequestData&) { return JSValueMakeBoolean(ctx, true); }

JSValueRef GetReadyState(JSContextRef ctx, XMLHttpRequestData& data) {
  return JSValueMakeNumber(ctx, data.getRequest()->getReadyState());
}

JSValueRef GetStatus(JSContextRef ctx, XMLHttpRequestData& data) {
  return JSValueMakeNumber(ctx, data.getRequest()->getStatus());
}

JSValueRef GetStatusText(JSContextRef ctx, XMLHttpRequestData& data) {
  return JSUtilities::StringToJSValue(ctx, data.getRequest()->getStatusText());
}

JSValueRef responseText(JSContextRef ctx, XMLHttpRequestData& data) { return data.responseTextValue(ctx); }

// The text parsed as JSON; null for text that is not JSON.
JSValueRef responseJSON(JSContextRef ctx, XMLHttpRequestData& data) {
  StringEncoding encoding = UTF8_STRING_ENCODING;
  const std::string text = data.getResponseText(encoding);
  JSStringRef source = JSStringCreateWithUTF8CString(text.c_str());
  JSValueRef value = JSValueMakeFromJSONString(ctx, source);
  JSStringRelease(source);
  return value != nullptr ? value : JSValueMakeNull(ctx);
}

// A new ArrayBuffer holding a copy of the bytes; null without bytes.
JSValueRef responseArrayBuffer(JSContextRef ctx, XMLHttpRequestData& data) {
  const SPData bytes = data.getResponseData();
  if (!bytes) return JSValueMakeNull(ctx);
  if (bytes->getSize() > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return JSValueMakeNull(ctx);
  JSObjectRef buffer = JSArrayBufferMake(ctx, static_cast<int32_t>(bytes->getSize()));
  if (buffer == nullptr) return JSValueMakeNull(ctx);
  uint32_t length = 0;
  void* target = nullptr;
  if (JSTypedArrayGetBytes(ctx, buffer, &length, &target) && target != nullptr && length == bytes->getSize()) {
    std::copy(bytes->getData(), bytes->getData() + length, static_cast<uint8_t*>(target));
  }
  return buffer;
}

JSValueRef GetResponse(JSContextRef ctx, XMLHttpRequestData& data) {
  const std::string& type = data.getResponseType();
  if (type == "json") return responseJSON(ctx, data);
  if (type == "arraybuffer") return responseArrayBuffer(ctx, data);
  return responseText(ctx, data);
}

JSValueRef GetResponseText(JSContextRef ctx, XMLHttpRequestData& data) { return responseText(ctx, data); }

JSValueRef GetResponseXML(JSContextRef ctx, XMLHttpRequestData&) { return JSValueMakeNull(ctx); }

JSValueRef GetResponseJSON(JSContextRef ctx, XMLHttpRequestData& data) { return responseJSON(ctx, data); }

JSValueRef GetResponseType(JSContextRef ctx, XMLHttpRequestData& data) {
  return JSUtilities::StringToJSValue(ctx, data.getResponseType());
}

void SetResponseType(JSContextRef ctx, XMLHttpRequestData& data, JSValueRef value) {
  const std::string type = JSUtilities::ValueToString(ctx, value);
  data.setResponseType(type == "text" || type == "arraybuffer" || type == "json" ? type : std::string());
}

JSValueRef GetTimeout(JSContextRef ctx, XMLHttpRequestData& data) {
  return JSValueMakeNumber(ctx, data.getRequest()->getTimeout());
}

void SetTimeout(JSContextRef ctx, XMLHttpRequestData& data, JSValueRef value) {
  data.getRequest()->setTimeout(utils::clampToInt32(JSUtilities::ValueToNumber(ctx, value, 0)));
}

// The lookup of `this` is requestDataOf for what a disposed object still
// answers, liveRequestOf for the rest.
VREK_JS_GETTER(GetWithCredentialsEntry, XMLHttpRequest, requestDataOf, withCredentials, GetWithCredentials)
VREK_JS_GETTER(GetReadyStateEntry, XMLHttpRequest, liveRequestOf, readyState, GetReadyState)
VREK_JS_GETTER(GetStatusEntry, XMLHttpRequest, liveRequestOf, status, GetStatus)
VREK_JS_GETTER(GetStatusTextEntry, XMLHttpRequest, liveRequestOf, statusText, GetStatusText)
VREK_JS_GETTER(GetResponseEntry, XMLHttpRequest, liveRequestOf, response, GetResponse)
VREK_JS_GETTER(GetResponseTextEntry, XMLHttpRequest, liveRequestOf, responseText, GetResponseText)
VREK_JS_GETTER(GetResponseXMLEntry, XMLHttpRequest, requestDataOf, responseXML, GetResponseXML)
VREK_JS_GETTER(GetResponseJSONEntry, XMLHttpRequest, liveRequestOf, responseJSON, GetResponseJSON)
VREK_JS_GETTER(GetResponseTypeEntry, XMLHttpRequest, requestDataOf, responseType, GetResponseType)
VREK_JS_SETTER(SetResponseTypeEntry, XMLHttpRequest, requestDataOf, responseType, SetResponseType)
VREK_JS_GETTER(GetTimeoutEntry, XMLHttpRequest, liveRequestOf, timeout, GetTimeout)
VREK_JS_SETTER(SetTimeoutEntry, XMLHttpRequest, liveRequestOf, timeout, SetTimeout)

// --- Functions. A failure a function finds reaches the page as its reason
// alone (raise), as pages of this runtime have always read it; anything
// else that escapes becomes the page's exception at the entry.

JSValueRef Open(JSContextRef ctx, XMLHttpRequestData& data, size_t argumentCount, const JSValueRef arguments[],
                JSValueRef* exception) {
  try {
    const std::string method = JSUtilities::ArgToStringCheckType(ctx, argumentCount, arguments, 0);
    const std::string url = JSUtilities::ArgToStringCheckType(ctx, argumentCount, arguments, 1);
    PageRuntime* context = PageRuntime::of(ctx);
    if (context == nullptr) throw IllegalStateException("XMLHttpRequest.open: the request belongs to no page");
    std::string resolved = context->getLocation().resolveURL(url);
    if (context->getLocation().refusesFileURL(resolved)) {
      throw IllegalArgumentException(context->getLocation().isRemote()
                                         ? "A remote page cannot read local files: '" + url + "'"
                                         : "A page cannot read files outside its storages: '" + url + "'");
    }
    // A local page's files (its paths, and the file URLs of its storages)
    // are read through the file system, beneath their storage's root.
    FileSystem::StorageType type = context->getLocation().getStorageType();
    std::string path = url;
    const bool local = !context->getLocation().isRemote() && (resolved.empty() || !PageLocation::isValidURL(resolved) ||
                                                PageLocation::isFileURL(resolved));
    if (local && !context->getLocation().resolvePath(type, path)) {
      // A local path that climbs above the page's storage root.
      throw IllegalArgumentException("The URL '" + url + "' leads outside the page's storage");
    }
    bool ciphered = false;
    if (local) {
      // The twin is looked for beside the file that would be read; a path
      // the file system refuses (a link out of the storage) has none, and
      // its read fails.
      if (!context->getResourceLoader().getDecipherKey().empty() && twinExists(type, path)) {
        ciphered = true;
        path += ".cdf";
      }
      resolved = path;
    }
    const bool async = argumentCount > 2 ? JSValueToBoolean(ctx, arguments[2]) : true;
    const auto optionalString = [&](size_t index) {
      if (index >= argumentCount || JSValueIsNull(ctx, arguments[index]) || JSValueIsUndefined(ctx, arguments[index])) {
        return std::string();
      }
      return JSUtilities::ValueToString(ctx, arguments[index]);
    };
    const std::string user = optionalString(3);
    const std::string password = optionalString(4);
    data.responseChanged();
    data.setRequestedURL(url);
    data.setCiphered(ciphered);
    // Held for the call: opening again ends the transfer of the request
    // it replaces, whose events run page code.
    const net::SPXMLHttpRequest request = data.requestFor(local, type);
    request->open(method, resolved, async, user, password);
  } catch (const std::exception& e) {
    raise(ctx, exception, e.what());
  }
  return nullptr;
}

// The body: a string's UTF-8 bytes (none when empty), or the bytes of an
// ArrayBuffer, a typed array or a DataView; any other value sends none.
SPData bodyOf(JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[]) {
  if (argumentCount == 0) return SPData();
  if (JSValueIsString(ctx, arguments[0])) {
    const std::string text = JSUtilities::ValueToString(ctx, arguments[0]);
    return text.empty() ? SPData() : Data::New(text);
  }
  if (!JSValueIsObject(ctx, arguments[0])) return SPData();
  JSObjectRef object = JSValueToObject(ctx, arguments[0], nullptr);
  uint32_t length = 0;
  void* bytes = nullptr;
  if (object == nullptr || !JSTypedArrayGetBytes(ctx, object, &length, &bytes)) return SPData();
  if (bytes == nullptr) return std::make_shared<Data>(0u);
  return std::make_shared<Data>(bytes, length, true);
}

JSValueRef Send(JSContextRef ctx, XMLHttpRequestData& data, size_t argumentCount, const JSValueRef arguments[],
                JSValueRef* exception) {
  // Held for the call: page code run by its events may dispose the object.
  const net::SPXMLHttpRequest request = data.getRequest();
  try {
    data.takeFailure();
    data.responseChanged();
    request->send(bodyOf(ctx, argumentCount, arguments));
    // A synchronous request that failed throws, after its events, so a page
    // never reads a failed transfer as a response.
    const std::string failure = data.takeFailure();
    if (!request->isAsync() && !failure.empty()) raise(ctx, exception, failure);
  } catch (const std::exception& e) {
    raise(ctx, exception, e.what());
  }
  return nullptr;
}

JSValueRef Abort(JSContextRef, XMLHttpRequestData& data, size_t, const JSValueRef[], JSValueRef*) {
  const net::SPXMLHttpRequest request = data.getRequest();
  request->abort();
  return nullptr;
}

JSValueRef GetAllResponseHeaders(JSContextRef ctx, XMLHttpRequestData& data, size_t, const JSValueRef[], JSValueRef*) {
  return JSUtilities::StringToJSValue(ctx, data.getRequest()->getAllResponseHeaders());
}

JSValueRef GetResponseHeader(JSContextRef ctx, XMLHttpRequestData& data, size_t argumentCount,
                             const JSValueRef arguments[], JSValueRef* exception) {
  try {
    const std::string name = JSUtilities::ArgToStringCheckType(ctx, argumentCount, arguments, 0);
    return JSUtilities::StringToJSValue(ctx, data.getRequest()->getResponseHeader(name));
  } catch (const std::exception& e) {
    raise(ctx, exception, e.what());
  }
  return JSValueMakeNull(ctx);
}

JSValueRef SetRequestHeader(JSContextRef ctx, XMLHttpRequestData& data, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef* exception) {
  try {
    const std::string name = JSUtilities::ArgToStringCheckType(ctx, argumentCount, arguments, 0);
    const std::string value = JSUtilities::ArgToStringCheckType(ctx, argumentCount, arguments, 1);
    data.getRequest()->setRequestHeader(name, value);
  } catch (const std::exception& e) {
    raise(ctx, exception, e.what());
  }
  return nullptr;
}

JSValueRef MirethSetOutputFile(JSContextRef ctx, XMLHttpRequestData& data, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception) {
  try {
    FileSystem::StorageType type = FileSystem::TEMPORARY_STORAGE;
    if (argumentCount > 1) {
      const std::string name = JSUtilities::ValueToString(ctx, arguments[1]);
      try {
        type = FileSystem::stringToStorageType(name);
      } catch (const IllegalArgumentException&) {
        // The page sees the reason alone, without the message form's
        // function and line.
        throw IllegalArgumentException("stringToStorageType received an unknown storage type: " + name);
      }
    }
    const std::string origin = PageFiles::originOfCaller(ctx);
    const PageFiles::File file =
        PageFiles::writable(type, JSUtilities::ValueToString(ctx, arguments[0]), origin, "mirethSetOutputFile");
    const std::string absolute = fileSystem()->getAbsolutePath(type, file.path);
    data.setOutputFile(type, file.path, absolute);
    return JSUtilities::StringToJSValue(ctx, PageFiles::answer(file, origin));
  } catch (const std::exception& e) {
    raise(ctx, exception, e.what());
  }
  return nullptr;
}

JSValueRef Dispose(JSContextRef, XMLHttpRequestData& data, size_t, const JSValueRef[], JSValueRef*) {
  data.dispose();
  return nullptr;
}

// Fewer arguments than a function's minimum do nothing (SILENT) or raise
// "TypeError: Not enough arguments" (NOT_ENOUGH). Every function but
// dispose does nothing on a disposed object.
VREK_JS_FUNCTION(OpenEntry, XMLHttpRequest, liveRequestOf, open, Open, 2, NOT_ENOUGH)
VREK_JS_FUNCTION(SendEntry, XMLHttpRequest, liveRequestOf, send, Send, 0, SILENT)
VREK_JS_FUNCTION(AbortEntry, XMLHttpRequest, liveRequestOf, abort, Abort, 0, SILENT)
VREK_JS_FUNCTION(GetAllResponseHeadersEntry, XMLHttpRequest, liveRequestOf, getAllResponseHeaders,
                 GetAllResponseHeaders, 0, SILENT)
VREK_JS_FUNCTION(GetResponseHeaderEntry, XMLHttpRequest, liveRequestOf, getResponseHeader, GetResponseHeader, 1,
                 NOT_ENOUGH)
VREK_JS_FUNCTION(SetRequestHeaderEntry, XMLHttpRequest, liveRequestOf, setRequestHeader, SetRequestHeader, 2,
                 NOT_ENOUGH)
VREK_JS_FUNCTION(MirethSetOutputFileEntry, XMLHttpRequest, liveRequestOf, mirethSetOutputFile, MirethSetOutputFile, 1,
                 SILENT)
VREK_JS_FUNCTION(DisposeEntry, XMLHttpRequest, requestDataOf, dispose, Dispose, 0, SILENT)

const JSStaticValue kStaticValues[] = {
    {"withCredentials", GetWithCredentialsEntry, nullptr, kJSPropertyAttributeNone},
    {"readyState", GetReadyStateEntry, nullptr, kJSPropertyAttributeNone},
    {"status", GetStatusEntry, nullptr, kJSPropertyAttributeNone},
    {"statusText", GetStatusTextEntry, nullptr, kJSPropertyAttributeNone},
    {"response", GetResponseEntry, nullptr, kJSPropertyAttributeNone},
    {"responseText", GetResponseTextEntry, nullptr, kJSPropertyAttributeNone},
    {"responseXML", GetResponseXMLEntry, nullptr, kJSPropertyAttributeNone},
    {"responseJSON", GetResponseJSONEntry, nullptr, kJSPropertyAttributeNone},
    {"responseType", GetResponseTypeEntry, SetResponseTypeEntry, kJSPropertyAttributeNone},
    {"timeout", GetTimeoutEntry, SetTimeoutEntry, kJSPropertyAttributeNone},
    JSNode::eventHandler("onreadystatechange"),
    JSNode::eventHandler("onprogress"),
    JSNode::eventHandler("onloadstart"),
    JSNode::eventHandler("onabort"),
    JSNode::eventHandler("onerror"),
    JSNode::eventHandler("onload"),
    JSNode::eventHandler("ontimeout"),
    JSNode::eventHandler("onloadend"),
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction kStaticFunctions[] = {
    {"open", OpenEntry, kJSPropertyAttributeNone},
    {"send", SendEntry, kJSPropertyAttributeNone},
    {"abort", AbortEntry, kJSPropertyAttributeNone},
    {"getAllResponseHeaders", GetAllResponseHeadersEntry, kJSPropertyAttributeNone},
    {"getResponseHeader", GetResponseHeaderEntry, kJSPropertyAttributeNone},
    {"setRequestHeader", SetRequestHeaderEntry, kJSPropertyAttributeNone},
    {"mirethSetOutputFile", MirethSetOutputFileEntry, kJSPropertyAttributeNone},
    {"dispose", DisposeEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// Host entry point (tests): the current page's.
uint64_t JSXMLHttpRequest::getTextConversionCount() { return PageRealm::current().state<TextConversions>().count; }

JSObjectRef JSXMLHttpRequest::Construct(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[],
                                        JSValueRef* exception) {
  try {
    SPXMLHttpRequestData node = std::make_shared<XMLHttpRequestData>(ctx);
    JSObjectRef object = JSClass()->makeObject(ctx, new SPWebKitNode(node));
    node->getRequest()->addXMLHttpRequestListener(node);
    node->getRequest()->setWithCredentials(true);
    return object;
  } catch (const std::exception& e) {
    raise(ctx, exception, e.what());
    return nullptr;
  }
}

void JSXMLHttpRequest::exposeConstructor(JSContextRef ctx) {
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, Construct);
  nameConstructor(ctx, constructor);
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "XMLHttpRequest", constructor, false);
  JSObjectRef prototype = JSUtilities::GetPropertyAsJSObject(ctx, constructor, "prototype");
  if (prototype == nullptr) return;
  static const char* const names[] = {"UNSENT", "OPENED", "HEADERS_RECEIVED", "LOADING", "DONE"};
  for (int state = 0; state < 5; ++state) {
    JSUtilities::SetPropertyAsJSValue(ctx, prototype, names[state], JSValueMakeNumber(ctx, state), false);
  }
}

void JSXMLHttpRequest::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "XMLHttpRequest";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  createClass(definition, JSNode::JSClass());
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
