// Dialogs without a window: the responder answers message boxes and
// progress dialogs as configured, on later turns of the main loop, and
// records what it logged.
#include "linux/util/HeadlessDialogResponder.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linux/util/LinuxScheduler.h"
#include "support/MainLoop.h"

namespace tarvo {
namespace util {
namespace {

// Lets everything already due on the main loop run.
void settle() {
  // The time is in microseconds, so this turns the loop for 50 ms. The iterations don't block, so
  // the wait ends even when nothing is due, and work queued by a callback meanwhile gets its turn
  // too.
  const int64_t end = g_get_monotonic_time() + 50000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

// Each test gets its own responder, so the record that one of them compares whole holds no other
// test's lines. The scheduler is declared first because the responder is built from it.
class HeadlessDialogResponderTest : public ::testing::Test {
 protected:
  std::shared_ptr<LinuxScheduler> scheduler = std::make_shared<LinuxScheduler>();
  SPHeadlessDialogResponder responder = std::make_shared<HeadlessDialogResponder>(scheduler);
};

TEST(ProgressDialogTest, TheBarsFractionStaysWithinZeroAndOne) {
  struct Row {
    uint32_t value, maximum;
    double fraction;
  };
  const Row rows[] = {
      {0, 0, 0},     // no maximum yet: an empty bar, not a division by zero
      {7, 0, 0},     //
      {3, 10, 0.3},  //
      {10, 10, 1},   //
      {12, 10, 1},   // past the maximum: full
      {4294967295u, 4294967295u, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.value) + " of " + std::to_string(row.maximum));
    // The dialog is never shown, so it gets by without a scheduler. The responder is a temporary
    // that ends with this statement, and the dialog has to work without it.
    SPProgressDialog dialog = std::make_shared<HeadlessDialogResponder>(SPScheduler())->makeProgressDialog();
    dialog->setProgress(row.value, row.maximum);
    EXPECT_DOUBLE_EQ(row.fraction, dialog->getFraction());
  }
}

// A cancel needs both a cancellable dialog and an answer that cancels. Each row shows the dialog
// in two rounds, so the first row expects 2 calls, one for each round.
TEST_F(HeadlessDialogResponderTest, ProgressDialogsAreCancelledOncePerShowOnlyWhenTheAnswerSaysSo) {
  struct Row {
    const char* label;
    bool cancellable;
    bool cancelProgress;
    int cancels;  // after two shows
  };
  const Row rows[] = {
      {"cancellable and the answer cancels", true, true, 2},
      {"cancellable, the answer lets it run", true, false, 0},
      {"not cancellable: the answer cannot cancel it", false, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    HeadlessDialogResponder::Answer answer;
    answer.cancelProgress = row.cancelProgress;
    responder->setAnswer(answer);
    SPProgressDialog dialog = responder->makeProgressDialog();
    int cancels = 0;
    dialog->setCancellable(row.cancellable);
    dialog->setCancelCallback([&] { ++cancels; });
    dialog->setStatusMessage("Loading");
    for (int show = 0; show < 2; ++show) {
      const int before = cancels;
      dialog->show();
      // A show while already shown must not queue a second cancel, or the first row would count 4.
      dialog->show();
      // The callback may only run from a later turn of the main loop, so the caller of show is
      // never re-entered.
      EXPECT_EQ(before, cancels) << "cancelled inside show";
      settle();
      // A cancelled dialog hides itself; the others stay shown until hide is called.
      EXPECT_EQ(row.cancelProgress && row.cancellable, !dialog->isShown());
      // Needed by the rows without a cancel: without it the next round's show would find the
      // dialog still shown.
      dialog->hide();
    }
    EXPECT_EQ(row.cancels, cancels);
  }
}

// Each show queues a cancel for a later turn, and hide has to withdraw it. Otherwise the callback
// would run for a dialog its owner has already put away.
TEST_F(HeadlessDialogResponderTest, AHideBeforeTheCancelKeepsTheCallbackSilent) {
  HeadlessDialogResponder::Answer answer;
  answer.cancelProgress = true;
  responder->setAnswer(answer);
  SPProgressDialog dialog = responder->makeProgressDialog();
  int cancels = 0;
  dialog->setCancellable(true);
  dialog->setCancelCallback([&] { ++cancels; });
  dialog->show();
  dialog->hide();
  settle();
  EXPECT_EQ(0, cancels) << "hidden, then cancelled";
  // Shown again right after a hide: only the new show's cancel runs.
  dialog->show();
  dialog->hide();
  // Two shows have happened by now, but the first one's cancel must not count for the second, so
  // the total is 1 and not 2.
  dialog->show();
  settle();
  EXPECT_EQ(1, cancels);
  // Dropped while shown: nothing runs later.
  dialog->show();
  // Releases the only reference held here while a cancel is pending. The callback refers to a
  // local variable, so a late call could outlive what it counts in.
  dialog.reset();
  settle();
  EXPECT_EQ(1, cancels);
}

TEST_F(HeadlessDialogResponderTest, WhatIsLoggedIsRecorded) {
  HeadlessDialogResponder::Answer yes;
  yes.cancel = false;
  // Index 1 is the button [Yes], as the record below names it, although it is the only entry in
  // the list of buttons passed to makeMessageBox.
  yes.buttonIndex = 1;
  yes.cancelProgress = true;
  responder->setAnswer(yes);
  SPMessageBox box = responder->makeMessageBox("Exit", "Are you sure you want to exit?", "No", {"Yes"});
  std::vector<std::pair<int32_t, bool>> answers;
  box->show([&](int32_t index, bool cancelled) { answers.emplace_back(index, cancelled); });
  box->show([&](int32_t index, bool cancelled) { answers.emplace_back(index, cancelled); });
  EXPECT_TRUE(answers.empty()) << "answered inside show";
  ASSERT_TRUE(tarvo::testing::iterateMainLoopUntil([&] { return answers.size() >= 2; }));
  // Gives a surplus third answer time to arrive before the exact comparison.
  settle();
  EXPECT_EQ((std::vector<std::pair<int32_t, bool>>{{1, false}, {1, false}}), answers) << "once per show";

  SPProgressDialog dialog = responder->makeProgressDialog();
  dialog->setCancellable(true);
  dialog->setStatusMessage("Loading");
  // Set before the show, so it gets no line of its own and appears as "3 of 10" in the line for
  // the show. The changes made after the show are recorded one by one.
  dialog->setProgress(3, 10);
  dialog->show();
  dialog->setProgress(5, 10);
  dialog->setIndeterminate(true);
  settle();
  // The record covers all dialogs of the responder in order. The two changes made while shown come
  // before the cancel, which waits for the loop, and the cancel is followed by the hide it causes.
  const std::vector<std::string> expected = {
      "Dialog \"Exit\": Are you sure you want to exit? [No] [Yes], answered headless with [Yes]",
      "Dialog \"Exit\": Are you sure you want to exit? [No] [Yes], answered headless with [Yes]",
      "Progress \"Loading\" shown, 3 of 10, cancellable",
      "Progress \"Loading\", 5 of 10",
      "Progress \"Loading\", indeterminate",
      "Progress \"Loading\" cancelled headless",
      "Progress \"Loading\" hidden",
  };
  EXPECT_EQ(expected, responder->getRecord());
}

// Hears a text dialog's answers.
class TextAnswers : public TextDialogListener {
 public:
  // Keeps the text as it was when the answer came, so later changes to the dialog don't alter what
  // was heard.
  void onTextDialogFinished(const SPTextDialog& dialog) override { answers.push_back("finished:" + dialog->getText()); }
  void onTextDialogCancelled(const SPTextDialog&) override { answers.push_back("cancelled"); }
  std::vector<std::string> answers;
};

// Each show queues one answer, and dismiss withdraws it. The listener's list grows across the
// whole test, so each check also proves that no earlier answer came twice.
TEST_F(HeadlessDialogResponderTest, TextDialogsAreAnsweredOncePerShowUnlessDismissed) {
  auto listener = std::make_shared<TextAnswers>();
  HeadlessDialogResponder::Answer accept;
  accept.cancel = false;
  responder->setAnswer(accept);
  SPTextDialog dialog = responder->makeTextDialog();
  dialog->setText("initial");
  dialog->addTextDialogListener(listener);
  // Without a configured text the dialog's own text is accepted; a show
  // while shown changes nothing.
  dialog->show();
  dialog->show();
  EXPECT_TRUE(listener->answers.empty()) << "answered inside show";
  settle();
  EXPECT_EQ(listener->answers, (std::vector<std::string>{"finished:initial"}));
  // Dismissed: no answer; shown again: answered again.
  accept.hasText = true;
  accept.text = "typed";
  // The dialog already exists, so this shows that a new answer reaches dialogs made before it was
  // set.
  responder->setAnswer(accept);
  dialog->show();
  // Comes before the loop turns, while the answer is still pending.
  dialog->dismiss();
  settle();
  EXPECT_EQ(listener->answers.size(), 1u);
  dialog->show();
  settle();
  EXPECT_EQ(listener->answers, (std::vector<std::string>{"finished:initial", "finished:typed"}));
  // A dialog nobody holds still answers.
  responder->setAnswer(HeadlessDialogResponder::Answer());
  SPTextDialog alone = responder->makeTextDialog();
  alone->addTextDialogListener(listener);
  alone->show();
  // Unlike a progress dialog, a shown text dialog still delivers its answer after its last holder
  // here lets go. The default answer cancels.
  alone.reset();
  settle();
  EXPECT_EQ(listener->answers.back(), "cancelled");
}

}  // namespace
}  // namespace util
}  // namespace tarvo
