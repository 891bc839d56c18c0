// A challenge level's menu pictures in the interface: a level folder without pictures shows the
// missing-icon pictures and gets its default level file (an existing one, even a broken one, is
// left alone); a picture taken later is found by the next refresh, and a picture taken again over
// one the interface already shows is drawn anew after the refresh (read back from the back buffer).
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "gui/render/GuiRenderManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

#include "support/TempDir.h"

#include <FreeImage.h>
#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace challenge_level_icons_test {

namespace {

constexpr const char* kLevel = "0c000000-0000-4000-8000-0000000000a1";

class ShippedAdditions : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
    vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

void writeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

// A picture of one colour, as the picture exporter writes the menu icons.
void writePng(const std::filesystem::path& path, int iWidth, int iHeight, BYTE r, BYTE g, BYTE b) {
  FIBITMAP* pBitmap = FreeImage_Allocate(iWidth, iHeight, 24);
  ASSERT_NE(pBitmap, nullptr);
  for (int y = 0; y < iHeight; ++y) {
    BYTE* pRow = FreeImage_GetScanLine(pBitmap, y);
    for (int x = 0; x < iWidth; ++x) {
      pRow[x * 3 + FI_RGBA_RED] = r;
      pRow[x * 3 + FI_RGBA_GREEN] = g;
      pRow[x * 3 + FI_RGBA_BLUE] = b;
    }
  }
  EXPECT_TRUE(FreeImage_Save(FIF_PNG, pBitmap, path.string().c_str(), 0));
  FreeImage_Unload(pBitmap);
}

class ChallengeLevelIcons : public ::testing::Test {
protected:
  static constexpr int kView = 128;

  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(kView, kView), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(kView, kView);
    ASSERT_TRUE(m_gui.createPlatform(kView, kView));
  }
  void TearDown() override {
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  // The level folder as the registry finds it, with the files given.
  std::shared_ptr<UgcChallengeLevel> level(const std::string& sLevelFile = {}) {
    writeFile(m_folder / "description.json",
              std::string(R"({"name": "Ramp", "type": "Challenge Level", "version": 1, "localId": ")") +
                  kLevel + "\"}");
    if (!sLevelFile.empty()) writeFile(m_folder / "challengeLevel.json", sLevelFile);
    return std::dynamic_pointer_cast<UgcChallengeLevel>(m_ugc.addContentItem(m_folder.generic_string(), 0));
  }

  // The GUI over a black back buffer; the pixel at (x, y) from the top.
  std::vector<uint8_t> drawnPixel(int iX, int iY) {
    const float arrBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_device.bindBackBuffer();
    m_device.clearBackBuffer(arrBlack);
    static_cast<GuiRenderManager&>(MyGUI::RenderManager::getInstance()).drawOneFrame(0.016f);
    gpu::Device& device = *m_device.getGpuDevice();
    gpu::Context& context = device.getImmediateContext();
    gpu::Texture2DDesc desc = m_device.getBackBuffer()->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    desc.uMiscFlags = 0;
    std::shared_ptr<gpu::Texture2D> pStaging;
    if (device.createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return {};
    context.copyResource(pStaging.get(), m_device.getBackBuffer().get());
    gpu::MappedSubresource mapped;
    if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return {};
    // The device's row 0 is the bottom of the picture.
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData) +
                         size_t(desc.uHeight - 1 - uint32_t(iY)) * mapped.uRowPitch + size_t(iX) * 4;
    std::vector<uint8_t> vecPixel(pBytes, pBytes + 3);
    context.unmap(pStaging.get(), 0);
    return vecPixel;
  }

  TempDir m_fonts;
  TempDir m_dir;
  std::filesystem::path m_folder = m_dir.path() / "Levels" / "Ramp";
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  ShippedAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  UgcManager m_ugc{"", ""};
};

TEST_F(ChallengeLevelIcons, APictureTakenAgainIsDrawnAnewAfterTheRefresh) {
  const std::shared_ptr<UgcChallengeLevel> pLevel = level();
  ASSERT_NE(pLevel, nullptr);
  EXPECT_EQ(pLevel->m_sSmallIcon, UgcChallengeLevel::kMissingSmallIcon);
  EXPECT_EQ(pLevel->m_sLargeIcon, UgcChallengeLevel::kMissingLargeIcon);
  EXPECT_TRUE(DirectoryManager::pathExists(pLevel->m_sSmallIcon))
      << "the game ships the missing-icon pictures";
  EXPECT_TRUE(DirectoryManager::pathExists(pLevel->m_sLargeIcon));
  // A folder without a level file got the default one.
  std::ifstream file(m_folder / "challengeLevel.json");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("ChallengeBuilderDefault.tile"), std::string::npos) << text.str();

  // The pictures taken while building: found by the next refresh.
  writePng(m_folder / "icon_large.png", 33, 18, 230, 20, 20);
  writePng(m_folder / "icon_small.png", 12, 9, 20, 230, 20);
  pLevel->refreshIcons();
  const std::string sKey = std::string("$CONTENT_") + kLevel;
  ASSERT_EQ(pLevel->m_sLargeIcon, sKey + "/icon_large.png");
  EXPECT_EQ(pLevel->m_sSmallIcon, sKey + "/icon_small.png");
  auto* pBox = MyGUI::Gui::getInstance().createWidget<MyGUI::ImageBox>(
      "ImageBox", MyGUI::IntCoord(30, 30, 60, 40), MyGUI::Align::Default, "Main");
  pBox->setImageTexture(pLevel->m_sLargeIcon);
  const std::vector<uint8_t> red = drawnPixel(60, 50);
  ASSERT_EQ(red.size(), 3u);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[2], 60);

  // Taken again: the interface still shows the first picture until the refresh loads it anew.
  writePng(m_folder / "icon_large.png", 33, 18, 20, 20, 230);
  EXPECT_EQ(drawnPixel(60, 50), red);
  pLevel->refreshIcons();
  EXPECT_EQ(pLevel->m_sLargeIcon, sKey + "/icon_large.png");
  const std::vector<uint8_t> blue = drawnPixel(60, 50);
  ASSERT_EQ(blue.size(), 3u);
  EXPECT_LT(blue[0], 60);
  EXPECT_GT(blue[2], 200);
  MyGUI::Gui::getInstance().destroyWidget(pBox);
}

TEST_F(ChallengeLevelIcons, AnExistingLevelFileIsLeftAloneEvenWhenItIsBroken) {
  const std::shared_ptr<UgcChallengeLevel> pLevel = level("{broken");
  ASSERT_NE(pLevel, nullptr);
  std::ifstream file(m_folder / "challengeLevel.json");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "{broken");
  EXPECT_EQ(pLevel->m_sLevelFile, std::string("$CONTENT_") + kLevel + "/challengeLevel.json");
}

} // namespace

} // namespace challenge_level_icons_test
