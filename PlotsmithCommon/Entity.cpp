/*
 * Carries out operations on an entity handle, which pairs an id with its kind, by passing them on
 * to that kind and keeping the editor's records in step. Destroying and moving update the pick
 * record or the icon first and then call the kind. Without an editor instance the kind is still
 * called and only the bookkeeping is skipped. A handle with no kind is accepted: changes return at
 * once and queries give a default answer.
 */
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/Plotsmith.h"

#include <array>

namespace plotsmith {

namespace {

// Bit 3 of a prefab instance's flags keeps it out of the selection.
constexpr uint32_t kPrefabUnselectable = 0x8;

// The flags word a prefab instance record begins with.
struct PrefabInstanceHead {
  // Must stay the first member of the real instance record, because isSelectable reads it through
  // an untyped pointer.
  uint32_t uFlags;
};

} // namespace

const char* entityTypeName(EntityTypeId eTypeId) {
  // Indexed by the type id, so the names must follow the order of the enum.
  static constexpr std::array<const char*, kEntityKindCount> arrNames = {
      "Asset", "Blueprint", "Prefab", "Character",   "Grid",
      "Node",  "Selector",  "Decal",  "Harvestable", "VoxelMesh"};
  return eTypeId < kEntityKindCount ? arrNames[eTypeId] : "None";
}

EntityTypeI::~EntityTypeI() = default;

void EntityTypeI::onSelected(uint32_t /*uId*/) {
  // Undo and redo go back to the tile's own history.
  if (Plotsmith* pEditor = Plotsmith::pInstance) pEditor->m_pFocusedHistoryView = nullptr;
}

bool EntityTypeI::duplicate(uint32_t uId, Entity& result) {
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor == nullptr || !pEditor->m_pEntities) return false;
  EntityCreateArgs args;
  if (!makeCreateArgs(uId, args)) return false;
  args.restored = true;
  // True means that the arguments could be made; whether an entity came of them shows in result.
  result = pEditor->m_pEntities->createEntity(args);
  return true;
}

bool Entity::exists() const { return type != nullptr && type->exists(id); }

void Entity::destroy(bool bDetachLinks) const {
  if (type == nullptr) return;
  if (Plotsmith* pEditor = Plotsmith::pInstance) {
    if (pEditor->m_pEntities) pEditor->m_pEntities->removePickRecord(id);
    pEditor->requestUndoSnapshot(ChangeFlag::Entities);
    pEditor->markChanged(ChangeFlag::Entities);
  }
  type->destroy(id, bDetachLinks);
}

void Entity::setTransform(const Transform& transform) const {
  if (type == nullptr) return;
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor != nullptr && pEditor->m_pEntities) pEditor->m_pEntities->updateEntityIcon(*this, transform);
  type->setTransform(id, transform);
  if (pEditor != nullptr) pEditor->m_bTileModified = true;
}

void Entity::setPivotWorldTransform(const Transform& transform) const {
  if (type == nullptr) return;
  Plotsmith* pEditor = Plotsmith::pInstance;
  if (pEditor != nullptr && pEditor->m_pEntities) pEditor->m_pEntities->updateEntityIcon(*this, transform);
  type->setPivotWorldTransform(id, transform);
  if (pEditor != nullptr) pEditor->m_bTileModified = true;
}

bool Entity::isSelectable() const {
  if (type == nullptr || type->getTypeId() != EntityTypeId_Prefab) return true;
  const auto* pInstance = static_cast<const PrefabInstanceHead*>(type->findInstance(id));
  // An instance that is not found counts as selectable. Flags 0x9 contain bit 3 and block
  // selection, 0x7 do not.
  return pInstance == nullptr || (pInstance->uFlags & kPrefabUnselectable) == 0;
}

void* Entity::harvestableInstance() const {
  return type != nullptr && type->getTypeId() == EntityTypeId_Harvestable ? type->findInstance(id) : nullptr;
}

} // namespace plotsmith
