// Voxel terrain in the Plotsmith program's real window, driven by SDL events: a voxel mesh dragged
// out of the asset library is voxelised into the editor's voxel terrain and drawn with the bound
// voxel material set (the clay of its first material), the properties panel shows the set's
// materials as texture buttons, and its "Material Set" row binds the standard ground set, whose
// grass then colours the terrain and the first button.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/EditorVoxelTerrain.h"
#include "PlotsmithCommon/VoxelMeshEntityType.h"
#include "PlotsmithDriver.h"
#include "terrain/VoxelTerrainWorld.h"
#include "world/VoxelTerrainManager.h"

#include "support/EditorViewPixels.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <array>

namespace plotsmith_voxel_terrain_test {

namespace {

using namespace plotsmith;
using namespace plotsmith_driver;

size_t indexOf(const std::vector<AssetListItem>& vecItems, const std::string& sName) {
  for (size_t u = 0; u < vecItems.size(); ++u)
    if (vecItems[u].name == sName) return u;
  return vecItems.size();
}

// The mean colour of a rectangle of the shot.
std::array<int, 3> meanOf(const Shot& shot, const MyGUI::IntCoord& c) {
  std::array<long, 3> sum{0, 0, 0};
  long iCount = 0;
  for (int y = std::max(0, c.top); y < std::min(int(shot.uHeight), c.top + c.height); ++y)
    for (int x = std::max(0, c.left); x < std::min(int(shot.uWidth), c.left + c.width); ++x) {
      const uint8_t* p = &shot.vecPixels[(size_t(y) * shot.uWidth + size_t(x)) * 4];
      for (size_t k = 0; k < 3; ++k)
        sum[k] += p[k];
      ++iCount;
    }
  if (iCount == 0) return {0, 0, 0};
  return {int(sum[0] / iCount), int(sum[1] / iCount), int(sum[2] / iCount)};
}

// The inner half of the panel's material button i, or an empty box while it is not a shown
// texture button.
MyGUI::IntCoord materialTile(Plotsmith& core, int i) {
  WidgetLayout* pLayout = core.m_pInterface->m_pPropertiesWindow->getLayout();
  static const char* kKey = "texbuttn";
  const WidgetLayout::Row* pRow =
      pLayout != nullptr ? pLayout->findRow(pLayout->rowId(nullptr, kKey + i)) : nullptr;
  MyGUI::Widget* pTile = pRow != nullptr ? pRow->get("tbox") : nullptr;
  if (pTile == nullptr || !pTile->getInheritedVisible()) return {};
  const MyGUI::IntCoord box = pTile->getAbsoluteCoord();
  return {box.left + box.width / 4, box.top + box.height / 4, box.width / 2, box.height / 2};
}

// The drop-down of the shown properties row labelled so, or null.
AdvanceEditBox* rowDropDown(Plotsmith& core, const std::string& sLabel) {
  const WidgetLayout* pLayout = core.m_pInterface->m_pPropertiesWindow->getLayout();
  if (pLayout == nullptr) return nullptr;
  for (const auto& [uId, row] : pLayout->getRows()) {
    auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text"));
    if (row.used && pText != nullptr && pText->getCaption() == sLabel)
      return dynamic_cast<AdvanceEditBox*>(row.get("dropDown"));
  }
  return nullptr;
}

// A 6 m box registered as a voxel mesh asset of the kind.
Uuid registerBox(VoxelMeshEntityType& kind) {
  const Vec3 lo(0.0f), hi(6.0f);
  const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                     {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                           {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  std::vector<float> vecVertices;
  for (const auto& q : quads)
    for (int i : {0, 1, 2, 0, 2, 3})
      vecVertices.insert(vecVertices.end(), {c[q[i]].x, c[q[i]].y, c[q[i]].z});
  VoxelMeshEntityType::MeshAsset asset;
  asset.sName = "Test box";
  asset.pVertices = std::make_shared<const std::vector<float>>(std::move(vecVertices));
  asset.localBounds = Aabb::fromMinMax(lo, hi);
  std::array<uint8_t, 16> arrBytes;
  arrBytes.fill(9);
  const Uuid uuid = Uuid::fromBytes(arrBytes.data());
  kind.addMeshAsset(uuid, asset);
  return uuid;
}

Entity placeBox(Plotsmith& core, const Uuid& uuid, const Vec3& vAt) {
  EntityCreateArgs args = EntityCreateArgs::makeVoxelMesh(uuid, Transform(vAt, Quat(1, 0, 0, 0), Vec3(1.0f)),
                                                          0, 0, false, 0, false);
  return core.m_pEntities->createEntity(args);
}

// The voxel of the editor's voxel terrain at a world voxel (0 where it has none).
uint8_t editorVoxel(const terrain::Vec3i& at) {
  const VoxelTerrainWorldEntry* pWorld =
      g_rigworkVoxelTerrainManager != nullptr
          ? g_rigworkVoxelTerrainManager->findWorld(EditorVoxelTerrain::kWorldId)
          : nullptr;
  return pWorld != nullptr && pWorld->pWorld ? pWorld->pWorld->getVoxel(at) : 0;
}

class PlotsmithVoxelTerrain : public ProgramSteps {
protected:
  void TearDown() override {
    // The hidden state of voxel meshes is the process's; the next test starts with them shown.
    Plotsmith::s_bVoxelMeshesHidden = false;
  }
};

TEST_F(PlotsmithVoxelTerrain, ADraggedVoxelMeshIsDrawnInTheBoundSetsClayUntilThePanelBindsAnother) {
  MyGUI::IntPoint drop{0, 0};
  MyGUI::IntCoord face;
  Entity mesh;
  uint32_t uVoxelSet = 0, uStandardSet = 0, uBoundAfter = 0;
  double fClay = 0.0, fClayAfter = 1.0;
  // The voxel set's clay: red well ahead (the ground's grass and the sky are not).
  const auto isClay = [](int r, int g, int b) { return r > g + 25 && r > b + 25; };
  std::array<std::array<int, 3>, 3> arrVoxelTiles{}, arrStandardTiles{};
  bool bSetRow = false;
  const auto library = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pInterface->m_pAssetLibraryWindow.get();
  };
  const auto kind = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pEntities->getEntityType<VoxelMeshEntityType>();
  };
  const auto world = [](PlotsmithStandalone&) -> VoxelTerrainWorldEntry* {
    return g_rigworkVoxelTerrainManager != nullptr
               ? g_rigworkVoxelTerrainManager->findWorld(EditorVoxelTerrain::kWorldId)
               : nullptr;
  };
  const auto tiles = [](PlotsmithStandalone& app, const Shot& shot, bool& bAll) {
    std::array<std::array<int, 3>, 3> arr{};
    bAll = true;
    for (int i = 0; i < 3; ++i) {
      const MyGUI::IntCoord tile = materialTile(*app.getCore(), i);
      bAll = bAll && tile.width > 0;
      arr[size_t(i)] = meanOf(shot, tile);
    }
    return arr;
  };
  runSteps({
      {"the shell drawn",
       [&](PlotsmithStandalone& app) { return shellDrawn(app) && library(app) != nullptr; },
       [&](PlotsmithStandalone& app) {
         takeShell(app);
         library(app)->setKindVisible(AssetItemType_VoxelMesh, true);
         drop = MyGUI::IntPoint(int(app.getCamera().m_fViewportWidth) / 2,
                                int(app.getCamera().m_fViewportHeight) / 3);
         if (g_rigworkVoxelTerrainManager != nullptr) {
           uVoxelSet = g_rigworkVoxelTerrainManager->registerGroundMaterialSet(
               VoxelMeshEntityType::kGameVoxelMaterialSet);
           for (const VoxelTerrainManager::MaterialSetName& set :
                g_rigworkVoxelTerrainManager->listGroundMaterialSets())
             if (set.sName == "Standard") uStandardSet = set.uId;
         }
       }},
      {"the mound listed",
       [&](PlotsmithStandalone& app) {
         return indexOf(library(app)->getItems(), "mound") < library(app)->getItems().size();
       },
       [&](PlotsmithStandalone& app) {
         AssetLibraryWindow* pLibrary = library(app);
         MyGUI::Widget* pCell =
             pLibrary->getItemBox()->getWidgetByIndex(indexOf(pLibrary->getItems(), "mound"));
         ASSERT_NE(pCell, nullptr);
         const MyGUI::IntPoint cell = menu_driver::middle(pCell);
         beginDrag(cell);
       }},
      {"the drag of the mound started",
       [](PlotsmithStandalone& app) { return !app.getCore()->getToolState().bIdle; },
       [&](PlotsmithStandalone&) { menu_driver::moveTo(drop.left, drop.top); }},
      {"the mound made under the pointer",
       [&](PlotsmithStandalone& app) {
         return !entitiesOfKind(*app.getCore(), EntityTypeId_VoxelMesh).empty();
       },
       [&](PlotsmithStandalone&) { menu_driver::button(drop.left, drop.top, false); }},
      {"the mound let go", [](PlotsmithStandalone& app) { return app.getCore()->getToolState().bIdle; },
       [&](PlotsmithStandalone& app) {
         mesh = entitiesOfKind(*app.getCore(), EntityTypeId_VoxelMesh).front();
         app.getCore()->m_pEntities->selectEntity(mesh, false);
         // The tinted mesh itself leaves the view (the view's hotkey), so the terrain shows.
         menu_driver::tap(SDL_SCANCODE_H, SDLK_h);
       }},
      {"the mound hidden",
       [&](PlotsmithStandalone& app) {
         const VoxelMeshEntityType::VoxelMeshInstance* pMesh = kind(app)->findVoxelMesh(mesh.id);
         return pMesh != nullptr && pMesh->bHidden;
       },
       [&](PlotsmithStandalone& app) {
         // Close to the mound, without the selection's gizmo; the box around where its middle is
         // drawn.
         app.getCore()->m_pEntities->clearSelection();
         const Vec3 vCentre = mesh.type->getPivotWorldTransform(mesh.id).getPosition();
         EditorCamera& camera = app.getCamera();
         camera.m_position = vCentre + Vec3(0.0f, -10.0f, 6.0f);
         camera.lookAt(vCentre - camera.m_position, Vec3(0.0f, 0.0f, 1.0f));
         const Vec4 clip = camera.getProjectionMatrix() * camera.getViewMatrix() * Vec4(vCentre, 1.0f);
         const int iX = int((clip.x / clip.w * 0.5f + 0.5f) * camera.m_fViewportWidth);
         const int iY = int((0.5f - clip.y / clip.w * 0.5f) * camera.m_fViewportHeight);
         face = MyGUI::IntCoord(iX - 60, iY - 60, 121, 121);
       }},
      {"the mound voxelised and drawn in clay",
       [&](PlotsmithStandalone& app) {
         fClay = readShot(app).share(face, isClay);
         return fClay > 0.1;
       },
       [&](PlotsmithStandalone& app) {
         keepShot(readShot(app), "h257-voxel-terrain-clay");
         // The panel of the mound, tall enough for all its rows, clear of the mound.
         Plotsmith& core = *app.getCore();
         core.m_pEntities->selectEntity(mesh, false);
         if (EditorWindow* pWindow = core.m_pInterface->m_pPropertiesWindow->getWindow()) {
           pWindow->setCoord(MyGUI::IntCoord(0, 32, 320, 620));
           MyGUI::LayerManager::getInstance().upLayerItem(pWindow);
         }
       }},
      {"the panel's material buttons",
       [&](PlotsmithStandalone& app) {
         bool bAll = false;
         arrVoxelTiles = tiles(app, readShot(app), bAll);
         return bAll;
       },
       [&](PlotsmithStandalone& app) {
         keepShot(readShot(app), "h257-voxel-terrain-panel");
         AdvanceEditBox* pBox = rowDropDown(*app.getCore(), "Material Set");
         bSetRow = pBox != nullptr;
         ASSERT_NE(pBox, nullptr);
         // Chosen from the row's list as a person picks it.
         pBox->setValueFromText("Standard");
         if (VoxelTerrainWorldEntry* pWorld = world(app)) uBoundAfter = pWorld->uGroundMaterialSet;
       }},
      {"the first button in grass",
       [&](PlotsmithStandalone& app) {
         bool bAll = false;
         arrStandardTiles = tiles(app, readShot(app), bAll);
         return bAll && leadingChannel(arrStandardTiles[0], 25) == 1;
       },
       [&](PlotsmithStandalone& app) { app.getCore()->m_pEntities->clearSelection(); }},
      {"the terrain no longer clay",
       [&](PlotsmithStandalone& app) {
         fClayAfter = readShot(app).share(face, isClay);
         return fClayAfter < 0.02;
       },
       [&](PlotsmithStandalone& app) { keepShot(readShot(app), "h257-voxel-terrain-standard"); }},
  });
  ASSERT_NE(uVoxelSet, 0u) << "the program has a voxel terrain manager with the shipped voxel set";
  EXPECT_NE(uStandardSet, 0u) << "the standard ground set is offered beside it";
  EXPECT_GT(fClay, 0.1) << "the mound's terrain drawn in clay";
  EXPECT_EQ(leadingChannel(arrVoxelTiles[0], 25), 0) << "clay";
  EXPECT_EQ(leadingChannel(arrVoxelTiles[1], 25), 1) << "moss";
  EXPECT_EQ(leadingChannel(arrVoxelTiles[2], 25), 2) << "slate";
  EXPECT_TRUE(bSetRow) << "the panel has a Material Set row";
  EXPECT_EQ(uBoundAfter, uStandardSet);
  EXPECT_EQ(leadingChannel(arrStandardTiles[0], 25), 1) << "grass";
  EXPECT_LT(fClayAfter, 0.02) << "the terrain drawn with the standard set";
}

// A new tile larger than the one the program opened with: a box placed where only the larger tile
// reaches is voxelised and held by the terrain, and nothing of the first tile's box remains, in
// the terrain or in what a save would write.
TEST_F(PlotsmithVoxelTerrain, ANewLargerTileIsVoxelisedWholeAndKeepsNothingOfTheTileBefore) {
  Uuid box;
  uint8_t uOldAfter = 0xFF;
  size_t uOldChunks = 1;
  uint32_t uCellsX = 0, uCellsY = 0;
  const terrain::Vec3i kFirst{4, 17, 0}, kFar{153, 150, 0};
  const auto kind = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pEntities->getEntityType<VoxelMeshEntityType>();
  };
  const auto settled = [&](PlotsmithStandalone& app) {
    return kind(app)->getPendingTasks() == 0 && !kind(app)->m_bVoxelisationWanted;
  };
  runSteps({
      {"the shell drawn", [&](PlotsmithStandalone& app) { return shellDrawn(app); },
       [&](PlotsmithStandalone& app) {
         box = registerBox(*kind(app));
         placeBox(*app.getCore(), box, Vec3(1.0f, 14.0f, -3.0f));
       }},
      {"the first tile's box voxelised",
       [&](PlotsmithStandalone& app) {
         return settled(app) && terrain::voxelDensity(editorVoxel(kFirst)) == 63;
       },
       [&](PlotsmithStandalone& app) {
         // What the new-tile window makes once the open tile may be left.
         app.getCore()->newDocument({3, 3, 0});
         placeBox(*app.getCore(), box, Vec3(150.0f, 147.0f, -3.0f));
       }},
      {"the box on the larger tile voxelised",
       [&](PlotsmithStandalone& app) {
         return settled(app) && terrain::voxelDensity(editorVoxel(kFar)) == 63;
       },
       [&](PlotsmithStandalone& app) {
         uOldAfter = editorVoxel(kFirst);
         uOldChunks = 0;
         for (const terrain::CellVoxelChunk& chunk : kind(app)->getVoxelChunks())
           if (chunk.x == 0 && chunk.y == 1) ++uOldChunks;
         if (const EditorVoxelTerrain* pTerrain = app.getCore()->getVoxelTerrain()) {
           uCellsX = pTerrain->getCellsX();
           uCellsY = pTerrain->getCellsY();
         }
       }},
  });
  EXPECT_EQ(uCellsX, 3u);
  EXPECT_EQ(uCellsY, 3u);
  EXPECT_EQ(uOldAfter, 0) << "the first tile's box is gone from the terrain";
  EXPECT_EQ(uOldChunks, 0u) << "and from the chunks a save writes";
}

} // namespace

} // namespace plotsmith_voxel_terrain_test
