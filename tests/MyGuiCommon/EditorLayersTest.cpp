// The editor layers are made in code after every layer list the GUI loads, so that they survive
// a configuration file that cannot be read (the built-in layers then stand in).
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace editor_layers_test {

namespace {

class MissingConfigAdditions : public CommonGuiAdditions {
public:
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut.push_back("$GAME_DATA/Gui/GuiConfig.xml");
    vecOut.push_back("$GAME_DATA/Gui/NoSuchConfig.xml");
  }
};

TEST(EditorLayersTest, TheEditorLayersSurviveTheBuiltInStandIns) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  LogCapture log{LogCapture::Asserts::Apart};
  DirectoryManager directories;
  TempDir fonts;
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
  FontLoader::setFontsFolder(fonts.str());
  rend::D3D11Device device;
  ASSERT_EQ(device.createHeadless(320, 180), rend::DeviceResult::Ok);
  MissingConfigAdditions additions;
  GuiSystemManager gui(&additions, true);
  gui.setGraphicsDevice(device.getGpuDevice());
  gui.m_layoutResolution = gui.getGuiResolution(320, 180);
  ASSERT_TRUE(gui.createPlatform(320, 180));
  MyGUI::LayerManager& layers = MyGUI::LayerManager::getInstance();
  EXPECT_TRUE(layers.isExist("ContextMenu"));
  EXPECT_TRUE(layers.isExist("ToolTipWidget"));
  EXPECT_TRUE(layers.isExist("Main")) << "the built-in layers are there too";
  gui.shutdown();
  FontLoader::setFontsFolder({});
}

} // namespace

} // namespace editor_layers_test
