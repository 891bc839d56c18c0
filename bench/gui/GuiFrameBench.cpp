// A GUI frame of the options window (its panel, tabs, buttons and a page of 20 rows of sliders,
// switches, drop-downs and bindings, built from the game's own layouts, skins and fonts), and one of
// the in-game HUD (crosshair, progress ring, alert line and the hotbar's ten slots), each drawn by
// our GUI layer (the system manager, its fonts and the render manager over the graphics device),
// against MyGUI drawing the same widgets from the same files through a bare render manager over
// raw OpenGL calls. Each frame: clear, the toolkit's frame and draw, swap, and a wait for the GPU.
// Goal: ours within 1.5x of the bare one. Runs on SDL's offscreen driver unless SDL_VIDEODRIVER
// says otherwise; the data is that of the source tree unless RIGWORK_INSTALL_DIR says otherwise.
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "core/Console.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "platform/window/Window.h"
#include "renderer/dx11/d3d11_device.h"

#include <MyGUI.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "BareMyGuiGl.h"
#include "BenchGlWindow.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRowsPerColumn = 10;
constexpr float kFrameTime = 1.0f / 60.0f;

void useOffscreenByDefault() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (std::getenv("RIGWORK_INSTALL_DIR") == nullptr) setenv("RIGWORK_INSTALL_DIR", RIGWORK_SOURCE_DIR, 1);
}

std::string dataRoot() { return std::string(std::getenv("RIGWORK_INSTALL_DIR")) + "/data/Data"; }

// Loads a layout under a parent (or as a root when null), as the GUI under test does it.
using LayoutLoader =
    std::function<std::vector<MyGUI::Widget*>(const std::string& sFile, MyGUI::Widget* pParent)>;

MyGUI::Widget* findIn(const std::vector<MyGUI::Widget*>& vecRoots, const std::string& sName) {
  for (MyGUI::Widget* pRoot : vecRoots) {
    if (pRoot->getName() == sName) return pRoot;
    if (MyGUI::Widget* pFound = pRoot->findWidget(sName)) return pFound;
  }
  return nullptr;
}

// The options window as the game builds it: a full-screen panel holding the back button and the
// window, the page layout in its host panel, and rows of each kind down both columns. The number
// of widgets made, or 0 when a layout was missing.
size_t buildOptionsWindow(const LayoutLoader& load) {
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  MyGUI::Widget* pPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, 0, view.width, view.height), MyGUI::Align::Default, "MainMenu",
      "OptionsMenu");
  load("MenuBackButton.layout", pPanel);
  const std::vector<MyGUI::Widget*> vecWindow = load("Options_MainMenu.layout", pPanel);
  MyGUI::Widget* pHost = findIn(vecWindow, "OptionsHostPanel");
  if (pHost == nullptr) return 0;
  const std::vector<MyGUI::Widget*> vecPage = load("Options_SubMenu.layout", pHost);
  size_t uRows = 0;
  for (const char* szColumn : {"LeftStack", "RightStack"}) {
    MyGUI::Widget* pColumn = findIn(vecPage, szColumn);
    if (pColumn == nullptr) return 0;
    const int iRowHeight = pColumn->getHeight() / kRowsPerColumn;
    for (int i = 0; i < kRowsPerColumn; ++i) {
      MyGUI::Widget* pRow = pColumn->createWidget<MyGUI::Widget>(
          "PanelEmpty", MyGUI::IntCoord(0, i * iRowHeight, pColumn->getWidth(), iRowHeight),
          MyGUI::Align::Default);
      static const char* const kRowLayouts[] = {"OptionsItem_Slider.layout", "OptionsItem_OnOff.layout",
                                                "OptionsItem_DropDown.layout", "OptionsItem_Binding.layout"};
      const std::vector<MyGUI::Widget*> vecRow = load(kRowLayouts[(uRows + size_t(i)) % 4], pRow);
      if (MyGUI::Widget* pName = findIn(vecRow, "Name"))
        pName->castType<MyGUI::TextBox>()->setCaption("Setting " + std::to_string(uRows + 1));
      if (MyGUI::Widget* pValueHost = findIn(vecRow, "DropDownHost"))
        load("DropDown_Options_Collapsed.layout", pValueHost);
      ++uRows;
    }
  }
  size_t uWidgets = 0;
  std::function<void(MyGUI::Widget*)> count = [&](MyGUI::Widget* p) {
    ++uWidgets;
    for (size_t u = 0; u < p->getChildCount(); ++u)
      count(p->getChildAt(u));
  };
  count(pPanel);
  return uWidgets;
}

// The in-game HUD as the game builds it: the full-screen root with the crosshair (its four arms),
// the progress ring at a frame, the alert line and the interaction hint lines' area, and the
// hotbar's ten slots with their names. The number of widgets made, or 0 when a layout was missing.
size_t buildHud(const LayoutLoader& load) {
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  MyGUI::Widget* pRoot = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, 0, view.width, view.height), MyGUI::Align::Default, "Back", "HUD");
  const std::vector<MyGUI::Widget*> vecHud = load("Hud_MainHud.layout", pRoot);
  MyGUI::Widget* pCross = findIn(vecHud, "CrossHair");
  if (pCross == nullptr) return 0;
  if (load("Hud_CrossHair.layout", pCross).empty()) return 0;
  if (MyGUI::Widget* pProgress = findIn(vecHud, "Progress")) {
    pProgress->setVisible(true);
    pProgress->castType<MyGUI::ImageBox>()->setItemName("180");
  }
  if (MyGUI::Widget* pAlert = findIn(vecHud, "Alert"))
    pAlert->castType<MyGUI::TextBox>()->setCaption("The block is out of reach");
  const std::vector<MyGUI::Widget*> vecHotbar = load("Hotbar.layout", pRoot);
  if (vecHotbar.empty()) return 0;
  for (int i = 0; i < 10; ++i)
    if (MyGUI::Widget* pName = findIn(vecHotbar, "SlotName" + std::to_string(i)))
      pName->castType<MyGUI::TextBox>()->setCaption("Block " + std::to_string(i + 1));
  size_t uWidgets = 0;
  std::function<void(MyGUI::Widget*)> count = [&](MyGUI::Widget* p) {
    ++uWidgets;
    for (size_t u = 0; u < p->getChildCount(); ++u)
      count(p->getChildAt(u));
  };
  count(pRoot);
  return uWidgets;
}

// The folder of the game's layouts that holds a layout.
std::string layoutFolder(const std::string& sFile) {
  if (sFile.rfind("MenuBack", 0) == 0) return "Common/";
  if (sFile.rfind("Hud_", 0) == 0) return "Hud/";
  if (sFile == "Hotbar.layout") return "Inventory/";
  return "Options/";
}

using WindowBuilder = size_t (*)(const LayoutLoader&);

using bench::BareDataManager;
using bench::BareRenderManager;

// The English tag table as the toolkit's user tags: "NAME text" a line, "\n" for a line break.
void addEnglishTags() {
  std::ifstream file(dataRoot() + "/Gui/Language/English/InterfaceTags.txt");
  std::string sLine;
  while (std::getline(file, sLine)) {
    if (sLine.empty() || sLine[0] == ' ') continue;
    const size_t uBlank = sLine.find(' ');
    if (uBlank == std::string::npos) continue;
    std::string sText = sLine.substr(uBlank + 1);
    for (size_t u = sText.find("\\n"); u != std::string::npos; u = sText.find("\\n", u + 1))
      sText.replace(u, 2, "\n");
    MyGUI::LanguageManager::getInstance().addUserTag(sLine.substr(0, uBlank), sText);
  }
}

void runBareMyGui(benchmark::State& state, WindowBuilder build) {
  useOffscreenByDefault(); // and the data folder
  BenchGlWindow window(state, "bench", kWidth, kHeight, SDL_WINDOW_HIDDEN);
  if (!window.isOpen()) return;
  SDL_Window* pWindow = window.getWindow();
  size_t uWidgets = 0;
  uint32_t uDraws = 0;
  {
    MyGUI::LogManager logManager;
    BareDataManager dataManager;
    dataManager.addFolder(dataRoot() + "/Gui", true);
    dataManager.addFolder(dataRoot() + "/Textures/Gui", true);
    dataManager.addFolder("/usr/share/fonts/truetype/dejavu", false);
    BareRenderManager renderManager;
    renderManager.setViewSize(kWidth, kHeight);
    MyGUI::Gui gui;
    gui.initialise("");
    MyGUI::ResourceManager::getInstance().load("GuiConfig.xml");
    MyGUI::ResourceManager::getInstance().load("Fonts.xml");
    addEnglishTags();
    uWidgets = build([](const std::string& sFile, MyGUI::Widget* pParent) {
      return MyGUI::LayoutManager::getInstance().loadLayout(sFile, "", pParent);
    });
    if (uWidgets == 0) state.SkipWithError("a layout of the window is missing");
    renderManager.drawOneFrame(kFrameTime); // the first frame builds the batches
    const uint32_t uFirst = renderManager.getDrawCount();
    for (auto _ : state) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
      }
      glClearColor(0.1f, 0.12f, 0.16f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      renderManager.drawOneFrame(kFrameTime);
      SDL_GL_SwapWindow(pWindow);
      glFinish();
    }
    uDraws =
        state.iterations() > 0 ? uint32_t((renderManager.getDrawCount() - uFirst) / state.iterations()) : 0;
    gui.shutdown();
  }
  state.counters["widgets"] = double(uWidgets);
  state.counters["draws"] = double(uDraws);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_OptionsWindowBareMyGui(benchmark::State& state) { runBareMyGui(state, buildOptionsWindow); }
BENCHMARK(BM_OptionsWindowBareMyGui)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
void BM_HudBareMyGui(benchmark::State& state) { runBareMyGui(state, buildHud); }
BENCHMARK(BM_HudBareMyGui)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// ---- The same window through our GUI layer -----------------------------------------------------

void runGuiLayer(benchmark::State& state, WindowBuilder build) {
  useOffscreenByDefault();
  UTILS::Console console(0u, 0u, 0u);
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", dataRoot());
  const fs::path cache = fs::temp_directory_path() / ("rigwork-bench-gui-" + std::to_string(::getpid()));
  fs::create_directories(cache);
  FontLoader::setFontsFolder(cache.string());
  platform::WindowDesc desc;
  desc.bHidden = true;
  std::unique_ptr<platform::Window> pWindow = platform::Window::create(desc);
  if (!pWindow) {
    state.SkipWithError("no window");
    return;
  }
  size_t uWidgets = 0;
  uint32_t uDraws = 0;
  {
    rend::D3D11Device device;
    if (device.create(*pWindow, kWidth, kHeight) != rend::DeviceResult::Ok) {
      state.SkipWithError("no device");
      return;
    }
    CommonGuiAdditions additions;
    GuiSystemManager gui(&additions, true);
    gui.setGraphicsDevice(device.getGpuDevice());
    gui.loadResolutionList("$GAME_DATA/Gui/guiResolutions.json");
    gui.m_layoutResolution = gui.getGuiResolution(kWidth, kHeight);
    if (!gui.createPlatform(kWidth, kHeight)) {
      state.SkipWithError("no GUI");
      return;
    }
    gui.setLanguage("English");
    uWidgets = build([&gui](const std::string& sFile, MyGUI::Widget* pParent) {
      return gui.loadLayout("$GAME_DATA/Gui/Layouts/" + layoutFolder(sFile) + sFile, pParent);
    });
    if (uWidgets == 0) state.SkipWithError("a layout of the window is missing");
    const float arrColour[4] = {0.1f, 0.12f, 0.16f, 1.0f};
    device.bindBackBuffer();
    gui.frameUpdate(kFrameTime);
    gui.render(); // the first frame builds the batches
    const uint32_t uFirst = gui.getDrawCount();
    for (auto _ : state) {
      pWindow->pumpMessages();
      device.clearBackBuffer(arrColour);
      device.bindBackBuffer();
      gui.frameUpdate(kFrameTime);
      gui.render();
      device.present();
      glFinish();
    }
    uDraws = state.iterations() > 0 ? uint32_t((gui.getDrawCount() - uFirst) / state.iterations()) : 0;
    gui.shutdown();
  }
  state.counters["widgets"] = double(uWidgets);
  state.counters["draws"] = double(uDraws);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  std::error_code error;
  fs::remove_all(cache, error);
}
void BM_OptionsWindowGuiLayer(benchmark::State& state) { runGuiLayer(state, buildOptionsWindow); }
BENCHMARK(BM_OptionsWindowGuiLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
void BM_HudGuiLayer(benchmark::State& state) { runGuiLayer(state, buildHud); }
BENCHMARK(BM_HudGuiLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace
