#pragma once
// What a cell holds, as plain records with value semantics: the lists that generators and the
// tile reader hand to the world. Copies share the serialised parameter stream.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Uuid.h"
#include "core/math/MathTypes.h"

class BitStream;

namespace terrain {

using TagList = std::vector<std::string>;

struct TerrainAsset {
  Uuid uuid;
  Vec3 pos{0.0f, 0.0f, 0.0f};
  Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{0.25f, 0.25f, 0.25f};
  Vec3 slopeNormal{0.0f, 0.0f, 1.0f};
  std::map<std::string, uint32_t> colors; // RGBA colour words by slot name
  TagList tags;
};

// Harvestables and kinematic objects; the position is relative to the cell's corner.
struct TerrainHarvestable {
  Uuid uuid;
  Vec3 pos{0.0f, 0.0f, 0.0f};
  Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{0.25f, 0.25f, 0.25f};
  Vec3 slopeNormal{0.0f, 0.0f, 1.0f};
  uint32_t color = 0xFFFFFFFFu;      // ABGR colour word
  std::shared_ptr<BitStream> params; // one serialised Lua value, or none
  TagList tags;
};

namespace CreationFlag {
enum : uint32_t {
  Erasable = 0x1,
  Buildable = 0x2,
  Paintable = 0x4,
  Connectable = 0x8,
  Liftable = 0x10,
  Usable = 0x20,
  Destructable = 0x40,
  ConvertableToDynamic = 0x80,
  Permissions = 0xFF,
  BodyTransforms = 0x400,
  MergeCreation = 0x800,
};
} // namespace CreationFlag

struct TerrainCreation {
  std::string pathOrJson; // a blueprint data path or blueprint JSON text
  Vec3 pos{0.0f, 0.0f, 0.0f};
  Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
  uint32_t flags = 0; // CreationFlag bits
  TagList tags;
  std::unordered_map<int32_t, uint32_t> changeColor; // RGBA colour words by index
  int32_t zoneIndex = 0;
  int32_t sortingIndex = 0;
};

struct TerrainNode {
  Vec3 pos{0.0f, 0.0f, 0.0f};
  Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f, 1.0f, 1.0f};
  TagList tags;
  std::shared_ptr<BitStream> params;
};

struct TerrainDecal {
  Vec3 pos{0.0f, 0.0f, 0.0f};
  Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f, 1.0f, 1.0f};
  Uuid decalId;       // nil unless given
  uint32_t color = 0; // RGBA colour word, 0 unless given
  int32_t layer = 0;
  TagList tags;
};

// A prefab placed in a tile cell (the tile reader's own record).
struct TerrainPrefab {
  std::string name;
  Vec3 pos{0.0f, 0.0f, 0.0f};
  Quat rot{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f, 1.0f, 1.0f};
  TagList tags;
  uint32_t flags = 0;
};

// A channel value as a colour byte: the truncation of v * 255, low 8 bits kept (no clamping).
uint8_t packColorChannel(float fValue);
// Red in bits 0-7 up to alpha in 24-31: asset, decal and creation colours, sampled colours.
uint32_t packColorRGBA(float fR, float fG, float fB, float fA);
// Alpha in bits 0-7 up to red in 24-31: harvestable and kinematic colours.
uint32_t packColorABGR(float fR, float fG, float fB, float fA);
// A colour byte as a channel value: the byte times the float nearest 1/255.
float unpackColorChannel(uint8_t uByte);
Color unpackColorRGBA(uint32_t uWord);
Color unpackColorABGR(uint32_t uWord);
// The same colour in the other order (RGBA to ABGR and back): the bytes reversed. Tile files hold
// every colour word in RGBA order; harvestable records hold theirs in ABGR.
constexpr uint32_t swapColorOrder(uint32_t uWord) {
  return (uWord >> 24) | ((uWord >> 8) & 0xFF00u) | ((uWord << 8) & 0xFF0000u) | (uWord << 24);
}

} // namespace terrain
