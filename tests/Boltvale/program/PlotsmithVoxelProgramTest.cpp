// Voxel meshes in the running tile editor: "-plotsmith" gives the voxel mesh kind a voxel
// terrain; a box mesh placed ahead of the camera is voxelised on the scheduler and drawn as voxel
// terrain where the view was empty, and deleting it empties the terrain and the view again. The
// terrain is drawn with the editor's voxel material set, whose materials the properties panel
// shows as texture buttons, and choosing another set in its "Material Set" row redraws both.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/EditorVoxelTerrain.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "ProgramFolders.h"
#include "support/TempDir.h"
#include "world/VoxelTerrainManager.h"

#include "support/EditorViewPixels.h"

#include <MyGUI.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

namespace plotsmith_voxel_program_test {

namespace {

using plotsmith::Entity;
using plotsmith::EntityCreateArgs;
using plotsmith::Plotsmith;
using plotsmith::VoxelMeshEntityType;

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

// A 6 m box registered as a voxel mesh asset, its uuid ending in uLast.
Uuid registerTestBox(VoxelMeshEntityType& kind, uint8_t uLast) {
  VoxelMeshEntityType::MeshAsset asset;
  asset.sName = "Test box";
  asset.pVertices = std::make_shared<const std::vector<float>>(boxMesh(Vec3(0.0f), Vec3(6.0f)));
  asset.localBounds = Aabb::fromMinMax(Vec3(0.0f), Vec3(6.0f));
  std::array<uint8_t, 16> arrBytes;
  arrBytes.fill(7);
  arrBytes[15] = uLast;
  const Uuid uuid = Uuid::fromBytes(arrBytes.data());
  kind.addMeshAsset(uuid, asset);
  return uuid;
}

// A voxel mesh of the asset at (1, 14, -3), material 0.
plotsmith::Entity placeTestBox(Plotsmith& core, const Uuid& uuid) {
  EntityCreateArgs args = EntityCreateArgs::makeVoxelMesh(
      uuid, Transform(Vec3(1.0f, 14.0f, -3.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), 0, 0, false, 0, false);
  return core.m_pEntities->createEntity(args);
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

// The mean colour of a square of half-side iHalf around a point.
std::array<int, 3> meanAround(const frame_readback::Frame& frame, int iX, int iY, int iHalf) {
  std::array<int, 3> sum{0, 0, 0};
  int iCount = 0;
  for (int y = iY - iHalf; y <= iY + iHalf; ++y)
    for (int x = iX - iHalf; x <= iX + iHalf; ++x) {
      if (x < 0 || y < 0 || x >= int(frame.uWidth) || y >= int(frame.uHeight)) continue;
      const std::array<int, 3> p = frame.at(x, y);
      for (int c = 0; c < 3; ++c)
        sum[size_t(c)] += p[size_t(c)];
      ++iCount;
    }
  for (int& v : sum)
    v = iCount != 0 ? v / iCount : 0;
  return sum;
}

// A widget of the row labelled so.
MyGUI::Widget* rowWidget(const WidgetLayout* pLayout, const std::string& sLabel, const std::string& sRole) {
  if (pLayout == nullptr) return nullptr;
  for (const auto& [uId, row] : pLayout->getRows()) {
    auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text"));
    if (pText != nullptr && pText->getCaption() == sLabel) return row.get(sRole);
  }
  return nullptr;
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
      const Uuid uuid = registerTestBox(*pKind, 7);
      uRuns = pKind->getAppliedRuns();
      mesh = placeTestBox(core, uuid);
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

// The editor's voxel terrain follows the document: on a new tile larger than the one the editor
// opened with, a box where only the larger tile reaches is voxelised into the terrain and nothing
// of the first tile's box remains; a new small tile keeps nothing of the large one, and the large
// one saved and read again from its file is voxelised whole once more.
TEST(PlotsmithVoxelProgram, EachTileMadeOrOpenedIsVoxelisedWholeAndKeepsNothingOfTheTileBefore) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, First, Larger, Small, Opened, Shot, Done } eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0;
  bool bAttached = false, bSaved = false, bOpened = false;
  uint8_t uFirst = 0, uFar = 0, uFirstAfter = 0xFF, uFarOpened = 0;
  size_t uOldChunks = 1, uSmallChunks = 1;
  uint32_t uOpenedCells = 0;
  std::string sSaved;
  Uuid box;
  const terrain::Vec3i kFirst{4, 17, 0}, kFar{153, 150, 0};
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
    const auto voxel = [pWorld](const terrain::Vec3i& at) -> uint8_t {
      return pWorld != nullptr && pWorld->pWorld ? pWorld->pWorld->getVoxel(at) : 0;
    };
    const bool bSettled = pKind->getPendingTasks() == 0 && !pKind->m_bVoxelisationWanted;
    ++iStepFrames;
    switch (eStep) {
    case Step::Wait:
      if (iStepFrames < 5) return;
      bAttached = pKind->m_bVoxelisationOn && pWorld != nullptr;
      if (!bAttached) {
        eStep = Step::Done;
        game.getWindow()->postQuit();
        return;
      }
      box = registerTestBox(*pKind, 11);
      placeTestBox(core, box);
      eStep = Step::First, iStepFrames = 0;
      return;
    case Step::First: {
      uFirst = voxel(kFirst);
      if (!bSettled || (terrain::voxelDensity(uFirst) != 63 && iStepFrames < 600)) return;
      // What the new-tile window makes once the open tile may be left.
      core.newDocument({3, 3, 0});
      EntityCreateArgs far = EntityCreateArgs::makeVoxelMesh(
          box, Transform(Vec3(150.0f, 147.0f, -3.0f), Quat(1, 0, 0, 0), Vec3(1.0f)), 0, 0, false, 0, false);
      core.m_pEntities->createEntity(far);
      eStep = Step::Larger, iStepFrames = 0;
      return;
    }
    case Step::Larger:
      uFar = voxel(kFar);
      if (!bSettled || (terrain::voxelDensity(uFar) != 63 && iStepFrames < 600)) return;
      uFirstAfter = voxel(kFirst);
      uOldChunks = 0;
      for (const terrain::CellVoxelChunk& chunk : pKind->getVoxelChunks())
        if (chunk.x == 0 && chunk.y == 1) ++uOldChunks;
      // Saved among the user's tiles, then a small tile in its place.
      bSaved = core.saveTile("Large", "");
      sSaved = core.getTile().getPath();
      core.newDocument({1, 1, 0});
      eStep = Step::Small, iStepFrames = 0;
      return;
    case Step::Small:
      if (!bSettled || iStepFrames < 3) return;
      uSmallChunks = pKind->getVoxelChunks().size();
      // Read from its file, not from the editor's cache of documents left.
      bOpened = !sSaved.empty() && core.openTile(sSaved, true);
      eStep = Step::Opened, iStepFrames = 0;
      return;
    case Step::Opened:
      uFarOpened = voxel(kFar);
      if (!bSettled || (terrain::voxelDensity(uFarOpened) != 63 && iStepFrames < 600)) return;
      if (const EditorVoxelTerrain* pTerrain = core.getVoxelTerrain()) uOpenedCells = pTerrain->getCellsX();
      // A look at the box far out on the large tile, once its chunks are meshed.
      core.getCamera().m_position = Vec3(140.0f, 137.0f, 8.0f);
      core.getCamera().lookAt(Vec3(1.0f, 1.0f, -0.75f), Vec3(0.0f, 0.0f, 1.0f));
      eStep = Step::Shot, iStepFrames = 0;
      return;
    case Step::Shot:
      if (iStepFrames < 30) return;
      frame_readback::keepShot(frame_readback::readFrame(game), "h264-larger-tile-voxels");
      eStep = Step::Done;
      game.getWindow()->postQuit();
      return;
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window", "-plotsmith"};
  EXPECT_EQ(runGameProgram(3, arrArgs, hooks), 0);
  ASSERT_EQ(eStep, Step::Done);
  ASSERT_TRUE(bAttached) << "the editor gives the voxel mesh kind a voxel terrain";
  EXPECT_EQ(terrain::voxelDensity(uFirst), 63) << "the first tile's box voxelised";
  EXPECT_EQ(terrain::voxelDensity(uFar), 63) << "the box on the larger tile voxelised";
  EXPECT_EQ(uFirstAfter, 0) << "the first tile's box is gone from the terrain";
  EXPECT_EQ(uOldChunks, 0u) << "and from the chunks a save writes";
  EXPECT_TRUE(bSaved) << sSaved;
  EXPECT_EQ(uSmallChunks, 0u) << "the small tile holds nothing of the large one";
  EXPECT_TRUE(bOpened) << sSaved;
  EXPECT_EQ(terrain::voxelDensity(uFarOpened), 63) << "the large tile read from its file voxelised whole";
  EXPECT_EQ(uOpenedCells, 3u);
}

// The drawn voxel terrain and the panel's material buttons take the colours of the bound set: the
// shipped voxel set's red-brown clay, green moss and blue-grey slate, and after the "Material Set"
// row chose the standard ground set, its green grass first.
TEST(PlotsmithVoxelProgram, TheVoxelMaterialSetColoursTheTerrainAndThePanelUntilAnotherIsChosen) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  enum class Step { Wait, Placed, Voxelised, Drawn, Switched, Done } eStep = Step::Wait;
  int iFrames = 0, iStepFrames = 0;
  bool bAttached = false;
  uint32_t uRuns = 0, uBoundAtStart = 0, uVoxelSet = 0, uStandardSet = 0, uBoundAfter = 0;
  std::array<int, 2> face{0, 0};
  std::array<int, 3> before{}, voxelFace{}, standardFace{};
  std::array<std::array<int, 3>, 3> arrVoxelTiles{}, arrStandardTiles{};
  bool bTilesFound = false, bSetRowFound = false, bSelectionEmpty = false;
  std::string sShownSet;
  Entity mesh;
  const auto tileColours = [](Plotsmith& core, const frame_readback::Frame& frame, bool& bFound) {
    std::array<std::array<int, 3>, 3> arrColours{};
    bFound = true;
    WidgetLayout* pLayout = core.m_pInterface->m_pPropertiesWindow->getLayout();
    static const char* kKey = "texbuttn";
    for (int i = 0; i < 3; ++i) {
      const WidgetLayout::Row* pRow =
          pLayout != nullptr ? pLayout->findRow(pLayout->rowId(nullptr, kKey + i)) : nullptr;
      MyGUI::Widget* pTile = pRow != nullptr ? pRow->get("tbox") : nullptr;
      if (pTile == nullptr || !pTile->getInheritedVisible()) {
        bFound = false;
        continue;
      }
      const MyGUI::IntCoord box = pTile->getAbsoluteCoord();
      arrColours[size_t(i)] = meanAround(frame, box.left + box.width / 2, box.top + box.height / 2,
                                         std::min(box.width, box.height) / 4);
    }
    return arrColours;
  };
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) game.getWindow()->postQuit();
    auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
    if (pState == nullptr || pState->getPlotsmith() == nullptr || game.getLoadingScreen()->isShown()) return;
    Plotsmith& core = *pState->getPlotsmith();
    auto* pKind = core.m_pEntities->getEntityType<VoxelMeshEntityType>();
    VoxelTerrainWorldEntry* pWorld =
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
      uBoundAtStart = pWorld->uGroundMaterialSet;
      uVoxelSet =
          g_rigworkVoxelTerrainManager->registerGroundMaterialSet(VoxelMeshEntityType::kGameVoxelMaterialSet);
      for (const VoxelTerrainManager::MaterialSetName& set :
           g_rigworkVoxelTerrainManager->listGroundMaterialSets())
        if (set.sName == "Standard") uStandardSet = set.uId;
      EditorCamera& camera = core.getCamera();
      camera.m_position = Vec3(0.0f);
      camera.lookAt(Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
      // Where the middle of the box's near face (y = 14) is drawn.
      const Vec4 clip = camera.getProjectionMatrix() * camera.getViewMatrix() * Vec4(4.0f, 14.0f, 0.0f, 1.0f);
      face = {int((clip.x / clip.w * 0.5f + 0.5f) * camera.m_fViewportWidth),
              int((0.5f - clip.y / clip.w * 0.5f) * camera.m_fViewportHeight)};
      eStep = Step::Placed, iStepFrames = 0;
      return;
    }
    case Step::Placed: {
      if (iStepFrames < 3) return;
      before = meanAround(frame_readback::readFrame(game), face[0], face[1], 6);
      const Uuid uuid = registerTestBox(*pKind, 8);
      uRuns = pKind->getAppliedRuns();
      // Material 0 of the set; the panel shows the mesh once it is selected.
      mesh = placeTestBox(core, uuid);
      core.m_pEntities->selectEntity(mesh, false);
      // The properties window drawn tall enough for the whole panel, above the others.
      if (EditorWindow* pWindow = core.m_pInterface->m_pPropertiesWindow->getWindow()) {
        pWindow->setCoord(MyGUI::IntCoord(0, 32, 320, 620));
        MyGUI::LayerManager::getInstance().upLayerItem(pWindow);
      }
      eStep = Step::Voxelised, iStepFrames = 0;
      return;
    }
    case Step::Voxelised:
      if (pKind->getAppliedRuns() == uRuns || pKind->getPendingTasks() != 0) return;
      eStep = Step::Drawn, iStepFrames = 0;
      return;
    case Step::Drawn: {
      // The chunks are meshed over the next frames.
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      voxelFace = meanAround(frame, face[0], face[1], 6);
      const int iChange = std::abs(voxelFace[0] - before[0]) + std::abs(voxelFace[1] - before[1]) +
                          std::abs(voxelFace[2] - before[2]);
      arrVoxelTiles = tileColours(core, frame, bTilesFound);
      if ((iChange < 30 || !bTilesFound) && iStepFrames < 600) return;
      frame_readback::keepShot(frame, "h250-voxel-material-set");
      // With nothing selected the panel keeps showing the mesh; the standard set is chosen in its
      // row as a person picks it from the list.
      core.m_pEntities->clearSelection();
      auto* pBox = dynamic_cast<AdvanceEditBox*>(
          rowWidget(core.m_pInterface->m_pPropertiesWindow->getLayout(), "Material Set", "dropDown"));
      bSetRowFound = pBox != nullptr;
      if (pBox != nullptr) pBox->setValueFromText("Standard");
      uBoundAfter = pWorld->uGroundMaterialSet;
      eStep = Step::Switched, iStepFrames = 0;
      return;
    }
    case Step::Switched: {
      if (iStepFrames < 10) return;
      const frame_readback::Frame frame = frame_readback::readFrame(game);
      standardFace = meanAround(frame, face[0], face[1], 6);
      arrStandardTiles = tileColours(core, frame, bTilesFound);
      if ((leadingChannel(standardFace, 10) != 1 || !bTilesFound) && iStepFrames < 300) return;
      frame_readback::keepShot(frame, "h250-voxel-material-set-standard");
      if (auto* pBox = dynamic_cast<AdvanceEditBox*>(
              rowWidget(core.m_pInterface->m_pPropertiesWindow->getLayout(), "Material Set", "dropDown")))
        sShownSet = pBox->getCaption().asUTF8();
      bSelectionEmpty = core.m_pEntities->getSelection().empty();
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
  ASSERT_TRUE(bAttached);
  ASSERT_NE(uVoxelSet, 0u) << "the shipped voxel material set loads";
  ASSERT_NE(uStandardSet, 0u) << "the standard ground set is offered beside it";
  EXPECT_EQ(uBoundAtStart, uVoxelSet) << "the editor's voxel terrain is bound to the voxel set";
  // Clay: red leads.
  EXPECT_EQ(leadingChannel(voxelFace, 25), 0)
      << voxelFace[0] << "," << voxelFace[1] << "," << voxelFace[2] << " before " << before[0] << ","
      << before[1] << "," << before[2];
  EXPECT_EQ(leadingChannel(arrVoxelTiles[0], 25), 0) << "clay";
  EXPECT_EQ(leadingChannel(arrVoxelTiles[1], 25), 1) << "moss";
  EXPECT_EQ(leadingChannel(arrVoxelTiles[2], 25), 2) << "slate";
  ASSERT_TRUE(bSetRowFound) << "the panel has a Material Set row";
  EXPECT_EQ(uBoundAfter, uStandardSet);
  // Grass: green leads, on the terrain and on the first button.
  EXPECT_EQ(leadingChannel(standardFace, 10), 1)
      << standardFace[0] << "," << standardFace[1] << "," << standardFace[2];
  EXPECT_EQ(leadingChannel(arrStandardTiles[0], 25), 1) << "grass";
  EXPECT_TRUE(bSelectionEmpty);
  EXPECT_EQ(sShownSet, "Standard") << "the row shows the set now bound";
}

} // namespace

} // namespace plotsmith_voxel_program_test
