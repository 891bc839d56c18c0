// The undo history's ring of compressed snapshots: how far undo reaches, what a new snapshot does to
// the redo branch, that an unchanged text adds nothing, and that every stored text comes back whole.
#include "Sparkbench/SparkbenchUndoStack.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace sparkbench_undo_stack_test {

namespace {

std::string text(int i) { return "{\"system\":{\"scale\":" + std::to_string(i) + "}}\n"; }

TEST(UndoStack, NinetyNineUndosReachBackFromAHundredAndFiftyEdits) {
  SparkbenchUndoStack stack;
  ASSERT_TRUE(stack.push(text(0), true));
  for (int i = 1; i <= 150; ++i)
    ASSERT_TRUE(stack.push(text(i), false));
  EXPECT_EQ(stack.getPosition(), 150u);
  EXPECT_EQ(stack.getDepth(), 99u);
  for (int i = 0; i < 99; ++i)
    EXPECT_TRUE(stack.undo());
  EXPECT_EQ(stack.getPosition(), 51u);
  EXPECT_EQ(stack.currentText(), text(51));
  // The 100th undo stays where it is: the snapshot before was overwritten.
  EXPECT_FALSE(stack.undo());
  EXPECT_EQ(stack.currentText(), text(51));
  // And every step comes forward again.
  for (int i = 0; i < 99; ++i)
    EXPECT_TRUE(stack.redo());
  EXPECT_FALSE(stack.redo());
  EXPECT_EQ(stack.currentText(), text(150));
}

TEST(UndoStack, ANewSnapshotAfterAnUndoDropsTheRedoBranch) {
  SparkbenchUndoStack stack;
  stack.push(text(0), true);
  stack.push(text(1), false);
  stack.push(text(2), false);
  ASSERT_TRUE(stack.undo());
  EXPECT_EQ(stack.getRedoCount(), 1u);
  EXPECT_TRUE(stack.push(text(7), false));
  EXPECT_EQ(stack.getRedoCount(), 0u);
  EXPECT_FALSE(stack.redo());
  EXPECT_EQ(stack.currentText(), text(7));
  ASSERT_TRUE(stack.undo());
  EXPECT_EQ(stack.currentText(), text(1));
}

TEST(UndoStack, AnUnchangedTextAddsNoSnapshotAndAResetWithItKeepsTheHistory) {
  SparkbenchUndoStack stack;
  stack.push(text(0), true);
  // At the first snapshot too: the same text again is no step.
  EXPECT_FALSE(stack.push(text(0), false));
  EXPECT_EQ(stack.getPosition(), 0u);
  stack.push(text(1), false);
  EXPECT_FALSE(stack.push(text(1), false));
  EXPECT_FALSE(stack.push(text(1), true));
  EXPECT_EQ(stack.getPosition(), 1u);
  EXPECT_EQ(stack.getDepth(), 1u);
  // Another text with a reset restarts the history with it.
  EXPECT_TRUE(stack.push(text(5), true));
  EXPECT_EQ(stack.getPosition(), 0u);
  EXPECT_EQ(stack.getDepth(), 0u);
  EXPECT_FALSE(stack.undo());
  EXPECT_EQ(stack.currentText(), text(5));
  EXPECT_FALSE(stack.push("", false));
}

TEST(UndoStack, TheSavedMarkFollowsThePosition) {
  SparkbenchUndoStack stack;
  stack.push(text(0), true);
  stack.markSaved();
  EXPECT_TRUE(stack.isSaved());
  stack.push(text(1), false);
  EXPECT_FALSE(stack.isSaved());
  stack.undo();
  EXPECT_TRUE(stack.isSaved());
  stack.markUnsaved();
  EXPECT_FALSE(stack.isSaved());
}

TEST(UndoStack, ALargeTextComesBackWholeAndAClearedSlotIsReported) {
  std::string sLarge;
  for (int i = 0; i < 20000; ++i)
    sLarge += "{\"name\":\"emitter " + std::to_string(i) + "\",\"scale\":0.12345},";
  SparkbenchUndoStack stack;
  ASSERT_TRUE(stack.push(sLarge, true));
  EXPECT_LT(stack.current().vecCompressed.size(), sLarge.size() / 4);
  EXPECT_EQ(stack.currentText(), sLarge);
  EXPECT_EQ(stack.current().uHash, SparkbenchUndoStack::hashText(sLarge));
  stack.clear();
  EXPECT_EQ(stack.getPosition(), 0u);
  LogCapture log;
  EXPECT_EQ(stack.currentText(), "");
  ASSERT_EQ(log.asserts().size(), 1u);
  EXPECT_EQ(log.asserts()[0], "pCompressed");
}

} // namespace

} // namespace sparkbench_undo_stack_test
