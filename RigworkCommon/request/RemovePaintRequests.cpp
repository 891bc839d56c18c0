// Removing and painting shapes, blocks of an area and joints on the host.
#include "request/RemovePaintRequests.h"
#include "core/io/BitStream.h"
#include "creation/BlockCut.h"
#include "network/NetMessageId.h"
#include "request/RequestRouter.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/UuidConstants.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "network/UniqueIdProvider.h"
#include "request/RequestRules.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace {

// A point of a body's grid frame (metres) in its world, while the body has a physics proxy; what
// is taken off a body without one makes no sound.
std::optional<Vec3> bodyPointInWorld(const RigidBody& body, const Vec3& local) {
  std::shared_ptr<BodyPhysicsProxy> pProxy =
      g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(body.getBodyId()) : nullptr;
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return std::nullopt;
  const btVector3 point = pProxy->getWorldMatrix() * btVector3(local.x, local.y, local.z);
  return Vec3(point.x(), point.y(), point.z());
}

constexpr const char* kDestroyedSound = "Destruction - Block destroyed";

using BlockCut::addOutsidePieces;
using BlockCut::CutBlock;
using BlockCut::cutBlock;
using BlockCut::isBlock;
using BlockCut::overlaps;
using RequestRules::limitedInventory;
using RequestRules::restrictionsOn;

constexpr uint32_t kSurvivalMode = 14;
constexpr uint32_t kChallengeMode = 5, kChallengeBuilderMode = 6;
constexpr uint32_t kJointKinds = 0x1E00;
constexpr uint32_t kChildShapeIdKind = 2;
const Uuid& kPaintItem = UidPaintAmmo;

bool validArea(const Vec3i& start, const Vec3i& end) {
  for (int i = 0; i < 3; ++i) {
    if (start[i] >= end[i]) return false;
    if (start[i] < -RequestRules::kMaxGridCoordinate || end[i] > RequestRules::kMaxGridCoordinate)
      return false;
  }
  return true;
}

bool anyOverlapForbids(const std::shared_ptr<RigidBody>& pBody, const Vec3i& start, const Vec3i& end,
                       uint8_t uBit) {
  for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId()))
    if (overlaps(*pShape, start, end) && (pShape->getRestrictionFlags() & uBit)) return true;
  return false;
}

// Whether a block of a living shape group overlaps the area.
bool anyGroupedBlock(const std::shared_ptr<RigidBody>& pBody, const Vec3i& start, const Vec3i& end) {
  for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId()))
    if (isBlock(*pShape) && overlaps(*pShape, start, end) && pShape->m_iShapeGroupId != -1 &&
        g_rigworkCreationManager->getShapeGroup(pShape->m_iShapeGroupId))
      return true;
  return false;
}

// The blocks of the body that overlap the area, each with its cut (painting recolours the cells
// inside).
std::vector<CutBlock> cutBlocks(const std::shared_ptr<RigidBody>& pBody, const Vec3i& start,
                                const Vec3i& end) {
  std::vector<CutBlock> vecCuts;
  for (const auto& pShape : g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId()))
    if (isBlock(*pShape) && overlaps(*pShape, start, end)) vecCuts.push_back(cutBlock(pShape, start, end));
  return vecCuts;
}

// What the player's script hears of a removal: {"uuid", "amount", "type"} per item given back.
struct RemovedItem {
  Uuid uuid;
  int64_t iAmount;
  const char* szType;
};

const char* removedType(const Uuid& uuid) {
  ShapeManager& shapes = *g_rigworkShapeManager;
  if (!shapes.exists(uuid)) return "unknown";
  const uint32_t uFlags = shapes.getShapeFlags(uuid);
  if (uFlags & ShapeFlag::Block) return "block";
  if (uFlags & ShapeFlag::Slant) return "slant";
  if (uFlags & kJointKinds) return "joint";
  return "part";
}

void reportRemovedItems(const Player& player, const std::vector<RemovedItem>& vecItems) {
  static constexpr std::string_view kUuid = "uuid", kAmount = "amount", kType = "type";
  const auto& names = PlayerScriptClass::kCallbacks;
  const size_t uIndex = size_t(
      std::find(names.begin(), names.end(), std::string_view("server_onShapeRemoved")) - names.begin());
  if (!g_rigworkLuaManager || player.m_iScriptRef <= 0 || vecItems.empty() || uIndex >= names.size() ||
      !player.m_scriptClass.arrHas[uIndex])
    return;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Player, "server_onShapeRemoved");
  if (!pDescriptor) return;
  BitStream args;
  LuaObjectSerializer::writeHeader(args);
  LuaObjectSerializer::writeTableHeader(args, uint32_t(vecItems.size()), true);
  for (const RemovedItem& item : vecItems) {
    LuaObjectSerializer::writeTableHeader(args, 3, false);
    LuaObjectSerializer::writeString(args, kUuid.data(), uint32_t(kUuid.size()));
    LuaObjectSerializer::writeUserdataHeader(args, LuaUserdataTypeId::Uuid);
    args.Write<Uuid>(item.uuid);
    LuaObjectSerializer::writeString(args, kAmount.data(), uint32_t(kAmount.size()));
    LuaObjectSerializer::writeInt32(args, int32_t(std::clamp<int64_t>(item.iAmount, INT32_MIN, INT32_MAX)));
    LuaObjectSerializer::writeString(args, kType.data(), uint32_t(kType.size()));
    LuaObjectSerializer::writeString(args, item.szType, uint32_t(std::strlen(item.szType)));
  }
  g_rigworkLuaManager->pushCallback(*pDescriptor, player.m_iScriptRef, args.GetNumberOfBytesUsed(),
                                    args.GetData());
}

// The lift a body stands on; empty when none.
} // namespace

bool RemovePaintRequests::spendPaint(const RequestContext& ctx, uint32_t uColor) {
  if (uColor == 0 || !limitedInventory() || g_rigworkShapeManager->getGameMode() != kSurvivalMode)
    return true;
  std::shared_ptr<Player> pPlayer = ctx.pPlayer;
  Container* pInventory =
      pPlayer ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
  if (!pInventory) return false;
  ContainerTransactionScope transaction(*g_rigworkContainerManager2);
  if (!transaction.isOpen()) return false;
  g_rigworkContainerManager2->spend(pInventory->getId(), kPaintItem, 1, true);
  return transaction.commit();
}

namespace {

// One removal request on its way: what it takes, what goes back for it and where to.
struct Removal {
  const RequestContext& ctx;
  const ShapeTargetRecord& record;
  CreationManager& creations;
  ShapeManager& shapes;
  ContainerManager2& containers;
  uint16_t uWorldId = 0;
  std::shared_ptr<Player> pPlayer{};
  // Null in a game of unlimited items: nothing goes back.
  Container* pInventory = nullptr;
  std::shared_ptr<RigidBody> pBody{};
  // What goes back, by the item each shape is given back as, and what kind of shape that was.
  std::map<Uuid, int64_t> mapItems{};
  std::map<Uuid, const char*> mapItemTypes{};
  std::vector<uint32_t> vecJoints{};
  std::shared_ptr<ChildShape> pShape{};
  std::shared_ptr<ControllerBase> pController{};
  std::shared_ptr<ItemStackController> pStack{};
  std::shared_ptr<ShapeGroup> pGroup{};
  bool bArea = false;
  bool bCarry = false;
  // How many of a stack went back.
  int64_t iKept = 0;
  int32_t iPartContainer = -1;
  std::optional<Vec3> soundPosition{};

  void addItem(const Uuid& shapeUuid, int64_t iCount) {
    const Uuid item = shapes.getItemUuid(shapeUuid);
    mapItems[item] += iCount;
    mapItemTypes.emplace(item, removedType(shapeUuid));
  }
  void playDestroyed() const {
    if (soundPosition) ctx.clientCommunication.queueAudioEvent(*soundPosition, kDestroyedSound);
  }
  // Told to the player's script once the world has changed: what went back to it.
  void report(const std::vector<RemovedItem>& vecItems) const {
    if (pInventory && pPlayer) reportRemovedItems(*pPlayer, vecItems);
  }
};

// One shape named by its id (a grouped shape stands for its group).
bool collectShape(Removal& removal) {
  CreationManager& creations = removal.creations;
  std::shared_ptr<ChildShape>& pShape = removal.pShape;
  pShape = creations.getChildShape(removal.record.uShapeId);
  if (!pShape || pShape->getBody() != removal.pBody) return false;
  // A grouped shape stands for its whole group, which is paid back through its root.
  if (pShape->m_iShapeGroupId != -1) {
    removal.pGroup = creations.getShapeGroup(pShape->m_iShapeGroupId);
    if (removal.pGroup) {
      pShape = removal.pGroup->getRootShape();
      if (!pShape) {
        RW_ASSERT_TEXT("pChildShape");
        return false;
      }
      // The root may sit on another body of the creation; it must be in the sender's world too.
      removal.pBody = pShape->getBody();
      const std::shared_ptr<RigidBody>& pBody = removal.pBody;
      if (!pBody || pBody->wantsDestroyOrUnload() || pBody->getWorldId() != removal.uWorldId) return false;
    }
  }
  removal.pController = pShape->m_uControllerId ? creations.getController(pShape->m_uControllerId) : nullptr;
  if ((pShape->getRestrictionFlags() & ShapeRestriction::Erase) ||
      (removal.pController && !removal.pController->canErase()))
    return false;
  const uint32_t uGameMode = removal.shapes.getGameMode();
  removal.bCarry = removal.pInventory && RequestRules::canCarry(*pShape, removal.pController.get()) &&
                   uGameMode != kChallengeMode && uGameMode != kChallengeBuilderMode;
  removal.pStack = std::dynamic_pointer_cast<ItemStackController>(removal.pController);
  if (removal.pStack) {
    removal.addItem(pShape->getUuid(), removal.pStack->m_uQuantity);
  } else {
    const bool bBlockLike =
        removal.shapes.getShapeFlags(pShape->getUuid()) & (ShapeFlag::Block | ShapeFlag::Slant);
    const Vec3i& size = pShape->getSize();
    removal.addItem(pShape->getUuid(), bBlockLike ? int64_t(size.x) * size.y * size.z : 1);
  }
  // A group's joints came with it and go with it, unpaid.
  if (!removal.pGroup) removal.vecJoints = creations.getHostedJoints(*pShape);
  return true;
}

// The blocks of an area of the body.
bool collectArea(Removal& removal) {
  const ShapeTargetRecord& record = removal.record;
  const std::shared_ptr<RigidBody>& pBody = removal.pBody;
  if (!validArea(record.areaStart, record.areaEnd)) return false;
  if (anyOverlapForbids(pBody, record.areaStart, record.areaEnd, ShapeRestriction::Erase)) return false;
  // A grouped block leaves only with its whole group (named by any member): cut out of an area
  // it would be paid as blocks and once more through the group's root.
  if (anyGroupedBlock(pBody, record.areaStart, record.areaEnd)) return false;
  // Nothing is paid back for a cut the creation manager would refuse.
  if (!removal.creations.mayChangeBodyShapes(*pBody)) return false;
  removal.bArea = true;
  // What the cut takes: the cells of each block inside the box, and the joints those blocks host
  // there (the others follow the pieces that stay).
  std::map<Uuid, int64_t> mapCells;
  std::set<std::shared_ptr<Joint>> setJoints;
  removal.creations.previewBlockRemoval(pBody, record.areaStart, record.areaEnd, mapCells, setJoints);
  for (const auto& [uuid, iCount] : mapCells)
    removal.addItem(uuid, iCount);
  for (const std::shared_ptr<Joint>& pJoint : setJoints)
    removal.vecJoints.push_back(pJoint->getId());
  return true;
}

// Gives back first, in one transaction; the world changes only once the items fit. False when
// they do not (the sender is told when its inventory is full).
bool giveBack(Removal& removal) {
  ContainerManager2& containers = removal.containers;
  Container* pInventory = removal.pInventory;
  const std::map<Uuid, int64_t>& mapItems = removal.mapItems;
  const std::shared_ptr<ItemStackController>& pStack = removal.pStack;
  std::optional<ContainerTransactionScope> transaction;
  if (pInventory) {
    transaction.emplace(containers);
    if (!transaction->isOpen()) return false;
  }
  const auto collectJoints = [&] {
    for (uint32_t uJointId : removal.vecJoints)
      if (std::shared_ptr<Joint> pJoint = removal.creations.getJoint(uJointId))
        containers.collect(pInventory->getId(), removal.shapes.getItemUuid(pJoint->getUuid()), 1, true);
  };
  removal.iKept = pStack && !pInventory ? pStack->m_uQuantity : 0;
  removal.iPartContainer = removal.pController ? removal.pController->getContainerId() : -1;
  if (!pInventory) {
    // Nothing to give back.
  } else if (removal.bCarry) {
    if (!(mapItems.size() == 1 && mapItems.begin()->second == 1))
      RW_ASSERT_TEXT("removalMap.size() == 1 && removalMap.begin()->second == 1");
    // The part goes into the empty hands with what it holds behind it; full hands (or a count
    // that is not one part) refuse the removal.
    if (mapItems.size() != 1 || mapItems.begin()->second != 1 ||
        !removal.pPlayer->collectToCarry(mapItems.begin()->first, 1, removal.iPartContainer) ||
        containers.hasFailed()) {
      return false;
    }
    collectJoints();
  } else if (pStack) {
    removal.iKept =
        containers.collect(pInventory->getId(), mapItems.begin()->first, pStack->m_uQuantity, false);
    // A stack that only partly fits stays where it is with its joints: paying the joints back
    // then would hand out items for joints that remain.
    if (removal.iKept == pStack->m_uQuantity) collectJoints();
  } else {
    for (const auto& [uuid, iCount] : mapItems)
      containers.collect(pInventory->getId(), uuid, iCount, true);
    collectJoints();
    containers.moveAllItems(removal.iPartContainer, pInventory->getId());
  }
  if (transaction && !transaction->commit()) {
    if (removal.ctx.pSend)
      removal.ctx.clientCommunication.sendHudText(*removal.ctx.pSend, removal.ctx.uUserId,
                                                  "#{INFO_INVENTORY_FULL}");
    return false;
  }
  return true;
}

// A stack of which only some went back stays with the rest.
bool keepRestOfStack(Removal& removal) {
  ItemStackController& stack = *removal.pStack;
  stack.m_uQuantity = uint16_t(stack.m_uQuantity - removal.iKept);
  stack.setChanged();
  if (removal.iKept == 0 && removal.ctx.pSend)
    removal.ctx.clientCommunication.sendHudText(*removal.ctx.pSend, removal.ctx.uUserId,
                                                "#{INFO_INVENTORY_FULL}");
  if (removal.iKept > 0) {
    removal.playDestroyed();
    removal.report({{removal.mapItems.begin()->first, removal.iKept, removal.mapItemTypes.begin()->second}});
  }
  return removal.iKept > 0;
}

// What the player's script is told went back, the joints included (read while they still exist).
std::vector<RemovedItem> removedItemsOf(Removal& removal) {
  std::vector<RemovedItem> vecReport;
  for (const auto& [uuid, iCount] : removal.mapItems)
    vecReport.push_back({uuid, iCount, removal.mapItemTypes[uuid]});
  for (uint32_t uJointId : removal.vecJoints) {
    std::shared_ptr<Joint> pJoint = removal.creations.getJoint(uJointId);
    if (!pJoint) continue;
    const Uuid item = removal.shapes.getItemUuid(pJoint->getUuid());
    auto it = std::find_if(vecReport.begin(), vecReport.end(),
                           [&](const RemovedItem& r) { return r.uuid == item; });
    if (it != vecReport.end())
      ++it->iAmount;
    else
      vecReport.push_back({item, 1, "joint"});
  }
  return vecReport;
}

// The shape, or the blocks of the area, taken out of the body with their joints.
void takeFromBody(Removal& removal) {
  CreationManager& creations = removal.creations;
  const ShapeTargetRecord& record = removal.record;
  if (removal.pShape) {
    std::vector<uint32_t> vecRemovedJoints;
    creations.removeShapeWithJoints(removal.pBody, removal.pShape->getId(), vecRemovedJoints);
    if (vecRemovedJoints.size() != removal.vecJoints.size())
      RW_ASSERT_TEXT("localRemovedJoints.size() == removedJoints.size()");
  } else if (removal.bArea) {
    std::map<Uuid, int64_t> mapRemoved;
    std::set<std::shared_ptr<Joint>> setRemovedJoints;
    creations.removeBlocksInBox(removal.pBody, record.areaStart, record.areaEnd, mapRemoved,
                                setRemovedJoints);
    std::set<Uuid> setRemovedItems;
    for (const auto& [uuid, iCount] : mapRemoved)
      setRemovedItems.insert(removal.shapes.getItemUuid(uuid));
    if (setRemovedItems.size() != removal.mapItems.size())
      RW_ASSERT_TEXT("localRemovalMap.size() == removalMap.size()");
    if (setRemovedJoints.size() != removal.vecJoints.size())
      RW_ASSERT_TEXT("localRemovedJoints.size() == removedJoints.size()");
  }
}

// A body left without shapes goes (off its lift first); one that lost a shape may have come
// apart, and on a lift so may every body the lift carries.
void settleBody(CreationManager& creations, const std::shared_ptr<RigidBody>& pBody) {
  std::shared_ptr<Lift> pLift = RequestRules::liftOf(*pBody);
  if (creations.getBodyChildShapes(pBody->getBodyId()).empty()) {
    if (pLift) pLift->removeBody(pBody);
    pBody->setWantsDestroy();
  } else if (pLift) {
    const std::set<std::shared_ptr<RigidBody>> setOnLift = pLift->getBodies();
    for (const std::shared_ptr<RigidBody>& pOnLift : setOnLift)
      creations.queueBodySplit(pOnLift, false);
  } else if (creations.getBodyChildShapes(pBody->getBodyId()).size() > 1) {
    creations.queueBodySplit(pBody, false);
  }
}

} // namespace

namespace {

// The shape a request names on its body, or the centre of its area, within the sender's reach.
bool targetWithinReach(const RequestContext& ctx, const RigidBody& body, const ShapeTargetRecord& record,
                       const char* szWhat) {
  const std::shared_ptr<ChildShape> pShape = record.uShapeId != 0 && g_rigworkCreationManager
                                                 ? g_rigworkCreationManager->getChildShape(record.uShapeId)
                                                 : nullptr;
  if (pShape && pShape->getBody().get() == &body) return ctx.shapeWithinReach(*pShape, szWhat);
  // The corners are the client's: halved in 64 bits, an area across the integers stays a point.
  Vec3i centre;
  for (int i = 0; i < 3; ++i)
    centre[i] = int32_t((int64_t(record.areaStart[i]) + int64_t(record.areaEnd[i])) / 2);
  return ctx.cellWithinReach(body, centre, szWhat);
}

// A joint's host cell on its body A.
bool jointWithinReach(const RequestContext& ctx, const RigidBody& body, const Joint& joint,
                      const char* szWhat) {
  return ctx.cellWithinReach(body, joint.m_posA, szWhat);
}

} // namespace

bool RemovePaintRequests::removeShape(const RequestContext& ctx, const ShapeTargetRecord& record) {
  if (!ctx.pClient) return false;
  uint16_t uWorldId = 0;
  if (!ctx.findWorld("remove a shape from", uWorldId)) return false;
  if (!g_rigworkShapeManager || !g_rigworkCreationManager || !g_rigworkContainerManager2 ||
      !g_rigworkPlayerManager || !g_rigworkUniqueIdProvider)
    return false;
  // A lift goes away with what it carries let go; only the sender's own lift in its world.
  if (record.uTargetType == BuildTarget::Lift) {
    std::shared_ptr<Lift> pLift = ctx.findOwnLift(record.uBodyId);
    if (!pLift || !ctx.liftWithinReach(*pLift, "remove its lift")) return false;
    pLift->clear();
    pLift->setWantsDestroy();
    return true;
  }
  if (record.uTargetType != BuildTarget::Body) return false;
  Removal removal{
      ctx,      record,     *g_rigworkCreationManager, *g_rigworkShapeManager, *g_rigworkContainerManager2,
      uWorldId, ctx.pPlayer};
  // With limited items what is removed goes back to the remover's inventory (or hands); in a game
  // of unlimited items (creative) it simply goes.
  const bool bLimited = limitedInventory();
  removal.pInventory = (removal.pPlayer && bLimited)
                           ? removal.containers.getContainer(removal.pPlayer->m_iInventoryContainerId)
                           : nullptr;
  if (bLimited && !removal.pInventory) return false;
  removal.pBody = ctx.findBodyInWorld(record.uBodyId);
  if (!removal.pBody || !targetWithinReach(ctx, *removal.pBody, record, "remove a shape")) return false;
  if (!(record.uShapeId != 0 ? collectShape(removal) : collectArea(removal))) return false;
  if (removal.mapItems.empty() || !giveBack(removal)) return false;

  // The clients draw the carried part in its colour.
  if (removal.bCarry) removal.pPlayer->setCarryColor(removal.pShape->getColor());
  // Taken where the shape (or the area's centre) stood before anything moves.
  removal.soundPosition =
      bodyPointInWorld(*removal.pBody, removal.pShape ? Vec3(removal.pShape->getPosition()) * 0.25f
                                                      : Vec3(record.areaStart + record.areaEnd) * 0.125f);
  if (removal.pStack && removal.iKept < removal.pStack->m_uQuantity) return keepRestOfStack(removal);
  // Told to the player's script once the world has changed; the joints are gone by then.
  const std::vector<RemovedItem> vecReport = removedItemsOf(removal);
  // The part's container is empty now: its items went to the inventory or the hands.
  const int32_t iPartContainer = removal.iPartContainer;
  if (iPartContainer >= 0 && (!removal.bCarry || iPartContainer != removal.pPlayer->m_iCarryContainerId))
    removal.containers.removeContainer(iPartContainer);

  if (removal.pGroup) {
    // The group's destruction also takes an emptied body off its lift and lets go of what the
    // lift no longer holds up.
    removal.creations.destroyShapeGroup(int32_t(removal.pGroup->getId()));
    removal.playDestroyed();
    removal.report(vecReport);
    return true;
  }
  takeFromBody(removal);
  removal.playDestroyed();
  settleBody(removal.creations, removal.pBody);
  removal.report(vecReport);
  return true;
}

bool RemovePaintRequests::paintShape(const RequestContext& ctx, const ShapeTargetRecord& record) {
  if (!ctx.pClient) return false;
  uint16_t uWorldId = 0;
  if (!ctx.findWorld("paint a shape", uWorldId)) return false;
  if (!g_rigworkShapeManager || !g_rigworkCreationManager || !g_rigworkContainerManager2 ||
      !g_rigworkPlayerManager || !g_rigworkUniqueIdProvider)
    return false;
  if (record.uTargetType != BuildTarget::Body) return false;
  std::shared_ptr<RigidBody> pBody = ctx.findBodyInWorld(record.uBodyId);
  if (!pBody || !targetWithinReach(ctx, *pBody, record, "paint a shape")) return false;
  std::shared_ptr<ChildShape> pShape;
  if (record.uShapeId != 0) {
    pShape = g_rigworkCreationManager->getChildShape(record.uShapeId);
    if (!pShape || pShape->getBody() != pBody || (pShape->getRestrictionFlags() & ShapeRestriction::Paint))
      return false;
  } else if (!validArea(record.areaStart, record.areaEnd) ||
             anyOverlapForbids(pBody, record.areaStart, record.areaEnd, ShapeRestriction::Paint) ||
             (restrictionsOn() && (pBody->m_uRestrictions & ShapeRestriction::Paint)) ||
             cutBlocks(pBody, record.areaStart, record.areaEnd).empty()) {
    // An area the body will not let be painted, or one without blocks, would spend paint on nothing.
    return false;
  }
  // Paint is spent only for a request that is going to paint.
  if (!spendPaint(ctx, record.uColor)) return false;
  if (pShape) {
    const uint32_t uColor =
        record.uColor ? record.uColor : g_rigworkShapeManager->getDefaultColor(pShape->getUuid());
    if (pShape->getColor() != uColor) {
      pShape->setColor(uColor);
      pShape->setChanged();
    }
    return true;
  }
  paintBlockArea(pBody, record.areaStart, record.areaEnd, record.uColor);
  return true;
}

bool RemovePaintRequests::paintBlockArea(const std::shared_ptr<RigidBody>& pBody, const Vec3i& start,
                                         const Vec3i& end, uint32_t uColor) {
  if (!pBody || (restrictionsOn() && (pBody->m_uRestrictions & ShapeRestriction::Paint))) return false;
  std::vector<CutBlock> vecCuts = cutBlocks(pBody, start, end);
  CreationManager& creations = *g_rigworkCreationManager;
  for (const CutBlock& cut : vecCuts) {
    // The block shrinks to the painted cells outside its body and goes back in, so that its
    // neighbour lists and its place in the body's compound follow its new box; the pieces then
    // enter next to it and touch it.
    creations.takeOutOfBody(cut.pBlock->getId());
    cut.pBlock->setBox(cut.insideMin, Vec3i(cut.insideMax - cut.insideMin));
    creations.mergeIntoBody(cut.pBlock, pBody);
    addOutsidePieces(cut, pBody);
    cut.pBlock->setColor(uColor ? uColor : g_rigworkShapeManager->getDefaultColor(cut.pBlock->getUuid()));
    cut.pBlock->setChanged();
  }
  return !vecCuts.empty();
}

bool RemovePaintRequests::paintJoint(const RequestContext& ctx, uint32_t uJointId, uint32_t uColor) {
  if (!ctx.pClient) return false;
  uint16_t uWorldId = 0;
  if (!ctx.findWorld("paint a joint", uWorldId)) return false;
  if (!g_rigworkShapeManager || !g_rigworkCreationManager || !g_rigworkContainerManager2 ||
      !g_rigworkPlayerManager)
    return false;
  std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(uJointId);
  std::shared_ptr<RigidBody> pBody = pJoint ? pJoint->getBodyA() : nullptr;
  if (!pBody || pBody->wantsDestroyOrUnload() || pBody->getWorldId() != uWorldId) return false;
  if (!jointWithinReach(ctx, *pBody, *pJoint, "paint a joint")) return false;
  if (restrictionsOn() && (pBody->m_uRestrictions & ShapeRestriction::Paint)) return false;
  if (!spendPaint(ctx, uColor)) return false;
  const uint32_t uNew = uColor ? uColor : g_rigworkShapeManager->getDefaultColor(pJoint->getUuid());
  if (pJoint->getColor() != uNew) {
    pJoint->setColor(uNew);
    pJoint->setChanged();
  }
  return true;
}

bool RemovePaintRequests::removeJoint(const RequestContext& ctx, uint32_t uJointId) {
  const uint64_t uUserId = ctx.uUserId;
  if (!ctx.pClient) return false;
  uint16_t uWorldId = 0;
  if (!ctx.findWorld("remove a joint", uWorldId)) return false;
  if (!g_rigworkShapeManager || !g_rigworkCreationManager || !g_rigworkContainerManager2 ||
      !g_rigworkPlayerManager)
    return false;
  CreationManager& creations = *g_rigworkCreationManager;
  std::shared_ptr<Joint> pJoint = creations.getJoint(uJointId);
  std::shared_ptr<RigidBody> pBody = pJoint ? pJoint->getBodyA() : nullptr;
  // A client removes only joints of the world it is in, and not those of a body on its way out.
  if (!pBody || pBody->wantsDestroyOrUnload() || pBody->getWorldId() != uWorldId) return false;
  if (!jointWithinReach(ctx, *pBody, *pJoint, "remove a joint")) return false;
  if (restrictionsOn() && (pBody->m_uRestrictions & ShapeRestriction::Erase)) return false;
  // A bearing is removed by removing what hangs on it.
  if (g_rigworkShapeManager->getJointType(pJoint->getUuid()) == JointType_Rotational && pJoint->m_uShapeAId &&
      pJoint->m_uShapeBId)
    return false;
  std::shared_ptr<Player> pPlayer = ctx.pPlayer;
  ContainerManager2& containers = *g_rigworkContainerManager2;
  // As for shapes: with limited items the joint goes back to the inventory, else it simply goes.
  const bool bLimited = limitedInventory();
  Container* pInventory =
      (pPlayer && bLimited) ? containers.getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
  if (bLimited && !pInventory) return false;
  if (pInventory) {
    // Without a transaction the item could not be given back: the joint stays rather than being lost.
    ContainerTransactionScope transaction(containers);
    if (!transaction.isOpen()) return false;
    containers.collect(pInventory->getId(), g_rigworkShapeManager->getItemUuid(pJoint->getUuid()), 1, true);
    if (!transaction.commit()) {
      if (ctx.pSend) ctx.clientCommunication.sendHudText(*ctx.pSend, uUserId, "#{INFO_INVENTORY_FULL}");
      return false;
    }
  }
  const std::optional<Vec3> soundPosition = bodyPointInWorld(*pBody, Vec3(pJoint->m_posA) * 0.25f);
  // The joint goes whole: the shape at its far end lets go of it too, and its controller goes
  // with it, so nothing is left naming a joint that no longer exists.
  if (std::shared_ptr<ChildShape> pHost = creations.getChildShape(pJoint->m_uShapeAId))
    pHost->removeJoint(uJointId);
  if (pJoint->m_uShapeBId != 0)
    if (std::shared_ptr<ChildShape> pFar = creations.getChildShape(pJoint->m_uShapeBId))
      pFar->removeJoint(uJointId);
  if (pJoint->m_uControllerId != 0) {
    if (std::shared_ptr<ControllerBase> pController = creations.getController(pJoint->m_uControllerId))
      if (!pController->wantsDestroyOrUnload()) pController->setWantsDestroy();
    creations.removeController(pJoint->m_uControllerId);
  }
  pJoint->setChildShapeA(0);
  pJoint->setChildShapeB(0);
  pJoint->m_uControllerId = 0;
  creations.removeJoint(uJointId);
  // Gone for the clients and the save as well.
  if (!pJoint->wantsDestroyOrUnload()) pJoint->setWantsDestroy();
  pBody->setChanged();
  if (soundPosition) ctx.clientCommunication.queueAudioEvent(*soundPosition, kDestroyedSound);
  return true;
}

void RemovePaintRequests::addRoutes(RequestRouter& router) {
  router.addRoute(ID_R_REMOVE_SHAPE_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    ShapeTargetRecord record;
    return record.read(stream, ShapeTargetRecord::kRemoveSize) && removeShape(ctx, record);
  });
  router.addRoute(ID_R_PAINT_SHAPE_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    ShapeTargetRecord record;
    return record.read(stream, ShapeTargetRecord::kPaintSize) &&
           RequestRules::senderHolds(ctx, RequestRules::kPaintTool, "paint a shape") &&
           paintShape(ctx, record);
  });
  router.addRoute(ID_R_PAINT_JOINT_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    PaintObjectRecord record;
    return record.read(stream) && RequestRules::senderHolds(ctx, RequestRules::kPaintTool, "paint a joint") &&
           paintJoint(ctx, record.uObjectId, record.uColor);
  });
  router.addRoute(ID_R_REMOVE_JOINT_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    ObjectIdRecord record;
    return record.read(stream) && removeJoint(ctx, record.uObjectId);
  });
}
