/*
 * Drives the game's frame loop one runFrame() at a time against a fake window, a fake device and a
 * counting state, with no real display. The fakes count calls and return results the test sets, so
 * a test can tell how far a frame got: messages, update, drawing, present. The fixture attaches
 * them first, then registers a load state and a menu state and marks the game as running. The last
 * test needs no frames: it passes Steam join requests straight to a game and reads the start-up
 * parameters.
 */
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/shell/LoadState.h"
#include "Boltvale/shell/Rigwork.h"
#include "Boltvale/shell/SteamJoin.h"
#include "core/FrameGlobals.h"
#include "core/RigworkException.h"
#include "renderer/RenderStateManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace frame_loop_test {

namespace {

// Stands in for the system's message queue: after postQuit() the next pumpMessages() returns
// false, which is how the loop learns that it must end.
class FakeWindow : public GameWindow {
public:
  bool pumpMessages() override {
    ++iPumps;
    return !bQuit;
  }
  bool hasKeyboardFocus() const override { return true; }
  void confineCursor(bool) override {}
  void setCursorVisible(bool) override {}
  void showMessageBox(const std::string&, const std::string&) override {}
  void restoreDesktopDisplayMode() override {}
  void postQuit() override { bQuit = true; }
  bool bQuit = false;
  int iPumps = 0;
};

class FakeDevice : public GameRenderDevice {
public:
  int create(uint32_t, uint32_t) override { return 0; }
  void clearBackBuffer(float fRed, float, float, float) override {
    ++iClears;
    fLastRed = fRed;
  }
  void bindBackBuffer() override {}
  int present() override {
    ++iPresents;
    // A test sets this to make presenting fail; 1 counts as success and -7 makes runFrame() throw.
    return iPresentResult;
  }
  void resize(uint32_t, uint32_t) override {}
  uint32_t getBackBufferWidth() const override { return 1280; }
  uint32_t getBackBufferHeight() const override { return 720; }
  void setViewport(float, float, float, float) override {}
  int iClears = 0;
  int iPresents = 0;
  int iPresentResult = 1;
  // Lies outside the colour range, so a test can tell "never cleared" from a real clear colour.
  float fLastRed = -1.0f;
};

// A state that does nothing but count its calls. Its load() is done at the first call, so a load
// through LoadState takes a fixed, small number of frames.
class CountingState : public GameState {
public:
  CountingState(GameStartupParams* pParams, GameStateType eType) : GameState(pParams), m_eType(eType) {}
  void frameUpdate(float) override { ++iFrameUpdates; }
  void update(float) override { ++iUpdates; }
  LoadProgress load() override { return LoadProgress::done(); }
  void onLoadingScreenHidden() override { ++iHidden; }
  GameStateType getStateType() override { return m_eType; }
  GameStateType getRequestedState() override { return m_requestedState; }
  int iUpdates = 0, iFrameUpdates = 0, iHidden = 0;

private:
  GameStateType m_eType;
};

class FrameLoop : public testing::Test {
protected:
  void SetUp() override {
    m_game.attachForFrames(&m_window, &m_device, &m_screen);
    m_pLoad = std::make_shared<LoadState>(&m_game.getStartupParams(), &m_screen);
    m_game.setGameState(GameStateType::Load, m_pLoad);
    m_pMenu = std::make_shared<CountingState>(&m_game.getStartupParams(), GameStateType::Menu);
    m_game.setGameState(GameStateType::Menu, m_pMenu);
    // runFrame() is called directly here, so the flag is set by hand; the quit test expects it to
    // be cleared again.
    m_game.setRunning(true);
  }

  // The game and the load state get plain pointers to these three, so they are declared before
  // m_game and the state pointers and outlive them.
  FakeWindow m_window;
  FakeDevice m_device;
  LoadingScreen m_screen;
  RenderStateManager m_renderState;
  Rigwork m_game;
  std::shared_ptr<LoadState> m_pLoad;
  std::shared_ptr<CountingState> m_pMenu;
};

TEST_F(FrameLoop, QuitMessageEndsTheFrameBeforeInputUpdateAndRendering) {
  m_game.changeState(GameStateType::Menu);
  ASSERT_TRUE(m_game.runFrame(0.01));
  // Taken after one full frame, so the quit frame can be shown to leave the counter, the updates
  // and the presents where they were.
  const uint32_t uFrames = g_rigworkFrameCounter;
  EXPECT_EQ(m_pMenu->iUpdates, 1);
  EXPECT_EQ(m_device.iPresents, 1);
  m_window.postQuit();
  EXPECT_FALSE(m_game.runFrame(0.01));
  EXPECT_FALSE(m_game.isRunning());
  EXPECT_EQ(m_pMenu->iUpdates, 1);
  EXPECT_EQ(m_pMenu->iFrameUpdates, 1);
  EXPECT_EQ(m_device.iPresents, 1);
  EXPECT_EQ(g_rigworkFrameCounter, uFrames);
}

TEST_F(FrameLoop, FrameTimeIsClampedAfterAStall) {
  m_game.changeState(GameStateType::Menu);
  // A stall of two seconds counts as 0.075 s, while the 0.004 s below passes unchanged: only long
  // frames are cut.
  m_game.runFrame(2.0);
  EXPECT_FLOAT_EQ(g_rigworkFrameTime, 0.075f);
  m_game.runFrame(0.004);
  EXPECT_FLOAT_EQ(g_rigworkFrameTime, 0.004f);
}

TEST_F(FrameLoop, FailedPresentRaisesWithItsCode) {
  m_game.changeState(GameStateType::Menu);
  m_device.iPresentResult = -7;
  try {
    m_game.runFrame(0.01);
    // Reached only if runFrame() returns normally; it records the failure and leaves the test.
    FAIL() << "no exception";
  } catch (const RigworkException& e) {
    EXPECT_STREQ(e.what(), "Render failed to present code: -7");
  }
}

TEST_F(FrameLoop, LoadStateDrawsOnlyItsClearColour) {
  // The request comes before the change of state, so the load state has its target when its first
  // frame runs.
  m_pLoad->requestLoad(m_pMenu, nullptr, 4, false);
  m_game.changeState(GameStateType::Load);
  const uint64_t uRendered = m_renderState.getRenderedFrames();
  m_game.runFrame(0.01);
  EXPECT_EQ(m_renderState.getRenderedFrames(), uRendered);
  EXPECT_FLOAT_EQ(m_device.fLastRed, 1.0f);
  m_game.runFrame(0.01); // loaded
  m_game.runFrame(0.01); // the menu is current and drawn
  EXPECT_EQ(m_game.getCurrentStateType(), GameStateType::Menu);
  // One more over all three frames: neither loading frame drew a state, only the menu's did. The
  // clear's red part tells them apart too, 1.0 while loading and 0.25 in the menu.
  EXPECT_EQ(m_renderState.getRenderedFrames(), uRendered + 1);
  EXPECT_FLOAT_EQ(m_device.fLastRed, 0.25f);
}

TEST_F(FrameLoop, LoadingScreenGoesOnTheSecondAllowingFrame) {
  m_game.changeState(GameStateType::Menu);
  m_screen.show(LoadingScreen::Kind_Start, false);
  // The first frame that would allow hiding still keeps the screen up; the second hides it and
  // tells the state in that same frame, once.
  m_game.runFrame(0.01);
  EXPECT_TRUE(m_screen.isVisible());
  EXPECT_EQ(m_pMenu->iHidden, 0);
  m_game.runFrame(0.01);
  EXPECT_FALSE(m_screen.isVisible());
  EXPECT_EQ(m_pMenu->iHidden, 1);
}

TEST(SteamJoinRequest, StartsAJoinOnlyFromTheMenuWithTheRightFriend) {
  Rigwork game;
  auto pMenu = std::make_shared<MenuState>(&game.getStartupParams());
  auto pOther = std::make_shared<CountingState>(&game.getStartupParams(), GameStateType::Plotsmith);
  game.setGameState(GameStateType::Menu, pMenu);
  game.setGameState(GameStateType::Plotsmith, pOther);
  // The lookup is shared by the whole process. It answers only for friend 22 and the key
  // "passphrase", so "secret" below proves that both were asked for correctly.
  setRichPresenceLookup([](uint64_t uFriend, const std::string& sKey) {
    return uFriend == 22 && sKey == "passphrase" ? std::string("secret") : std::string();
  });
  GameRichPresenceJoinRequested request;
  std::strcpy(request.m_rgchConnect, "-connect_steam_id 11 -friend_steam_id 22");

  // The friend is the right one here, so the current state alone makes the game ignore the
  // request.
  request.m_steamIDFriend = 22;
  game.changeState(GameStateType::Plotsmith);
  game.onGameRichPresenceJoinRequested(request);
  EXPECT_EQ(game.getStartupParams().m_uHostSteamId, 0u);

  game.changeState(GameStateType::Menu);
  request.m_steamIDFriend = 23; // the connect text names another friend
  game.onGameRichPresenceJoinRequested(request);
  EXPECT_EQ(game.getStartupParams().m_uHostSteamId, 0u);
  EXPECT_EQ(pMenu->getRequestedState(), GameStateType::Null);

  request.m_steamIDFriend = 22;
  // Set so that the join has something to clear: a player who joins another host must not start as
  // a listen server.
  game.getStartupParams().m_bListenServer = true;
  game.onGameRichPresenceJoinRequested(request);
  // 11 is the host from the connect text; 22, the friend, serves for the check and the passphrase.
  EXPECT_EQ(game.getStartupParams().m_uHostSteamId, 11u);
  EXPECT_EQ(game.getStartupParams().m_sPassphrase, "secret");
  EXPECT_FALSE(game.getStartupParams().m_bListenServer);
  EXPECT_EQ(pMenu->getRequestedState(), GameStateType::Game);
  // An empty function takes the test's lookup out again, so later tests do not get its answers.
  setRichPresenceLookup({});
}

} // namespace

} // namespace frame_loop_test
