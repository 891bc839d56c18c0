/*
 * Builds the wedge mesh that slants share, resolves a slant definition into two draw records and
 * keeps the per-body arrays of slant instances. A renderable's constructor asks the shape
 * renderer's source for the definition and fills record 0 for the slope and record 1 for the block
 * faces, whose index ranges follow one another in the shared index buffer. A collection entry is
 * made with add, given its renderable, and then placed with setTransform, which reads the texture
 * layer from that renderable. The six arrays of a collection are parallel and must change
 * together.
 */
#include "renderer/SlantRendering.h"

#include "Resources/BufferResource.h"
#include "Resources/Material.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureUtil.h"
#include "core/Assert.h"
#include "renderer/PartRendering.h"
#include "renderer/ShapeRendering.h"

#include <xxhash.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace rend {

namespace {

// A vertex of the slant mesh: a corner of the unit cube (half size 0.4999), the codes the slant
// vertex shader reads (the face's direction code: 0 -z, 1 -y, 2 -x, 3 +x, 4 +y, 5 +z, 6 the slope;
// then 1 on the block-like faces; three unused) and texture coordinates.
struct SlantVertex {
  float arrPosition[3];
  uint32_t arrCodes[5];
  float arrUv[2];
};
// buildTables copies these structs as raw bytes into a table sized by the constant, so padding or
// a new field would break the layout.
static_assert(sizeof(SlantVertex) == kSlantVertexBytes);

constexpr float c = 0.4999f;

struct MeshTables {
  std::array<uint8_t, kSlantVertexCount * kSlantVertexBytes> vertices{};
  std::array<uint16_t, kSlantIndexCount> indices{};
};

// The wedge: the slope rises from the bottom edge at -y to the top edge at +y; the bottom (-z) and
// back (+y) are whole faces and the two sides (-x, +x) triangles. Vertex 0 stays all zero and
// pads the index ranges with empty triangles.
MeshTables buildTables() {
  MeshTables tables;
  std::vector<SlantVertex> vecVertices(kSlantVertexCount, SlantVertex{});
  // Writing starts at slot 1 to keep vertex 0 blank. The faces below use 18 slots, up to 18, and
  // the rest of the 91 stay zero.
  uint32_t uNext = 1;
  auto vertex = [&](float x, float y, float z, uint32_t uFace, uint32_t uBlock, float u, float v) {
    vecVertices[uNext] = SlantVertex{{x, y, z}, {uFace, uBlock, 0, 0, 0}, {u, v}};
    return uint16_t(uNext++);
  };
  std::vector<uint16_t> vecSlope, vecBlock;
  // Splits a quad along its a to cc diagonal: slots 1, 2, 3, 4 give the indices 1, 2, 3, 1, 3, 4.
  // C++ leaves the order in which the vertex calls in an argument list run open, so slot numbers
  // may differ, but each call returns the slot it filled and the corners stay right.
  auto quad = [](std::vector<uint16_t>& vec, uint16_t a, uint16_t b, uint16_t cc, uint16_t d) {
    vec.insert(vec.end(), {a, b, cc, a, cc, d});
  };
  // Slope, normal along (0, -1, 1) for a cube.
  quad(vecSlope, vertex(-c, -c, -c, 6, 0, 0, 1), vertex(c, -c, -c, 6, 0, 1, 1), vertex(c, c, c, 6, 0, 1, 0),
       vertex(-c, c, c, 6, 0, 0, 0));
  // Bottom (-z).
  quad(vecBlock, vertex(-c, -c, -c, 0, 1, 0, 0), vertex(-c, c, -c, 0, 1, 0, 1), vertex(c, c, -c, 0, 1, 1, 1),
       vertex(c, -c, -c, 0, 1, 1, 0));
  // Back (+y).
  quad(vecBlock, vertex(-c, c, -c, 4, 1, 0, 0), vertex(-c, c, c, 4, 1, 0, 1), vertex(c, c, c, 4, 1, 1, 1),
       vertex(c, c, -c, 4, 1, 1, 0));
  // Sides.
  const uint16_t a0 = vertex(-c, -c, -c, 2, 1, 0, 0), a1 = vertex(-c, c, c, 2, 1, 1, 1),
                 a2 = vertex(-c, c, -c, 2, 1, 1, 0);
  vecBlock.insert(vecBlock.end(), {a0, a1, a2});
  const uint16_t b0 = vertex(c, -c, -c, 3, 1, 0, 0), b1 = vertex(c, c, -c, 3, 1, 1, 0),
                 b2 = vertex(c, c, c, 3, 1, 1, 1);
  vecBlock.insert(vecBlock.end(), {b0, b1, b2});
  // The slope has 6 real indices of 108 and the block faces 18 of 24. The rest point at vertex 0,
  // and a triangle with three equal corners covers no pixels.
  vecSlope.resize(kSlantSlopeIndexCount, 0);
  vecBlock.resize(kSlantBlockIndexCount, 0);
  std::copy(vecSlope.begin(), vecSlope.end(), tables.indices.begin());
  std::copy(vecBlock.begin(), vecBlock.end(), tables.indices.begin() + kSlantSlopeIndexCount);
  std::memcpy(tables.vertices.data(), vecVertices.data(), tables.vertices.size());
  return tables;
}

const MeshTables& tables() {
  // Built on the first call and kept for the life of the program, so the references the getters
  // return stay valid.
  static const MeshTables s_tables = buildTables();
  return s_tables;
}

// The seed of a block face record's sort value, shared by every slant renderable.
const uint32_t kBlockSeed = XXH32("BlockSeed", 9, 0);

uint32_t hashFloat(uint32_t uSeed, float f) {
  uint32_t u = 0;
  // Hashes the bit pattern, so equal values must also have equal bits: 0.0 and -0.0 give different
  // results.
  std::memcpy(&u, &f, 4);
  return XXH32(&u, 4, uSeed);
}

const Material* findMaterial(uint32_t eCategory, const std::string& sName, const char* szFallback) {
  MaterialManager* pMaterials = g_rigworkMaterialManager;
  if (!pMaterials) return nullptr;
  // An unknown name falls back to the given material, and only when that is missing too does this
  // assert. The result can be null, so callers test it before reading its flags.
  const Material* pMaterial = pMaterials->getMaterial(eCategory, sName);
  if (!pMaterial) pMaterial = pMaterials->getMaterial(eCategory, szFallback);
  if (!pMaterial) RW_ASSERT_TEXT("pMaterialInfo");
  return pMaterial;
}

} // namespace

const std::array<uint8_t, kSlantVertexCount * kSlantVertexBytes>& getSlantVertexData() {
  return tables().vertices;
}
const std::array<uint16_t, kSlantIndexCount>& getSlantIndexData() { return tables().indices; }

SlantMesh createSlantMesh() {
  SlantMesh mesh;
  ResourceManager* pManager = g_rigworkResourceManager;
  if (!pManager) return mesh;
  // Without a resource manager both pointers of the result are null, so the caller has to test
  // them.
  mesh.pVertexBuffer = pManager->createBuffer(getSlantVertexData().data(), getSlantVertexData().size(),
                                              kSlantVertexBytes, resource::BufferType_Vertex,
                                              "SlantVertexBuffer", resource::BufferUsage_Immutable);
  if (!mesh.pVertexBuffer) RW_ASSERT_TEXT("mesh.pVertexBuffer");
  mesh.pIndexBuffer =
      pManager->createIndexBuffer(getSlantIndexData().data(), sizeof(uint16_t) * kSlantIndexCount, false,
                                  "SlantIndexBuffer", resource::BufferUsage_Immutable);
  return mesh;
}

uint8_t slantSizeCode(const Vec3i& size) {
  // A 2 x 3 x 4 slant gives 1 + 2 * 4 + 3 * 32 = 105. The largest, 4 x 8 x 8, gives 3 + 28 + 224 =
  // 255, so the clamps are what keep the code within one byte.
  const int sx = std::clamp(size.x, 1, 4), sy = std::clamp(size.y, 1, 8), sz = std::clamp(size.z, 1, 8);
  return uint8_t((sx - 1) + (sy - 1) * 4 + (sz - 1) * 32);
}

SlantRenderable::SlantRenderable(const Uuid& uuid) : m_uuid(uuid) {
  ShapeRendering* pShapes = g_rigworkShapeRendering;
  SlantRenderInfo info;
  // Without a source the default info stays in place and the records are still filled, with the
  // fallback materials where those exist.
  if (pShapes && pShapes->getSource().fnSlantInfo) info = pShapes->getSource().fnSlantInfo(uuid);
  ResourceManager* pManager = g_rigworkResourceManager;

  SlantDrawRecord& slope = m_arrRecords[0];
  slope.pMaterial = findMaterial(MaterialCategory_Slants, info.sMaterial, "Dif");
  // A texture that cannot be asked for still takes its place as null, since the position in the
  // list decides which texture is which. The list is then padded to at least four entries.
  for (const std::string& sPath : info.vecTextures)
    slope.vecTextures.push_back(
        pManager ? pManager->loadFileTexture(sPath, -1, -1, getTextureLayoutFromName(sPath), 0, 4) : nullptr);
  if (slope.vecTextures.size() < 4) slope.vecTextures.resize(4, nullptr);
  // Only materials with this flag get a tiling buffer. It belongs to this renderable and goes into
  // the owned list, which the destructor frees.
  if (slope.pMaterial && (slope.pMaterial->uFlags & 0x10) && pManager) {
    BufferResource* pTiling =
        pManager->createBuffer(info.arrTilingData.data(), 16, 16, resource::BufferType_Constant, "CB_TILING",
                               resource::BufferUsage_Default);
    if (pTiling) {
      pTiling->m_uStageFlags = 2;
      slope.vecOwnedConstantBuffers.push_back(pTiling);
    }
  }
  slope.uFirstIndex = 0;
  slope.uIndexCount = kSlantSlopeIndexCount;
  slope.fSlantValue = info.fSlantValue;
  // Each hash seeds the next, so the value depends on the material name, the texture paths in
  // their order, the tiling data and the slant value. Slants with the same look get the same value
  // and can be sorted next to each other.
  uint32_t uHash = XXH32(info.sMaterial.data(), info.sMaterial.size(), 0);
  for (const std::string& sPath : info.vecTextures)
    uHash = XXH32(sPath.data(), sPath.size(), uHash);
  uHash = XXH32(info.arrTilingData.data(), info.arrTilingData.size(), uHash);
  slope.uSortValue = hashFloat(uHash, info.fSlantValue);

  const uint32_t uBlockType = pShapes && pShapes->getSource().fnBlockTypeIndex
                                  ? pShapes->getSource().fnBlockTypeIndex(info.blockUuid)
                                  : 0;
  const BlockType type = pShapes ? pShapes->getBlockType(uBlockType) : BlockType{};
  SlantDrawRecord& block = m_arrRecords[1];
  block.pMaterial =
      findMaterial(MaterialCategory_Slants, getBlockSubMeshMaterialName(type.uShaderId), "DifAsgNor_Block");
  if (pShapes) {
    const BlockTextures& textures = pShapes->m_blockTextures;
    block.vecTextures = {textures.getDifTextureArray(type.uTiling), textures.getAsgTextureArray(type.uTiling),
                         textures.getNorTextureArray(type.uTiling)};
    // The tiling index of the block type's shader id, as its blocks draw (the zero record: factor 1).
    if (BufferResource* pTiling = pShapes->getTilingBuffer(type.uShaderId % 5u))
      block.vecSharedConstantBuffers.push_back(pTiling);
  }
  block.uFirstIndex = kSlantSlopeIndexCount;
  block.uIndexCount = kSlantBlockIndexCount;
  block.fSlantValue = info.fSlantValue;
  // The texture layer is not part of this hash, because it travels in the instance: block faces
  // that differ only in layer still get the same sort value.
  block.uSortValue = hashFloat(XXH32(&type.uShaderId, 1, kBlockSeed), info.fSlantValue);
  m_uTextureLayer = type.uLayer;
}

SlantRenderable::~SlantRenderable() {
  // Only the owned buffers are destroyed. The shared ones come from the shape renderer and other
  // renderables may use them too.
  for (SlantDrawRecord& record : m_arrRecords)
    for (BufferResource* pBuffer : record.vecOwnedConstantBuffers)
      if (g_rigworkResourceManager) g_rigworkResourceManager->destroyBuffer(pBuffer);
}

void SlantCollection::setCapacity(uint32_t n) {
  // Keeps the six arrays exactly m_uCapacity long. Growing fills the new entries with blanks; a
  // capacity below the count drops the entries at the end.
  m_vecShapeIds.resize(n, 0xFFFFFFFFull);
  m_vecInstances.resize(n, SlantInstance{});
  m_vecTransformIndices.resize(n, 0);
  m_vecSpheres.resize(n, Vec4(0.0f));
  m_vecBoxes.resize(n, {});
  m_vecSlantRenderables.resize(n, nullptr);
  m_uCapacity = n;
  m_uCount = std::min(m_uCount, n);
}

uint32_t SlantCollection::add() {
  if (m_uCount >= kLimit) {
    RW_ASSERT_TEXT("false && \"Slant limit reached!\"");
    return kNone;
  }
  // Capacity grows to powers of two: a count of 0 gives 2, 2 gives 4 and 4 gives 8.
  if (m_uCapacity < m_uCount + 1) setCapacity(std::bit_ceil(m_uCount + 2));
  const uint32_t i = m_uCount++;
  // remove leaves old values behind the count, so a new entry is blanked here and cannot show
  // those of a former slant.
  m_vecShapeIds[i] = 0xFFFFFFFFull;
  m_vecInstances[i] = SlantInstance{};
  m_vecTransformIndices[i] = 0;
  m_vecSpheres[i] = Vec4(0.0f);
  m_vecBoxes[i] = {};
  m_vecSlantRenderables[i] = nullptr;
  return i;
}

void SlantCollection::remove(uint32_t uIndex) {
  if (m_uCount == 0) {
    RW_ASSERT_TEXT("m_uCount > 0");
    return;
  }
  if (uIndex >= m_uCount) return;
  // The last entry moves into the gap, so the index held for that slant is out of date afterwards;
  // the shape id now at uIndex tells which one moved. Removing the last entry copies it onto
  // itself.
  const uint32_t uLast = m_uCount - 1;
  m_vecShapeIds[uIndex] = m_vecShapeIds[uLast];
  m_vecInstances[uIndex] = m_vecInstances[uLast];
  m_vecTransformIndices[uIndex] = m_vecTransformIndices[uLast];
  m_vecSpheres[uIndex] = m_vecSpheres[uLast];
  m_vecBoxes[uIndex] = m_vecBoxes[uLast];
  m_vecSlantRenderables[uIndex] = m_vecSlantRenderables[uLast];
  --m_uCount;
}

void SlantCollection::setTransform(uint32_t uIndex, uint32_t uTransformIndex, const Vec3& position,
                                   const Quat& rotation, const Vec3i& size, uint32_t uColor) {
  if (uIndex >= m_uCount) return;
  SlantInstance& instance = m_vecInstances[uIndex];
  const std::array<int16_t, 3> packed = packPosition(position);
  std::copy(packed.begin(), packed.end(), instance.arrPosition);
  instance.uRotation = rotationCode(rotation);
  instance.uSize = slantSizeCode(size);
  // The renderable has to be in the entry before this call; without one the layer is 0 and stays
  // so until the next call.
  instance.uTextureLayer = m_vecSlantRenderables[uIndex] ? m_vecSlantRenderables[uIndex]->m_uTextureLayer : 0;
  // The instance has room for 10 bits only, so index 1500 becomes 476 here. The full index is kept
  // in m_vecTransformIndices.
  instance.uTransformIndex = uint16_t(uTransformIndex & 0x3FF);
  instance.uColor = gpuColourOf(uColor) | 0xFFu;
  m_vecTransformIndices[uIndex] = uTransformIndex;
  // An eighth is half of a 0.25 block: size (1, 2, 4) gives (0.125, 0.25, 0.5). A quarter turn
  // about z makes that (-0.25, 0.125, 0.5), so a is not always the smaller corner and readers must
  // not take the box as minimum and maximum.
  const Vec3 h = (rotation * Vec3(float(size.x), float(size.y), float(size.z))) * 0.125f;
  const Vec3 a = position - h, b = position + h;
  m_vecBoxes[uIndex] = {a.x, a.y, a.z, b.x, b.y, b.z};
  int iLargest = size.x;
  if (size.y > iLargest) iLargest = size.y;
  if (size.z > iLargest) iLargest = size.z;
  // The half diagonal of a cube of n blocks is about 0.217 * n, so a radius of 0.25 * n encloses
  // the slant in any rotation. The radius is stored negated.
  m_vecSpheres[uIndex] = Vec4(position, -0.25f * float(iLargest));
}

void SlantCollection::swap(SlantCollection& other) noexcept {
  // Exchanges storage without copying entries. A new per-slant array has to be added here as well
  // as in setCapacity, add and remove.
  std::swap(m_uCount, other.m_uCount);
  std::swap(m_uCapacity, other.m_uCapacity);
  m_vecShapeIds.swap(other.m_vecShapeIds);
  m_vecInstances.swap(other.m_vecInstances);
  m_vecTransformIndices.swap(other.m_vecTransformIndices);
  m_vecSpheres.swap(other.m_vecSpheres);
  m_vecBoxes.swap(other.m_vecBoxes);
  m_vecSlantRenderables.swap(other.m_vecSlantRenderables);
}

} // namespace rend
