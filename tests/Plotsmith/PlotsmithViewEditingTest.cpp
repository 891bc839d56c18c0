// Editing entities in the Plotsmith program's 3D view through its real window, driven by SDL pointer
// and key events: while the outliner shows, a click picks only what it lists; Shift held as a
// gizmo handle is taken drags a copy and leaves the original; the reset (Ctrl+R) and the random
// yaw (Shift+U) stand each kind as placement stands it. Each step waits for what the one before it
// must have done, so any machine speed passes.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/NodeDefinitions.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "editor/TransformTool.h"
#include "support/CaseNames.h"

#include <MyGUI.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace plotsmith_view_editing_test {

namespace {

using plotsmith::Entity;
using plotsmith_driver::pixelOf;
using plotsmith_driver::settled;
using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

class PlotsmithViewEditing : public plotsmith_driver::ProgramSteps {};

// The components are in glm's order, w first. kYUp is a quarter turn about x (2 * acos(0.7071) =
// 90 degrees), which carries an entity's own y axis (0, 1, 0) onto the world's up (0, 0, 1).
const Quat kUnturned(1.0f, 0.0f, 0.0f, 0.0f);
const Quat kYUp(0.70710677f, 0.70710677f, 0.0f, 0.0f);
// A turn no kind rests in.
const Quat kTilted = glm::normalize(Quat(0.8f, 0.3f, -0.4f, 0.33f));

// The angle in radians of the turn that leads from one rotation to the other. A quaternion and its
// negative are the same rotation, hence the abs; the clamp keeps a dot product rounded to just
// above 1 from making acos return NaN. For kUnturned and kYUp the dot is 0.7071, its acos 0.785,
// and the result 1.571, a quarter turn. Near zero the result is coarse: a dot one float step below
// 1 already reads as about 0.0007, so a tolerance much tighter than the 1e-3 used below would fail
// on rounding alone.
float angleBetween(const Quat& a, const Quat& b) {
  return 2.0f * std::acos(std::clamp(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 0.0f, 1.0f));
}

// The camera above the tile, looking down at the point from the south.
void lookAt(EditorCamera& camera, const Vec3& vPoint) {
  camera.stopFocus();
  // The position must be set before the next line, which takes the direction from it. For the
  // point (24, 30, 0) the camera stands at (24, 16, 16) and looks down at about 49 degrees.
  camera.m_position = vPoint + Vec3(0.0f, -14.0f, 16.0f);
  camera.lookAt(glm::normalize(vPoint - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
}

// Makes an unturned asset at a quarter of its size. It asks for no undo snapshot, so a test that
// counts history states must request one itself afterwards. Callers check exists() on the result
// before they rely on it.
Entity makeAsset(plotsmith::Plotsmith& core, const Uuid& asset, const Vec3& vAt) {
  plotsmith::EntityCreateArgs args =
      plotsmith::EntityCreateArgs::makeAsset(asset, Transform(vAt, kUnturned, Vec3(0.25f)), {}, {});
  return core.m_pEntities->createEntity(args);
}

void clickAt(const std::array<int, 2>& at) { menu_driver::click(at[0], at[1]); }

// Sends a shortcut as four events in one go: the modifier goes down first and comes up last, and
// both events of the key carry the modifier's state, so the key is not seen without it.
void chord(SDL_Scancode eModifier, SDL_Keycode iModifier, uint16_t uMod, SDL_Scancode eKey,
           SDL_Keycode iKey) {
  menu_driver::key(eModifier, iModifier, true, uMod);
  menu_driver::key(eKey, iKey, true, uMod);
  menu_driver::key(eKey, iKey, false, uMod);
  menu_driver::key(eModifier, iModifier, false);
}

TEST_F(PlotsmithViewEditing, WhileTheOutlinerShowsAClickPicksOnlyWhatItLists) {
  const Vec3 kListed(20.0f, 30.0f, 0.0f), kUnlisted(28.0f, 30.0f, 0.0f);
  Entity listed, unlisted;
  std::string sSearch;
  uint32_t uClicks = 0;
  // What each click left selected, in the order of the clicks.
  std::vector<std::vector<Entity>> vecSelected;
  // The waits watch the click counter and not the selection, because a click that picks nothing
  // may leave the selection just as it was, with no change to wait for.
  const auto clickDone = [&](PlotsmithStandalone& app) { return app.getCore()->getClickCount() > uClicks; };
  const auto clickOn = [&](PlotsmithStandalone& app, const Vec3& vAt) {
    // The count is read before the click is sent; read afterwards, it could already include the
    // click, and the wait would never end.
    uClicks = app.getCore()->getClickCount();
    clickAt(pixelOf(app.getCamera(), vAt));
  };
  const auto outliner = [](PlotsmithStandalone& app) {
    return app.getCore()->m_pInterface->m_pOutlinerWindow.get();
  };
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         // The camera aims at the midpoint (24, 30, 0), so that both assets are in view, 4 units
         // to either side.
         lookAt(app.getCamera(), (kListed + kUnlisted) * 0.5f);
         const auto* pAssets = core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
         ASSERT_NE(pAssets, nullptr);
         const std::vector<Uuid> vecAssets = pAssets->getVisibleAssets();
         ASSERT_GE(vecAssets.size(), 2u);
         listed = makeAsset(core, vecAssets.front(), kListed);
         // In lower case, so where the name has capitals the wait for the listed row also needs
         // the search to disregard them. The cast to unsigned char matters, since tolower is
         // undefined for negative values.
         sSearch = listed.type->getName(listed.id);
         std::transform(sSearch.begin(), sSearch.end(), sSearch.begin(),
                        [](unsigned char c) { return char(std::tolower(c)); });
         // Another asset whose name the search does not take.
         for (const Uuid& asset : vecAssets) {
           // A name can be read only from an entity, so each asset is placed in turn and tried.
           // One that the search would also find is destroyed again: left standing, it would add a
           // second row to the outliner and lie under the click meant for the unlisted asset. If
           // the search takes them all, unlisted stays empty and the assertion after the loop
           // stops the step.
           const Entity other = makeAsset(core, asset, kUnlisted);
           if (!plotsmith::OutlinerWindow::matchesSearch(other.type->getName(other.id),
                                                         plotsmith::OutlinerWindow::searchWords(sSearch))) {
             unlisted = other;
             break;
           }
           core.m_pEntities->destroyEntity(other, true);
         }
         ASSERT_TRUE(unlisted.exists());
         // The first click is expected to leave nothing selected, so nothing may be selected
         // beforehand.
         core.m_pEntities->clearSelection();
         // The call is a toggle: made while the outliner already shows, it would hide it, and the
         // next step would wait in vain.
         if (!outliner(app)->isShown()) core.m_pInterface->toggleOutliner();
       }},
      {"the outliner's search box", [&](PlotsmithStandalone& app) { return outliner(app)->isShown(); },
       [&](PlotsmithStandalone& app) { plotsmith_driver::clickInto(outliner(app)->getSearchBox()); }},
      {"the search box focused",
       [&](PlotsmithStandalone& app) { return plotsmith_driver::hasKeyFocus(outliner(app)->getSearchBox()); },
       [&](PlotsmithStandalone&) { plotsmith_driver::typeInFocus(sSearch); }},
      {"the search typed",
       [&](PlotsmithStandalone& app) {
         // One row alone would not do, as it could belong to another entity; it must also be the
         // listed asset's.
         return outliner(app)->getRows().size() == 1 &&
                outliner(app)->rowOf(listed.id) != plotsmith::OutlinerWindow::kNoEntry;
       },
       [&](PlotsmithStandalone& app) { clickOn(app, kUnlisted); }},
      {"a click on the unlisted asset", clickDone,
       [&](PlotsmithStandalone& app) {
         // The selection is stored as a copy, so the clicks that follow do not change what was
         // noted here.
         vecSelected.push_back(app.getCore()->m_pEntities->getSelection());
         clickOn(app, kListed);
       }},
      {"a click on the listed asset", clickDone,
       [&](PlotsmithStandalone& app) {
         vecSelected.push_back(app.getCore()->m_pEntities->getSelection());
         // Cleared so that what the last click leaves selected is that click's own doing and no
         // remnant of the one before.
         app.getCore()->m_pEntities->clearSelection();
         chord(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, SDL_SCANCODE_O, SDLK_o);
       }},
      {"the outliner hidden by Shift+O", [&](PlotsmithStandalone& app) { return !outliner(app)->isShown(); },
       [&](PlotsmithStandalone& app) { clickOn(app, kUnlisted); }},
      {"a click on the unlisted asset with the outliner hidden", clickDone,
       [&](PlotsmithStandalone& app) { vecSelected.push_back(app.getCore()->m_pEntities->getSelection()); }},
  });
  // One entry for each click. A run that stopped early has fewer entries and fails the same
  // comparison.
  const std::vector<std::vector<Entity>> expected = {{}, {listed}, {unlisted}};
  EXPECT_EQ(vecSelected, expected)
      << "a click picks what the shown outliner lists, and anything once it hides";
}

// The pixel of the view over a handle of the gizmo, the nearest to the gizmo's centre; {-1, -1}
// when none is seen.
std::array<int, 2> handlePixel(plotsmith::Plotsmith& core, const EditorCamera& camera, const Vec3& vCentre) {
  const std::array<int, 2> centre = pixelOf(camera, vCentre);
  // Searches rings around the centre, from 4 to 158 pixels out in steps of 2, with 32 directions
  // on each, 11.25 degrees apart. Step 0 on the first ring is 4 pixels to the right of the centre,
  // step 8 is 4 pixels below it, as y grows downwards. The first hit ends the search, so the
  // result lies on the innermost ring that meets a handle.
  for (int iRadius = 4; iRadius < 160; iRadius += 2)
    for (int iStep = 0; iStep < 32; ++iStep) {
      const float fAngle = float(iStep) * 6.2831853f / 32.0f;
      const int iX = centre[0] + int(std::cos(fAngle) * float(iRadius));
      const int iY = centre[1] + int(std::sin(fAngle) * float(iRadius));
      Vec3 vFrom(0.0f), vTo(0.0f);
      core.getMouseRay(float(iX), float(iY), vFrom, vTo);
      uint8_t uHandle = TransformTool::kNoHandle;
      Vec3 vHit(0.0f);
      // Only whether a handle is hit counts here; which one it is and where it was hit are
      // dropped.
      if (core.getTransformTool().pickHandle(camera.getViewMatrix(), vFrom, vTo, 0, uHandle, vHit))
        return {iX, iY};
    }
  return {-1, -1};
}

TEST_F(PlotsmithViewEditing, ShiftOnAGizmoHandleDragsACopyAndLeavesTheOriginal) {
  const Vec3 kAt(24.0f, 30.0f, 0.0f);
  Entity original;
  std::array<int, 2> handle{-1, -1};
  size_t uStates = 0;
  // These starting values fail the checks at the end if the steps stop early: no assets counted,
  // no copy selected, and an original some 38 units away from kAt.
  Vec3 vOriginalAfter(0.0f), vCopyAfter(0.0f);
  size_t uAssetsAfter = 0;
  bool bCopySelected = false;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         lookAt(app.getCamera(), kAt);
         const auto* pAssets = core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
         ASSERT_NE(pAssets, nullptr);
         ASSERT_FALSE(pAssets->getVisibleAssets().empty());
         original = makeAsset(core, pAssets->getVisibleAssets().front(), kAt);
         core.m_pEntities->selectEntity(original, false);
         core.requestUndoSnapshot(plotsmith::ChangeFlag::Entities);
       }},
      {"the gizmo on the asset",
       [&](PlotsmithStandalone& app) {
         // This condition runs again until it holds, so the search for a handle is repeated until
         // the gizmo can be picked. The pixel it finds is kept in handle for the steps that
         // follow; a negative x means none was found.
         if (!settled(*app.getCore(), 2)) return false;
         handle = handlePixel(*app.getCore(), app.getCamera(), kAt);
         return handle[0] >= 0;
       },
       [&](PlotsmithStandalone& app) {
         // Read before the drag starts, so that the wait for uStates + 1 below is for the state
         // the drag records.
         uStates = app.getCore()->getTile().getHistory().size();
         // Shift has to be down before the button is, as the copy is made when the handle is
         // taken. The pointer is moved first so that the press lands on the handle.
         menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, KMOD_LSHIFT);
         menu_driver::moveTo(handle[0], handle[1]);
         menu_driver::button(handle[0], handle[1], true);
       }},
      {"the handle taken", [](PlotsmithStandalone& app) { return app.getCore()->m_pEntities->isDragging(); },
       [&](PlotsmithStandalone&) {
         // Shift is let go once the drag runs, so the rest of the drag goes without it. The four
         // moves end 120 pixels right of and 80 above the handle, and the button is released at
         // that same point, which adds no further motion.
         menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
         for (int i = 1; i <= 4; ++i)
           menu_driver::moveTo(handle[0] + 30 * i, handle[1] - 20 * i);
       }},
      {"the drag moved",
       [&](PlotsmithStandalone& app) {
         // The active entity is what the drag moves. The search may have found any of the handles,
         // so only the distance is tested and no direction. exists() comes first because type is
         // dereferenced after it.
         const Entity active = app.getCore()->m_pEntities->getActiveEntity();
         return active.exists() &&
                glm::distance(active.type->getTransform(active.id).getPosition(), kAt) > 0.5f;
       },
       [&](PlotsmithStandalone&) { menu_driver::button(handle[0] + 120, handle[1] - 80, false); }},
      {"the drag recorded",
       [&](PlotsmithStandalone& app) {
         return !app.getCore()->m_pEntities->isDragging() && settled(*app.getCore(), uStates + 1);
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         const std::vector<Entity> vecAssets =
             plotsmith_driver::entitiesOfKind(core, plotsmith::EntityTypeId_Asset);
         uAssetsAfter = vecAssets.size();
         // Positions are read here, while the program still runs, and only the plain values are
         // checked after runSteps, when the entity handles can no longer be used.
         vOriginalAfter = original.type->getTransform(original.id).getPosition();
         const Entity active = core.m_pEntities->getActiveEntity();
         bCopySelected =
             active.exists() && active != original && core.m_pEntities->getSelection().size() == 1;
         if (active.exists()) vCopyAfter = active.type->getTransform(active.id).getPosition();
       }},
  });
  EXPECT_EQ(uAssetsAfter, 2u) << "the drag made a copy";
  EXPECT_LT(glm::distance(vOriginalAfter, kAt), 1e-4f) << "the original stays where it was";
  EXPECT_TRUE(bCopySelected) << "the copy is the selection";
  EXPECT_GT(glm::distance(vCopyAfter, kAt), 0.5f) << "the copy went with the pointer";
}

// How one kind should stand. The reset is compared with the whole rotation, but a random yaw has
// no rotation known in advance, so there only the entity's own up axis is checked, which a turn
// about the world's up leaves in place.
struct RestCase {
  const char* szKind;
  // The rotation the reset gives, and the entity's own axis that stands up the world's up.
  Quat reset;
  Vec3 vOwnUp;
};

TEST_F(PlotsmithViewEditing, ResetAndRandomYawStandEachKindAsPlacementDoes) {
  struct Made {
    RestCase rest;
    Entity entity;
  };
  std::vector<Made> vecMade;
  size_t uStates = 0;
  std::vector<Quat> vecReset, vecYawed;
  // Reads the rotations in the order of vecMade. An entity that is gone still gets an entry, so
  // index u means the same entity in vecMade, vecReset and vecYawed.
  const auto rotations = [&] {
    std::vector<Quat> vec;
    for (const Made& made : vecMade)
      vec.push_back(made.entity.exists() ? made.entity.type->getTransform(made.entity.id).getRotation()
                                         : Quat());
    return vec;
  };
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         lookAt(app.getCamera(), Vec3(24.0f, 30.0f, 0.0f));
         plotsmith::Entities& entities = *core.m_pEntities;
         const auto* pAssets = entities.getEntityType<plotsmith::AssetEntityType>();
         ASSERT_NE(pAssets, nullptr);
         ASSERT_FALSE(pAssets->getVisibleAssets().empty());
         // The entities start tilted, so a reset that did nothing would be caught.
         const Transform tilted(Vec3(24.0f, 30.0f, 0.0f), kTilted, Vec3(0.25f));
         plotsmith::EntityCreateArgs asset =
             plotsmith::EntityCreateArgs::makeAsset(pAssets->getVisibleAssets().front(), tilted, {}, {});
         vecMade.push_back({{"asset (z up)", kUnturned, Vec3(0, 0, 1)}, entities.createEntity(asset)});
         // Nodes: one of a definition modelled y up, one of a definition that is not.
         auto* pNodes = entities.getEntityType<plotsmith::NodeEntityType>();
         ASSERT_NE(pNodes, nullptr);
         const auto& vecDescs = pNodes->getCatalogue().getDescs();
         ASSERT_GE(vecDescs.size(), 2u);
         // The flags are set on the catalogue's own definitions before the nodes are made, so both
         // kinds are present whatever the definitions held before.
         vecDescs[0]->bInitYUp = true;
         vecDescs[1]->bInitYUp = false;
         for (size_t u = 0; u < 2; ++u) {
           const Transform at(Vec3(20.0f + 4.0f * float(u), 34.0f, 0.0f), kTilted, Vec3(0.25f));
           plotsmith::EntityCreateArgs args =
               plotsmith::EntityCreateArgs::makeNode(at, vecDescs[u]->vecTags, {});
           const Entity node = entities.createEntity(args);
           const plotsmith::NodeEntityType::NodeInstance* pNode = pNodes->getNodeInstance(node.id);
           // The node is asked for by tags and not by definition. Had the tags led to another
           // definition, the node would be judged by the wrong flag, so the match is checked here.
           ASSERT_TRUE(pNode != nullptr && pNode->pDesc == vecDescs[u].get()) << vecDescs[u]->sName;
           vecMade.push_back({u == 0 ? RestCase{"node (y up)", kYUp, Vec3(0, 1, 0)}
                                     : RestCase{"node (z up)", kUnturned, Vec3(0, 0, 1)},
                              node});
         }
         for (const Made& made : vecMade)
           ASSERT_TRUE(made.entity.exists()) << made.rest.szKind;
         entities.clearSelection();
         // Passing true adds to the selection, so all three entities are selected and one key
         // press acts on them together.
         for (const Made& made : vecMade)
           entities.selectEntity(made.entity, true);
         core.requestUndoSnapshot(plotsmith::ChangeFlag::Entities);
       }},
      {"the entities recorded", [](PlotsmithStandalone& app) { return settled(*app.getCore(), 2); },
       [&](PlotsmithStandalone& app) {
         uStates = app.getCore()->getTile().getHistory().size();
         chord(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, SDL_SCANCODE_R, SDLK_r);
       }},
      {"the reset by Ctrl+R recorded",
       [&](PlotsmithStandalone& app) { return settled(*app.getCore(), uStates + 1); },
       [&](PlotsmithStandalone& app) {
         // The reset rotations must be read before Shift+U is sent, since the yaw replaces them.
         // The history size is read anew as well, so that the next wait is for the yaw's own
         // state.
         vecReset = rotations();
         uStates = app.getCore()->getTile().getHistory().size();
         chord(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, SDL_SCANCODE_U, SDLK_u);
       }},
      {"the random yaw by Shift+U recorded",
       [&](PlotsmithStandalone& app) { return settled(*app.getCore(), uStates + 1); },
       [&](PlotsmithStandalone&) { vecYawed = rotations(); }},
  });
  // If the steps stopped early these lists are empty, and the loop below would index past their
  // end.
  ASSERT_EQ(vecReset.size(), vecMade.size());
  ASSERT_EQ(vecYawed.size(), vecMade.size());
  for (size_t u = 0; u < vecMade.size(); ++u) {
    const RestCase& rest = vecMade[u].rest;
    EXPECT_LT(angleBetween(vecReset[u], rest.reset), 1e-3f)
        << rest.szKind << ": the reset stands it as placement does";
    // Turns the entity's own up axis into the world. For the y-up node a yaw after kYUp gives (0,
    // 0, 1), so z is 1 whatever the yaw; the same node left unturned would give (0, 1, 0) and fail
    // with z = 0. The limit of 0.999 allows a tilt of about 2.5 degrees.
    const Vec3 vUp = vecYawed[u] * rest.vOwnUp;
    EXPECT_GT(vUp.z, 0.999f) << rest.szKind << ": the random yaw keeps it standing, its up at " << vUp.x
                             << ", " << vUp.y << ", " << vUp.z;
  }
}

// A widget of the editor's windows that takes the key focus from a click and is no edit box.
struct FocusCase {
  const char* szWidget;
  // Called again on each check of a wait, so it must bear repeating, and it returns null while the
  // widget is not ready. It is a plain function pointer, so a lambda given here cannot capture
  // anything.
  MyGUI::Widget* (*find)(plotsmith::Plotsmith& core);
};

// An entry added here becomes a test of its own, as the suite at the end of the file runs over the
// whole array.
const FocusCase kFocusCases[] = {
    {"the outliner's list",
     [](plotsmith::Plotsmith& core) -> MyGUI::Widget* {
       plotsmith::OutlinerWindow* pOutliner = core.m_pInterface->m_pOutlinerWindow.get();
       if (pOutliner == nullptr) return nullptr;
       // Toggles only while the outliner is hidden; without the test, a second call would hide it
       // again.
       if (!pOutliner->isShown()) core.m_pInterface->toggleOutliner();
       return pOutliner->isShown() ? pOutliner->getList() : nullptr;
     }},
};

// The parameter is an index into kFocusCases.
class PlotsmithUndoFocus : public plotsmith_driver::ProgramSteps,
                           public testing::WithParamInterface<size_t> {};

TEST_P(PlotsmithUndoFocus, CtrlZUndoesTheTileWhileANonTextWidgetHoldsTheFocus) {
  const FocusCase& focus = kFocusCases[GetParam()];
  MyGUI::Widget* pTarget = nullptr;
  std::string sFocused;
  // The count afterwards starts at 1, so the final check for 0 fails if the last step is never
  // reached.
  size_t uAssetsBefore = 0, uAssetsAfter = 1;
  uint64_t uPressedFrame = 0;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         const auto* pAssets = core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
         ASSERT_NE(pAssets, nullptr);
         ASSERT_FALSE(pAssets->getVisibleAssets().empty());
         // This is the tile's only asset, so one undo must leave none.
         ASSERT_TRUE(makeAsset(core, pAssets->getVisibleAssets().front(), Vec3(20.0f, 30.0f, 0.0f)).exists());
         core.requestUndoSnapshot(plotsmith::ChangeFlag::Entities);
       }},
      {"the asset recorded and the widget shown",
       [&](PlotsmithStandalone& app) {
         // find comes before the test of the history, so the widget is already being brought up
         // while the snapshot is still pending.
         pTarget = focus.find(*app.getCore());
         return settled(*app.getCore(), 2) && pTarget != nullptr;
       },
       [&](PlotsmithStandalone&) { plotsmith_driver::clickWidget(pTarget); }},
      {"the widget holds the key focus",
       [&](PlotsmithStandalone&) {
         MyGUI::Widget* pFocus = MyGUI::InputManager::getInstance().getKeyFocusWidget();
         // The focus may sit on a child of the widget that was clicked, so the parents are walked
         // up to the target. With no focus at all the loop does not run and the wait goes on.
         for (MyGUI::Widget* p = pFocus; p != nullptr; p = p->getParent())
           if (p == pTarget) return true;
         return false;
       },
       [&](PlotsmithStandalone& app) {
         // Not null here, as the wait just above found the focus within pTarget. The name, and
         // whether it is an edit box, are kept for the failure message; castType with false
         // returns null on a mismatch where it would otherwise throw.
         MyGUI::Widget* pFocus = MyGUI::InputManager::getInstance().getKeyFocusWidget();
         sFocused =
             pFocus->getName() + (pFocus->castType<MyGUI::EditBox>(false) != nullptr ? " (edit box)" : "");
         uAssetsBefore =
             plotsmith_driver::entitiesOfKind(*app.getCore(), plotsmith::EntityTypeId_Asset).size();
         // Held over frames, as a hand presses them.
         menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
         menu_driver::key(SDL_SCANCODE_Z, SDLK_z, true, KMOD_LCTRL);
         // The keys stay down until three more frames are rendered: pressed at frame 100, they are
         // let go at 103 or later.
         uPressedFrame = app.getRenderedFrames();
       }},
      {"the keys let go",
       [&](PlotsmithStandalone& app) { return app.getRenderedFrames() >= uPressedFrame + 3; },
       [](PlotsmithStandalone&) {
         // Z comes up before Ctrl, so Z is never down without its modifier.
         menu_driver::key(SDL_SCANCODE_Z, SDLK_z, false, KMOD_LCTRL);
         menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
       }},
      {"the asset undone",
       [](PlotsmithStandalone& app) {
         return plotsmith_driver::entitiesOfKind(*app.getCore(), plotsmith::EntityTypeId_Asset).empty();
       },
       [&](PlotsmithStandalone& app) {
         uAssetsAfter =
             plotsmith_driver::entitiesOfKind(*app.getCore(), plotsmith::EntityTypeId_Asset).size();
       }},
  });
  EXPECT_EQ(uAssetsBefore, 1u);
  EXPECT_EQ(uAssetsAfter, 0u) << "Ctrl+Z with " << focus.szWidget << " focused (" << sFocused
                              << ") undoes the placed asset";
}

// The range leaves out its end, so an array of one entry gives just the index 0. Each test takes
// its name from the entry's szWidget.
INSTANTIATE_TEST_SUITE_P(Widgets, PlotsmithUndoFocus, testing::Range<size_t>(0, std::size(kFocusCases)),
                         namedBy([](size_t u) { return kFocusCases[u].szWidget; }));

} // namespace

} // namespace plotsmith_view_editing_test
