// The platform's message box: a titled message with a cancel button and
// further buttons, answered by the user.
//
// What a port owes: a maker handed to setMaker when the platform layer
// starts (and taken back, with an empty maker, when it ends), whose boxes
// implement show and showAndWait. Buttons are numbered: the cancel button is
// 0 and the other buttons follow from 1 in the order given. Main thread
// only.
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

}  // namespace util
}  // namespace tarvo
