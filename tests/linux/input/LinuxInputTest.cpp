/*
 * Feeds LinuxInput the calls a platform would make and checks what comes out at its touch, gesture
 * and keyboard callbacks. Touch tests build platform touches with finger(), hand them to the
 * touches methods and read back what a Recorder kept. Keyboard tests attach a delegate that writes
 * named entries into a journal and compare the whole journal at the end. Both fixtures make a new
 * LinuxInput for each test, so touch identifiers start again at 0. The GL context runner lives
 * outside that object and has to be reset separately.
 */
#include "linux/input/LinuxInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MessageForm.h"
#include "linux/framework/PlatformAccess.h"
#include "tarvo/Exception.h"

namespace tarvo {
namespace input {
namespace {

typedef LinuxInput::PlatformTouch PlatformTouch;

// The identity is what ties calls together: passing 10 again in a later call means the same
// finger, until it is ended or cancelled.
PlatformTouch finger(uintptr_t identity, float x, float y, int32_t tapCount = 1) {
  PlatformTouch touch;
  touch.identity = identity;
  touch.location = Point2D(x, y);
  touch.tapCount = tapCount;
  return touch;
}

// Keeps every event it receives; onEvent, when set, runs after recording.
class Recorder : public TouchListener, public GestureListener {
 public:
  // The four touch callbacks differ only in the word they record, so operations[i] and events[i]
  // describe the same call.
  void touchesBegan(const SPTouchEvent& event) override { record("began", event); }
  void touchesMoved(const SPTouchEvent& event) override { record("moved", event); }
  void touchesEnded(const SPTouchEvent& event) override { record("ended", event); }
  void touchesCancelled(const SPTouchEvent& event) override { record("cancelled", event); }
  // Both kinds of tap go into one list; a test tells them apart by the event's type.
  void onSingleTap(const GestureEvent& event) override { taps.push_back(event); }
  void onDoubleTap(const GestureEvent& event) override { taps.push_back(event); }

  std::vector<std::string> operations;
  std::vector<SPTouchEvent> events;
  std::vector<GestureEvent> taps;
  // Runs for touch events only, not for taps. Tests use it to throw, to change registrations or to
  // sample state in the middle of a broadcast.
  std::function<void()> onEvent;

 private:
  // Recording comes before the hook, so an event counts as received even when onEvent throws.
  void record(const std::string& operation, const SPTouchEvent& event) {
    operations.push_back(operation);
    events.push_back(event);
    if (onEvent) onEvent();
  }
};

std::vector<int32_t> identifiersOf(const std::vector<SPTouch>& touches) {
  std::vector<int32_t> identifiers;
  for (const SPTouch& touch : touches) identifiers.push_back(touch->identifier);
  return identifiers;
}

class LinuxInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input->addTouchListener(recorder);
    input->addGestureListener(recorder);
  }

  // A runner set by a test may hold references to its local variables. Left in place, it would be
  // called by the next test after those are gone.
  void TearDown() override { framework::setGLContextRunner(nullptr); }

  const SPLinuxInput input = std::make_shared<LinuxInput>();
  const std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(LinuxInputTest, TwoFingersDownOneLifted) {
  // The second finger begins with a tap count of 2 and ends with 3, so the later check for 3 shows
  // that the count is updated too, not just the position.
  input->touchesBegan({finger(10, 1, 2), finger(20, 3, 4, 2)});
  input->touchesMoved({finger(10, 5, 6)});
  input->touchesEnded({finger(20, 7, 8, 3)});
  input->touchesCancelled({finger(10, 9, 9)});

  // Stops the test here if an event is missing, because the lines below index events 0 to 3.
  ASSERT_EQ(recorder->operations, (std::vector<std::string>{"began", "moved", "ended", "cancelled"}));
  const auto& events = recorder->events;
  // The numeric event types follow the order of the calls: began is 0, moved 1, ended 2 and
  // cancelled 3.
  for (int32_t type = 0; type < 4; ++type) EXPECT_EQ(events[type]->type, type);

  // Began: both fingers, numbered in the order the platform reported them.
  EXPECT_EQ(identifiersOf(events[0]->changedTouches), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(identifiersOf(events[0]->touches), (std::vector<int32_t>{0, 1}));
  // These pointers are kept to check identity: later events must carry these very objects, not
  // equal copies.
  const SPTouch first = events[0]->changedTouches[0];
  const SPTouch second = events[0]->changedTouches[1];

  // Moved: the same Touch object, its previous position the one before.
  EXPECT_EQ(events[1]->changedTouches, std::vector<SPTouch>{first});
  // The second finger did not move but is still down, so it is listed in touches and not in
  // changedTouches.
  EXPECT_EQ(events[1]->touches.size(), 2u);

  // Ended: the lifted finger is changed but no longer among the touches.
  EXPECT_EQ(events[2]->changedTouches, std::vector<SPTouch>{second});
  EXPECT_EQ(events[2]->touches, std::vector<SPTouch>{first});
  EXPECT_FLOAT_EQ(second->position.x, 7);
  EXPECT_FLOAT_EQ(second->previousPosition.y, 4);
  EXPECT_EQ(second->tapCount, 3);

  // Cancelled: the last finger goes too.
  EXPECT_EQ(events[3]->changedTouches, std::vector<SPTouch>{first});
  EXPECT_TRUE(events[3]->touches.empty());
  EXPECT_FLOAT_EQ(first->position.x, 9);
  // The first finger went from 1, 2 to 5, 6 and then to 9, 9, so the position before the last is
  // 5, 6.
  EXPECT_FLOAT_EQ(first->previousPosition.x, 5);
  EXPECT_FLOAT_EQ(first->previousPosition.y, 6);

  // Events share the Touch objects: the began event sees the latest values.
  EXPECT_FLOAT_EQ(events[0]->changedTouches[0]->position.x, 9);
}

TEST_F(LinuxInputTest, NewTouchesStartAtTheOriginAndIdentifiersAreNeverReused) {
  input->touchesBegan({finger(10, 4, 4)});
  const SPTouch touch = recorder->events[0]->changedTouches[0];
  EXPECT_EQ(touch->identifier, 0);
  EXPECT_FLOAT_EQ(touch->previousPosition.x, 0);
  EXPECT_FLOAT_EQ(touch->previousPosition.y, 0);
  // Ending the touch forgets identity 10. When it comes back it counts as a new finger and gets
  // identifier 1, not 0.
  input->touchesEnded({finger(10, 4, 4)});
  // The platform gives the next finger the identity of the lifted one.
  input->touchesBegan({finger(10, 1, 1)});
  // A moved callback for an identity not seen before starts a touch.
  input->touchesMoved({finger(30, 2, 2)});
  // Events 0 and 1 are the first finger's began and ended; 2 is the reused identity and 3 the
  // finger that appeared by moving.
  EXPECT_EQ(recorder->events[2]->changedTouches[0]->identifier, 1);
  EXPECT_EQ(recorder->events[3]->changedTouches[0]->identifier, 2);
  EXPECT_EQ(identifiersOf(recorder->events[3]->touches), (std::vector<int32_t>{1, 2}));
}

TEST_F(LinuxInputTest, ReleasingAnUnknownTouchFails) {
  int platformTouch = 0;
  // The first lookup creates the touch and the second finds it, so the two pointers are equal
  // whichever argument is evaluated first.
  EXPECT_EQ(input->getTouchForOriginalTouch(&platformTouch), input->getTouchForOriginalTouch(&platformTouch));
  // This release succeeds and removes the entry, which makes the same call below the failing one.
  input->releaseTouchForOriginalTouch(&platformTouch);
  try {
    input->releaseTouchForOriginalTouch(&platformTouch);
    // Without this line the test would pass when nothing is thrown, since the checks sit in the
    // handler.
    FAIL() << "no exception";
  } catch (const IllegalArgumentException& e) {
    EXPECT_TRUE(testing::HasMessageForm(e.what(), "IllegalArgumentException",
                                        "The given original touch could not be found inside the created touches"));
  }
}

TEST_F(LinuxInputTest, TapsCarryTheirTypeAndPosition) {
  input->singleTap(Point2D(3, 4));
  input->doubleTap(Point2D(5, 6));
  ASSERT_EQ(recorder->taps.size(), 2u);
  EXPECT_EQ(recorder->taps[0].type, GESTURE_SINGLE_TAP);
  EXPECT_FLOAT_EQ(recorder->taps[0].position.y, 4);
  EXPECT_EQ(recorder->taps[1].type, GESTURE_DOUBLE_TAP);
  EXPECT_FLOAT_EQ(recorder->taps[1].position.x, 5);
}

TEST_F(LinuxInputTest, DisabledInputDropsTouchesAndTapsUnconverted) {
  input->setEnabled(false);
  input->touchesBegan({finger(10, 1, 1)});
  input->singleTap(Point2D(1, 1));
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_TRUE(recorder->taps.empty());
  input->setEnabled(true);
  // Had the dropped finger been converted, it would have taken identifier 0 and this one would get
  // 1.
  input->touchesBegan({finger(20, 1, 1)});
  input->doubleTap(Point2D(1, 1));
  ASSERT_EQ(recorder->events.size(), 1u);
  // The dropped touch was never numbered.
  EXPECT_EQ(identifiersOf(recorder->events[0]->touches), std::vector<int32_t>{0});
  EXPECT_EQ(recorder->taps.size(), 1u);
}

TEST_F(LinuxInputTest, ListenersAreCalledInsideTheGLContext) {
  bool inside = false;
  // The runner has to call the block itself, since the listeners are called from inside it. The
  // flag is true just for that time.
  framework::setGLContextRunner([&inside](const std::function<void()>& block) {
    inside = true;
    block();
    inside = false;
  });
  std::vector<bool> seen;
  // Sampled during the broadcast, because the flag is false again by the time touchesBegan
  // returns.
  recorder->onEvent = [&] { seen.push_back(inside); };
  input->touchesBegan({finger(10, 1, 1)});
  input->touchesEnded({finger(10, 1, 1)});
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

TEST_F(LinuxInputTest, ListenerRegistration) {
  const auto late = std::make_shared<Recorder>();
  // Registered twice, called once; a null listener is ignored.
  input->addTouchListener(recorder);
  input->addTouchListener(SPTouchListener());
  // The recorder removes itself and adds another listener during the
  // broadcast: neither change affects the event being sent.
  const auto other = std::make_shared<Recorder>();
  input->addTouchListener(other);
  // The hook runs while the list of listeners is being walked. The event under way still goes to
  // the listeners registered when it started, and the changes count from the next event.
  recorder->onEvent = [&] {
    input->removeTouchListener(recorder);
    input->addTouchListener(late);
  };
  input->touchesBegan({finger(10, 1, 1)});
  EXPECT_EQ(recorder->events.size(), 1u);
  EXPECT_EQ(other->events.size(), 1u);
  EXPECT_TRUE(late->events.empty());
  // Every listener received the same event object.
  EXPECT_EQ(recorder->events[0], other->events[0]);

  // The second event shows the changes: the recorder stays at one event, the other listener
  // reaches two and the late one gets its first.
  input->touchesMoved({finger(10, 2, 2)});
  EXPECT_EQ(recorder->events.size(), 1u);
  EXPECT_EQ(other->events.size(), 2u);
  EXPECT_EQ(late->events.size(), 1u);
  // Removing an absent listener is no error.
  input->removeTouchListener(recorder);
  // Touch and gesture registrations are separate: the recorder left the touch listeners above but
  // would still receive taps without this call.
  input->removeGestureListener(recorder);
  input->singleTap(Point2D(0, 0));
  EXPECT_TRUE(recorder->taps.empty());
}

TEST_F(LinuxInputTest, ListenerExceptionReachesTheCallerAfterTheTouchIsReleased) {
  // Registered after the recorder, so it comes later in the broadcast and misses the event when
  // the recorder throws.
  const auto after = std::make_shared<Recorder>();
  input->addTouchListener(after);
  input->touchesBegan({finger(10, 1, 1)});
  recorder->onEvent = [] { throw std::runtime_error("listener failed"); };
  EXPECT_THROW(input->touchesEnded({finger(10, 1, 1)}), std::runtime_error);
  // The broadcast ended at the failing listener, but the ended touch is gone.
  EXPECT_EQ(after->operations, std::vector<std::string>{"began"});
  recorder->onEvent = nullptr;
  input->touchesBegan({finger(20, 1, 1)});
  // Identifier 1 alone in the list shows that touch 0 was released although its ended event
  // failed.
  EXPECT_EQ(identifiersOf(recorder->events.back()->touches), std::vector<int32_t>{1});
}

TEST_F(LinuxInputTest, NoTouchLayersWithoutAWindow) {
  EXPECT_TRUE(input->getTouchLayerNames().empty());
  // Disabling a layer by name where there are none is no error, and touches keep arriving.
  input->disableTouchLayer("MirethJSView");
  input->touchesBegan({finger(10, 1, 1)});
  EXPECT_EQ(recorder->events.size(), 1u);
}

// The keyboard's callbacks, written into a journal.
class KeyboardTest : public ::testing::Test {
 protected:
  // The name is copied into each callback and prefixed to its entries, so a journal with two
  // delegates shows which one was called. The callbacks write through this and must not run after
  // the fixture is gone.
  Input::SPKeyBoardDelegate delegate(const std::string& name) {
    auto made = std::make_shared<Input::KeyBoardDelegate>();
    made->textInserted = [this, name](const std::string& text) { journal.push_back(name + ":text:" + text); };
    made->backwardDeleted = [this, name] { journal.push_back(name + ":delete"); };
    made->returnPressed = [this, name] { journal.push_back(name + ":return"); };
    made->dismissed = [this, name] { journal.push_back(name + ":dismissed"); };
    return made;
  }

  const SPLinuxInput input = std::make_shared<LinuxInput>();
  std::vector<std::string> journal;
};

TEST_F(KeyboardTest, TypingDeletingAndReturn) {
  // The cast makes a keyboard type of 12, which reads back as KEYBOARD_DEFAULT.
  input->showKeyboard(static_cast<KeyBoardType>(12), delegate("k"));
  EXPECT_TRUE(input->isKeyboardShown());
  EXPECT_EQ(input->getKeyboardType(), KEYBOARD_DEFAULT);
  input->insertText("a");
  input->deleteBackward();
  // A newline counts as the return key: the delegate gets returnPressed, not textInserted, and the
  // keyboard goes down.
  input->insertText("\n");
  EXPECT_FALSE(input->isKeyboardShown());
  // Down: nothing reaches the old delegate any more.
  input->insertText("b");
  input->keyboardFocusLost();
  EXPECT_EQ(journal, (std::vector<std::string>{"k:text:a", "k:delete", "k:return"}));
}

TEST_F(KeyboardTest, EndingTheKeyboard) {
  struct Row {
    const char* label;
    std::function<void(LinuxInput&)> end;
    // The callbacks of the ending and of typing "x" afterwards.
    std::vector<std::string> expected;
  } rows[] = {
      {"losing the focus tells the delegate", [](LinuxInput& in) { in.keyboardFocusLost(); }, {"k:dismissed"}},
      {"dismissing calls nothing", [](LinuxInput& in) { in.dismissKeyboard(); }, {}},
      {"a null delegate drops the old one silently",
       [](LinuxInput& in) { in.showKeyboard(KEYBOARD_TEXT, Input::SPKeyBoardDelegate()); },
       {}},
      {"a new delegate replaces the old silently",
       [this](LinuxInput& in) { in.showKeyboard(KEYBOARD_URL, delegate("other")); },
       {"other:text:x"}},
  };
  // All rows share one input. Clearing the journal and dismissing the keyboard at the end of each
  // row keep them independent.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    journal.clear();
    input->showKeyboard(KEYBOARD_EMAIL_ADDRESS, delegate("k"));
    EXPECT_EQ(input->getKeyboardType(), KEYBOARD_EMAIL_ADDRESS);
    row.end(*input);
    // Typing after the ending reveals which delegate is still attached. With "k" replaced by
    // "other", the entry is "other:text:x"; with none attached there is no entry.
    input->insertText("x");
    input->dismissKeyboard();
    EXPECT_EQ(journal, row.expected);
  }
}

TEST_F(KeyboardTest, TheReturnCallbackMayShowTheKeyboardAgain) {
  const Input::SPKeyBoardDelegate first = delegate("first");
  // This works only if the first keyboard is let go before its callback runs. Taking it down
  // afterwards would close the one the callback has just shown.
  first->returnPressed = [this] {
    journal.push_back("first:return");
    input->showKeyboard(KEYBOARD_NUMBER_PAD, delegate("second"));
  };
  input->showKeyboard(KEYBOARD_TEXT, first);
  input->insertText("\n");
  EXPECT_TRUE(input->isKeyboardShown());
  EXPECT_EQ(input->getKeyboardType(), KEYBOARD_NUMBER_PAD);
  input->insertText("7");
  EXPECT_EQ(journal, (std::vector<std::string>{"first:return", "second:text:7"}));
}

TEST_F(KeyboardTest, EmptyCallbacksAreSkipped) {
  // A new delegate holds empty functions, and calling an empty std::function throws, so each one
  // has to be tested before it is called.
  input->showKeyboard(KEYBOARD_TEXT, std::make_shared<Input::KeyBoardDelegate>());
  input->insertText("a");
  input->deleteBackward();
  input->keyboardFocusLost();
  // Losing the focus takes the keyboard down even when there is no dismissed callback to tell.
  EXPECT_FALSE(input->isKeyboardShown());
}

}  // namespace
}  // namespace input
}  // namespace tarvo
