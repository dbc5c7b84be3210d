/*
 * Makes a native function callable from script. Each object owns a Data record that holds the
 * function and a tie to its page. The record ends in two steps: contextDestroyed drops the
 * function while the object may still exist, and the finalizer queues a task that deletes the
 * record.
 */
#include "tarvo/js/core/JSFunctionWrapper.h"

#include <exception>
#include <vector>

#include "tarvo/js/page/FinalizationQueue.h"
#include "tarvo/js/page/PageHandle.h"
#include "tarvo/js/utils/JSUtilities.h"

namespace tarvo {
namespace js {
namespace core {

using utils::JSUtilities;

void JSFunctionWrapper::Data::contextDestroyed() {
  // From here on calls return null. The detached flag tells the queued finalization not to
  // unregister a listener whose context has ended.
  function.reset();
  detached = true;
}

void JSFunctionWrapper::init() {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = "JSFunctionWrapper";
  definition.finalize = Finalize;
  definition.callAsFunction = CallAsFunction;
  createClass(definition);
}

JSObjectRef JSFunctionWrapper::makeObject(JSContextRef ctx, const SPFunction& function) {
  Data* data = new Data();
  data->function = function;
  // The tie must refer to the page before listen can register the record with it.
  data->tie = PageTie(ctx);
  data->tie.listen(data);
  return JSAbstractObject::makeObject(ctx, data);
}

// The function may hold protected values and the listener set belongs to
// the main thread, so everything but the pointer moves to the queue.
void JSFunctionWrapper::Finalize(JSObjectRef object) {
  Data* data = static_cast<Data*>(JSObjectGetPrivate(object));
  if (data == nullptr) return;
  data->tie.postFinalization([data]() {
    data->function.reset();
    if (!data->detached) {
      data->tie.stopListening(data);
      data->detached = true;
    }
    delete data;
  });
}

JSValueRef JSFunctionWrapper::CallAsFunction(JSContextRef ctx, JSObjectRef function, JSObjectRef,
                                             size_t argumentCount, const JSValueRef arguments[],
                                             JSValueRef* exception) {
  Data* data = privateOf<Data>(ctx, function);
  if (data == nullptr || !data->function) return JSValueMakeNull(ctx);
  // The function stays alive during the call even when the call ends the
  // context.
  SPFunction target = data->function;
  SPObject result;
  // Argument conversion, the call and result conversion all sit inside the try, because a C++
  // exception must not pass through the engine's C callback. It becomes a JavaScript exception
  // carrying the message text.
  try {
    std::vector<SPObject> values;
    values.reserve(argumentCount);
    for (size_t i = 0; i < argumentCount; ++i) values.push_back(JSUtilities::JSValueToSPObject(ctx, arguments[i]));
    result = target->invokeSync(values);
    return JSUtilities::SPObjectToJSValue(ctx, result);
  } catch (const std::exception& e) {
    if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, e.what());
  } catch (...) {
    if (exception != nullptr) *exception = JSUtilities::StringToJSValue(ctx, "Unknown exception");
  }
  return JSValueMakeNull(ctx);
}

}  // namespace core
}  // namespace js
}  // namespace tarvo
