#include "tarvo/js/core/JSWebSocket.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/JSTypedArrayFunctions.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/js/WebKitContext.h"
#include "tarvo/js/WebKitNode.h"
#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/core/JSNode.h"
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

const char* const NO_SESSION = "WebSocket Error: no connected session";
// The longest close reason a close frame carries, in UTF-8 bytes.
const size_t MAX_CLOSE_REASON = 123;

void raise(JSContextRef ctx, JSValueRef* exception, const std::string& text) {
  if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, text);
}

// The native node of a WebSocket object: the connection and its events.
class WebSocketClient : public WebKitNode, public net::WebSocketConnectionListener {
 public:
  WebSocketClient()
      : WebKitNode("WebSocket"), connection(std::make_shared<net::WebSocketConnection>(scheduler(), this)) {}

  ~WebSocketClient() override { connection->shutdown(); }

  // Connects; a refused URL is logged and leaves the socket closed, with no
  // event to follow.
  void connect(const std::string& url) {
    try {
      if (!scheduler()) throw IllegalStateException("no scheduler to deliver the connection's events");
      connection->connect(url, JSWebSocket::pageOrigin());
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

  bool supportsEvent(const std::string& type) override {
    return type == "open" || type == "close" || type == "message" || type == "error" || WebKitNode::supportsEvent(type);
  }

  // The context ends: the connection stops without a closing handshake and
  // reports nothing more.
  void end() override {
    connection->shutdown();
    WebKitNode::end();
  }

  // --- Connection reports, on the main thread, each for the socket's own
  // page.

  void onOpen() override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    dispatchFilledEvent("open", nullptr);
  }

  void onTextMessage(const std::string& text) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    dispatchFilledEvent("message", [&text](JSContextRef ctx, JSObjectRef event) {
      JSUtilities::SetPropertyAsJSValue(ctx, event, "data", utils::Utf8TextToJSValue(ctx, text), false);
    });
  }

  void onBinaryMessage(const std::string& bytes) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    dispatchFilledEvent("message", [&bytes](JSContextRef ctx, JSObjectRef event) {
      JSObjectRef buffer = JSArrayBufferMake(ctx, static_cast<int32_t>(bytes.size()));
      uint32_t length = 0;
      void* data = nullptr;
      if (buffer != nullptr && JSTypedArrayGetBytes(ctx, buffer, &length, &data) && data != nullptr) {
        std::memcpy(data, bytes.data(), length < bytes.size() ? length : bytes.size());
      }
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
    unprotectJSObject();
  }

 private:
  static util::SPScheduler scheduler() {
    const framework::SPApplication application = framework::Application::getInstance();
    return application ? application->getScheduler() : util::SPScheduler();
  }

  const net::SPWebSocketConnection connection;
};

// The client of a WebSocket object; null for anything else. The object
// holds its node for as long as a call on it runs.
WebSocketClient* clientOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSWebSocket::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? dynamic_cast<WebSocketClient*>(holder->get()) : nullptr;
}

// --- Properties.

JSValueRef GetReadyState(JSContextRef ctx, WebSocketClient& client) {
  return JSValueMakeNumber(ctx, client.getReadyState());
}

JSValueRef GetBufferedAmount(JSContextRef ctx, WebSocketClient&) { return JSValueMakeNumber(ctx, 0); }

JSValueRef GetBinaryType(JSContextRef ctx, WebSocketClient&) {
  return JSUtilities::StringToJSValue(ctx, "arraybuffer");
}

// Binary messages always arrive as ArrayBuffer objects: there is no Blob.
void SetBinaryType(JSContextRef ctx, WebSocketClient&, JSValueRef value) {
  const std::string type = JSUtilities::ValueToString(ctx, value);
  if (type != "arraybuffer") {
    VREK_LOG_WARNING_TAG("JS", "WebSocket binaryType '%s' is not supported: messages arrive as ArrayBuffer",
                         type.c_str());
  }
}

// The properties: the page's name and the native getter and setter
// (Get<Name>, Set<Name>), each through the checked entry.
#define VREK_WEBSOCKET_GETTER(name, Name)                                                                         \
  JSValueRef Get##Name##Entry(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {         \
    return utils::invokeGetter<WebSocketClient>("WebSocket." #name, clientOf, ctx, object, exception,             \
                                                [&](WebSocketClient& client) { return Get##Name(ctx, client); }); \
  }
VREK_WEBSOCKET_GETTER(readyState, ReadyState)
VREK_WEBSOCKET_GETTER(bufferedAmount, BufferedAmount)
VREK_WEBSOCKET_GETTER(binaryType, BinaryType)
#undef VREK_WEBSOCKET_GETTER

bool SetBinaryTypeEntry(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception) {
  return utils::invokeSetter<WebSocketClient>("WebSocket.binaryType", clientOf, ctx, object, exception,
                                              [&](WebSocketClient& client) { SetBinaryType(ctx, client, value); });
}

// --- Functions.

// A string goes as a text frame, the bytes of an ArrayBuffer, a typed array
// or a DataView as a binary frame; anything else sends nothing.
JSValueRef Send(JSContextRef ctx, WebSocketClient& client, size_t, const JSValueRef arguments[], JSValueRef*) {
  JSValueRef message = arguments[0];
  if (JSValueIsObject(ctx, message)) {
    JSObjectRef object = JSValueToObject(ctx, message, nullptr);
    uint32_t length = 0;
    void* data = nullptr;
    if (object != nullptr && JSTypedArrayIsViewOrBuffer(ctx, object) &&
        JSTypedArrayGetBytes(ctx, object, &length, &data)) {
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
  if (argumentCount > 0 && !JSValueIsUndefined(ctx, arguments[0])) {
    const double number = JSUtilities::ValueToNumber(ctx, arguments[0], 0);
    if (number != std::floor(number) || (number != 1000 && (number < 3000 || number > 4999))) {
      raise(ctx, exception, "InvalidAccessError: a close code must be 1000 or from 3000 to 4999");
      return nullptr;
    }
    code = static_cast<uint16_t>(number);
    if (argumentCount > 1 && !JSValueIsUndefined(ctx, arguments[1])) {
      reason = JSUtilities::ValueToString(ctx, arguments[1]);
      if (reason.size() > MAX_CLOSE_REASON) {
        raise(ctx, exception, "SyntaxError: a close reason must be at most 123 bytes of UTF-8");
        return nullptr;
      }
    }
  }
  client.close(code, reason);
  return nullptr;
}

// The functions in the class table's order: the page's name, the native
// function and the argument count below which the call does nothing.
#define VREK_WEBSOCKET_FUNCTIONS(X) \
  X(send, Send, 1)                  \
  X(close, Close, 0)

#define VREK_WEBSOCKET_ENTRY(name, Function, minimum)                                                  \
  JSValueRef Function##Entry(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,       \
                             const JSValueRef argv[], JSValueRef* exception) {                         \
    return utils::invoke<WebSocketClient>(                                                             \
        "WebSocket." #name, minimum, utils::Arity::SILENT, clientOf, ctx, thisObject, argc, exception, \
        [&](WebSocketClient& client) { return Function(ctx, client, argc, argv, exception); });        \
  }
VREK_WEBSOCKET_FUNCTIONS(VREK_WEBSOCKET_ENTRY)
#undef VREK_WEBSOCKET_ENTRY

const JSStaticValue kStaticValues[] = {
    {"readyState", GetReadyStateEntry, nullptr, kJSPropertyAttributeNone},
    {"bufferedAmount", GetBufferedAmountEntry, nullptr, kJSPropertyAttributeNone},
    {"binaryType", GetBinaryTypeEntry, SetBinaryTypeEntry, kJSPropertyAttributeNone},
    {"onopen", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onclose", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onmessage", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {"onerror", JSNode::GetEventHandler, JSNode::SetEventHandler, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

#define VREK_WEBSOCKET_TABLE_ROW(name, Function, minimum) {#name, Function##Entry, kJSPropertyAttributeNone},
const JSStaticFunction kStaticFunctions[] = {VREK_WEBSOCKET_FUNCTIONS(VREK_WEBSOCKET_TABLE_ROW){nullptr, nullptr, 0}};
#undef VREK_WEBSOCKET_TABLE_ROW

}  // namespace

std::string JSWebSocket::pageOrigin() {
  const WebKitContext* context = WebKitContext::getExistingInstance();
  if (context != nullptr && context->isRemote()) {
    net::URL page;
    page.setURL(context->getURL());
    if (!page.getHost().empty()) {
      std::string origin =
          util::StringUtils::toLowerCase(page.getScheme()) + "://" + util::StringUtils::toLowerCase(page.getHost());
      if (!page.getPort().empty()) origin += ":" + page.getPort();
      return origin;
    }
  }
  return std::string("http://") + WebKitContext::PSEUDO_HOST;
}

JSObjectRef JSWebSocket::Construct(JSContextRef ctx, JSObjectRef, size_t argumentCount, const JSValueRef arguments[],
                                   JSValueRef* exception) {
  if (argumentCount == 0) {
    raise(ctx, exception, "WebSocket Syntax error, invalid constructor");
    return nullptr;
  }
  const std::string url = JSUtilities::ValueToString(ctx, arguments[0]);
  const std::shared_ptr<WebSocketClient> client = std::make_shared<WebSocketClient>();
  JSObjectRef object = JSClass()->makeObject(ctx, new SPWebKitNode(client));
  client->connect(url);
  return object;
}

void JSWebSocket::exposeConstructor(JSContextRef ctx) {
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, Construct);
  nameConstructor(ctx, constructor);
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "WebSocket", constructor, false);
}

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
