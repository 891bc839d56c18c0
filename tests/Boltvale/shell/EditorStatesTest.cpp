// The editor shells: the field of view from the settings, the cores made by load and destroyed by
// stop, the menu asked for once the editor has closed itself, Plotsmith's changes forwarded once a
// frame, Mapwright's render settings handed to the renderer, and which input each shell takes.
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/game/GameStartupParams.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightTerrainGenerator.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "Resources/ResourceManager.h"
#include "core/GameSettings.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/memory/MemoryManager.h"
#include "gui/GuiSystemManager.h"
#include "renderer/RenderStateManager.h"
#include "script/ScriptPaths.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "support/TestEntityKind.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <vector>

namespace editor_states_test {

namespace {

TEST(EditorFieldOfView, FiveDegreesASettingStepFrom45To90) {
  TempDir dir;
  GameSettings settings((dir / "settings.json").string());
  struct Case {
    std::optional<int32_t> iFov;
    float fDegrees;
  };
  const Case cases[] = {
      {std::nullopt, 50.0f}, // the display default
      {INT_MIN, 45.0f},      {-1, 45.0f},  {0, 45.0f},       {1, 50.0f}, {8, 85.0f}, {9, 90.0f},
      {10, 90.0f},           {100, 90.0f}, {INT_MAX, 90.0f},
  };
  for (const Case& c : cases) {
    if (c.iFov) settings.setInt("FOV", *c.iFov);
    EXPECT_EQ(editorFieldOfView(&settings), c.fDegrees) << (c.iFov ? *c.iFov : -999);
  }
  EXPECT_EQ(editorFieldOfView(nullptr), 50.0f);
}

class EditorStatesTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_render.setViewSize(1600, 900);
    m_settings.setInt("FOV", 3);
  }

  // One frame of the window layer: the keys go down (or up) and the input manager takes them.
  void key(int iVirtualKey, bool bReleased) {
    RawKeyInput input;
    input.iVirtualKey = iVirtualKey;
    input.bExtended = true; // keeps the virtual key as given
    input.bReleased = bReleased;
    m_input.onRawKey(input);
    m_input.processEvents();
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  GameSettings m_settings{(m_dir / "settings.json").string()};
  RenderStateManager m_render;
  ResourceManager m_resources{0};
  InputManager m_input;
  CommonGuiAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  GameStartupParams m_params;
};

// A second load keeps the core and only switches impostor work back on; stop destroys it, and the
// next load makes a new one set up afresh.
TEST_F(EditorStatesTest, PlotsmithLoadMakesItsCoreOnceAndStopDestroysIt) {
  PlotsmithState state(&m_params);
  const LoadProgress first = state.load();
  EXPECT_EQ(first.eStatus, LoadProgress::Done);
  EXPECT_EQ(first.fProgress, 1.0f);
  plotsmith::Plotsmith* pCore = state.getPlotsmith();
  ASSERT_NE(pCore, nullptr);
  EXPECT_TRUE(state.isLoaded());
  EXPECT_EQ(pCore->getFrameSettings(), &state.getFrameSettings());
  EXPECT_EQ(&pCore->getCamera(), &state.getCamera());
  EXPECT_FALSE(pCore->isStandalone());
  EXPECT_TRUE(state.getFrameSettings().m_environment.m_bNoFog);
  EXPECT_TRUE(m_resources.m_bLoadingPhase);
  EXPECT_FALSE(m_render.getImpostorManager().isProcessing());
  EXPECT_FALSE(m_gui.isCursorVisible()) << "the fly camera's view has no pointer";

  const EditorCamera& camera = state.getCamera();
  EXPECT_EQ(camera.m_fFov, 60.0f);
  EXPECT_EQ(camera.m_fViewportWidth, 1600.0f);
  EXPECT_EQ(camera.m_fViewportHeight, 900.0f);
  EXPECT_EQ(camera.m_fNear, 0.1f);
  EXPECT_EQ(camera.m_fFar, 1500.0f);
  // The new tile of one cell is framed: its centre straight ahead, looked at 45 degrees down.
  EXPECT_NEAR(glm::distance(camera.getForward(), Vec3(0.5f, 0.5f, -0.70710677f)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(glm::normalize(Vec3(32, 32, 0) - camera.m_position), camera.getForward()), 0.0f,
              1e-5f);
  EXPECT_GT(camera.getUp().z, 0.0f);
  const Mat4 expected = Mat4::perspectiveFov(60.0f, 1600.0f, 900.0f, 1500.0f, 0.1f);
  EXPECT_EQ(state.getProjectionMatrix(), expected);

  state.onLoadingScreenHidden();
  EXPECT_FALSE(m_resources.m_bLoadingPhase);
  EXPECT_TRUE(m_render.getImpostorManager().isProcessing())
      << "new impostors are taken once the editor shows";
  m_render.getImpostorManager().setProcessing(false);
  EXPECT_EQ(state.load().eStatus, LoadProgress::Done);
  EXPECT_EQ(state.getPlotsmith(), pCore) << "a second load keeps the core";
  EXPECT_TRUE(m_render.getImpostorManager().isProcessing());
  EXPECT_FALSE(m_resources.m_bLoadingPhase) << "nor does it stream everything again";

  m_gui.m_bFixedReferenceHeight = true;
  m_gui.m_bRebuildPending = false;
  state.stop();
  EXPECT_EQ(state.getPlotsmith(), nullptr);
  EXPECT_FALSE(state.isLoaded());
  EXPECT_EQ(state.getRequestedState(), GameStateType::Null);
  EXPECT_FALSE(m_gui.m_bFixedReferenceHeight) << "the GUI leaves the editor layout";
  EXPECT_TRUE(m_gui.m_bRebuildPending);
  ASSERT_EQ(state.load().eStatus, LoadProgress::Done);
  EXPECT_NE(state.getPlotsmith(), nullptr);
  EXPECT_TRUE(state.getPlotsmith()->m_bRunning);
}

TEST_F(EditorStatesTest, MapwrightLoadMakesItsCoreOnceAndStopDestroysIt) {
  MapwrightState state(&m_params);
  EXPECT_EQ(state.load().eStatus, LoadProgress::Done);
  mw::Mapwright* pCore = state.getMapwright();
  ASSERT_NE(pCore, nullptr);
  EXPECT_EQ(pCore->m_camera.m_fFovDegrees, 60.0f);
  EXPECT_EQ(pCore->m_camera.m_fViewWidth, 1600.0f);
  m_settings.setInt("FOV", 9);
  m_render.setViewSize(800, 600);
  EXPECT_EQ(state.load().eStatus, LoadProgress::Done);
  EXPECT_EQ(state.getMapwright(), pCore);
  EXPECT_EQ(pCore->m_camera.m_fFovDegrees, 90.0f) << "every load takes the settings again";
  EXPECT_EQ(pCore->m_camera.m_fViewHeight, 600.0f);
  pCore->m_camera.update(0.0f, false, &m_input);
  EXPECT_EQ(state.getProjectionMatrix(), pCore->m_camera.m_projection);
  EXPECT_EQ(state.getViewMatrix(), pCore->m_camera.m_view);
  m_gui.m_bFixedReferenceHeight = true;
  m_gui.m_bRebuildPending = false;
  state.stop();
  EXPECT_EQ(state.getMapwright(), nullptr);
  EXPECT_EQ(state.getViewMatrix(), Mat4::identity);
  EXPECT_FALSE(m_gui.m_bFixedReferenceHeight);
  EXPECT_TRUE(m_gui.m_bRebuildPending);
}

// Opened from the menu before any game has run, the editor's terrain script still runs in the
// built-in game data's environment (without one the script never loads and the preview is empty).
TEST_F(EditorStatesTest, MapwrightOpenedBeforeAnyGameRunsItsTerrainScriptInTheGameData) {
  const Uuid previous = ScriptPaths::getDefaultContentUuid();
  ScriptPaths::setDefaultContentUuid(UidNil);
  MapwrightState state(&m_params);
  ASSERT_EQ(state.load().eStatus, LoadProgress::Done);
  ASSERT_NE(state.getMapwright(), nullptr);
  const auto& pGenerator = state.getMapwright()->getEditorWorld()->getGenerator();
  ASSERT_TRUE(pGenerator);
  EXPECT_EQ(pGenerator->getContentUuid(), ScriptPaths::getGameDataContentUuid());
  EXPECT_FALSE(pGenerator->getContentUuid().isNil());
  state.stop();
  ScriptPaths::setDefaultContentUuid(previous);
}

// Escape closes either editor: its running flag falls and the shell asks for the menu in the same
// frame; the other keys leave it open. The shell hands each key press to the state as an event.
TEST_F(EditorStatesTest, EscapeClosesEachEditorAndTheShellAsksForTheMenu) {
  PlotsmithState plotsmith(&m_params);
  MapwrightState mapwright(&m_params);
  ASSERT_EQ(plotsmith.load().eStatus, LoadProgress::Done);
  ASSERT_EQ(mapwright.load().eStatus, LoadProgress::Done);
  std::vector<GameState*> vecStates = {&plotsmith, &mapwright};
  auto press = [this](GameState& state, int iVirtualKey) {
    key(iVirtualKey, false);
    InputEvent event;
    event.eKind = InputEventKind::Key;
    event.key.iVirtualKey = iVirtualKey;
    state.onKeyPressed(event);
  };

  for (GameState* pState : vecStates) {
    press(*pState, 'W');
    pState->update(0.02f);
    EXPECT_EQ(pState->getRequestedState(), GameStateType::Null) << getGameStateName(pState->getStateType());
  }
  key('W', true);
  for (GameState* pState : vecStates) {
    press(*pState, VirtualKey::Escape);
    pState->update(0.02f);
    EXPECT_EQ(pState->getRequestedState(), GameStateType::Menu) << getGameStateName(pState->getStateType());
  }
  EXPECT_FALSE(plotsmith.getPlotsmith()->m_bRunning);
  EXPECT_FALSE(mapwright.getMapwright()->m_bRunning);
  for (GameState* pState : vecStates)
    pState->stop();
  EXPECT_EQ(plotsmith.getPlotsmith(), nullptr);
  EXPECT_EQ(mapwright.getMapwright(), nullptr);
  EXPECT_EQ(plotsmith.getRequestedState(), GameStateType::Null);
  EXPECT_EQ(mapwright.getRequestedState(), GameStateType::Null);
}

// A core whose allocation fails is logged under the shell's name; the shell then runs without one
// and asks for the menu at its first update instead of touching the missing core.
TEST_F(EditorStatesTest, ACoreThatCannotBeMadeIsLoggedAndTheShellReturnsToTheMenu) {
  PlotsmithState plotsmith(&m_params);
  MemoryManager::failSingleAllocationAfter(0);
  EXPECT_EQ(plotsmith.load().eStatus, LoadProgress::Done);
  EXPECT_EQ(plotsmith.getPlotsmith(), nullptr);
  EXPECT_TRUE(m_log.contains("Single memory allocation failed (")) << m_log.all();
  EXPECT_TRUE(m_log.contains("Boltvale/PlotsmithState")) << m_log.all();
  plotsmith.frameUpdate(0.02f);
  plotsmith.update(0.02f);
  EXPECT_EQ(plotsmith.getRequestedState(), GameStateType::Menu);

  MapwrightState mapwright(&m_params);
  MemoryManager::failSingleAllocationAfter(0);
  EXPECT_EQ(mapwright.load().eStatus, LoadProgress::Done);
  EXPECT_EQ(mapwright.getMapwright(), nullptr);
  EXPECT_TRUE(m_log.contains("Boltvale/MapwrightState")) << m_log.all();
  mapwright.frameUpdate(0.02f);
  mapwright.update(0.02f);
  EXPECT_EQ(mapwright.getRequestedState(), GameStateType::Menu);
}

// Changes reach the kinds and the menus once, in the frame after they were made; the reported
// value reaches the listener only when its bit is among the changes.
TEST_F(EditorStatesTest, PlotsmithForwardsEachChangeOnceAndUpdatesEveryKindEachFrame) {
  PlotsmithState state(&m_params);
  ASSERT_EQ(state.load().eStatus, LoadProgress::Done);
  plotsmith::Plotsmith& core = *state.getPlotsmith();
  auto pOwned = std::make_unique<TestEntityKind>(plotsmith::EntityTypeId_Character);
  TestEntityKind& kind = *pOwned;
  ASSERT_TRUE(core.m_pEntities->setKind(std::move(pOwned)));
  EXPECT_EQ(core.m_pEntities->getKind(plotsmith::EntityTypeId_Character), &kind);
  EXPECT_FALSE(core.m_pEntities->setKind(std::make_unique<TestEntityKind>(plotsmith::EntityTypeId_COUNT)));
  plotsmith::PlotsmithInterface& gui = *core.m_pInterface;
  std::vector<std::array<float, 4>> vecHeard;
  gui.m_changeListener = [&vecHeard](float a, float b, float c, float d) {
    vecHeard.push_back({a, b, c, d});
  };
  gui.setReportedValue({1.0f, 2.0f, 3.0f, 4.0f});
  // The interface refreshes once on the first frame after the editor starts.
  state.frameUpdate(0.02f);
  EXPECT_EQ(gui.getMenuUpdateCount(), 1u);
  const int iFirstRefreshes = kind.m_iRefreshes;
  const uint32_t uFirstMenus = gui.getMenuUpdateCount();

  struct Case {
    uint32_t uFlags; // 0: no change this frame
    int iRefreshes;
    uint32_t uMenuUpdates;
    size_t uHeard;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {plotsmith::ChangeFlag::Selection, 1, 1, 0},
      {0, 1, 1, 0},
      {plotsmith::ChangeFlag::Entities | plotsmith::ChangeFlag::ReportedValue, 2, 2, 1},
      {plotsmith::ChangeFlag::ReportedValue, 3, 3, 2},
  };
  for (const Case& c : cases) {
    if (c.uFlags != 0) core.markChanged(c.uFlags);
    state.frameUpdate(0.02f);
    EXPECT_EQ(kind.m_iRefreshes - iFirstRefreshes, c.iRefreshes) << c.uFlags;
    EXPECT_EQ(gui.getMenuUpdateCount() - uFirstMenus, c.uMenuUpdates) << c.uFlags;
    if (c.uFlags != 0) {
      EXPECT_EQ(gui.getLastMenuFlags(), c.uFlags);
    }
    EXPECT_EQ(vecHeard.size(), c.uHeard) << c.uFlags;
    EXPECT_FALSE(core.m_bChanged);
    EXPECT_EQ(core.m_uChangeFlags, 0u);
  }
  EXPECT_EQ(vecHeard.back(), (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
  state.update(0.25f);
  state.update(0.25f);
  EXPECT_EQ(kind.m_fUpdated, 0.5f);
}

// The renderer draws Mapwright's world with the core's own settings, copied every frame; the
// state keeps its own record, so the menu's settings are untouched by it.
TEST_F(EditorStatesTest, MapwrightHandsTheRendererItsWorldsSettingsEveryFrame) {
  MapwrightState state(&m_params);
  ASSERT_EQ(state.load().eStatus, LoadProgress::Done);
  mw::Mapwright& core = *state.getMapwright();
  core.m_frameSettings.m_fFarPlane = 4321.0f;
  core.m_frameSettings.m_environment.m_bCustomFog = true;
  core.m_frameSettings.m_environment.m_arrValues[7] = 0.25f;
  EXPECT_NE(state.getFrameSettings().m_fFarPlane, 4321.0f);
  state.frameUpdate(0.02f);
  EXPECT_EQ(state.getFrameSettings().m_fFarPlane, 4321.0f);
  EXPECT_TRUE(state.getFrameSettings().m_environment.m_bCustomFog);
  EXPECT_EQ(state.getFrameSettings().m_environment.m_arrValues[7], 0.25f);
  core.m_frameSettings.m_fFarPlane = 1234.0f;
  state.frameUpdate(0.02f);
  EXPECT_EQ(state.getFrameSettings().m_fFarPlane, 1234.0f);
  EXPECT_EQ(state.getClearColor().fRed, 30.0f / 255.0f);
  EXPECT_EQ(state.getClearColor().fBlue, 30.0f / 255.0f);
}

// Plotsmith's view takes every input event (a left press is a click in the editor, a released
// Shift sets the interface's flag); Mapwright's lets every event through.
TEST_F(EditorStatesTest, PlotsmithTakesEveryInputEventAndMapwrightNone) {
  PlotsmithState plotsmith(&m_params);
  MapwrightState mapwright(&m_params);
  ASSERT_EQ(plotsmith.load().eStatus, LoadProgress::Done);
  ASSERT_EQ(mapwright.load().eStatus, LoadProgress::Done);
  plotsmith::Plotsmith& core = *plotsmith.getPlotsmith();

  enum class Kind { KeyPressed, KeyReleased, MousePressed, MouseReleased, Wheel, Moved };
  struct Case {
    Kind eKind;
    int32_t iCode; // key or button
    uint32_t uClicks;
    bool bShiftFlag;
  };
  const Case cases[] = {
      {Kind::KeyPressed, 16, 0, false},   {Kind::KeyReleased, 'A', 0, false},
      {Kind::MousePressed, 1, 0, false},  {Kind::MousePressed, 0, 1, false},
      {Kind::MouseReleased, 0, 1, false}, {Kind::Wheel, 0, 1, false},
      {Kind::Moved, 0, 1, false},         {Kind::KeyReleased, 16, 1, true},
      {Kind::KeyReleased, 16, 1, true},
  };
  for (const Case& c : cases) {
    InputEvent event;
    bool bPlotsmith = false, bMapwright = true;
    switch (c.eKind) {
    case Kind::KeyPressed:
    case Kind::KeyReleased:
      event.eKind = InputEventKind::Key;
      event.key.iVirtualKey = c.iCode;
      event.key.iReleased = c.eKind == Kind::KeyReleased;
      bPlotsmith =
          c.eKind == Kind::KeyPressed ? plotsmith.onKeyPressed(event) : plotsmith.onKeyReleased(event);
      bMapwright =
          c.eKind == Kind::KeyPressed ? mapwright.onKeyPressed(event) : mapwright.onKeyReleased(event);
      break;
    case Kind::MousePressed:
    case Kind::MouseReleased:
      event.eKind = InputEventKind::MouseButton;
      event.button.iButton = c.iCode;
      bPlotsmith =
          c.eKind == Kind::MousePressed ? plotsmith.onMousePressed(event) : plotsmith.onMouseReleased(event);
      bMapwright =
          c.eKind == Kind::MousePressed ? mapwright.onMousePressed(event) : mapwright.onMouseReleased(event);
      break;
    case Kind::Wheel:
      event.eKind = InputEventKind::Wheel;
      event.wheel.iDelta = 120;
      bPlotsmith = plotsmith.onMouseWheel(event);
      bMapwright = mapwright.onMouseWheel(event);
      break;
    case Kind::Moved:
      event.eKind = InputEventKind::MouseMove;
      event.move.iDx = 3;
      bPlotsmith = plotsmith.onMouseMoved(event);
      bMapwright = mapwright.onMouseMoved(event);
      break;
    }
    EXPECT_TRUE(bPlotsmith) << int(c.eKind) << " " << c.iCode;
    EXPECT_FALSE(bMapwright) << int(c.eKind) << " " << c.iCode;
    EXPECT_EQ(core.getClickCount(), c.uClicks) << int(c.eKind) << " " << c.iCode;
    EXPECT_EQ(core.m_pInterface->m_bShiftReleased, c.bShiftFlag) << int(c.eKind) << " " << c.iCode;
  }
}

} // namespace

} // namespace editor_states_test
