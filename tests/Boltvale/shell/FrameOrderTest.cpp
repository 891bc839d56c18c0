// The order of one frame's steps, seen from the services a frame drives: frame memory is returned
// before anything of the frame runs, the frame's tasks are finished before the state's
// post-render step, and the per-frame work that follows it (rested data edits, editor windows,
// key focus, display changes) sees what post-render left.
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/options/DisplayOptions.h"
#include "Boltvale/shell/Rigwork.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "MyGuiCommon/EditorWindow.h"
#include "core/FrameGlobals.h"
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"
#include "core/io/DirectoryManager.h"
#include "core/memory/FrameAllocator.h"
#include "core/task/Task.h"
#include "core/task/TaskManager.h"
#include "gui/GuiSystemManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace frame_order_test {

namespace {

std::vector<std::string> g_vecSteps;
int32_t g_iNowMs = 100000;
int32_t fakeClock() { return g_iNowMs; }

class RecordingWindow : public GameWindow {
public:
  bool pumpMessages() override {
    FrameAllocator* pAllocator = FrameAllocator::getThreadAllocator();
    vecUsedAtPump.push_back(pAllocator != nullptr ? pAllocator->getUsed() : ~0ull);
    g_vecSteps.push_back("pump");
    return true;
  }
  bool hasKeyboardFocus() const override { return true; }
  void confineCursor(bool bConfine) override { vecConfined.push_back(bConfine); }
  void setCursorVisible(bool) override {}
  void showMessageBox(const std::string&, const std::string&) override {}
  void restoreDesktopDisplayMode() override {}
  void postQuit() override {}
  std::vector<uint64_t> vecUsedAtPump;
  std::vector<bool> vecConfined;
};

class RecordingDevice : public GameRenderDevice {
public:
  int create(uint32_t, uint32_t) override { return 0; }
  void clearBackBuffer(float, float, float, float) override {}
  void bindBackBuffer() override {}
  int present() override {
    g_vecSteps.push_back("present");
    return 1;
  }
  void resize(uint32_t, uint32_t) override {}
  uint32_t getBackBufferWidth() const override { return 1280; }
  uint32_t getBackBufferHeight() const override { return 720; }
  void setViewport(float, float, float, float) override {}
};

// A game task that takes a while, as a frame's logic does.
class SlowTask : public Task {
public:
  void run(float) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    bDone = true;
  }
  std::atomic<bool> bDone{false};
};

class RecordingEditorWindow : public EditorWindow {
public:
  explicit RecordingEditorWindow(std::string sName) : m_sName(std::move(sName)) {}
  void update() override { g_vecSteps.push_back(m_sName); }

private:
  std::string m_sName;
};

class OrderState : public GameState {
public:
  OrderState(GameStartupParams* pParams, GameStateType eType) : GameState(pParams), m_eType(eType) {}
  void update(float) override { g_vecSteps.push_back("update"); }
  void frameUpdate(float) override {
    // Scratch memory of this frame.
    FrameAllocator* pAllocator = FrameAllocator::getThreadAllocator();
    if (pAllocator != nullptr) pAllocator->allocate(256);
    g_vecSteps.push_back("frameUpdate");
  }
  void startGameTask() override {
    m_task.bDone = false;
    g_rigworkTaskManager->runInCollection(&m_task);
  }
  void postRender(float) override {
    g_vecSteps.push_back(m_task.bDone ? "postRender after the task" : "postRender before the task");
    // What a window opened in post-render leaves for the rest of the frame.
    if (pResource) {
      pResource->markChanged();
      g_iNowMs += DynamicDataResource::kUndoRestMs + 1;
    }
    g_rigworkGuiSystemManager->m_pPendingKeyFocus = reinterpret_cast<MyGUI::Widget*>(this);
    if (pDisplayOptions) pDisplayOptions->m_bFullscreenApplyPending = true;
  }
  LoadProgress load() override { return LoadProgress::done(); }
  GameStateType getStateType() override { return m_eType; }
  GameStateType getRequestedState() override { return GameStateType::Null; }

  std::shared_ptr<DynamicDataResource> pResource;
  DisplayOptions* pDisplayOptions = nullptr;

private:
  GameStateType m_eType;
  SlowTask m_task;
};

class FrameOrder : public testing::Test {
protected:
  void SetUp() override {
    g_vecSteps.clear();
    m_pfnOldClock = DynamicDataResource::setClock(&fakeClock);
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_data.str()));
    write("part.json", R"({"template_meta": {"name": "Part", "pattern": "*.part"},
                           "mass": 1.0, "mass_meta": {"type": "float"}})");
    write("template_list.json", R"({"template_list": ["$TEST_DATA/part.json"]})");
    write("wing.part", R"({"mass": 2.0})");
    m_pDynamicData = std::make_unique<DynamicDataManager>("$TEST_DATA/template_list.json");
    m_pState->pResource = m_pDynamicData->loadResource("$TEST_DATA/wing.part", nullptr);
    ASSERT_NE(m_pState->pResource, nullptr);

    ASSERT_EQ(m_pTasks->start(), 0);
    m_pDisplayOptions->init(&m_window);
    m_pState->pDisplayOptions = m_pDisplayOptions.get();
    m_game.attachForFrames(&m_window, &m_device, &m_screen);
    m_game.attachFrameServices(m_pTasks, m_pDisplayOptions, m_pDynamicData.get());
    m_game.setGameState(GameStateType::Game, m_pState);
    m_game.setRunning(true);
    m_game.changeState(GameStateType::Game);
  }
  void TearDown() override {
    m_game.changeState(GameStateType::Null);
    m_game.attachFrameServices(nullptr, nullptr, nullptr);
    m_pState->pResource.reset();
    m_pDynamicData.reset();
    m_pTasks->stop();
    DynamicDataResource::setClock(m_pfnOldClock);
  }
  void write(const std::string& sName, const std::string& sText) { std::ofstream(m_data / sName) << sText; }

  TempDir m_data;
  DirectoryManager m_directories;
  CommonGuiAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  RecordingWindow m_window;
  RecordingDevice m_device;
  LoadingScreen m_screen;
  RenderStateManager m_renderState;
  std::shared_ptr<TaskManager> m_pTasks = std::make_shared<TaskManager>();
  std::shared_ptr<DisplayOptions> m_pDisplayOptions = std::make_shared<DisplayOptions>();
  std::unique_ptr<DynamicDataManager> m_pDynamicData;
  Rigwork m_game;
  std::shared_ptr<OrderState> m_pState =
      std::make_shared<OrderState>(&m_game.getStartupParams(), GameStateType::Game);
  DynamicDataResource::ClockFn m_pfnOldClock = nullptr;
};

TEST_F(FrameOrder, StepsRunInTheirOrderAndSeeWhatTheEarlierOnesLeft) {
  // Opened first and second: updated the other way round.
  RecordingEditorWindow first("editor 1");
  RecordingEditorWindow second("editor 2");
  ASSERT_TRUE(m_game.runFrame(0.01));
  ASSERT_TRUE(m_game.runFrame(0.01));

  const std::vector<std::string> vecFrame = {
      "pump", "update", "frameUpdate", "present", "postRender after the task", "editor 2", "editor 1"};
  std::vector<std::string> vecTwoFrames = vecFrame;
  vecTwoFrames.insert(vecTwoFrames.end(), vecFrame.begin(), vecFrame.end());
  EXPECT_EQ(g_vecSteps, vecTwoFrames);

  // The first frame's scratch memory was returned before the second frame pumped.
  ASSERT_EQ(m_window.vecUsedAtPump.size(), 2u);
  EXPECT_EQ(m_window.vecUsedAtPump[1], 0u);
  // The edit marked in post-render had rested: its snapshot was recorded in the same frame.
  EXPECT_FALSE(m_pState->pResource->isUndoPending());
  // The key focus asked for in post-render was applied, and so was the display change.
  EXPECT_EQ(m_gui.m_pPendingKeyFocus, nullptr);
  EXPECT_FALSE(m_pDisplayOptions->m_bFullscreenApplyPending);
}

// The frame time keeps its double precision; the states and tasks get it as a float.
TEST_F(FrameOrder, FrameTimeIsKeptInDoublePrecision) {
  static_assert(std::is_same_v<decltype(g_rigworkFrameTime), double>);
  m_game.runFrame(0.004);
  EXPECT_EQ(g_rigworkFrameTime, 0.004);
  m_game.runFrame(2.0);
  EXPECT_EQ(g_rigworkFrameTime, 0.075);
}

// In play the cursor stays in the window unless an exclusive window takes the mouse.
TEST_F(FrameOrder, ExclusiveWindowThatTakesTheMouseReleasesTheCursor) {
  class ExclusiveWindow : public GuiBase {
  public:
    bool onMouseMove(const InputEvent&) override { return bTakesMouse; }
    bool bTakesMouse = true;
  };
  InGameGuiManager inGameGui;
  ExclusiveWindow exclusive;
  inGameGui.setExclusiveGui(&exclusive);
  m_game.runFrame(0.01); // not open
  exclusive.open();
  m_game.runFrame(0.01); // open and taking the mouse
  exclusive.bTakesMouse = false;
  m_game.runFrame(0.01); // open, the mouse free for the game
  EXPECT_EQ(m_window.vecConfined, (std::vector<bool>{true, false, true}));
}

// After a present the impostor manager takes its step, numbered by the frame just presented.
TEST_F(FrameOrder, TheImpostorStepRunsAfterThePresent) {
  m_game.runFrame(0.01);
  m_game.runFrame(0.01);
  const uint64_t uPresents =
      uint64_t(std::count(g_vecSteps.begin(), g_vecSteps.end(), std::string("present")));
  ASSERT_GT(uPresents, 0u);
  EXPECT_EQ(m_renderState.getImpostorManager().getLastProcessedFrame(), uPresents);
}

} // namespace

} // namespace frame_order_test
