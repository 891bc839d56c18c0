// The GPU side of a particle scene: the techniques' textures in the atlas, the technique records
// on the GPU, and the billboards of the four draw lists drawn from one borrowed instance buffer.
#include "effect/ParticleDrawDevice.h"
#include "effect/ParticleScene.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

constexpr const char* kMissingTexture = "$GAME_DATA/Particles/Textures/missing_tex.tga";
// Capacity never passes 65536 instances, so this bound is only reached from 2048 bytes per
// instance on.
constexpr uint64_t kInstanceBufferLimit = 134217728; // 128 MiB

// Anything that exists counts, a directory too. The error_code overload keeps a bad path from
// throwing; an error is treated as an absent file.
bool fileExists(const std::string& sPath) {
  if (sPath.empty()) return false;
  const std::string sResolved = DirectoryManager::resolvePath(sPath);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(sResolved, error);
  return !error && status.type() != std::filesystem::file_type::none &&
         status.type() != std::filesystem::file_type::not_found;
}

} // namespace

// The old device must still be alive here, since the borrowed buffer and the technique buffer go
// back through it before the switch. The atlas is only forgotten, not released. The new technique
// buffer starts unwritten, so uploadBuffers has to run again before a draw.
void ParticleScene::setDrawDevice(ParticleDrawDevice* pDevice) {
  if (pDevice == m_pDevice) return;
  waitForSort();
  if (m_pDevice) {
    if (m_pGPUBorrowedInstanceBuffer) m_pDevice->returnInstanceBuffer(m_pGPUBorrowedInstanceBuffer);
    if (m_pGPUTechniqueBuffer) m_pDevice->releaseTechniqueBuffer(m_pGPUTechniqueBuffer);
  }
  m_pGPUBorrowedInstanceBuffer = nullptr;
  m_pGPUTechniqueBuffer = nullptr;
  m_pAtlas = nullptr;
  m_pDevice = pDevice;
  if (!m_pDevice) return;
  // Sized to the whole record array because uploadBuffers writes it in one piece. When creation
  // fails the pointer stays null and that write is skipped.
  m_pGPUTechniqueBuffer = m_pDevice->createTechniqueBuffer(uint32_t(sizeof(m_arrTechniqueData)));
  if (!m_pGPUTechniqueBuffer) RW_ASSERT_TEXT("m_pGPUTechniqueBuffer");
}

// Only hands out atlas keys; uploadBuffers turns them into rectangles and therefore has to run
// afterwards.
void ParticleScene::loadTechniqueTextures() {
  if (!m_pDevice) return;
  for (ParticleTechnique* pTechnique : m_vecTechniques) {
    ParticleTechnique& technique = *pTechnique;
    if (technique.iParticleType != 0) continue;
    const std::string& sDiffuse = technique.material.sDiffuse;
    // No atlas, an absent file and an image the atlas refuses all end in key 0, which leads to the
    // replacement texture below. If that is refused as well, the key stays 0.
    uint64_t uKey = m_pAtlas && fileExists(sDiffuse) ? m_pDevice->addAtlasImage(m_pAtlas, sDiffuse) : 0;
    if (uKey == 0 && m_pAtlas) uKey = m_pDevice->addAtlasImage(m_pAtlas, kMissingTexture);
    technique.uTextureKey = uKey;
  }
}

// Goes from texture keys to rectangles, then to technique records, then to the GPU. The order
// matters: buildTechniques has to come after the rectangles are stored and before the buffer is
// written.
void ParticleScene::uploadBuffers() {
  if (m_pDevice)
    for (ParticleTechnique* pTechnique : m_vecTechniques) {
      ParticleTechnique& technique = *pTechnique;
      if (technique.iParticleType != 0) continue;
      float arrRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      int32_t iPage = 0;
      if (!m_pAtlas || !m_pDevice->findAtlasImage(m_pAtlas, technique.uTextureKey, arrRect, iPage)) {
        // The look-up gets arrRect and iPage by reference, so they are reset in case a failed one
        // has written to them.
        arrRect[0] = arrRect[1] = arrRect[2] = arrRect[3] = 0.0f;
        iPage = 0;
      }
      std::copy(arrRect, arrRect + 4, technique.arrAtlasRect);
      technique.iAtlasPage = iPage;
    }
  buildTechniques();
  if (m_pDevice && m_pGPUTechniqueBuffer)
    m_pDevice->writeTechniqueBuffer(m_pGPUTechniqueBuffer, m_arrTechniqueData.data(),
                                    uint32_t(sizeof(m_arrTechniqueData)));
}

// Doubles from 512 until the capacity is above n, so nearby counts ask for the same buffer size:
// 511 gives 512, while 512 gives 1024. prepareInstances turns away counts from 65535 on before
// calling, which keeps the doubling far from 32-bit overflow.
uint32_t ParticleScene::instanceCapacityFor(uint32_t n) {
  uint32_t uCapacity = 512;
  while (uCapacity < n + 1)
    uCapacity *= 2;
  return uCapacity;
}

// Fills one borrowed buffer with the instances of all four lists for draw or drawPreview to use.
// It has to run before them, and releaseInstances after them.
void ParticleScene::prepareInstances() {
  const uint32_t n = getVisibleBillboardCount();
  if (m_pGPUBorrowedInstanceBuffer) {
    RW_ASSERT_TEXT("m_pGPUBorrowedInstanceBuffer == nullptr");
    if (n == 0) return;
    // Replaced by the new one; given back so that the pool does not lose it.
    if (m_pDevice) m_pDevice->returnInstanceBuffer(m_pGPUBorrowedInstanceBuffer);
    m_pGPUBorrowedInstanceBuffer = nullptr;
  }
  if (n == 0 || !m_pDevice) return;
  waitForSort();
  // From 65535 billboards on, the scene draws none of them rather than a part.
  if (n >= 65535) return;
  // Multiplied in 64 bits so that the product cannot wrap before it is compared with the limit.
  const uint64_t uBytes = uint64_t(instanceCapacityFor(n)) * kParticleInstanceBytes;
  if (uBytes >= kInstanceBufferLimit) return;
  void* pBuffer = m_pDevice->borrowInstanceBuffer(uint32_t(uBytes), uint32_t(kParticleInstanceBytes));
  if (!pBuffer) return;
  if (uint8_t* pOut = m_pDevice->mapInstanceBuffer(pBuffer)) {
    writeInstances(pOut);
    m_pDevice->unmapInstanceBuffer(pBuffer);
  }
  // Held until releaseInstances, a later prepareInstances or a change of device gives it back.
  m_pGPUBorrowedInstanceBuffer = pBuffer;
}

// Builds the one define list shared by the opaque, subtract and multiply lists. Apart from ambient
// light and fog it is fixed, whatever flags the techniques have.
std::vector<std::string> ParticleScene::commonDefinesFor(bool bAmbient, bool bFog) {
  std::vector<std::string> vec = {"FORWARD"};
  if (bAmbient) vec.emplace_back("VS_AMBIENT_LIGHT");
  if (bFog) vec.emplace_back("OUTDOOR_FOG");
  for (const char* sz : {"NORMALS", "PS_ADDITIVE_BLEND", "CUTOFF", "VS_TYPE_SPRITE", "VS_TYPE_AXIAL_SELF"})
    vec.emplace_back(sz);
  return vec;
}

// Names only what the flags in f ask for. Fog and shadows also need the Shadows flag: with Normal
// and Cutoff alone, and bFog and bShadows both true, the list is FORWARD, NORMALS and CUTOFF, plus
// the ambient define if asked for.
std::vector<std::string> ParticleScene::sortedDefinesFor(uint32_t f, bool bAmbient, bool bFog,
                                                         bool bShadows) {
  std::vector<std::string> vec = {"FORWARD"};
  if (bAmbient) vec.emplace_back("VS_AMBIENT_LIGHT");
  if (bFog && (f & ParticleShaderFlag::Shadows)) vec.emplace_back("OUTDOOR_FOG");
  if (bShadows && (f & ParticleShaderFlag::Shadows)) vec.emplace_back("SHADOWS");
  if (f & ParticleShaderFlag::Normal) vec.emplace_back("NORMALS");
  if (f & ParticleShaderFlag::BlendAdd) vec.emplace_back("PS_BLEND_ADD");
  if (f & ParticleShaderFlag::OtherBlend) vec.emplace_back("PS_ADDITIVE_BLEND");
  if (f & ParticleShaderFlag::Cutoff) vec.emplace_back("CUTOFF");
  if (f & ParticleShaderFlag::Sprite) vec.emplace_back("VS_TYPE_SPRITE");
  if (f & ParticleShaderFlag::AxialSelf) vec.emplace_back("VS_TYPE_AXIAL_SELF");
  return vec;
}

std::vector<std::string> ParticleScene::commonPipelineDefines(bool bFog) const {
  return commonDefinesFor(m_pDevice && m_pDevice->hasAmbientLight(), bFog);
}

std::vector<std::string> ParticleScene::sortedPipelineDefines(bool bFog, bool bShadows) const {
  return sortedDefinesFor(m_uSortedFlags, m_pDevice && m_pDevice->hasAmbientLight(), bFog, bShadows);
}

// Lists in advance what draw can ask findPipeline for, using the same two define builders as draw,
// so a new define added there is covered here too. A new flag must also join kDefineFlags, or its
// variants are missed.
std::vector<std::vector<std::string>> ParticleScene::reachablePipelineDefines() const {
  // Only the flags that name a define tell two sorted pipelines apart.
  constexpr uint32_t kDefineFlags = ParticleShaderFlag::Shadows | ParticleShaderFlag::Normal |
                                    ParticleShaderFlag::BlendAdd | ParticleShaderFlag::OtherBlend |
                                    ParticleShaderFlag::Cutoff | ParticleShaderFlag::Sprite |
                                    ParticleShaderFlag::AxialSelf;
  // A frame's sorted flags are the union of those of the sorted techniques it shows: every union
  // of the techniques' own patterns (at most 128 over seven flags), and none at all, since the draw
  // asks for both of its pipelines every frame, particles or none.
  std::set<uint32_t> setUnions = {0};
  for (const ParticleTechnique* pTechnique : m_vecTechniques) {
    const ParticleTechnique& technique = *pTechnique;
    const int32_t iBlend = technique.material.iBlendMode;
    // Lets through billboards with blend mode 0, 1, 5 or a negative one. This has to agree with
    // the rule that fills the sorted list, or draw will ask for pipelines that were not prepared.
    if (technique.iParticleType != 0 || iBlend > 5 || (iBlend >= 2 && iBlend <= 4)) continue;
    const uint32_t uPattern = technique.uShaderFlags & kDefineFlags;
    // Joins the new pattern with each union found so far: patterns 1 and 2 take the set from {0}
    // to {0, 1} and then to {0, 1, 2, 3}. The results are gathered apart so that the loop does not
    // walk over its own additions.
    std::vector<uint32_t> vecNew = {uPattern};
    for (uint32_t uUnion : setUnions)
      vecNew.push_back(uUnion | uPattern);
    setUnions.insert(vecNew.begin(), vecNew.end());
  }
  std::set<std::vector<std::string>> setLists;
  // Sorting makes lists with the same defines equal, so the set keeps one of each.
  auto add = [&setLists](std::vector<std::string> vec) {
    std::sort(vec.begin(), vec.end());
    setLists.insert(std::move(vec));
  };
  // Without any sorted technique this leaves six lists: four common ones, and two sorted ones,
  // since fog and shadows change nothing when no flag is set.
  for (const bool bAmbient : {false, true})
    for (const bool bFog : {false, true}) {
      add(commonDefinesFor(bAmbient, bFog));
      for (uint32_t uUnion : setUnions)
        for (const bool bShadows : {false, true})
          add(sortedDefinesFor(uUnion, bAmbient, bFog, bShadows));
    }
  return {setLists.begin(), setLists.end()};
}

// Call it once the techniques have their shader flags, as the lists are worked out from those.
void ParticleScene::preparePipelines() {
  if (m_pDevice) m_pDevice->preparePipelines(reachablePipelineDefines());
}

// Draws the four lists from one buffer, where they lie back to back as opaque, sorted, subtract,
// multiply. With 3, 5 and 2 instances in the first three, sorted starts at 3, subtract at 8 and
// multiply at 10. The offsets come from the present list sizes, so the lists must not change
// between prepareInstances and this call.
void ParticleScene::draw(uint32_t uRenderState, bool bShadows, void* pFogTexture) {
  if (!m_pDevice) return;
  ParticleDrawDevice& device = *m_pDevice;
  // The pipelines are asked for every frame, particles or none: a pipeline compiles over the
  // frames after its first ask, and so is ready by the time the first particles come.
  const std::vector<std::string> vecCommon = commonPipelineDefines(pFogTexture != nullptr);
  const void* pCommon = device.findPipeline(vecCommon);
  const void* pSorted = device.findPipeline(sortedPipelineDefines(pFogTexture != nullptr, bShadows));
  if (!m_pGPUBorrowedInstanceBuffer) return;
  // A pipeline that is still compiling is expected and passes quietly; only one that is truly
  // missing is reported.
  if (!pCommon && !device.isCompiling(vecCommon)) RW_ASSERT_TEXT("pCommonPipeline");
  device.applyRenderState(uRenderState);
  device.bindTextures(m_pAtlas, false, pFogTexture);
  device.bindBuffers(m_pGPUBorrowedInstanceBuffer, m_pGPUTechniqueBuffer);
  device.setStripTopology(true);
  // The list sizes below may only be read once the sort has ended.
  waitForSort();
  const uint32_t uOpaque = uint32_t(m_vecOpaque.size()), uSorted = uint32_t(m_vecSorted.size()),
                 uSubtract = uint32_t(m_vecSubtract.size()), uMultiply = uint32_t(m_vecMultiply.size());
  if (uOpaque && pCommon) {
    device.bindPipeline(pCommon);
    device.drawInstances(4, uOpaque, 0);
  }
  if (uSorted) {
    // Without its pipeline a list goes undrawn, but its count still goes into the offsets of the
    // lists after it, because its instances are in the buffer.
    if (pSorted) {
      device.bindPipeline(pSorted);
      device.drawInstances(4, uSorted, uOpaque);
    }
  }
  if (uSubtract && pCommon) {
    device.bindPipeline(pCommon);
    device.setBlend(ParticleDrawDevice::Blend::Subtract);
    device.drawInstances(4, uSubtract, uOpaque + uSorted);
  }
  if (uMultiply && pCommon) {
    // Bound again because the sorted pipeline may still be active when the subtract list was
    // empty.
    device.bindPipeline(pCommon);
    device.setBlend(ParticleDrawDevice::Blend::Multiply);
    device.drawInstances(4, uMultiply, uOpaque + uSorted + uSubtract);
  }
  // Puts back the triangle list topology for whatever is drawn next.
  device.setStripTopology(false);
  device.clearTextures();
}

// Draws all four lists with a single pipeline, so only the last two need a blend change. A missing
// preview pipeline is reported and nothing is drawn.
void ParticleScene::drawPreview(uint32_t uRenderState) {
  if (!m_pGPUBorrowedInstanceBuffer || !m_pDevice) return;
  ParticleDrawDevice& device = *m_pDevice;
  const void* pPreview = device.getPreviewPipeline();
  if (!pPreview) {
    RW_ASSERT_TEXT("pPreviewPipeline");
    return;
  }
  device.applyRenderState(uRenderState);
  device.bindPipeline(pPreview);
  device.bindTextures(m_pAtlas, true, nullptr);
  device.bindBuffers(m_pGPUBorrowedInstanceBuffer, m_pGPUTechniqueBuffer);
  device.setStripTopology(true);
  waitForSort();
  uint32_t uFirst = 0;
  // uFirst moves on by each list's count, so the calls below must keep the order in which the
  // lists lie in the buffer. eBlend is ignored while bBlend is false.
  auto drawList = [&](uint32_t uCount, bool bBlend, ParticleDrawDevice::Blend eBlend) {
    if (uCount == 0) return;
    if (bBlend) device.setBlend(eBlend);
    device.drawInstances(4, uCount, uFirst);
    uFirst += uCount;
  };
  drawList(uint32_t(m_vecOpaque.size()), false, ParticleDrawDevice::Blend::Subtract);
  drawList(uint32_t(m_vecSorted.size()), false, ParticleDrawDevice::Blend::Subtract);
  drawList(uint32_t(m_vecSubtract.size()), true, ParticleDrawDevice::Blend::Subtract);
  drawList(uint32_t(m_vecMultiply.size()), true, ParticleDrawDevice::Blend::Multiply);
  device.setStripTopology(false);
  device.clearTextures();
}

// After this draw and drawPreview return early until prepareInstances borrows again. A repeated
// call gives nothing back twice, as the pointer is cleared.
void ParticleScene::releaseInstances() {
  waitForSort();
  if (!m_pGPUBorrowedInstanceBuffer) return;
  if (m_pDevice) m_pDevice->returnInstanceBuffer(m_pGPUBorrowedInstanceBuffer);
  m_pGPUBorrowedInstanceBuffer = nullptr;
}
