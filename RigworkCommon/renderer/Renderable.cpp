/*
 * Builds, copies, checks and tears down renderables and the sub-meshes and instances they hold. A
 * sub-mesh holds an id of its own for its whole life and gives it back for reuse, while an
 * instance id goes along with copies. Instances live in two parallel arrays, the records in
 * m_vecInstances and their extra bytes packed in m_instanceData, so both have to grow and shrink
 * together. isValid checks that the materials' common stride fits those arrays, and destroy
 * releases the owned constant buffers before the levels that list them.
 */
#include "renderer/Renderable.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Util.h"
#include "renderer/RenderHandle.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>

namespace rend {

namespace {
std::atomic<uint32_t> s_uNextSubMeshId{0};
std::atomic<uint32_t> s_uNextInstanceId{0};

// Ids given back are used up before the counter moves on, which keeps the range of ids small. The
// counter hands out its old value, so the first new id is 0.
uint32_t acquireSubMeshId() {
  uint32_t uId = 0;
  if (RenderableIds::takeRecycledRenderableId(uId)) return uId;
  return s_uNextSubMeshId.fetch_add(1);
}

void releaseSubMeshId(uint32_t uId) {
  // ~0 stands for no id and must not get into the free list, where it would be handed out again.
  if (uId != ~0u) RenderableIds::releaseRenderableId(uId);
}

// A colour text ("RRGGBB" or "RRGGBBAA", leading '#' skipped) as packed RRGGBBAA; white for short
// texts.
uint32_t packColorText(const std::string& sText) {
  Color colour;
  Color::fromHexString(colour, sText);
  // Clamping keeps a channel from spilling into its neighbour's bits once shifted. Rounding is to
  // the nearest step: 0.5 gives 127.5 and so 128 (0x80).
  auto byte = [](float f) { return uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
  return byte(colour.r) << 24 | byte(colour.g) << 16 | byte(colour.b) << 8 | byte(colour.a);
}

// A buffer whose name hash is already listed takes over that entry's position, so the order of the
// list stays as it was. Null is ignored and never clears an entry.
void setBuffer(std::vector<BufferResource*>& vec, BufferResource* pBuffer) {
  if (!pBuffer) return;
  for (BufferResource*& pShared : vec)
    if (pShared && pShared->getNameHash() == pBuffer->getNameHash()) {
      pShared = pBuffer;
      return;
    }
  vec.push_back(pBuffer);
}
} // namespace

// Starts with room for the bounds of one instance.
RenderableSubMesh::RenderableSubMesh() : m_vecInstanceBounds(1), m_uId(acquireSubMeshId()) {}

// Copies the pointers, not the buffers and textures behind them. The fields are listed here and
// again in copyFields, so a new field has to be added to both; only the id is left out, since each
// record needs its own.
RenderableSubMesh::RenderableSubMesh(const RenderableSubMesh& other)
    : m_bounds(other.m_bounds), m_fRadius(other.m_fRadius), m_vecInstanceBounds(other.m_vecInstanceBounds),
      m_vecTextures(other.m_vecTextures), m_vecConstantBuffers(other.m_vecConstantBuffers),
      m_vecOwnedConstantBuffers(other.m_vecOwnedConstantBuffers), m_pVertexBuffer(other.m_pVertexBuffer),
      m_pIndexBuffer(other.m_pIndexBuffer), m_pAltIndexBuffer(other.m_pAltIndexBuffer),
      m_uVertexCount(other.m_uVertexCount), m_uVertexStart(other.m_uVertexStart),
      m_uIndexCount(other.m_uIndexCount), m_uIndexStart(other.m_uIndexStart),
      m_uAltIndexCount(other.m_uAltIndexCount), m_uAltIndexStart(other.m_uAltIndexStart),
      m_uPassMask(other.m_uPassMask), m_uMaterialId(other.m_uMaterialId), m_pMaterial(other.m_pMaterial),
      m_custom(other.m_custom), m_sName(other.m_sName), m_uDrawMode(other.m_uDrawMode),
      m_uId(acquireSubMeshId()) {
  std::memcpy(m_arrPoseBuffers, other.m_arrPoseBuffers, sizeof(m_arrPoseBuffers));
}

RenderableSubMesh& RenderableSubMesh::operator=(const RenderableSubMesh& other) {
  if (this != &other) copyFields(other);
  // The new id first: taking it after giving the old one back would take that same id again. Even
  // a record assigned to itself takes a new one, like every assigned record.
  const uint32_t uOld = m_uId;
  m_uId = acquireSubMeshId();
  releaseSubMeshId(uOld);
  return *this;
}

void RenderableSubMesh::copyFields(const RenderableSubMesh& other) {
  m_bounds = other.m_bounds;
  m_fRadius = other.m_fRadius;
  m_vecInstanceBounds = other.m_vecInstanceBounds;
  m_vecTextures = other.m_vecTextures;
  m_vecConstantBuffers = other.m_vecConstantBuffers;
  m_vecOwnedConstantBuffers = other.m_vecOwnedConstantBuffers;
  m_pVertexBuffer = other.m_pVertexBuffer;
  m_pIndexBuffer = other.m_pIndexBuffer;
  m_pAltIndexBuffer = other.m_pAltIndexBuffer;
  std::memcpy(m_arrPoseBuffers, other.m_arrPoseBuffers, sizeof(m_arrPoseBuffers));
  m_uVertexCount = other.m_uVertexCount;
  m_uVertexStart = other.m_uVertexStart;
  m_uIndexCount = other.m_uIndexCount;
  m_uIndexStart = other.m_uIndexStart;
  m_uAltIndexCount = other.m_uAltIndexCount;
  m_uAltIndexStart = other.m_uAltIndexStart;
  m_uPassMask = other.m_uPassMask;
  m_uMaterialId = other.m_uMaterialId;
  m_pMaterial = other.m_pMaterial;
  m_custom = other.m_custom;
  m_sName = other.m_sName;
  m_uDrawMode = other.m_uDrawMode;
}

RenderableSubMesh::~RenderableSubMesh() { releaseSubMeshId(m_uId); }

void RenderableSubMesh::setMaterial(const Material* pMaterial) {
  if (!pMaterial) {
    RW_ASSERT_TEXT("pMaterial");
    m_pMaterial = nullptr;
    m_uMaterialId = 0;
    m_uPassMask = 0;
    return;
  }
  // The id and pass mask are copies taken at this moment: a later change to the material's queue
  // mask reaches the sub-mesh only through another call.
  m_pMaterial = pMaterial;
  m_uMaterialId = pMaterial->uId;
  m_uPassMask = pMaterial->uRenderQueueMask;
}

void RenderableSubMesh::setConstantBuffer(BufferResource* pBuffer) {
  setBuffer(m_vecConstantBuffers, pBuffer);
}

void RenderableSubMesh::addOwnedConstantBuffer(BufferResource* pBuffer) {
  setBuffer(m_vecOwnedConstantBuffers, pBuffer);
}

uint32_t RenderableInstance::takeInstanceId() { return s_uNextInstanceId.fetch_add(1); }

RenderableInstance::RenderableInstance() : m_uInstanceId(takeInstanceId()) {
  // Assigned rather than built, so that its revision is ahead of its matrix revision.
  m_transform = Transform();
}

// The transform is assigned in the body for the same reason as in the default constructor.
RenderableInstance::RenderableInstance(const Transform& transform) : m_uInstanceId(takeInstanceId()) {
  m_transform = transform;
}

// The copy shares the original's id. As this constructor also suppresses the implicit move,
// m_vecInstances copies its elements when it grows, and keeping the id here is what lets an
// instance stay the same one across that.
RenderableInstance::RenderableInstance(const RenderableInstance& other)
    : m_uInstanceId(other.m_uInstanceId), m_uRevisionProcessed(other.m_uRevisionProcessed),
      m_vCentre(other.m_vCentre), m_fRadius(other.m_fRadius), m_arrRows(other.m_arrRows) {
  m_transform = other.m_transform;
}

Renderable::Renderable(uint8_t eCategory, uint32_t uLodCount, uint32_t uSubMeshCount)
    : m_eMaterialCategory(eCategory) {
  m_vecLods.resize(uLodCount);
  for (RenderableLod& lod : m_vecLods)
    lod.m_vecSubMeshes.resize(uSubMeshCount);
}

// The atomics cannot be moved, so their values are loaded and stored anew. Pointers such as
// m_pInstanceBuffer are copied and stay set in the source.
Renderable::Renderable(Renderable&& other) noexcept
    : m_eMaterialCategory(other.m_eMaterialCategory), m_vecLods(std::move(other.m_vecLods)),
      m_vecInstances(std::move(other.m_vecInstances)), m_instanceData(std::move(other.m_instanceData)),
      m_bInList(other.m_bInList), m_bValid(other.m_bValid), m_bSeenByCamera(other.m_bSeenByCamera.load()),
      m_uInstanceCount(other.m_uInstanceCount), m_pInstanceBuffer(other.m_pInstanceBuffer),
      m_uFlags(other.m_uFlags), m_bVisible(other.m_bVisible), m_bCullInstances(other.m_bCullInstances),
      m_eScene(other.m_eScene), m_uPassMask(other.m_uPassMask), m_vColor(other.m_vColor),
      m_sDefaultColorName(std::move(other.m_sDefaultColorName)),
      m_mapDefaultColors(std::move(other.m_mapDefaultColors)),
      m_vecLodMinViewSize(std::move(other.m_vecLodMinViewSize)),
      m_fImpostorThreshold(other.m_fImpostorThreshold), m_fImpostorPush(other.m_fImpostorPush),
      m_fSmallestVisibleSize(other.m_fSmallestVisibleSize), m_iImpostorIndex(other.m_iImpostorIndex),
      m_uImpostorRequests(other.m_uImpostorRequests.load()), m_sName(std::move(other.m_sName)),
      m_uKindValue(other.m_uKindValue), m_bStreaming(other.m_bStreaming), m_bAsset(other.m_bAsset) {
  // The source must hold no levels when its destructor runs, or destroy would release the owned
  // buffers that now belong to this renderable.
  other.m_vecLods.clear();
  other.m_bInList = 0;
}

Renderable::~Renderable() { destroy(); }

// May be called ahead of the destructor, which calls it again: the second run finds no levels and
// does nothing. Shared constant buffers, textures and the instance buffer are left alone.
void Renderable::destroy() {
  for (RenderableLod& lod : m_vecLods)
    for (RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
      if (g_rigworkResourceManager)
        for (BufferResource* pBuffer : subMesh.m_vecOwnedConstantBuffers)
          if (pBuffer) g_rigworkResourceManager->destroyBuffer(pBuffer);
      // Emptied even when there is no manager to destroy the buffers.
      subMesh.m_vecOwnedConstantBuffers.clear();
    }
  m_sName.clear();
  m_vecLodMinViewSize.clear();
  m_mapDefaultColors.clear();
  m_instanceData.clear();
  m_instanceData.shrink_to_fit();
  m_vecInstances.clear();
  // Runs the sub-mesh destructors, which give their ids back.
  m_vecLods.clear();
}

bool Renderable::isValid() const {
  if (m_vecLods.empty()) return false;
  uint32_t uStride = 0;
  bool bFirst = true;
  for (const RenderableLod& lod : m_vecLods) {
    if (lod.m_vecSubMeshes.empty()) return false;
    for (const RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
      const Material* pMaterial = subMesh.m_pMaterial;
      if (!pMaterial || pMaterial->eCategory != m_eMaterialCategory) return false;
      // The first sub-mesh sets the stride that all the others, on every level, must match.
      if (bFirst) {
        uStride = pMaterial->uInstanceStride;
        bFirst = false;
      } else if (pMaterial->uInstanceStride != uStride) {
        return false;
      }
    }
  }
  // Here the instances lie whole in the GPU buffer, so its full stride counts: 960 bytes at stride
  // 96 hold 10 instances. The test for a zero stride has to come before the division.
  if (m_uFlags & RenderableFlag_InstanceBuffer)
    return m_pInstanceBuffer && uStride != 0 && m_pInstanceBuffer->getStride() == uStride &&
           m_pInstanceBuffer->getBufferSize() / uStride >= m_uInstanceCount;
  // 48 bytes are the three world rows. A smaller stride could not hold them and would make the
  // subtraction below wrap around.
  if (uStride < 48) return false;
  // Rows only, so no extra bytes are needed; returning here also avoids dividing by zero.
  if (uStride == 48) return true;
  // At stride 96 each instance needs 48 extra bytes: three need 144, while 143 / 48 gives 2 and
  // fails.
  return m_instanceData.size() / (uStride - 48) >= m_vecInstances.size();
}

void Renderable::setDefaultColors(const Json::Value& value) {
  // Null keeps the colours set before; any other value that is not an object clears them.
  if (value.isNull()) return;
  m_sDefaultColorName.clear();
  m_mapDefaultColors.clear();
  if (!value.isObject()) return;
  bool bFirst = true;
  for (const std::string& sName : value.getMemberNames()) { // ascending order
    // The name is taken before its entry is looked at, so the default can name an entry that is
    // neither text nor a filled list and therefore has no colours in the map.
    if (bFirst) m_sDefaultColorName = sName;
    bFirst = false;
    const Json::Value& entry = value[sName];
    if (entry.isString()) {
      m_mapDefaultColors[sName].push_back(packColorText(entry.asString()));
    } else if (entry.isArray() && !entry.empty()) {
      std::vector<uint32_t>& vec = m_mapDefaultColors[sName];
      // An element that is not a string still adds a colour, so the later ones keep their
      // positions in the list.
      for (const Json::Value& colour : entry)
        vec.push_back(packColorText(colour.isString() ? colour.asString() : std::string()));
    }
  }
}

void Renderable::touchTextures() {
  // Read once, so that all textures of the renderable get the same time in seconds.
  const int64_t iNow = int64_t(std::time(nullptr));
  for (RenderableLod& lod : m_vecLods)
    for (RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
      for (TextureResource* pTexture : subMesh.m_vecTextures)
        if (pTexture) pTexture->markUsed(uint64_t(iNow));
}

void Renderable::setConstantBuffer(BufferResource* pBuffer) {
  for (RenderableLod& lod : m_vecLods)
    for (RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
      subMesh.setConstantBuffer(pBuffer);
}

bool Renderable::setInstanceData(size_t uIndex, const Transform& transform) {
  if (uIndex >= m_vecInstances.size()) {
    RW_ASSERT_TEXT("uIndex < m_vecInstances.size()");
    return false;
  }
  // Writes the transform alone: the world rows, the id and the extra bytes stay as they are.
  m_vecInstances[uIndex].m_transform = transform;
  return true;
}

RenderableInstance* Renderable::getInstanceData(size_t uIndex) {
  if (uIndex >= m_vecInstances.size()) {
    RW_ASSERT_TEXT("uIndex < m_vecInstances.size()");
    return nullptr;
  }
  // Points into the vector, so it holds only until instances are added, resized or destroyed.
  return &m_vecInstances[uIndex];
}

uint8_t* Renderable::getInstanceBytes(size_t uIndex, uint32_t uSize) {
  // uSize must be the size the records were stored with, as the offset is computed from it. With
  // 48 bytes stored and size 16, index 2 ends exactly at 48 and is found, while index 3 gives null
  // without a report.
  if (uSize == 0 || (uIndex + 1) * uSize > m_instanceData.size()) return nullptr;
  return m_instanceData.data() + uIndex * uSize;
}

void Renderable::validateInstanceData(uint8_t eCategory) const {
  if (eCategory != m_eMaterialCategory) RW_ASSERT_TEXT("ValidateInstanceData<InstanceData>()");
}

namespace {
// Capacity 2^k with k = ceil(log2(size + 1)) once the size reaches the capacity.
void reserveBytes(std::vector<uint8_t>& vec, size_t uSize) {
  // Appending 48-byte records asks for 64 bytes at the first, 128 at the second (96 >= 64) and 256
  // at the third (144 >= 128), so most appends need no new allocation.
  if (uSize >= vec.capacity()) vec.reserve(std::bit_ceil(uSize + 1));
}
} // namespace

void Renderable::appendInstanceBytes(const void* pData, uint32_t uSize) {
  // Categories without extra data have size 0, though their empty record type still takes up a
  // byte in C++; nothing of it may be stored.
  if (uSize == 0) return;
  const size_t uOld = m_instanceData.size();
  reserveBytes(m_instanceData, uOld + uSize);
  m_instanceData.resize(uOld + uSize);
  // The data pointer is fetched after the resize, which may have moved the bytes.
  std::memcpy(m_instanceData.data() + uOld, pData, uSize);
}

// Instances past the old count get new ids, and their extra bytes start as zeros, not as the
// record type's defaults: an asset's uColor is 0 until written. A smaller count cuts both arrays
// at the end.
void Renderable::resizeInstanceRecords(size_t uCount, uint32_t uSize) {
  m_vecInstances.resize(uCount);
  reserveBytes(m_instanceData, uCount * uSize);
  m_instanceData.resize(uCount * uSize);
}

} // namespace rend
