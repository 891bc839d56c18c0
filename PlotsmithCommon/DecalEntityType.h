#pragma once
// Decals placed in a tile (kind 7): each projects one picture of the renderer's decal sets into the
// scene with its own placement, colour, layer and tags. In memory a decal names its picture by
// its set and its index in that set; in tile and prefab records by the picture's uuid (through
// `getDirectory`). Every frame the kind hands its decals to the renderer's decal manager, which
// draws them with the game's own. Main (editor) thread only.
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/EntityTypeI.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

class DecalManager;

namespace plotsmith {

struct DecalInstance {
  // The placement given at creation; the box the decal is framed by.
  Transform createTransform;
  Transform transform;
  std::array<float, 4> arrColour{1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t uSetIndex = 0;
  uint32_t uDecalIndex = 0;
  int32_t iLayer = 0;
  TagSet tags;
};

// Colours as decal records hold them: red in the lowest byte, alpha in the highest, each channel
// the truncated value x 255.
uint32_t packDecalColour(const std::array<float, 4>& arrColour);
std::array<float, 4> unpackDecalColour(uint32_t uColour);

class DecalEntityType : public EntityTypeI {
public:
  static constexpr uint32_t kLayerMax = 1024;

  DecalEntityType() = default;

  static constexpr EntityTypeId GetTypeId() { return EntityTypeId_Decal; }
  EntityTypeId getTypeId() const override { return EntityTypeId_Decal; }
  // Always true: an id that is already a decal keeps its decal (the change is still reported).
  bool create(EntityCreateArgs& args, PrefabStack prefabStack) override;
  bool exists(uint32_t uId) const override { return m_mapInstances.count(uId) != 0; }
  void destroy(uint32_t uId, bool bDetachLinks) override;
  // The decal's name in its set; "Decal" when the set has no such entry; "<Null Decal>" for no decal.
  std::string getName(uint32_t uId) const override;
  Transform getPivotWorldTransform(uint32_t uId) const override;
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override;
  Transform getCreatePivotTransform(uint32_t uId) const override;
  // A unit cube about the origin.
  bool getBounds(uint32_t uId, Aabb& box) const override;
  void* findInstance(uint32_t uId) const override;
  void drawProperties(uint32_t uId, WidgetLayout& layout) override;
  void update(float fDt) override;
  bool makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const override;
  uint8_t getScaleFlags(uint32_t /*uId*/) const override { return ScaleFlag::Scalable; }
  Vec3 getIconTint(uint32_t /*uId*/) const override { return Vec3(0.4f); }
  uint32_t getGizmo(uint32_t uId) const override;
  uint32_t getKindMask(uint32_t /*uId*/) const override { return 0x40; }

  const DecalInstance* getDecal(uint32_t uId) const;
  // The decal id of a decal: its set's offset plus its index (its set's offset alone past the sets).
  uint32_t decalIdOf(const DecalInstance& decal) const;
  // Hands every decal to the decal manager for this frame (past its room, the rest wait for the
  // next); the count handed.
  uint32_t submitDecals() const;
  // Uuids to decal ids and back through the decal manager, for the tile and prefab records; it
  // reads the decal manager when asked, so it is used while the kind and the manager live.
  DecalDirectory getDirectory() const;

  // The decal manager read (the render state manager's when none is given; tools and tests may
  // give their own).
  void setDecalManager(const DecalManager* pDecals) { m_pDecals = pDecals; }
  DecalManager* decalManager() const;

private:
  DecalInstance* find(uint32_t uId);
  void report(uint32_t uChangeBits) const;

  std::unordered_map<uint32_t, DecalInstance> m_mapInstances;
  const DecalManager* m_pDecals = nullptr;
  // The property rows' bound values.
  int32_t m_iShownSet = 0;
  int32_t m_iShownDecal = 0;
  int32_t m_iShownLayer = 0;
};

} // namespace plotsmith
