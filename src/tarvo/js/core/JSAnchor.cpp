#include "tarvo/js/core/JSAnchor.h"

#include <curl/curl.h>

#include <memory>

#include "tarvo/js/core/JSNode.h"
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

std::shared_ptr<JSAnchorData> anchorOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSAnchor::privateOf<SPWebKitNode>(ctx, value);
  return holder != nullptr ? std::dynamic_pointer_cast<JSAnchorData>(*holder) : std::shared_ptr<JSAnchorData>();
}

#define VREK_ANCHOR_OR_UNDEFINED(ctx, object)                          \
  std::shared_ptr<JSAnchorData> anchor = anchorOf(ctx, object); \
  if (!anchor) return JSValueMakeUndefined(ctx)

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

JSValueRef JSAnchor::GetHref(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_ANCHOR_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, anchor->getURL());
}

bool JSAnchor::SetHref(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*) {
  std::shared_ptr<JSAnchorData> anchor = anchorOf(ctx, object);
  if (anchor) anchor->setURL(JSUtilities::ValueToString(ctx, value));
  return true;
}

JSValueRef JSAnchor::GetProtocol(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_ANCHOR_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, anchor->getScheme().empty() ? "" : anchor->getScheme() + ":");
}

JSValueRef JSAnchor::GetHostname(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_ANCHOR_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, anchor->getHost());
}

JSValueRef JSAnchor::GetHost(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_ANCHOR_OR_UNDEFINED(ctx, object);
  const std::string& port = anchor->getPort();
  return JSUtilities::StringToJSValue(ctx, port.empty() ? anchor->getHost() : anchor->getHost() + ":" + port);
}

JSValueRef JSAnchor::GetPort(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_ANCHOR_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, anchor->getPort());
}

// The URL's path as it is; "/" when it has none.
JSValueRef JSAnchor::GetPathname(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_ANCHOR_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, anchor->getPath().empty() ? "/" : anchor->getPath());
}

JSValueRef JSAnchor::GetSearch(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_ANCHOR_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, anchor->getQuery().empty() ? "" : "?" + anchor->getQuery());
}

JSValueRef JSAnchor::GetHash(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*) {
  VREK_ANCHOR_OR_UNDEFINED(ctx, object);
  return JSUtilities::StringToJSValue(ctx, anchor->getFragment().empty() ? "" : "#" + anchor->getFragment());
}

#undef VREK_ANCHOR_OR_UNDEFINED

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
