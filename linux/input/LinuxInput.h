// The input service of the Linux platform, for an application without a
// window: touches, taps and soft-keyboard input come from the host's API.
//
// Touches: the host (a test, an automation script, and later the window's
// pointer and touch events) calls touchesBegan, touchesMoved, touchesEnded
// or touchesCancelled once per platform callback with every touch that the
// callback is about. Each PlatformTouch names its finger by an identity that
// stays the same from the finger's first callback to its last (a window
// event sequence's address, or any number of the host's own); the service
// turns it into the framework's Touch, numbered once and never reused, and
// sends one event with the changed touches. Taps arrive through singleTap
// and doubleTap. While the service is disabled (setEnabled false) touches
// and taps are dropped unconverted.
//
// Touch layers: they are views of the window. While a window's touch layers
// are attached (setTouchLayerWindow), the layer operations go to them;
// without a window there are none, so the name list is empty and switching
// a layer does nothing.
//
// Soft keyboard: showKeyboard keeps the delegate while the keyboard is up,
// and an attached keyboard view (setKeyboardView) shows it; the host, or
// that view, types into it with insertText (a line feed is the return key,
// which ends the keyboard), deleteBackward, and keyboardFocusLost (the
// keyboard goes, telling the delegate that it was dismissed). The delegate
// is dropped before its last callback runs, so that callback may show the
// keyboard again.
//
// Every entry point runs its work inside the OpenGL ES context
// (runInGLContext); exceptions from listeners and delegate callbacks reach
// the caller. Main thread only; no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvo/Geometry.h"
#include "tarvo/input/Input.h"

namespace tarvo {
namespace input {

class LinuxInput : public Input {
 public:
  // One finger as the platform reports it in one callback.
  struct PlatformTouch {
    // Stable for the finger's life; only compared, never dereferenced.
    uintptr_t identity = 0;
    // Where the finger is, in points, in the accelerated view.
    Point2D location;
    int32_t tapCount = 0;
  };

  // The touch layers of a window: what the layer operations act on.
  class TouchLayerWindow {
   public:
    virtual ~TouchLayerWindow() {}
    virtual std::vector<std::string> getTouchLayerNames() const = 0;
    // Whether the named layer takes touch events; unknown names are
    // ignored.
    virtual void setPassTouchEvents(const std::string& name, bool pass) = 0;
  };

  // Where the keyboard is shown to the user (a window's text entry); told
  // when a keyboard comes up and when it goes, in whatever way.
  class KeyboardView {
   public:
    virtual ~KeyboardView() {}
    virtual void keyboardShown(KeyBoardType type) = 0;
    virtual void keyboardHidden() = 0;
  };

  LinuxInput();
  ~LinuxInput() override;

  // The view that shows the keyboard; null: none (headless). The view
  // detaches itself before it goes.
  void setKeyboardView(KeyboardView* view) { keyboardView = view; }

  // The window whose layers the layer operations reach; null: none. The
  // window detaches itself before it goes.
  void setTouchLayerWindow(TouchLayerWindow* window) { touchLayerWindow = window; }

  // The attached window's layer names; empty without a window.
  std::vector<std::string> getTouchLayerNames() override;
  // The attached window's layer takes (or stops taking) touches; nothing
  // without a window.
  void enableTouchLayer(const std::string& name) override;
  void disableTouchLayer(const std::string& name) override;
  // Keeps the delegate and the kind (values outside 0 to 9 become 0); a
  // delegate already kept is replaced without a callback. A null delegate
  // drops the one kept, without a callback, and leaves the keyboard down.
  void showKeyboard(KeyBoardType type, const SPKeyBoardDelegate& delegate) override;
  // Drops the delegate without calling it.
  void dismissKeyboard() override;

  void touchesBegan(const std::vector<PlatformTouch>& platformTouches);
  void touchesMoved(const std::vector<PlatformTouch>& platformTouches);
  // The ended and cancelled touches are released as they are converted: the
  // event's changed touches hold them, its touches no longer do.
  void touchesEnded(const std::vector<PlatformTouch>& platformTouches);
  void touchesCancelled(const std::vector<PlatformTouch>& platformTouches);
  void singleTap(const Point2D& location);
  void doubleTap(const Point2D& location);

  // On at construction.
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled; }

  // Whether a keyboard delegate is kept, and the keyboard's kind.
  bool isKeyboardShown() const { return keyboardDelegate != nullptr; }
  KeyBoardType getKeyboardType() const { return keyboardType; }
  // Typed text: "\n" calls returnPressed and ends the keyboard; any other
  // text goes to textInserted. Nothing while the keyboard is down.
  void insertText(const std::string& text);
  // The delete key: backwardDeleted. Nothing while the keyboard is down.
  void deleteBackward();
  // The keyboard lost its focus: it ends and the delegate's dismissed is
  // called. Nothing while the keyboard is down.
  void keyboardFocusLost();

 private:
  std::vector<SPTouch> convertTouches(const std::vector<PlatformTouch>& platformTouches, bool release);

  bool enabled = true;
  TouchLayerWindow* touchLayerWindow = nullptr;
  KeyboardView* keyboardView = nullptr;
  SPKeyBoardDelegate keyboardDelegate;
  KeyBoardType keyboardType = KEYBOARD_DEFAULT;
};

typedef std::shared_ptr<LinuxInput> SPLinuxInput;

}  // namespace input
}  // namespace tarvo
