/*
 * Gives each device test a fresh sixteen-pixel headless renderer and tears it down again in
 * dependency order. A drawing test compiles GLSL into a pipeline with makePipeline, binds a
 * cleared target with bindTarget, draws through the context and then reads the result back on the
 * CPU. Programs, layouts, pipelines and the current target view belong to the fixture, so the raw
 * pointers handed out hold only until TearDown. The helpers check with EXPECT, so a failed step
 * marks the test failed but lets it run on.
 */
#pragma once
// A headless renderer with its device and a resource manager, helpers that build a program and a
// pipeline straight from GLSL, and read-back of a texture's pixels.
#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShader.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using Rgba = std::array<uint8_t, 4>;

class DeviceTest : public ::testing::Test {
protected:
  static constexpr int16_t kSize = 16;

  // The ASSERT leaves only this function, so after a failed start m_pDevice and m_pResources are
  // still null. A derived SetUp that goes on to use them has to check HasFatalFailure first.
  void SetUp() override {
    m_pRenderer.reset(rend::createRenderer());
    ASSERT_EQ(m_pRenderer->initHeadless(kSize, kSize), rend::RendererResult::Ok);
    m_pDevice = rend::D3D11Device::getInstance();
    m_pResources = std::make_unique<ResourceManager>(2);
  }

  // Pipelines go before the layouts and programs they point to, and the renderer goes last, after
  // everything made from its device. A derived fixture releases its own device objects before
  // calling this. After a failed SetUp the resets find null pointers and do nothing.
  void TearDown() override {
    m_pTargetView.reset();
    m_vecPipelines.clear();
    m_vecLayouts.clear();
    m_vecPrograms.clear();
    m_pResources.reset();
    PipelineCache::clear();
    m_pRenderer.reset();
  }

  gpu::Device& gpuDevice() { return *m_pDevice->getGpuDevice(); }
  gpu::Context& context() { return *m_pDevice->getContext(); }

  // On a compile error the blob is still returned, never null, and the compiler's messages appear
  // in the test failure.
  std::shared_ptr<gpu::ShaderBlob> compile(gpu::ShaderStage eStage, const std::string& sSource) {
    gpu::ShaderCompileRequest request;
    request.sSource = sSource;
    request.sFileName = "test.glsl";
    request.eStage = eStage;
    auto pBlob = std::make_shared<gpu::ShaderBlob>();
    std::string sErrors;
    EXPECT_EQ(gpu::compileShader(gpuDevice(), request, *pBlob, &sErrors), gpu::Result::Ok) << sErrors;
    return pBlob;
  }

  // A pipeline whose program holds the two shaders and the constant-buffer slots they declare.
  Pipeline* makePipeline(const std::string& sVertex, const std::string& sPixel,
                         std::vector<InputElement> vecElements = {}) {
    auto pProgram = std::make_unique<rend::D3D11ShaderProgram>();
    pProgram->m_pVertexCode = compile(gpu::ShaderStage::Vertex, sVertex);
    EXPECT_EQ(gpuDevice().createVertexShader(*pProgram->m_pVertexCode, pProgram->m_pVertexShader),
              gpu::Result::Ok);
    // Slots are keyed by the XXH3 hash of the buffer name's bytes without a terminator. Each stage
    // has its own map, since the same buffer may sit in a different slot in each shader.
    for (const auto& buffer : pProgram->m_pVertexCode->reflection.vecConstantBuffers)
      pProgram->m_mapVertexConstantSlots[XXH3_64bits(buffer.sName.data(), buffer.sName.size())] =
          buffer.uSlot;
    auto pPipeline = std::make_unique<Pipeline>();
    pPipeline->desc.sVertexShader = "vs_main";
    // An empty pixel source makes a vertex-only pipeline: no pixel shader is created and the
    // description gets no pixel shader name.
    if (!sPixel.empty()) {
      pProgram->m_pPixelCode = compile(gpu::ShaderStage::Pixel, sPixel);
      EXPECT_EQ(gpuDevice().createPixelShader(*pProgram->m_pPixelCode, pProgram->m_pPixelShader),
                gpu::Result::Ok);
      for (const auto& buffer : pProgram->m_pPixelCode->reflection.vecConstantBuffers)
        pProgram->m_mapPixelConstantSlots[XXH3_64bits(buffer.sName.data(), buffer.sName.size())] =
            buffer.uSlot;
      pPipeline->desc.sPixelShader = "ps_main";
    }
    pPipeline->desc.vecInputElements = vecElements;
    // Without input elements no layout is made, which suits shaders that derive their vertices
    // from gl_VertexID, such as kFullscreenVertex.
    if (!vecElements.empty()) {
      auto pLayout = std::make_unique<rend::D3D11Layout>();
      pLayout->create(vecElements, pProgram.get());
      pPipeline->pLayout = pLayout.get();
      m_vecLayouts.push_back(std::move(pLayout));
    }
    // The raw pointers stay valid after the moves below, because moving a unique_ptr, or growing
    // the vector that holds it, does not move the object.
    pPipeline->pProgram = pProgram.get();
    m_vecPrograms.push_back(std::move(pProgram));
    m_vecPipelines.push_back(std::move(pPipeline));
    return m_vecPipelines.back().get();
  }

  // A colour target of the given size, bound with a matching viewport.
  std::shared_ptr<gpu::Texture2D> bindTarget(uint32_t uSize = kSize) {
    gpu::Texture2DDesc desc;
    desc.uWidth = desc.uHeight = uSize;
    desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
    desc.uBindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
    std::shared_ptr<gpu::Texture2D> pTexture;
    EXPECT_EQ(gpuDevice().createTexture2D(desc, nullptr, pTexture), gpu::Result::Ok);
    EXPECT_EQ(gpuDevice().createRenderTargetView(pTexture, nullptr, m_pTargetView), gpu::Result::Ok);
    // The context is given a raw pointer, so m_pTargetView keeps the view alive while it is bound.
    // A second call replaces the view of the first.
    gpu::RenderTargetView* pView = m_pTargetView.get();
    context().setRenderTargets(1, &pView, nullptr);
    m_pDevice->setViewport(0, 0, float(uSize), float(uSize));
    // Alpha is cleared to zero too, so a pixel no draw touched reads back as 0, 0, 0, 0.
    const float arrBlack[4] = {0, 0, 0, 0};
    context().clearRenderTargetView(m_pTargetView.get(), arrBlack);
    return pTexture;
  }

  // Pixels of mip 0, top row first.
  std::vector<Rgba> readPixels(const std::shared_ptr<gpu::Texture2D>& pTexture) {
    // Starting from the source's own description keeps size, format and mip count equal for the
    // whole-resource copy; only usage, binding and access change.
    gpu::Texture2DDesc desc = pTexture->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    desc.uMiscFlags = 0;
    std::shared_ptr<gpu::Texture2D> pStaging;
    EXPECT_EQ(gpuDevice().createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
    context().copyResource(pStaging.get(), pTexture.get());
    gpu::MappedSubresource mapped;
    EXPECT_EQ(context().map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    const uint32_t uWidth = desc.uWidth, uHeight = desc.uHeight;
    std::vector<Rgba> vecPixels(size_t(uWidth) * uHeight);
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    // Mapped rows run bottom up, so the loop flips them: at a height of 16, y = 0 reads mapped row
    // 15. Rows are stepped by uRowPitch, which may exceed width times 4. The format must have four
    // bytes per pixel.
    for (uint32_t y = 0; y < uHeight; ++y)
      for (uint32_t x = 0; x < uWidth; ++x)
        for (int c = 0; c < 4; ++c)
          vecPixels[size_t(y) * uWidth + x][c] =
              pBytes[size_t(uHeight - 1 - y) * mapped.uRowPitch + x * 4 + c];
    context().unmap(pStaging.get(), 0);
    return vecPixels;
  }

  // The bytes of a GPU buffer, through a staging copy.
  std::vector<uint8_t> readBuffer(gpu::Buffer* pBuffer) {
    gpu::BufferDesc desc = pBuffer->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    std::shared_ptr<gpu::Buffer> pStaging;
    EXPECT_EQ(gpuDevice().createBuffer(desc, nullptr, pStaging), gpu::Result::Ok);
    context().copyResource(pStaging.get(), pBuffer);
    gpu::MappedSubresource mapped;
    EXPECT_EQ(context().map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    // The bytes are copied out before unmap, after which pData may no longer be read.
    std::vector<uint8_t> vecBytes(pBytes, pBytes + desc.uByteWidth);
    context().unmap(pStaging.get(), 0);
    return vecBytes;
  }

  // Draw three vertices with no vertex buffer: ids 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3),
  // one triangle that covers the whole viewport at depth 0.5.
  static constexpr const char* kFullscreenVertex = R"(#version 450
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p.x * 2.0 - 1.0, p.y * 2.0 - 1.0, 0.5, 1.0);
})";

  // Declared first, so it is destroyed last and outlives the other members.
  LogCapture m_log;
  std::unique_ptr<rend::Renderer> m_pRenderer;
  rend::D3D11Device* m_pDevice = nullptr;
  std::unique_ptr<ResourceManager> m_pResources;
  std::vector<std::unique_ptr<rend::D3D11ShaderProgram>> m_vecPrograms;
  std::vector<std::unique_ptr<rend::D3D11Layout>> m_vecLayouts;
  std::vector<std::unique_ptr<Pipeline>> m_vecPipelines;
  std::shared_ptr<gpu::RenderTargetView> m_pTargetView;
};
