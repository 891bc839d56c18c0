// Compiling our GLSL: reflection of constant buffers, bindings and inputs; defines and includes;
// failures with their codes and log lines; blobs that survive the trip through bytes.
#include "GpuTestFixture.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace gpu_shader_test {

namespace {

using GpuShaderTest = GpuTest;

constexpr const char* kReflectedVs = R"(#version 450
layout(binding = 5, std140) uniform Camera { mat4 viewProjection; vec4 cameraPosition; float nearPlane; };
layout(location = 0) in vec3 POSITION;
layout(location = 2) in vec2 TEXCOORD1;
layout(location = 3) in uvec4 BONES;
layout(location = 0) out vec2 uv;
void main() {
  uv = TEXCOORD1 + vec2(BONES.xy);
  gl_Position = viewProjection * vec4(POSITION + cameraPosition.xyz * nearPlane, 1.0);
})";

TEST_F(GpuShaderTest, ReflectionReportsBuffersBindingsAndInputs) {
  const gpu::ShaderBlob blob = compile(gpu::ShaderStage::Vertex, kReflectedVs);
  const gpu::ShaderReflection& reflection = gpu::reflectShader(blob);
  const gpu::ConstantBufferInfo* pCamera = reflection.findConstantBuffer("Camera");
  ASSERT_NE(pCamera, nullptr);
  EXPECT_EQ(pCamera->uSlot, 5u);
  EXPECT_EQ(pCamera->uSize, 96u);
  ASSERT_EQ(pCamera->vecVariables.size(), 3u);
  EXPECT_EQ(pCamera->vecVariables[0].sName, "viewProjection");
  EXPECT_EQ(pCamera->vecVariables[0].uSize, 64u);
  EXPECT_EQ(pCamera->vecVariables[1].uOffset, 64u);
  EXPECT_EQ(pCamera->vecVariables[2].uOffset, 80u);
  const gpu::ResourceBindingInfo* pBinding = reflection.findBinding("Camera");
  ASSERT_NE(pBinding, nullptr);
  EXPECT_EQ(pBinding->eKind, gpu::BindingKind::ConstantBuffer);

  ASSERT_EQ(reflection.vecInputs.size(), 3u);
  EXPECT_EQ(reflection.vecInputs[0].sSemanticName, "POSITION");
  EXPECT_EQ(reflection.vecInputs[0].uComponentCount, 3u);
  EXPECT_EQ(reflection.vecInputs[1].sSemanticName, "TEXCOORD");
  EXPECT_EQ(reflection.vecInputs[1].uSemanticIndex, 1u);
  EXPECT_EQ(reflection.vecInputs[1].uLocation, 2u);
  EXPECT_EQ(reflection.vecInputs[2].eComponentType, gpu::ComponentType::UInt32);
}

TEST_F(GpuShaderTest, DefinesAndIncludesShapeTheSource) {
  gpu::ShaderCompileRequest request;
  request.sFileName = "defines_ps.glsl";
  request.eStage = gpu::ShaderStage::Pixel;
  request.sSource = R"(#version 450
#include "common.glsl"
layout(location = 0) out vec4 outColor;
void main() {
#ifdef RED
  outColor = vec4(SHADE, 0.0, 0.0, 1.0);
#else
  outColor = vec4(0.0);
#endif
})";
  request.vecDefines = {{"RED", "1"}};
  request.includeHandler = [](const std::string& sName, std::string& sText) {
    if (sName != "common.glsl") return false;
    sText = "#define SHADE 1.0\n";
    return true;
  };
  gpu::ShaderBlob blob;
  ASSERT_EQ(gpu::compileShader(device(), request, blob), gpu::Result::Ok);
  gpu::PixelShaderPtr pPs;
  ASSERT_EQ(device().createPixelShader(blob, pPs), gpu::Result::Ok);
  auto pVs = fullscreenShader();
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 4, 4), (Rgba{255, 0, 0, 255}));

  // An include the handler does not know fails before the driver sees the source.
  request.includeHandler = nullptr;
  std::string sErrors;
  EXPECT_EQ(gpu::compileShader(device(), request, blob, &sErrors), gpu::Result::InvalidArg);
  EXPECT_NE(sErrors.find("common.glsl"), std::string::npos);
}

TEST_F(GpuShaderTest, BadSourcesFailWithACodeAndALoggedMessage) {
  struct Case {
    const char* pName;
    const char* pSource;
    gpu::Result eExpected;
  };
  const Case arrCases[] = {
      {"syntax error", "#version 450\nvoid main() { gl_Position = vec4(1.0) }\n", gpu::Result::Fail},
      {"unknown identifier", "#version 450\nvoid main() { gl_Position = missing; }\n", gpu::Result::Fail},
      {"no version line", "void main() { gl_Position = vec4(1.0); }\n", gpu::Result::InvalidArg},
  };
  for (const Case& c : arrCases) {
    m_log.clear();
    gpu::ShaderCompileRequest request;
    request.sSource = c.pSource;
    request.sFileName = "broken_vs.glsl";
    request.eStage = gpu::ShaderStage::Vertex;
    gpu::ShaderBlob blob;
    std::string sErrors;
    EXPECT_EQ(gpu::compileShader(device(), request, blob, &sErrors), c.eExpected) << c.pName;
    EXPECT_FALSE(sErrors.empty()) << c.pName;
    EXPECT_TRUE(m_log.contains("broken_vs.glsl")) << c.pName;
    EXPECT_EQ(m_log.errorCount(), 1u) << c.pName;
  }
}

TEST_F(GpuShaderTest, InputLayoutMustFeedEveryInput) {
  const gpu::ShaderBlob blob = compile(gpu::ShaderStage::Vertex, kReflectedVs);
  const gpu::InputElementDesc arrPartial[] = {
      {"POSITION", 0, gpu::Format::R32G32B32_Float, 0, 0, false, 0},
      {"TEXCOORD", 1, gpu::Format::R32G32_Float, 0, gpu::kAppendAlignedElement, false, 0},
  };
  gpu::InputLayoutPtr pLayout;
  EXPECT_EQ(device().createInputLayout(arrPartial, 2, blob, pLayout), gpu::Result::InvalidArg);
  EXPECT_TRUE(m_log.contains("BONES"));
  const gpu::InputElementDesc arrFull[] = {
      arrPartial[0],
      arrPartial[1],
      {"bones", 0, gpu::Format::R8G8B8A8_UInt, 0, gpu::kAppendAlignedElement, false, 0},
      {"UNUSED", 0, gpu::Format::R32_Float, 1, 0, false, 0}, // extra elements are allowed
  };
  EXPECT_EQ(device().createInputLayout(arrFull, 4, blob, pLayout), gpu::Result::Ok);
  // A pixel-stage blob is no vertex shader.
  gpu::VertexShaderPtr pVs;
  EXPECT_EQ(device().createVertexShader(compile(gpu::ShaderStage::Pixel, kColorPixelShader), pVs),
            gpu::Result::InvalidArg);
}

TEST_F(GpuShaderTest, BlobsRoundTripThroughBytes) {
  const gpu::ShaderBlob blob = compile(gpu::ShaderStage::Pixel, kColorPixelShader);
  const std::vector<uint8_t> vecBytes = blob.serialize();
  gpu::ShaderBlob copy;
  ASSERT_TRUE(copy.deserialize(vecBytes.data(), vecBytes.size()));
  EXPECT_EQ(copy.sSource, blob.sSource);
  EXPECT_EQ(copy.vecBinary, blob.vecBinary);
  ASSERT_NE(copy.reflection.findConstantBuffer("ColorBuffer"), nullptr);
  EXPECT_EQ(copy.reflection.findConstantBuffer("ColorBuffer")->uSize, 16u);

  // A shader made from the bytes draws like the original.
  gpu::PixelShaderPtr pPs;
  ASSERT_EQ(device().createPixelShader(copy, pPs), gpu::Result::Ok);
  const float arrBlue[4] = {0, 0, 1, 1};
  auto pColor = buffer(gpu::BindFlag::ConstantBuffer, arrBlue, sizeof(arrBlue));
  gpu::Buffer* p = pColor.get();
  context().setPixelConstantBuffers(0, 1, &p);
  auto pVs = fullscreenShader();
  context().setVertexShader(pVs.get());
  context().setPixelShader(pPs.get());
  context().draw(3, 0);
  EXPECT_EQ(pixel(readPixels(m_pTarget), 4, 4), (Rgba{0, 0, 255, 255}));

  // Truncated or foreign bytes are refused and leave the blob alone.
  for (size_t uLength : {size_t(0), size_t(3), vecBytes.size() / 2, vecBytes.size() - 1}) {
    gpu::ShaderBlob damaged = copy;
    EXPECT_FALSE(damaged.deserialize(vecBytes.data(), uLength)) << uLength;
    EXPECT_EQ(damaged.sSource, copy.sSource);
  }
  std::vector<uint8_t> vecHuge = vecBytes;
  vecHuge[12] = 0xFF;
  vecHuge[13] = 0xFF;
  vecHuge[14] = 0xFF;
  vecHuge[15] = 0x7F; // source length
  EXPECT_FALSE(copy.deserialize(vecHuge.data(), vecHuge.size()));
}

// Several threads compile at once through the loader contexts; each blob, with its program binary,
// becomes a shader of the device that draws its own colour. The device's own thread is refused (its
// context must stay current there), and a loader in use is waited for, not shared.
TEST_F(GpuShaderTest, LoaderContextsCompileOnOtherThreadsForTheDevice) {
  ASSERT_GT(device().getLoaderContextCount(), 0u);
  EXPECT_FALSE(device().runOnLoaderContext([] {}));

  constexpr size_t kThreads = 6;
  std::vector<gpu::ShaderBlob> vecBlobs(kThreads);
  std::vector<int> vecResults(kThreads, -1);
  std::atomic<int> iInUse{0};
  std::atomic<int> iMostInUse{0};
  std::vector<std::thread> vecThreads;
  for (size_t i = 0; i < kThreads; ++i)
    vecThreads.emplace_back([&, i] {
      gpu::ShaderCompileRequest request;
      request.sFileName = "loader_ps.glsl";
      request.eStage = gpu::ShaderStage::Pixel;
      request.sSource =
          "#version 450\nlayout(location = 0) out vec4 outColor;\nvoid main() { outColor = vec4(" +
          std::to_string(i) + ".0 / 255.0, 1.0, 0.0, 1.0); }";
      const bool bRan = device().runOnLoaderContext([&] {
        iMostInUse = std::max(iMostInUse.load(), ++iInUse);
        vecResults[i] = int(gpu::compileShader(device(), request, vecBlobs[i]));
        --iInUse;
      });
      if (!bRan) vecResults[i] = -2;
    });
  for (std::thread& thread : vecThreads)
    thread.join();
  EXPECT_LE(size_t(iMostInUse.load()), device().getLoaderContextCount());

  auto pVs = fullscreenShader();
  context().setVertexShader(pVs.get());
  for (size_t i = 0; i < kThreads; ++i) {
    ASSERT_EQ(vecResults[i], int(gpu::Result::Ok)) << i;
    EXPECT_FALSE(vecBlobs[i].vecBinary.empty()) << i;
    gpu::PixelShaderPtr pPs;
    ASSERT_EQ(device().createPixelShader(vecBlobs[i], pPs), gpu::Result::Ok);
    context().setPixelShader(pPs.get());
    context().draw(3, 0);
    EXPECT_EQ(pixel(readPixels(m_pTarget), 3, 3), (Rgba{uint8_t(i), 255, 0, 255})) << i;
  }
}

// SDL's memory for a thread of ours that made a loader context current goes back when the thread
// ends: a slot of SDL's own per-thread table, set inside the loader's work, has its destructor run.
TEST_F(GpuShaderTest, AThreadThatUsedALoaderContextHandsSdlsMemoryForItBackWhenItEnds) {
  ASSERT_GT(device().getLoaderContextCount(), 0u);
  static std::atomic<int> s_iReleased{0};
  s_iReleased = 0;
  const SDL_TLSID slot = SDL_TLSCreate();
  bool bRan = false;
  std::thread([&] {
    bRan = device().runOnLoaderContext([&] {
      SDL_TLSSet(slot, &s_iReleased, [](void* pCount) { ++*static_cast<std::atomic<int>*>(pCount); });
    });
  }).join();
  ASSERT_TRUE(bRan);
  EXPECT_EQ(s_iReleased.load(), 1);
}

// The loader setting for one device's creation, put back as it was after (the suites run with one).
class LoaderSetting {
public:
  explicit LoaderSetting(const char* szValue) {
    if (const char* szOld = std::getenv(kName)) m_sOld = szOld;
    m_bHadOld = std::getenv(kName) != nullptr;
    if (szValue != nullptr)
      setenv(kName, szValue, 1);
    else
      unsetenv(kName);
  }
  ~LoaderSetting() {
    if (m_bHadOld)
      setenv(kName, m_sOld.c_str(), 1);
    else
      unsetenv(kName);
  }
  LoaderSetting(const LoaderSetting&) = delete;
  LoaderSetting& operator=(const LoaderSetting&) = delete;

private:
  static constexpr const char* kName = "RIGWORK_GL_LOADER_CONTEXTS";
  std::string m_sOld;
  bool m_bHadOld = false;
};

std::unique_ptr<gpu::Device> smallHeadlessDevice() {
  gpu::SwapChainDesc desc;
  desc.uWidth = 4;
  desc.uHeight = 4;
  return gpu::Device::createHeadless(desc);
}

// How many of iThreads threads hold a loader context at once when each keeps its own until iHoped
// have been in together (or a few seconds pass, so that a device with fewer cannot hang the suite).
int mostLoadersAtOnce(gpu::Device& device, int iThreads, int iHoped) {
  std::atomic<int> iInUse{0}, iMost{0};
  std::vector<std::thread> vecThreads;
  for (int i = 0; i < iThreads; ++i)
    vecThreads.emplace_back([&] {
      device.runOnLoaderContext([&] {
        const int iNow = ++iInUse;
        for (int iMostSoFar = iMost.load();
             iNow > iMostSoFar && !iMost.compare_exchange_weak(iMostSoFar, iNow);)
          ;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (iMost.load() < iHoped && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --iInUse;
      });
    });
  for (std::thread& thread : vecThreads)
    thread.join();
  return iMost.load();
}

TEST(GpuLoaderContexts, NoneWhenTurnedOff) {
  std::unique_ptr<gpu::Device> pDevice;
  {
    const LoaderSetting setting("0");
    pDevice = smallHeadlessDevice();
    ASSERT_TRUE(pDevice);
    EXPECT_EQ(pDevice->addLoaderContexts(4), 0u) << "the setting holds for later requests too";
  }
  EXPECT_EQ(pDevice->getLoaderContextCount(), 0u);
  bool bRan = false;
  std::thread([&] { bRan = pDevice->runOnLoaderContext([] {}); }).join();
  EXPECT_FALSE(bRan);
}

// Every GL process of a machine makes its own loader contexts, and a software rasteriser starts
// threads for each and compiles on all at once: a process keeps at most four unless it asks for
// more on the device's thread, and the setting caps both.
TEST(GpuLoaderContexts, AProcessKeepsAtMostFourUnlessItAsksAndTheSettingCapsBoth) {
  struct Case {
    const char* szSetting;
    size_t uMostAtStart;
    size_t uAskedFor;
    size_t uAfter;
  };
  for (const Case& c : {Case{nullptr, 4, 6, 6}, Case{"2", 2, 6, 2}, Case{"1", 1, 3, 1}}) {
    const std::string sCase = c.szSetting != nullptr ? c.szSetting : "unset";
    std::unique_ptr<gpu::Device> pDevice;
    {
      const LoaderSetting setting(c.szSetting);
      pDevice = smallHeadlessDevice();
      ASSERT_TRUE(pDevice) << sCase;
      EXPECT_GE(pDevice->getLoaderContextCount(), 1u) << sCase;
      EXPECT_LE(pDevice->getLoaderContextCount(), c.uMostAtStart) << sCase;
      size_t uFromElsewhere = 99;
      std::thread([&] { uFromElsewhere = pDevice->addLoaderContexts(c.uAskedFor); }).join();
      EXPECT_EQ(uFromElsewhere, pDevice->getLoaderContextCount()) << sCase << ": none made off its thread";
      EXPECT_EQ(pDevice->addLoaderContexts(c.uAskedFor), c.uAfter) << sCase;
    }
    EXPECT_EQ(mostLoadersAtOnce(*pDevice, int(c.uAfter) + 1, int(c.uAfter)), int(c.uAfter)) << sCase;
  }
}

} // namespace

} // namespace gpu_shader_test
