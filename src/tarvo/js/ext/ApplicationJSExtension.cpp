/*
 * Serves the calls a JavaScript page makes on the application: dialogs, addresses, touch layers,
 * sensors, screen captures, orientation, files and the keyboard. makeCall finds synchronous
 * functions in TABLE, while makeCallAsync branches by name; handlers report failure through the
 * error argument or by throwing. Later outcomes reach the page as notifyEvent events or as page
 * functions queued through invokeLater. initialize stores the runtime and subscribes to
 * application and audio events; finalize unsubscribes and dismisses the open web dialogs. The
 * origin of the runtime's page decides what captures, path lookups and dialog scripts may touch,
 * and an empty origin is treated as a local page.
 */
#include "tarvo/js/ext/ApplicationJSExtension.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>
#include <limits>

#include "tarvo/Array.h"
#include "tarvo/Dictionary.h"
#include "tarvo/Function.h"
#include "tarvo/Log.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"
#include "tarvo/audio/AudioSystem.h"
#include "tarvo/framework/Application.h"
#include "tarvo/framework/ApplicationContext.h"
#include "tarvo/framework/ApplicationDecisionMaker.h"
#include "tarvo/framework/SystemInfo.h"
#include "tarvo/gui/AbstractWebView.h"
#include "tarvo/input/Accelerometer.h"
#include "tarvo/input/Gyroscope.h"
#include "tarvo/io/AbstractFileSystem.h"
#include "tarvo/js/JavaScriptService.h"
#include "tarvo/net/URL.h"
#include "tarvo/net/WebUtils.h"
#include "tarvo/util/Profiler.h"
#include "tarvo/util/ScreenCapturer.h"

namespace tarvo {
namespace js {

namespace {

typedef std::vector<SPObject> Arguments;

// The index must be in range and the argument not null, since neither is checked here; callers ask
// present() first or have tested the argument themselves.
std::string textOf(const Arguments& arguments, size_t index) { return arguments[index]->toString(); }

// A String argument's text; anything else gives the empty text.
std::string stringOrEmpty(const Arguments& arguments, size_t index) {
  // A missing argument, a null one and one of another type all end as the empty text, so
  // showMessageBox can pass its arguments on without checks of its own.
  if (index >= arguments.size()) return std::string();
  const SPString text = std::dynamic_pointer_cast<String>(arguments[index]);
  return text ? text->toString() : std::string();
}

// Throws instead of returning null, so the accessors below and the handlers can use the result at
// once. decisionMakerSetup does its own lookup because it answers a missing application with null.
framework::SPApplication application() {
  framework::SPApplication instance = framework::Application::getInstance();
  if (!instance) VREK_THROW(IllegalStateException, "There is no application");
  return instance;
}

const io::SPFileSystem& fileSystem() {
  const io::SPFileSystem& files = application()->getFileSystem();
  if (!files) VREK_THROW(IllegalStateException, "The application has no file system");
  return files;
}

const input::SPInput& inputService() {
  const input::SPInput& input = application()->getInput();
  if (!input) VREK_THROW(IllegalStateException, "The application has no input service");
  return input;
}

const framework::SPSystemInfo& systemInfo() {
  const framework::SPSystemInfo& info = application()->getSystemInfo();
  if (!info) VREK_THROW(IllegalStateException, "The application has no system information");
  return info;
}

// The scheme of an absolute address in lower case; empty when the text does
// not start with one.
std::string schemeOf(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::string();
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    // The character functions of cctype are undefined for negative values, so bytes above 127 have
    // to become unsigned before they are tested.
    const unsigned char c = static_cast<unsigned char>(url[i]);
    const bool valid = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!valid) return std::string();
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

// The running JavaScript runtimes of the application context.
std::vector<std::shared_ptr<JavaScriptService>> javaScriptServices() {
  std::vector<std::shared_ptr<JavaScriptService>> services;
  const framework::SPApplicationContext& context = application()->getApplicationContext();
  // Without a context the list is empty rather than an error: setWebGLEnabled then changes nothing
  // and isWebGLEnabled answers false.
  if (!context) return services;
  for (const auto& service : context->getServicesThatAreInstanceOf("tarvo::js::JavaScriptService")) {
    if (auto runtime = std::dynamic_pointer_cast<JavaScriptService>(service)) services.push_back(runtime);
  }
  return services;
}

// The pointer belongs to the application's decision maker and is meant for immediate use, not for
// keeping. It is null when there is no application, no decision maker, or one that does not also
// implement the setup interface; callers turn that into an error for the page.
framework::ApplicationDecisionMakerSetup* decisionMakerSetup() {
  framework::SPApplication instance = framework::Application::getInstance();
  if (!instance) return nullptr;
  return dynamic_cast<framework::ApplicationDecisionMakerSetup*>(instance->getApplicationDecisionMaker().get());
}

// Calls a page function on a later turn; failures are logged.
void invokeLater(const SPFunction& function, const Arguments& arguments, const char* what) {
  if (!function) return;
  try {
    // The empty FunctionCallback means that the page function's result is not looked at. An
    // exception is caught here because the callers are capture and keyboard callbacks, where no
    // page call is waiting to receive it.
    function->invokeAsync(arguments, FunctionCallback());
  } catch (const std::exception& e) {
    VREK_LOG_ERROR("The %s callback could not be called: %s", what, e.what());
  }
}

}  // namespace

// An arity of -1 accepts a call with any number of arguments, and the handler then deals with
// missing ones itself. Other values must match exactly. The functions that makeCallAsync handles
// by name, such as showWebDialog and showKeyboard, have no row here, so makeCall does not know
// them; captureScreen can be called both ways.
const ApplicationJSExtension::Entry ApplicationJSExtension::TABLE[] = {
    {"showTextDialog", -1, &ApplicationJSExtension::showTextDialog},
    {"openURL", -1, &ApplicationJSExtension::openURL},
    {"forceToFinish", -1, &ApplicationJSExtension::forceToFinish},
    {"showMessageBox", -1, &ApplicationJSExtension::showMessageBox},
    {"enableTouchLayer", -1, &ApplicationJSExtension::enableTouchLayer},
    {"disableTouchLayer", -1, &ApplicationJSExtension::disableTouchLayer},
    {"getTouchLayerNames", -1, &ApplicationJSExtension::getTouchLayerNames},
    {"profileBegin", 1, &ApplicationJSExtension::profileBegin},
    {"profileEnd", 1, &ApplicationJSExtension::profileEnd},
    {"setAccelerometerUpdateIntervalInSeconds", -1, &ApplicationJSExtension::setAccelerometerInterval},
    {"setGyroscopeUpdateIntervalInSeconds", -1, &ApplicationJSExtension::setGyroscopeInterval},
    {"getAccelerometerUpdateIntervalInSeconds", -1, &ApplicationJSExtension::getAccelerometerInterval},
    {"getGyroscopeUpdateIntervalInSeconds", -1, &ApplicationJSExtension::getGyroscopeInterval},
    {"captureScreen", -1, &ApplicationJSExtension::captureScreen},
    {"getDeviceId", -1, &ApplicationJSExtension::getDeviceId},
    {"getDeviceInfo", -1, &ApplicationJSExtension::getDeviceInfo},
    {"setAutoLockEnabled", -1, &ApplicationJSExtension::setAutoLockEnabled},
    {"setPreferredOrientation", -1, &ApplicationJSExtension::setPreferredOrientation},
    {"getPreferredOrientation", -1, &ApplicationJSExtension::getPreferredOrientation},
    {"existsPath", -1, &ApplicationJSExtension::existsPath},
    {"share", -1, &ApplicationJSExtension::share},
    {"setWebGLEnabled", -1, &ApplicationJSExtension::setWebGLEnabled},
    {"isWebGLEnabled", -1, &ApplicationJSExtension::isWebGLEnabled},
    {"createWebDialog", -1, &ApplicationJSExtension::createWebDialog},
};

// True when the argument was given and is not null. Handlers use it to skip optional arguments, so
// a page can pass null in one place and still give a later argument.
bool ApplicationJSExtension::present(const Arguments& arguments, size_t index) {
  return index < arguments.size() && arguments[index];
}

// Null stands for a missing argument, a null one and one that is not a Number alike; callers
// either keep their default or report an error.
SPNumber ApplicationJSExtension::numberAt(const Arguments& arguments, size_t index) {
  return index < arguments.size() ? std::dynamic_pointer_cast<Number>(arguments[index]) : SPNumber();
}

ApplicationJSExtension::ApplicationJSExtension() : ApplicationJSExtension(Settings()) {}

ApplicationJSExtension::ApplicationJSExtension(const Settings& settings) : settings(settings) {}

ApplicationJSExtension::~ApplicationJSExtension() {}

void ApplicationJSExtension::initialize(const SPJavaScriptService& service) {
  // A repeated call must not register the listeners a second time. The flag is set at the end and
  // cleared by finalize, so the extension can be initialized again afterwards with another
  // runtime.
  if (initialized) return;
  runtime = service;
  framework::SPApplication instance = framework::Application::getInstance();
  if (instance) {
    instance->addApplicationListener(getSPThis<framework::ApplicationListener>());
    if (const audio::SPAudioSystem& audioSystem = instance->getAudioSystem()) {
      audioSystem->addAudioSystemListener(getSPThis<audio::AudioSystemListener>());
    }
  }
  initialized = true;
}

void ApplicationJSExtension::finalize(const SPJavaScriptService&) {
  // Does nothing unless initialize has run, and so removes listeners once for each time they were
  // added.
  if (!initialized) return;
  framework::SPApplication instance = framework::Application::getInstance();
  if (instance) {
    instance->removeApplicationListener(getSPThis<framework::ApplicationListener>());
    if (const audio::SPAudioSystem& audioSystem = instance->getAudioSystem()) {
      audioSystem->removeAudioSystemListener(getSPThis<audio::AudioSystemListener>());
    }
  }
  initialized = false;
  // The page that opened the dialogs has gone: they close without calling
  // it back.
  std::map<int32_t, SPWebDialogHandler> open;
  // The map is emptied before a dialog is dismissed. If a dismissal leads back to forgetWebDialog,
  // that finds no entry and cannot erase from the map being walked, and the local map keeps the
  // handlers alive until the loop is done.
  open.swap(webDialogs);
  for (const auto& entry : open) entry.second->dismiss();
}

SPObject ApplicationJSExtension::makeCall(const std::string& functionName, const Arguments& arguments,
                                          SPError& error) {
  for (const Entry& entry : TABLE) {
    if (functionName != entry.name) continue;
    // A wrong argument count counts as no match. profileBegin with two arguments therefore runs
    // off the end of the table and raises the same exception as an unknown name.
    if (entry.arity >= 0 && arguments.size() != static_cast<size_t>(entry.arity)) continue;
    return (this->*entry.handler)(arguments, error);
  }
  throw Exception("Unknown functionName");
}

// Runs the functions that answer later or not at all. The branches here leave error untouched, so
// their failures leave as exceptions, apart from those that captureScreen passes to its callback
// once the image has arrived. Other names go to the base class.
void ApplicationJSExtension::makeCallAsync(const std::string& functionName, const Arguments& arguments,
                                           SPError& error) {
  if (functionName == "captureScreen") {
    captureScreenAsync(arguments);
  } else if (functionName == "showWebDialog") {
    showWebDialog(arguments);
  } else if (functionName == "closeWebDialog") {
    closeWebDialog(arguments);
  } else if (functionName == "evalWebDialog") {
    evalWebDialog(arguments);
  } else if (functionName == "showKeyboard") {
    showKeyboard(arguments);
  } else if (functionName == "dismissKeyboard") {
    inputService()->dismissKeyboard();
  } else {
    AbstractJavaScriptExtension::makeCallAsync(functionName, arguments, error);
  }
}

// Shared by showTextDialog and showKeyboard. The comparison is exact, so "Text" or an unknown name
// gives KEYBOARD_DEFAULT and not an error.
input::KeyBoardType ApplicationJSExtension::keyboardTypeFromString(const std::string& name) {
  if (name == "text") return input::KEYBOARD_TEXT;
  if (name == "num") return input::KEYBOARD_NUMBER_PAD;
  if (name == "phone") return input::KEYBOARD_PHONE_PAD;
  if (name == "email") return input::KEYBOARD_EMAIL_ADDRESS;
  if (name == "url") return input::KEYBOARD_URL;
  return input::KEYBOARD_DEFAULT;
}

// Text dialogs.

SPObject ApplicationJSExtension::showTextDialog(const Arguments& arguments, SPError& error) {
  util::SPTextDialog dialog = util::TextDialog::New();
  if (!dialog) {
    error = Error::New("There is no text dialog on this platform.");
    return SPObject();
  }
  if (present(arguments, 0)) dialog->setTitle(textOf(arguments, 0));
  if (present(arguments, 1)) dialog->setMessage(textOf(arguments, 1));
  if (present(arguments, 2)) dialog->setText(textOf(arguments, 2));
  if (present(arguments, 3)) dialog->setKeyboardType(keyboardTypeFromString(textOf(arguments, 3)));
  if (present(arguments, 4)) dialog->setCancelButtonText(textOf(arguments, 4));
  if (present(arguments, 5)) dialog->setAcceptButtonText(textOf(arguments, 5));
  // Only a Boolean switches secure entry on; a missing argument or a value of another type leaves
  // it off.
  const SPBoolean secure = arguments.size() > 6 ? std::dynamic_pointer_cast<Boolean>(arguments[6]) : SPBoolean();
  dialog->setSecure(secure && secure->boolValue());
  // The listener and the map entry must be in place before show(), so that an answer arriving at
  // once is still heard. The map keeps the dialog alive after this call returns, and its key is
  // the dialog's own address, which the two callbacks below use to remove it.
  dialog->addTextDialogListener(getSPThis<util::TextDialogListener>());
  textDialogs[dialog.get()] = dialog;
  dialog->show();
  return SPObject();
}

// The page receives the entered text with the event. The text is read before the map entry is
// erased, as that entry may be what keeps the dialog alive.
void ApplicationJSExtension::onTextDialogFinished(const util::SPTextDialog& dialog) {
  dialog->removeTextDialogListener(getSPThis<util::TextDialogListener>());
  notifyEvent("ontextdialogfinish", String::New(dialog->getText()));
  textDialogs.erase(dialog.get());
}

// Ends the dialog as onTextDialogFinished does, but the event carries no text, so the page can
// tell a cancelled dialog from one accepted with empty text.
void ApplicationJSExtension::onTextDialogCancelled(const util::SPTextDialog& dialog) {
  dialog->removeTextDialogListener(getSPThis<util::TextDialogListener>());
  notifyEvent("ontextdialogcancel", SPObject());
  textDialogs.erase(dialog.get());
}

// The desktop.

SPObject ApplicationJSExtension::openURL(const Arguments& arguments, SPError& error) {
  if (!present(arguments, 0)) return SPObject();
  const std::string url = textOf(arguments, 0);
  const std::string scheme = schemeOf(url);
  const auto& allowed = settings.openURLSchemes;
  // The scheme is already in lower case, so the entries of openURLSchemes must be too, or they
  // never match. With an empty list nothing is opened, and the message then shows "(none)".
  if (scheme.empty() || std::find(allowed.begin(), allowed.end(), scheme) == allowed.end()) {
    error = Error::New("The URL '" + url + "' is not opened: only the schemes " +
                       [&allowed] {
                         std::string list;
                         for (const auto& name : allowed) list += (list.empty() ? "" : ", ") + name;
                         return list.empty() ? std::string("(none)") : list;
                       }() +
                       " may be opened.");
    return SPObject();
  }
  SPDictionary question = Dictionary::New();
  question->setValue("urlString", String::New(url));
  // The application is asked after the scheme test, so its decision can narrow the allowed schemes
  // but not widen them. With no answer, or an undecided one, the address opens; a decided answer
  // must hold a Boolean, and false refuses the address.
  const framework::SPApplicationDecisionMakerResponse answer = application()->makeADecision(
      std::make_shared<framework::ApplicationDecisionMakerData>(framework::OPEN_URL, question));
  if (answer && answer->isDecided()) {
    const SPBoolean allowedByApplication = std::dynamic_pointer_cast<Boolean>(answer->getValue());
    if (!allowedByApplication) {
      error = Error::New("The decision maker returned an object that is not a boolean.");
      return SPObject();
    }
    if (!allowedByApplication->boolValue()) {
      error = Error::New("The application does not let the URL '" + url + "' open.");
      return SPObject();
    }
  }
  util::WebUtils::openURL(url);
  return SPObject();
}

SPObject ApplicationJSExtension::share(const Arguments& arguments, SPError&) {
  if (present(arguments, 0)) util::WebUtils::share(textOf(arguments, 0));
  return SPObject();
}

SPObject ApplicationJSExtension::forceToFinish(const Arguments&, SPError&) {
  application()->forceToFinish();
  return SPObject();
}

SPObject ApplicationJSExtension::setAutoLockEnabled(const Arguments& arguments, SPError&) {
  const SPBoolean enabled = getCheckedValue<Boolean>(arguments, "enabled", 0);
  application()->setAutoLockEnabled(enabled->boolValue());
  return SPObject();
}

// Message boxes.

SPObject ApplicationJSExtension::showMessageBox(const Arguments& arguments, SPError& error) {
  std::vector<std::string> buttons;
  // One button text at most is taken from the page, the fourth argument. With three arguments or
  // fewer the list stays empty, and a fourth that is not a String adds an empty text.
  if (arguments.size() > 3) buttons.push_back(stringOrEmpty(arguments, 3));
  util::SPMessageBox box = util::MessageBox::New(stringOrEmpty(arguments, 0), stringOrEmpty(arguments, 1),
                                                 stringOrEmpty(arguments, 2), buttons);
  if (!box) {
    error = Error::New("There is no message box on this platform.");
    return SPObject();
  }
  // The member keeps the box alive after the call returns; the next message box takes its place.
  messageBox = box;
  // The box is held by the extension, so a strong pointer in its callback would tie the two into a
  // cycle. With a weak one, an answer that comes after the extension has gone is dropped.
  const std::weak_ptr<ApplicationJSExtension> self = getSPThis<ApplicationJSExtension>();
  box->show([self](int32_t, bool cancelled) {
    if (std::shared_ptr<ApplicationJSExtension> extension = self.lock()) {
      extension->notifyEvent(cancelled ? "onmessageboxdenied" : "onmessageboxconfirmed", SPObject());
    }
  });
  return SPObject();
}

// Touch layers.

SPObject ApplicationJSExtension::enableTouchLayer(const Arguments& arguments, SPError&) {
  if (present(arguments, 0)) inputService()->enableTouchLayer(textOf(arguments, 0));
  return SPObject();
}

SPObject ApplicationJSExtension::disableTouchLayer(const Arguments& arguments, SPError&) {
  if (present(arguments, 0)) inputService()->disableTouchLayer(textOf(arguments, 0));
  return SPObject();
}

SPObject ApplicationJSExtension::getTouchLayerNames(const Arguments&, SPError&) {
  SPArray names = Array::New();
  // The names are copied into a new Array, so the page can change its list without touching the
  // input service.
  for (const std::string& name : inputService()->getTouchLayerNames()) names->add(String::New(name));
  return names;
}

// The profiler.

SPObject ApplicationJSExtension::profileBegin(const Arguments& arguments, SPError&) {
  // The enabled flag is tested before textOf runs, so no text is built while the profiler is off.
  // The table demands exactly one argument, and a null one is ignored.
  if (present(arguments, 0) && util::Profiler::enabled.load()) util::Profiler::addEvent('B', textOf(arguments, 0));
  return SPObject();
}

SPObject ApplicationJSExtension::profileEnd(const Arguments& arguments, SPError&) {
  if (present(arguments, 0) && util::Profiler::enabled.load()) util::Profiler::addEvent('E', textOf(arguments, 0));
  return SPObject();
}

// Motion sensors.

SPObject ApplicationJSExtension::setAccelerometerInterval(const Arguments& arguments, SPError&) {
  const SPNumber seconds = numberAt(arguments, 0);
  const input::SPAccelerometer& accelerometer = application()->getAccelerometer();
  // A value that is not a number and a device without the sensor are both passed over silently.
  // The getter is where a page learns that there is no accelerometer, because it sets an error.
  if (seconds && accelerometer) accelerometer->setUpdateIntervalInSeconds(seconds->floatValue());
  return SPObject();
}

SPObject ApplicationJSExtension::setGyroscopeInterval(const Arguments& arguments, SPError&) {
  const SPNumber seconds = numberAt(arguments, 0);
  const input::SPGyroscope& gyroscope = application()->getGyroscope();
  if (seconds && gyroscope) gyroscope->setUpdateIntervalInSeconds(seconds->floatValue());
  return SPObject();
}

SPObject ApplicationJSExtension::getAccelerometerInterval(const Arguments&, SPError& error) {
  const input::SPAccelerometer& accelerometer = application()->getAccelerometer();
  if (!accelerometer) {
    error = Error::New("There is no accelerometer.");
    return SPObject();
  }
  return Number::NewFloat32(accelerometer->getUpdateIntervalInSeconds());
}

SPObject ApplicationJSExtension::getGyroscopeInterval(const Arguments&, SPError& error) {
  const input::SPGyroscope& gyroscope = application()->getGyroscope();
  if (!gyroscope) {
    error = Error::New("There is no gyroscope.");
    return SPObject();
  }
  return Number::NewFloat32(gyroscope->getUpdateIntervalInSeconds());
}

// Screen captures.

std::string ApplicationJSExtension::pageOrigin() const {
  const SPJavaScriptService owner = runtime.lock();
  return owner ? PageFiles::originOfPage(owner->getURL()) : std::string();
}

// Checks the request and resolves its names before any image is taken, so a bad request fails
// without a capture. The result holds three names for one file: file.path beneath the storage,
// path as the absolute place to write to, and answer, which is what the page is told. Missing
// arguments give "capture.png" in TEMPORARY_STORAGE.
ApplicationJSExtension::CaptureRequest ApplicationJSExtension::parseCaptureArguments(const Arguments& arguments,
                                                                                     const std::string& origin) {
  CaptureRequest request;
  request.fileName = present(arguments, 0) ? textOf(arguments, 0) : std::string("capture.png");
  const std::string storageName = present(arguments, 1) ? textOf(arguments, 1) : std::string("TEMPORARY_STORAGE");
  if (const SPNumber kind = numberAt(arguments, 2)) request.kind = kind->int32Value();
  if (const SPNumber gallery = numberAt(arguments, 3)) request.saveToGallery = gallery->boolValue();
  // A plain name only: a page must neither climb out of the storage nor
  // reach into the folders that hold its other data.
  if (request.fileName.empty() || request.fileName.find('/') != std::string::npos ||
      request.fileName.find("..") != std::string::npos || request.fileName.find('\0') != std::string::npos) {
    throw IllegalArgumentException("The capture file name '" + request.fileName +
                                   "' is not a plain file name: it must not be empty, hold '/' or hold '..'.");
  }
  request.storageType = io::FileSystem::stringToStorageType(storageName);
  // An unknown storage name has already raised an exception in the line above. existsPath differs
  // here: it falls back to TEMPORARY_STORAGE for such a name.
  if (request.storageType == io::FileSystem::APP_STORAGE) throw IllegalStateException("APP_STORAGE is readonly.");
  request.file = PageFiles::writable(request.storageType, request.fileName, origin, "captureScreen");
  request.path = fileSystem()->getAbsolutePath(request.storageType, request.file.path);
  request.answer = PageFiles::answer(request.file, origin);
  request.remote = !origin.empty();
  return request;
}

// Writes the image for both the synchronous and the asynchronous capture. Failure to write is
// thrown to the caller, while the outcome of the gallery copy is reported separately through the
// two events, so a page can have its file and still receive a gallery error.
void ApplicationJSExtension::saveCapture(const SPImage& image, const CaptureRequest& request) {
  if (!image || image->getPixels() == nullptr) throw IllegalStateException("Invalid image");
  // The file may lie in a folder that does not exist yet, so its parent is created first. A parent
  // equal to the path itself means there is no folder to make.
  const std::string folder = io::AbstractFileSystem::getParentPath(request.file.path);
  if (folder != request.file.path) fileSystem()->createDirectory(request.storageType, folder);
  const std::weak_ptr<ApplicationJSExtension> self = getSPThis<ApplicationJSExtension>();
  const bool saved = image->saveToFile(
      request.path, true, request.saveToGallery,
      [self]() {
        if (auto extension = self.lock()) extension->notifyEvent("screenCaptureSaveToGallerySuccess", SPObject());
      },
      [self](const std::string& reason) {
        if (auto extension = self.lock()) {
          extension->notifyEvent("screenCaptureSaveToGalleryError", String::New(reason));
        }
      });
  // The message uses the name meant for the page and not request.path, since the text can reach a
  // remote page, which must not learn where the storage lies.
  if (!saved) throw IllegalStateException("The capture could not be written to '" + request.answer + "'.");
}

namespace {

// Kind 1 is the OpenGL ES frame alone, kind 2 the platform's views alone
// (web views and web dialogs where they stand, transparent elsewhere), every
// other kind the composite: the platform's views over the frame.
SPImage captureOfKind(int32_t kind) {
  switch (kind) {
    case 1:
      return util::ScreenCapturer::captureGLScreen();
    case 2:
      return util::ScreenCapturer::captureNativeScreen();
    default:
      return util::ScreenCapturer::captureScreen();
  }
}

// Must choose the same source for each kind as captureOfKind above, so that a page gets the same
// picture from both forms of captureScreen.
void captureOfKindAsync(int32_t kind, const util::ScreenCapturer::Callback& delivered) {
  switch (kind) {
    case 1:
      util::ScreenCapturer::captureGLScreenAsync(delivered);
      break;
    case 2:
      util::ScreenCapturer::captureNativeScreenAsync(delivered);
      break;
    default:
      util::ScreenCapturer::captureScreenAsync(delivered);
  }
}

}  // namespace

// The image is taken and written before the call returns, and the page gets the answer name
// whether it is local or remote. The asynchronous form gives a local page the absolute path
// instead.
SPObject ApplicationJSExtension::captureScreen(const Arguments& arguments, SPError&) {
  const CaptureRequest request = parseCaptureArguments(arguments, pageOrigin());
  saveCapture(captureOfKind(request.kind), request);
  return String::New(request.answer);
}

void ApplicationJSExtension::captureScreenAsync(const Arguments& arguments) {
  // Runs in the page's call, so a bad file name or storage raises an exception there and does not
  // reach the callback. Failures after the capture has started go to the callback as a null first
  // argument and an Error second.
  const CaptureRequest request = parseCaptureArguments(arguments, pageOrigin());
  // The callback is looked for in the last position, however many optional arguments precede it.
  // If the last argument is not a function there is no callback, and the capture is still taken
  // and saved.
  const SPFunction callback =
      arguments.empty() ? SPFunction() : std::dynamic_pointer_cast<Function>(arguments.back());
  const std::weak_ptr<ApplicationJSExtension> self = getSPThis<ApplicationJSExtension>();
  // The request and callback are copied into the lambda because the image may arrive after this
  // method has returned. The extension is captured weakly, and if it has gone by then nothing is
  // saved or called.
  const util::ScreenCapturer::Callback delivered = [self, request, callback](const SPImage& image) {
    std::shared_ptr<ApplicationJSExtension> extension = self.lock();
    if (!extension) return;
    try {
      extension->saveCapture(image, request);
    } catch (const std::exception& e) {
      invokeLater(callback, {SPObject(), Error::New(e.what())}, "capture");
      return;
    } catch (...) {
      invokeLater(callback, {SPObject(), Error::New("Unknown exception")}, "capture");
      return;
    }
    // A local page gets the file's path, a remote one its name.
    invokeLater(callback, {String::New(request.remote ? request.answer : request.path)}, "capture");
  };
  captureOfKindAsync(request.kind, delivered);
}

// Device information.

SPObject ApplicationJSExtension::getDeviceId(const Arguments&, SPError&) {
  return String::New(systemInfo()->getDeviceId());
}

SPObject ApplicationJSExtension::getDeviceInfo(const Arguments&, SPError&) {
  const framework::SPSystemInfo& info = systemInfo();
  // The keys are the names pages read, so renaming one breaks them. Some differ from the getter
  // behind them: "odin" carries getHardwareAddressId() and "openudid" carries getSharedDeviceId(),
  // while "id" is the same value that getDeviceId returns.
  SPDictionary result = Dictionary::New();
  result->setValue("os", String::New(info->getOperatingSystemName()));
  result->setValue("version", String::New(info->getOperatingSystemVersion()));
  result->setValue("dpi", Number::NewFloat64(info->getScreenDensity()));
  result->setValue("brand", String::New(info->getBrand()));
  result->setValue("model", String::New(info->getModel()));
  result->setValue("imei", String::New(info->getIMEI()));
  result->setValue("platformId", String::New(info->getPlatformId()));
  result->setValue("odin", String::New(info->getHardwareAddressId()));
  result->setValue("openudid", String::New(info->getSharedDeviceId()));
  result->setValue("id", String::New(info->getDeviceId()));
  result->setValue("manufacturer", String::New(info->getManufacturer()));
  result->setValue("gyroscope", Number::NewBoolean(info->isGyroscopeAvailable()));
  return result;
}

// Orientation.

SPObject ApplicationJSExtension::setPreferredOrientation(const Arguments& arguments, SPError& error) {
  if (arguments.empty()) {
    error = Error::New(
        "No argument 'preferredOrientation' has been specified while calling 'setPreferredOrientation'.");
    return SPObject();
  }
  framework::ApplicationDecisionMakerSetup* setup = decisionMakerSetup();
  if (setup == nullptr) {
    error = Error::New(
        "The main ApplicationDecisionMaker is not also an ApplicationDecisionMakerSetup so cannot "
        "setPreferredOrientation.");
    return SPObject();
  }
  const SPNumber value = numberAt(arguments, 0);
  if (!value) {
    error = Error::New("The 'preferredOrientation' argument is not a number while calling 'setPreferredOrientation'.");
    return SPObject();
  }
  const uint32_t mask = value->uint32Value();
  // At least one of the low four bits must be set: 3 passes, while 0 and 16 are refused. The test
  // does not clear higher bits, so 17 passes and is handed on as 17.
  if ((mask & 0xF) == 0) {
    error = Error::New("The specified orientation is not a correct value.");
    return SPObject();
  }
  setup->setPreferredOrientation(static_cast<int32_t>(mask));
  return SPObject();
}

SPObject ApplicationJSExtension::getPreferredOrientation(const Arguments&, SPError& error) {
  framework::ApplicationDecisionMakerSetup* setup = decisionMakerSetup();
  if (setup == nullptr) {
    error = Error::New(
        "The main ApplicationDecisionMaker is not also an ApplicationDecisionMakerSetup so cannot "
        "getPreferredOrientation.");
    return SPObject();
  }
  return Number::NewUInt32(static_cast<uint32_t>(setup->getPreferredOrientation()));
}

// Files.

SPObject ApplicationJSExtension::existsPath(const Arguments& arguments, SPError&) {
  // The three outcomes differ for the page: no argument at all gives null, a null path gives
  // false, and a given path yields null when nothing is found or a text naming the file when it
  // exists.
  if (arguments.empty()) return SPObject();
  if (!arguments[0]) return Number::NewBoolean(false);
  const std::string path = textOf(arguments, 0);
  const std::string storageName = present(arguments, 1) ? textOf(arguments, 1) : std::string("TEMPORARY_STORAGE");
  io::FileSystem::StorageType type = io::FileSystem::TEMPORARY_STORAGE;
  try {
    type = io::FileSystem::stringToStorageType(storageName);
  } catch (const IllegalArgumentException&) {
    VREK_LOG_INFO("Unknown storage type '%s'. Using default storage type TEMPORARY_STORAGE.", storageName.c_str());
  }
  // A path that climbs out of its storage is refused by the file system
  // (IllegalArgumentException) before anything is looked at.
  // A remote page looks only into its origin's folders and is told the
  // name beneath the storage, never where the storage is.
  const std::string origin = pageOrigin();
  PageFiles::File file;
  // For a remote page the check comes before the file system is asked. A path it may not read
  // gives the same null as a missing file, so the page cannot tell the two apart.
  if (!origin.empty() && !PageFiles::readable(type, path, origin, file)) return SPObject();
  const std::string looked = origin.empty() ? path : file.path;
  const io::SPFileSystem& files = fileSystem();
  if (!files->exists(type, looked)) return SPObject();
  if (!origin.empty()) return String::New(file.name);
  return String::New(files->getAbsolutePath(type, looked));
}

// WebGL.

SPObject ApplicationJSExtension::setWebGLEnabled(const Arguments& arguments, SPError&) {
  if (arguments.empty()) return SPObject();
  const SPNumber flag = numberAt(arguments, 0);
  for (const auto& service : javaScriptServices()) {
    // The setting reaches the runtimes found in the application context, not just the one of the
    // calling page. An argument that is not a number sets each runtime to the value it already
    // has.
    service->setWebGLEnabled(flag ? flag->boolValue() : service->isWebGLEnabled());
  }
  return SPObject();
}

SPObject ApplicationJSExtension::isWebGLEnabled(const Arguments&, SPError&) {
  bool enabled = false;
  // True as soon as one runtime has WebGL enabled, so the answer need not describe the calling
  // page's own runtime.
  for (const auto& service : javaScriptServices()) enabled = enabled || service->isWebGLEnabled();
  return Number::NewBoolean(enabled);
}

// Web dialogs.

void ApplicationJSExtension::resolvePath(const std::string& url, io::FileSystem::StorageType& storageType,
                                         std::string& path) {
  // Nothing here knows the page's own folder: only web addresses are taken.
  const std::string scheme = schemeOf(url);
  if ((scheme != "http" && scheme != "https") || !net::isValidURL(url)) {
    throw IllegalArgumentException("The page '" + url + "' cannot be opened here: only an http or https address can");
  }
  // An address belongs to no storage, yet show() takes a storage type with each path; the address
  // itself travels unchanged as the path.
  storageType = io::FileSystem::EXTERNAL_STORAGE;
  path = url;
}

SPObject ApplicationJSExtension::createWebDialog(const Arguments&, SPError& error) {
  // Stopping here keeps the increment below from overflowing, which is undefined for a signed
  // integer. The largest int32 value itself is therefore never given as an id.
  if (nextWebDialogId == std::numeric_limits<int32_t>::max()) {
    error = Error::New("No more web dialogs can be made: every id has been given.");
    return SPObject();
  }
  const int32_t id = nextWebDialogId;
  SPWebDialogHandler dialog = std::make_shared<WebDialogHandler>(id, getSPThis<ApplicationJSExtension>());
  if (!dialog->init(pageWebViewHost())) {
    error = Error::New("There is no web view on this platform.");
    return SPObject();
  }
  // The dialog is stored and the id used up only after init has succeeded. A failed attempt leaves
  // no entry, and the next one tries the same id; ids once given are not used again, so a page's
  // old id cannot reach a newer dialog.
  webDialogs[id] = dialog;
  ++nextWebDialogId;
  return Number::NewInt32(id);
}

gui::SPWebViewHost ApplicationJSExtension::pageWebViewHost() const {
  const SPJavaScriptService owner = runtime.lock();
  return owner ? owner->getWebViewHost() : gui::SPWebViewHost();
}

// The entry goes only if it still holds this very handler, so a late or repeated call for an id
// that is missing or holds another handler changes nothing.
void ApplicationJSExtension::forgetWebDialog(int32_t id, const WebDialogHandler* dialog) {
  auto entry = webDialogs.find(id);
  if (entry != webDialogs.end() && entry->second.get() == dialog) webDialogs.erase(entry);
}

// Turns the page's id into its handler for the show, close and eval calls. An id that was never
// given, or whose dialog has been forgotten, raises IllegalArgumentException. The returned pointer
// shares ownership, so the handler outlives its map entry for the length of the call.
SPWebDialogHandler ApplicationJSExtension::getWebDialog(const Arguments& arguments) {
  const int32_t id = getCheckedValue<Number>(arguments, "WebDialogID", 0)->int32Value();
  auto entry = webDialogs.find(id);
  if (entry == webDialogs.end()) throw IllegalArgumentException("Invalid WebDialogID");
  return entry->second;
}

void ApplicationJSExtension::showWebDialog(const Arguments& arguments) {
  const SPWebDialogHandler dialog = getWebDialog(arguments);
  const std::string url = getCheckedValue<String>(arguments, "url", 1)->toString();
  io::FileSystem::StorageType storageType = io::FileSystem::APP_STORAGE;
  std::string path = url;
  resolvePath(url, storageType, path);
  // A remote page's dialog shows web addresses only: no local page, and no
  // path taken as a file of a storage.
  if (!pageOrigin().empty()) {
    const std::string scheme = schemeOf(path);
    if ((scheme != "http" && scheme != "https") || !net::isValidURL(path)) {
      throw IllegalArgumentException("A remote page cannot open local pages: '" + url + "'");
    }
  }
  // A later showWebDialog replaces the callback, or drops it.
  dialog->setCloseCallback(std::dynamic_pointer_cast<Function>(arguments.back()));
  dialog->show(storageType, path);
}

void ApplicationJSExtension::closeWebDialog(const Arguments& arguments) { getWebDialog(arguments)->close(); }

namespace {

// Decodes in a single pass and leaves malformed sequences as they are: "%41%zz%4" becomes
// "A%zz%4", and "%2525" becomes "%25", which is not decoded again.
std::string percentDecoded(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      result += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

// Whether path is, once links are followed, beneath root (or root itself).
bool isBeneath(const std::filesystem::path& path, const std::string& root) {
  std::error_code error;
  // The root has its links resolved just as the caller did for the path; otherwise a storage
  // reached through a link would not match its own files. An error or an empty root counts as not
  // beneath.
  const std::filesystem::path top = std::filesystem::weakly_canonical(root, error);
  if (error || top.empty()) return false;
  // Whole path components are compared, not characters, so "/data/app2" does not count as beneath
  // "/data/app". A path that ends before the root does is refused as well.
  auto step = path.begin();
  for (auto part = top.begin(); part != top.end(); ++part, ++step) {
    if (step == path.end() || *step != *part) return false;
  }
  return true;
}

}  // namespace

// Decides whether this page may run scripts in a dialog showing url. A remote page needs the same
// origin. A local page needs a file address whose real location lies in one of the four storages,
// so web addresses are refused to it.
bool ApplicationJSExtension::mayScriptDialogPage(const std::string& url) const {
  const std::string origin = pageOrigin();
  if (!origin.empty()) return PageFiles::originOfPage(url) == origin;
  std::string lower = url.substr(0, 7);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower != "file://") return false;
  std::string path = url.substr(7);
  path = path.substr(0, path.find_first_of("?#"));
  // "file://localhost/..." names the local host.
  if (path.rfind("localhost/", 0) == 0) path = path.substr(9);
  path = percentDecoded(path);
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  const io::SPFileSystem& files = fileSystem();
  for (io::FileSystem::StorageType type : {io::FileSystem::APP_STORAGE, io::FileSystem::TEMPORARY_STORAGE,
                                           io::FileSystem::DOCUMENTS_STORAGE, io::FileSystem::EXTERNAL_STORAGE}) {
    if (isBeneath(real, files->getStoragePath(type))) return true;
  }
  return false;
}

void ApplicationJSExtension::evalWebDialog(const Arguments& arguments) {
  const SPWebDialogHandler dialog = getWebDialog(arguments);
  const std::string script = getCheckedValue<String>(arguments, "jsCode", 1)->toString();
  // A dialog that shows nothing yet keeps the script until its page has
  // loaded, and the page is checked then.
  const std::string shown = dialog->getShownURL();
  // The check uses the address the dialog shows now, not the one the page asked for in
  // showWebDialog, because the dialog may have moved to another page since.
  if (!shown.empty() && !mayScriptDialogPage(shown)) {
    const std::string site = gui::AbstractWebView::originOf(shown);
    throw IllegalArgumentException("evalWebDialog: the dialog shows a page of another site (" +
                                   (site.empty() ? std::string("not a web address") : site) +
                                   "); a page runs scripts only in dialogs of its own origin");
  }
  dialog->eval(script);
}

// The soft keyboard.

void ApplicationJSExtension::showKeyboard(const Arguments& arguments) {
  const SPDictionary params = getCheckedValue<Dictionary>(arguments, "params", 0);
  const SPString type = params->getCheckedValue<String>("type", false);
  // A missing "type" means "text", whereas a type that is given but not known ends as
  // KEYBOARD_DEFAULT.
  const input::KeyBoardType keyboard = keyboardTypeFromString(type ? type->toString() : std::string("text"));
  SPFunction callbacks[4];
  // The functions after params have fixed places: text inserted, delete, return key, keyboard
  // gone. With params and two functions, slots 0 and 1 are filled and the other two stay null. A
  // null or another value leaves its slot empty without moving the later ones.
  for (size_t i = 0; i < 4; ++i) {
    if (i + 1 < arguments.size()) callbacks[i] = std::dynamic_pointer_cast<Function>(arguments[i + 1]);
  }
  auto delegate = std::make_shared<input::Input::KeyBoardDelegate>();
  if (SPFunction inserted = callbacks[0]) {
    // The lambda holds the page function itself and not the extension, so key input does not
    // depend on the extension's lifetime. The call is queued through invokeLater, and the page
    // does not run inside the keyboard's own callback.
    delegate->textInserted = [inserted](const std::string& text) {
      invokeLater(inserted, {String::New(text)}, "keyboard text");
    };
  }
  if (SPFunction deleted = callbacks[1]) delegate->backwardDeleted = [deleted]() { invokeLater(deleted, {}, "delete"); };
  if (SPFunction returned = callbacks[2]) {
    delegate->returnPressed = [returned]() { invokeLater(returned, {}, "return key"); };
  }
  if (SPFunction gone = callbacks[3]) delegate->dismissed = [gone]() { invokeLater(gone, {}, "keyboard gone"); };
  inputService()->showKeyboard(keyboard, delegate);
}

// Application and audio notifications.

void ApplicationJSExtension::applicationSuspending(const framework::ApplicationEvent&) {
  notifyEvent("onsuspending", SPObject());
}

void ApplicationJSExtension::applicationSuspended(const framework::ApplicationEvent&) {
  notifyEvent("onsuspended", SPObject());
}

void ApplicationJSExtension::applicationActivated(const framework::ApplicationEvent&) {
  notifyEvent("onactivated", SPObject());
}

void ApplicationJSExtension::applicationEvent(const framework::ApplicationEvent& event) {
  // The suspending, suspended and activated notices have methods of their own. Of the events
  // arriving here just the memory warning is passed on, and others are ignored.
  if (event.type == framework::MEMORY_WARNING) notifyEvent("onmemorywarning", SPObject());
}

void ApplicationJSExtension::headphonesUnplugged(const audio::SPAudioSystem&) {
  notifyEvent("onheadphonesunplugged", SPObject());
}

void ApplicationJSExtension::headphonesPluggedIn(const audio::SPAudioSystem&) {
  notifyEvent("onheadphonespluggedin", SPObject());
}

}  // namespace js
}  // namespace tarvo
