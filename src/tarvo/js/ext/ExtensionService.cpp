/*
 * Keeps the host's extensions in one process-wide map and connects them to the application's
 * JavaScript runtimes. Registration fills the map; once the service's dependencies are solved,
 * every entry is wrapped in an adapter and handed to the runtimes found at that moment. Calls from
 * a runtime then pass through the adapter to the extension, and events go back through the adapter
 * that an AbstractExtension keeps. Ending the service undoes the links and empties the map.
 */
#include "tarvo/js/ext/ExtensionService.h"

#include "tarvo/Exception.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/js/JavaScriptService.h"

namespace tarvo {

namespace {

// Process-wide registry: the application's extensions by name.
std::map<std::string, SPExtension>& registry() {
  // Built on first use, so a registration made during another file's static initialisation finds
  // the map ready.
  static std::map<std::string, SPExtension> extensions;
  return extensions;
}

// The application's JavaScript runtimes, in the service registry's order.
std::vector<js::SPJavaScriptService> javaScriptServices() {
  // Looked up afresh on each call. Without an application or context, or when the lookup throws,
  // the list is empty: eval then runs nothing, and dependenciesSolved still makes adapters but
  // publishes them nowhere.
  std::vector<js::SPJavaScriptService> services;
  framework::SPApplication application = framework::Application::getInstance();
  if (!application || !application->getApplicationContext()) return services;
  std::vector<framework::SPService> found;
  try {
    found = application->getApplicationContext()->getServicesThatAreInstanceOf(
        js::JavaScriptService::classObject->getName());
  } catch (const Exception&) {
    return services;
  }
  for (const auto& service : found) {
    if (auto runtime = std::dynamic_pointer_cast<js::JavaScriptService>(service)) services.push_back(runtime);
  }
  return services;
}

}  // namespace

void AbstractExtension::setJavaScriptExtension(const SPJavaScriptExtensionAdapter& adapter) {
  if (!adapter) throw NullPointerException("The given JavaScriptExtension cannot be null.");
  javaScriptExtension = adapter;
}

void AbstractExtension::notifyEvent(const std::string& name, const std::vector<SPObject>& arguments) {
  if (!javaScriptExtension) throw IllegalStateException("The JavaScriptExtension has not been set yet.");
  javaScriptExtension->notifyEvent(name, arguments);
}

void AbstractExtension::eval(const std::string& script) {
  for (const auto& runtime : javaScriptServices()) runtime->evaluateJavaScript(script);
}

void JavaScriptExtension::initialize(const js::SPJavaScriptService&) {
  if (extension) extension->initialize();
}
void JavaScriptExtension::finalize(const js::SPJavaScriptService&) {
  if (extension) extension->finalize();
}
void JavaScriptExtension::pause(const js::SPJavaScriptService&) {
  if (extension) extension->pause();
}
void JavaScriptExtension::resume(const js::SPJavaScriptService&) {
  if (extension) extension->resume();
}

SPObject JavaScriptExtension::makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                                       SPError& error) {
  return extension->makeCall(functionName, arguments, error);
}

std::string JavaScriptExtension::getName() { return extension->getName(); }

void ExtensionService::registerExtension(const SPExtension& extension) {
  if (!extension) throw NullPointerException("The given extension cannot be null.");
  const std::string name = extension->getName();
  auto& extensions = registry();
  // Checked before storing because operator[] would silently replace the first owner. A second
  // "Store" throws and leaves the first one in the map.
  if (extensions.count(name) != 0) {
    throw IllegalStateException("The given extension name '" + name + "' has already been registered.");
  }
  extensions[name] = extension;
  VREK_LOG_INFO("TarvoExtension '%s' successfully registered!", name.c_str());
}

const std::map<std::string, SPExtension>& ExtensionService::getRegisteredExtensions() { return registry(); }

SPClass ExtensionService::getClass() const { return classObject; }

std::string ExtensionService::getVersion() { return "MirethJS extension service 1"; }

void ExtensionService::init(const framework::SPServiceContext&) {}

void ExtensionService::end() {
  for (const auto& entry : registry()) {
    // Must come before the registry is cleared, since the loop reaches the extensions through it.
    // Only an AbstractExtension keeps an adapter to drop.
    if (auto abstract = std::dynamic_pointer_cast<AbstractExtension>(entry.second)) abstract->releaseJavaScriptExtension();
  }
  javaScriptExtensions.clear();
  registry().clear();
  VREK_LOG_INFO("Registered extensions cleared.");
}

void ExtensionService::dependenciesSolved(const framework::SPServiceContext&) {
  const std::vector<js::SPJavaScriptService> runtimes = javaScriptServices();
  // Each adapter gets this owning pointer, so the service lives at least as long as any adapter
  // does.
  const SPExtensionService self = getSPThis<ExtensionService>();
  for (const auto& entry : registry()) {
    auto adapter = std::make_shared<JavaScriptExtension>(entry.second, self);
    if (auto abstract = std::dynamic_pointer_cast<AbstractExtension>(entry.second)) {
      // Set before the adapter reaches a runtime, so that notifyEvent already works if adding it
      // leads to the extension's initialize.
      abstract->setJavaScriptExtension(adapter);
    }
    for (const auto& runtime : runtimes) runtime->addExtension(adapter);
    javaScriptExtensions[entry.first] = adapter;
  }
}

framework::SPApplicationDecisionMakerResponse ExtensionService::makeADecision(
    const framework::SPApplicationDecisionMakerData& data) {
  framework::SPApplicationDecisionMakerResponse response;
  for (const auto& entry : registry()) {
    auto maker = std::dynamic_pointer_cast<framework::ApplicationDecisionMaker>(entry.second);
    if (!maker) continue;
    response = maker->makeADecision(data);
    // An undecided answer is overwritten by the next maker's. With A undecided, B decided and C
    // after them, B's answer is returned and C is not asked; with A undecided and B returning null
    // as the last, the result is null.
    if (response && response->isDecided()) break;
  }
  return response;
}

}  // namespace tarvo
