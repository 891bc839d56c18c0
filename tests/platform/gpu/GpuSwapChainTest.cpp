// The swap chain: the back buffer as a render target, present, device loss and resizing.
#include "GpuTestFixture.h"

#include <thread>

namespace gpu_swap_chain_test {

namespace {

using GpuSwapChainTest = GpuTest;

// The tests drive the device's back buffer and present, and follow what happens when the device is
// resized, lost or asked for fullscreen while headless. Handles to the back buffer must be dropped
// before a resize. Present has two further roles here: it reports a lost device, and it destroys
// objects whose last reference went away on another thread.
TEST_F(GpuSwapChainTest, BackBufferClearsAndPresents) {
  gpu::Texture2DPtr pBackBuffer = device().getBackBuffer();
  ASSERT_TRUE(pBackBuffer);
  EXPECT_EQ(pBackBuffer->getDesc().uWidth, kSize);
  EXPECT_EQ(pBackBuffer->getDesc().eFormat, gpu::Format::R8G8B8A8_UNorm);
  gpu::RenderTargetViewPtr pView;
  ASSERT_EQ(device().createRenderTargetView(pBackBuffer, nullptr, pView), gpu::Result::Ok);
  const float arrColor[4] = {0, 0, 1, 1};
  context().clearRenderTargetView(pView.get(), arrColor);
  EXPECT_EQ(pixel(readPixels(pBackBuffer), 3, 3), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(device().present(0), gpu::Result::Ok);
  EXPECT_EQ(device().present(1), gpu::Result::Ok);
  EXPECT_EQ(device().getDeviceRemovedReason(), gpu::Result::Ok);
}

TEST_F(GpuSwapChainTest, ResizeNeedsTheBackBufferReleased) {
  gpu::Texture2DPtr pBackBuffer = device().getBackBuffer();
  // The handle above is held just to block this resize. The refusal must leave the old size in
  // place.
  EXPECT_EQ(device().resizeBuffers(32, 8), gpu::Result::InvalidCall);
  EXPECT_EQ(device().getBackBuffer()->getDesc().uWidth, kSize);
  // With the handle gone, the zero width is the only reason left for the next call to fail. The
  // temporary handles in the size checks die with their statements, so they block nothing.
  pBackBuffer.reset();
  EXPECT_EQ(device().resizeBuffers(0, 8), gpu::Result::InvalidArg);
  EXPECT_EQ(device().resizeBuffers(32, 8), gpu::Result::Ok);
  EXPECT_EQ(device().getBackBuffer()->getDesc().uWidth, 32u);
  EXPECT_EQ(device().getBackBuffer()->getDesc().uHeight, 8u);
  EXPECT_EQ(device().present(0), gpu::Result::Ok);
}

TEST_F(GpuSwapChainTest, LostDeviceFailsEveryPresent) {
  device().reportDeviceLost(gpu::Result::DeviceHung);
  // Present gives the general code, while the specific reason is kept for getDeviceRemovedReason.
  // Asking for it does not clear the loss, as the second present shows.
  EXPECT_EQ(device().present(0), gpu::Result::DeviceRemoved);
  EXPECT_EQ(device().getDeviceRemovedReason(), gpu::Result::DeviceHung);
  EXPECT_EQ(device().present(0), gpu::Result::DeviceRemoved);
  // Nothing more is made on a lost device.
  gpu::BufferDesc buffer;
  // Both descriptions are ordinary ones, so the refusals come from the loss and not from the
  // arguments.
  buffer.uByteWidth = 16;
  buffer.uBindFlags = gpu::BindFlag::VertexBuffer;
  gpu::BufferPtr pBuffer;
  EXPECT_EQ(device().createBuffer(buffer, nullptr, pBuffer), gpu::Result::DeviceRemoved);
  EXPECT_EQ(pBuffer, nullptr);
  gpu::Texture2DDesc texture;
  texture.uWidth = texture.uHeight = 4;
  texture.eFormat = gpu::Format::R8G8B8A8_UNorm;
  texture.uBindFlags = gpu::BindFlag::ShaderResource;
  gpu::Texture2DPtr pTexture;
  EXPECT_EQ(device().createTexture2D(texture, nullptr, pTexture), gpu::Result::DeviceRemoved);
}

TEST_F(GpuSwapChainTest, AdapterAndHeadlessState) {
  const gpu::AdapterInfo& adapter = device().getAdapterInfo();
  EXPECT_FALSE(adapter.sDescription.empty());
  EXPECT_NE(adapter.sVersion.find("4."), std::string::npos);
  EXPECT_TRUE(device().isHeadless());
  // Starting from true shows that the call really writes its answer.
  bool bFullscreen = true;
  EXPECT_EQ(device().getFullscreenState(bFullscreen), gpu::Result::Ok);
  EXPECT_FALSE(bFullscreen);
  EXPECT_EQ(device().setFullscreenState(true), gpu::Result::Unsupported);
}

TEST_F(GpuSwapChainTest, ObjectsReleasedOnOtherThreadsDieAtThePresent) {
  const float arrColor[4] = {1, 0, 0, 1};
  auto pBuffer = buffer(gpu::BindFlag::ConstantBuffer, arrColor, sizeof(arrColor));
  auto pTexture = makeTarget(4, 4);
  gpu::Buffer* p = pBuffer.get();
  context().setPixelConstantBuffers(0, 1, &p); // bound while it goes
  // The worker drops the last references. GL objects can only be deleted with a context current on
  // the calling thread, so the two are queued for the device's thread.
  std::thread worker([&] {
    pBuffer.reset();
    pTexture.reset();
  });
  // Joining first ensures both releases have been queued before they are counted.
  worker.join();
  EXPECT_EQ(device().getDeferredObjectCount(), 2u);
  EXPECT_EQ(device().present(0), gpu::Result::Ok);
  EXPECT_EQ(device().getDeferredObjectCount(), 0u);
  // The bind was forgotten with the buffer: drawing is still sound.
  auto pVs = fullscreenShader();
  auto pPs = pixelShader(kColorPixelShader);
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  // This pixel shader reads the constant buffer slot whose buffer was just destroyed, so a stale
  // binding would be used here.
  context().draw(3, 0);
  EXPECT_EQ(device().present(0), gpu::Result::Ok);
}

} // namespace

} // namespace gpu_swap_chain_test
