/*
 * Keeps one kinematic flag per type uuid behind a shared mutex: setKind takes it exclusively while
 * lookups share it, and a uuid without an entry answers Unknown instead of falling into either
 * family.
 */
#include "gameplay/HarvestableCatalog.h"

#include <mutex>

void HarvestableCatalog::setKind(const Uuid& uuid, bool bKinematic) {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  m_mapKinematic[uuid] = bKinematic;
}

terrain::ITerrainHarvestableCatalog::Kind HarvestableCatalog::getHarvestableKind(const Uuid& uuid) const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  auto it = m_mapKinematic.find(uuid);
  if (it == m_mapKinematic.end()) return Kind::Unknown;
  return it->second ? Kind::Kinematic : Kind::Harvestable;
}

size_t HarvestableCatalog::size() const {
  std::shared_lock<std::shared_mutex> lock(m_mutex);
  return m_mapKinematic.size();
}
