// The game's GUI on a headless device, laid out for 1280 x 720 by the shipped resolution list and
// drawing with fonts made in a folder of the test's own: where the tests of the game's windows
// start from.
#pragma once

#include "MyGuiCommon/CommonGuiAdditions.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class HeadlessGameGui : public ::testing::Test {
protected:
  static constexpr int kWidth = 1280, kHeight = 720;

  // A fatal failure where the data or the device is missing (the caller checks HasFatalFailure()).
  void startGui() {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(kWidth, kHeight), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.loadResolutionList("$GAME_DATA/Gui/guiResolutions.json");
    m_gui.m_layoutResolution = m_gui.getGuiResolution(kWidth, kHeight);
    ASSERT_TRUE(m_gui.createPlatform(kWidth, kHeight));
    m_gui.setLanguage("English");
  }
  void stopGui() {
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  CommonGuiAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
};
