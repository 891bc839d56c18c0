#pragma once
// What every kind of tile entity answers about itself, and the entity that carries a kind.
#include <cstdint>
#include <string>

namespace plotsmith {

enum class EntityKind : uint32_t {
  Asset = 0,
  Blueprint = 1,
  Prefab = 2,
  Character = 3,
  Grid = 4,
  Node = 5,
  Selector = 6,
  Decal = 7,
  Harvestable = 8,
  VoxelMesh = 9,
};

class EntityTypeI {
public:
  virtual ~EntityTypeI();
  // The entity kind number (EntityKind).
  virtual uint32_t getTypeId() const = 0;
  // The name of what the entity shows (the asset, blueprint, prefab ... it places).
  virtual std::string getKindName() const = 0;
  // After the editor changed something: the kind brings what it shows up to date. Once a frame
  // at most, only in frames with a change; a kind with nothing derived keeps the default.
  virtual void refresh() {}
  // Once a frame.
  virtual void update(float /*fDt*/) {}
};

inline constexpr uint32_t kEntityKindCount = 10;

class Entity {
public:
  Entity(const EntityTypeI& type, std::string sName) : m_pType(&type), m_sName(std::move(sName)) {}
  const EntityTypeI& getType() const { return *m_pType; }
  const std::string& getName() const { return m_sName; }

private:
  const EntityTypeI* m_pType;
  std::string m_sName;
};

} // namespace plotsmith
