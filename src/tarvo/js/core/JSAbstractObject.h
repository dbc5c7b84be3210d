// The base of every JavaScript class of the runtime.
//
// Each class X has one class object, made on first use by X::JSClass() and
// deleted by destroyInstance. The class object creates the engine class from
// its static definition table in init (with its parent's engine class when it
// has one), makes the script objects of the class, publishes what the class
// offers on the global object (exposeConstructor) and releases the engine
// class in end. The document context registers, publishes and ends the class
// objects; the class objects never own script objects or their private data.
//
// Every static function and property callback of a class reads its private
// data only through privateOf, which first checks that the value is an object
// of that very class: a page can call any method with any `this`, and a
// foreign `this` then finds no data and the callback does nothing.
//
// Main thread only; the singleton pointers are unguarded.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>

namespace tarvo {
namespace js {
namespace core {

class JSAbstractObject {
 public:
  JSAbstractObject();
  explicit JSAbstractObject(bool exposeFlag);
  virtual ~JSAbstractObject();

  JSAbstractObject(const JSAbstractObject&) = delete;
  JSAbstractObject& operator=(const JSAbstractObject&) = delete;

  virtual void init() = 0;
  virtual JSClassRef getClass() { return classRef; }
  // An object of the class without private data.
  virtual JSObjectRef makeObject(JSContextRef ctx);
  // An object of the class with the given private data (may be null).
  virtual JSObjectRef makeObject(JSContextRef ctx, void* data);
  // The HTML tag of element classes; empty for the others.
  virtual std::string getTagName();
  // With exposeFlag and a className: an illegal constructor under
  // className on the global object.
  virtual void exposeConstructor(JSContextRef ctx);
  // Releases the engine class; the class object stays until destroyInstance.
  virtual void end();
  // Deletes the class object; the next JSClass() makes a new one.
  virtual void destroyInstance() = 0;

  const std::string& getClassName() const { return className; }

  // Names constructor on its prototype: the prototype's `constructor`
  // (not enumerable) becomes constructor, so objects of the class answer
  // their class as their constructor, not Object. Nothing when the
  // constructor's prototype is no object or is Object.prototype (a class
  // without a prototype of its own). Every class that publishes a
  // constructor calls it.
  static void nameConstructor(JSContextRef ctx, JSObjectRef constructor);

  // The constructor callback of illegal constructors: throws the string
  // "Illegal constructor".
  static JSObjectRef illegalConstructor(JSContextRef ctx, JSObjectRef constructor, size_t argumentCount,
                                        const JSValueRef arguments[], JSValueRef* exception);

  // The private data of value when it is an object of the engine class of
  // clazz; null for anything else (another class, a primitive, no class).
  template <class T>
  static T* privateOf(JSContextRef ctx, JSValueRef value, const JSAbstractObject* clazz) {
    return static_cast<T*>(checkedPrivate(ctx, value, clazz));
  }

 protected:
  // classRef := a new engine class from definition, whose parent class is
  // parent's engine class when parent is given.
  void createClass(JSClassDefinition definition, JSAbstractObject* parent = nullptr);

  bool exposeFlag;
  JSClassRef classRef = nullptr;
  std::string className;

 private:
  static void* checkedPrivate(JSContextRef ctx, JSValueRef value, const JSAbstractObject* clazz);
};

// The singleton pattern shared by every class: X derives from
// JSClassSingleton<X>.
template <class X>
class JSClassSingleton : public JSAbstractObject {
 public:
  using JSAbstractObject::JSAbstractObject;

  // The class object of X, made and initialised on the first call. The
  // pointer is stored before init runs, so init may reach it.
  static X* JSClass() {
    if (instance == nullptr) {
      instance = new X();
      instance->init();
    }
    return instance;
  }
  // The class object when it exists; never makes one.
  static X* existingInstance() { return instance; }

  void destroyInstance() override { destroy(); }
  static void destroy() {
    X* doomed = instance;
    instance = nullptr;
    delete doomed;
  }

  // The private data of value when it is an object of X's engine class.
  template <class T>
  static T* privateOf(JSContextRef ctx, JSValueRef value) {
    return JSAbstractObject::privateOf<T>(ctx, value, instance);
  }

 private:
  // Process-wide registry: the engine's class objects live while any page's
  // global context does.
  static X* instance;
};

template <class X>
X* JSClassSingleton<X>::instance = nullptr;

}  // namespace core
}  // namespace js
}  // namespace tarvo
