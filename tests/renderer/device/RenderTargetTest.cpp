// Render targets: recreation at a new size over the same texture record, the layout rules, and
// the faces and cube views of cube map sets.
#include "DeviceFixture.h"
#include "Resources/RenderTargetResource.h"
#include "Resources/TextureResource.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/dx11/d3d11_resource.h"

namespace render_target_test {

namespace {

// Follows one render target through create, release and create again, then the cube map variant.
// create fills a texture record and puts a view over it; release drops the view and the GPU memory
// but leaves the record, so the next create works on the same pointer. A cube map set cuts one
// texture array into face targets and cube views. AssertCapture collects assertions, so a test can
// provoke a fault and still look at the result.
class RenderTargetTest : public DeviceTest {};

TEST_F(RenderTargetTest, ReleaseAndCreateResizesTheSameTextureAndDrawsIntoIt) {
  AssertCapture asserts;
  RenderTargetResource target;
  target.create(1920, 1080, resource::TextureResourceLayout_RGBA8, "Light");
  TextureResource* pTexture = target.getTextureResource();
  ASSERT_NE(pTexture, nullptr);
  ASSERT_NE(target.getRenderTarget(), nullptr);
  EXPECT_EQ(target.getRenderTarget()->getName(), "Light Render Target");
  EXPECT_EQ(pTexture->getWidth(), 1920u);

  // The record outlives release, which is why pTexture can still be read here: it reports
  // NotLoaded and a GPU size of 0.
  target.release();
  EXPECT_EQ(target.getRenderTarget(), nullptr);
  EXPECT_EQ(pTexture->getLoadState(), uint32_t(TextureLoadState_NotLoaded));
  EXPECT_EQ(pTexture->getGPUSize(), 0u);

  target.create(16, 8, resource::TextureResourceLayout_RGBA8, "Light");
  EXPECT_EQ(target.getTextureResource(), pTexture);
  EXPECT_EQ(pTexture->getLoadState(), uint32_t(TextureLoadState_Loaded));
  EXPECT_EQ(pTexture->getWidth(), 16u);
  EXPECT_EQ(pTexture->getHeight(), 8u);
  ASSERT_NE(target.getRenderTarget()->getRenderTargetView(), nullptr);
  EXPECT_TRUE(asserts.empty());

  // The new view draws into the resized texture.
  gpu::RenderTargetView* pView = target.getRenderTarget()->getRenderTargetView();
  const float arrRed[4] = {1, 0, 0, 1};
  context().clearRenderTargetView(pView, arrRed);
  const std::vector<Rgba> vecPixels = readPixels(pTexture->getTexture()->getTexture());
  // 16 x 8 gives 128 pixels, so a texture left at its old size would fail here; index 127 is the
  // last corner.
  ASSERT_EQ(vecPixels.size(), 128u);
  EXPECT_EQ(vecPixels[127], (Rgba{255, 0, 0, 255}));
}

TEST_F(RenderTargetTest, LayoutFaultsAreReportedAndTheTextureKeepsItsLayout) {
  AssertCapture asserts;
  RenderTargetResource compressed;
  compressed.create(64, 64, resource::TextureResourceLayout_BC3, "Compressed");
  EXPECT_TRUE(asserts.saw("isCompressed( eLayout ) == false"));
  ASSERT_NE(compressed.getTextureResource(), nullptr);
  // The assertion only reports: the texture is still made with the compressed layout.
  EXPECT_EQ(compressed.getTextureResource()->m_eLayout, uint32_t(resource::TextureResourceLayout_BC3));

  // The first report also has the word false in it, so it is cleared before the next check looks
  // for that.
  asserts.clear();
  RenderTargetResource target;
  target.create(32, 32, resource::TextureResourceLayout_RGBA8, "Colour");
  target.release();
  target.create(64, 64, resource::TextureResourceLayout_R11G11B10, "Colour");
  EXPECT_TRUE(asserts.saw("false"));
  EXPECT_TRUE(m_log.contains("Render target 'Colour' has layout 7 but was resized with 6"));
  // The record's first layout wins while the new size is still taken: RGBA8, but 64 wide.
  EXPECT_EQ(target.getTextureResource()->m_eLayout, uint32_t(resource::TextureResourceLayout_RGBA8));
  EXPECT_EQ(target.getTextureResource()->getWidth(), 64u);

  // Creating over a live target replaces it after the report.
  asserts.clear();
  target.create(64, 64, resource::TextureResourceLayout_RGBA8, "Colour");
  EXPECT_TRUE(asserts.saw("m_pRenderTarget == nullptr"));
  EXPECT_NE(target.getRenderTarget(), nullptr);
}

TEST_F(RenderTargetTest, CubeMapSetsHaveSixFacesAndOneCubeViewPerCube) {
  AssertCapture asserts;
  struct Case {
    uint32_t uCubes;
    gpu::ViewDimension eDimension;
  };
  // One cube means 6 slices and a plain cube view; 64 cubes mean 384 slices and cube array views.
  for (const Case& c :
       {Case{1, gpu::ViewDimension::TextureCube}, Case{64, gpu::ViewDimension::TextureCubeArray}}) {
    CubeMapRenderTargetResource cubes;
    cubes.create(c.uCubes, "Reflection");
    ASSERT_NE(cubes.getTextureResource(), nullptr);
    EXPECT_EQ(cubes.getTextureResource()->getArraySize(), c.uCubes * 6);
    EXPECT_EQ(cubes.getTextureResource()->getWidth(), 128u);
    // 128 halves down to 1 in eight levels: 128, 64, 32, 16, 8, 4, 2, 1.
    EXPECT_EQ(cubes.getTextureResource()->getMipCount(), 8u);
    EXPECT_EQ(cubes.getTextureResource()->m_eLayout, uint32_t(resource::TextureResourceLayout_R11G11B10));
    for (uint32_t i = 0; i < c.uCubes * 6; ++i)
      ASSERT_NE(cubes.getRenderTarget(i)->getRenderTargetView(), nullptr) << i;
    for (uint32_t v = 0; v < c.uCubes; ++v) {
      gpu::ShaderResourceView* pView = cubes.getView(v)->getShaderResourceView();
      ASSERT_NE(pView, nullptr) << v;
      EXPECT_EQ(pView->getDesc().eDimension, c.eDimension);
      if (c.uCubes > 1) {
        // Cubes take six slices in a row, so view 2 starts at slice 12 and view 63 at slice 378.
        EXPECT_EQ(pView->getDesc().uFirstArraySlice, v * 6);
      }
    }
    // This has to come before the next calls, which go out of range on purpose and assert.
    EXPECT_TRUE(asserts.empty());
    EXPECT_EQ(cubes.getRenderTarget(c.uCubes * 6), nullptr);
    EXPECT_TRUE(asserts.saw("uIndex < ( m_uCubeMapCount * 6 )"));
    EXPECT_EQ(cubes.getView(c.uCubes), nullptr);
    EXPECT_TRUE(asserts.saw("uCubeMapIndex < m_uCubeMapCount"));
    // Cleared before destroy, not after: asserts outlives the loop pass, so a report from the
    // first case's destroy would fail the second case's empty check.
    asserts.clear();
    cubes.destroy();
    EXPECT_EQ(cubes.getTextureResource(), nullptr);
  }
}

} // namespace

} // namespace render_target_test
