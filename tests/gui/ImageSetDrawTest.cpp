// A picture box over a frame of a shipped picture sheet draws that frame's own texels: sheets of
// one row and of several rows, frames in the first, a middle and the last row, at the frame's own
// size and stretched, read back from the back buffer the GUI drew into. The same when the images
// come from a texture source that hands a grey placeholder first and the picture some frames
// later, as the game's resource manager does with an image still loading.
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "gui/GuiTextureSource.h"
#include "gui/render/GuiRenderManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace image_set_draw_test {

namespace {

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

// Decodes the files itself and hands each picture out only at the fourth time it is asked for.
class LateTextureSource : public GuiTextureSource {
public:
  explicit LateTextureSource(gpu::Device& device) : m_device(device) {
    std::vector<uint8_t> vecGrey(4 * 4 * 4, 128);
    for (size_t i = 3; i < vecGrey.size(); i += 4)
      vecGrey[i] = 255;
    m_pPlaceholder = make(vecGrey, 4, 4);
  }
  Result createTexture(const std::string& sFileName, const std::string& /*sTextureName*/) override {
    Result result;
    std::vector<uint8_t> vecRgba;
    int32_t iWidth = 0, iHeight = 0;
    result.pTexture = m_pPlaceholder;
    if (!decodeGuiImage(sFileName, vecRgba, iWidth, iHeight)) return result;
    result.iWidth = iWidth;
    result.iHeight = iHeight;
    std::shared_ptr<gpu::Texture2D> pPicture = make(vecRgba, iWidth, iHeight);
    auto pAsked = std::make_shared<int>(0);
    result.fnPending = [this, pPicture, pAsked]() -> std::shared_ptr<gpu::Texture2D> {
      if (++*pAsked < 4) return nullptr;
      ++m_iDelivered;
      return pPicture;
    };
    ++m_iRequested;
    return result;
  }
  int m_iRequested = 0, m_iDelivered = 0;

private:
  std::shared_ptr<gpu::Texture2D> make(const std::vector<uint8_t>& vecRgba, int32_t iWidth, int32_t iHeight) {
    gpu::Texture2DDesc desc;
    desc.uWidth = uint32_t(iWidth);
    desc.uHeight = uint32_t(iHeight);
    desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
    desc.uBindFlags = gpu::BindFlag::ShaderResource;
    const gpu::SubresourceData data{vecRgba.data(), uint32_t(iWidth) * 4, 0};
    std::shared_ptr<gpu::Texture2D> pTexture;
    if (m_device.createTexture2D(desc, &data, pTexture) != gpu::Result::Ok) return nullptr;
    return pTexture;
  }
  gpu::Device& m_device;
  std::shared_ptr<gpu::Texture2D> m_pPlaceholder;
};

struct Picture {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecRgba; // top row first
  const uint8_t* at(uint32_t uX, uint32_t uY) const { return &vecRgba[(size_t(uY) * uWidth + uX) * 4]; }
};

// The parameter: whether the images come late from a texture source.
class ImageSetDraw : public ::testing::TestWithParam<bool> {
protected:
  static constexpr int kView = 256;

  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_sData = szData;
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", m_sData + "/Data"));
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(kView, kView), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    if (GetParam()) {
      m_pSource = std::make_unique<LateTextureSource>(*m_device.getGpuDevice());
      m_gui.setTextureSource(m_pSource.get());
    }
    m_gui.m_layoutResolution = m_gui.getGuiResolution(kView, kView);
    ASSERT_TRUE(m_gui.createPlatform(kView, kView));
  }
  void TearDown() override {
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  // The GUI drawn over a black back buffer, read back top row first.
  Picture drawFrame() {
    const float arrBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_device.bindBackBuffer();
    m_device.clearBackBuffer(arrBlack);
    static_cast<GuiRenderManager&>(MyGUI::RenderManager::getInstance()).drawOneFrame(0.016f);
    gpu::Device& device = *m_device.getGpuDevice();
    gpu::Context& context = device.getImmediateContext();
    const std::shared_ptr<gpu::Texture2D>& pBack = m_device.getBackBuffer();
    gpu::Texture2DDesc desc = pBack->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    desc.uMiscFlags = 0;
    std::shared_ptr<gpu::Texture2D> pStaging;
    Picture picture;
    if (device.createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return picture;
    context.copyResource(pStaging.get(), pBack.get());
    gpu::MappedSubresource mapped;
    if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return picture;
    picture.uWidth = desc.uWidth;
    picture.uHeight = desc.uHeight;
    picture.vecRgba.resize(size_t(desc.uWidth) * desc.uHeight * 4);
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    // The device's row 0 is the bottom of the picture.
    for (uint32_t y = 0; y < desc.uHeight; ++y)
      for (uint32_t x = 0; x < desc.uWidth * 4; ++x)
        picture.vecRgba[size_t(y) * desc.uWidth * 4 + x] =
            pBytes[size_t(desc.uHeight - 1 - y) * mapped.uRowPitch + x];
    context.unmap(pStaging.get(), 0);
    return picture;
  }

  Picture sheet(const std::string& sFile) const {
    Picture picture;
    int32_t iWidth = 0, iHeight = 0;
    if (decodeGuiImage(m_sData + "/Data/Textures/Gui/" + sFile, picture.vecRgba, iWidth, iHeight)) {
      picture.uWidth = uint32_t(iWidth);
      picture.uHeight = uint32_t(iHeight);
    }
    return picture;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  std::string m_sData;
  TempDir m_fonts;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  ShippedAdditions m_additions;
  std::unique_ptr<LateTextureSource> m_pSource;
  GuiSystemManager m_gui{&m_additions, true};
};

TEST_P(ImageSetDraw, AFrameOfASheetIsDrawnWithItsOwnTexelsInEveryRow) {
  constexpr int kLeft = 40, kTop = 30;
  const struct {
    const char* szSet;
    const char* szGroup;
    const char* szFrame;
    const char* szFile;
    uint32_t uFrameX, uFrameY; // the frame's corner in the sheet
    int iSize;                 // drawn size: 48 is the frame's own
    int iPercent;              // of the pixels as in the sheet: stretched, texel edges blend
  } cases[] = {
      {"Upgrade", "SeatLevels", "3", "gui_upgrade_seat_levels.png", 96, 0, 48, 97},
      {"SteerAngles", "Left", "1", "gui_steer_angles_left.png", 0, 0, 48, 97},
      {"SteerAngles", "Left", "30", "gui_steer_angles_left.png", 432, 96, 48, 97},
      {"SteerAngles", "Right", "60", "gui_steer_angles_right.png", 432, 240, 48, 97},
      {"SequenceRotation", "+", "1", "gui_sequence_rotation_cw.png", 48, 0, 48, 97},
      {"SequenceRotation", "+", "50", "gui_sequence_rotation_cw.png", 96, 192, 48, 97},
      {"SequenceRotation", "-", "101", "gui_sequence_rotation_ccw.png", 240, 384, 48, 97},
      {"SequenceRotation", "+", "75", "gui_sequence_rotation_cw.png", 144, 288, 96, 88},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szSet) + " " + c.szGroup + " " + c.szFrame);
    const Picture source = sheet(c.szFile);
    ASSERT_GT(source.uWidth, 0u);
    auto* pBox = MyGUI::Gui::getInstance().createWidget<MyGUI::ImageBox>(
        "ImageBox", MyGUI::IntCoord(kLeft, kTop, c.iSize, c.iSize), MyGUI::Align::Default, "Main");
    pBox->setItemResource(c.szSet);
    pBox->setItemGroup(c.szGroup);
    pBox->setItemName(c.szFrame);
    Picture drawn = drawFrame();
    if (m_pSource) {
      // Frames until every picture asked for has come (the source counts its answers).
      ASSERT_GT(m_pSource->m_iRequested, 0);
      for (int i = 0; i < 100 && m_pSource->m_iDelivered < m_pSource->m_iRequested; ++i)
        drawn = drawFrame();
      EXPECT_EQ(m_pSource->m_iDelivered, m_pSource->m_iRequested) << "every picture came";
      drawn = drawFrame();
    }
    MyGUI::Gui::getInstance().destroyWidget(pBox);
    ASSERT_EQ(drawn.uWidth, uint32_t(kView));

    // Each drawn pixel against the texel it stands for (the sheet's colour over black by its
    // alpha); pixels beside a texel edge may blend with their neighbours, so a few may differ.
    size_t uCovered = 0, uMatched = 0, uInside = 0;
    const int iScale = c.iSize / 48;
    for (int y = 0; y < c.iSize; ++y)
      for (int x = 0; x < c.iSize; ++x) {
        const uint8_t* pTexel = source.at(c.uFrameX + uint32_t(x / iScale), c.uFrameY + uint32_t(y / iScale));
        const uint8_t* pPixel = drawn.at(uint32_t(kLeft + x), uint32_t(kTop + y));
        bool bSame = true;
        for (int k = 0; k < 3; ++k)
          bSame = bSame && std::abs(int(pTexel[k]) * int(pTexel[3]) / 255 - int(pPixel[k])) <= 24;
        uMatched += bSame ? 1 : 0;
        uCovered += pTexel[3] > 128 ? 1 : 0;
        ++uInside;
      }
    EXPECT_GT(uCovered, 0u) << "the frame has a picture";
    EXPECT_LT(uCovered, uInside) << "and clear texels beside it";
    EXPECT_GE(uMatched * 100, uInside * size_t(c.iPercent))
        << uMatched << " of " << uInside << " pixels as in the sheet";
    // Nothing drawn outside the box.
    const uint8_t* pOutside = drawn.at(uint32_t(kLeft + c.iSize + 4), uint32_t(kTop + c.iSize / 2));
    EXPECT_EQ(int(pOutside[0]) + int(pOutside[1]) + int(pOutside[2]), 0);
  }
  EXPECT_TRUE(m_log.errors().empty()) << m_log.all();
}

INSTANTIATE_TEST_SUITE_P(FromFiles, ImageSetDraw, ::testing::Values(false),
                         namedBy([](bool bLate) { return bLate ? "LateSource" : "Files"; }));
INSTANTIATE_TEST_SUITE_P(FromALateSource, ImageSetDraw, ::testing::Values(true),
                         namedBy([](bool bLate) { return bLate ? "LateSource" : "Files"; }));

} // namespace

} // namespace image_set_draw_test
