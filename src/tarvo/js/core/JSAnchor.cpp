#include "tarvo/js/core/JSAnchor.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "tarvo/js/core/JSNode.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

std::string urlPart(CURLU* handle, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || text == nullptr) return std::string();
  std::string value(text);
  curl_free(text);
  return value;
}

// The anchor of `this`; null for any other value. The object holds the node
// for as long as a call on it runs.
JSAnchorData* anchorOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSAnchor::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? dynamic_cast<JSAnchorData*>(holder->get()) : nullptr;
}

// A read-only part of the anchor's URL through the checked entry: undefined
// for a `this` that is no anchor.
template <class Part>
JSValueRef readPart(const char* name, JSContextRef ctx, JSObjectRef object, JSValueRef* exception, Part&& part) {
  return utils::invokeGetter<JSAnchorData>(name, anchorOf, ctx, object, exception, [&](JSAnchorData& anchor) {
    return JSUtilities::StringToJSValue(ctx, part(anchor));
  });
}

}  // namespace

void JSAnchorData::setURL(const std::string& text) {
  url = text;
  scheme.clear();
  host.clear();
  port.clear();
  path.clear();
  query.clear();
  fragment.clear();
  std::unique_ptr<CURLU, void (*)(CURLU*)> handle(curl_url(), curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return;
  }
  scheme = urlPart(handle.get(), CURLUPART_SCHEME);
  host = urlPart(handle.get(), CURLUPART_HOST);
  port = urlPart(handle.get(), CURLUPART_PORT);
  path = urlPart(handle.get(), CURLUPART_PATH);
  query = urlPart(handle.get(), CURLUPART_QUERY);
  fragment = urlPart(handle.get(), CURLUPART_FRAGMENT);
}

JSObjectRef JSAnchor::makeObject(JSContextRef ctx) {
  return makeObject(ctx, new SPWebKitNode(std::make_shared<JSAnchorData>()));
}

JSValueRef JSAnchor::GetHref(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return readPart("Anchor.href", ctx, object, exception, [](JSAnchorData& anchor) { return anchor.getURL(); });
}

bool JSAnchor::SetHref(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception) {
  return utils::invokeSetter<JSAnchorData>("Anchor.href", anchorOf, ctx, object, exception, [&](JSAnchorData& anchor) {
    anchor.setURL(JSUtilities::ValueToString(ctx, value));
  });
}

JSValueRef JSAnchor::GetProtocol(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return readPart("Anchor.protocol", ctx, object, exception, [](JSAnchorData& anchor) {
    return anchor.getScheme().empty() ? std::string() : anchor.getScheme() + ":";
  });
}

JSValueRef JSAnchor::GetHostname(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return readPart("Anchor.hostname", ctx, object, exception, [](JSAnchorData& anchor) { return anchor.getHost(); });
}

JSValueRef JSAnchor::GetHost(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return readPart("Anchor.host", ctx, object, exception, [](JSAnchorData& anchor) {
    const std::string& port = anchor.getPort();
    return port.empty() ? anchor.getHost() : anchor.getHost() + ":" + port;
  });
}

JSValueRef JSAnchor::GetPort(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return readPart("Anchor.port", ctx, object, exception, [](JSAnchorData& anchor) { return anchor.getPort(); });
}

// The URL's path as it is; "/" when it has none.
JSValueRef JSAnchor::GetPathname(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return readPart("Anchor.pathname", ctx, object, exception,
                  [](JSAnchorData& anchor) { return anchor.getPath().empty() ? std::string("/") : anchor.getPath(); });
}

JSValueRef JSAnchor::GetSearch(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return readPart("Anchor.search", ctx, object, exception, [](JSAnchorData& anchor) {
    return anchor.getQuery().empty() ? std::string() : "?" + anchor.getQuery();
  });
}

JSValueRef JSAnchor::GetHash(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return readPart("Anchor.hash", ctx, object, exception, [](JSAnchorData& anchor) {
    return anchor.getFragment().empty() ? std::string() : "#" + anchor.getFragment();
  });
}

namespace {

const JSStaticValue kStaticValues[] = {
    {"href", JSAnchor::GetHref, JSAnchor::SetHref, kJSPropertyAttributeNone},
    {"protocol", JSAnchor::GetProtocol, nullptr, kJSPropertyAttributeReadOnly},
    {"hostname", JSAnchor::GetHostname, nullptr, kJSPropertyAttributeReadOnly},
    {"host", JSAnchor::GetHost, nullptr, kJSPropertyAttributeReadOnly},
    {"port", JSAnchor::GetPort, nullptr, kJSPropertyAttributeReadOnly},
    {"pathname", JSAnchor::GetPathname, nullptr, kJSPropertyAttributeReadOnly},
    {"search", JSAnchor::GetSearch, nullptr, kJSPropertyAttributeReadOnly},
    {"hash", JSAnchor::GetHash, nullptr, kJSPropertyAttributeReadOnly},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace

void JSAnchor::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Anchor";
  definition.staticValues = kStaticValues;
  createClass(definition, JSNode::JSClass());
  className = "Anchor";
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
