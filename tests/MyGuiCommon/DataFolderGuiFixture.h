#pragma once
// A GUI on a headless device for the editor widget tests that browse files: the game's GUI data (skins,
// fonts, layers) under a "$GAME_DATA" of the test's own, so that tests may add files beside it, and the drawn
// frame read back from the back buffer (top row first, RGBA).
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/BackBufferReadBack.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class DataFolderGuiFixture : public ::testing::Test {
protected:
  static constexpr uint32_t kWidth = 1280;
  static constexpr uint32_t kHeight = 720;

  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    const std::filesystem::path shipped = std::filesystem::path(szData) / "Data";
    std::filesystem::create_directories(m_data.path() / "Data");
    for (const char* szFolder : {"Gui", "Textures"})
      std::filesystem::create_directory_symlink(shipped / szFolder, m_data.path() / "Data" / szFolder);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", (m_data.path() / "Data").string()));
    FontLoader::setFontsFolder(fontsFolder().str());
    ASSERT_EQ(m_device.createHeadless(kWidth, kHeight), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(kWidth, kHeight);
    ASSERT_TRUE(m_gui.createPlatform(kWidth, kHeight)) << m_log.all();
    // The fonts and the language table, so that captions show text rather than tags.
    m_gui.setLanguage("English");
    m_pPreviousGui = g_rigworkGuiSystemManager;
    g_rigworkGuiSystemManager = &m_gui;
  }
  void TearDown() override {
    g_rigworkGuiSystemManager = m_pPreviousGui;
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  // A file below "$GAME_DATA" with the given text.
  void writeFile(const std::string& sRelative, const std::string& sText) {
    const std::filesystem::path path = m_data.path() / "Data" / sRelative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << sText;
  }
  std::string fullPath(const std::string& sRelative) const {
    return (m_data.path() / "Data" / sRelative).lexically_normal().string();
  }

  // One frame: the GUI's update (with the pending key focus applied) and its draw over a clear.
  void frame(const std::array<float, 4>& arrClear = {0.0f, 0.0f, 0.0f, 1.0f}) {
    m_gui.applyPendingKeyFocus();
    m_device.bindBackBuffer();
    m_device.clearBackBuffer(arrClear.data());
    m_gui.frameUpdate(0.016f);
    m_gui.render();
  }

  // A click long after the last one (the toolkit times double clicks by its frame time).
  void clickAt(int iX, int iY, int iButton = 0) {
    m_gui.frameUpdate(0.5f);
    m_gui.injectMouseMove(iX, iY, 0);
    m_gui.injectMousePress(iX, iY, iButton);
    m_gui.injectMouseRelease(iX, iY, iButton);
  }
  void clickWidget(MyGUI::Widget* pWidget, int iButton = 0) {
    ASSERT_NE(pWidget, nullptr);
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    clickAt(coord.left + coord.width / 2, coord.top + coord.height / 2, iButton);
  }
  // Two clicks within the toolkit's double-click time.
  void doubleClickWidget(MyGUI::Widget* pWidget) {
    ASSERT_NE(pWidget, nullptr);
    const MyGUI::IntCoord coord = pWidget->getAbsoluteCoord();
    const int iX = coord.left + coord.width / 2, iY = coord.top + coord.height / 2;
    m_gui.frameUpdate(0.5f);
    m_gui.injectMouseMove(iX, iY, 0);
    for (int i = 0; i < 2; ++i) {
      m_gui.injectMousePress(iX, iY, 0);
      m_gui.injectMouseRelease(iX, iY, 0);
    }
  }
  void typeText(const std::string& sText) {
    for (const char c : sText) {
      m_gui.injectKeyPress(0, uint32_t(static_cast<unsigned char>(c)));
      m_gui.injectKeyRelease(0);
    }
  }
  void pressKey(MyGUI::KeyCode key) {
    m_gui.injectKeyPress(key.getValue(), 0);
    m_gui.injectKeyRelease(key.getValue());
  }

  std::vector<uint8_t> readBack() { return readBackBuffer(m_device); }
  static std::array<int, 3> pixel(const std::vector<uint8_t>& vecPixels, int iX, int iY) {
    const uint8_t* p = &vecPixels[(size_t(iY) * kWidth + size_t(iX)) * 4];
    return {p[0], p[1], p[2]};
  }

  // With RIGWORK_TEST_SHOTS set, the pixels are kept there as <name>.ppm (RGB, top row first).
  static void saveShot(const std::vector<uint8_t>& vecPixels, const std::string& sName) {
    const char* szDir = std::getenv("RIGWORK_TEST_SHOTS");
    if (szDir == nullptr || vecPixels.size() != size_t(kWidth) * kHeight * 4) return;
    std::ofstream out(std::string(szDir) + "/" + sName + ".ppm", std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (size_t i = 0; i < vecPixels.size(); i += 4)
      out.write(reinterpret_cast<const char*>(&vecPixels[i]), 3);
  }

  // One font cache for every test of the program: generating it is the slow part of the set-up.
  static TempDir& fontsFolder() {
    static TempDir s_fonts;
    return s_fonts;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_data;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  CommonGuiAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  GuiSystemManager* m_pPreviousGui = nullptr;
};
