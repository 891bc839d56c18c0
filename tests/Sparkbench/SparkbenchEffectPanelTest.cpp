// Sparkbench's effect panel and GUI effect window, driven through the program's window with SDL
// events as a person uses them: effects added from the panel's kind menu, a value typed into an
// effect's row, the settings copied and pasted through the section menus, the file saved and read
// by the game; the GUI effect window opened from the Editor menu, its system seen playing in the
// back buffer where the window shows it.
#include "Sparkbench/GradientEditor.h"
#include "Sparkbench/GraphEditor.h"
#include "Sparkbench/GuiEffectWindow.h"
#include "Sparkbench/ParticleEffectEditor.h"
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchEffects.h"
#include "Sparkbench/SparkbenchInterface.h"
#include "Sparkbench/SparkbenchProgram.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "effect/ParticleAffectors.h"
#include "effect/ParticleDefinition.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/BackBufferReadBack.h"
#include "support/LogCapture.h"
#include "support/StartCache.h"
#include "support/TempDir.h"

#include "Boltvale/program/MenuDriver.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace sparkbench_effect_panel_test {

namespace {

using Frame = BackBufferFrame;

// Pixels of the square of that half size around (x, y) whose red outweighs their blue.
uint32_t warmAround(const Frame& frame, int iX, int iY, int iHalf) {
  uint32_t uWarm = 0;
  for (int y = std::max(iY - iHalf, 0); y < std::min(iY + iHalf, int(frame.uHeight)); ++y)
    for (int x = std::max(iX - iHalf, 0); x < std::min(iX + iHalf, int(frame.uWidth)); ++x)
      if (const std::array<int, 3> c = frame.at(uint32_t(x), uint32_t(y)); c[0] > c[2] + 40) ++uWarm;
  return uWarm;
}

void rightClick(const MyGUI::Widget* pWidget) {
  const MyGUI::IntPoint point = menu_driver::middle(pWidget);
  menu_driver::moveTo(point.left, point.top);
  menu_driver::button(point.left, point.top, true, SDL_BUTTON_RIGHT);
  menu_driver::button(point.left, point.top, false, SDL_BUTTON_RIGHT);
}

bool enabledEntry(MyGUI::Widget* pEntry) {
  const auto* pData = pEntry->getUserData<EditorMenu::ButtonUserData>(false);
  return pData != nullptr && pData->item.enabled;
}

void leftClick(const MyGUI::Widget* pWidget) {
  const MyGUI::IntPoint point = menu_driver::middle(pWidget);
  menu_driver::click(point.left, point.top);
}

// The campfire of the default content copied into a particle workspace of the temporary data root
// (saving it leaves the shipped file alone), opened by the program as its settings name it.
class SparkbenchEffectPanel : public testing::Test {
protected:
  void SetUp() override {
    const std::filesystem::path data = std::getenv("RIGWORK_TEST_DATA");
    setenv("RIGWORK_INSTALL_DIR", data.parent_path().c_str(), 1);
    setenv("RIGWORK_USER_DIR", (m_dir / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_dir / "logs").c_str(), 1);
    // None of these tests is about the caches a first start builds.
    start_cache::seed(m_dir.path());
    ASSERT_TRUE(m_bootstrap.init(sparkbench::kBootstrapFlags, sparkbench::makeBootstrapSettings()));
    const std::filesystem::path folder = std::filesystem::path(g_sTempPath) / "Particles";
    std::filesystem::create_directories(folder);
    std::filesystem::copy(data / "Data" / "Particles" / "Textures", folder / "Textures",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(data / "Data" / "Particles" / "menu_campfire.json", folder / "fire.json",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(g_sSparkbenchSettingsFile)
        << R"({"settings": {"last_open_file": "$TEMP_DATA/Particles/fire.json",
        "background_color": [0.05, 0.1, 0.3, 1]}})";
    cxxopts::Options options = sparkbench::makeOptions();
    auto outcome = CommandLineUtil::tryParseArguments(sparkbench::kProgramName, options, {});
    ASSERT_TRUE(outcome.result.has_value()) << outcome.sError;
    m_pApp = std::make_unique<Sparkbench>(m_bootstrap);
    ASSERT_TRUE(m_pApp->init(*outcome.result));
    ASSERT_NE(m_pApp->getInterface(), nullptr);
    ASSERT_NE(m_pApp->getInterface()->getEffectEditor(), nullptr);
    ASSERT_NE(m_pApp->getDocument(), nullptr);
    menu_driver::focus();
  }
  void TearDown() override {
    m_pApp.reset();
    m_bootstrap.shutdown();
    // After a test that went well, what it built goes to the start caches.
    if (!HasFailure()) start_cache::publish(m_dir.path());
  }
  static Frame readFrame() { return readBackBufferFrame(); }
  // Passes of the program's loop until the check holds (the bound is far above what any machine
  // needs: the particle pipelines compile over the first frames that ask for them).
  template <typename Check> bool passUntil(Check check, int iPasses = 3000) {
    for (int i = 0; i < iPasses; ++i) {
      if (!m_pApp->runPass()) return false;
      if (check()) return true;
    }
    return false;
  }
  std::vector<EmitterData>& emitters() { return m_pApp->getDocument()->getSystem()->emitters; }
  WidgetLayout& effectRows() { return *m_pApp->getInterface()->getEffectEditor()->getLayout(); }
  // The cached row of the effect panel that edits that object (a header: the effect itself).
  WidgetLayout::Row* effectRow(const void* pBound) {
    WidgetLayout& layout = effectRows();
    return layout.findRow(layout.rowId(nullptr, pBound));
  }
  // The entry of the shared context menu with that caption, once the menu shows it.
  MyGUI::Widget* menuEntry(const std::string& sCaption) {
    EditorContextMenu* pMenu = EditorContextMenu::getInstance();
    MyGUI::Widget* pEntry = nullptr;
    if (!passUntil(
            [&] {
              pEntry = pMenu->findButton(sCaption);
              return pMenu->getInheritedVisible() && pEntry != nullptr;
            },
            200))
      return nullptr;
    return pEntry;
  }
  // The "Add Effect" button of the shown emitter, its menu, and the entry of that kind: the new
  // effect is in the document and selected.
  void addEffectThroughThePanel(size_t uEmitter, const std::string& sKind) {
    WidgetLayout::Row* pAdd = nullptr;
    ASSERT_TRUE(passUntil([&] { return (pAdd = effectRow(&emitters()[uEmitter].effects)) != nullptr; }, 200));
    const size_t uBefore = emitters()[uEmitter].effects.size();
    leftClick(pAdd->get("button"));
    MyGUI::Widget* pEntry = menuEntry(sKind);
    ASSERT_NE(pEntry, nullptr) << sKind;
    leftClick(pEntry);
    ASSERT_TRUE(passUntil([&] { return emitters()[uEmitter].effects.size() == uBefore + 1; }, 200));
    const SparkbenchEffect& added = *emitters()[uEmitter].effects.back();
    EXPECT_EQ(added.name, sKind);
    EXPECT_EQ(m_pApp->getSelectedEffect(), added.guid);
  }
  // The effect's section header right-clicked and that entry of its menu chosen.
  void chooseFromEffectMenu(const SparkbenchEffect& effect, const std::string& sEntry) {
    WidgetLayout::Row* pHeader = nullptr;
    ASSERT_TRUE(passUntil([&] { return (pHeader = effectRow(&effect)) != nullptr; }, 200));
    rightClick(pHeader->get("main"));
    MyGUI::Widget* pEntry = menuEntry(sEntry);
    ASSERT_NE(pEntry, nullptr) << sEntry;
    ASSERT_TRUE(enabledEntry(pEntry)) << sEntry;
    leftClick(pEntry);
    for (int i = 0; i < 3; ++i)
      m_pApp->runPass();
  }

  TempDir m_dir;
  RigworkBootstrap m_bootstrap;
  std::unique_ptr<Sparkbench> m_pApp;
};

TEST_F(SparkbenchEffectPanel, AVelocityEffectAddedEditedCopiedAndPastedThroughThePanelIsSavedForTheGame) {
  // The campfire's emitters: a scale and a colour effect, and a colour effect.
  ASSERT_EQ(emitters().size(), 2u);
  ASSERT_EQ(emitters()[0].effects.size(), 2u);
  ASSERT_EQ(emitters()[1].effects.size(), 1u);
  EditorWindow* pWindow = m_pApp->getInterface()->getEffectEditor()->getWindow();
  ASSERT_TRUE(passUntil([&] { return pWindow->getCaption() == "Effects - no name"; }, 200));

  addEffectThroughThePanel(0, "Velocity");
  SparkbenchVelocityEffect* pVelocity = nullptr;
  WidgetLayout::Row* pMax = nullptr;
  ASSERT_TRUE(passUntil(
      [&] {
        pVelocity = static_cast<SparkbenchVelocityEffect*>(emitters()[0].effects[2].get());
        pMax = effectRow(&pVelocity->max);
        return pMax != nullptr && pMax->get("edit1") != nullptr;
      },
      200));
  WidgetLayout::Row* pHeader = effectRow(pVelocity);
  ASSERT_NE(pHeader, nullptr);
  EXPECT_EQ(pHeader->get("main")->castType<EditorButton>()->mText->getCaption(), "VELOCITY - UNIFORM");
  // The new effect is the selected one: its header alone is highlighted.
  EXPECT_TRUE(pHeader->get("background")->getVisible());
  EXPECT_FALSE(effectRow(emitters()[0].effects[0].get())->get("background")->getVisible());

  // Its "Max" row: a click, 3 typed over the value and Enter.
  auto* pBox = pMax->get("edit1")->castType<AdvanceEditBox>();
  leftClick(pBox);
  ASSERT_TRUE(passUntil([&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == pBox; }, 200));
  menu_driver::type("3");
  menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
  auto maxOf = [this](size_t uEmitter, size_t uEffect) {
    return static_cast<SparkbenchVelocityEffect&>(*emitters()[uEmitter].effects[uEffect]).max;
  };
  ASSERT_TRUE(passUntil([&] { return maxOf(0, 2) == 3.0f; }, 200));
  // The edit settles into an undo step of its own.
  ASSERT_TRUE(passUntil([&] { return !m_pApp->isEdited() && m_pApp->getUndoStack().getDepth() >= 2; }));

  // Copy from the effect's section menu.
  chooseFromEffectMenu(*emitters()[0].effects[2], "Copy");
  ASSERT_FALSE(effectClipboard("Velocity").isNull());
  // The second emitter, selected in the system panel's list, gets a velocity effect of its own.
  WidgetLayout& list = *m_pApp->getInterface()->getEmitterList();
  WidgetLayout::Row* pSecond = nullptr;
  ASSERT_TRUE(passUntil(
      [&] { return (pSecond = list.findRow(list.rowId(nullptr, &emitters()[1]))) != nullptr; }, 200));
  leftClick(pSecond->get("button"));
  ASSERT_TRUE(passUntil([&] { return m_pApp->getSelectedEmitter() == emitters()[1].guid; }, 200));
  addEffectThroughThePanel(1, "Velocity");
  EXPECT_EQ(maxOf(1, 1), 10.0f) << "a new velocity effect has its kind's defaults";
  // Paste: the copied settings, under the effect's own name, guid and fold state.
  const int32_t iPastedGuid = emitters()[1].effects[1]->guid;
  chooseFromEffectMenu(*emitters()[1].effects[1], "Paste");
  ASSERT_TRUE(passUntil([&] { return maxOf(1, 1) == 3.0f; }, 200));
  EXPECT_EQ(emitters()[1].effects[1]->name, "Velocity");
  EXPECT_EQ(emitters()[1].effects[1]->guid, iPastedGuid);
  EXPECT_TRUE(emitters()[1].effects[1]->toggle);
  ASSERT_TRUE(passUntil([&] { return !m_pApp->isEdited(); }));
  keepShot(readFrame(), "effect-panel");

  // Saved (Ctrl+S), and the file read by the game's reader: both emitters' velocity curves reach 3.
  menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
  menu_driver::key(SDL_SCANCODE_S, SDLK_s, true, KMOD_LCTRL);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().isSaved(); }, 400));
  menu_driver::key(SDL_SCANCODE_S, SDLK_s, false, KMOD_LCTRL);
  menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, KMOD_NONE);
  float fTop = 0.0f;
  for (const GraphNode& node : emitters()[0].effects[2]->graph)
    fTop = std::max(fTop, node.fValue);
  ASSERT_GT(fTop, 0.0f) << "a new velocity effect rises over its curve";
  const std::string sFile = DirectoryManager::resolvePath("$TEMP_DATA/Particles/fire.json");
  Json::Value root;
  std::string sErrors;
  ASSERT_TRUE(parseJsonBytes(readFileToString(sFile), root, sErrors)) << sErrors;
  ParticleSystemManager& game = *m_pApp->getParticleSystemManager();
  ParticleSystemDesc desc;
  bool bChanged = false;
  game.readSystem(*game.getParticleScene(0), desc, DirectoryManager::resolvePath("$TEMP_DATA/Particles/"),
                  root, bChanged, sFile);
  ASSERT_EQ(desc.vecTechniques.size(), 2u);
  for (const ParticleTechnique& technique : desc.vecTechniques) {
    const VelocityEffect* pRead = nullptr;
    for (const auto& pAffector : technique.vecAffectors)
      if (auto* p = dynamic_cast<const VelocityEffect*>(pAffector.get())) pRead = p;
    ASSERT_NE(pRead, nullptr);
    float fGameTop = 0.0f;
    for (const ParticleGraphPoint& point : pRead->graph)
      fGameTop = std::max(fGameTop, point.fValue);
    EXPECT_NEAR(fGameTop, 3.0f * fTop, 1e-4f);
  }
  EXPECT_EQ(desc.vecTechniques[0].vecAffectors.size(), 3u);
  EXPECT_EQ(desc.vecTechniques[1].vecAffectors.size(), 2u);
}

TEST_F(SparkbenchEffectPanel, TheKindMenuOffersOnceOnlyKindsOnceAndDeleteEffectRemovesTheSection) {
  // The first emitter holds a scale and a colour effect; a rotation by speed joins them.
  addEffectThroughThePanel(0, "RotationBySpeed");
  ASSERT_EQ(emitters()[0].effects[1]->name, "Color");
  // A closed section counts too: the colour effect's header clicked shut (an edit).
  WidgetLayout::Row* pColour = nullptr;
  ASSERT_TRUE(
      passUntil([&] { return (pColour = effectRow(emitters()[0].effects[1].get())) != nullptr; }, 200));
  leftClick(pColour->get("main"));
  ASSERT_TRUE(passUntil([&] { return !emitters()[0].effects[1]->toggle; }, 200));
  EXPECT_EQ(m_pApp->getSelectedEffect(), emitters()[0].effects[1]->guid);
  WidgetLayout::Row* pAdd = nullptr;
  ASSERT_TRUE(passUntil([&] { return (pAdd = effectRow(&emitters()[0].effects)) != nullptr; }, 200));
  leftClick(pAdd->get("button"));
  ASSERT_NE(menuEntry("Scale"), nullptr);
  for (const char* szKind : kEffectKindNames) {
    SCOPED_TRACE(szKind);
    MyGUI::Widget* pEntry = EditorContextMenu::getInstance()->findButton(szKind);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(enabledEntry(pEntry),
              std::string(szKind) != "Color" && std::string(szKind) != "RotationBySpeed");
  }
  // Escape closes the menu.
  menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  for (int i = 0; i < 3; ++i)
    m_pApp->runPass();

  // Delete Effect from the colour effect's menu: the others stay, in their order.
  const int32_t iScale = emitters()[0].effects[0]->guid;
  const int32_t iRotation = emitters()[0].effects[2]->guid;
  chooseFromEffectMenu(*emitters()[0].effects[1], "Delete Effect");
  ASSERT_TRUE(passUntil([&] { return emitters()[0].effects.size() == 2; }, 200));
  EXPECT_EQ(emitters()[0].effects[0]->guid, iScale);
  EXPECT_EQ(emitters()[0].effects[1]->guid, iRotation);
  EXPECT_EQ(emitters()[0].effects[1]->name, "RotationBySpeed");
  ASSERT_TRUE(passUntil([&] { return !m_pApp->isEdited(); }));
}

// The campfire's first emitter holds a scale effect (a curve) and a colour effect (a gradient): each
// row opens its editor on that effect, and opening one closes the other.
TEST_F(SparkbenchEffectPanel, AnEffectsGraphAndGradientRowsOpenTheirEditorsOneAtATime) {
  ASSERT_NE(m_pApp->getInterface()->getGraphEditor(), nullptr);
  ASSERT_NE(m_pApp->getInterface()->getGradientEditor(), nullptr);
  EditorWindow* pGraphWindow = m_pApp->getInterface()->getGraphEditor()->getWindow();
  EditorWindow* pGradientWindow = m_pApp->getInterface()->getGradientEditor()->getWindow();
  ASSERT_EQ(emitters()[0].effects[0]->name, "Scale");
  ASSERT_EQ(emitters()[0].effects[1]->name, "Color");
  WidgetLayout::Row* pGraph = nullptr;
  ASSERT_TRUE(
      passUntil([&] { return (pGraph = effectRow(&emitters()[0].effects[0]->graph)) != nullptr; }, 200));
  EXPECT_FALSE(pGraph->get("background")->getVisible());
  leftClick(pGraph->get("button"));
  ASSERT_TRUE(passUntil([&] { return pGraphWindow->getInheritedVisible(); }, 200));
  EXPECT_EQ(m_pApp->getGraphTarget(), 1);
  EXPECT_EQ(m_pApp->getSelectedEffect(), emitters()[0].effects[0]->guid);
  EXPECT_EQ(m_pApp->getEditedGraph(), &emitters()[0].effects[0]->graph);
  // The row of the graph being edited is highlighted.
  ASSERT_TRUE(passUntil(
      [&] {
        WidgetLayout::Row* pNow = effectRow(&emitters()[0].effects[0]->graph);
        return pNow && pNow->get("background")->getVisible();
      },
      200));

  // The colour effect's strip: the gradient editor on its gradient, the graph editor closed.
  WidgetLayout::Row* pStrip = effectRow(&emitters()[0].effects[1]->gradient);
  ASSERT_NE(pStrip, nullptr);
  leftClick(pStrip->get("bg"));
  ASSERT_TRUE(passUntil([&] { return pGradientWindow->getInheritedVisible(); }, 200));
  EXPECT_EQ(m_pApp->getGradientTarget(), 2);
  EXPECT_EQ(m_pApp->getGraphTarget(), 0);
  EXPECT_EQ(m_pApp->getEditedGradient(), &emitters()[0].effects[1]->gradient);
  ASSERT_TRUE(passUntil([&] { return !pGraphWindow->getInheritedVisible(); }, 200));
  keepShot(readFrame(), "effect-gradient");

  // And back: the graph row closes the effect's gradient again.
  pGraph = effectRow(&emitters()[0].effects[0]->graph);
  ASSERT_NE(pGraph, nullptr);
  leftClick(pGraph->get("button"));
  ASSERT_TRUE(passUntil([&] { return pGraphWindow->getInheritedVisible(); }, 200));
  EXPECT_EQ(m_pApp->getGradientTarget(), 0);
  ASSERT_TRUE(passUntil([&] { return !pGradientWindow->getInheritedVisible(); }, 200));
}

TEST_F(SparkbenchEffectPanel, TheGuiEffectWindowOpensFromTheEditorMenuAndPlaysTheSystemWhereItShowsIt) {
  GuiEffectWindow* pGuiEffects = m_pApp->getInterface()->getGuiEffectWindow();
  ASSERT_NE(pGuiEffects, nullptr);
  ASSERT_NE(pGuiEffects->getLayout(), nullptr);
  EditorWindow* pWindow = pGuiEffects->getWindow();
  ParticleScene& guiScene = *m_pApp->getParticleSystemManager()->getParticleScene(3);
  // Hidden, it plays nothing.
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(m_pApp->runPass());
  EXPECT_FALSE(pWindow->getInheritedVisible());
  EXPECT_EQ(pGuiEffects->getEffectHandle(), GuiEffectWindow::kNoHandle);
  EXPECT_EQ(guiScene.getLiveParticleCount(), 0u);

  // Editor > GUI Effect Window.
  EditorMenu* pBar = m_pApp->getInterface()->getLeftMenuBar();
  ASSERT_NE(pBar->findButton("Editor"), nullptr);
  leftClick(pBar->findButton("Editor"));
  MyGUI::Widget* pOpen = nullptr;
  ASSERT_TRUE(passUntil(
      [&] {
        pOpen = pBar->findButton("GUI Effect Window ");
        return pOpen != nullptr && pOpen->getInheritedVisible();
      },
      200))
      << (pOpen ? "hidden" : "none") << " " << (pBar->findButton("Background Color ") != nullptr);
  leftClick(pOpen);
  ASSERT_TRUE(passUntil([&] { return pWindow->getInheritedVisible(); }, 200));

  // Layout Mode without a layout: the system plays at the empty preview area, just below the rows.
  EXPECT_EQ(pGuiEffects->getMode(), 0);
  ASSERT_TRUE(passUntil([&] { return guiScene.getLiveParticleCount() > 0; }, 400));
  const MyGUI::IntCoord panel = pGuiEffects->getPreviewPanel()->getAbsoluteCoord();
  EXPECT_EQ(panel.width, 0);
  EXPECT_EQ(panel.top - pWindow->getClientWidget()->getAbsoluteTop(), 114);
  Frame frame;
  int iPass = 0;
  ASSERT_TRUE(passUntil(
      [&] {
        if (++iPass % 10 != 0) return false;
        frame = readFrame();
        return warmAround(frame, panel.left, panel.top, 60) > 100;
      },
      1500))
      << warmAround(frame, panel.left, panel.top, 60);
  keepShot(frame, "gui-effect-window");
  // The fire is drawn there, over the window, and nowhere else in the window's upper rows.
  const MyGUI::IntCoord window = pWindow->getAbsoluteCoord();
  EXPECT_LT(warmAround(frame, window.left + 40, window.top + 40, 20), 10u);

  // Closed, the window stops replaying: its last instance plays out and none follows.
  pWindow->mCloseRequested = true;
  ASSERT_TRUE(passUntil([&] { return !pWindow->getInheritedVisible(); }, 200));
  const uint32_t uLast = pGuiEffects->getEffectHandle();
  ASSERT_TRUE(passUntil([&] { return m_pApp->getParticleSystemManager()->isFinished(uLast); }, 2000));
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(m_pApp->runPass());
  EXPECT_EQ(pGuiEffects->getEffectHandle(), uLast);
}

// A layout of the artist's in the temporary data root: a button nested in a panel, and the widget
// the system is to play at, away from it.
TEST_F(SparkbenchEffectPanel, InLayoutModeTheSystemPlaysAtTheNamedWidgetAndInSkinModeAtTheButton) {
  const std::filesystem::path gui = std::filesystem::path(g_sTempPath) / "Gui";
  std::filesystem::create_directories(gui);
  const std::string sLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<MyGUI type="Layout" version="3.2.0">
    <Widget type="Widget" skin="PanelEmpty" position="0 0 300 300" name="PreviewRoot">
        <Widget type="Widget" skin="PanelEmpty" position="0 0 80 40" name="Inner">
            <Widget type="Button" skin="PanelEmpty" position="10 5 60 30" name="Nested"/>
        </Widget>
        <Widget type="Widget" skin="PanelEmpty" position="200 200 40 40" name="Target"/>
    </Widget>
</MyGUI>
)";
  std::ofstream(gui / "preview.layout") << sLayout;
  std::ofstream(gui / "upper.LAYOUT") << sLayout;
  std::ofstream(gui / "other.xml") << sLayout;
  GuiEffectWindow& window = *m_pApp->getInterface()->getGuiEffectWindow();
  window.show();
  ASSERT_TRUE(passUntil([&] { return window.getWindow()->getInheritedVisible(); }, 200));
  WidgetLayout& rows = *window.getLayout();
  auto typeInto = [&](const std::string& sLabel, const std::string& sText) {
    WidgetLayout::Row* pRow = nullptr;
    ASSERT_TRUE(
        passUntil([&] { return (pRow = rows.findRow(rows.rowId(&sLabel, nullptr))) != nullptr; }, 200));
    auto* pBox = pRow->get("edit")->castType<AdvanceEditBox>();
    leftClick(pBox);
    ASSERT_TRUE(
        passUntil([&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == pBox; }, 200));
    menu_driver::type(sText);
    menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
  };
  typeInto("Layout Path", "$TEMP_DATA/Gui/preview.layout");
  ASSERT_TRUE(passUntil([&] { return !window.getRootWidgets().empty(); }, 200)) << window.m_sLayoutPath;
  // No widget named yet: the system plays at the preview area, which has the root size.
  EXPECT_EQ(window.getPlayTarget(), nullptr);
  EXPECT_EQ(window.getPreviewPanel()->getSize(), MyGUI::IntSize(80, 40));
  typeInto("Play at Widget", "Target");
  ASSERT_TRUE(passUntil(
      [&] { return window.getPlayTarget() != nullptr && window.getPlayTarget()->getName() == "Target"; },
      200));
  const MyGUI::IntPoint target = menu_driver::middle(window.getPlayTarget());
  Frame frame;
  int iPass = 0;
  ASSERT_TRUE(passUntil(
      [&] {
        if (++iPass % 10 != 0) return false;
        frame = readFrame();
        return warmAround(frame, target.left, target.top, 50) > 100;
      },
      1500));
  keepShot(frame, "gui-effect-layout");

  // The nested button starts one more instance, at the named widget; the one before plays on.
  const uint32_t uBefore = window.getEffectHandle();
  MyGUI::Widget* pNested = window.getPreviewPanel()->findWidget("Nested");
  ASSERT_NE(pNested, nullptr);
  leftClick(pNested);
  ASSERT_TRUE(passUntil([&] { return window.getEffectHandle() != uBefore; }, 200));
  EXPECT_FALSE(m_pApp->getParticleSystemManager()->isFinished(uBefore));
  const uint32_t uClicked = window.getEffectHandle();
  const Vec3 at = m_pApp->getParticleSystemManager()->getSlot(uClicked & 0xFFFF).position;
  EXPECT_EQ(at, window.playPosition());

  // Files that are not ".layout" files, exactly, load nothing.
  for (const char* szPath : {"$TEMP_DATA/Gui/upper.LAYOUT", "$TEMP_DATA/Gui/other.xml"}) {
    SCOPED_TRACE(szPath);
    window.m_sLayoutPath = szPath;
    m_pApp->requestRebuild();
    ASSERT_TRUE(passUntil([&] { return window.getRootWidgets().empty(); }, 200));
    EXPECT_EQ(window.getPreviewPanel()->getSize(), MyGUI::IntSize(0, 0));
  }
  // A layout with a widget type the toolkit has no factory for is refused whole with a line naming
  // it; what it made before the unknown widget goes with it, and the program runs on.
  std::ofstream(gui / "unknown.layout") << R"(<?xml version="1.0" encoding="UTF-8"?>
<MyGUI type="Layout" version="3.2.0">
    <Widget type="Widget" skin="PanelEmpty" position="0 0 300 300" name="Made">
        <Widget type="NoSuchWidgetType" skin="PanelEmpty" position="0 0 80 40" name="Unknown"/>
    </Widget>
</MyGUI>
)";
  {
    LogCapture log;
    window.m_sLayoutPath = "$TEMP_DATA/Gui/unknown.layout";
    m_pApp->requestRebuild();
    ASSERT_TRUE(passUntil([&] { return log.contains("unknown.layout' cannot be loaded"); }, 200))
        << log.all();
    for (int i = 0; i < 5; ++i)
      ASSERT_TRUE(m_pApp->runPass());
    EXPECT_TRUE(window.getRootWidgets().empty());
    EXPECT_EQ(window.getPreviewPanel()->findWidget("Made"), nullptr);
  }
  window.m_sLayoutPath = "$TEMP_DATA/Gui/preview.layout";

  // Skin Mode: the layout goes, one button of the chosen size shows, centred by its own width (not
  // the root size's); a click on it
  // starts an instance at it.
  window.m_iMode = 1;
  window.m_buttonSize = {120, 40};
  window.m_sButtonSkin = "PlainButton"; // one of the game's button skins
  m_pApp->requestRebuild();
  ASSERT_TRUE(passUntil([&] { return window.getButton() != nullptr; }, 200));
  EXPECT_TRUE(window.getRootWidgets().empty());
  EXPECT_EQ(window.getPlayTarget(), window.getButton());
  EXPECT_EQ(GuiEffectWindow::scaleFactor(), 1);
  EXPECT_EQ(window.getButton()->getSize(), MyGUI::IntSize(120, 40));
  const MyGUI::IntCoord button = window.getButton()->getAbsoluteCoord();
  const MyGUI::IntCoord client = window.getWindow()->getClientWidget()->getAbsoluteCoord();
  EXPECT_NEAR(button.left + button.width / 2, client.left + client.width / 2, 1);
  const uint32_t uSkinBefore = window.getEffectHandle();
  leftClick(window.getButton());
  ASSERT_TRUE(passUntil([&] { return window.getEffectHandle() != uSkinBefore; }, 200));
  // Back to Layout Mode: the kept path is loaded again.
  window.m_iMode = 0;
  m_pApp->requestRebuild();
  ASSERT_TRUE(
      passUntil([&] { return !window.getRootWidgets().empty() && window.getButton() == nullptr; }, 200));
}

// The rows each kind's open section shows, top to bottom, by its settings and the emitter's particle
// kind (the graph button reads "Graph", a colour effect's strip "Gradient"). Each case is a document
// of one emitter with one effect, read as a file is.
TEST_F(SparkbenchEffectPanel, EachKindsSectionShowsTheRowsOfItsSettings) {
  struct Case {
    const char* szParticle;
    const char* szEffect;
    std::vector<std::string> vecRows;
  };
  const Case arrCases[] = {
      {"billboard",
       R"({"name": "TextureAnimator", "mode": "random_still_frame", "use_graph": true})",
       {"Mode", "Start", "End"}},
      {"billboard",
       R"({"name": "TextureAnimator", "mode": "over_time", "use_graph": true})",
       {"Mode", "Animation", "FPS", "Repeat", "Use Graph", "Graph", "Start", "End"}},
      {"billboard", R"({"name": "TextureAnimator"})", {"Mode", "Animation", "Use Graph", "Start", "End"}},
      {"billboard", R"({"name": "Color"})", {"Gradient"}},
      {"billboard", R"({"name": "Scale"})", {"Graph", "Axis", "Max", "Min", "Repeat Over Time"}},
      {"billboard",
       R"({"name": "Scale", "repeat": true})",
       {"Graph", "Axis", "Max", "Min", "Repeat Over Time", "Repeat Time"}},
      {"billboard", R"({"name": "Velocity"})", {"Graph", "Axis", "Max", "Min", "Local", "Repeat Over Time"}},
      {"billboard", R"({"name": "Cutoff"})", {"Graph", "Fade", "Length", "Repeat Over Time"}},
      {"billboard", R"({"name": "RotationBySpeed"})", {"Speed", "Range Min", "Range Max"}},
      {"billboard", R"({"name": "RotationOverTime"})", {"Graph", "Max", "Min", "Repeat Over Time"}},
      {"mesh",
       R"({"name": "RotationOverTime", "repeat_over_time": true})",
       {"Graph", "Axis", "Max", "Min", "Local", "Repeat Over Time", "Repeat Time"}},
      {"billboard", R"({"name": "LifeTimeOverDuration"})", {"Graph", "Min", "Max"}},
      {"billboard", R"({"name": "Pose"})", {"Graph", "Pose Index", "Repeat Over Time"}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(std::string(c.szEffect) + " on a " + c.szParticle + " emitter");
    Json::Value root;
    std::string sErrors;
    ASSERT_TRUE(parseJsonBytes(std::string(R"({"system": {"emitters": [{"particle": ")") + c.szParticle +
                                   R"(", "effects": [)" + c.szEffect + "]}]}}",
                               root, sErrors))
        << sErrors;
    ASSERT_TRUE(m_pApp->getDocument()->readJson(root, sErrors)) << sErrors;
    m_pApp->setSelectedEmitter(emitters()[0].guid);
    m_pApp->requestRebuild();
    ASSERT_TRUE(m_pApp->runPass());
    // The rows below the header, by their place on the panel; the add button ends them.
    std::vector<std::pair<int, std::string>> vecShown;
    for (const auto& [uId, row] : effectRows().getRows()) {
      std::string sText;
      const MyGUI::Widget* pAt = nullptr;
      if (MyGUI::Widget* pText = row.get("text")) {
        sText = pText->castType<MyGUI::TextBox>()->getCaption();
        pAt = row.get("bg") ? row.get("bg") : pText;
      } else if (MyGUI::Widget* pButton = row.get("button")) {
        sText = pButton->castType<EditorButton>()->mText->getCaption();
        pAt = pButton;
      } else {
        continue;
      }
      if (sText != "Add Effect") vecShown.emplace_back(pAt->getAbsoluteTop(), sText);
    }
    std::sort(vecShown.begin(), vecShown.end());
    std::vector<std::string> vecRows;
    for (const auto& [iTop, sText] : vecShown)
      vecRows.push_back(sText);
    EXPECT_EQ(vecRows, c.vecRows);
  }
}

// The section headers of the nine kinds, on a billboard and on a mesh emitter.
TEST(SparkbenchEffectHeaders, NameTheKindWithItsAxisOrIndex) {
  struct Case {
    const char* szKind;
    int32_t iAxisOrIndex;
    int32_t iParticleKind;
    const char* szHeader;
  };
  const Case arrCases[] = {
      {"TextureAnimator", 0, 0, "ANIMATION"},
      {"Color", 0, 0, "COLOR"},
      {"Scale", 3, 0, "SCALE - UNIFORM"},
      {"Scale", 0, 0, "SCALE - X"},
      {"Scale", 7, 0, "SCALE - "},
      {"Velocity", 2, 0, "VELOCITY - Z"},
      {"Cutoff", 0, 0, "CUTOFF"},
      {"RotationBySpeed", 0, 0, "ROTATION BY SPEED"},
      {"RotationOverTime", 1, 0, "ROTATION OVER TIME"},
      {"RotationOverTime", 1, 1, "ROTATION OVER TIME- Y"},
      {"LifeTimeOverDuration", 0, 0, "LIFE TIME OVER DURATION"},
      {"Pose", 0, 0, "POSE - 0"},
      {"Pose", 2, 1, "POSE - 2"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(std::string(c.szKind) + " " + std::to_string(c.iAxisOrIndex));
    std::unique_ptr<SparkbenchEffect> pEffect = createEffect(c.szKind);
    ASSERT_NE(pEffect, nullptr);
    pEffect->name = c.szKind;
    if (auto* p = dynamic_cast<SparkbenchScaleEffect*>(pEffect.get())) p->axis = c.iAxisOrIndex;
    if (auto* p = dynamic_cast<SparkbenchVelocityEffect*>(pEffect.get())) p->axis = c.iAxisOrIndex;
    if (auto* p = dynamic_cast<SparkbenchRotationOverTimeEffect*>(pEffect.get())) p->axis = c.iAxisOrIndex;
    if (auto* p = dynamic_cast<SparkbenchPoseEffect*>(pEffect.get())) p->index = c.iAxisOrIndex;
    EXPECT_EQ(ParticleEffectEditor::headerText(*pEffect, c.iParticleKind), c.szHeader);
  }
  std::unique_ptr<SparkbenchEffect> pOther = createEffect("Scale");
  pOther->name = "Colour";
  EXPECT_EQ(ParticleEffectEditor::headerText(*pOther, 0), "");
  std::unique_ptr<SparkbenchEffect> pOff = createEffect("Cutoff");
  pOff->name = "Cutoff";
  pOff->enabled = false;
  EXPECT_EQ(ParticleEffectEditor::headerText(*pOff, 0), "CUTOFF (DISABLED)") << "it plays nothing";
}

// The kind menu of a debris emitter offers neither velocity nor rotation curves.
TEST(SparkbenchEffectKindMenu, ADebrisEmitterHasSixEntriesAndNoSeparator) {
  const EditorMenu::Item debris = ParticleEffectEditor::addEffectMenuTree(0, 2, {});
  ASSERT_EQ(debris.children.size(), 6u);
  for (const EditorMenu::Item& entry : debris.children)
    EXPECT_FALSE(entry.separator);
  const EditorMenu::Item billboard = ParticleEffectEditor::addEffectMenuTree(0, 0, {});
  ASSERT_EQ(billboard.children.size(), 10u);
  EXPECT_TRUE(billboard.children[6].separator);
  EXPECT_EQ(billboard.children[9].caption, "RotationOverTime");
}

} // namespace

} // namespace sparkbench_effect_panel_test
