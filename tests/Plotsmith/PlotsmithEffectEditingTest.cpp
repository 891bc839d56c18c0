// A node's effect edited in the data window, through the Plotsmith program's real window on the
// offscreen video driver, driven by SDL pointer events: the node's "Edit Effect" button opens the
// effect's set file in a data window with that effect selected and previewed; while the window holds
// it the panel shows only "Stop Editing" (also with the window's preview selected), the node's
// effect follows the node and is not started again; "Stop Editing" closes the window, the panel
// comes back on the node and auto-play starts the effect again. Each step waits for what the one
// before it must have done, so any machine speed passes.
#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Plotsmith/PlotsmithDriver.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/GenericDynamicDataWindow.h"
#include "PlotsmithCommon/NodeDefinitions.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "core/io/DirectoryManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "support/AssertCapture.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace plotsmith_effect_editing_test {

namespace {

using plotsmith::Entity;
using plotsmith_driver::clickWidget;
using plotsmith_driver::inPanelView;
using plotsmith_driver::panelButton;
using plotsmith_driver::shellDrawn;
using plotsmith_driver::takeShell;

class PlotsmithEffectEditing : public plotsmith_driver::ProgramSteps {
protected:
  // The step that clicks the selected node's "Edit Effect" once its panel shows the button.
  static Step clickEditEffect() {
    return {"the node's Edit Effect button",
            [](PlotsmithStandalone& app) {
              return inPanelView(*app.getCore(), panelButton(*app.getCore(), "Edit Effect"));
            },
            [](PlotsmithStandalone& app) { clickWidget(panelButton(*app.getCore(), "Edit Effect")); }};
  }
};

constexpr const char* kSetPath = "$LAMP_DATA/Effects/Database/EffectSets/lamps.json";
const Vec3 kAt(20.0f, 30.0f, 1.5f), kMoved(22.0f, 30.0f, 1.5f);

// The set's first effect is not the node's: the window must pick the node's.
constexpr const char* kLamps = R"({
   "glow" : { "effectList" : [] },
   "lamp" : { "parameterList" : { "radius" : 20, "intensity" : 40, "color" : [ 1, 0.1, 0.1 ] },
              "effectList" : [ { "type" : "pointLight" } ] }
})";

GenericDynamicDataWindow* dataWindow() {
  for (EditorWindow* pWindow : EditorWindow::getOpenWindows())
    if (auto* pData = pWindow->castType<GenericDynamicDataWindow>(false)) return pData;
  return nullptr;
}

plotsmith::EffectParam* effectOf(plotsmith::Plotsmith& core, const Entity& node) {
  const auto* pNodes = core.m_pEntities->getEntityType<plotsmith::NodeEntityType>();
  const auto* pNode = pNodes != nullptr ? pNodes->getNodeInstance(node.id) : nullptr;
  return pNode != nullptr ? pNode->pEffect.get() : nullptr;
}

// The key of a top-level member of the window's file.
uint64_t memberKey(const GenericDynamicDataWindow& window, const char* szMember) {
  const DynamicData::Object* pRoot = window.getResource()->getDocument()->m_root.getObject();
  return pRoot != nullptr ? pRoot->childPathHash(pRoot->indexOfKey(DynamicData::nameHash(szMember))) : 0;
}

// The test's effect set, shown in the editor, and a node kind whose nodes carry its "lamp"; a lamp
// node placed in view and selected.
Entity placeLamp(PlotsmithStandalone& app, const std::filesystem::path& folder) {
  plotsmith::Plotsmith& core = takeShell(app);
  std::filesystem::create_directories(folder / "Effects/Database/EffectSets");
  std::ofstream(folder / "Effects/Database/EffectSets/lamps.json") << kLamps;
  std::ofstream(folder / "list.json")
      << R"({"effectSetList": [{"path": ")" << kSetPath << R"(", "showInEditor": true}]})";
  std::ofstream(folder / "nodes.json") << R"({"nodeList": [{"name": "Lamp", "tags": ["LAMP"],
      "params": [{"name": "effect", "type": "effect", "default": {"name": "lamp"}}]}]})";
  if (!DirectoryManager::addKey("$LAMP_DATA", folder.string()) || g_rigworkEffectManager == nullptr)
    return {};
  g_rigworkEffectManager->loadEffectSetList("$LAMP_DATA/list.json", "Lamps");
  std::vector<std::string> vecLists = plotsmith::NodeCatalogue::listPaths(true, false);
  vecLists.push_back("$LAMP_DATA/nodes.json");
  if (!core.m_pEntities->setKind(std::make_unique<plotsmith::NodeEntityType>(vecLists))) return {};
  EditorCamera& camera = app.getCamera();
  camera.stopFocus();
  camera.m_position = Vec3(21.0f, 18.0f, 10.0f);
  camera.lookAt(glm::normalize(kAt - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
  plotsmith::EntityCreateArgs lamp =
      plotsmith::EntityCreateArgs::makeNode(Transform(kAt, Quat(1, 0, 0, 0), Vec3(1.0f)), {"LAMP"}, {});
  const Entity node = core.m_pEntities->createEntity(lamp);
  if (effectOf(core, node) == nullptr) return {};
  core.m_pEntities->selectEntity(node, false);
  return node;
}

TEST_F(PlotsmithEffectEditing, EditEffectOpensTheSetFileOnTheEffectAndStopEditingGivesItBack) {
  const std::filesystem::path folder = m_dir / "lamps";
  Entity node;
  uint32_t uStarts = 0;
  int iWait = 0;
  std::string sPath, sCaption;
  bool bSelected = false, bHeld = false, bPreviewed = false, bOnlyStop = false, bNotRestarted = false;
  bool bFollowed = false, bOwnerShown = false, bReleased = false, bNodeShown = false;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         node = placeLamp(app, folder);
         ASSERT_TRUE(node.exists()) << "a lamp node carrying the effect";
       }},
      {"the node's Edit Effect button",
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         const plotsmith::EffectParam* pEffect = effectOf(core, node);
         return pEffect != nullptr && pEffect->m_pEffect &&
                core.m_pInterface->m_pPropertiesWindow->getShownEntity() == node &&
                inPanelView(core, panelButton(core, "Edit Effect"));
       },
       [](PlotsmithStandalone& app) { clickWidget(panelButton(*app.getCore(), "Edit Effect")); }},
      {"the data window on the set",
       [](PlotsmithStandalone&) {
         return dataWindow() != nullptr && dataWindow()->getResource() != nullptr &&
                dataWindow()->getPreviewEffect() != nullptr;
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         GenericDynamicDataWindow& window = *dataWindow();
         sPath = window.getResource()->getPath();
         sCaption = window.getCaptionText();
         const std::vector<uint64_t>& vecSelection = window.getView()->m_vecSelection;
         bSelected = vecSelection.size() == 1 && vecSelection.front() == memberKey(window, "lamp");
         plotsmith::EffectParam& effect = *effectOf(core, node);
         bHeld = effect.m_uEditorWindowId == uint64_t(window.getId());
         bPreviewed = window.getDisplayTransform().getPosition() == kAt;
         // The node's effect ends and the node moves: it must follow without starting again.
         uStarts = effect.m_pEffect->getStartCount();
         effect.finishInstances();
         core.m_pEntities->setEditTransform(node, Transform(kMoved, Quat(1, 0, 0, 0), Vec3(1.0f)));
         iWait = 0;
       }},
      {"the panel holds only Stop Editing",
       [&](PlotsmithStandalone& app) {
         return ++iWait > 10 && inPanelView(*app.getCore(), panelButton(*app.getCore(), "Stop Editing"));
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         bOnlyStop = panelButton(core, "Edit Effect") == nullptr && panelButton(core, "Restart") == nullptr;
         const plotsmith::EffectParam& effect = *effectOf(core, node);
         bNotRestarted = effect.m_pEffect->getStartCount() == uStarts && !effect.isPlaying();
         bFollowed = effect.m_pEffect->getPosition() == kMoved;
         plotsmith_driver::keepShot(plotsmith_driver::readShot(app), "h256-effect-in-data-window");
         // The user clicks into the data window: its preview takes the selection.
         clickWidget(dataWindow()->getCaptionWidgetFound());
       }},
      {"the preview selected, the node's panel shown",
       [](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         const Entity preview = dataWindow() != nullptr ? dataWindow()->getPreviewEntity() : Entity();
         return !preview.isNull() && core.m_pEntities->isSelected(preview.id);
       },
       [&](PlotsmithStandalone&) { iWait = 0; }},
      {"Stop Editing under the preview",
       [&](PlotsmithStandalone& app) {
         return ++iWait > 3 && inPanelView(*app.getCore(), panelButton(*app.getCore(), "Stop Editing"));
       },
       [&](PlotsmithStandalone& app) {
         bOwnerShown = true;
         clickWidget(panelButton(*app.getCore(), "Stop Editing"));
       }},
      {"the window closed, the panel back",
       [](PlotsmithStandalone& app) {
         return dataWindow() == nullptr && panelButton(*app.getCore(), "Edit Effect") != nullptr;
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         bReleased = effectOf(core, node)->m_uEditorWindowId == 0;
         bNodeShown = core.m_pInterface->m_pPropertiesWindow->getShownEntity() == node &&
                      core.m_pEntities->isSelected(node.id);
       }},
      {"auto-play starts the effect again",
       [&](PlotsmithStandalone& app) {
         const plotsmith::EffectParam* pEffect = effectOf(*app.getCore(), node);
         return pEffect != nullptr && pEffect->m_pEffect->getStartCount() > uStarts;
       },
       [](PlotsmithStandalone&) {}},
  });
  DirectoryManager::removeKey("$LAMP_DATA");
  EXPECT_EQ(sPath, kSetPath);
  EXPECT_EQ(sCaption, "lamps.json - Effect Set");
  EXPECT_TRUE(bSelected) << "the node's effect is the selected row";
  EXPECT_TRUE(bHeld) << "the parameter holds the window's serial";
  EXPECT_TRUE(bPreviewed) << "the preview stands at the node";
  EXPECT_TRUE(bOnlyStop) << "nothing but Stop Editing while the window holds the effect";
  EXPECT_TRUE(bNotRestarted);
  EXPECT_TRUE(bFollowed) << "the effect follows the moved node";
  EXPECT_TRUE(bOwnerShown);
  EXPECT_TRUE(bReleased);
  EXPECT_TRUE(bNodeShown) << "the selection goes back to the node";
}

// The node goes while its effect's window is open and the window's preview is selected: the
// properties window shows the preview's own rows, not those of a node that is gone.
TEST_F(PlotsmithEffectEditing, ANodeDeletedWhileItsEffectIsOpenLeavesThePreviewItsOwnRows) {
  const std::filesystem::path folder = m_dir / "lamps";
  Entity node;
  int iWait = 0;
  std::unique_ptr<AssertCapture> pAsserts;
  size_t uAsserts = 1;
  bool bPreviewShown = false;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         node = placeLamp(app, folder);
         ASSERT_TRUE(node.exists());
       }},
      clickEditEffect(),
      {"the data window's preview",
       [](PlotsmithStandalone&) {
         return dataWindow() != nullptr && !dataWindow()->getPreviewEntity().isNull();
       },
       [](PlotsmithStandalone&) { clickWidget(dataWindow()->getCaptionWidgetFound()); }},
      {"the preview selected",
       [](PlotsmithStandalone& app) {
         const Entity preview = dataWindow()->getPreviewEntity();
         return !preview.isNull() && app.getCore()->m_pEntities->isSelected(preview.id);
       },
       [&](PlotsmithStandalone& app) {
         pAsserts = std::make_unique<AssertCapture>();
         app.getCore()->m_pEntities->destroyEntity(node, true);
         iWait = 0;
       }},
      {"frames without the node", [&](PlotsmithStandalone&) { return ++iWait > 5; },
       [&](PlotsmithStandalone& app) {
         uAsserts = pAsserts->count("pNode");
         pAsserts.reset();
         const Entity preview = dataWindow() != nullptr ? dataWindow()->getPreviewEntity() : Entity();
         bPreviewShown = !preview.isNull() &&
                         app.getCore()->m_pInterface->m_pPropertiesWindow->getShownEntity() == preview;
       }},
  });
  DirectoryManager::removeKey("$LAMP_DATA");
  EXPECT_EQ(uAsserts, 0u) << "no rows asked of a node that is gone";
  EXPECT_TRUE(bPreviewShown);
}

// The drop-down of the shown properties row whose label is sLabel, or null.
AdvanceEditBox* rowDropDown(plotsmith::Plotsmith& core, const std::string& sLabel) {
  const WidgetLayout* pLayout = core.m_pInterface->m_pPropertiesWindow->getLayout();
  if (pLayout == nullptr) return nullptr;
  for (const auto& [uId, row] : pLayout->getRows()) {
    auto* pText = dynamic_cast<MyGUI::TextBox*>(row.get("text"));
    auto* pBox = dynamic_cast<AdvanceEditBox*>(row.get("dropDown"));
    if (row.used && pText != nullptr && pText->getCaption() == sLabel && pBox != nullptr &&
        pBox->getInheritedVisible())
      return pBox;
  }
  return nullptr;
}

// The shown text whose caption is sText outside the properties panel (an item of an open list).
MyGUI::Widget* shownText(plotsmith::Plotsmith& core, const std::string& sText) {
  const MyGUI::IntRect panel = core.m_pInterface->m_pPropertiesWindow->getWindow()->getAbsoluteRect();
  MyGUI::Widget* pFound = nullptr;
  menu_driver::forEachShown(nullptr, [&](MyGUI::Widget* pWidget) {
    if (pWidget->getInheritedVisible() && menu_driver::caption(pWidget) == sText &&
        !panel.inside(menu_driver::middle(pWidget)))
      pFound = pWidget;
    return pFound == nullptr;
  });
  return pFound;
}

// The node's effect saved out of its set (and another added): its "Effect" row shows it removed
// and offers the set as saved; nothing plays; picking the added effect from the list makes that the
// node's effect, which plays.
TEST_F(PlotsmithEffectEditing, AnEffectSavedOutOfItsSetShowsRemovedAndTheRowOffersTheSavedSet) {
  const std::filesystem::path folder = m_dir / "lamps";
  Entity node;
  std::string sShownGone, sShownPicked;
  std::vector<std::string> vecOffered;
  bool bSilent = false, bBeacon = false, bPlaying = false;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         node = placeLamp(app, folder);
         ASSERT_TRUE(node.exists());
       }},
      clickEditEffect(),
      {"the data window on the set",
       [](PlotsmithStandalone&) { return dataWindow() != nullptr && dataWindow()->getResource() != nullptr; },
       [](PlotsmithStandalone&) {
         // The lamp becomes the beacon, as a person renames the member, and the file is saved.
         GenericDynamicDataWindow& window = *dataWindow();
         DynamicData::Object* pRoot = window.getResource()->getDocument()->m_root.getObject();
         ASSERT_NE(pRoot, nullptr);
         pRoot->replaceKey(DynamicData::nameHash("lamp"),
                           g_rigworkDynamicDataManager->registerName("beacon"));
         window.onValueChanged();
         window.save();
       }},
      {"Stop Editing",
       [](PlotsmithStandalone& app) {
         return inPanelView(*app.getCore(), panelButton(*app.getCore(), "Stop Editing"));
       },
       [](PlotsmithStandalone& app) { clickWidget(panelButton(*app.getCore(), "Stop Editing")); }},
      {"the Effect row showing the lamp removed",
       [](PlotsmithStandalone& app) {
         AdvanceEditBox* pBox = rowDropDown(*app.getCore(), "Effect");
         return dataWindow() == nullptr && pBox != nullptr && inPanelView(*app.getCore(), pBox) &&
                pBox->getCaption() == "lamp (removed)";
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         AdvanceEditBox* pBox = rowDropDown(core, "Effect");
         sShownGone = pBox->getCaption().asUTF8();
         vecOffered = pBox->getChoices();
         const plotsmith::EffectParam* pEffect = effectOf(core, node);
         bSilent = pEffect != nullptr && pEffect->isEffectGone() && !pEffect->isPlaying();
         plotsmith_driver::keepShot(plotsmith_driver::readShot(app), "h263-effect-removed-from-its-set");
         clickWidget(pBox);
       }},
      {"the list open",
       [](PlotsmithStandalone& app) { return shownText(*app.getCore(), "beacon") != nullptr; },
       [](PlotsmithStandalone& app) { clickWidget(shownText(*app.getCore(), "beacon")); }},
      {"the beacon playing",
       [&](PlotsmithStandalone& app) {
         const plotsmith::EffectParam* pEffect = effectOf(*app.getCore(), node);
         return pEffect != nullptr && pEffect->definition() != nullptr && pEffect->isPlaying();
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         const plotsmith::EffectParam* pEffect = effectOf(core, node);
         bBeacon = pEffect->definition()->sName == "beacon" && pEffect->effectRawName() == "beacon";
         bPlaying = pEffect->isPlaying();
         if (AdvanceEditBox* pBox = rowDropDown(core, "Effect")) sShownPicked = pBox->getCaption().asUTF8();
       }},
  });
  DirectoryManager::removeKey("$LAMP_DATA");
  EXPECT_EQ(sShownGone, "lamp (removed)");
  EXPECT_EQ(vecOffered, (std::vector<std::string>{"lamp (removed)", "beacon", "glow"}));
  EXPECT_TRUE(bSilent) << "nothing plays for an effect its set no longer has";
  EXPECT_TRUE(bBeacon) << "the picked effect is the node's";
  EXPECT_TRUE(bPlaying);
  EXPECT_EQ(sShownPicked, "beacon");
}

// A set file added to the effect set list in a data window and saved is a set a node can take at
// once: its "Effect Set" row offers it after the sets there were, and the node picked onto it plays
// its effect.
TEST_F(PlotsmithEffectEditing, ASetAddedToTheSetListAndSavedIsOfferedAtOnce) {
  const std::filesystem::path folder = m_dir / "lamps";
  constexpr const char* kBeamsPath = "$LAMP_DATA/Effects/Database/EffectSets/beams.json";
  Entity node;
  std::vector<std::string> vecSets;
  std::string sShownSet, sShownEffect;
  bool bBeam = false;
  int iWait = 0;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) {
         node = placeLamp(app, folder);
         ASSERT_TRUE(node.exists());
         // A set file made after the editor started, not yet named by any list.
         std::ofstream(folder / "Effects/Database/EffectSets/beams.json")
             << R"({ "beam" : { "parameterList" : { "radius" : 10, "intensity" : 20 },
                               "effectList" : [ { "type" : "pointLight" } ] } })";
         // Clear of the properties panel, as a person places it to reach both.
         GenericDynamicDataWindow::open(MyGUI::IntCoord(500, 60, 300, 300), "$LAMP_DATA/list.json");
       }},
      {"the list's data window",
       [](PlotsmithStandalone&) { return dataWindow() != nullptr && dataWindow()->getResource() != nullptr; },
       [&](PlotsmithStandalone&) {
         // The user adds an entry naming the new file and saves the list.
         GenericDynamicDataWindow& window = *dataWindow();
         DynamicData::Object* pRoot = window.getResource()->getDocument()->m_root.getObject();
         ASSERT_NE(pRoot, nullptr);
         DynamicData::Array* pList = pRoot->find(DynamicData::nameHash("effectSetList")).getArray();
         ASSERT_NE(pList, nullptr);
         DynamicData::Value entry = DynamicData::Value::makeObject(false);
         DynamicData::Object& object = *entry.getObject();
         object.set(g_rigworkDynamicDataManager->registerName("path"),
                    DynamicData::Value::fromString(kBeamsPath));
         object.set(g_rigworkDynamicDataManager->registerName("showInEditor"),
                    DynamicData::Value::fromBool(true));
         pList->set(pList->size(), std::move(entry));
         window.onValueChanged();
         window.save();
       }},
      {"the Effect Set row a few frames after the save",
       [&](PlotsmithStandalone& app) {
         AdvanceEditBox* pBox = rowDropDown(*app.getCore(), "Effect Set");
         return pBox != nullptr && inPanelView(*app.getCore(), pBox) && ++iWait > 5;
       },
       [&](PlotsmithStandalone& app) {
         AdvanceEditBox* pBox = rowDropDown(*app.getCore(), "Effect Set");
         vecSets = pBox->getChoices();
         clickWidget(pBox);
       }},
      {"the set list open",
       [](PlotsmithStandalone& app) { return shownText(*app.getCore(), "Lamps - lamps") != nullptr; },
       [](PlotsmithStandalone& app) {
         plotsmith_driver::keepShot(plotsmith_driver::readShot(app), "h273-effect-set-list");
         if (MyGUI::Widget* pBeams = shownText(*app.getCore(), "Lamps - beams")) clickWidget(pBeams);
       }},
      {"the beam playing at the node",
       [&](PlotsmithStandalone& app) {
         const plotsmith::EffectParam* pEffect = effectOf(*app.getCore(), node);
         return pEffect != nullptr && pEffect->definition() != nullptr &&
                pEffect->definition()->sName == "beam" && pEffect->isPlaying();
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         bBeam = effectOf(core, node)->effectRawName() == "beam";
         if (AdvanceEditBox* pBox = rowDropDown(core, "Effect Set")) sShownSet = pBox->getCaption().asUTF8();
         if (AdvanceEditBox* pBox = rowDropDown(core, "Effect")) sShownEffect = pBox->getCaption().asUTF8();
       }},
  });
  GenericDynamicDataWindow::closeAll();
  DirectoryManager::removeKey("$LAMP_DATA");
  ASSERT_FALSE(vecSets.empty());
  EXPECT_EQ(vecSets.back(), "Lamps - beams") << "after the sets there were";
  EXPECT_TRUE(bBeam);
  EXPECT_EQ(sShownSet, "Lamps - beams");
  EXPECT_EQ(sShownEffect, "beam");
}

// At the editor's font every caption of the properties panel of an effect node (its "Effect Set"
// among them) and of the colour buttons (their "Reset") is drawn whole in the box it is given.
TEST_F(PlotsmithEffectEditing, ThePanelsCaptionsFitTheirBoxes) {
  const std::filesystem::path folder = m_dir / "lamps";
  std::vector<std::string> vecCutProperties, vecCutColourButtons;
  bool bReset = false;
  runSteps({
      {"the shell drawn", shellDrawn,
       [&](PlotsmithStandalone& app) { ASSERT_TRUE(placeLamp(app, folder).exists()); }},
      {"the node's effect rows",
       [](PlotsmithStandalone& app) {
         return rowDropDown(*app.getCore(), "Effect Set") != nullptr &&
                inPanelView(*app.getCore(), rowDropDown(*app.getCore(), "Effect Set"));
       },
       [&](PlotsmithStandalone& app) {
         plotsmith::Plotsmith& core = *app.getCore();
         vecCutProperties =
             plotsmith_driver::cutCaptions(core.m_pInterface->m_pPropertiesWindow->getLayout(), true);
         vecCutColourButtons = plotsmith_driver::cutCaptions(core.m_pInterface->m_pColorButtons.get(), false);
         for (const auto& [uId, row] : core.m_pInterface->m_pColorButtons->getRows())
           if (auto* pButton = dynamic_cast<EditorButton*>(row.get("button")))
             bReset = bReset || (pButton->mText != nullptr && pButton->mText->getCaption() == "Reset" &&
                                 pButton->getWidth() == 48);
         plotsmith_driver::keepShot(plotsmith_driver::readShot(app), "h273-captions");
       }},
  });
  DirectoryManager::removeKey("$LAMP_DATA");
  EXPECT_EQ(vecCutProperties, std::vector<std::string>{});
  EXPECT_EQ(vecCutColourButtons, std::vector<std::string>{});
  EXPECT_TRUE(bReset) << "the Reset button keeps its width of 48";
}

} // namespace

} // namespace plotsmith_effect_editing_test
