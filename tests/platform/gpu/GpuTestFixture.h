/*
 * Gives drawing tests a context that already has a 16 by 16 target bound, a matching viewport,
 * triangle lists and a black clear, so a test adds shaders and a draw and then checks pixels.
 * SetUp must succeed before the helpers that create or read GPU objects are used, because they
 * reach the device through m_pDevice. The creation helpers report failure with EXPECT and still
 * return, so a test goes on with whatever came back. A derived fixture calls the base SetUp first
 * and the base TearDown last, since its own GPU objects need the live device.
 */
#pragma once
// A headless device with a small colour target, and helpers to compile shaders and to read
// rendered pixels back through a staging copy, the way the renderer reads GPU data.
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShader.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Rgba = std::array<uint8_t, 4>;

class GpuTest : public ::testing::Test {
protected:
  static constexpr uint32_t kSize = 16;

  void SetUp() override {
    gpu::SwapChainDesc desc;
    desc.uWidth = kSize;
    desc.uHeight = kSize;
    gpu::Result eResult = gpu::Result::Fail;
    m_pDevice = gpu::Device::createHeadless(desc, &eResult);
    // ASSERT leaves SetUp at once; googletest then skips the test body but still runs TearDown.
    // The captured log line joins the failure message.
    ASSERT_EQ(eResult, gpu::Result::Ok) << m_log.find("failed");
    ASSERT_TRUE(m_pDevice);
    m_pTarget = makeTarget(kSize, kSize);
    ASSERT_EQ(device().createRenderTargetView(m_pTarget, nullptr, m_pTargetView), gpu::Result::Ok);
    gpu::RenderTargetView* pView = m_pTargetView.get();
    context().setRenderTargets(1, &pView, nullptr);
    const gpu::Viewport viewport{0, 0, float(kSize), float(kSize), 0, 1};
    context().setViewports(1, &viewport);
    context().setPrimitiveTopology(gpu::Topology::TriangleList);
    const float arrBlack[4] = {0, 0, 0, 1};
    context().clearRenderTargetView(m_pTargetView.get(), arrBlack);
  }

  void TearDown() override {
    // The device is null when its creation failed, and context() would dereference it. Clearing
    // the state drops the bindings before the view, the texture and at last the device are
    // released.
    if (m_pDevice) context().clearState();
    m_pTargetView.reset();
    m_pTarget.reset();
    m_pDevice.reset();
  }

  gpu::Device& device() { return *m_pDevice; }
  gpu::Context& context() { return m_pDevice->getImmediateContext(); }

  gpu::Texture2DPtr makeTarget(uint32_t uWidth, uint32_t uHeight,
                               gpu::Format eFormat = gpu::Format::R8G8B8A8_UNorm) {
    gpu::Texture2DDesc desc;
    desc.uWidth = uWidth;
    desc.uHeight = uHeight;
    desc.eFormat = eFormat;
    desc.uBindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
    gpu::Texture2DPtr pTexture;
    EXPECT_EQ(device().createTexture2D(desc, nullptr, pTexture), gpu::Result::Ok);
    return pTexture;
  }

  gpu::ShaderBlob compile(gpu::ShaderStage eStage, const std::string& sSource,
                          std::vector<gpu::ShaderDefine> vecDefines = {}) {
    gpu::ShaderCompileRequest request;
    request.sSource = sSource;
    request.sFileName = eStage == gpu::ShaderStage::Vertex ? "test_vs.glsl" : "test_ps.glsl";
    request.eStage = eStage;
    request.vecDefines = std::move(vecDefines);
    gpu::ShaderBlob blob;
    std::string sErrors;
    EXPECT_EQ(gpu::compileShader(device(), request, blob, &sErrors), gpu::Result::Ok) << sErrors;
    return blob;
  }

  gpu::VertexShaderPtr vertexShader(const gpu::ShaderBlob& blob) {
    gpu::VertexShaderPtr p;
    EXPECT_EQ(device().createVertexShader(blob, p), gpu::Result::Ok);
    return p;
  }
  gpu::PixelShaderPtr pixelShader(const std::string& sSource) {
    gpu::PixelShaderPtr p;
    EXPECT_EQ(device().createPixelShader(compile(gpu::ShaderStage::Pixel, sSource), p), gpu::Result::Ok);
    return p;
  }

  // A triangle that covers the whole target, made from the vertex index; clockwise on screen, so
  // the default rasteriser state keeps it.
  gpu::VertexShaderPtr fullscreenShader() {
    // No vertex buffer is needed: indices 0, 1 and 2 give p = (0,0), (2,0) and (0,2), so the
    // corners are (-1,1), (3,1) and (-1,-3). The part inside -1 to 1 is the whole target, and a
    // draw of three vertices is enough.
    return vertexShader(compile(gpu::ShaderStage::Vertex, R"(#version 450
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.5, 1.0);
})"));
  }

  gpu::BufferPtr buffer(uint32_t uBindFlags, const void* pData, uint32_t uBytes,
                        gpu::Usage eUsage = gpu::Usage::Default, uint32_t uCpu = 0) {
    gpu::BufferDesc desc;
    desc.uByteWidth = uBytes;
    desc.eUsage = eUsage;
    desc.uBindFlags = uBindFlags;
    desc.uCpuAccessFlags = uCpu;
    gpu::SubresourceData data{pData, 0, 0};
    gpu::BufferPtr p;
    EXPECT_EQ(device().createBuffer(desc, pData ? &data : nullptr, p), gpu::Result::Ok);
    return p;
  }

  // The pixels of one subresource, top row first (as the viewport counts rows).
  std::vector<Rgba> readPixels(const gpu::Texture2DPtr& pTexture, uint32_t uMip = 0) {
    // Starting from the source's description keeps size, format and mip count equal, which
    // copyResource needs; usage, binding and CPU access change because a staging texture is not
    // bound to the pipeline.
    gpu::Texture2DDesc desc = pTexture->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    desc.uMiscFlags = 0;
    gpu::Texture2DPtr pStaging;
    EXPECT_EQ(device().createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
    context().copyResource(pStaging.get(), pTexture.get());
    gpu::MappedSubresource mapped;
    EXPECT_EQ(context().map(pStaging.get(), uMip, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    const uint32_t uWidth = pTexture->getMipWidth(uMip), uHeight = pTexture->getMipHeight(uMip);
    std::vector<Rgba> vecPixels(size_t(uWidth) * uHeight);
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    // The last row in memory becomes row 0 of the result: with height 16, y = 0 reads row 15. Rows
    // are stepped by uRowPitch, which may exceed uWidth * 4, and a pixel must be four bytes.
    for (uint32_t y = 0; y < uHeight; ++y)
      for (uint32_t x = 0; x < uWidth; ++x)
        for (int c = 0; c < 4; ++c)
          vecPixels[size_t(y) * uWidth + x][c] =
              pBytes[size_t(uHeight - 1 - y) * mapped.uRowPitch + x * 4 + c];
    context().unmap(pStaging.get(), uMip);
    return vecPixels;
  }

  // uWidth must be the width of the level that was read: (3, 2) is index 35 at width 16, but 19 in
  // a mip 8 pixels wide.
  Rgba pixel(const std::vector<Rgba>& vecPixels, uint32_t x, uint32_t y, uint32_t uWidth = kSize) {
    return vecPixels[size_t(y) * uWidth + x];
  }

  LogCapture m_log;
  std::unique_ptr<gpu::Device> m_pDevice;
  gpu::Texture2DPtr m_pTarget;
  gpu::RenderTargetViewPtr m_pTargetView;
};

inline constexpr const char* kColorPixelShader = R"(#version 450
layout(binding = 0, std140) uniform ColorBuffer { vec4 color; };
layout(location = 0) out vec4 outColor;
void main() { outColor = color; })";
