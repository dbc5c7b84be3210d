// The JavaScript class "Location" behind the window's `location`.
//
// It reports where the page came from. A page of the application's own
// files is addressed as http://mirethjslocalhost/ (host and hostname
// "mirethjslocalhost", port "80", pathname ""); a remote page reports the
// parts of its URL, split by net::URLParts: host is the host name with
// ":" and the port when the URL gives one, port is "" without one, pathname
// is the URL's path, search the query recorded by the page loader, and
// protocol the URL's scheme with its colon.
//
// A host and a port assigned by the page (through host, hostname or port)
// are kept in the page's realm (PageRealm) and answer the getters of that
// page from then on; another page alive at the same time keeps its own,
// and they are emptied whenever a Location object is made, that is with
// every new global context. Assigning href loads that page on the next turn
// of the main loop, so the running script finishes first; a target the
// runtime's navigation policy refuses is not loaded (a warning is logged and
// the page runs on).
// Main thread only.
#pragma once

#include <string>

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSLocation : public JSClassSingleton<JSLocation> {
 public:
  void init() override;

  // The current page's stored host, ":" and its stored port, as they are
  // stored.
  static std::string getHostPort();

  static void Initialize(JSContextRef ctx, JSObjectRef object);
  static JSValueRef GetHost(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static bool SetHost(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception);
  static JSValueRef GetPort(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static bool SetPort(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception);
  static JSValueRef GetHostname(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static bool SetHostname(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value,
                          JSValueRef* exception);
  static JSValueRef GetHref(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static bool SetHref(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef value, JSValueRef* exception);
  static JSValueRef GetPathname(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef GetSearch(JSContextRef ctx, JSObjectRef object, JSStringRef name, JSValueRef* exception);
  static JSValueRef ToString(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject, size_t argumentCount,
                             const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
