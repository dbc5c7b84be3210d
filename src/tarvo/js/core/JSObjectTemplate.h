// A JavaScript class for a small native value (a GL name, a location)
// without a hand-written class.
//
// Each object carries one value of type T, and the destructor function runs
// exactly once per object: when the global context ends or when the object
// is finalized, whichever comes first. Finalization may happen on any thread,
// so the finalize callback only queues the work; the queue runs it on the
// main thread (FinalizationQueue), where the destructor may call OpenGL ES.
// The class name is published as an illegal constructor.
#pragma once

#include "tarvo/js/core/JSAbstractObject.h"
#include "tarvo/js/page/ContextDestroyListener.h"
#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/page/PageHandle.h"

namespace tarvo {
namespace js {
namespace core {

// The destructor receives the wrapped value, not the script object: at
// finalization the object is already gone.
template <class T>
using JSObjectTemplateDestructor = void (*)(const T& value);

template <class T>
inline void JSObjectTemplateEmptyFinalizer(const T&) {}

template <const char* Name, class T, JSObjectTemplateDestructor<T> Destructor>
class JSObjectTemplate : public JSClassSingleton<JSObjectTemplate<Name, T, Destructor>> {
  typedef JSClassSingleton<JSObjectTemplate<Name, T, Destructor>> Base;

 public:
  class PrivateData : public ContextDestroyListener {
   public:
    explicit PrivateData(const T& value) : value(value) {}
    // Runs the destructor unless it ran; leaves the listener set.
    void destroy() {
      if (!destroyed) {
        destroyed = true;
        Destructor(value);
      }
      tie.stopListening(this);
    }
    void contextDestroyed() override {
      if (destroyed) return;
      destroyed = true;
      Destructor(value);
    }

    JSObjectRef object = nullptr;
    bool destroyed = false;
    T value;
    // The page the object was made in.
    PageTie tie;
  };

  JSObjectTemplate() : Base(true) { this->className = Name; }
  // The page's name of the class.
  static const char* typeName() { return Name; }

  void init() override {
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = Name;
    definition.finalize = JSObjectTemplateFinalizer;
    this->createClass(definition);
  }

  using JSAbstractObject::makeObject;
  JSObjectRef makeObjectWithTypedData(JSContextRef ctx, const T& value) {
    PrivateData* data = new PrivateData(value);
    data->tie = PageTie(ctx);
    data->tie.listen(data);
    data->object = this->makeObject(ctx, data);
    return data->object;
  }

  // The value of an object of this class; false for anything else.
  static bool valueOf(JSContextRef ctx, JSValueRef value, T& out) {
    PrivateData* data = Base::template privateOf<PrivateData>(ctx, value);
    if (data == nullptr) return false;
    out = data->value;
    return true;
  }

  static void JSObjectTemplateFinalizer(JSObjectRef object) {
    PrivateData* data = static_cast<PrivateData*>(JSObjectGetPrivate(object));
    if (data == nullptr) return;
    data->tie.postFinalization([data]() {
      data->destroy();
      delete data;
    });
  }
};

// Names of the classes that exist only so that pages can test for them.
struct JSEmptyTypesHelper {
  static constexpr char JSHTMLVideoElement[] = "HTMLVideoElement";
};

typedef JSObjectTemplate<JSEmptyTypesHelper::JSHTMLVideoElement, int32_t, JSObjectTemplateEmptyFinalizer<int32_t>>
    JSHTMLVideoElement;

}  // namespace core
}  // namespace js
}  // namespace tarvo
