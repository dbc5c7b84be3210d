// The common base of extensions: the delegate list with the event fan-out,
// the default asynchronous call and the argument checks.
//
// The default makeCallAsync defers makeCall through the application's
// scheduler (a 0 ms delayed call) and then hands the page's callback either
// the result alone, or null and the failure as an Error (code 0) when
// makeCall threw. An Error stored by makeCall without throwing does not
// reach the callback. Nothing thrown there leaves the deferred call.
//
// The argument checks raise IllegalArgumentException with bare messages (no
// class name, no location), which the runtime hands to the page unchanged.
// Main thread only; the delegate list is not locked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarvo/Exception.h"
#include "tarvo/Number.h"
#include "tarvo/Object.h"
#include "tarvo/js/page/JavaScriptExtension.h"

namespace tarvo {
class Dictionary;
class Function;
class String;

namespace js {

// The names the argument messages use for the checked types.
template <class T>
struct CheckedTypeName;
template <>
struct CheckedTypeName<Boolean> {
  static const char* name() { return "Boolean"; }
};
template <>
struct CheckedTypeName<Number> {
  static const char* name() { return "Number"; }
};
template <>
struct CheckedTypeName<Dictionary> {
  static const char* name() { return "Object"; }
};
template <>
struct CheckedTypeName<Function> {
  static const char* name() { return "Function"; }
};
template <>
struct CheckedTypeName<String> {
  static const char* name() { return "String"; }
};

class AbstractJavaScriptExtension : public Object,
                                    public JavaScriptExtension,
                                    public JavaScriptExtensionDelegate {
 public:
  void makeCallAsync(const std::string& functionName, const std::vector<SPObject>& arguments,
                     SPError& error) override;
  // Do nothing.
  void initialize(const SPJavaScriptService& service) override;
  void finalize(const SPJavaScriptService& service) override;
  void pause(const SPJavaScriptService& service) override;
  void resume(const SPJavaScriptService& service) override;
  // IllegalArgumentException for null; a delegate already there is not
  // added again.
  void addExtensionDelegate(const SPJavaScriptExtensionDelegate& delegate) override;
  void removeExtensionDelegate(const SPJavaScriptExtensionDelegate& delegate) override;
  // Pass the event to every delegate in the order they were added.
  void notifyEvent(const std::string& name, const SPObject& object) override;
  void notifyEvent(const std::string& name, const std::vector<SPObject>& arguments) override;
  // The first image a delegate makes; null when none does.
  SPObject createImageObject(const graphics::SPTexture2D& texture, const Dimension2D& size) override;

  const std::vector<SPJavaScriptExtensionDelegate>& getExtensionDelegates() const { return delegates; }

  // The element at index as a T (the same object). IllegalArgumentException
  // when it is missing, null or not a T.
  template <class T>
  static std::shared_ptr<T> getCheckedValue(const std::vector<SPObject>& arguments, const std::string& name,
                                            uint32_t index) {
    const char* expected = CheckedTypeName<T>::name();
    if (index >= arguments.size()) {
      throw IllegalArgumentException(formatArgumentMessage("Missing argument %u ('%s'). Expected a '%s' type argument.",
                                                           index, name, expected, std::string()));
    }
    const SPObject& element = arguments[index];
    if (!element) {
      throw IllegalArgumentException(formatArgumentMessage("Null argument %u ('%s'). Expected a '%s' type argument.",
                                                           index, name, expected, std::string()));
    }
    std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(element);
    if (!typed) {
      throw IllegalArgumentException(formatArgumentMessage(
          "The argument %u ('%s') type is not valid. Expected a '%s' type argument but received a %s type.", index,
          name, expected, receivedTypeName(element)));
    }
    return typed;
  }

  // The element when present and a T; otherwise a new T holding the
  // default's value. For Boolean and String.
  template <class T>
  static std::shared_ptr<T> getCheckedDefaultValue(const std::vector<SPObject>& arguments, uint32_t index,
                                                   const T& defaultValue) {
    if (index < arguments.size()) {
      if (std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(arguments[index])) return typed;
    }
    return std::make_shared<T>(defaultValue);
  }
  // The element when present and a Number; otherwise the default itself.
  static SPNumber getCheckedDefaultValueNumber(const std::vector<SPObject>& arguments, uint32_t index,
                                               const SPNumber& defaultValue);
  // The element's text when present and not null, whatever its type;
  // otherwise the default.
  static std::string getCheckedDefaultValue(const std::vector<SPObject>& arguments, uint32_t index,
                                            const std::string& defaultValue);

 protected:
  std::vector<SPJavaScriptExtensionDelegate> delegates;

 private:
  // The class name of the element's class object after its last ':'.
  static std::string receivedTypeName(const SPObject& element);
  // Formats without a fixed buffer, so a long name cannot overflow.
  static std::string formatArgumentMessage(const char* format, uint32_t index, const std::string& name,
                                           const std::string& expected, const std::string& received);
};

typedef std::shared_ptr<AbstractJavaScriptExtension> SPAbstractJavaScriptExtension;

}  // namespace js
}  // namespace tarvo
