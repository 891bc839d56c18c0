// Reflection probes on the GPU, read back: a probe builds one face a frame and becomes active only
// once all six are drawn; its cube, looked up as the shaders look it up, shows what lies around
// the probe in each direction (glowing walls and patches of known colours, the right way up and
// round); and a shiny floor inside the probe's box reflects the probe's surroundings once the probe
// is complete (alone, or among three active probes), where the sky's reflection showed before, on
// the side where the mirror puts them.
#include "Resources/BufferResource.h"
#include "Resources/TextureResource.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShader.h"
#include "renderer/ReflectionManager.h"
#include "renderer/RenderableUtil.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_buffer.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_texture.h"
#include "support/FrameReadBack.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace reflection_probe_test {

namespace {

constexpr uint32_t kGreen = 0x20D040FFu; // red 32, green 208, blue 64
constexpr uint32_t kBlue = 0x283CDCFFu;  // red 40, green 60, blue 220
constexpr uint32_t kProbeId = 5;

class ReflectionProbeTest : public FrameReadBackFixture {
protected:
  // The material textures are whole from the first frame.
  ReflectionProbeTest() { m_bLoadingPhase = true; }

  void SetUp() override {
    FrameReadBackFixture::SetUp();
    // Blue 255 glows: such a box shows its own colour whatever the light. Red is how much a
    // surface reflects, green its gloss.
    writeTga(m_dir.path() / "glow_asg.tga", 4, 4, [](uint32_t, uint32_t) {
      return TestPixel{0, 77, 255, 255};
    });
    writeTga(m_dir.path() / "shiny_asg.tga", 4, 4, [](uint32_t, uint32_t) {
      return TestPixel{255, 255, 0, 255};
    });
    GraphicsSettings settings = m_pStates->getQualitySettings();
    settings.iReflectionQuality = 2;
    m_pStates->setQualitySettings(settings);
  }

  // A box of the colour, centred at the position with the sizes, with the material texture.
  void addBox(const Vec3& position, const Vec3& scale, uint32_t uColour, const std::string& sAsg) {
    const std::string sFile = "box" + std::to_string(m_vecRenderables.size()) + ".rend";
    std::ofstream((m_dir / sFile).string())
        << R"({"smallestVisibleSize": 0.01, "lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
        "subMeshList": [{"material": "DifAsg", "textureList": ["$GAME_DATA/Textures/white.png",
        "$TEST_DATA/)"
        << sAsg << R"("]}]}]})";
    auto pRenderable = RenderableUtil::loadRenderable(
        "$TEST_DATA/" + sFile, rend::RenderableLoadOptions{MaterialCategory_PartsFulltransform});
    ASSERT_TRUE(pRenderable);
    rend::InstanceDataPartsFulltransform data;
    std::memcpy(data.arrBytes.data(), &uColour, 4);
    auto loaded = [&] {
      for (const TextureResource* pTexture : pRenderable->m_vecLods[0].m_vecSubMeshes[0].m_vecTextures)
        if (pTexture && pTexture->getLoadState() != TextureLoadState_Loaded) return false;
      return true;
    };
    for (int i = 0; i < 200 && !loaded(); ++i) {
      pRenderable->touchTextures();
      m_pResources->finishLoadTasks();
      m_pResources->update();
    }
    ASSERT_TRUE(loaded()) << sFile;
    pRenderable->addInstance(Transform(position, Quat(1.0f, 0.0f, 0.0f, 0.0f), scale), data);
    show(pRenderable);
  }

  // Frames with the probe submitted before each, as the world submits its probes.
  void renderWithProbe(const Vec3& centre, const Vec3& halfExtent) {
    m_pStates->getReflectionManager()->addProbe(centre, halfExtent, kProbeId);
    renderFrame();
  }
  const ReflectionProbeSlot* probeSlot() const {
    const ReflectionManager& probes = *m_pStates->getReflectionManager();
    for (uint32_t s = 0; s < ReflectionManager::kSlotCount; ++s)
      if (probes.getSlot(s).uId == kProbeId) return &probes.getSlot(s);
    return nullptr;
  }
  uint32_t probeSlotIndex() const {
    const ReflectionProbeSlot* pSlot = probeSlot();
    return pSlot ? uint32_t(pSlot - &m_pStates->getReflectionManager()->getSlot(0)) : 0;
  }

  // What a probe's cube holds along world directions, as RGBA8: the cube-map array sampled as the
  // shaders sample it (a world direction (x, y, z) looked up as (x, -z, y)), one texel per direction.
  std::vector<Rgba> probeLookups(uint32_t uSlot, const std::vector<Vec3>& vecDirections) {
    gpu::Device& device = *rend::D3D11Device::getInstance()->getGpuDevice();
    gpu::Context& context = *rend::D3D11Device::getInstance()->getContext();
    TextureResource* pCubes = m_pStates->m_reflectionCubeMaps.getTextureResource();
    EXPECT_TRUE(pCubes && pCubes->getTexture());
    if (!pCubes || !pCubes->getTexture()) return {};
    gpu::ShaderResourceViewDesc cubes;
    cubes.eDimension = gpu::ViewDimension::TextureCubeArray;
    std::shared_ptr<gpu::ShaderResourceView> pCubesView;
    EXPECT_EQ(device.createShaderResourceView(pCubes->getTexture()->getTexture(), &cubes, pCubesView),
              gpu::Result::Ok);
    auto compile = [&](gpu::ShaderStage eStage, const std::string& sSource) {
      gpu::ShaderCompileRequest request;
      request.sSource = sSource;
      request.sFileName = "lookup.glsl";
      request.eStage = eStage;
      auto pBlob = std::make_shared<gpu::ShaderBlob>();
      std::string sErrors;
      EXPECT_EQ(gpu::compileShader(device, request, *pBlob, &sErrors), gpu::Result::Ok) << sErrors;
      return pBlob;
    };
    rend::D3D11ShaderProgram program;
    program.m_pVertexCode = compile(gpu::ShaderStage::Vertex, R"(#version 450
void main() { vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2); gl_Position = vec4(p * 2.0 - 1.0, 0.5, 1.0); })");
    const size_t uCount = vecDirections.size();
    std::string sDirections;
    for (const Vec3& d : vecDirections)
      sDirections += (sDirections.empty() ? "" : ", ") + std::string("vec3(") + std::to_string(d.x) + ", " +
                     std::to_string(d.y) + ", " + std::to_string(d.z) + ")";
    std::string sPixel = "#version 450\nlayout(binding = 0) uniform samplerCubeArray cubes;\n";
    sPixel += "layout(location = 0) out vec4 colour;\n";
    sPixel += "const vec3 directions[" + std::to_string(uCount) + "] = vec3[](" + sDirections + ");\n";
    sPixel += "void main() {\n  vec3 d = directions[int(gl_FragCoord.x)];\n";
    sPixel += "  colour = vec4(textureLod(cubes, vec4(d.x, -d.z, d.y, " + std::to_string(uSlot) +
              ".0), 0.0).rgb, 1.0);\n}\n";
    program.m_pPixelCode = compile(gpu::ShaderStage::Pixel, sPixel);
    device.createVertexShader(*program.m_pVertexCode, program.m_pVertexShader);
    device.createPixelShader(*program.m_pPixelCode, program.m_pPixelShader);
    Pipeline pipeline;
    pipeline.desc.sVertexShader = "vs";
    pipeline.desc.sPixelShader = "ps";
    pipeline.pProgram = &program;
    gpu::Texture2DDesc desc;
    desc.uWidth = uint32_t(uCount);
    desc.uHeight = 1;
    desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
    desc.uBindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
    std::shared_ptr<gpu::Texture2D> pTarget;
    std::shared_ptr<gpu::RenderTargetView> pView;
    EXPECT_EQ(device.createTexture2D(desc, nullptr, pTarget), gpu::Result::Ok);
    EXPECT_EQ(device.createRenderTargetView(pTarget, nullptr, pView), gpu::Result::Ok);
    gpu::RenderTargetView* p = pView.get();
    context.setRenderTargets(1, &p, nullptr);
    m_pRenderer->setViewport(0, 0, float(uCount), 1.0f);
    gpu::ShaderResourceView* pInput = pCubesView.get();
    context.setPixelShaderResources(0, 1, &pInput);
    m_pRenderer->drawFullscreen(&pipeline, 1, 0, 0);
    pInput = nullptr;
    context.setPixelShaderResources(0, 1, &pInput);
    context.setRenderTargets(0, nullptr, nullptr);
    return readPixels(pTarget);
  }

  // The summed channel distance of a pixel from a colour word's colour.
  static int distance(const Rgba& p, uint32_t uColour) {
    return std::abs(int(p[0]) - int(uColour >> 24)) + std::abs(int(p[1]) - int((uColour >> 16) & 255)) +
           std::abs(int(p[2]) - int((uColour >> 8) & 255));
  }
  static int greenness(const Rgba& p) { return int(p[1]) - std::max(int(p[0]), int(p[2])); }
};

TEST_F(ReflectionProbeTest, AProbeDrawsOneFaceAFrameAndEachFaceShowsWhatLiesInItsDirection) {
  // A glowing green wall on the +x side, above the probe's centre and on its +y side, and a
  // glowing blue ceiling patch above it on the +x, +y side: neither is symmetric, so a face drawn
  // upside down, mirrored or into another face's place shows them in the wrong directions.
  addBox(Vec3(3.5f, 1.5f, 1.5f), Vec3(0.5f, 3.0f, 3.0f), kGreen, "glow_asg.tga");
  addBox(Vec3(0.75f, 0.75f, 3.5f), Vec3(1.5f, 1.5f, 0.5f), kBlue, "glow_asg.tga");
  look(Vec3(0.0f, -10.0f, 1.0f), Vec3(0.0f));
  const Vec3 centre(0.0f), halfExtent(4.0f);
  for (uint32_t uFrame = 1; uFrame <= 6; ++uFrame) {
    SCOPED_TRACE(uFrame);
    renderWithProbe(centre, halfExtent);
    const ReflectionProbeSlot* pSlot = probeSlot();
    ASSERT_NE(pSlot, nullptr);
    EXPECT_EQ(pSlot->uFacesDone, uFrame) << "one face a frame";
    EXPECT_EQ(m_pStates->getReflectionManager()->getActiveCount(), 0u) << "not active while being built";
  }
  EXPECT_NE(probeSlot()->uStamp, 0u) << "stamped when its last face was drawn";
  renderWithProbe(centre, halfExtent);
  EXPECT_EQ(m_pStates->getReflectionManager()->getActiveCount(), 1u) << "complete: active";
  EXPECT_EQ(probeSlot()->uFacesDone, 6u);

  struct Case {
    Vec3 direction;
    uint32_t uColour;
    bool bShows;
    const char* szWhat;
  };
  const Case arrCases[] = {
      {Vec3(1.0f, 0.5f, 0.5f), kGreen, true, "the wall, up and towards +y"},
      {Vec3(1.0f, -0.5f, 0.5f), kGreen, false, "beside the wall (-y)"},
      {Vec3(1.0f, 0.5f, -0.5f), kGreen, false, "below the wall"},
      {Vec3(-1.0f, 0.0f, 0.0f), kGreen, false, "behind the probe"},
      {Vec3(0.0f, 1.0f, 0.0f), kGreen, false, "along +y"},
      {Vec3(0.25f, 0.25f, 1.0f), kBlue, true, "the ceiling patch"},
      {Vec3(-0.25f, 0.25f, 1.0f), kBlue, false, "beside the patch (-x)"},
      {Vec3(0.25f, -0.25f, 1.0f), kBlue, false, "beside the patch (-y)"},
      {Vec3(0.0f, 0.0f, -1.0f), kBlue, false, "below the probe"},
  };
  std::vector<Vec3> vecDirections;
  for (const Case& c : arrCases)
    vecDirections.push_back(c.direction);
  const std::vector<Rgba> seen = probeLookups(probeSlotIndex(), vecDirections);
  ASSERT_EQ(seen.size(), vecDirections.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    const Case& c = arrCases[i];
    const Rgba& p = seen[i];
    if (c.bShows)
      EXPECT_LE(distance(p, c.uColour), 30)
          << c.szWhat << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    else
      EXPECT_GT(distance(p, c.uColour), 120)
          << c.szWhat << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Cases: the floor's probe alone (one active probe: the single-probe composition), and with two
// far probes besides (three active: the composition that blends probes).
TEST_F(ReflectionProbeTest, AShinyFloorReflectsTheProbeOnceItIsCompleteOnTheSideTheMirrorShows) {
  // A mirror-like dark floor (top at z = 0) inside the probe's box, and a glowing green wall on
  // the far (+y) side over the left half (x < 0).
  addBox(Vec3(0.0f, 0.0f, -0.1f), Vec3(8.0f, 8.0f, 0.2f), 0x202020FFu, "shiny_asg.tga");
  addBox(Vec3(-1.75f, 3.5f, 1.5f), Vec3(3.5f, 0.4f, 3.0f), kGreen, "glow_asg.tga");
  look(Vec3(0.0f, -3.5f, 1.5f), Vec3(0.0f, 1.5f, 0.0f));
  const Vec3 centre(0.0f, 0.0f, 1.5f), halfExtent(4.0f, 4.0f, 2.0f);
  // Floor points whose mirror rays meet the wall (left) and miss it (right).
  const Vec3 left(-0.8f, 1.0f, 0.0f), right(0.8f, 1.0f, 0.0f);
  for (const Vec3& p : {left, right}) {
    const Vec3 s = project(p);
    ASSERT_TRUE(s.x >= 0 && s.x < float(m_uWidth) && s.y >= 0 && s.y < float(m_uHeight));
  }
  const auto greennessAt = [&](const std::vector<Rgba>& frame, const Vec3& p) {
    const Vec3 s = project(p);
    return greenness(frame[size_t(s.y) * m_uWidth + size_t(s.x)]);
  };
  ReflectionManager& probes = *m_pStates->getReflectionManager();
  for (const uint32_t uOthers : {0u, 2u}) {
    SCOPED_TRACE(uOthers);
    // Every probe starts again (a scene mode change), so each case builds its probes from nothing.
    m_pStates->setSceneMode(1);
    m_pStates->setSceneMode(0);
    const auto frame = [&] {
      for (uint32_t i = 0; i < uOthers; ++i)
        probes.addProbe(Vec3(i == 0 ? 30.0f : -30.0f, 0.0f, 1.5f), Vec3(2.0f), 100 + i);
      renderWithProbe(centre, halfExtent);
    };
    frame();
    const std::vector<Rgba> before = backBuffer();
    // The floor's probe is the nearest and is built first; the others follow, one face a frame.
    const uint32_t uFrames = 6 * (1 + uOthers);
    for (uint32_t uFrame = 2; uFrame <= uFrames; ++uFrame)
      frame();
    const std::vector<Rgba> building = backBuffer();
    frame();
    ASSERT_EQ(probes.getActiveCount(), 1 + uOthers);
    const std::vector<Rgba> after = backBuffer();
    if (uOthers == 0) {
      EXPECT_LE(std::abs(greennessAt(building, left) - greennessAt(before, left)), 6)
          << "the sky's reflection while the probe is being built";
    }
    EXPECT_GT(greennessAt(after, left), greennessAt(before, left) + 40)
        << "the wall in the floor once the probe is complete";
    EXPECT_GT(greennessAt(after, left), 40);
    EXPECT_LT(greennessAt(after, right), greennessAt(after, left) - 40)
        << "the wall stays out of the mirror on the side it does not stand";
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// The probe buffer holds this frame's active probes and zeros after them: three complete probes,
// then one, then none; the count word follows the records, the blend of the nearest two is
// written only while two are active, and the GPU's copy holds the same bytes after every frame.
TEST_F(ReflectionProbeTest, TheProbeBufferHoldsOnlyThisFramesActiveProbesAsTheirCountFalls) {
  ReflectionManager probes;
  probes.setLimits(12, 12);
  const Vec3 arrCentres[3] = {Vec3(1.0f, 2.0f, 3.0f), Vec3(20.0f, 0.0f, 0.0f), Vec3(0.0f, -40.0f, 5.0f)};
  const auto submit = [&](uint32_t uCount) {
    for (uint32_t i = 0; i < uCount; ++i)
      probes.addProbe(arrCentres[i], Vec3(1.0f), 10 + i);
    probes.update(Vec3(0.0f));
  };
  // Each frame completes the probe being built, as six drawn faces would.
  for (uint32_t uFrame = 0; uFrame < 4; ++uFrame) {
    submit(3);
    int32_t iSlot = -1;
    if (ReflectionProbeSlot* pPending = probes.getPendingProbe(iSlot)) pPending->uFacesDone = 6;
  }
  const auto wordAt = [&](size_t uOffset) {
    uint32_t u = 0;
    std::memcpy(&u, probes.getBufferBytes().data() + uOffset, 4);
    return u;
  };
  const auto gpuBytes = [&] {
    gpu::Buffer* pBuffer = probes.getBuffer()->getBuffer()->getBuffer();
    gpu::BufferDesc desc = pBuffer->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    std::shared_ptr<gpu::Buffer> pStaging;
    gpu::Context& context = *rend::D3D11Device::getInstance()->getContext();
    EXPECT_EQ(rend::D3D11Device::getInstance()->getGpuDevice()->createBuffer(desc, nullptr, pStaging),
              gpu::Result::Ok);
    context.copyResource(pStaging.get(), pBuffer);
    gpu::MappedSubresource mapped;
    EXPECT_EQ(context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    std::vector<uint8_t> vecBytes(pBytes, pBytes + ReflectionManager::kBufferBytes);
    context.unmap(pStaging.get(), 0);
    return vecBytes;
  };
  ASSERT_NE(probes.getBuffer(), nullptr);
  const auto zeroFrom = [&](size_t uBegin, size_t uEnd) {
    for (size_t i = uBegin; i < uEnd; ++i)
      if (probes.getBufferBytes()[i] != 0) return false;
    return true;
  };
  struct Case {
    uint32_t uSubmitted;
    bool bBlend;
  };
  for (const Case& c : {Case{3, true}, Case{1, false}, Case{0, false}, Case{3, true}}) {
    SCOPED_TRACE(c.uSubmitted);
    submit(c.uSubmitted);
    ASSERT_EQ(probes.getActiveCount(), c.uSubmitted);
    EXPECT_EQ(wordAt(3072), c.uSubmitted) << "the count of active records";
    for (uint32_t k = 0; k < c.uSubmitted; ++k) {
      float arrRecord[12];
      std::memcpy(arrRecord, probes.getBufferBytes().data() + 48 * k, sizeof(arrRecord));
      const ReflectionProbeSlot& slot = probes.getSlot(uint32_t(arrRecord[3]));
      EXPECT_EQ(Vec3(arrRecord[0], arrRecord[1], arrRecord[2]), slot.centre) << k;
      EXPECT_EQ(Vec3(arrRecord[4], arrRecord[5], arrRecord[6]), slot.boxMin) << k;
      EXPECT_EQ(Vec3(arrRecord[8], arrRecord[9], arrRecord[10]), slot.boxMax) << k;
      EXPECT_EQ(slot.uFacesDone, 6u) << k;
    }
    EXPECT_TRUE(zeroFrom(48 * size_t(c.uSubmitted), 3072)) << "no record of a probe no longer active";
    EXPECT_EQ(!zeroFrom(3076, ReflectionManager::kBufferBytes), c.bBlend) << "the blend of the nearest two";
    EXPECT_TRUE(gpuBytes() ==
                std::vector<uint8_t>(probes.getBufferBytes().begin(), probes.getBufferBytes().end()))
        << "the buffer the shaders read";
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace reflection_probe_test
