// The icon generator's tile picture taken in the running game: a new flat creative world lays its
// creative tiles around the origin, and the picture of the 1 x 1 tile at the origin, taken twice by
// two generators, is written as a PNG of the small size that is not blank (its pixels vary well
// above noise), shows the ground in its middle and the occluders' darkness where the neighbouring
// tiles lie, and is the same picture both times.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "NewWorldDriver.h"
#include "PictureFile.h"
#include "ProgramFolders.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "renderer/IconGenerator.h"
#include "renderer/Renderable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tile_picture_program_test {

namespace {

std::string readAll(const std::string& sPath) {
  std::ifstream in(sPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Picture = program_pictures::PictureFile;

Picture load(const std::string& sPath) { return program_pictures::loadPictureFile(sPath); }

// The pixels' variance: the sum of the three channels' variances.
double pixelVariance(const Picture& picture) {
  double dVariance = 0.0;
  const double n = double(picture.vecPixels.size());
  for (int c = 0; c < 3 && n > 0; ++c) {
    double dSum = 0.0, dSquares = 0.0;
    for (const std::array<int, 3>& p : picture.vecPixels) {
      dSum += p[c];
      dSquares += double(p[c]) * p[c];
    }
    dVariance += dSquares / n - (dSum / n) * (dSum / n);
  }
  return dVariance;
}

bool isGround(const std::array<int, 3>& p) { return p[1] > p[0] + 10 && p[1] > p[2] + 10; }
// Within a few units of the tile picture's clear colour (0.23137255, 0.23921569, 0.27058825).
bool isClear(const std::array<int, 3>& p) {
  return std::abs(p[0] - 59) + std::abs(p[1] - 61) + std::abs(p[2] - 69) < 12;
}

class TilePictureProgram : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }
  TempDir m_user;
};

TEST_F(TilePictureProgram, TheCreativeTileAtTheOriginIsPicturedTheSameTwice) {
  program_world::NewCreativeWorld world("Tile Picture", "Flat world");
  int iFrames = 0, iLevelFrames = 0;
  bool bTaken = false, bLeft = false;
  std::array<bool, 2> arrSaved{};
  std::array<std::string, 2> arrFiles;
  bool bRejected = true, bOccludersListed = true;
  size_t uOccluders = 0;
  std::array<size_t, 2> arrCounts{};
  std::array<std::array<uint32_t, 2>, 2> arrTargets{};
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 5000) game.getWindow()->postQuit();
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    if (bLeft) {
      if (game.getCurrentStateType() == GameStateType::Menu) game.getWindow()->postQuit();
      return;
    }
    if (!bTaken) {
      if (!world.step(game)) return;
      // A few frames for the ground tiles and their streamed textures.
      if (++iLevelFrames < 90) return;
      for (size_t i = 0; i < 2; ++i) {
        IconGenerator generator;
        const std::string sPath = "$CACHE_DATA/tile_" + std::to_string(i) + ".png";
        arrSaved[i] = generator.createTileIcon(sPath, 1, 1, true);
        arrFiles[i] = DirectoryManager::resolvePath(sPath);
        if (i != 0) continue;
        // The small tile renders at four times its size; a second picture of that size reuses the
        // target, a picture of another size gets one of its own.
        arrTargets[0] = generator.getTargetSize(220, 150, 4);
        generator.createTileIcon("$CACHE_DATA/tile_again.png", 1, 1, true);
        arrCounts[0] = generator.getTargetCount();
        generator.createWorldIcon("$CACHE_DATA/world.png", 1, 1, true);
        arrCounts[1] = generator.getTargetCount();
        arrTargets[1] = generator.getTargetSize(310, 310, 4);
        bOccludersListed = generator.getOccluders()->m_bInList != 0;
        uOccluders = generator.getOccluders()->m_vecInstances.size();
      }
      // A path outside every data key is refused and leaves no file.
      IconGenerator generator;
      bRejected = !generator.createTileIcon((m_user / "stray.png").string(), 1, 1, true) &&
                  !std::filesystem::exists(m_user / "stray.png");
      bTaken = true;
      if (pPlay) pPlay->requestLeave();
      bLeft = true;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  const std::string sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(bTaken) << sLog;
  EXPECT_TRUE(bRejected);
  EXPECT_NE(sLog.find("Failed to create tile icon at non valid path: " + (m_user / "stray.png").string()),
            std::string::npos);
  ASSERT_TRUE(arrSaved[0] && arrSaved[1]) << sLog;
  EXPECT_NE(sLog.find("Saving texture icon to: $CACHE_DATA/tile_0.png"), std::string::npos);
  if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS"))
    std::filesystem::copy_file(arrFiles[0], std::filesystem::path(szShots) / "tile-picture.png",
                               std::filesystem::copy_options::overwrite_existing);

  EXPECT_EQ(arrTargets[0], (std::array<uint32_t, 2>{880, 600}));
  EXPECT_EQ(arrCounts[0], 1u);
  EXPECT_EQ(arrCounts[1], 2u);
  EXPECT_EQ(arrTargets[1], (std::array<uint32_t, 2>{1240, 1240}));
  // Eight occluders each time, listed only while a picture renders.
  EXPECT_EQ(uOccluders, 8u);
  EXPECT_FALSE(bOccludersListed);

  const Picture first = load(arrFiles[0]), second = load(arrFiles[1]);
  ASSERT_EQ(first.uWidth, 220u);
  ASSERT_EQ(first.uHeight, 150u);
  // Not blank: a picture of one colour (or of noise around one) varies by a few units at most.
  EXPECT_GT(pixelVariance(first), 400.0);
  // The same picture on the second take, by a generator with targets of its own.
  ASSERT_EQ(second.uWidth, first.uWidth);
  ASSERT_EQ(second.uHeight, first.uHeight);
  size_t uDifferent = 0;
  for (size_t i = 0; i < first.vecPixels.size(); ++i)
    uDifferent += first.vecPixels[i] != second.vecPixels[i] ? 1 : 0;
  EXPECT_EQ(uDifferent, 0u);

  // The tile fills the middle; the corners look at its neighbours, hidden by the occluders, so the
  // clear colour shows there and not the ground that lies around the tile in the world.
  const std::array<int, 3>& middle = first.at(110, 75);
  EXPECT_TRUE(isGround(middle)) << middle[0] << " " << middle[1] << " " << middle[2];
  for (const auto& [x, y] :
       std::array<std::array<unsigned, 2>, 4>{{{2, 2}, {217, 2}, {2, 147}, {217, 147}}}) {
    const std::array<int, 3>& corner = first.at(x, y);
    EXPECT_FALSE(isGround(corner)) << x << ", " << y << ": " << corner[0] << " " << corner[1] << " "
                                   << corner[2];
    EXPECT_TRUE(isClear(corner)) << x << ", " << y << ": " << corner[0] << " " << corner[1] << " "
                                 << corner[2];
  }
}

} // namespace

} // namespace tile_picture_program_test
