/*
 * Answers the properties of a page's `location` by laying what the page assigned over what its
 * address says. The host, hostname and port getters prefer a stored value that is not empty and
 * otherwise fall back to the parts that pageURL splits afresh on each call. The href, pathname and
 * search getters pay no attention to stored values, and assigning href is the one setter that
 * leads to a load. Property callbacks and toString are handed locationOf, which admits Location
 * objects alone, and making such an object starts the page's stored values over.
 */
#include "tarvo/js/core/JSLocation.h"

#include <memory>

#include "tarvo/framework/Application.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/utils/JSBinding.h"
#include "tarvo/js/utils/JSUtilities.h"
#include "tarvo/net/URL.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

namespace {

// The host and port the page assigned; empty until it assigns one.
struct StoredHostPort {
  std::string host;
  std::string port;
};

// The reference leads into the page's own realm state, so a write through it is what the next
// getter of that page reads, and other pages are not touched.
StoredHostPort& stored(JSContextRef ctx) { return PageRealm::of(ctx).state<StoredHostPort>(); }

// The parts of a remote page's URL; all empty for a local page or a URL
// that does not split.
struct PageURL {
  // Tells a local page from a remote one whose URL did not split: in both cases the parts are
  // empty, so callers must test this and not the host.
  bool remote = false;
  std::string url;
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
};

PageURL pageURL(JSContextRef ctx) {
  PageURL page;
  PageRuntime* context = PageRuntime::of(ctx);
  if (context == nullptr || !context->getLocation().isRemote()) return page;
  // Set together with the URL before the split is tried, so that href can still give the whole
  // address when the split fails and the parts stay empty.
  page.remote = true;
  page.url = context->getLocation().getURL();
  net::URLParts parts;
  if (!parts.parse(page.url)) return page;
  page.scheme = parts.getScheme();
  page.host = parts.getHost();
  page.port = parts.getPort();
  page.path = parts.getPath();
  return page;
}

// The page's stored host and port when `this` is a Location object; null
// for anything else, so a member called on another object does nothing.
StoredHostPort* locationOf(JSContextRef ctx, JSValueRef value) {
  // Asks for the class instance without relying on it being there; before the class is made, no
  // value can be one of its objects. The null tests must come ahead of the JavaScriptCore call,
  // which needs a real class and value.
  JSLocation* clazz = JSLocation::existingInstance();
  if (clazz == nullptr || clazz->getClass() == nullptr || value == nullptr) return nullptr;
  if (!JSValueIsObjectOfClass(ctx, value, clazz->getClass())) return nullptr;
  return &stored(ctx);
}

// The address of every local page, whichever file it was loaded from; it carries no path and no
// port.
std::string localHref() { return std::string("http://") + PageLocation::PSEUDO_HOST + "/"; }

}  // namespace

// Host entry point (tests): the current page's.
std::string JSLocation::getHostPort() {
  // Reads the stored values alone, with no fallback to the page's URL: a page that has assigned
  // nothing and whose port was never read gives ":".
  const StoredHostPort& page = PageRealm::current().state<StoredHostPort>();
  return page.host + ":" + page.port;
}

// Runs for each Location object as it is made, through the class definition's initialize callback.
// Emptying the stored values here keeps a host assigned earlier in the realm from answering for
// the new object.
void JSLocation::Initialize(JSContextRef ctx, JSObjectRef object) {
  stored(ctx) = StoredHostPort();
  const PageURL page = pageURL(ctx);
  // `protocol` is a plain property worked out once, unlike the others, which are asked on each
  // read. A scheme "https" becomes "https:"; a local page, or a remote URL that did not split,
  // gets "http:".
  const std::string protocol = page.remote && !page.scheme.empty() ? page.scheme + ":" : "http:";
  JSUtilities::SetPropertyAsString(ctx, object, "protocol", protocol, false);
}

JSValueRef JSLocation::GetHost(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return utils::invokeGetter<StoredHostPort>(
      "Location.host", locationOf, ctx, object, exception, [&](StoredHostPort&) -> JSValueRef {
        const std::string& storedHost = stored(ctx).host;
        // A stored host is returned by itself, without the stored port; the port is joined on only
        // when the answer comes from the page's URL below.
        if (!storedHost.empty()) return JSUtilities::StringToJSValue(ctx, storedHost);
        const PageURL page = pageURL(ctx);
        if (!page.remote) return JSUtilities::StringToJSValue(ctx, PageLocation::PSEUDO_HOST);
        return JSUtilities::StringToJSValue(ctx, page.port.empty() ? page.host : page.host + ":" + page.port);
      });
}

bool JSLocation::SetHost(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception) {
  return utils::invokeSetter<StoredHostPort>("Location.host", locationOf, ctx, object, exception, [&](StoredHostPort&) {
    const std::string text = JSUtilities::ValueToString(ctx, value);
    std::string& storedHost = stored(ctx).host;
    std::string& storedPort = stored(ctx).port;
    // The last colon splits the text, and it counts only when something follows it.
    // "example.com:8080/x" has its colon at 11, so the host is "example.com" and the rest is
    // "8080/x".
    const std::string::size_type colon = text.rfind(':');
    if (colon != std::string::npos && colon + 1 < text.size()) {
      storedHost = text.substr(0, colon);
      const std::string rest = text.substr(colon + 1);
      // Cuts the port at the first slash: "8080/x" gives "8080". Without a slash find returns
      // npos, and substr then takes the whole rest.
      storedPort = rest.substr(0, rest.find('/'));
    } else {
      storedHost = text;
      // Text that names no port sets "80" outright, so the port getter no longer falls back to the
      // URL's port. SetHostname differs here: it empties the port.
      storedPort = "80";
    }
  });
}

JSValueRef JSLocation::GetPort(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return utils::invokeGetter<StoredHostPort>("Location.port", locationOf, ctx, object, exception,
                                             [&](StoredHostPort&) -> JSValueRef {
                                               std::string& storedPort = stored(ctx).port;
                                               // The first read fills the stored port from the
                                               // page, and later reads answer from there. A remote
                                               // URL without a port leaves it empty, so the lookup
                                               // is repeated each time and the answer stays "".
                                               if (storedPort.empty()) {
                                                 const PageURL page = pageURL(ctx);
                                                 storedPort = page.remote ? page.port : "80";
                                               }
                                               return JSUtilities::StringToJSValue(ctx, storedPort);
                                             });
}

bool JSLocation::SetPort(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception) {
  return utils::invokeSetter<StoredHostPort>("Location.port", locationOf, ctx, object, exception, [&](StoredHostPort&) {
    // The text is kept as given, with no check that it is a number. Assigning "" brings back the
    // fallback to the page's own port on the next read.
    stored(ctx).port = JSUtilities::ValueToString(ctx, value);
  });
}

JSValueRef JSLocation::GetHostname(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return utils::invokeGetter<StoredHostPort>(
      "Location.hostname", locationOf, ctx, object, exception, [&](StoredHostPort&) -> JSValueRef {
        const std::string& storedHost = stored(ctx).host;
        if (!storedHost.empty()) return JSUtilities::StringToJSValue(ctx, storedHost);
        const PageURL page = pageURL(ctx);
        return JSUtilities::StringToJSValue(ctx, page.remote ? page.host : std::string(PageLocation::PSEUDO_HOST));
      });
}

bool JSLocation::SetHostname(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value,
                             JSValueRef* exception) {
  return utils::invokeSetter<StoredHostPort>("Location.hostname", locationOf, ctx, object, exception,
                                             [&](StoredHostPort&) {
                                               const std::string text = JSUtilities::ValueToString(ctx, value);
                                               std::string& storedHost = stored(ctx).host;
                                               std::string& storedPort = stored(ctx).port;
                                               // The first colon splits here, and all that follows
                                               // it becomes the port: "a.com:81" stores "a.com" and
                                               // "81".
                                               const std::string::size_type colon = text.find(':');
                                               if (colon != std::string::npos) {
                                                 storedHost = text.substr(0, colon);
                                                 storedPort = text.substr(colon + 1);
                                               } else {
                                                 storedHost = text;
                                                 // An empty port means "not assigned", so the next
                                                 // read of port takes the page's own again: "80" for
                                                 // a local page, the URL's port for a remote one.
                                                 storedPort.clear();
                                               }
                                             });
}

JSValueRef JSLocation::GetHref(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return utils::invokeGetter<StoredHostPort>(
      "Location.href", locationOf, ctx, object, exception, [&](StoredHostPort&) -> JSValueRef {
        // Built from the page's address alone, so a host or port assigned by script does not show
        // up in href.
        const PageURL page = pageURL(ctx);
        return JSUtilities::StringToJSValue(ctx, page.remote ? page.url : localHref());
      });
}

// The target resolves against the page, as window.open's does: a local
// page's path stays in its storage, and a remote page goes only to http or
// https addresses (a relative path is one of its server's), so nothing it
// names runs as a local page. A refused target throws; one the runtime's
// navigation policy refuses leaves the page as it is.
bool JSLocation::SetHref(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef* exception) {
  return utils::invokeSetter<StoredHostPort>("Location.href", locationOf, ctx, object, exception, [&](StoredHostPort&) {
    const std::string text = JSUtilities::ValueToString(ctx, value);
    const framework::SPApplication application = framework::Application::getInstance();
    PageRuntime* current = PageRuntime::of(ctx);
    // Without an application, a scheduler or a runtime there is nothing to load with, and the
    // assignment ends quietly, with no exception. The code below uses all three unchecked.
    if (!application || !application->getScheduler() || current == nullptr) return;
    // Starts as the storage the current page came from; the resolved type and path are what the
    // policy check and the later load work with, not the text the script gave.
    io::FileSystem::StorageType type = current->getLocation().getStorageType();
    std::string path;
    if (!current->getLocation().resolveNavigation(text, type, path)) {
      const std::string reason = current->getLocation().isRemote() ? "A remote page cannot open local pages: '" + text + "'"
                                                     : "The page '" + text + "' is outside the page's storages";
      if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, reason);
      return;
    }
    // The runtime's navigation policy may keep the page where it is; it
    // runs on, with a warning in the log.
    if (!current->allowsNavigation("location.href", text, type, path)) return;
    // Later, so the running script ends before its page does.
    // The page that asked navigates, whichever page is current by then; a
    // page that has ended meanwhile goes nowhere.
    application->getScheduler()->scheduleFunctionCallAfterDelay(
        [type, path, page = current->getHandle()] {
          // The lambda carries a handle and not the runtime's pointer, since the page may be gone
          // when it runs. The scope makes that page the current one for the length of the load,
          // and tests false when it cannot.
          const CurrentPageScope scope(page);
          PageRuntime* context = page.get();
          if (!scope || context == nullptr) return;
          // The runtime gives only a weak reference to its service; locking it keeps the service
          // alive during the load, and a service already gone means no load.
          if (const std::shared_ptr<JavaScriptService> service = context->getJavaScriptService().lock()) {
            service->loadFromPath(type, path);
          }
        },
        0);
  });
}

JSValueRef JSLocation::GetPathname(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return utils::invokeGetter<StoredHostPort>(
      "Location.pathname", locationOf, ctx, object, exception, [&](StoredHostPort&) -> JSValueRef {
        const PageURL page = pageURL(ctx);
        return JSUtilities::StringToJSValue(ctx, page.remote ? page.path : std::string());
      });
}

JSValueRef JSLocation::GetSearch(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef* exception) {
  return utils::invokeGetter<StoredHostPort>(
      "Location.search", locationOf, ctx, object, exception, [&](StoredHostPort&) -> JSValueRef {
        // Asked of the location directly and not through pageURL, so there is no test for a remote
        // page: a query recorded for a local page is reported too.
        PageRuntime* context = PageRuntime::of(ctx);
        return JSUtilities::StringToJSValue(ctx, context != nullptr ? context->getLocation().getURLQuery() : std::string());
      });
}

JSValueRef JSLocation::ToString(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argumentCount,
                                const JSValueRef[], JSValueRef* exception) {
  // Hands over to GetHref with the same `this`, so the text always equals href. The null property
  // name is harmless because GetHref does not use that parameter.
  return utils::invoke<StoredHostPort>("Location.toString", 0, utils::Arity::SILENT, locationOf, ctx, thisObject,
                                       argumentCount, exception,
                                       [&](StoredHostPort&) { return GetHref(ctx, thisObject, nullptr, exception); });
}

namespace {

// JavaScriptCore reads these tables up to the entry whose name is null, so new members must go
// before it.
const JSStaticValue staticValues[] = {
    {"host", JSLocation::GetHost, JSLocation::SetHost, kJSPropertyAttributeNone},
    {"port", JSLocation::GetPort, JSLocation::SetPort, kJSPropertyAttributeNone},
    {"hostname", JSLocation::GetHostname, JSLocation::SetHostname, kJSPropertyAttributeNone},
    {"href", JSLocation::GetHref, JSLocation::SetHref, kJSPropertyAttributeNone},
    {"pathname", JSLocation::GetPathname, nullptr, kJSPropertyAttributeNone},
    {"search", JSLocation::GetSearch, nullptr, kJSPropertyAttributeNone},
    {nullptr, nullptr, nullptr, 0},
};

const JSStaticFunction staticFunctions[] = {
    {"toString", JSLocation::ToString, kJSPropertyAttributeNone},
    {nullptr, nullptr, 0},
};

}  // namespace

// Starting from the empty definition leaves every callback not named here null. Setting initialize
// is what gets the stored values emptied and `protocol` set for each new object.
void JSLocation::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "Location";
  definition.staticValues = staticValues;
  definition.staticFunctions = staticFunctions;
  definition.initialize = Initialize;
  createClass(definition);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
