// Sparkbench in this process, as its entry starts it: the bootstrap with the program's settings, the
// application object on the particle file its settings name, its frames run through its own loop
// and its window driven with SDL events. What a person sees is read back from the back buffer: the
// preview's particles where the system plays, the background colour of the settings around them.
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchProgram.h"
#include "bootstrap/CommandLineUtil.h"
#include "core/io/PathGlobals.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "gui/PopUpManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/BackBufferReadBack.h"
#include "support/TempDir.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

void push(SDL_Event event) {
  event.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

struct Frame {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecPixels;
  std::array<int, 3> at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &vecPixels[(size_t(y) * uWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

int difference(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The frame as a binary PPM of that name in RIGWORK_TEST_SHOTS, when it is set.
void keepShot(const Frame& frame, const std::string& sName) {
  const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
  if (szDir == nullptr || frame.vecPixels.empty()) return;
  std::ofstream out(std::filesystem::path(szDir) / (sName + ".ppm"), std::ios::binary);
  out << "P6\n" << frame.uWidth << " " << frame.uHeight << "\n255\n";
  for (size_t i = 0; i < frame.vecPixels.size(); i += 4)
    out.write(reinterpret_cast<const char*>(&frame.vecPixels[i]), 3);
}

class SparkbenchWindow : public testing::Test {
protected:
  void SetUp() override {
    const std::string sInstall =
        std::filesystem::path(std::getenv("RIGWORK_TEST_DATA")).parent_path().string();
    setenv("RIGWORK_INSTALL_DIR", sInstall.c_str(), 1);
    setenv("RIGWORK_USER_DIR", (m_dir / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_dir / "logs").c_str(), 1);
    ASSERT_TRUE(m_bootstrap.init(sparkbench::kBootstrapFlags, sparkbench::makeBootstrapSettings()));
    std::ofstream(g_sSparkbenchSettingsFile) << settingsText();
    cxxopts::Options options = sparkbench::makeOptions();
    auto outcome = CommandLineUtil::tryParseArguments(sparkbench::kProgramName, options, {});
    ASSERT_TRUE(outcome.result.has_value()) << outcome.sError;
    m_pApp = std::make_unique<Sparkbench>(m_bootstrap);
    ASSERT_TRUE(m_pApp->init(*outcome.result));
  }
  // A dark blue background and the campfire of the default content.
  virtual std::string settingsText() const {
    return R"({"settings": {"last_open_file": "$GAME_DATA/Particles/menu_campfire.json",
               "background_color": [0.05, 0.1, 0.3, 1]}})";
  }
  void TearDown() override {
    m_pApp.reset();
    m_bootstrap.shutdown();
  }
  Frame readFrame() {
    Frame frame;
    rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
    frame.uWidth = pDevice->getBackBufferWidth();
    frame.uHeight = pDevice->getBackBufferHeight();
    frame.vecPixels = readBackBuffer(*pDevice);
    return frame;
  }
  // Pixels of the middle of the view whose colour differs from the frame's corner.
  static uint32_t drawnNearTheMiddle(const Frame& frame) {
    const std::array<int, 3> background = frame.at(4, 4);
    uint32_t uDrawn = 0;
    for (uint32_t y = frame.uHeight / 4; y < frame.uHeight * 3 / 4; y += 2)
      for (uint32_t x = frame.uWidth / 4; x < frame.uWidth * 3 / 4; x += 2)
        if (difference(frame.at(x, y), background) > 40) ++uDrawn;
    return uDrawn;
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
  // Around the fire the background of the settings: dark blue in every corner.
  for (const auto& [x, y] : {std::pair{4u, 4u},
                             {frame.uWidth - 5, 4u},
                             {4u, frame.uHeight - 5},
                             {frame.uWidth - 5, frame.uHeight - 5}}) {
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
  Frame frame;
  int iPass = 0;
  ASSERT_TRUE(passUntil([&] {
    if (++iPass % 10 != 0) return false;
    frame = readFrame();
    return frame.uWidth == 1280 && drawnNearTheMiddle(frame) > 100;
  }));
  EXPECT_EQ(frame.uHeight, 720u);
  // Still centred: the fire's drawn pixels lie around the middle column.
  uint64_t uSum = 0, uCount = 0;
  for (uint32_t y = 0; y < frame.uHeight; y += 2)
    for (uint32_t x = 0; x < frame.uWidth; x += 2)
      if (difference(frame.at(x, y), frame.at(4, 4)) > 40) {
        uSum += x;
        ++uCount;
      }
  ASSERT_GT(uCount, 0u);
  EXPECT_NEAR(double(uSum) / double(uCount), 640.0, 96.0);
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

} // namespace
