// The program's check of the hooks that lower layers own: the real program starts, plays a hosted
// game and leaves it; every hook it left empty must be listed under "Still missing" in the README
// of the folder that owns it, and the program must have logged it.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/LayerHookTable.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "core/io/PathGlobals.h"

#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <MyGUI.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace layer_hook_check_test {

namespace {

// The "Still missing" item of a README's head, without its backticks; empty when it has none. The
// item runs from its bullet to the next bullet, heading or blank line.
std::string stillMissingItem(const std::string& sReadme) {
  std::istringstream lines(sReadme);
  std::string sLine, sItem;
  bool bInItem = false;
  while (std::getline(lines, sLine)) {
    const bool bBullet = sLine.rfind("- ", 0) == 0;
    if (bInItem && (bBullet || sLine.empty() || sLine[0] == '#')) break;
    if (bBullet && (sLine.rfind("- **Still missing:**", 0) == 0 || sLine.rfind("- Still missing:", 0) == 0))
      bInItem = true;
    if (bInItem) sItem += sLine + " ";
  }
  std::string sPlain;
  for (char c : sItem)
    if (c != '`') sPlain += c;
  // Wrapped lines join with single spaces.
  std::string sJoined;
  for (char c : sPlain)
    if (!(c == ' ' && !sJoined.empty() && sJoined.back() == ' ')) sJoined += c;
  return sJoined;
}

TEST(LayerHookReadme, TheStillMissingItemEndsAtTheNextBulletAndDropsBackticks) {
  const std::string sReadme = "# x\n\n- **Owns:** `A::fnB`\n- **Still missing:** the `C::fnD` hook,\n"
                              "  wrapped `E::fnF`.\n- **Threads:** `G::fnH`\n";
  const std::string sItem = stillMissingItem(sReadme);
  EXPECT_NE(sItem.find("C::fnD"), std::string::npos) << sItem;
  EXPECT_NE(sItem.find("wrapped E::fnF"), std::string::npos) << sItem;
  EXPECT_EQ(sItem.find("A::fnB"), std::string::npos) << sItem;
  EXPECT_EQ(sItem.find("G::fnH"), std::string::npos) << sItem;
  EXPECT_EQ(stillMissingItem("- Still missing: nothing.\n\n`X::fnY`\n").find("X::fnY"), std::string::npos);
}

class LayerHookCheck : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_root = std::filesystem::path(szData).parent_path();
    setenv("RIGWORK_USER_DIR", (m_user / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_user / "logs").c_str(), 1);
    setenv("RIGWORK_INSTALL_DIR", m_root.c_str(), 1);
  }

  std::string readmeOf(const char* szFolder) const { return readAll(m_root / szFolder / "README.md"); }

  TempDir m_user;
  std::filesystem::path m_root;
};

TEST_F(LayerHookCheck, EveryRowNamesAFolderWithAReadmeAndEachHookOnce) {
  std::set<std::string> setNames;
  for (const LayerHook& hook : getLayerHooks()) {
    EXPECT_FALSE(readmeOf(hook.szFolder).empty()) << hook.szFolder;
    EXPECT_TRUE(setNames.insert(hook.szName).second) << "listed twice: " << hook.szName;
    EXPECT_NE(hook.fnFilled, nullptr) << hook.szName;
  }
}

TEST_F(LayerHookCheck, TheProgramFillsEveryHookItsReadmeDoesNotListAsStillMissing) {
  enum class Step { WaitForMenu, Loading, Playing, Leaving, Done };
  Step eStep = Step::WaitForMenu;
  std::vector<const LayerHook*> vecEmpty;
  int iFrames = 0, iPlayFrames = 0;
  bool bCheckedHostedGame = false;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 4000) game.getWindow()->postQuit();
    switch (eStep) {
    case Step::WaitForMenu: {
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      vecEmpty = findEmptyLayerHooks(LayerHookStage::Startup);
      auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
      ASSERT_NE(pMenu, nullptr);
      pMenu->startNewCreativeGame();
      eStep = Step::Loading;
      return;
    }
    case Step::Loading:
      if (game.getCurrentStateType() == GameStateType::Game) eStep = Step::Playing;
      return;
    case Step::Playing:
      // A few frames in, the game's managers and worlds are all there.
      if (++iPlayFrames < 20) return;
      for (const LayerHook* pHook : findEmptyLayerHooks(LayerHookStage::HostedGame))
        vecEmpty.push_back(pHook);
      bCheckedHostedGame = true;
      if (auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get())) pPlay->requestLeave();
      eStep = Step::Leaving;
      return;
    case Step::Leaving:
      if (game.getCurrentStateType() != GameStateType::Menu) return;
      eStep = Step::Done;
      game.getWindow()->postQuit();
      return;
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  const std::string sLog = readAll(g_sLogFilePath);
  ASSERT_EQ(eStep, Step::Done) << sLog;
  ASSERT_TRUE(bCheckedHostedGame);
  // And it reported no hook that is filled: every line it wrote names one of the empty hooks.
  for (size_t uAt = sLog.find("Layer hook not filled: "); uAt != std::string::npos;
       uAt = sLog.find("Layer hook not filled: ", uAt + 1)) {
    const std::string sLine = sLog.substr(uAt, sLog.find('\n', uAt) - uAt);
    EXPECT_TRUE(std::any_of(vecEmpty.begin(), vecEmpty.end(),
                            [&](const LayerHook* pHook) {
                              return sLine == std::string("Layer hook not filled: ") + pHook->szName + " (" +
                                                  pHook->szFolder + ")";
                            }))
        << "the program reported a filled hook as empty: " << sLine;
  }
  for (const LayerHook* pHook : vecEmpty) {
    const std::string sItem = stillMissingItem(readmeOf(pHook->szFolder));
    EXPECT_NE(sItem.find(pHook->szName), std::string::npos)
        << pHook->szName << " is empty, and " << pHook->szFolder
        << "/README.md does not list it as still missing";
    // The program itself reported it when it checked.
    EXPECT_NE(
        sLog.find(std::string("Layer hook not filled: ") + pHook->szName + " (" + pHook->szFolder + ")"),
        std::string::npos)
        << pHook->szName;
  }
}

} // namespace

} // namespace layer_hook_check_test
