/*
 * Serves the application extension's calls for a page whose JavaScript runs in this runtime. A
 * call is tried first as a forward call, then against a local command table, and last against the
 * base class's table. The commands reach the page through a weak reference to the runtime, locked
 * anew for each use, so a call that needs a runtime already ended throws instead of touching it.
 * Page loads are resolved to a storage and path, put to the page's navigation check, and then
 * handed to the application's scheduler, while loads in the paired web view start at once.
 */
#include "tarvo/js/ext/ApplicationJSExtensionJSCore.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>

#include "com/merovand/service/js/JavaScriptServiceJSCore.h"
#include "tarvo/Array.h"
#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/framework/Application.h"
#include "tarvo/graphics/GraphicsContext.h"
#include "tarvo/graphics/Texture2D.h"
#include "tarvo/js/core/JSCanvasRenderingContext2D.h"
#include "tarvo/js/dom/WebKitTexture.h"
#include "tarvo/js/page/PageRealm.h"
#include "tarvo/js/page/PageRuntime.h"
#include "tarvo/js/page/PageTextures.h"
#include "tarvo/js/page/TextureReducerRules.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace js {
namespace ext {

using com::merovand::service::js::JavaScriptServiceJSCore;
using graphics::GraphicsContext;
using io::FileSystem;

namespace {

typedef std::vector<SPObject> Arguments;

std::string remoteRefusal(const std::string& text) { return "A remote page cannot open local pages: '" + text + "'"; }

// Megabytes as a count of bytes: never wraps (a count past what 64 bits
// hold becomes the largest one), and a positive amount never becomes 0,
// which would mean no cap at all.
uint64_t megabytesToBytes(double megabytes) {
  // Scaling by a power of two is exact, up to infinity.
  const double bytes = std::floor(megabytes * 1048576.0);
  // 2^64 is exactly representable as a double, whereas the largest uint64_t is not, so the
  // comparison is made against the power of two. The cast is reached only below it, because
  // converting a double that does not fit is undefined.
  const double limit = std::ldexp(1.0, 64);
  uint64_t count = bytes >= limit ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(bytes);
  // For example 1.5 megabytes give 1572864 bytes, while 0.0000001 gives about 0.1, which floor
  // turns into 0 and this line into 1. A real 0 stays 0.
  if (count == 0 && megabytes > 0) count = 1;
  return count;
}

// The rules of one argument of setDefaultTextureReducerThreshold: every
// element's text of an array (null elements add nothing), else the value's
// own text; null adds nothing.
template <class Add>
void addRules(const SPObject& value, Add add) {
  if (!value) return;
  if (const SPArray list = std::dynamic_pointer_cast<Array>(value)) {
    for (uint32_t i = 0; i < list->size(); ++i) {
      // Only one level is unpacked: an array inside the array adds its own text as a single rule.
      // ["a", null, "b"] calls add twice.
      if (const SPObject element = list->get(i)) add(element->toString());
    }
    return;
  }
  add(value->toString());
}

}  // namespace

// The runtime is held through a reference that must be locked before use, so this object does not
// keep it alive and has to expect it to be gone.
ApplicationJSExtensionJSCore::ApplicationJSExtensionJSCore(const Runtime& runtime, const Settings& settings)
    : PairedApplicationJSExtension(settings), runtime(runtime) {}

ApplicationJSExtensionJSCore::~ApplicationJSExtensionJSCore() {}

// For callers that cannot go on without the runtime. The returned pointer keeps it alive for as
// long as the caller holds it; bridge and pageOrigin lock for themselves because they have an
// answer for the ended case.
std::shared_ptr<JavaScriptServiceJSCore> ApplicationJSExtensionJSCore::lockRuntime() const {
  std::shared_ptr<JavaScriptServiceJSCore> service = runtime.lock();
  if (!service) throw IllegalStateException("The JavaScript runtime of the application extension has ended");
  return service;
}

// Null once the runtime has ended, and possibly otherwise, so each command that uses it tests the
// result first.
SPJavaScriptService ApplicationJSExtensionJSCore::bridge() const {
  const std::shared_ptr<JavaScriptServiceJSCore> service = runtime.lock();
  return service ? service->getBridgeJavaScriptService() : SPJavaScriptService();
}

// The lock taken here ends with the first statement, so the reference keeps nothing alive: use it
// within the current call and do not store it.
PageRuntime& ApplicationJSExtensionJSCore::documentContext() const {
  PageRuntime* context = lockRuntime()->getDocumentContext();
  if (context == nullptr) throw IllegalStateException("The JavaScript runtime has no page");
  return *context;
}

void ApplicationJSExtensionJSCore::logForwardCall(const std::string& script) {
  VREK_LOG_DEBUG("LOGGING FORWARD CALL IN MIRETHJS -> %s", script.c_str());
}

SPObject ApplicationJSExtensionJSCore::makeCall(const std::string& functionName, const Arguments& arguments,
                                                SPError& error) {
  const std::string& name = functionName;
  SPObject result;
  // A forward call is settled before the table is searched, so it wins over a command of the same
  // name.
  if (makeForwardCall(name, arguments, result)) return result;
  // This runtime's own commands, each answering null. One whose arguments do
  // not serve it (false) goes on to the base's table, as an unknown name
  // does.
  typedef ApplicationJSExtensionJSCore Self;
  struct Command {
    const char* name;
    bool (*serve)(Self& self, const Arguments& arguments);
  };
  // A rendering default set from a Number or Boolean first argument;
  // anything else changes nothing. Without arguments it is not served.
  typedef void (*NumberSetter)(const SPNumber& value);
  // Static, so that the table's lambdas can name it without capturing it. A lambda with a capture
  // would not convert to the plain function pointer that Command holds.
  static const auto setDefault = [](const Arguments& arguments, NumberSetter set) {
    if (arguments.empty()) return false;
    if (const SPNumber value = numberAt(arguments, 0)) set(value);
    return true;
  };
  static const Command commands[] = {
      {"pause", [](Self& self, const Arguments&) { return self.documentContext().pause(), true; }},
      {"resume", [](Self& self, const Arguments&) { return self.documentContext().resume(), true; }},
      // Music that should keep playing over other programs' sound: this
      // platform's sound server has no such request, so the name is taken
      // and nothing changes.
      {"addForceMusic", [](Self&, const Arguments& arguments) { return !arguments.empty(); }},
      {"setDefaultAntialias",
       [](Self&, const Arguments& arguments) {
         return setDefault(arguments, [](const SPNumber& v) { GraphicsContext::setDefaultAntialias(v->boolValue()); });
       }},
      {"setDefaultSuperSampling",
       [](Self&, const Arguments& arguments) {
         return setDefault(arguments,
                           [](const SPNumber& v) { GraphicsContext::setDefaultSuperSampling(v->floatValue()); });
       }},
      {"setDefaultMultiSampling",
       [](Self&, const Arguments& arguments) {
         return setDefault(arguments,
                           [](const SPNumber& v) { GraphicsContext::setDefaultMultiSampling(v->int32Value()); });
       }},
      {"setDefaultRenderQuality",
       [](Self&, const Arguments& arguments) {
         return setDefault(arguments,
                           [](const SPNumber& v) { GraphicsContext::setDefaultRenderQuality(v->floatValue()); });
       }},
      {"setDefaultTextureReducerThreshold", [](Self& self, const Arguments& arguments) {
         if (arguments.empty()) return false;
         if (const SPNumber value = numberAt(arguments, 0)) {
           GraphicsContext::setDefaultTextureReducerThreshold(value->int32Value());
         }
         // With one argument the page's present rules stay as they are. From two on, a fresh rules
         // object is handed over, even when the lists are null and it is therefore empty. A call
         // with (null, ["a", "b"]) leaves the threshold alone and sets two allow rules.
         if (arguments.size() >= 2) {
           const SPTextureReducerRules rules = std::make_shared<TextureReducerRules>();
           addRules(arguments[1], [&rules](const std::string& rule) { rules->addAllowRule(rule); });
           if (arguments.size() >= 3) {
             addRules(arguments[2], [&rules](const std::string& rule) { rules->addDenyRule(rule); });
           }
           PageTextures::of(self.documentContext()).setTextureReducerRules(rules);
         }
         return true;
       }},
      {"loadPath", [](Self& self, const Arguments& arguments) {
         const LoadTarget target = self.parseLoadPathArguments(arguments);
         // A refused navigation still counts as served: the page gets null, with no error, and
         // nothing is loaded. Arguments that cannot be resolved throw earlier, in
         // parseLoadPathArguments.
         if (self.allowsNavigation("loadPath", arguments, target)) self.loadLater(target, false);
         return true;
       }},
      {"reload", [](Self& self, const Arguments&) { return self.loadLater(LoadTarget(), true), true; }},
      {"logMemoryInfo",
       [](Self& self, const Arguments&) { return PageTextures::of(self.documentContext()).logMemoryInfo(), true; }},
      {"loadInTheWebView", [](Self& self, const Arguments& arguments) {
         // Parsed before the paired service is looked up, so a bad path throws whether or not
         // there is a web view to load it.
         const LoadTarget target = self.parseLoadPathArguments(arguments);
         const SPJavaScriptService paired = self.bridge();
         if (paired && self.allowsNavigation("loadInTheWebView", arguments, target)) {
           // The web view's page is this page's: it shows where this page
           // does.
           paired->setWebViewHost(self.pageWebViewHost());
           paired->loadFromPath(target.storageType, target.path);
         }
         return true;
       }},
      {"reloadWebView", [](Self& self, const Arguments&) {
         if (const SPJavaScriptService paired = self.bridge()) paired->reload();
         return true;
       }},
      {"showTheWebView", [](Self& self, const Arguments& arguments) {
         const SPJavaScriptService paired = self.bridge();
         // Without a paired service the name falls through to the base's table, unlike
         // loadInTheWebView and reloadWebView, which answer null in that case.
         if (!paired) return false;
         paired->setWebViewHost(self.pageWebViewHost());
         const SPNumber x = numberAt(arguments, 0);
         const SPNumber y = numberAt(arguments, 1);
         const SPNumber width = numberAt(arguments, 2);
         const SPNumber height = numberAt(arguments, 3);
         // The rectangle is used only when all four values are Numbers; with three of them, or one
         // null, the view is shown without a rectangle.
         if (x && y && width && height) {
           paired->showInRect(Rect(x->floatValue(), y->floatValue(), width->floatValue(), height->floatValue()));
         } else {
           paired->show();
         }
         return true;
       }},
      {"setTextCacheSize", [](Self& self, const Arguments& arguments) {
         if (const SPNumber size = numberAt(arguments, 0)) {
           core::JSCanvasRenderingContext2D::setTextCacheSize(self.documentContext().getRealm(),
                                                               static_cast<int32_t>(size->uint32Value()));
         }
         return true;
       }},
      {"setMaxMemory", [](Self& self, const Arguments& arguments) {
         const double megabytes = getCheckedValue<Number>(arguments, "maxMemory", 0)->doubleValue();
         // megabytesToBytes relies on this check: NaN would pass its limit comparison and reach
         // the cast, as would a negative amount, and neither has a defined result there.
         if (!std::isfinite(megabytes) || megabytes < 0) {
           char text[64];
           snprintf(text, sizeof(text), "%g", megabytes);
           throw IllegalArgumentException(
               std::string("The argument 0 ('maxMemory') must be a finite number of megabytes, "
                           "0 (no cap) or more, but received ") +
               text + ".");
         }
         // An amount of 64 sets 67108864 bytes.
         PageTextures::of(self.documentContext()).setMaxMemory(megabytesToBytes(megabytes));
         return true;
       }},
      {"setNPOTEnabled", [](Self&, const Arguments& arguments) {
         Texture2D::setNPOTEnabled(getCheckedValue<Number>(arguments, "enabled", 0)->boolValue());
         return true;
       }},
  };
  for (const Command& command : commands) {
    if (name == command.name) {
      // Commands are not given the error object, so their failures leave as exceptions. The break
      // after an unserved command goes straight to the base, since no later entry is meant to
      // match.
      if (command.serve(*this, arguments)) return SPObject();
      break;
    }
  }
  return ApplicationJSExtension::makeCall(functionName, arguments, error);
}

void ApplicationJSExtensionJSCore::resolvePath(const std::string& url, FileSystem::StorageType& storageType,
                                               std::string& path) {
  const PageRuntime& context = documentContext();
  // Resolution starts from the storage of the calling page. The caller's storageType is therefore
  // already overwritten when this method throws.
  storageType = context.getLocation().getStorageType();
  if (!context.getLocation().resolveNavigation(url, storageType, path)) {
    throw IllegalArgumentException(context.getLocation().isRemote() ? remoteRefusal(url)
                                                      : "The page '" + url + "' is outside the page's storages");
  }
}

// Locks the runtime itself rather than through documentContext, which would throw; a missing
// runtime or page is answered with the unknown remote origin instead.
std::string ApplicationJSExtensionJSCore::pageOrigin() const {
  const std::shared_ptr<JavaScriptServiceJSCore> service = runtime.lock();
  PageRuntime* context = service ? service->getDocumentContext() : nullptr;
  // Without a page nothing is granted as to a local one.
  return context != nullptr ? PageFiles::originOfPage(*context) : std::string(PageFiles::UNKNOWN_REMOTE_ORIGIN);
}

// Turns (path, storage name) into a load target. Without a storage name the path is resolved
// against the current page, and without either the target keeps its defaults. With a storage name
// the path is taken from that storage's root, unless it is an address.
ApplicationJSExtensionJSCore::LoadTarget ApplicationJSExtensionJSCore::parseLoadPathArguments(
    const Arguments& arguments) {
  const PageRuntime& context = documentContext();
  LoadTarget target;
  const std::string text = present(arguments, 0) ? arguments[0]->toString() : std::string();
  if (!present(arguments, 1)) {
    if (present(arguments, 0)) {
      resolvePath(text, target.storageType, target.path);
      return target;
    }
    // No path: the application's own start page, which a remote page may
    // not run as a local one.
    if (context.getLocation().isRemote()) throw IllegalArgumentException(remoteRefusal(text));
    return target;
  }
  const std::string name = arguments[1]->toString();
  try {
    target.storageType = FileSystem::stringToStorageType(name);
  } catch (const IllegalArgumentException&) {
    // Thrown anew so that the message carries the name the page passed.
    throw IllegalArgumentException("stringToStorageType received an unknown storage type: " + name);
  }
  // Once a storage is named, a remote page is refused whatever the path is, even a web address,
  // because this comes before the address test below.
  if (context.getLocation().isRemote()) throw IllegalArgumentException(remoteRefusal(text));
  refuseInternalStorage(target.storageType, text);
  // Stripping works on a copy, as the page's own text is still needed for the messages and for
  // resolvePath.
  std::string stripped = text;
  PageLocation::stripPseudoHost(stripped);
  if (PageLocation::isValidURL(stripped)) {
    // An address names no storage: it goes where navigation takes it.
    resolvePath(text, target.storageType, target.path);
    return target;
  }
  // The path beneath the storage's root; its query is the page's own.
  const size_t query = stripped.find('?');
  // Only the part before the query is normalised, so dots or slashes within the query stay
  // untouched. For "index.html?level=2" the query starts at 10: "index.html" is normalised and
  // "?level=2" appended again. Without a '?', substr takes the whole text.
  const std::string normalised = beneathRoot(stripped.substr(0, query), text, target.storageType, true);
  target.path = query == std::string::npos ? normalised : normalised + stripped.substr(query);
  return target;
}

// Passes both the text as the page wrote it and the resolved target, so the arguments must have
// gone through parseLoadPathArguments first.
bool ApplicationJSExtensionJSCore::allowsNavigation(const std::string& name, const Arguments& arguments,
                                                    const LoadTarget& target) const {
  const std::string text = present(arguments, 0) ? arguments[0]->toString() : std::string();
  return documentContext().allowsNavigation(name, text, target.storageType, target.path);
}

void ApplicationJSExtensionJSCore::loadLater(const LoadTarget& target, bool reload) {
  const framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getScheduler()) {
    throw IllegalStateException("Loading a page needs the application's scheduler");
  }
  // Called only for its exception: a runtime that has already ended is reported to the caller now,
  // not silently skipped later.
  lockRuntime();
  // The scheduled function holds this copy and not a locked pointer, so a waiting load does not
  // prolong the runtime's life. It captures neither this extension nor the caller's target by
  // reference, as both may be gone when it runs.
  const Runtime service = runtime;
  application->getScheduler()->scheduleFunctionCallAfterDelay(
      [service, target, reload]() {
        const std::shared_ptr<JavaScriptServiceJSCore> loader = service.lock();
        if (!loader) return;
        try {
          if (reload) {
            loader->reload();
          } else {
            loader->loadFromPath(target.storageType, target.path);
          }
        } catch (const std::exception& e) {
          // The page's call has returned by the time the scheduler runs this, so no caller is left
          // to receive the exception and it is logged here.
          VREK_LOG_ERROR_TAG("JS", "The page could not be loaded: %s", e.what());
        }
      },
      0);
}

}  // namespace ext
}  // namespace js
}  // namespace tarvo
