// The base class of a host application's own extensions.
//
// A host writes an extension as a subclass: it names the extension in
// getExtensionName and, in its constructor, registers every function that
// pages may call with registerMethod (name, argument count, body). That table
// is all a page reaches: a call whose name and argument count match no entry
// calls nothing, and the life-cycle operations and every other member are
// never reachable by name. The extension is made with TarvoExtension::create,
// which registers it with the extension service (ExtensionService), so it
// must be made before the framework configuration runs; the service then
// publishes it to every JavaScript runtime as ext.<name>.
//
// Values cross as GVariants (PlatformObjectUtils): a method receives its
// arguments converted from the page's values (a page's null as the null
// marker, a page function as a callable that TarvoFunctionImplementation
// calls) and returns a new or floating reference, or null for the page's
// null. A method fails by setting its GError (the page's call fails with the
// error's message) or by throwing a tarvo exception.
//
// Threads: the extension is made on the main thread, and the runtimes call
// its methods and life-cycle operations there. notifyEvent and eval may be
// called from any thread: from another thread the work is posted to the main
// thread and the caller waits until it has run. A thread that the main
// thread is joining would wait for ever, so the main thread joins threads
// that call back into an extension with joinThread: calls of that thread
// that have not started on the main thread fail at once with
// IllegalStateException, and so do its later calls until it has been
// joined. A failure of the posted work itself (an extension not yet
// published) is logged, and the caller goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tarvo/Object.h"

typedef struct _GVariant GVariant;
typedef struct _GError GError;
typedef struct _GClosure GClosure;
typedef struct _GtkWidget GtkWidget;

namespace tarvo {

namespace framework {
class LinuxApplication;
}

class LinuxExtension;
class TarvoFunctionImplementation;
class TarvoApplicationDelegate;
typedef std::shared_ptr<TarvoFunctionImplementation> SPTarvoFunctionImplementation;

class TarvoExtension : public std::enable_shared_from_this<TarvoExtension> {
 public:
  // The arguments are borrowed for the call; error is never null and starts
  // unset.
  typedef std::function<GVariant*(const std::vector<GVariant*>& arguments, GError** error)> Method;

  virtual ~TarvoExtension();

  TarvoExtension(const TarvoExtension&) = delete;
  TarvoExtension& operator=(const TarvoExtension&) = delete;

  // Makes a T with the arguments and registers it with the extension
  // service (IllegalStateException when its name is taken: the extension is
  // then not kept).
  template <class T, class... Arguments>
  static std::shared_ptr<T> create(Arguments&&... arguments) {
    std::shared_ptr<T> extension(new T(std::forward<Arguments>(arguments)...));
    extension->registerWithService();
    return extension;
  }

  // The registry's key and the name the page sees.
  virtual std::string getExtensionName() = 0;
  // The life cycle of each runtime that publishes the extension; nothing by
  // default.
  virtual void initialize() {}
  virtual void finalize() {}
  virtual void pause() {}
  virtual void resume() {}

  // The page's call: the first registered method of that name and argument
  // count runs and its result is returned. Without one nothing runs, a
  // warning and one error line for each method of that name with another
  // argument count are logged, and null is returned.
  GVariant* makeCall(const std::string& functionName, const std::vector<GVariant*>& arguments, GError** error);

  // Raises the event in every runtime that publishes the extension, with
  // the elements of arguments (an array; null for none) as the listeners'
  // arguments. Any thread (see above).
  void notifyEvent(const std::string& name, GVariant* arguments);
  // Runs the script in every JavaScript runtime of the application. Any
  // thread (see above).
  void eval(const std::string& script);

  // A callable the extension can hand to the page (as a result or an event
  // argument, through TarvoFunctionImplementation::toGVariant) over a
  // closure called as VREKFunction calls closures.
  SPTarvoFunctionImplementation newTarvoFunction(GClosure* block);

  // The window that shows the application (a GtkWindow): the host
  // program's window, or the window an embedded view is in; null headless
  // or while there is none. Borrowed; main thread only.
  GtkWidget* getMainWindow() const;
  // The platform's application object; null before it is made and after it
  // went. The delegate below reaches it here too.
  std::shared_ptr<framework::LinuxApplication> getApplication() const;

  // Receiver of the application's notification and open-URL events; not
  // held (the host keeps it alive while it is set). Null by default.
  TarvoApplicationDelegate* getTarvoApplicationDelegate() const { return applicationDelegate; }
  void setTarvoApplicationDelegate(TarvoApplicationDelegate* delegate) { applicationDelegate = delegate; }

  // Joins thread from the main thread; the thread's pending and later calls
  // of notifyEvent and eval fail instead of waiting for the main thread.
  static void joinThread(std::thread& thread);

  // The native half that the extension service holds; null before
  // registration.
  std::shared_ptr<LinuxExtension> getExtension() const { return extension.lock(); }

 protected:
  TarvoExtension();

  // Adds a page-callable method. IllegalArgumentException for an empty
  // name, an empty body, or a name and count already registered.
  void registerMethod(const std::string& name, uint32_t argumentCount, const Method& method);

 private:
  struct Entry {
    std::string name;
    uint32_t argumentCount;
    Method method;
  };

  void registerWithService();
  // Runs work on the main thread: here when this is the main thread,
  // otherwise posted, waiting until it has run or been refused.
  void runOnMainThread(const std::function<void()>& work);

  std::vector<Entry> methods;
  std::weak_ptr<LinuxExtension> extension;
  TarvoApplicationDelegate* applicationDelegate = nullptr;
  const std::thread::id mainThread;
};

// The notification and open-URL events of the application, for a host that
// sends them (no part of the runtime does). Every operation does nothing, or
// answers false, unless overridden. The values are borrowed.
class TarvoApplicationDelegate {
 public:
  virtual ~TarvoApplicationDelegate() {}
  // Event 12: the notification's dictionary (a{sv}), null when the event's
  // data was no Dictionary.
  virtual void didReceiveRemoteNotification(GVariant*) {}
  // Event 13, likewise.
  virtual void didReceiveLocalNotification(GVariant*) {}
  // Event 14: the device token's bytes (ay), null when the data was no Data.
  virtual void didRegisterForRemoteNotificationsWithDeviceToken(GVariant*) {}
  // Event 16: the failure's text (s), null when the data was no String.
  virtual void didFailToRegisterForRemoteNotificationsWithError(GVariant*) {}
  // An open-URL question with a source application or an annotation: the
  // address, the source application (empty when absent) and the annotation
  // (null when absent).
  virtual bool openURL(const std::string&, const std::string&, void*) { return false; }
  // An open-URL question with the address alone.
  virtual bool handleOpenURL(const std::string&) { return false; }
};

}  // namespace tarvo
