#pragma once
// The render store of a world divided into zones (indoor boxes joined by openings): its bodies,
// block chunks, parts and slants sorted by the zone that holds them, so that the portal render
// system draws only the zones the camera sees through openings. The creation rendering makes one
// per zoned world, with its render system, and gives it the world's zone tree once known.
//
// Ids carry what every call needs: a body id is slot (23 bits), generation (7 bits) and the group
// kind 1 (2 bits); a shape id adds a 21-bit serial, a slant bit and the 10-bit zone.
//
// Main thread; the render system's re-sorting writes the shape index map under the mutex.
#include "creation/ZoneTree.h"
#include "renderer/ShapeGroup.h"
#include "world/PortalShapeTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

// One opening of a zone: where it leads, its corners (metres), its plane (normal, d) and whether
// it narrows the view that passes it.
struct ZonePortalOpening {
  std::vector<uint32_t> vecTargets;
  std::array<Vec3, 4> vecVertices{};
  Vec4 plane{0.0f};
  Vec3 centre{0.0f};
  bool bNarrows = true;
};

struct ZonePortalSet {
  std::array<ZonePortalOpening, 6> arrPortals;
  uint32_t uCount = 0;
  uint32_t uRebuild = 0;
};

// Where a block chunk lies in its zone: the faces of the zone box it touches (0x2 minimum x, 0x1
// maximum x, 0x8 / 0x4 for y, 0x20 / 0x10 for z), its grid and chunk, and its origin in quarter
// metres.
struct PortalChunkZoneRecord {
  uint8_t uFaceMask = 0;
  const ShapeGridData* pGrid = nullptr;
  uint32_t uChunk = 0;
  Vec3i origin{0, 0, 0};
  // The body slot owning the chunk, so that a chunk moved into a freed place can be found again.
  uint32_t uBodySlot = 0;
};

// A cluster of a zone's parts (10.5 m cells of their positions): its box, the sphere around it
// (centre and negated radius) and its run of instances in the zone's part collection.
struct PortalPartCluster {
  Aabb box;
  Vec3 centre{0.0f};
  float fNegRadius = 0.0f;
  uint32_t uFirst = 0;
  uint32_t uCount = 0;
};

class PortalBlockCollection {
public:
  uint32_t add();
  // Moves the last chunk into the index.
  void remove(uint32_t uIndex);
  uint32_t m_uCount = 0;
  std::vector<Vec3> m_vecCentres; // body coordinates
  std::vector<CellBlock> m_vecSubMeshes;
  std::vector<uint32_t> m_vecTransformIndices;
  std::vector<PortalChunkZoneRecord> m_vecZoneRecords;
};

class PortalBodyCollection : public zoned::BodyCollection {
public:
  int32_t add() override;
  void remove(uint32_t uIndex) override;
  // Per slot: grid chunk -> zone << 32 | index in that zone's block collection, and the shape ids.
  std::vector<std::unordered_map<uint32_t, uint64_t>> m_vecChunkMaps;
  std::vector<std::set<uint64_t>> m_vecShapeIds;
};

class PortalShapeGroup : public rend::ShapeGroupI {
public:
  static constexpr uint32_t kGroupType = 1;
  static constexpr uint32_t kMaxZones = 1023;
  static constexpr uint32_t kBodyStateDrawn = 0x5;
  static constexpr uint64_t kInvalidShape = 0xFFFFFFFFull;

  static uint32_t bodyIndex(uint64_t uId) { return uint32_t(uId) & 0x7FFFFF; }
  static uint32_t bodyGeneration(uint64_t uId) { return (uint32_t(uId) >> 23) & 0x7F; }
  static uint32_t zoneOf(uint64_t uShapeId) { return uint32_t(uShapeId >> 54); }
  static bool isSlant(uint64_t uShapeId) { return (uShapeId >> 53) & 1; }

  PortalShapeGroup();
  ~PortalShapeGroup() override;

  // Once: a later tree is ignored while one is attached. At most 1023 zones (asserted).
  void setZones(const ZoneTree* pZoneTree);

  // Every body is drawn as a plain one: the group holds what does not move.
  uint32_t addBody(uint32_t uKind) override;
  void removeBody(uint32_t uBodyId) override;
  void setShapeGrid(uint32_t uBodyId, std::shared_ptr<ShapeGridData> pGrid) override;
  void setTransformIndex(uint32_t uBodyId, uint32_t uTransformIndex) override;
  // Bodies of a zoned world keep no bounds of their own: every id gives the empty box.
  const Aabb& getBodyAabb(uint32_t uBodyId) override;
  uint64_t addShape(const rend::PartDesc& description, uint32_t uBodyId) override;
  void removeShape(uint64_t uShapeId) override;
  void setPartDesc(uint64_t uShapeId, const rend::PartDesc& description) override;
  bool setAnimTime(uint64_t uShapeId, const std::string& sAnimation, float fTime, uint8_t uActive) override;
  void updateAnimations(uint64_t uShapeId) override;
  // Zoned worlds draw no animated parts: no skeletons, no animation states.
  Skeleton* getSkeleton(uint64_t uShapeId) override;
  SkeletonAnimation* getAnimation(uint64_t uShapeId, const std::string& sAnimation) override;
  void setPoseWeight(uint64_t uShapeId, uint8_t uPose, float fWeight) override;
  void setUvFrame(uint64_t uShapeId, int32_t iFrame) override;
  void setGlowMultiplier(uint64_t uShapeId, float fGlow) override;
  void showSubMesh(uint64_t uShapeId, uint32_t uSubMesh, uint8_t uVisible) override;
  const Uuid& getUuid(uint64_t uShapeId) override;

  // The renderable of a part (bSlant false) or slant shape; the shape rendering installs it.
  std::function<std::shared_ptr<Renderable>(const rend::PartDesc&, bool bSlant)> m_fnRenderable;
  // A body's world matrix by its transform index (the transform manager's when unset).
  Mat4 getBodyMatrix(uint32_t uTransformIndex) const;

  // A valid body id names a used slot of the current generation.
  bool isValidBody(uint64_t uId) const;
  // The instance of a shape id, or null.
  zoned::ShapeInstance* findInstance(uint64_t uShapeId);

  const ZoneTree* m_pZoneTree = nullptr;
  uint32_t m_uZoneCount = 0;
  std::vector<ZonePortalSet> m_vecPortalSets;
  std::vector<zoned::ShapeInstanceCollection> m_vecPartCollections;
  std::vector<uint8_t> m_vecPartResort; // the zone's parts must be clustered again
  std::vector<std::vector<PortalPartCluster>> m_vecPartClusters;
  std::vector<PortalBlockCollection> m_vecBlockCollections;
  std::vector<zoned::ShapeInstanceCollection> m_vecSlantCollections;
  uint32_t m_uBlockChunkTotal = 0;
  PortalBodyCollection m_bodies;
  std::unordered_map<uint64_t, uint32_t> m_mapShapeIndices;
  std::mutex m_mutex;
  uint32_t m_uPartShapeCount = 0;
  uint32_t m_uSlantShapeCount = 0;
  uint32_t m_uSerial = 0;
  uint32_t m_uGroupType = kGroupType;

private:
  void removeShapeAt(uint64_t uShapeId, uint32_t uIndex);
  uint32_t m_uDummy = 0;
};
