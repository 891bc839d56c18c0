// The colour rows of the properties panel in the Plotsmith program, driven through its real window:
// a click on an asset's colour slot row or a harvestable's "Color" row hands that colour to the
// colour editor, what the editor then sets reaches the entity and its drawn instance, and Ctrl+Z
// takes it back.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/AssetEntityType.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/HarvestableEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithHelp.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/Tile.h"
#include "core/io/DirectoryManager.h"
#include "renderer/HarvestableAssetRendering.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace plotsmith_colour_rows_test {

namespace {

using plotsmith::Entity;
using plotsmith_driver::clickWidget;
using plotsmith_driver::rowButton;
using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

// Follows a colour from the editor's bound floats to the entity's packed colour, its drawn
// instance and the undo history, for two kinds that bind differently: an asset slot is edited
// through a buffer in the tool state, a harvestable through floats in its own instance. A row
// click binds the colour, pickColour writes and reports it, settled waits for the undo state and
// ctrlZ goes back. Entities are looked up by kind at each use, so no handle is held across an
// undo; this needs exactly one entity of each kind. The second test reuses the scene to look for
// cut captions.
const Uuid kPainted = Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f000000f1");
// Unlike kPainted, this id is not loaded by the test itself.
const Uuid kBoulder = Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01");
// Red is the highest byte and alpha the lowest: kStone is 138, 135, 128 with alpha 255. The
// lookups below use 0 for "not found", so no test colour may be 0.
constexpr uint32_t kRed = 0xFF0000FFu, kBlue = 0x0000FFFFu, kGreen = 0x00FF00FFu, kStone = 0x8A8780FFu;

class PlotsmithColourRows : public plotsmith_driver::ProgramSteps {
protected:
  // A painted rock with its main slot red and its trim blue, and a stone boulder beside it.
  void placeRockAndBoulder(plotsmith::Plotsmith& core) {
    // A failed assert leaves this helper alone, not the step that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(plotsmith_driver::loadPaintedRock(core, m_dir / "assets", "$ROWS_DATA", kPainted,
                                                  R"({"main": ["ff0000", "00ff00"], "trim": "0000ff"})"));
    // The entity names its own slot colours. The blue trim is the value the undo must bring back.
    plotsmith::EntityCreateArgs asset = plotsmith::EntityCreateArgs::makeAsset(
        kPainted, Transform(Vec3(20.0f, 30.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(0.25f)),
        {{"main", kRed}, {"trim", kBlue}}, {});
    ASSERT_FALSE(core.m_pEntities->createEntity(asset).isNull());
    plotsmith::EntityCreateArgs boulder = plotsmith::EntityCreateArgs::makeHarvestable(
        kBoulder, Transform(Vec3(30.0f, 30.0f, 0.0f), Quat(1, 0, 0, 0), Vec3(0.25f)), kStone, {}, {});
    boulder.restored = true;
    ASSERT_FALSE(core.m_pEntities->createEntity(boulder).isNull());
  }
};

// The edits settled into undo states up to the one at that index, the last one.
bool settled(plotsmith::Plotsmith& core, size_t uCurrent) {
  // The index must also be the last: with uCurrent 1 the history holds exactly two states. After
  // an undo a later state remains and this is false, as it is while a snapshot is still requested.
  const plotsmith::Tile& tile = core.getTile();
  return tile.getCurrent() == uCurrent && tile.getCurrent() + 1 == tile.getHistory().size() &&
         !core.m_changes.bUndoSnapshotRequested;
}

// The row's click left the key focus in the properties panel, where the editor's keys do not
// act: the user's next click goes to the view, and then Ctrl+Z.
void ctrlZ() {
  MyGUI::InputManager::getInstance().resetKeyFocusWidget();
  // Ctrl goes down before Z and up after it, and both Z events carry the modifier. Ctrl left down
  // would turn later keys into shortcuts.
  menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
  menu_driver::key(SDL_SCANCODE_Z, SDLK_z, true, KMOD_LCTRL);
  menu_driver::key(SDL_SCANCODE_Z, SDLK_z, false, KMOD_LCTRL);
  menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
}

// What the colour editor does when the user picks a colour: the bound floats change and the
// editor reports them.
void pickColour(plotsmith::Plotsmith& core, uint32_t uColor) {
  // Callers first wait until the editor is bound to the colour they mean, because the pointer is
  // written through without a check.
  float* pColour = core.getEditedColour();
  // The shifts run 24, 16, 8, 0, so red comes first: kGreen, 0x00FF00FF, gives the bytes 0, 255,
  // 0, 255 and the floats 0, 1, 0, 1.
  for (int i = 0; i < 4; ++i)
    pColour[i] = float((uColor >> (24 - 8 * i)) & 0xFFu) / 255.0f;
  // Writing the floats tells nobody of the change; this call reports it, so it must come after the
  // loop.
  core.m_pInterface->makeContext().onChangedWithFlag(true);
}

// Two entities of the kind give a null entity just as none does, so a duplicate makes the lookups
// fail instead of one being picked by chance.
Entity onlyOfKind(plotsmith::Plotsmith& core, plotsmith::EntityTypeId eKind) {
  const std::vector<Entity> vec = plotsmith_driver::entitiesOfKind(core, eKind);
  return vec.size() == 1 ? vec.front() : Entity();
}

// Reads the packed colour stored with the entity, not the editor's floats, and gives 0 when the
// asset, its instance or the slot is missing.
uint32_t trimOf(plotsmith::Plotsmith& core) {
  const Entity asset = onlyOfKind(core, plotsmith::EntityTypeId_Asset);
  auto* pAssets = core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
  const auto* pInstance = asset.isNull() ? nullptr : pAssets->getAssetInstance(asset.id);
  return pInstance != nullptr && pInstance->colorMap.count("trim") ? pInstance->colorMap.at("trim") : 0u;
}

// Reads the packed uColor, while the editor is bound to the same instance's arrColour; a match
// after an edit shows that the floats were carried over.
uint32_t boulderColourOf(plotsmith::Plotsmith& core) {
  const Entity boulder = onlyOfKind(core, plotsmith::EntityTypeId_Harvestable);
  auto* pKind = core.m_pEntities->getEntityType<plotsmith::HarvestableEntityType>();
  const auto* pInstance = boulder.isNull() ? nullptr : pKind->getHarvestableInstance(boulder.id);
  return pInstance != nullptr ? pInstance->uColor : 0u;
}

TEST_F(PlotsmithColourRows, AnEditedColourReachesTheEntityAndCtrlZTakesItBack) {
  // The undo index just before an edit, taken anew for each of the two edits.
  size_t uStates = 0;
  // They stay 0 when no drawn instance is found, and the comparisons after the run then fail.
  uint32_t uDrawnTrim = 0, uDrawnBoulder = 0;
  bool bTrimEdited = false, bBoulderEdited = false;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         ASSERT_NO_FATAL_FAILURE(placeRockAndBoulder(core));
         // The entities were made by direct calls, so a snapshot is asked for here. The state it
         // records, at index 1, holds the first colours and is where the undo of the trim returns.
         core.requestUndoSnapshot(plotsmith::ChangeFlag::Entities);
       }},
      {"the entities recorded", [](PlotsmithStandalone& app) { return settled(*app.getCore(), 1); },
       [](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         core.m_pEntities->selectEntity(onlyOfKind(core, plotsmith::EntityTypeId_Asset), false);
       }},
      {"a row per colour slot",
       [](PlotsmithStandalone& app) {
         return rowButton(*app.getCore(), "main") != nullptr && rowButton(*app.getCore(), "trim") != nullptr;
       },
       [](PlotsmithStandalone& app) { clickWidget(rowButton(*app.getCore(), "trim")); }},
      {"the trim slot in the colour editor",
       [](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         // The buffer belongs to the tool state and not to a slot, so its address alone does not
         // show that the trim was loaded into it. The blue float at 1 and the red at 0 do.
         return core.m_sColorSlotName == "trim" &&
                core.getEditedColour() == core.getToolState().arrSlotColour.data() &&
                core.getEditedColour()[2] == 1.0f && core.getEditedColour()[0] == 0.0f;
       },
       [&](PlotsmithStandalone& app) {
         // Read before the edit: afterwards the index may already have moved, and the next step
         // would wait for one state too many.
         uStates = app.getCore()->getTile().getCurrent();
         pickColour(*app.getCore(), kGreen);
       }},
      {"the new trim on the asset and recorded",
       [&](PlotsmithStandalone& app) {
         // The colour and the undo state are both awaited, because Ctrl+Z before the state is
         // recorded would not undo this edit. With uStates 1, that means index 2 as the last of
         // three states.
         return trimOf(*app.getCore()) == kGreen && settled(*app.getCore(), uStates + 1);
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         const Entity asset = onlyOfKind(core, plotsmith::EntityTypeId_Asset);
         auto* pAssets = core.m_pEntities->getEntityType<plotsmith::AssetEntityType>();
         // The cast selects the rendering side's findInstance, whose colours are the drawn ones,
         // apart from the colorMap that trimOf reads. They must be read before Ctrl+Z puts the
         // blue back.
         if (const auto* pDrawn = static_cast<terrain::AssetRendering*>(pAssets)->findInstance(asset.id))
           uDrawnTrim = pDrawn->colors.at("trim");
         bTrimEdited = true;
         ctrlZ();
       }},
      {"the trim undone", [](PlotsmithStandalone& app) { return trimOf(*app.getCore()) == kBlue; },
       [](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         core.m_pEntities->selectEntity(onlyOfKind(core, plotsmith::EntityTypeId_Harvestable), false);
       }},
      {"the harvestable's colour row",
       [](PlotsmithStandalone& app) { return rowButton(*app.getCore(), "Color") != nullptr; },
       [](PlotsmithStandalone& app) { clickWidget(rowButton(*app.getCore(), "Color")); }},
      {"the harvestable's colour in the colour editor",
       [](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         const Entity boulder = onlyOfKind(core, plotsmith::EntityTypeId_Harvestable);
         auto* pKind = core.m_pEntities->getEntityType<plotsmith::HarvestableEntityType>();
         const auto* pInstance = boulder.isNull() ? nullptr : pKind->getHarvestableInstance(boulder.id);
         // The editor must point at this instance's own floats, so the address is compared and not
         // the value.
         return pInstance != nullptr && core.getEditedColour() == pInstance->arrColour.data();
       },
       [&](PlotsmithStandalone& app) {
         // The undo left the trim's state ahead of the current one. The next edit has to replace
         // it, since settled accepts uStates + 1 only as the last state.
         uStates = app.getCore()->getTile().getCurrent();
         pickColour(*app.getCore(), kRed);
       }},
      {"the new colour on the harvestable and recorded",
       [&](PlotsmithStandalone& app) {
         return boulderColourOf(*app.getCore()) == kRed && settled(*app.getCore(), uStates + 1);
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         const Entity boulder = onlyOfKind(core, plotsmith::EntityTypeId_Harvestable);
         auto* pKind = core.m_pEntities->getEntityType<plotsmith::HarvestableEntityType>();
         if (const auto* pDrawn = pKind->getRendering().findInstance(boulder.id))
           if (!pDrawn->vecSubMeshColors.empty() && !pDrawn->vecSubMeshColors[0].empty())
             uDrawnBoulder = pDrawn->vecSubMeshColors[0][0];
         bBoulderEdited = true;
         ctrlZ();
       }},
      {"the harvestable's colour undone",
       [](PlotsmithStandalone& app) { return boulderColourOf(*app.getCore()) == kStone; },
       [](PlotsmithStandalone&) {}},
  });
  // Removed after the steps, since the key is not tied to the fixture and both tests register the
  // same one.
  DirectoryManager::removeKey("$ROWS_DATA");
  EXPECT_TRUE(bTrimEdited);
  EXPECT_EQ(uDrawnTrim, kGreen) << "the drawn asset takes the edited slot's colour";
  EXPECT_TRUE(bBoulderEdited);
  EXPECT_EQ(uDrawnBoulder, kRed) << "the drawn harvestable takes the edited colour";
}

// The panels an asset and a harvestable show, and the colour buttons beside the colour editor
// their colour rows open, draw every caption whole at the editor's font.
TEST_F(PlotsmithColourRows, TheColourPanelsCaptionsFitTheirBoxes) {
  // Empty lists are the passing result and also the starting one, so bResetShown has to prove that
  // the asset's and the buttons' captions were really collected.
  std::vector<std::string> vecCutAsset, vecCutButtons, vecCutHarvestable;
  bool bResetShown = false;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = takeShell(app);
         ASSERT_NO_FATAL_FAILURE(placeRockAndBoulder(core));
         core.m_pEntities->selectEntity(onlyOfKind(core, plotsmith::EntityTypeId_Asset), false);
       }},
      {"a row per colour slot",
       [](PlotsmithStandalone& app) { return rowButton(*app.getCore(), "trim") != nullptr; },
       [](PlotsmithStandalone& app) { clickWidget(rowButton(*app.getCore(), "trim")); }},
      {"the colour editor and its buttons",
       [](PlotsmithStandalone& app) {
         for (const auto& [uId, row] : app.getCore()->m_pInterface->m_pColorButtons->getRows())
           if (auto* pButton = dynamic_cast<EditorButton*>(row.get("button")))
             if (pButton->mText != nullptr && pButton->mText->getCaption() == "Reset" &&
                 pButton->getInheritedVisible())
               return true;
         return false;
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         bResetShown = true;
         // Both lists are gathered while the asset is still selected; the selection below gives
         // the panel over to the harvestable.
         vecCutAsset =
             plotsmith_driver::cutCaptions(core.m_pInterface->m_pPropertiesWindow->getLayout(), true);
         vecCutButtons = plotsmith_driver::cutCaptions(core.m_pInterface->m_pColorButtons.get(), true);
         plotsmith_driver::keepShot(plotsmith_driver::readShot(app), "h273-colour-buttons");
         core.m_pEntities->selectEntity(onlyOfKind(core, plotsmith::EntityTypeId_Harvestable), false);
       }},
      {"the harvestable's colour row",
       [](PlotsmithStandalone& app) { return rowButton(*app.getCore(), "Color") != nullptr; },
       [&](PlotsmithStandalone& app) {
         vecCutHarvestable = plotsmith_driver::cutCaptions(
             app.getCore()->m_pInterface->m_pPropertiesWindow->getLayout(), true);
       }},
  });
  DirectoryManager::removeKey("$ROWS_DATA");
  EXPECT_TRUE(bResetShown);
  EXPECT_EQ(vecCutAsset, std::vector<std::string>{});
  EXPECT_EQ(vecCutButtons, std::vector<std::string>{});
  EXPECT_EQ(vecCutHarvestable, std::vector<std::string>{});
}

} // namespace

} // namespace plotsmith_colour_rows_test
