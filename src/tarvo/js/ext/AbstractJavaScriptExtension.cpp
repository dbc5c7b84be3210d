/*
 * Passes events and image requests to a list of delegates, runs extension calls later through the
 * application's scheduler, and reads call arguments with defaults. An asynchronous call captures
 * what it needs, returns to its caller, and later runs makeCall and hands the outcome to the
 * callback found last in the arguments. The formatting helpers at the end build the texts for the
 * argument checks in the header.
 */
#include "tarvo/js/ext/AbstractJavaScriptExtension.h"

#include <exception>

#include "tarvo/Function.h"
#include "tarvo/Log.h"
#include "tarvo/framework/Application.h"
#include "tarvo/util/Scheduler.h"

namespace tarvo {
namespace js {

// Empty bodies, so an extension overrides only the steps it has work for.
void AbstractJavaScriptExtension::initialize(const SPJavaScriptService&) {}
void AbstractJavaScriptExtension::finalize(const SPJavaScriptService&) {}
void AbstractJavaScriptExtension::pause(const SPJavaScriptService&) {}
void AbstractJavaScriptExtension::resume(const SPJavaScriptService&) {}

void AbstractJavaScriptExtension::addExtensionDelegate(const SPJavaScriptExtensionDelegate& delegate) {
  // Refusing null here lets the loops below call each delegate without a test.
  if (!delegate) VREK_THROW(IllegalArgumentException, "The given SPJavaScriptExtensionDelegate cannot be null");
  vector_add_unique(delegates, delegate);
}

void AbstractJavaScriptExtension::removeExtensionDelegate(const SPJavaScriptExtensionDelegate& delegate) {
  vector_remove_if_exists(delegates, delegate);
}

// Over a copy: a delegate may remove itself while it is told.
void AbstractJavaScriptExtension::notifyEvent(const std::string& name, const SPObject& object) {
  // A delegate removed by another during the walk still gets this event, and one added during it
  // waits for the next.
  const auto current = delegates;
  for (const auto& delegate : current) delegate->notifyEvent(name, object);
}

void AbstractJavaScriptExtension::notifyEvent(const std::string& name, const std::vector<SPObject>& arguments) {
  const auto current = delegates;
  for (const auto& delegate : current) delegate->notifyEvent(name, arguments);
}

SPObject AbstractJavaScriptExtension::createImageObject(const graphics::SPTexture2D& texture,
                                                        const Dimension2D& size) {
  const auto current = delegates;
  for (const auto& delegate : current) {
    // The walk ends at the first image, so later delegates are not asked.
    if (SPObject image = delegate->createImageObject(texture, size)) return image;
  }
  return SPObject();
}

void AbstractJavaScriptExtension::makeCallAsync(const std::string& functionName,
                                                const std::vector<SPObject>& arguments, SPError& error) {
  SPFunction callback;
  // back() is undefined on an empty vector, hence the test. The callback also stays in arguments,
  // so makeCall sees it as the last element. Any other last element leaves callback null.
  if (!arguments.empty()) callback = std::dynamic_pointer_cast<Function>(arguments.back());
  framework::SPApplication application = framework::Application::getInstance();
  util::SPScheduler scheduler = application ? application->getScheduler() : util::SPScheduler();
  // This failure is raised to the caller at once and does not go through the callback.
  if (!scheduler) VREK_THROW(IllegalStateException, "An asynchronous extension call needs the application's scheduler");
  // Held by the closure, so the extension outlives the wait even if its other owners let go.
  const std::shared_ptr<JavaScriptExtension> self = getSPThis<JavaScriptExtension>();
  // error is the caller's reference and may be gone when the closure runs, so its value is copied.
  const SPError errorCopy = error;
  scheduler->scheduleFunctionCallAfterDelay(
      [self, functionName, arguments, callback, errorCopy]() {
        // makeCall needs an error it can write to, and the captured copy is const inside the
        // lambda.
        SPError callError = errorCopy;
        SPObject result;
        SPError failure;
        try {
          result = self->makeCall(functionName, arguments, callError);
        } catch (const std::exception& e) {
          result.reset();
          failure = Error::New(e.what());
        } catch (...) {
          result.reset();
          failure = Error::New("Unknown exception");
        }
        if (!callback) return;
        // A makeCall that returns 5 gives {5}; one that throws with the text "x" gives {null,
        // Error("x")}, so the callback can tell failure by the second value.
        std::vector<SPObject> values{result};
        if (failure) values.push_back(failure);
        // The callback has its own try block, so its exception is logged and not mistaken for a
        // failure of makeCall.
        try {
          callback->invokeAsync(values, FunctionCallback());
        } catch (const std::exception& e) {
          VREK_LOG_ERROR("The callback of the asynchronous call '%s' failed: %s", functionName.c_str(), e.what());
        }
      },
      0);
}

SPNumber AbstractJavaScriptExtension::getCheckedDefaultValueNumber(const std::vector<SPObject>& arguments,
                                                                   uint32_t index, const SPNumber& defaultValue) {
  if (index < arguments.size()) {
    // The cast gives null for a null element as well as for another type, so both fall through to
    // the default.
    if (SPNumber number = std::dynamic_pointer_cast<Number>(arguments[index])) return number;
  }
  return defaultValue;
}

std::string AbstractJavaScriptExtension::getCheckedDefaultValue(const std::vector<SPObject>& arguments,
                                                                uint32_t index, const std::string& defaultValue) {
  if (index < arguments.size() && arguments[index]) return arguments[index]->toString();
  return defaultValue;
}

// element must not be null; getCheckedValue tests that before it calls this.
std::string AbstractJavaScriptExtension::receivedTypeName(const SPObject& element) {
  const SPClass clazz = element->getClass();
  const std::string name = clazz ? clazz->getName() : std::string("Object");
  const size_t colon = name.find_last_of(':');
  // "tarvo::Number" has its last colon at index 6, so the text from 7 on, "Number", is returned.
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string AbstractJavaScriptExtension::formatArgumentMessage(const char* format, uint32_t index,
                                                               const std::string& name, const std::string& expected,
                                                               const std::string& received) {
  // Each %s takes the next text in this order, so a format must name them as name, expected,
  // received. Index 1, "url" and "String" turn "Missing argument %u ('%s'). Expected a '%s' type
  // argument." into "Missing argument 1 ('url'). Expected a 'String' type argument."
  const std::string* texts[] = {&name, &expected, &received};
  size_t next = 0;
  std::string message;
  for (const char* c = format; *c != '\0'; ++c) {
    if (c[0] == '%' && c[1] == 'u') {
      message += std::to_string(index);
      // Skips the letter after the percent sign; the loop's own step skips the sign. Inserted text
      // is not scanned again, so a "%s" inside a name stays as it is.
      ++c;
    } else if (c[0] == '%' && c[1] == 's' && next < 3) {
      message += *texts[next++];
      ++c;
    } else {
      message += *c;
    }
  }
  return message;
}

}  // namespace js
}  // namespace tarvo
