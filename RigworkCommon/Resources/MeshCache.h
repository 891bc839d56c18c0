#pragma once
// The mesh cache object: everything a mesh import produces (packed vertices and indices per
// sub-mesh, bounds, hull points, the skeleton's tables, animations), kept in ".mco" files (a
// GenericCache container keyed by the 12-byte header {version 10, flag word}) so a model file is
// imported once per flag word. Any thread; one object per load.
#include "core/math/Aabb.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct McoMesh {
  std::string sName; // the material's name; "Hull" for points read from an OBJ file
  uint32_t uVertexCount = 0;
  uint32_t uIndexCount = 0;
  uint32_t uPositionIndexCount = 0;
  uint32_t u32BitIndices = 0;
  Aabb bounds;
  uint32_t uHullPointCount = 0;
  uint32_t uHullValue = 0;
  std::vector<uint8_t> vecVertices;
  std::vector<uint8_t> vecIndices;
  std::vector<uint8_t> vecPositionIndices;
  std::vector<float> vecHull; // x, y, z per point
};

// Matrices are 16 floats stored column after column.
using McoMatrix = std::array<float, 16>;

struct McoBone {
  std::string sName;
  McoMatrix matrix{};
  uint32_t uChildCount = 0;
};

struct McoNode {
  std::string sName;
  McoMatrix matrix{};
};

struct McoChannel {
  std::string sName;
  std::vector<float> vecPositionTimes, vecPositions; // 3 floats a key
  std::vector<float> vecRotationTimes, vecRotations; // 4 floats a key
  std::vector<float> vecScaleTimes, vecScales;       // 3 floats a key
};

struct McoAnimation {
  std::string sName;
  float fDuration = 0.0f;
  std::vector<McoChannel> vecChannels;
};

class MCO {
public:
  static constexpr uint32_t kVersion = 11;
  static constexpr uint32_t kMaxNameLength = 1023;

  MCO() = default;
  explicit MCO(uint64_t uFlags) : m_uFlags(uFlags) {}

  // Writes the cache entry of the flag word and path; sets the source hash on success.
  static bool write(MCO& mco, const std::string& sPath);
  // The cache entry, or null on a miss or a damaged file (logged).
  static std::unique_ptr<MCO> read(const std::string& sPath, uint64_t uFlags);
  static std::string getCacheFileName(uint64_t uFlags, const std::string& sPath);
  static void makeHeader(uint8_t (&header)[12], uint64_t uFlags);

  // The payload. deserialize refuses a payload whose counts or sizes do not fit its length or its
  // flag word's vertex size, or that has bytes left over.
  std::vector<uint8_t> serialize() const;
  bool deserialize(const uint8_t* pData, size_t uSize);

  uint64_t m_uFlags = 0;
  uint32_t m_uMeshSource = 0; // 1 when the model file is a ".mesh" file
  uint32_t m_uSourceHash = 0;
  std::vector<McoMesh> m_vecMeshes;
  std::vector<McoBone> m_vecBones;
  std::vector<McoNode> m_vecNodes;
  std::vector<McoAnimation> m_vecAnimations;
};
