/*
 * Runs the main object's state switching frame by frame, with fake states that write the calls
 * they get into one shared log. A switch starts when the current state's requested type is seen;
 * the real load state then loads the target while a loading screen shows, and hands over to it or
 * falls back when loading fails. Tests put a state in place with changeState, set a request or a
 * load result, run a number of frames and compare the log. Others cover content news, quitting,
 * keys, pop-ups, focus and window size.
 */
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/shell/LoadState.h"
#include "Boltvale/shell/Rigwork.h"
#include "core/RigworkException.h"
#include "core/input/InputManager.h"
#include "gui/PopUpManager.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace state_switching_test {

namespace {

// A state that records what the main object and the load state do with it.
class FakeState : public GameState {
public:
  FakeState(GameStartupParams* pParams, GameStateType eType, std::vector<std::string>* pLog)
      : GameState(pParams), m_eType(eType), m_pLog(pLog) {}

  void frameUpdate(float) override {}
  void update(float) override {
    ++iUpdates;
    if (bQuitOnUpdate) m_bQuit = true;
  }
  LoadProgress load() override {
    note("load");
    ++iLoadCalls;
    // The counter is raised before the call, so a behaviour sees 1 on its first call. With no
    // behaviour set, loading is done at once.
    if (loadBehaviour) return loadBehaviour(iLoadCalls);
    return LoadProgress::done();
  }
  void prepareLoad() override { note("prepareLoad"); }
  void start() override {
    note("start");
    // A request stays set until the state starts again. Without this reset, a state returned to
    // after a failed load, or one that asked for itself, would ask for the same switch again in
    // its next frame.
    m_requestedState = GameStateType::Null;
  }
  void stop() override { note("stop"); }
  void onFocusChanged(bool bActive) override { note(bActive ? "focus" : "blur"); }
  bool onKeyPressed(const InputEvent&) override {
    note("key");
    return true;
  }
  GameStateType getStateType() override { return m_eType; }
  GameStateType getRequestedState() override { return m_requestedState; }

  void request(GameStateType eType) { m_requestedState = eType; }

  std::function<LoadProgress(int)> loadBehaviour;
  int iLoadCalls = 0;
  int iUpdates = 0;
  bool bQuitOnUpdate = false;

private:
  void note(const std::string& sWhat) {
    // Entries read like "Menu.stop". As the states share one log, it also shows the order of calls
    // between different states.
    m_pLog->push_back(std::string(getGameStateName(m_eType)) + "." + sWhat);
  }
  GameStateType m_eType;
  std::vector<std::string>* m_pLog;
};

class StateSwitching : public testing::Test {
protected:
  void SetUp() override {
    // The load state works on the game's own startup parameters, so a test can change the game
    // mode there after setup.
    m_pLoad = std::make_shared<LoadState>(&m_game.getStartupParams(), &m_screen);
    m_game.setGameState(GameStateType::Load, m_pLoad);
    for (GameStateType eType :
         {GameStateType::Game, GameStateType::Menu, GameStateType::Plotsmith, GameStateType::Mapwright}) {
      auto pState = std::make_shared<FakeState>(&m_game.getStartupParams(), eType, &m_log);
      // The plain pointer is only for the test's access; the shared pointer handed to the game
      // keeps the state alive.
      m_states[uint32_t(eType)] = pState.get();
      m_game.setGameState(eType, pState);
    }
    m_game.setRunning(true);
  }

  // Valid only for the four types filled in by SetUp. The other slots, Load among them, are null.
  FakeState& state(GameStateType eType) { return *m_states[uint32_t(eType)]; }

  void frames(int iCount) {
    for (int i = 0; i < iCount; ++i)
      m_game.updateState(0.016f);
  }

  Rigwork m_game;
  LoadingScreen m_screen;
  std::shared_ptr<LoadState> m_pLoad;
  FakeState* m_states[kGameStateCount] = {};
  std::vector<std::string> m_log;
};

TEST_F(StateSwitching, RequestGoesThroughTheLoadStateAndFirstFrameDoesNotLoad) {
  m_game.changeState(GameStateType::Menu);
  // Drops the entries from entering the menu, so that the comparison below covers the switch
  // alone.
  m_log.clear();
  state(GameStateType::Menu).request(GameStateType::Game);

  frames(1); // the request is seen: menu stops, the load state starts, its first update only shows the screen
  EXPECT_EQ(m_game.getCurrentStateType(), GameStateType::Load);
  // The target is prepared before the current state stops.
  EXPECT_EQ(m_log, (std::vector<std::string>{"Game.prepareLoad", "Menu.stop"}));
  EXPECT_EQ(state(GameStateType::Game).iLoadCalls, 0);
  EXPECT_TRUE(m_screen.isVisible());
  EXPECT_EQ(m_screen.getProgressPosition(), 0);

  frames(1); // load returns done on its first call
  EXPECT_EQ(state(GameStateType::Game).iLoadCalls, 1);
  EXPECT_EQ(m_game.getCurrentStateType(), GameStateType::Load);
  frames(1); // the load state asks for the loaded state, which becomes current at once
  EXPECT_EQ(m_game.getCurrentStateType(), GameStateType::Game);
  EXPECT_EQ(m_log.back(), "Game.start");
  EXPECT_EQ(state(GameStateType::Game).iLoadCalls, 1);
}

TEST_F(StateSwitching, RequestForTheCurrentStateIsStillLoaded) {
  m_game.changeState(GameStateType::Menu);
  m_log.clear();
  state(GameStateType::Menu).request(GameStateType::Menu);
  // The request, the load and the start take a frame each. The fourth frame shows that the
  // finished switch is not started over.
  frames(4);
  EXPECT_EQ(m_game.getCurrentStateType(), GameStateType::Menu);
  EXPECT_EQ(m_log, (std::vector<std::string>{"Menu.prepareLoad", "Menu.stop", "Menu.load", "Menu.start"}));
}

// One row: the switch and game mode to set up, then the loading screen kind and hint flag expected
// from them.
struct KindCase {
  GameStateType eFrom;
  GameStateType eTo;
  uint32_t uGameMode;
  uint8_t uKind;
  bool bHint;
};

// StateSwitching already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LoadingScreenKinds : public StateSwitching, public testing::WithParamInterface<KindCase> {};

TEST_P(LoadingScreenKinds, FollowTheTargetAndTheGameMode) {
  const KindCase& c = GetParam();
  m_game.getStartupParams().m_gameInfo.m_eGameMode = c.uGameMode;
  m_game.changeState(c.eFrom);
  state(c.eFrom).request(c.eTo);
  frames(1);
  ASSERT_EQ(m_game.getCurrentStateType(), GameStateType::Load);
  EXPECT_EQ(m_pLoad->getLoadingScreenKind(), c.uKind);
  EXPECT_EQ(m_pLoad->getShowHint(), c.bHint);
  EXPECT_EQ(m_screen.getKind(), c.uKind);
  // The state being left is the one to return to if loading fails.
  EXPECT_EQ(m_pLoad->getFallbackState(), &state(c.eFrom));
}

// Going from the menu to the game, the mode picks the kind: 1 and 16 give 1, 5 and 6 give 2, while
// 14, 15 and 255 give 0. Mode 14 towards Mapwright still gives 1, and both ways back to the menu
// give 3. The hint is off when Plotsmith or Mapwright is at either end.
INSTANTIATE_TEST_SUITE_P(Table, LoadingScreenKinds,
                         testing::Values(KindCase{GameStateType::Menu, GameStateType::Game, 1, 1, true},
                                         KindCase{GameStateType::Menu, GameStateType::Game, 16, 1, true},
                                         KindCase{GameStateType::Menu, GameStateType::Game, 5, 2, true},
                                         KindCase{GameStateType::Menu, GameStateType::Game, 6, 2, true},
                                         KindCase{GameStateType::Menu, GameStateType::Game, 14, 0, true},
                                         KindCase{GameStateType::Menu, GameStateType::Game, 15, 0, true},
                                         KindCase{GameStateType::Menu, GameStateType::Game, 255, 0, true},
                                         KindCase{GameStateType::Game, GameStateType::Menu, 1, 3, true},
                                         KindCase{GameStateType::Menu, GameStateType::Plotsmith, 1, 1, false},
                                         KindCase{GameStateType::Plotsmith, GameStateType::Menu, 1, 3, false},
                                         KindCase{GameStateType::Menu, GameStateType::Mapwright, 14, 1,
                                                  false}),
                         namedBy([](const KindCase& c) {
                           // The mode has to be part of the name: several rows share the same two
                           // states, and GoogleTest needs unique names.
                           return std::string(getGameStateName(c.eFrom)) + " To " + getGameStateName(c.eTo) +
                                  " Mode " + numberName(c.uGameMode);
                         }));

TEST_F(StateSwitching, FailedLoadStopsTheTargetAndLoadsTheFallback) {
  m_game.changeState(GameStateType::Menu);
  // The first frame makes no load call, so call 1 (half done) falls in frame 2 and call 2
  // (failure) in frame 3.
  state(GameStateType::Game).loadBehaviour = [](int iCall) {
    return iCall < 2 ? LoadProgress::inProgress(0.5f) : LoadProgress::failed();
  };
  state(GameStateType::Menu).request(GameStateType::Game);
  frames(2);
  // The screen counts in thousandths: 0.5 becomes 500.
  EXPECT_EQ(m_screen.getProgressPosition(), 500);
  // Dark grey while a fallback exists.
  EXPECT_FLOAT_EQ(m_pLoad->getClearColor().fRed, 0.11764706f);
  m_log.clear();
  frames(1); // fails: the target is stopped; the fallback has no prepareLoad and no first frame
  EXPECT_EQ(m_log, (std::vector<std::string>{"Game.load", "Game.stop"}));
  EXPECT_EQ(m_pLoad->getLoadedState(), &state(GameStateType::Menu));
  // The fallback is now itself the state being loaded, and the colour changes with that.
  EXPECT_FLOAT_EQ(m_pLoad->getClearColor().fRed, 1.0f);
  frames(1);
  EXPECT_EQ(m_log.back(), "Menu.load");
  frames(1);
  EXPECT_EQ(m_game.getCurrentStateType(), GameStateType::Menu);
}

TEST_F(StateSwitching, ThrownLoadFailuresBecomePopUpsByKind) {
  // Nothing hands this manager to the game; it only has to exist while the loads fail.
  PopUpManager popUps;
  struct Case {
    std::function<void()> raise;
    const char* szTitle;
    bool bLarge;
  } arrCases[] = {
      {[] { throw ConnectionTimeoutException("timed out"); }, "CONNECTION_TIMEOUT", false},
      {[] { throw InvalidShapeException("bad shape"); }, "INVALID_SHAPE_ID", false},
      {[] { throw OpenSaveFailedException("bad save"); }, "ERROR_MESSAGE", true},
  };
  for (const Case& c : arrCases) {
    m_game.changeState(GameStateType::Menu);
    // The lambda refers to the current row, so it is replaced in each round before any frame runs.
    state(GameStateType::Game).loadBehaviour = [&c](int) -> LoadProgress {
      c.raise();
      return LoadProgress::done();
    };
    state(GameStateType::Menu).request(GameStateType::Game);
    // Request, throwing load, fallback load and menu start take four frames; the fifth is spare.
    frames(5);
    EXPECT_EQ(m_game.getCurrentStateType(), GameStateType::Menu) << c.szTitle;
    // A posted pop-up becomes the shown one only in update(), which no frame calls for this local
    // manager.
    popUps.update();
    ASSERT_TRUE(popUps.isActive()) << c.szTitle;
    EXPECT_EQ(popUps.getShown()->sTitle, c.szTitle);
    EXPECT_EQ(popUps.getShown()->iKind == PopUpManager::Kind_Dynamic, c.bLarge);
    // Closes the pop-up, so the next row cannot pass on this one.
    popUps.onCancel();
  }
}

TEST_F(StateSwitching, FailingFallbackReturnsToTheMenu) {
  // The game already owns the menu state. The empty deleter keeps this second, independent shared
  // pointer from deleting it again.
  auto pMenu = std::shared_ptr<GameState>(&state(GameStateType::Menu), [](GameState*) {});
  m_pLoad->setLastResort(pMenu);
  m_game.changeState(GameStateType::Plotsmith);
  // Target and fallback both fail, which leaves the last resort; the menu has no load behaviour
  // and so loads at once.
  state(GameStateType::Plotsmith).loadBehaviour = [](int) { return LoadProgress::failed(); };
  state(GameStateType::Game).loadBehaviour = [](int) { return LoadProgress::failed(); };
  state(GameStateType::Plotsmith).request(GameStateType::Game);
  frames(8);
  EXPECT_EQ(m_game.getCurrentStateType(), GameStateType::Menu);
  EXPECT_TRUE(m_game.isRunning());
}

TEST_F(StateSwitching, FailingLastResortEndsTheProgram) {
  m_game.changeState(GameStateType::Menu);
  // The menu is the fallback here and fails as well, with no other last resort set, so the loop
  // ends.
  state(GameStateType::Menu).loadBehaviour = [](int) { return LoadProgress::failed(); };
  state(GameStateType::Game).loadBehaviour = [](int) { return LoadProgress::failed(); };
  state(GameStateType::Menu).request(GameStateType::Game);
  frames(6);
  EXPECT_FALSE(m_game.isRunning());
}

// After the state's update, the frame hands out the content added since the last frame and then the
// content removed: an item found and removed again within one frame is heard of in that order, so a
// listener does not keep it.
TEST_F(StateSwitching, ContentAddedThenRemovedIsHandedOutInThatOrderAfterTheUpdate) {
  // Each entry carries the state's update count at the time of the call: "after 1" in the first
  // frame proves that the update ran first, where "after 0" would mean the news came before it.
  struct Listener : UgcListener {
    FakeState* pState = nullptr;
    std::vector<std::string> vecHeard;
    void onContentAdded(const std::shared_ptr<UgcBase>&) override {
      vecHeard.push_back("added after " + std::to_string(pState->iUpdates));
    }
    void onContentRemoved(const std::shared_ptr<UgcBase>&) override {
      vecHeard.push_back("removed after " + std::to_string(pState->iUpdates));
    }
  } listener;
  listener.pState = &state(GameStateType::Menu);
  TempDir dir;
  const std::string sId = "0a000000-0000-4000-8000-0000000000a1";
  std::filesystem::create_directories(dir.path() / "Mods" / sId);
  // The description must be on disk before the folder is registered, and its localId is the id
  // used for the removal below.
  writeAll(dir.path() / "Mods" / sId / "description.json",
           "{ \"name\": \"N\", \"localId\": \"" + sId + "\" }");
  auto pContent = std::make_shared<UgcManager>((dir.path() / "ugccache.json").string(), "");
  pContent->addListener(&listener);
  m_game.setUgcManager(pContent);
  m_game.changeState(GameStateType::Menu);
  // Both changes are made before any frame runs, so their news waits for the same frame.
  pContent->registerContentFolder((dir.path() / "Mods").string());
  pContent->removeContent(Uuid::fromString(sId));
  frames(1);
  EXPECT_EQ(listener.vecHeard, (std::vector<std::string>{"added after 1", "removed after 1"}));
  frames(1);
  EXPECT_EQ(listener.vecHeard.size(), 2u) << "each news is handed out once";
  // The listener is a local, while the game belongs to the fixture and outlives this body, so both
  // ties are undone here.
  pContent->removeListener(&listener);
  m_game.setUgcManager(nullptr);
}

TEST_F(StateSwitching, QuitDuringUpdateStopsTheLoopInTheSameFrame) {
  m_game.changeState(GameStateType::Menu);
  state(GameStateType::Menu).bQuitOnUpdate = true;
  // One frame is enough only if the quit flag is looked at after the state's update.
  frames(1);
  EXPECT_FALSE(m_game.isRunning());
}

TEST_F(StateSwitching, NullStateGetsNothing) {
  m_game.changeState(GameStateType::Menu);
  m_game.changeState(GameStateType::Null);
  EXPECT_EQ(m_log.back(), "Menu.stop");
  const int iUpdates = state(GameStateType::Menu).iUpdates;
  frames(3);
  InputEvent event;
  // The fake state takes every key it gets, so false means that no state was asked.
  EXPECT_FALSE(m_game.onKeyPressed(event));
  EXPECT_EQ(state(GameStateType::Menu).iUpdates, iUpdates);
  EXPECT_EQ(m_log.back(), "Menu.stop");
}

InputEvent keyEvent(int32_t iVirtualKey, int32_t iModifiers) {
  InputEvent event;
  event.eKind = InputEventKind::Key;
  event.key.iVirtualKey = iVirtualKey;
  event.key.iModifiers = iModifiers;
  return event;
}

TEST_F(StateSwitching, AltF4EndsTheLoopAndStillReachesTheState) {
  m_game.changeState(GameStateType::Menu);
  m_log.clear();
  EXPECT_TRUE(m_game.onKeyPressed(keyEvent(115, InputModifier::Alt)));
  EXPECT_FALSE(m_game.isRunning());
  EXPECT_EQ(m_log, std::vector<std::string>{"Menu.key"});

  // The first key ended the loop, so it is set running again to show that F4 without Alt leaves it
  // alone.
  m_game.setRunning(true);
  m_game.onKeyPressed(keyEvent(115, 0)); // F4 alone
  EXPECT_TRUE(m_game.isRunning());
}

// Escape answers the shown pop-up as its kind says: a message closes (its closing action runs), a
// question is answered no, a question with a cancel button is cancelled; the key is always taken.
TEST_F(StateSwitching, EscapeAnswersAShownPopUpByItsKind) {
  PopUpManager popUps;
  m_game.changeState(GameStateType::Menu);
  m_log.clear();
  // Each row posts a pop-up whose callbacks write into the given string. The expected answer is
  // empty for the cancelled question, since neither callback may run.
  struct Case {
    const char* szKind;
    std::function<void(std::string&)> post;
    const char* szAnswer;
  } arrCases[] = {
      {"message",
       [&](std::string& s) { popUps.postMessage("ERROR_MESSAGE", "text", false, [&s] { s = "closed"; }); },
       "closed"},
      {"yes/no",
       [&](std::string& s) {
         popUps.postYesNo(
             "QUIT", "Sure?", [&s] { s = "yes"; }, [&s] { s = "no"; });
       },
       "no"},
      {"yes/no/cancel",
       [&](std::string& s) {
         popUps.postYesNoCancel(
             "QUIT", "Sure?", [&s] { s = "yes"; }, [&s] { s = "no"; });
       },
       ""},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szKind);
    // A fresh string per round; the callbacks hold a reference to it, so the pop-up has to be
    // answered before the round ends.
    std::string sAnswer;
    c.post(sAnswer);
    popUps.update();
    ASSERT_TRUE(popUps.isActive());
    EXPECT_TRUE(m_game.onKeyPressed(keyEvent(27, 0)));
    EXPECT_EQ(sAnswer, c.szAnswer);
    EXPECT_FALSE(popUps.isActive());
  }
  // None of the three Escapes got through to the menu state.
  EXPECT_TRUE(m_log.empty());
  // Without a pop-up, Escape goes to the state.
  EXPECT_TRUE(m_game.onKeyPressed(keyEvent(27, 0)));
  EXPECT_EQ(m_log, std::vector<std::string>{"Menu.key"});
}

TEST_F(StateSwitching, FocusLossReleasesHeldKeysAndTellsTheState) {
  InputManager input;
  RawKeyInput key;
  key.iVirtualKey = 0x57;
  key.iMakeCode = 0x11;
  input.onRawKey(key);
  input.processEvents();
  // Makes sure the key really is held, or the checks after the focus loss would prove nothing.
  ASSERT_TRUE(input.isKeyDown(0x57));
  m_game.changeState(GameStateType::Menu);
  m_log.clear();
  m_game.onFocusChanged(false);
  // The release takes effect within the focus call itself; processEvents is not run again.
  EXPECT_FALSE(input.isKeyDown(0x57));
  EXPECT_EQ(input.getKeyState(0x57), InputManager::State_Up);
  EXPECT_EQ(m_log, std::vector<std::string>{"Menu.blur"});
}

TEST_F(StateSwitching, MinimisedSizeKeepsTheLastClientSize) {
  m_game.setClientSize(1600, 900);
  // Width and height are zeroed in turn, since either alone must make the call leave the stored
  // 1600 by 900 as it is.
  m_game.setClientSize(0, 900);
  m_game.setClientSize(1600, 0);
  EXPECT_EQ(m_game.getClientWidth(), 1600u);
  EXPECT_EQ(m_game.getClientHeight(), 900u);
  EXPECT_TRUE(m_game.isResizePending());
}

} // namespace

} // namespace state_switching_test
