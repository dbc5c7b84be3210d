/*
 * Dialog objects here answer themselves instead of waiting for a user. Each holds a weak pointer
 * to the responder that made it, reads the configured answer through it and reports its log lines
 * to it. The message box and the text dialog settle their answer inside show and deliver it in a
 * scheduled call with delay 0, which first checks by show number that its show is still pending.
 * The factories pass weak_from_this, so the responder must be owned by a shared_ptr for its
 * dialogs to find it; a show made after it is gone schedules nothing.
 */
#include "linux/util/HeadlessDialogResponder.h"

#include <set>

#include "tarvo/Log.h"

namespace tarvo {
namespace util {

namespace {

class HeadlessMessageBox : public MessageBox, public std::enable_shared_from_this<HeadlessMessageBox> {
 public:
  HeadlessMessageBox(const std::weak_ptr<HeadlessDialogResponder>& responder, const std::string& title,
                     const std::string& message, const std::string& cancelButton,
                     const std::vector<std::string>& otherButtons)
      : MessageBox(title, message, cancelButton, otherButtons), responder(responder) {}

  void show(const Callback& callback) override {
    SPHeadlessDialogResponder owner = responder.lock();
    if (!owner) return;
    // The answer is fixed and logged here, so a setAnswer between this show and the scheduled call
    // does not change it. Without a scheduler the show is still logged, but the callback is not
    // called.
    const Reply answer = owner->reply(*this, false, std::string());
    if (!owner->getScheduler()) return;
    // Two shows in a row get numbers 1 and 2, each with its own callback and answer, and a dismiss
    // before the scheduler's turn takes both away.
    const uint64_t show = ++shows;
    pendingShows.insert(show);
    // Each show is answered once, unless a dismiss takes it away first. The
    // box lives until it is answered, as a box on screen does, whoever else
    // holds it.
    const std::shared_ptr<HeadlessMessageBox> box = shared_from_this();
    owner->getScheduler()->scheduleFunctionCallAfterDelay(
        [box, show, callback, answer]() {
          // The erase is both test and claim: it gives 0 once dismiss has emptied the set.
          if (box->pendingShows.erase(show) == 0) return;
          if (callback) callback(answer.buttonIndex, answer.cancelled);
        },
        0);
  }

  void dismiss() override {
    if (pendingShows.empty()) return;
    pendingShows.clear();
    if (SPHeadlessDialogResponder owner = responder.lock()) {
      owner->report("Dialog \"" + getTitle() + "\" dismissed");
    }
  }

  // Answers inside the call, without the scheduler and without entering pendingShows, so dismiss
  // has no effect on it.
  Reply showAndWait(bool withTextField, const std::string& defaultText) override {
    SPHeadlessDialogResponder owner = responder.lock();
    if (!owner) return Reply();
    return owner->reply(*this, withTextField, defaultText);
  }

 private:
  std::weak_ptr<HeadlessDialogResponder> responder;
  uint64_t shows = 0;
  std::set<uint64_t> pendingShows;
};

class HeadlessProgressDialog : public ProgressDialog,
                               public std::enable_shared_from_this<HeadlessProgressDialog> {
 public:
  explicit HeadlessProgressDialog(const std::weak_ptr<HeadlessDialogResponder>& responder) : responder(responder) {}

 protected:
  void onShow() override {
    // Counted before the early returns, so that a later show makes a cancellation still scheduled
    // for an earlier one stale.
    ++shows;
    SPHeadlessDialogResponder owner = responder.lock();
    if (!owner) return;
    owner->report("Progress \"" + getStatusMessage() + "\" shown" + state() +
                  (isCancellable() ? ", cancellable" : ""));
    if (!isCancellable() || !owner->getAnswer().cancelProgress || !owner->getScheduler()) return;
    // Only this show is cancelled: hidden and shown again meanwhile, the
    // new show is left alone.
    const std::weak_ptr<HeadlessProgressDialog> self = shared_from_this();
    const uint64_t show = shows;
    owner->getScheduler()->scheduleFunctionCallAfterDelay(
        [self, show]() {
          // The call holds the dialog only weakly, unlike the message box: a progress dialog that
          // its owner has let go is not kept alive just to be cancelled.
          std::shared_ptr<HeadlessProgressDialog> dialog = self.lock();
          if (!dialog || dialog->shows != show || !dialog->isShown()) return;
          if (SPHeadlessDialogResponder owner = dialog->responder.lock()) {
            owner->report("Progress \"" + dialog->getStatusMessage() + "\" cancelled headless");
          }
          dialog->userCancelled();
        },
        0);
  }

  void onHide() override {
    if (SPHeadlessDialogResponder owner = responder.lock()) {
      owner->report("Progress \"" + getStatusMessage() + "\" hidden");
    }
  }

  void onChanged() override {
    if (SPHeadlessDialogResponder owner = responder.lock()) {
      owner->report("Progress \"" + getStatusMessage() + "\"" + state());
    }
  }

 private:
  // The tail of a log line: a value of 3 with a maximum of 10 gives ", 3 of 10".
  std::string state() const {
    if (isIndeterminate()) return ", indeterminate";
    return ", " + std::to_string(getValue()) + " of " + std::to_string(getMaximum());
  }

  std::weak_ptr<HeadlessDialogResponder> responder;
  uint64_t shows = 0;
};

// Answers each show once, on a later turn of the scheduler, unless dismissed
// first; the dialog lives until then.
class HeadlessTextDialog : public TextDialog {
 public:
  explicit HeadlessTextDialog(const std::weak_ptr<HeadlessDialogResponder>& responder) : responder(responder) {}

  void show() override {
    SPHeadlessDialogResponder owner = responder.lock();
    // A show while one is pending is ignored, neither logged nor counted, so at most one answer is
    // under way for a dialog.
    if (!owner || shown || !owner->getScheduler()) return;
    const HeadlessDialogResponder::Answer& answer = owner->getAnswer();
    const bool accepted = !answer.cancel;
    // Copied now and written back by the scheduled call when accepted, so a setText made in
    // between is overwritten by this text.
    const std::string text = answer.hasText ? answer.text : getText();
    owner->report("Text dialog \"" + getTitle() + "\": " + getMessage() + " [" + getCancelButtonText() + "] [" +
                  getAcceptButtonText() + "], answered headless with " +
                  (accepted ? "[" + getAcceptButtonText() + "] and the text " + (isSecure() ? "(hidden)" : text)
                            : "[" + getCancelButtonText() + "]"));
    shown = true;
    const uint64_t show = ++shows;
    const std::shared_ptr<HeadlessTextDialog> dialog =
        std::static_pointer_cast<HeadlessTextDialog>(shared_from_this());
    owner->getScheduler()->scheduleFunctionCallAfterDelay(
        [dialog, show, accepted, text]() {
          // Both tests are needed: shown is false after a plain dismiss, and the number differs
          // after a dismiss followed by a new show, where shown is true again but belongs to show
          // 2 and not to show 1.
          if (!dialog->shown || dialog->shows != show) return;
          // Cleared before the notification, so that a listener may show the dialog again from
          // inside it.
          dialog->shown = false;
          if (accepted) {
            dialog->setText(text);
            dialog->notifyTextDialogFinished();
          } else {
            dialog->notifyTextDialogCancelled();
          }
        },
        0);
  }

  void dismiss() override {
    if (!shown) return;
    shown = false;
    if (SPHeadlessDialogResponder owner = responder.lock()) {
      owner->report("Text dialog \"" + getTitle() + "\" dismissed");
    }
  }

 private:
  std::weak_ptr<HeadlessDialogResponder> responder;
  bool shown = false;
  uint64_t shows = 0;
};

std::string buttonList(const MessageBox& box) {
  std::string list = "[" + box.getCancelButton() + "]";
  for (const std::string& button : box.getOtherButtons()) list += " [" + button + "]";
  return list;
}

}  // namespace

HeadlessDialogResponder::HeadlessDialogResponder(const SPScheduler& scheduler) : scheduler(scheduler) {}

SPMessageBox HeadlessDialogResponder::makeMessageBox(const std::string& title, const std::string& message,
                                                     const std::string& cancelButton,
                                                     const std::vector<std::string>& otherButtons) {
  return std::make_shared<HeadlessMessageBox>(weak_from_this(), title, message, cancelButton, otherButtons);
}

SPTextDialog HeadlessDialogResponder::makeTextDialog() { return std::make_shared<HeadlessTextDialog>(weak_from_this()); }

SPProgressDialog HeadlessDialogResponder::makeProgressDialog() {
  return std::make_shared<HeadlessProgressDialog>(weak_from_this());
}

void HeadlessDialogResponder::report(const std::string& line) {
  VREK_LOG_INFO("%s", line.c_str());
  record.push_back(line);
}

// Decides the answer for both kinds of message box show and logs it. Anything but a valid button
// falls through with the Reply as constructed, so this relies on a new Reply being marked
// cancelled.
MessageBox::Reply HeadlessDialogResponder::reply(const MessageBox& box, bool withTextField,
                                                 const std::string& defaultText) {
  MessageBox::Reply result;
  const int32_t buttons = static_cast<int32_t>(box.getOtherButtons().size());
  // Button indices count from 1: with two other buttons 1 and 2 are taken, while 0 and 3 count as
  // cancel.
  if (!answer.cancel && answer.buttonIndex >= 1 && answer.buttonIndex <= buttons) {
    result.cancelled = false;
    result.buttonIndex = answer.buttonIndex;
    if (withTextField) result.text = answer.hasText ? answer.text : defaultText;
  }
  // The index was checked above, so taking 1 off stays within the list: button 1 is element 0.
  const std::string chosen =
      result.cancelled ? box.getCancelButton() : box.getOtherButtons()[static_cast<size_t>(result.buttonIndex - 1)];
  report("Dialog \"" + box.getTitle() + "\": " + box.getMessage() + " " + buttonList(box) +
         ", answered headless with [" + chosen + "]" +
         (withTextField && !result.cancelled ? " and the text " + result.text : std::string()));
  return result;
}

}  // namespace util
}  // namespace tarvo
