// Voxel meshes in the running tile editor: "-plotsmith" gives the voxel mesh kind a voxel
// terrain; a box mesh placed ahead of the camera is voxelised on the scheduler and drawn as voxel
// terrain where the view was empty, and deleting it empties the terrain and the view again.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/EditorVoxelTerrain.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "ProgramFolders.h"
#include "support/TempDir.h"
#include "world/VoxelTerrainManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

using namespace plotsmith;

// A closed box from lo to hi, wound counter-clockwise seen from outside.
std::vector<float> boxMesh(const Vec3& lo, const Vec3& hi) {
  const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                     {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  std::vector<float> v;
  for (const auto& q : quads)
    for (int i : {0, 1, 2, 0, 2, 3})
      v.insert(v.end(), {c[q[i]].x, c[q[i]].y, c[q[i]].z});
  return v;
}

// Pixels of the middle third of the view that differ from the other frame's.
int changedPixels(const frame_readback::Frame& a, const frame_readback::Frame& b) {
  int iCount = 0;
  for (uint32_t y = a.uHeight / 3; y < 2 * a.uHeight / 3; y += 2)
    for (uint32_t x = a.uWidth / 3; x < 2 * a.uWidth / 3; x += 2) {
      const std::array<int, 3> p = a.at(int(x), int(y)), q = b.at(int(x), int(y));
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30) ++iCount;
    }
  return iCount;
}

TEST(PlotsmithVoxelProgram, APlacedVoxelMeshIsDrawnAsVoxelTerrain) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, Placed0, Voxelised, Drawn, Deleted, Done } eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0, iDrawn = 0, iAfterDelete = -1;
  bool bAttached = false;
  uint8_t uInside = 0, uInsideAfter = 0xFF;
  uint32_t uRuns = 0;
  frame_readback::Frame before;
  Entity mesh;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) game.getWindow()->postQuit();
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    Plotsmith& core = *pState->getPlotsmith();
    auto* pKind = core.m_pEntities->getEntityType<VoxelMeshEntityType>();
    const VoxelTerrainWorldEntry* pWorld =
        g_rigworkVoxelTerrainManager ? g_rigworkVoxelTerrainManager->findWorld(EditorVoxelTerrain::kWorldId)
                                     : nullptr;
    ++iStepFrames;
    switch (eStep) {
    case Step::Wait: {
      if (iStepFrames < 5) return;
      bAttached = pKind->m_bVoxelisationOn && pWorld != nullptr;
      if (!bAttached) {
        eStep = Step::Done;
        game.getWindow()->postQuit();
        return;
      }
      // The camera is put at (0, 0, 0) looking along +Y (the new tile framed it from above): a 6 m
      // box 14 m ahead, just inside the tile (which starts at x = 0).
      pState->getPlotsmith()->getCamera().m_position = Vec3(0.0f);
      pState->getPlotsmith()->getCamera().lookAt(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
      eStep = Step::Placed0, iStepFrames = 0;
      return;
    }
    case Step::Placed0: {
      if (iStepFrames < 3) return;
      before = frame_readback::readFrame(game);
      VoxelMeshEntityType::MeshAsset asset;
      asset.sName = "Test box";
      asset.pVertices = std::make_shared<const std::vector<float>>(boxMesh(Vec3(0.0f), Vec3(6.0f)));
      asset.localBounds = Aabb::fromMinMax(Vec3(0.0f), Vec3(6.0f));
      const Uuid uuid =
          Uuid::fromBytes(std::array<uint8_t, 16>{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}.data());
      pKind->addMeshAsset(uuid, asset);
      uRuns = pKind->getAppliedRuns();
      EntityCreateArgs args = EntityCreateArgs::makeVoxelMesh(
          uuid, Transform(Vec3(1.0f, 14.0f, -3.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), 0, 0, false, 0, false);
      mesh = core.m_pEntities->createEntity(args);
      eStep = Step::Voxelised, iStepFrames = 0;
      return;
    }
    case Step::Voxelised:
      // Waits for the run that has the box (the task runs beside the frames).
      if (pKind->getAppliedRuns() == uRuns || pKind->getPendingTasks() != 0 || pKind->m_bVoxelisationWanted)
        return;
      uInside = pWorld->pWorld->getVoxel({4, 17, 0});
      eStep = Step::Drawn, iStepFrames = 0;
      return;
    case Step::Drawn: {
      // The chunks are meshed over the next frames.
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      iDrawn = changedPixels(before, frame);
      if (iDrawn < 200 && iStepFrames < 600) return;
      frame_readback::keepShot(frame, "h157-voxel-mesh");
      uRuns = pKind->getAppliedRuns();
      core.m_pEntities->destroyEntity(mesh, true);
      eStep = Step::Deleted, iStepFrames = 0;
      return;
    }
    case Step::Deleted: {
      if (pKind->getAppliedRuns() == uRuns || pKind->getPendingTasks() != 0) return;
      uInsideAfter = pWorld->pWorld->getVoxel({4, 17, 0});
      iAfterDelete = changedPixels(before, frame_readback::readFrame(game));
      if (iAfterDelete > 20 && iStepFrames < 600) return;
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
  ASSERT_TRUE(bAttached) << "the editor gives the voxel mesh kind a voxel terrain";
  EXPECT_EQ(terrain::voxelDensity(uInside), 63);
  EXPECT_GE(iDrawn, 200) << "the box drawn ahead of the camera";
  EXPECT_EQ(uInsideAfter, 0);
  EXPECT_LE(iAfterDelete, 20);
}

} // namespace
