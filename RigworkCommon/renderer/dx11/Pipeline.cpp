/*
 * Builds and finds the shader pipelines, held in one set of maps keyed by content hashes.
 * createPipeline stores a description, shares or makes its program and asks the shader compiler
 * for the stages; createLayouts adds the input layout afterwards, because its key needs the
 * compiled program's input signature. Descriptions registered on demand wait in a map until a
 * look-up or a batch call makes them: findPipeline and makeOnDemand wait for the compiler, while
 * findReadyPipeline and startOnDemand return at once and leave completion to later calls. clear
 * drops everything and outdates the memos kept in descriptions.
 */
#include "renderer/dx11/Pipeline.h"

#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "platform/gpu/GpuObjects.h"
#include "platform/gpu/GpuShader.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_shadercompiler.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// Owns every pipeline, program and layout. Pipelines point to programs and layouts with raw
// pointers, which stay valid when a map grows because the objects sit behind unique_ptr. The keys
// of mapPipelines, mapOnDemand, setReported, setCompiling and vecStarted all come from
// hashPipeline, so one key can be followed through them; programs are keyed by hashProgram,
// layouts by signature and elements.
struct Maps {
  std::unordered_map<uint64_t, std::unique_ptr<Pipeline>> mapPipelines;
  std::unordered_map<uint64_t, std::unique_ptr<rend::D3D11ShaderProgram>> mapPrograms;
  std::unordered_map<uint64_t, std::unique_ptr<rend::D3D11Layout>> mapLayouts;
  std::unordered_set<uint64_t> setReported;
  // Descriptions made on their first use rather than at start-up.
  std::unordered_map<uint64_t, ShaderDesc> mapOnDemand;
  // Counts on-demand pipelines made because a look-up asked for them; those made by makeOnDemand
  // or startOnDemand are not counted.
  uint64_t uLookUpCompiles = 0;
  // The frame whose asks for a ready pipeline last completed a shader job.
  uint32_t uLastCompletionFrame = UINT32_MAX;
  // Pipelines findReadyPipeline or startOnDemand started without waiting for their program.
  std::unordered_set<uint64_t> setCompiling;
  // Those startOnDemand started that completeStarted has not yet seen compiled.
  std::vector<uint64_t> vecStarted;
};

// Moves on at every clear, so that no memo outlives the pipeline it names. Beside the maps rather
// than in them, so that a remembered pipeline is answered without the maps' guarded construction.
uint64_t s_uGeneration = 1;

// Two texts alike. The entry names and defines a remembered pipeline's check compares are short,
// and a call into the C library's compare cost more than comparing them here as two overlapping
// words; longer texts (the paths) go to the library's.
[[gnu::always_inline]] inline bool sameText(const std::string& sA, const std::string& sB) {
  const size_t uSize = sA.size();
  if (uSize != sB.size()) return false;
  const char* pA = sA.data();
  const char* pB = sB.data();
  if (uSize > 16) return std::memcmp(pA, pB, uSize) == 0;
  // uWord only gives the width to compare. The copies through memcpy allow any alignment, and the
  // result is 0 when the two words are equal.
  auto differ = [&](size_t uAt, auto uWord) {
    decltype(uWord) uFromA, uFromB;
    std::memcpy(&uFromA, pA + uAt, sizeof(uWord));
    std::memcpy(&uFromB, pB + uAt, sizeof(uWord));
    return uFromA ^ uFromB;
  };
  // The two words may overlap: for 11 characters they cover bytes 0 to 7 and 3 to 10, for 6
  // characters (next line) 0 to 3 and 2 to 5.
  if (uSize >= 8) return (differ(0, uint64_t()) | differ(uSize - 8, uint64_t())) == 0;
  if (uSize >= 4) return (differ(0, uint32_t()) | differ(uSize - 4, uint32_t())) == 0;
  for (size_t i = 0; i < uSize; ++i)
    if (pA[i] != pB[i]) return false;
  return true;
}

// A remembered pipeline still answers a description exactly as it stands (a description whose
// defines are in another order is looked up the long way, and finds the same pipeline).
bool answers(const Pipeline& pipeline, const ShaderDesc& desc) {
  // createPipeline sorted these defines, so only a description that lists its own in sorted order,
  // as DefineList::applySorted leaves them, can match here.
  const ShaderDesc& own = pipeline.desc;
  if (!sameText(own.sVertexShader, desc.sVertexShader) || !sameText(own.sPixelShader, desc.sPixelShader) ||
      own.sPath != desc.sPath || own.vecDefines.size() != desc.vecDefines.size())
    return false;
  for (size_t i = 0; i < own.vecDefines.size(); ++i)
    if (!sameText(own.vecDefines[i], desc.vecDefines[i])) return false;
  return own.vecInputElements == desc.vecInputElements;
}

// Both of the program's stages that its description names have their shaders.
bool isCompiled(const Pipeline& pipeline) {
  const rend::D3D11ShaderProgram* pProgram = pipeline.pProgram;
  // A stage without an entry name counts as done, so a depth-only pipeline is compiled as soon as
  // its vertex shader is there.
  return pProgram != nullptr && (pipeline.desc.sVertexShader.empty() || pProgram->m_pVertexShader) &&
         (pipeline.desc.sPixelShader.empty() || pProgram->m_pPixelShader);
}

// Built on the first call, so it can be used whatever the order in which static objects are
// constructed.
Maps& maps() {
  static Maps s_maps;
  return s_maps;
}

uint64_t hashText(const std::string& sText) {
  return sText.empty() ? 0 : XXH3_64bits(sText.data(), sText.size());
}
// Chains a text into a running hash by using the hash so far as the seed, which makes the order of
// the folds count. An empty text leaves the seed as it is: without a pixel entry, hashPipeline
// goes from the vertex entry straight to the path.
uint64_t foldText(const std::string& sText, uint64_t uSeed) {
  return sText.empty() ? uSeed : XXH3_64bits_withSeed(sText.data(), sText.size(), uSeed);
}

// The defines folded in sorted order (a description's order does not change its pipeline),
// sorted through pointers on the stack so that a look-up allocates nothing.
uint64_t foldSortedDefines(const std::vector<std::string>& vecDefines, uint64_t uSeed) {
  constexpr size_t kOnStack = 32;
  std::array<const std::string*, kOnStack> arr{};
  std::vector<const std::string*> vecLong;
  const std::string** pBegin = arr.data();
  // Up to 32 defines are sorted in the array on the stack; from 33 on the pointers go to a heap
  // vector.
  if (vecDefines.size() > kOnStack) {
    vecLong.resize(vecDefines.size());
    pBegin = vecLong.data();
  }
  for (size_t i = 0; i < vecDefines.size(); ++i)
    pBegin[i] = &vecDefines[i];
  const std::string** pEnd = pBegin + vecDefines.size();
  std::sort(pBegin, pEnd, [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string** p = pBegin; p != pEnd; ++p)
    uSeed = foldText(**p, uSeed);
  return uSeed;
}

uint64_t hashElement(const InputElement& element) {
  uint64_t e = hashText(element.sSemanticName);
  e = XXH3_64bits_withSeed(&element.uSemanticIndex, 1, e);
  // The format is hashed as four bytes, lowest first, so the result does not depend on the
  // machine's byte order: 0x57 becomes 57 00 00 00.
  const uint8_t arrFormat[4] = {uint8_t(element.eFormat), uint8_t(element.eFormat >> 8),
                                uint8_t(element.eFormat >> 16), uint8_t(element.eFormat >> 24)};
  e = XXH3_64bits_withSeed(arrFormat, 4, e);
  e = XXH3_64bits_withSeed(&element.uInputSlot, 1, e);
  const uint8_t uPerVertex = element.bPerVertex ? 1 : 0;
  return XXH3_64bits_withSeed(&uPerVertex, 1, e);
}

uint64_t foldU64(uint64_t uValue, uint64_t uSeed) {
  uint8_t arrBytes[8];
  for (int i = 0; i < 8; ++i)
    arrBytes[i] = uint8_t(uValue >> (i * 8));
  return XXH3_64bits_withSeed(arrBytes, 8, uSeed);
}

} // namespace

namespace rend {

D3D11ShaderProgram::~D3D11ShaderProgram() {
  // A job still pending must not hand its code to a program that is gone.
  if (D3D11Device* pDevice = D3D11Device::getInstance()) ShaderCompiler::forgetProgram(*pDevice, this);
  // The code and shaders belong to the compiler's blob cache.
  m_pVertexCode.reset();
  m_pPixelCode.reset();
  m_pPixelShader.reset();
  m_pVertexShader.reset();
}

// Only asks for the stages that have an entry name; the shaders are filled in later, when the
// compiler completes the jobs. The jobs keep this program's address, so it must not move while
// they are pending. Without a device the names are recorded and nothing is compiled.
void D3D11ShaderProgram::load(const std::string& sPath, const std::string& sVertexEntry,
                              const std::string& sPixelEntry, const std::vector<std::string>& vecDefines) {
  if (D3D11Device* pDevice = D3D11Device::getInstance()) {
    if (!sVertexEntry.empty())
      ShaderCompiler::requestShader(*pDevice, sPath, sVertexEntry, vecDefines, ShaderStage_Vertex, this);
    if (!sPixelEntry.empty())
      ShaderCompiler::requestShader(*pDevice, sPath, sPixelEntry, vecDefines, ShaderStage_Pixel, this);
  }
  m_sPath = sPath;
  m_sVertexEntry = sVertexEntry;
  m_sPixelEntry = sPixelEntry;
  m_vecDefines = vecDefines;
}

gpu::Object* D3D11ShaderProgram::getNativeObject(uint32_t uKind) const {
  if (uKind == NativeObject_PixelShader) return m_pPixelShader.get();
  if (uKind == NativeObject_VertexShader) return m_pVertexShader.get();
  return nullptr;
}

D3D11Layout::~D3D11Layout() {
  // With a device the object is handed over to it for release; without one the reset below drops
  // it here.
  if (m_pDxLayout)
    if (D3D11Device* pDevice = D3D11Device::getInstance()) pDevice->releaseObject(std::move(m_pDxLayout));
  m_pDxLayout.reset();
}

gpu::Object* D3D11Layout::getNativeObject(uint32_t) const { return m_pDxLayout.get(); }
gpu::Object* D3D11Layout::getResource() const { return m_pDxLayout.get(); }

// Meant to be called once per layout, and after the program is compiled, as Direct3D checks the
// elements against the vertex shader's input signature. Without a program or a device the layout
// stays empty.
void D3D11Layout::create(const std::vector<InputElement>& vecElements, const D3D11ShaderProgram* pProgram) {
  if (m_pDxLayout) RW_ASSERT_TEXT("m_pDxLayout == nullptr");
  if (!pProgram) return;
  // 32 is Direct3D 11's limit of input elements; elements past it are left out.
  gpu::InputElementDesc arrDescs[32];
  const uint32_t uCount = static_cast<uint32_t>(std::min<size_t>(vecElements.size(), 32));
  for (uint32_t i = 0; i < uCount; ++i) {
    const InputElement& element = vecElements[i];
    gpu::InputElementDesc& desc = arrDescs[i];
    // Points into vecElements, which must therefore stay unchanged until createInputLayout
    // returns.
    desc.pSemanticName = element.sSemanticName.c_str();
    desc.uSemanticIndex = element.uSemanticIndex;
    desc.eFormat = static_cast<gpu::Format>(element.eFormat);
    desc.uInputSlot = element.uInputSlot;
    // The first element of a run of one slot starts at offset 0 and the next ones are packed
    // behind it. Elements of a slot must be adjacent: with slots 0, 0, 1, 0 the last one would
    // start at offset 0 again.
    desc.uAlignedByteOffset =
        (i == 0 || element.uInputSlot != vecElements[i - 1].uInputSlot) ? 0 : gpu::kAppendAlignedElement;
    desc.bPerInstance = !element.bPerVertex;
    // Direct3D wants a step rate of 0 for per-vertex data; per-instance data moves on by one
    // record for each instance.
    desc.uInstanceStepRate = element.bPerVertex ? 0 : 1;
  }
  if (D3D11Device* pDevice = D3D11Device::getInstance())
    m_pDxLayout = pDevice->createInputLayout(arrDescs, uCount, *pProgram);
}

} // namespace rend

// The identity of a pipeline: entries, path, defines and input elements. The order of the elements
// counts, that of the defines does not.
uint64_t PipelineCache::hashPipeline(const ShaderDesc& desc) {
  uint64_t h = hashText(desc.sVertexShader);
  h = foldText(desc.sPixelShader, h);
  h = foldText(desc.sPath, h);
  h = foldSortedDefines(desc.vecDefines, h);
  for (const InputElement& element : desc.vecInputElements)
    h = foldU64(hashElement(element), h);
  return h;
}

// Leaves out the input elements, so pipelines that differ only in their vertex input share one
// program and compile once.
uint64_t PipelineCache::hashProgram(const ShaderDesc& desc) {
  uint64_t p = hashText(desc.sPath);
  p = foldText(desc.sVertexShader, p);
  p = foldText(desc.sPixelShader, p);
  p = foldSortedDefines(desc.vecDefines, p);
  return p;
}

// Returns the existing pipeline for an equal description, so calling it twice is harmless. A new
// one has no layout yet and, unless its program was already compiled, no shaders: the caller must
// either wait for the compiler and call createLayouts, or put the key in setCompiling.
Pipeline* PipelineCache::createPipeline(const ShaderDesc& desc) {
  Maps& m = maps();
  const uint64_t k = hashPipeline(desc);
  if (auto found = m.mapPipelines.find(k); found != m.mapPipelines.end()) return found->second.get();
  auto pPipeline = std::make_unique<Pipeline>();
  pPipeline->desc = desc;
  std::sort(pPipeline->desc.vecDefines.begin(), pPipeline->desc.vecDefines.end());
  const uint64_t p = hashProgram(desc);
  auto program = m.mapPrograms.find(p);
  if (program == m.mapPrograms.end()) {
    auto pProgram = std::make_unique<rend::D3D11ShaderProgram>();
    rend::D3D11ShaderProgram* pRaw = pProgram.get();
    program = m.mapPrograms.emplace(p, std::move(pProgram)).first;
    pRaw->load(desc.sPath, desc.sVertexShader, desc.sPixelShader, desc.vecDefines);
  }
  pPipeline->pProgram = program->second.get();
  Pipeline* pRaw = pPipeline.get();
  m.mapPipelines.emplace(k, std::move(pPipeline));
  return pRaw;
}

// Gives a layout to each pipeline that still lacks one and has input elements. Pipelines already
// served are passed over, so it can be called again after every batch of new ones.
void PipelineCache::createLayouts() {
  Maps& m = maps();
  for (auto& [uKey, pPipeline] : m.mapPipelines) {
    if (pPipeline->pLayout || pPipeline->desc.vecInputElements.empty()) continue;
    // A program still compiling for findReadyPipeline gets its layout once it is compiled.
    if (!isCompiled(*pPipeline) && m.setCompiling.count(uKey) != 0) continue;
    // The key starts from the signature rather than the program, so pipelines of different
    // programs share a layout when their signatures and elements agree. A hash of 0 means no
    // signature is known and is reported.
    uint64_t uHash = pPipeline->pProgram ? pPipeline->pProgram->m_uInputSignatureHash : 0;
    if (uHash == 0) RW_ASSERT_TEXT("uHash != 0");
    for (const InputElement& element : pPipeline->desc.vecInputElements)
      uHash = foldU64(hashElement(element), uHash);
    auto layout = m.mapLayouts.find(uHash);
    if (layout == m.mapLayouts.end()) {
      auto pLayout = std::make_unique<rend::D3D11Layout>();
      pLayout->create(pPipeline->desc.vecInputElements, pPipeline->pProgram);
      layout = m.mapLayouts.emplace(uHash, std::move(pLayout)).first;
    }
    pPipeline->pLayout = layout->second.get();
  }
}

// Tries the memo, then the made pipelines, then the on-demand descriptions, and reports a miss
// last. Only the on-demand case waits for the compiler: a pipeline that findReadyPipeline or
// startOnDemand started is returned from the map even while its shaders are still compiling.
Pipeline* PipelineCache::findPipeline(const ShaderDesc& desc) {
  PipelineMemo& memo = desc.memo;
  // The generation must be compared before answers reads the pipeline, since clear may have freed
  // it. answers is needed because a description can be changed after its memo was set.
  if (memo.pPipeline && memo.uGeneration == s_uGeneration && answers(*memo.pPipeline, desc))
    return memo.pPipeline;
  Maps& m = maps();
  const uint64_t k = hashPipeline(desc);
  if (auto found = m.mapPipelines.find(k); found != m.mapPipelines.end()) {
    memo = {found->second.get(), s_uGeneration};
    return memo.pPipeline;
  }
  if (auto onDemand = m.mapOnDemand.find(k); onDemand != m.mapOnDemand.end()) {
    // A family of many variants of which a frame draws few: compiling all of them at start-up
    // costs minutes on a software rasteriser, so each is compiled when a draw first asks for it.
    const ShaderDesc registered = onDemand->second;
    // The description was copied first because this erase destroys the map's own.
    m.mapOnDemand.erase(onDemand);
    ++m.uLookUpCompiles;
    Pipeline* pPipeline = createPipeline(registered);
    if (rend::D3D11Device* pDevice = rend::D3D11Device::getInstance())
      rend::ShaderCompiler::waitForShaders(*pDevice);
    // Must follow the wait, as the signature hash is only there once the program is compiled.
    createLayouts();
    memo = {pPipeline, s_uGeneration};
    return pPipeline;
  }
  // insert succeeds only the first time for a key, so a draw that misses every frame builds and
  // logs this text once; the assert below is reached on every miss.
  if (m.setReported.insert(k).second) {
    std::string sText = "Could not find pipeline for: \n\t" + desc.sPath + "\n\tVS: " + desc.sVertexShader +
                        "\n\tPS: " + desc.sPixelShader + "\n\tDEFINES:\n\t\t";
    for (const std::string& sDefine : desc.vecDefines)
      sText += " " + sDefine;
    sText += "\n\tINPUT:";
    for (const InputElement& element : desc.vecInputElements)
      sText += "\n\t\t" + element.sSemanticName + std::to_string(element.uSemanticIndex) + " - " +
               std::to_string(element.uInputSlot) + ":" + (element.bPerVertex ? "vertex" : "instance");
    UTILS::logTextOnce(UTILS::concat("Pipeline:", __LINE__, " ", sText), UTILS::LogColour::Error,
                       UTILS::LogFlag::Error);
  }
  RW_ASSERT_TEXT("false");
  return nullptr;
}

// Returns null until the pipeline is compiled, so the caller has to skip or replace the draw for
// that frame. The first ask for an on-demand description starts its jobs, and later asks complete
// them bit by bit.
Pipeline* PipelineCache::findReadyPipeline(const ShaderDesc& desc) {
  Maps& m = maps();
  const uint64_t k = hashPipeline(desc);
  auto found = m.mapPipelines.find(k);
  if (found == m.mapPipelines.end()) {
    const auto onDemand = m.mapOnDemand.find(k);
    // Unknown here as well: findPipeline reports the miss.
    if (onDemand == m.mapOnDemand.end()) return findPipeline(desc);
    const ShaderDesc registered = onDemand->second;
    m.mapOnDemand.erase(onDemand);
    ++m.uLookUpCompiles;
    // Its shaders' jobs start on the workers; nothing is waited for here.
    createPipeline(registered);
    m.setCompiling.insert(k);
    return nullptr;
  }
  Pipeline* pPipeline = found->second.get();
  if (!isCompiled(*pPipeline)) {
    rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
    // One ask per frame may complete a job. If one in frame 100 has done so, other unfinished
    // pipelines get null at once until frame 101, so a program with two stages can take several
    // frames.
    if (pDevice == nullptr || m.uLastCompletionFrame == g_rigworkFrameCounter) return nullptr;
    m.uLastCompletionFrame = g_rigworkFrameCounter;
    rend::ShaderCompiler::completeFinishedShaders(*pDevice, 1);
    // The job just completed may have belonged to another pipeline.
    if (!isCompiled(*pPipeline)) return nullptr;
  }
  // The erase succeeds only on the first ask after compiling, so layouts are not gone through on
  // every later look-up.
  if (m.setCompiling.erase(k) != 0) createLayouts();
  return pPipeline;
}

// True only for a pipeline that was made and lacks a shader; an on-demand description not yet
// started gives false, as does an unknown one.
bool PipelineCache::isCompiling(const ShaderDesc& desc) {
  const Maps& m = maps();
  const auto found = m.mapPipelines.find(hashPipeline(desc));
  return found != m.mapPipelines.end() && !isCompiled(*found->second);
}

// Compiles nothing. A description already made, or already registered under the same key, is
// ignored.
void PipelineCache::registerOnDemand(const ShaderDesc& desc) {
  Maps& m = maps();
  const uint64_t k = hashPipeline(desc);
  if (m.mapPipelines.count(k) == 0) m.mapOnDemand.emplace(k, desc);
}

size_t PipelineCache::getOnDemandCount() { return maps().mapOnDemand.size(); }

std::vector<ShaderDesc> PipelineCache::getOnDemandDescriptions() {
  std::vector<ShaderDesc> vecDescs;
  for (const auto& [uKey, desc] : maps().mapOnDemand)
    vecDescs.push_back(desc);
  return vecDescs;
}

// Descriptions that are not waiting are skipped, and a repeated one counts once because its entry
// is gone by then: A, A, B returns 2.
size_t PipelineCache::makeOnDemand(const std::vector<ShaderDesc>& vecDescs) {
  Maps& m = maps();
  size_t uMade = 0;
  for (const ShaderDesc& desc : vecDescs) {
    const auto onDemand = m.mapOnDemand.find(hashPipeline(desc));
    if (onDemand == m.mapOnDemand.end()) continue;
    const ShaderDesc registered = onDemand->second;
    m.mapOnDemand.erase(onDemand);
    createPipeline(registered);
    ++uMade;
  }
  if (uMade == 0) return 0;
  // One wait for all: their cache reads and source expansions run in parallel.
  if (rend::D3D11Device* pDevice = rend::D3D11Device::getInstance())
    rend::ShaderCompiler::waitForShaders(*pDevice);
  createLayouts();
  return uMade;
}

// Like makeOnDemand, but does not wait. The key goes into setCompiling, so that createLayouts
// leaves the pipeline alone until then, and into vecStarted, so that completeStarted follows it
// up.
size_t PipelineCache::startOnDemand(const std::vector<ShaderDesc>& vecDescs) {
  Maps& m = maps();
  size_t uStarted = 0;
  for (const ShaderDesc& desc : vecDescs) {
    const uint64_t k = hashPipeline(desc);
    const auto onDemand = m.mapOnDemand.find(k);
    if (onDemand == m.mapOnDemand.end()) continue;
    const ShaderDesc registered = onDemand->second;
    m.mapOnDemand.erase(onDemand);
    createPipeline(registered);
    m.setCompiling.insert(k);
    m.vecStarted.push_back(k);
    ++uStarted;
  }
  return uStarted;
}

// Meant to be called repeatedly until it returns false, that is until no started pipeline is left
// to watch. Pipelines found compiled leave the list and get their layouts together in one pass.
bool PipelineCache::completeStarted(size_t uMaxJobs) {
  Maps& m = maps();
  if (m.vecStarted.empty()) return false;
  rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
  if (pDevice != nullptr) rend::ShaderCompiler::completeFinishedShaders(*pDevice, uMaxJobs);
  bool bCompiled = false;
  std::erase_if(m.vecStarted, [&](uint64_t k) {
    const auto found = m.mapPipelines.find(k);
    if (found == m.mapPipelines.end()) return true;
    if (!isCompiled(*found->second)) {
      // Without a device nothing completes them here; a frame's look-up still can.
      return pDevice == nullptr;
    }
    // Has to come before createLayouts. findReadyPipeline may have removed the key already, which
    // does no harm.
    m.setCompiling.erase(k);
    bCompiled = true;
    return true;
  });
  if (bCompiled) createLayouts();
  return !m.vecStarted.empty();
}

void PipelineCache::waitForStarted() {
  if (maps().vecStarted.empty()) return;
  if (rend::D3D11Device* pDevice = rend::D3D11Device::getInstance())
    rend::ShaderCompiler::waitForShaders(*pDevice);
  // The wait has done the compiling; this call takes the finished keys off the list and makes
  // their layouts.
  completeStarted(0);
}

uint64_t PipelineCache::getLookUpCompileCount() { return maps().uLookUpCompiles; }

// Every Pipeline pointer handed out before is invalid afterwards. The reported misses and the
// look-up count are kept, so a miss already logged is not logged again.
void PipelineCache::clear() {
  Maps& m = maps();
  m.mapOnDemand.clear();
  m.setCompiling.clear();
  m.vecStarted.clear();
  m.uLastCompletionFrame = UINT32_MAX;
  ++s_uGeneration;
  // Pipelines go first because they point into the other two maps. Destroying a program also makes
  // the compiler forget its pending jobs.
  m.mapPipelines.clear();
  m.mapPrograms.clear();
  m.mapLayouts.clear();
}

size_t PipelineCache::getPipelineCount() { return maps().mapPipelines.size(); }
size_t PipelineCache::getProgramCount() { return maps().mapPrograms.size(); }
size_t PipelineCache::getLayoutCount() { return maps().mapLayouts.size(); }

// The pointers stay owned by the map and are valid until clear.
std::vector<rend::D3D11ShaderProgram*> PipelineCache::getPrograms() {
  std::vector<rend::D3D11ShaderProgram*> vecOut;
  for (auto& [uKey, pProgram] : maps().mapPrograms)
    vecOut.push_back(pProgram.get());
  return vecOut;
}

// Takes DXGI format numbers; a number outside the ranges gives 0.
uint32_t getFormatBits(uint32_t f) {
  if (f >= 1 && f <= 4) return 128;
  if (f >= 5 && f <= 8) return 96;
  if ((f >= 9 && f <= 22) || f == 66) return 64;
  if ((f >= 23 && f <= 47) || (f >= 67 && f <= 69) || f == 87 || f == 88) return 32;
  if ((f >= 48 && f <= 59) || f == 85 || f == 86) return 16;
  if (f >= 60 && f <= 65) return 8;
  // Block-compressed formats: the bits are those of a 4 x 4 block, not of one texel.
  if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81)) return 64;
  if ((f >= 73 && f <= 78) || (f >= 82 && f <= 84)) return 128;
  return 0;
}

// Adds up the elements of all slots, per-vertex and per-instance alike: formats 6 and 28 give 96 +
// 32 = 128 bits.
uint32_t getInputElementBits(const std::vector<InputElement>& vecElements) {
  uint32_t uBits = 0;
  for (const InputElement& element : vecElements)
    uBits += getFormatBits(element.eFormat);
  return uBits;
}

// Makes vecDefines equal to the given list while reusing its strings. The views must not point
// into vecDefines itself, whose strings are overwritten as the loop goes on.
void setDefines(std::vector<std::string>& vecDefines, const std::string_view* pDefines, size_t uCount) {
  if (vecDefines.size() > uCount) vecDefines.resize(uCount);
  for (size_t i = 0; i < uCount; ++i) {
    // A list refilled each frame mostly holds the same strings again: a compare reads what an
    // assignment would write, and writes nothing.
    if (i < vecDefines.size()) {
      if (vecDefines[i] != pDefines[i]) vecDefines[i].assign(pDefines[i]);
    } else {
      vecDefines.emplace_back(pDefines[i]);
    }
  }
}

void setDefines(std::vector<std::string>& vecDefines, std::initializer_list<std::string_view> defines) {
  setDefines(vecDefines, defines.begin(), defines.size());
}

// Sorts the list's own array in place. This is the order createPipeline stores, so a description
// filled this way can be answered from its memo.
void DefineList::applySorted(std::vector<std::string>& vecDefines) {
  std::sort(arrDefines, arrDefines + uCount);
  setDefines(vecDefines, arrDefines, uCount);
}
