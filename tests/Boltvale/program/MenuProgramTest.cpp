// The front end as a player meets it, through the real window: the main menu, the creative menu and
// a new world named by typing, play and back, the options window with the master volume moved by
// its slider and a key binding captured from the keyboard, both kept over a restart, and the quit
// question's two answers. Every input is an SDL event of the game window.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/ChallengeModeMenu.h"
#include "Boltvale/menus/CharacterCustomizationMenu.h"
#include "Boltvale/menus/ChooseGameModeMenu.h"
#include "Boltvale/menus/CreativeModeMenu.h"
#include "Boltvale/menus/CustomGameModeMenu.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/menus/SurvivalModeMenu.h"
#include "Boltvale/options/ControlOptionsMenu.h"
#include "Boltvale/options/DisplayOptions.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/options/OptionsMenu.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "core/GameSettings.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"
#include "effect/AudioManager.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "savedb/DatabaseManager.h"

#include "Boltvale/program/FrameReadBack.h"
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
#include <sstream>
#include <string>

namespace menu_program_test {

namespace {

namespace drive = menu_driver;

// Runs the complete program inside a test. Each test gets its own fixture object and with it a
// fresh user folder, so tests don't see each other's settings, while several runWith calls in one
// test share that folder and so act as restarts.
class MenuProgram : public testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so without the test data the program is
  // not started at all.
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }

  // Runs the program with the hook; a run that loses its way ends after many frames.
  int runWith(const std::function<void(Rigwork&)>& onFrame) {
    // The program runs its own loop and calls back once a frame, so a test is written as a hook
    // that does a little and returns. The call comes back only when the loop has ended, which
    // makes it the place to check results and files.
    GameProgramHooks hooks;
    int iFrames = 0;
    hooks.onFrame = [&](Rigwork& game) {
      // The equality posts the quit a single time. The test's hook still runs in that frame and in
      // those until the loop stops. A step that waits for something that doesn't come therefore
      // ends as a failed check and not as a hang.
      if (++iFrames == 6000) game.getWindow()->postQuit();
      onFrame(game);
    };
    const char* arrArgs[] = {"Boltvale", "-window"};
    const int iResult = runGameProgram(2, arrArgs, hooks);
    // Read after the program has returned. Each run replaces the text, so after a restart it is
    // the log of the latest run.
    m_sLog = readAll(g_sLogFilePath);
    return iResult;
  }

  // Both conditions are needed: the state can already be the menu while the loading screen still
  // covers it, and clicks sent then would not meet the menu's widgets.
  static bool inMenu(Rigwork& game) {
    return game.getCurrentStateType() == GameStateType::Menu && !game.getLoadingScreen()->isShown();
  }

  // Removed with the fixture, so the files written by one run are there for the next run and for
  // the checks after it.
  TempDir m_user;
  std::string m_sLog;
};

// The first child of that name in the visible widget, searched depth first.
MyGUI::Widget* childOf(MyGUI::Widget* pParent, const std::string& sName) {
  // A null parent gives null, so the lookup can be chained onto drive::visible(), and
  // drive::caption() turns a null result into an empty string that the later comparison reports.
  return pParent != nullptr ? pParent->findWidget(sName) : nullptr;
}

// The visible text box that shows the caption, or null.
MyGUI::Widget* textShowing(const std::string& sName, const std::string& sCaption) {
  // Rows of a list share their widget names, so the caption tells them apart: "Name" with "Jump"
  // is one row of the controls page. Callers then go to getParent() to reach the slider, value or
  // binding slot of the same row.
  for (MyGUI::Widget* pWidget : drive::findVisible(sName))
    if (drive::caption(pWidget) == sCaption) return pWidget;
  return nullptr;
}

// The hook is a state machine: a frame does at most one step's work, pushes events and returns,
// because the program handles them only once the hook has given control back. An ASSERT inside the
// hook leaves the hook alone, not the test, so the step stays and is tried again next frame until
// runWith ends the run. Values seen on the way are stored in locals and judged after the run.
TEST_F(MenuProgram, ANewWorldByTypingThenOptionsKeptOverARestartAndTheQuitQuestion) {
  // Listed in the order the first run walks them. The restart below reuses a few of them and
  // ignores the others.
  enum class Step {
    WaitForMenu,
    ChooseMode,
    ChooseCreative,
    TypeName,
    TryBadName,
    BadNameRefused,
    RetypeName,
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
  // Frames spent in the current step, raised before the switch, so it is 1 in the first frame
  // after next(). A guard of "iWait < 3" thus acts in the third frame, when the events pushed by
  // the step before have had frames to take effect.
  int iWait = 0;
  std::string sTypedName, sSavePath, sShownVolume, sBindingBefore, sBindingAfter, sQuestion, sBadNameMessage;
  bool bBadNameKeptInMenu = false;
  float fHeardVolume = -1.0f;
  bool bNoKeptTheGame = false;
  int iPlayFrames = 0;
  MyGUI::IntPoint dragFrom, dragTo;

  // Step and counter change together; a step entered with an old count would skip its wait.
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
                frame_readback::keepShot(frame_readback::readFrame(game), "main-menu");
                ASSERT_TRUE(drive::clickWidget("Play"));
                next(Step::ChooseCreative);
                return;
              case Step::ChooseCreative: {
                MyGUI::Widget* pCard = drive::visible("Creative");
                if (pCard == nullptr) return;
                // Looked up below the card and not from the roots, so that the click belongs to
                // this card even if other cards have an area of the same name.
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
                // First a name a file cannot hold.
                drive::type("Sunday/Build");
                next(Step::TryBadName);
                return;
              }
              case Step::TryBadName:
                if (iWait < 3) return;
                frame_readback::keepShot(frame_readback::readFrame(game), "creative-menu");
                ASSERT_TRUE(drive::clickWidget("CreateNewGame"));
                next(Step::BadNameRefused);
                return;
              case Step::BadNameRefused: {
                // Waits for the refusal to come up. If the name were accepted, no pop-up would
                // appear, the step would not be left, and the check for Step::Ending would fail
                // with the log.
                if (g_rigworkPopUpManager == nullptr || !g_rigworkPopUpManager->isActive() || iWait < 3)
                  return;
                MyGUI::Widget* pMessage = drive::visible("Message");
                // Message and state are both taken before the click that closes the pop-up, so
                // they describe the moment of the refusal.
                sBadNameMessage = pMessage != nullptr ? drive::caption(pMessage) : "";
                bBadNameKeptInMenu = inMenu(game);
                ASSERT_TRUE(drive::clickWidget("Button"));
                next(Step::RetypeName);
                return;
              }
              case Step::RetypeName: {
                // The pop-up must be gone before the name field is clicked, or the click and the
                // keys could go to the pop-up.
                if (g_rigworkPopUpManager->isActive() || iWait < 3) return;
                MyGUI::Widget* pName = drive::visible("NewGameName");
                ASSERT_NE(pName, nullptr);
                const MyGUI::IntPoint point = drive::middle(childOf(pName, "EditText"));
                drive::click(point.left, point.top);
                // The click lands in the middle of the field and may put the cursor inside the
                // text, so End comes first. The refused name has 12 characters; 16 backspaces
                // clear it with four to spare, and those do nothing in an empty field.
                drive::tap(SDL_SCANCODE_END, SDLK_END);
                for (int i = 0; i < 16; ++i)
                  drive::tap(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
                drive::type("Sunday Build");
                next(Step::PickFlat);
                return;
              }
              case Step::PickFlat: {
                if (iWait < 3) return;
                // Read back from the edit box some frames after typing, so it shows what came
                // through the event queue and not what the test meant to send.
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
                // Stored while the play state exists; after leaving, the path can no longer be
                // asked for, and the checks need it to open the save.
                sSavePath = pPlay->getSavePath();
                // Counted apart from iWait, which also counts the frames spent loading before the
                // play state came. So the world really runs for 60 frames before it is left.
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
                // The drag is spread over the frames of this one step: press in frame 3, moves in
                // frames 4 to 11, release in frame 12, reading in frame 15. Pushed all in one
                // frame, the moves would not be seen as a drag that goes on over time.
                if (iWait < 3) return;
                // The master volume is the first row of the audio page.
                MyGUI::Widget* pRow = textShowing("Name", "Master volume");
                ASSERT_NE(pRow, nullptr);
                MyGUI::Widget* pSlider = childOf(pRow->getParent(), "Slider");
                ASSERT_NE(pSlider, nullptr);
                if (iWait == 3) {
                  frame_readback::keepShot(frame_readback::readFrame(game), "options-window");
                  // The thumb sits at the right end (100); it is dragged to a third of the way.
                  auto* pBar = pSlider->castType<MyGUI::ScrollBar>(false);
                  ASSERT_NE(pBar, nullptr);
                  const MyGUI::IntCoord line = pSlider->getAbsoluteCoord();
                  // The thumb's middle travels over the line's length less the thumb's own. With a
                  // line of 220 from x = 100, a thumb of 20 and a range of 101 at position 100,
                  // the travel is 200, the drag starts at 100 + 10 + 200 * 100 / 100 = 310 and
                  // ends at 100 + 10 + 200 * 3 / 10 = 170. The lower bound of 1 avoids a division
                  // by zero for a bar with a single position.
                  const int iTrack = pBar->getTrackSize();
                  const int iTravel = pBar->getLineSize() - iTrack;
                  const int iRange = int(pBar->getScrollRange()) - 1;
                  dragFrom = {line.left + iTrack / 2 +
                                  iTravel * int(pBar->getScrollPosition()) / std::max(iRange, 1),
                              line.top + line.height / 2};
                  dragTo = {line.left + iTrack / 2 + iTravel * 3 / 10, dragFrom.top};
                  drive::moveTo(dragFrom.left, dragFrom.top);
                  drive::button(dragFrom.left, dragFrom.top, true);
                } else if (iWait < 12) {
                  // Eighths of the way: from 310 to 170, frame 4 moves to 293 and frame 11 arrives
                  // at 170, where the button is then released.
                  const int iX = dragFrom.left + (dragTo.left - dragFrom.left) * (iWait - 3) / 8;
                  drive::moveTo(iX, dragTo.top);
                } else if (iWait == 12) {
                  drive::button(dragTo.left, dragTo.top, false);
                } else if (iWait == 15) {
                  // Taken with the options window still open, so the setting must act during the
                  // drag and not only on leaving the page.
                  sShownVolume = drive::caption(childOf(pRow->getParent(), "Value"));
                  fHeardVolume = g_rigworkAudioManager->getMasterVolume();
                  ASSERT_TRUE(drive::clickWidget("Controls"));
                  next(Step::ControlsTab);
                }
                return;
              }
              case Step::ControlsTab:
                if (iWait < 3) return;
                // This step is only the wait for the page. The capture starts in the same frame,
                // and has no wait of its own.
                next(Step::StartCapture);
                [[fallthrough]];
              case Step::StartCapture: {
                MyGUI::Widget* pJump = textShowing("Name", "Jump");
                ASSERT_NE(pJump, nullptr);
                // The second slot of the row, expected to be unbound, so the new key joins the
                // existing one instead of replacing it. The caption is read before the click,
                // since the capture may change it.
                MyGUI::Widget* pSlot = childOf(pJump->getParent(), "Binding_2");
                ASSERT_NE(pSlot, nullptr);
                sBindingBefore = drive::caption(pSlot);
                const MyGUI::IntPoint point = drive::middle(pSlot);
                drive::click(point.left, point.top);
                next(Step::PressKey);
                return;
              }
              case Step::PressKey:
                // The key is sent only once the capture window shows; earlier it would go to the
                // options page and bind nothing.
                if (drive::visible("SetBinding") == nullptr) return;
                drive::tap(SDL_SCANCODE_J, SDLK_j);
                next(Step::WaitForBinding);
                return;
              case Step::WaitForBinding: {
                MyGUI::Widget* pJump = textShowing("Name", "Jump");
                ASSERT_NE(pJump, nullptr);
                // Read again in each frame of the wait, so the last reading is from the frame in
                // which the capture window is gone. After 60 frames the test goes on anyway and
                // leaves the verdict to the comparison with "J".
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
                // The options window must have closed, so that the click on "Exit" meets the main
                // menu.
                if (iWait < 3 || drive::visible("OptionsWindow") != nullptr) return;
                ASSERT_TRUE(drive::clickWidget("Exit"));
                next(Step::AnswerNo);
                return;
              case Step::AnswerNo:
                if (g_rigworkPopUpManager == nullptr || !g_rigworkPopUpManager->isActive() || iWait < 3)
                  return;
                // Looked up below the pop-up's own root because other pages use the name "Title"
                // too, as the world list does.
                sQuestion = drive::caption(childOf(g_rigworkPopUpManager->getCurrentRoot(), "Title"));
                ASSERT_TRUE(drive::clickWidget("No"));
                next(Step::AskAgain);
                return;
              case Step::AskAgain:
                // Ten frames leave time for a "No" that ended the game to show itself. The result
                // is stored before the second click on "Exit", which opens the question anew.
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
  // Stops the test here if a step was not reached, since the values below would then be empty or
  // still at their starting marks.
  ASSERT_EQ(eStep, Step::Ending) << m_sLog;
  EXPECT_EQ(sBadNameMessage, "Invalid game name!") << "a name with a character a file name cannot hold";
  EXPECT_TRUE(bBadNameKeptInMenu) << "no world is made of it";
  EXPECT_EQ(sTypedName, "Sunday Build");
  EXPECT_EQ(std::filesystem::path(sSavePath).filename().string(), "Sunday Build.db");
  EXPECT_EQ(DatabaseManager::readGameInfo(sSavePath).m_eGameMode, 1u) << "the flat world";
  // The slider's shown value is what the setting and the audio hold, at once.
  ASSERT_FALSE(sShownVolume.empty());
  const int iShown = std::stoi(sShownVolume);
  // The drag aims at 30 of 100. The bounds are wide because whole pixels and the thumb's size
  // shift the result; the exact agreement is checked between the shown, heard and stored values
  // instead.
  EXPECT_GT(iShown, 10);
  EXPECT_LT(iShown, 60);
  // The volume is a fraction and the shown value a whole number, so they may differ by rounding:
  // 0.304 is heard as 30.4 and shown as 30, which is within 0.6.
  EXPECT_NEAR(fHeardVolume * 100.0f, float(iShown), 0.6f);
  EXPECT_EQ(sBindingBefore, "Not bound");
  EXPECT_EQ(sBindingAfter, "J");
  EXPECT_EQ(sQuestion, "Exit");
  EXPECT_TRUE(bNoKeptTheGame);

  // Both changes are in the user's files.
  Json::Value settings, keybinds;
  ASSERT_TRUE(loadJsonFile(g_sSettingsFile, settings)) << g_sSettingsFile;
  EXPECT_NEAR(settings["MasterVolume"].asDouble() * 100.0, double(iShown), 0.6);
  ASSERT_TRUE(loadJsonFile(g_sKeybindsFile, keybinds)) << g_sKeybindsFile;
  bool bJumpOnJ = false;
  // An action holds a list of bindings, and the new one may stand anywhere in it. Keys are stored
  // by the capital letter's code, so J is 74 although the event carried the small letter.
  for (const Json::Value& binding : keybinds["KeyBinds"]["Jump"])
    bJumpOnJ = bJumpOnJ || binding["K"].asInt() == 'J';
  EXPECT_TRUE(bJumpOnJ) << keybinds.toStyledString();

  // A restart reads them back: the stored volume is heard and shown, J jumps.
  std::string sShownAfterRestart;
  float fHeardAfterRestart = -1.0f;
  int iJumpAction = 0;
  // Only the step needs resetting: the first step doesn't look at iWait, and next() clears it on
  // the way out.
  eStep = Step::WaitForMenu;
  EXPECT_EQ(runWith([&](Rigwork& game) {
              ++iWait;
              switch (eStep) {
              case Step::WaitForMenu:
                if (!inMenu(game)) return;
                drive::focus();
                // Asked before the options window is opened, so the answer comes from the start-up
                // reading of the file and not from the page.
                iJumpAction = g_rigworkKeyBindings->getKeyAction('J', 0);
                fHeardAfterRestart = g_rigworkAudioManager->getMasterVolume();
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
                // Without the row the string stays empty and the comparison at the end fails; the
                // run is ended in either case.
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

// Every text a player can see on the page: none may be a language tag the tables did not replace.
void expectNoRawTag(const char* szPage, std::vector<std::string>& vecProblems, size_t& uTexts) {
  // Problems are collected, not raised, and the callback answers true throughout, so one walk
  // reports every bad text of the page. The walk starts at all roots, so it also sees a pop-up
  // left open from an earlier page.
  drive::forEachShown(nullptr, [&](MyGUI::Widget* pWidget) {
    const std::string sText = drive::caption(pWidget);
    if (sText.empty()) return true;
    // Counts the texts that are not empty, so that the test can tell a clean result from a walk
    // that saw next to nothing.
    ++uTexts;
    if (sText.find("#{") != std::string::npos)
      vecProblems.push_back(std::string(szPage) + ": '" + pWidget->getName() + "' shows " + sText);
    if (const std::string sCut = drive::cutText(pWidget); !sCut.empty())
      vecProblems.push_back(std::string(szPage) + ": " + sCut);
    return true;
  });
}

// The saves of each kind that the menus list, so that their save pages show.
void writeSave(const std::filesystem::path& file, uint32_t eMode) {
  // The manager lives only for this call, so the save is written and let go before the program
  // starts and lists it.
  std::filesystem::create_directories(file.parent_path());
  DatabaseManager manager;
  manager.openSave(file.string(), false);
  GameInfo info;
  info.m_eGameMode = eMode;
  manager.writeGameInfo(info);
}

// Every layout of the install loads without a toolkit error, every menu binds the widgets it looks
// for, and on every page, tab and pop-up of the front end each shown text is a text of the
// language table, never a raw tag.
TEST_F(MenuProgram, EveryLayoutLoadsAndEveryPageShowsTheTextsOfTheLanguageTable) {
  // Written before the run, because the menus find their saves on disk. The three kinds are told
  // apart by folder as well as by mode, so the same file name can be used for each.
  const std::filesystem::path saves = m_user / "user" / "User" / "DefaultUser" / "Save";
  writeSave(saves / "Walk.db", 1);
  writeSave(saves / "Survival" / "Walk.db", 14);
  writeSave(saves / "Custom" / "Walk.db", 15);
  std::vector<std::string> vecProblems;
  std::vector<std::string> vecPages;
  size_t uLayouts = 0, uTexts = 0;
  bool bWalked = false;
  EXPECT_EQ(
      runWith([&](Rigwork& game) {
        if (bWalked || !inMenu(game)) return;
        // The whole walk happens within one frame, by calling the menus directly instead of
        // clicking. The flag is set before the first ASSERT, so a walk that breaks off is not
        // started again.
        bWalked = true;
        auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
        ASSERT_NE(pMenu, nullptr);
        MainMenuRootGui& root = *pMenu->getRootGui();
        auto page = [&](const char* szName) {
          vecPages.push_back(szName);
          expectNoRawTag(szName, vecProblems, uTexts);
        };
        page("main menu");
        root.showSubMenu(root.getChooser());
        page("game mode chooser");
        root.showSubMenu(root.getSurvivalMenu());
        page("survival");
        root.showSubMenu(root.getCreativeMenu());
        page("creative saves");
        root.getCreativeMenu()->setPage(CreativeModeMenu::Page_NewWorld);
        page("creative new world");
        root.getCreativeMenu()->setPage(CreativeModeMenu::Page_Saves);
        root.getCreativeMenu()->setPage(CreativeModeMenu::Page_SaveMods);
        page("creative mods of a save");
        root.showSubMenu(root.getCustomGameMenu());
        page("custom game saves");
        root.getCustomGameMenu()->setPage(CustomGameModeMenu::Page_NewGame);
        page("custom game new game");
        root.showSubMenu(root.getChallengeMenu());
        page("challenge packs");
        root.getChallengeMenu()->setPage(ChallengeModeMenu::Page_Builder);
        page("challenge builder");
        root.getChallengeMenu()->getBuilder().showPackChooser();
        page("challenge pack chooser");
        // The chooser has to go before the next page is read, or its texts would be counted and
        // reported under that page's name.
        root.getChallengeMenu()->getBuilder().closePopups();
        root.showSubMenu(root.getCharacterMenu());
        page("character");
        root.showSubMenu(root.getOptionsMenu());
        for (const char* szTab : {"Controls", "Audio", "Display", "Graphics"}) {
          root.getOptionsMenu()->selectTab(szTab);
          page(szTab);
          // Started with "-window": the display page names the mode the game runs in.
          if (std::string(szTab) == "Display") {
            int32_t iMode = 0;
            EXPECT_TRUE(g_rigworkGameSettings->getInt("DisplayMode", iMode));
            EXPECT_EQ(iMode, int32_t(DisplayMode::Windowed));
            EXPECT_NE(textShowing("SelectedValue", "Windowed"), nullptr) << "the display mode row";
          }
        }
        root.getOptionsMenu()->selectTab("Controls");
        auto* pControls = dynamic_cast<ControlOptionsMenu*>(root.getOptionsMenu()->getCurrentPage());
        ASSERT_NE(pControls, nullptr);
        // Action 10 is Jump, the same number the restart check expects for the J key.
        pControls->getPopup()->show(10, 0);
        page("binding capture");
        pControls->getPopup()->hide();
        root.open();
        // Each kind of pop-up, one at a time.
        PopUpManager& popUps = *g_rigworkPopUpManager;
        popUps.postMessage("ERROR_MESSAGE", "#{ERRMSG_INVALID_SAVE_FILE}", false, nullptr);
        // One word of 300 letters, with no blank where a line could break.
        popUps.postMessage("ERROR_MESSAGE", std::string(300, 'x'), false, nullptr);
        popUps.postYesNo("#{MENU_YN_TITLE_ARE_YOU_SURE}", "#{MENU_YN_MESSAGE_DELETE_GAME}", nullptr, nullptr);
        popUps.postYesNo("", "#{CHALLENGE_BUILDER_SAVE_BEFORE_EXIT}", nullptr, nullptr);
        popUps.postYesNoCancel("#{MENU_INGAME_EXIT}", "#{MENU_YN_MESSAGE_CONFIRM}", nullptr, nullptr);
        popUps.postInput("#{MENU_OPTIONS}", nullptr, 32);
        for (const char* szKind :
             {"message", "long message", "question", "untitled question", "three answers", "input"}) {
          // The names in the list follow the order of the posts above. Each turn brings up the
          // next pop-up, reads it and cancels it, so a post added above needs its name at the same
          // place here.
          popUps.update();
          page(szKind);
          popUps.onCancel();
        }
        game.getLoadingScreen()->show(LoadingScreen::Kind_Creative, true);
        page("loading screen");
        game.getLoadingScreen()->hide(false);
        // Every layout of the install, loaded once more under a hidden parent.
        MyGUI::Widget* pParent = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
            "PanelEmpty", MyGUI::IntCoord(0, 0, 1280, 720), MyGUI::Align::Default, "Back");
        pParent->setVisible(false);
        const std::filesystem::path layouts =
            std::filesystem::path(std::getenv("RIGWORK_INSTALL_DIR")) / "data" / "Data" / "Gui" / "Layouts";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(layouts)) {
          if (entry.path().extension() != ".layout") continue;
          // Turns a file's place on disk into the path form the GUI loads by, with forward slashes
          // on every platform: Sub/A.layout becomes $GAME_DATA/Gui/Layouts/Sub/A.layout.
          const std::string sPath =
              "$GAME_DATA/Gui/Layouts/" + std::filesystem::relative(entry.path(), layouts).generic_string();
          if (g_rigworkGuiSystemManager->loadLayout(sPath, pParent).empty())
            vecProblems.push_back("the layout " + sPath + " made no widget");
          ++uLayouts;
          // Every tag a layout writes has a text in the table; none shows empty.
          const std::string sText = readAll(entry.path());
          // Cuts out what stands between "#{" and "}". For "#{MENU_OPTIONS}" at 0 the brace is at
          // 14, so 14 - 0 - 2 = 12 characters are taken from position 2. An opening without an end
          // stops the scan of that file.
          for (size_t uAt = sText.find("#{"); uAt != std::string::npos; uAt = sText.find("#{", uAt + 2)) {
            const size_t uEnd = sText.find('}', uAt);
            if (uEnd == std::string::npos) break;
            const std::string sTag = sText.substr(uAt + 2, uEnd - uAt - 2);
            std::string sShown;
            if (sTag != "LANGUAGE" && (!g_rigworkGuiSystemManager->findTag(sTag, sShown) || sShown.empty()))
              vecProblems.push_back(sPath + " names the tag " + sTag + ", which has no text");
          }
        }
        // Takes every widget loaded under the parent with it, so none of them is left when the
        // program shuts down.
        MyGUI::WidgetManager::getInstance().destroyWidget(pParent);
        game.getWindow()->postQuit();
      }),
      0);
  ASSERT_TRUE(bWalked);
  EXPECT_GE(uLayouts, 48u);
  EXPECT_GT(uTexts, 300u) << "the walk saw too few texts";
  // An ASSERT that fails inside the hook only cuts the walk short; the missing pages then show up
  // in this count. A new page() call needs the number raised.
  EXPECT_EQ(vecPages.size(), 24u);
  for (const std::string& sProblem : vecProblems)
    ADD_FAILURE() << sProblem;
  // Neither the toolkit nor the menus' widget lookups found anything wrong.
  const std::string sGuiLog = readAll(g_sGuiLogFilePath);
  std::istringstream lines(sGuiLog);
  for (std::string sLine; std::getline(lines, sLine);)
    EXPECT_EQ(sLine.find("|  Error  |"), std::string::npos) << sLine;
  // The message calls substr with the found position, which would throw for npos. That is no
  // danger, as it is built only when the check has failed and the text was found.
  for (const char* szLine :
       {"Could not find widget", "Could not cast widget", "cannot be read and is refused"})
    EXPECT_EQ(m_sLog.find(szLine), std::string::npos) << m_sLog.substr(m_sLog.find(szLine), 300);
}

} // namespace

} // namespace menu_program_test
