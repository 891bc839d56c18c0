// The Plotsmith program's entity menu through its real window on the offscreen video driver,
// driven by SDL pointer and key events: a right click on an asset selects it and opens the menu at
// the pointer, "Copy" takes it, a right click on the ground beside it and "Paste" puts the copy
// there, and Ctrl+Z takes the copy away again. Each step waits for what the one before it must
// have done, so any machine speed passes.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/EditorMenu.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/Tile.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace plotsmith_context_menu_test {

namespace {

using plotsmith::Entity;
using plotsmith_driver::pixelOf;
using plotsmith_driver::settled;
using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

// Adds nothing to ProgramSteps but a suite name of its own; the base gives each test its user
// folder and runSteps, and its SetUp stops the test when RIGWORK_TEST_DATA is not set.
class PlotsmithContextMenu : public plotsmith_driver::ProgramSteps {};

// Both points lie at height 0 and 7 units apart along x, so a copy left on the asset can't pass
// for one put at kBeside.
const Vec3 kAsset(20.0f, 30.0f, 0.0f), kBeside(27.0f, 30.0f, 0.0f);

// The shown entry of the entity menu with that caption (its grey hotkey included).
MyGUI::Widget* menuEntry(const std::string& sCaption) {
  // A missing menu, a missing entry and a hidden one all give null. The steps below rely on that
  // both ways: non-null means the entry can be clicked, null after the click means the menu has
  // closed.
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  MyGUI::Widget* pButton = pMenu != nullptr ? pMenu->findButton(sCaption) : nullptr;
  return pButton != nullptr && pButton->getInheritedVisible() ? pButton : nullptr;
}

void rightClick(std::array<int, 2> at) {
  menu_driver::moveTo(at[0], at[1]);
  menu_driver::button(at[0], at[1], true, SDL_BUTTON_RIGHT);
  menu_driver::button(at[0], at[1], false, SDL_BUTTON_RIGHT);
}

// Takes no null: each caller runs in the act of a step whose ready has just found the same entry
// in the same frame.
void clickEntry(MyGUI::Widget* pEntry) {
  const MyGUI::IntPoint point = menu_driver::middle(pEntry);
  menu_driver::click(point.left, point.top);
}

TEST_F(PlotsmithContextMenu, CopyAndPasteFromTheMenuPutACopyBesideTheAssetAndUndoTakesItAway) {
  // The steps share these by reference. They outlive the run, because runSteps returns after the
  // program has quit, and they carry what was seen to the expectations below.
  std::string sCopy, sPaste;
  Entity original;
  size_t uStates = 0;
  bool bSelectedByTheClick = false, bMenuDrawn = false, bOriginalKept = false;
  Vec3 vCopy(0.0f);
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         // The captions are built from the current hotkey text, since the entry is looked up by
         // its whole caption.
         sCopy = "Copy " + core.getHotkeys().getHotkeyText(plotsmith::Hotkeys::Copy);
         sPaste = "Paste " + core.getHotkeys().getHotkeyText(plotsmith::Hotkeys::Paste);
         EditorCamera& camera = app.getCamera();
         camera.stopFocus();
         // The view runs 18 units along y and 24 down, 30 in all, and meets the ground at x 23,
         // between the two points, so that both can be turned into pixels to click.
         camera.m_position = Vec3(23.0f, 4.0f, 24.0f);
         camera.lookAt(glm::normalize(Vec3(23.0f, 22.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
         const auto* pAssets = core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
         // A failed ASSERT leaves this lambda alone: runSteps still moves on to the next step,
         // while gtest keeps the failure.
         ASSERT_NE(pAssets, nullptr);
         ASSERT_FALSE(pAssets->getVisibleAssets().empty());
         plotsmith::EntityCreateArgs args = plotsmith::EntityCreateArgs::makeAsset(
             pAssets->getVisibleAssets().front(), Transform(kAsset, Quat(1, 0, 0, 0), Vec3(0.25f)), {}, {});
         original = core.m_pEntities->createEntity(args);
         ASSERT_TRUE(original.exists());
         // The asset gets an undo state of its own. The undo at the end returns to the state
         // before the paste, which must already hold the original.
         core.requestUndoSnapshot(plotsmith::ChangeFlag::Entities);
       }},
      {"the asset recorded",
       [&](PlotsmithStandalone& app) {
         return settled(*app.getCore(), 2) && app.getCore()->getClickCount() == 0;
       },
       [&](PlotsmithStandalone& app) {
         // With nothing selected beforehand, the selection read in the next step can come from the
         // right click.
         app.getCore()->m_pEntities->clearSelection();
         rightClick(pixelOf(app.getCamera(), kAsset));
       }},
      {"the menu open on the asset",
       [&](PlotsmithStandalone& app) {
         return app.getCore()->getContextMenuCount() == 1 && menuEntry(sCopy) != nullptr;
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Entities& entities = *app.getCore()->m_pEntities;
         // Compared as a whole list, so a further selected entity fails the check as much as a
         // missing one.
         bSelectedByTheClick = entities.getSelection() == std::vector<Entity>{original};
       }},
      {"the menu drawn",
       [&](PlotsmithStandalone& app) {
         const plotsmith_driver::Shot shot = plotsmith_driver::readShot(app);
         // An entry can exist before its pixels do. Of an entry of 200 by 20 pixels, 40 of the
         // 4000 must be bright; an empty shot or a null entry gives a share of 0, and the step
         // waits for another frame.
         if (shot.share(menuEntry(sCopy), plotsmith_driver::bright) < 0.01) return false;
         plotsmith_driver::keepShot(shot, "h219-context-menu");
         // The assignment is intended: it notes that the menu was seen drawn and passes the step
         // at once.
         return bMenuDrawn = true;
       },
       [&](PlotsmithStandalone&) { clickEntry(menuEntry(sCopy)); }},
      {"the asset copied",
       [&](PlotsmithStandalone& app) {
         return app.getCore()->m_pEntities->m_vecClipboard.size() == 1 && menuEntry(sCopy) == nullptr;
       },
       [&](PlotsmithStandalone& app) { rightClick(pixelOf(app.getCamera(), kBeside)); }},
      {"the menu open on the ground",
       [&](PlotsmithStandalone& app) {
         MyGUI::Widget* pPaste = menuEntry(sPaste);
         // The count of 2 tells this menu from the first one, and Paste must be enabled as well as
         // shown before it is clicked.
         return app.getCore()->getContextMenuCount() == 2 && pPaste != nullptr && pPaste->getEnabled();
       },
       [&](PlotsmithStandalone& app) {
         // Read just before the paste, so that the later wait for uStates + 1 is met by a state
         // recorded after it: with 2 states here, it waits for 3.
         uStates = app.getCore()->getTile().getHistory().size();
         clickEntry(menuEntry(sPaste));
       }},
      {"the copy beside the asset",
       [&](PlotsmithStandalone& app) {
         return plotsmith_driver::entitiesOfKind(*app.getCore(), plotsmith::EntityTypeId_Asset).size() == 2;
       },
       [&](PlotsmithStandalone& app) {
         // The copy is the asset that isn't the original, whatever order the manager lists them
         // in. Its position is read now, as the undo removes it.
         for (const Entity& entity :
              plotsmith_driver::entitiesOfKind(*app.getCore(), plotsmith::EntityTypeId_Asset))
           if (entity != original) vCopy = entity.type->getTransform(entity.id).getPosition();
       }},
      {"the paste recorded", [&](PlotsmithStandalone& app) { return settled(*app.getCore(), uStates + 1); },
       [](PlotsmithStandalone&) {
         // Sent once the paste has its own state, so one undo takes back the paste and not the
         // asset's creation. Ctrl goes down before Z and comes up after it, as on a keyboard.
         menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
         menu_driver::key(SDL_SCANCODE_Z, SDLK_z, true, KMOD_LCTRL);
         menu_driver::key(SDL_SCANCODE_Z, SDLK_z, false, KMOD_LCTRL);
         menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
       }},
      {"the copy undone",
       [](PlotsmithStandalone& app) {
         return plotsmith_driver::entitiesOfKind(*app.getCore(), plotsmith::EntityTypeId_Asset).size() == 1;
       },
       [&](PlotsmithStandalone& app) {
         // One asset left could also be the copy, so the original is looked up by its own id.
         bOriginalKept = original.exists() && app.getCore()->m_pEntities->findEntity(original.id) >= 0;
       }},
  });
  EXPECT_TRUE(bSelectedByTheClick) << "the right click selects the asset under the pointer";
  EXPECT_TRUE(bMenuDrawn) << "the menu's entries are drawn";
  // Height is left out of this comparison. If no copy was found, vCopy is still zero and fails
  // here, though it would pass the distance check that follows.
  EXPECT_LT(glm::distance(Vec2(vCopy), Vec2(kBeside)), 0.5f) << vCopy.x << ", " << vCopy.y;
  EXPECT_GT(glm::distance(vCopy, kAsset), 5.0f);
  EXPECT_TRUE(bOriginalKept) << "the original asset stays, the same entity";
}

} // namespace

} // namespace plotsmith_context_menu_test
