#include "tarvo/util/MessageBox.h"

namespace tarvo {
namespace util {

namespace {

MessageBox::Maker& platformMaker() {
  static MessageBox::Maker maker;
  return maker;
}

}  // namespace

SPMessageBox MessageBox::New(const std::string& title, const std::string& message, const std::string& cancelButton,
                             const std::vector<std::string>& otherButtons) {
  const Maker& maker = platformMaker();
  return maker ? maker(title, message, cancelButton, otherButtons) : SPMessageBox();
}

void MessageBox::setMaker(const Maker& maker) { platformMaker() = maker; }

}  // namespace util
}  // namespace tarvo
