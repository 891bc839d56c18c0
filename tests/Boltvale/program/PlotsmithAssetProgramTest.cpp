// Assets and harvestables in the running tile editor: placed from the shipped catalogues, they are
// drawn where they stand through the game's asset renderings.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "ProgramFolders.h"
#include "support/EditorViewPixels.h"
#include "support/TempDir.h"

#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace plotsmith_asset_program_test {

namespace {

const Uuid kRock = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000001");
const Uuid kBoulder = Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01");

int difference(const frame_readback::Frame& a, const frame_readback::Frame& b, std::array<int, 2> at) {
  const std::array<int, 3> p = a.at(at[0], at[1]), q = b.at(at[0], at[1]);
  return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}

// Where the camera stands, what it looks at, and the points whose pixels the test reads: one
// inside each model's box (beside the pivot, away from the icon drawn there) and one that stays
// as it was.
struct View {
  const char* szName;
  const char* szShot;
  Vec3 vCamera, vLook;
  bool bPaint; // the ground under the models painted with a second material first
  Vec3 vRock, vBoulder, vRockPixel, vBoulderPixel, vUnchangedPixel;
};

void placeAndReadBack(const View& view) {
  SCOPED_TRACE(view.szName);
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, Painted, Placed, Done } eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0;
  frame_readback::Frame before;
  std::array<int, 2> arrRock{}, arrBoulder{}, arrUnchanged{};
  int iRockChange = 0, iBoulderChange = 0, iUnchangedChange = 0;
  bool bPlaced = false;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) game.getWindow()->postQuit();
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    plotsmith::Plotsmith& editor = *pState->getPlotsmith();
    ++iStepFrames;
    EditorCamera& camera = pState->getCamera();
    switch (eStep) {
    case Step::Wait: {
      // A new tile frames the camera over it; the test puts it where the view asks once the
      // framing glide is over.
      if (camera.isAnimating()) {
        iStepFrames = 0;
        return;
      }
      camera.m_position = view.vCamera;
      camera.lookAt(view.vLook, Vec3(0.0f, 0.0f, 1.0f));
      if (view.bPaint)
        for (const Vec3& v : {view.vRock, view.vBoulder})
          editor.getSurface().paintMaterial(1, false, {v.x, v.y, 6.0f, 1.0f, nullptr});
      eStep = Step::Painted, iStepFrames = 0;
      return;
    }
    case Step::Painted: {
      if (iStepFrames < 4) return;
      before = frame_readback::readFrame(game);
      plotsmith::EntityCreateArgs rock = plotsmith::EntityCreateArgs::makeAsset(
          kRock, Transform(view.vRock, Quat(1, 0, 0, 0), Vec3(0.8f)), {}, {});
      plotsmith::EntityCreateArgs boulder = plotsmith::EntityCreateArgs::makeHarvestable(
          kBoulder, Transform(view.vBoulder, Quat(1, 0, 0, 0), Vec3(1.0f)), 0, {}, {});
      bPlaced = editor.m_pEntities->createEntity(rock).exists() &&
                editor.m_pEntities->createEntity(boulder).exists();
      arrRock = pixelOf(camera, view.vRockPixel);
      arrBoulder = pixelOf(camera, view.vBoulderPixel);
      arrUnchanged = pixelOf(camera, view.vUnchangedPixel);
      eStep = Step::Placed, iStepFrames = 0;
      return;
    }
    case Step::Placed: {
      // Until both show (their textures may stream in over a few frames).
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      iRockChange = difference(frame, before, arrRock);
      iBoulderChange = difference(frame, before, arrBoulder);
      iUnchangedChange = difference(frame, before, arrUnchanged);
      if ((iRockChange < 60 || iBoulderChange < 60) && iStepFrames < 600) return;
      frame_readback::keepShot(frame, view.szShot);
      eStep = Step::Done;
      game.getWindow()->postQuit();
      return;
    }
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window", "-plotsmith"};
  EXPECT_EQ(runGameProgram(3, arrArgs, hooks), 0);
  ASSERT_EQ(eStep, Step::Done);
  ASSERT_TRUE(bPlaced);
  EXPECT_GE(iRockChange, 60) << "the rock covers what was there";
  EXPECT_GE(iBoulderChange, 60) << "the boulder covers what was there";
  EXPECT_LT(iUnchangedChange, 30) << "away from them the view is as it was";
}

TEST(PlotsmithAssetProgram, PlacedAssetsAndHarvestablesAreDrawnWhereTheyStand) {
  // At ground height the camera sees the ground edge-on; from above, the ground lies behind the
  // models over the whole of their boxes, so there they must win its depth test.
  const View arrViews[] = {
      {"at-ground-height", "h173-editor-asset-and-harvestable", Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f), false,
       Vec3(4.0f, 30.0f, 0.0f), Vec3(15.0f, 30.0f, 0.0f), Vec3(2.0f, 30.0f, 1.5f), Vec3(17.0f, 30.0f, 2.0f),
       Vec3(9.0f, 30.0f, 9.0f)},
      {"from-above", "h209-editor-asset-from-above", Vec3(10.0f, 10.0f, 8.0f), Vec3(0.0f, 1.0f, -0.4f), true,
       Vec3(6.0f, 42.0f, 0.0f), Vec3(16.0f, 42.0f, 0.0f), Vec3(4.0f, 42.0f, 1.5f), Vec3(18.0f, 42.0f, 2.0f),
       Vec3(30.0f, 32.0f, 0.0f)},
  };
  for (const View& view : arrViews)
    placeAndReadBack(view);
}

} // namespace

} // namespace plotsmith_asset_program_test
