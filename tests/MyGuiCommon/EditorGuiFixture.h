#pragma once
// A GUI over a headless device with the game's and the editors' resources (the shipped data's
// configuration files and skins, through CommonGuiAdditions), an input manager for the modifier
// keys, pointer and key helpers that go through the GUI system as the window's events do, and
// the drawn frame read back (and kept as a PPM in RIGWORK_SHOT_DIR when that is set).
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "core/input/InputManager.h"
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
#include <fstream>
#include <string>
#include <vector>

class EditorGuiFixture : public ::testing::Test {
protected:
  static constexpr uint32_t kWidth = 1280;
  static constexpr uint32_t kHeight = 720;

  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    // One font cache for the whole run: it is built once and read by every later test.
    static TempDir s_fonts;
    FontLoader::setFontsFolder(s_fonts.str());
    ASSERT_EQ(m_device.createHeadless(kWidth, kHeight), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(kWidth, kHeight);
    ASSERT_TRUE(m_gui.createPlatform(kWidth, kHeight)) << m_log.all();
    m_gui.setLanguage("English");
  }
  void TearDown() override {
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  void setKeyDown(int iVirtualKey, bool bDown) { m_input.m_arrKeyDown[iVirtualKey] = bDown ? 1 : 0; }

  void moveTo(int iX, int iY) { m_gui.injectMouseMove(iX, iY, 0); }
  void click(int iX, int iY, int iButton = 0) {
    moveTo(iX, iY);
    m_gui.injectMousePress(iX, iY, iButton);
    m_gui.injectMouseRelease(iX, iY, iButton);
  }
  void pressKey(MyGUI::KeyCode key) {
    m_gui.injectKeyPress(key.getValue(), 0);
    m_gui.injectKeyRelease(key.getValue());
  }
  // What the main loop does after the frame's GUI input.
  void endFrame() { m_gui.applyPendingKeyFocus(); }

  struct Frame {
    std::vector<uint8_t> vecRgba; // top row first
    std::array<int, 3> at(int iX, int iY) const {
      const uint8_t* p = &vecRgba[(size_t(iY) * kWidth + size_t(iX)) * 4];
      return {p[0], p[1], p[2]};
    }
    // Pixels of the rectangle within 12 of the colour in every channel.
    int count(const MyGUI::IntCoord& rect, const std::array<int, 3>& colour) const {
      int iFound = 0;
      for (int y = std::max(rect.top, 0); y < std::min(rect.bottom(), int(kHeight)); ++y)
        for (int x = std::max(rect.left, 0); x < std::min(rect.right(), int(kWidth)); ++x) {
          const std::array<int, 3> p = at(x, y);
          if (std::abs(p[0] - colour[0]) <= 12 && std::abs(p[1] - colour[1]) <= 12 &&
              std::abs(p[2] - colour[2]) <= 12)
            ++iFound;
        }
      return iFound;
    }
  };

  // Draws the GUI over a black frame and reads it back; kept as <name>.ppm in RIGWORK_SHOT_DIR.
  Frame draw(const char* szShot = nullptr) {
    const float arrClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_device.bindBackBuffer();
    m_device.clearBackBuffer(arrClear);
    m_gui.frameUpdate(0.016f);
    m_gui.render();
    Frame frame;
    frame.vecRgba = readBackBuffer(m_device);
    if (frame.vecRgba.empty()) return frame;
    const char* szDir = std::getenv("RIGWORK_SHOT_DIR");
    if (szShot != nullptr && szDir != nullptr) {
      std::ofstream file(std::string(szDir) + "/" + szShot + ".ppm", std::ios::binary);
      file << "P6\n" << kWidth << " " << kHeight << "\n255\n";
      for (size_t u = 0; u < frame.vecRgba.size(); u += 4)
        file.write(reinterpret_cast<const char*>(&frame.vecRgba[u]), 3);
    }
    return frame;
  }

  static std::array<int, 3> rgb(const MyGUI::Colour& colour) {
    return {int(colour.red * 255.0f + 0.5f), int(colour.green * 255.0f + 0.5f),
            int(colour.blue * 255.0f + 0.5f)};
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  InputManager m_input;
  rend::D3D11Device m_device;
  CommonGuiAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
};
