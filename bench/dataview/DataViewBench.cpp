// One frame of the data view over a document of 10,000 rows (an array of numbers: an index label
// and a number field each), scrolled by one wheel step every frame, drawn by our GUI layer (the
// system manager, its fonts and the render manager over the graphics device), with the owner's
// attach call of every frame; against MyGUI drawing the same 10,000 rows (a name, a value box and
// its value as the toolkit's edit box, and again as a plain text box) in a bare list on a panel
// moved by the same step, through a bare render manager over raw OpenGL calls. Each frame: clear,
// the toolkit's frame and draw, swap, and a wait for the GPU. Goal: ours within 1.5x of the bare
// list of edit boxes (the toolkit's edit box costs about a microsecond a frame each, moved or not,
// so the text-box list shows what a field lighter than an edit box would save). Runs on SDL's offscreen
// driver unless SDL_VIDEODRIVER says otherwise; the data is that of the source tree unless
// RIGWORK_INSTALL_DIR says otherwise.
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorStyle.h"
#include "core/Console.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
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

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRows = 10000;
constexpr float kFrameTime = 1.0f / 60.0f;

void useOffscreenByDefault() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (std::getenv("RIGWORK_INSTALL_DIR") == nullptr) setenv("RIGWORK_INSTALL_DIR", RIGWORK_SOURCE_DIR, 1);
}

std::string dataRoot() { return std::string(std::getenv("RIGWORK_INSTALL_DIR")) + "/data/Data"; }

size_t countWidgets(MyGUI::Widget* pWidget) {
  size_t uCount = 1;
  for (size_t u = 0; u < pWidget->getChildCount(); ++u)
    uCount += countWidgets(pWidget->getChildAt(u));
  return uCount;
}

// The next scroll position: one wheel step down, back to the top past the end.
int nextScroll(int iScroll, int iContentHeight) {
  const EditorStyle& style = *EditorStyle::getDefault();
  iScroll -= int(float(style.rowHeight) * style.wheelLines);
  return iScroll < style.rowHeight - iContentHeight ? 0 : iScroll;
}

// ---- MyGUI drawing the same rows in a bare list ------------------------------------------------

// The value of a row as a text box on its box, or (bEditBoxes) as the toolkit's own edit box, which
// is what the view's value fields are made of.
void runBareRows(benchmark::State& state, bool bEditBoxes) {
  useOffscreenByDefault();
  BenchGlWindow window(state, "bench", kWidth, kHeight, SDL_WINDOW_HIDDEN);
  if (!window.isOpen()) return;
  SDL_Window* pWindow = window.getWindow();
  size_t uWidgets = 0;
  {
    MyGUI::LogManager logManager;
    bench::BareDataManager dataManager;
    dataManager.addFolder(dataRoot() + "/Gui", true);
    dataManager.addFolder(dataRoot() + "/Textures/Gui", true);
    dataManager.addFolder("/usr/share/fonts/truetype/dejavu", false);
    bench::BareRenderManager renderManager;
    renderManager.setViewSize(kWidth, kHeight);
    MyGUI::Gui gui;
    gui.initialise("");
    MyGUI::ResourceManager::getInstance().load("GuiConfig.xml");
    MyGUI::ResourceManager::getInstance().load("Fonts.xml");
    MyGUI::ResourceManager::getInstance().load("EditorEditBox.xml");
    const EditorStyle& style = *EditorStyle::getDefault();
    MyGUI::Widget* pView = gui.createWidget<MyGUI::Widget>(
        "WhiteSkin", MyGUI::IntCoord(0, 0, kWidth, kHeight), MyGUI::Align::Default, "Overlapped");
    pView->setColour(style.backgroundColours.front());
    const int iPitch = style.rowHeight + style.scrollMarginTop + style.scrollMarginBottom;
    MyGUI::Widget* pList = pView->createWidget<MyGUI::Widget>(
        "PanelEmpty", MyGUI::IntCoord(0, 0, kWidth, kRows * iPitch), MyGUI::Align::Default);
    const int iColumn = int(float(kWidth) * style.nameColumnFraction);
    for (int i = 0; i < kRows; ++i) {
      const int iTop = i * iPitch;
      auto* pName = pList->createWidget<MyGUI::TextBox>(
          "TextBox", MyGUI::IntCoord(40, iTop, iColumn - 40, style.rowHeight), MyGUI::Align::Default);
      pName->setCaption(std::to_string(i));
      pName->setTextAlign(MyGUI::Align::Right | MyGUI::Align::VCenter);
      MyGUI::Widget* pBox = pList->createWidget<MyGUI::Widget>(
          "WhiteSkin", MyGUI::IntCoord(iColumn + 4, iTop, kWidth - iColumn - 8, style.rowHeight),
          MyGUI::Align::Default);
      pBox->setColour(style.editBoxColour);
      const MyGUI::IntCoord valueCoord(0, 0, pBox->getWidth(), style.rowHeight);
      MyGUI::TextBox* pValue =
          bEditBoxes ? pBox->createWidget<MyGUI::EditBox>("EditorEditBox", valueCoord, MyGUI::Align::Default)
                     : pBox->createWidget<MyGUI::TextBox>("TextBox", valueCoord, MyGUI::Align::Default);
      pValue->setCaption(std::to_string(double(i) * 0.5));
      pValue->setTextAlign(MyGUI::Align::Center);
    }
    uWidgets = countWidgets(pView);
    renderManager.drawOneFrame(kFrameTime); // the first frame builds the batches
    int iScroll = 0;
    for (auto _ : state) {
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
      }
      iScroll = nextScroll(iScroll, pList->getHeight());
      pList->setPosition(0, iScroll);
      glClearColor(0.1f, 0.12f, 0.16f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      renderManager.drawOneFrame(kFrameTime);
      SDL_GL_SwapWindow(pWindow);
      glFinish();
    }
    gui.shutdown();
  }
  state.counters["widgets"] = double(uWidgets);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_RowsBareMyGuiEditBoxes(benchmark::State& state) { runBareRows(state, true); }
BENCHMARK(BM_RowsBareMyGuiEditBoxes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
void BM_RowsBareMyGuiTextBoxes(benchmark::State& state) { runBareRows(state, false); }
BENCHMARK(BM_RowsBareMyGuiTextBoxes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// ---- The data view through our GUI layer -------------------------------------------------------

void BM_DataViewScrollFrame(benchmark::State& state) {
  useOffscreenByDefault();
  UTILS::Console console(0u, 0u, 0u);
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", dataRoot());
  const fs::path cache = fs::temp_directory_path() / ("rigwork-bench-dataview-" + std::to_string(::getpid()));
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
    DynamicDataManager manager;
    DynamicData::Document document;
    document.m_root = DynamicData::Value::makeArray();
    DynamicData::Array& rows = *document.m_root.getArray();
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
      rows.set(size_t(i), DynamicData::Value::fromDouble(double(i) * 0.5));
    document.m_root.assignHashes(DynamicData::rootHash(), DynamicData::rootHash());
    auto* pView = MyGUI::Gui::getInstance()
                      .createWidgetT("DynamicDataView", "WhiteSkin", MyGUI::IntCoord(0, 0, kWidth, kHeight),
                                     MyGUI::Align::Default, "Overlapped")
                      ->castType<DynamicDataView>();
    pView->setData(&document, nullptr, DynamicData::rootHash(), UidNil);
    const float arrColour[4] = {0.1f, 0.12f, 0.16f, 1.0f};
    device.bindBackBuffer();
    gui.frameUpdate(kFrameTime);
    gui.render(); // the rows are built at the first frame start, the batches in its draw
    uWidgets = countWidgets(pView);
    if (pView->m_vecRowSlots.size() != size_t(kRows) + 1)
      state.SkipWithError("the rows were not all laid out");
    for (auto _ : state) {
      pWindow->pumpMessages();
      pView->m_contentOffset.top =
          nextScroll(pView->m_contentOffset.top, pView->getContentPanel()->getHeight());
      pView->updateScroll();
      pView->setData(&document, nullptr, DynamicData::rootHash(), UidNil);
      device.clearBackBuffer(arrColour);
      device.bindBackBuffer();
      gui.frameUpdate(kFrameTime);
      gui.render();
      device.present();
      glFinish();
    }
    state.counters["reused"] = double(pView->m_uWidgetsReused);
    gui.shutdown();
  }
  state.counters["widgets"] = double(uWidgets);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  std::error_code error;
  fs::remove_all(cache, error);
}
BENCHMARK(BM_DataViewScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace
