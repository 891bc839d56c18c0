#pragma once
// The vertex format of mesh streams: which elements a 64-bit mesh flag word (or a material's
// vertex-input mask, which uses the same bits) enables, in their fixed order, and their sizes.
#include "renderer/dx11/Pipeline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace MeshFlags {
enum : uint64_t {
  MESH_POSITION = 0x1,
  MESH_UV0 = 0x2,
  MESH_UV1 = 0x4,
  MESH_UV2 = 0x8,
  MESH_UV3 = 0x10,
  MESH_TANGENT = 0x20,
  MESH_NORMAL = 0x40,
  MESH_COLOR = 0x80,
  MESH_SKIN = 0x100,
  MESH_POSITION_INDICES = 0x400,
  MESH_POSITION_INDICES_UV = 0x800,
  MESH_HALF_POSITION = 0x1000,
  MESH_COLLISION_HULL = 0x2000,
  MESH_NO_CACHE = 0x4000,
  MESH_NO_INDICES = 0x8000,
  MESH_NO_GEOMETRY = 0x10000,
  MESH_NO_BONES = 0x20000,
  MESH_NO_ANIMATIONS = 0x40000,
  MESH_CPU_ONLY = 0x80000,
  MESH_ANIM_LOOPING = 0x100000,
  MESH_ANIM_REFERENCE = 0x200000,
  MESH_ANIM_RELATIVE = 0x400000,
};
}

struct MeshVertexElement {
  const char* pSemantic;
  uint8_t uIndex;
  uint32_t eFormat;
  uint32_t uBytes;
};

namespace MeshVertexFormat {
// Bytes of one vertex; appends the enabled elements in order when pOut is given.
uint32_t getVertexFormat(uint64_t uFlags, std::vector<MeshVertexElement>* pOut);
// The per-vertex input elements (slot 0) of the enabled elements.
std::vector<InputElement> getVertexLayout(uint64_t uFlags);
} // namespace MeshVertexFormat
