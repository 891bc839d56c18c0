// The whole program on the offscreen video driver: start-up in its fixed order, frames of the menu
// with the GUI drawn into the back buffer, a quit through the window or a lost device and a clean
// shutdown.
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/shell/ClientWorld.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "core/BugSplatUtil.h"
#include "core/FrameGlobals.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "platform/crash/CrashReporter.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/steam/SteamApi.h"
#include "renderer/dx11/d3d11_device.h"
#include "savedb/DatabaseManager.h"

#include "Boltvale/program/FrameReadBack.h"
#include "Boltvale/program/MenuDriver.h"
#include "Boltvale/program/NewWorldDriver.h"
#include "Boltvale/program/ProgramFolders.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/FileDialog.h"
#include "MyGuiCommon/TabWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/SettingsWindow.h"
#include "renderer/FrameSettings.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <LinearMath/btQuickprof.h>
#include <MyGUI.h>
#include <SDL2/SDL.h>
#include <json/value.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace game_program_test {

namespace {

// A point of the view that no window covers, below the menu bar ({-1, -1} when windows cover it all):
// a click there gives the keys back to the view.
MyGUI::IntPoint openViewPoint() {
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  const MyGUI::LayerManager& layers = MyGUI::LayerManager::getInstance();
  for (int y = 60; y < view.height - 20; y += 20)
    for (int x = view.width - 40; x >= 20; x -= 20)
      if (layers.getWidgetFromPoint(x, y) == nullptr) return {x, y};
  return {-1, -1};
}

class GameProgram : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_sInstallDir = std::filesystem::path(szData).parent_path().string();
    setenv("RIGWORK_USER_DIR", (m_user / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_user / "logs").c_str(), 1);
  }

  // Before a test's first run: the user folder gets the tests' frame-rate cap and the start caches
  // earlier runs left, as the test asks.
  void prepareUserFolder() {
    if (m_bPrepared) return;
    m_bPrepared = true;
    if (m_bCapFrameRate) test_settings::capFrameRate(m_user.path());
    if (m_bStartCache) start_cache::seed(m_user.path());
  }
  // After a run that ended well: what it built goes to the start caches.
  void publishStartCache(int iResult) {
    if (m_bStartCache && iResult == 0 && !HasFailure()) start_cache::publish(m_user.path());
  }

  // Runs the program with a hook of its own; the run is ended after many frames in any case.
  int runWith(const std::function<void(Rigwork&)>& onFrame, std::vector<const char*> vecArgs = {}) {
    setenv("RIGWORK_INSTALL_DIR", m_sInstallDir.c_str(), 1);
    prepareUserFolder();
    GameProgramHooks hooks;
    hooks.onFrame = [this, &onFrame](Rigwork& game) {
      if (++m_iFrames == 3000) game.getWindow()->postQuit();
      onFrame(game);
    };
    vecArgs.insert(vecArgs.begin(), {"Boltvale", "-window"});
    const int iResult = runGameProgram(int(vecArgs.size()), vecArgs.data(), hooks);
    m_sLog = readAll(g_sLogFilePath);
    publishStartCache(iResult);
    return iResult;
  }

  // Runs the program until the given menu frame, where the window is closed, or where the device is
  // lost just before that frame's present.
  int run(const std::string& sInstallDir, int iMenuFrames, gpu::Result eLoseDevice = gpu::Result::Ok) {
    setenv("RIGWORK_INSTALL_DIR", sInstallDir.c_str(), 1);
    prepareUserFolder();
    GameProgramHooks hooks;
    hooks.onFrame = [this, iMenuFrames, eLoseDevice](Rigwork& game) {
      ++m_iFrames;
      if (game.getCurrentStateType() != GameStateType::Menu) return;
      m_bDeviceSeen = m_bDeviceSeen || rend::D3D11Device::getInstance() != nullptr;
      if (++m_iMenuFrames == iMenuFrames && eLoseDevice != gpu::Result::Ok) {
        game.getRenderDevice()->getGpuDevice()->reportDeviceLost(eLoseDevice);
      } else if (m_iMenuFrames == iMenuFrames) {
        m_bRead = game.getRenderDevice()->readBackBuffer(m_vecPixels);
        m_uWidth = game.getRenderDevice()->getBackBufferWidth();
        game.getWindow()->postQuit();
      }
    };
    const char* arrArgs[] = {"Boltvale", "-window"};
    const int iResult = runGameProgram(2, arrArgs, hooks);
    m_sLog = readAll(g_sLogFilePath);
    // Only the real install's caches are shared.
    if (sInstallDir == m_sInstallDir) publishStartCache(iResult);
    return iResult;
  }

  // The shader folder and material lists of the real install: the renderer's registration runs
  // before the GUI starts, so an install that should fail in its GUI needs them.
  void copyRendererData(const TempDir& install) {
    const std::filesystem::path from = std::filesystem::path(m_sInstallDir) / "data" / "Data";
    const std::filesystem::path to = install / "data" / "Data";
    for (const char* pFolder : {"Shaders", "Render"}) {
      std::filesystem::create_directories(to / pFolder);
      std::filesystem::copy(from / pFolder, to / pFolder, std::filesystem::copy_options::recursive);
    }
  }

  TempDir m_user;
  std::string m_sInstallDir;
  // Set by a test before its first run: whether its user folder gets the tests' frame-rate cap and
  // starts from the start caches earlier runs left (and adds to them).
  bool m_bCapFrameRate = true;
  bool m_bStartCache = true;
  bool m_bPrepared = false;
  int m_iFrames = 0;
  int m_iMenuFrames = 0;
  bool m_bDeviceSeen = false;
  bool m_bRead = false;
  uint32_t m_uWidth = 0;
  std::vector<uint8_t> m_vecPixels;
  std::string m_sLog;
};

TEST_F(GameProgram, StartsRunsTheMenuAndShutsDownCleanly) {
  // A player's first start: no settings file yet.
  m_bCapFrameRate = false;
  EXPECT_EQ(run(m_sInstallDir, 20), 0);
  ASSERT_TRUE(m_bRead);
  ASSERT_EQ(m_uWidth, 1280u);
  ASSERT_EQ(m_vecPixels.size(), size_t(1280) * 720 * 4);
  std::set<uint32_t> setColours;
  for (size_t i = 0; i < m_vecPixels.size(); i += 4 * 97)
    setColours.insert(uint32_t(m_vecPixels[i]) | uint32_t(m_vecPixels[i + 1]) << 8 |
                      uint32_t(m_vecPixels[i + 2]) << 16);
  // The start screen over the menu: its black panel, the amber title and the amber line under it.
  EXPECT_GE(setColours.size(), 3u);
  auto pixel = [this](int iX, int iY) {
    const uint8_t* p = &m_vecPixels[(size_t(iY) * 1280 + size_t(iX)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
    return std::abs(a[0] - b[0]) <= 3 && std::abs(a[1] - b[1]) <= 3 && std::abs(a[2] - b[2]) <= 3;
  };
  EXPECT_TRUE(near(pixel(640, 100), {0, 0, 0})) << pixel(640, 100)[0] << " " << pixel(640, 100)[2];
  EXPECT_TRUE(near(pixel(640, 388), {255, 194, 51}))
      << pixel(640, 388)[0] << " " << pixel(640, 388)[1] << " " << pixel(640, 388)[2];

  size_t uAt = 0;
  // The device logs its adapter and reached level before the renderer reports it created.
  for (const char* szLine : {"Game version ",
                             "Starting task manager with ",
                             "GPU: ",
                             "Dedicated Video Memory: ",
                             "Shared System Memory: ",
                             "Vendor ID: ",
                             "Device ID: ",
                             "Intel check: ",
                             "CPU: ",
                             "Total RAM: ",
                             "Available RAM: ",
                             "Total Virtual RAM: ",
                             "Available Virtual RAM: ",
                             "Supported feature level: 11.0",
                             "Dx11 device created",
                             "Initializing ResourceManager",
                             "Shaders ready: ",
                             "Default textures ready: ",
                             "Initializing GUI",
                             "MyGui created successfully",
                             " decal sets with ",
                             "DebugManager added",
                             "Workshop initialized with ",
                             "Start state: Load",
                             "Loading Menu...",
                             "Start state: Menu",
                             "Stop state: Menu"}) {
    const size_t uFound = m_sLog.find(szLine, uAt);
    ASSERT_NE(uFound, std::string::npos) << szLine << "\n" << m_sLog;
    uAt = uFound;
  }
  // A first run has no settings file yet; nothing else may go wrong.
  std::istringstream lines(m_sLog);
  for (std::string sLine; std::getline(lines, sLine);) {
    if (sLine.find("ERROR: ") != std::string::npos) {
      EXPECT_NE(sLine.find("settings.json'. File not found!"), std::string::npos) << sLine;
    }
  }
  // The content cache is written at shutdown.
  EXPECT_NE(readAll(g_sUgcCacheFile).find("\"contents\""), std::string::npos) << g_sUgcCacheFile;
}

// The menu as a player uses it: the pointer moves over "Exit" and clicks it, the quit question
// opens with its texts from the language table, and "Yes" ends the game. Every event goes through
// the window's queue, the input manager and the GUI.
TEST_F(GameProgram, ClickingExitAndYesEndsTheGame) {
  enum class Step { WaitForMenu, ExitClicked, YesClicked };
  Step eStep = Step::WaitForMenu;
  int iFramesAfterYes = 0, iWait = 0;
  std::string sTitle, sText, sHovered;
  EXPECT_EQ(runWith([&](Rigwork& game) {
              switch (eStep) {
              case Step::WaitForMenu:
                if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown())
                  return;
                if (iWait++ == 0) menu_driver::focus();
                if (iWait < 3) return;
                ASSERT_TRUE(menu_driver::clickWidget("Exit"));
                eStep = Step::ExitClicked;
                return;
              case Step::ExitClicked: {
                if (g_rigworkPopUpManager == nullptr || !g_rigworkPopUpManager->isActive()) return;
                if (MyGUI::Widget* pHovered = MyGUI::InputManager::getInstance().getMouseFocusWidget())
                  sHovered = pHovered->getName();
                MyGUI::Widget* pRoot = g_rigworkPopUpManager->getCurrentRoot();
                sTitle = menu_driver::caption(pRoot != nullptr ? pRoot->findWidget("Title") : nullptr);
                sText = menu_driver::caption(pRoot != nullptr ? pRoot->findWidget("Message") : nullptr);
                ASSERT_TRUE(menu_driver::clickWidget("Yes"));
                eStep = Step::YesClicked;
                return;
              }
              case Step::YesClicked:
                // The answer ends the loop at the next frame.
                if (++iFramesAfterYes == 5) game.getWindow()->postQuit();
                return;
              }
            }),
            0);
  ASSERT_EQ(eStep, Step::YesClicked) << m_sLog;
  EXPECT_EQ(sHovered, "Exit");
  EXPECT_EQ(sTitle, "Exit");
  EXPECT_EQ(sText, "Are you sure?");
  EXPECT_LT(iFramesAfterYes, 5) << "\"Yes\" did not end the game";
  EXPECT_NE(m_sLog.find("Stop state: Menu"), std::string::npos) << m_sLog;
}

// The tile editor's file dialog as a user meets it: Ctrl+O (through the window's queue) opens it,
// clicks on its rows walk the data folders and a double click on a file chooses it; Ctrl+T shows
// the settings window, whose camera page's typed box sets the field of view and whose data file
// page, picked from its menu bar, shows the chosen file as a data path; on the view page the fog
// box ticks with the pointer and the fog colour's swatch opens the colour picker, whose hue strip
// turns the fog green, shown in the swatch; the dialog opened again,
// Escape cancels it and leaves the editor open with the first choice kept, and a second Escape
// then closes the editor.
TEST_F(GameProgram, TheTileEditorOpensADataFileThroughItsFileDialog) {
  auto push = [](SDL_Event event) {
    event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  auto key = [&push](SDL_Scancode eScan, SDL_Keycode iSym, bool bDown) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = eScan;
    event.key.keysym.sym = iSym;
    event.key.keysym.mod = eScan == SDL_SCANCODE_O || eScan == SDL_SCANCODE_T ? KMOD_LCTRL : KMOD_NONE;
    push(event);
  };
  auto rowNamed = [](FileDialog& dialog, const std::string& sCaption) -> MyGUI::Widget* {
    for (size_t i = 0; i < FileDialog::kVisibleRows; ++i) {
      MyGUI::Widget* pRow = dialog.getRowWidget(i);
      if (pRow != nullptr && pRow->getVisible() &&
          pRow->castType<MyGUI::Button>()->getCaption().asUTF8() == sCaption)
        return pRow;
    }
    return nullptr;
  };
  enum class Step {
    Focus,
    CtrlO,
    Browse,
    Chosen,
    Settings,
    DataPage,
    ViewPage,
    FogOn,
    OpenPicker,
    Picked,
    Unfocus,
    Reopen,
    EscapeDialog,
    EscapeEditor,
    Done
  };
  Step eStep = Step::Focus;
  std::string sChosen;
  bool bStayedOpen = false;
  bool bDataWindow = false;
  float fFov = 0.0f;
  std::string sShownDataFile;
  frame_readback::Frame shot, settingsShot, viewShot;
  bool bFogBefore = true, bFogAfter = false;
  int iFillBefore = -1, iFillAfter = -1;
  MyGUI::IntCoord fogBox;
  frame_readback::Frame pickerShot;
  std::array<float, 4> fogColourBefore{}, fogColourAfter{};
  MyGUI::IntCoord swatch;
  int iSwatchGreen = -1;
  // Pixels of the fog colour's swatch within 24 of the colour.
  const auto swatchPixels = [&swatch](const frame_readback::Frame& frame,
                                      const std::array<float, 4>& colour) {
    int iCount = 0;
    for (int y = swatch.top; y < swatch.bottom(); ++y)
      for (int x = swatch.left; x < swatch.right(); ++x) {
        const std::array<int, 3> p = frame.at(x, y);
        bool bNear = true;
        for (size_t c = 0; c < 3; ++c)
          bNear = bNear && std::abs(p[c] - int(colour[c] * 255.0f)) <= 24;
        iCount += bNear ? 1 : 0;
      }
    return iCount;
  };
  // Pixels of the fog check box drawn in the white of its tick.
  const auto tickPixels = [&fogBox](const frame_readback::Frame& frame) {
    int iCount = 0;
    for (int y = fogBox.top; y < fogBox.bottom(); ++y)
      for (int x = fogBox.left; x < fogBox.right(); ++x) {
        const std::array<int, 3> p = frame.at(x, y);
        iCount += p[0] > 235 && p[1] > 235 && p[2] > 235 ? 1 : 0;
      }
    return iCount;
  };
  EXPECT_EQ(runWith(
                [&](Rigwork& game) {
                  if (game.getLoadingScreen()->isShown()) return;
                  auto pState = std::dynamic_pointer_cast<PlotsmithState>(game.getCurrentState());
                  if (eStep == Step::EscapeEditor && game.getCurrentStateType() == GameStateType::Menu) {
                    eStep = Step::Done;
                    game.getWindow()->postQuit();
                    return;
                  }
                  if (pState == nullptr || !pState->isLoaded()) return;
                  FileDialog* pDialog = DialogUtil::getOpenDialog();
                  switch (eStep) {
                  case Step::Focus: {
                    SDL_Event focus{};
                    focus.type = SDL_WINDOWEVENT;
                    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
                    push(focus);
                    eStep = Step::CtrlO;
                    return;
                  }
                  case Step::CtrlO:
                  case Step::Reopen:
                    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
                    key(SDL_SCANCODE_O, SDLK_o, true);
                    key(SDL_SCANCODE_O, SDLK_o, false);
                    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
                    eStep = eStep == Step::CtrlO ? Step::Browse : Step::EscapeDialog;
                    return;
                  case Step::Browse: {
                    if (pDialog == nullptr) return;
                    if (pDialog->getFolder() == "$GAME_DATA/Gui/Handbook") {
                      if (!shot.valid()) {
                        shot = frame_readback::readFrame(game);
                        return;
                      }
                      MyGUI::Widget* pFile = rowNamed(*pDialog, "Handbook.json");
                      ASSERT_NE(pFile, nullptr);
                      pFile->eventMouseButtonDoubleClick(pFile);
                      eStep = Step::Chosen;
                      return;
                    }
                    MyGUI::Widget* pRow =
                        rowNamed(*pDialog, pDialog->getFolder() == "$GAME_DATA" ? "Gui/" : "Handbook/");
                    ASSERT_NE(pRow, nullptr) << pDialog->getFolder();
                    pRow->eventMouseButtonClick(pRow);
                    return;
                  }
                  case Step::Chosen:
                    sChosen = pState->getChosenDataFile();
                    // The chosen file opened in a data window, which took the key focus; the
                    // editor's own keys act once it lets the focus go.
                    bDataWindow = MyGUI::InputManager::getInstance().getKeyFocusWidget() != nullptr;
                    MyGUI::InputManager::getInstance().resetKeyFocusWidget();
                    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
                    key(SDL_SCANCODE_T, SDLK_t, true);
                    key(SDL_SCANCODE_T, SDLK_t, false);
                    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
                    eStep = Step::Settings;
                    return;
                  case Step::Settings: {
                    plotsmith::SettingsWindow* pSettings = pState->getSettingsWindow();
                    if (pSettings == nullptr || !pSettings->isVisible()) return;
                    ASSERT_NE(pSettings->getFovBox(), nullptr);
                    EXPECT_TRUE(pSettings->getFovBox()->getVisible()) << "the camera page shows first";
                    pSettings->getFovBox()->setValueFromText("60");
                    fFov = pState->getCamera().m_fFov;
                    MyGUI::Widget* pEntry = pSettings->getWindow()->getMenuBar()->findButton("Data file");
                    ASSERT_NE(pEntry, nullptr);
                    pEntry->eventMouseButtonReleased(pEntry, 0, 0, MyGUI::MouseButton::Left);
                    eStep = Step::DataPage;
                    return;
                  }
                  case Step::DataPage: {
                    plotsmith::SettingsWindow* pSettings = pState->getSettingsWindow();
                    if (!pSettings->getDataFileBox()->getVisible()) return;
                    sShownDataFile = pSettings->getDataFileBox()->getOnlyText().asUTF8();
                    settingsShot = frame_readback::readFrame(game);
                    MyGUI::Widget* pEntry = pSettings->getWindow()->getMenuBar()->findButton("View");
                    ASSERT_NE(pEntry, nullptr);
                    pEntry->eventMouseButtonReleased(pEntry, 0, 0, MyGUI::MouseButton::Left);
                    eStep = Step::ViewPage;
                    return;
                  }
                  case Step::ViewPage: {
                    // The view page's rows come with the first frame that shows it.
                    plotsmith::SettingsWindow* pSettings = pState->getSettingsWindow();
                    WidgetLayout* pRows = pSettings->getViewRows();
                    ASSERT_NE(pRows, nullptr);
                    const std::string& sFog = pSettings->getFogLabel();
                    WidgetLayout::Row* pRow = pRows->findRow(pRows->rowId(&sFog, nullptr));
                    if (pRow == nullptr || !pRow->get("button")->getInheritedVisible()) return;
                    bFogBefore = !pState->getPlotsmith()->getFrameSettings()->m_environment.m_bNoFog;
                    fogBox = pRow->get("button")->getAbsoluteCoord();
                    iFillBefore = tickPixels(frame_readback::readFrame(game));
                    const MyGUI::IntPoint point = menu_driver::middle(pRow->get("button"));
                    menu_driver::click(point.left, point.top);
                    eStep = Step::FogOn;
                    return;
                  }
                  case Step::FogOn: {
                    if (pState->getPlotsmith()->getFrameSettings()->m_environment.m_bNoFog) return;
                    bFogAfter = true;
                    viewShot = frame_readback::readFrame(game);
                    iFillAfter = tickPixels(viewShot);
                    // The tick shows from the next drawn frame on.
                    if (iFillAfter == 0) return;
                    // The fog colour's swatch opens the colour picker.
                    plotsmith::SettingsWindow* pSettings = pState->getSettingsWindow();
                    WidgetLayout* pRows = pSettings->getViewRows();
                    const std::string& sColour = pSettings->getFogColourLabel();
                    WidgetLayout::Row* pRow = pRows->findRow(pRows->rowId(&sColour, nullptr));
                    ASSERT_NE(pRow, nullptr) << "the view page has a fog colour row";
                    swatch = pRow->get("button")->getAbsoluteCoord();
                    const MyGUI::IntPoint point = menu_driver::middle(pRow->get("button"));
                    menu_driver::click(point.left, point.top);
                    eStep = Step::OpenPicker;
                    return;
                  }
                  case Step::OpenPicker: {
                    plotsmith::SettingsWindow* pSettings = pState->getSettingsWindow();
                    if (!pSettings->isColourPickerVisible()) return;
                    MyGUI::Widget* pHue = pSettings->getColourPickerWindow()->findWidget("HueGradientImage");
                    ASSERT_NE(pHue, nullptr);
                    if (!pHue->getInheritedVisible()) return;
                    const float* pFog =
                        &pState->getPlotsmith()->getFrameSettings()->m_environment.m_arrValues[7];
                    std::copy(pFog, pFog + 4, fogColourBefore.begin());
                    // A third along the hue strip is green.
                    const MyGUI::IntCoord hue = pHue->getAbsoluteCoord();
                    menu_driver::click(hue.left + hue.width / 3, hue.top + hue.height / 2);
                    eStep = Step::Picked;
                    return;
                  }
                  case Step::Picked: {
                    const float* pFog =
                        &pState->getPlotsmith()->getFrameSettings()->m_environment.m_arrValues[7];
                    if (pFog[1] < 0.99f || pFog[0] > 0.7f) return;
                    std::copy(pFog, pFog + 4, fogColourAfter.begin());
                    // The swatch shows the new colour from the next drawn frame on.
                    const frame_readback::Frame frame = frame_readback::readFrame(game);
                    iSwatchGreen = swatchPixels(frame, fogColourAfter);
                    if (iSwatchGreen < swatch.width * swatch.height / 2) return;
                    pickerShot = frame;
                    // The clicks focused the editor's windows, which now hear the keys: a click on
                    // the view clear of every window (the docked ones and the pickers) gives them
                    // back to the editor.
                    const MyGUI::IntPoint open = openViewPoint();
                    ASSERT_GE(open.left, 0) << "the windows cover the whole view";
                    menu_driver::click(open.left, open.top);
                    eStep = Step::Unfocus;
                    return;
                  }
                  case Step::Unfocus:
                    if (MyGUI::InputManager::getInstance().getKeyFocusWidget() != nullptr) return;
                    eStep = Step::Reopen;
                    return;
                  case Step::EscapeDialog:
                    if (pDialog == nullptr) return;
                    key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
                    key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
                    eStep = Step::EscapeEditor;
                    return;
                  case Step::EscapeEditor:
                    if (pDialog != nullptr) return;
                    // The dialog took the Escape; the editor is still here for the next one.
                    if (!bStayedOpen) {
                      bStayedOpen = true;
                      key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
                      key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
                    }
                    return;
                  case Step::Done:
                    return;
                  }
                },
                {"-plotsmith"}),
            0);
  EXPECT_EQ(eStep, Step::Done) << m_sLog;
  EXPECT_TRUE(bStayedOpen);
  EXPECT_TRUE(bDataWindow) << "the chosen file opens in a data window with the key focus";
  ASSERT_FALSE(sChosen.empty()) << m_sLog;
  EXPECT_EQ(std::filesystem::path(sChosen).filename(), "Handbook.json");
  EXPECT_TRUE(std::filesystem::is_regular_file(sChosen));
  EXPECT_NE(m_sLog.find("Plotsmith data file to open: " + sChosen), std::string::npos) << m_sLog;
  EXPECT_FLOAT_EQ(fFov, 60.0f) << "the typed field of view reached the editor's camera";
  EXPECT_EQ(sShownDataFile, "$GAME_DATA/Gui/Handbook/Handbook.json");
  frame_readback::keepShot(shot, "h148-plotsmith-file-dialog");
  frame_readback::keepShot(settingsShot, "h148-plotsmith-settings-window");
  EXPECT_FALSE(bFogBefore) << "the editor opens without fog";
  EXPECT_TRUE(bFogAfter) << "a click on the view page's fog check box turns the fog on";
  EXPECT_EQ(iFillBefore, 0) << "the unticked box shows no tick";
  EXPECT_GT(iFillAfter, 20) << "the ticked box is drawn with its tick";
  frame_readback::keepShot(viewShot, "h149-plotsmith-view-settings");
  // The picker keeps the fog colour's saturation and brightness and takes the green hue.
  EXPECT_NEAR(fogColourAfter[0], fogColourBefore[0], 0.05f);
  EXPECT_NEAR(fogColourAfter[1], 1.0f, 0.01f);
  EXPECT_NEAR(fogColourAfter[2], fogColourBefore[0], 0.05f);
  EXPECT_FLOAT_EQ(fogColourAfter[3], fogColourBefore[3]);
  EXPECT_GT(iSwatchGreen, swatch.width * swatch.height / 2) << "the swatch shows the picked colour";
  frame_readback::keepShot(pickerShot, "h151-plotsmith-colour-picker");
}

// Both editors as a player reaches them: "-plotsmith" opens the tile editor first, Escape closes
// it back to the menu, where the creative menu's saves page (there is a creative save) opens the
// world editor and the tile editor again, each closed by Escape in turn. The keys go through the
// window's queue and the input manager. Each editor is closed once by a held Escape and once by a
// quick tap, whose press and release reach the input manager in the same frame.
TEST_F(GameProgram, TheEditorsOpenFromTheCommandLineAndTheMenuAndEscapeReturnsToTheMenu) {
  auto push = [](SDL_Event event) {
    event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  };
  auto escape = [&push](bool bDown) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    event.key.keysym.sym = SDLK_ESCAPE;
    push(event);
  };
  // The editor each visit opens, and the menu button that opens it (none: the command line).
  const struct {
    GameStateType eEditor;
    const char* szButton;
    bool bTap;
  } visits[] = {{GameStateType::Plotsmith, nullptr, false},
                {GameStateType::Mapwright, "Mapwright", false},
                {GameStateType::Plotsmith, "Plotsmith", true},
                {GameStateType::Mapwright, "Mapwright", true}};
  {
    // A creative save, so that the creative menu opens on its saves page.
    const std::filesystem::path save = m_user / "user" / "User" / "DefaultUser" / "Save";
    std::filesystem::create_directories(save);
    DatabaseManager manager;
    manager.openSave((save / "Old.db").string(), false);
    GameInfo info;
    info.m_eGameMode = 1;
    manager.writeGameInfo(info);
  }
  // Play, the creative card, then the editor's button of the saves page.
  auto open = [](const char* szButton) {
    auto press = [](MyGUI::Widget* pWidget) {
      ASSERT_NE(pWidget, nullptr);
      pWidget->eventMouseButtonClick(pWidget);
    };
    press(menu_driver::visible("Play"));
    MyGUI::Widget* pCard = menu_driver::visible("Creative");
    press(pCard != nullptr ? pCard->findWidget("ClickArea") : nullptr);
    press(menu_driver::visible(szButton));
  };
  size_t uVisit = 0;
  int iWait = 0;
  bool bInEditor = false, bClicked = false;
  std::vector<std::string> vecSeen;
  EXPECT_EQ(runWith(
                [&](Rigwork& game) {
                  if (uVisit == std::size(visits) || game.getLoadingScreen()->isShown()) return;
                  const GameStateType eCurrent = game.getCurrentStateType();
                  if (!bInEditor) {
                    if (eCurrent == visits[uVisit].eEditor) {
                      vecSeen.push_back(getGameStateName(eCurrent));
                      bInEditor = true;
                      iWait = 0;
                      return;
                    }
                    if (eCurrent != GameStateType::Menu || bClicked) return;
                    ASSERT_NE(visits[uVisit].szButton, nullptr) << "the command line did not open the editor";
                    open(visits[uVisit].szButton);
                    bClicked = true;
                    return;
                  }
                  if (eCurrent == GameStateType::Menu) {
                    vecSeen.push_back("Menu");
                    bInEditor = bClicked = false;
                    if (++uVisit == std::size(visits)) game.getWindow()->postQuit();
                    return;
                  }
                  ++iWait;
                  if (iWait == 2) {
                    SDL_Event focus{};
                    focus.type = SDL_WINDOWEVENT;
                    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
                    push(focus);
                  } else if (iWait % 10 == 5) {
                    // Escape again while the editor stays: the first one may only close the window
                    // that had it (the world editor opens on its world list).
                    escape(true);
                    if (visits[uVisit].bTap) escape(false);
                  } else if (iWait % 10 == 6 && !visits[uVisit].bTap) {
                    escape(false);
                  }
                },
                {"-plotsmith"}),
            0);
  EXPECT_EQ(vecSeen, (std::vector<std::string>{"Plotsmith", "Menu", "Mapwright", "Menu", "Plotsmith", "Menu",
                                               "Mapwright", "Menu"}))
      << m_sLog;
  size_t uAt = 0;
  // Each core is made while its state loads and destroyed as the state stops.
  for (const char* szLine : {"Plotsmith started",      "Start state: Plotsmith", "Stop state: Plotsmith",
                             "Plotsmith closed",       "Start state: Menu",      "Mapwright started",
                             "Start state: Mapwright", "Stop state: Mapwright",  "Mapwright closed",
                             "Start state: Menu",      "Plotsmith started",      "Start state: Plotsmith",
                             "Stop state: Plotsmith",  "Plotsmith closed",       "Start state: Menu",
                             "Mapwright started",      "Start state: Mapwright", "Stop state: Mapwright",
                             "Mapwright closed",       "Start state: Menu"}) {
    const size_t uFound = m_sLog.find(szLine, uAt);
    ASSERT_NE(uFound, std::string::npos) << szLine << "\n" << m_sLog;
    uAt = uFound;
  }
}

// A new flat creative world from the menu hosts a game: the play state loads in its steps, runs frames at
// 40 ticks a second with the listen server, its HUD and chat run every frame (a typed line comes
// back through the host's chat service), and leaving returns to the menu with the save written.
TEST_F(GameProgram, PlayFromTheMenuRunsAGameAndReturnsWithTheSaveWritten) {
  enum class Step { WaitForMenu, PickFlat, Create, Loading, Playing, Leaving, Done };
  Step eStep = Step::WaitForMenu;
  int iMenuWait = 0;
  double dPlayedSeconds = 0.0;
  uint32_t uFirstTick = 0, uLastTick = 0, uMaxTicksInFrame = 0, uFirstSkipped = 0, uLastSkipped = 0;
  int iPlayFrames = 0, iMenuFrames = 0;
  std::string sSave;
  bool bSaveOnDisk = false;
  uint32_t uGuiTicksAtStart = 0, uGuiTicks = 0;
  int iFrustumFrames = 0;
  std::string sChatLog, sShownLog;
  int iChatBottom = -1;
  double dPlayInterval = 0.0;
  EXPECT_EQ(runWith([&](Rigwork& game) {
              switch (eStep) {
              case Step::WaitForMenu: {
                if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown())
                  return;
                // Play, the creative card: without saves the new world page opens; a name is typed.
                auto press = [](MyGUI::Widget* pWidget) {
                  ASSERT_NE(pWidget, nullptr);
                  pWidget->eventMouseButtonClick(pWidget);
                };
                press(menu_driver::visible("Play"));
                MyGUI::Widget* pCard = menu_driver::visible("Creative");
                press(pCard != nullptr ? pCard->findWidget("ClickArea") : nullptr);
                MyGUI::Widget* pName = menu_driver::visible("NewGameName");
                ASSERT_NE(pName, nullptr);
                pName->findWidget("EditText")->castType<MyGUI::EditBox>()->setCaption("Flat");
                menu_driver::focus();
                eStep = Step::PickFlat;
                return;
              }
              case Step::PickFlat:
                if (++iMenuWait < 3) return;
                for (MyGUI::Widget* pTitle : menu_driver::findVisible("Title"))
                  if (menu_driver::caption(pTitle) == "Flat world") {
                    const MyGUI::IntPoint point = menu_driver::middle(pTitle);
                    menu_driver::click(point.left, point.top);
                  }
                eStep = Step::Create;
                return;
              case Step::Create: {
                if (++iMenuWait < 6) return;
                MyGUI::Widget* pCreate = menu_driver::visible("CreateNewGame");
                ASSERT_NE(pCreate, nullptr);
                pCreate->eventMouseButtonClick(pCreate);
                eStep = Step::Loading;
                return;
              }
              case Step::Loading: {
                if (game.getCurrentStateType() != GameStateType::Game) return;
                auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
                ASSERT_NE(pPlay, nullptr);
                ASSERT_NE(pPlay->getGameInstance(), nullptr);
                sSave = pPlay->getSavePath();
                uFirstTick = uLastTick = pPlay->getGameInstance()->getTicks().m_uTick;
                uFirstSkipped = uLastSkipped = pPlay->getGameInstance()->getTicks().m_uSkippedTicks;
                eStep = Step::Playing;
                return;
              }
              case Step::Playing: {
                auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
                ASSERT_NE(pPlay, nullptr);
                const GameInstance::Ticks& ticks = pPlay->getGameInstance()->getTicks();
                uMaxTicksInFrame = std::max(uMaxTicksInFrame, ticks.m_uTickCount);
                uLastTick = ticks.m_uTick;
                uLastSkipped = ticks.m_uSkippedTicks;
                dPlayedSeconds += g_rigworkFrameTime;
                InGameGuiManager* pGuis = pPlay->getGameInstance()->getInGameGuiManager();
                ASSERT_NE(pGuis, nullptr);
                if (iPlayFrames == 0) uGuiTicksAtStart = pGuis->getTickCount();
                dPlayInterval = game.getFrameInterval();
                if (iPlayFrames == 10) pGuis->getChatGui().sendLine("hello from the host");
                uGuiTicks = pGuis->getTickCount() - uGuiTicksAtStart;
                sChatLog = pGuis->getChatGui().getLogText();
                // The chat's widgets show the log, in the bottom-left corner of the view.
                if (auto* pShown =
                        MyGUI::Gui::getInstance().findWidget<MyGUI::TextBox>("ReceivedMessages", false)) {
                  sShownLog = pShown->getCaption().asUTF8();
                }
                if (MyGUI::Widget* pChat = MyGUI::Gui::getInstance().findWidget<MyGUI::Widget>("Chat", false))
                  iChatBottom = pChat->getBottom() - MyGUI::RenderManager::getInstance().getViewSize().height;
                // The client world's frustum is the camera of the frame just drawn.
                if (ClientWorld* pClientWorld = pPlay->getGameInstance()->getClientWorld()) {
                  const Vec3 camera = Vec3(glm::inverse(glm::mat4(pPlay->getViewMatrix()))[3]);
                  const Frustum& frustum = pClientWorld->getFrustum();
                  if (glm::length(frustum.cameraPosition - camera) < 1e-3f && frustum.arrPlanes[5][3] != 0.0f)
                    ++iFrustumFrames;
                }
                if (++iPlayFrames == 240) {
                  pPlay->requestLeave();
                  eStep = Step::Leaving;
                }
                return;
              }
              case Step::Leaving:
                if (game.getCurrentStateType() != GameStateType::Menu) return;
                bSaveOnDisk = std::filesystem::exists(sSave);
                if (++iMenuFrames == 5) {
                  eStep = Step::Done;
                  game.getWindow()->postQuit();
                }
                return;
              case Step::Done:
                return;
              }
            }),
            0);
  ASSERT_EQ(eStep, Step::Done) << m_sLog;
  const double dTicks = double(uLastTick - uFirstTick);
  // 40 ticks a second of the frames' clamped time (the first frame's tick may fall either side);
  // a frame that held more than two ticks counts the rest as skipped.
  EXPECT_NEAR(dTicks + double(uLastSkipped - uFirstSkipped), dPlayedSeconds * 40.0, 2.0)
      << dPlayedSeconds << " s";
  EXPECT_LE(uMaxTicksInFrame, 2u);
  EXPECT_GT(dTicks, 0.0);
  // The game plays at the cap the tests store in its settings.
  EXPECT_DOUBLE_EQ(dPlayInterval, 1.0 / double(test_settings::frameRateCap()));
  EXPECT_TRUE(bSaveOnDisk) << sSave;
  EXPECT_EQ(uGuiTicks, 239u);
  EXPECT_GE(iFrustumFrames, 230);
  EXPECT_NE(sChatLog.find(": hello from the host"), std::string::npos) << sChatLog;
  EXPECT_NE(sShownLog.find(": hello from the host"), std::string::npos) << sShownLog;
  EXPECT_EQ(iChatBottom, 0);
  EXPECT_EQ(DatabaseManager::readGameInfo(sSave).m_eGameMode, 1u);
  size_t uAt = 0;
  // Every load step's line in its order, then the leave's teardown.
  EXPECT_EQ(std::filesystem::path(sSave).filename().string(), "Flat.db");
  for (const char* szLine : {"Loading Game...",
                             "Initializing ListenServer...",
                             "ListenServer initialized",
                             "Initializing NetworkClient...",
                             "NetworkClient initialized",
                             "Initializing LuaManager as server...",
                             "LuaManager initialized",
                             "Initializing MessageManager",
                             "Initializing CreationManager",
                             "Initializing WorldManager",
                             "Initializing ChatServer",
                             "Initializing InGameGuiManager",
                             "Starting server...",
                             "Opening save file: ",
                             "Server started",
                             "Connecting to server...",
                             "Game mode: FlatTerrain",
                             "Active UGC Content",
                             "Initializing ParticleSystemManager...",
                             "EffectManager initialized",
                             "CollisionEffects initialized",
                             "Loaded creative blocks and parts...",
                             "Loaded content blocks and parts...",
                             "ProjectileSystem initialized",
                             "MeleeManager initialized",
                             "Receiving initialization data...",
                             "Received 0 chunks of generic initialization data",
                             "Gui layouts initialized",
                             "Joining game...",
                             "Created character: id=1, world=1",
                             "Join request accepted",
                             "Load finished : ",
                             "Start state: Game",
                             "Stop state: Game",
                             "Forcing a save",
                             "Cleaning up game objects",
                             "Cleaning up NetworkClient",
                             "Cleaning up ListenServer",
                             "Cleaning up ChatServer",
                             "Cleaning up InGameGuiManager",
                             "Cleaning up WorldManager",
                             "Cleaning up LuaManager and Interfaces",
                             "Start state: Menu"}) {
    uAt = m_sLog.find(szLine, uAt);
    ASSERT_NE(uAt, std::string::npos) << "missing or out of order: " << szLine << "\n" << m_sLog;
  }
}

// An error no code expected (a library's exception) that leaves a frame of play ends the game: it
// is logged, the game waits for the frame's tasks, stops its state as a quit does (saving the game)
// and the process ends normally.
TEST_F(GameProgram, AnErrorThatEndsAFrameOfPlayIsLoggedAndTheGameIsSavedBeforeItEnds) {
  program_world::NewCreativeWorld world("Thrown", "Flat world");
  std::string sSave;
  int iPlayFrames = 0;
  EXPECT_EQ(runWith([&](Rigwork& game) {
              if (!sSave.empty()) {
                // The physics and logic tasks of this frame are still running.
                if (++iPlayFrames == 20) throw std::runtime_error("a value the code did not expect");
                return;
              }
              if (!world.step(game)) return;
              auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
              ASSERT_NE(pPlay, nullptr);
              sSave = pPlay->getSavePath();
            }),
            0);
  ASSERT_EQ(iPlayFrames, 20) << m_sLog;
  EXPECT_TRUE(std::filesystem::exists(sSave)) << sSave;
  size_t uAt = 0;
  for (const char* szLine :
       {"Start state: Game", "The game ended after an error: a value the code did not expect",
        "Stop state: Game", "Forcing a save", "Cleaning up ListenServer",
        "Cleaning up LuaManager and Interfaces", "Shutting down..."}) {
    uAt = m_sLog.find(szLine, uAt);
    ASSERT_NE(uAt, std::string::npos) << "missing or out of order: " << szLine << "\n" << m_sLog;
  }
  EXPECT_EQ(g_rigwork, nullptr);
}

// "-open" with a save of a newer version than this game knows: the play state's load fails, the
// game returns to the menu showing why, and the save is left as it was.
TEST_F(GameProgram, ASaveThatCannotBeUpgradedReturnsToTheMenuWithItsMessageAndIsLeftAsItWas) {
  const std::string sSave = (m_user / "Newer.db").string();
  {
    DatabaseManager manager;
    manager.openSave(sSave, false);
    GameInfo info;
    info.m_eGameMode = 2;
    manager.writeGameInfo(info);
    manager.getDatabase()->exec("UPDATE Game SET savegameversion = 30");
  }
  const std::string sBefore = readAll(sSave);
  ASSERT_FALSE(sBefore.empty());
  std::string sTitle, sText;
  bool bWasInPlay = false;
  EXPECT_EQ(runWith(
                [&](Rigwork& game) {
                  bWasInPlay = bWasInPlay || game.getCurrentStateType() == GameStateType::Game;
                  if (game.getCurrentStateType() != GameStateType::Menu || g_rigworkPopUpManager == nullptr ||
                      !g_rigworkPopUpManager->isActive())
                    return;
                  sTitle = g_rigworkPopUpManager->getShown()->sTitle;
                  sText = g_rigworkPopUpManager->getShown()->sMessage;
                  game.getWindow()->postQuit();
                },
                {"-open", sSave.c_str()}),
            0);
  EXPECT_FALSE(bWasInPlay);
  EXPECT_FALSE(sTitle.empty()) << m_sLog;
  EXPECT_FALSE(sText.empty()) << sTitle;
  EXPECT_EQ(readAll(sSave), sBefore);
  EXPECT_NE(m_sLog.find("Loading Game..."), std::string::npos) << m_sLog;
}

// A save whose mod needs a workshop item that is nowhere to be had: the load stops before the game
// starts and the menu shows the player which item is missing and which of their mods needs it.
TEST_F(GameProgram, ASaveWhoseModLacksADependencyReturnsToTheMenuNamingBoth) {
  const char* const kMod = "0e000000-0000-4000-8000-000000000001";
  const char* const kLibrary = "0e000000-0000-4000-8000-000000000002";
  const std::filesystem::path mod = m_user / "user" / "User" / "DefaultUser" / "Mods" / "Gears";
  std::filesystem::create_directories(mod);
  std::ofstream(mod / "description.json", std::ios::binary)
      << R"({"name": "Gears", "type": "Blocks and Parts", "version": 1, "localId": ")" << kMod
      << R"(", "dependencies": [{"fileId": 4711, "localId": ")" << kLibrary << R"("}]})";
  const std::string sSave = (m_user / "Modded.db").string();
  {
    DatabaseManager manager;
    manager.openSave(sSave, false);
    GameInfo info;
    info.m_eGameMode = 2;
    info.m_vecUsedUgcIdPairs = {UgcIdPair{0, Uuid::fromString(kMod)}};
    manager.writeGameInfo(info);
  }
  std::string sText;
  bool bWasInPlay = false;
  int iShownFrames = 0;
  frame_readback::Frame frame;
  MyGUI::IntCoord box;
  EXPECT_EQ(runWith(
                [&](Rigwork& game) {
                  bWasInPlay = bWasInPlay || game.getCurrentStateType() == GameStateType::Game;
                  if (game.getCurrentStateType() != GameStateType::Menu || g_rigworkPopUpManager == nullptr ||
                      !g_rigworkPopUpManager->isActive())
                    return;
                  sText = g_rigworkPopUpManager->getShown()->sMessage;
                  // A few frames for the pop-up to be laid out and drawn.
                  if (++iShownFrames < 5) return;
                  frame = frame_readback::readFrame(game);
                  if (MyGUI::Widget* pRoot = g_rigworkPopUpManager->getCurrentRoot())
                    box = pRoot->getAbsoluteCoord();
                  game.getWindow()->postQuit();
                },
                {"-open", sSave.c_str()}),
            0);
  EXPECT_FALSE(bWasInPlay);
  EXPECT_EQ(sText, "#{UGC_CANNOT_FIND_FILE_ID} 4711.\n#{UGC_AFFECTED_ITEMS}:\nGears") << m_sLog;
  frame_readback::keepShot(frame, "missing-dependency");
  // The pop-up is drawn where it stands: its box holds more than a flat fill.
  ASSERT_TRUE(frame.valid());
  ASSERT_GT(box.width, 0);
  const frame_readback::BoxShares shares =
      frame_readback::boxShares(frame, box.left, box.top, box.width, box.height, {255, 255, 255});
  EXPECT_GT(shares.fUnlikeBackdrop, 0.01)
      << box.left << "," << box.top << " " << box.width << "x" << box.height;
  EXPECT_EQ(m_sLog.find("Installed Gears"), std::string::npos) << m_sLog;
}

// What start-up sets up for a crash: the log, GUI log and settings files are attached to the
// report, and the latest JSON text and data block become files of the temporary folder that the
// report carries. Start-up also silences the physics library's profiler and asks for fresh relay
// ping data.
TEST_F(GameProgram, StartUpPreparesCrashReportsAndTheServices) {
  // A probe of our own stands in for the library's default, so that a game started earlier in this
  // process (which already silenced the profiler) cannot make the check pass or fail for it.
  btEnterProfileZoneFunc* pfnProbeEnter = [](const char*) {};
  btSetCustomEnterProfileZoneFunc(pfnProbeEnter);
  std::vector<std::string> vecAttached;
  std::string sTemp, sJson, sData;
  bool bProfilerReplaced = false;
  float fPingAge = 0.0f;
  EXPECT_EQ(runWith([&](Rigwork& game) {
              if (game.getCurrentStateType() != GameStateType::Menu) return;
              bProfilerReplaced = btGetCurrentEnterProfileZoneFunc() != pfnProbeEnter;
              fPingAge = g_rigworkSteamApi != nullptr ? g_rigworkSteamApi->getLastPingDataMaxAge() : 0.0f;
              BugSplatUtil::setLatestJson("{\"probe\": 1}");
              const char arrData[] = {7, 0, 9};
              BugSplatUtil::setLatestData(arrData, sizeof(arrData));
              BugSplatUtil::onCrash(CrashReporter::kExceptionCode, nullptr, nullptr);
              sTemp = g_sTempPath;
              sJson = readAll(std::filesystem::path(g_sTempPath) / "last_json.json");
              sData = readAll(std::filesystem::path(g_sTempPath) / "last_data.bin");
              if (CrashReporter* pReporter = CrashReporter::get()) {
                char szPath[CrashReporter::kMaxPath];
                for (size_t i = 0; pReporter->getAdditionalFile(i, szPath, sizeof(szPath)); ++i)
                  vecAttached.emplace_back(szPath);
              }
              BugSplatUtil::setLatestJson("");
              BugSplatUtil::setLatestData(nullptr, 0);
              game.getWindow()->postQuit();
            }),
            0);
  EXPECT_TRUE(bProfilerReplaced);
  EXPECT_EQ(fPingAge, 1e10f);
  EXPECT_EQ(sJson, "{\"probe\": 1}");
  EXPECT_EQ(sData, std::string("\x07\x00\x09", 3));
  auto attached = [&vecAttached](const std::string& sPath) {
    return std::find(vecAttached.begin(), vecAttached.end(), sPath) != vecAttached.end();
  };
  for (const std::string& sFile : {g_sLogFilePath, g_sGuiLogFilePath, g_sSettingsFile,
                                   (std::filesystem::path(sTemp) / "last_json.json").string(),
                                   (std::filesystem::path(sTemp) / "last_data.bin").string()})
    EXPECT_TRUE(attached(sFile)) << sFile;
}

// A crash in the menu carries the menu's blueprints file as its data file; a crash in play does not,
// and back in the menu it does again.
TEST_F(GameProgram, TheMenuMakesItsBlueprintsTheCrashReportsDataFileWhileItIsShown) {
  auto dataFile = [] {
    char szPath[CrashReporter::kMaxPath] = {};
    if (CrashReporter* pReporter = CrashReporter::get()) pReporter->getDataFile(szPath, sizeof(szPath));
    return std::string(szPath);
  };
  std::vector<std::string> vecSeen; // the data file in the menu, in play, in the menu again
  int iPlayFrames = 0;
  EXPECT_EQ(runWith([&](Rigwork& game) {
              const bool bMenu =
                  game.getCurrentStateType() == GameStateType::Menu && !game.getLoadingScreen()->isShown();
              if (vecSeen.empty() && bMenu) {
                vecSeen.push_back(dataFile());
                auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
                ASSERT_NE(pMenu, nullptr);
                pMenu->startNewCreativeGame();
              } else if (auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get())) {
                if (++iPlayFrames == 30) {
                  vecSeen.push_back(dataFile());
                  pPlay->requestLeave();
                }
              } else if (vecSeen.size() == 2 && bMenu) {
                vecSeen.push_back(dataFile());
                game.getWindow()->postQuit();
              }
            }),
            0);
  ASSERT_EQ(vecSeen.size(), 3u) << m_sLog;
  const std::string sBlueprints = DirectoryManager::resolvePath(g_sMenuBlueprintsFile);
  EXPECT_EQ(std::filesystem::path(sBlueprints).filename(), "menublueprints.json");
  EXPECT_EQ(vecSeen[0], sBlueprints);
  EXPECT_EQ(vecSeen[1], "") << "a game's crash does not carry the menu's file";
  EXPECT_EQ(vecSeen[2], sBlueprints);
}

// What a crash carries of its own accord: the last JSON text the game read (a whole text that
// parses) and the last block of raw data it read (here a row of the save being loaded).
TEST_F(GameProgram, ACrashCarriesTheLastJsonTextAndDataTheGameRead) {
  // A first game leaves a save with its player's character in it.
  std::string sSave;
  int iPlayFrames = 0;
  EXPECT_EQ(runWith([&](Rigwork& game) {
              if (sSave.empty() && game.getCurrentStateType() == GameStateType::Menu &&
                  !game.getLoadingScreen()->isShown()) {
                auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
                ASSERT_NE(pMenu, nullptr);
                pMenu->startNewCreativeGame();
                sSave = "clicked";
              } else if (auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get())) {
                sSave = pPlay->getSavePath();
                if (++iPlayFrames == 30) pPlay->requestLeave();
              } else if (iPlayFrames >= 30 && game.getCurrentStateType() == GameStateType::Menu) {
                game.getWindow()->postQuit();
              }
            }),
            0);
  ASSERT_GE(iPlayFrames, 30) << m_sLog;
  std::string sJson, sData;
  EXPECT_EQ(runWith(
                [&](Rigwork& game) {
                  if (game.getCurrentStateType() != GameStateType::Game || !sJson.empty()) return;
                  BugSplatUtil::onCrash(CrashReporter::kExceptionCode, nullptr, nullptr);
                  sJson = readAll(std::filesystem::path(g_sTempPath) / "last_json.json");
                  sData = readAll(std::filesystem::path(g_sTempPath) / "last_data.bin");
                  game.getWindow()->postQuit();
                },
                {"-open", sSave.c_str()}),
            0);
  ASSERT_FALSE(sJson.empty()) << m_sLog;
  Json::Value root;
  std::string sErrors;
  EXPECT_TRUE(parseJsonText(sJson, root, sErrors)) << sErrors << "\n" << sJson.substr(0, 200);
  EXPECT_FALSE(sData.empty());
}

TEST_F(GameProgram, MalformedContentCacheSurvivesARun) {
  m_bStartCache = false;
  ASSERT_EQ(run(m_sInstallDir, 2), 0);
  const std::string sCacheFile = g_sUgcCacheFile;
  std::ofstream(sCacheFile, std::ios::trunc) << "{ \"contents\": [ { \"path\": ";
  m_iMenuFrames = 0;
  ASSERT_EQ(run(m_sInstallDir, 2), 0);
  EXPECT_EQ(readAll(sCacheFile), "{ \"contents\": [ { \"path\": ");
  EXPECT_NE(m_sLog.find("is malformed and was not loaded"), std::string::npos) << m_sLog;
}

// A device lost during present ends the loop at that frame: a removal reason the device names
// escapes as its exception, any other reason is the shell's present failure. Either way the entry
// catches it, the game shuts down in order and the device is gone.
TEST_F(GameProgram, LostDeviceDuringPresentEndsTheGameCleanly) {
  struct Case {
    gpu::Result eReason;
    const char* szEnd;
  };
  for (const Case& c :
       {Case{gpu::Result::Fail, "Render failed to present code: -25"},
        Case{gpu::Result::DeviceHung, "The game ended after an error: DXGI_ERROR_DEVICE_HUNG"}}) {
    SCOPED_TRACE(c.szEnd);
    // Each run writes a log of its own.
    setenv("RIGWORK_LOG_DIR", (m_user / ("logs" + std::to_string(int(c.eReason)))).c_str(), 1);
    m_iFrames = m_iMenuFrames = 0;
    m_bDeviceSeen = m_bRead = false;
    EXPECT_EQ(run(m_sInstallDir, 3, c.eReason), 0);
    // No frame follows the failed present.
    EXPECT_EQ(m_iMenuFrames, 3);
    EXPECT_FALSE(m_bRead);
    EXPECT_TRUE(m_bDeviceSeen);
    EXPECT_EQ(rend::D3D11Device::getInstance(), nullptr);
    EXPECT_EQ(g_rigwork, nullptr);
    size_t uAt = 0;
    for (const char* szLine : {"Dx11 device created", "Start state: Menu", "DirectX Error \"Present\" failed",
                               c.szEnd, "The game ended after an error: ", "Shutting down..."}) {
      const size_t uFound = m_sLog.find(szLine, uAt);
      ASSERT_NE(uFound, std::string::npos) << szLine << "\n" << m_sLog;
      uAt = uFound;
    }
  }
}

// A shader that does not compile ends start-up before any menu frame: its compile error names the
// file, the compiler's closing line follows, and the process ends with a code that is not 0.
TEST_F(GameProgram, AShaderThatDoesNotCompileEndsStartUpWithItsMessageAndACodeThatIsNotZero) {
  TempDir install;
  copyRendererData(install);
  std::ofstream(install / "data" / "Data" / "Shaders" / "hlsl" / "post_copy.glsl", std::ios::app)
      << "\nthis line is not GLSL\n";
  // The shader is compiled, not found in a cache.
  m_bStartCache = false;
  EXPECT_NE(run(install.str(), 5), 0) << m_sLog;
  EXPECT_EQ(m_iMenuFrames, 0);
  size_t uAt = 0;
  for (const char* szLine : {"Shader compile error: $GAME_DATA/Shaders/hlsl/post_copy.glsl",
                             "Shader compiler encountered errors, shutting down", "Shutting down..."}) {
    const size_t uFound = m_sLog.find(szLine, uAt);
    ASSERT_NE(uFound, std::string::npos) << szLine << "\n" << m_sLog;
    uAt = uFound;
  }
}

// An install without its GUI data still starts: the missing configuration file is named, the
// built-in layers and skins stand in, and every layout the menu asks for is refused by name.
TEST_F(GameProgram, MissingGuiDataIsNamedAndTheBuiltInSkinsStandIn) {
  TempDir install;
  copyRendererData(install);
  std::filesystem::create_directories(install / "data" / "Data" / "Gui");
  std::ofstream(install / "data" / "Data" / "Gui" / "guiResolutions.json") << "{ \"resolutions\" : [ broken";
  EXPECT_EQ(run(install.str(), 5), 0) << m_sLog;
  EXPECT_TRUE(m_bRead);
  for (const char* szLine :
       {"The GUI file '$GAME_DATA/Gui/GuiConfig.xml' cannot be read and is refused",
        "The built-in GUI layers and skins stand in for those that could not be read",
        "The layout '$GAME_DATA/Gui/Layouts/MainMenu/MainMenu.layout' cannot be read and is refused"})
    EXPECT_NE(m_sLog.find(szLine), std::string::npos) << szLine << "\n" << m_sLog;
}

// A GUI configuration file that is not a GUI file is refused by name, and the built-ins stand in.
TEST_F(GameProgram, BrokenGuiConfigurationIsRefusedByName) {
  TempDir install;
  copyRendererData(install);
  std::filesystem::create_directories(install / "data" / "Data" / "Gui");
  std::ofstream(install / "data" / "Data" / "Gui" / "GuiConfig.xml") << "<MyGUI type=\"List\"><List file=";
  EXPECT_EQ(run(install.str(), 5), 0) << m_sLog;
  EXPECT_NE(m_sLog.find("The GUI file '$GAME_DATA/Gui/GuiConfig.xml' cannot be read and is refused"),
            std::string::npos)
      << m_sLog;
  EXPECT_NE(m_sLog.find("The built-in GUI layers and skins stand in"), std::string::npos) << m_sLog;
}

} // namespace

} // namespace game_program_test
