#pragma once
// Slant rendering: slanted blocks (wedges) of any size from 1 x 1 x 1 to 4 x 8 x 8 block units share
// one small mesh; size, rotation and colour travel in a 16-byte instance and the slant vertex shader
// shapes the wedge from them. A slant has two looks at once: its sloped part uses the slant's own
// material and textures (draw record 0), its block-like faces the block material and texture arrays
// of the block type its definition names (draw record 1), so that they match neighbouring blocks.
//
// Main thread for collections and renderables; the render systems read collections from their
// culling tasks.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <array>
#include <cstdint>
#include <vector>

class BufferResource;
class IndexBufferResource;
class TextureResource;
struct Material;

namespace rend {

// The shared slant mesh: 91 vertices of 40 bytes (position, five codes, texture coordinates) and
// 132 16-bit indices; indices 0-107 the sloped part, 108-131 the block-like faces.
inline constexpr uint32_t kSlantVertexCount = 91;
inline constexpr uint32_t kSlantVertexBytes = 40;
inline constexpr uint32_t kSlantIndexCount = 132;
inline constexpr uint32_t kSlantSlopeIndexCount = 108;
inline constexpr uint32_t kSlantBlockIndexCount = 24;

struct SlantMesh {
  BufferResource* pVertexBuffer = nullptr;
  IndexBufferResource* pIndexBuffer = nullptr;
};
// Creates the two buffers ("SlantVertexBuffer", "SlantIndexBuffer", immutable).
SlantMesh createSlantMesh();
// The mesh's data, as the buffers hold it.
const std::array<uint8_t, kSlantVertexCount * kSlantVertexBytes>& getSlantVertexData();
const std::array<uint16_t, kSlantIndexCount>& getSlantIndexData();

// The 16-byte instance of a slant, per-instance vertex data in slot 1.
struct SlantInstance {
  int16_t arrPosition[3] = {};  // eighths of a metre, truncated toward zero
  uint16_t uTransformIndex = 0; // low 10 bits of the body's transform index
  uint32_t uColor = 0;          // red 24-31, green 16-23, blue 8-15, 255 in 0-7
  uint8_t uSize = 0;            // slantSizeCode
  uint8_t uTextureLayer = 0;
  uint16_t uRotation = 0; // as part instances
};
static_assert(sizeof(SlantInstance) == 16);

// (sx - 1) + (sy - 1) * 4 + (sz - 1) * 32 with sx clamped to 1..4 and sy, sz to 1..8.
uint8_t slantSizeCode(const Vec3i& size);

// One of the two draws of a slant renderable.
struct SlantDrawRecord {
  uint32_t uSortValue = 0; // its low 16 bits go into the slant sort key
  const Material* pMaterial = nullptr;
  std::vector<TextureResource*> vecTextures;
  std::vector<BufferResource*> vecOwnedConstantBuffers;
  std::vector<BufferResource*> vecSharedConstantBuffers;
  uint32_t uIndexCount = 0;
  uint32_t uFirstIndex = 0;
  float fSlantValue = 0.15f; // written into "CB_SLANT" before each draw
};

class SlantRenderable {
public:
  explicit SlantRenderable(const Uuid& uuid);
  ~SlantRenderable();
  SlantRenderable(const SlantRenderable&) = delete;
  SlantRenderable& operator=(const SlantRenderable&) = delete;

  Uuid m_uuid;
  SlantDrawRecord m_arrRecords[2]; // slope, block faces
  uint8_t m_uTextureLayer = 0;
};

// The slants of one body: a structure of arrays with swap-with-last removal.
class SlantCollection {
public:
  static constexpr uint32_t kLimit = 0x3FFFF;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // A new entry; kNone at the limit (asserted), the collection unchanged.
  uint32_t add();
  void remove(uint32_t uIndex);
  // Instance, transform index, box (two opposite corners, position -/+ the rotated half size) and
  // sphere (centre, -0.25 x the largest size) from the shape's placement.
  void setTransform(uint32_t uIndex, uint32_t uTransformIndex, const Vec3& position, const Quat& rotation,
                    const Vec3i& size, uint32_t uColor);
  void setCapacity(uint32_t n);
  void swap(SlantCollection& other) noexcept;

  uint32_t m_uCount = 0;
  uint32_t m_uCapacity = 0;
  std::vector<uint64_t> m_vecShapeIds;
  std::vector<SlantInstance> m_vecInstances;
  std::vector<uint32_t> m_vecTransformIndices;
  std::vector<Vec4> m_vecSpheres;
  std::vector<std::array<float, 6>> m_vecBoxes;
  std::vector<SlantRenderable*> m_vecSlantRenderables;
};

} // namespace rend
