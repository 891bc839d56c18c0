#pragma once
// Prefab entities: placed references to a .prefab file. The file's contents are created as child
// entities that belong to the instance: they are made directly through their kinds (no entry in
// the manager's list, no pick sphere of their own), placed relative to the instance, moved with it
// and destroyed with it. Nested prefabs are guarded by the prefab stack against a prefab inside
// itself and against nesting deeper than kMaxPrefabDepth. Main (editor) thread only.
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class btCollisionObject;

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

// The box of a top-level prefab's blocks on a tile opened as a prefab, in quarter-metre grid
// units, each value on a 4 m (16 unit) boundary: minimum x, y, z, then maximum x, y, z.
struct PrefabGroupBox {
  std::array<int32_t, 3> min{0, 0, 0};
  std::array<int32_t, 3> max{0, 0, 0};
  bool operator==(const PrefabGroupBox&) const = default;
};

// An exact placement on the quarter-metre grid: the rotation's elements rounded to whole numbers
// and the translation in quarter metres.
struct IntMatrix {
  std::array<std::array<int32_t, 4>, 4> m{}; // m[row][column]
  static IntMatrix fromTransform(const Transform& transform);
  IntMatrix operator*(const IntMatrix& other) const;
  std::array<int32_t, 3> apply(const std::array<int32_t, 3>& point) const;
};

class PrefabEntityType : public EntityTypeI {
public:
  explicit PrefabEntityType(Entities& entities) : m_entities(entities) {}
  ~PrefabEntityType() override;

  // The group boxes go with the tile's entities.
  void clear() override { m_vecGroupBoxes.clear(); }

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
  // The picking objects of every blueprint inside the instance, nested prefabs included: what a
  // placement ray must pass through while the instance follows the pointer.
  std::set<const btCollisionObject*> collectBlueprintObjects(const PrefabInstance& instance) const;
  // Indexed by prefab index; kept only while the open tile is a prefab being edited.
  const std::vector<PrefabGroupBox>& getGroupBoxes() const { return m_vecGroupBoxes; }

private:
  // Fails the instance being made: the children created so far go again.
  void destroyChildren(const std::vector<Entity>& vecChildren) const;
  void addChildBounds(const PrefabInstance& instance, Aabb& box) const;
  void placeChildren(PrefabInstance& instance) const;
  void recordGroupBox(const EntityCreateArgs& args, const PrefabInstance& instance);
  // Grows min and max by the blocks of the handle (blueprints, and prefabs through their children)
  // placed by the matrix; bFound once any blocks were seen.
  void accumulateGroupBox(const IntMatrix& matrix, const Entity& handle, bool& bFound,
                          std::array<int32_t, 3>& min, std::array<int32_t, 3>& max) const;

  std::vector<PrefabGroupBox> m_vecGroupBoxes;
  Entities& m_entities;
  std::unordered_map<uint32_t, PrefabInstance> m_mapInstances;
};

} // namespace plotsmith
