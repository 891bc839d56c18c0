// Windows that client scripts make from a layout (bv.gui.createGuiFromLayout) and drive through
// their GuiInterface handle: the option table chooses the window's kind and layer; the GUI manager
// gives each window the next script id, builds it at its next update and runs the handle's
// commands then; the callbacks a script sets reach the GUI side at that synchronisation and fire
// into the script's calls; a handle the script destroys (or that closes with destroyOnClose) lets
// the manager release its window once it is not active, after which the handle raises.
#include "Boltvale/bindings/wrap_Gui.h"
#include "Boltvale/hud/GenericLuaGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/hud/QuestGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "gui/GuiInterface.h"
#include "script/LuaManager.h"
#include "scriptapi/ScriptApiValues.h"
#include "support/ScriptManagerFixture.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace script_gui_test {

namespace {

constexpr int32_t kPlayer = 3;

bool registerGuiKinds(LuaVM& vm) { return ScriptApi::registerGuiNamespace(vm); }
bool registerUuids(LuaVM& vm) { return ScriptApi::registerUuidNamespace(vm); }
const LuaRegistrationFn kGuiList[] = {registerGuiKinds, registerUuids, nullptr};

struct FiredCallback {
  std::string sFunction;
  int32_t iScriptRef;
};

class ScriptGuiTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_pExtraRegistrations = kGuiList;
    start(false);
    m_iRef = create(LuaScriptClassId::Player, kPlayer);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    LuaGuiInterface::setCallbackSink(
        [this](const std::string& sFunction, int32_t iRef, const std::vector<uint8_t>&) {
          m_vecFired.push_back({sFunction, iRef});
        });
  }
  void TearDown() override {
    LuaGuiInterface::setCallbackSink(nullptr);
    ScriptManagerTest::TearDown();
  }
  // Runs the code in a client callback of the player's script; the error, empty when it ran.
  std::string run(const std::string& sCode) {
    auto* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(m_iRef));
    EXPECT_NE(pInstance, nullptr);
    m_pManager->beginGenericCallback(pInstance, "test", 1, 0);
    std::string sError;
    if (luaL_dostring(L, sCode.c_str()) != 0) sError = lua_tostring(L, -1);
    lua_settop(L, 0);
    m_pManager->endCallback();
    return sError;
  }
  bool global(const char* szName) {
    lua_getglobal(L, szName);
    const bool b = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return b;
  }
  // The manager's steps of one frame after the scripts ran: the update, then the synchronisation
  // once the frame was drawn.
  void frame() {
    m_guis.update(0.0f);
    m_guis.synchronizeGuis();
  }
  GenericLuaGui* window(int32_t iId) {
    const auto pInterface = m_guis.getGuiByScriptId(iId);
    return pInterface ? dynamic_cast<GenericLuaGui*>(pInterface->getWindow().get()) : nullptr;
  }

  InGameGuiManager m_guis;
  MyPlayer m_player{kPlayer};
  int32_t m_iRef = -1;
  std::vector<FiredCallback> m_vecFired;
};

// The option table: no table is an exclusive pop-up on "LuaPopupOverlapped" that takes the cursor
// and input, keeps the hotbar and has no background; each key sets its own field; keys it does
// not know are ignored; a value of the wrong type and a refused path raise.
TEST_F(ScriptGuiTest, TheOptionTableChoosesTheWindowsKindAndLayer) {
  struct Row {
    const char* szName;
    const char* szOptions; // Lua after the layout path
    const char* szError;
    bool bHud, bOverlappedLayer, bCursor, bInteractive, bHidesHotbar;
    float fAlpha;
    const char* szLayer;
  };
  const Row rows[] = {
      {"no table", "", "", false, true, true, true, false, 0.0f, "LuaPopupOverlapped"},
      {"destroyOnClose alone", ", true", "", false, true, true, true, false, 0.0f, "LuaPopupOverlapped"},
      {"an empty table", ", false, {}", "", false, true, true, true, false, 0.0f, "LuaPopupOverlapped"},
      {"a shared HUD piece", ", false, { isHud = true, isOverlapped = false }", "", true, false, true, true,
       false, 0.0f, "LuaHudShared"},
      {"an overlapped HUD piece", ", false, { isHud = true }", "", true, true, true, true, false, 0.0f,
       "LuaHudOverlapped"},
      {"a shared pop-up", ", false, { isOverlapped = false }", "", false, false, true, true, false, 0.0f,
       "LuaPopupShared"},
      {"every flag turned", ", false, { needsCursor = false, isInteractive = false, hidesHotbar = true }", "",
       false, true, false, false, true, 0.0f, "LuaPopupOverlapped"},
      {"a background", ", false, { backgroundAlpha = 0.5 }", "", false, true, true, true, false, 0.5f,
       "LuaPopupOverlapped"},
      {"unknown keys", ", false, { isHudd = true, size = 3 }", "", false, true, true, true, false, 0.0f,
       "LuaPopupOverlapped"},
      {"a number for a flag", ", false, { isHud = 1 }", "boolean expected, got number", false, true, true,
       true, false, 0.0f, ""},
      {"a key that is no string", ", false, { [1] = true }", "string expected, got number", false, true, true,
       true, false, 0.0f, ""},
      {"an infinite alpha", ", false, { backgroundAlpha = math.huge }", "finite", false, true, true, true,
       false, 0.0f, ""},
  };
  int32_t iNextId = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const std::string sError =
        run(std::string("g = bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout'") +
            row.szOptions + ")");
    if (*row.szError != 0) {
      EXPECT_NE(sError.find(row.szError), std::string::npos) << sError;
      EXPECT_EQ(window(iNextId), nullptr) << "no window for a refused call";
      continue;
    }
    ASSERT_EQ(sError, "");
    // Each window takes the next script id.
    GenericLuaGui* pWindow = window(iNextId++);
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->getLayoutPath(), "$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout");
    EXPECT_EQ(pWindow->isOverlapped(), row.bHud);
    EXPECT_STREQ(GenericLuaGui::layerFor(pWindow->getSettings().bIsHud, pWindow->getSettings().bIsOverlapped),
                 row.szLayer);
    EXPECT_EQ(pWindow->onMouseMove(InputEvent{}), row.bCursor);
    EXPECT_EQ(pWindow->closesWhenDowned(), row.bInteractive);
    EXPECT_EQ(pWindow->hidesHudHotbar(), row.bHidesHotbar);
    EXPECT_FLOAT_EQ(pWindow->getSettings().fBackgroundAlpha, row.fAlpha);
  }
  EXPECT_NE(run("bv.gui.createGuiFromLayout('/etc/passwd')").find("is not located in a valid directory"),
            std::string::npos);
  EXPECT_NE(run("bv.gui.createGuiFromLayout()").find("arguments"), std::string::npos);
}

// A handle drives its window through the manager: the manager's update builds the window and the
// synchronisation after the frame was drawn runs the commands; isActive reads the state of the last
// synchronisation; a callback set in a frame fires after that frame's synchronisation; destroy lets
// the manager release the window once it is not active, and the handle then raises.
TEST_F(ScriptGuiTest, AHandleOpensItsWindowAndFiresItsCallbacksUntilDestroyed) {
  ASSERT_EQ(
      run("g = bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout', false, { isHud "
          "= true })\n"
          "h = bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout')\n"
          "g:open() g:setButtonCallback('Ok', 'onOk') g:setOnCloseCallback('onClosed')\n"
          "same, other = g == g, g == h"),
      "");
  EXPECT_TRUE(global("same"));
  EXPECT_FALSE(global("other"));
  GenericLuaGui* pWindow = window(0);
  ASSERT_NE(pWindow, nullptr);
  EXPECT_FALSE(pWindow->isActive()) << "nothing runs before the manager's update";
  ASSERT_EQ(run("active = g:isActive()"), "");
  EXPECT_FALSE(global("active"));

  m_guis.update(0.0f);
  EXPECT_FALSE(pWindow->isActive()) << "built, its commands wait for the synchronisation";
  m_guis.synchronizeGuis();
  EXPECT_TRUE(pWindow->isActive());
  ASSERT_EQ(m_guis.getOverlappedGuis().size(), 1u) << "a HUD piece opens among the overlapped windows";
  ASSERT_EQ(run("active = g:isActive()"), "");
  EXPECT_TRUE(global("active"));

  // The window's button reaches the script's method; a widget without a callback reaches nothing.
  pWindow->getGuiInterface()->fireButtonCallback("Ok");
  pWindow->getGuiInterface()->fireButtonCallback("Other");
  ASSERT_EQ(m_vecFired.size(), 1u);
  EXPECT_EQ(m_vecFired[0].sFunction, "onOk");
  EXPECT_EQ(m_vecFired[0].iScriptRef, m_iRef);

  // Closing fires the close callback; destroy releases the window at the next update.
  ASSERT_EQ(run("g:close()"), "");
  frame();
  EXPECT_FALSE(pWindow->isActive());
  EXPECT_TRUE(m_guis.getOverlappedGuis().empty());
  ASSERT_EQ(m_vecFired.size(), 2u);
  EXPECT_EQ(m_vecFired[1].sFunction, "onClosed");
  ASSERT_EQ(run("g:destroy() g:open()"), "");
  EXPECT_EQ(m_guis.getScriptGuiCount(), 2u) << "released only at the next update";
  frame();
  EXPECT_EQ(m_guis.getScriptGuiCount(), 2u) << "the release is recorded by a synchronisation";
  frame();
  EXPECT_EQ(m_guis.getScriptGuiCount(), 1u);
  EXPECT_EQ(window(0), nullptr);
  EXPECT_NE(run("g:open()").find("GuiInterface does not exist"), std::string::npos);
  EXPECT_NE(window(1), nullptr) << "the other window stays";
}

// A window made with destroyOnClose is released after it closed; collecting its handle does what
// destroy does.
TEST_F(ScriptGuiTest, CloseWithDestroyOnCloseOrCollectionReleasesTheWindow) {
  ASSERT_EQ(
      run("a = bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout', true, { isHud = "
          "true })\n"
          "a:open()\n"
          "bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout')"),
      "");
  frame();
  ASSERT_NE(window(0), nullptr);
  EXPECT_TRUE(window(0)->isActive());
  ASSERT_EQ(run("a:close()"), "");
  lua_gc(L, LUA_GCCOLLECT, 0); // the second window's handle was never kept
  for (int i = 0; i < 3; ++i)
    frame();
  EXPECT_EQ(m_guis.getScriptGuiCount(), 0u);
}

// One close of a window fires its close callback once, however the window is then let go; a
// handle has no fields but its methods, read or written.
TEST_F(ScriptGuiTest, OneCloseFiresTheCloseCallbackOnceAndAHandleHasNoOtherFields) {
  struct Case {
    const char* szName;
    const char* szMake;
    const char* szClose;
  };
  const Case kCases[] = {
      {"destroyOnClose HUD", "true, { isHud = true }", "g:close()"},
      {"closed twice", "false, { isHud = true }", "g:close() g:close()"},
      {"closed then destroyed", "false", "g:close() g:destroy()"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.szName);
    m_vecFired.clear();
    ASSERT_EQ(
        run(std::string("g = bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout', ") +
            c.szMake + ") g:setOnCloseCallback('onClosed') g:open()"),
        "");
    frame();
    ASSERT_EQ(run(c.szClose), "");
    for (int i = 0; i < 4; ++i)
      frame();
    EXPECT_EQ(m_vecFired.size(), 1u);
    ASSERT_EQ(run("g = nil"), "");
    lua_gc(L, LUA_GCCOLLECT, 0);
    for (int i = 0; i < 3; ++i)
      frame();
    EXPECT_EQ(m_vecFired.size(), 1u) << "releasing the window is no second close";
  }
  ASSERT_EQ(run("h = bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout')"), "");
  EXPECT_NE(run("local x = h.missing").find("Unknown member 'missing' in userdata"), std::string::npos);
  EXPECT_NE(run("h.open = 1").find("Unknown member 'open' in userdata"), std::string::npos);
  EXPECT_EQ(run("assert(type(h.open) == 'function')"), "");
}

// The quest tracker's handle: trackQuest reaches the tracker in the next frame with the script's
// task table read into rows, untrackQuest takes the quest down; on a window of another kind both
// log their error and change nothing.
TEST_F(ScriptGuiTest, TrackQuestReachesTheQuestTrackerAndNoOtherWindow) {
  ASSERT_EQ(run("q = bv.gui.createQuestTrackerGui()\n"
                "q:trackQuest('wood', 'Wood', true, { { text = 'Chop' }, { text = 'Carry', count = 1, target "
                "= 3 } })\n"
                "q:trackQuest('stone', 'Stone', false, {})\n"
                "w = bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout')\n"
                "w:trackQuest('wood', 'Wood', true, {}) w:untrackQuest('wood')"),
            "");
  frame();
  auto* pTracker = dynamic_cast<QuestGui*>(m_guis.getGuiByScriptId(0)->getWindow().get());
  ASSERT_NE(pTracker, nullptr);
  EXPECT_EQ(pTracker->getTrackedQuest(0), "wood");
  EXPECT_EQ(pTracker->getTaskCount(0), 2u);
  EXPECT_EQ(pTracker->getTrackedQuest(1), "stone");
  // Both lines end alike: two of them, one of them the untrack line.
  EXPECT_EQ(m_log.count("trackQuest called on non QuestGui"), 2u) << m_log.all();
  EXPECT_EQ(m_log.count("untrackQuest called on non QuestGui"), 1u) << m_log.all();
  ASSERT_EQ(run("q:untrackQuest('wood')"), "");
  frame();
  EXPECT_EQ(pTracker->getTrackedQuest(0), "");
  EXPECT_EQ(pTracker->getTrackedQuest(1), "stone");
  EXPECT_NE(run("q:trackQuest('x', 'X', true, 5)"), "") << "the tasks must be a table";
}

// A window that counts what is done to it.
class CountingGui : public GuiBase {
public:
  explicit CountingGui(bool bOverlapped) : m_bOverlapped(bOverlapped) {}
  bool open() override { return m_bOpen = true; }
  bool close() override {
    m_bOpen = false;
    ++m_iCloses;
    if (m_bShutDown) ++m_iClosesAfterShutdown;
    return true;
  }
  bool isActive() const override { return m_bOpen; }
  bool isOverlapped() const override { return m_bOverlapped; }
  void initialize() override { m_bShutDown = false; }
  void shutdown() override { m_bShutDown = true; }
  int m_iCloses = 0, m_iClosesAfterShutdown = 0;

private:
  bool m_bOverlapped, m_bOpen = false, m_bShutDown = false;
};

// The manager's shutdown (the game's cleanup) closes the script windows it has open, the HUD
// pieces and the exclusive pop-up alike, once each and before they are taken down, and keeps none
// of them in its open lists.
TEST_F(ScriptGuiTest, ShutdownClosesTheOpenScriptWindowsOnceAndKeepsNoneOfThem) {
  const auto pHud = std::make_shared<CountingGui>(true), pPopUp = std::make_shared<CountingGui>(false);
  const auto pHudHandle = m_guis.createScriptGui(pHud, false);
  const auto pPopUpHandle = m_guis.createScriptGui(pPopUp, false);
  m_guis.update(0.0f);
  ASSERT_TRUE(m_guis.openGui(pHud.get()));
  ASSERT_TRUE(m_guis.openGui(pPopUp.get()));
  ASSERT_EQ(m_guis.getOverlappedGuis().size(), 1u);
  m_guis.shutdown();
  EXPECT_TRUE(m_guis.getOverlappedGuis().empty());
  EXPECT_EQ(m_guis.getExclusiveGui(), nullptr);
  EXPECT_EQ(m_guis.getScriptGuiCount(), 0u);
  for (const CountingGui* pWindow : {pHud.get(), pPopUp.get()}) {
    EXPECT_FALSE(pWindow->isActive());
    EXPECT_EQ(pWindow->m_iClosesAfterShutdown, 0) << "a window taken down is not reached again";
  }
  EXPECT_EQ(pHud->m_iCloses, 1);
}

} // namespace

// The list, preview, effect and image methods: rows append to the record, the chosen row and the
// preview and image replace theirs, effects are never recorded, and clearList drops the list's rows
// and its chosen row; a list selection callback waits in the pending set; bad arguments raise
// before anything is queued.
TEST_F(ScriptGuiTest, ListPreviewEffectAndImageMethodsKeepTheRecordByTheirRules) {
  ASSERT_EQ(run("g = bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout')\n"
                "g:addListItem('L', 'a', { x = 1 }) g:addListItem('L', 'b', nil)\n"
                "g:setSelectedListItem('L', 'b') g:setSelectedListItem('L', 'a')\n"
                "g:addListItem('M', 'c', 3)\n"
                "g:setMeshPreview('P', bv.uuid.new('9c420c36-4831-5df0-9c54-7c1f02822028'))\n"
                "g:playEffect('W', 'Gui - RecipeReady') g:stopEffect('W', 'Gui - RecipeReady', true)\n"
                "g:setImage('I', '$GAME_DATA/Gui/Textures/white.png')\n"
                "g:setListSelectionCallback('L', 'onPick')"),
            "");
  const std::shared_ptr<LuaGuiInterface> pInterface = m_guis.getGuiByScriptId(0);
  ASSERT_NE(pInterface, nullptr);
  auto keys = [&] {
    std::vector<std::string> vec;
    for (const GuiInterface::RecordedCommand& entry : pInterface->getRecord())
      vec.push_back(entry.sKey);
    return vec;
  };
  EXPECT_EQ(keys(),
            (std::vector<std::string>{"L@GuiInterface::addListItem%", "L@GuiInterface::addListItem%",
                                      "L@GuiInterface::setSelectedListItem%", "M@GuiInterface::addListItem%",
                                      "P@GuiInterface::setMeshPreview%", "I@GuiInterface::setImage%"}));
  EXPECT_EQ(pInterface->getQueuedCount(), 9u);
  ASSERT_EQ(pInterface->pending().mapListSelection.count("L"), 1u);
  EXPECT_EQ(pInterface->pending().mapListSelection.at("L").sFunction, "onPick");
  ASSERT_EQ(run("g:clearList('L')"), "");
  EXPECT_EQ(keys(),
            (std::vector<std::string>{"M@GuiInterface::addListItem%", "P@GuiInterface::setMeshPreview%",
                                      "I@GuiInterface::setImage%"}));

  struct Row {
    const char* szCall;
    const char* szError;
  } const rows[] = {
      {"g:setImage('I', '/etc/passwd')", "/etc/passwd is not located in a valid directory"},
      {"g:setImage('I', '$GAME_DATA/../../secret.png')", "is not located in a valid directory"},
      {"g:playEffect('W')", "Expected at least 3 arguments"},
      {"g:stopEffect('W', 'x', false, 1)", "Expected at most 4 arguments"},
      {"g:addListItem('L', 'a')", "Expected 4 arguments"},
      {"g:setMeshPreview('P', 'not a uuid')", "Uuid expected"},
      {"g:setSelectedListItem('L', 5)", "string expected, got number"},
  };
  const size_t uQueued = pInterface->getQueuedCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szCall);
    EXPECT_NE(run(row.szCall).find(row.szError), std::string::npos) << run(row.szCall);
  }
  EXPECT_EQ(pInterface->getQueuedCount(), uQueued) << "a refused call queues nothing";
}

// The item icon, grid and in-world placement methods keep the record by their rules (a grid's
// items appended, its size and the placement values replaced, all of the grid dropped by a clear);
// a host that is neither a shape nor a character is passed over without a word; a bad argument
// queues nothing.
TEST_F(ScriptGuiTest, IconGridAndPlacementMethodsKeepTheRecordByTheirRules) {
  ASSERT_EQ(run("g = bv.gui.createGuiFromLayout('$GAME_DATA/Gui/Layouts/Hud/Hud_MainHud.layout')\n"
                "g:setItemIcon('Icon', 'ItemIconsSetResource', 'ItemIconsSet', 'Item')\n"
                "g:addGridItem('G', { a = 1 }) g:addGridItem('G', { a = 2 })\n"
                "g:setGridSize('G', 4) g:setGridSize('G', 6)\n"
                "g:setMaxRenderDistance(40) g:setFadeRange(5) g:setFadeRange(6)\n"
                "g:setRequireLineOfSight(true)\n"
                "g:setHost(5) g:setHost({}, 'head')"),
            "");
  const std::shared_ptr<LuaGuiInterface> pInterface = m_guis.getGuiByScriptId(0);
  ASSERT_NE(pInterface, nullptr);
  auto keys = [&] {
    std::vector<std::string> vec;
    for (const GuiInterface::RecordedCommand& entry : pInterface->getRecord())
      vec.push_back(entry.sKey);
    return vec;
  };
  EXPECT_EQ(keys(),
            (std::vector<std::string>{"Icon@GuiInterface::setItemIcon%", "G@GuiInterface::addGridItem%",
                                      "G@GuiInterface::addGridItem%", "G@GuiInterface::setGridSize%",
                                      "@GuiInterface::setMaxRenderDistance%", "@GuiInterface::setFadeRange%",
                                      "@GuiInterface::setRequireLineOfSight%"}));
  EXPECT_EQ(pInterface->getQueuedCount(), 9u) << "the two hosts of no kind queue nothing";
  ASSERT_EQ(run("g:clearGrid('G')"), "");
  EXPECT_EQ(keys(), (std::vector<std::string>{
                        "Icon@GuiInterface::setItemIcon%", "@GuiInterface::setMaxRenderDistance%",
                        "@GuiInterface::setFadeRange%", "@GuiInterface::setRequireLineOfSight%"}));

  struct Row {
    const char* szCall;
    const char* szError;
  } const rows[] = {
      {"g:setItemIcon('Icon', 'a', 'b')", "Expected 5 arguments"},
      {"g:setGridSize('G')", "Expected 3 arguments"},
      {"g:setGridSize('G', 'many')", "integer expected"},
      {"g:setGridSize('G', 1e300)", "integer of the 32-bit range expected"},
      {"g:setSliderData('S', 10, -2^40)", "integer of the 32-bit range expected"},
      {"g:setSliderPosition('S', 0/0)", "integer of the 32-bit range expected"},
      {"g:setMaxRenderDistance(0 / 0)", "finite number expected"},
      {"g:setFadeRange('far')", "number expected"},
      {"g:setHost()", "Expected at least 2 arguments"},
      {"g:setWorldPosition(1)", "Vec3 expected"},
      {"g:setRequireLineOfSight(1)", "boolean expected"},
  };
  const size_t uQueued = pInterface->getQueuedCount();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szCall);
    const std::string sError = run(row.szCall);
    EXPECT_NE(sError.find(row.szError), std::string::npos) << sError;
  }
  EXPECT_EQ(pInterface->getQueuedCount(), uQueued) << "a refused call queues nothing";
}

} // namespace script_gui_test
