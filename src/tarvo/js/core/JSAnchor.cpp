/*
 * Gives scripts an Anchor object whose href can be read and written and whose URL parts can be
 * read. A write to href goes through setURL, which stores the text and parses it; the other
 * getters build their answers from the parsed parts. anchorOf finds the native node behind this
 * for the callbacks made by the macros, which hand it to the plain functions here.
 */
#include "tarvo/js/core/JSAnchor.h"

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

// The anchor of `this`; null for any other value. The object holds the node
// for as long as a call on it runs.
JSAnchorData* anchorOf(JSContextRef ctx, JSValueRef value) {
  SPWebKitNode* holder = JSAnchor::privateOf<SPWebKitNode>(ctx, value);
  // The private data is a shared pointer to the general node type, so the cast checks that an
  // anchor is behind it; another kind of node gives null.
  return holder != nullptr ? dynamic_cast<JSAnchorData*>(holder->get()) : nullptr;
}

}  // namespace

// Text and parts change together, so the part getters follow href.
void JSAnchorData::setURL(const std::string& text) {
  url = text;
  parts.parse(text);
}

JSObjectRef JSAnchor::makeObject(JSContextRef ctx) {
  // The shared pointer on the heap becomes the object's private data and keeps the node alive with
  // it.
  return makeObject(ctx, new SPWebKitNode(std::make_shared<JSAnchorData>(ctx)));
}

namespace {

// The text comes back as it was set. The macros below write core::GetHref in full to tell it from
// the static member JSAnchor::GetHref.
JSValueRef GetHref(JSContextRef ctx, JSAnchorData& anchor) {
  return JSUtilities::StringToJSValue(ctx, anchor.getURL());
}

void SetHref(JSContextRef ctx, JSAnchorData& anchor, JSValueRef value) {
  anchor.setURL(JSUtilities::ValueToString(ctx, value));
}

JSValueRef GetProtocol(JSContextRef ctx, JSAnchorData& anchor) {
  // The colon is added only to a scheme that is there: http gives "http:", no scheme gives empty
  // text.
  return JSUtilities::StringToJSValue(ctx, anchor.getParts().getScheme().empty() ? std::string() : anchor.getParts().getScheme() + ":");
}

JSValueRef GetHostname(JSContextRef ctx, JSAnchorData& anchor) {
  return JSUtilities::StringToJSValue(ctx, anchor.getParts().getHost());
}

JSValueRef GetHost(JSContextRef ctx, JSAnchorData& anchor) {
  const std::string& port = anchor.getParts().getPort();
  // Host h with port 8080 gives "h:8080"; without a port there is no colon.
  return JSUtilities::StringToJSValue(ctx, port.empty() ? anchor.getParts().getHost() : anchor.getParts().getHost() + ":" + port);
}

JSValueRef GetPort(JSContextRef ctx, JSAnchorData& anchor) {
  return JSUtilities::StringToJSValue(ctx, anchor.getParts().getPort());
}

// The URL's path as it is; "/" when it has none.
JSValueRef GetPathname(JSContextRef ctx, JSAnchorData& anchor) {
  return JSUtilities::StringToJSValue(ctx, anchor.getParts().getPath().empty() ? std::string("/") : anchor.getParts().getPath());
}

JSValueRef GetSearch(JSContextRef ctx, JSAnchorData& anchor) {
  // Query a=1 gives "?a=1"; GetHash does the same with "#".
  return JSUtilities::StringToJSValue(ctx, anchor.getParts().getQuery().empty() ? std::string() : "?" + anchor.getParts().getQuery());
}

JSValueRef GetHash(JSContextRef ctx, JSAnchorData& anchor) {
  return JSUtilities::StringToJSValue(ctx, anchor.getParts().getFragment().empty() ? std::string() : "#" + anchor.getParts().getFragment());
}

}  // namespace

// Each reads undefined for a `this` that is no anchor.
VREK_JS_GETTER(JSAnchor::GetHref, Anchor, anchorOf, href, core::GetHref)
VREK_JS_SETTER(JSAnchor::SetHref, Anchor, anchorOf, href, core::SetHref)
VREK_JS_GETTER(JSAnchor::GetProtocol, Anchor, anchorOf, protocol, core::GetProtocol)
VREK_JS_GETTER(JSAnchor::GetHostname, Anchor, anchorOf, hostname, core::GetHostname)
VREK_JS_GETTER(JSAnchor::GetHost, Anchor, anchorOf, host, core::GetHost)
VREK_JS_GETTER(JSAnchor::GetPort, Anchor, anchorOf, port, core::GetPort)
VREK_JS_GETTER(JSAnchor::GetPathname, Anchor, anchorOf, pathname, core::GetPathname)
VREK_JS_GETTER(JSAnchor::GetSearch, Anchor, anchorOf, search, core::GetSearch)
VREK_JS_GETTER(JSAnchor::GetHash, Anchor, anchorOf, hash, core::GetHash)

namespace {

// The row of nulls ends the table for the engine, so new properties go above it.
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
  // JSNode::JSClass() makes the parent class if need be, so an anchor also has what JSNode's class
  // defines.
  createClass(definition, JSNode::JSClass());
  className = "Anchor";
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
