/*
 * Joins a script's event source object to a network connection by way of a native node that is
 * also the connection's listener. Construct checks the arguments, makes the node and its object,
 * and then starts the connection. Reports come back to the node as onOpen, onEvent and onError,
 * which enter the source's page and dispatch script events. From start on the object is protected
 * from collection; close, or an error that leaves the connection closed, ends that protection.
 */
#include "tarvo/js/core/JSEventSource.h"

#include <functional>
#include <memory>
#include <string>

#include "tarvo/framework/Application.h"
#include "tarvo/js/core/JSEvent.h"
#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/dom/WebKitNode.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtf8Text.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/net/EventSourceConnection.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// The native node of an EventSource object.
class EventSourceObject : public WebKitNode, public net::EventSourceListener {
 public:
  // The connection is given this as its listener while the node is still being built, so it must
  // not report yet. It is started only later, by start.
  EventSourceObject(JSContextRef ctx, const std::string& url, bool withCredentials)
      : WebKitNode(ctx, "EventSource"),
        connection(std::make_shared<net::EventSourceConnection>(scheduler(), net::XMLHttpRequest::New, this, url)),
        withCredentials(withCredentials) {}

  // The connection is shared and may outlive this node, so it is closed before the listener it
  // points to goes away.
  ~EventSourceObject() override { connection->close(); }
  bool isTreeNode() const override { return false; }

  void start() {
    // Protection comes before the connection starts, so that the object is already held when the
    // first report arrives.
    protectJSObject();
    connection->start();
  }

  // Script can call this repeatedly, or after a refused stream has already ended the protection,
  // so unprotectJSObject may run with nothing left to undo.
  void close() {
    connection->close();
    unprotectJSObject();
  }

  const net::SPEventSourceConnection& getConnection() const { return connection; }
  bool getWithCredentials() const { return withCredentials; }

  void end() override {
    // Closed first, so that the connection has stopped before the base class ends the node.
    connection->close();
    WebKitNode::end();
  }

  // --- Connection reports, each for the source's own page.

  void onOpen() override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    dispatchFilledEvent("open", nullptr);
  }

  void onEvent(const net::EventStreamEvent& stream) override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    const std::string origin = connection->getOrigin();
    // The lambda borrows stream and origin by reference, so dispatchFilledEvent has to run it
    // before this method returns; it must not be stored for later.
    dispatchFilledEvent(stream.type, [&stream, &origin](JSContextRef ctx, JSObjectRef event) {
      JSUtilities::SetPropertyAsJSValue(ctx, event, "data", utils::Utf8TextToJSValue(ctx, stream.data), false);
      JSUtilities::SetPropertyAsJSValue(ctx, event, "lastEventId", utils::Utf8TextToJSValue(ctx, stream.lastEventId),
                                        false);
      JSUtilities::SetPropertyAsString(ctx, event, "origin", origin, false);
    });
  }

  void onError() override {
    const CurrentPageScope scope(getPage());
    if (!scope) return;
    // A listener may call close, which drops the protection of the object that holds this node.
    // This share keeps the node alive for the state check after the dispatch.
    const SPWebKitNode keep = getSPNode();
    dispatchFilledEvent("error", nullptr);
    // An error that leaves the connection in another state keeps the protection, since events may
    // still follow. The check comes after the dispatch, so the object stays held while the
    // listeners run, unless one of them closes it.
    if (connection->getReadyState() == net::EventSourceConnection::CLOSED) unprotectJSObject();
  }

 private:
  // Gives an empty pointer when there is no application instance.
  static util::SPScheduler scheduler() {
    const framework::SPApplication application = framework::Application::getInstance();
    return application ? application->getScheduler() : util::SPScheduler();
  }

  const net::SPEventSourceConnection connection;
  const bool withCredentials;
};

// The source of an EventSource object; null for anything else. The object
// holds its node for as long as a call on it runs.
EventSourceObject* sourceOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSEventSource::privateOf<SPWebKitNode>(ctx, value);
  // Other node classes keep the same kind of holder, so the cast checks that the node really is an
  // event source. An empty holder gives null too.
  return holder != nullptr ? dynamic_cast<EventSourceObject*>(holder->get()) : nullptr;
}

JSValueRef GetURL(JSContextRef ctx, EventSourceObject& source) {
  return JSUtilities::StringToJSValue(ctx, source.getConnection()->getURL());
}

JSValueRef GetWithCredentials(JSContextRef ctx, EventSourceObject& source) {
  return JSValueMakeBoolean(ctx, source.getWithCredentials());
}

JSValueRef GetReadyState(JSContextRef ctx, EventSourceObject& source) {
  // The connection's number goes out unchanged, so its states must keep the values that
  // exposeConstructor publishes: 0, 1 and 2.
  return JSValueMakeNumber(ctx, source.getConnection()->getReadyState());
}

JSValueRef Close(JSContextRef, EventSourceObject& source, size_t, const JSValueRef[], JSValueRef*) {
  source.close();
  return nullptr;
}

VREK_JS_GETTER(GetURLEntry, EventSource, sourceOf, url, GetURL)
VREK_JS_GETTER(GetWithCredentialsEntry, EventSource, sourceOf, withCredentials, GetWithCredentials)
VREK_JS_GETTER(GetReadyStateEntry, EventSource, sourceOf, readyState, GetReadyState)
VREK_JS_FUNCTION(CloseEntry, EventSource, sourceOf, close, Close, 0, SILENT)

const JSStaticValue kStaticValues[] = {
    {"url", GetURLEntry, nullptr, kJSPropertyAttributeNone},
    {"withCredentials", GetWithCredentialsEntry, nullptr, kJSPropertyAttributeNone},
    {"readyState", GetReadyStateEntry, nullptr, kJSPropertyAttributeNone},
    JSNode::eventHandler("onopen"),
    JSNode::eventHandler("onmessage"),
    JSNode::eventHandler("onerror"),
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction kStaticFunctions[] = {
    {"close", CloseEntry, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

JSObjectRef JSEventSource::Construct(JSContextRef ctx, JSObjectRef, size_t argumentCount, const JSValueRef arguments[],
                                     JSValueRef* exception) {
  return utils::invokeConstructor("EventSource", ctx, exception, [&]() -> JSObjectRef {
    if (argumentCount == 0) {
      if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, "TypeError: Not enough arguments");
      return nullptr;
    }
    // The argument's text once: a toString runs once, as in a browser.
    const std::string given = JSUtilities::ValueToString(ctx, arguments[0]);
    std::string url = given;
    // Without a page the text stays as given, and a relative URL then fails the scheme check
    // below.
    if (const PageRuntime* context = PageRuntime::of(ctx)) url = context->getLocation().resolveURL(url);
    // A stream comes from a server: a file URL or a local path would have the
    // HTTP request read a file of the machine, outside every storage.
    const std::string lower = util::StringUtils::toLowerCase(url.substr(0, 8));
    if (lower.compare(0, 7, "http://") != 0 && lower.compare(0, 8, "https://") != 0) {
      if (exception != nullptr) {
        *exception =
            JSUtilities::StringToJSValue(ctx, "SyntaxError: EventSource needs an http or https URL: '" + given + "'");
      }
      return nullptr;
    }
    bool withCredentials = false;
    if (argumentCount > 1 && JSValueIsObject(ctx, arguments[1])) {
      JSObjectRef options = JSValueToObject(ctx, arguments[1], nullptr);
      JSValueRef value = options != nullptr ? JSUtilities::GetPropertyAsJSValue(ctx, options, "withCredentials") : nullptr;
      // Only a real boolean true counts: {withCredentials: 1} leaves the flag false, as does a
      // second argument that is no object.
      withCredentials = value != nullptr && JSValueIsBoolean(ctx, value) && JSValueToBoolean(ctx, value);
    }
    const std::shared_ptr<EventSourceObject> source = std::make_shared<EventSourceObject>(ctx, url, withCredentials);
    // The object must exist before start, which protects it. The local shared pointer keeps the
    // node alive between these steps.
    JSObjectRef object = JSClass()->makeObject(ctx, new SPWebKitNode(source));
    source->start();
    return object;
  });
}

void JSEventSource::exposeConstructor(JSContextRef ctx) {
  // Needs the class made by init. The constructor's prototype is the one that instances of
  // classRef inherit from, so the constants set below can be read on every source object.
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, Construct);
  nameConstructor(ctx, constructor);
  JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "EventSource", constructor, false);
  JSObjectRef prototype = JSUtilities::GetPropertyAsJSObject(ctx, constructor, "prototype");
  if (prototype == nullptr) return;
  JSUtilities::SetPropertyAsJSValue(ctx, prototype, "CONNECTING", JSValueMakeNumber(ctx, 0), true);
  JSUtilities::SetPropertyAsJSValue(ctx, prototype, "OPEN", JSValueMakeNumber(ctx, 1), true);
  JSUtilities::SetPropertyAsJSValue(ctx, prototype, "CLOSED", JSValueMakeNumber(ctx, 2), true);
}

void JSEventSource::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "EventSource";
  definition.staticValues = kStaticValues;
  definition.staticFunctions = kStaticFunctions;
  // With Node as parent class, source objects get its event listener members and carry a node
  // holder, which is what sourceOf reads.
  createClass(definition, JSNode::JSClass());
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
