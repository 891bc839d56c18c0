// The content tool's cache run on a fresh user folder, then the game started on that folder: the
// texture, mesh and shader caches the game reads on its way into the menu scene are all there, so
// it logs no cache miss.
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

// Whether every texture the frames asked for has come in (none is still waiting for its task).
bool texturesSettled() {
  if (g_rigworkResourceManager == nullptr) return false;
  for (const TextureResource* pTexture : g_rigworkResourceManager->getFileTextures())
    if (pTexture->getLoadState() == TextureLoadState_TaskQueued ||
        pTexture->getLoadState() == TextureLoadState_Queued)
      return false;
  return true;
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
  // The tool runs on the same user folder the game then uses, without showing its window.
  const std::string sCommand = std::string("'") + RIGWORK_KILNWORKS + "' --cache --hidden 2>&1";
  FILE* pPipe = popen(sCommand.c_str(), "r");
  ASSERT_NE(pPipe, nullptr);
  std::string sToolOutput;
  std::array<char, 4096> arrBuffer{};
  for (size_t uRead; (uRead = std::fread(arrBuffer.data(), 1, arrBuffer.size(), pPipe)) > 0;)
    sToolOutput.append(arrBuffer.data(), uRead);
  const int iStatus = pclose(pPipe);
  ASSERT_TRUE(WIFEXITED(iStatus));
  ASSERT_EQ(WEXITSTATUS(iStatus), 0) << sToolOutput.substr(
      sToolOutput.size() > 4000 ? sToolOutput.size() - 4000 : 0);
  EXPECT_NE(sToolOutput.find("Caching Renderables"), std::string::npos);
  EXPECT_NE(sToolOutput.find("Caching Shaders"), std::string::npos);

  const std::string sLog = runGameToTheMenuScene();
  ASSERT_TRUE(m_bReachedScene) << "the game never showed its menu scene";
  const std::vector<std::string> vecMisses = cacheMisses(sLog);
  EXPECT_TRUE(vecMisses.empty()) << vecMisses.size() << " misses, the first: " << vecMisses.front();
  // The caches were read, not rebuilt: the shader start-up took every shader from the cache.
  EXPECT_NE(sLog.find("from the shader cache, 0 compiled)"), std::string::npos)
      << "every start-up shader came from the cache";
#endif
}

TEST_F(CachedStartProgram, WithoutTheCacheRunTheGameBuildsItsCachesAndSaysSo) {
  // The check above can fail: a fresh folder without the tool's run misses every cache.
  const std::string sLog = runGameToTheMenuScene();
  ASSERT_TRUE(m_bReachedScene);
  EXPECT_FALSE(cacheMisses(sLog).empty());
}

} // namespace
