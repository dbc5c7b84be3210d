// The platform's dialogs: the message box, a titled message with a cancel
// button and further buttons, answered by the user; and the progress dialog,
// a status message over a progress bar or an activity indicator that the
// user may cancel.
//
// What a port owes: makers handed to MessageBox::setMaker and
// ProgressDialog::setMaker when the platform layer starts (and taken back,
// with empty makers, when it ends); its message boxes implement show and
// showAndWait, its progress dialogs the three on... hooks and report the
// user's cancel through userCancelled. Buttons are numbered: the cancel
// button is 0 and the other buttons follow from 1 in the order given. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {
namespace util {

class MessageBox;
typedef std::shared_ptr<MessageBox> SPMessageBox;

class MessageBox {
 public:
  // (button index, cancelled): cancelled is true for the cancel button and
  // for a cancel by the system.
  typedef std::function<void(int32_t buttonIndex, bool cancelled)> Callback;
  typedef std::function<SPMessageBox(const std::string& title, const std::string& message,
                                     const std::string& cancelButton, const std::vector<std::string>& otherButtons)>
      Maker;

  // What the user answered to showAndWait.
  struct Reply {
    int32_t buttonIndex = 0;
    bool cancelled = true;
    // The text field's content; empty without a text field or when
    // cancelled.
    std::string text;
  };

  virtual ~MessageBox() {}

  // A box of the platform; null when the platform offers none.
  static SPMessageBox New(const std::string& title, const std::string& message, const std::string& cancelButton,
                          const std::vector<std::string>& otherButtons);
  static void setMaker(const Maker& maker);

  // Shows the box and returns at once; callback (may be empty) runs once,
  // on a later turn of the main thread, when the box is answered.
  virtual void show(const Callback& callback) = 0;
  // Shows the box and returns its answer. With withTextField the box holds
  // a text field that starts with defaultText.
  virtual Reply showAndWait(bool withTextField, const std::string& defaultText) = 0;
  // Takes away what this box shows on screen without calling the callbacks
  // of those shows; nothing when none is up.
  virtual void dismiss() = 0;

  const std::string& getTitle() const { return title; }
  const std::string& getMessage() const { return message; }
  const std::string& getCancelButton() const { return cancelButton; }
  const std::vector<std::string>& getOtherButtons() const { return otherButtons; }

 protected:
  MessageBox(const std::string& title, const std::string& message, const std::string& cancelButton,
             const std::vector<std::string>& otherButtons)
      : title(title), message(message), cancelButton(cancelButton), otherButtons(otherButtons) {}

 private:
  const std::string title;
  const std::string message;
  const std::string cancelButton;
  const std::vector<std::string> otherButtons;
};

class ProgressDialog;
typedef std::shared_ptr<ProgressDialog> SPProgressDialog;

// The dialog shows the status message over a progress bar filled to
// value / maximum (empty while maximum is 0, full from value >= maximum), or
// over an activity indicator while indeterminate. A cancellable dialog has a
// "Cancel" button; the user's cancel hides the dialog and then calls the
// cancel callback, at most once per show. hide, or the end of the dialog
// object, takes the dialog away without calling it. The values may change
// while the dialog is shown; it follows them.
class ProgressDialog {
 public:
  typedef std::function<void()> CancelCallback;
  typedef std::function<SPProgressDialog()> Maker;

  virtual ~ProgressDialog() {}

  // A dialog of the platform, hidden, determinate, at 0 of 0, not
  // cancellable; null when the platform offers none.
  static SPProgressDialog New();
  static void setMaker(const Maker& maker);

  void setStatusMessage(const std::string& text);
  void setIndeterminate(bool indeterminate);
  void setProgress(uint32_t value, uint32_t maximum);
  // Whether the next show offers a cancel button.
  void setCancellable(bool value) { cancellable = value; }
  void setCancelCallback(const CancelCallback& callback) { cancelCallback = callback; }

  // Nothing when shown already.
  void show();
  // Nothing when hidden.
  void hide();

  const std::string& getStatusMessage() const { return statusMessage; }
  bool isIndeterminate() const { return indeterminate; }
  uint32_t getValue() const { return value; }
  uint32_t getMaximum() const { return maximum; }
  // The bar's filled part, 0 to 1.
  double getFraction() const;
  bool isCancellable() const { return cancellable; }
  bool isShown() const { return shown; }

 protected:
  ProgressDialog() {}

  // The platform's part: put the dialog on screen with the current values,
  // take it away, and follow a change of the values while it is shown.
  virtual void onShow() = 0;
  virtual void onHide() = 0;
  virtual void onChanged() = 0;

  // The platform reports the user's cancel (the cancel button, or closing a
  // cancellable dialog). Nothing unless shown and cancellable.
  void userCancelled();

 private:
  std::string statusMessage;
  bool indeterminate = false;
  uint32_t value = 0;
  uint32_t maximum = 0;
  bool cancellable = false;
  bool shown = false;
  CancelCallback cancelCallback;
};

}  // namespace util
}  // namespace tarvo
