// A preview canvas's picture request: served at the canvas's next update into a render-target
// texture of the asked size, bound as the one colour target while the preview renderer draws (the
// targets bound before come back afterwards), then written to the file it names.
#include "Resources/TextureUtil.h"
#include "core/io/DirectoryManager.h"
#include "gui/CanvasHandler.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "gui/render/GuiRenderManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace canvas_target_test {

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

// Fills whatever target is bound with one colour and writes targets with the texture library.
class FillingRenderer : public PreviewRendererInterface {
public:
  explicit FillingRenderer(gpu::Device& device) : m_device(device) {}
  void renderPreview(const PreviewDescription& description, MyGUI::IRenderTarget* /*pTarget*/) override {
    gpu::RenderTargetView* pView = nullptr;
    gpu::DepthStencilView* pDepth = nullptr;
    m_device.getImmediateContext().getRenderTargets(1, &pView, &pDepth);
    vecBound.push_back(pView);
    vecSizes.push_back({description.iViewportWidth, description.iViewportHeight});
    const float arrColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    if (pView != nullptr) m_device.getImmediateContext().clearRenderTargetView(pView, arrColour);
  }
  bool saveTextureToImageFile(const std::string& sTextureName, const std::string& sPath) override {
    return TextureUtil::saveTextureToImageFile(
        GuiRenderManager::getRenderedTexture(MyGUI::RenderManager::getInstance().getTexture(sTextureName)),
        sPath, ~0u, ~0u, false);
  }
  std::vector<gpu::RenderTargetView*> vecBound;
  std::vector<std::pair<int32_t, int32_t>> vecSizes;

private:
  gpu::Device& m_device;
};

class CanvasTarget : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    FontLoader::setFontsFolder(m_fonts.str());
    ASSERT_EQ(m_device.createHeadless(640, 360), rend::DeviceResult::Ok);
    m_gui.setGraphicsDevice(m_device.getGpuDevice());
    m_gui.m_layoutResolution = m_gui.getGuiResolution(640, 360);
    ASSERT_TRUE(m_gui.createPlatform(640, 360));
    m_pRenderer = std::make_unique<FillingRenderer>(*m_device.getGpuDevice());
    setPreviewRenderer(m_pRenderer.get());
  }
  void TearDown() override {
    setPreviewRenderer(nullptr);
    m_gui.shutdown();
    FontLoader::setFontsFolder({});
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_fonts;
  TempDir m_out;
  DirectoryManager m_directories;
  rend::D3D11Device m_device;
  ShippedAdditions m_additions;
  GuiSystemManager m_gui{&m_additions, true};
  std::unique_ptr<FillingRenderer> m_pRenderer;
};

TEST_F(CanvasTarget, ARequestIsDrawnIntoATargetOfItsSizeAndWrittenToItsFile) {
  gpu::Context& context = m_device.getGpuDevice()->getImmediateContext();
  gpu::RenderTargetView* pBefore = nullptr;
  gpu::DepthStencilView* pBeforeDepth = nullptr;
  context.getRenderTargets(1, &pBefore, &pBeforeDepth);
  auto* pCanvas = MyGUI::Gui::getInstance().createWidget<MyGUI::Canvas>(
      "Canvas", MyGUI::IntCoord(10, 10, 100, 80), MyGUI::Align::Default, "Main");
  CanvasHandler handler;
  const std::string sPath = (m_out / "picture.png").string();
  EXPECT_EQ(handler.addRequest(48, 24, sPath, false), 1);
  EXPECT_EQ(handler.addRequest(48, 24, (m_out / "second.png").string(), false), 2);
  handler.attach(pCanvas);
  // The canvas updates at the toolkit's next frame: the live view, then both requests, each into
  // its own target.
  auto& render = static_cast<GuiRenderManager&>(MyGUI::RenderManager::getInstance());
  render.drawOneFrame(0.016f);
  ASSERT_EQ(m_pRenderer->vecBound.size(), 3u) << m_log.all();
  EXPECT_EQ(m_pRenderer->vecSizes[1], (std::pair<int32_t, int32_t>{48, 24}));
  for (gpu::RenderTargetView* pView : m_pRenderer->vecBound) {
    EXPECT_NE(pView, nullptr);
    EXPECT_NE(pView, pBefore);
  }
  EXPECT_EQ(handler.takeFinished(), 1);
  EXPECT_EQ(handler.takeFinished(), 2);
  EXPECT_EQ(handler.takeFinished(), 0);
  gpu::RenderTargetView* pAfter = nullptr;
  gpu::DepthStencilView* pAfterDepth = nullptr;
  context.getRenderTargets(1, &pAfter, &pAfterDepth);
  EXPECT_EQ(pAfter, pBefore) << "the targets bound before are bound again";
  render.drawOneFrame(0.016f);
  EXPECT_EQ(m_pRenderer->vecBound.size(), 3u) << "nothing is drawn again without a change";
  std::vector<uint8_t> vecRgba;
  int32_t iWidth = 0, iHeight = 0;
  ASSERT_TRUE(decodeGuiImage(sPath, vecRgba, iWidth, iHeight));
  EXPECT_EQ(iWidth, 48);
  EXPECT_EQ(iHeight, 24);
  size_t uRed = 0;
  for (size_t i = 0; i + 3 < vecRgba.size(); i += 4)
    uRed += vecRgba[i] == 255 && vecRgba[i + 1] == 0 && vecRgba[i + 2] == 0 ? 1 : 0;
  EXPECT_EQ(uRed, size_t(48 * 24));
  // The request's texture is gone once served; the canvas keeps its own.
  EXPECT_EQ(MyGUI::RenderManager::getInstance().getTexture(sPath), nullptr);
  ASSERT_NE(pCanvas->getTexture(), nullptr);
  EXPECT_NE(GuiRenderManager::getRenderedTexture(pCanvas->getTexture()), nullptr);
  handler.release();
}

// A manual texture keeps texels of its own format's size (the toolkit writes that many bytes into
// the locked buffer); one the device cannot take is refused with a line naming it.
TEST_F(CanvasTarget, AManualTextureKeepsItsFormatsTexelSizeAndOneTheGuiCannotDrawIsRefused) {
  struct Case {
    MyGUI::PixelFormat::Enum eFormat;
    size_t uBytes;
    bool bDrawn;
  };
  const Case arrCases[] = {{MyGUI::PixelFormat::L8, 1, true},
                           {MyGUI::PixelFormat::L8A8, 2, false},
                           {MyGUI::PixelFormat::R8G8B8, 3, false},
                           {MyGUI::PixelFormat::R8G8B8A8, 4, true}};
  auto& render = MyGUI::RenderManager::getInstance();
  for (const Case& c : arrCases) {
    const std::string sName = "manual" + std::to_string(int(c.eFormat));
    MyGUI::ITexture* pTexture = render.createTexture(sName);
    ASSERT_NE(pTexture, nullptr);
    pTexture->createManual(8, 4, MyGUI::TextureUsage::Dynamic | MyGUI::TextureUsage::Write, c.eFormat);
    EXPECT_EQ(pTexture->getNumElemBytes(), c.uBytes) << sName;
    auto* pTexels = static_cast<uint8_t*>(pTexture->lock(MyGUI::TextureUsage::Write));
    ASSERT_NE(pTexels, nullptr) << sName;
    std::fill(pTexels, pTexels + 8 * 4 * c.uBytes, uint8_t(200)); // the whole buffer is there to write
    pTexture->unlock();
    EXPECT_EQ(m_log.contains("GUI texture '" + sName + "' asks for a pixel format the GUI cannot draw"),
              !c.bDrawn)
        << m_log.all();
    EXPECT_EQ(
        static_cast<GuiRenderManager&>(render).isFormatSupported(c.eFormat, MyGUI::TextureUsage::Dynamic),
        c.bDrawn);
    render.destroyTexture(pTexture);
  }
}

} // namespace

} // namespace canvas_target_test
