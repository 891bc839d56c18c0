// The front end as a player meets it, through the real window: the main menu, the creative menu and
// a new world named by typing, play and back, the options window with the master volume moved by
// its slider and a key binding captured from the keyboard, both kept over a restart, and the quit
// question's two answers. Every input is an SDL event of the game window.
#include "Boltvale/GameState.h"
#include "Boltvale/GameWindow.h"
#include "Boltvale/KeyBindings.h"
#include "Boltvale/LoadingScreen.h"
#include "Boltvale/PlayState.h"
#include "Boltvale/Rigwork.h"
#include "Boltvale/program/GameProgram.h"
#include "core/GameSettings.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"
#include "effect/AudioManager.h"
#include "gui/PopUpManager.h"
#include "savedb/DatabaseManager.h"

#include "Boltvale/program/MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace drive = menu_driver;

class MenuProgram : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    setenv("RIGWORK_INSTALL_DIR", std::filesystem::path(szData).parent_path().c_str(), 1);
    setenv("RIGWORK_USER_DIR", (m_user / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_user / "logs").c_str(), 1);
  }

  // Runs the program with the hook; a run that loses its way ends after many frames.
  int runWith(const std::function<void(Rigwork&)>& onFrame) {
    GameProgramHooks hooks;
    int iFrames = 0;
    hooks.onFrame = [&](Rigwork& game) {
      if (++iFrames == 6000) game.getWindow()->postQuit();
      onFrame(game);
    };
    const char* arrArgs[] = {"Boltvale", "-window"};
    const int iResult = runGameProgram(2, arrArgs, hooks);
    m_sLog = readAll(g_sLogFilePath);
    return iResult;
  }

  static bool inMenu(Rigwork& game) {
    return game.getCurrentStateType() == GameStateType::Menu && !game.getLoadingScreen()->isShown();
  }

  TempDir m_user;
  std::string m_sLog;
};

// The first child of that name in the visible widget, searched depth first.
MyGUI::Widget* childOf(MyGUI::Widget* pParent, const std::string& sName) {
  return pParent != nullptr ? pParent->findWidget(sName) : nullptr;
}

// The visible text box that shows the caption, or null.
MyGUI::Widget* textShowing(const std::string& sName, const std::string& sCaption) {
  for (MyGUI::Widget* pWidget : drive::findVisible(sName))
    if (drive::caption(pWidget) == sCaption) return pWidget;
  return nullptr;
}

TEST_F(MenuProgram, ANewWorldByTypingThenOptionsKeptOverARestartAndTheQuitQuestion) {
  enum class Step {
    WaitForMenu,
    ChooseMode,
    ChooseCreative,
    TypeName,
    PickFlat,
    Create,
    Playing,
    BackInMenu,
    OpenOptions,
    AudioTab,
    DragVolume,
    ControlsTab,
    StartCapture,
    PressKey,
    WaitForBinding,
    LeaveOptions,
    AskToQuit,
    AnswerNo,
    AskAgain,
    AnswerYes,
    Ending
  };
  Step eStep = Step::WaitForMenu;
  int iWait = 0;
  std::string sTypedName, sSavePath, sShownVolume, sBindingBefore, sBindingAfter, sQuestion;
  float fHeardVolume = -1.0f;
  bool bNoKeptTheGame = false;
  int iPlayFrames = 0;
  MyGUI::IntPoint dragFrom, dragTo;

  auto next = [&](Step e) {
    eStep = e;
    iWait = 0;
  };
  EXPECT_EQ(runWith([&](Rigwork& game) {
              ++iWait;
              switch (eStep) {
              case Step::WaitForMenu:
                if (!inMenu(game)) return;
                drive::focus();
                next(Step::ChooseMode);
                return;
              case Step::ChooseMode:
                if (iWait < 3) return;
                ASSERT_TRUE(drive::clickWidget("Play"));
                next(Step::ChooseCreative);
                return;
              case Step::ChooseCreative: {
                MyGUI::Widget* pCard = drive::visible("Creative");
                if (pCard == nullptr) return;
                MyGUI::Widget* pArea = childOf(pCard, "ClickArea");
                ASSERT_NE(pArea, nullptr);
                const MyGUI::IntPoint point = drive::middle(pArea);
                drive::click(point.left, point.top);
                next(Step::TypeName);
                return;
              }
              case Step::TypeName: {
                // Without creative saves the menu opens on the new world page.
                MyGUI::Widget* pName = drive::visible("NewGameName");
                if (pName == nullptr) return;
                const MyGUI::IntPoint point = drive::middle(childOf(pName, "EditText"));
                drive::click(point.left, point.top);
                drive::type("Sunday Build");
                next(Step::PickFlat);
                return;
              }
              case Step::PickFlat: {
                if (iWait < 3) return;
                sTypedName = drive::caption(childOf(drive::visible("NewGameName"), "EditText"));
                MyGUI::Widget* pFlat = textShowing("Title", "Flat world");
                ASSERT_NE(pFlat, nullptr) << "no flat world in the world list";
                const MyGUI::IntPoint point = drive::middle(pFlat);
                drive::click(point.left, point.top);
                next(Step::Create);
                return;
              }
              case Step::Create:
                if (iWait < 3) return;
                ASSERT_TRUE(drive::clickWidget("CreateNewGame"));
                next(Step::Playing);
                return;
              case Step::Playing: {
                if (game.getCurrentStateType() != GameStateType::Game) return;
                auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
                ASSERT_NE(pPlay, nullptr);
                sSavePath = pPlay->getSavePath();
                if (++iPlayFrames == 60) {
                  pPlay->requestLeave();
                  next(Step::BackInMenu);
                }
                return;
              }
              case Step::BackInMenu:
                if (!inMenu(game)) return;
                drive::focus();
                next(Step::OpenOptions);
                return;
              case Step::OpenOptions:
                if (iWait < 3) return;
                ASSERT_TRUE(drive::clickWidget("Options"));
                next(Step::AudioTab);
                return;
              case Step::AudioTab:
                if (drive::visible("OptionsWindow") == nullptr) return;
                ASSERT_TRUE(drive::clickWidget("Audio"));
                next(Step::DragVolume);
                return;
              case Step::DragVolume: {
                if (iWait < 3) return;
                // The master volume is the first row of the audio page.
                MyGUI::Widget* pRow = textShowing("Name", "Master volume");
                ASSERT_NE(pRow, nullptr);
                MyGUI::Widget* pSlider = childOf(pRow->getParent(), "Slider");
                ASSERT_NE(pSlider, nullptr);
                if (iWait == 3) {
                  // The thumb sits at the right end (100); it is dragged to a third of the way.
                  auto* pBar = pSlider->castType<MyGUI::ScrollBar>(false);
                  ASSERT_NE(pBar, nullptr);
                  const MyGUI::IntCoord line = pSlider->getAbsoluteCoord();
                  const int iTrack = pBar->getTrackSize();
                  const int iTravel = pBar->getLineSize() - iTrack;
                  const int iRange = int(pBar->getScrollRange()) - 1;
                  dragFrom = {line.left + iTrack / 2 + iTravel * int(pBar->getScrollPosition()) / std::max(iRange, 1),
                              line.top + line.height / 2};
                  dragTo = {line.left + iTrack / 2 + iTravel * 3 / 10, dragFrom.top};
                  drive::moveTo(dragFrom.left, dragFrom.top);
                  drive::button(dragFrom.left, dragFrom.top, true);
                } else if (iWait < 12) {
                  const int iX = dragFrom.left + (dragTo.left - dragFrom.left) * (iWait - 3) / 8;
                  drive::moveTo(iX, dragTo.top);
                } else if (iWait == 12) {
                  drive::button(dragTo.left, dragTo.top, false);
                } else if (iWait == 15) {
                  sShownVolume = drive::caption(childOf(pRow->getParent(), "Value"));
                  for (const auto& [sName, fValue] : g_rigworkAudioManager->getVolumeSettings())
                    if (sName == "MasterVolume") fHeardVolume = fValue;
                  ASSERT_TRUE(drive::clickWidget("Controls"));
                  next(Step::ControlsTab);
                }
                return;
              }
              case Step::ControlsTab:
                if (iWait < 3) return;
                next(Step::StartCapture);
                [[fallthrough]];
              case Step::StartCapture: {
                MyGUI::Widget* pJump = textShowing("Name", "Jump");
                ASSERT_NE(pJump, nullptr);
                MyGUI::Widget* pSlot = childOf(pJump->getParent(), "Binding_2");
                ASSERT_NE(pSlot, nullptr);
                sBindingBefore = drive::caption(pSlot);
                const MyGUI::IntPoint point = drive::middle(pSlot);
                drive::click(point.left, point.top);
                next(Step::PressKey);
                return;
              }
              case Step::PressKey:
                if (drive::visible("SetBinding") == nullptr) return;
                drive::tap(SDL_SCANCODE_J, SDLK_j);
                next(Step::WaitForBinding);
                return;
              case Step::WaitForBinding: {
                MyGUI::Widget* pJump = textShowing("Name", "Jump");
                ASSERT_NE(pJump, nullptr);
                sBindingAfter = drive::caption(childOf(pJump->getParent(), "Binding_2"));
                if (drive::visible("SetBinding") != nullptr && iWait < 60) return;
                next(Step::LeaveOptions);
                return;
              }
              case Step::LeaveOptions:
                if (iWait < 3) return;
                ASSERT_TRUE(drive::clickWidget("Back"));
                next(Step::AskToQuit);
                return;
              case Step::AskToQuit:
                if (iWait < 3 || drive::visible("OptionsWindow") != nullptr) return;
                ASSERT_TRUE(drive::clickWidget("Exit"));
                next(Step::AnswerNo);
                return;
              case Step::AnswerNo:
                if (g_rigworkPopUpManager == nullptr || !g_rigworkPopUpManager->isActive() || iWait < 3) return;
                sQuestion = drive::caption(childOf(g_rigworkPopUpManager->getCurrentRoot(), "Title"));
                ASSERT_TRUE(drive::clickWidget("No"));
                next(Step::AskAgain);
                return;
              case Step::AskAgain:
                if (iWait < 10) return;
                bNoKeptTheGame = !g_rigworkPopUpManager->isActive() && game.isRunning();
                ASSERT_TRUE(drive::clickWidget("Exit"));
                next(Step::AnswerYes);
                return;
              case Step::AnswerYes:
                if (!g_rigworkPopUpManager->isActive() || iWait < 3) return;
                ASSERT_TRUE(drive::clickWidget("Yes"));
                next(Step::Ending);
                return;
              case Step::Ending:
                // "Yes" ends the loop within a frame or two.
                EXPECT_LT(iWait, 30) << "\"Yes\" did not end the game";
                return;
              }
            }),
            0);
  ASSERT_EQ(eStep, Step::Ending) << m_sLog;
  EXPECT_EQ(sTypedName, "Sunday Build");
  EXPECT_EQ(std::filesystem::path(sSavePath).filename().string(), "Sunday Build.db");
  EXPECT_EQ(DatabaseManager::readGameInfo(sSavePath).m_eGameMode, 1u) << "the flat world";
  // The slider's shown value is what the setting and the audio hold, at once.
  ASSERT_FALSE(sShownVolume.empty());
  const int iShown = std::stoi(sShownVolume);
  EXPECT_GT(iShown, 10);
  EXPECT_LT(iShown, 60);
  EXPECT_NEAR(fHeardVolume * 100.0f, float(iShown), 0.6f);
  EXPECT_EQ(sBindingBefore, "Not bound");
  EXPECT_EQ(sBindingAfter, "J");
  EXPECT_EQ(sQuestion, "Quit the game");
  EXPECT_TRUE(bNoKeptTheGame);

  // Both changes are in the user's files.
  Json::Value settings, keybinds;
  ASSERT_TRUE(loadJsonFile(g_sSettingsFile, settings)) << g_sSettingsFile;
  EXPECT_NEAR(settings["MasterVolume"].asDouble() * 100.0, double(iShown), 0.6);
  ASSERT_TRUE(loadJsonFile(g_sKeybindsFile, keybinds)) << g_sKeybindsFile;
  bool bJumpOnJ = false;
  for (const Json::Value& binding : keybinds["KeyBinds"]["Jump"])
    bJumpOnJ = bJumpOnJ || binding["K"].asInt() == 'J';
  EXPECT_TRUE(bJumpOnJ) << keybinds.toStyledString();

  // A restart reads them back: the stored volume is heard and shown, J jumps.
  std::string sShownAfterRestart;
  float fHeardAfterRestart = -1.0f;
  int iJumpAction = 0;
  eStep = Step::WaitForMenu;
  EXPECT_EQ(runWith([&](Rigwork& game) {
              ++iWait;
              switch (eStep) {
              case Step::WaitForMenu:
                if (!inMenu(game)) return;
                drive::focus();
                iJumpAction = g_rigworkKeyBindings->getKeyAction('J', 0);
                for (const auto& [sName, fValue] : g_rigworkAudioManager->getVolumeSettings())
                  if (sName == "MasterVolume") fHeardAfterRestart = fValue;
                next(Step::OpenOptions);
                return;
              case Step::OpenOptions:
                if (iWait < 3) return;
                ASSERT_TRUE(drive::clickWidget("Options"));
                next(Step::AudioTab);
                return;
              case Step::AudioTab:
                if (drive::visible("OptionsWindow") == nullptr) return;
                ASSERT_TRUE(drive::clickWidget("Audio"));
                next(Step::DragVolume);
                return;
              case Step::DragVolume:
                if (iWait < 3) return;
                if (MyGUI::Widget* pRow = textShowing("Name", "Master volume"))
                  sShownAfterRestart = drive::caption(childOf(pRow->getParent(), "Value"));
                game.getWindow()->postQuit();
                next(Step::Ending);
                return;
              default:
                return;
              }
            }),
            0);
  EXPECT_EQ(iJumpAction, 10) << "Jump";
  EXPECT_NEAR(fHeardAfterRestart * 100.0f, float(iShown), 0.6f);
  EXPECT_EQ(sShownAfterRestart, sShownVolume);
}

} // namespace
