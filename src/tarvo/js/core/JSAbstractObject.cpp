/*
 * Turns a definition into a JavaScriptCore class, makes objects of it and publishes a constructor
 * that throws when a script calls it. createClass has to set classRef before exposeConstructor and
 * checkedPrivate can work with the class; end gives it up again.
 */
#include "tarvo/js/core/JSAbstractObject.h"

#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

JSAbstractObject::JSAbstractObject() : exposeFlag(false) {}

JSAbstractObject::JSAbstractObject(bool exposeFlag) : exposeFlag(exposeFlag) {}

JSAbstractObject::~JSAbstractObject() {}

JSObjectRef JSAbstractObject::makeObject(JSContextRef ctx) { return JSObjectMake(ctx, classRef, nullptr); }

JSObjectRef JSAbstractObject::makeObject(JSContextRef ctx, void* data) { return JSObjectMake(ctx, classRef, data); }

std::string JSAbstractObject::getTagName() { return std::string(); }

void JSAbstractObject::exposeConstructor(JSContextRef ctx) {
  // className is empty until the class has set it, as JSAnchor does in init, so init has to come
  // first.
  if (!exposeFlag || className.empty()) return;
  JSObjectRef constructor = JSObjectMakeConstructor(ctx, classRef, illegalConstructor);
  nameConstructor(ctx, constructor);
  utils::JSUtilities::SetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), className, constructor, false);
}

void JSAbstractObject::nameConstructor(JSContextRef ctx, JSObjectRef constructor) {
  if (constructor == nullptr) return;
  JSObjectRef prototype = utils::JSUtilities::GetPropertyAsJSObject(ctx, constructor, "prototype");
  if (prototype == nullptr) return;
  JSObjectRef object = utils::JSUtilities::GetPropertyAsJSObject(ctx, JSContextGetGlobalObject(ctx), "Object");
  JSObjectRef objectPrototype =
      object != nullptr ? utils::JSUtilities::GetPropertyAsJSObject(ctx, object, "prototype") : nullptr;
  // Writing to Object.prototype would change the constructor that plain objects report, so that
  // case stops here.
  if (objectPrototype == nullptr || JSValueIsStrictEqual(ctx, prototype, objectPrototype)) return;
  // Defined, not set: a plain set would find Object.prototype's
  // `constructor` and make an enumerable property.
  JSObjectRef defineProperty = utils::JSUtilities::GetPropertyAsJSObject(ctx, object, "defineProperty");
  if (defineProperty == nullptr) return;
  // enumerable is left out, and defineProperty takes a missing flag as false for a new property.
  JSObjectRef descriptor = JSObjectMake(ctx, nullptr, nullptr);
  utils::JSUtilities::SetPropertyAsJSValue(ctx, descriptor, "value", constructor, false);
  utils::JSUtilities::SetPropertyAsJSValue(ctx, descriptor, "writable", JSValueMakeBoolean(ctx, true), false);
  utils::JSUtilities::SetPropertyAsJSValue(ctx, descriptor, "configurable", JSValueMakeBoolean(ctx, true), false);
  JSValueRef arguments[] = {prototype, utils::JSUtilities::StringToJSValue(ctx, "constructor"), descriptor};
  // Object is passed as this, and the null last argument drops an exception.
  JSObjectCallAsFunction(ctx, defineProperty, object, 3, arguments, nullptr);
}

void JSAbstractObject::end() {
  if (classRef != nullptr) JSClassRelease(classRef);
  // With classRef null a second end does nothing and checkedPrivate finds no data.
  classRef = nullptr;
}

JSObjectRef JSAbstractObject::illegalConstructor(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[],
                                                 JSValueRef* exception) {
  if (exception != nullptr) *exception = utils::JSUtilities::StringToJSValue(ctx, "Illegal constructor");
  return nullptr;
}

void JSAbstractObject::createClass(JSClassDefinition definition, JSAbstractObject* parent) {
  // definition is a copy, so the caller's table keeps its own parentClass.
  if (parent != nullptr) definition.parentClass = parent->getClass();
  classRef = JSClassCreate(&definition);
}

void* JSAbstractObject::checkedPrivate(JSContextRef ctx, JSValueRef value, const JSAbstractObject* clazz) {
  if (clazz == nullptr || clazz->classRef == nullptr || value == nullptr) return nullptr;
  // An object of a derived class passes the test for its parent class too, so both must keep the
  // same type of private data.
  if (!JSValueIsObjectOfClass(ctx, value, clazz->classRef)) return nullptr;
  return JSObjectGetPrivate(const_cast<JSObjectRef>(reinterpret_cast<const OpaqueJSValue*>(value)));
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
