#pragma once
// Prefab entities: placed references to a .prefab file. The file's contents are created as child
// entities that belong to the instance: they are made directly through their kinds (no entry in
// the manager's list, no pick sphere of their own), placed relative to the instance, moved with it
// and destroyed with it. Nested prefabs are guarded by the prefab stack against a prefab inside
// itself and against nesting deeper than kMaxPrefabDepth. Main (editor) thread only.
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace plotsmith {

class Entities;

// The most prefab paths a stack holds: the 128th level of nesting is refused.
inline constexpr size_t kMaxPrefabDepth = 127;

// The stack entry of a prefab path: XXH3-64 (seed 0) of its bytes; 0 for the empty path.
uint64_t prefabPathHash(const std::string& sPath);

// Why a prefab path may not be entered from a stack (logged once per path); true when it may.
bool mayEnterPrefab(const PrefabStack& stack, const std::string& sPath, uint64_t uHash);

struct PrefabInstance {
  // First: the entity handle reads the flags word at the start of the instance record (bit 3 keeps
  // the instance out of the selection; bits 0 and 1 steer the tile export).
  uint32_t flags = 0;
  std::string path;
  TagSet tags;
  Transform transform;
  // In the instance's own space: the centre of the children's bounds on a quarter-unit grid.
  Transform pivot;
  // As created (relative to the parent prefab for a nested one); kept when the instance moves.
  Transform createTransform;
  std::vector<Entity> children;
  bool nodesOnly = true;
};

class PrefabEntityType : public EntityTypeI {
public:
  explicit PrefabEntityType(Entities& entities) : m_entities(entities) {}
  ~PrefabEntityType() override;

  static constexpr EntityTypeId GetTypeId() { return EntityTypeId_Prefab; }
  EntityTypeId getTypeId() const override { return EntityTypeId_Prefab; }
  bool create(EntityCreateArgs& args, PrefabStack prefabStack) override;
  bool exists(uint32_t uId) const override { return m_mapInstances.count(uId) != 0; }
  size_t getInstanceCount() const { return m_mapInstances.size(); }
  void destroy(uint32_t uId, bool bDetachLinks) override;
  // The file name of the path, extension included.
  std::string getName(uint32_t uId) const override;
  Transform getPivotWorldTransform(uint32_t uId) const override;
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override;
  Transform getTransform(uint32_t uId) const override;
  void setTransform(uint32_t uId, const Transform& transform) override;
  Transform getCreatePivotTransform(uint32_t uId) const override;
  Transform getCreateTransform(uint32_t uId) const override;
  // Adds the children's boxes (in the instance's space) to the caller's box.
  bool getBounds(uint32_t uId, Aabb& box) const override;
  void onDeselected(uint32_t /*uId*/) override {}
  void* findInstance(uint32_t uId) const override;
  void drawProperties(uint32_t uId, WidgetLayout& layout) override;
  // Reads the prefab file again (through the data library) at the instance's world placement.
  bool makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const override;
  uint8_t getScaleFlags(uint32_t uId) const override;
  bool isTransformRestricted(uint32_t uId) const override;
  Vec3 getIconTint(uint32_t /*uId*/) const override { return Vec3(0.0f, 1.0f, 1.0f); }
  uint32_t getGizmo(uint32_t uId) const override;
  uint32_t getKindMask(uint32_t /*uId*/) const override { return 0x10; }

  PrefabInstance* find(uint32_t uId) const;
  // The instance's path; empty for an id without an instance.
  std::string getPath(uint32_t uId) const;
  // Asks the editor to open the instance's prefab file as a document.
  void openPrefab(uint32_t uId) const;
  // Dissolves the instance: its children become top-level entities at their world placement.
  void unprefab(uint32_t uId);
  // Every blueprint among the handles, descending into prefabs.
  void collectBlueprints(const std::vector<Entity>& vecHandles, std::vector<Entity>& vecOut) const;

private:
  // Fails the instance being made: the children created so far go again.
  void destroyChildren(const std::vector<Entity>& vecChildren) const;
  void addChildBounds(const PrefabInstance& instance, Aabb& box) const;
  void placeChildren(PrefabInstance& instance) const;

  Entities& m_entities;
  std::unordered_map<uint32_t, PrefabInstance> m_mapInstances;
};

} // namespace plotsmith
