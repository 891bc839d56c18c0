#include "PlotsmithCommon/OutlinerWindow.h"

#include "PlotsmithCommon/EntityTypeI.h"
#include "core/Assert.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"

namespace plotsmith {

EntityTypeI::~EntityTypeI() = default;

namespace {

// Names are registered so that the data view can show the members.
uint64_t registerName(std::string_view name) {
  return g_rigworkDynamicDataManager != nullptr ? g_rigworkDynamicDataManager->registerName(name)
                                                : DynamicData::nameHash(name);
}

bool hasKindNameMember(uint32_t uKind) {
  switch (EntityKind(uKind)) {
  case EntityKind::Asset:
  case EntityKind::Blueprint:
  case EntityKind::Prefab:
  case EntityKind::Node:
  case EntityKind::Decal:
  case EntityKind::Harvestable:
  case EntityKind::VoxelMesh:
    return true;
  default:
    return false;
  }
}

} // namespace

std::string_view OutlinerWindow::getKindArrayName(const Entity& entity) {
  switch (EntityKind(entity.getType().getTypeId())) {
  case EntityKind::Asset:
    return "assets";
  case EntityKind::Blueprint:
    return "blueprints";
  case EntityKind::Prefab:
    return "prefabs";
  case EntityKind::Character:
    return "characters";
  case EntityKind::Grid:
    return "grids";
  case EntityKind::Node:
    return "nodes";
  case EntityKind::Selector:
    return "selectors";
  case EntityKind::Decal:
    return "decals";
  case EntityKind::Harvestable:
    return "harvestables";
  case EntityKind::VoxelMesh:
    return "voxelMeshes";
  }
  RW_ASSERT_TEXT("Invalid type");
  return "Error";
}

DynamicData::Value OutlinerWindow::makeEntityEntry(const Entity& entity) {
  const uint32_t uKind = entity.getType().getTypeId();
  if (uKind > uint32_t(EntityKind::VoxelMesh)) return DynamicData::Value();
  DynamicData::Value entry = DynamicData::Value::makeObject(false);
  DynamicData::Object* pObject = entry.getObject();
  pObject->set(registerName("name"), DynamicData::Value::fromString(entity.getName()));
  if (hasKindNameMember(uKind)) {
    pObject->set(registerName("kind"), DynamicData::Value::fromString(entity.getType().getKindName()));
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
