/*
 * Lets a page run scripts in the paired runtime and hear about that runtime's page loads. The
 * runtime is looked up through bridge() at each use, so a missing one is handled call by call. A
 * synchronous forward goes through makeForwardCall and is guarded by SynchronousForward; one with
 * a callback goes through makeCallAsync and takes no guard. Two static helpers check storage and
 * path and throw IllegalArgumentException on refusal.
 */
#include "tarvo/js/ext/PairedApplicationJSExtension.h"

#include <exception>

#include "tarvo/Exception.h"
#include "tarvo/Function.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/js/ext/SynchronousForward.h"

namespace tarvo {
namespace js {

using io::FileSystem;

namespace {

std::string storageName(FileSystem::StorageType type) {
  switch (type) {
    case FileSystem::APP_STORAGE:
      return "APP_STORAGE";
    case FileSystem::INTERNAL_STORAGE:
      return "INTERNAL_STORAGE";
    case FileSystem::EXTERNAL_STORAGE:
      return "EXTERNAL_STORAGE";
    case FileSystem::TEMPORARY_STORAGE:
      return "TEMPORARY_STORAGE";
    case FileSystem::DOCUMENTS_STORAGE:
      return "DOCUMENTS_STORAGE";
  }
  // Reached only by a value outside the enumerators, which an enum can hold after a cast.
  return "an unknown storage";
}

}  // namespace

PairedApplicationJSExtension::PairedApplicationJSExtension(const Settings& settings)
    : ApplicationJSExtension(settings) {}

PairedApplicationJSExtension::~PairedApplicationJSExtension() {}

void PairedApplicationJSExtension::initialize(const SPJavaScriptService& service) {
  logForwardCalls = false;
  // finalize asks bridge() again, so the listener is removed from whichever runtime it answers at
  // that time.
  if (const SPJavaScriptService paired = bridge()) paired->addServiceListener(getSPThis<JavaScriptServiceListener>());
  ApplicationJSExtension::initialize(service);
}

void PairedApplicationJSExtension::finalize(const SPJavaScriptService& service) {
  logForwardCalls = false;
  if (const SPJavaScriptService paired = bridge()) paired->removeServiceListener(getSPThis<JavaScriptServiceListener>());
  ApplicationJSExtension::finalize(service);
}

bool PairedApplicationJSExtension::makeForwardCall(const std::string& functionName,
                                                   const std::vector<SPObject>& arguments, SPObject& result) {
  if (functionName == "forward") {
    const SPJavaScriptService paired = bridge();
    if (!paired || !present(arguments, 0)) return false;
    const std::string script = arguments[0]->toString();
    // Throws when another synchronous forward is waiting, before the script is logged or
    // evaluated. The destructor clears the mark on return and also when the evaluation throws; a
    // refused forward never finished construction, so it leaves the mark of the waiting one in
    // place.
    ext::SynchronousForward waiting;
    if (logForwardCalls) logForwardCall(script);
    result = String::New(paired->evaluateJavaScriptAndGetResult(script));
    return true;
  }
  if (functionName == "forwardAvailable") {
    result = Number::NewBoolean(static_cast<bool>(bridge()));
    return true;
  }
  if (functionName == "setLogForwardCalls") {
    const SPBoolean flag = arguments.empty() ? SPBoolean() : std::dynamic_pointer_cast<Boolean>(arguments[0]);
    // A missing argument or one that is not a Boolean leaves the flag as it was, yet the call
    // still counts as served.
    if (flag) logForwardCalls = flag->boolValue();
    result = SPObject();
    return true;
  }
  return false;
}

void PairedApplicationJSExtension::makeCallAsync(const std::string& functionName,
                                                 const std::vector<SPObject>& arguments, SPError& error) {
  const SPJavaScriptService paired = functionName == "forward" ? bridge() : SPJavaScriptService();
  if (!paired || !present(arguments, 0)) {
    ApplicationJSExtension::makeCallAsync(functionName, arguments, error);
    return;
  }
  // The callback is the last argument: with a script and a function, back() is the function. With
  // the script alone, back() is the script itself, the cast gives null unless that is a Function,
  // and the result is dropped.
  const SPFunction callback = std::dynamic_pointer_cast<Function>(arguments.back());
  paired->evaluateJavaScriptAsync(arguments[0]->toString(), [callback](const std::string& result, const SPError& failure) {
    if (!callback) return;
    try {
      // The evaluation's failure travels to the callback here; the error parameter of
      // makeCallAsync is not set on this path.
      callback->invokeAsync({String::New(result), failure}, FunctionCallback());
    } catch (const std::exception& e) {
      VREK_LOG_ERROR("The forward callback could not be called: %s", e.what());
    }
  });
}

void PairedApplicationJSExtension::onLoadFinished(const SPJavaScriptService& service) {
  // Without a service the event still carries a String, an empty one.
  notifyEvent("forwardpageload", String::New(service ? service->getURL() : std::string()));
}

void PairedApplicationJSExtension::onLoadFailed(const SPJavaScriptService&, const SPError& error) {
  notifyEvent("forwardpagefail", String::New(error ? error->getMessage() : std::string()));
}

std::string PairedApplicationJSExtension::beneathRoot(const std::string& path, const std::string& shown,
                                                      FileSystem::StorageType storageType, bool rootedAllowed) {
  std::string normalised;
  // With rootedAllowed false, "/a" is refused before any normalising. The shown text appears only
  // in the message; the check itself uses path.
  if ((!rootedAllowed && !path.empty() && path[0] == '/') ||
      !io::AbstractFileSystem::normaliseRelative(path, normalised)) {
    throw IllegalArgumentException("The path '" + shown + "' climbs out of " + storageName(storageType));
  }
  return normalised;
}

void PairedApplicationJSExtension::refuseInternalStorage(FileSystem::StorageType storageType,
                                                         const std::string& shown) {
  // Every other storage type passes without a check.
  if (storageType == FileSystem::INTERNAL_STORAGE) {
    throw IllegalArgumentException("INTERNAL_STORAGE keeps the runtime's own files, not pages: '" + shown + "'");
  }
}

}  // namespace js
}  // namespace tarvo
