// What a drag out of the asset library makes, in the Plotsmith program's real window driven by SDL
// events: the turn and size each kind is placed with. Assets and harvestables stand upright (z up, as
// tiles plant them) at a quarter size with a random yaw (none once "Random Z Rotation" is cleared in
// the Editor menu), assets held with Ctrl take a random size and lean onto the ground under the
// pointer, a node stands and sizes as its definition says, and a decal lies flat at unit size. The random
// draws are judged by their range and by two placements differing, never by the values drawn.
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/Brush.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/NodeDefinitions.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithDriver.h"

#include <deque>

namespace plotsmith_placement_test {

namespace {

using namespace plotsmith;
using plotsmith_driver::ProgramSteps;

const Quat kStanding(1.0f, 0.0f, 0.0f, 0.0f);
const Quat kYUp(0.70710677f, 0.70710677f, 0.0f, 0.0f);
const Quat kUnturned(1.0f, 0.0f, 0.0f, 0.0f);

AssetLibraryWindow* library(PlotsmithStandalone& app) {
  return app.getCore()->m_pInterface->m_pAssetLibraryWindow.get();
}

size_t indexOf(AssetLibraryWindow* pLibrary, const std::string& sName) {
  const std::vector<AssetListItem>& vecItems = pLibrary->getItems();
  for (size_t u = 0; u < vecItems.size(); ++u)
    if (vecItems[u].name == sName) return u;
  return vecItems.size();
}

MyGUI::IntPoint cellCentre(AssetLibraryWindow* pLibrary, size_t uIndex) {
  MyGUI::Widget* pCell = pLibrary->getItemBox()->getWidgetByIndex(uIndex);
  if (pCell == nullptr) return {-1, -1};
  const MyGUI::IntCoord cell = pCell->getAbsoluteCoord();
  return {cell.left + cell.width / 2, cell.top + cell.height / 2};
}

// The angle between two turns, in radians (0 for the same turn, whatever the quaternions' signs).
float angleBetween(const Quat& a, const Quat& b) {
  return 2.0f * std::acos(std::clamp(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 0.0f, 1.0f));
}

// The yaw of a standing turn, and how far the turn is from one about z alone.
float yawOf(const Quat& rotation) {
  const Quat yaw = rotation * glm::inverse(kStanding);
  return 2.0f * std::atan2(yaw.z, yaw.w);
}
float offYaw(const Quat& rotation) {
  const Quat yaw = glm::normalize(rotation * glm::inverse(kStanding));
  return std::sqrt(yaw.x * yaw.x + yaw.y * yaw.y);
}

struct Placed {
  Transform transform;
  // The surface's normal under the drop point, as the view's pick gives it.
  Vec3 vNormal{0.0f};
};

class PlotsmithPlacement : public ProgramSteps {
protected:
  // A hand's drag of the named library item (with no name, the one m_sNamed names when the drag
  // starts) to the drop point (Ctrl held over the view with bCtrl), let go there; what it placed is
  // appended to m_vecPlaced.
  void addDrag(std::vector<Step>& vecSteps, const std::string& sName, EntityTypeId eKind, bool bCtrl) {
    const char* szListed = name("the item " + sName + " listed");
    const char* szStarted = name("the drag of " + sName + " started");
    const char* szMade = name("the " + sName + " made under the pointer");
    const char* szLetGo = name("the " + sName + " let go");
    vecSteps.push_back({szListed,
                        [this, sName](PlotsmithStandalone& app) {
                          AssetLibraryWindow* pLibrary = library(app);
                          const std::string& sItem = sName.empty() ? m_sNamed : sName;
                          return pLibrary != nullptr && !sItem.empty() &&
                                 indexOf(pLibrary, sItem) < pLibrary->getItems().size();
                        },
                        [this, sName, eKind](PlotsmithStandalone& app) {
                          m_uBefore = plotsmith_driver::entitiesOfKind(*app.getCore(), eKind).size();
                          AssetLibraryWindow* pLibrary = library(app);
                          const std::string& sItem = sName.empty() ? m_sNamed : sName;
                          plotsmith_driver::beginDrag(cellCentre(pLibrary, indexOf(pLibrary, sItem)));
                        }});
    vecSteps.push_back({szStarted,
                        [](PlotsmithStandalone& app) { return !app.getCore()->getToolState().bIdle; },
                        [this, bCtrl](PlotsmithStandalone& app) {
                          m_vNormal = normalAt(app, m_drop);
                          if (bCtrl) menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
                          menu_driver::moveTo(m_drop.left, m_drop.top);
                        }});
    vecSteps.push_back({szMade,
                        [this, eKind](PlotsmithStandalone& app) {
                          return plotsmith_driver::entitiesOfKind(*app.getCore(), eKind).size() ==
                                 m_uBefore + 1;
                        },
                        [this, bCtrl](PlotsmithStandalone&) {
                          menu_driver::button(m_drop.left, m_drop.top, false);
                          if (bCtrl) menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
                        }});
    vecSteps.push_back({szLetGo, [](PlotsmithStandalone& app) { return app.getCore()->getToolState().bIdle; },
                        [this, eKind](PlotsmithStandalone& app) {
                          const Entity placed = app.getCore()->m_pEntities->getActiveEntity();
                          ASSERT_TRUE(placed.exists());
                          ASSERT_EQ(placed.type->getTypeId(), eKind);
                          m_vecPlaced.push_back({placed.type->getTransform(placed.id), m_vNormal});
                          m_drop = nextDrop(app, m_vecPlaced.size());
                        }});
  }

  // The first steps: the shell drawn, the drop point in the middle of the view over the ground.
  void addStart(std::vector<Step>& vecSteps, std::function<void(PlotsmithStandalone&)> fnMore) {
    vecSteps.push_back({"the shell drawn over the ground",
                        [](PlotsmithStandalone& app) {
                          return plotsmith_driver::shellDrawn(app) &&
                                 normalAt(app, MyGUI::IntPoint(int(app.getCamera().m_fViewportWidth) / 2,
                                                               int(app.getCamera().m_fViewportHeight) / 3)) !=
                                     Vec3(0.0f);
                        },
                        [this, fnMore](PlotsmithStandalone& app) {
                          plotsmith_driver::takeShell(app);
                          m_centre = MyGUI::IntPoint(int(app.getCamera().m_fViewportWidth) / 2,
                                                     int(app.getCamera().m_fViewportHeight) / 3);
                          m_drop = nextDrop(app, 0);
                          if (fnMore) fnMore(app);
                        }});
  }

  const char* name(const std::string& sName) { return m_deqNames.emplace_back(sName).c_str(); }

  static Vec3 normalAt(PlotsmithStandalone& app, const MyGUI::IntPoint& at) {
    Vec3 vFrom(0.0f), vTo(0.0f), vHit(0.0f);
    Vec4 vNormal(0.0f);
    app.getCore()->getMouseRay(float(at.left), float(at.top), vFrom, vTo);
    if (!app.getCore()->getCollisionWorld().pickRay(vHit, vNormal, vFrom, vTo, {})) return Vec3(0.0f);
    return glm::normalize(Vec3(vNormal));
  }

  // The n-th point of the view over the ground and clear of the windows around the middle: each placement
  // beside the last, not on it.
  MyGUI::IntPoint nextDrop(PlotsmithStandalone& app, size_t uPlaced) const {
    std::vector<MyGUI::IntPoint> vecFree;
    for (int iDy : {0, 50, -50})
      for (int iDx : {0, 70, -70, 140, -140}) {
        const MyGUI::IntPoint point(m_centre.left + iDx, m_centre.top + iDy);
        if (MyGUI::LayerManager::getInstance().getWidgetFromPoint(point.left, point.top) == nullptr &&
            normalAt(app, point) != Vec3(0.0f))
          vecFree.push_back(point);
      }
    return vecFree.empty() ? m_centre : vecFree[uPlaced % vecFree.size()];
  }

  MyGUI::IntPoint m_drop{0, 0};
  MyGUI::IntPoint m_centre{0, 0};
  std::string m_sNamed;
  Vec3 m_vNormal{0.0f};
  size_t m_uBefore = 0;
  std::vector<Placed> m_vecPlaced;
  std::deque<std::string> m_deqNames;
};

TEST_F(PlotsmithPlacement, AssetsStandWithARandomYawUntilItIsClearedAndScatterWithCtrl) {
  std::vector<Step> vecSteps;
  addStart(vecSteps, [](PlotsmithStandalone& app) {
    // The draws are the program's own; a fixed seed only keeps a failing run repeatable.
    app.getCore()->m_placementRandom.seed(20270104u);
    library(app)->m_isControlDown = [] { return true; };
    library(app)->setKindVisible(AssetItemType_Harvestable, true);
    library(app)->m_isControlDown = {};
  });
  bool bRandomBefore = false, bRandomAfter = true;
  // Random yaw on (as the program starts): two rocks and a boulder.
  addDrag(vecSteps, "asset_rock_01", EntityTypeId_Asset, false);
  addDrag(vecSteps, "asset_rock_01", EntityTypeId_Asset, false);
  addDrag(vecSteps, "boulder_small", EntityTypeId_Harvestable, false);
  // Random yaw off through the Editor menu.
  vecSteps.push_back({"the rocks placed", [](PlotsmithStandalone&) { return true; },
                      [&](PlotsmithStandalone& app) {
                        bRandomBefore = app.getCore()->m_bRandomRotation;
                        menu_driver::clickWidget("Editor");
                      }});
  vecSteps.push_back(
      {"the Editor menu open",
       [](PlotsmithStandalone&) { return menu_driver::visible("Random Z Rotation") != nullptr; },
       [](PlotsmithStandalone&) { menu_driver::clickWidget("Random Z Rotation"); }});
  vecSteps.push_back({"Random Z Rotation cleared",
                      [](PlotsmithStandalone& app) { return !app.getCore()->m_bRandomRotation; },
                      [&](PlotsmithStandalone& app) {
                        bRandomAfter = app.getCore()->m_bRandomRotation;
                        // Clear of the menu before the next drag.
                        menu_driver::click(m_drop.left, m_drop.top + 60);
                      }});
  addDrag(vecSteps, "asset_rock_01", EntityTypeId_Asset, false);
  addDrag(vecSteps, "asset_rock_01", EntityTypeId_Asset, true);
  addDrag(vecSteps, "asset_rock_01", EntityTypeId_Asset, true);
  addDrag(vecSteps, "boulder_small", EntityTypeId_Harvestable, true);
  // With Ctrl over the side of a hill: the new rock leans onto the slope.
  Vec3 vSlope(0.0f);
  vecSteps.push_back(
      {"the ground under the middle", [](PlotsmithStandalone&) { return true; },
       [&](PlotsmithStandalone& app) {
         Vec3 vFrom(0.0f), vTo(0.0f), vHit(0.0f);
         Vec4 vNormal(0.0f);
         app.getCore()->getMouseRay(float(m_centre.left), float(m_centre.top), vFrom, vTo);
         ASSERT_TRUE(app.getCore()->getCollisionWorld().pickRay(vHit, vNormal, vFrom, vTo, {}));
         app.getCore()->getSurface().adjustHeight(6.0f, BrushStroke{vHit.x, vHit.y, 8.0f, 1.0f});
       }});
  vecSteps.push_back({"a point on the hill's side",
                      [&](PlotsmithStandalone& app) {
                        // The steepest ground within reach of the middle, clear of the windows.
                        for (int iDy = -80; iDy <= 80; iDy += 8)
                          for (int iDx = -160; iDx <= 160; iDx += 8) {
                            const MyGUI::IntPoint point(m_centre.left + iDx, m_centre.top + iDy);
                            const Vec3 vN = normalAt(app, point);
                            if (vN == Vec3(0.0f) || vN.z > 0.95f ||
                                (vSlope != Vec3(0.0f) && vN.z >= vSlope.z) ||
                                MyGUI::LayerManager::getInstance().getWidgetFromPoint(point.left, point.top))
                              continue;
                            vSlope = vN;
                            m_drop = point;
                          }
                        return vSlope != Vec3(0.0f);
                      },
                      [](PlotsmithStandalone&) {}});
  addDrag(vecSteps, "asset_rock_01", EntityTypeId_Asset, true);
  // A tree beside them, for the eye: it stands on the ground as the rocks do.
  addDrag(vecSteps, "asset_tree_01", EntityTypeId_Asset, false);
  vecSteps.push_back({"the tree drawn", [](PlotsmithStandalone&) { return true; },
                      [](PlotsmithStandalone& app) {
                        plotsmith_driver::keepShot(plotsmith_driver::readShot(app), "s49-library-placements");
                      }});
  runSteps(vecSteps);
  ASSERT_EQ(m_vecPlaced.size(), 9u);
  EXPECT_TRUE(bRandomBefore) << "random yaw starts on";
  EXPECT_FALSE(bRandomAfter);

  // Random yaw on: standing, turned about z alone, at the cells' scale; the two rocks differ.
  for (size_t u : {0u, 1u, 2u}) {
    SCOPED_TRACE(u);
    EXPECT_LT(offYaw(m_vecPlaced[u].transform.getRotation()), 1e-4f);
    EXPECT_EQ(m_vecPlaced[u].transform.getScale(), Vec3(0.25f));
  }
  EXPECT_GT(angleBetween(m_vecPlaced[0].transform.getRotation(), m_vecPlaced[1].transform.getRotation()),
            1e-3f)
      << "two rocks drew the same yaw " << yawOf(m_vecPlaced[0].transform.getRotation());
  // Random yaw off: upright and unturned; with Ctrl the rock's up (its mesh's z) is the normal of
  // the surface under the pointer, and its size a uniform draw.
  EXPECT_LT(angleBetween(m_vecPlaced[3].transform.getRotation(), kStanding), 1e-4f);
  EXPECT_EQ(m_vecPlaced[3].transform.getScale(), Vec3(0.25f));
  for (size_t u : {4u, 5u, 6u, 7u}) {
    SCOPED_TRACE(u);
    const Vec3 vUp = m_vecPlaced[u].transform.getRotation() * Vec3(0.0f, 0.0f, 1.0f);
    const Vec3 vNormal = m_vecPlaced[u].vNormal;
    EXPECT_LT(glm::distance(vUp, vNormal), 1e-3f)
        << "up " << vUp.x << "," << vUp.y << "," << vUp.z << " normal " << vNormal.x << "," << vNormal.y
        << "," << vNormal.z;
  }
  for (size_t u : {4u, 5u, 7u}) {
    SCOPED_TRACE(u);
    const Vec3 vScale = m_vecPlaced[u].transform.getScale();
    EXPECT_TRUE(vScale.x == vScale.y && vScale.y == vScale.z) << "a uniform size";
    EXPECT_GE(vScale.x, 0.15f);
    EXPECT_LE(vScale.x, 0.35f);
  }
  EXPECT_NE(m_vecPlaced[4].transform.getScale(), m_vecPlaced[5].transform.getScale())
      << "two draws, one size";
  EXPECT_EQ(m_vecPlaced[6].transform.getScale(), Vec3(0.25f)) << "a harvestable keeps its size with Ctrl";
  EXPECT_LT(m_vecPlaced[7].vNormal.z, 0.95f) << "the last rock leans on the hill";
  EXPECT_LT(glm::distance(m_vecPlaced[7].vNormal, vSlope), 1e-4f);
}

TEST_F(PlotsmithPlacement, ANodeStandsAndSizesAsItsDefinitionSaysADecalLiesFlatAndPartsTakeAYaw) {
  std::vector<Step> vecSteps;
  addStart(vecSteps, [](PlotsmithStandalone& app) {
    // The waypoint's definition made to lie as its file has it, three sizes along its axes (the
    // shipped definitions all stand and have no size of their own).
    const NodeEntityType* pNodes = app.getCore()->m_pEntities->getEntityType<NodeEntityType>();
    for (const std::unique_ptr<NodeDesc>& pDesc : pNodes->getCatalogue().getDescs())
      if (pDesc->sName == "Waypoint") {
        pDesc->bInitYUp = false;
        pDesc->vInitScale = Vec3(1.0f, 2.0f, 3.0f);
      }
    library(app)->setKindVisible(AssetItemType_Node, true);
  });
  addDrag(vecSteps, "Spawn", EntityTypeId_Node, false);
  addDrag(vecSteps, "Waypoint", EntityTypeId_Node, false);
  // The first listed item of a kind: a decal, then a part.
  const auto firstOf = [this](AssetItemType eType) {
    return [this, eType](PlotsmithStandalone& app) {
      AssetLibraryWindow* pLibrary = library(app);
      pLibrary->setKindVisible(eType, true);
      m_sNamed.clear();
      for (const AssetListItem& item : pLibrary->getItems())
        if (item.type == eType && m_sNamed.empty()) m_sNamed = item.name;
      ASSERT_FALSE(m_sNamed.empty()) << "none of the kind listed";
    };
  };
  vecSteps.push_back(
      {"the nodes placed", [](PlotsmithStandalone&) { return true; }, firstOf(AssetItemType_Decal)});
  addDrag(vecSteps, "", EntityTypeId_Decal, false);
  vecSteps.push_back(
      {"the decal placed", [](PlotsmithStandalone&) { return true; }, firstOf(AssetItemType_Shape)});
  addDrag(vecSteps, "", EntityTypeId_Blueprint, false);
  addDrag(vecSteps, "", EntityTypeId_Blueprint, false);
  runSteps(vecSteps);
  ASSERT_EQ(m_vecPlaced.size(), 5u);
  EXPECT_LT(angleBetween(m_vecPlaced[0].transform.getRotation(), kYUp), 1e-4f) << "stood up";
  EXPECT_EQ(m_vecPlaced[0].transform.getScale(), Vec3(0.25f)) << "no size of its own: the cells'";
  EXPECT_LT(angleBetween(m_vecPlaced[1].transform.getRotation(), kUnturned), 1e-4f) << "left as it lies";
  EXPECT_EQ(m_vecPlaced[1].transform.getScale(), Vec3(1.0f, 2.0f, 3.0f));
  EXPECT_LT(angleBetween(m_vecPlaced[2].transform.getRotation(), kUnturned), 1e-4f) << "flat, facing up";
  EXPECT_EQ(m_vecPlaced[2].transform.getScale(), Vec3(1.0f));
  // A part is laid out in metres: its own size, upright with a random yaw; two parts differ.
  for (size_t u : {3u, 4u}) {
    SCOPED_TRACE(u);
    EXPECT_LT(offYaw(m_vecPlaced[u].transform.getRotation()), 1e-4f);
    EXPECT_EQ(m_vecPlaced[u].transform.getScale(), Vec3(1.0f));
  }
  EXPECT_GT(angleBetween(m_vecPlaced[3].transform.getRotation(), m_vecPlaced[4].transform.getRotation()),
            1e-3f)
      << "two parts drew the same yaw";
}

} // namespace

} // namespace plotsmith_placement_test
