// The shader compiler over a shader folder of its own: jobs shared by equal requests, the include
// rules, compile failures ending the load, and the .sco cache trusted only when its dependencies,
// sizes, code hash and stage check out.
#include "DeviceFixture.h"
#include "core/FrameGlobals.h"
#include "core/RigworkException.h"
#include "core/io/DirectoryManager.h"
#include "core/io/GenericCache.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/dx11/d3d11_shadercompiler.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace shader_compiler_test {

namespace {

namespace fs = std::filesystem;

class ShaderCompilerTest : public DeviceTest {
protected:
  void SetUp() override {
    fs::create_directories(m_dir / "Data" / "Shaders" / "hlsl");
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", (m_dir / "Data").string()));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_dir / "Cache").string()));
    write("colour.glsl", "vec4 tint() { return vec4(1.0, 0.5, 0.25, 1.0); }\n");
    write("prog.glsl", R"(#version 450
#include "colour.glsl"
layout(binding = 3, std140) uniform Shared { vec4 offset; } sharedBlock;
#ifdef VERTEX_SHADER
layout(location = 0) in vec2 POSITION;
void mainVS() { gl_Position = vec4(POSITION + sharedBlock.offset.xy, 0.5, 1.0); }
#endif
#ifdef PIXEL_SHADER
layout(location = 0) out vec4 colour;
void mainPS() {
#ifdef PS_DIM
  colour = tint() * 0.5;
#else
  colour = tint();
#endif
}
#endif
)");
    DeviceTest::SetUp();
  }

  void write(const std::string& sName, const std::string& sText) {
    std::ofstream(m_dir / "Data" / "Shaders" / "hlsl" / sName, std::ios::binary) << sText;
  }

  std::string readText(const std::string& sName) {
    std::ifstream in(m_dir / "Data" / "Shaders" / "hlsl" / sName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ShaderDesc desc(std::vector<std::string> vecDefines = {}, std::string sFile = "prog.glsl") {
    ShaderDesc d;
    d.sVertexShader = "mainVS";
    d.sPixelShader = "mainPS";
    d.sPath = "$GAME_DATA/Shaders/hlsl/" + sFile;
    d.vecDefines = std::move(vecDefines);
    d.vecInputElements = {{"POSITION", 0, 16, 0, true}};
    return d;
  }

  rend::ShaderCompilerState& state() { return m_pDevice->getShaderCompilerState(); }

  // A fresh load: scan, register, wait, layouts.
  std::vector<Pipeline*> load(const std::vector<ShaderDesc>& vecDescs) {
    PipelineCache::clear();
    EXPECT_EQ(rend::ShaderCompiler::scanShaderFiles(*m_pDevice), 0);
    std::vector<Pipeline*> vecPipelines;
    for (const ShaderDesc& d : vecDescs)
      vecPipelines.push_back(PipelineCache::createPipeline(d));
    rend::ShaderCompiler::waitForShaders(*m_pDevice);
    PipelineCache::createLayouts();
    return vecPipelines;
  }

  std::vector<fs::path> cacheFiles() {
    std::vector<fs::path> vecFiles;
    const fs::path folder = m_dir / "Cache" / "Shaders" / "Release";
    if (fs::exists(folder))
      for (const auto& entry : fs::directory_iterator(folder))
        vecFiles.push_back(entry.path());
    std::sort(vecFiles.begin(), vecFiles.end());
    return vecFiles;
  }

  // Code the driver accepts but warns about: the vertex stage asks for an extension the driver
  // does not have, the pixel stage reads a value before anything is written to it. The driver
  // keeps its own cache of compiled code and says nothing about code it finds there, so each
  // call's text is new to it.
  ShaderDesc warnedDesc() {
    const std::string sFresh = "// " + std::to_string(std::random_device{}()) + "-" +
                               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                               "\n";
    write("warned.glsl", "#version 450\n" + sFresh + R"(#ifdef VERTEX_SHADER
#extension GL_RIGWORK_no_such_extension : warn
layout(location = 0) in vec2 POSITION;
void mainVS() { gl_Position = vec4(POSITION, 0.5, 1.0); }
#endif
#ifdef PIXEL_SHADER
layout(location = 0) out vec4 colour;
void mainPS() {
  float unwritten;
  colour = vec4(unwritten, 0.0, 0.0, 1.0);
}
#endif
)");
    return desc({}, "warned.glsl");
  }

  // Such code compiles and gets its cache files, and the driver's words reach the log on the
  // shader channel under the compiler's tag, once per stage, as plain lines: the load goes on.
  void expectWarningsLogged(const std::vector<Pipeline*>& vecPipelines) {
    ASSERT_EQ(vecPipelines.size(), 1u);
    ASSERT_NE(vecPipelines[0], nullptr);
    EXPECT_NE(vecPipelines[0]->pProgram->m_pVertexShader, nullptr);
    EXPECT_NE(vecPipelines[0]->pProgram->m_pPixelShader, nullptr);
    EXPECT_EQ(cacheFiles().size(), 2u);
    EXPECT_FALSE(rend::ShaderCompiler::hasError());
    EXPECT_EQ(m_log.errorOrWarningCount(), 0u) << m_log.all();
    std::vector<LogCapture::Line> vecTagged;
    for (const LogCapture::Line& line : m_log.lines())
      if (line.sText.rfind("[SHADER COMPILER]", 0) == 0) vecTagged.push_back(line);
    ASSERT_EQ(vecTagged.size(), 2u) << m_log.all();
    for (const LogCapture::Line& line : vecTagged) {
      EXPECT_NE(line.uFlags & UTILS::LogFlag::Shader, 0u) << line.sText;
      EXPECT_NE(line.sText.find("warning"), std::string::npos) << line.sText;
    }
    EXPECT_EQ(m_log.count("GL_RIGWORK_no_such_extension"), 1u) << m_log.all();
    EXPECT_EQ(m_log.count("unwritten"), 1u) << m_log.all();
  }

  DirectoryManager m_directories;
  TempDir m_dir;
};

TEST_F(ShaderCompilerTest, EqualRequestsShareJobsAndPixelDefinesStayOutOfTheVertexStage) {
  const std::vector<Pipeline*> vecPipelines = load({desc(), desc({"PS_DIM"}), desc({"PS_DIM"})});
  EXPECT_EQ(vecPipelines[1], vecPipelines[2]);
  EXPECT_EQ(PipelineCache::getProgramCount(), 2u);
  // One vertex job for both programs, two pixel jobs.
  EXPECT_EQ(state().mapShaderJobs.size(), 3u);
  EXPECT_EQ(vecPipelines[0]->pProgram->m_pVertexShader, vecPipelines[1]->pProgram->m_pVertexShader);
  EXPECT_NE(vecPipelines[0]->pProgram->m_pPixelShader, vecPipelines[1]->pProgram->m_pPixelShader);
  EXPECT_EQ(vecPipelines[0]->pLayout, vecPipelines[1]->pLayout);
  EXPECT_EQ(
      rend::ShaderCompiler::stageDefines({"PS_", "VS_SKIP", "XS_NAME", "PLAIN"}, rend::ShaderStage_Vertex),
      (std::vector<std::string>{"PLAIN", "PS_", "VERTEX_SHADER", "VS_SKIP"}));
  // A request after the job completed gets the shader at once.
  rend::D3D11ShaderProgram late;
  EXPECT_TRUE(rend::ShaderCompiler::requestShader(*m_pDevice, desc().sPath, "mainVS", {}, 0, &late));
  EXPECT_EQ(late.m_pVertexShader, vecPipelines[0]->pProgram->m_pVertexShader);
  EXPECT_FALSE(rend::ShaderCompiler::requestShader(*m_pDevice, desc().sPath, "mainVS", {}, 2, &late));

  // The pipeline draws what the shader says.
  const auto pTarget = bindTarget();
  m_pDevice->setRasterizerState(3);
  m_pDevice->setDepthStencilState(0, 0);
  const float arrShared[4] = {0, 0, 0, 0};
  BufferResource* pShared = m_pResources->createBuffer(arrShared, 16, 0, resource::BufferType_Constant,
                                                       "Shared", resource::BufferUsage_Dynamic);
  pShared->bindToPipeline(vecPipelines[1]);
  const float arrVertices[] = {-1, -1, 3, -1, -1, 3};
  BufferResource* pVertices = m_pResources->createBuffer(
      arrVertices, sizeof(arrVertices), 8, resource::BufferType_Vertex, "V", resource::BufferUsage_Immutable);
  m_pRenderer->bindShaders(vecPipelines[1], false);
  pVertices->bind(0);
  context().draw(3, 0);
  const Rgba pixel = readPixels(pTarget)[0];
  EXPECT_NEAR(pixel[0], 128, 1);
  EXPECT_NEAR(pixel[1], 64, 1);
}

// A description looked up once remembers its pipeline; the memory must never answer for a
// description changed since, nor outlive the pipelines a clear deleted.
TEST_F(ShaderCompilerTest, ARememberedPipelineAnswersOnlyTheDescriptionAsItStands) {
  write("other.glsl", readText("prog.glsl"));
  write("frog.glsl", readText("prog.glsl"));
  const std::vector<Pipeline*> vecPipelines =
      load({desc(), desc({"PS_DIM"}), desc({"PS_DIM", "VS_A"}), desc({}, "other.glsl"),
            desc({"PS_DIM", "VS_B"}), desc({}, "frog.glsl"), desc({"AB"}), desc({"AC"}), desc({"QS_DIM"}),
            desc({"PS_DIN"}), desc({"DEFINE_ONE_A"}), desc({"XEFINE_ONE_A"}), desc({"DEFINE_ONE_B"})});
  struct Case {
    const char* szName;
    void (*change)(ShaderDesc&);
    size_t uExpected; // index into vecPipelines
  };
  const Case arrCases[] = {
      {"unchanged", [](ShaderDesc&) {}, 0},
      {"a define added", [](ShaderDesc& d) { d.vecDefines = {"PS_DIM"}; }, 1},
      {"a second define",
       [](ShaderDesc& d) {
         d.vecDefines = {"PS_DIM", "VS_A"};
       },
       2},
      {"the same defines in another order",
       [](ShaderDesc& d) {
         d.vecDefines = {"VS_A", "PS_DIM"};
       },
       2},
      {"another file", [](ShaderDesc& d) { d.sPath = "$GAME_DATA/Shaders/hlsl/other.glsl"; }, 3},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    ShaderDesc d = desc();
    ASSERT_EQ(PipelineCache::findPipeline(d), vecPipelines[0]);
    c.change(d);
    EXPECT_EQ(PipelineCache::findPipeline(d), vecPipelines[c.uExpected]);
    EXPECT_EQ(PipelineCache::findPipeline(d), vecPipelines[c.uExpected]) << "asked again";
  }
  // Changes in place that keep every size: only the bytes tell the descriptions apart (the first
  // or the last letter of defines of under four, under eight and over eight letters, a letter
  // within the path's first words).
  const struct {
    const char* szName;
    ShaderDesc from;
    void (*change)(ShaderDesc&);
    size_t uFrom, uTo;
  } arrSameSizes[] = {
      {"a define's last letter", desc({"PS_DIM", "VS_A"}), [](ShaderDesc& d) { d.vecDefines[1] = "VS_B"; }, 2,
       4},
      {"a file name's first letter", desc(),
       [](ShaderDesc& d) { d.sPath = "$GAME_DATA/Shaders/hlsl/frog.glsl"; }, 0, 5},
      {"a two-letter define's last letter", desc({"AB"}), [](ShaderDesc& d) { d.vecDefines[0] = "AC"; }, 6,
       7},
      {"a six-letter define's first letter", desc({"PS_DIM"}),
       [](ShaderDesc& d) { d.vecDefines[0] = "QS_DIM"; }, 1, 8},
      {"a six-letter define's last letter", desc({"PS_DIM"}),
       [](ShaderDesc& d) { d.vecDefines[0] = "PS_DIN"; }, 1, 9},
      {"a long define's first letter", desc({"DEFINE_ONE_A"}),
       [](ShaderDesc& d) { d.vecDefines[0] = "XEFINE_ONE_A"; }, 10, 11},
      {"a long define's last letter", desc({"DEFINE_ONE_A"}),
       [](ShaderDesc& d) { d.vecDefines[0] = "DEFINE_ONE_B"; }, 10, 12},
  };
  for (const auto& c : arrSameSizes) {
    SCOPED_TRACE(c.szName);
    ShaderDesc d = c.from;
    ASSERT_EQ(PipelineCache::findPipeline(d), vecPipelines[c.uFrom]);
    c.change(d);
    EXPECT_EQ(PipelineCache::findPipeline(d), vecPipelines[c.uTo]);
    EXPECT_EQ(PipelineCache::findPipeline(d), vecPipelines[c.uTo]) << "asked again";
  }

  // Cleared and loaded again: a description remembered before the clear finds the new pipeline,
  // even where the memory of the deleted ones now holds a pipeline that would answer for it.
  ShaderDesc remembered = desc({"PS_DIM"});
  ASSERT_EQ(PipelineCache::findPipeline(remembered), vecPipelines[1]);
  PipelineCache::clear();
  std::vector<std::unique_ptr<Pipeline>> vecStandIns;
  for (size_t i = 0; i < vecPipelines.size(); ++i) {
    vecStandIns.push_back(std::make_unique<Pipeline>());
    vecStandIns.back()->desc = remembered;
  }
  const std::vector<Pipeline*> vecAgain =
      load({desc({}, "other.glsl"), desc({"PS_DIM", "VS_A"}), desc({"PS_DIM"})});
  EXPECT_EQ(PipelineCache::findPipeline(remembered), vecAgain[2]);
}

// The memo's check covers every part of a description: each change below, made in place on a
// description the memo answered, finds the changed description's own pipeline.
TEST_F(ShaderCompilerTest, ARememberedPipelineAnswersNoChangedEntryOrInputElement) {
  const Pipeline* pPlain = load({desc()})[0];
  struct Case {
    const char* szName;
    void (*change)(ShaderDesc&);
  };
  const Case arrCases[] = {
      {"no vertex entry", [](ShaderDesc& d) { d.sVertexShader.clear(); }},
      {"no pixel entry", [](ShaderDesc& d) { d.sPixelShader.clear(); }},
      {"an element's name", [](ShaderDesc& d) { d.vecInputElements[0].sSemanticName = "POSITIOM"; }},
      {"an element's index", [](ShaderDesc& d) { d.vecInputElements[0].uSemanticIndex = 1; }},
      {"an element's format", [](ShaderDesc& d) { d.vecInputElements[0].eFormat = 17; }},
      {"an element's slot", [](ShaderDesc& d) { d.vecInputElements[0].uInputSlot = 1; }},
      {"an element per instance", [](ShaderDesc& d) { d.vecInputElements[0].bPerVertex = false; }},
      {"an element added",
       [](ShaderDesc& d) {
         d.vecInputElements.push_back({"NORMAL", 0, 16, 1, true});
       }},
      {"no element", [](ShaderDesc& d) { d.vecInputElements.clear(); }},
  };
  std::vector<const Pipeline*> vecChanged;
  for (const Case& c : arrCases) {
    ShaderDesc d = desc();
    c.change(d);
    vecChanged.push_back(PipelineCache::createPipeline(d));
  }
  rend::ShaderCompiler::waitForShaders(*m_pDevice);
  for (size_t i = 0; i < std::size(arrCases); ++i) {
    SCOPED_TRACE(arrCases[i].szName);
    ASSERT_NE(vecChanged[i], pPlain);
    ShaderDesc d = desc();
    ASSERT_EQ(PipelineCache::findPipeline(d), pPlain);
    arrCases[i].change(d);
    EXPECT_EQ(PipelineCache::findPipeline(d), vecChanged[i]);
    EXPECT_EQ(PipelineCache::findPipeline(d), vecChanged[i]) << "asked again";
  }
}

TEST_F(ShaderCompilerTest, TheCacheIsWrittenReadBackAndRebuiltWhenStaleOrDamaged) {
  load({desc()});
  EXPECT_EQ(state().uCompiled, 2u);
  const std::vector<fs::path> vecFiles = cacheFiles();
  ASSERT_EQ(vecFiles.size(), 2u);
  EXPECT_EQ(vecFiles[0].filename().string().rfind("prog_PS_", 0), 0u);
  EXPECT_EQ(vecFiles[1].filename().string().rfind("prog_VS_", 0), 0u);

  std::vector<Pipeline*> vecWarm = load({desc()});
  EXPECT_EQ(state().uCompiled, 0u);
  EXPECT_EQ(state().uCacheHits.load(), 2u);
  EXPECT_NE(vecWarm[0]->pProgram->m_pPixelShader, nullptr);

  // A changed include: both shaders miss with the mismatch warning and are compiled again.
  write("colour.glsl", "vec4 tint() { return vec4(0.0, 1.0, 0.0, 1.0); }\n");
  load({desc()});
  EXPECT_EQ(state().uCompiled, 2u);
  EXPECT_TRUE(
      m_log.contains("Shader cache miss, DEPENDENCE hash mismatched: '$GAME_DATA/Shaders/hlsl/prog.glsl'"));

  // A changed program file (an updated game, caches not validated): compiled again, not served
  // from the cache.
  ASSERT_FALSE(g_rigworkValidateCaches);
  load({desc()});
  EXPECT_EQ(state().uCacheHits.load(), 2u);
  const std::string sProgram = readText("prog.glsl");
  write("prog.glsl", sProgram + "\n// edited\n");
  m_log.clear();
  load({desc()});
  EXPECT_EQ(state().uCompiled, 2u);
  EXPECT_EQ(state().uCacheHits.load(), 0u);
  EXPECT_TRUE(m_log.contains("Shader cache miss, the source changed: '$GAME_DATA/Shaders/hlsl/prog.glsl'"))
      << m_log.all();

  // Cut short, or its code bytes damaged: refused, never used, rebuilt.
  for (const fs::path& file : cacheFiles()) {
    const auto uSize = fs::file_size(file);
    fs::resize_file(file, uSize / 2);
  }
  m_log.clear();
  std::vector<Pipeline*> vecRebuilt = load({desc()});
  EXPECT_EQ(state().uCompiled, 2u);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  EXPECT_NE(vecRebuilt[0]->pProgram->m_pPixelShader, nullptr);
  load({desc()});
  EXPECT_EQ(state().uCacheHits.load(), 2u);

  // Another key (cache format) is a plain miss.
  const std::string sName =
      rend::ShaderCompiler::getCacheName(desc().sPath, rend::ShaderStage_Pixel, 0x0123456789ABCDEFull);
  EXPECT_EQ(sName, "$CACHE_DATA/Shaders/Release/prog_PS_EFCDAB8967452301.sco");
}

// A cold load's misses compile on the workers through the device's loader contexts, each writing
// its cache file there; the code they hand back draws, and the next load reads it from the files.
// Without loader contexts the main thread compiles them, to the same programs and files.
TEST_F(ShaderCompilerTest, MissesCompileOnLoaderContextsAndWriteTheirFilesThere) {
  ASSERT_GT(m_pDevice->getGpuDevice()->getLoaderContextCount(), 0u);
  // Two vertex and two pixel variants over the plain pair: five shaders.
  const std::vector<ShaderDesc> vecDescs = {desc(), desc({"PS_DIM"}), desc({"VS_A"}),
                                            desc({"VS_B", "PS_DIM"})};
  m_log.clear();
  std::vector<Pipeline*> vecPipelines = load(vecDescs);
  EXPECT_EQ(state().uCompiled, 5u);
  EXPECT_EQ(state().uCompiledOnLoaders.load(), 5u);
  EXPECT_EQ(cacheFiles().size(), 5u);
  EXPECT_EQ(m_log.errorOrWarningCount(), 0u) << m_log.all();
  for (Pipeline* pPipeline : vecPipelines) {
    EXPECT_NE(pPipeline->pProgram->m_pVertexShader, nullptr);
    EXPECT_NE(pPipeline->pProgram->m_pPixelShader, nullptr);
    EXPECT_NE(pPipeline->pLayout, nullptr);
  }

  const auto pTarget = bindTarget();
  m_pDevice->setRasterizerState(3);
  m_pDevice->setDepthStencilState(0, 0);
  const float arrShared[4] = {0, 0, 0, 0};
  BufferResource* pShared = m_pResources->createBuffer(arrShared, 16, 0, resource::BufferType_Constant,
                                                       "Shared", resource::BufferUsage_Dynamic);
  pShared->bindToPipeline(vecPipelines[3]);
  const float arrVertices[] = {-1, -1, 3, -1, -1, 3};
  BufferResource* pVertices = m_pResources->createBuffer(
      arrVertices, sizeof(arrVertices), 8, resource::BufferType_Vertex, "V", resource::BufferUsage_Immutable);
  m_pRenderer->bindShaders(vecPipelines[3], false);
  pVertices->bind(0);
  context().draw(3, 0);
  const Rgba pixel = readPixels(pTarget)[0];
  EXPECT_NEAR(pixel[0], 128, 1);
  EXPECT_NEAR(pixel[1], 64, 1);

  load(vecDescs);
  EXPECT_EQ(state().uCompiled, 0u);
  EXPECT_EQ(state().uCacheHits.load(), 5u);

  // Started ahead and then waited for (the menu's load): compiled on the loaders and complete.
  const ShaderDesc ahead = desc({"PS_DIM", "VS_C"});
  PipelineCache::registerOnDemand(ahead);
  EXPECT_EQ(PipelineCache::startOnDemand({ahead}), 1u);
  PipelineCache::waitForStarted();
  EXPECT_FALSE(PipelineCache::isCompiling(ahead));
  EXPECT_FALSE(PipelineCache::completeStarted(1));
  EXPECT_EQ(state().uCompiledOnLoaders.load(), 1u);
  const Pipeline* pAhead = PipelineCache::findReadyPipeline(ahead);
  ASSERT_NE(pAhead, nullptr);
  EXPECT_NE(pAhead->pLayout, nullptr);
}

class ShaderCompilerWithoutLoadersTest : public ShaderCompilerTest {
protected:
  void SetUp() override {
    setenv("RIGWORK_GL_LOADER_CONTEXTS", "0", 1);
    ShaderCompilerTest::SetUp();
    unsetenv("RIGWORK_GL_LOADER_CONTEXTS");
  }
};

TEST_F(ShaderCompilerWithoutLoadersTest, MissesCompileOnTheMainThread) {
  ASSERT_EQ(m_pDevice->getGpuDevice()->getLoaderContextCount(), 0u);
  m_log.clear();
  std::vector<Pipeline*> vecPipelines = load({desc(), desc({"PS_DIM"})});
  EXPECT_EQ(state().uCompiled, 3u);
  EXPECT_EQ(state().uCompiledOnLoaders.load(), 0u);
  EXPECT_EQ(cacheFiles().size(), 3u);
  EXPECT_NE(vecPipelines[1]->pProgram->m_pPixelShader, nullptr);
  EXPECT_EQ(m_log.errorOrWarningCount(), 0u) << m_log.all();
}

TEST_F(ShaderCompilerTest, WarningsOfALoaderCompileAreLogged) {
  ASSERT_GT(m_pDevice->getGpuDevice()->getLoaderContextCount(), 0u);
  const ShaderDesc warned = warnedDesc();
  m_log.clear();
  const std::vector<Pipeline*> vecPipelines = load({warned});
  EXPECT_EQ(state().uCompiledOnLoaders.load(), 2u);
  expectWarningsLogged(vecPipelines);
}

TEST_F(ShaderCompilerWithoutLoadersTest, WarningsOfAMainThreadCompileAreLogged) {
  ASSERT_EQ(m_pDevice->getGpuDevice()->getLoaderContextCount(), 0u);
  const ShaderDesc warned = warnedDesc();
  m_log.clear();
  const std::vector<Pipeline*> vecPipelines = load({warned});
  EXPECT_EQ(state().uCompiled, 2u);
  expectWarningsLogged(vecPipelines);
}

TEST_F(ShaderCompilerTest, CacheContentCarriesDependenciesCodeHashAndSize) {
  const std::vector<uint8_t> vecContent =
      rend::ShaderCompiler::serializeCacheContent({{0x1111, 0x2222}}, 0xABCD, {1, 2, 3});
  ASSERT_EQ(vecContent.size(), 4u + 16u + 8u + 4u + 3u);
  EXPECT_EQ(vecContent[3], 1);        // one dependency, big-endian
  EXPECT_EQ(vecContent[4 + 6], 0x22); // content hash first
  EXPECT_EQ(vecContent[4 + 14], 0x11);
  EXPECT_EQ(vecContent[4 + 16 + 7], 0xCD);
  EXPECT_EQ(vecContent[4 + 16 + 8 + 3], 3);
}

TEST_F(ShaderCompilerTest, IncludeRulesRefuseRelativeAndForeignFiles) {
  struct Case {
    const char* pInclude;
    const char* pMessage;
  };
  const Case arrCases[] = {
      {"../common.glsl", "Relative paths are not allowed. Used in #include: '../common.glsl' ."},
      {"missing.glsl", "Failed to #include: 'missing.glsl' filename not allowed."},
      {"notes.txt", "Failed to #include: 'notes.txt' filename not allowed."},
  };
  for (const Case& c : arrCases) {
    write("bad.glsl", std::string("#version 450\n#include \"") + c.pInclude + "\"\nvoid mainVS() {}\n");
    m_log.clear();
    EXPECT_THROW(load({desc({}, "bad.glsl")}), RigworkException) << c.pInclude;
    EXPECT_TRUE(m_log.contains(c.pMessage)) << c.pInclude;
    // The flag stays for the device's life: a new device starts clean.
    PipelineCache::clear();
    m_pResources.reset();
    m_pRenderer.reset();
    m_pRenderer.reset(rend::createRenderer());
    ASSERT_EQ(m_pRenderer->initHeadless(kSize, kSize), rend::RendererResult::Ok);
    m_pDevice = rend::D3D11Device::getInstance();
    m_pResources = std::make_unique<ResourceManager>(2);
  }
}

TEST_F(ShaderCompilerTest, ACompileErrorEndsTheLoadAfterEveryJobFinished) {
  write("broken.glsl", "#version 450\nvoid mainVS() { gl_Position = undefinedThing; }\nvoid mainPS() {}\n");
  try {
    load({desc({}, "broken.glsl"), desc()});
    FAIL() << "no exception";
  } catch (const RigworkException& e) {
    EXPECT_STREQ(e.what(), "Shader compiler encountered errors");
  }
  EXPECT_TRUE(m_log.contains("Shader compile error: $GAME_DATA/Shaders/hlsl/broken.glsl : mainVS"));
  EXPECT_TRUE(m_log.contains("Shader compiler encountered errors, shutting down"));
  // The good program was still compiled.
  EXPECT_GE(state().uCompiled, 2u);
}

TEST_F(ShaderCompilerTest, ACacheThatCannotBeWrittenCompilesWithoutItAndSaysSoOnce) {
  // A file where the cache folder should be: no cache file can be made, even by a privileged user.
  fs::create_directories(m_dir / "Cache");
  std::ofstream(m_dir / "Cache" / "Shaders") << "not a folder";
  m_log.clear();
  std::vector<Pipeline*> vecPipelines;
  ASSERT_NO_THROW(vecPipelines = load({desc(), desc({"PS_DIM"})}));
  EXPECT_EQ(state().uCompiled, 3u);
  for (Pipeline* pPipeline : vecPipelines) {
    ASSERT_NE(pPipeline, nullptr);
    EXPECT_NE(pPipeline->pProgram->m_pVertexShader, nullptr);
    EXPECT_NE(pPipeline->pProgram->m_pPixelShader, nullptr);
  }
  EXPECT_FALSE(rend::ShaderCompiler::hasError());
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  EXPECT_EQ(m_log.errorOrWarningCount(), 1u) << m_log.all();
  EXPECT_EQ(m_log.errorOrWarningCount("Failed to write SCO for shader '$GAME_DATA/Shaders/hlsl/prog.glsl'"),
            1u);
  // The next load tries again and, the folder freed, writes its files.
  fs::remove(m_dir / "Cache" / "Shaders");
  load({desc()});
  EXPECT_EQ(cacheFiles().size(), 2u);
}

// A draw that can go without a pipeline for a few frames asks for it when ready: the first ask
// starts its compile and waits for nothing, each later frame completes one shader at most, and
// once both stages are there the pipeline comes with its layout.
TEST_F(ShaderCompilerTest, AReadyPipelineIsNeverWaitedForAndCompilesOneShaderAFrame) {
  load({desc()});
  const ShaderDesc dim = desc({"PS_DIM", "VS_EXTRA"});
  PipelineCache::registerOnDemand(dim);
  const uint32_t uBefore = state().uCompiled;
  g_rigworkFrameCounter = 1000;
  EXPECT_EQ(PipelineCache::findReadyPipeline(dim), nullptr);
  EXPECT_TRUE(PipelineCache::isCompiling(dim));
  EXPECT_EQ(state().uCompiled, uBefore) << "the first ask compiles nothing on this thread";
  EXPECT_EQ(PipelineCache::getOnDemandCount(), 0u);
  Pipeline* pReady = nullptr;
  std::vector<uint32_t> vecCompiledPerFrame;
  for (int iFrame = 0; iFrame < 10 && pReady == nullptr; ++iFrame) {
    ++g_rigworkFrameCounter;
    // The workers' part of every job is done; what is left is the completion on this thread.
    state().pTasks->waitAll();
    const uint32_t uAt = state().uCompiled;
    pReady = PipelineCache::findReadyPipeline(dim);
    // A second ask in the same frame completes nothing more.
    if (pReady == nullptr) {
      EXPECT_EQ(PipelineCache::findReadyPipeline(dim), nullptr);
    }
    vecCompiledPerFrame.push_back(state().uCompiled - uAt);
  }
  EXPECT_EQ(vecCompiledPerFrame, (std::vector<uint32_t>{1, 1}))
      << "a vertex and a pixel shader, a frame each";
  ASSERT_NE(pReady, nullptr);
  EXPECT_FALSE(PipelineCache::isCompiling(dim));
  EXPECT_NE(pReady->pProgram->m_pVertexShader, nullptr);
  EXPECT_NE(pReady->pProgram->m_pPixelShader, nullptr);
  EXPECT_NE(pReady->pLayout, nullptr);
  // The same pipeline as the waiting lookup gives, and found at once from now on.
  EXPECT_EQ(PipelineCache::findPipeline(dim), pReady);
  EXPECT_EQ(PipelineCache::findReadyPipeline(dim), pReady);
  EXPECT_FALSE(rend::ShaderCompiler::hasError());
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(ShaderCompilerTest, AMissingShaderFolderGivesCode19) {
  fs::remove_all(m_dir / "Data" / "Shaders");
  EXPECT_EQ(rend::ShaderCompiler::scanShaderFiles(*m_pDevice), 19);
  EXPECT_TRUE(m_log.contains("Missing path $GAME_DATA/Shaders/hlsl/"));
}

TEST_F(ShaderCompilerTest, PipelineMissesAreLoggedOncePerDescription) {
  load({desc()});
  AssertCapture asserts;
  EXPECT_EQ(PipelineCache::findPipeline(desc({"OTHER"})), nullptr);
  EXPECT_EQ(PipelineCache::findPipeline(desc({"OTHER"})), nullptr);
  EXPECT_EQ(m_log.count("Could not find pipeline for: "), 1u);
  EXPECT_EQ(asserts.exactCount("false"), 2u);
  EXPECT_TRUE(m_log.contains("\tINPUT:\n\t\tPOSITION0 - 0:vertex"));
  // Define order does not matter; element order does.
  ShaderDesc a = desc({"A", "B"}), b = desc({"B", "A"});
  EXPECT_EQ(PipelineCache::hashPipeline(a), PipelineCache::hashPipeline(b));
  ShaderDesc c = desc();
  c.vecInputElements.push_back({"TEXCOORD", 0, 34, 0, true});
  ShaderDesc d = c;
  std::swap(d.vecInputElements[0], d.vecInputElements[1]);
  EXPECT_NE(PipelineCache::hashPipeline(c), PipelineCache::hashPipeline(d));
  EXPECT_EQ(PipelineCache::hashProgram(c), PipelineCache::hashProgram(d));
  EXPECT_EQ(getInputElementBits(c.vecInputElements), 64u + 32u);
}

// A description's define list refilled each frame in place: every refill leaves exactly the
// defines given, sorted, whatever the list held before (the same strings, others of the same
// sizes, fewer or more).
TEST(DefineListTest, EachRefillLeavesExactlyItsDefinesSorted) {
  const std::vector<std::vector<std::string_view>> vecRefills = {{"PS_B", "PS_A", "PS_C"},
                                                                 {"PS_B", "PS_A", "PS_C"},
                                                                 {"PS_B", "PS_A", "PS_D"},
                                                                 {"PS_E", "PS_A", "PS_D"},
                                                                 {"PS_LONGER_DEFINE"},
                                                                 {"Z", "Y", "X", "W"},
                                                                 {},
                                                                 {"PS_A"}};
  std::vector<std::string> vecDefines;
  for (size_t i = 0; i < vecRefills.size(); ++i) {
    DefineList defines;
    for (const std::string_view sDefine : vecRefills[i])
      defines.add(sDefine);
    defines.applySorted(vecDefines);
    std::vector<std::string> vecExpected(vecRefills[i].begin(), vecRefills[i].end());
    std::sort(vecExpected.begin(), vecExpected.end());
    EXPECT_EQ(vecDefines, vecExpected) << "refill " << i;
  }
}

} // namespace

} // namespace shader_compiler_test
