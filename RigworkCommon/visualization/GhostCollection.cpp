/*
 * Gathers the bodies one collection draws, from a shape group it holds itself or from a group of a
 * world it names by id. Both constructors share ownership of the render system and hand it this
 * object's address, which the destructor takes back. Entries point into filters and block meshes
 * that the collection owns, so the three lists are cleared together.
 */
#include "visualization/GhostCollection.h"

#include "renderer/CreationRendering.h"
#include "visualization/VisualizationShapeRenderSystem.h"

GhostCollection::GhostCollection(uint64_t uQueueMask, uint8_t uStyle, bool bVisualizationBlocks)
    : m_pOwnGroup(std::make_unique<rend::DynamicShapeGroup>()),
      m_pSystem(VisualizationShapeRenderSystem::acquire()), m_uQueueMask(uQueueMask), m_uStyle(uStyle),
      m_bVisualizationBlocks(bVisualizationBlocks) {
  if (m_pSystem) m_pSystem->addCollection(this);
}

GhostCollection::GhostCollection(uint16_t uWorldId, WorldGroup eGroup, uint64_t uQueueMask, uint8_t uStyle,
                                 bool bVisualizationBlocks, bool bRefresh)
    : m_uWorldId(uWorldId), m_eWorldGroup(eGroup), m_pSystem(VisualizationShapeRenderSystem::acquire()),
      m_uQueueMask(uQueueMask), m_uStyle(uStyle), m_bVisualizationBlocks(bVisualizationBlocks),
      m_bRefresh(bRefresh) {
  if (m_pSystem) m_pSystem->addCollection(this);
}

GhostCollection::~GhostCollection() {
  // The shared pointer is released only after this body, so the system still exists during the
  // call.
  if (m_pSystem) m_pSystem->removeCollection(this);
}

rend::DynamicShapeGroup* GhostCollection::findGroup() const {
  if (m_pOwnGroup) return m_pOwnGroup.get();
  // Looked up by id at each call, with no pointer kept, so a removed world gives null and not a
  // stale group.
  CreationRendering::WorldInstance* pWorld =
      g_rigworkCreationRendering ? g_rigworkCreationRendering->getWorldInstance(m_uWorldId) : nullptr;
  if (!pWorld) return nullptr;
  return m_eWorldGroup == WorldGroup::Dynamic ? &pWorld->getDynamicGroup() : &pWorld->getGhostGroup();
}

void GhostCollection::addEntry(uint32_t uBodyId) { m_vecEntries.push_back({uBodyId, nullptr}); }

void GhostCollection::addEntry(uint32_t uBodyId, std::unordered_set<uint64_t> setParts) {
  // Held on the heap, so the entry's raw pointer stays good when the vector grows and moves its
  // owners.
  m_vecFilters.push_back(std::make_unique<std::unordered_set<uint64_t>>(std::move(setParts)));
  m_vecEntries.push_back({uBodyId, m_vecFilters.back().get()});
}

void GhostCollection::addDrawnElsewhereEntry(uint32_t uBodyId, uint32_t uTransformIndex) {
  m_vecOwnBlocks.push_back(std::make_unique<rend::ShapeEntryBlocks>());
  m_vecEntries.push_back({uBodyId, nullptr, uTransformIndex, m_vecOwnBlocks.back().get()});
}
