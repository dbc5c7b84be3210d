/*
 * Keeps the listener list and repeats the current load for the runtimes built on this class. A
 * runtime reports the end of a load through notifyLoadFinished or notifyLoadFailed, which pass the
 * service itself to the listeners.
 */
#include "tarvo/js/AbstractJavaScriptService.h"

#include "tarvo/Exception.h"

namespace tarvo {
namespace js {

void AbstractJavaScriptService::registerApplicationExtension() { addExtension(createApplicationJSExtension()); }

void AbstractJavaScriptService::reload() { loadFromPath(currentStorageType, currentPath); }

void AbstractJavaScriptService::addServiceListener(const SPJavaScriptServiceListener& listener) {
  if (!listener) VREK_THROW(IllegalArgumentException, "The given listener is null");
  vector_add_unique(serviceListeners, listener);
}

void AbstractJavaScriptService::removeServiceListener(const SPJavaScriptServiceListener& listener) {
  vector_remove_if_exists(serviceListeners, listener);
}

void AbstractJavaScriptService::notifyLoadFinished() {
  const SPJavaScriptService self = getSPThis<JavaScriptService>();
  // The copy lets a listener add or remove listeners while it is being told; one removed during
  // the round is still told in that round.
  const auto listeners = serviceListeners;
  for (const auto& listener : listeners) listener->onLoadFinished(self);
}

void AbstractJavaScriptService::notifyLoadFailed(const SPError& error) {
  const SPJavaScriptService self = getSPThis<JavaScriptService>();
  const auto listeners = serviceListeners;
  for (const auto& listener : listeners) listener->onLoadFailed(self, error);
}

}  // namespace js
}  // namespace tarvo
