/*
 * Creates dialogs through the installed makers and keeps the progress dialog's state. Setters
 * store their values first and call onChanged only while the dialog is shown; show, hide and
 * userCancelled switch the shown flag before they call a hook.
 */
#include "tarvo/util/MessageBox.h"

namespace tarvo {
namespace util {

namespace {

// Process-wide registry, both: the running application installs its makers
// and takes them out when it ends. Main thread only.
MessageBox::Maker& platformMaker() {
  // Built on first use, so a maker can be set even during static initialisation elsewhere.
  static MessageBox::Maker maker;
  return maker;
}

ProgressDialog::Maker& progressMaker() {
  static ProgressDialog::Maker maker;
  return maker;
}

}  // namespace

SPMessageBox MessageBox::New(const std::string& title, const std::string& message, const std::string& cancelButton,
                             const std::vector<std::string>& otherButtons) {
  const Maker& maker = platformMaker();
  return maker ? maker(title, message, cancelButton, otherButtons) : SPMessageBox();
}

void MessageBox::setMaker(const Maker& maker) { platformMaker() = maker; }

SPProgressDialog ProgressDialog::New() {
  const Maker& maker = progressMaker();
  return maker ? maker() : SPProgressDialog();
}

void ProgressDialog::setMaker(const Maker& maker) { progressMaker() = maker; }

void ProgressDialog::setStatusMessage(const std::string& text) {
  statusMessage = text;
  if (shown) onChanged();
}

void ProgressDialog::setIndeterminate(bool value) {
  indeterminate = value;
  if (shown) onChanged();
}

void ProgressDialog::setProgress(uint32_t newValue, uint32_t newMaximum) {
  value = newValue;
  maximum = newMaximum;
  if (shown) onChanged();
}

double ProgressDialog::getFraction() const {
  if (maximum == 0) return 0;
  // Caps the bar: 5 of 4 gives 1, while 3 of 4 goes on to the division and gives 0.75.
  if (value >= maximum) return 1;
  return static_cast<double>(value) / static_cast<double>(maximum);
}

void ProgressDialog::show() {
  if (shown) return;
  // Set before the hook, so a show called from within onShow returns at once.
  shown = true;
  onShow();
}

void ProgressDialog::hide() {
  if (!shown) return;
  shown = false;
  onHide();
}

void ProgressDialog::userCancelled() {
  if (!shown || !cancellable) return;
  // Cleared first, so a second cancel report for the same show stops at the check above.
  shown = false;
  onHide();
  // Copied: the callback may replace itself or end this dialog.
  const CancelCallback callback = cancelCallback;
  // Runs last, with the dialog already hidden: the callback may show it again, and no member is
  // touched afterwards.
  if (callback) callback();
}

}  // namespace util
}  // namespace tarvo
