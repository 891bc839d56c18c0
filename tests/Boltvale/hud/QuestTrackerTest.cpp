// The quest tracker's rules for what a script gives it: each task element read into its row (text,
// counter, check mark and their defaults), the row's caption with the counter's colour, and the
// two slots: a second main quest replaces the first and leaves the side quest, untracking takes
// down only that quest, more than four tasks are cut to four.
#include "Boltvale/hud/QuestGui.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <string>

namespace quest_tracker_test {

namespace {

Json::Value parse(const std::string& sText) {
  Json::Value value;
  Json::Reader().parse(sText, value);
  return value;
}

TEST(QuestTracker, EachTaskElementIsReadIntoItsRow) {
  struct Case {
    const char* szElement;
    const char* szText;
    bool bHasCount, bHasComplete, bCompleted;
    const char* szCaption;
  } cases[] = {
      {"null", "No text", false, false, false, "#FFFFFFNo text"},
      {"\"a string\"", "", false, false, false, "#FFFFFF"},
      {"{}", "No text", false, false, false, "#FFFFFFNo text"},
      {R"({"text": "Chop a tree"})", "Chop a tree", false, false, false, "#FFFFFFChop a tree"},
      {R"({"text": "Chop", "complete": false})", "Chop", false, true, false, "#FFFFFFChop"},
      {R"({"text": "Chop", "complete": true})", "Chop", false, true, true, "#FFFFFFChop"},
      {R"({"text": "Wood", "count": 2, "target": 5})", "Wood", true, true, false, "#FFFFC02/5 #FFFFFFWood"},
      {R"({"text": "Wood", "count": 5, "target": 5})", "Wood", true, true, true, "#FFFFFF5/5 #FFFFFFWood"},
      // A counted task's own "complete" gives way to its count.
      {R"({"text": "Wood", "complete": true, "count": 1, "target": 2})", "Wood", true, true, false,
       "#FFFFC01/2 #FFFFFFWood"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szElement);
    const QuestTaskInfo task = QuestGui::readQuestTask(parse(c.szElement));
    EXPECT_EQ(task.sText, c.szText);
    EXPECT_EQ(task.bHasCount, c.bHasCount);
    EXPECT_EQ(task.bHasComplete, c.bHasComplete);
    EXPECT_EQ(task.isCompleted(), c.bCompleted);
    EXPECT_EQ(QuestGui::taskCaption(task), c.szCaption);
  }
}

TEST(QuestTracker, TheMainAndTheSideSlotTrackTheirOwnQuest) {
  QuestGui tracker; // no widgets: the slots alone
  tracker.trackQuest("wood", "Wood", "icon_mainquest_medium.png", true, {});
  tracker.trackQuest("stone", "Stone", "icon_sidequest_medium.png", false, {});
  EXPECT_EQ(tracker.getTrackedQuest(0), "wood");
  EXPECT_EQ(tracker.getTrackedQuest(1), "stone");
  tracker.trackQuest("bench", "Bench", "icon_mainquest_medium.png", true, std::vector<QuestTaskInfo>(6));
  EXPECT_EQ(tracker.getTrackedQuest(0), "bench") << "a second main quest replaces the first";
  EXPECT_EQ(tracker.getTrackedQuest(1), "stone");
  EXPECT_EQ(tracker.getTaskCount(0), 4u) << "six tasks are cut to four";
  tracker.untrackQuest("wood");
  EXPECT_EQ(tracker.getTrackedQuest(0), "bench") << "a quest not tracked changes nothing";
  tracker.untrackQuest("bench");
  EXPECT_EQ(tracker.getTrackedQuest(0), "");
  EXPECT_EQ(tracker.getTrackedQuest(1), "stone");
  EXPECT_TRUE(tracker.isOverlapped());
  EXPECT_TRUE(tracker.open());
  tracker.setHidden(true);
  EXPECT_TRUE(tracker.isActive()) << "hidden, it stays open";
}

} // namespace

} // namespace quest_tracker_test
