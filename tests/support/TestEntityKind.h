#pragma once
// An entity kind for tests of the entity manager and its users: it keeps each instance's
// transform (and its creation arguments), under any type id, with the scale flags, kind mask,
// bounds and restriction a test gives it. It can be told to refuse creation, and it counts the
// calls the manager makes. Like every kind, it raises its change count when it makes, removes or
// moves an entity.
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TestEntityKind : public plotsmith::EntityTypeI {
public:
  struct Instance {
    Transform transform;
    plotsmith::EntityCreateArgs args;
    uint32_t uFlags = 0; // first, as a prefab kind's record begins with its flags
  };

  explicit TestEntityKind(plotsmith::EntityTypeId eTypeId, uint8_t uScaleFlags = 1, uint32_t uKindMask = 0x4)
      : m_eTypeId(eTypeId), m_uScaleFlags(uScaleFlags), m_uKindMask(uKindMask) {}

  plotsmith::EntityTypeId getTypeId() const override { return m_eTypeId; }
  bool create(plotsmith::EntityCreateArgs& args, plotsmith::PrefabStack prefabStack) override {
    ++m_iCreates;
    m_vecStacks.push_back(prefabStack);
    if (m_bRefuse) return false;
    markIconsChanged();
    Instance& instance = m_mapInstances[args.id];
    instance.transform = args.transform;
    instance.args = args;
    return true;
  }
  bool exists(uint32_t uId) const override { return m_mapInstances.count(uId) != 0; }
  void destroy(uint32_t uId, bool bDetachLinks) override {
    m_vecDestroyed.push_back(uId);
    m_vecDetach.push_back(bDetachLinks);
    m_mapInstances.erase(uId);
    markIconsChanged();
  }
  std::string getName(uint32_t uId) const override { return "entity " + std::to_string(uId); }
  Transform getPivotWorldTransform(uint32_t uId) const override {
    const auto it = m_mapInstances.find(uId);
    if (it == m_mapInstances.end()) return Transform();
    return Transform(it->second.transform, Transform(m_vPivot, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)));
  }
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override {
    const auto it = m_mapInstances.find(uId);
    if (it == m_mapInstances.end()) return;
    Transform own = transform;
    own.setPosition(transform.getPosition() - transform.getRotation() * m_vPivot);
    it->second.transform = own;
    markIconsChanged();
  }
  Transform getTransform(uint32_t uId) const override {
    const auto it = m_mapInstances.find(uId);
    return it == m_mapInstances.end() ? Transform() : it->second.transform;
  }
  void setTransform(uint32_t uId, const Transform& transform) override {
    const auto it = m_mapInstances.find(uId);
    if (it == m_mapInstances.end()) return;
    it->second.transform = transform;
    markIconsChanged();
    if (m_fnCarry) m_fnCarry(uId, transform);
  }
  // The transform of the creation arguments (a prefab's children are placed from it).
  Transform getCreateTransform(uint32_t uId) const override {
    const auto it = m_mapInstances.find(uId);
    return it == m_mapInstances.end() ? Transform() : it->second.args.transform;
  }
  bool getBounds(uint32_t uId, Aabb& box) const override {
    if (!exists(uId) || m_bounds.m_uState == Aabb::Empty) return false;
    box = m_bounds;
    return true;
  }
  void onSelected(uint32_t uId) override {
    EntityTypeI::onSelected(uId);
    m_vecSelected.push_back(uId);
  }
  void onDeselected(uint32_t uId) override { m_vecDeselected.push_back(uId); }
  void* findInstance(uint32_t uId) const override {
    const auto it = m_mapInstances.find(uId);
    return it == m_mapInstances.end() ? nullptr : const_cast<uint32_t*>(&it->second.uFlags);
  }
  bool connect(uint32_t uId, const plotsmith::Entity& target) override {
    m_vecConnected.push_back({uId, target.id});
    return true;
  }
  void clear() override { ++m_iClears; }
  void initialize() override { ++m_iInitializes; }
  void refresh() override { ++m_iRefreshes; }
  void update(float fDt) override { m_fUpdated += fDt; }
  bool makeCreateArgs(uint32_t uId, plotsmith::EntityCreateArgs& args) const override {
    const auto it = m_mapInstances.find(uId);
    if (it == m_mapInstances.end() || !m_bDescribes) return false;
    args = it->second.args;
    args.transform = it->second.transform;
    return true;
  }
  uint8_t getScaleFlags(uint32_t) const override { return m_uScaleFlags; }
  bool isTransformRestricted(uint32_t) const override { return m_bRestricted; }
  uint32_t getKindMask(uint32_t) const override { return m_uKindMask; }
  Vec3 getIconTint(uint32_t) const override { return Vec3(0.5f, 0.25f, 1.0f); }
  uint32_t getGizmo(uint32_t) const override { return 7; }

  plotsmith::EntityTypeId m_eTypeId;
  uint8_t m_uScaleFlags;
  uint32_t m_uKindMask;
  bool m_bRefuse = false;
  bool m_bDescribes = true;
  bool m_bRestricted = false;
  Vec3 m_vPivot{0.0f};
  Aabb m_bounds;
  // Called after an instance moved: a kind that carries other entities along with one (as a
  // prefab its children).
  std::function<void(uint32_t, const Transform&)> m_fnCarry;
  std::map<uint32_t, Instance> m_mapInstances;
  std::vector<plotsmith::PrefabStack> m_vecStacks;
  std::vector<uint32_t> m_vecDestroyed;
  std::vector<bool> m_vecDetach;
  std::vector<uint32_t> m_vecSelected;
  std::vector<uint32_t> m_vecDeselected;
  std::vector<std::pair<uint32_t, uint32_t>> m_vecConnected;
  int m_iCreates = 0;
  int m_iClears = 0;
  int m_iInitializes = 0;
  int m_iRefreshes = 0;
  float m_fUpdated = 0.0f;
};
