// Removing and painting shapes, blocks of an area and joints on the host.
#include "request/BuildRequests.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/Lift.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "network/SharedCore.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

constexpr uint32_t kSurvivalMode = 14;
constexpr uint32_t kChildShapeIdKind = 2;
const Uuid kPaintItem = Uuid::fromString("c7322cd1-3158-41d9-b15a-eff2f2f8d9f7");

Vec3i readVec3i(const uint8_t* p, uint32_t uOffset) {
  int32_t a[3];
  std::memcpy(a, p + uOffset, 12);
  return Vec3i(a[0], a[1], a[2]);
}

bool limitedInventory() {
  GameScript* pGameScript = SharedCore::getGameScript();
  return pGameScript && pGameScript->m_gameClass.bEnableLimitedInventory != 0;
}

bool restrictionsOn() {
  GameScript* pGameScript = SharedCore::getGameScript();
  return pGameScript && pGameScript->m_gameClass.bEnableRestrictions != 0;
}

bool isBlock(const ChildShape& shape) {
  return g_rigworkShapeManager && (g_rigworkShapeManager->getShapeFlags(shape.getUuid()) & ShapeFlag::Block);
}

bool overlaps(const ChildShape& shape, const Vec3i& start, const Vec3i& end) {
  Vec3i min, max;
  shape.getCellBounds(min, max);
  for (int i = 0; i < 3; ++i)
    if (!(min[i] < end[i] && start[i] < max[i])) return false;
  return true;
}

bool validArea(const Vec3i& start, const Vec3i& end) {
  for (int i = 0; i < 3; ++i) {
    if (start[i] >= end[i]) return false;
    if (start[i] < -BuildRequestHandler::kMaxGridCoordinate || end[i] > BuildRequestHandler::kMaxGridCoordinate) return false;
  }
  return true;
}

bool anyOverlapForbids(const std::shared_ptr<RigidBody>& pBody, const Vec3i& start, const Vec3i& end, uint8_t uBit) {
  for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId()))
    if (overlaps(*pShape, start, end) && (pShape->getRestrictionFlags() & uBit)) return true;
  return false;
}

// The parts of the box [min, max) outside [start, end), as boxes: slabs along x, then y, then z.
std::vector<std::pair<Vec3i, Vec3i>> outsidePieces(Vec3i min, Vec3i max, const Vec3i& start, const Vec3i& end) {
  std::vector<std::pair<Vec3i, Vec3i>> vecPieces;
  for (int i = 0; i < 3; ++i) {
    if (min[i] < start[i]) {
      Vec3i pieceMax = max;
      pieceMax[i] = start[i];
      vecPieces.emplace_back(min, pieceMax);
      min[i] = start[i];
    }
    if (max[i] > end[i]) {
      Vec3i pieceMin = min;
      pieceMin[i] = end[i];
      vecPieces.emplace_back(pieceMin, max);
      max[i] = end[i];
    }
  }
  return vecPieces;
}

struct CutBlock {
  std::shared_ptr<ChildShape> pBlock;
  Vec3i insideMin, insideMax;
  std::vector<std::pair<Vec3i, Vec3i>> vecOutside;
};

// The blocks of the body that overlap the area, with the part of each inside it.
std::vector<CutBlock> cutBlocks(const std::shared_ptr<RigidBody>& pBody, const Vec3i& start, const Vec3i& end) {
  std::vector<CutBlock> vecCuts;
  for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId())) {
    if (!isBlock(*pShape) || !overlaps(*pShape, start, end)) continue;
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    CutBlock cut{pShape, glm::max(glm::ivec3(min), glm::ivec3(start)), glm::min(glm::ivec3(max), glm::ivec3(end)),
                 outsidePieces(min, max, start, end)};
    vecCuts.push_back(std::move(cut));
  }
  return vecCuts;
}

int64_t volume(const Vec3i& min, const Vec3i& max) {
  return int64_t(max.x - min.x) * (max.y - min.y) * (max.z - min.z);
}

// Adds the outside pieces of a cut block to the body as blocks of their own, in the old colour.
void addOutsidePieces(const CutBlock& cut, const std::shared_ptr<RigidBody>& pBody) {
  for (const auto& [min, max] : cut.vecOutside) {
    auto pPiece = std::make_shared<ChildShape>(uint32_t(g_rigworkUniqueIdProvider->getNextId(kChildShapeIdKind)),
                                               cut.pBlock->getUuid(), min, Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(max - min), cut.pBlock->getColor());
    pPiece->setRestrictionFlags(cut.pBlock->getRestrictionFlags());
    g_rigworkCreationManager->addChildShape(pPiece);
    g_rigworkCreationManager->mergeIntoBody(pPiece, pBody);
  }
}

} // namespace

ShapeTargetRecord ShapeTargetRecord::fromBytes(const uint8_t* p, uint32_t uSize) {
  ShapeTargetRecord r;
  std::memcpy(&r.uBodyId, p, 4);
  std::memcpy(&r.uShapeId, p + 4, 4);
  r.uTargetType = p[8];
  r.areaStart = readVec3i(p, 9);
  r.areaEnd = readVec3i(p, 21);
  if (uSize >= kPaintSize) std::memcpy(&r.uColor, p + 33, 4);
  return r;
}

void ShapeTargetRecord::toBytes(uint8_t* p) const {
  std::memcpy(p, &uBodyId, 4);
  std::memcpy(p + 4, &uShapeId, 4);
  p[8] = uTargetType;
  for (int i = 0; i < 3; ++i) {
    std::memcpy(p + 9 + 4 * i, &areaStart[i], 4);
    std::memcpy(p + 21 + 4 * i, &areaEnd[i], 4);
  }
  std::memcpy(p + 33, &uColor, 4);
}

bool BuildRequestHandler::findSenderWorld(uint64_t uUserId, const char* szWhat, uint16_t& uWorldId) const {
  uWorldId = getClientWorldId(uUserId);
  if (g_rigworkWorldManager && g_rigworkWorldManager->getWorld(uWorldId)) return true;
  NET_LOG_WARNING("A client tried to ", szWhat, " in a non-existent world: ", uWorldId);
  return false;
}

std::shared_ptr<RigidBody> BuildRequestHandler::findBodyInWorld(uint32_t uBodyId, uint16_t uWorldId) const {
  std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(int32_t(uBodyId));
  // A client changes only bodies of the world it is in.
  return pBody && pBody->getWorldId() == uWorldId ? pBody : nullptr;
}

bool BuildRequestHandler::spendPaint(uint64_t uUserId, uint32_t uColor) {
  if (uColor == 0 || !limitedInventory() || g_rigworkShapeManager->getGameMode() != kSurvivalMode) return true;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->findPlayerByUserId(uUserId);
  Container* pInventory = pPlayer ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
  if (!pInventory || !g_rigworkContainerManager2->beginTransaction()) return false;
  g_rigworkContainerManager2->spend(pInventory->getId(), kPaintItem, 1, true);
  return g_rigworkContainerManager2->endTransaction();
}

bool BuildRequestHandler::removeShape(const ShapeTargetRecord& record, uint64_t uUserId) {
  if (!m_clientCommunication.findClient(uUserId)) return false;
  uint16_t uWorldId = 0;
  if (!findSenderWorld(uUserId, "remove a shape from", uWorldId)) return false;
  if (!g_rigworkShapeManager || !g_rigworkCreationManager || !g_rigworkContainerManager2 || !g_rigworkPlayerManager ||
      !g_rigworkUniqueIdProvider)
    return false;
  // A lift goes away with what it carries let go; only the sender's own lift in its world.
  if (record.uTargetType == BuildTarget::Lift) {
    std::shared_ptr<Lift> pLift = findOwnLift(record.uBodyId, uUserId, uWorldId);
    if (!pLift) return false;
    pLift->clear();
    pLift->setWantsDestroy();
    return true;
  }
  if (record.uTargetType != BuildTarget::Body) return false;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->findPlayerByUserId(uUserId);
  ContainerManager2& containers = *g_rigworkContainerManager2;
  Container* pInventory =
      (pPlayer && limitedInventory()) ? containers.getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
  if (!pInventory) return false;
  std::shared_ptr<RigidBody> pBody = findBodyInWorld(record.uBodyId, uWorldId);
  if (!pBody) return false;
  CreationManager& creations = *g_rigworkCreationManager;
  ShapeManager& shapes = *g_rigworkShapeManager;

  std::map<Uuid, int64_t> mapItems;
  std::vector<uint32_t> vecJoints;
  std::shared_ptr<ChildShape> pShape;
  std::shared_ptr<ItemStackController> pStack;
  std::vector<CutBlock> vecCuts;
  if (record.uShapeId != 0) {
    pShape = creations.getChildShape(record.uShapeId);
    if (!pShape || pShape->getBody() != pBody) return false;
    if (pShape->getRestrictionFlags() & ShapeRestriction::Erase) return false;
    pStack = std::dynamic_pointer_cast<ItemStackController>(creations.getController(pShape->m_uControllerId));
    if (pStack) {
      mapItems[pShape->getUuid()] = pStack->m_uQuantity;
    } else {
      const bool bBlockLike = shapes.getShapeFlags(pShape->getUuid()) & (ShapeFlag::Block | ShapeFlag::Slant);
      const Vec3i& size = pShape->getSize();
      mapItems[pShape->getUuid()] = bBlockLike ? int64_t(size.x) * size.y * size.z : 1;
    }
    for (const auto& joint : pShape->getJoints()) vecJoints.push_back(joint.uJointId);
  } else {
    if (!validArea(record.areaStart, record.areaEnd)) return false;
    if (anyOverlapForbids(pBody, record.areaStart, record.areaEnd, ShapeRestriction::Erase)) return false;
    vecCuts = cutBlocks(pBody, record.areaStart, record.areaEnd);
    for (const CutBlock& cut : vecCuts) {
      mapItems[cut.pBlock->getUuid()] += volume(cut.insideMin, cut.insideMax);
      for (const auto& joint : cut.pBlock->getJoints()) vecJoints.push_back(joint.uJointId);
    }
  }
  if (mapItems.empty()) return false;

  // Give back first; the world changes only once the items fit.
  if (!containers.beginTransaction()) return false;
  int64_t iKept = 0;
  if (pStack) {
    iKept = containers.collect(pInventory->getId(), pShape->getUuid(), pStack->m_uQuantity, false);
  } else {
    for (const auto& [uuid, iCount] : mapItems) containers.collect(pInventory->getId(), uuid, iCount, true);
  }
  for (uint32_t uJointId : vecJoints)
    if (std::shared_ptr<Joint> pJoint = creations.getJoint(uJointId))
      containers.collect(pInventory->getId(), pJoint->getUuid(), 1, true);
  if (!containers.endTransaction()) {
    if (m_pSend) m_clientCommunication.sendHudText(*m_pSend, uUserId, "#{INFO_INVENTORY_FULL}");
    return false;
  }

  if (pStack && iKept < pStack->m_uQuantity) {
    pStack->m_uQuantity = uint16_t(pStack->m_uQuantity - iKept);
    pStack->setChanged();
    if (iKept == 0 && m_pSend) m_clientCommunication.sendHudText(*m_pSend, uUserId, "#{INFO_INVENTORY_FULL}");
    return iKept > 0;
  }
  for (uint32_t uJointId : vecJoints) creations.removeJoint(uJointId);
  if (pShape) {
    if (pShape->m_uControllerId) creations.removeController(pShape->m_uControllerId);
    creations.removeChildShape(pShape->getId());
  } else {
    for (const CutBlock& cut : vecCuts) {
      addOutsidePieces(cut, pBody);
      creations.removeChildShape(cut.pBlock->getId());
    }
  }
  if (creations.getBodyChildShapes(pBody->getBodyId()).empty()) pBody->setWantsDestroy();
  return true;
}

bool BuildRequestHandler::paintShape(const ShapeTargetRecord& record, uint64_t uUserId) {
  if (!m_clientCommunication.findClient(uUserId)) return false;
  uint16_t uWorldId = 0;
  if (!findSenderWorld(uUserId, "paint a shape", uWorldId)) return false;
  if (!g_rigworkShapeManager || !g_rigworkCreationManager || !g_rigworkContainerManager2 || !g_rigworkPlayerManager ||
      !g_rigworkUniqueIdProvider)
    return false;
  if (record.uTargetType != BuildTarget::Body) return false;
  std::shared_ptr<RigidBody> pBody = findBodyInWorld(record.uBodyId, uWorldId);
  if (!pBody) return false;
  std::shared_ptr<ChildShape> pShape;
  if (record.uShapeId != 0) {
    pShape = g_rigworkCreationManager->getChildShape(record.uShapeId);
    if (!pShape || pShape->getBody() != pBody || (pShape->getRestrictionFlags() & ShapeRestriction::Paint)) return false;
  } else if (!validArea(record.areaStart, record.areaEnd) ||
             anyOverlapForbids(pBody, record.areaStart, record.areaEnd, ShapeRestriction::Paint)) {
    return false;
  }
  // Paint is spent only for a request that is going to paint.
  if (!spendPaint(uUserId, record.uColor)) return false;
  if (pShape) {
    const uint32_t uColor = record.uColor ? record.uColor : g_rigworkShapeManager->getDefaultColor(pShape->getUuid());
    if (pShape->getColor() != uColor) pShape->setColor(uColor);
    return true;
  }
  paintBlockArea(pBody, record.areaStart, record.areaEnd, record.uColor);
  return true;
}

bool BuildRequestHandler::paintBlockArea(const std::shared_ptr<RigidBody>& pBody, const Vec3i& start, const Vec3i& end,
                                         uint32_t uColor) {
  if (!pBody || (restrictionsOn() && (pBody->m_uRestrictions & ShapeRestriction::Paint))) return false;
  std::vector<CutBlock> vecCuts = cutBlocks(pBody, start, end);
  for (const CutBlock& cut : vecCuts) {
    addOutsidePieces(cut, pBody);
    cut.pBlock->setBox(cut.insideMin, Vec3i(cut.insideMax - cut.insideMin));
    cut.pBlock->setColor(uColor ? uColor : g_rigworkShapeManager->getDefaultColor(cut.pBlock->getUuid()));
  }
  return !vecCuts.empty();
}

bool BuildRequestHandler::paintJoint(uint32_t uJointId, uint32_t uColor, uint64_t uUserId) {
  if (!m_clientCommunication.findClient(uUserId)) return false;
  uint16_t uWorldId = 0;
  if (!findSenderWorld(uUserId, "paint a joint", uWorldId)) return false;
  if (!g_rigworkShapeManager || !g_rigworkCreationManager || !g_rigworkContainerManager2 || !g_rigworkPlayerManager)
    return false;
  std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(uJointId);
  std::shared_ptr<RigidBody> pBody = pJoint ? pJoint->getBodyA() : nullptr;
  if (!pBody || pBody->getWorldId() != uWorldId) return false;
  if (restrictionsOn() && (pBody->m_uRestrictions & ShapeRestriction::Paint)) return false;
  if (!spendPaint(uUserId, uColor)) return false;
  const uint32_t uNew = uColor ? uColor : g_rigworkShapeManager->getDefaultColor(pJoint->getUuid());
  if (pJoint->getColor() != uNew) {
    pJoint->setColor(uNew);
    pJoint->setChanged();
  }
  return true;
}

bool BuildRequestHandler::removeJoint(uint32_t uJointId, uint64_t uUserId) {
  if (!m_clientCommunication.findClient(uUserId)) return false;
  uint16_t uWorldId = 0;
  if (!findSenderWorld(uUserId, "remove a joint", uWorldId)) return false;
  if (!g_rigworkShapeManager || !g_rigworkCreationManager || !g_rigworkContainerManager2 || !g_rigworkPlayerManager)
    return false;
  CreationManager& creations = *g_rigworkCreationManager;
  std::shared_ptr<Joint> pJoint = creations.getJoint(uJointId);
  std::shared_ptr<RigidBody> pBody = pJoint ? pJoint->getBodyA() : nullptr;
  // A client removes only joints of the world it is in.
  if (!pBody || pBody->getWorldId() != uWorldId) return false;
  if (restrictionsOn() && (pBody->m_uRestrictions & ShapeRestriction::Erase)) return false;
  // A bearing is removed by removing what hangs on it.
  if (g_rigworkShapeManager->getJointType(pJoint->getUuid()) == JointType_Rotational && pJoint->m_uShapeAId &&
      pJoint->m_uShapeBId)
    return false;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->findPlayerByUserId(uUserId);
  ContainerManager2& containers = *g_rigworkContainerManager2;
  Container* pInventory =
      (pPlayer && limitedInventory()) ? containers.getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
  if (!pInventory) return false;
  if (containers.beginTransaction()) {
    containers.collect(pInventory->getId(), pJoint->getUuid(), 1, true);
    if (!containers.endTransaction()) {
      if (m_pSend) m_clientCommunication.sendHudText(*m_pSend, uUserId, "#{INFO_INVENTORY_FULL}");
      return false;
    }
  }
  if (std::shared_ptr<ChildShape> pHost = creations.getChildShape(pJoint->m_uShapeAId)) pHost->removeJoint(uJointId);
  creations.removeJoint(uJointId);
  return true;
}

bool BuildRequestHandler::attachBodies(uint32_t uReceivingId, uint32_t uAbsorbedId, uint64_t uUserId) {
  // Joining bodies changes the world as much as building does: the sender must be a client of this
  // world, and both bodies distinct, static, alive and in that world.
  if (!m_clientCommunication.findClient(uUserId) || !g_rigworkCreationManager) return false;
  const uint16_t uWorldId = getClientWorldId(uUserId);
  if (uReceivingId == uAbsorbedId) return false;
  std::shared_ptr<RigidBody> pReceiving = findBodyInWorld(uReceivingId, uWorldId);
  std::shared_ptr<RigidBody> pAbsorbed = findBodyInWorld(uAbsorbedId, uWorldId);
  if (!pReceiving || !pAbsorbed || !pReceiving->isStatic() || !pAbsorbed->isStatic() || pReceiving->wantsDestroyOrUnload() ||
      pAbsorbed->wantsDestroyOrUnload())
    return false;
  const Vec3 offset = (pAbsorbed->m_gridOrigin - pReceiving->m_gridOrigin) * 4.0f;
  g_rigworkCreationManager->moveChildShapes(pAbsorbed->getBodyId(), pReceiving, int32_t(std::lround(offset.x)),
                                            int32_t(std::lround(offset.y)), int32_t(std::lround(offset.z)));
  pAbsorbed->setWantsDestroy();
  return true;
}
