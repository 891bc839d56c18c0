// The texture sub-skin: a texture box (its skin is based on it) shows the engine texture set with
// setWidgetTexture in place of the skin's own, nothing while the texture is unset or still
// loading, and a widget of another skin is left alone. Read back from the drawn frame.
#include "MyGuiCommon/TextureSubSkin.h"
#include "DataFolderGuiFixture.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "renderer/dx11/d3d11_texture.h"

namespace texture_sub_skin_test {

namespace {

// Draws boxes in a frame and reads pixels back to see which of them show an engine texture. The
// resource manager is made after the base fixture is up, and TearDown undoes this in reverse:
// textures first, through the manager that made them, then the manager, then the base.
// solidTexture records each texture for that, and setWidgetTexture ties one to a widget before the
// frame is drawn.
class TextureSubSkinTest : public DataFolderGuiFixture {
protected:
  void SetUp() override {
    DataFolderGuiFixture::SetUp();
    m_pResources = std::make_unique<ResourceManager>(2);
  }
  void TearDown() override {
    for (TextureResource* pTexture : m_vecTextures)
      m_pResources->destroySystemTexture(pTexture);
    m_pResources.reset();
    DataFolderGuiFixture::TearDown();
  }

  // A 2 x 2 texture of one colour, on the device.
  TextureResource* solidTexture(uint8_t uRed, uint8_t uGreen, uint8_t uBlue) {
    TextureResource* pTexture = m_pResources->createSystemTexture(
        2, 2, SystemTexture_Default, resource::TextureResourceLayout_RGBA8, 0, 0, "");
    // Null tells the caller that there is no usable texture; the test asserts on it before use.
    if (pTexture == nullptr || pTexture->getTexture() == nullptr) return nullptr;
    m_vecTextures.push_back(pTexture);
    // Four texels of four bytes each make the 16 bytes, with alpha at full.
    const uint8_t arrPixels[16] = {uRed, uGreen, uBlue, 255, uRed, uGreen, uBlue, 255,
                                   uRed, uGreen, uBlue, 255, uRed, uGreen, uBlue, 255};
    // The row pitch of 8 is two texels of four bytes; the depth pitch of 0 is not used for a 2D
    // texture.
    m_device.getGpuDevice()->getImmediateContext().updateSubresource(
        pTexture->getTexture()->getTexture().get(), 0, nullptr, arrPixels, 8, 0);
    return pTexture;
  }
  MyGUI::Widget* box(const std::string& sSkin, int iLeft) {
    return MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(sSkin, MyGUI::IntCoord(iLeft, 100, 100, 100),
                                                                 MyGUI::Align::Default, "Main");
  }

  std::unique_ptr<ResourceManager> m_pResources;
  std::vector<TextureResource*> m_vecTextures;
};

TEST_F(TextureSubSkinTest, TheBoxShowsItsEngineTextureAndNothingWithoutALoadedOne) {
  TextureResource* pRed = solidTexture(255, 0, 0);
  TextureResource* pGreen = solidTexture(0, 255, 0);
  ASSERT_NE(pRed, nullptr);
  ASSERT_NE(pGreen, nullptr);
  ASSERT_EQ(pRed->getLoadState(), uint32_t(TextureLoadState_Loaded));
  MyGUI::Widget* pShown = box("TextureBox", 100);
  MyGUI::Widget* pOpaque = box("TextureBox", 250);
  box("TextureBox", 400); // never given a texture
  MyGUI::Widget* pLoading = box("TextureBox", 550);
  MyGUI::Widget* pPlain = box("WhiteSkin", 700);
  ASSERT_NE(dynamic_cast<TextureSubSkin*>(pShown->getSubWidgetMain()), nullptr);
  setWidgetTexture(pShown, pRed, 0, false, 0.0f, 0.0f, 1.0f, 1.0f);
  setWidgetTexture(pOpaque, pGreen, 0, true, 0.0f, 0.0f, 1.0f, 1.0f);
  pOpaque->setAlpha(0.5f);
  // The plain widget is given a texture too, to show that the call leaves another skin alone.
  setWidgetTexture(pPlain, pRed, 0, false, 0.0f, 0.0f, 1.0f, 1.0f);
  auto* pSubSkin = dynamic_cast<TextureSubSkin*>(pShown->getSubWidgetMain());
  EXPECT_EQ(pSubSkin->mTexture, pRed);
  EXPECT_EQ(pSubSkin->mSlice, 0);

  // A texture whose image is not on the device yet draws nothing.
  TextureResource* pPending = solidTexture(0, 0, 255);
  ASSERT_NE(pPending, nullptr);
  // The pixels are already uploaded, so only the load state can keep this box from being drawn.
  pPending->setLoadState(TextureLoadState_TaskQueued);
  setWidgetTexture(pLoading, pPending, 0, false, 0.0f, 0.0f, 1.0f, 1.0f);

  // The counter is static and keeps running, so the test compares the difference.
  const size_t uDrawnBefore = TextureSubSkin::getDrawnCount();
  frame({0.2f, 0.2f, 0.2f, 1.0f});
  const std::vector<uint8_t> vecPixels = readBack();
  ASSERT_FALSE(vecPixels.empty());
  // Each sample is the centre of a box: a left edge of 100 plus half of 100 is 150.
  EXPECT_EQ(pixel(vecPixels, 150, 150), (std::array<int, 3>{255, 0, 0})) << "the engine texture";
  EXPECT_EQ(pixel(vecPixels, 300, 150), (std::array<int, 3>{0, 255, 0}))
      << "the alternate blend copies the texture whatever its alpha";
  // The clear colour shows through: 0.2 x 255 = 51.
  EXPECT_EQ(pixel(vecPixels, 450, 150), (std::array<int, 3>{51, 51, 51})) << "no texture: nothing drawn";
  EXPECT_EQ(pixel(vecPixels, 600, 150), (std::array<int, 3>{51, 51, 51})) << "still loading: nothing drawn";
  EXPECT_EQ(pixel(vecPixels, 750, 150), (std::array<int, 3>{255, 255, 255}))
      << "a widget of another skin keeps its own look";
  // Red and green count; the unset, the loading and the plain box do not.
  EXPECT_EQ(TextureSubSkin::getDrawnCount() - uDrawnBefore, 2u);
  saveShot(vecPixels, "h148-texture-subskin");
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace texture_sub_skin_test
