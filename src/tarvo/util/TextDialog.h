// The platform's text dialog: a titled message over a one-line text field,
// with a cancel and an accept button, that asks the user for one text.
//
// What a port owes: a maker handed to TextDialog::setMaker when the platform
// layer starts (and taken back, with an empty maker, when it ends); its
// dialogs implement show and dismiss. The setters only store their values;
// show puts a dialog with the current values on screen. When the user
// accepts, the port stores the field's text (setText) and then calls
// notifyTextDialogFinished; when the user or the system cancels, it calls
// notifyTextDialogCancelled. Each show is answered at most once, on a later
// turn of the main thread, never inside show. show while the dialog is on
// screen does nothing; dismiss takes it away without telling the listeners.
//
// Keyboard types 0 to 9 are those of input::KeyBoardType (a larger value
// becomes 0); return key types 0 to 10 (9 is "done", and a larger value
// becomes 9). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {
namespace util {

class TextDialog;
typedef std::shared_ptr<TextDialog> SPTextDialog;

// Hears how a text dialog was answered.
class TextDialogListener {
 public:
  virtual ~TextDialogListener() {}
  // Accepted: getText gives the text the user entered.
  virtual void onTextDialogFinished(const SPTextDialog& dialog) = 0;
  virtual void onTextDialogCancelled(const SPTextDialog& dialog) = 0;
};

typedef std::shared_ptr<TextDialogListener> SPTextDialogListener;

class TextDialog : public std::enable_shared_from_this<TextDialog> {
 public:
  typedef std::function<SPTextDialog()> Maker;

  static constexpr int32_t RETURN_KEY_DONE = 9;

  virtual ~TextDialog() {}

  // A hidden dialog of the platform with empty texts, not secure, the
  // default keyboard and the done key; null when the platform offers none.
  static SPTextDialog New();
  static void setMaker(const Maker& maker);

  virtual void show() = 0;
  virtual void dismiss() = 0;

  void setText(const std::string& value) { text = value; }
  const std::string& getText() const { return text; }
  void setTitle(const std::string& value) { title = value; }
  const std::string& getTitle() const { return title; }
  void setMessage(const std::string& value) { message = value; }
  const std::string& getMessage() const { return message; }
  void setAcceptButtonText(const std::string& value) { acceptButtonText = value; }
  const std::string& getAcceptButtonText() const { return acceptButtonText; }
  void setCancelButtonText(const std::string& value) { cancelButtonText = value; }
  const std::string& getCancelButtonText() const { return cancelButtonText; }
  // A secure field hides what is typed.
  void setSecure(bool value) { secure = value; }
  bool isSecure() const { return secure; }
  void setKeyboardType(int32_t value) { keyboardType = value >= 0 && value <= 9 ? value : 0; }
  int32_t getKeyboardType() const { return keyboardType; }
  void setReturnKeyType(int32_t value) { returnKeyType = value >= 0 && value <= 10 ? value : RETURN_KEY_DONE; }
  int32_t getReturnKeyType() const { return returnKeyType; }

  // A listener is kept once; removing an absent one does nothing.
  void addTextDialogListener(const SPTextDialogListener& listener);
  void removeTextDialogListener(const SPTextDialogListener& listener);

 protected:
  TextDialog() {}

  // Each tells every listener of a copy of the list, in order of addition.
  void notifyTextDialogFinished();
  void notifyTextDialogCancelled();

 private:
  std::string text;
  std::string title;
  std::string message;
  std::string acceptButtonText;
  std::string cancelButtonText;
  bool secure = false;
  int32_t keyboardType = 0;
  int32_t returnKeyType = RETURN_KEY_DONE;
  std::vector<SPTextDialogListener> listeners;
};

}  // namespace util
}  // namespace tarvo
