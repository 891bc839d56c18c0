#pragma once
// Selector entities: stand-ins that the data views place in the tile editor for something they
// edit. The creation payload is copied into the instance; the name, icon tint, scale and role
// flags, field of view and bounds come from it, a renderable path gives it a marker model drawn
// where it stands (at the payload's renderable scale unless that is 1), and what happens to the entity
// (moved, selected, deselected, destroyed, duplicated, linked, its properties drawn) is reported through the
// payload's callbacks when they are set. Creating one never marks the tile modified. Main thread.
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"

#include <memory>
#include <unordered_map>

namespace plotsmith {

class EntityMarker;

class SelectorEntityType : public EntityTypeI {
public:
  struct Instance {
    EntityCreateArgs::Selector payload;
    Transform transform;
    // Drawn at the selector while it lives; none without a renderable path.
    std::shared_ptr<EntityMarker> pMarker;
  };

  static constexpr EntityTypeId GetTypeId() { return EntityTypeId_Selector; }
  EntityTypeId getTypeId() const override { return EntityTypeId_Selector; }
  bool create(EntityCreateArgs& args, PrefabStack prefabStack) override;
  bool exists(uint32_t uId) const override { return m_mapInstances.count(uId) != 0; }
  void destroy(uint32_t uId, bool bDetachLinks) override;
  std::string getName(uint32_t uId) const override;
  Transform getPivotWorldTransform(uint32_t uId) const override;
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override;
  bool getBounds(uint32_t uId, Aabb& box) const override;
  void onSelected(uint32_t uId) override;
  void onDeselected(uint32_t uId) override;
  void* findInstance(uint32_t uId) const override;
  float getFieldOfView(uint32_t uId) const override;
  void setFieldOfView(uint32_t uId, float fFov) override;
  bool connect(uint32_t uId, const Entity& target) override;
  void drawProperties(uint32_t uId, WidgetLayout& layout) override;
  bool duplicate(uint32_t uId, Entity& result) override;
  bool makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const override;
  uint8_t getScaleFlags(uint32_t uId) const override;
  uint32_t getRoleFlags(uint32_t uId) const override;
  Vec3 getIconTint(uint32_t uId) const override;

  // Where the marker is drawn: the selector's transform, scaled by the renderable scale unless that
  // is (1, 1, 1).
  static Transform markerTransform(const Instance& instance);

private:
  const Instance* find(uint32_t uId) const;
  std::unordered_map<uint32_t, Instance> m_mapInstances;
};

} // namespace plotsmith
