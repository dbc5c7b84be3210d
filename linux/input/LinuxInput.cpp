/*
 * Turns the host's touches, taps and typed text into framework notifications and delegate
 * callbacks. Platform touches pass through convertTouches, which updates the long-lived Touch
 * objects, and then go out through the notify methods. Typed text goes to the one kept keyboard
 * delegate, whose presence is the only record of the keyboard being up. Listeners and delegate
 * callbacks run inside runInGLContext, while the attached keyboard view is told directly, outside
 * it. The window and the view are borrowed pointers and may be null.
 */
#include "linux/input/LinuxInput.h"

#include "linux/framework/PlatformAccess.h"
#include "tarvo/Log.h"

namespace tarvo {
namespace input {

LinuxInput::LinuxInput() = default;

LinuxInput::~LinuxInput() = default;

std::vector<std::string> LinuxInput::getTouchLayerNames() {
  return touchLayerWindow != nullptr ? touchLayerWindow->getTouchLayerNames() : std::vector<std::string>();
}

void LinuxInput::enableTouchLayer(const std::string& name) {
  if (touchLayerWindow != nullptr) {
    touchLayerWindow->setPassTouchEvents(name, true);
  } else {
    VREK_LOG_DEBUG("No touch window: touch layer '%s' not enabled", name.c_str());
  }
}

void LinuxInput::disableTouchLayer(const std::string& name) {
  if (touchLayerWindow != nullptr) {
    touchLayerWindow->setPassTouchEvents(name, false);
  } else {
    VREK_LOG_DEBUG("No touch window: touch layer '%s' not disabled", name.c_str());
  }
}

void LinuxInput::showKeyboard(KeyBoardType type, const SPKeyBoardDelegate& delegate) {
  // The enum may carry any integer cast to it: 9 is kept, 10 or -1 becomes KEYBOARD_DEFAULT.
  keyboardType = (type >= 0 && type <= 9) ? type : KEYBOARD_DEFAULT;
  // Read before the delegate is replaced, so that a null delegate hides the view only when a
  // keyboard was up.
  const bool wasShown = keyboardDelegate != nullptr;
  keyboardDelegate = delegate;
  if (delegate) {
    VREK_LOG_DEBUG("Soft keyboard of kind %d shown; its text comes from the host", static_cast<int>(keyboardType));
    // Also reached when one delegate replaces another, so a view can get keyboardShown twice with
    // no keyboardHidden between.
    if (keyboardView) keyboardView->keyboardShown(keyboardType);
  } else if (wasShown && keyboardView) {
    keyboardView->keyboardHidden();
  }
}

void LinuxInput::dismissKeyboard() {
  if (!keyboardDelegate) return;
  VREK_LOG_DEBUG("Soft keyboard dismissed");
  keyboardDelegate.reset();
  if (keyboardView) keyboardView->keyboardHidden();
}

void LinuxInput::touchesBegan(const std::vector<PlatformTouch>& platformTouches) {
  if (!enabled) return;
  // The lambda holds platformTouches by reference, so it has to run before this method returns.
  // Conversion happens inside it too, just ahead of the notification.
  framework::runInGLContext([&] { notifyTouchesBegan(convertTouches(platformTouches, false)); });
}

void LinuxInput::touchesMoved(const std::vector<PlatformTouch>& platformTouches) {
  if (!enabled) return;
  framework::runInGLContext([&] { notifyTouchesMoved(convertTouches(platformTouches, false)); });
}

void LinuxInput::touchesEnded(const std::vector<PlatformTouch>& platformTouches) {
  if (!enabled) return;
  framework::runInGLContext([&] { notifyTouchesEnded(convertTouches(platformTouches, true)); });
}

void LinuxInput::touchesCancelled(const std::vector<PlatformTouch>& platformTouches) {
  if (!enabled) return;
  framework::runInGLContext([&] { notifyTouchesCancelled(convertTouches(platformTouches, true)); });
}

void LinuxInput::singleTap(const Point2D& location) {
  if (!enabled) return;
  framework::runInGLContext([&] { notifySingleTap(location); });
}

void LinuxInput::doubleTap(const Point2D& location) {
  if (!enabled) return;
  framework::runInGLContext([&] { notifyDoubleTap(location); });
}

void LinuxInput::setEnabled(bool on) { enabled = on; }

std::vector<SPTouch> LinuxInput::convertTouches(const std::vector<PlatformTouch>& platformTouches, bool release) {
  std::vector<SPTouch> changed;
  changed.reserve(platformTouches.size());
  for (const PlatformTouch& platformTouch : platformTouches) {
    void* identity = reinterpret_cast<void*>(platformTouch.identity);
    SPTouch touch = getTouchForOriginalTouch(identity);
    // Saved before the new location overwrites it: a move from (10, 20) to (15, 20) leaves
    // previousPosition at (10, 20).
    touch->previousPosition = touch->position;
    touch->position = platformTouch.location;
    touch->tapCount = platformTouch.tapCount;
    // This shared pointer keeps the touch alive for the event once the release below has let go of
    // it.
    changed.push_back(touch);
    if (release) releaseTouchForOriginalTouch(identity);
  }
  return changed;
}

void LinuxInput::insertText(const std::string& text) {
  if (!keyboardDelegate) return;
  // Only a lone line feed is the return key; "a\n" goes whole to textInserted.
  if (text == "\n") {
    // Dropped first: the return callback may show the keyboard again.
    const SPKeyBoardDelegate delegate = keyboardDelegate;
    keyboardDelegate.reset();
    VREK_LOG_DEBUG("Soft keyboard closed by its return key");
    // The view is told before returnPressed runs. In the other order, a keyboard shown again by
    // the callback would be hidden at once.
    if (keyboardView) keyboardView->keyboardHidden();
    if (delegate->returnPressed) framework::runInGLContext(delegate->returnPressed);
    return;
  }
  // The copy keeps the delegate alive during its own callback, which may dismiss or replace the
  // keyboard and so reset the member.
  const SPKeyBoardDelegate delegate = keyboardDelegate;
  if (delegate->textInserted) framework::runInGLContext([&] { delegate->textInserted(text); });
}

void LinuxInput::deleteBackward() {
  if (!keyboardDelegate) return;
  const SPKeyBoardDelegate delegate = keyboardDelegate;
  if (delegate->backwardDeleted) framework::runInGLContext(delegate->backwardDeleted);
}

void LinuxInput::keyboardFocusLost() {
  if (!keyboardDelegate) return;
  // Dropped first: the dismissed callback may show the keyboard again.
  const SPKeyBoardDelegate delegate = keyboardDelegate;
  keyboardDelegate.reset();
  VREK_LOG_DEBUG("Soft keyboard lost its focus");
  if (keyboardView) keyboardView->keyboardHidden();
  if (delegate->dismissed) framework::runInGLContext(delegate->dismissed);
}

}  // namespace input
}  // namespace tarvo
