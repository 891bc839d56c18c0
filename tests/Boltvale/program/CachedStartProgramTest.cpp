// The content tool's cache run on a fresh user folder, then the game started on that folder: the
// texture, mesh and shader caches the game reads on its way into the menu scene, and into a new
// survival world with its trees, boulders and characters, are all there, so it logs no cache miss.
#include "BuildingDriver.h"
#include "gameplay/HarvestableManager.h"

#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/io/PathGlobals.h"

#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace cached_start_program_test {

namespace {

// The log's lines that report a cache the game had to build itself.
std::vector<std::string> cacheMisses(const std::string& sLog) {
  std::vector<std::string> vecMisses;
  std::istringstream lines(sLog);
  for (std::string sLine; std::getline(lines, sLine);)
    for (const char* szMiss :
         {"Texture cache miss!", "Mesh cache miss!", "Shader cache miss", "Failed to load shader cache for",
          "Texture cache failed!", "Mesh cache failed!"})
      if (sLine.find(szMiss) != std::string::npos) vecMisses.push_back(sLine);
  return vecMisses;
}

// The start-up's shader summary without its time: how many materials, pipelines and programs, and
// how many shaders came from the cache or were compiled.
std::string shaderSummary(const std::string& sLog) {
  const size_t uAt = sLog.find("Shaders ready: ");
  if (uAt == std::string::npos) return {};
  const size_t uEnd = sLog.find(" in ", uAt);
  return sLog.substr(uAt, uEnd == std::string::npos ? std::string::npos : uEnd - uAt);
}

// Whether every texture the frames asked for has come in (none is still waiting for its task).
bool texturesSettled() {
  if (g_rigworkResourceManager == nullptr) return false;
  for (const TextureResource* pTexture : g_rigworkResourceManager->getFileTextures())
    if (pTexture->getLoadState() == TextureLoadState_TaskQueued ||
        pTexture->getLoadState() == TextureLoadState_Queued)
      return false;
  return true;
}

// Runs the content tool's cache process on the user folder the game then uses, without showing its
// window; its output.
std::string runCacheProcess() {
#ifndef RIGWORK_KILNWORKS
  return {};
#else
  const std::string sCommand = std::string("'") + RIGWORK_KILNWORKS + "' --cache --hidden 2>&1";
  FILE* pPipe = popen(sCommand.c_str(), "r");
  EXPECT_NE(pPipe, nullptr);
  if (pPipe == nullptr) return {};
  std::string sToolOutput;
  std::array<char, 4096> arrBuffer{};
  for (size_t uRead; (uRead = std::fread(arrBuffer.data(), 1, arrBuffer.size(), pPipe)) > 0;)
    sToolOutput.append(arrBuffer.data(), uRead);
  const int iStatus = pclose(pPipe);
  EXPECT_TRUE(WIFEXITED(iStatus));
  EXPECT_EQ(WEXITSTATUS(iStatus), 0) << sToolOutput.substr(
      sToolOutput.size() > 4000 ? sToolOutput.size() - 4000 : 0);
  return sToolOutput;
#endif
}

class CachedStartProgram : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }

  // Runs the game into its menu scene, until the textures its first frames asked for are loaded.
  std::string runGameToTheMenuScene() {
    GameProgramHooks hooks;
    int iFrames = 0, iSceneFrames = 0;
    hooks.onFrame = [&](Rigwork& game) {
      if (++iFrames == 4000) game.getWindow()->postQuit();
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
      if (pMenu == nullptr || pMenu->getMenuScene() == nullptr) return;
      // The scene has drawn once (its textures are asked for) and what it asked for has loaded.
      if (++iSceneFrames > 1 && texturesSettled()) {
        m_bReachedScene = true;
        game.getWindow()->postQuit();
      }
    };
    const char* arrArgs[] = {"Boltvale", "-window"};
    EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
    return readAll(g_sLogFilePath);
  }

  TempDir m_user;
  bool m_bReachedScene = false;
};

TEST_F(CachedStartProgram, AGameStartedAfterTheCacheRunLogsNoCacheMiss) {
#ifndef RIGWORK_KILNWORKS
  GTEST_SKIP() << "Kilnworks is not built";
#else
  const std::string sToolOutput = runCacheProcess();
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(sToolOutput.find("Caching Renderables"), std::string::npos);
  EXPECT_NE(sToolOutput.find("Caching Shaders"), std::string::npos);

  const std::string sLog = runGameToTheMenuScene();
  ASSERT_TRUE(m_bReachedScene) << "the game never showed its menu scene";
  const std::vector<std::string> vecMisses = cacheMisses(sLog);
  EXPECT_TRUE(vecMisses.empty()) << vecMisses.size() << " misses, the first: " << vecMisses.front();
  // The caches were read, not rebuilt: the shader start-up took every shader from the cache.
  EXPECT_NE(sLog.find("from the shader cache, 0 compiled)"), std::string::npos)
      << "every start-up shader came from the cache";
  // The first start after the cache run does what a warm start does, no more: its first frame
  // comes no later (the times themselves are the cache run bench's).
  m_bReachedScene = false;
  const std::string sWarmLog = runGameToTheMenuScene();
  ASSERT_TRUE(m_bReachedScene);
  EXPECT_TRUE(cacheMisses(sWarmLog).empty());
  EXPECT_FALSE(shaderSummary(sLog).empty());
  EXPECT_EQ(shaderSummary(sLog), shaderSummary(sWarmLog));
#endif
}

TEST_F(CachedStartProgram, WithoutTheCacheRunTheGameBuildsItsCachesAndSaysSo) {
  // The check above can fail: a fresh folder without the tool's run misses every cache.
  const std::string sLog = runGameToTheMenuScene();
  ASSERT_TRUE(m_bReachedScene);
  EXPECT_FALSE(cacheMisses(sLog).empty());
}

// The caches here are the content tool's alone: a start cache of earlier runs would hide a miss.
class CachedWorldProgram : public building_driver::BuildingProgram {
protected:
  CachedWorldProgram() { m_bStartCache = false; }
};

TEST_F(CachedWorldProgram, ASurvivalWorldStartedAfterTheCacheRunLogsNoCacheMiss) {
#ifndef RIGWORK_KILNWORKS
  GTEST_SKIP() << "Kilnworks is not built";
#else
  const std::string sToolOutput = runCacheProcess();
  ASSERT_FALSE(HasFailure());
  // A new survival world: the cells round the spawn grow their trees, boulders and bushes (each
  // drawn), the character stands in it, and what the frames asked for has loaded.
  int iSettled = 0;
  bool bGrown = false;
  ASSERT_EQ(run(
                [&](PlayState&, MyPlayer&, int iFrame) {
                  for (int32_t iId = 1; !bGrown && g_rigworkHarvestableManager != nullptr && iId < 4096;
                       ++iId)
                    bGrown = g_rigworkHarvestableManager->getHarvestable(iId) &&
                             g_rigworkHarvestableManager->hasGraphics(iId);
                  iSettled = bGrown && texturesSettled() ? iSettled + 1 : 0;
                  return iSettled > 30 || iFrame > 3000;
                },
                {"-open", "RANDOM"}),
            0)
      << m_sLog.substr(m_sLog.size() > 8000 ? m_sLog.size() - 8000 : 0);
  ASSERT_TRUE(m_bLeft);
  EXPECT_TRUE(bGrown) << "the world grew no harvestables";
  EXPECT_NE(m_sLog.find("Game mode: Survival"), std::string::npos);
  const std::vector<std::string> vecMisses = cacheMisses(m_sLog);
  EXPECT_TRUE(vecMisses.empty()) << vecMisses.size() << " misses, the first: " << vecMisses.front();
  for (size_t i = 0; i < vecMisses.size() && i < 40; ++i)
    ADD_FAILURE() << vecMisses[i];
#endif
}

} // namespace

} // namespace cached_start_program_test
