#pragma once
// What every kind of tile entity answers about itself, and the handle that names one entity.
//
// Each kind is one object that keeps the instance records of its entities in its own tables; the
// entity manager owns one object per kind, indexed by type id, and reaches an entity only through
// an Entity handle (id plus kind). A kind asked about an id it holds no instance for reports an
// assertion naming its instance pointer and answers a neutral value. Main (editor) thread only.
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "core/math/Transform.h"

#include <cstdint>
#include <string>
#include <vector>

class WidgetLayout;

namespace plotsmith {

// The 8-bit kind number; EntityTypeId_COUNT also marks creation arguments without a kind.
using EntityTypeId = uint8_t;
inline constexpr EntityTypeId EntityTypeId_Asset = 0;
inline constexpr EntityTypeId EntityTypeId_Blueprint = 1;
inline constexpr EntityTypeId EntityTypeId_Prefab = 2;
inline constexpr EntityTypeId EntityTypeId_Character = 3;
inline constexpr EntityTypeId EntityTypeId_Grid = 4;
inline constexpr EntityTypeId EntityTypeId_Node = 5;
inline constexpr EntityTypeId EntityTypeId_Selector = 6;
inline constexpr EntityTypeId EntityTypeId_Decal = 7;
inline constexpr EntityTypeId EntityTypeId_Harvestable = 8;
inline constexpr EntityTypeId EntityTypeId_VoxelMesh = 9;
inline constexpr EntityTypeId EntityTypeId_COUNT = 10;
inline constexpr uint32_t kEntityKindCount = EntityTypeId_COUNT;

// "Asset", "Blueprint", ... "VoxelMesh"; "None" for an id of no kind.
const char* entityTypeName(EntityTypeId eTypeId);

// The XXH3-64 hashes of the prefab paths being created around an entity, outermost first.
using PrefabStack = std::vector<uint64_t>;

class EntityTypeI;
struct EntityCreateArgs;

// The value handle of one entity. It does not keep the entity alive: once destroyed, the kind's
// exists answers false for the id. The empty handle has id 0 and no kind.
struct Entity {
  uint32_t id = 0;
  EntityTypeI* type = nullptr;

  bool isNull() const { return type == nullptr; }
  // The kind is set and holds an instance for the id.
  bool exists() const;
  // Takes the entity's pick record out of the editor's picking world, asks for an undo snapshot
  // and marks entities changed, then lets the kind destroy it.
  void destroy(bool bDetachLinks) const;
  // Move the pick record, then the kind's setter, then mark the tile modified.
  void setTransform(const Transform& transform) const;
  void setPivotWorldTransform(const Transform& transform) const;
  // False only for a prefab whose instance flags have bit 3 (8) set (a prefab kind's instance
  // record begins with its u32 flags word).
  bool isSelectable() const;
  // The kind's instance record of a harvestable, else null.
  void* harvestableInstance() const;

  friend bool operator==(const Entity& a, const Entity& b) { return a.id == b.id && a.type == b.type; }
  friend bool operator!=(const Entity& a, const Entity& b) { return !(a == b); }
};

// Bits of getScaleFlags.
namespace ScaleFlag {
inline constexpr uint8_t Scalable = 0x1;
inline constexpr uint8_t QuarterUnits = 0x2;
inline constexpr uint8_t Uniform = 0x4;
inline constexpr uint8_t FixedHeight = 0x8;
} // namespace ScaleFlag

// Bits of getRoleFlags.
namespace RoleFlag {
inline constexpr uint32_t Camera = 0x1;
inline constexpr uint32_t NoSearch = 0x2;
} // namespace RoleFlag

// The kind-group bit an entity's icon is shown under; kinds without a group of their own use it.
inline constexpr uint32_t kDefaultKindMask = 0x200;

// The abstract entity kind. Operations in their fixed order; the pure ones every kind answers,
// the others have the default written beside them.
class EntityTypeI {
public:
  // Prepares the kind for a tile (new or loaded), before any of its entities exist; may run again.
  virtual void initialize() {}
  // Forgets what outlives single entities; after every entity has been destroyed.
  virtual void clear() {}
  virtual EntityTypeId getTypeId() const = 0;
  // Makes the instance of args.id (already set by the manager); true when it was made.
  virtual bool create(EntityCreateArgs& args, PrefabStack prefabStack) = 0;
  virtual bool exists(uint32_t uId) const = 0;
  // Removes the instance and all it owns; bDetachLinks when the user deletes a single entity.
  virtual void destroy(uint32_t uId, bool bDetachLinks) = 0;
  virtual std::string getName(uint32_t uId) const = 0;
  // The pivot in the world: the stored transform composed with the kind's pivot offset.
  virtual Transform getPivotWorldTransform(uint32_t uId) const = 0;
  virtual void setPivotWorldTransform(uint32_t uId, const Transform& transform) = 0;
  // The stored world transform (the entity's origin).
  virtual Transform getTransform(uint32_t uId) const { return getPivotWorldTransform(uId); }
  virtual void setTransform(uint32_t uId, const Transform& transform) {
    setPivotWorldTransform(uId, transform);
  }
  virtual Transform getCreatePivotTransform(uint32_t /*uId*/) const { return Transform(); }
  // The transform the entity was created with (relative to its prefab for a prefab's child).
  virtual Transform getCreateTransform(uint32_t uId) const { return getCreatePivotTransform(uId); }
  // The entity's box in its own space; false when the kind has none.
  virtual bool getBounds(uint32_t /*uId*/, Aabb& /*box*/) const { return false; }
  // Added to the selection: undo and redo go back to the tile's history.
  virtual void onSelected(uint32_t uId);
  virtual void onDeselected(uint32_t /*uId*/) {}
  // The kind's own instance record, of a type only the kind knows.
  virtual void* findInstance(uint32_t /*uId*/) const { return nullptr; }
  // The camera window's field of view through this entity; 0 keeps the editor camera's.
  virtual float getFieldOfView(uint32_t /*uId*/) const { return 0.0f; }
  virtual void setFieldOfView(uint32_t /*uId*/, float /*fFov*/) {}
  // Rebuilds tables that depend on many entities; once in each frame that modified the tile.
  virtual void refresh() {}
  // Links the entity to another; true when something changed.
  virtual bool connect(uint32_t /*uId*/, const Entity& /*target*/) { return false; }
  virtual void drawProperties(uint32_t /*uId*/, WidgetLayout& /*layout*/) {}
  // Once a frame after the application's own update.
  virtual void update(float /*fDt*/) {}
  // A copy of the entity through makeCreateArgs and the entity manager's create.
  virtual bool duplicate(uint32_t uId, Entity& result);
  // Arguments that re-create the entity as it is now; false when the kind cannot describe it.
  virtual bool makeCreateArgs(uint32_t /*uId*/, EntityCreateArgs& /*args*/) const { return false; }
  // Arguments that describe the entity as its saved record holds it; those of makeCreateArgs unless
  // the kind saves what a copy leaves out (a node's links).
  virtual bool makeRecordArgs(uint32_t uId, EntityCreateArgs& args) const {
    return makeCreateArgs(uId, args);
  }
  virtual uint8_t getScaleFlags(uint32_t /*uId*/) const { return 0; }
  virtual uint32_t getRoleFlags(uint32_t /*uId*/) const { return 0; }
  // Any selected entity answering true puts the gizmo in its restricted mode.
  virtual bool isTransformRestricted(uint32_t /*uId*/) const { return false; }
  virtual Vec3 getIconTint(uint32_t /*uId*/) const { return Vec3(1.0f); }
  // The gizmo index of the entity's icon; 0 for none.
  virtual uint32_t getGizmo(uint32_t /*uId*/) const { return 0; }
  virtual uint32_t getKindMask(uint32_t /*uId*/) const { return kDefaultKindMask; }
  virtual ~EntityTypeI();

  // Raised by every change the kind's entity icons show: an entity made, removed or moved, a tint,
  // an icon or a kind mask changed. The entity manager lays its icons out again only when the
  // count of a kind has moved since the last layout, so a change that leaves it alone leaves a
  // stale icon on screen.
  uint64_t getChangeCount() const { return m_uChangeCount; }
  void markIconsChanged() const { ++m_uChangeCount; }

private:
  mutable uint64_t m_uChangeCount = 0;
};

} // namespace plotsmith
