// A mod's item icons: its "Gui/IconMap.xml" is loaded once under the mod's own icon set name with
// its picture taken from the mod's "Gui" folder, and a picture box of one of its items draws that
// item's cell, read back from the back buffer. A set whose picture leads outside the mod is refused.
#include "ugc/ContentIconSet.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "gui/render/GuiRenderManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace content_icon_set_test {

namespace {

// The tests follow an icon set from its XML on disk to a pixel on screen. The fixture writes a mod
// folder and registers it with a UgcManager; loading then puts the set into MyGUI's
// ResourceManager, where an ImageBox finds a cell by set, group and item id. drawnPixel renders
// one frame and reads the result back, while the captured log tells a refused set from one that is
// simply absent. The last test takes the same path for a built-in data root, through
// loadBuiltInIconSet. RIGWORK_TEST_DATA must name the folder that holds the game's Data.
constexpr const char* kMod = "0f000000-0000-4000-8000-000000000001";
constexpr const char* kBolt = "0f000000-0000-4000-8000-0000000000b1";
constexpr const char* kNut = "0f000000-0000-4000-8000-0000000000b2";

class ShippedAdditions : public GuiAdditionsInterface {
public:
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override {
    vecOut.push_back({"$GAME_DATA/Gui", true});
  }
  void getConfigFiles(std::vector<std::string>& vecOut) override {
    vecOut = {"$GAME_DATA/Gui/GuiConfig.xml"};
  }
};

// Creates the parent folders first, since an ofstream does not. The stream is a temporary, so the
// file is flushed and closed when the statement ends and can be read at once.
void writeFile(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

class ContentIconSet : public ::testing::Test {
protected:
  static constexpr int kView = 128;

  // The order matters: $GAME_DATA has to be known before createPlatform, because the additions
  // name their paths by it, and the device must exist before the GUI is given it. A failed ASSERT
  // here keeps the test body from running.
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

  // A mod whose icon map names its picture by sTexture: bolts red on the left, nuts blue on the right.
  std::shared_ptr<UgcBase> mod(const std::string& sTexture) {
    const std::filesystem::path folder = m_dir.path() / "Mods" / "Bolts";
    // Clears what an earlier call left, so a loop over several textures starts each case with only
    // its own files.
    std::filesystem::remove_all(folder);
    writeFile(folder / "description.json",
              std::string(R"({"name": "Bolts", "type": 2, "version": 1, "localId": ")") + kMod + "\"}");
    writeFile(folder / "Gui" / "IconMap.xml",
              std::string(R"(<?xml version="1.0" encoding="UTF-8"?><MyGUI type="Resource" version="1.1">)") +
                  R"(<Resource type="ResourceImageSet" name="Anything"><Group name="ItemIcons" texture=")" +
                  sTexture + R"(" size="16 16"><Index name=")" + kBolt + R"("><Frame point="0 0"/></Index>)" +
                  R"(<Index name=")" + kNut +
                  R"("><Frame point="16 0"/></Index></Group></Resource></MyGUI>)");
    // The picture is 32 by 16, two cells of 16: columns 0 to 15 are red and belong to the frame at
    // "0 0", columns 16 to 31 are blue and belong to the one at "16 0".
    writeTga(folder / "Gui" / "IconMap.tga", 32, 16, [](uint32_t uX, uint32_t) {
      return uX < 16 ? TestPixel{255, 0, 0, 255} : TestPixel{0, 0, 255, 255};
    });
    // Resetting first destroys the old manager before the new one is built; a plain assignment
    // would have both alive for a moment.
    m_pUgc.reset();
    m_pUgc = std::make_unique<UgcManager>("", "");
    return m_pUgc->addContentItem(folder.generic_string(), 0);
  }

  // The GUI over a black back buffer; the pixel at (x, y) from the top.
  std::vector<uint8_t> drawnPixel(int iX, int iY) {
    const float arrBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_device.bindBackBuffer();
    m_device.clearBackBuffer(arrBlack);
    static_cast<GuiRenderManager&>(MyGUI::RenderManager::getInstance()).drawOneFrame(0.016f);
    gpu::Device& device = *m_device.getGpuDevice();
    gpu::Context& context = device.getImmediateContext();
    // The CPU reads the back buffer through a staging copy. Size and format are kept, as
    // copyResource needs them to match, and the bind flags are cleared because a staging texture
    // may have none.
    gpu::Texture2DDesc desc = m_device.getBackBuffer()->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    desc.uMiscFlags = 0;
    std::shared_ptr<gpu::Texture2D> pStaging;
    // On failure the result is empty, which equals no three-byte colour, so the caller's
    // comparison fails.
    if (device.createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return {};
    context.copyResource(pStaging.get(), m_device.getBackBuffer().get());
    gpu::MappedSubresource mapped;
    if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return {};
    // The device's row 0 is the bottom of the picture.
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData) +
                         size_t(desc.uHeight - 1 - uint32_t(iY)) * mapped.uRowPitch + size_t(iX) * 4;
    // Copied before unmap, as the pointer is valid only while the texture is mapped. For (48, 48)
    // in the 128-pixel view it points at row 128 - 1 - 48 = 79, byte 48 * 4 = 192; the fourth byte
    // is left out.
    std::vector<uint8_t> vecPixel(pBytes, pBytes + 3);
    context.unmap(pStaging.get(), 0);
    return vecPixel;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_fonts;
  TempDir m_dir;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  ShippedAdditions m_additions;
  // Keeps a pointer to m_additions, which therefore has to be declared before it.
  GuiSystemManager m_gui{&m_additions, true};
  std::unique_ptr<UgcManager> m_pUgc;
};

TEST_F(ContentIconSet, AModsIconSetIsLoadedOnceUnderItsOwnNameAndDrawsEachItemsCell) {
  const std::shared_ptr<UgcBase> pMod = mod("IconMap.tga");
  ASSERT_NE(pMod, nullptr);
  const std::string sSet = std::string("ItemIconsSet_") + kMod;
  ASSERT_EQ(pMod->getIconSetName(), sSet);
  MyGUI::ResourceManager& resources = MyGUI::ResourceManager::getInstance();
  // Registering the mod does not load its icons; that takes the loadIconSet call.
  EXPECT_FALSE(resources.isExist(sSet));
  pMod->loadIconSet();
  ASSERT_TRUE(resources.isExist(sSet));
  EXPECT_FALSE(resources.isExist("Anything")) << "the set takes the mod's name, not the file's";
  // With false, castType returns null for a wrong type instead of throwing, which lets the ASSERT
  // below report it.
  auto* pImageSet = resources.getByName(sSet)->castType<MyGUI::ResourceImageSet>(false);
  ASSERT_NE(pImageSet, nullptr);
  EXPECT_EQ(pImageSet->getIndexInfo("ItemIcons", kNut).texture,
            std::string("$CONTENT_") + kMod + "/Gui/IconMap.tga");
  // A second call leaves the loaded set as it is (the file changed on disk is not read again).
  writeFile(m_dir.path() / "Mods" / "Bolts" / "Gui" / "IconMap.xml", "<broken");
  pMod->loadIconSet();
  EXPECT_TRUE(resources.isExist(sSet));
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(m_log.errors().empty()) << m_log.errors().front();

  const struct {
    const char* szItem;
    std::vector<uint8_t> vecColour;
  } kCases[] = {{kBolt, {255, 0, 0}}, {kNut, {0, 0, 255}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szItem);
    // The box covers 40 to 55 on both axes, exactly one cell in size: (48, 48) lies inside it and
    // (20, 20) outside.
    auto* pBox = MyGUI::Gui::getInstance().createWidget<MyGUI::ImageBox>(
        "ImageBox", MyGUI::IntCoord(40, 40, 16, 16), MyGUI::Align::Default, "Main");
    pBox->setItemResource(sSet);
    pBox->setItemGroup("ItemIcons");
    pBox->setItemName(c.szItem);
    EXPECT_EQ(drawnPixel(48, 48), c.vecColour);
    EXPECT_EQ(drawnPixel(20, 20), (std::vector<uint8_t>{0, 0, 0})) << "nothing beside the box";
    MyGUI::Gui::getInstance().destroyWidget(pBox);
  }
}

TEST_F(ContentIconSet, AnIconSetWhosePictureLeadsOutsideTheModIsRefused) {
  // Only the path under $CONTENT_DATA is accepted. The refused ones climb with "..", start at the
  // file system's root, climb after a valid key, or use backslashes as separators.
  const struct {
    const char* szTexture;
    bool bLoaded;
  } kCases[] = {
      {"$CONTENT_DATA/Gui/IconMap.tga", true}, {"../../Secret.tga", false},     {"/etc/Secret.tga", false},
      {"$CONTENT_DATA/../Secret.tga", false},  {"Icons\\..\\..\\x.tga", false},
  };
  const std::string sSet = std::string("ItemIconsSet_") + kMod;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szTexture);
    // Loaded sets stay in the toolkit's manager when the mod is replaced, and each case uses the
    // same set name. Without the removal, the set from the first row would make the refused rows
    // look loaded.
    if (MyGUI::ResourceManager::getInstance().isExist(sSet))
      MyGUI::ResourceManager::getInstance().removeByName(sSet);
    m_log.clear();
    const std::shared_ptr<UgcBase> pMod = mod(c.szTexture);
    ASSERT_NE(pMod, nullptr);
    pMod->loadIconSet();
    EXPECT_EQ(MyGUI::ResourceManager::getInstance().isExist(sSet), c.bLoaded);
    // A refusal is reported by exactly one error, and an accepted set by none.
    EXPECT_EQ(m_log.errors().size(), c.bLoaded ? 0u : 1u);
    if (c.bLoaded) {
      auto* pImageSet =
          MyGUI::ResourceManager::getInstance().getByName(sSet)->castType<MyGUI::ResourceImageSet>();
      EXPECT_EQ(pImageSet->getIndexInfo("ItemIcons", kBolt).texture,
                std::string("$CONTENT_") + kMod + "/Gui/IconMap.tga");
    }
  }
}

TEST_F(ContentIconSet, ADataRootsAtlasIsItsItemsIconSetAndARootWithoutOneKeepsNone) {
  // The challenge data's atlas as the content tool writes it: the picture beside the description,
  // "Empty" and each icon at its top-left pixel.
  const std::filesystem::path challenge = m_dir.path() / "ChallengeData";
  ASSERT_TRUE(DirectoryManager::addKey("$CHALLENGE_DATA", challenge.generic_string()));
  // The key is registered but nothing is written to its folder, which gives the root without an
  // atlas used at the end.
  ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", (m_dir.path() / "Survival").generic_string()));
  writeFile(
      challenge / "Gui" / "IconMapChallenge.xml",
      std::string(R"(<?xml version="1.0" encoding="UTF-8"?><MyGUI type="Resource" version="1.1">)") +
          R"(<Resource type="ResourceImageSet" name="ItemIconsSetChallenge0"><Group name="ItemIcons" )" +
          R"(texture="IconMapChallenge.tga" size="16 16"><Index name="Empty"><Frame point="0 0"/></Index>)" +
          R"(<Index name=")" + kBolt + R"("><Frame point="0 0"/></Index><Index name=")" + kNut +
          R"("><Frame point="16 0"/></Index></Group></Resource></MyGUI>)");
  writeTga(challenge / "Gui" / "IconMapChallenge.tga", 32, 16, [](uint32_t uX, uint32_t) {
    return uX < 16 ? TestPixel{255, 0, 0, 255} : TestPixel{0, 0, 255, 255};
  });
  MyGUI::ResourceManager& resources = MyGUI::ResourceManager::getInstance();
  ASSERT_TRUE(loadBuiltInIconSet(0x02));
  // Unlike a mod's set, this one is found under the name written in its file.
  ASSERT_TRUE(resources.isExist("ItemIconsSetChallenge0"));
  auto* pImageSet = resources.getByName("ItemIconsSetChallenge0")->castType<MyGUI::ResourceImageSet>(false);
  ASSERT_NE(pImageSet, nullptr);
  EXPECT_EQ(pImageSet->getIndexInfo("ItemIcons", kNut).texture, "$CHALLENGE_DATA/Gui/IconMapChallenge.tga");
  auto* pBox = MyGUI::Gui::getInstance().createWidget<MyGUI::ImageBox>(
      "ImageBox", MyGUI::IntCoord(40, 40, 16, 16), MyGUI::Align::Default, "Main");
  pBox->setItemResource("ItemIconsSetChallenge0");
  pBox->setItemGroup("ItemIcons");
  // kNut is drawn because its cell is the blue one; "Empty" and kBolt share the red cell at "0 0",
  // so a wrong lookup would show in the colour.
  pBox->setItemName(kNut);
  EXPECT_EQ(drawnPixel(48, 48), (std::vector<uint8_t>{0, 0, 255}));
  MyGUI::Gui::getInstance().destroyWidget(pBox);
  // Survival's data has no atlas: nothing is loaded and nothing is reported.
  EXPECT_FALSE(loadBuiltInIconSet(0x04));
  EXPECT_FALSE(resources.isExist("ItemIconsSetSurvival0"));
  EXPECT_TRUE(m_log.errors().empty()) << m_log.errors().front();
}

} // namespace

} // namespace content_icon_set_test
