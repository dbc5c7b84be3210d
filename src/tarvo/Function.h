// A callable framework object.
//
// Native code hands a Function to script code and to extensions as a value,
// and script-side callbacks are wrapped in one. It carries a synchronous
// body, optionally an asynchronous body, and listeners that are told when the
// function object goes away. An asynchronous call on a function without an
// asynchronous body runs the synchronous body later on the main thread and
// hands the result, or the failure as an Error, to a completion callback.
//
// Function objects are owned by shared pointers (SPFunction): the deferred
// call keeps its function alive until it has run.
//
// Threads: invokeSync and an asynchronous body run on the calling thread; the
// deferred synchronous body always runs on the main thread. The listener list
// has no lock: adding listeners and destroying the object must not overlap.
//
// The class is part of tarvo_core; only the form of invokeAsync that looks up
// the registered application's scheduler is part of tarvo_framework.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "tarvo/Error.h"
#include "tarvo/ListenerList.h"
#include "tarvo/Object.h"

namespace tarvo {
namespace util {
class Scheduler;
typedef std::shared_ptr<Scheduler> SPScheduler;
}  // namespace util

// Told once when the function object it was added to is destroyed.
class FunctionListener {
 public:
  virtual ~FunctionListener();
  virtual void functionDestroyed() = 0;
};

typedef std::shared_ptr<FunctionListener> SPFunctionListener;

// The synchronous body: the arguments to the result (which may be null).
typedef std::function<SPObject(const std::vector<SPObject>&)> SyncFunctionWrapper;
// The completion of an asynchronous call: the result and a null error, or a
// null result and the error.
typedef std::function<void(const SPObject& result, const SPError& error)> FunctionCallback;
// The asynchronous body: the arguments and the completion callback, which
// may be empty.
typedef std::function<void(const std::vector<SPObject>&, const FunctionCallback&)> AsyncFunctionWrapper;

class Function;
typedef std::shared_ptr<Function> SPFunction;

class Function : public Object {
 public:
  // Either body may be empty.
  explicit Function(const SyncFunctionWrapper& sync);
  Function(const SyncFunctionWrapper& sync, const AsyncFunctionWrapper& async);
  // Tells the listeners, in the order they were added.
  ~Function() override;

  Function(const Function&) = delete;
  Function& operator=(const Function&) = delete;

  // Runs the synchronous body with arguments here and now; its exceptions
  // pass to the caller. IllegalStateException when there is none.
  SPObject invokeSync(const std::vector<SPObject>& arguments);

  // With an asynchronous body: calls it at once with arguments and callback.
  // Without one: schedules invokeSync on the main thread at a later turn of
  // its loop (never inside this call) and reports to callback, when it is
  // not empty, (result, null) or (null, an Error with code 0 whose message
  // is the exception's text; "Unknown exception" for one that is not a
  // standard exception). Failures of the deferred call never propagate.
  // The deferred call goes through scheduler (a delayed call of 0 ms);
  // IllegalStateException, before anything is scheduled, when it is null
  // and there is no asynchronous body.
  void invokeAsync(const std::vector<SPObject>& arguments, const FunctionCallback& callback,
                   const util::SPScheduler& scheduler);
  // invokeAsync with the registered application's scheduler;
  // IllegalStateException, before anything is scheduled, when there is no
  // asynchronous body and no application with a scheduler.
  void invokeAsync(const std::vector<SPObject>& arguments, const FunctionCallback& callback);

  // Adds listener unless the same object is already there.
  // NullPointerException for a null listener.
  void addFunctionListener(const SPFunctionListener& listener);

 private:
  const SyncFunctionWrapper sync;
  const AsyncFunctionWrapper async;
  ListenerList<FunctionListener> listeners;
};

}  // namespace tarvo
