#include "network/objects/NetObjTypes.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/Lift.h"
#include "creation/ShapeGroup.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/ScriptableObject.h"
#include "gameplay/ScriptableObjectManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "interactable/PartControllers.h"
#include "network/NetObj.h"
#include "network/NetObjManager.h"
#include "network/NetObjUtil.h"
#include "script/LuaCallRecord.h"
#include "shape/ControllerRegistry.h"
#include "unit/PathNode.h"
#include "unit/Pathfinder.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/Portal.h"
#include "world/PortalManager.h"

#include <string>

namespace {

void reportUnimplemented(uint8_t uType) {
  RW_ASSERT_TEXT("Unimplemented!");
  NetObjUtil::logUnimplementedStateUpdate(uType);
}

// The name a failed lookup reports: the type's own, except voxel chunks.
std::string lookupName(uint8_t uType) {
  return uType == NetObjType::VoxelTerrainCell ? std::string("VoxelTerrainChunk")
                                               : std::string(netObjTypeName(uType));
}

void reportNotFound(uint8_t uType, uint32_t uId) {
  const std::string sText = lookupName(uType) + " not found!";
  RW_ASSERT_TEXT(sText.c_str());
  RW_LOG_ERROR(lookupName(uType), " ", uId, " not found");
}

// The object a record names; a missing one is reported.
std::shared_ptr<NetObj> findOrReport(uint8_t uType, uint32_t uId) {
  std::shared_ptr<NetObj> pObj = NetObjUtil::findNetObj(uType, uId);
  if (!pObj) reportNotFound(uType, uId);
  return pObj;
}

template <typename T, typename... Args> std::shared_ptr<T> makeOwned(Args&&... args) {
  auto p = std::make_shared<T>(std::forward<Args>(args)...);
  NetObj::setSelf(p);
  return p;
}

// Whether the type is one of the kinds kept by the holders below, which are created, found, updated
// and removed by type.
bool isHeldKind(uint8_t uType) {
  switch (uType) {
  case NetObjType::RigidBody:
  case NetObjType::ChildShape:
  case NetObjType::Joint:
  case NetObjType::Controller:
  case NetObjType::Container:
  case NetObjType::Harvestable:
  case NetObjType::Character:
  case NetObjType::Lift:
  case NetObjType::Tool:
  case NetObjType::Portal:
  case NetObjType::PathNode:
  case NetObjType::Unit:
  case NetObjType::ScriptableObject:
  case NetObjType::ShapeGroup:
    return true;
  default:
    return false;
  }
}

// Whether the holder of the type can take an object now (its manager exists).
bool holderExists(uint8_t uType) {
  switch (uType) {
  case NetObjType::RigidBody:
  case NetObjType::ChildShape:
  case NetObjType::Joint:
  case NetObjType::Controller:
  case NetObjType::ShapeGroup:
    return g_rigworkCreationManager != nullptr;
  case NetObjType::Container:
    return g_rigworkContainerManager2 != nullptr;
  case NetObjType::Harvestable:
    return g_rigworkHarvestableManager != nullptr;
  case NetObjType::Character:
  case NetObjType::Lift:
    return g_rigworkCharacterManager != nullptr;
  case NetObjType::Tool:
    return g_rigworkToolManager != nullptr;
  case NetObjType::Portal:
    return g_rigworkPortalManager != nullptr;
  case NetObjType::PathNode:
    return g_rigworkPathfinder != nullptr;
  case NetObjType::Unit:
    return g_rigworkUnitManager != nullptr;
  case NetObjType::ScriptableObject:
    return g_rigworkScriptableObjectManager != nullptr;
  default:
    return false;
  }
}

// The script class whose data channels an object of the type owns; null for the others.
const Uuid* scriptClassOf(uint8_t uType, uint8_t uSubType) {
  switch (uType) {
  case NetObjType::Controller:
    return uSubType == 27 ? &LuaScriptClassId::ArrUuids[LuaScriptClassId::Shape] : nullptr;
  case NetObjType::Harvestable:
    return &LuaScriptClassId::ArrUuids[LuaScriptClassId::Harvestable];
  case NetObjType::Character:
    return &LuaScriptClassId::ArrUuids[LuaScriptClassId::Character];
  case NetObjType::ScriptableObject:
    return &LuaScriptClassId::ArrUuids[LuaScriptClassId::ScriptableObject];
  default:
    return nullptr;
  }
}

// Enters a fully read object into its holder; false when the holder refuses it.
bool registerNetObj(uint8_t uType, const std::shared_ptr<NetObj>& pObj) {
  switch (uType) {
  case NetObjType::RigidBody:
    g_rigworkCreationManager->addBody(std::static_pointer_cast<RigidBody>(pObj), nullptr);
    return true;
  case NetObjType::ChildShape:
    return g_rigworkCreationManager->addChildShape(std::static_pointer_cast<ChildShape>(pObj));
  case NetObjType::Joint:
    g_rigworkCreationManager->addJoint(std::static_pointer_cast<Joint>(pObj));
    return true;
  case NetObjType::Controller:
    return g_rigworkCreationManager->addController(pObj->getId(),
                                                   std::static_pointer_cast<ControllerBase>(pObj));
  case NetObjType::Container:
    return g_rigworkContainerManager2->registerContainer(std::static_pointer_cast<Container2>(pObj));
  case NetObjType::Harvestable:
    g_rigworkHarvestableManager->addHarvestable(std::static_pointer_cast<Harvestable>(pObj), std::string(),
                                                std::string());
    return true;
  case NetObjType::Character:
    g_rigworkCharacterManager->addCharacter(std::static_pointer_cast<Character>(pObj));
    return true;
  case NetObjType::Lift: {
    auto pLift = std::static_pointer_cast<Lift>(pObj);
    pLift->createPhysics();
    return g_rigworkCharacterManager->addLift(pLift);
  }
  case NetObjType::Tool: {
    auto pTool = std::static_pointer_cast<Tool>(pObj);
    pTool->setToolImplementation(g_rigworkToolManager->createToolForUuid(pTool->getToolUuid()));
    return g_rigworkToolManager->addTool(pTool);
  }
  case NetObjType::Portal:
    return g_rigworkPortalManager->addPortal(std::static_pointer_cast<Portal>(pObj));
  case NetObjType::PathNode:
    return g_rigworkPathfinder->addPathNode(std::static_pointer_cast<PathNode>(pObj));
  case NetObjType::Unit:
    g_rigworkUnitManager->addUnit(std::static_pointer_cast<Unit>(pObj));
    return true;
  case NetObjType::ScriptableObject:
    return g_rigworkScriptableObjectManager->addReceivedObject(
        std::static_pointer_cast<ScriptableObject>(pObj));
  case NetObjType::ShapeGroup:
    return g_rigworkCreationManager->addShapeGroup(std::static_pointer_cast<ShapeGroup>(pObj));
  default:
    return false;
  }
}

} // namespace

std::shared_ptr<NetObj> NetObjUtil::allocateRigidBody(uint8_t uSubType, uint32_t uId) {
  switch (uSubType) {
  case 1:
    return makeOwned<StaticBody>(uId);
  case 2:
    return makeOwned<DynamicBody>(uId);
  case 19:
    return makeOwned<GhostBody>(uId);
  default:
    RW_ASSERT_TEXT("Unimplemented!");
    return nullptr;
  }
}

std::shared_ptr<NetObj> NetObjUtil::allocateJoint(uint8_t uSubType, uint32_t uId) {
  // Part uuid and colour come with the joint's create data.
  switch (uSubType) {
  case 3:
    return makeOwned<RotationalJoint>(uId, Uuid(), 0u);
  case 4:
    return makeOwned<SpringJoint>(uId, Uuid(), 0u);
  case 28:
    return makeOwned<PistonJoint>(uId, Uuid(), 0u);
  case 41:
    return makeOwned<GenericRotationalJoint>(uId, Uuid(), 0u);
  default:
    RW_ASSERT_TEXT("Unimplemented!");
    return nullptr;
  }
}

std::shared_ptr<NetObj> NetObjUtil::allocateController(uint8_t uSubType, uint32_t uId) {
  const EControllerType eType = ControllerKind::kindOfNetSubType(uSubType);
  if (!ControllerRegistry::hasConstructor(eType)) {
    RW_ASSERT_TEXT("Unimplemented!");
    return nullptr;
  }
  return ControllerRegistry::construct(eType, uId);
}

std::shared_ptr<NetObj> NetObjUtil::findNetObj(uint8_t uType, uint32_t uId) {
  if (!holderExists(uType)) return nullptr;
  std::shared_ptr<NetObj> pObj;
  switch (uType) {
  case NetObjType::RigidBody:
    pObj = g_rigworkCreationManager->getBody(int32_t(uId));
    break;
  case NetObjType::ChildShape:
    pObj = g_rigworkCreationManager->getChildShape(uId);
    break;
  case NetObjType::Joint:
    pObj = g_rigworkCreationManager->getJoint(uId);
    break;
  case NetObjType::Controller:
    pObj = g_rigworkCreationManager->getController(uId);
    break;
  case NetObjType::Container:
    pObj = g_rigworkContainerManager2->getContainerObject(int32_t(uId));
    break;
  case NetObjType::Harvestable:
    pObj = g_rigworkHarvestableManager->getHarvestable(int32_t(uId), false);
    break;
  // Characters, portals and units stay findable while their destruction is pending.
  case NetObjType::Character:
    return g_rigworkCharacterManager->getCharacter(int32_t(uId), true);
  case NetObjType::Portal:
    return g_rigworkPortalManager->getPortal(uId);
  case NetObjType::PathNode:
    return g_rigworkPathfinder->getPathNode(uId);
  case NetObjType::Unit:
    return g_rigworkUnitManager->getUnit(int32_t(uId));
  case NetObjType::Tool:
    pObj = g_rigworkToolManager->getToolById(uId);
    break;
  case NetObjType::Lift:
    pObj = g_rigworkCharacterManager->getLift(uId);
    break;
  case NetObjType::ScriptableObject:
    pObj = g_rigworkScriptableObjectManager->getScriptableObject(int32_t(uId));
    break;
  case NetObjType::ShapeGroup:
    pObj = g_rigworkCreationManager->getShapeGroup(int32_t(uId));
    break;
  default:
    return nullptr;
  }
  if (pObj && pObj->wantsDestruction()) return nullptr;
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId,
                                                 BitStream& stream, bool bFromDatabase) {
  std::shared_ptr<NetObj> pObj;
  switch (uType) {
  case NetObjType::RigidBody:
    pObj = allocateRigidBody(uSubType, uId);
    break;
  case NetObjType::ChildShape:
    pObj = makeOwned<ChildShape>(uId);
    break;
  case NetObjType::Joint:
    pObj = allocateJoint(uSubType, uId);
    break;
  case NetObjType::Controller:
    pObj = allocateController(uSubType, uId);
    break;
  case NetObjType::Container:
    pObj = makeOwned<Container2>(uId);
    break;
  case NetObjType::Harvestable:
    pObj = makeOwned<Harvestable>(uId, uSubType == 39);
    break;
  case NetObjType::Character:
    pObj = makeOwned<Character>(int32_t(uId));
    break;
  case NetObjType::Lift:
    pObj = makeOwned<Lift>(uId);
    break;
  case NetObjType::Tool:
    pObj = makeOwned<Tool>(uId, UidNil);
    break;
  case NetObjType::Portal:
    pObj = makeOwned<Portal>(uId);
    break;
  case NetObjType::PathNode:
    pObj = makeOwned<PathNode>(uId);
    break;
  case NetObjType::Unit:
    pObj = makeOwned<Unit>(uId);
    break;
  case NetObjType::ScriptableObject:
    pObj = makeOwned<ScriptableObject>(uId, UidNil, uint16_t(0));
    break;
  // A group never hands out pointers to itself: its owner stays unbound.
  case NetObjType::ShapeGroup:
    pObj = std::make_shared<ShapeGroup>(uId);
    break;
  default:
    reportUnimplemented(uType);
    return nullptr;
  }
  if (!pObj) {
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId, " has unknown subtype ", int(uSubType),
                 "; refused");
    return nullptr;
  }
  if (!holderExists(uType)) {
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId,
                 " arrived with no holder for it; refused");
    return nullptr;
  }
  if (findNetObj(uType, uId)) {
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId,
                 " names an id already in use; refused");
    return nullptr;
  }
  const uint32_t uStart = stream.GetReadOffset();
  if (!pObj->readDatabaseData(stream, bFromDatabase)) {
    stream.SetReadOffset(uStart);
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId, " could not be read; refused");
    return nullptr;
  }
  if (!registerNetObj(uType, pObj)) {
    stream.SetReadOffset(uStart);
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId, " was refused by its holder");
    return nullptr;
  }
  if (const Uuid* pClass = scriptClassOf(uType, uSubType)) requeueScriptData(*pClass, uId);
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream,
                                                     bool bFromDatabase) {
  if (!isHeldKind(uType)) {
    reportUnimplemented(uType);
    return nullptr;
  }
  std::shared_ptr<NetObj> pObj = findOrReport(uType, uId);
  if (!pObj) return nullptr;
  // Scriptable objects, path nodes and units carry no state: the record only marks a new revision.
  if (uType == NetObjType::ScriptableObject || uType == NetObjType::PathNode || uType == NetObjType::Unit)
    pObj->bumpRevision();
  else
    pObj->readState(stream, bFromDatabase);
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::applyPreUpdate(uint8_t uType, uint32_t uId) {
  if (uType != NetObjType::Joint) {
    reportUnimplemented(uType);
    return nullptr;
  }
  std::shared_ptr<NetObj> pObj = findOrReport(uType, uId);
  if (!pObj) return nullptr;
  pObj->applyPreUpdate();
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::removeNetObj(uint8_t uType, uint32_t uId, BitStream& stream) {
  if (!isHeldKind(uType)) {
    reportUnimplemented(uType);
    return nullptr;
  }
  if (uType == NetObjType::PathNode) RW_ASSERT_TEXT("Remove PathNode received");
  if (uType == NetObjType::Unit) RW_ASSERT_TEXT("Remove Unit received");
  std::shared_ptr<NetObj> pObj = findOrReport(uType, uId);
  if (!pObj) return nullptr;
  switch (uType) {
  case NetObjType::Container:
    pObj->detachLinks(stream, false);
    g_rigworkContainerManager2->removeContainer(int32_t(uId));
    break;
  case NetObjType::Tool:
    pObj->detachLinks(stream, false);
    g_rigworkToolManager->removeTool(uId);
    break;
  case NetObjType::ScriptableObject:
    g_rigworkScriptableObjectManager->queueDestroy(std::static_pointer_cast<ScriptableObject>(pObj));
    break;
  case NetObjType::PathNode:
    // Nodes leave with their cells on the host's own schedule; the record is only reported.
    break;
  default:
    pObj->detachLinks(stream, false);
    // A character or portal whose destruction is already requested is found, and stays so.
    if (!pObj->wantsDestruction()) pObj->setWantsDestroy();
    break;
  }
  return pObj;
}

bool NetObjUtil::readNetObjActiveBit(uint8_t uType, uint32_t uId, BitStream& stream) {
  if (uType != NetObjType::Controller) {
    logUnimplementedStateUpdate(uType);
    RW_ASSERT_TEXT("Unimplemented!");
    return false;
  }
  std::shared_ptr<NetObj> pObj = findNetObj(uType, uId);
  if (!pObj) {
    logControllerNotFound(uId);
    RW_ASSERT_TEXT("Controller not found!");
    return false;
  }
  pObj->readActiveBit(stream);
  return true;
}

bool NetObjUtil::readNetObjTickData(uint8_t uType, uint32_t uId, uint32_t uServerTick, BitStream& stream) {
  switch (uType) {
  case NetObjType::RigidBody:
  case NetObjType::Controller:
  case NetObjType::Character:
    break;
  default:
    logUnimplementedUnreliableUpdate(uType);
    RW_ASSERT_TEXT("Unimplemented!");
    return false;
  }
  // An object that is gone is skipped silently: tick data is sent unreliably.
  std::shared_ptr<NetObj> pObj = findNetObj(uType, uId);
  if (!pObj) return false;
  pObj->readTickData(uServerTick, stream);
  return true;
}

Uuid NetObjUtil::scriptDataChannel(uint32_t uNamespace, const Uuid& uidScriptClass) {
  static const Uuid s_arrNamespaces[2] = {Uuid::parse("940af9b6-d4bc-4f16-9f68-e1b8d0608908"),
                                          Uuid::parse("a0d89ac2-7867-4471-92df-c253aec58ed3")};
  return Uuid::generateNamed(
      s_arrNamespaces[uNamespace & 1],
      std::string_view(reinterpret_cast<const char*>(uidScriptClass.m_arrBytes.data()), 16));
}

void NetObjUtil::requeueScriptData(const Uuid& uidScriptClass, uint32_t uId) {
  if (!g_rigworkScriptDataManager) return;
  for (uint32_t uNamespace = 0; uNamespace < 2; ++uNamespace)
    g_rigworkScriptDataManager->requeueData(
        BlobDataKey(scriptDataChannel(uNamespace, uidScriptClass), int32_t(uId)));
}

void NetObjUtil::installSnapshotSources(NetObjManager& manager) {
  manager.addSnapshotSource([](std::vector<std::shared_ptr<NetObj>>& vecOut) {
    if (g_rigworkCreationManager) g_rigworkCreationManager->collectChildShapes(vecOut);
  });
}

bool NetObjTypeHandler::createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::createNetObj(uType, uSubType, uId, stream, false) != nullptr;
}
bool NetObjTypeHandler::applyPreUpdate(uint8_t uType, uint32_t uId) {
  return NetObjUtil::applyPreUpdate(uType, uId) != nullptr;
}
bool NetObjTypeHandler::readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::readNetObjUpdate(uType, uId, stream, false) != nullptr;
}
bool NetObjTypeHandler::removeNetObj(uint8_t uType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::removeNetObj(uType, uId, stream) != nullptr;
}
bool NetObjTypeHandler::readNetObjActiveBit(uint8_t uType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::readNetObjActiveBit(uType, uId, stream);
}
bool NetObjTypeHandler::readNetObjTickData(uint8_t uType, uint32_t uId, uint32_t uServerTick,
                                           BitStream& stream) {
  return NetObjUtil::readNetObjTickData(uType, uId, uServerTick, stream);
}
