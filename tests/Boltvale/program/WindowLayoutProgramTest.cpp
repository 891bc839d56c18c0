// The windows of a game side by side at 1280 x 720, through the real window: in a new survival
// game the quest tracker shows its first quest at the right; the inventory opened with I stands
// beside it, no shown part of the one drawn over the other, and neither cuts a text short.
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "MenuDriver.h"

#include <string>
#include <vector>

namespace window_layout_program_test {

namespace {

using namespace building_driver;

// The shown rectangles of the widgets under the root that draw something of their own (a skin or
// a text), the root itself included.
std::vector<MyGUI::IntCoord> drawnRects(MyGUI::Widget* pRoot) {
  std::vector<MyGUI::IntCoord> vec;
  menu_driver::forEachShown(pRoot, [&](MyGUI::Widget* pWidget) {
    const MyGUI::IntCoord c = pWidget->getAbsoluteCoord();
    if (pWidget->getInheritedVisible() && c.width > 0 && c.height > 0 &&
        (!menu_driver::caption(pWidget).empty() || pWidget->getAlpha() > 0.0f))
      vec.push_back(c);
    return true;
  });
  return vec;
}

bool overlap(const MyGUI::IntCoord& a, const MyGUI::IntCoord& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

TEST_F(BuildingProgram, TheSurvivalInventoryStandsBesideTheQuestTrackerAndCutsNoText) {
  std::vector<std::string> vecProblems;
  int iWait = 0;
  const std::vector<Step> vecSteps = {
      {"the quest tracker shows the first quest", [](MyPlayer&) {},
       [](MyPlayer&) {
         MyGUI::Widget* pTracker = menu_driver::visible("QuestPanel");
         return pTracker != nullptr && menu_driver::visible("QuestTask") != nullptr;
       }},
      {"I opens the inventory", [](MyPlayer&) { menu_driver::tap(SDL_SCANCODE_I, SDLK_i); },
       [&](MyPlayer&) {
         if (menu_driver::visible("InventoryPanel") == nullptr) return false;
         return ++iWait > 5;
       },
       "h158-survival-inventory-and-quest"},
      {"the two stand apart, every text whole", [](MyPlayer&) {},
       [&](MyPlayer&) {
         MyGUI::Widget* pInventory = menu_driver::visible("InventoryPanel");
         MyGUI::Widget* pTracker = menu_driver::visible("QuestPanel");
         if (pInventory == nullptr || pTracker == nullptr) return false;
         const MyGUI::IntCoord window = pInventory->getAbsoluteCoord();
         for (MyGUI::Widget* pTask : menu_driver::findVisible("QuestTask"))
           for (const MyGUI::IntCoord& c : drawnRects(pTask))
             if (overlap(c, window))
               vecProblems.push_back("the quest tracker's '" + pTask->getName() + "' at " + c.print() +
                                     " is drawn over the inventory at " + window.print());
         for (MyGUI::Widget* pRoot : {pInventory, pTracker})
           for (std::string& sCut : menu_driver::cutTexts(pRoot))
             vecProblems.push_back(std::move(sCut));
         return true;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  for (const std::string& s : vecProblems)
    ADD_FAILURE() << s;
}

} // namespace

} // namespace window_layout_program_test
