// Sparkbench in this process, as its entry starts it: the bootstrap with the program's settings, the
// application object on the particle file its settings name, its frames run through its own loop
// and its window driven with SDL events. What a person sees is read back from the back buffer: the
// preview's particles where the system plays, the background colour of the settings around them.
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchProgram.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/io/PathGlobals.h"
#include "effect/ParticleAffectors.h"
#include "effect/ParticleDefinition.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "gui/PopUpManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/BackBufferReadBack.h"
#include "support/StartCache.h"
#include "support/TempDir.h"

#include "Boltvale/program/MenuDriver.h"
#include "GameParticleFrames.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/ColorPicker.h"
#include "MyGuiCommon/DialogUtil.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/FileDialog.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "Sparkbench/GradientEditor.h"
#include "Sparkbench/GraphEditor.h"
#include "Sparkbench/SparkbenchInterface.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "editor/TransformTool.h"
#include "ugc/UgcBase.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace sparkbench_window_test {

namespace {

void push(SDL_Event event) {
  event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

using Frame = BackBufferFrame;

int difference(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

class SparkbenchWindow : public testing::Test {
protected:
  void SetUp() override {
    const std::string sInstall =
        std::filesystem::path(std::getenv("RIGWORK_TEST_DATA")).parent_path().string();
    setenv("RIGWORK_INSTALL_DIR", sInstall.c_str(), 1);
    setenv("RIGWORK_USER_DIR", (m_dir / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_dir / "logs").c_str(), 1);
    // None of these tests is about the caches a first start builds.
    start_cache::seed(m_dir.path());
    ASSERT_TRUE(m_bootstrap.init(sparkbench::kBootstrapFlags, sparkbench::makeBootstrapSettings()));
    prepareFiles();
    std::ofstream(g_sSparkbenchSettingsFile) << settingsText();
    cxxopts::Options options = sparkbench::makeOptions();
    auto outcome = CommandLineUtil::tryParseArguments(sparkbench::kProgramName, options, arguments());
    ASSERT_TRUE(outcome.result.has_value()) << outcome.sError;
    m_pApp = std::make_unique<Sparkbench>(m_bootstrap);
    ASSERT_TRUE(m_pApp->init(*outcome.result));
  }
  // A dark blue background and the campfire of the default content.
  virtual std::string settingsText() const {
    return R"({"settings": {"last_open_file": "$GAME_DATA/Particles/menu_campfire.json",
               "background_color": [0.05, 0.1, 0.3, 1]}})";
  }
  // Files the settings name, made once the data roots are known.
  virtual void prepareFiles() {}
  // The program's command line after its name.
  virtual std::vector<std::string> arguments() const { return {}; }
  void TearDown() override {
    m_pApp.reset();
    m_bootstrap.shutdown();
    // After a test that went well, what it built goes to the start caches.
    if (!HasFailure()) start_cache::publish(m_dir.path());
  }
  static Frame readFrame() { return readBackBufferFrame(); }
  // A pixel of the preview's background that the interface leaves free: the bottom middle.
  static std::array<int, 3> backgroundOf(const Frame& frame) {
    return frame.at(frame.uWidth / 2, frame.uHeight - 5);
  }
  // Pixels of the middle of the view whose colour differs from the preview's background.
  static uint32_t drawnNearTheMiddle(const Frame& frame) {
    const std::array<int, 3> background = backgroundOf(frame);
    uint32_t uDrawn = 0;
    for (uint32_t y = frame.uHeight / 4; y < frame.uHeight * 3 / 4; y += 2)
      for (uint32_t x = frame.uWidth / 4; x < frame.uWidth * 3 / 4; x += 2)
        if (difference(frame.at(x, y), background) > 40) ++uDrawn;
    return uDrawn;
  }
  // The fire's pixels in the middle half of the width: red well over blue and bright. The bright
  // bar leaves out the interface's own warm pixels (the selected row's olive highlight reaches into
  // the middle of a narrow window), which are there before any particle is drawn.
  static bool isFire(const std::array<int, 3>& c) { return c[0] > c[2] + 40 && c[0] > 160; }
  static std::vector<uint32_t> fireColumnsNearTheMiddle(const Frame& frame) {
    std::vector<uint32_t> vecColumns;
    for (uint32_t y = 0; y < frame.uHeight; y += 2)
      for (uint32_t x = frame.uWidth / 4; x < frame.uWidth * 3 / 4; x += 2)
        if (isFire(frame.at(x, y))) vecColumns.push_back(x);
    return vecColumns;
  }
  // Passes of the program's loop until the check holds (at most a bound far above what any machine
  // needs: the particle pipelines compile over the first frames that ask for them).
  template <typename Check> bool passUntil(Check check, int iPasses = 3000) {
    for (int i = 0; i < iPasses; ++i) {
      if (!m_pApp->runPass()) return false;
      if (check()) return true;
    }
    return false;
  }

  TempDir m_dir;
  RigworkBootstrap m_bootstrap;
  std::unique_ptr<Sparkbench> m_pApp;
};

TEST_F(SparkbenchWindow, ThePreviewDrawsTheOpenFilesParticlesOverTheBackgroundAndTheWindowClosesIt) {
  EXPECT_EQ(m_pApp->getCurrentFile(), "$GAME_DATA/Particles/menu_campfire.json");
  EXPECT_EQ(m_pApp->getWorkspace(), "$GAME_DATA/Particles/");
  // The mesh emitters' materials: the listed full-transform part materials, and the document's
  // material names are that list.
  const std::vector<std::string>& vecMaterials = m_pApp->getMaterialNames();
  ASSERT_FALSE(vecMaterials.empty());
  EXPECT_EQ(m_pApp->getMaterialName(0), vecMaterials[0]);
  EXPECT_EQ(m_pApp->getMaterialName(-1), "");
  EXPECT_EQ(m_pApp->getMaterialName(int32_t(vecMaterials.size())), "");
  ASSERT_TRUE(getParticleDocumentHooks().materialNames);
  EXPECT_EQ(&getParticleDocumentHooks().materialNames(), &vecMaterials);
  std::string sNames;
  for (const std::string& s : vecMaterials)
    sNames += s + " ";
  EXPECT_NE(sNames.find("Default "), std::string::npos) << sNames;
  ParticleSystemManager& particles = *m_pApp->getParticleSystemManager();
  ASSERT_TRUE(passUntil([&] { return particles.getParticleScene(0)->getVisibleBillboardCount() > 0; }));
  EXPECT_FALSE(particles.isFinished(m_pApp->getPreviewHandle()));
  Frame frame;
  int iPass = 0;
  ASSERT_TRUE(passUntil([&] {
    if (++iPass % 10 != 0) return false;
    frame = readFrame();
    return drawnNearTheMiddle(frame) > 200;
  })) << drawnNearTheMiddle(readFrame());
  keepShot(frame, "sparkbench-preview");
  // Around the fire the background of the settings: dark blue in every corner of the view that
  // the panels leave free.
  for (const auto& [x, y] : {std::pair{450u, 40u},
                             {frame.uWidth - 450, 40u},
                             {450u, frame.uHeight - 5},
                             {frame.uWidth - 450, frame.uHeight - 5}}) {
    const std::array<int, 3> c = frame.at(x, y);
    EXPECT_GT(c[2], c[0] + 20) << x << "," << y;
    EXPECT_LT(c[0], 80) << x << "," << y;
  }
  // The fire is warm: where it is drawn, red outweighs blue.
  uint32_t uWarm = 0;
  for (uint32_t y = frame.uHeight / 4; y < frame.uHeight * 3 / 4; y += 2)
    for (uint32_t x = frame.uWidth / 4; x < frame.uWidth * 3 / 4; x += 2) {
      const std::array<int, 3> c = frame.at(x, y);
      if (c[0] > c[2] + 40) ++uWarm;
    }
  EXPECT_GT(uWarm, 100u);

  // Closing: the window's quit ends the loop.
  m_bootstrap.getWindow()->pWindow->postQuit();
  EXPECT_TRUE(m_pApp->run());
}

TEST_F(SparkbenchWindow, AResizedWindowDrawsThePreviewAtItsNewSize) {
  ParticleSystemManager& particles = *m_pApp->getParticleSystemManager();
  ASSERT_TRUE(passUntil([&] { return particles.getParticleScene(0)->getVisibleBillboardCount() > 0; }));
  SDL_Event resize{};
  resize.type = SDL_WINDOWEVENT;
  resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  resize.window.data1 = 1280;
  resize.window.data2 = 720;
  push(resize);
  // A minimised window's zero size changes nothing.
  SDL_Event minimised = resize;
  minimised.window.data1 = 0;
  minimised.window.data2 = 0;
  push(minimised);
  // The preview's pipelines may still be compiling on the workers, the fire left out until they
  // are: the look waits for the fire itself, not for anything drawn (the panels are drawn at once).
  Frame frame;
  int iPass = 0;
  ASSERT_TRUE(passUntil([&] {
    if (++iPass % 10 != 0) return false;
    frame = readFrame();
    return frame.uWidth == 1280 && fireColumnsNearTheMiddle(frame).size() > 100;
  })) << "the fire was never drawn at the new size";
  EXPECT_EQ(frame.uHeight, 720u);
  keepShot(frame, "sparkbench-resized");
  // Still centred: the fire's pixels between the panels lie around the middle column.
  const std::vector<uint32_t> vecColumns = fireColumnsNearTheMiddle(frame);
  uint64_t uSum = 0;
  for (uint32_t x : vecColumns)
    uSum += x;
  EXPECT_NEAR(double(uSum) / double(vecColumns.size()), 640.0, 96.0);
}

TEST_F(SparkbenchWindow, TheWheelMovesTheCameraAndFPutsItBack) {
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  push(focus);
  // Three notches toward the user: the orbit moves out by half a unit a notch.
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -3;
  push(wheel);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getOrbit().fDistance != 2.0f; }, 200));
  EXPECT_FLOAT_EQ(m_pApp->getOrbit().fDistance, 3.5f);
  // The loop reads the keys once a pass: the key is held over the pass that sees it pressed.
  auto key = [](bool bDown) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_F;
    event.key.keysym.sym = SDLK_f;
    push(event);
  };
  key(true);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getOrbit().fDistance == 2.0f; }, 200));
  key(false);
  EXPECT_TRUE(m_pApp->runPass());
  EXPECT_FLOAT_EQ(m_pApp->getOrbit().fPitch, 3.14159265f / 2.0f);
}

class SparkbenchWindowRefusingItsFile : public SparkbenchWindow {
protected:
  std::string settingsText() const override {
    return R"({"settings": {"last_open_file": "/tmp/Particles/elsewhere.json",
               "background_color": [0.05, 0.1, 0.3, 1]}})";
  }
};

TEST_F(SparkbenchWindowRefusingItsFile, ShowsTheWarningAsAPopUpOverThePreview) {
  EXPECT_EQ(m_pApp->getDocument(), nullptr);
  ASSERT_NE(g_rigworkPopUpManager, nullptr);
  ASSERT_TRUE(passUntil([&] { return g_rigworkPopUpManager->isActive(); }, 200));
  Frame frame;
  int iPass = 0;
  // The pop-up's box covers the middle of the view once it is drawn.
  ASSERT_TRUE(passUntil(
      [&] {
        if (++iPass % 5 != 0) return false;
        frame = readFrame();
        return drawnNearTheMiddle(frame) > 2000;
      },
      400));
  keepShot(frame, "sparkbench-warning");
  // Nothing plays behind it.
  EXPECT_EQ(m_pApp->getParticleSystemManager()->getParticleScene(0)->getVisibleBillboardCount(), 0u);
}

// Files nested past the JSON reader's depth: the particle file the settings name, and the settings
// file itself. Either is refused with a line naming it; the program starts on no document, its window
// runs, and the file is left as it was.
std::string nestedPastTheReadersDepth(const std::string& sKey) {
  return "{\"" + sKey + "\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
}

class SparkbenchWindowOnADeepParticleFile : public SparkbenchWindow {
protected:
  void prepareFiles() override {
    std::filesystem::create_directories(std::filesystem::path(g_sTempPath) / "Particles");
    std::ofstream(std::filesystem::path(g_sTempPath) / "Particles" / "deep.json")
        << nestedPastTheReadersDepth("system");
  }
  std::string settingsText() const override {
    return R"({"settings": {"last_open_file": "$TEMP_DATA/Particles/deep.json"}})";
  }
};

TEST_F(SparkbenchWindowOnADeepParticleFile, IsRefusedWithAWarningAndTheProgramRunsOnNoDocument) {
  EXPECT_EQ(m_pApp->getDocument(), nullptr);
  ASSERT_TRUE(passUntil([&] { return g_rigworkPopUpManager->isActive(); }, 200));
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(m_pApp->runPass());
  std::ifstream in(std::filesystem::path(g_sTempPath) / "Particles" / "deep.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), nestedPastTheReadersDepth("system"));
}

class SparkbenchWindowOnADeepSettingsFile : public SparkbenchWindow {
protected:
  std::string settingsText() const override { return nestedPastTheReadersDepth("settings"); }
};

TEST_F(SparkbenchWindowOnADeepSettingsFile, StartsOnTheDefaultsAndLeavesTheFileAsItWas) {
  EXPECT_EQ(m_pApp->getDocument(), nullptr);
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(m_pApp->runPass());
  m_pApp.reset();
  std::ifstream in(g_sSparkbenchSettingsFile);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), nestedPastTheReadersDepth("settings"));
}

// The campfire copied into a particle workspace of the temporary data root, so that saving it
// leaves the shipped file alone.
class SparkbenchPanels : public SparkbenchWindow {
protected:
  void prepareFiles() override {
    const std::filesystem::path folder = std::filesystem::path(g_sTempPath) / "Particles";
    std::filesystem::create_directories(folder);
    // The textures the file names, so that the preview draws it as in its own workspace.
    std::filesystem::copy(
        std::filesystem::path(std::getenv("RIGWORK_TEST_DATA")) / "Data" / "Particles" / "Textures",
        folder / "Textures",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::filesystem::path(std::getenv("RIGWORK_TEST_DATA")) / "Data" /
                                   "Particles" / "menu_campfire.json",
                               folder / "fire.json", std::filesystem::copy_options::overwrite_existing);
  }
  std::string settingsText() const override {
    return R"({"settings": {"last_open_file": "$TEMP_DATA/Particles/fire.json",
               "background_color": [0.05, 0.1, 0.3, 1]}})";
  }
  // The first typed box of the emitter panel's row with that label, or null.
  AdvanceEditBox* emitterRowBox(const std::string& sLabel) const {
    WidgetLayout* pLayout = m_pApp->getInterface()->getPropertiesList();
    for (const auto& [uId, row] : pLayout->getRows()) {
      auto* pText = row.get("text") ? row.get("text")->castType<MyGUI::TextBox>(false) : nullptr;
      if (pText != nullptr && pText->getCaption() == sLabel && row.get("edit1") != nullptr)
        return row.get("edit1")->castType<AdvanceEditBox>(false);
    }
    return nullptr;
  }
  // Pixels inside the widget's rectangle that differ from the preview's background.
  static uint32_t drawnInside(const Frame& frame, const MyGUI::Widget* pWidget) {
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    const std::array<int, 3> background = backgroundOf(frame);
    uint32_t uDrawn = 0;
    for (int y = std::max(coord.top, 0); y < std::min(coord.bottom(), int(frame.uHeight)); y += 4)
      for (int x = std::max(coord.left, 0); x < std::min(coord.right(), int(frame.uWidth)); x += 4)
        if (difference(frame.at(uint32_t(x), uint32_t(y)), background) > 30) ++uDrawn;
    return uDrawn;
  }
  float selectedRate() const {
    return findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, m_pApp->getSelectedEmitter())
        ->emissionRate;
  }
  // Control (and Shift) with the key, held over the passes until the check holds, then let go.
  bool chord(SDL_Scancode eScancode, SDL_Keycode iSym, bool bShift, const std::function<bool()>& fnDone) {
    const uint16_t uMod = uint16_t(KMOD_LCTRL | (bShift ? KMOD_LSHIFT : 0));
    menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
    if (bShift) menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, uMod);
    menu_driver::key(eScancode, iSym, true, uMod);
    const bool bDone = passUntil(fnDone, 400);
    menu_driver::key(eScancode, iSym, false, uMod);
    if (bShift) menu_driver::key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false, KMOD_LCTRL);
    menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, KMOD_NONE);
    for (int i = 0; i < 3; ++i)
      m_pApp->runPass();
    return bDone;
  }
};

TEST_F(SparkbenchPanels, AnEmittersRateTypedIntoItsRowUndoesRedoesAndSavesForTheGame) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  ASSERT_NE(m_pApp->getDocument(), nullptr);
  menu_driver::focus();
  // Both panels are drawn over the preview, the selected emitter's rows among them.
  Frame frame;
  int iPass = 0;
  ASSERT_TRUE(passUntil([&] {
    if (++iPass % 10 != 0) return false;
    frame = readFrame();
    return drawnNearTheMiddle(frame) > 200;
  }));
  EditorWindow* pSystemWindow = m_pApp->getInterface()->getSystemWindow();
  EditorWindow* pEmitterWindow = m_pApp->getInterface()->getEmitterWindow();
  const uint32_t uSystemSamples =
      uint32_t(pSystemWindow->getWidth() / 4) * uint32_t(pSystemWindow->getHeight() / 4);
  EXPECT_GT(drawnInside(frame, pSystemWindow), uSystemSamples * 9 / 10);
  EXPECT_GT(drawnInside(frame, pEmitterWindow),
            uint32_t(pEmitterWindow->getWidth() / 4) * uint32_t(pEmitterWindow->getHeight() / 4) * 9 / 10);
  EXPECT_EQ(pEmitterWindow->getCaption(), "Emitter - no name");
  keepShot(frame, "sparkbench-panels");
  // The enumeration rows show the names the file stores, for the emitter's values.
  const EmitterData& shown = *findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, 0);
  const struct {
    const char* szLabel;
    const EnumNameTable& table;
    int32_t iValue;
    const char* szName;
  } arrEnums[] = {{"Type", ParticleEnums::kParticleKind, shown.particleKind, "billboard"},
                  {"Billboard Type", ParticleEnums::kBillboardType, shown.billboardType, "world"},
                  {"Origin", ParticleEnums::kBillboardOrigin, shown.billboardOrigin, "center"},
                  {"Blend Mode", ParticleEnums::kSceneBlend, shown.sceneBlend, "addative"},
                  {"Start Color", ParticleEnums::kStartColorMode, shown.startColorMode, "solid"},
                  {"Emission Mode", ParticleEnums::kEmissionMode, shown.emissionMode, "loop"}};
  for (const auto& e : arrEnums) {
    SCOPED_TRACE(e.szLabel);
    EXPECT_EQ(ParticleForms::enumName(e.table, e.iValue), e.szName);
    MyGUI::Widget* pDropDown = nullptr;
    for (const auto& [uId, row] : m_pApp->getInterface()->getPropertiesList()->getRows())
      if (row.get("dropDown") && row.get("text")->castType<MyGUI::TextBox>()->getCaption() == e.szLabel)
        pDropDown = row.get("dropDown");
    ASSERT_NE(pDropDown, nullptr);
    EXPECT_EQ(pDropDown->castType<AdvanceEditBox>()->getValueText(), e.szName);
  }
  AdvanceEditBox* pRate = emitterRowBox("Particles/Sec");
  ASSERT_NE(pRate, nullptr);
  const float fOpened = selectedRate();
  ASSERT_EQ(fOpened, 80.0f);

  // A click on the box, the new rate typed over it and Enter.
  const MyGUI::IntPoint point = menu_driver::middle(pRate);
  menu_driver::click(point.left, point.top);
  ASSERT_TRUE(
      passUntil([&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == pRate; }, 200));
  menu_driver::type("37");
  menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_TRUE(passUntil([&] { return selectedRate() == 37; }, 200));
  // The edit settles into one undo step; the preview plays the new rate.
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().getDepth() == 1 && !m_pApp->isEdited(); }));
  EXPECT_FALSE(m_pApp->getUndoStack().isSaved());
  // The file bar counts the step and marks the file unsaved.
  EditorMenu* pBar = m_pApp->getInterface()->getRightMenuBar();
  auto barCaption = [pBar](const char* szKey) {
    MyGUI::Widget* pButton = pBar->findButton(szKey);
    auto* pText = pButton ? pButton->castType<MyGUI::TextBox>(false) : nullptr;
    return pText ? pText->getCaption().asUTF8() : std::string("(none)");
  };
  EXPECT_TRUE(passUntil([&] { return barCaption("History") == " (1)"; }, 20)) << barCaption("History");
  EXPECT_EQ(barCaption("fire.json*"), "fire.json*");
  // The row shows the rate the document holds after each step.
  ASSERT_TRUE(chord(SDL_SCANCODE_Z, SDLK_z, false, [&] { return selectedRate() == fOpened; }));
  ASSERT_TRUE(passUntil(
      [&] {
        return emitterRowBox("Particles/Sec") != nullptr &&
               std::strtod(emitterRowBox("Particles/Sec")->getValueText().c_str(), nullptr) == 80.0;
      },
      200));
  ASSERT_TRUE(chord(SDL_SCANCODE_Z, SDLK_z, true, [&] { return selectedRate() == 37; }));
  ASSERT_TRUE(passUntil(
      [&] { return std::strtod(emitterRowBox("Particles/Sec")->getValueText().c_str(), nullptr) == 37.0; },
      200));
  ASSERT_TRUE(chord(SDL_SCANCODE_S, SDLK_s, false, [&] { return m_pApp->getUndoStack().isSaved(); }));

  // The saved file, through the game's reader: the first emitter emits 37 a second.
  const std::string sFile = DirectoryManager::resolvePath("$TEMP_DATA/Particles/fire.json");
  Json::Value root;
  std::string sErrors;
  ASSERT_TRUE(parseJsonBytes(readFileToString(sFile), root, sErrors)) << sErrors;
  ParticleSystemManager game;
  game.init();
  ParticleSystemDesc desc;
  bool bChanged = false;
  game.readSystem(*game.getParticleScene(0), desc, DirectoryManager::resolvePath("$TEMP_DATA/Particles/"),
                  root, bChanged, sFile);
  ASSERT_FALSE(desc.vecTechniques.empty());
  EXPECT_FLOAT_EQ(desc.vecTechniques[0].emitter.fEmissionInterval, 1.0f / 37.0f);
  game.shutdown();
}

TEST_F(SparkbenchPanels, ABaseColourSwatchOpensThePickerWhoseEditsReachTheEmitter) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  menu_driver::focus();
  MyGUI::Widget* pSwatch = nullptr;
  ASSERT_TRUE(passUntil(
      [&] {
        for (const auto& [uId, row] : m_pApp->getInterface()->getPropertiesList()->getRows())
          if (row.get("button") && row.get("text") &&
              row.get("text")->castType<MyGUI::TextBox>()->getCaption() == "Base Color")
            pSwatch = row.get("button");
        return pSwatch != nullptr;
      },
      200));
  EditorWindow* pPicker = m_pApp->getInterface()->getColorPicker()->getWindow();
  EXPECT_FALSE(pPicker->getInheritedVisible());
  const MyGUI::IntPoint swatch = menu_driver::middle(pSwatch);
  menu_driver::click(swatch.left, swatch.top);
  ASSERT_TRUE(passUntil([&] { return pPicker->getInheritedVisible(); }, 200));
  EXPECT_EQ(m_pApp->getColorTarget(), 2);
  // The bottom of the square is black: the emitter's base colour follows the picker.
  MyGUI::Widget* pSquare = m_pApp->getInterface()->getColorPicker()->getMatrixImage()->mImage;
  const MyGUI::IntCoord square = pSquare->getAbsoluteCoord();
  menu_driver::click(square.left + square.width / 2, square.bottom() - 2);
  const EmitterData* pEmitter = findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, 0);
  ASSERT_TRUE(passUntil([&] { return pEmitter->color.r < 0.05f && pEmitter->color.g < 0.05f; }, 200))
      << pEmitter->color.r << " " << pEmitter->color.g << " " << pEmitter->color.b;
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().getDepth() == 1; }));
  keepShot(readFrame(), "sparkbench-picker");
}

// One emitter whose particles take their start colour from a red gradient, nothing else colouring
// them, drawn large over the dark blue background.
class SparkbenchGradient : public SparkbenchPanels {
protected:
  void prepareFiles() override {
    SparkbenchPanels::prepareFiles();
    std::ofstream(std::filesystem::path(g_sTempPath) / "Particles" / "fire.json")
        << R"({"system": {"emitters": [
      {"particle": "billboard", "max_particles": 400, "billboard_type": "world", "start_color": "random",
       "material": {"diffuse": "Textures/glow.tga", "scene_blend": "alpha_blend"},
       "default_particle": [0.5, 0.5],
       "gradient": {"control_point": [[0, [1, 0, 0, 1]], [1, [1, 0, 0, 1]]]},
       "emitter": [{"type": "sphere", "sphere_radius": 0.4, "emission_mode": "loop", "emission_rate": 200,
                    "time_to_live": [1.5, 0], "velocity": [0.05, 0], "keep_local": false, "duration": 0,
                    "gradient": {"control_point": [[0, [1, 0, 0, 1]], [1, [1, 0, 0, 1]]]}}]}]}})";
  }
  std::vector<GradientNode>& gradient() const {
    return findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, 0)->gradient;
  }
  // Preview pixels near the middle where green clearly outweighs red and blue.
  static uint32_t greenNearTheMiddle(const Frame& frame) {
    uint32_t uGreen = 0;
    for (uint32_t y = frame.uHeight / 4; y < frame.uHeight * 3 / 4; y += 2)
      for (uint32_t x = frame.uWidth / 3; x < frame.uWidth * 2 / 3; x += 2) {
        const std::array<int, 3> c = frame.at(x, y);
        if (c[1] > c[0] + 40 && c[1] > c[2] + 20) ++uGreen;
      }
    return uGreen;
  }
};

TEST_F(SparkbenchGradient, TheStartGradientRowOpensTheEditorWhoseNewNodeTurnsTheParticlesGreenUntilUndone) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  menu_driver::focus();
  const EmitterData* pEmitter = findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, 0);
  ASSERT_NE(pEmitter, nullptr);
  ASSERT_EQ(pEmitter->startColorMode, 1);
  ASSERT_EQ(gradient().size(), 2u);
  GradientEditor* pEditor = m_pApp->getInterface()->getGradientEditor();
  ASSERT_NE(pEditor, nullptr);
  EXPECT_FALSE(pEditor->getWindow()->getInheritedVisible());
  // The gradient bar right under the "Start Color" row (the panel holds other gradient bars, and its
  // rows come in no particular order), once the panel stopped moving (the first frames still lay it
  // out).
  MyGUI::Widget* pBar = nullptr;
  MyGUI::IntCoord last;
  int iStill = 0;
  std::string sBars;
  ASSERT_TRUE(passUntil(
      [&] {
        pBar = nullptr;
        int iStartColour = -1;
        std::vector<MyGUI::Widget*> vecBars;
        for (const auto& [uId, row] : m_pApp->getInterface()->getPropertiesList()->getRows()) {
          if (row.get("bg") && row.get("checker") && row.get("bg")->getInheritedVisible())
            vecBars.push_back(row.get("bg"));
          if (auto* pText = row.get("text") ? row.get("text")->castType<MyGUI::TextBox>(false) : nullptr)
            if (pText->getCaption() == "Start Color") iStartColour = pText->getAbsoluteTop();
        }
        sBars = "Start Color at " + std::to_string(iStartColour) + "; bars at";
        for (MyGUI::Widget* pCandidate : vecBars) {
          sBars += " " + pCandidate->getAbsoluteCoord().print() + ";";
          if (pCandidate->getAbsoluteTop() > iStartColour &&
              (pBar == nullptr || pCandidate->getAbsoluteTop() < pBar->getAbsoluteTop()))
            pBar = pCandidate;
        }
        if (pBar == nullptr || iStartColour < 0) return false;
        iStill = pBar->getAbsoluteCoord() == last ? iStill + 1 : 0;
        last = pBar->getAbsoluteCoord();
        return iStill >= 10;
      },
      400))
      << sBars;
  const MyGUI::IntPoint bar = menu_driver::middle(pBar);
  menu_driver::click(bar.left, bar.top);
  ASSERT_TRUE(passUntil([&] { return pEditor->getWindow()->getInheritedVisible(); }, 200))
      << m_pApp->getGradientTarget() << " " << bar.print() << " " << pBar->getAbsoluteCoord().print() << " "
      << (MyGUI::InputManager::getInstance().getMouseFocusWidget()
              ? MyGUI::InputManager::getInstance().getMouseFocusWidget()->getName()
              : std::string("none"))
      << " " << m_pApp->isActive();
  EXPECT_EQ(m_pApp->getGradientTarget(), 1);
  ASSERT_TRUE(passUntil([&] { return pEditor->getHandles().size() == 2; }, 50));

  // A double click in the middle of the strip adds a node of the colour there and the picker
  // edits it.
  const MyGUI::IntCoord strip = pEditor->getStrip()->getAbsoluteCoord();
  menu_driver::click(strip.left + strip.width / 2, strip.top + strip.height / 2);
  menu_driver::click(strip.left + strip.width / 2, strip.top + strip.height / 2);
  ASSERT_TRUE(passUntil([&] { return gradient().size() == 3; }, 200));
  EXPECT_NEAR(gradient()[1].fTime, 0.5f, 0.02f);
  EXPECT_EQ(gradient()[1].color, Color(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(m_pApp->getColorTarget(), 3);
  EXPECT_EQ(m_pApp->getGradientNodeIndex(), 1);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().getDepth() == 1 && !m_pApp->isEdited(); }));

  // Dragging its handle moves it later in time.
  ASSERT_TRUE(passUntil([&] { return pEditor->getHandles().size() == 3; }, 50));
  const MyGUI::IntPoint handle = menu_driver::middle(pEditor->getHandles()[1]->m_pOuter);
  menu_driver::moveTo(handle.left, handle.top);
  menu_driver::button(handle.left, handle.top, true);
  m_pApp->runPass();
  for (int iStep = 1; iStep <= 4; ++iStep) {
    menu_driver::moveTo(handle.left + iStep * strip.width / 20, handle.top);
    m_pApp->runPass();
  }
  menu_driver::button(handle.left + strip.width / 5, handle.top, false);
  ASSERT_TRUE(passUntil([&] { return gradient()[1].fTime > 0.6f; }, 200)) << gradient()[1].fTime;
  EXPECT_NEAR(gradient()[1].fTime, 0.7f, 0.03f);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().getDepth() == 2 && !m_pApp->isEdited(); }));

  // A third of the way along the picker's hue strip is green: the node, the editor's strip under
  // it and the particles that start with it turn green.
  EditorWindow* pPicker = m_pApp->getInterface()->getColorPicker()->getWindow();
  ASSERT_TRUE(passUntil([&] { return pPicker->getInheritedVisible(); }, 200));
  MyGUI::Widget* pHue = m_pApp->getInterface()->getColorPicker()->getHueImage()->mImage;
  const MyGUI::IntCoord hue = pHue->getAbsoluteCoord();
  menu_driver::click(hue.left + hue.width / 3, hue.top + hue.height / 2);
  ASSERT_TRUE(passUntil([&] { return gradient()[1].color.g > 0.9f && gradient()[1].color.r < 0.1f; }, 200))
      << gradient()[1].color.r << " " << gradient()[1].color.g;
  EXPECT_EQ(gradient()[0].color, Color(1.0f, 0.0f, 0.0f, 1.0f));
  Frame frame;
  int iPass = 0;
  ASSERT_TRUE(passUntil([&] {
    if (++iPass % 10 != 0) return false;
    frame = readFrame();
    return greenNearTheMiddle(frame) > 150;
  })) << greenNearTheMiddle(readFrame());
  const std::array<int, 3> under =
      frame.at(uint32_t(strip.left + strip.width * 7 / 10), uint32_t(strip.top + 8));
  EXPECT_GT(under[1], under[0] + 60) << under[0] << " " << under[1] << " " << under[2];
  const std::array<int, 3> left = frame.at(uint32_t(strip.left + 3), uint32_t(strip.top + 8));
  EXPECT_GT(left[0], left[1] + 60) << left[0] << " " << left[1] << " " << left[2];
  keepShot(frame, "sparkbench-gradient");
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().getDepth() == 3 && !m_pApp->isEdited(); }));

  // Undo brings the red node back, and the particles with it.
  ASSERT_TRUE(chord(SDL_SCANCODE_Z, SDLK_z, false, [&] { return m_pApp->getUndoStack().getDepth() == 2; }));
  ASSERT_EQ(gradient().size(), 3u);
  EXPECT_EQ(gradient()[1].color, Color(1.0f, 0.0f, 0.0f, 1.0f));
  iPass = 0;
  ASSERT_TRUE(passUntil([&] {
    if (++iPass % 10 != 0) return false;
    frame = readFrame();
    return greenNearTheMiddle(frame) < 10 && drawnNearTheMiddle(frame) > 200;
  })) << greenNearTheMiddle(readFrame());

  // The presets of the data folder, gradients only; loading one replaces the nodes.
  std::string sNames;
  for (const auto& [sName, preset] : GradientEditor::getPresets())
    sNames += sName + " ";
  EXPECT_EQ(sNames, "embers fade_out ");
  EXPECT_EQ(GraphEditor::getPresets().count("ease_out"), 1u);
  EXPECT_EQ(GraphEditor::getPresets().count("embers"), 0u);
  pEditor->applyPreset(GradientEditor::getPresets().at("embers"));
  ASSERT_EQ(gradient().size(), 3u);
  EXPECT_FLOAT_EQ(gradient()[1].fTime, 0.35f);
  EXPECT_TRUE(m_pApp->isEdited());
}

// One emitter of small white particles whose scale curve stays at one tenth of its 0..10 range.
class SparkbenchGraph : public SparkbenchPanels {
protected:
  void prepareFiles() override {
    SparkbenchPanels::prepareFiles();
    std::ofstream(std::filesystem::path(g_sTempPath) / "Particles" / "fire.json")
        << R"({"system": {"emitters": [
      {"particle": "billboard", "max_particles": 400, "billboard_type": "world",
       "material": {"diffuse": "Textures/glow.tga", "scene_blend": "alpha_blend"},
       "default_particle": [0.2, 0.2],
       "emitter": [{"type": "sphere", "sphere_radius": 0.5, "emission_mode": "loop", "emission_rate": 60,
                    "time_to_live": [1.5, 0], "velocity": [0.05, 0], "keep_local": false, "duration": 0,
                    "color": [1, 1, 1, 1]}],
       "affector": [{"name": "Scale", "control_point": [[0, 1], [1, 1]]}]}]}})";
  }
  std::vector<GraphNode>& graph() const {
    return findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, 0)->effects.at(0)->graph;
  }
  // Light pixels near the middle outside the graph editor's window (the particles are white over a
  // dark blue background), averaged over a few read-backs.
  uint32_t drawnAverage() {
    const MyGUI::IntCoord window = m_pApp->getInterface()->getGraphEditor()->getWindow()->getAbsoluteCoord();
    uint32_t uSum = 0;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 10; ++j)
        m_pApp->runPass();
      const Frame frame = readFrame();
      for (uint32_t y = frame.uHeight / 4; y < frame.uHeight * 3 / 4; y += 2)
        for (uint32_t x = frame.uWidth / 4; x < frame.uWidth * 3 / 4; x += 2) {
          if (window.inside(MyGUI::IntPoint(int(x), int(y)))) continue;
          const std::array<int, 3> c = frame.at(x, y);
          if (c[0] > 90 && c[1] > 90 && c[2] > 90) ++uSum;
        }
    }
    return uSum / 4;
  }
};

TEST_F(SparkbenchGraph, TheEditorOpenedOnAnEffectsCurveDragsItsFirstNodeUpAndTheParticlesGrowUntilUndone) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  menu_driver::focus();
  ASSERT_EQ(findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, 0)->effects.size(), 1u);
  ASSERT_EQ(graph().size(), 2u);
  EXPECT_FLOAT_EQ(graph()[0].fValue, 0.1f);
  GraphEditor* pEditor = m_pApp->getInterface()->getGraphEditor();
  ASSERT_NE(pEditor, nullptr);
  ParticleSystemManager& particles = *m_pApp->getParticleSystemManager();
  ASSERT_TRUE(passUntil([&] { return particles.getParticleScene(0)->getVisibleBillboardCount() > 20; }));
  ASSERT_TRUE(passUntil([&] { return pEditor->getWindow()->getVisible(); }, 5) == false);
  const uint32_t uSmall = drawnAverage();
  ASSERT_GT(uSmall, 20u);

  // What an effect's "Graph" button does: the editor opens on that curve with its first node.
  m_pApp->getInterface()->editEffectGraph(
      findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, 0)->effects[0]->guid);
  ASSERT_TRUE(passUntil([&] { return pEditor->getWindow()->getInheritedVisible(); }, 200));
  ASSERT_TRUE(passUntil([&] { return pEditor->getHandles().size() == 2; }, 50));
  const MyGUI::IntCoord holder = pEditor->getHolder()->getAbsoluteCoord();
  ASSERT_EQ(pEditor->getCurvePoints().size(), 2u);
  EXPECT_NEAR(pEditor->getCurvePoints()[0].top, 0.9f * float(holder.height), 1.0f);

  // The first node keeps its time and follows the pointer up to half the height.
  const MyGUI::IntPoint handle = menu_driver::middle(pEditor->getHandles()[0]->m_pOuter);
  EXPECT_NEAR(handle.top, holder.top + 0.9f * float(holder.height), 2.0f);
  menu_driver::moveTo(handle.left, handle.top);
  menu_driver::button(handle.left, handle.top, true);
  m_pApp->runPass();
  const int iTarget = holder.top + holder.height / 2;
  for (int iStep = 1; iStep <= 4; ++iStep) {
    menu_driver::moveTo(handle.left + iStep * 3, handle.top + (iTarget - handle.top) * iStep / 4);
    m_pApp->runPass();
  }
  menu_driver::button(handle.left + 12, iTarget, false);
  ASSERT_TRUE(passUntil([&] { return graph()[0].fValue > 0.45f; }, 200)) << graph()[0].fValue;
  EXPECT_NEAR(graph()[0].fValue, 0.5f, 0.01f);
  EXPECT_EQ(graph()[0].fTime, 0.0f);
  EXPECT_FLOAT_EQ(graph()[1].fValue, 0.1f);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().getDepth() == 1 && !m_pApp->isEdited(); }));
  EXPECT_NEAR(pEditor->getCurvePoints()[0].top, 0.5f * float(holder.height), 3.0f);
  // The selected node's rows show its time and value.
  bool bRows = false;
  for (const auto& [uId, row] : pEditor->getNodeList()->getRows())
    if (auto* pText = row.get("text") ? row.get("text")->castType<MyGUI::TextBox>(false) : nullptr)
      bRows |= pText->getCaption() == "Y" && row.get("edit1") != nullptr;
  EXPECT_TRUE(bRows);

  // Particles born five times as large: far more of the view is drawn.
  const uint32_t uLarge = drawnAverage();
  EXPECT_GT(uLarge, uSmall * 2) << uSmall << " " << uLarge;
  // The orange curve shows over the grid.
  const Frame shown = readFrame();
  uint32_t uOrange = 0;
  for (int y = holder.top; y < holder.bottom(); ++y)
    for (int x = holder.left; x < holder.right(); ++x) {
      const std::array<int, 3> c = shown.at(uint32_t(x), uint32_t(y));
      if (c[0] > 200 && c[1] > 90 && c[1] < 170 && c[2] < 60) ++uOrange;
    }
  EXPECT_GT(uOrange, 1500u);
  keepShot(shown, "sparkbench-graph");

  ASSERT_TRUE(chord(SDL_SCANCODE_Z, SDLK_z, false, [&] { return m_pApp->getUndoStack().getDepth() == 0; }));
  EXPECT_FLOAT_EQ(graph()[0].fValue, 0.1f);
  EXPECT_LT(drawnAverage(), uLarge / 2);
}

// The selected node's "X" and "Y" boxes take a typed number: the node moves there, its handle
// with it, and the edit is one undo step. The end nodes keep their times.
TEST_F(SparkbenchGraph, ATypedXOrYMovesTheSelectedNodeAndItsHandle) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  menu_driver::focus();
  GraphEditor* pEditor = m_pApp->getInterface()->getGraphEditor();
  m_pApp->getInterface()->editEffectGraph(
      findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, 0)->effects[0]->guid);
  ASSERT_TRUE(passUntil([&] { return pEditor->getWindow()->getInheritedVisible(); }, 200));
  // A middle node, as the area's "Add" makes it.
  pEditor->addNode(0.5f, 0.5f);
  ASSERT_TRUE(passUntil([&] { return graph().size() == 3 && pEditor->getHandles().size() == 3; }, 200));
  ASSERT_TRUE(passUntil([&] { return !m_pApp->isEdited(); }));
  const MyGUI::IntCoord holder = pEditor->getHolder()->getAbsoluteCoord();
  const struct {
    int32_t iNode;
    const char* szRow;
    const char* szTyped;
    float fTime, fValue;
  } arrCases[] = {{1, "X", "0.25", 0.25f, 0.5f},
                  {1, "Y", "0.8", 0.25f, 0.8f},
                  {0, "Y", "0.6", 0.0f, 0.6f},
                  // The first node's time stays 0, whatever is typed.
                  {0, "X", "0.4", 0.0f, 0.6f}};
  size_t uSteps = m_pApp->getUndoStack().getDepth();
  for (const auto& c : arrCases) {
    SCOPED_TRACE(std::string(c.szRow) + " of node " + std::to_string(c.iNode) + " typed " + c.szTyped);
    m_pApp->setGraphNodeIndex(c.iNode);
    m_pApp->requestRebuild();
    AdvanceEditBox* pBox = nullptr;
    ASSERT_TRUE(passUntil(
        [&] {
          for (const auto& [uId, row] : pEditor->getNodeList()->getRows())
            if (auto* pText = row.get("text") ? row.get("text")->castType<MyGUI::TextBox>(false) : nullptr)
              if (pText->getCaption() == c.szRow && row.get("edit1") &&
                  row.get("edit1")->getInheritedVisible())
                pBox = row.get("edit1")->castType<AdvanceEditBox>(false);
          return pBox != nullptr;
        },
        200));
    const MyGUI::IntPoint point = menu_driver::middle(pBox);
    menu_driver::click(point.left, point.top);
    ASSERT_TRUE(passUntil([&] { return pBox->isEditing(); }, 200));
    // Typed over the shown number, as a click selects it.
    menu_driver::type(c.szTyped);
    menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
    ASSERT_TRUE(passUntil(
        [&] {
          const GraphNode& node = graph()[size_t(c.iNode)];
          return std::abs(node.fTime - c.fTime) < 1e-4f && std::abs(node.fValue - c.fValue) < 1e-4f &&
                 !m_pApp->isEdited();
        },
        400))
        << graph()[size_t(c.iNode)].fTime << " " << graph()[size_t(c.iNode)].fValue;
    // Its handle is drawn where the node now is.
    const MyGUI::IntPoint handle = menu_driver::middle(pEditor->getHandles()[size_t(c.iNode)]->m_pOuter);
    EXPECT_NEAR(handle.left, holder.left + c.fTime * float(holder.width), 3.0f);
    EXPECT_NEAR(handle.top, holder.top + (1.0f - c.fValue) * float(holder.height), 3.0f);
    const bool bChanged = c.iNode != 0 || std::string(c.szRow) != "X";
    if (bChanged) ++uSteps;
    EXPECT_EQ(m_pApp->getUndoStack().getDepth(), uSteps);
  }
}

// A settings file with a layout: the system panel's place, the gradient editor's, a closed
// EMITTER section, entries of the wrong form and no place for the colour picker.
class SparkbenchLayoutKept : public SparkbenchPanels {
protected:
  std::string settingsText() const override {
    return R"({"settings": {"last_open_file": "$TEMP_DATA/Particles/fire.json",
               "background_color": [0.05, 0.1, 0.3, 1]},
               "layout": {"system_editor": [10, 60, 300, 500], "gradient_editor": [900, 700],
                          "emitter_toggle": false, "graph_editor": "wide", "emitter_editor": [0, 0, 5, 5]}})";
  }
  // As the program's entry ends: the screen's layout into the settings, the file written; then a
  // new application object starts on the same settings file.
  void restart() {
    m_pApp->storeLayout();
    m_pApp->getSettings().write();
    m_pApp.reset();
    cxxopts::Options options = sparkbench::makeOptions();
    auto outcome = CommandLineUtil::tryParseArguments(sparkbench::kProgramName, options, arguments());
    ASSERT_TRUE(outcome.result.has_value());
    m_pApp = std::make_unique<Sparkbench>(m_bootstrap);
    ASSERT_TRUE(m_pApp->init(*outcome.result));
  }
};

TEST_F(SparkbenchLayoutKept, WindowPlacesAndSectionStatesComeBackAfterARestartAndResetLayoutUndoesThem) {
  SparkbenchInterface* pInterface = m_pApp->getInterface();
  ASSERT_NE(pInterface, nullptr);
  EXPECT_EQ(pInterface->getSystemWindow()->getCoord(), MyGUI::IntCoord(10, 60, 300, 500));
  EXPECT_EQ(pInterface->getGradientEditor()->getWindow()->getPosition(), MyGUI::IntPoint(900, 700));
  EXPECT_FALSE(pInterface->getFoldStates()[Fold_Emitter]);
  EXPECT_TRUE(pInterface->getFoldStates()[Fold_System]);
  // A rectangle below the minimum size, and entries of another form, leave their windows where the
  // screen's layout file put them.
  EXPECT_EQ(pInterface->getEmitterWindow()->getCoord(), MyGUI::IntCoord(1496, 40, 420, 1030));
  EXPECT_EQ(pInterface->getGraphEditor()->getWindow()->getCoord(), MyGUI::IntCoord(420, 600, 540, 440));
  // Without an entry the colour picker stays where it is made, not in the corner.
  const MyGUI::IntPoint picker = pInterface->getColorPicker()->getWindow()->getPosition();
  EXPECT_EQ(picker, MyGUI::IntPoint(640, 80));

  // The system panel dragged by its caption, 100 pixels right and 50 down.
  menu_driver::focus();
  ASSERT_TRUE(passUntil([] { return true; }, 3));
  MyGUI::Widget* pCaption = pInterface->getSystemWindow()->getCaptionWidgetFound();
  ASSERT_NE(pCaption, nullptr);
  const MyGUI::IntPoint from = menu_driver::middle(pCaption);
  menu_driver::moveTo(from.left, from.top);
  menu_driver::button(from.left, from.top, true);
  m_pApp->runPass();
  for (int iStep = 1; iStep <= 5; ++iStep) {
    menu_driver::moveTo(from.left + iStep * 20, from.top + iStep * 10);
    m_pApp->runPass();
  }
  menu_driver::button(from.left + 100, from.top + 50, false);
  ASSERT_TRUE(passUntil(
      [&] { return pInterface->getSystemWindow()->getPosition() == MyGUI::IntPoint(110, 110); }, 50))
      << pInterface->getSystemWindow()->getPosition().print();

  restart();
  pInterface = m_pApp->getInterface();
  ASSERT_NE(pInterface, nullptr);
  EXPECT_EQ(pInterface->getSystemWindow()->getCoord(), MyGUI::IntCoord(110, 110, 300, 500));
  EXPECT_EQ(pInterface->getGradientEditor()->getWindow()->getPosition(), MyGUI::IntPoint(900, 700));
  EXPECT_EQ(pInterface->getColorPicker()->getWindow()->getPosition(), picker);
  EXPECT_FALSE(pInterface->getFoldStates()[Fold_Emitter]);
  // The file holds every window entry and the ten stored section flags.
  Json::Value root;
  ASSERT_TRUE(loadJsonFile(g_sSparkbenchSettingsFile, root));
  const Json::Value& layout = root["layout"];
  EXPECT_EQ(layout["system_editor"][0].asInt(), 110);
  EXPECT_EQ(layout["system_editor"][3].asInt(), 500);
  EXPECT_EQ(layout["gradient_editor"].size(), 2u);
  EXPECT_EQ(layout["graph_editor"].size(), 4u);
  EXPECT_EQ(layout["emitter_toggle"], Json::Value(false));
  EXPECT_EQ(layout["collsion_toggle"], Json::Value(true));
  EXPECT_FALSE(layout.isMember("engine_parameters_toggle"));

  // Editor > Reset Layout: the places the screen's layout file gives, every section open.
  const EditorMenu::Item tree = pInterface->leftMenuTree();
  ASSERT_EQ(tree.children.size(), 2u);
  const auto& vecEditor = tree.children[1].children;
  const auto reset = std::find_if(vecEditor.begin(), vecEditor.end(), [](const EditorMenu::Item& item) {
    return item.caption == "Reset Layout ";
  });
  ASSERT_NE(reset, vecEditor.end());
  reset->onClick();
  EXPECT_EQ(pInterface->getSystemWindow()->getCoord(), MyGUI::IntCoord(4, 40, 400, 560));
  EXPECT_EQ(pInterface->getGradientEditor()->getWindow()->getPosition(), MyGUI::IntPoint(980, 890));
  EXPECT_TRUE(pInterface->getFoldStates()[Fold_Emitter]);
}

// The sections above SHAPE folded, so that its rows and VELOCITY's show on the screen.
void foldAboveShape() {
  SparkbenchInterface& interface = *g_sparkbench->getInterface();
  for (size_t uFold : {Fold_Editor, Fold_EngineParameters, Fold_Particle, Fold_Material, Fold_Emission})
    interface.getFoldStates()[uFold] = false;
  g_sparkbench->requestRebuild();
}

// The gizmo button on the line of the emitter panel's row with that label, or null.
MyGUI::Widget* gizmoButton(const std::string& sLabel) {
  int iTop = -1;
  const auto& rows = g_sparkbench->getInterface()->getPropertiesList()->getRows();
  for (const auto& [uId, row] : rows)
    if (auto* pText = row.get("text") ? row.get("text")->castType<MyGUI::TextBox>(false) : nullptr)
      if (pText->getCaption() == sLabel && pText->getInheritedVisible()) iTop = pText->getAbsoluteTop();
  for (const auto& [uId, row] : rows)
    if (row.get("button") && !row.get("text") && row.get("button")->getInheritedVisible() &&
        std::abs(row.get("button")->getAbsoluteTop() - iTop) <= 2)
      return row.get("button");
  return nullptr;
}

// The screen point of a world point in the preview.
MyGUI::IntPoint screenOf(const Sparkbench& app, const Vec3& world) {
  Mat4 view, projection;
  app.getPreviewView(view, projection);
  const glm::vec4 clip = glm::mat4(projection) * glm::mat4(view) * glm::vec4(world, 1.0f);
  return MyGUI::IntPoint(int((clip.x / clip.w + 1.0f) * 0.5f * app.getViewWidth()),
                         int((1.0f - clip.y / clip.w) * 0.5f * app.getViewHeight()));
}

TEST_F(SparkbenchPanels, TheShapePositionGizmoDraggedAlongXMovesTheShapeAndTheSavedFileKeepsIt) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  SparkbenchInterface& interface = *m_pApp->getInterface();
  menu_driver::focus();
  EmitterData* pEmitter = findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, 0);
  ASSERT_NE(pEmitter, nullptr);
  const Vec3 start = pEmitter->position;
  foldAboveShape();
  MyGUI::Widget* pButton = nullptr;
  ASSERT_TRUE(passUntil([&] { return (pButton = gizmoButton("Shape Position")) != nullptr; }, 200));
  const MyGUI::IntPoint button = menu_driver::middle(pButton);
  menu_driver::click(button.left, button.top);
  ASSERT_TRUE(passUntil([&] { return interface.getGizmoTarget() == &pEmitter->position.x; }, 100))
      << interface.getGizmoRowId() << " " << (void*)interface.getGizmoTarget() << " "
      << (void*)&pEmitter->position.x << " " << button.print() << " " << pButton->getAbsoluteCoord().print();
  EXPECT_EQ(interface.getGizmoMode(), 0);
  TransformTool* pTool = interface.getTransformTool();
  ASSERT_TRUE(pTool->isShown(0));

  // The X arrow, two thirds of the way out: hovering it keeps the camera still.
  for (int i = 0; i < 3; ++i)
    m_pApp->runPass();
  const MyGUI::IntPoint arrow = screenOf(*m_pApp, start + Vec3(0.6f * pTool->gizmoScale, 0.0f, 0.0f));
  menu_driver::moveTo(arrow.left, arrow.top);
  ASSERT_TRUE(passUntil([&] { return pTool->getHoveredHandle() == 0; }, 50))
      << int(pTool->getHoveredHandle()) << " at " << arrow.print();
  // The gizmo's handles are drawn in the preview: the hovered X arrow in yellow around the pointer.
  ASSERT_TRUE(passUntil(
      [&] {
        const Frame frame = readFrame();
        uint32_t uLit = 0;
        for (int y = arrow.top - 30; y < arrow.top + 30; ++y)
          for (int x = arrow.left - 60; x < arrow.left + 60; ++x) {
            const std::array<int, 3> c = frame.at(uint32_t(x), uint32_t(y));
            if (c[0] > 180 && c[1] > 180 && c[2] < 90) ++uLit;
          }
        if (uLit < 20) return false;
        keepShot(frame, "sparkbench-gizmo");
        return true;
      },
      50));
  const float fYaw = m_pApp->getOrbit().fYaw;
  menu_driver::button(arrow.left, arrow.top, true);
  m_pApp->runPass();
  const MyGUI::IntPoint to = screenOf(*m_pApp, start + Vec3(0.6f * pTool->gizmoScale + 0.5f, 0.0f, 0.0f));
  for (int iStep = 1; iStep <= 5; ++iStep) {
    menu_driver::moveTo(arrow.left + (to.left - arrow.left) * iStep / 5,
                        arrow.top + (to.top - arrow.top) * iStep / 5);
    m_pApp->runPass();
  }
  menu_driver::button(to.left, to.top, false);
  ASSERT_TRUE(passUntil([&] { return pTool->activeHandle == TransformTool::kNoHandle; }, 50));
  EXPECT_NEAR(pEmitter->position.x, start.x + 0.5f, 0.05f);
  EXPECT_FLOAT_EQ(pEmitter->position.y, start.y);
  EXPECT_FLOAT_EQ(pEmitter->position.z, start.z);
  EXPECT_EQ(m_pApp->getOrbit().fYaw, fYaw);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().getDepth() == 1 && !m_pApp->isEdited(); }));
  // The gizmo follows the shape: it stands at the new position.
  EXPECT_NEAR(interface.getGizmoTransform().getPosition().x, pEmitter->position.x, 1e-4f);

  ASSERT_TRUE(chord(SDL_SCANCODE_S, SDLK_s, false, [&] { return m_pApp->getUndoStack().isSaved(); }));
  Json::Value root;
  ASSERT_TRUE(loadJsonFile("$TEMP_DATA/Particles/fire.json", root));
  const Json::Value& position = root["system"]["emitters"][0]["position"];
  ASSERT_TRUE(position.isArray()) << root["system"]["emitters"][0].toStyledString();
  EXPECT_NEAR(position[0].asFloat(), pEmitter->position.x, 1e-4f);

  // Pressed again, the button lets the gizmo go.
  menu_driver::click(button.left, button.top);
  ASSERT_TRUE(passUntil([&] { return interface.getGizmoTarget() == nullptr; }, 100));
  EXPECT_FALSE(pTool->isShown(0));
}

TEST_F(SparkbenchPanels,
       TheTwoDimensionalViewLetsARotationGizmoGoAndTheGravityGizmoStandsAtTheShapePlusItsOffset) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  SparkbenchInterface& interface = *m_pApp->getInterface();
  menu_driver::focus();
  EmitterData* pEmitter = findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, 0);
  pEmitter->position = Vec3(0.25f, 0.0f, 0.1f);
  pEmitter->forceVector = Vec3(0.0f, 0.0f, -0.5f);
  foldAboveShape();
  MyGUI::Widget* pButton = nullptr;
  ASSERT_TRUE(passUntil([&] { return (pButton = gizmoButton("Shape Rotation")) != nullptr; }, 200));
  MyGUI::IntPoint at = menu_driver::middle(pButton);
  menu_driver::click(at.left, at.top);
  ASSERT_TRUE(passUntil([&] { return interface.getGizmoTarget() == &pEmitter->shapeRotation.x; }, 100));
  EXPECT_EQ(interface.getGizmoMode(), 1);
  // The turning gizmo stands at the shape's position.
  EXPECT_EQ(interface.getGizmoTransform().getPosition(), pEmitter->position);

  // The 2D view: only moving works there, so the rotation gizmo goes and its row has no button.
  m_pApp->resetCamera(1);
  m_pApp->requestRebuild();
  ASSERT_TRUE(passUntil([&] { return interface.getGizmoTarget() == nullptr; }, 100));
  EXPECT_EQ(interface.getGizmoRowId(), 0u);
  for (int i = 0; i < 3; ++i)
    m_pApp->runPass();
  EXPECT_EQ(gizmoButton("Shape Rotation"), nullptr);
  ASSERT_TRUE(passUntil([&] { return (pButton = gizmoButton("Shape Position")) != nullptr; }, 100));
  at = menu_driver::middle(pButton);
  menu_driver::click(at.left, at.top);
  ASSERT_TRUE(passUntil([&] { return interface.getGizmoTarget() == &pEmitter->position.x; }, 100));
  for (int i = 0; i < 10; ++i)
    m_pApp->runPass();
  EXPECT_EQ(interface.getGizmoTarget(), &pEmitter->position.x);

  // Back in 3D the gravity button moves the gizmo to the shape plus the gravity.
  m_pApp->resetCamera(0);
  m_pApp->requestRebuild();
  ASSERT_TRUE(passUntil([&] { return (pButton = gizmoButton("Gravity")) != nullptr; }, 100));
  at = menu_driver::middle(pButton);
  menu_driver::click(at.left, at.top);
  ASSERT_TRUE(passUntil([&] { return interface.getGizmoTarget() == &pEmitter->forceVector.x; }, 100));
  EXPECT_EQ(interface.getGizmoTransform().getPosition(), pEmitter->position);
  ASSERT_TRUE(passUntil(
      [&] {
        return glm::length(interface.getTransformTool()->transform.getPosition() - Vec3(0.25f, 0.0f, -0.4f)) <
               1e-4f;
      },
      20))
      << interface.getTransformTool()->transform.getPosition().z;
  // Folding the section that holds the bound row lets the gizmo go.
  interface.getFoldStates()[Fold_Velocity] = false;
  m_pApp->requestRebuild();
  ASSERT_TRUE(passUntil([&] { return interface.getGizmoTarget() == nullptr; }, 100));
}

// The first emitter's effect of that kind in the open document.
SparkbenchEffect* effectNamed(const Sparkbench& app, const std::string& sName) {
  for (const std::unique_ptr<SparkbenchEffect>& pEffect :
       findEmitterByGuid(app.getDocument()->getSystem()->emitters, 0)->effects)
    if (pEffect->name == sName) return pEffect.get();
  return nullptr;
}

// The edited file as the game read it: the rate, the green first colour, the size curve's first node.
void expectTheEditedValues(const ParticleSystemDesc& desc) {
  ASSERT_FALSE(desc.vecTechniques.empty());
  const ParticleTechnique& technique = desc.vecTechniques[0];
  EXPECT_FLOAT_EQ(technique.emitter.fEmissionInterval, 1.0f / 12.0f);
  const ColorEffect* pGameColour = nullptr;
  const ScaleEffect* pGameScale = nullptr;
  for (const std::unique_ptr<ParticleEngineEffect>& pAffector : technique.vecAffectors) {
    if (auto* p = dynamic_cast<const ColorEffect*>(pAffector.get())) pGameColour = p;
    if (auto* p = dynamic_cast<const ScaleEffect*>(pAffector.get())) pGameScale = p;
  }
  ASSERT_NE(pGameColour, nullptr);
  ASSERT_NE(pGameScale, nullptr);
  ASSERT_FALSE(pGameColour->gradient.empty());
  EXPECT_GT(pGameColour->gradient[0].rgba.g, 0.9f);
  EXPECT_LT(pGameColour->gradient[0].rgba.r, 0.1f);
  ASSERT_FALSE(pGameScale->graph.empty());
  EXPECT_NEAR(pGameScale->graph[0].fValue, 5.0f, 0.1f);
}

// What the game draws of the system, summed over four tenths of a second of frames once it burns
// steadily (its pipelines made, played longer than a particle lives, so that births and deaths
// balance); then it is stopped and its last particles live out their lives.
GameParticleFrames::Drawn drawnByTheGame(GameParticleFrames& game, const std::string& sName,
                                         const Frame& empty, Frame& last) {
  GameParticleFrames::Drawn sum;
  if (!game.play(sName)) {
    ADD_FAILURE() << "the game has no system " << sName;
    return sum;
  }
  while (game.compiling() || game.getVisibleBillboards() == 0) {
    last = game.frame();
    if (game.getPlayed() > 60.0f) {
      ADD_FAILURE() << sName << " is never drawn";
      return sum;
    }
  }
  game.advance(1.5f);
  for (const float fEnd = game.getPlayed() + 0.4f; game.getPlayed() < fEnd;) {
    last = game.frame();
    const GameParticleFrames::Drawn drawn = GameParticleFrames::drawn(last, empty);
    sum.uDrawn += drawn.uDrawn;
    sum.uGreen += drawn.uGreen;
    sum.uWarm += drawn.uWarm;
    sum.uColumns += drawn.uColumns;
    sum.uLight += drawn.uLight;
  }
  game.stop();
  for (const float fEnd = game.getPlayed() + 60.0f;
       game.getVisibleBillboards() > 0 && game.getPlayed() < fEnd;)
    game.advance(GameParticleFrames::kFrameTime);
  EXPECT_EQ(game.getVisibleBillboards(), 0u) << sName << " stopped";
  return sum;
}

// The game plays the unedited fire, the file with the rate alone and the edited file, each alone at
// the origin: fewer particles for the lower rate (less light added where the fire burns),
// the green first colour where the young particles are drawn, and larger sprites for the raised
// start of the size curve (a wider fire).
void playInTheGame(GameParticleFrames& game) {
  const Frame empty = game.frame();
  Frame fireFrame, rateFrame, editedFrame;
  const GameParticleFrames::Drawn fire = drawnByTheGame(game, "fire", empty, fireFrame);
  const GameParticleFrames::Drawn rate = drawnByTheGame(game, "rate", empty, rateFrame);
  const GameParticleFrames::Drawn edited = drawnByTheGame(game, "edited", empty, editedFrame);
  keepShot(fireFrame, "game-fire");
  keepShot(editedFrame, "game-effect");
  // The rate alone: fewer particles, so less light where the fire burns.
  EXPECT_LT(double(rate.uLight), 0.6 * double(fire.uLight)) << rate.uLight << " " << fire.uLight;
  EXPECT_LT(double(rate.uDrawn), 0.75 * double(fire.uDrawn)) << rate.uDrawn << " " << fire.uDrawn;
  // The colour: the fire is warm and nowhere given more green than red; the edited file's young
  // particles are green.
  EXPECT_GT(fire.uWarm, fire.uDrawn / 2) << fire.uWarm << " of " << fire.uDrawn;
  EXPECT_EQ(fire.uGreen, 0u);
  EXPECT_EQ(rate.uGreen, 0u);
  EXPECT_GT(edited.uGreen, edited.uDrawn / 20) << edited.uGreen << " of " << edited.uDrawn;
  // The size curve starting five times higher: the same rate's fire drawn much wider.
  EXPECT_GT(edited.uColumns, 2 * rate.uColumns) << edited.uColumns << " " << rate.uColumns;
}

TEST_F(SparkbenchPanels, ARateAColourAndASizeCurveEditedUndoneAndRedoneAreSavedUnderANewNameForTheGame) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  SparkbenchInterface& interface = *m_pApp->getInterface();
  menu_driver::focus();
  // The rate typed into its row.
  AdvanceEditBox* pRate = nullptr;
  ASSERT_TRUE(passUntil([&] { return (pRate = emitterRowBox("Particles/Sec")) != nullptr; }, 200));
  const MyGUI::IntPoint rate = menu_driver::middle(pRate);
  menu_driver::click(rate.left, rate.top);
  ASSERT_TRUE(
      passUntil([&] { return MyGUI::InputManager::getInstance().getKeyFocusWidget() == pRate; }, 200));
  menu_driver::type("12");
  menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
  ASSERT_TRUE(passUntil([&] { return selectedRate() == 12; }, 200));
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().getDepth() == 1 && !m_pApp->isEdited(); }));
  // This state kept too, so that the game shows what the rate alone changes.
  m_pApp->saveToChosenPath("$TEMP_DATA/Particles/rate");
  ASSERT_EQ(m_pApp->getCurrentFile(), "$TEMP_DATA/Particles/rate.json");

  // The colour effect's first node turned green in the gradient editor, through the picker.
  SparkbenchEffect* pColour = effectNamed(*m_pApp, "Color");
  ASSERT_NE(pColour, nullptr);
  interface.editEffectGradient(pColour->guid);
  GradientEditor* pGradient = interface.getGradientEditor();
  ASSERT_TRUE(passUntil([&] { return pGradient->getWindow()->getInheritedVisible(); }, 200));
  EXPECT_EQ(m_pApp->getGradientTarget(), 2);
  ASSERT_TRUE(passUntil([&] { return pGradient->getHandles().size() == pColour->gradient.size(); }, 50));
  const MyGUI::IntPoint first = menu_driver::middle(pGradient->getHandles()[0]->m_pOuter);
  menu_driver::click(first.left, first.top);
  EditorWindow* pPicker = interface.getColorPicker()->getWindow();
  ASSERT_TRUE(
      passUntil([&] { return pPicker->getInheritedVisible() && m_pApp->getColorTarget() == 3; }, 200));
  EXPECT_EQ(m_pApp->getGradientNodeIndex(), 0);
  // The node is white: a green hue, then the square's full saturation and value.
  const MyGUI::IntCoord hue = interface.getColorPicker()->getHueImage()->mImage->getAbsoluteCoord();
  menu_driver::click(hue.left + hue.width / 3, hue.top + hue.height / 2);
  m_pApp->runPass();
  const MyGUI::IntCoord square = interface.getColorPicker()->getMatrixImage()->mImage->getAbsoluteCoord();
  menu_driver::click(square.right() - 1, square.top + 1);
  ASSERT_TRUE(passUntil(
      [&] { return pColour->gradient[0].color.g > 0.9f && pColour->gradient[0].color.r < 0.1f; }, 200));
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().getDepth() == 2 && !m_pApp->isEdited(); }));

  // The size curve's first node dragged up to half the height in the graph editor.
  SparkbenchEffect* pScale = effectNamed(*m_pApp, "Scale");
  ASSERT_NE(pScale, nullptr);
  interface.editEffectGraph(pScale->guid);
  GraphEditor* pGraph = interface.getGraphEditor();
  ASSERT_TRUE(passUntil([&] { return pGraph->getWindow()->getInheritedVisible(); }, 200));
  ASSERT_TRUE(passUntil([&] { return pGraph->getHandles().size() == pScale->graph.size(); }, 50));
  const MyGUI::IntCoord holder = pGraph->getHolder()->getAbsoluteCoord();
  const MyGUI::IntPoint node = menu_driver::middle(pGraph->getHandles()[0]->m_pOuter);
  menu_driver::moveTo(node.left, node.top);
  menu_driver::button(node.left, node.top, true);
  m_pApp->runPass();
  const int iTarget = holder.top + holder.height / 2;
  for (int iStep = 1; iStep <= 4; ++iStep) {
    menu_driver::moveTo(node.left, node.top + (iTarget - node.top) * iStep / 4);
    m_pApp->runPass();
  }
  menu_driver::button(node.left, iTarget, false);
  ASSERT_TRUE(passUntil([&] { return std::abs(pScale->graph[0].fValue - 0.5f) < 0.01f; }, 200))
      << pScale->graph[0].fValue;
  ASSERT_TRUE(passUntil([&] { return m_pApp->getUndoStack().getDepth() == 3 && !m_pApp->isEdited(); }));

  // Undo takes the curve back, redo brings it again (the document is read anew from the history).
  ASSERT_TRUE(chord(SDL_SCANCODE_Z, SDLK_z, false, [&] { return m_pApp->getUndoStack().getDepth() == 2; }));
  EXPECT_NEAR(effectNamed(*m_pApp, "Scale")->graph[0].fValue, 0.1f, 1e-4f);
  ASSERT_TRUE(chord(SDL_SCANCODE_Z, SDLK_z, true, [&] { return m_pApp->getUndoStack().getDepth() == 3; }));
  EXPECT_NEAR(effectNamed(*m_pApp, "Scale")->graph[0].fValue, 0.5f, 0.01f);

  // Saved under a new name (the Save As dialog's choice), then read by the game.
  m_pApp->saveToChosenPath("$TEMP_DATA/Particles/edited");
  ASSERT_EQ(m_pApp->getCurrentFile(), "$TEMP_DATA/Particles/edited.json");
  keepShot(readFrame(), "sparkbench-edited");

  // The game: the tool gone, its particle manager reads the three files as it reads a data folder.
  m_pApp.reset();
  GameParticleFrames game("$TEMP_DATA/Particles/", {"fire.json", "rate.json", "edited.json"});
  const ParticleSystemDesc* pDesc = game.find("edited");
  ASSERT_NE(pDesc, nullptr);
  expectTheEditedValues(*pDesc);
  playInTheGame(game);
}

TEST_F(SparkbenchPanels, AddEmitterSelectsTheNewEmitterAndItsMenuDeletesIt) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  menu_driver::focus();
  WidgetLayout* pList = m_pApp->getInterface()->getEmitterList();
  std::vector<EmitterData>& emitters = m_pApp->getDocument()->getSystem()->emitters;
  ASSERT_EQ(emitters.size(), 2u);
  const std::string sAdd = "Add Emitter";
  WidgetLayout::Row* pAdd = nullptr;
  ASSERT_TRUE(
      passUntil([&] { return (pAdd = pList->findRow(pList->rowId(&sAdd, nullptr))) != nullptr; }, 200));
  const MyGUI::IntPoint add = menu_driver::middle(pAdd->get("button"));
  menu_driver::click(add.left, add.top);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getDocument()->getSystem()->emitters.size() == 3; }, 200));
  const int32_t iNew = m_pApp->getSelectedEmitter();
  EmitterData* pNew = findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, iNew);
  ASSERT_NE(pNew, nullptr);
  EXPECT_EQ(pNew, &m_pApp->getDocument()->getSystem()->emitters.back());
  // The new emitter's row, right-clicked: its menu, whose last entry deletes it.
  WidgetLayout::Row* pRow = nullptr;
  ASSERT_TRUE(passUntil(
      [&] {
        EmitterData* pNow = findEmitterByGuid(m_pApp->getDocument()->getSystem()->emitters, iNew);
        return pNow && (pRow = pList->findRow(pList->rowId(nullptr, pNow))) != nullptr;
      },
      200));
  const MyGUI::IntPoint row = menu_driver::middle(pRow->get("button"));
  menu_driver::moveTo(row.left, row.top);
  menu_driver::button(row.left, row.top, true, SDL_BUTTON_RIGHT);
  menu_driver::button(row.left, row.top, false, SDL_BUTTON_RIGHT);
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  MyGUI::Widget* pDelete = nullptr;
  ASSERT_TRUE(passUntil(
      [&] {
        pDelete = pMenu->findButton("Delete Emitter");
        return pMenu->getInheritedVisible() && pDelete != nullptr;
      },
      200));
  EXPECT_NE(pMenu->findButton("Paste Add"), nullptr);
  EXPECT_NE(pMenu->findButton("Add Sub-Emitter"), nullptr);
  const MyGUI::IntPoint entry = menu_driver::middle(pDelete);
  menu_driver::click(entry.left, entry.top);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getDocument()->getSystem()->emitters.size() == 2; }, 200));
  // No emitter is selected now: the emitter panel is empty.
  ASSERT_TRUE(
      passUntil([&] { return m_pApp->getInterface()->getEmitterWindow()->getCaption() == "Emitter"; }, 200));
  EXPECT_TRUE(m_pApp->getInterface()->getPropertiesList()->getRows().empty());
}

// An edit that no file holds is never dropped unasked: New (Ctrl+N) and closing the window ask
// first; No keeps the document and the program, Yes goes on. A document as New or Open made it
// asks nothing.
TEST_F(SparkbenchPanels, NewAndClosingTheWindowAskBeforeDroppingAnEditNoFileHolds) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  menu_driver::focus();
  WidgetLayout* pList = m_pApp->getInterface()->getEmitterList();
  const auto emitterCount = [&] { return m_pApp->getDocument()->getSystem()->emitters.size(); };
  const auto addEmitter = [&] {
    const std::string sAdd = "Add Emitter";
    WidgetLayout::Row* pAdd = nullptr;
    ASSERT_TRUE(
        passUntil([&] { return (pAdd = pList->findRow(pList->rowId(&sAdd, nullptr))) != nullptr; }, 200));
    const size_t uBefore = emitterCount();
    const MyGUI::IntPoint add = menu_driver::middle(pAdd->get("button"));
    menu_driver::click(add.left, add.top);
    ASSERT_TRUE(passUntil([&] { return emitterCount() == uBefore + 1; }, 200));
  };
  // Ctrl+N held until the question shows (or, with no question to wait for, over a few passes).
  const auto ctrlN = [&](bool bAsks) {
    if (bAsks)
      return chord(SDL_SCANCODE_N, SDLK_n, false, [] { return menu_driver::visible("No") != nullptr; });
    return chord(SDL_SCANCODE_N, SDLK_n, false,
                 [&] { return m_pApp->getCurrentFile().empty() && emitterCount() == 1; });
  };
  // Clicks the question's button; true once the loop ended on the answer.
  bool bEnded = false;
  const auto answer = [&](const char* szButton) {
    MyGUI::Widget* pButton = nullptr;
    ASSERT_TRUE(passUntil([&] { return (pButton = menu_driver::visible(szButton)) != nullptr; }, 300))
        << "no question with " << szButton;
    EXPECT_TRUE(g_rigworkPopUpManager->isActive());
    const MyGUI::IntPoint at = menu_driver::middle(pButton);
    menu_driver::click(at.left, at.top);
    for (int i = 0; i < 300 && g_rigworkPopUpManager->isActive(); ++i)
      if (!m_pApp->runPass()) {
        bEnded = true;
        return;
      }
    EXPECT_FALSE(g_rigworkPopUpManager->isActive());
  };
  const std::string sFile = m_pApp->getCurrentFile();
  ASSERT_FALSE(m_pApp->hasUnsavedEdits()) << "the file as it was opened";
  addEmitter();
  ASSERT_TRUE(m_pApp->hasUnsavedEdits());
  const size_t uEdited = emitterCount();

  ASSERT_TRUE(ctrlN(true)) << "Ctrl+N over an edit asks";
  answer("No");
  EXPECT_EQ(emitterCount(), uEdited) << "No keeps the edited document";
  EXPECT_EQ(m_pApp->getCurrentFile(), sFile);

  ASSERT_TRUE(ctrlN(true));
  answer("Yes");
  ASSERT_TRUE(passUntil([&] { return m_pApp->getCurrentFile().empty() && emitterCount() == 1; }, 300));
  EXPECT_FALSE(m_pApp->hasUnsavedEdits()) << "a new document nobody edited";
  ASSERT_TRUE(ctrlN(false));
  EXPECT_FALSE(g_rigworkPopUpManager->isActive()) << "New over an untouched new document asks nothing";

  addEmitter();
  m_bootstrap.getWindow()->pWindow->postQuit();
  answer("No");
  ASSERT_FALSE(bEnded);
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(m_pApp->runPass()) << "No keeps the program running";
  m_bootstrap.getWindow()->pWindow->postQuit();
  answer("Yes");
  int iPasses = 0;
  while (!bEnded && m_pApp->runPass() && ++iPasses < 300) {
  }
  EXPECT_LT(iPasses, 300) << "Yes ends the program's loop";
}

// The header button of the emitter panel's section with that caption, or null.
MyGUI::Widget* sectionHeader(const std::string& sCaption) {
  for (const auto& [uId, row] : g_sparkbench->getInterface()->getPropertiesList()->getRows())
    if (auto* pMain = row.get("main") ? row.get("main")->castType<EditorButton>(false) : nullptr)
      if (pMain->getInheritedVisible() && menu_driver::caption(pMain->mText) == sCaption) return pMain;
  return nullptr;
}

// A section's Copy and Paste menu left open while an undo, redo or reload replaces the document
// names emitter records that are gone: the menu closes with them, and a click where its Paste was
// changes nothing.
TEST_F(SparkbenchPanels, ASectionMenuOpenOverAnUndoRedoOrReloadClosesWithTheDocumentItNames) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  menu_driver::focus();
  EditorContextMenu* pMenu = EditorContextMenu::getInstance();
  const auto openMenu = [&](const char* szEntry) -> MyGUI::Widget* {
    MyGUI::Widget* pHeader = nullptr;
    if (!passUntil([&] { return (pHeader = sectionHeader("EDITOR")) != nullptr; }, 200)) return nullptr;
    const MyGUI::IntPoint at = menu_driver::middle(pHeader);
    menu_driver::moveTo(at.left, at.top);
    menu_driver::button(at.left, at.top, true, SDL_BUTTON_RIGHT);
    menu_driver::button(at.left, at.top, false, SDL_BUTTON_RIGHT);
    MyGUI::Widget* pEntry = nullptr;
    passUntil(
        [&] { return pMenu->getInheritedVisible() && (pEntry = pMenu->findButton(szEntry)) != nullptr; },
        200);
    return pEntry;
  };
  MyGUI::Widget* pCopy = openMenu("Copy");
  ASSERT_NE(pCopy, nullptr);
  const MyGUI::IntPoint copy = menu_driver::middle(pCopy);
  menu_driver::click(copy.left, copy.top);
  ASSERT_TRUE(passUntil([&] { return !pMenu->getInheritedVisible(); }, 200));
  struct Case {
    SDL_Scancode eScancode;
    SDL_Keycode iSym;
    const char* szName;
  };
  for (const Case& c : {Case{SDL_SCANCODE_R, SDLK_r, "Ctrl+R"}, Case{SDL_SCANCODE_Z, SDLK_z, "Ctrl+Z"},
                        Case{SDL_SCANCODE_Y, SDLK_y, "Ctrl+Y"}}) {
    SCOPED_TRACE(c.szName);
    MyGUI::Widget* pPaste = openMenu("Paste");
    ASSERT_NE(pPaste, nullptr);
    const MyGUI::IntPoint paste = menu_driver::middle(pPaste);
    ParticleSystemData* pBefore = m_pApp->getDocument();
    const std::string sBefore = pBefore->writeFileText();
    ASSERT_TRUE(chord(c.eScancode, c.iSym, false, [&] { return m_pApp->getDocument() != pBefore; }));
    EXPECT_FALSE(pMenu->getInheritedVisible());
    menu_driver::click(paste.left, paste.top);
    ASSERT_TRUE(passUntil([] { return true; }, 10));
    ASSERT_NE(m_pApp->getDocument(), nullptr);
    EXPECT_EQ(m_pApp->getDocument()->writeFileText(), sBefore);
    EXPECT_EQ(m_pApp->getDocument()->getSystem()->emitters.size(), 2u);
  }
}

// History > Restore from disk on a file that was not changed: the preview is emptied and loaded
// again from the same text, its textures with it, and the fire draws as before.
TEST_F(SparkbenchPanels, RestoreFromDiskOnAnUnchangedFileKeepsTheFireDrawn) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  menu_driver::focus();
  Frame frame;
  int iPass = 0;
  const auto fireDrawn = [&] {
    if (++iPass % 10 != 0) return false;
    frame = readFrame();
    return fireColumnsNearTheMiddle(frame).size() > 40;
  };
  ASSERT_TRUE(passUntil(fireDrawn));
  EditorMenu* pBar = m_pApp->getInterface()->getRightMenuBar();
  ASSERT_NE(pBar->findButton("History"), nullptr);
  const MyGUI::IntPoint history = menu_driver::middle(pBar->findButton("History"));
  menu_driver::click(history.left, history.top);
  MyGUI::Widget* pRestore = nullptr;
  ASSERT_TRUE(passUntil(
      [&] { return (pRestore = pBar->findButton("Restore")) != nullptr && pRestore->getInheritedVisible(); },
      200));
  const ParticleSystemData* pBefore = m_pApp->getDocument();
  const MyGUI::IntPoint restore = menu_driver::middle(pRestore);
  menu_driver::click(restore.left, restore.top);
  ASSERT_TRUE(passUntil([&] { return m_pApp->getDocument() != pBefore; }, 200));
  iPass = 0;
  EXPECT_TRUE(passUntil(fireDrawn, 1500)) << fireColumnsNearTheMiddle(frame).size();
  keepShot(frame, "sparkbench-restored");
}

// The file row of the selected emitter with that label: its browse button, or null.
MyGUI::Widget* fileRowButton(const Sparkbench& app, const std::string& sLabel) {
  for (const auto& [uId, row] : app.getInterface()->getPropertiesList()->getRows()) {
    auto* pText = row.get("text") ? row.get("text")->castType<MyGUI::TextBox>(false) : nullptr;
    if (pText != nullptr && pText->getCaption() == sLabel && row.get("button") != nullptr &&
        row.get("edit") != nullptr)
      return row.get("button");
  }
  return nullptr;
}

// The fire's pixels that its textures colour: the glow and the spark keep green in the orange, where
// the missing-texture checker (magenta and black) leaves none.
uint32_t texturedFireNearTheMiddle(const BackBufferFrame& frame) {
  uint32_t uCount = 0;
  for (uint32_t y = 0; y < frame.uHeight; y += 2)
    for (uint32_t x = frame.uWidth / 4; x < frame.uWidth * 3 / 4; x += 2) {
      const std::array<int, 3> c = frame.at(x, y);
      if (c[0] > c[2] + 40 && c[0] > 160 && c[1] > 60) ++uCount;
    }
  return uCount;
}

// Save As through its dialog: the path typed into its name box and accepted.
class SparkbenchSaveAs : public SparkbenchPanels {
protected:
  bool saveAsTyped(const std::string& sTyped, const std::function<bool()>& fnSaved) {
    if (!chord(SDL_SCANCODE_S, SDLK_s, true, [] { return DialogUtil::getOpenDialog() != nullptr; }))
      return false;
    FileDialog* pDialog = DialogUtil::getOpenDialog();
    pDialog->setNameText(sTyped);
    m_pApp->runPass();
    const MyGUI::IntPoint accept = menu_driver::middle(pDialog->getAcceptButton());
    menu_driver::click(accept.left, accept.top);
    return passUntil(fnSaved, 300);
  }
};

// Relative texture paths ("Textures/glow.tga") are read from the file's own folder: saved into a
// folder without those textures, the file names them by their data folder, and opened from there
// the fire draws with its textures, not with the missing-texture checker.
TEST_F(SparkbenchSaveAs, IntoAnotherFolderKeepsTheTexturesTheFileNamed) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  menu_driver::focus();
  Frame frame;
  int iPass = 0;
  ASSERT_TRUE(passUntil([&] {
    if (++iPass % 10 != 0) return false;
    frame = readFrame();
    return texturedFireNearTheMiddle(frame) > 60;
  })) << texturedFireNearTheMiddle(frame);
  const uint32_t uOpened = texturedFireNearTheMiddle(frame);
  std::filesystem::create_directories(DirectoryManager::resolvePath("$TEMP_DATA/Elsewhere/Particles"));
  ASSERT_TRUE(saveAsTyped("$TEMP_DATA/Elsewhere/Particles/fire.json", [&] {
    return m_pApp->getCurrentFile() == "$TEMP_DATA/Elsewhere/Particles/fire.json";
  }));
  EXPECT_EQ(m_pApp->getWorkspace(), "$TEMP_DATA/Elsewhere/Particles/");
  Json::Value saved;
  std::string sErrors;
  ASSERT_TRUE(parseJsonBytes(readFileToString("$TEMP_DATA/Elsewhere/Particles/fire.json"), saved, sErrors))
      << sErrors;
  std::vector<std::string> vecDiffuse;
  for (const Json::Value& emitter : saved["system"]["emitters"])
    vecDiffuse.push_back(emitter["diffuse"].asString());
  EXPECT_EQ(vecDiffuse, (std::vector<std::string>{"$TEMP_DATA/Particles/Textures/glow.tga",
                                                  "$TEMP_DATA/Particles/Textures/spark.tga"}));

  // Opened again from its new folder, as the next start of the tool opens it.
  m_pApp->newDocument();
  m_pApp->openFile("$TEMP_DATA/Elsewhere/Particles/fire.json");
  ASSERT_EQ(m_pApp->getCurrentFile(), "$TEMP_DATA/Elsewhere/Particles/fire.json");
  iPass = 0;
  EXPECT_TRUE(passUntil([&] {
    if (++iPass % 10 != 0) return false;
    frame = readFrame();
    return texturedFireNearTheMiddle(frame) > uOpened / 3;
  })) << texturedFireNearTheMiddle(frame)
      << " of " << uOpened;
  keepShot(frame, "sparkbench-saved-elsewhere");
}

constexpr const char* kModId = "5a6b7c8d-9e0f-4a1b-8c2d-3e4f5a6b7c8d";

// A mod of the player's ("Sparks", in the user folder's "Mods") with a texture of its own, named
// on the command line: the tool works on it.
class SparkbenchOnAMod : public SparkbenchSaveAs {
protected:
  void prepareFiles() override {
    SparkbenchPanels::prepareFiles();
    m_mod = std::filesystem::path(DirectoryManager::resolvePath(g_sModsPath)) / "Sparks";
    std::filesystem::create_directories(m_mod / "Particles" / "Textures");
    std::ofstream(m_mod / "description.json")
        << R"({"name": "Sparks", "type": "Blocks and Parts", "localId": ")" << kModId << "\"}";
    std::filesystem::copy_file(std::filesystem::path(std::getenv("RIGWORK_TEST_DATA")) / "Data" /
                                   "Particles" / "Textures" / "spark.tga",
                               m_mod / "Particles" / "Textures" / "spark.tga",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::vector<std::string> arguments() const override { return {"--ugc", kModId}; }
  std::filesystem::path m_mod;
};

// An effect saved into the mod's "Particles" folder through the Save As dialog names the mod's
// texture through the mod's placeholder; the preview plays it from the mod's folder, and the game's
// particle reader, reading the mod's folder under its key, finds the same texture.
TEST_F(SparkbenchOnAMod, SavesIntoItsParticlesFolderWithContentPathsTheGameReads) {
  ASSERT_NE(m_pApp->getInterface(), nullptr);
  ASSERT_NE(m_pApp->getContent(), nullptr);
  EXPECT_EQ(m_pApp->getContent()->m_sName, "Sparks");
  EXPECT_STREQ(SDL_GetWindowTitle(SDL_GL_GetCurrentWindow()), "Sparkbench - Sparks");
  const std::string sKey = std::string("$CONTENT_") + kModId;
  menu_driver::focus();
  ASSERT_TRUE(passUntil([] { return true; }, 5));

  // The mod's texture browsed for the first emitter's "Texture" row.
  MyGUI::Widget* pBrowse = fileRowButton(*m_pApp, "Texture");
  ASSERT_NE(pBrowse, nullptr);
  const MyGUI::IntPoint browse = menu_driver::middle(pBrowse);
  menu_driver::click(browse.left, browse.top);
  ASSERT_TRUE(passUntil([] { return DialogUtil::getOpenDialog() != nullptr; }, 200));
  FileDialog* pDialog = DialogUtil::getOpenDialog();
  pDialog->setNameText((m_mod / "Particles" / "Textures" / "spark.tga").string());
  m_pApp->runPass();
  const MyGUI::IntPoint accept = menu_driver::middle(pDialog->getAcceptButton());
  menu_driver::click(accept.left, accept.top);
  const EmitterData* pFirst = &m_pApp->getDocument()->getSystem()->emitters[0];
  ASSERT_TRUE(passUntil(
      [&] {
        pFirst = &m_pApp->getDocument()->getSystem()->emitters[0];
        return pFirst->diffuse == "$CONTENT_DATA/Particles/Textures/spark.tga";
      },
      300))
      << pFirst->diffuse;

  // Saved into the mod's folder, typed as a file path.
  ASSERT_TRUE(saveAsTyped((m_mod / "Particles" / "sparks.json").string(), [&] {
    return m_pApp->getCurrentFile() == sKey + "/Particles/sparks.json";
  })) << m_pApp->getCurrentFile();
  Json::Value saved;
  std::string sErrors;
  ASSERT_TRUE(
      parseJsonBytes(readFileToString((m_mod / "Particles" / "sparks.json").string()), saved, sErrors))
      << sErrors;
  EXPECT_EQ(saved["system"]["emitters"][0]["diffuse"].asString(),
            "$CONTENT_DATA/Particles/Textures/spark.tga");
  // The preview plays the mod's texture from the mod's folder.
  const ParticleScene& scene = *m_pApp->getParticleSystemManager()->getParticleScene(0);
  ASSERT_FALSE(scene.m_vecTechniques.empty());
  EXPECT_EQ(scene.m_vecTechniques[0]->material.sDiffuse, sKey + "/Particles/Textures/spark.tga");

  // The game, the tool gone: its reader takes the mod's folder under the mod's key.
  m_pApp.reset();
  GameParticleFrames game(sKey + "/Particles/", {"sparks.json"});
  // A content's systems go by its local id and their name.
  const ParticleSystemDesc* pDesc = game.find(std::string(kModId) + "sparks");
  ASSERT_NE(pDesc, nullptr);
  ASSERT_FALSE(pDesc->vecTechniques.empty());
  EXPECT_EQ(pDesc->vecTechniques[0].material.sDiffuse, sKey + "/Particles/Textures/spark.tga");
}

// The form a file row's path is kept in, with the mod current and the fire's folder the workspace.
TEST_F(SparkbenchOnAMod, StoredPathsNameTheModThroughItsKeyAndRelativeOnesTheWorkspace) {
  ASSERT_EQ(m_pApp->getWorkspace(), "$TEMP_DATA/Particles/");
  const std::string sKey = std::string("$CONTENT_") + kModId;
  const struct {
    const char* szPath;
    std::string sStored;
  } arrCases[] = {{"Textures/spark.tga", "$TEMP_DATA/Particles/Textures/spark.tga"},
                  {"Textures\\glow.tga", "$TEMP_DATA/Particles/Textures/glow.tga"},
                  {"../Particles/Textures/glow.tga", "$TEMP_DATA/Particles/Textures/glow.tga"},
                  {"$CONTENT_DATA/Particles/Textures/spark.tga", sKey + "/Particles/Textures/spark.tga"},
                  {"$MOD_DATA/Particles/Textures/spark.tga", sKey + "/Particles/Textures/spark.tga"},
                  {"$GAME_DATA/Particles/Textures/smoke.tga", "$GAME_DATA/Particles/Textures/smoke.tga"},
                  {"", ""}};
  for (const auto& c : arrCases)
    EXPECT_EQ(m_pApp->toStoredPath(c.szPath), c.sStored) << c.szPath;
  // A file path under a data folder is keyed by it; one under none has no data path.
  EXPECT_EQ(Sparkbench::toDataPath((m_mod / "Particles" / "Textures" / "spark.tga").string()),
            sKey + "/Particles/Textures/spark.tga");
  EXPECT_EQ(Sparkbench::toDataPath("/proc/self/status"), "");
}

} // namespace

} // namespace sparkbench_window_test
