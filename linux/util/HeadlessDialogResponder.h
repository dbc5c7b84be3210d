// The message boxes and text dialogs of the Linux platform without a window.
//
// Nobody can answer a dialog headless, so the host configures once how
// every dialog is answered (setAnswer; cancel unless it says otherwise) and
// the responder gives that answer to each box. Every box is logged at info
// level with its title, message and buttons, and the answer given. show
// answers on a later turn of the scheduler's main loop, never inside the
// call; showAndWait answers at once.
//
// Progress dialogs are logged when shown, changed, cancelled and hidden. A
// cancellable one is cancelled on a later turn after its show when the
// answer says so (cancelProgress); otherwise it stays until hidden.
//
// What is logged is also recorded, a line per entry, for tests to read.
//
// The application makes one responder and installs it as the platform's
// message-box and progress-dialog maker while it lives. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/util/MessageBox.h"
#include "tarvo/util/Scheduler.h"
#include "tarvo/util/TextDialog.h"

namespace tarvo {
namespace util {

class HeadlessDialogResponder : public std::enable_shared_from_this<HeadlessDialogResponder> {
 public:
  struct Answer {
    // True: the cancel button. False: the button of buttonIndex (1 for the
    // first of the other buttons); an index the box does not have counts as
    // cancel.
    bool cancel = true;
    int32_t buttonIndex = 1;
    // The text a box with a text field answers; without one the field's
    // default text stays.
    bool hasText = false;
    std::string text;
    // Whether cancellable progress dialogs are cancelled.
    bool cancelProgress = false;
  };

  explicit HeadlessDialogResponder(const SPScheduler& scheduler);

  void setAnswer(const Answer& value) { answer = value; }
  const Answer& getAnswer() const { return answer; }

  // A box answered by this responder.
  SPMessageBox makeMessageBox(const std::string& title, const std::string& message, const std::string& cancelButton,
                              const std::vector<std::string>& otherButtons);
  // A text dialog answered by this responder: accepted, with the answer's
  // text (or the dialog's own text when the answer has none), unless the
  // answer is cancel. Each show is logged and answered once, on a later
  // turn of the scheduler's main loop; the text of a secure dialog is not
  // logged.
  SPTextDialog makeTextDialog();
  // A progress dialog shown by this responder.
  SPProgressDialog makeProgressDialog();
  // The reply to a box with that many other buttons, logged.
  MessageBox::Reply reply(const MessageBox& box, bool withTextField, const std::string& defaultText);

  // Logs a line at info level and records it.
  void report(const std::string& line);
  // What was logged, oldest first.
  const std::vector<std::string>& getRecord() const { return record; }
  void clearRecord() { record.clear(); }

  const SPScheduler& getScheduler() const { return scheduler; }

 private:
  SPScheduler scheduler;
  Answer answer;
  std::vector<std::string> record;
};

typedef std::shared_ptr<HeadlessDialogResponder> SPHeadlessDialogResponder;

}  // namespace util
}  // namespace tarvo
