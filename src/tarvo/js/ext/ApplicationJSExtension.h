// The application extension, published to every page as `ext.VREK_APP`: the
// page's way to the platform's dialogs, the desktop (opening an address,
// sharing a text, the idle lock), the input service (touch layers, the soft
// keyboard), the motion sensors' intervals, the profiler, screen captures,
// device information, the preferred orientation, web dialogs (pages shown
// over the game, WebDialogHandler), a file test and the WebGL switch. It
// also turns application, text-dialog, message-box and headphone
// notifications into events of the page.
//
// Calls go through one explicit table of function names (makeCall, and the
// asynchronous names of makeCallAsync); any other name is refused with
// "Unknown functionName", nothing is ever called by an arbitrary name. An
// argument that is null counts as absent. Failures the page can expect are
// stored in the call's error; argument checks and refused storages throw.
//
// Opening an address: only the schemes of the settings (http, https and
// mailto unless the framework configuration says otherwise) are opened, and
// only after the application's decision makers were asked (question 4, open
// URL, with the address as "urlString"): a decided answer must be a Boolean
// and false refuses; no decided answer lets the address open.
//
// Web dialogs: createWebDialog gives the id of a new dialog (0, 1, ...; an
// id is never given twice); showWebDialog (id, url, close callback) loads
// the url resolved as the runtime flavour's resolvePath says and shows the
// dialog, evalWebDialog (id, script) runs a script in its page (once it has
// loaded) and closeWebDialog (id) closes it. A dialog that closed (from
// either side, or because its page failed to load) is forgotten: its id is
// then refused with "Invalid WebDialogID". A page scripts only a dialog
// that shows a page of its own origin (a local game: a local page of its
// storages): evalWebDialog refuses any other with an error, and scripts
// waiting for a page that turns out to be another site's are dropped. A
// remote page's dialog opens web addresses only. When the page's context ends
// (finalize) its open dialogs close without calling back. A program without
// a platform web view refuses createWebDialog with an error.
//
// Captures are written as a plain file name into a writable storage: a name
// holding '/' or ".." is refused, and so is every file the pages' write gate
// refuses (PageFiles). A remote page is told storage-relative names (of
// captures and existsPath), never paths of the machine.
//
// Lives on the main thread, where the runtime calls its extensions and the
// platform's answers (dialogs, gallery saves, asynchronous captures,
// keyboard input) arrive. Nothing is locked.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarvo/Image.h"
#include "tarvo/Number.h"
#include "tarvo/audio/AudioSystemListener.h"
#include "tarvo/framework/ApplicationListener.h"
#include "tarvo/input/Input.h"
#include "tarvo/io/FileSystem.h"
#include "tarvo/js/ext/AbstractJavaScriptExtension.h"
#include "tarvo/js/ext/WebDialogHandler.h"
#include "tarvo/js/page/PageFiles.h"
#include "tarvo/util/MessageBox.h"
#include "tarvo/util/TextDialog.h"

namespace tarvo {
namespace js {

class ApplicationJSExtension : public AbstractJavaScriptExtension,
                               public util::TextDialogListener,
                               public framework::ApplicationListener,
                               public audio::AudioSystemListener {
 public:
  struct Settings {
    // The schemes (lower case) openURL opens.
    std::vector<std::string> openURLSchemes{"http", "https", "mailto"};
  };

  // The arguments of both forms of captureScreen, read and checked.
  struct CaptureRequest {
    std::string fileName;
    io::FileSystem::StorageType storageType = io::FileSystem::TEMPORARY_STORAGE;
    int32_t kind = 0;
    bool saveToGallery = false;
    // The file through the pages' write gate (PageFiles).
    PageFiles::File file;
    // The absolute path of the file.
    std::string path;
    // What the page is told of the file (PageFiles::answer).
    std::string answer;
    // Whether a remote page asked.
    bool remote = false;
  };

  ApplicationJSExtension();
  explicit ApplicationJSExtension(const Settings& settings);
  ~ApplicationJSExtension() override;

  std::string getName() override { return "VREK_APP"; }

  // Joins the application's and the audio system's listeners once; finalize
  // leaves them.
  void initialize(const SPJavaScriptService& service) override;
  void finalize(const SPJavaScriptService& service) override;

  SPObject makeCall(const std::string& functionName, const std::vector<SPObject>& arguments,
                    SPError& error) override;
  // captureScreen, showWebDialog, closeWebDialog, evalWebDialog,
  // showKeyboard and dismissKeyboard here; every other name goes to the
  // generic deferred makeCall.
  void makeCallAsync(const std::string& functionName, const std::vector<SPObject>& arguments,
                     SPError& error) override;

  // TextDialogListener
  void onTextDialogFinished(const util::SPTextDialog& dialog) override;
  void onTextDialogCancelled(const util::SPTextDialog& dialog) override;

  // ApplicationListener: suspending, suspended, activated and the memory
  // warning (17) become page events; the others do nothing.
  void applicationLaunched(const framework::ApplicationEvent&) override {}
  void applicationFinished(const framework::ApplicationEvent&) override {}
  void applicationSuspending(const framework::ApplicationEvent& event) override;
  void applicationSuspended(const framework::ApplicationEvent& event) override;
  void applicationResuming(const framework::ApplicationEvent&) override {}
  void applicationActivated(const framework::ApplicationEvent& event) override;
  void applicationTick(const framework::ApplicationEvent&) override {}
  void applicationEvent(const framework::ApplicationEvent& event) override;

  // AudioSystemListener
  void headphonesUnplugged(const audio::SPAudioSystem& audioSystem) override;
  void headphonesPluggedIn(const audio::SPAudioSystem& audioSystem) override;

  // "text" 1, "num" 4, "phone" 5, "email" 7, "url" 3; any other name 0.
  static input::KeyBoardType keyboardTypeFromString(const std::string& name);
  // The capture's arguments: file name (default "capture.png"), storage
  // name (default "TEMPORARY_STORAGE"), kind (a Number, default 0), save to
  // the gallery (a Number or Boolean, default false), for a page of origin
  // (empty: a local page). IllegalArgumentException for a name that is not
  // a plain file name, for an unknown storage and for a file the page may
  // not write (PageFiles::writable); IllegalStateException "APP_STORAGE is
  // readonly.".
  static CaptureRequest parseCaptureArguments(const std::vector<SPObject>& arguments, const std::string& origin);
  // The text dialogs shown and not answered yet.
  size_t getOpenTextDialogCount() const { return textDialogs.size(); }

  // Where showWebDialog loads url from: the storage and the path beneath
  // its root (EXTERNAL_STORAGE and the address for a URL). Each runtime's
  // flavour resolves against its own page; this one takes http and https
  // addresses as they are and refuses anything else with
  // IllegalArgumentException.
  virtual void resolvePath(const std::string& url, io::FileSystem::StorageType& storageType, std::string& path);
  // Whether the calling page may run scripts in a dialog showing url: a
  // remote page in pages of its own origin only; a local page in local
  // pages (file URLs) beneath the application's storages, the internal
  // one excepted.
  bool mayScriptDialogPage(const std::string& url) const;
  // The open web dialogs by id.
  const std::map<int32_t, SPWebDialogHandler>& getWebDialogs() const { return webDialogs; }
  // Takes the dialog out of the open ones; called by the dialog as it
  // closes (nothing when id names another dialog).
  void forgetWebDialog(int32_t id, const WebDialogHandler* dialog);
  const Settings& getSettings() const { return settings; }

 protected:
  // Whether argument index is given and not null: null counts as absent.
  static bool present(const std::vector<SPObject>& arguments, size_t index);
  // Argument index as a Number; null when it is absent or not a Number.
  static SPNumber numberAt(const std::vector<SPObject>& arguments, size_t index);
  // The web-view host of the page's runtime (where the web views made for
  // the page show); null before the extension is initialised.
  gui::SPWebViewHost pageWebViewHost() const;
  // The origin of the calling page ("scheme://host:port"; empty for a
  // local page), which decides where its files are and what it is told of
  // them.
  virtual std::string pageOrigin() const;

 private:
  typedef SPObject (ApplicationJSExtension::*Handler)(const std::vector<SPObject>& arguments, SPError& error);
  struct Entry {
    const char* name;
    // -1: any number of arguments; otherwise exactly this many.
    int32_t arity;
    Handler handler;
  };
  static const Entry TABLE[];

  SPObject showTextDialog(const std::vector<SPObject>& arguments, SPError& error);
  SPObject openURL(const std::vector<SPObject>& arguments, SPError& error);
  SPObject forceToFinish(const std::vector<SPObject>& arguments, SPError& error);
  SPObject showMessageBox(const std::vector<SPObject>& arguments, SPError& error);
  SPObject enableTouchLayer(const std::vector<SPObject>& arguments, SPError& error);
  SPObject disableTouchLayer(const std::vector<SPObject>& arguments, SPError& error);
  SPObject getTouchLayerNames(const std::vector<SPObject>& arguments, SPError& error);
  SPObject profileBegin(const std::vector<SPObject>& arguments, SPError& error);
  SPObject profileEnd(const std::vector<SPObject>& arguments, SPError& error);
  SPObject setAccelerometerInterval(const std::vector<SPObject>& arguments, SPError& error);
  SPObject setGyroscopeInterval(const std::vector<SPObject>& arguments, SPError& error);
  SPObject getAccelerometerInterval(const std::vector<SPObject>& arguments, SPError& error);
  SPObject getGyroscopeInterval(const std::vector<SPObject>& arguments, SPError& error);
  SPObject captureScreen(const std::vector<SPObject>& arguments, SPError& error);
  SPObject getDeviceId(const std::vector<SPObject>& arguments, SPError& error);
  SPObject getDeviceInfo(const std::vector<SPObject>& arguments, SPError& error);
  SPObject setAutoLockEnabled(const std::vector<SPObject>& arguments, SPError& error);
  SPObject setPreferredOrientation(const std::vector<SPObject>& arguments, SPError& error);
  SPObject getPreferredOrientation(const std::vector<SPObject>& arguments, SPError& error);
  SPObject existsPath(const std::vector<SPObject>& arguments, SPError& error);
  SPObject share(const std::vector<SPObject>& arguments, SPError& error);
  SPObject setWebGLEnabled(const std::vector<SPObject>& arguments, SPError& error);
  SPObject isWebGLEnabled(const std::vector<SPObject>& arguments, SPError& error);
  SPObject createWebDialog(const std::vector<SPObject>& arguments, SPError& error);

  void captureScreenAsync(const std::vector<SPObject>& arguments);
  void showKeyboard(const std::vector<SPObject>& arguments);
  // The open dialog that argument 0 ("WebDialogID") names;
  // IllegalArgumentException "Invalid WebDialogID" when none.
  SPWebDialogHandler getWebDialog(const std::vector<SPObject>& arguments);
  void showWebDialog(const std::vector<SPObject>& arguments);
  void closeWebDialog(const std::vector<SPObject>& arguments);
  void evalWebDialog(const std::vector<SPObject>& arguments);
  // Writes the image as the request says; throws on failure. The gallery's
  // answer arrives later as an event.
  void saveCapture(const SPImage& image, const CaptureRequest& request);

  Settings settings;
  bool initialized = false;
  // The runtime that initialised the extension: its web-view host is where
  // the page's web dialogs show.
  std::weak_ptr<JavaScriptService> runtime;
  std::map<const void*, util::SPTextDialog> textDialogs;
  util::SPMessageBox messageBox;
  std::map<int32_t, SPWebDialogHandler> webDialogs;
  int32_t nextWebDialogId = 0;
};

typedef std::shared_ptr<ApplicationJSExtension> SPApplicationJSExtension;

}  // namespace js
}  // namespace tarvo
