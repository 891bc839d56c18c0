// Drawing the frame's decals: culling and sorting the submitted ones, the constant buffer of their
// records and the instanced draws of the unit box, batched by near flag, material, stencil
// reference and glow.
#include "renderer/DecalManager.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/math/Aabb.h"
#include "platform/gpu/GpuContext.h"
#include "renderer/Frustum.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_buffer.h"
#include "renderer/dx11/d3d11_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kBlendDecal = 13;
constexpr uint32_t kDepthDecalFront = 29; // greater, no writes, stencil low three bits equal
constexpr uint32_t kShaderFormatFloat4 = 2;

// The box's 12 triangles, as signs of x, y and z.
constexpr int8_t kBoxCorners[36][3] = {
    {-1, 1, -1}, {1, 1, -1},   {1, -1, -1},  {1, -1, -1},  {-1, -1, -1}, {-1, 1, -1},
    {1, 1, -1},  {1, 1, 1},    {1, -1, 1},   {1, -1, 1},   {1, -1, -1},  {1, 1, -1},
    {-1, 1, 1},  {-1, 1, -1},  {-1, -1, -1}, {-1, -1, -1}, {-1, -1, 1},  {-1, 1, 1},
    {1, 1, 1},   {-1, 1, 1},   {-1, -1, 1},  {-1, -1, 1},  {1, -1, 1},   {1, 1, 1},
    {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1},  {1, -1, -1},  {1, -1, 1},   {-1, -1, 1},
    {-1, 1, 1},  {1, 1, 1},    {1, 1, -1},   {1, 1, -1},   {-1, 1, -1},  {-1, 1, 1}};

// All materials share one shader source and differ only in their defines. The single float4 input
// matches the 16-byte vertices of the box.
ShaderDesc decalShaderDesc(const std::vector<std::string>& vecDefines) {
  ShaderDesc desc;
  desc.sPath = "$GAME_DATA/Shaders/hlsl/main_decals.glsl";
  desc.sVertexShader = "mainVS";
  desc.sPixelShader = "mainPS";
  desc.vecDefines = vecDefines;
  desc.vecInputElements = {InputElement{"POSITION", 0, kShaderFormatFloat4, 0, true}};
  return desc;
}

// Rows 0 to 2 of a matrix as the shader reads them: three rotation-scale entries and the
// translation of each row.
void writeRows(float* pOut, const Mat4& m) {
  // glm indexes a matrix by column first, so m[c][r] picks row r, and the translation lands at
  // floats 3, 7 and 11. The fourth row is dropped, which loses nothing only for affine matrices.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      pOut[r * 4 + c] = m[c][r];
}

} // namespace

DecalManager::DecalManager() {
  for (CPUDecal& decal : m_arrCPUDecals)
    decal = CPUDecal();
}

DecalManager::~DecalManager() {
  freeCatalogue();
  if (g_rigworkResourceManager)
    for (BufferResource* pBuffer : {m_pDecalBox, m_pDecalConstantBuffer, m_pDecalOffsetConstantBuffer})
      if (pBuffer) g_rigworkResourceManager->destroyBuffer(pBuffer);
}

// Made on the first frame that draws decals: the render state manager makes the decal manager
// before the device and the resource manager exist.
void DecalManager::createDrawingResources() {
  // The box pointer marks the set as made, so the calls from prepare and render return at once
  // after the first success.
  if (m_pDecalBox || !g_rigworkResourceManager) return;
  std::array<float, 36 * 4> arrVertices{};
  for (size_t i = 0; i < 36; ++i) {
    // Gives a unit box from -0.5 to 0.5, the same extents prepare uses for culling; changing one
    // without the other would cull visible decals or keep hidden ones.
    for (size_t k = 0; k < 3; ++k)
      arrVertices[i * 4 + k] = 0.5f * float(kBoxCorners[i][k]);
    arrVertices[i * 4 + 3] = 1.0f;
  }
  m_pDecalBox = g_rigworkResourceManager->createBuffer(arrVertices.data(), sizeof(arrVertices), 16,
                                                       resource::BufferType_Vertex, "DecalVertexBuffer",
                                                       resource::BufferUsage_Immutable);
  if (!m_pDecalBox) RW_ASSERT_TEXT("m_pDecalBox");
  m_pDecalConstantBuffer = g_rigworkResourceManager->createBuffer(
      nullptr, kMaxVisible * kGpuDecalBytes, kGpuDecalBytes, resource::BufferType_Constant,
      "DecalConstantBuffer", resource::BufferUsage_Dynamic);
  if (!m_pDecalConstantBuffer) RW_ASSERT_TEXT("m_pDecalConstantBuffer");
  m_pDecalOffsetConstantBuffer =
      g_rigworkResourceManager->createBuffer(nullptr, 16, 4, resource::BufferType_Constant,
                                             "DecalOffsetConstantBuffer", resource::BufferUsage_Dynamic);
  if (!m_pDecalOffsetConstantBuffer) RW_ASSERT_TEXT("m_pDecalOffsetConstantBuffer");
  for (BufferResource* pBuffer : {m_pDecalConstantBuffer, m_pDecalOffsetConstantBuffer})
    if (pBuffer) pBuffer->m_uStageFlags = 3;
  const auto& arrDefines = getDecalShaderDefines();
  for (size_t i = 0; i < arrDefines.size(); ++i) {
    // A combination without defines keeps a null pipeline. Index i serves material id i + 1.
    if (arrDefines[i].empty()) continue;
    m_vecDecalPipelines[i] = PipelineCache::findPipeline(decalShaderDesc(arrDefines[i]));
    if (!m_vecDecalPipelines[i]) RW_ASSERT_TEXT("m_vecDecalPipelines[i]");
  }
}

// When the array is full the decal is dropped and the stored ones are left unchanged.
bool DecalManager::submit(const CPUDecal& decal) {
  if (m_uCPUDecalCount >= kMaxSubmitted) return false;
  m_arrCPUDecals[m_uCPUDecalCount++] = decal;
  return true;
}

// From the top: order in 10 bits, near flag in 1, material in 11, stencil reference in 2, glow in
// 8. Order 1, not near, material 3, stencil 1 and glow 128 give 0x400D80. Order outranks the state
// fields, so layering wins over batching. Values too large for their field lose their high bits:
// order 1024 sorts as 0.
uint32_t DecalManager::sortKey(const CPUDecal& decal, const DecalDescription& description, bool bNearPlane) {
  return ((decal.uOrder & 0x3FFu) << 22) | (uint32_t(bNearPlane) << 21) |
         ((description.uMaterialId & 0x7FFu) << 10) | ((description.uStencilRef & 3u) << 8) |
         (description.uGlow & 0xFFu);
}

// Sorts the submitted decals by distance, culls them, sorts the survivors by state key and uploads
// their records in that order. It only ever sets bNormalsNeeded to true, so the caller must clear
// it first.
void DecalManager::prepare(const Frustum& frustum, const Mat4& view, bool& bNormalsNeeded) {
  m_uVisibleDecalCount = 0;
  if (m_uCPUDecalCount == 0) return;
  createDrawingResources();
  for (uint32_t i = 0; i < m_uCPUDecalCount; ++i) {
    const Vec3 d = m_arrCPUDecals[i].transform.getPosition() - frustum.cameraPosition;
    // Squared distance orders the same as distance and saves the root.
    m_arrDecalDistances[i] = {glm::dot(d, d), i};
  }
  std::sort(m_arrDecalDistances.begin(), m_arrDecalDistances.begin() + m_uCPUDecalCount,
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Going from near to far means that when more than kMaxVisible pass the culling, the farthest
  // are left out.
  for (uint32_t n = 0; n < m_uCPUDecalCount && m_uVisibleDecalCount < kMaxVisible; ++n) {
    CPUDecal& decal = m_arrCPUDecals[m_arrDecalDistances[n].second];
    if (decal.uDecalId >= m_uDecalsSize) {
      // Not drawn with some other decal's description.
      RW_ASSERT_TEXT("pCPUDecal->uDecalId >= 0 && pCPUDecal->uDecalId < m_uDecalsSize");
      continue;
    }
    const Mat4& world = decal.transform.getMatrix();
    Aabb box = Aabb::fromMinMax(Vec3(-0.5f), Vec3(0.5f));
    box = Aabb::transform(box, world);
    const Vec3 centre = 0.5f * (box.m_min + box.m_max);
    const float fRadius = 0.5f * glm::length(box.m_max - box.m_min);
    bool bCulled = false;
    // A cheap sphere test around the world box. With radius 2, a centre at signed distance -3 from
    // a plane is culled, while one at -1 is kept for the box test.
    for (const auto& plane : frustum.arrPlanes)
      bCulled =
          bCulled || plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z + plane[3] < -fRadius;
    if (bCulled || Frustum::testAabb(frustum, box.m_min, box.m_max) == 0) continue;
    // Set when at least one corner of the world box lies behind plane 4. The axis-aligned box
    // encloses the rotated one, so the flag can come on slightly early but does not miss a
    // crossing.
    bool bNear = false;
    const auto& near = frustum.arrPlanes[4];
    for (int c = 0; c < 8; ++c) {
      const Vec3 corner((c & 1) ? box.m_max.x : box.m_min.x, (c & 2) ? box.m_max.y : box.m_min.y,
                        (c & 4) ? box.m_max.z : box.m_min.z);
      bNear = bNear || near[0] * corner.x + near[1] * corner.y + near[2] * corner.z + near[3] < 0.0f;
    }
    const DecalDescription& description = m_pDecalDescriptions[decal.uDecalId];
    if (description.uMaterialId & DecalMaterial_Nor) bNormalsNeeded = true;
    m_arrVisibleDecals[m_uVisibleDecalCount++] = {sortKey(decal, description, bNear),
                                                  m_arrDecalDistances[n].second};
  }
  // From here on the key alone decides the order. The earlier distance order is not kept, and
  // std::sort promises nothing among equal keys.
  std::sort(m_arrVisibleDecals.begin(), m_arrVisibleDecals.begin() + m_uVisibleDecalCount,
            [](const auto& a, const auto& b) { return a.first < b.first; });
  if (!m_pDecalConstantBuffer || m_uVisibleDecalCount == 0) return;
  std::array<uint8_t, kMaxVisible * kGpuDecalBytes> arrRecords{};
  for (uint32_t i = 0; i < m_uVisibleDecalCount; ++i) {
    CPUDecal& decal = m_arrCPUDecals[m_arrVisibleDecals[i].second];
    const DecalDescription& description = m_pDecalDescriptions[decal.uDecalId];
    const Mat4 m = view * decal.transform.getMatrix();
    float arrFloats[28];
    // Floats 0 to 11 take the box to view space, 12 to 23 take view space back to the box, and 24
    // to 27 hold the texture offset and size.
    writeRows(arrFloats, m);
    writeRows(arrFloats + 12, Mat4(glm::inverse(glm::mat4(m))));
    arrFloats[24] = description.vUvOffset.x;
    arrFloats[25] = description.vUvOffset.y;
    arrFloats[26] = description.vUvSize.x;
    arrFloats[27] = description.vUvSize.y;
    const uint32_t arrWords[4] = {description.uDifSlice, description.uNorSlice, description.uAgsSlice,
                                  decal.uColor};
    uint8_t* pRecord = arrRecords.data() + size_t(i) * kGpuDecalBytes;
    std::memcpy(pRecord, arrFloats, sizeof(arrFloats));
    // The slices and colour are copied as raw integers after the 28 floats, at byte 112, and end
    // the data at byte 128. This layout has to match what the shader reads.
    std::memcpy(pRecord + 112, arrWords, sizeof(arrWords));
  }
  m_pDecalConstantBuffer->writeData(arrRecords.data(), uint64_t(m_uVisibleDecalCount) * kGpuDecalBytes);
}

// Needs prepare to have run for this frame. It walks the sorted list, gathers neighbours with
// equal state into a run and draws each run with one instanced call.
void DecalManager::render(rend::Renderer& renderer) {
  m_vecLastBatchFirsts.clear();
  createDrawingResources();
  rend::D3D11Device* pDevice = renderer.getDevice();
  if (!pDevice || !m_pDecalBox || !m_pDecalConstantBuffer || !m_pDecalOffsetConstantBuffer) return;
  gpu::Context& context = *pDevice->getContext();
  renderer.forgetBoundBuffers();
  m_pDecalBox->bind(0);
  m_pDecalConstantBuffer->bind(0);
  m_pDecalOffsetConstantBuffer->bind(1);
  TextureResource* arrTextures[3] = {m_vecTextureArrays[0], m_vecTextureArrays[1], m_vecTextureArrays[2]};
  renderer.setPixelTextures(arrTextures, 3, 2);
  const float arrFactor[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  pDevice->setBlendState(kBlendDecal, arrFactor);
  renderer.setTopology(0);
  // 576 bytes divided by a stride of 16 gives the 36 box vertices.
  const uint32_t uBoxVertices = uint32_t(m_pDecalBox->getBufferSize() / m_pDecalBox->getStride());
  uint32_t uFirst = 0, uCount = 0;
  // No field of a key can equal ~0u, so the first decal sets every state.
  uint32_t uNear = ~0u, uMaterial = ~0u, uStencil = ~0u, uGlow = ~0u;
  const Pipeline* pPipeline = nullptr;
  auto flush = [&] {
    if (uCount == 0) return;
    if (pPipeline) {
      // In Direct3D 11 the shader's instance id does not include the start instance, so the run's
      // first record index is passed in a constant buffer.
      const uint32_t arrOffset[4] = {uFirst, 0, 0, 0};
      m_pDecalOffsetConstantBuffer->writeData(arrOffset, sizeof(arrOffset));
      context.drawInstanced(uBoxVertices, uCount, 0, uFirst);
      m_vecLastBatchFirsts.push_back(uFirst);
    }
  };
  for (uint32_t i = 0; i < m_uVisibleDecalCount; ++i) {
    const uint32_t uKey = m_arrVisibleDecals[i].first;
    const uint32_t uKeyNear = (uKey >> 21) & 1u, uKeyMaterial = (uKey >> 10) & 0x7FFu,
                   uKeyStencil = (uKey >> 8) & 3u, uKeyGlow = uKey & 0xFFu;
    // Order is not compared: neighbours that differ only in order share a draw, and their
    // instances still follow the sorted sequence.
    if (uKeyNear != uNear || uKeyMaterial != uMaterial || uKeyStencil != uStencil || uKeyGlow != uGlow) {
      // The finished run has to be drawn before the states below change, or it would use those of
      // the next run. For states A, A, B this draws two instances from 0 when B is reached.
      flush();
      uFirst = i;
      uCount = 0;
      if (uKeyNear != uNear) pDevice->setRasterizerState(uKeyNear + 1);
      if (uKeyMaterial != uMaterial) {
        // Material ids start at 1, so id 1 uses pipeline 0. A run without a pipeline is skipped by
        // flush.
        if (uKeyMaterial == 0 || uKeyMaterial > m_vecDecalPipelines.size()) {
          RW_ASSERT_TEXT("uMaterialId > 0 && uMaterialId <= (sizeof(*RtlpNumberOf(m_vecDecalPipelines)))");
          pPipeline = nullptr;
        } else {
          pPipeline = m_vecDecalPipelines[uKeyMaterial - 1];
          if (!pPipeline) RW_ASSERT_TEXT("pPipeline");
        }
        if (pPipeline) renderer.bindShaders(pPipeline, false);
      }
      // Near decals use the depth state after kDepthDecalFront, so this depends on both the near
      // flag and the stencil reference.
      if (uKeyNear != uNear || uKeyStencil != uStencil)
        pDevice->setDepthStencilState(uint8_t(kDepthDecalFront + uKeyNear), uKeyStencil);
      if (uKeyGlow != uGlow) {
        // Glow travels in the blend factor's alpha: 255 becomes 1.0 and 128 about 0.5.
        const float arrGlow[4] = {1.0f, 1.0f, 1.0f, float(uKeyGlow) * (1.0f / 255.0f)};
        pDevice->setBlendState(kBlendDecal, arrGlow);
      }
      uNear = uKeyNear, uMaterial = uKeyMaterial, uStencil = uKeyStencil, uGlow = uKeyGlow;
    }
    ++uCount;
  }
  // The loop draws a run only when the next one begins, so the last run is drawn here.
  flush();
  renderer.clearPixelTextures(3, 2);
}
