// The device front the program starts with: creation and its result codes, the back buffer,
// viewport and scissor, present with device loss, resizing and releases from other threads.
#include "core/HardwareInfo.h"
#include "core/RigworkException.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_buffer.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <thread>

namespace device_front_test {

namespace {

// Brings up a headless renderer of 64 by 32 before each fixture test and drives the device it
// made, checking pixels, result codes and log lines. The renderer owns the device:
// D3D11Device::getInstance gives the same pointer until the renderer is deleted and null
// afterwards, so m_pDevice must not be used past that. Present is where pending matters surface: a
// lost device throws from it, and objects let go of on other threads die in it. The table of
// startup codes needs no device, as it goes through a static function of the renderer.
class DeviceFrontTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_pRenderer.reset(rend::createRenderer());
    ASSERT_TRUE(m_pRenderer);
    ASSERT_EQ(m_pRenderer->initHeadless(64, 32), rend::RendererResult::Ok);
    m_pDevice = rend::D3D11Device::getInstance();
    ASSERT_EQ(m_pDevice, m_pRenderer->getDevice());
  }

  // The back buffer's first pixel, read through a staging copy.
  std::array<uint8_t, 4> backBufferPixel() {
    gpu::Device& device = *m_pDevice->getGpuDevice();
    gpu::Texture2DDesc desc = m_pDevice->getBackBuffer()->getDesc();
    // Size and format stay those of the back buffer, which copyResource needs to match. Bind flags
    // have to be cleared because a staging texture cannot be bound to the pipeline.
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    gpu::Texture2DPtr pStaging;
    EXPECT_EQ(device.createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
    m_pDevice->getContext()->copyResource(pStaging.get(), m_pDevice->getBackBuffer().get());
    gpu::MappedSubresource mapped;
    EXPECT_EQ(m_pDevice->getContext()->map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    std::array<uint8_t, 4> arrPixel{};
    // Only the first four bytes of the first row are read, so the row pitch plays no part. They
    // are copied out before unmap, after which the mapped pointer no longer holds.
    std::memcpy(arrPixel.data(), mapped.pData, 4);
    m_pDevice->getContext()->unmap(pStaging.get(), 0);
    return arrPixel;
  }

  // Declared before the renderer so that it already listens when SetUp creates the device, and
  // still listens while the renderer is torn down.
  LogCapture m_log;
  std::unique_ptr<rend::Renderer> m_pRenderer;
  rend::D3D11Device* m_pDevice = nullptr;
};

TEST_F(DeviceFrontTest, CreationLogsTheAdapterAndLeavesAWhiteBackBuffer) {
  EXPECT_TRUE(m_log.contains("Dx11 device created"));
  EXPECT_TRUE(m_log.contains("GPU: "));
  EXPECT_TRUE(m_log.contains("Dedicated Video Memory: "));
  EXPECT_TRUE(m_log.contains("Supported feature level: 11.0"));
  EXPECT_EQ(m_pDevice->getBackBufferWidth(), 64u);
  EXPECT_EQ(m_pDevice->getBackBufferHeight(), 32u);
  EXPECT_EQ(backBufferPixel(), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_TRUE(HardwareInfo::hasGraphicsDevice());
  EXPECT_EQ(HardwareInfo::getDedicatedVideoMemory(), m_pDevice->getDedicatedVideoMemory());
  // HardwareInfo follows the device's life as well: once the renderer is gone it reports no
  // graphics device, which is why the memory sizes are compared before this line.
  m_pRenderer.reset();
  EXPECT_EQ(rend::D3D11Device::getInstance(), nullptr);
  EXPECT_FALSE(HardwareInfo::hasGraphicsDevice());
}

TEST(RendererResultTest, DeviceResultsMapToStartupCodes) {
  // iDevice is the device's code, where 1 is success, and iRenderer the startup code it becomes,
  // where 0 is success. A null pMessage means that the mapping must log nothing at all.
  struct Case {
    int32_t iDevice;
    int32_t iRenderer;
    const char* pMessage;
  };
  const Case arrCases[] = {
      {1, 0, "Dx11 device created"},
      {-1, 6, "Adapter search failed"},
      {-5, 7, "DirectX SDK missing"},
      {-3, 8, "Device creation failed"},
      {-4, 9, "Device creation failed (Out of memory)"},
      {-6, 10, "Device creation failed (Feature level unsupported)"},
      {-7, 11, nullptr},
      {-10, 14, nullptr},
      {-12, 15, "Aquiring Backbuffer failed"},
      {-13, 16, "Creating backbuffer rendertarget failed"},
      {-2, 17, "FAULTY ERROR ON CREATING DEVICE! SHUTDOWN"},
      {-99, 17, "FAULTY ERROR ON CREATING DEVICE! SHUTDOWN"},
  };
  for (const Case& c : arrCases) {
    // A fresh capture for each row keeps the counts below from adding up over the table.
    LogCapture log;
    // A code without a mapping of its own, such as -99, ends in the same fallback as -2: 17 and
    // the shutdown message.
    EXPECT_EQ(rend::Renderer::resultForDevice(c.iDevice), c.iRenderer) << c.iDevice;
    if (c.pMessage) {
      EXPECT_TRUE(log.contains(c.pMessage)) << c.iDevice;
      // The success row logs its message too, but not as an error.
      EXPECT_EQ(log.errorCount(), c.iDevice == 1 ? 0u : 1u) << c.iDevice;
    } else {
      EXPECT_EQ(log.size(), 0u) << c.iDevice;
    }
  }
}

TEST_F(DeviceFrontTest, ScissorFollowsTheViewportTruncated) {
  // The edges are added as floats and truncated afterwards: right is 10.5 + 100.7 = 111.2, so 111,
  // where truncating first would give 10 + 100 = 110. Bottom is 20.5 + 50.2 = 70.7, so 70.
  m_pRenderer->setViewport(10.5f, 20.5f, 100.7f, 50.2f);
  const rend::ScissorRect& rect = m_pDevice->getScissorRect();
  EXPECT_EQ(rect.iLeft, 10);
  EXPECT_EQ(rect.iTop, 20);
  EXPECT_EQ(rect.iRight, 111);
  EXPECT_EQ(rect.iBottom, 70);
  float arrViewport[6];
  m_pDevice->getViewport(arrViewport);
  // The viewport itself keeps its fractions; only the scissor rectangle is cut to whole pixels.
  EXPECT_FLOAT_EQ(arrViewport[2], 100.7f);
  EXPECT_FLOAT_EQ(arrViewport[5], 1.0f);
}

TEST_F(DeviceFrontTest, ClearPresentAndResize) {
  const float arrRed[4] = {1, 0, 0, 1};
  m_pDevice->clearBackBuffer(arrRed);
  EXPECT_EQ(backBufferPixel(), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  m_pDevice->bindBackBuffer();
  EXPECT_EQ(m_pDevice->present(), rend::DeviceResult::Ok);
  // Present on the device does not count frames for the renderer. The counter reaches 2 through
  // these two calls, and the previous time is that of the call before the last, 100.
  m_pRenderer->onPresented(100);
  m_pRenderer->onPresented(101);
  EXPECT_EQ(m_pRenderer->getFrameCounter(), 2u);
  EXPECT_EQ(m_pRenderer->getPreviousPresentTime(), 100);

  EXPECT_EQ(m_pDevice->resizeBuffers(128, 72), rend::DeviceResult::Ok);
  EXPECT_EQ(m_pDevice->getBackBufferWidth(), 128u);
  EXPECT_EQ(m_pDevice->getBackBufferHeight(), 72u);
  // The old buffer was cleared to red above, so white shows that the resize left a newly cleared
  // buffer and not the old contents.
  EXPECT_EQ(backBufferPixel(), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  // A refused size keeps the old back buffer usable.
  EXPECT_EQ(m_pDevice->resizeBuffers(0, 72), rend::DeviceResult::ResizeBuffersFailed);
  // One zero side refuses the whole request, so the width stays at the 128 of the last successful
  // resize.
  EXPECT_EQ(m_pDevice->getBackBufferWidth(), 128u);
  ASSERT_NE(m_pDevice->getBackBufferView(), nullptr);
  EXPECT_EQ(m_pDevice->present(), rend::DeviceResult::Ok);
}

TEST_F(DeviceFrontTest, LostDeviceThrowsTheReasonFromPresent) {
  struct Case {
    gpu::Result eReason;
    const char* pName;
  };
  const Case arrCases[] = {
      {gpu::Result::DeviceRemoved, "DXGI_ERROR_DEVICE_REMOVED"},
      {gpu::Result::DeviceHung, "DXGI_ERROR_DEVICE_HUNG"},
      {gpu::Result::DeviceReset, "DXGI_ERROR_DEVICE_RESET"},
      {gpu::Result::DriverInternalError, "DXGI_ERROR_DRIVER_INTERNAL_ERROR"},
  };
  for (const Case& c : arrCases) {
    // The same device is reported lost again with another reason on each row, and present must
    // name the latest one.
    m_pDevice->getGpuDevice()->reportDeviceLost(c.eReason);
    // Cleared after the report and before the present, so that the lines checked below are this
    // row's own.
    m_log.clear();
    try {
      m_pDevice->present();
      // Reached only when present returns instead of throwing.
      ADD_FAILURE() << "no exception for " << c.pName;
    } catch (const RigworkException& exception) {
      EXPECT_STREQ(exception.what(), c.pName);
    }
    EXPECT_TRUE(m_log.contains("DirectX Error \"Present\" failed. Error code: 0x"));
    EXPECT_TRUE(m_log.contains("Reason - Error code: "));
  }
}

TEST_F(DeviceFrontTest, ReleasesFromWorkersWaitForPresent) {
  gpu::BufferDesc desc;
  desc.uByteWidth = 64;
  desc.uBindFlags = gpu::BindFlag::ConstantBuffer;
  gpu::BufferPtr pBuffer;
  ASSERT_EQ(m_pDevice->getGpuDevice()->createBuffer(desc, nullptr, pBuffer), gpu::Result::Ok);
  // A weak pointer watches the buffer without keeping it alive, so expired tells exactly when the
  // last owner let go.
  std::weak_ptr<gpu::Buffer> pWatch = pBuffer;
  std::thread worker([&] { m_pDevice->releaseObject(std::move(pBuffer)); });
  // Joined before the count is read, so the worker's release is certain to be in the list by then.
  worker.join();
  EXPECT_EQ(m_pDevice->getDeferredReleaseCount(), 1u);
  EXPECT_FALSE(pWatch.expired());
  EXPECT_EQ(m_pDevice->present(), rend::DeviceResult::Ok);
  EXPECT_TRUE(pWatch.expired());

  // On the main thread the release is immediate.
  ASSERT_EQ(m_pDevice->getGpuDevice()->createBuffer(desc, nullptr, pBuffer), gpu::Result::Ok);
  pWatch = pBuffer;
  // No present follows: on this thread the last reference is dropped inside the call.
  m_pDevice->releaseObject(std::move(pBuffer));
  EXPECT_TRUE(pWatch.expired());
}

// A constant buffer rewritten with other bytes holds a native buffer per version; let go of on
// a worker, every one of them waits for the present in the device's release list, none dies there.
TEST_F(DeviceFrontTest, AConstantBufferWithVersionsReleasedOnAWorkerWaitsForPresent) {
  // Writes of two colours in turn, and the native buffers they leave: the one create made and one
  // per colour written.
  const struct {
    // How often the buffer is written, and how many native buffers must then be waiting for
    // release.
    uint32_t uWrites;
    size_t uNative;
  } arrCases[] = {{1, 2}, {2, 3}, {3, 3}};
  for (const auto& c : arrCases) {
    // Held by pointer so that the worker can run the destructor itself through reset.
    auto pBuffer = std::make_unique<rend::D3D11Buffer>();
    ASSERT_TRUE(
        pBuffer->create(nullptr, 16, 0, resource::BufferType_Constant, resource::BufferUsage_Dynamic));
    const float arrFirst[4] = {1, 2, 3, 4}, arrSecond[4] = {5, 6, 7, 8};
    // The colours alternate, so three writes go first, second, first. The third finds the native
    // buffer of the first colour again, which is why the count stays at 3.
    for (uint32_t i = 0; i < c.uWrites; ++i)
      pBuffer->writeFront(i % 2 == 0 ? arrFirst : arrSecond, 16);
    // Only the growth of the list is compared, so entries already waiting would not disturb the
    // row.
    const size_t uBefore = m_pDevice->getDeferredReleaseCount();
    std::thread worker([&] { pBuffer.reset(); });
    worker.join();
    EXPECT_EQ(m_pDevice->getDeferredReleaseCount() - uBefore, c.uNative) << c.uWrites << " writes";
    // The native device keeps a count of its own. It must stay at 0, since the buffers wait in the
    // front's list and not in that one.
    EXPECT_EQ(m_pDevice->getGpuDevice()->getDeferredObjectCount(), 0u) << c.uWrites << " writes";
    EXPECT_EQ(m_pDevice->present(), rend::DeviceResult::Ok);
    EXPECT_EQ(m_pDevice->getDeferredReleaseCount(), 0u);
  }
}

TEST_F(DeviceFrontTest, FullscreenWithTheStateItHasIsASuccess) {
  EXPECT_FALSE(m_pDevice->isFullscreen());
  // Asking for the state the device is already in succeeds even on a swap chain that could not
  // switch.
  EXPECT_EQ(m_pDevice->setFullscreen(false), rend::DeviceResult::Ok);
  // A headless swap chain cannot go full screen: logged, and the front logs its own line.
  m_log.clear();
  m_pRenderer->setFullscreen(true);
  EXPECT_TRUE(m_log.contains("Failed to set renderer fullscreen state to: TRUE code: -23"));
  // The flag is kept apart from the real state: it can be set although the switch was refused just
  // above.
  m_pDevice->setFullscreenFlag(true);
  EXPECT_TRUE(m_pDevice->getFullscreenFlag());
}

} // namespace

// The render state manager's shutdown leaves the device without bound states or back-buffer view,
// so that the renderer can go afterwards; the device itself stays until the renderer is deleted.
TEST_F(DeviceFrontTest, RenderStateManagerShutdownReleasesTheDeviceStates) {
  auto pManager = std::make_unique<RenderStateManager>();
  // The manager works on a renderer it does not own, so the renderer is handed over before init
  // and outlives the manager at the end of the test.
  pManager->setRenderer(m_pRenderer.get());
  EXPECT_EQ(pManager->getRenderer(), m_pRenderer.get());
  ASSERT_EQ(pManager->init(), 0);
  ASSERT_NE(m_pDevice->getBackBufferView(), nullptr);
  pManager->shutdown();
  // After the shutdown the device pointer is still valid but has neither back buffer nor view, so
  // nothing may draw to it or read it back.
  EXPECT_EQ(m_pDevice->getBackBufferView(), nullptr);
  EXPECT_EQ(m_pDevice->getBackBuffer(), nullptr);
  EXPECT_EQ(rend::D3D11Device::getInstance(), m_pDevice);
  pManager.reset();
  m_pRenderer.reset();
  EXPECT_EQ(rend::D3D11Device::getInstance(), nullptr);
}

} // namespace device_front_test
