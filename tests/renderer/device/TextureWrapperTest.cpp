// The texture wrapper's subresource layout and views, and render targets over texture slices.
#include "DeviceFixture.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/dx11/d3d11_resource.h"
#include "renderer/dx11/d3d11_texture.h"

namespace texture_wrapper_test {

namespace {

// Runs rend::D3D11Texture and rend::D3D11Rendertarget against the fixture's device and checks
// their result codes, the native views they leave and the assertions or log lines raised on the
// way. A texture is built from a TextureDescription by create, whose second argument decides
// whether the views are made at once or left to a later createViews. Render targets start instead
// from a native texture made by colourTexture, plus a slice and a cube flag. The test with the
// lost device has to make two of its textures before it reports the loss, since creation is
// refused from then on.
class TextureWrapperTest : public DeviceTest {
protected:
  std::shared_ptr<gpu::Texture2D> colourTexture(uint32_t uSlices) {
    gpu::Texture2DDesc desc;
    desc.uWidth = desc.uHeight = 8;
    desc.uArraySize = uSlices;
    desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
    desc.uBindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
    std::shared_ptr<gpu::Texture2D> pTexture;
    // A refusal is only recorded as a test failure, so the caller still gets the pointer back,
    // whatever state the device left it in.
    EXPECT_EQ(gpuDevice().createTexture2D(desc, nullptr, pTexture), gpu::Result::Ok);
    return pTexture;
  }
};

TEST_F(TextureWrapperTest, BlockCompressedMipsTakeAtLeastOneBlock) {
  AssertCapture asserts;
  // BC1 stores a block of 4 by 4 texels in 8 bytes. The mips of 4x4, 2x2 and 1x1 each take one
  // whole block, so three mips need 3 * 8 = 24 bytes.
  std::vector<uint8_t> vecData(24, 0x55);
  rend::TextureDescription params;
  params.eLayout = resource::TextureResourceLayout_BC1;
  params.eUsage = resource::IMMUTABLE_TEXTURE;
  params.uWidth = params.uHeight = 4;
  params.uNumMips = 3;
  params.pData = vecData.data();
  rend::D3D11Texture texture;
  EXPECT_EQ(texture.create(params, true, 24), rend::DeviceResult::Ok);
  EXPECT_TRUE(asserts.empty());
  ASSERT_TRUE(texture.getTexture());
  EXPECT_EQ(texture.getTexture()->getDesc().eFormat, gpu::Format::BC1_UNorm);
  EXPECT_NE(texture.getSRV(), nullptr);
  EXPECT_EQ(resource::mipByteSize(resource::TextureResourceLayout_BC1, 2, 2), 8u);

  // A size that disagrees with the layout is reported but the texture is still made.
  rend::D3D11Texture mismatched;
  // The mips still add up to 24, so a stated size of 32 trips the assertion on the final offset.
  // The capture from the top of the test is still active and had to be empty before this call.
  mismatched.create(params, true, 32);
  EXPECT_TRUE(asserts.saw("uOffset == uDebugSize"));
  EXPECT_TRUE(mismatched.getTexture());
}

TEST_F(TextureWrapperTest, ViewsFollowTheUsageAndArrayFlag) {
  // Twelve faces of 4 by 4 texels at 4 bytes each. The single cube reads the first half and the
  // pair of cubes all of it.
  std::vector<uint8_t> vecData(4 * 4 * 4 * 12, 0);
  rend::TextureDescription cube;
  cube.eLayout = resource::TextureResourceLayout_RGBA8;
  cube.eUsage = resource::CUBEMAP_TEXTURE;
  cube.uWidth = cube.uHeight = 4;
  cube.uArraySize = 6;
  cube.pData = vecData.data();
  rend::D3D11Texture single;
  single.create(cube, true);
  ASSERT_NE(single.getSRV(), nullptr);
  EXPECT_EQ(single.getSRV()->getDesc().eDimension, gpu::ViewDimension::TextureCube);

  // With the array flag the view counts in cubes, not faces: 12 slices / 6 faces gives an array
  // size of 2.
  cube.uArraySize = 12;
  cube.bArray = 1;
  rend::D3D11Texture pair;
  pair.create(cube, true);
  ASSERT_NE(pair.getSRV(), nullptr);
  EXPECT_EQ(pair.getSRV()->getDesc().eDimension, gpu::ViewDimension::TextureCubeArray);
  EXPECT_EQ(pair.getSRV()->getDesc().uArraySize, 2u);

  rend::TextureDescription depth;
  depth.eType = resource::TextureType_Depth;
  depth.eLayout = resource::TextureResourceLayout_R24G8;
  depth.eUsage = resource::DEPTH_TEXTURE;
  depth.uWidth = depth.uHeight = 8;
  depth.uArraySize = 4;
  depth.bArray = 1;
  rend::D3D11Texture shadows;
  shadows.create(depth, true);
  // A depth array gets one depth-stencil view per slice, so four slices give four views. The size
  // is asserted because element 0 is dereferenced below.
  ASSERT_EQ(shadows.getDepthStencilViews().size(), 4u);
  for (const auto& pView : shadows.getDepthStencilViews())
    EXPECT_NE(pView, nullptr);
  EXPECT_EQ(shadows.getNativeObject(rend::NativeObject_DepthStencilViews),
            shadows.getDepthStencilViews()[0].get());

  rend::TextureDescription unknown = depth;
  unknown.eUsage = 32;
  rend::D3D11Texture none;
  // create answers 0 here, and also for a texture made without its views further down. What tells
  // the two apart is getTexture, which stays empty for an unknown usage.
  EXPECT_EQ(none.create(unknown, true), 0);
  EXPECT_TRUE(m_log.contains("Unknown usage not supported!"));
  EXPECT_FALSE(none.getTexture());
}

TEST_F(TextureWrapperTest, CreationsTheDeviceRefusesAreReportedAsFailures) {
  std::vector<uint8_t> vecData(8 * 8 * 4, 0x40);
  rend::TextureDescription colour;
  colour.eLayout = resource::TextureResourceLayout_RGBA8;
  colour.eUsage = resource::IMMUTABLE_TEXTURE;
  colour.uWidth = colour.uHeight = 8;
  colour.pData = vecData.data();
  rend::TextureDescription depth;
  depth.eType = resource::TextureType_Depth;
  depth.eLayout = resource::TextureResourceLayout_R24G8;
  depth.eUsage = resource::DEPTH_TEXTURE;
  depth.uWidth = depth.uHeight = 8;
  // Made off the main thread first (no views), their views asked for once the device is gone.
  rend::D3D11Texture later, laterDepth;
  {
    AssertCapture asserts; // views off the main thread's flag
    EXPECT_EQ(later.create(colour, false), 0);
    EXPECT_EQ(laterDepth.create(depth, false), 0);
  }
  // The native texture exists although create answered 0. Without it createViews would have
  // nothing to make views of, and the failures below would not be about the lost device.
  ASSERT_TRUE(later.getTexture());
  gpuDevice().reportDeviceLost(gpu::Result::DeviceRemoved);
  EXPECT_EQ(later.createViews(), rend::DeviceResult::CreateShaderResourceViewFailed);
  EXPECT_EQ(later.getSRV(), nullptr);
  EXPECT_EQ(laterDepth.createViews(), rend::DeviceResult::CreateDepthStencilViewFailed);
  EXPECT_TRUE(m_log.contains("DirectX Error \"CreateShaderResourceView\" failed."));
  EXPECT_TRUE(m_log.contains("DirectX Error \"CreateDepthStencilView\" failed."));
  rend::D3D11Texture refused;
  // On a lost device create already stops at the native texture, so the code names that step and
  // not a view, and no texture is left behind.
  EXPECT_EQ(refused.create(colour, true), rend::DeviceResult::CreateTexture2DFailed);
  EXPECT_FALSE(refused.getTexture());
}

TEST_F(TextureWrapperTest, RenderTargetsPickTheirSlice) {
  // uSlice is the slice asked for and the last two fields are the slices the views must start at.
  // One slice gives plain 2D views, more give array views, and a slice past the end falls back to
  // 0, as 9 of 2 does. For cubes the target still addresses a single face, while the shader view
  // covers whole cubes: from slice 6 of 384 a cube fits and the view starts there, but from 380 it
  // would run to slice 385, past the last one, 383, and the view starts at 0.
  struct Case {
    uint32_t uSlices, uSlice;
    bool bCube;
    gpu::ViewDimension eTarget, eView;
    uint32_t uTargetSlice, uViewSlice;
  };
  const Case arrCases[] = {
      {1, 5, false, gpu::ViewDimension::Texture2D, gpu::ViewDimension::Texture2D, 0, 0},
      {2, 9, false, gpu::ViewDimension::Texture2DArray, gpu::ViewDimension::Texture2DArray, 0, 0},
      {2, 1, false, gpu::ViewDimension::Texture2DArray, gpu::ViewDimension::Texture2DArray, 1, 1},
      {6, 3, true, gpu::ViewDimension::Texture2DArray, gpu::ViewDimension::TextureCube, 3, 0},
      {384, 380, true, gpu::ViewDimension::Texture2DArray, gpu::ViewDimension::TextureCubeArray, 380, 0},
      {384, 6, true, gpu::ViewDimension::Texture2DArray, gpu::ViewDimension::TextureCubeArray, 6, 6},
  };
  for (const Case& c : arrCases) {
    auto pTexture = colourTexture(c.uSlices);
    rend::D3D11Rendertarget target;
    EXPECT_EQ(target.create(pTexture, c.uSlice, c.bCube), rend::DeviceResult::Ok)
        << c.uSlices << "/" << c.uSlice;
    ASSERT_NE(target.getRenderTargetView(), nullptr);
    ASSERT_NE(target.getShaderResourceView(), nullptr);
    EXPECT_EQ(target.getRenderTargetView()->getDesc().eDimension, c.eTarget) << c.uSlice;
    EXPECT_EQ(target.getRenderTargetView()->getDesc().uFirstArraySlice, c.uTargetSlice) << c.uSlice;
    EXPECT_EQ(target.getShaderResourceView()->getDesc().eDimension, c.eView) << c.uSlice;
    EXPECT_EQ(target.getShaderResourceView()->getDesc().uFirstArraySlice, c.uViewSlice) << c.uSlice;
    // A render target hands out its target view as its resource, not its shader view.
    EXPECT_EQ(target.getResource(), target.getRenderTargetView());
  }
  rend::D3D11ResourceView view;
  rend::D3D11ShaderProgram program;
  EXPECT_EQ(view.getResource(), nullptr);
  EXPECT_EQ(program.getResource(), nullptr);
  // Begun only after the loop, so that the assertion seen below can come from nothing but the
  // setter of the plain view, which asserts even when it is given null.
  AssertCapture asserts;
  view.setRenderTargetView(nullptr);
  EXPECT_TRUE(asserts.saw("false"));
}

} // namespace

} // namespace texture_wrapper_test
