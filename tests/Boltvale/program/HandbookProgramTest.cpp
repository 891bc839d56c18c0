// The handbook in the player's hand through the real window: H opens the book window while a block
// is held, and the book is taken out straight to the reading pose for as long as the window is
// open (the host hears that the player holds it); H again puts it straight away and the block is
// held again. Taken from the hotbar, the book comes out to its idle pose; a click of the build
// button opens the window and raises the book to read, and closing lowers it back to idle. The
// window opens with the system cursor in the middle of the view.
#include "Boltvale/hud/HandbookGui.h"
#include "Boltvale/player/HandbookTool.h"
#include "Boltvale/program/BuildingDriver.h"
#include "core/UuidConstants.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>
#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <json/json.h>
#include <sstream>
#include <string>
#include <vector>

namespace handbook_program_test {

namespace {

using namespace building_driver;

enum Slot : int32_t { kBlockSlot = 0, kBookSlot = 7 };

void tap(SDL_Scancode eCode, SDL_Keycode iSym) {
  key(eCode, iSym, true);
  key(eCode, iSym, false);
}
void pressSlot(int32_t iSlot) { tap(SDL_Scancode(SDL_SCANCODE_1 + iSlot), SDLK_1 + iSlot); }

std::shared_ptr<Tool> ownBook(MyPlayer& player) {
  return g_rigworkToolManager != nullptr
             ? g_rigworkToolManager->findPlayerTool(UidHandbookTool, player.getPlayerId())
             : nullptr;
}
std::shared_ptr<HandbookTool> bookTool(MyPlayer& player) {
  const std::shared_ptr<Tool> pBook = ownBook(player);
  return pBook ? std::dynamic_pointer_cast<HandbookTool>(pBook->getToolImplementation()) : nullptr;
}
// What the host's character of the player holds.
Uuid hostHeld(MyPlayer& player) {
  const std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager != nullptr ? g_rigworkCharacterManager->getCharacter(player.getCharacterId())
                                           : nullptr;
  return pCharacter ? pCharacter->m_uidHeldItem : Uuid();
}
bool bookShown() {
  return g_rigworkInGameGuiManager != nullptr &&
         g_rigworkInGameGuiManager->getExclusiveGui() == &g_rigworkInGameGuiManager->getHandbook();
}
// Both machines of the book in the state.
bool bookIn(MyPlayer& player, const char* szState) {
  const std::shared_ptr<HandbookTool> pTool = bookTool(player);
  return pTool && pTool->getTpMachine().m_sCurrent == szState && pTool->getFpMachine().m_sCurrent == szState;
}

TEST_F(BuildingProgram, TheBookComesOutWithTheHandbookWindowAndGoesAwayWithIt) {
  Uuid block;
  std::string sSeen;
  auto seen = [&](MyPlayer& player) {
    const std::shared_ptr<HandbookTool> pTool = bookTool(player);
    sSeen = std::string("window ") + (bookShown() ? "open" : "closed") + ", host holds " +
            hostHeld(player).toString() + ", forced " + (player.getForcedTool() ? "yes" : "no") +
            ", states " +
            (pTool ? pTool->getTpMachine().m_sCurrent + "/" + pTool->getFpMachine().m_sCurrent : "-");
  };
  const std::vector<Step> vecSteps = {
      {"the player's book and a block on the hotbar", [](MyPlayer&) {},
       [&](MyPlayer& player) {
         for (int32_t i = 0; i < MyPlayer::kConnectToolSlot && block.isNil(); ++i)
           if (g_rigworkShapeManager->isBlock(player.getHotbarItem(i))) block = player.getHotbarItem(i);
         player.setHotbarItem(kBlockSlot, block);
         player.setHotbarItem(kBookSlot, UidHandbookTool);
         return !block.isNil() && ownBook(player) != nullptr;
       }},
      {"key 1 holds the block", [](MyPlayer&) { pressSlot(kBlockSlot); },
       [&](MyPlayer& player) { return hostHeld(player) == block; }},
      {"H opens the window and the book comes out to be read", [](MyPlayer&) { tap(SDL_SCANCODE_H, SDLK_h); },
       [&](MyPlayer& player) {
         seen(player);
         const std::shared_ptr<Tool> pBook = ownBook(player);
         if (!bookShown() || player.getForcedTool() != pBook || hostHeld(player) != UidHandbookTool ||
             !bookIn(player, "useidle"))
           return false;
         // The book opened with the system cursor in the middle of the view.
         int iMouseX = -1, iMouseY = -1;
         SDL_GetMouseState(&iMouseX, &iMouseY);
         EXPECT_EQ(iMouseX, int(g_rigworkGuiSystemManager->getViewWidth() / 2));
         EXPECT_EQ(iMouseY, int(g_rigworkGuiSystemManager->getViewHeight() / 2));
         // The reading takes are the shipped book's own, their lengths known once its models load.
         const ToolAnimationState& use = bookTool(player)->getTpMachine().m_mapStates.at("use");
         if (use.fDuration <= 0.0f) return false;
         EXPECT_EQ(use.sAnimation, "handbook_use_into");
         EXPECT_NEAR(use.fDuration, 0.3f, 0.02f);
         EXPECT_TRUE(bookTool(player)->getTpMachine().m_mapStates.at("useidle").bLooping);
         EXPECT_TRUE(bookTool(player)->areFpAnimationsReady());
         return true;
       },
       "handbook-reading"},
      {"H closes the window, the book is put away and the block held again",
       [](MyPlayer&) { tap(SDL_SCANCODE_H, SDLK_h); },
       [&](MyPlayer& player) {
         seen(player);
         // The character holds the block again and plays the book's states no more: its machine
         // stays in the special put-away (or has run into "unequip"); the hands end put away.
         const std::shared_ptr<HandbookTool> pTool = bookTool(player);
         return !bookShown() && player.getForcedTool() == nullptr && hostHeld(player) == block && pTool &&
                (pTool->getTpMachine().m_sCurrent == "close_unequip" ||
                 pTool->getTpMachine().m_sCurrent == "unequip") &&
                pTool->getFpMachine().m_sCurrent == "unequip" && !pTool->isEquipped();
       }},
      {"key 8 takes the book from the hotbar to its idle pose", [](MyPlayer&) { pressSlot(kBookSlot); },
       [&](MyPlayer& player) {
         seen(player);
         return hostHeld(player) == UidHandbookTool && bookIn(player, "idle") && !bookShown();
       }},
      {"a click opens the window and raises the book",
       [](MyPlayer&) {
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer& player) {
         seen(player);
         return bookShown() && player.getForcedTool() == nullptr && bookIn(player, "useidle");
       }},
      {"H closes the window and the book goes back to idle in the hand",
       [](MyPlayer&) { tap(SDL_SCANCODE_H, SDLK_h); },
       [&](MyPlayer& player) {
         seen(player);
         return !bookShown() && hostHeld(player) == UidHandbookTool && bookIn(player, "idle") &&
                bookTool(player)->isEquipped();
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << sSeen << "\n" << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
}

// The name of each chapter on its tab is a whole word, as its tooltip names the chapter (or the
// tooltip's initials), never a word cut short, and it is drawn within its tab.
TEST_F(BuildingProgram, EachHandbookTabShowsAWholeWordOfItsChapterWithinTheTab) {
  Json::Value document;
  {
    std::ifstream in(std::filesystem::path(m_sInstallDir) / "data/Data/Gui/Handbook/Handbook.json");
    Json::CharReaderBuilder builder;
    std::string sErrors;
    ASSERT_TRUE(Json::parseFromStream(builder, in, &document, &sErrors)) << sErrors;
  }
  auto wordsOf = [](const std::string& sText) {
    std::vector<std::string> vecWords;
    std::string sInitials;
    std::istringstream in(sText);
    for (std::string sWord; in >> sWord;) {
      for (char& c : sWord)
        c = char(std::tolower(static_cast<unsigned char>(c)));
      vecWords.push_back(sWord);
      sInitials += sWord[0];
    }
    vecWords.push_back(sInitials);
    return vecWords;
  };
  std::string sProblems;
  const std::vector<Step> vecSteps = {
      {"H opens the handbook", [](MyPlayer&) { tap(SDL_SCANCODE_H, SDLK_h); },
       [](MyPlayer&) { return bookShown(); }},
      {"every tab's caption is read", [](MyPlayer&) {},
       [&](MyPlayer&) {
         MyGUI::Widget* pRoot = MyGUI::Gui::getInstance().findWidgetT("Handbook", false);
         EXPECT_NE(pRoot, nullptr);
         if (pRoot == nullptr) return true;
         for (const char* szKey : HandbookGui::kChapters) {
           MyGUI::Widget* pTab = pRoot->findWidget(szKey);
           auto* pText = pTab != nullptr && pTab->getChildCount() > 0
                             ? pTab->getChildAt(0)->castType<MyGUI::TextBox>(false)
                             : nullptr;
           if (pText == nullptr) {
             sProblems += std::string(szKey) + ": no caption; ";
             continue;
           }
           std::string sCaption = pText->getCaption().asUTF8();
           const int iWidth = pText->getTextSize().width;
           for (char& c : sCaption)
             c = char(std::tolower(static_cast<unsigned char>(c)));
           const std::string sTip = document[szKey][0u].get("tooltip", "").asString();
           const std::vector<std::string> vecWords = wordsOf(sTip);
           if (std::find(vecWords.begin(), vecWords.end(), sCaption) == vecWords.end())
             sProblems += std::string(szKey) + ": \"" + sCaption + "\" is no word of \"" + sTip + "\"; ";
           if (iWidth > pTab->getWidth())
             sProblems += std::string(szKey) + ": \"" + sCaption + "\" is " + std::to_string(iWidth) +
                          " wide in a tab of " + std::to_string(pTab->getWidth()) + "; ";
         }
         return true;
       },
       "handbook-tabs"},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  EXPECT_EQ(sFailed, "");
  EXPECT_EQ(sProblems, "");
}

} // namespace

} // namespace handbook_program_test
