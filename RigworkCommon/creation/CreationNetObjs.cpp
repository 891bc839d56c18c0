/*
 * Turns replicated create, update and remove records into operations on the bodies and joints held
 * by g_rigworkCreationManager. The type byte picks the kind of object, and on creation the subtype
 * byte picks the concrete class. Update, pre-update and removal look their target up through
 * findNetObj, so an object already marked for destruction is out of reach for them. The handler
 * methods at the end mostly forward to these functions with the database flag off and reduce the
 * returned pointer to a success flag.
 */
#include "creation/CreationNetObjs.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/BitStream.h"
#include "core/Log.h"
#include "creation/CreationManager.h"
#include "network/NetObj.h"
#include "network/NetObjUtil.h"

namespace {

void reportUnimplemented(uint8_t uType) {
  RW_ASSERT_TEXT("Unimplemented!");
  NetObjUtil::logUnimplementedStateUpdate(uType);
}

void reportNotFound(uint8_t uType, uint32_t uId) {
  const std::string sText = std::string(netObjTypeName(uType)) + " not found!";
  RW_ASSERT_TEXT(sText.c_str());
  RW_LOG_ERROR(netObjTypeName(uType), " ", uId, " not found");
}

// The self reference needs an existing shared_ptr, so it cannot be bound inside T's constructor;
// allocating through here keeps the two steps together.
template <typename T, typename... Args>
std::shared_ptr<NetObj> makeOwned(Args&&... args) {
  auto p = std::make_shared<T>(std::forward<Args>(args)...);
  NetObj::setSelf(p);
  return p;
}

}  // namespace

// Bodies and joints use separate subtype numbers: 3 is a joint, so passing it here asserts and
// gives null.
std::shared_ptr<NetObj> NetObjUtil::allocateRigidBody(uint8_t uSubType, uint32_t uId) {
  switch (uSubType) {
    case 1: return makeOwned<StaticBody>(uId);
    case 2: return makeOwned<DynamicBody>(uId);
    case 19: return makeOwned<GhostBody>(uId);
    default: RW_ASSERT_TEXT("Unimplemented!"); return nullptr;
  }
}

std::shared_ptr<NetObj> NetObjUtil::allocateJoint(uint8_t uSubType, uint32_t uId) {
  // Part uuid and colour come with the joint's create data.
  switch (uSubType) {
    case 3: return makeOwned<RotationalJoint>(uId, Uuid(), 0u);
    case 4: return makeOwned<SpringJoint>(uId, Uuid(), 0u);
    case 28: return makeOwned<PistonJoint>(uId, Uuid(), 0u);
    case 41: return makeOwned<GenericRotationalJoint>(uId, Uuid(), 0u);
    default: RW_ASSERT_TEXT("Unimplemented!"); return nullptr;
  }
}

std::shared_ptr<NetObj> NetObjUtil::findNetObj(uint8_t uType, uint32_t uId) {
  if (!g_rigworkCreationManager) return nullptr;
  std::shared_ptr<NetObj> pObj;
  switch (uType) {
    // Bodies are keyed by a signed id, so the cast turns 0xFFFFFFFF into -1; joints take the
    // unsigned id as it is.
    case NetObjType::RigidBody: pObj = g_rigworkCreationManager->getBody(int32_t(uId)); break;
    case NetObjType::Joint: pObj = g_rigworkCreationManager->getJoint(uId); break;
    default: return nullptr;
  }
  // The manager can still hold an object after its removal was requested. Hiding it here makes a
  // second remove for the same id report "not found".
  if (pObj && pObj->wantsDestruction()) return nullptr;
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId, BitStream& stream,
                                                 bool /*bFromDatabase*/) {
  if (!g_rigworkCreationManager) return nullptr;
  std::shared_ptr<NetObj> pObj;
  switch (uType) {
    case NetObjType::RigidBody: pObj = allocateRigidBody(uSubType, uId); break;
    case NetObjType::Joint: pObj = allocateJoint(uSubType, uId); break;
    default: reportUnimplemented(uType); return nullptr;
  }
  if (!pObj) {
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId, " has unknown subtype ", int(uSubType), "; refused");
    return nullptr;
  }
  // Taken before the read, because a failed read may already have consumed part of the record. If
  // the record starts at offset 96 and reading stops at 140, the stream goes back to 96.
  const uint32_t uStart = stream.GetReadOffset();
  if (!pObj->readFromDatabase(stream)) {
    stream.SetReadOffset(uStart);
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId, " could not be read; refused");
    return nullptr;
  }
  // Checked after the read, so a refused duplicate leaves the stream past its record. Registration
  // comes last, which means a refused object is simply released with pObj.
  if (findNetObj(uType, uId)) {
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId, " names an id already in use; refused");
    return nullptr;
  }
  // Other types have returned in the switch above, so the else branch can only be a joint, and
  // each cast matches the class its allocator made.
  if (uType == NetObjType::RigidBody) {
    g_rigworkCreationManager->addBody(std::static_pointer_cast<RigidBody>(pObj), nullptr);
  } else {
    g_rigworkCreationManager->addJoint(std::static_pointer_cast<Joint>(pObj));
  }
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream, bool bFromDatabase) {
  // Tested before the lookup because findNetObj gives null both for an unsupported type and for a
  // missing id, and the two are reported differently.
  if (uType != NetObjType::RigidBody && uType != NetObjType::Joint) {
    reportUnimplemented(uType);
    return nullptr;
  }
  std::shared_ptr<NetObj> pObj = findNetObj(uType, uId);
  if (!pObj) {
    reportNotFound(uType, uId);
    return nullptr;
  }
  pObj->readState(stream, bFromDatabase);
  return pObj;
}

// Only confirms that the joint can be found; nothing in it is changed here.
std::shared_ptr<NetObj> NetObjUtil::applyPreUpdate(uint8_t uType, uint32_t uId) {
  if (uType != NetObjType::Joint) {
    reportUnimplemented(uType);
    return nullptr;
  }
  std::shared_ptr<NetObj> pObj = findNetObj(uType, uId);
  if (!pObj) reportNotFound(uType, uId);
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::removeNetObj(uint8_t uType, uint32_t uId, BitStream& /*stream*/) {
  if (uType != NetObjType::RigidBody && uType != NetObjType::Joint) {
    reportUnimplemented(uType);
    return nullptr;
  }
  std::shared_ptr<NetObj> pObj = findNetObj(uType, uId);
  if (!pObj) {
    reportNotFound(uType, uId);
    return nullptr;
  }
  // Just a mark: the returned object is still alive, but findNetObj no longer returns it.
  pObj->setWantsDestroy();
  return pObj;
}

bool CreationNetObjHandler::createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::createNetObj(uType, uSubType, uId, stream, false) != nullptr;
}
bool CreationNetObjHandler::applyPreUpdate(uint8_t uType, uint32_t uId) { return NetObjUtil::applyPreUpdate(uType, uId) != nullptr; }
bool CreationNetObjHandler::readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::readNetObjUpdate(uType, uId, stream, false) != nullptr;
}
bool CreationNetObjHandler::removeNetObj(uint8_t uType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::removeNetObj(uType, uId, stream) != nullptr;
}
bool CreationNetObjHandler::readNetObjActiveBit(uint8_t uType, uint32_t /*uId*/, BitStream& /*stream*/) {
  // Only controllers carry an active bit, and they are not replicated through this handler yet.
  NetObjUtil::logUnimplementedStateUpdate(uType);
  RW_ASSERT_TEXT("Unimplemented!");
  return false;
}
bool CreationNetObjHandler::readNetObjTickData(uint8_t uType, uint32_t uId, uint32_t /*uServerTick*/, BitStream& /*stream*/) {
  if (uType == NetObjType::RigidBody) {
    // A body that is gone is skipped silently; bodies read no tick data of their own yet.
    (void)uId;
    return false;
  }
  NetObjUtil::logUnimplementedUnreliableUpdate(uType);
  RW_ASSERT_TEXT("Unimplemented!");
  return false;
}
