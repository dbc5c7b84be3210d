/*
 * Creates dialogs through an installed maker and passes each answer to the registered listeners.
 * setMaker has to come before New, which otherwise returns null.
 */
#include "tarvo/util/TextDialog.h"

#include <algorithm>

namespace tarvo {
namespace util {

namespace {

// Process-wide registry: the running application installs its maker and
// takes it out when it ends. Main thread only.
TextDialog::Maker& platformMaker() {
  static TextDialog::Maker maker;
  return maker;
}

}  // namespace

SPTextDialog TextDialog::New() {
  const Maker& maker = platformMaker();
  return maker ? maker() : SPTextDialog();
}

void TextDialog::setMaker(const Maker& maker) { platformMaker() = maker; }

void TextDialog::addTextDialogListener(const SPTextDialogListener& listener) {
  if (!listener || std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) return;
  listeners.push_back(listener);
}

void TextDialog::removeTextDialogListener(const SPTextDialogListener& listener) {
  const auto found = std::find(listeners.begin(), listeners.end(), listener);
  if (found != listeners.end()) listeners.erase(found);
}

void TextDialog::notifyTextDialogFinished() {
  // Requires the dialog to be owned by a shared_ptr; self keeps it alive until the loop ends even
  // if a listener drops the last outside reference.
  const SPTextDialog self = shared_from_this();
  // A listener may add or remove listeners during the call without invalidating this iteration.
  const auto copy = listeners;
  for (const auto& listener : copy) listener->onTextDialogFinished(self);
}

void TextDialog::notifyTextDialogCancelled() {
  const SPTextDialog self = shared_from_this();
  const auto copy = listeners;
  for (const auto& listener : copy) listener->onTextDialogCancelled(self);
}

}  // namespace util
}  // namespace tarvo
