// The HUD's hint lines draw a key glyph as its picture: a hint for the left mouse button shows the
// mouse picture with its left button lit (amber on the left half only) on a dark key cap, and a
// key without a picture shows as an orange cap, read back from the back buffer the GUI drew into.
#include "Boltvale/hud/HudGui2.h"
#include "Boltvale/options/KeyBindings.h"
#include "HeadlessGameGui.h"
#include "MyGuiCommon/CommonGuiAdditions.h"
#include "core/io/DirectoryManager.h"
#include "gui/FontLoader.h"
#include "gui/GuiSystemManager.h"
#include "gui/render/GuiRenderManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"

#include <MyGUI.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace hud_glyph_draw_test {

namespace {

struct Picture {
  uint32_t uWidth = 0, uHeight = 0;
  std::vector<uint8_t> vecRgba; // top row first
  const uint8_t* at(int iX, int iY) const { return &vecRgba[(size_t(iY) * uWidth + size_t(iX)) * 4]; }
};

class HudGlyphDraw : public HeadlessGameGui {
protected:
  void SetUp() override {
    startGui();
    if (HasFatalFailure()) return;
    m_bindings.setDefaults();
    g_rigworkKeyBindings = &m_bindings;
    m_hud.initialize();
    ASSERT_NE(m_hud.getMainPanel(), nullptr);
  }
  void TearDown() override {
    g_rigworkKeyBindings = nullptr;
    m_hud.shutdown();
    stopGui();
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
    for (uint32_t y = 0; y < desc.uHeight; ++y)
      for (uint32_t x = 0; x < desc.uWidth * 4; ++x)
        picture.vecRgba[size_t(y) * desc.uWidth * 4 + x] =
            pBytes[size_t(desc.uHeight - 1 - y) * mapped.uRowPitch + x];
    context.unmap(pStaging.get(), 0);
    return picture;
  }

  // Keeps the frame as a PPM in RIGWORK_SHOT_DIR when it is set.
  static void keep(const Picture& picture, const char* szName) {
    const char* szDir = std::getenv("RIGWORK_SHOT_DIR");
    if (szDir == nullptr) return;
    std::ofstream file(std::string(szDir) + "/" + szName + ".ppm", std::ios::binary);
    file << "P6\n" << picture.uWidth << " " << picture.uHeight << "\n255\n";
    for (size_t u = 0; u < picture.vecRgba.size(); u += 4)
      file.write(reinterpret_cast<const char*>(&picture.vecRgba[u]), 3);
  }

  // Pixels of a rectangle near a colour (each channel within 40).
  static int count(const Picture& picture, const MyGUI::IntRect& rect, int r, int g, int b) {
    int iFound = 0;
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, int(picture.uHeight)); ++y)
      for (int x = std::max(rect.left, 0); x < std::min(rect.right, int(picture.uWidth)); ++x) {
        const uint8_t* p = picture.at(x, y);
        if (std::abs(p[0] - r) <= 40 && std::abs(p[1] - g) <= 40 && std::abs(p[2] - b) <= 40) ++iFound;
      }
    return iFound;
  }

  // The widgets of the first hint line after one HUD update, in the order the line made them.
  std::vector<MyGUI::Widget*> showHint(int iAction) {
    m_hud.addInteractionText({"", m_bindings.makeBindingGlyphText(iAction, 0, true), "#{INTERACTION_USE}"});
    m_hud.update(0.016f);
    std::vector<MyGUI::Widget*> vecChildren;
    MyGUI::HyperTextLine* pLine = m_hud.getLine(0);
    for (size_t u = 0; pLine != nullptr && u < pLine->getChildCount(); ++u)
      vecChildren.push_back(pLine->getChildAt(u));
    return vecChildren;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  KeyBindings m_bindings;
  HudGui2 m_hud;
};

TEST_F(HudGlyphDraw, TheLeftMouseButtonShowsAsItsPictureOnADarkCap) {
  const std::vector<MyGUI::Widget*> children = showHint(KeyBindings::kActionCreate);
  ASSERT_EQ(children.size(), 3u) << "the cap, the picture over it and the word";
  auto* pPicture = children[1]->castType<MyGUI::ImageBox>(false);
  ASSERT_NE(pPicture, nullptr);
  EXPECT_EQ(pPicture->_getTextureName(), "icon_keybinds_leftmouse_button.png");
  auto* pWord = children[2]->castType<MyGUI::TextBox>(false);
  ASSERT_NE(pWord, nullptr);
  EXPECT_EQ(pWord->getCaption().asUTF8(), "Use");
  const Picture picture = drawFrame();
  keep(picture, "hud-glyph-mouse");
  ASSERT_EQ(picture.uWidth, uint32_t(kWidth));
  const MyGUI::IntRect cap = children[0]->getAbsoluteRect();
  ASSERT_GT(cap.width(), 10);
  // The picture sits inside its cap, a little in from each edge.
  const MyGUI::IntRect image = pPicture->getAbsoluteRect();
  EXPECT_GT(image.left, cap.left);
  EXPECT_LT(image.right, cap.right);
  EXPECT_GT(image.top, cap.top);
  EXPECT_LT(image.bottom, cap.bottom);
  const int iMiddle = (cap.left + cap.right) / 2;
  const MyGUI::IntRect left(cap.left, cap.top, iMiddle, cap.bottom),
      right(iMiddle, cap.top, cap.right, cap.bottom);
  const int iLeftAmber = count(picture, left, 255, 194, 51),
            iRightAmber = count(picture, right, 255, 194, 51);
  EXPECT_GT(iLeftAmber, cap.width() * cap.height() / 80) << "the lit left button";
  EXPECT_LT(iRightAmber * 4, iLeftAmber) << "the right button is not lit";
  EXPECT_GT(count(picture, cap, 28, 34, 46), cap.width() * cap.height() / 10) << "the dark cap under it";
  EXPECT_GT(count(picture, cap, 245, 246, 248), 10) << "the mouse's white outline";
  // The hint sits centred under the crosshair.
  const MyGUI::IntRect line = m_hud.getMainPanel()->findWidget("InteractionText0")->getAbsoluteRect();
  EXPECT_NEAR((line.left + line.right) / 2, kWidth / 2, 1);
}

TEST_F(HudGlyphDraw, AKeyWithoutAPictureShowsAsAnOrangeCap) {
  m_bindings.bindKey(KeyBindings::kActionUse, 0, 'E');
  const std::vector<MyGUI::Widget*> children = showHint(KeyBindings::kActionUse);
  ASSERT_EQ(children.size(), 2u) << "the cap with its letter, then the word";
  ASSERT_EQ(children[0]->getChildCount(), 1u);
  auto* pLetter = children[0]->getChildAt(0)->castType<MyGUI::TextBox>(false);
  ASSERT_NE(pLetter, nullptr);
  EXPECT_EQ(pLetter->getCaption().asUTF8(), "E");
  const Picture picture = drawFrame();
  keep(picture, "hud-glyph-key");
  const MyGUI::IntRect cap = children[0]->getAbsoluteRect();
  EXPECT_GT(count(picture, cap, 255, 197, 60), cap.width() * cap.height() / 3) << "an orange cap";
  EXPECT_GT(count(picture, cap, 0x66, 0x44, 0x0C), 3) << "the key's letter in brown";
  EXPECT_LT(count(picture, cap, 28, 34, 46), cap.width() * cap.height() / 20) << "no dark picture cap";
}

} // namespace

} // namespace hud_glyph_draw_test
