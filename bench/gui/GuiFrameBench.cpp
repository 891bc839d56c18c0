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
#include <MyGUI_DataFileStream.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "BenchGlWindow.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <fnmatch.h>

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

// ---- The bare toolkit over raw OpenGL ----------------------------------------------------------

// Files by bare name below the given folders (the first of a name wins).
class BareDataManager : public MyGUI::DataManager {
public:
  void addFolder(const fs::path& folder, bool bRecursive) {
    std::error_code error;
    auto add = [&](const fs::directory_entry& entry) {
      if (entry.is_regular_file(error))
        m_mapFiles.emplace(entry.path().filename().string(), entry.path().string());
    };
    if (bRecursive) {
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error))
        add(entry);
    } else {
      for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        add(entry);
    }
  }
  MyGUI::IDataStream* getData(const std::string& sName) const override {
    const std::string& sPath = getDataPath(sName);
    if (sPath.empty()) return nullptr;
    auto* pStream = new std::ifstream(sPath, std::ios::binary);
    if (!*pStream) {
      delete pStream;
      return nullptr;
    }
    return new MyGUI::DataFileStream(pStream);
  }
  void freeData(MyGUI::IDataStream* pData) override { delete pData; }
  bool isDataExist(const std::string& sName) const override { return m_mapFiles.count(sName) != 0; }
  const MyGUI::VectorString& getDataListNames(const std::string& sPattern) const override {
    m_vecNames.clear();
    for (const auto& [sName, sPath] : m_mapFiles)
      if (fnmatch(sPattern.c_str(), sName.c_str(), 0) == 0) m_vecNames.push_back(sPath);
    return m_vecNames;
  }
  const std::string& getDataPath(const std::string& sName) const override {
    static const std::string s_sNone;
    const auto it = m_mapFiles.find(sName);
    return it == m_mapFiles.end() ? s_sNone : it->second;
  }

private:
  std::map<std::string, std::string> m_mapFiles;
  mutable MyGUI::VectorString m_vecNames;
};

class BareVertexBuffer : public MyGUI::IVertexBuffer {
public:
  BareVertexBuffer() {
    glGenVertexArrays(1, &m_uArray);
    glGenBuffers(1, &m_uBuffer);
    glBindVertexArray(m_uArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_uBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MyGUI::Vertex),
                          reinterpret_cast<const void*>(offsetof(MyGUI::Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(MyGUI::Vertex),
                          reinterpret_cast<const void*>(offsetof(MyGUI::Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MyGUI::Vertex),
                          reinterpret_cast<const void*>(offsetof(MyGUI::Vertex, colour)));
    glBindVertexArray(0);
  }
  ~BareVertexBuffer() override {
    glDeleteBuffers(1, &m_uBuffer);
    glDeleteVertexArrays(1, &m_uArray);
  }
  void setVertexCount(size_t uCount) override { m_vecVertices.resize(uCount); }
  size_t getVertexCount() const override { return m_vecVertices.size(); }
  MyGUI::Vertex* lock() override { return m_vecVertices.data(); }
  void unlock() override {
    glBindBuffer(GL_ARRAY_BUFFER, m_uBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vecVertices.size() * sizeof(MyGUI::Vertex)),
                 m_vecVertices.data(), GL_DYNAMIC_DRAW);
  }
  GLuint getArray() const { return m_uArray; }

private:
  GLuint m_uArray = 0;
  GLuint m_uBuffer = 0;
  std::vector<MyGUI::Vertex> m_vecVertices;
};

class BareTexture : public MyGUI::ITexture {
public:
  explicit BareTexture(std::string sName) : m_sName(std::move(sName)) {}
  ~BareTexture() override { destroy(); }
  const std::string& getName() const override { return m_sName; }
  void createManual(int iWidth, int iHeight, MyGUI::TextureUsage usage, MyGUI::PixelFormat format) override {
    destroy();
    m_iWidth = iWidth;
    m_iHeight = iHeight;
    m_usage = usage;
    m_format = format;
    m_vecTexels.assign(size_t(iWidth) * size_t(iHeight) * 4, 0);
    upload(GL_BGRA);
  }
  void loadFromFile(const std::string& sFileName) override {
    destroy();
    const std::string& sPath = MyGUI::DataManager::getInstance().getDataPath(sFileName);
    int iChannels = 0;
    stbi_uc* pPixels =
        sPath.empty() ? nullptr : stbi_load(sPath.c_str(), &m_iWidth, &m_iHeight, &iChannels, 4);
    if (pPixels == nullptr) return;
    m_vecTexels.assign(pPixels, pPixels + size_t(m_iWidth) * size_t(m_iHeight) * 4);
    stbi_image_free(pPixels);
    m_format = MyGUI::PixelFormat::R8G8B8A8;
    upload(GL_RGBA);
  }
  void saveToFile(const std::string& /*sFileName*/) override {}
  void setShader(const std::string& /*sShaderName*/) override {}
  void destroy() override {
    if (m_uTexture != 0) glDeleteTextures(1, &m_uTexture);
    m_uTexture = 0;
  }
  void* lock(MyGUI::TextureUsage /*access*/) override { return m_vecTexels.data(); }
  void unlock() override { upload(GL_BGRA); }
  bool isLocked() const override { return false; }
  int getWidth() const override { return m_iWidth; }
  int getHeight() const override { return m_iHeight; }
  MyGUI::PixelFormat getFormat() const override { return m_format; }
  MyGUI::TextureUsage getUsage() const override { return m_usage; }
  size_t getNumElemBytes() const override { return 4; }
  GLuint getId() const { return m_uTexture; }

private:
  void upload(GLenum eSourceFormat) {
    if (m_iWidth <= 0 || m_iHeight <= 0) return;
    if (m_uTexture == 0) glGenTextures(1, &m_uTexture);
    glBindTexture(GL_TEXTURE_2D, m_uTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_iWidth, m_iHeight, 0, eSourceFormat, GL_UNSIGNED_BYTE,
                 m_vecTexels.data());
  }
  std::string m_sName;
  int m_iWidth = 0;
  int m_iHeight = 0;
  MyGUI::TextureUsage m_usage = MyGUI::TextureUsage::Default;
  MyGUI::PixelFormat m_format = MyGUI::PixelFormat::R8G8B8A8;
  std::vector<uint8_t> m_vecTexels;
  GLuint m_uTexture = 0;
};

GLuint compileProgram() {
  static const char* const kVertex = R"(#version 450
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
out vec2 vUv;
out vec4 vColour;
void main() { vUv = aUv; vColour = aColour; gl_Position = vec4(aPosition.xy, 0.0, 1.0); })";
  static const char* const kFragment = R"(#version 450
layout(binding = 0) uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColour;
out vec4 outColour;
void main() { outColour = texture(uTexture, vUv) * vColour; })";
  const GLuint uProgram = glCreateProgram();
  for (const auto& [eStage, szSource] :
       {std::pair{GLenum(GL_VERTEX_SHADER), kVertex}, std::pair{GLenum(GL_FRAGMENT_SHADER), kFragment}}) {
    const GLuint uShader = glCreateShader(eStage);
    glShaderSource(uShader, 1, &szSource, nullptr);
    glCompileShader(uShader);
    glAttachShader(uProgram, uShader);
    glDeleteShader(uShader);
  }
  glLinkProgram(uProgram);
  return uProgram;
}

class BareRenderManager : public MyGUI::RenderManager, public MyGUI::IRenderTarget {
public:
  BareRenderManager() : m_uProgram(compileProgram()) {}
  ~BareRenderManager() override {
    for (auto& [sName, pTexture] : m_mapTextures)
      delete pTexture;
    glDeleteProgram(m_uProgram);
  }
  MyGUI::IVertexBuffer* createVertexBuffer() override { return new BareVertexBuffer(); }
  void destroyVertexBuffer(MyGUI::IVertexBuffer* pBuffer) override { delete pBuffer; }
  MyGUI::ITexture* createTexture(const std::string& sName) override {
    destroyTexture(getTexture(sName));
    auto* pTexture = new BareTexture(sName);
    m_mapTextures[sName] = pTexture;
    return pTexture;
  }
  void destroyTexture(MyGUI::ITexture* pTexture) override {
    if (pTexture == nullptr) return;
    m_mapTextures.erase(pTexture->getName());
    delete pTexture;
  }
  MyGUI::ITexture* getTexture(const std::string& sName) override {
    const auto it = m_mapTextures.find(sName);
    return it == m_mapTextures.end() ? nullptr : it->second;
  }
  const MyGUI::IntSize& getViewSize() const override { return m_viewSize; }
  MyGUI::VertexColourType getVertexFormat() const override { return MyGUI::VertexColourType::ColourABGR; }
  bool isFormatSupported(MyGUI::PixelFormat format, MyGUI::TextureUsage /*usage*/) override {
    return format == MyGUI::PixelFormat::R8G8B8A8;
  }
  void setViewSize(int iWidth, int iHeight) override {
    m_viewSize.set(iWidth, iHeight);
    m_info.maximumDepth = 0.0f;
    m_info.hOffset = 0.0f;
    m_info.vOffset = 0.0f;
    m_info.aspectCoef = float(iHeight) / float(iWidth);
    m_info.pixScaleX = 1.0f / float(iWidth);
    m_info.pixScaleY = 1.0f / float(iHeight);
    onResizeView(m_viewSize);
    m_bUpdate = true;
  }
  void registerShader(const std::string&, const std::string&, const std::string&) override {}

  void begin() override {
    glViewport(0, 0, m_viewSize.width, m_viewSize.height);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(m_uProgram);
    glActiveTexture(GL_TEXTURE0);
  }
  void end() override { glBindVertexArray(0); }
  void doRender(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* pTexture, size_t uCount) override {
    if (pBuffer == nullptr || pTexture == nullptr || uCount == 0) return;
    glBindTexture(GL_TEXTURE_2D, static_cast<BareTexture*>(pTexture)->getId());
    glBindVertexArray(static_cast<BareVertexBuffer*>(pBuffer)->getArray());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(uCount));
    ++m_uDrawCount;
  }
  const MyGUI::RenderTargetInfo& getInfo() const override { return m_info; }

  void drawOneFrame(float fDt) {
    onFrameEvent(fDt);
    begin();
    onRenderToTarget(this, m_bUpdate);
    end();
    m_bUpdate = false;
  }
  uint32_t getDrawCount() const { return m_uDrawCount; }

private:
  GLuint m_uProgram = 0;
  std::map<std::string, MyGUI::ITexture*> m_mapTextures;
  MyGUI::IntSize m_viewSize;
  MyGUI::RenderTargetInfo m_info;
  bool m_bUpdate = true;
  uint32_t m_uDrawCount = 0;
};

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
