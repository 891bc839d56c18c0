// The whole program starts a survival game from "-open RANDOM": the survival content loads, the
// player's inventory holds the starting items, the world grows its harvestables, the game plays
// and leaves with its save written; the save opens again with the same inventory.
#include "Boltvale/GameInstance.h"
#include "Boltvale/GameState.h"
#include "Boltvale/GameWindow.h"
#include "Boltvale/PlayState.h"
#include "Boltvale/Rigwork.h"
#include "Boltvale/program/GameProgram.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "savedb/DatabaseManager.h"

#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using Counts = std::map<std::string, int64_t>;

class SurvivalProgram : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_sInstallDir = std::filesystem::path(szData).parent_path().string();
    setenv("RIGWORK_USER_DIR", (m_user / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_user / "logs").c_str(), 1);
  }

  int runWith(const std::function<void(Rigwork&)>& onFrame, std::vector<const char*> vecArgs) {
    setenv("RIGWORK_INSTALL_DIR", m_sInstallDir.c_str(), 1);
    GameProgramHooks hooks;
    int iFrames = 0;
    hooks.onFrame = [&](Rigwork& game) {
      if (++iFrames == 3000) game.getWindow()->postQuit();
      onFrame(game);
    };
    vecArgs.insert(vecArgs.begin(), {"Boltvale", "-window"});
    const int iResult = runGameProgram(int(vecArgs.size()), vecArgs.data(), hooks);
    m_sLog = readAll(g_sLogFilePath);
    return iResult;
  }

  // What the first player's inventory holds, by item uuid; empty while there is no such player.
  static Counts inventory() {
    Counts result;
    if (!g_rigworkPlayerManager || !g_rigworkContainerManager2) return result;
    std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(1);
    const Container* pInventory =
        pPlayer ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
    for (uint16_t u = 0; pInventory && u < pInventory->getSize(); ++u) {
      const ContainerSlot& slot = pInventory->getSlot(u);
      if (!slot.isEmpty()) result[slot.uuid.toString()] += slot.uQuantity;
    }
    return result;
  }

  // Plays the game the program opens for a number of frames, then leaves it and ends at the menu.
  struct Played {
    bool bPlayed = false;
    bool bBackAtMenu = false;
    std::string sSave;
    Counts inventory;
    size_t uHarvestableTypes = 0;
    bool bHarvestables = false;
  };
  Played play(std::vector<const char*> vecArgs) {
    Played played;
    int iPlayFrames = 0, iMenuFrames = 0;
    bool bLeaving = false;
    EXPECT_EQ(runWith(
                  [&](Rigwork& game) {
                    if (bLeaving) {
                      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 5) {
                        played.bBackAtMenu = true;
                        game.getWindow()->postQuit();
                      }
                      return;
                    }
                    if (game.getCurrentStateType() != GameStateType::Game) return;
                    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
                    if (pPlay == nullptr || pPlay->getGameInstance() == nullptr) return;
                    played.sSave = pPlay->getSavePath();
                    if (g_rigworkHarvestableManager) {
                      played.uHarvestableTypes = g_rigworkHarvestableManager->getHarvestableDataCount();
                      for (int32_t iId = 1; iId < 256 && !played.bHarvestables; ++iId)
                        played.bHarvestables = g_rigworkHarvestableManager->getHarvestable(iId) != nullptr;
                    }
                    if (++iPlayFrames == 200) {
                      played.bPlayed = true;
                      played.inventory = inventory();
                      pPlay->requestLeave();
                      bLeaving = true;
                    }
                  },
                  vecArgs),
              0);
    return played;
  }

  TempDir m_user;
  std::string m_sInstallDir;
  std::string m_sLog;
};

TEST_F(SurvivalProgram, ARandomSurvivalGameStartsWithTheStartingItemsPlaysSavesAndOpensAgain) {
  const Counts starting = {{"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8", 20}, // wood block
                           {"9c420c36-4831-5df0-9c54-7c1f02822028", 10}, // wood
                           {"d4a36b96-036f-5f19-bc66-7124de59cf7d", 5}}; // stone
  const Played first = play({"-open", "RANDOM"});
  ASSERT_TRUE(first.bPlayed) << m_sLog;
  EXPECT_EQ(m_sLog.find("Load failed"), std::string::npos) << m_sLog;
  EXPECT_NE(m_sLog.find("Game mode: Survival"), std::string::npos) << m_sLog;
  EXPECT_EQ(first.inventory, starting) << m_sLog;
  EXPECT_EQ(first.uHarvestableTypes, 3u);
  EXPECT_TRUE(first.bHarvestables) << "the cells around the spawn grow trees, boulders and scrap";
  EXPECT_TRUE(first.bBackAtMenu);
  ASSERT_TRUE(std::filesystem::exists(first.sSave)) << first.sSave;
  EXPECT_EQ(DatabaseManager::readGameInfo(first.sSave).m_eGameMode, 14u);

  // The save opens again: the returning player keeps what it had and gets nothing more.
  const Played again = play({"-open", first.sSave.c_str()});
  ASSERT_TRUE(again.bPlayed) << m_sLog;
  EXPECT_EQ(again.inventory, starting) << m_sLog;
  EXPECT_EQ(m_sLog.find("Load failed"), std::string::npos) << m_sLog;
}

} // namespace
