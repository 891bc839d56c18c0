// Submitting 10,000 draws through the render queue against the same draws as bare GL calls on
// the same GL state (program, vertex layout and buffers already bound). Two shapes of queue:
// entries with an instance buffer of their own, and single-instance batches whose instance data
// goes through a borrowed buffer (one write per draw, as bare GL's buffer update). Goal: within
// 1.5x. Runs headless on the offscreen driver unless SDL_VIDEODRIVER says otherwise.
#include "Resources/BufferResource.h"
#include "Resources/Material.h"
#include "Resources/ResourceManager.h"
#include "core/Console.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShader.h"
#include "renderer/RenderQueue.h"
#include "renderer/Renderable.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kDraws = 10000;

struct Scene {
  std::unique_ptr<rend::Renderer> pRenderer;
  std::unique_ptr<ResourceManager> pResources;
  rend::D3D11ShaderProgram program;
  rend::D3D11Layout layout;
  Pipeline pipeline;
  Material material;
  BufferResource* pVertices = nullptr;
  BufferResource* pInstances = nullptr;
  rend::RenderableSubMesh subMesh;
  std::vector<float> vecRows;
  rend::Renderable own;
  std::vector<rend::Renderable> vecSingles;
  rend::RenderQueueSet set;
  rend::QueueDrawParams params;

  bool init() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    pRenderer.reset(rend::createRenderer());
    if (pRenderer->initHeadless(64, 64) != rend::RendererResult::Ok) return false;
    pResources = std::make_unique<ResourceManager>(2);
    gpu::Device& device = *rend::D3D11Device::getInstance()->getGpuDevice();
    auto compile = [&](gpu::ShaderStage eStage, const char* pSource) {
      gpu::ShaderCompileRequest request;
      request.sSource = pSource;
      request.eStage = eStage;
      auto pBlob = std::make_shared<gpu::ShaderBlob>();
      gpu::compileShader(device, request, *pBlob);
      return pBlob;
    };
    program.m_pVertexCode = compile(gpu::ShaderStage::Vertex, R"(#version 450
layout(location = 0) in vec2 POSITION;
layout(location = 1) in vec4 TEXCOORD0;
void main() { gl_Position = vec4(POSITION * 0.01 + TEXCOORD0.xy, 0.5, 1.0); })");
    program.m_pPixelCode = compile(gpu::ShaderStage::Pixel, R"(#version 450
layout(location = 0) out vec4 colour;
void main() { colour = vec4(1.0); })");
    device.createVertexShader(*program.m_pVertexCode, program.m_pVertexShader);
    device.createPixelShader(*program.m_pPixelCode, program.m_pPixelShader);
    pipeline.desc.sVertexShader = "vs_main";
    pipeline.desc.sPixelShader = "ps_main";
    pipeline.desc.vecInputElements = {{"POSITION", 0, 16, 0, true}, {"TEXCOORD", 0, 2, 1, false}};
    layout.create(pipeline.desc.vecInputElements, &program);
    pipeline.pProgram = &program;
    pipeline.pLayout = &layout;
    material.uInstanceStride = 48;
    material.arrPipelines[materialPipelineIndex(2, 0, 0)] = &pipeline;
    const float arrVertices[] = {-1, -1, 1, -1, -1, 1};
    pVertices = pResources->createBuffer(arrVertices, sizeof(arrVertices), 8, resource::BufferType_Vertex,
                                         "Tri", resource::BufferUsage_Immutable);
    vecRows.assign(size_t(kDraws) * 12, 0.0f);
    for (uint32_t i = 0; i < kDraws; ++i) {
      vecRows[size_t(i) * 12] = float(i % 100) * 0.02f - 1.0f;
      vecRows[size_t(i) * 12 + 1] = float(i / 100) * 0.02f - 1.0f;
    }
    pInstances = pResources->createBuffer(vecRows.data(), 48, 48, resource::BufferType_Vertex, "Own",
                                          resource::BufferUsage_Immutable);
    subMesh.m_pMaterial = &material;
    subMesh.m_pVertexBuffer = pVertices;
    subMesh.m_uVertexCount = 3;
    own.m_uFlags |= rend::RenderableFlag_InstanceBuffer;
    own.m_uInstanceCount = 1;
    own.m_pInstanceBuffer = pInstances;
    vecSingles.resize(kDraws);
    for (uint32_t i = 0; i < kDraws; ++i) {
      vecSingles[i].m_vecInstances.resize(1);
      std::memcpy(vecSingles[i].m_vecInstances[0].m_arrRows.data(), &vecRows[size_t(i) * 12], 48);
    }
    params.uPermutation = 2;
    params.uQueueMask = 1ull << 4;
    params.arrStatePresets[4] = 20;
    gpu::Texture2DDesc desc;
    desc.uWidth = desc.uHeight = 64;
    desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
    desc.uBindFlags = gpu::BindFlag::RenderTarget;
    device.createTexture2D(desc, nullptr, pTarget);
    device.createRenderTargetView(pTarget, nullptr, pTargetView);
    gpu::RenderTargetView* pView = pTargetView.get();
    rend::D3D11Device::getInstance()->getContext()->setRenderTargets(1, &pView, nullptr);
    rend::D3D11Device::getInstance()->setViewport(0, 0, 64, 64);
    return true;
  }

  void fillOwn() {
    set.reset();
    for (uint32_t i = 0; i < kDraws; ++i) {
      set.vecDrawItems.push_back({&subMesh, &own, 0});
      set.writeBucket(4).vecSort.push_back({uint64_t(i) << 16, rend::SortKind_OwnBuffer, i});
    }
  }

  void fillSingles() {
    set.reset();
    for (uint32_t i = 0; i < kDraws; ++i) {
      set.vecDrawItems.push_back({&subMesh, &vecSingles[i], 0});
      set.writeBucket(4).vecSort.push_back({uint64_t(i & 0x3FFF) << 16, rend::SortKind_Instance, i});
    }
  }

  void shutdown() {
    pTargetView.reset();
    pTarget.reset();
    layout.m_pDxLayout.reset();
    program.m_pVertexShader.reset();
    program.m_pPixelShader.reset();
    pResources.reset();
    pRenderer.reset();
  }

  std::shared_ptr<gpu::Texture2D> pTarget;
  std::shared_ptr<gpu::RenderTargetView> pTargetView;
};

void finish(benchmark::State& state) {
  glFinish();
  state.counters["draws/s"] =
      benchmark::Counter(double(state.iterations()) * kDraws, benchmark::Counter::kIsRate);
}

void BM_QueueOwnBuffers(benchmark::State& state) {
  Scene scene;
  if (!scene.init()) return state.SkipWithError("no device");
  scene.fillOwn();
  for (auto _ : state) {
    scene.pRenderer->drawRenderQueue(scene.set, scene.params);
    glFinish();
  }
  finish(state);
  scene.shutdown();
}

// The same draws as GL calls on the state the queue leaves bound.
void BM_BareGlOwnBuffers(benchmark::State& state) {
  Scene scene;
  if (!scene.init()) return state.SkipWithError("no device");
  scene.fillOwn();
  scene.pRenderer->drawRenderQueue(scene.set, scene.params); // leaves program, layout and buffers bound
  const GLuint uInstances = scene.pInstances->getBuffer()->getBuffer()->getNativeName();
  const GLuint uVertices = scene.pVertices->getBuffer()->getBuffer()->getNativeName();
  for (auto _ : state) {
    for (uint32_t i = 0; i < kDraws; ++i) {
      glBindVertexBuffer(0, uVertices, 0, 8);
      glBindVertexBuffer(1, uInstances, 0, 48);
      glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 1);
    }
    glFinish();
  }
  finish(state);
  scene.shutdown();
}

void BM_QueueSingleInstanceBatches(benchmark::State& state) {
  Scene scene;
  if (!scene.init()) return state.SkipWithError("no device");
  scene.fillSingles();
  for (auto _ : state) {
    scene.pRenderer->drawRenderQueue(scene.set, scene.params);
    glFinish();
  }
  finish(state);
  scene.shutdown();
}

// Bare GL with the instance data written per draw into one dynamic buffer.
void BM_BareGlSingleInstanceWrites(benchmark::State& state) {
  Scene scene;
  if (!scene.init()) return state.SkipWithError("no device");
  scene.fillSingles();
  scene.pRenderer->drawRenderQueue(scene.set, scene.params);
  BufferResource* pDynamic = scene.pResources->createBuffer(nullptr, 64, 48, resource::BufferType_Vertex,
                                                            "Dyn", resource::BufferUsage_Dynamic);
  const GLuint uDynamic = pDynamic->getBuffer()->getBuffer()->getNativeName();
  const GLuint uVertices = scene.pVertices->getBuffer()->getBuffer()->getNativeName();
  for (auto _ : state) {
    for (uint32_t i = 0; i < kDraws; ++i) {
      void* pData = glMapNamedBufferRange(uDynamic, 0, 64, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
      std::memcpy(pData, &scene.vecRows[size_t(i) * 12], 48);
      glUnmapNamedBuffer(uDynamic);
      glBindVertexBuffer(0, uVertices, 0, 8);
      glBindVertexBuffer(1, uDynamic, 0, 48);
      glDrawArraysInstanced(GL_TRIANGLES, 0, 3, 1);
    }
    glFinish();
  }
  finish(state);
  scene.shutdown();
}

} // namespace

BENCHMARK(BM_QueueOwnBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGlOwnBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueSingleInstanceBatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGlSingleInstanceWrites)->Unit(benchmark::kMillisecond);
