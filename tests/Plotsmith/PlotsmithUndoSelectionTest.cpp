// What Ctrl+Z and Ctrl+Shift+Z leave selected in the Plotsmith program, driven through its real
// window on the offscreen video driver: the entities a step brings back (made anew because the
// step changed them) become the selection, and the entities it keeps as they were do not, even
// when they were selected before the step. Each step waits for what the one before it must have
// done, so any machine speed passes.
#include "Boltvale/program/MenuDriver.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plotsmith_undo_selection_test {

namespace {

using plotsmith::Entity;
using plotsmith_driver::pixelOf;
using plotsmith_driver::settled;
using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

class PlotsmithUndoSelection : public plotsmith_driver::ProgramSteps {};

// The moved asset stands above the ground until Ctrl+H puts it down; the other one stays, on the
// side away from the handles of the moved one's gizmo (which a click there would take).
const Vec3 kRaised(27.0f, 30.0f, 3.0f), kOther(20.0f, 30.0f, 0.0f);

void ctrlKey(SDL_Scancode eScancode, SDL_Keycode iSym, bool bShift) {
  const uint16_t uMod = bShift ? uint16_t(KMOD_LCTRL | KMOD_LSHIFT) : uint16_t(KMOD_LCTRL);
  menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
  if (bShift) menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, uMod);
  menu_driver::key(eScancode, iSym, true, uMod);
  menu_driver::key(eScancode, iSym, false, uMod);
  if (bShift) menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_LCTRL);
  menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
}

std::vector<Entity> assets(PlotsmithStandalone& app) {
  return plotsmith_driver::entitiesOfKind(*app.getCore(), plotsmith::EntityTypeId_Asset);
}

// The asset other than the kept one (the moved or deleted one as it now stands), or the empty handle.
Entity movedAsset(PlotsmithStandalone& app, const Entity& kept) {
  for (const Entity& entity : assets(app))
    if (entity != kept) return entity;
  return Entity();
}

float heightOf(const Entity& entity) { return entity.type->getTransform(entity.id).getPosition().z; }

// What a step left (read while the program runs: its handles mean nothing once it has ended): the
// assets, whether the kept asset is the same entity and selected, and whether the selection is
// exactly the other asset (the one moved or deleted, as the step brought it back).
struct After {
  const char* szStep;
  size_t uAssets = 0;
  bool bKeptIsSame = false;
  bool bKeptSelected = false;
  size_t uSelected = 0;
  bool bMovedExists = false;
  bool bMovedIsTheSelection = false;
  float fMovedHeight = 0.0f;
};

After look(const char* szStep, PlotsmithStandalone& app, const Entity& kept) {
  After after;
  after.szStep = szStep;
  plotsmith::Entities& entities = *app.getCore()->m_pEntities;
  after.uAssets = assets(app).size();
  after.bKeptIsSame = entities.findEntity(kept.id) >= 0;
  const std::vector<Entity>& vecSelection = entities.getSelection();
  after.uSelected = vecSelection.size();
  for (const Entity& entity : vecSelection)
    after.bKeptSelected = after.bKeptSelected || entity == kept;
  const Entity moved = movedAsset(app, kept);
  after.bMovedExists = moved.exists();
  after.bMovedIsTheSelection = after.bMovedExists && vecSelection == std::vector<Entity>{moved};
  if (after.bMovedExists) after.fMovedHeight = heightOf(moved);
  return after;
}

TEST_F(PlotsmithUndoSelection, UndoAndRedoSelectWhatTheyMadeAnewAndNotWhatTheyKept) {
  Entity raised, kept;
  size_t uStates = 0;
  std::vector<After> vecAfter;
  const auto clickOn = [](PlotsmithStandalone& app, const Vec3& vAt) {
    const std::array<int, 2> at = pixelOf(app.getCamera(), vAt);
    menu_driver::click(at[0], at[1]);
  };
  const auto selected = [](PlotsmithStandalone& app, const Entity& entity) {
    return app.getCore()->m_pEntities->getSelection() == std::vector<Entity>{entity};
  };
  // A step of the history done, and the frames that hold edits back after it passed.
  const auto stepped = [&](PlotsmithStandalone& app, size_t uCurrent) {
    return app.getCore()->getTile().getCurrent() == uCurrent && app.getCore()->getSnapshotHoldFrames() == 0;
  };
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         EditorCamera& camera = app.getCamera();
         camera.stopFocus();
         camera.m_position = Vec3(23.0f, 4.0f, 24.0f);
         camera.lookAt(glm::normalize(Vec3(23.0f, 22.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
         const auto* pAssets = core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
         ASSERT_NE(pAssets, nullptr);
         ASSERT_FALSE(pAssets->getVisibleAssets().empty());
         for (const Vec3& vAt : {kRaised, kOther}) {
           plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeAsset(
               pAssets->getVisibleAssets().front(), Transform(vAt, Quat(1, 0, 0, 0), Vec3(0.25f)), {}, {});
           (vAt == kRaised ? raised : kept) = core.m_pEntities->createEntity(args);
         }
         ASSERT_TRUE(raised.exists() && kept.exists());
         core.requestUndoSnapshot(plotsmith::ChangeFlag::Entities);
       }},
      {"the assets recorded", [&](PlotsmithStandalone& app) { return settled(*app.getCore(), 2); },
       [&](PlotsmithStandalone& app) {
         uStates = app.getCore()->getTile().getHistory().size();
         clickOn(app, kRaised);
       }},
      {"the raised asset selected by the click",
       [&](PlotsmithStandalone& app) { return selected(app, raised); },
       [](PlotsmithStandalone&) { ctrlKey(SDL_SCANCODE_H, SDLK_h, false); }},
      {"the asset put down and recorded",
       [&](PlotsmithStandalone& app) {
         return raised.exists() && heightOf(raised) < 1.0f && settled(*app.getCore(), uStates + 1);
       },
       // The kept asset is selected before the step: the step takes that selection away.
       [&](PlotsmithStandalone& app) { clickOn(app, kOther); }},
      {"the other asset selected", [&](PlotsmithStandalone& app) { return selected(app, kept); },
       [](PlotsmithStandalone&) { ctrlKey(SDL_SCANCODE_Z, SDLK_z, false); }},
      {"the move undone", [&](PlotsmithStandalone& app) { return stepped(app, uStates - 1); },
       [&](PlotsmithStandalone& app) {
         vecAfter.push_back(look("undo of the move", app, kept));
         ctrlKey(SDL_SCANCODE_Z, SDLK_z, true);
       }},
      {"the move redone", [&](PlotsmithStandalone& app) { return stepped(app, uStates); },
       [&](PlotsmithStandalone& app) {
         vecAfter.push_back(look("redo of the move", app, kept));
         // Should the redo have left it unselected (checked below), it is selected here so that the
         // run goes on to the delete.
         const Entity moved = movedAsset(app, kept);
         if (!selected(app, moved)) app.getCore()->m_pEntities->selectEntity(moved, false);
         menu_driver::tap(SDL_SCANCODE_DELETE, SDLK_DELETE);
       }},
      {"the asset deleted and recorded",
       [&](PlotsmithStandalone& app) {
         return assets(app).size() == 1 && settled(*app.getCore(), uStates + 2);
       },
       [](PlotsmithStandalone&) { ctrlKey(SDL_SCANCODE_Z, SDLK_z, false); }},
      {"the delete undone", [&](PlotsmithStandalone& app) { return stepped(app, uStates); },
       [&](PlotsmithStandalone& app) {
         vecAfter.push_back(look("undo of the delete", app, kept));
         ctrlKey(SDL_SCANCODE_Z, SDLK_z, true);
       }},
      {"the delete redone", [&](PlotsmithStandalone& app) { return stepped(app, uStates + 1); },
       [&](PlotsmithStandalone& app) { vecAfter.push_back(look("redo of the delete", app, kept)); }},
  });
  ASSERT_EQ(vecAfter.size(), 4u);
  struct Expected {
    size_t uAssets;
    bool bMovedSelected; // else nothing is selected
    bool bRaised;
  };
  const Expected arrExpected[] = {{2, true, true}, {2, true, false}, {2, true, false}, {1, false, false}};
  for (size_t u = 0; u < vecAfter.size(); ++u) {
    const After& after = vecAfter[u];
    const Expected& expected = arrExpected[u];
    SCOPED_TRACE(after.szStep);
    EXPECT_EQ(after.uAssets, expected.uAssets);
    EXPECT_TRUE(after.bKeptIsSame) << "the asset no step changed is kept, the same entity";
    EXPECT_FALSE(after.bKeptSelected) << "the kept asset is not selected";
    if (expected.bMovedSelected) {
      ASSERT_TRUE(after.bMovedExists);
      EXPECT_TRUE(after.bMovedIsTheSelection)
          << "the selection is the asset the step brought back; " << after.uSelected << " selected";
      EXPECT_NEAR(after.fMovedHeight, expected.bRaised ? kRaised.z : 0.0f, 0.5f);
    } else {
      EXPECT_EQ(after.uSelected, 0u);
    }
  }
}

} // namespace

} // namespace plotsmith_undo_selection_test
