/*
 * Gives page scripts a WebSocket object backed by a native network connection. The constructor
 * wraps a shared client node in a JavaScript object and starts the connection; script calls then
 * pass through entries that resolve the client before they send, close or read a property. In the
 * other direction the connection reports to the node as its listener, and each report makes the
 * socket's page current and dispatches an event. Collection is held off from a successful connect
 * until the close or failure report, so protect and unprotect must stay paired.
 */
#include "tarvo/js/core/JSWebSocket.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/engine/JSTypedArrayFunctions.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtf8Text.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/net/URL.h"
#include "tarvo/net/WebSocketConnection.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// Goes to the log when the connection refuses a send or a close; the calling script gets no
// exception for it.
const char* const NO_SESSION = "WebSocket Error: no connected session";
// The longest close reason a close frame carries, in UTF-8 bytes.
const size_t MAX_CLOSE_REASON = 123;

// Hands a plain string to the engine as the thrown value. It does not leave the calling function,
// so each caller has to return right after it.
void raise(JSContextRef ctx, JSValueRef* exception, const std::string& text) {
  if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, text);
}

// The native node of a WebSocket object: the connection and its events.
class WebSocketClient : public WebKitNode, public net::WebSocketConnectionListener {
 public:
  // The connection gets a bare pointer to this node as its listener, which is why end() and the
  // destructor both shut it down. The scheduler may be empty here; connect() refuses to go on in
  // that case.
  explicit WebSocketClient(JSContextRef ctx)
      : WebKitNode(ctx, "WebSocket"), connection(std::make_shared<net::WebSocketConnection>(scheduler(), this)) {}

  // The connection is a shared object and could outlive the node, so it must stop reporting before
  // the listener it points to is gone.
  ~WebSocketClient() override { connection->shutdown(); }
  bool isTreeNode() const override { return false; }

  // Connects; a refused URL is logged and leaves the socket closed, with no
  // event to follow.
  void connect(const std::string& url) {
    // Catching here lets Construct still return the object, so a script sees a closed socket
    // instead of an exception.
    try {
      if (!scheduler()) throw IllegalStateException("no scheduler to deliver the connection's events");
      // pageOrigin accepts a null page and then answers the origin of the application's own pages.
      connection->connect(url, JSWebSocket::pageOrigin(getPage().get()));
      // Comes after connect so that a refused URL, which throws, leaves the object free for
      // collection. onClose and onFail release the protection.
      protectJSObject();
    } catch (const std::exception& exception) {
      VREK_LOG_ERROR_TAG("JS", "WebSocket Exception: %s", exception.what());
    }
  }

  int32_t getReadyState() const { return connection->getReadyState(); }

  void sendText(const std::string& text) {
    if (!connection->sendText(text)) VREK_LOG_WARNING_TAG("JS", "%s", NO_SESSION);
  }

  void sendBinary(const std::string& bytes) {
    if (!connection->sendBinary(bytes)) VREK_LOG_WARNING_TAG("JS", "%s", NO_SESSION);
  }

  void close(uint16_t code, const std::string& reason) {
    if (!connection->close(code, reason)) VREK_LOG_WARNING_TAG("JS", "%s", NO_SESSION);
  }

  // The four names are the ones the connection reports below dispatch; types known to the base
  // node stay accepted.
  bool supportsEvent(const std::string& type) override {
    return type == "open" || type == "close" || type == "message" || type == "error" || WebKitNode::supportsEvent(type);
  }

  // The context ends: the connection stops without a closing handshake and
  // reports nothing more.
  void end() override {
    // The connection stops first, so that no report can reach a node whose base part has already
    // ended.
    connection->shutdown();
    WebKitNode::end();
  }

  // --- Connection reports, on the main thread, each for the socket's own
  // page.

  void onOpen() override {
    // Reports do not start from a script call, so the socket's page has to be made current before
    // handlers run. When that fails the report is dropped.
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    dispatchFilledEvent("open", nullptr);
  }

  void onTextMessage(const std::string& text) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    // The callback borrows the text by reference, so it must run before this report returns; it
    // cannot be kept for later.
    dispatchFilledEvent("message", [&text](JSContextRef ctx, JSObjectRef event) {
      JSUtilities::SetPropertyAsJSValue(ctx, event, "data", utils::Utf8TextToJSValue(ctx, text), false);
    });
  }

  void onBinaryMessage(const std::string& bytes) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    dispatchFilledEvent("message", [&bytes](JSContextRef ctx, JSObjectRef event) {
      // The script gets a buffer of its own with a copy of the message, because the bytes are only
      // borrowed for the length of this report.
      JSObjectRef buffer = JSArrayBufferMake(ctx, static_cast<int32_t>(bytes.size()));
      uint32_t length = 0;
      void* data = nullptr;
      // An empty message may give no data pointer; the copy is then skipped and the event still
      // carries the empty buffer.
      if (buffer != nullptr && JSTypedArrayGetBytes(ctx, buffer, &length, &data) && data != nullptr) {
        // The smaller of the two sizes bounds the copy, so neither the buffer nor the message is
        // overrun if they differ.
        std::memcpy(data, bytes.data(), length < bytes.size() ? length : bytes.size());
      }
      // If no buffer could be made, the event is still sent, with null as its data.
      JSUtilities::SetPropertyAsJSValue(ctx, event, "data", buffer != nullptr ? static_cast<JSValueRef>(buffer)
                                                                             : JSValueMakeNull(ctx), false);
    });
  }

  void onClose(uint16_t code, const std::string& reason, bool clean) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    dispatchFilledEvent("close", [code, &reason, clean](JSContextRef ctx, JSObjectRef event) {
      JSUtilities::SetPropertyAsJSValue(ctx, event, "code", JSValueMakeNumber(ctx, code), false);
      JSUtilities::SetPropertyAsJSValue(ctx, event, "reason", utils::Utf8TextToJSValue(ctx, reason), false);
      JSUtilities::SetPropertyAsBool(ctx, event, "wasClean", clean, false);
    });
    // Released only after the event, so that the object cannot be collected while its "close"
    // handlers are still to run. From here on only other references keep it alive.
    unprotectJSObject();
  }

  void onFail() override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    VREK_LOG_DEBUG_TAG("JS", "WebSocket failed");
    dispatchFilledEvent("error", [](JSContextRef ctx, JSObjectRef event) {
      JSUtilities::SetPropertyAsString(ctx, event, "name", "NAME", false);
      JSUtilities::SetPropertyAsString(ctx, event, "message", "MESSAGE", false);
    });
    // No "close" follows a failure, so the protection taken in connect() has to be released here
    // as well.
    unprotectJSObject();
  }

 private:
  // Static because the constructor calls it while the base classes and members are still being set
  // up. Without an application it answers an empty pointer.
  static util::SPScheduler scheduler() {
    const framework::SPApplication application = framework::Application::getInstance();
    return application ? application->getScheduler() : util::SPScheduler();
  }

  // Made in the constructor and never replaced, so the methods use it without a null check.
  const net::SPWebSocketConnection connection;
};

// The client of a WebSocket object; null for anything else. The object
// holds its node for as long as a call on it runs.
WebSocketClient* clientOf(JSContextRef ctx, JSValueRef value) {
  // Construct stores a shared pointer to the base node type as the object's private data, so the
  // dynamic_cast is what tells a socket from another kind of node.
  SPWebKitNode* holder = JSWebSocket::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? dynamic_cast<WebSocketClient*>(holder->get()) : nullptr;
}

// --- Properties.

JSValueRef GetReadyState(JSContextRef ctx, WebSocketClient& client) {
  return JSValueMakeNumber(ctx, client.getReadyState());
}

// Unsent data is not counted here, so a page cannot pace its sends by this value.
JSValueRef GetBufferedAmount(JSContextRef ctx, WebSocketClient&) { return JSValueMakeNumber(ctx, 0); }

JSValueRef GetBinaryType(JSContextRef ctx, WebSocketClient&) {
  return JSUtilities::StringToJSValue(ctx, "arraybuffer");
}

// Binary messages always arrive as ArrayBuffer objects: there is no Blob.
void SetBinaryType(JSContextRef ctx, WebSocketClient&, JSValueRef value) {
  // No state is kept: after an assignment of "blob" the warning is logged and the property still
  // reads "arraybuffer".
  const std::string type = JSUtilities::ValueToString(ctx, value);
  if (type != "arraybuffer") {
    VREK_LOG_WARNING_TAG("JS", "WebSocket binaryType '%s' is not supported: messages arrive as ArrayBuffer",
                         type.c_str());
  }
}

// Each line builds the engine callback named first, which finds the client through clientOf and
// passes it by reference. The functions above therefore need no check of their own for a foreign
// receiver.
VREK_JS_GETTER(GetReadyStateEntry, WebSocket, clientOf, readyState, GetReadyState)
VREK_JS_GETTER(GetBufferedAmountEntry, WebSocket, clientOf, bufferedAmount, GetBufferedAmount)
VREK_JS_GETTER(GetBinaryTypeEntry, WebSocket, clientOf, binaryType, GetBinaryType)
VREK_JS_SETTER(SetBinaryTypeEntry, WebSocket, clientOf, binaryType, SetBinaryType)

// --- Functions.

// A string goes as a text frame, the bytes of an ArrayBuffer, a typed array
// or a DataView as a binary frame; anything else sends nothing.
JSValueRef Send(JSContextRef ctx, WebSocketClient& client, size_t, const JSValueRef arguments[], JSValueRef*) {
  // Reading the first argument without a count check relies on the minimum of 1 given where
  // SendEntry is declared.
  JSValueRef message = arguments[0];
  // Objects that hold no bytes fall through to the warning. That includes a String object made
  // with new, since the check below accepts only primitive strings.
  if (JSValueIsObject(ctx, message)) {
    JSObjectRef object = JSValueToObject(ctx, message, nullptr);
    uint32_t length = 0;
    void* data = nullptr;
    if (object != nullptr && JSTypedArrayIsViewOrBuffer(ctx, object) &&
        JSTypedArrayGetBytes(ctx, object, &length, &data)) {
      // The explicit length keeps zero bytes inside the data. An empty buffer without a data
      // pointer is sent as an empty binary frame.
      client.sendBinary(data != nullptr ? std::string(static_cast<const char*>(data), length) : std::string());
      return nullptr;
    }
  }
  if (JSValueIsString(ctx, message)) {
    client.sendText(JSUtilities::ValueToString(ctx, message));
    return nullptr;
  }
  VREK_LOG_WARNING_TAG("JS", "WebSocket send only supports string or TypeArray messages");
  return nullptr;
}

// close([code[, reason]]): without a code the connection closes with 1001
// and no reason. A code must be 1000 or 3000 to 4999 and a reason at most
// 123 bytes of UTF-8; anything else throws and closes nothing.
JSValueRef Close(JSContextRef ctx, WebSocketClient& client, size_t argumentCount, const JSValueRef arguments[],
                 JSValueRef* exception) {
  uint16_t code = net::WebSocketConnection::DEFAULT_CLOSE_CODE;
  std::string reason;
  // An undefined code counts as absent, and the reason is then not looked at: close(undefined,
  // "bye") closes with the default code and no reason.
  if (argumentCount > 0 && !JSValueIsUndefined(ctx, arguments[0])) {
    const double number = JSUtilities::ValueToNumber(ctx, arguments[0], 0);
    // The floor test rejects fractions such as 3000.5 and also NaN, which is unequal to itself.
    // 1000 and 3000 pass; 2999 throws, and so does 1001, although it is the default when no code
    // is given.
    if (number != std::floor(number) || (number != 1000 && (number < 3000 || number > 4999))) {
      raise(ctx, exception, "InvalidAccessError: a close code must be 1000 or from 3000 to 4999");
      return nullptr;
    }
    // The range check above makes the cast exact, as 4999 is the largest value that gets here.
    code = static_cast<uint16_t>(number);
    if (argumentCount > 1 && !JSValueIsUndefined(ctx, arguments[1])) {
      reason = JSUtilities::ValueToString(ctx, arguments[1]);
      // size() counts bytes, not characters: 61 letters of two bytes each make 122 and pass, 62
      // make 124 and throw.
      if (reason.size() > MAX_CLOSE_REASON) {
        raise(ctx, exception, "SyntaxError: a close reason must be at most 123 bytes of UTF-8");
        return nullptr;
      }
    }
  }
  client.close(code, reason);
  return nullptr;
}

// Fewer arguments than a function's minimum do nothing.
VREK_JS_FUNCTION(SendEntry, WebSocket, clientOf, send, Send, 1, SILENT)
VREK_JS_FUNCTION(CloseEntry, WebSocket, clientOf, close, Close, 0, SILENT)

const JSStaticValue kStaticValues[] = {
    {"readyState", GetReadyStateEntry, nullptr, kJSPropertyAttributeNone},
    {"bufferedAmount", GetBufferedAmountEntry, nullptr, kJSPropertyAttributeNone},
    {"binaryType", GetBinaryTypeEntry, SetBinaryTypeEntry, kJSPropertyAttributeNone},
    JSNode::eventHandler("onopen"),
    JSNode::eventHandler("onclose"),
    JSNode::eventHandler("onmessage"),
    JSNode::eventHandler("onerror"),
    {nullptr, nullptr, nullptr, 0},
};

// The engine is given no table length, so the entry with a null name has to stay last, here and in
// the values table.
const JSStaticFunction kStaticFunctions[] = {
    {"send", SendEntry, kJSPropertyAttributeNone},
    {"close", CloseEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// Builds the origin from the parts of the page's URL, with scheme and host in lower case: host
// "Games" becomes "games", and a port 8443 is added as ":8443". An empty port adds nothing. A page
// that is not remote, or whose URL has no host, gets the pseudo host.
std::string JSWebSocket::pageOrigin(const PageRuntime* context) {
  if (context != nullptr && context->getLocation().isRemote()) {
    net::URL page;
    page.setURL(context->getLocation().getURL());
    if (!page.getHost().empty()) {
      std::string origin =
          util::StringUtils::toLowerCase(page.getScheme()) + "://" + util::StringUtils::toLowerCase(page.getHost());
      if (!page.getPort().empty()) origin += ":" + page.getPort();
      return origin;
    }
  }
  return std::string("http://") + PageLocation::PSEUDO_HOST;
}

JSObjectRef JSWebSocket::Construct(JSContextRef ctx, JSObjectRef, size_t argumentCount, const JSValueRef arguments[],
                                   JSValueRef* exception) {
  if (argumentCount == 0) {
    raise(ctx, exception, "WebSocket Syntax error, invalid constructor");
    return nullptr;
  }
  // The lambda captures by reference, so it may only run during this call.
  return utils::invokeConstructor("WebSocket", ctx, exception, [&] {
    const std::string url = JSUtilities::ValueToString(ctx, arguments[0]);
    const std::shared_ptr<WebSocketClient> client = std::make_shared<WebSocketClient>(ctx);
    // The object must exist before connect(), which protects it. It receives its own shared
    // pointer to the node, while the local one keeps the client alive through the connect.
    JSObjectRef object = JSClass()->makeObject(ctx, new SPWebKitNode(client));
    client->connect(url);
    return object;
  });
}

// Needs the class made in init(), since constructor and instances share classRef.
void JSWebSocket::exposeConstructor(JSContextRef ctx) {
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, Construct);
  nameConstructor(ctx, constructor);
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "WebSocket", constructor, false);
}

// The parent class is JSNode's, so sockets inherit the script members of nodes and add only the
// two tables above.
void JSWebSocket::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "WebSocket";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  createClass(definition, JSNode::JSClass());
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
