// The colour editor in the Plotsmith program, driven through its real window: key 4 takes the colour
// tool and its colour editor shows over the paint colour, key 1 leaves it and the editor goes; an
// asset's colour slot row brings it back over that slot, a click in its colour field sets the slot
// (the window's second picker, after the colour tool's), and its pick button arms a pick.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/DirectoryManager.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plotsmith_colour_editor_test {

namespace {

using plotsmith::Entity;
using plotsmith_driver::clickWidget;
using plotsmith_driver::rowButton;
using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

// Drives one colour-editor session as a chain of steps, each a name, a condition to wait for and
// an action to take. The helpers read the core's present state and answer false, null or zero
// while a window, button or slot is not there, so conditions can poll them from the first frame.
// Two entities of one asset with different trims let the test tell an edit of the selected entity
// from a change to both. What the actions learn is kept in the test's locals, which later steps
// use.
class PlotsmithColourEditor : public plotsmith_driver::ProgramSteps {};

// Given to loadPaintedRock and to both makeAsset calls, so the asset must be loaded before either
// entity is made.
const Uuid kPainted = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f000000f2");
// Packed with red in the highest byte and alpha in the lowest. None of them is 0, which trimOf
// returns for a missing trim.
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0x0000FFFFu, kGreen = 0x00FF00FFu;

// A window not yet made counts as hidden, so the negated check passes in that case too.
bool editorShown(plotsmith::Plotsmith& core) {
  const EditorWindow* pWindow = core.m_pInterface->m_pColorEditorWindow;
  return pWindow != nullptr && pWindow->getVisible();
}

// The colour editor's pick button (the row with a checker under its icon), or null.
MyGUI::Widget* pickButton(plotsmith::Plotsmith& core) {
  // A row must be in use and have both widgets, since "checker" tells the pick row apart and "bg"
  // takes the click. The inherited visibility also turns false when a parent is hidden.
  const WidgetLayout* pLayout = core.m_pInterface->m_pColorButtons.get();
  if (pLayout == nullptr) return nullptr;
  for (const auto& [uId, row] : pLayout->getRows())
    if (row.used && row.get("checker") != nullptr && row.get("bg") != nullptr &&
        row.get("bg")->getInheritedVisible())
      return row.get("bg");
  return nullptr;
}

// The focus is dropped first: a widget holding it would get the key, and the tool would not
// change.
void tapKey(SDL_Scancode eCode, SDL_Keycode iSym) {
  MyGUI::InputManager::getInstance().resetKeyFocusWidget();
  menu_driver::tap(eCode, iSym);
}

// Gives 0 for a null entity, an entity without an instance and an instance without a trim slot
// alike.
uint32_t trimOf(plotsmith::Plotsmith& core, const Entity& asset) {
  auto* pAssets = core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
  const auto* pInstance = asset.isNull() ? nullptr : pAssets->getAssetInstance(asset.id);
  return pInstance != nullptr && pInstance->colorMap.count("trim") ? pInstance->colorMap.at("trim") : 0u;
}

TEST_F(PlotsmithColourEditor, TheColourToolShowsItAndAPickBindsIt) {
  const std::filesystem::path data = m_dir / "assets";
  Entity edited, source;
  // Set in the last action alone, so it shows that the chain reached its end.
  bool bPicked = false;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         ASSERT_TRUE(plotsmith_driver::loadPaintedRock(core, data, "$PICK_DATA", kPainted,
                                                       R"({"main": "ff0000", "trim": "0000ff"})"));
         EditorCamera& camera = app.getCamera();
         camera.stopFocus();
         camera.m_position = Vec3(22.0f, 12.0f, 14.0f);
         // lookAt takes a direction, so the position must be set first. Here it is (0, 18, -13)
         // before normalising: ahead and down, between the rocks at x 18 and 25.
         camera.lookAt(glm::normalize(Vec3(22.0f, 30.0f, 1.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
         plotsmith::EntityCreateArgs first = plotsmith::EntityCreateArgs::makeAsset(
             kPainted, Transform(Vec3(18.0f, 30.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f)),
             {{"main", kRed}, {"trim", kBlue}}, {});
         // The same asset with a green trim: an edit that reached the wrong entity would show
         // here.
         plotsmith::EntityCreateArgs second = plotsmith::EntityCreateArgs::makeAsset(
             kPainted, Transform(Vec3(25.0f, 30.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(1.0f)),
             {{"main", kRed}, {"trim", kGreen}}, {});
         edited = core.m_pEntities->createEntity(first);
         source = core.m_pEntities->createEntity(second);
         ASSERT_FALSE(edited.isNull());
         ASSERT_FALSE(source.isNull());
         EXPECT_FALSE(editorShown(core)) << "hidden until a tool or a panel wants it";
         tapKey(SDL_SCANCODE_4, SDLK_4);
       }},
      {"the colour tool's colour editor over the paint colour",
       [](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         // Addresses are compared, not colours: the editor must be bound to the paint's own
         // floats, and an equal colour held elsewhere does not pass.
         return core.getToolState().uToolMode == 2 && editorShown(core) &&
                core.getEditedColour() == &core.m_groundPaint.vColor.x;
       },
       [](PlotsmithStandalone& app) {
         plotsmith_driver::keepShot(plotsmith_driver::readShot(app), "colour-tool");
         tapKey(SDL_SCANCODE_1, SDLK_1);
       }},
      {"the entity tool without it",
       [](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         return core.getToolState().uToolMode == 4 && !editorShown(core);
       },
       [&](PlotsmithStandalone& app) { app.getCore()->m_pEntities->selectEntity(edited, false); }},
      {"the edited asset's trim row",
       [](PlotsmithStandalone& app) { return rowButton(*app.getCore(), "trim") != nullptr; },
       [](PlotsmithStandalone& app) { clickWidget(rowButton(*app.getCore(), "trim")); }},
      {"the trim in the colour editor, its pick button shown",
       [](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         // The pick button belongs to the condition because a later action clicks it.
         return core.m_sColorSlotName == "trim" && editorShown(core) &&
                core.getEditedColour() == core.getToolState().arrSlotColour.data() &&
                pickButton(core) != nullptr;
       },
       [](PlotsmithStandalone& app) {
         // The second picker made on the window (the colour tool's was the first) takes the click.
         clickWidget(app.getCore()->m_pInterface->m_pColorEditorWindow->findWidget("ColorMatrixImage"));
       }},
      {"the colour the editor set on the edited slot",
       [&](PlotsmithStandalone& app) { return trimOf(*app.getCore(), edited) != kBlue; },
       [&](PlotsmithStandalone& app) {
         EXPECT_EQ(trimOf(*app.getCore(), source), kGreen) << "the other asset keeps its trim";
         clickWidget(pickButton(*app.getCore()));
       }},
      {"the pick armed",
       [](PlotsmithStandalone& app) { return app.getCore()->getToolState().uPickState == 0; },
       [&](PlotsmithStandalone&) { bPicked = true; }},
  });
  // DirectoryManager's keys are not tied to the fixture, so the key is taken out by hand, after
  // the steps.
  DirectoryManager::removeKey("$PICK_DATA");
  EXPECT_TRUE(bPicked);
}

} // namespace

} // namespace plotsmith_colour_editor_test
