/*
 * Brings results and scripts from the calling thread to the bridge on the main thread. The pointer
 * to the bridge sits in a shared cell, owned jointly by the delegate and the work it queues; the
 * bridge itself is not owned. detach empties the cell, so work that runs later finds null and does
 * nothing.
 */
#include "linux/container/LinuxCordovaCommandDelegate.h"

#include <glib.h>

#include <vector>

#include "linux/container/ContainerHost.h"
#include "linux/container/MainQueue.h"
#include "tarvo/cordova/MultiplatformCordovaBridgeJSExtension.h"

namespace tarvo {
namespace cordova {

LinuxCordovaCommandDelegate::LinuxCordovaCommandDelegate(MultiplatformCordovaBridgeJSExtension* value)
    : bridge(std::make_shared<MultiplatformCordovaBridgeJSExtension*>(value)) {}

LinuxCordovaCommandDelegate::~LinuxCordovaCommandDelegate() {}

// Clears the cell's content, not this delegate's hold on it, so work already queued sees the null
// too.
void LinuxCordovaCommandDelegate::detach() { *bridge = nullptr; }

void LinuxCordovaCommandDelegate::sendPluginResult(const container::PluginResult& result,
                                                   const std::string& callbackId) {
  // The result is taken apart on the calling thread, because the reference may no longer be valid
  // when posted work runs.
  const bool keepCallback = result.getKeepCallback();
  const std::vector<std::string> messages = result.getMessagesAsJSON();
  // Error is the default: a status other than OK or NoResult is reported as an error.
  int32_t status = MultiplatformCordovaBridgeJSExtension::STATUS_ERROR;
  if (result.getStatus() == container::PluginResult::Status::OK) {
    status = MultiplatformCordovaBridgeJSExtension::STATUS_SUCCESS;
  } else if (result.getStatus() == container::PluginResult::Status::NoResult) {
    status = MultiplatformCordovaBridgeJSExtension::STATUS_NO_RESULT;
  }
  // "42" gives 42; text that does not begin with a number gives 0.
  const int64_t id = g_ascii_strtoll(callbackId.c_str(), nullptr, 10);
  // The lambda captures the cell instead of this, so the delegate may be destroyed before the work
  // runs.
  const std::shared_ptr<MultiplatformCordovaBridgeJSExtension*> target = bridge;
  const auto deliver = [target, id, status, keepCallback, messages]() {
    if (MultiplatformCordovaBridgeJSExtension* bridge = *target) bridge->onPluginResult(id, status, keepCallback, messages);
  };
  // A result sent on the main thread is delivered inside this call and can overtake one posted
  // earlier from another thread.
  if (container::MainQueue::isMainThread()) {
    deliver();
  } else {
    container::MainQueue::post(deliver);
  }
}

void LinuxCordovaCommandDelegate::evalJs(const std::string& script) {
  const std::shared_ptr<MultiplatformCordovaBridgeJSExtension*> target = bridge;
  const auto evaluate = [target, script]() {
    if (MultiplatformCordovaBridgeJSExtension* bridge = *target) bridge->evaluateScript(script);
  };
  if (container::MainQueue::isMainThread()) {
    evaluate();
  } else {
    container::MainQueue::post(evaluate);
  }
}

std::shared_ptr<container::ContainerPlugin> LinuxCordovaCommandDelegate::getCommandInstance(
    const std::string& pluginName) {
  container::ContainerHost* host = container::ContainerHost::getCurrent();
  return host ? host->getPluginInstance(pluginName) : std::shared_ptr<container::ContainerPlugin>();
}

std::string LinuxCordovaCommandDelegate::pathForResource(const std::string& name) {
  container::ContainerHost* host = container::ContainerHost::getCurrent();
  return host ? host->getCommandDelegate()->pathForResource(name) : std::string();
}

}  // namespace cordova
}  // namespace tarvo
