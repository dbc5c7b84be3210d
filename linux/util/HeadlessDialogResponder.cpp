#include "linux/util/HeadlessDialogResponder.h"

#include "tarvo/Log.h"

namespace tarvo {
namespace util {

namespace {

class HeadlessMessageBox : public MessageBox {
 public:
  HeadlessMessageBox(const std::weak_ptr<HeadlessDialogResponder>& responder, const std::string& title,
                     const std::string& message, const std::string& cancelButton,
                     const std::vector<std::string>& otherButtons)
      : MessageBox(title, message, cancelButton, otherButtons), responder(responder) {}

  void show(const Callback& callback) override {
    SPHeadlessDialogResponder owner = responder.lock();
    if (!owner) return;
    const Reply answer = owner->reply(*this, false, std::string());
    if (!callback || !owner->getScheduler()) return;
    owner->getScheduler()->scheduleFunctionCallAfterDelay(
        [callback, answer]() { callback(answer.buttonIndex, answer.cancelled); }, 0);
  }

  Reply showAndWait(bool withTextField, const std::string& defaultText) override {
    SPHeadlessDialogResponder owner = responder.lock();
    if (!owner) return Reply();
    return owner->reply(*this, withTextField, defaultText);
  }

 private:
  std::weak_ptr<HeadlessDialogResponder> responder;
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

MessageBox::Reply HeadlessDialogResponder::reply(const MessageBox& box, bool withTextField,
                                                 const std::string& defaultText) const {
  MessageBox::Reply result;
  const int32_t buttons = static_cast<int32_t>(box.getOtherButtons().size());
  if (!answer.cancel && answer.buttonIndex >= 1 && answer.buttonIndex <= buttons) {
    result.cancelled = false;
    result.buttonIndex = answer.buttonIndex;
    if (withTextField) result.text = answer.hasText ? answer.text : defaultText;
  }
  const std::string chosen =
      result.cancelled ? box.getCancelButton() : box.getOtherButtons()[static_cast<size_t>(result.buttonIndex - 1)];
  VREK_LOG_INFO("Dialog \"%s\": %s %s, answered headless with [%s]%s%s", box.getTitle().c_str(),
                box.getMessage().c_str(), buttonList(box).c_str(), chosen.c_str(),
                withTextField && !result.cancelled ? " and the text " : "",
                withTextField && !result.cancelled ? result.text.c_str() : "");
  return result;
}

}  // namespace util
}  // namespace tarvo
