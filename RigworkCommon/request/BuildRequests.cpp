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

// Every refusal says why in one line of this form, whatever other line it also writes: the player
// sees only that nothing was built, and the host's log is where the reason is found.
bool refuseBuild(uint64_t uUserId, const Uuid& uuid, const std::string& sWhy) {
  NET_LOG_WARNING("Client ", uUserId, " could not build {", uuid.toString(), "}: ", sWhy);
  return false;
}

// One create-shape request on its way through the steps of a build.
struct ShapeBuild {
  const RequestContext& ctx;
  const CreateShapeRecord& record;
  ShapeManager& shapes;
  CreationManager& creations;
  ContainerManager2& containers;
  std::shared_ptr<Player> pPlayer;
  uint32_t uFlags = 0;
  std::shared_ptr<RigidBody> pBody{};
  std::shared_ptr<ChildShape> pTargetShape{};
  Vec3 soundPosition{0.0f};
  int64_t iCount = 1;
  bool bCarried = false;
  // Open from the payment on; aborted unless the shape stands.
  std::optional<ContainerTransactionScope> transaction{};

  const Uuid& uuid() const { return record.shapeUuid; }
  uint16_t worldId() const { return ctx.uWorldId; }
  uint32_t carriedColor() const { return bCarried ? pPlayer->m_uCarryColor : 0; }

  bool refuse(const std::string& sWhy) const { return refuseBuild(ctx.uUserId, uuid(), sWhy); }
  void playPlaced(const char* szEvent) const {
    ctx.clientCommunication.queueAudioEvent(soundPosition, szEvent);
  }
  void playLanding(const Uuid& shapeUuid, const Vec3i& size) const {
    ctx.clientCommunication.queueAudioEvent(soundPosition, "Collision - Single",
                                            landingSoundParameters(shapes, shapeUuid, size));
  }
};

// Values from the client are bounded before anything uses them.
bool withinBounds(const CreateShapeRecord& record) {
  return isUnitAxis(record.xAxis) && isUnitAxis(record.zAxis) &&
         (record.xAxis.x * record.zAxis.x + record.xAxis.y * record.zAxis.y +
          record.xAxis.z * record.zAxis.z) == 0 &&
         withinGrid(record.position) && withinGrid(record.jointPosition) && record.iInventorySlot >= -1;
}

// 3-4. The body built on (none for terrain and lifts), which the sender may build on.
bool findTarget(ShapeBuild& build) {
  const CreateShapeRecord& record = build.record;
  if (record.uTargetType == BuildTarget::Body) {
    build.pTargetShape = build.creations.getChildShape(record.uTargetShapeId);
    build.pBody = build.creations.getBody(int32_t(record.uTargetId), true);
    if (!build.pBody)
      return build.refuse("its target body " + std::to_string(record.uTargetId) + " does not exist");
    if (build.pTargetShape && (build.pTargetShape->getRestrictionFlags() & ShapeRestriction::Build))
      return build.refuse("its target shape " + std::to_string(record.uTargetShapeId) +
                          " may not be built on");
    // The target shape must be part of the target body; a shape named without its body would
    // escape the world and restriction checks of the body below.
    if (build.pTargetShape && build.pTargetShape->getBody() != build.pBody)
      return build.refuse("its target shape " + std::to_string(record.uTargetShapeId) + " is not on body " +
                          std::to_string(record.uTargetId));
  } else if (record.uTargetType == BuildTarget::Joint) {
    std::shared_ptr<Joint> pJoint = build.creations.getJoint(record.uTargetId);
    if (!pJoint)
      return build.refuse("its target joint " + std::to_string(record.uTargetId) + " does not exist");
    build.pBody = pJoint->getBodyA();
  }
  const std::shared_ptr<RigidBody>& pBody = build.pBody;
  // A client builds only in the world it is in.
  if (pBody && pBody->getWorldId() != build.worldId())
    return build.refuse("its target body is in world " + std::to_string(pBody->getWorldId()) +
                        ", the player in " + std::to_string(build.worldId()));
  // A body on its way out (its last shape removed earlier this tick, say) is as good as gone: a
  // shape built on it would die with it, and its item with it.
  if (pBody && pBody->wantsDestroyOrUnload())
    return build.refuse("it built on body " + std::to_string(pBody->getBodyId()) +
                        ", which is being removed");
  // The body's own restrictions.
  if (pBody && restrictionsOn() && (pBody->m_uRestrictions & ShapeRestriction::Build))
    return build.refuse("body " + std::to_string(pBody->getBodyId()) + " may not be built on");
  build.soundPosition =
      buildSoundOrigin(pBody, record.uTargetType == BuildTarget::Body) + Vec3(record.position) * 0.25f;
  return true;
}

// 5. The items the shape costs.
bool countItems(ShapeBuild& build) {
  const CreateShapeRecord& record = build.record;
  const bool bItemStack = build.shapes.isItemStack(build.uuid());
  const bool bBlockLike = (build.uFlags & (ShapeFlag::Block | ShapeFlag::Slant)) != 0;
  build.iCount = 1;
  if (bItemStack) {
    build.iCount = std::min<int64_t>(build.shapes.getStackSize(build.uuid()), record.uQuantity);
  } else if (bBlockLike) {
    for (int i = 0; i < 3; ++i)
      if (record.size[i] < 1 || record.size[i] > RequestRules::kMaxBlockEdge)
        return build.refuse("it asked for a block of size " + std::to_string(record.size.x) + " " +
                            std::to_string(record.size.y) + " " + std::to_string(record.size.z));
    build.iCount = int64_t(record.size.x) * record.size.y * record.size.z;
  }
  if ((bItemStack || bBlockLike) && build.iCount < 1) {
    RW_ASSERT_TEXT("iItemCount > 0");
    // Building for nothing would create items.
    return build.refuse("it costs no items");
  }
  return true;
}

// 6. Payment from the carried item, which is spent whole.
bool payFromCarried(ShapeBuild& build, Container& carry) {
  const ContainerSlot slot = carry.getSlot(0);
  // The hands hold the item the part was given back as (the part itself in older saves).
  if (slot.uuid != build.uuid() && slot.uuid != build.shapes.getItemUuid(build.uuid())) {
    RW_ASSERT_TEXT("itemId.m_typeId == csp.m_shapeId");
    // Spending a carried item of another kind would trade it for this shape.
    return build.refuse("the hands hold {" + slot.uuid.toString() + "}");
  }
  build.iCount = slot.uQuantity;
  build.transaction.emplace(build.containers);
  if (!build.transaction->isOpen()) return build.refuse("another container transaction is open");
  build.containers.spendFromSlot(carry.getId(), 0, slot.uuid, build.iCount, true);
  if (build.containers.hasFailed()) {
    RW_ASSERT_TEXT("Failed to spend carry item");
    return build.refuse("the carried item could not be spent");
  }
  build.bCarried = true;
  return true;
}

// 6. Payment from the inventory: the named slot first, the rest from anywhere.
bool payFromInventory(ShapeBuild& build) {
  const CreateShapeRecord& record = build.record;
  ContainerManager2& containers = build.containers;
  Container* pInventory =
      limitedInventory() ? containers.getContainer(build.pPlayer->m_iInventoryContainerId) : nullptr;
  if (!pInventory)
    return build.refuse(limitedInventory() ? "the player has no inventory"
                                           : "the hands hold nothing (no held item was reported)");
  if (record.iInventorySlot >= int32_t(pInventory->getSize()))
    return build.refuse("inventory slot " + std::to_string(record.iInventorySlot) + " does not exist");
  const Uuid itemUuid = build.shapes.getItemUuid(build.uuid());
  build.transaction.emplace(containers);
  if (!build.transaction->isOpen()) return build.refuse("another container transaction is open");
  if (record.iInventorySlot < 0) {
    containers.spend(pInventory->getId(), itemUuid, build.iCount, true);
  } else {
    // The named slot only when it holds the item (taking from a slot without it fails the
    // transaction): a slot emptied since the player chose it leaves all of it to the rest.
    const ContainerSlot& named = pInventory->getSlot(uint16_t(record.iInventorySlot));
    const int64_t iTaken =
        !named.isEmpty() && named.uuid == itemUuid
            ? containers.spendFromSlot(pInventory->getId(), uint16_t(record.iInventorySlot), itemUuid,
                                       build.iCount, false)
            : 0;
    if (iTaken < build.iCount) containers.spend(pInventory->getId(), itemUuid, build.iCount - iTaken, true);
  }
  if (containers.hasFailed())
    return build.refuse("the inventory does not hold " + std::to_string(build.iCount));
  return true;
}

// 6. Payment, carried item first, in one transaction that is aborted unless the shape stands.
bool pay(ShapeBuild& build) {
  if (!build.pPlayer) return build.refuse("the client has no player");
  Container* pCarry = build.containers.getContainer(build.pPlayer->m_iCarryContainerId);
  if (pCarry && pCarry->getSize() > 0 && !pCarry->getSlot(0).isEmpty()) return payFromCarried(build, *pCarry);
  return payFromInventory(build);
}

// 7.1 A kit stands for a blueprint; one without a usable blueprint is built as the part it also is
// (no answer then).
std::optional<bool> buildKit(ShapeBuild& build) {
  const KitBlueprint kit = build.shapes.getKitBlueprint(build.uuid());
  if (!kit.bValid) {
    NET_LOG_WARNING("Failed to build blueprint shape {", build.uuid().toString(), "} path '", kit.sPath,
                    "' is invalid.");
    return std::nullopt;
  }
  std::shared_ptr<ShapeGroup> pGroup =
      BuildRequests::placeKit(build.ctx, build.record, kit.sPath, build.worldId());
  if (!pGroup) return build.refuse("its blueprint '" + kit.sPath + "' could not be placed");
  if (!build.transaction->commit())
    RW_LOG_ERROR("Could not spend blueprint shape {", build.uuid().toString(), "}");
  std::shared_ptr<ChildShape> pMain = pGroup->getRootShape();
  if (pMain && build.bCarried) {
    pMain->setColor(build.pPlayer->m_uCarryColor);
    if (std::shared_ptr<RigidBody> pMainBody = pMain->getBody()) pMainBody->setChanged();
    if (std::shared_ptr<ControllerBase> pMainController =
            pMain->m_uControllerId ? build.creations.getController(pMain->m_uControllerId) : nullptr)
      inheritCarriedItems(*pMainController, build.pPlayer->m_iCarryContainerId);
  }
  build.playPlaced("Construction - Block placed");
  if (pMain) build.playLanding(pMain->getUuid(), pMain->getSize());
  return true;
}

// 7.2 Joints attach to the target shape.
bool buildJoint(ShapeBuild& build) {
  const CreateShapeRecord& record = build.record;
  const std::shared_ptr<ChildShape>& pTargetShape = build.pTargetShape;
  if (!pTargetShape || !pTargetShape->getBody() || record.uTargetType != BuildTarget::Body)
    return build.refuse("a joint needs a shape of a body to stand on");
  const JointType eType = build.shapes.getJointType(build.uuid());
  if (eType < JointType_Rotational || eType > JointType_GenericRotational) RW_ASSERT_TEXT("Unimplemented");
  // Made and registered by the creation manager (its constraint follows with the tick).
  const uint32_t uColor = build.carriedColor();
  std::shared_ptr<Joint> pJoint =
      build.creations.createJoint(build.uuid(), uColor ? uColor : build.shapes.getDefaultColor(build.uuid()));
  if (!pJoint) return build.refuse("the joint could not be made");
  pJoint->setBodyA(pTargetShape->getBody());
  pTargetShape->addJoint(pJoint->getId(), record.jointPosition);
  pJoint->attachChildA(pTargetShape->getId(), record.jointPosition, record.zAxis, record.xAxis);
  build.creations.createJointController(build.uuid(), pJoint);
  if (!build.transaction->commit()) RW_LOG_ERROR("Could not spend joint {", build.uuid().toString(), "}");
  build.playPlaced("Construction - Block placed");
  return true;
}

// 7.3 An ordinary shape's child shape, not yet in any body; null after a refusal. Its cells go to
// cells.
std::shared_ptr<ChildShape> makeShape(ShapeBuild& build, Vec3i& cells) {
  const CreateShapeRecord& record = build.record;
  ShapeManager& shapes = build.shapes;
  const Uuid& uuid = build.uuid();
  const uint32_t uColor = build.carriedColor();
  std::shared_ptr<Shape> pCollision;
  cells = record.size;
  if (build.uFlags & ShapeFlag::Block) {
    pCollision = shapes.createBlockShape(uuid, uColor, record.size);
  } else if (build.uFlags & ShapeFlag::Slant) {
    pCollision = shapes.createSlantShape(uuid, uColor, record.size);
  } else {
    pCollision = shapes.createPartShape(uuid, uColor);
    cells = shapes.getShapeCellSize(uuid);
  }
  if (!pCollision) {
    NET_LOG_WARNING("Could not create shape with uuid: ", uuid.toString());
    build.refuse("no collision shape could be made");
    return nullptr;
  }
  // A shape record keeps its cells in 16 bits: a shape that would not fit would reach the clients
  // and the save somewhere else than where it stands here.
  if (record.uTargetType == BuildTarget::Body && !fitsShapeRecord(record.position, cells)) {
    build.refuse("it asked for a shape past the cell range of its body");
    return nullptr;
  }
  auto pShape = NetObj::allocate<ChildShape>(
      __FILE__, __LINE__, uint32_t(g_rigworkUniqueIdProvider->getNextId(kChildShapeIdKind)), uuid,
      record.position, record.zAxis, record.xAxis, cells, uColor ? uColor : shapes.getDefaultColor(uuid));
  if (!pShape) build.refuse("its shape could not be allocated"); // nothing is spent
  return pShape;
}

// 7.4 The new shape's cells must be free.
bool cellsFree(const ShapeBuild& build, const ChildShape& shape) {
  if (BuildUtil::isShapeFree(build.pBody, shape, build.worldId())) return true;
  const CreateShapeRecord& record = build.record;
  RW_LOG(UTILS::LogFlag::Default, "Create shape {", build.uuid().toString(), "} failed due to collision");
  // The client tested the same cells against its own copy of the world, which may lag the host's
  // (a character that has not yet come where the client sees it): what is in the way is named.
  const std::string sBlockers = BuildUtil::describeShapeBlockers(build.pBody, shape, build.worldId());
  return build.refuse("cell " + std::to_string(record.position.x) + " " + std::to_string(record.position.y) +
                      " " + std::to_string(record.position.z) + " is taken" +
                      (sBlockers.empty() ? std::string(" by a shape of the grid") : " by " + sBlockers));
}

// 7.5 A shape at the free end of joints becomes a body of its own hanging on them. False after a
// refusal; the new body goes to pJointBody.
bool hangOnFreeEnds(ShapeBuild& build, const std::shared_ptr<ChildShape>& pShape,
                    const std::vector<std::shared_ptr<Joint>>& vecFreeEnds,
                    std::shared_ptr<RigidBody>& pJointBody) {
  const std::shared_ptr<RigidBody>& pBody = build.pBody;
  std::shared_ptr<Lift> pLift = pBody->isOnLift() && g_rigworkLiftManager
                                    ? g_rigworkLiftManager->getLift(uint32_t(pBody->m_iLiftId))
                                    : nullptr;
  // The new body starts in the target body's frame, so the shape keeps its cells.
  if (pLift)
    pJointBody =
        build.creations.createStaticBody(pBody->getGridOrigin(), pBody->getGridRotation(), build.worldId());
  else
    pJointBody = build.creations.createDynamicBody(pBody->getGridOrigin(), pBody->getGridRotation(),
                                                   build.worldId(), Vec3(0.0f), Vec3(0.0f));
  if (!pJointBody) return build.refuse("the body hanging on its joints could not be made");
  pJointBody->m_iCreationId = pBody->m_iCreationId;
  build.creations.mergeIntoBody(pShape, pJointBody);
  if (pLift) pLift->placeBody(pJointBody);
  for (const std::shared_ptr<Joint>& pJoint : vecFreeEnds) {
    pJoint->attachChildB(pShape->getId(), pJoint->getFreeEndCell(), pJoint->m_zAxisA, pJoint->m_xAxisA);
    pShape->addJoint(pJoint->getId(), pJoint->m_posB);
    pJoint->setChanged();
  }
  pJointBody->setChanged();
  return true;
}

// 7.6 Into the target: merged into the target body, or a new static body on terrain or on the
// sender's lift. False when the target took no shape; refused says whether that was logged.
bool placeInTarget(ShapeBuild& build, const std::shared_ptr<ChildShape>& pShape, bool& bRefused) {
  const CreateShapeRecord& record = build.record;
  if (record.uTargetType == BuildTarget::Body) {
    // A block grows into the aligned blocks of its kind and colour that it touches.
    return build.pBody && build.creations.addShapeToBody(pShape, build.pBody);
  }
  if (record.uTargetType != BuildTarget::TerrainSurface && record.uTargetType != BuildTarget::TerrainAsset &&
      record.uTargetType != BuildTarget::Lift)
    return false;
  // A shape aimed at a lift starts a creation on it: only on the sender's own lift in its world
  // while it carries nothing. A lift that is gone refuses the shape too (nothing is spent and
  // the player aims again), rather than leaving it standing where the platform was.
  std::shared_ptr<Lift> pLift;
  if (record.uTargetType == BuildTarget::Lift)
    pLift = g_rigworkLiftManager ? g_rigworkLiftManager->getLift(record.uTargetId) : nullptr;
  const bool bOnOwnEmptyLift = pLift && !pLift->carriesCreation() && pLift->getOwner() == build.ctx.uUserId &&
                               pLift->getWorldId() == build.worldId();
  if (record.uTargetType == BuildTarget::Lift && !bOnOwnEmptyLift) return false;
  const Vec3i origin(cutToSixteen(record.position.x), cutToSixteen(record.position.y),
                     cutToSixteen(record.position.z));
  std::shared_ptr<StaticBody> pNewBody =
      build.creations.createStaticBody(Vec3(origin) * 0.25f, Quat(1.0f, 0.0f, 0.0f, 0.0f), build.worldId());
  if (!pNewBody) {
    bRefused = true;
    return build.refuse("its new body could not be made");
  }
  pShape->setPosition(Vec3i(record.position - origin));
  build.creations.mergeIntoBody(pShape, pNewBody);
  if (pLift) pLift->placeBody(pNewBody);
  return true;
}

// 7.3-7.7 An ordinary shape: made, tested, placed, paid, given its controller and registered.
bool buildShape(ShapeBuild& build) {
  Vec3i cells;
  const std::shared_ptr<ChildShape> pShape = makeShape(build, cells);
  if (!pShape || !cellsFree(build, *pShape)) return false;

  const std::vector<std::shared_ptr<Joint>> vecFreeEnds =
      BuildUtil::collectTouchingDanglingJoints(*pShape, build.pBody);
  bool bPlaced = false;
  if (!vecFreeEnds.empty()) {
    std::shared_ptr<RigidBody> pJointBody;
    if (!hangOnFreeEnds(build, pShape, vecFreeEnds, pJointBody)) return false;
    bPlaced = true;
  } else {
    bool bRefused = false;
    bPlaced = placeInTarget(build, pShape, bRefused);
    if (bRefused) return false;
  }
  const CreateShapeRecord& record = build.record;
  const Uuid& uuid = build.uuid();
  if (!bPlaced) {
    RW_LOG_ERROR("Failed to create shape {", uuid.toString(), "}");
    return build.refuse("its target (kind " + std::to_string(uint32_t(record.uTargetType)) + ", " +
                        std::to_string(record.uTargetId) + ") took no shape");
  }
  if (!build.transaction->commit()) RW_LOG_ERROR("Could not spend shape {", uuid.toString(), "}");
  // A shape that takes up the free end of a bearing sounds as attached to it.
  const bool bOnBearing =
      std::any_of(vecFreeEnds.begin(), vecFreeEnds.end(), [&](const std::shared_ptr<Joint>& pJoint) {
        return build.shapes.getJointType(pJoint->getUuid()) == JointType_Rotational;
      });
  build.playPlaced(bOnBearing ? "Construction - Block attached to joint" : "Construction - Block placed");

  // Controller set-up.
  build.creations.createShapeController(uuid, pShape, [&](ControllerBase& controller) {
    if (auto* pStack = dynamic_cast<ItemStackController*>(&controller)) {
      pStack->m_uQuantity = uint16_t(build.iCount);
      pStack->setChanged();
    } else if (build.bCarried) {
      inheritCarriedItems(controller, build.pPlayer->m_iCarryContainerId);
    }
  });

  // 7.7 Registered last, once the shape stands.
  build.playLanding(uuid, cells);
  build.creations.addChildShape(pShape);
  return true;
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
  const Uuid& uuid = record.shapeUuid;
  const auto refuse = [&](const std::string& sWhy) { return refuseBuild(ctx.uUserId, uuid, sWhy); };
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
  ShapeBuild build{
      ctx,        record, *g_rigworkShapeManager, *g_rigworkCreationManager, *g_rigworkContainerManager2,
      ctx.pPlayer};

  // 2. Unknown shapes are answered by the server with a HUD text.
  if (!build.shapes.exists(uuid)) {
    refuse("the shape is unknown here");
    throw InvalidShapeException("Unknown shape {" + uuid.toString() + "}");
  }
  if (!withinBounds(record)) return refuse("it sent a create-shape request out of bounds");
  if (!findTarget(build)) return false;
  // The cell built at is of the target body's grid, or of the world's for terrain and lifts.
  const bool bInReach = build.pBody ? ctx.cellWithinReach(*build.pBody, record.position, "build")
                                    : ctx.withinReach((Vec3(record.position) + 0.5f) * 0.25f, "build");
  if (!bInReach) return refuse("its cell is out of its reach");
  build.uFlags = build.shapes.getShapeFlags(uuid);
  if (!countItems(build) || !pay(build)) return false;

  if (build.uFlags & kKitFlag) {
    if (const std::optional<bool> bKit = buildKit(build)) return *bKit;
  }
  if (build.uFlags & kJointKinds) return buildJoint(build);
  return buildShape(build);
}
