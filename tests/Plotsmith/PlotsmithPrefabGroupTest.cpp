// Prefabs in a prefab opened for editing, in the Plotsmith program's real window: each top-level
// prefab keeps the box of its blocks on the 4 m group grid (nested prefabs and turned placements
// included, halves rounded away from zero), a tile opened next drops the boxes, and a prefab
// dragged with the middle button lands under the pointer, passing through its own blueprints
// rather than climbing onto them.
#include "Boltvale/program/MenuDriver.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/BlueprintEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PrefabEntityType.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"
#include "renderer/WorldLabels.h"

#include <MyGUI.h>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace plotsmith_prefab_group_test {

namespace {

using namespace plotsmith;
using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

class PlotsmithPrefabGroups : public plotsmith_driver::ProgramSteps {};

// An L of two concrete blocks a metre wide: cells 0..32 along x and 0..32 along y, one cell high.
const std::string kBlueprint = [] {
  const std::string sBlock =
      R"({"shapeId": "4fb73361-df4a-58ab-a0ea-a64754965521", "xaxis": 1, "zaxis": 3, )";
  return "?JB:{\"bodies\": [{\"childs\": [" + sBlock + R"("pos": [0, 0, 0], "bounds": [32, 4, 1]}, )" +
         sBlock + R"("pos": [0, 4, 0], "bounds": [4, 28, 1]}]}]})";
}();

Transform at(const Vec3& vPosition, float fTurn = 0.0f) {
  return Transform(vPosition, glm::angleAxis(fTurn, glm::vec3(0.0f, 0.0f, 1.0f)), Vec3(1.0f));
}

bool showing(PlotsmithStandalone& app, const std::string& sPath) {
  return app.getCore()->hasDocument() && app.getCore()->getTile().getPath() == sPath;
}

// The "Yes" of the pop-up that asks before unsaved changes are left, when it shows.
MyGUI::Widget* leaveQuestion() {
  MyGUI::Widget* pRoot = g_rigworkPopUpManager != nullptr ? g_rigworkPopUpManager->getCurrentRoot() : nullptr;
  MyGUI::Widget* pYes = pRoot != nullptr ? pRoot->findWidget("Yes") : nullptr;
  return pYes != nullptr && pYes->getInheritedVisible() ? pYes : nullptr;
}

PrefabEntityType& prefabs(PlotsmithStandalone& app) {
  return *app.getCore()->m_pEntities->getEntityType<PrefabEntityType>();
}

Entity placePrefab(Plotsmith& core, const std::string& sPath, const Transform& transform) {
  EntityCreateArgs args = core.m_pEntities->loadPrefabContents(sPath, transform, {}, 0, {});
  return core.m_pEntities->createEntity(args);
}

PrefabGroupBox box(int32_t iX0, int32_t iY0, int32_t iZ0, int32_t iX1, int32_t iY1, int32_t iZ1) {
  PrefabGroupBox result;
  result.min = {iX0, iY0, iZ0};
  result.max = {iX1, iY1, iZ1};
  return result;
}

bool before(const PrefabGroupBox& a, const PrefabGroupBox& b) {
  return std::tie(a.min, a.max) < std::tie(b.min, b.max);
}

TEST_F(PlotsmithPrefabGroups, PrefabsKeepTheirBlockBoxesAndADraggedPrefabPassesThroughItself) {
  const std::filesystem::path folder = m_dir / "groups";
  std::filesystem::create_directories(folder);
  const std::string sInner = "$GROUP_DATA/inner.prefab", sMiddle = "$GROUP_DATA/middle.prefab",
                    sOuter = "$GROUP_DATA/outer.prefab", sTile = "$GROUP_DATA/root.tile";
  std::vector<PrefabGroupBox> vecBoxes, vecAfterTile;
  Entity dragged;
  MyGUI::IntPoint drop{0, 0};
  Vec3 vGround(0.0f);
  float fDraggedZ = 0.0f;
  uint64_t uFollowedFrom = 0;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         Plotsmith& core = takeShell(app);
         ASSERT_TRUE(DirectoryManager::addKey("$GROUP_DATA", folder.string()));
         // inner: the L half a metre back along x and y, so that its x arm lies over inner's origin;
         // middle: inner two metres along x; outer: middle turned a quarter about z at (10, -3),
         // and inner alone at (-3, -1.5).
         core.newDocument({1, 1, 1});
         EntityCreateArgs blueprint =
             EntityCreateArgs::makeBlueprint(at(Vec3(-0.5f, -0.5f, 0.0f)), kBlueprint, 0, {});
         ASSERT_FALSE(core.m_pEntities->createEntity(blueprint).isNull());
         ASSERT_TRUE(core.savePrefab(sInner));
         core.newDocument({1, 1, 1});
         ASSERT_FALSE(placePrefab(core, sInner, at(Vec3(2.0f, 0.0f, 0.0f))).isNull());
         ASSERT_TRUE(core.savePrefab(sMiddle));
         core.newDocument({1, 1, 1});
         ASSERT_FALSE(
             placePrefab(core, sMiddle, at(Vec3(10.0f, -3.0f, 0.0f), glm::half_pi<float>())).isNull());
         ASSERT_FALSE(placePrefab(core, sInner, at(Vec3(-3.0f, -1.5f, 0.0f))).isNull());
         ASSERT_TRUE(core.savePrefab(sOuter));
         core.newDocument({1, 1, 0});
         ASSERT_TRUE(core.saveTile("root", "$GROUP_DATA"));
         core.requestOpen(sOuter, false);
       }},
      {"the outer prefab open with its two prefabs",
       [&](PlotsmithStandalone& app) {
         return showing(app, sOuter) &&
                plotsmith_driver::entitiesOfKind(*app.getCore(), EntityTypeId_Prefab).size() == 2;
       },
       [&](PlotsmithStandalone& app) {
         vecBoxes = prefabs(app).getGroupBoxes();
         app.getCore()->requestOpen(sTile, false);
       }},
      {"the tile open, or the question whether to leave the prefab asked",
       [&](PlotsmithStandalone& app) { return showing(app, sTile) || leaveQuestion() != nullptr; },
       [&](PlotsmithStandalone&) {
         if (MyGUI::Widget* pYes = leaveQuestion()) plotsmith_driver::clickWidget(pYes);
       }},
      {"the tile open", [&](PlotsmithStandalone& app) { return showing(app, sTile); },
       [&](PlotsmithStandalone& app) {
         vecAfterTile = prefabs(app).getGroupBoxes();
         app.getCore()->requestOpen(sOuter, false);
       }},
      {"the outer prefab open again",
       [&](PlotsmithStandalone& app) {
         return showing(app, sOuter) &&
                plotsmith_driver::entitiesOfKind(*app.getCore(), EntityTypeId_Prefab).size() == 2;
       },
       [&](PlotsmithStandalone& app) {
         // The prefab standing alone, taken by the middle button over its own blocks.
         for (const Entity& entity : plotsmith_driver::entitiesOfKind(*app.getCore(), EntityTypeId_Prefab))
           if (prefabs(app).getPath(entity.id) == sInner) dragged = entity;
         ASSERT_FALSE(dragged.isNull());
         app.getCore()->m_pEntities->selectEntity(dragged, false);
         EditorCamera& camera = app.getCamera();
         // Looking down at the L from above its corner.
         camera.m_position = Vec3(2.0f, -12.0f, 14.0f);
         camera.m_orientation = glm::angleAxis(0.75f, glm::vec3(1.0f, 0.0f, 0.0f));
         // The grid's plane is what lies beneath.
         menu_driver::clickWidget("Editor");
       }},
      {"the Editor menu open",
       [](PlotsmithStandalone&) { return menu_driver::visible("Show Grid") != nullptr; },
       [](PlotsmithStandalone&) { menu_driver::clickWidget("Show Grid"); }},
      {"the prefab's blocks under a free point of the view",
       [&](PlotsmithStandalone& app) {
         if (!app.getCore()->getCollisionWorld().m_bGridShown) return false;
         EditorCamera& camera = app.getCamera();
         // A point on top of one of the L's arms along its middle line, which passes through
         // inner's origin, that no window covers: a prefab taken there that met its own blocks
         // would be lifted onto them, again and again.
         std::vector<Vec3> vecOnTop;
         for (int i = 0; i < 8; ++i) {
           vecOnTop.push_back(Vec3(-3.0f + float(i), -1.5f, 0.25f));
           vecOnTop.push_back(Vec3(-3.0f, -1.0f + float(i), 0.25f));
         }
         for (const Vec3& vOnTop : vecOnTop) {
           const Vec2 at = projectToScreen(vOnTop, camera.getViewMatrix(), camera.getProjectionMatrix(),
                                           int(camera.m_fViewportWidth), int(camera.m_fViewportHeight));
           drop = MyGUI::IntPoint(int(at.x), int(at.y));
           if (drop.left <= 0 || drop.top <= 0 || drop.left >= int(camera.m_fViewportWidth) ||
               drop.top >= int(camera.m_fViewportHeight) ||
               MyGUI::LayerManager::getInstance().getWidgetFromPoint(drop.left, drop.top) != nullptr)
             continue;
           // Where the pointer's ray meets what lies beneath the prefab.
           std::set<const btCollisionObject*> ignore;
           app.getCore()->m_pEntities->collectCollisionObjects(dragged, ignore);
           Vec3 vFrom(0.0f), vTo(0.0f);
           Vec4 vNormal(0.0f);
           app.getCore()->getMouseRay(float(drop.left), float(drop.top), vFrom, vTo);
           if (app.getCore()->getCollisionWorld().pickRay(vGround, vNormal, vFrom, vTo, ignore)) return true;
         }
         return false;
       },
       [&](PlotsmithStandalone&) {
         menu_driver::moveTo(drop.left, drop.top);
         menu_driver::button(drop.left, drop.top, true, SDL_BUTTON_MIDDLE);
         menu_driver::moveTo(drop.left + 2, drop.top);
         menu_driver::moveTo(drop.left, drop.top);
       }},
      {"the prefab following the pointer",
       [&](PlotsmithStandalone& app) {
         if (app.getCore()->getToolState().bIdle) return false;
         if (uFollowedFrom == 0) uFollowedFrom = app.getRenderedFrames();
         // Long enough for a prefab that climbed onto itself to have left the ground.
         return app.getRenderedFrames() > uFollowedFrom + 20;
       },
       [&](PlotsmithStandalone&) {
         fDraggedZ = dragged.type->getTransform(dragged.id).getPosition().z;
         menu_driver::button(drop.left, drop.top, false, SDL_BUTTON_MIDDLE);
       }},
      {"the prefab let go", [](PlotsmithStandalone& app) { return app.getCore()->getToolState().bIdle; },
       [](PlotsmithStandalone&) {}},
  });
  DirectoryManager::removeKey("$GROUP_DATA");

  // The L's cells are 0..32 each way, inner's blueprint 2 back along x and y. Outer turns middle's
  // (6..38, -2..30) into (10..42, -6..26), and moves inner alone to (-14..18, -8..24); the edges go
  // to the nearest 16, halves away from zero, and the one-cell height to 0.
  ASSERT_EQ(vecBoxes.size(), 3u) << "one box for each of the two prefab indices, after the unused 0";
  EXPECT_EQ(vecBoxes[0], PrefabGroupBox()) << "index 0 is no prefab's";
  std::vector<PrefabGroupBox> vecPlaced(vecBoxes.begin() + 1, vecBoxes.end());
  std::sort(vecPlaced.begin(), vecPlaced.end(), before);
  const std::vector<PrefabGroupBox> vecExpected = {box(-16, -16, 0, 16, 32, 0), box(16, 0, 0, 48, 32, 0)};
  for (size_t u = 0; u < vecExpected.size(); ++u) {
    EXPECT_EQ(vecPlaced[u].min, vecExpected[u].min) << "box " << u;
    EXPECT_EQ(vecPlaced[u].max, vecExpected[u].max) << "box " << u;
  }
  EXPECT_TRUE(vecAfterTile.empty()) << "a tile opened next keeps no prefab's box";
  EXPECT_NEAR(fDraggedZ, vGround.z, 0.3f)
      << "the dragged prefab stays on what lies beneath it, not on top of its own blocks";
}

} // namespace

} // namespace plotsmith_prefab_group_test
