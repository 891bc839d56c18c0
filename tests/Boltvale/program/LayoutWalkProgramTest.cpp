// Every page of the front end, every window of a creative game and the crafting stations of a
// survival game at 1280 x 720, through the real window, one drawn frame each: no text is cut short
// (wider than its box, shortened to "...", clipped by its parents) and no two sibling texts or
// buttons are drawn over each other. With RIGWORK_TEST_SHOTS (the front end) and RIGWORK_SHOT_DIR
// (the game) set each page's frame is kept there. Once a game plays beneath the loading screen, the
// screen no longer holds the pointer.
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
#include "Boltvale/menus/NewChallengeBuilderMenu.h"
#include "Boltvale/menus/SurvivalModeMenu.h"
#include "Boltvale/options/ControlOptionsMenu.h"
#include "Boltvale/options/OptionsMenu.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamOverlay.h"
#include "savedb/DatabaseManager.h"

#include "Boltvale/hud/ChatGui.h"
#include "Boltvale/hud/InGameCharacterCustomizationGui.h"
#include "Boltvale/hud/InGameMainMenu2.h"
#include "Boltvale/items/CraftBotGui.h"
#include "Boltvale/items/HideoutGui.h"
#include "Boltvale/items/WorkbenchGui.h"
#include "Boltvale/items/WrencherStationGui.h"
#include "Boltvale/player/LuaTool.h"
#include "Boltvale/program/BuildingDriver.h"
#include "Boltvale/program/FrameReadBack.h"
#include "Boltvale/program/LayoutCheck.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace layout_walk_program_test {

namespace {

// Makes a save file holding a GameInfo in which only the game mode is set; the other fields keep
// what GameInfo starts them with. It has to run before the program does, since the front end walk
// expects the files to be there already.
void writeSave(const std::filesystem::path& file, uint32_t eMode) {
  // The user folder is a new temporary one, so the save's folders may not exist yet; a folder that
  // does exist is no error here.
  std::filesystem::create_directories(file.parent_path());
  DatabaseManager manager;
  manager.openSave(file.string(), false);
  GameInfo info;
  info.m_eGameMode = eMode;
  manager.writeGameInfo(info);
}

// A page of the walk. Its name goes into the shot's name ("survival" is kept as "layout-survival")
// and into the fault check; show is called once, and the page is checked in a later frame
// callback.
struct Page {
  const char* szName;
  std::function<void(MainMenuRootGui&)> show;
};

// The pages are shown in one run of the program, in this order, and some lean on the one before:
// the pack chooser opens over the builder page, the question puts away the binding popup, and the
// loading screen cancels the question. A page put in between must leave the menu as the next one
// expects it.
std::vector<Page> frontEndPages() {
  std::vector<Page> vec = {
      {"main-menu", [](MainMenuRootGui&) {}},
      {"game-mode-chooser", [](MainMenuRootGui& root) { root.showSubMenu(root.getChooser()); }},
      {"survival", [](MainMenuRootGui& root) { root.showSubMenu(root.getSurvivalMenu()); }},
      {"creative-saves", [](MainMenuRootGui& root) { root.showSubMenu(root.getCreativeMenu()); }},
      {"creative-new-world",
       [](MainMenuRootGui& root) { root.getCreativeMenu()->setPage(CreativeModeMenu::Page_NewWorld); }},
      {"creative-save-mods",
       [](MainMenuRootGui& root) {
         // The page before left this menu on Page_NewWorld, so it goes back to the saves before it
         // goes on to the mods of a save.
         root.getCreativeMenu()->setPage(CreativeModeMenu::Page_Saves);
         root.getCreativeMenu()->setPage(CreativeModeMenu::Page_SaveMods);
       }},
      {"custom-game-saves", [](MainMenuRootGui& root) { root.showSubMenu(root.getCustomGameMenu()); }},
      {"custom-game-new",
       [](MainMenuRootGui& root) { root.getCustomGameMenu()->setPage(CustomGameModeMenu::Page_NewGame); }},
      {"challenge-packs", [](MainMenuRootGui& root) { root.showSubMenu(root.getChallengeMenu()); }},
      {"challenge-builder",
       [](MainMenuRootGui& root) { root.getChallengeMenu()->setPage(ChallengeModeMenu::Page_Builder); }},
      {"challenge-pack-chooser",
       [](MainMenuRootGui& root) { root.getChallengeMenu()->getBuilder().showPackChooser(); }},
      {"character",
       [](MainMenuRootGui& root) {
         // The pack chooser is still open from the page before and is closed first, so that it
         // does not lie over the character menu.
         root.getChallengeMenu()->getBuilder().closePopups();
         root.showSubMenu(root.getCharacterMenu());
       }},
  };
  // The page keeps szTab as a bare pointer, which holds because it points to a string literal; the
  // lambda takes a std::string of its own for selectTab.
  for (const char* szTab : {"Controls", "Audio", "Display", "Graphics"})
    vec.push_back({szTab, [sTab = std::string(szTab)](MainMenuRootGui& root) {
                     root.showSubMenu(root.getOptionsMenu());
                     root.getOptionsMenu()->selectTab(sTab);
                   }});
  vec.push_back({"binding-capture", [](MainMenuRootGui& root) {
                   // The loop above ended on "Graphics", so the Controls tab is selected again;
                   // the cast below finds a ControlOptionsMenu only while that page is the current
                   // one.
                   root.getOptionsMenu()->selectTab("Controls");
                   auto* pControls =
                       dynamic_cast<ControlOptionsMenu*>(root.getOptionsMenu()->getCurrentPage());
                   // A failed ASSERT returns from this lambda only: the failure is recorded, no
                   // popup is shown, and the walk goes on to check the page as it stands.
                   ASSERT_NE(pControls, nullptr);
                   pControls->getPopup()->show(10, 0);
                 }});
  vec.push_back({"question", [](MainMenuRootGui& root) {
                   auto* pControls =
                       dynamic_cast<ControlOptionsMenu*>(root.getOptionsMenu()->getCurrentPage());
                   // The capture popup of the page before is put away, or it would be drawn
                   // together with the question.
                   if (pControls != nullptr) pControls->getPopup()->hide();
                   root.open();
                   g_rigworkPopUpManager->postYesNoCancel("#{MENU_INGAME_EXIT}", "#{MENU_YN_MESSAGE_CONFIRM}",
                                                          nullptr, nullptr);
                   g_rigworkPopUpManager->update();
                 }});
  vec.push_back({"loading-screen", [](MainMenuRootGui&) {
                   // The question posted by the page before is cancelled here, so that the loading
                   // screen is looked at without it.
                   g_rigworkPopUpManager->onCancel();
                   g_rigwork->getLoadingScreen()->show(LoadingScreen::Kind_Creative, true);
                 }});
  return vec;
}

// Gives each test user folders of its own: gtest makes a new fixture object for every test, so
// saves written by one test are not in the folder of the other.
class LayoutWalk : public testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps gtest from running the test's body, so the program is not
    // started without its test folders.
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }
  TempDir m_user;
};

// The saves are written, then the program runs with a frame callback that walks the pages. A page
// takes at least two callbacks: one shows it, a later one reads the frame back, keeps the shot and
// collects the faults. Faults are reported after the program has ended, so one run lists those of
// all pages.
TEST_F(LayoutWalk, EveryFrontEndPageAt1280x720ShowsEachTextWholeAndNothingDrawnOverAnother) {
  const std::filesystem::path saves = m_user / "user" / "User" / "DefaultUser" / "Save";
  writeSave(saves / "Walk.db", 1);
  writeSave(saves / "Survival" / "Walk.db", 14);
  writeSave(saves / "Custom" / "Walk.db", 15);
  // The hook below holds this list and the counters by reference; they outlive it because
  // runGameProgram is called and returns within this scope.
  const std::vector<Page> vecPages = frontEndPages();
  std::vector<std::string> vecFaults;
  size_t uPage = 0, uChecked = 0;
  // False while the page at uPage has yet to be shown, true while it waits to be checked.
  bool bShown = false;
  int iFrames = 0;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    // A limit for a walk that gets stuck: the program is asked to quit at the 6000th callback, and
    // the count of checked pages then falls short below. The test is for equality, so the quit is
    // posted once.
    if (++iFrames == 6000) game.getWindow()->postQuit();
    // The index is tested first because uPage equals the list's size once the last page is
    // checked.
    const bool bLoadingPage =
        uPage < vecPages.size() && std::string(vecPages[uPage].szName) == "loading-screen";
    // A loading screen holds the walk up only while no page is shown. Once one is, the loading
    // screen may be the page itself, and waiting for it to go would leave that page unchecked.
    if (game.getCurrentStateType() != GameStateType::Menu || (game.getLoadingScreen()->isShown() && !bShown))
      return;
    auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
    ASSERT_NE(pMenu, nullptr);
    if (uPage == vecPages.size()) {
      game.getLoadingScreen()->hide(false);
      game.getWindow()->postQuit();
      return;
    }
    if (!bShown) {
      // The size is tested before every page, as a page shown earlier might have changed it; on
      // another size the page is not shown.
      ASSERT_EQ(MyGUI::RenderManager::getInstance().getViewSize(), MyGUI::IntSize(1280, 720));
      vecPages[uPage].show(*pMenu->getRootGui());
      bShown = true;
      return;
    }
    // The frame presented after the page was shown draws it.
    if (bLoadingPage && !game.getLoadingScreen()->isVisible()) return;
    frame_readback::keepShot(frame_readback::readFrame(game),
                             std::string("layout-") + vecPages[uPage].szName);
    for (std::string& s : layout_check::faultsOnScreen(vecPages[uPage].szName))
      vecFaults.push_back(std::move(s));
    ++uChecked;
    ++uPage;
    bShown = false;
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  // EXPECT rather than ASSERT, so that a bad exit code still lets the page count and the collected
  // faults be reported.
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  EXPECT_EQ(uChecked, vecPages.size()) << readAll(g_sLogFilePath);
  for (const std::string& s : vecFaults)
    ADD_FAILURE() << s;
}

// A window of the game: how a player opens it, when it shows, how it is closed and when it has
// gone.
struct Window {
  // Names the window's steps, its shot and its faults. The steps point into this string, so the
  // window must neither move nor be destroyed while they run.
  std::string sName;
  std::function<void()> open;
  // Asked again and again until it is true, so it may do work of its own on the way: the
  // customisation and the options entries click their tabs here.
  std::function<bool()> shown;
  std::function<void()> close;
  std::function<bool()> closed;
};

// Looks the manager up at each call. The lambdas below are made before the program runs and call
// this only when a step plays, when the manager is there.
InGameGuiManager& guis() { return *g_rigworkInGameGuiManager; }

bool nothingOpen() { return guis().getExclusiveGui() == nullptr; }

// A part window, opened by the manager as a part's use opens it, and given up as its part does.
Window partWindow(const char* szName,
                  InGameGuiManager::InterfacePtr (InGameGuiManager::*fnOpen)(InGameGuiManager::OnClose)) {
  // std::function copies its lambda, so a handle captured by value would be a separate one in
  // open, shown and close. The shared cell lets close give up the very handle that open was given.
  auto pHeld = std::make_shared<InGameGuiManager::InterfacePtr>();
  return {szName, [=] { *pHeld = (guis().*fnOpen)(nullptr); },
          [=] { return *pHeld != nullptr && guis().getExclusiveGui() != nullptr; },
          [=] {
            // The window is closed while the handle is still held; only then is the handle
            // dropped.
            guis().closeActiveGui();
            pHeld->reset();
          },
          nothingOpen};
}

// Builds the windows in the order they are walked. Each is closed until no exclusive window is
// left (the chat until it is no longer open), so the next one starts from the plain game; the hud
// has nothing to open or close.
std::vector<Window> gameWindows() {
  using menu_driver::tap;
  using menu_driver::visible;
  // One key for several uses: it opens the pause menu from the plain game, and closes the pause
  // menu or the chat when one of them is open.
  auto escape = [] { tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); };
  std::vector<Window> vec = {
      {"hud", [] {}, [] { return visible("HotbarPanel") != nullptr; }, [] {}, [] { return true; }},
      {"pause-menu", escape,
       [] { return guis().getExclusiveGui() == &guis().getPauseMenu() && visible("Resume") != nullptr; },
       escape, nothingOpen},
      {"inventory", [] { tap(SDL_SCANCODE_I, SDLK_i); },
       [] { return guis().getExclusiveGui() == &guis().getInventoryWindow(); },
       [] { guis().closeActiveGui(); }, nothingOpen},
      {"handbook", [] { guis().openHandbook(); },
       [] { return guis().getExclusiveGui() == &guis().getHandbook(); }, [] { guis().closeActiveGui(); },
       nothingOpen},
      {"chat", [] { tap(SDL_SCANCODE_RETURN, SDLK_RETURN); }, [] { return guis().getChatGui().isOpen(); },
       escape, [] { return !guis().getChatGui().isOpen(); }},
      {"lift", [] { guis().openLiftGui(); }, [] { return guis().getExclusiveGui() == &guis().getLiftGui(); },
       [] { guis().closeActiveGui(); }, nothingOpen},
      {"friends-overlay",
       [] {
         // Shift goes down before Tab and up after it, and the Tab events carry the Shift
         // modifier, so that the game sees Shift+Tab and not a plain Tab.
         menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, KMOD_LSHIFT);
         menu_driver::key(SDL_SCANCODE_TAB, SDLK_TAB, true, KMOD_LSHIFT);
         menu_driver::key(SDL_SCANCODE_TAB, SDLK_TAB, false, KMOD_LSHIFT);
         menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
       },
       [] {
         return g_rigworkSteamApi != nullptr && g_rigworkSteamApi->getOverlayView() != nullptr &&
                g_rigworkSteamApi->getOverlayView()->isShown();
       },
       [] {
         // There is no null test here: close relies on shown having found the overlay view before.
         g_rigworkSteamApi->getOverlayView()->hide();
         guis().closeActiveGui();
       },
       nothingOpen},
  };
  // The customisation window a script makes (its handle kept while it is walked), on its torso tab.
  auto pCustomisation = std::make_shared<std::shared_ptr<LuaGuiInterface>>();
  vec.push_back({"customisation",
                 [=] {
                   *pCustomisation =
                       guis().createScriptGui(std::make_shared<InGameCharacterCustomizationGui>(), false);
                   // Without a window nothing is opened, shown stays false, and the step does not
                   // pass.
                   if (*pCustomisation) (*pCustomisation)->open();
                 },
                 [=] {
                   // The cast gives null both when no window is open and when the open one is of
                   // another kind.
                   auto* pWindow = dynamic_cast<InGameCharacterCustomizationGui*>(guis().getExclusiveGui());
                   if (pWindow == nullptr || !pWindow->isActive()) return false;
                   // The tab is selected only while another is current. The category is read again
                   // afterwards, so the step passes in this call if the change is immediate and in
                   // a later one if not.
                   if (pWindow->getCurrentCategory() != CustomizationCategory_Torso)
                     pWindow->selectCategory(pWindow->getMainPanel()->findWidget("Torso"));
                   return pWindow->getCurrentCategory() == CustomizationCategory_Torso;
                 },
                 [=] {
                   guis().closeActiveGui();
                   pCustomisation->reset();
                 },
                 nothingOpen});
  // The in-game options, each tab clicked as a player does from the pause menu.
  for (const char* szTab : {"Gameplay", "Controls", "Audio", "Display", "Graphics"}) {
    // Made inside the loop, so each tab has its own flag. It remembers that "Options" was clicked,
    // as shown is asked many times and must not click it again.
    auto pClicked = std::make_shared<bool>(false);
    const std::string sTab = szTab;
    vec.push_back({"pause-options-" + sTab,
                   [=] {
                     *pClicked = false;
                     escape();
                   },
                   [=] {
                     // Three stages over several calls: with the pause menu up "Options" is
                     // clicked, then the tab is clicked while it is not selected, then the
                     // selected tab ends the wait. For "Audio" the last call finds the "Audio"
                     // button visible and selected.
                     if (!*pClicked && visible("Resume") != nullptr)
                       *pClicked = menu_driver::clickWidget("Options");
                     auto* pTab = dynamic_cast<MyGUI::Button*>(visible(sTab));
                     if (pTab != nullptr && !pTab->getStateSelected()) menu_driver::clickWidget(sTab);
                     return pTab != nullptr && pTab->getStateSelected();
                   },
                   [] { guis().closeActiveGui(); }, nothingOpen});
  }
  // The windows are copied out of this temporary list into the vector; the copies still share the
  // handle cell that partWindow made for each.
  for (const Window& window : {partWindow("engine", &InGameGuiManager::openEngineGui),
                               partWindow("light", &InGameGuiManager::openLightGui),
                               partWindow("logic-gate", &InGameGuiManager::openLogicGui),
                               partWindow("timer", &InGameGuiManager::openTimerGui),
                               partWindow("piston", &InGameGuiManager::openPistonGui),
                               partWindow("sequence", &InGameGuiManager::openSequenceGui),
                               partWindow("sensor", &InGameGuiManager::openSensorGui),
                               partWindow("tone", &InGameGuiManager::openToneGui),
                               partWindow("chest", &InGameGuiManager::openContainerGui)})
    vec.push_back(window);
  return vec;
}

using building_driver::BuildingProgram;

// Each window gives two steps: one opens it, waits until it shows and names its shot; the next
// collects its faults, closes it and waits until it has gone. The steps that put the lift down are
// then set in front of them all.
TEST_F(BuildingProgram, EveryGameWindowAt1280x720ShowsEachTextWholeAndNothingDrawnOverAnother) {
  // The steps keep references to these windows and pointers into their names, so the list must not
  // grow or be changed after this.
  const std::vector<Window> vecWindows = gameWindows();
  std::vector<std::string> vecFaults;
  std::vector<building_driver::Step> vecSteps;
  // Filled completely before the loop below takes any c_str(): a later push_back could move the
  // strings, and the pointers in the steps would then point to memory given up.
  std::vector<std::string> vecShots;
  for (const Window& window : vecWindows)
    vecShots.push_back("layout-game-" + window.sName);
  for (size_t u = 0; u < vecWindows.size(); ++u) {
    const Window& window = vecWindows[u];
    vecSteps.push_back({window.sName.c_str(), [&window](MyPlayer&) { window.open(); },
                        [&window](MyPlayer&) { return window.shown(); }, vecShots[u].c_str()});
    // The faults are gathered in the action, before close, because the check reads what is on the
    // screen at that moment.
    vecSteps.push_back({window.sName.c_str(),
                        [&window, &vecFaults](MyPlayer&) {
                          for (std::string& s : layout_check::faultsOnScreen(window.sName))
                            vecFaults.push_back(std::move(s));
                          window.close();
                        },
                        [&window](MyPlayer&) { return window.closed(); }});
  }
  // The lift's window is its owner's: a lift is put down first.
  const Uuid kLiftTool = Uuid::fromString("5cc12f03-275e-4c8e-b013-79fc0f913e1b");
  // Counted from 0: the key pressed is SDL_SCANCODE_1 + 5, which is the 6 key.
  constexpr int32_t kLiftSlot = 5;
  // Written by the first lift step while the game runs and read later through liftSpot, which
  // holds it by reference.
  Vec3 ground(0.0f);
  // The spot lies beside the player and not under the feet: from ground (10, 10, 0) the point
  // (8.75, 12.5, 0) is handed to groundCell.
  const auto liftSpot = [&ground] { return building_driver::groundCell(ground + Vec3(-1.25f, 2.5f, 0.0f)); };
  const std::vector<building_driver::Step> vecLift = {
      {"the view turns down to the ground", [](MyPlayer&) { building_driver::move(0, 573); },
       [&](MyPlayer& player) {
         // The ground's height is read from the look target, so the view must have turned down to
         // -0.7 or lower and have hit something.
         if (player.getPitch() > -0.7f || player.getLookTarget().valid == 0) return false;
         const Vec3 at = player.getPosition();
         // x and y are the player's, z is that of the point looked at, which gives the ground's
         // height at the player's place.
         ground = Vec3(at.x, at.y, player.getLookTarget().pointWorld.z());
         player.setHotbarItem(kLiftSlot, kLiftTool);
         return true;
       }},
      {"the lift is taken into the hands and the view turns to where it goes",
       [&](MyPlayer& player) {
         menu_driver::tap(SDL_Scancode(SDL_SCANCODE_1 + kLiftSlot), SDLK_1 + kLiftSlot);
         building_driver::steer(player, liftSpot());
       },
       [&](MyPlayer& player) {
         const auto pTool = std::dynamic_pointer_cast<LuaTool>(player.getEquippedTool());
         // steer comes first, so the view goes on turning at each call while the tool is not
         // ready; behind the tool's test it would stand still until then.
         return building_driver::steer(player, liftSpot()) && pTool && pTool->isScriptEquipped();
       }},
      {"a click puts the lift there",
       [](MyPlayer&) {
         building_driver::button(SDL_BUTTON_LEFT, true);
         building_driver::button(SDL_BUTTON_LEFT, false);
       },
       [](MyPlayer& player) { return player.getOwnedLift() != nullptr; }},
  };
  // In front of every window, since the "lift" entry needs a lift the player owns. The steps may
  // move in the vector: their pointers lead into vecWindows and vecShots, which stay put.
  vecSteps.insert(vecSteps.begin(), vecLift.begin(), vecLift.end());
  std::string sFailed;
  ASSERT_EQ(run(building_driver::playSteps(vecSteps, sFailed)), 0) << m_sLog;
  // Shows the last 6000 characters of the log: one of 10000 is cut from 4000. A shorter one is
  // taken from 0, as the unsigned subtraction would wrap round and substr would throw.
  EXPECT_EQ(sFailed, "") << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  for (const std::string& s : vecFaults)
    ADD_FAILURE() << s;
}

} // namespace

namespace {

// A crafting station of a new survival game: the view turns onto it, E opens its window, which is
// walked once it shows what the station offers.
std::vector<building_driver::Step> stationSteps(const char* szName, const Uuid& kind,
                                                std::function<bool(GuiBase*)> filled,
                                                std::vector<std::string>& vecFaults) {
  using namespace building_driver;
  // Shared by the action that looks the station up and the check that aims at it, which are
  // separate copies of their captures.
  auto pPart = std::make_shared<std::shared_ptr<ControllerBase>>();
  // The step is given only the c_str() of this text. The last step names pShot so that its lambda
  // captures it, which keeps the text alive as long as the steps.
  auto pShot = std::make_shared<std::string>("layout-game-" + std::string(szName));
  return {{szName, [=](MyPlayer&) { *pPart = controllerOfKind(kind); },
           [=](MyPlayer& player) {
             // Looked up again at each call while it is null, as the station may not be there yet
             // when the step begins.
             if (*pPart == nullptr) *pPart = controllerOfKind(kind);
             if (*pPart == nullptr || !steer(player, partPoint(*pPart))) return false;
             const std::shared_ptr<ChildShape> pShape = aimedShape(player);
             // A view turned to the point is not enough, for another shape may stand in between.
             // The shape aimed at must belong to the station, or E would go to something else.
             return pShape != nullptr && pShape->m_uControllerId == (*pPart)->getId();
           }},
          {szName,
           [](MyPlayer&) {
             key(SDL_SCANCODE_E, SDLK_e, true);
             key(SDL_SCANCODE_E, SDLK_e, false);
           },
           [=](MyPlayer&) {
             GuiBase* pWindow = guis().getExclusiveGui();
             // filled is called only with an active window, and again at each call until it is
             // true, so it may gather its answer over several frames.
             return pWindow != nullptr && pWindow->isActive() && filled(pWindow);
           },
           pShot->c_str()},
          {szName,
           [=, &vecFaults](MyPlayer&) {
             (void)pShot;
             for (std::string& s : layout_check::faultsOnScreen(szName))
               vecFaults.push_back(std::move(s));
             guis().closeActiveGui();
           },
           [](MyPlayer&) { return nothingOpen(); }}};
}

// Whether a window's "Preview" canvas shows its item turning: once the item is in the preview
// scene, a read-back of the canvas is kept, and a later one (the item turned by a fifth of a
// radian) differs from it.
template <class Window> std::function<bool(Window&)> previewTurns() {
  // The state lies behind shared pointers because the function is copied into the steps: all
  // copies then work on the same first frame and angle, and the lambda can change them without
  // being mutable.
  auto pFirst = std::make_shared<frame_readback::Frame>();
  auto pAngle = std::make_shared<float>(0.0f);
  return [=](Window& window) {
    MyGUI::Widget* pCanvas =
        window.getSidePanel() != nullptr ? window.getSidePanel()->findWidget("Preview") : nullptr;
    // An empty preview scene has nothing to turn, and a first frame taken then would make the
    // item's mere appearance count as a change.
    if (pCanvas == nullptr || !pCanvas->getInheritedVisible() || window.getItemPreview().getBodyCount() == 0)
      return false;
    const MyGUI::IntCoord box = pCanvas->getAbsoluteCoord();
    // The first call that gets here only keeps the frame and the angle; the comparison needs a
    // later call.
    if (!pFirst->valid()) {
      *pFirst = frame_readback::readFrame(*g_rigwork);
      *pAngle = window.getItemPreview().m_fAngle;
      return false;
    }
    if (window.getItemPreview().m_fAngle < *pAngle + 0.2f) return false;
    const frame_readback::Frame now = frame_readback::readFrame(*g_rigwork);
    int iChanged = 0;
    for (int y = box.top; y < box.bottom(); ++y)
      for (int x = box.left; x < box.right(); ++x) {
        const auto a = now.at(x, y), b = pFirst->at(x, y);
        // A pixel counts when its three channel differences add up to more than 30: from (100,
        // 100, 100) to (112, 110, 109) is 31 and counts, to (110, 110, 110) is 30 and does not.
        iChanged += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
      }
    // At least 21 changed pixels are asked for, so a few stray ones do not pass as a turning item.
    return iChanged > 20;
  };
}

// The hud is walked first, then the stations one after another in a single game. Each station's
// last step waits until no window is open, so the next one starts with the view free to turn.
TEST_F(BuildingProgram, EverySurvivalStationsWindowAt1280x720ShowsEachTextWholeAndNothingDrawnOverAnother) {
  std::vector<std::string> vecFaults;
  std::vector<building_driver::Step> vecSteps = {
      {"the survival hud", [](MyPlayer&) {},
       [](MyPlayer&) { return menu_driver::visible("QuestTask") != nullptr; }, "layout-game-survival-hud"},
      {"the survival hud",
       [&](MyPlayer&) {
         for (std::string& s : layout_check::faultsOnScreen("survival-hud"))
           vecFaults.push_back(std::move(s));
       },
       [](MyPlayer&) { return true; }},
  };
  // The steps are copied and the vector passed in is destroyed; the part and the shot's name live
  // on through the shared pointers in the copies.
  const auto add = [&](std::vector<building_driver::Step> vec) {
    vecSteps.insert(vecSteps.end(), vec.begin(), vec.end());
  };
  add(stationSteps(
      "craft-bot", Uuid::fromString("b63c6440-dfc2-4da7-acdb-3c385080b2e4"),
      [](GuiBase* p) {
        auto* pBot = dynamic_cast<CraftBotGui*>(p);
        // An empty recipe list would leave few texts to check, so the window counts as filled from
        // the first recipe on.
        return pBot != nullptr && pBot->getRecipeCount() > 0;
      },
      vecFaults));
  add(stationSteps(
      "station-hub", Uuid::fromString("6867f6a6-b9c8-5c2e-b16f-252cfa30e96a"),
      [turns = previewTurns<WrencherStationGui>()](GuiBase* p) {
        auto* pHub = dynamic_cast<WrencherStationGui*>(p);
        // turns is made once, with the list of steps, and is not called before the grid has items.
        // Made anew inside the check, it would have no first frame to compare with and would never
        // be true.
        return pHub != nullptr && pHub->getMaterialGrid()->getItemCount() > 0 && turns(*pHub);
      },
      vecFaults));
  add(stationSteps(
      "trader", Uuid::fromString("3dbd5147-9f34-5c35-84b3-9120c5242ba5"),
      [turns = previewTurns<HideoutGui>()](GuiBase* p) {
        auto* pTrader = dynamic_cast<HideoutGui*>(p);
        return pTrader != nullptr && pTrader->getTradeCount() > 0 && turns(*pTrader);
      },
      vecFaults));
  add(stationSteps(
      "workbench", Uuid::fromString("68b899be-f472-51fa-a7a5-a59c00fa1e57"),
      [](GuiBase* p) {
        auto* pBench = dynamic_cast<WorkbenchGui*>(p);
        return pBench != nullptr && pBench->getRecipeCount() > 0;
      },
      vecFaults));
  std::string sFailed;
  ASSERT_EQ(run(building_driver::playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << m_sLog.substr(m_sLog.size() > 6000 ? m_sLog.size() - 6000 : 0);
  for (const std::string& s : vecFaults)
    ADD_FAILURE() << s;
}

} // namespace

namespace {

// The widget that holds the pointer's focus when it is the loading screen's (or under it), else
// the empty text.
std::string loadingScreenFocus() {
  MyGUI::Widget* pFocus = MyGUI::InputManager::getInstance().getMouseFocusWidget();
  // Climbs from the focused widget to the root, so a child deep inside the screen is found too.
  // With no focus the loop does not run and the empty text is returned.
  for (MyGUI::Widget* p = pFocus; p != nullptr; p = p->getParent())
    if (p->getName() == "LoadingScreen" || p->getName() == "StartScreen") return layout_check::pathOf(pFocus);
  return {};
}

// The pointer moves over the loading screen while a game loads. The game plays beneath it for a
// while before it lifts (until the world is drawn): from then on a click reaches the game, and no
// widget of the screen holds the pointer, then or after it has lifted.
TEST_F(LayoutWalk, OnceAGamePlaysBeneathTheLoadingScreenNoneOfItHoldsThePointer) {
  // The stages only go forward, one frame callback at a time. Ending in Leaving proves that the
  // game loaded, that the screen lifted and that the frames after it were watched.
  enum class Stage { Menu, Loading, Playing, Leaving } eStage = Stage::Menu;
  // Keeps the first widget found holding the pointer; later finds do not replace it.
  std::string sHeld;
  // Shows that the game was seen playing under the screen at all; without it an empty sHeld could
  // simply mean that the case never came up.
  bool bPlayedBeneath = false;
  // iFrames also moves the pointer: 640 + iFrames % 2 gives 640 and 641 in turn, so each frame
  // brings a real movement at the middle of the window.
  int iFrames = 0, iPlayFrames = 0;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) game.getWindow()->postQuit();
    switch (eStage) {
    case Stage::Menu:
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      menu_driver::focus();
      dynamic_cast<MenuState*>(game.getCurrentState().get())->startNewCreativeGame();
      eStage = Stage::Loading;
      return;
    case Stage::Loading:
      // A player's hand on the mouse while the bar fills.
      menu_driver::moveTo(640 + iFrames % 2, 360);
      // Before the game plays the loading screen may hold the pointer, so nothing is recorded
      // until the state is Game.
      if (game.getCurrentStateType() != GameStateType::Game) return;
      // Three cases: visible means the game plays beneath it, neither visible nor shown means it
      // has lifted, and shown but not visible is left for the next frame to settle.
      if (game.getLoadingScreen()->isVisible()) {
        bPlayedBeneath = true;
        if (sHeld.empty()) sHeld = loadingScreenFocus();
      } else if (!game.getLoadingScreen()->isShown()) {
        eStage = Stage::Playing;
      }
      return;
    case Stage::Playing:
      // The frames of the fade after the screen lifted.
      menu_driver::moveTo(640 + iFrames % 2, 360);
      if (sHeld.empty()) sHeld = loadingScreenFocus();
      // The pointer is watched for 30 frames after the lift. The stage changes together with the
      // request, so leaving is asked for once.
      if (++iPlayFrames == 30) {
        dynamic_cast<PlayState*>(game.getCurrentState().get())->requestLeave();
        eStage = Stage::Leaving;
      }
      return;
    case Stage::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu) game.getWindow()->postQuit();
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  // Any earlier stage means the run ended or met the frame limit before the watch was over, and
  // the findings below would prove nothing.
  ASSERT_EQ(eStage, Stage::Leaving) << readAll(g_sLogFilePath);
  EXPECT_TRUE(bPlayedBeneath) << "the loading screen lifted before the game played";
  EXPECT_EQ(sHeld, "") << "the loading screen holds the pointer over a game that plays";
}

} // namespace

} // namespace layout_walk_program_test
