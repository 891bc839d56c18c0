#include "request/BuildRequests.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "body/Shape.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "network/NetMessageId.h"
#include "network/UniqueIdProvider.h"
#include "request/RequestRouter.h"
#include "request/RequestRules.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

using RequestRules::limitedInventory;
using RequestRules::restrictionsOn;
using RequestRules::withinGrid;

constexpr uint32_t kChildShapeIdKind = 2;
constexpr uint32_t kBodyIdKind = 0;
constexpr uint32_t kJointKinds = 0x1E00;
constexpr uint32_t kKitFlag = 0x80000;

bool isUnitAxis(const Vec3i& v) { return std::abs(v.x) + std::abs(v.y) + std::abs(v.z) == 1; }

// Cut toward zero to a multiple of 16 cells: the remainder keeps its sign.
int32_t cutToSixteen(int32_t iValue) { return iValue - iValue % 16; }

bool fitsShapeRecord(const Vec3i& position, const Vec3i& cells) {
  for (int i = 0; i < 3; ++i) {
    const int64_t iFirst = position[i];
    const int64_t iLast = iFirst + std::max(cells[i], 1) - 1;
    if (iFirst < INT16_MIN || iLast > INT16_MAX) return false;
  }
  return true;
}

// A part placed from the hands takes over what it held when it was carried (the hands keep it
// all when the part has nowhere to put it).
void inheritCarriedItems(ControllerBase& controller, int32_t iCarryId) {
  const Container* pCarry = g_rigworkContainerManager2->getContainer(iCarryId);
  if (pCarry && !pCarry->isEmpty()) controller.inheritCarryContainer(iCarryId);
}

// Where the sounds of a build stand: the target body's origin (as drawn for a body target, as
// simulated for a joint's body; the world's origin without a physics proxy), its rotation left
// out, plus the record's position in metres.
Vec3 buildSoundOrigin(const std::shared_ptr<RigidBody>& pBody, bool bAsDrawn) {
  std::shared_ptr<BodyPhysicsProxy> pProxy = pBody && g_rigworkCreationManager
                                                 ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId())
                                                 : nullptr;
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return Vec3(0.0f);
  const btVector3 origin =
      (bAsDrawn ? pProxy->computeBodyWorldMatrix() : pProxy->getWorldMatrix()).getOrigin();
  return Vec3(origin.x(), origin.y(), origin.z());
}

// The impact a new shape makes as it lands: its material and its mass on the sound's scale.
std::map<std::string, float> landingSoundParameters(const ShapeManager& shapes, const Uuid& uuid,
                                                    const Vec3i& size) {
  const uint32_t uMaterial = g_rigworkMaterialIdManager
                                 ? g_rigworkMaterialIdManager->getMaterialId(shapes.getPhysicsMaterial(uuid))
                                 : 0;
  return {{"Material", float(uMaterial)},
          {"Size", shapes.getMass(uuid, size) * 1.3020834e-5f},
          {"Velocity_max_50", 4.0f},
          {"Phys_energy", 1.0f}};
}

} // namespace

void BuildRequests::addRoutes(RequestRouter& router) {
  router.addRoute(ID_R_CREATE_SHAPE_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    CreateShapeRecord record;
    if (!record.read(stream)) {
      NET_LOG_WARNING("A create-shape request from ", ctx.uUserId, " could not be read");
      return false;
    }
    return createShape(ctx, record);
  });
}

bool BuildRequests::createShape(const RequestContext& ctx, const CreateShapeRecord& record) {
  const uint64_t uUserId = ctx.uUserId;
  const Uuid& uuid = record.shapeUuid;
  // Every refusal says why in one line of this form, whatever other line it also writes: the
  // player sees only that nothing was built, and the host's log is where the reason is found.
  auto refuse = [&](const std::string& sWhy) {
    NET_LOG_WARNING("Client ", uUserId, " could not build {", uuid.toString(), "}: ", sWhy);
    return false;
  };
  // 1. The sender and its world.
  if (!ctx.pClient) return refuse("the request came without its client");
  const uint16_t uWorldId = ctx.uWorldId;
  if (!g_rigworkWorldManager || !g_rigworkWorldManager->getWorld(uWorldId)) {
    NET_LOG_WARNING("A client tried to create a shape in a non-existent world: ", uWorldId);
    return refuse("its world " + std::to_string(uWorldId) + " is not loaded");
  }
  if (!g_rigworkShapeManager || !g_rigworkCreationManager || !g_rigworkContainerManager2 ||
      !g_rigworkPlayerManager || !g_rigworkUniqueIdProvider)
    return refuse("the request came before the game could build");
  ShapeManager& shapes = *g_rigworkShapeManager;
  CreationManager& creations = *g_rigworkCreationManager;
  ContainerManager2& containers = *g_rigworkContainerManager2;

  // 2. Unknown shapes are answered by the server with a HUD text.
  if (!shapes.exists(uuid)) {
    refuse("the shape is unknown here");
    throw InvalidShapeException("Unknown shape {" + uuid.toString() + "}");
  }

  // Values from the client are bounded before anything uses them.
  if (!isUnitAxis(record.xAxis) || !isUnitAxis(record.zAxis) ||
      (record.xAxis.x * record.zAxis.x + record.xAxis.y * record.zAxis.y + record.xAxis.z * record.zAxis.z) !=
          0 ||
      !withinGrid(record.position) || !withinGrid(record.jointPosition) || record.iInventorySlot < -1)
    return refuse("it sent a create-shape request out of bounds");

  // 3. Target.
  std::shared_ptr<RigidBody> pBody;
  std::shared_ptr<ChildShape> pTargetShape;
  if (record.uTargetType == BuildTarget::Body) {
    pTargetShape = creations.getChildShape(record.uTargetShapeId);
    pBody = creations.getBody(int32_t(record.uTargetId), true);
    if (!pBody) return refuse("its target body " + std::to_string(record.uTargetId) + " does not exist");
    if (pTargetShape && (pTargetShape->getRestrictionFlags() & ShapeRestriction::Build))
      return refuse("its target shape " + std::to_string(record.uTargetShapeId) + " may not be built on");
    // The target shape must be part of the target body; a shape named without its body would
    // escape the world and restriction checks of the body below.
    if (pTargetShape && pTargetShape->getBody() != pBody)
      return refuse("its target shape " + std::to_string(record.uTargetShapeId) + " is not on body " +
                    std::to_string(record.uTargetId));
  } else if (record.uTargetType == BuildTarget::Joint) {
    std::shared_ptr<Joint> pJoint = creations.getJoint(record.uTargetId);
    if (!pJoint) return refuse("its target joint " + std::to_string(record.uTargetId) + " does not exist");
    pBody = pJoint->getBodyA();
  }
  // A client builds only in the world it is in.
  if (pBody && pBody->getWorldId() != uWorldId)
    return refuse("its target body is in world " + std::to_string(pBody->getWorldId()) + ", the player in " +
                  std::to_string(uWorldId));
  // A body on its way out (its last shape removed earlier this tick, say) is as good as gone: a
  // shape built on it would die with it, and its item with it.
  if (pBody && pBody->wantsDestroyOrUnload())
    return refuse("it built on body " + std::to_string(pBody->getBodyId()) + ", which is being removed");

  // 4. The body's own restrictions.
  if (pBody && restrictionsOn() && (pBody->m_uRestrictions & ShapeRestriction::Build))
    return refuse("body " + std::to_string(pBody->getBodyId()) + " may not be built on");
  const Vec3 soundPosition =
      buildSoundOrigin(pBody, record.uTargetType == BuildTarget::Body) + Vec3(record.position) * 0.25f;
  auto playPlaced = [&](const char* szEvent) {
    ctx.clientCommunication.queueAudioEvent(soundPosition, szEvent);
  };
  auto playLanding = [&](const Uuid& shapeUuid, const Vec3i& size) {
    ctx.clientCommunication.queueAudioEvent(soundPosition, "Collision - Single",
                                            landingSoundParameters(*g_rigworkShapeManager, shapeUuid, size));
  };

  // 5. Item count.
  const uint32_t uFlags = shapes.getShapeFlags(uuid);
  const bool bItemStack = shapes.isItemStack(uuid);
  const bool bBlockLike = (uFlags & (ShapeFlag::Block | ShapeFlag::Slant)) != 0;
  int64_t iCount = 1;
  if (bItemStack) {
    iCount = std::min<int64_t>(shapes.getStackSize(uuid), record.uQuantity);
  } else if (bBlockLike) {
    for (int i = 0; i < 3; ++i)
      if (record.size[i] < 1 || record.size[i] > RequestRules::kMaxBlockEdge)
        return refuse("it asked for a block of size " + std::to_string(record.size.x) + " " +
                      std::to_string(record.size.y) + " " + std::to_string(record.size.z));
    iCount = int64_t(record.size.x) * record.size.y * record.size.z;
  }
  if ((bItemStack || bBlockLike) && iCount < 1) {
    RW_ASSERT_TEXT("iItemCount > 0");
    // Building for nothing would create items.
    return refuse("it costs no items");
  }

  // 6. Payment, carried item first, in one transaction that is aborted unless the shape stands.
  std::optional<ContainerTransactionScope> transaction;
  std::shared_ptr<Player> pPlayer = ctx.pPlayer;
  if (!pPlayer) return refuse("the client has no player");
  bool bCarried = false;
  Container* pCarry = containers.getContainer(pPlayer->m_iCarryContainerId);
  if (pCarry && pCarry->getSize() > 0 && !pCarry->getSlot(0).isEmpty()) {
    const ContainerSlot slot = pCarry->getSlot(0);
    // The hands hold the item the part was given back as (the part itself in older saves).
    if (slot.uuid != uuid && slot.uuid != shapes.getItemUuid(uuid)) {
      RW_ASSERT_TEXT("itemId.m_typeId == csp.m_shapeId");
      // Spending a carried item of another kind would trade it for this shape.
      return refuse("the hands hold {" + slot.uuid.toString() + "}");
    }
    iCount = slot.uQuantity;
    transaction.emplace(containers);
    if (!transaction->isOpen()) return refuse("another container transaction is open");
    containers.spendFromSlot(pCarry->getId(), 0, slot.uuid, iCount, true);
    if (containers.hasFailed()) {
      RW_ASSERT_TEXT("Failed to spend carry item");
      return refuse("the carried item could not be spent");
    }
    bCarried = true;
  } else {
    Container* pInventory =
        limitedInventory() ? containers.getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
    if (!pInventory)
      return refuse(limitedInventory() ? "the player has no inventory"
                                       : "the hands hold nothing (no held item was reported)");
    if (record.iInventorySlot >= int32_t(pInventory->getSize()))
      return refuse("inventory slot " + std::to_string(record.iInventorySlot) + " does not exist");
    const Uuid itemUuid = shapes.getItemUuid(uuid);
    transaction.emplace(containers);
    if (!transaction->isOpen()) return refuse("another container transaction is open");
    if (record.iInventorySlot < 0) {
      containers.spend(pInventory->getId(), itemUuid, iCount, true);
    } else {
      const int64_t iTaken = containers.spendFromSlot(pInventory->getId(), uint16_t(record.iInventorySlot),
                                                      itemUuid, iCount, false);
      if (iTaken < iCount) containers.spend(pInventory->getId(), itemUuid, iCount - iTaken, true);
    }
    if (containers.hasFailed()) return refuse("the inventory does not hold " + std::to_string(iCount));
  }
  const uint32_t uColor = bCarried ? pPlayer->m_uCarryColor : 0;

  // 7.1 Kits stand for a blueprint; a kit without a usable blueprint is built as the part it also is.
  if (uFlags & kKitFlag) {
    const KitBlueprint kit = shapes.getKitBlueprint(uuid);
    if (!kit.bValid) {
      NET_LOG_WARNING("Failed to build blueprint shape {", uuid.toString(), "} path '", kit.sPath,
                      "' is invalid.");
    } else {
      std::shared_ptr<ShapeGroup> pGroup = placeKit(ctx, record, kit.sPath, uWorldId);
      if (!pGroup) return refuse("its blueprint '" + kit.sPath + "' could not be placed");
      if (!transaction->commit()) RW_LOG_ERROR("Could not spend blueprint shape {", uuid.toString(), "}");
      std::shared_ptr<ChildShape> pMain = pGroup->getRootShape();
      if (pMain && bCarried) {
        pMain->setColor(pPlayer->m_uCarryColor);
        if (std::shared_ptr<RigidBody> pMainBody = pMain->getBody()) pMainBody->setChanged();
        if (std::shared_ptr<ControllerBase> pMainController =
                pMain->m_uControllerId ? creations.getController(pMain->m_uControllerId) : nullptr)
          inheritCarriedItems(*pMainController, pPlayer->m_iCarryContainerId);
      }
      playPlaced("Construction - Block placed");
      if (pMain) playLanding(pMain->getUuid(), pMain->getSize());
      return true;
    }
  }

  IUniqueIdProvider& ids = *g_rigworkUniqueIdProvider;

  // 7.2 Joints attach to the target shape.
  if (uFlags & kJointKinds) {
    if (!pTargetShape || !pTargetShape->getBody() || record.uTargetType != BuildTarget::Body)
      return refuse("a joint needs a shape of a body to stand on");
    const JointType eType = shapes.getJointType(uuid);
    if (eType < JointType_Rotational || eType > JointType_GenericRotational) RW_ASSERT_TEXT("Unimplemented");
    // Made and registered by the creation manager (its constraint follows with the tick).
    std::shared_ptr<Joint> pJoint =
        creations.createJoint(uuid, uColor ? uColor : shapes.getDefaultColor(uuid));
    if (!pJoint) return refuse("the joint could not be made");
    pJoint->setBodyA(pTargetShape->getBody());
    pTargetShape->addJoint(pJoint->getId(), record.jointPosition);
    pJoint->attachChildA(pTargetShape->getId(), record.jointPosition, record.zAxis, record.xAxis);
    creations.createJointController(uuid, pJoint);
    if (!transaction->commit()) RW_LOG_ERROR("Could not spend joint {", uuid.toString(), "}");
    playPlaced("Construction - Block placed");
    return true;
  }

  // 7.3 Ordinary shape.
  std::shared_ptr<Shape> pCollision;
  Vec3i cells = record.size;
  if (uFlags & ShapeFlag::Block) {
    pCollision = shapes.createBlockShape(uuid, uColor, record.size);
  } else if (uFlags & ShapeFlag::Slant) {
    pCollision = shapes.createSlantShape(uuid, uColor, record.size);
  } else {
    pCollision = shapes.createPartShape(uuid, uColor);
    cells = shapes.getShapeCellSize(uuid);
  }
  if (!pCollision) {
    NET_LOG_WARNING("Could not create shape with uuid: ", uuid.toString());
    return refuse("no collision shape could be made");
  }
  // A shape record keeps its cells in 16 bits: a shape that would not fit would reach the clients
  // and the save somewhere else than where it stands here.
  if (record.uTargetType == BuildTarget::Body && !fitsShapeRecord(record.position, cells))
    return refuse("it asked for a shape past the cell range of its body");
  auto pShape = NetObj::allocate<ChildShape>(__FILE__, __LINE__, uint32_t(ids.getNextId(kChildShapeIdKind)),
                                             uuid, record.position, record.zAxis, record.xAxis, cells,
                                             uColor ? uColor : shapes.getDefaultColor(uuid));
  if (!pShape) return refuse("its shape could not be allocated"); // nothing is spent

  // 7.4 The new shape's cells must be free.
  if (!BuildUtil::isShapeFree(pBody, *pShape, uWorldId)) {
    RW_LOG(UTILS::LogFlag::Default, "Create shape {", uuid.toString(), "} failed due to collision");
    // The client tested the same cells against its own copy of the world, which may lag the host's
    // (a character that has not yet come where the client sees it): what is in the way is named.
    const std::string sBlockers = BuildUtil::describeShapeBlockers(pBody, *pShape, uWorldId);
    return refuse("cell " + std::to_string(record.position.x) + " " + std::to_string(record.position.y) +
                  " " + std::to_string(record.position.z) + " is taken" +
                  (sBlockers.empty() ? std::string(" by a shape of the grid") : " by " + sBlockers));
  }

  // 7.5 A shape at the free end of joints becomes a body of its own hanging on them.
  const std::vector<std::shared_ptr<Joint>> vecFreeEnds =
      BuildUtil::collectTouchingDanglingJoints(*pShape, pBody);
  std::shared_ptr<RigidBody> pJointBody;
  if (!vecFreeEnds.empty()) {
    std::shared_ptr<Lift> pLift = pBody->isOnLift() && g_rigworkLiftManager
                                      ? g_rigworkLiftManager->getLift(uint32_t(pBody->m_iLiftId))
                                      : nullptr;
    // The new body starts in the target body's frame, so the shape keeps its cells.
    if (pLift)
      pJointBody = creations.createStaticBody(pBody->getGridOrigin(), pBody->getGridRotation(), uWorldId);
    else
      pJointBody = creations.createDynamicBody(pBody->getGridOrigin(), pBody->getGridRotation(), uWorldId,
                                               Vec3(0.0f), Vec3(0.0f));
    if (!pJointBody) return refuse("the body hanging on its joints could not be made");
    pJointBody->m_iCreationId = pBody->m_iCreationId;
    creations.mergeIntoBody(pShape, pJointBody);
    if (pLift) pLift->placeBody(pJointBody);
    for (const std::shared_ptr<Joint>& pJoint : vecFreeEnds) {
      pJoint->attachChildB(pShape->getId(), pJoint->getFreeEndCell(), pJoint->m_zAxisA, pJoint->m_xAxisA);
      pShape->addJoint(pJoint->getId(), pJoint->m_posB);
      pJoint->setChanged();
    }
    pJointBody->setChanged();
  }

  // 7.6 Into the target.
  bool bPlaced = pJointBody != nullptr;
  if (bPlaced) {
    // Already hanging on its joints.
  } else if (record.uTargetType == BuildTarget::Body) {
    if (pBody) {
      // A block grows into the aligned blocks of its kind and colour that it touches.
      bPlaced = creations.addShapeToBody(pShape, pBody);
    }
  } else if (record.uTargetType == BuildTarget::TerrainSurface ||
             record.uTargetType == BuildTarget::TerrainAsset || record.uTargetType == BuildTarget::Lift) {
    // A shape aimed at a lift starts a creation on it: only on the sender's own lift in its world
    // while it carries nothing. A lift that is gone refuses the shape too (nothing is spent and
    // the player aims again), rather than leaving it standing where the platform was.
    std::shared_ptr<Lift> pLift;
    if (record.uTargetType == BuildTarget::Lift)
      pLift = g_rigworkLiftManager ? g_rigworkLiftManager->getLift(record.uTargetId) : nullptr;
    const bool bOnOwnEmptyLift =
        pLift && !pLift->carriesCreation() && pLift->getOwner() == uUserId && pLift->getWorldId() == uWorldId;
    if (record.uTargetType != BuildTarget::Lift || bOnOwnEmptyLift) {
      const Vec3i origin(cutToSixteen(record.position.x), cutToSixteen(record.position.y),
                         cutToSixteen(record.position.z));
      std::shared_ptr<StaticBody> pNewBody =
          creations.createStaticBody(Vec3(origin) * 0.25f, Quat(1.0f, 0.0f, 0.0f, 0.0f), uWorldId);
      if (!pNewBody) return refuse("its new body could not be made");
      pShape->setPosition(Vec3i(record.position - origin));
      creations.mergeIntoBody(pShape, pNewBody);
      if (pLift) pLift->placeBody(pNewBody);
      bPlaced = true;
    }
  }
  if (!bPlaced) {
    RW_LOG_ERROR("Failed to create shape {", uuid.toString(), "}");
    return refuse("its target (kind " + std::to_string(uint32_t(record.uTargetType)) + ", " +
                  std::to_string(record.uTargetId) + ") took no shape");
  }
  if (!transaction->commit()) RW_LOG_ERROR("Could not spend shape {", uuid.toString(), "}");
  // A shape that takes up the free end of a bearing sounds as attached to it.
  const bool bOnBearing =
      std::any_of(vecFreeEnds.begin(), vecFreeEnds.end(), [&](const std::shared_ptr<Joint>& pJoint) {
        return shapes.getJointType(pJoint->getUuid()) == JointType_Rotational;
      });
  playPlaced(bOnBearing ? "Construction - Block attached to joint" : "Construction - Block placed");

  // Controller set-up.
  creations.createShapeController(uuid, pShape, [&](ControllerBase& controller) {
    if (auto* pStack = dynamic_cast<ItemStackController*>(&controller)) {
      pStack->m_uQuantity = uint16_t(iCount);
      pStack->setChanged();
    } else if (bCarried) {
      inheritCarriedItems(controller, pPlayer->m_iCarryContainerId);
    }
  });

  // 7.7 Registered last, once the shape stands.
  playLanding(uuid, cells);
  creations.addChildShape(pShape);
  return true;
}
