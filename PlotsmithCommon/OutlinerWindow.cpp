#include "PlotsmithCommon/OutlinerWindow.h"

#include "PlotsmithCommon/EntityTypeI.h"
#include "core/Assert.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"

namespace plotsmith {

namespace {

// Names are registered so that the data view can show the members.
uint64_t registerName(std::string_view name) {
  return g_rigworkDynamicDataManager != nullptr ? g_rigworkDynamicDataManager->registerName(name)
                                                : DynamicData::nameHash(name);
}

bool hasKindNameMember(uint32_t uKind) {
  switch (uKind) {
  case EntityTypeId_Asset:
  case EntityTypeId_Blueprint:
  case EntityTypeId_Prefab:
  case EntityTypeId_Node:
  case EntityTypeId_Decal:
  case EntityTypeId_Harvestable:
  case EntityTypeId_VoxelMesh:
    return true;
  default:
    return false;
  }
}

} // namespace

std::string_view OutlinerWindow::getKindArrayName(const Entity& entity) {
  switch (entity.type != nullptr ? uint32_t(entity.type->getTypeId()) : kEntityKindCount) {
  case EntityTypeId_Asset:
    return "assets";
  case EntityTypeId_Blueprint:
    return "blueprints";
  case EntityTypeId_Prefab:
    return "prefabs";
  case EntityTypeId_Character:
    return "characters";
  case EntityTypeId_Grid:
    return "grids";
  case EntityTypeId_Node:
    return "nodes";
  case EntityTypeId_Selector:
    return "selectors";
  case EntityTypeId_Decal:
    return "decals";
  case EntityTypeId_Harvestable:
    return "harvestables";
  case EntityTypeId_VoxelMesh:
    return "voxelMeshes";
  }
  RW_ASSERT_TEXT("Invalid type");
  return "Error";
}

DynamicData::Value OutlinerWindow::makeEntityEntry(const Entity& entity) {
  if (entity.type == nullptr) return DynamicData::Value();
  const uint32_t uKind = entity.type->getTypeId();
  if (uKind >= kEntityKindCount) return DynamicData::Value();
  DynamicData::Value entry = DynamicData::Value::makeObject(false);
  DynamicData::Object* pObject = entry.getObject();
  pObject->set(registerName("name"), DynamicData::Value::fromString(entity.type->getName(entity.id)));
  if (hasKindNameMember(uKind)) {
    pObject->set(registerName("kind"), DynamicData::Value::fromString(entityTypeName(EntityTypeId(uKind))));
  }
  return entry;
}

uint64_t OutlinerWindow::addEntityEntry(const Entity& entity, DynamicData::Value& outlinerData) {
  const uint64_t uKey = registerName(getKindArrayName(entity));
  DynamicData::Object* pObject = outlinerData.getObject();
  if (pObject == nullptr) return kNoEntry;
  if (!pObject->contains(uKey)) pObject->set(uKey, DynamicData::Value::makeArray());
  DynamicData::Array* pArray = pObject->find(uKey).getArray();
  if (pArray == nullptr) return kNoEntry;
  pArray->set(pArray->size(), makeEntityEntry(entity));
  return pArray->childPathHash(pArray->size() - 1);
}

} // namespace plotsmith
