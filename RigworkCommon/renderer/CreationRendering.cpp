/*
 * Records, per world, what is drawn for each body, child shape, joint and controller, and mirrors
 * it into the shape groups that draw it. The sync calls turn a view into a Description, which a
 * WorldInstance files under a render id that the caller keeps and passes back. A shape or joint
 * always enters the group its parent body is in, and follows the body when that changes group. A
 * controller has no group entry of its own: what it shows is written onto the entry of its host.
 * Worlds must be added before their objects, and a body before its child shapes, while joints may
 * wait for their body.
 */
#include "renderer/CreationRendering.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/RenderStateManager.h"
#include "renderer/ShapeGroup.h"
#include "renderer/ShapeRenderSystem.h"
#include "renderer/TransformManager.h"

#include <algorithm>
#include <string_view>

namespace {

// What a group refuses a shape with (the 32-bit -1 widened).
constexpr uint64_t kRefusedShape = 0xFFFFFFFFull;

// Builds what a shape group is given for a child shape or joint. The slant flag is tested first,
// then the joint kind; an ordinary part gets no flag.
rend::PartDesc shapeDescriptionOf(const CreationRendering::Description& description) {
  rend::PartDesc shape;
  shape.uuid = description.uuid;
  shape.position = description.position;
  shape.rotation = description.rotation;
  shape.size = description.size;
  shape.uColor = description.uColor;
  shape.uKindFlags = description.bSlant                                         ? rend::PartDesc::kFlagSlant
                     : description.eKind == CreationRendering::GroupKind::Joint ? rend::PartDesc::kFlagJoint
                                                                                : 0u;
  return shape;
}

// What a shape group draws on a body: child shapes, and joints that know where they sit.
bool isPlaced(const CreationRendering::Description& description) {
  using Kind = CreationRendering::GroupKind;
  // A child shape counts as placed by its kind alone. A controller is also of kind Part and may
  // have bPlaced set, but there the flag means it has a host, so it must not pass here.
  if (description.eKind == Kind::Part && description.bChildShape) return true;
  return description.eKind == Kind::Joint && description.bPlaced;
}

// A controller's visuals: shown on their host's entry.
bool isControllerVisuals(const CreationRendering::Description& description) {
  return description.eKind == CreationRendering::GroupKind::Part && !description.bChildShape;
}

// What a controller's visuals can be shown on: a child shape or a joint.
bool isHost(const CreationRendering::Description& description) {
  using Kind = CreationRendering::GroupKind;
  return (description.eKind == Kind::Part && description.bChildShape) || description.eKind == Kind::Joint;
}

} // namespace

CreationRendering* g_rigworkCreationRendering = nullptr;

CreationRendering::CreationRendering() {
  if (g_rigworkCreationRendering != nullptr) RW_ASSERT_TEXT("g_rigworkCreationRendering == nullptr");
  g_rigworkCreationRendering = this;
}

CreationRendering::~CreationRendering() {
  if (g_rigworkCreationRendering == nullptr) RW_ASSERT_TEXT("g_rigworkCreationRendering");
  // Only the registered object clears the pointer; the destruction of another one leaves it as it
  // is.
  if (g_rigworkCreationRendering == this) g_rigworkCreationRendering = nullptr;
  // Each world unregisters its render system as it goes, which it can do only while the render
  // state manager still exists.
  m_mapWorldInstances.clear();
}

CreationRendering* createCreationRendering() {
  if (g_rigworkCreationRendering != nullptr) {
    RW_ASSERT_TEXT("g_rigworkCreationRendering == nullptr");
    return nullptr;
  }
  return RW_NEW(CreationRendering);
}

void destroyCreationRendering(CreationRendering* pRendering) {
  if (pRendering == nullptr) {
    RW_ASSERT_TEXT("g_rigworkCreationRendering");
    return;
  }
  delete pRendering;
}

// For callers that may hold nothing: destroyCreationRendering asserts on null.
void destroyCreationRenderingIfAny(CreationRendering* pRendering) {
  if (pRendering != nullptr) destroyCreationRendering(pRendering);
}

// Adding a world id that is already present is asserted and keeps the existing instance with all
// it draws.
void CreationRendering::addWorld(uint16_t uWorldId, bool bPortals) {
  auto itr = m_mapWorldInstances.find(uWorldId);
  if (itr != m_mapWorldInstances.end()) {
    RW_ASSERT_TEXT("itr == m_mapWorldInstances.end() && \"Create the same world twice?\"");
    return;
  }
  // Without memory the world is drawn by nothing (the allocator logged it).
  WorldInstance* pInstance = RW_NEW(WorldInstance, uWorldId, bPortals);
  if (pInstance == nullptr) return;
  m_mapWorldInstances.emplace(uWorldId, std::unique_ptr<WorldInstance>(pInstance));
  // A world added while it is the visible one is drawn at once.
  if (m_iVisibleWorldId >= 0 && uint16_t(m_iVisibleWorldId) == uWorldId)
    pInstance->setRenderSystemsEnabled(true);
  RW_LOG(UTILS::LogFlag::World, "Added world ", uWorldId, " to CreationRendering");
}

// Drops the world with everything drawn in it. An unknown id changes nothing and is only logged.
void CreationRendering::removeWorld(uint16_t uWorldId) {
  auto itr = m_mapWorldInstances.find(uWorldId);
  if (itr != m_mapWorldInstances.end()) {
    // The transform slots belong to the shared manager and would outlive the world, so they are
    // given back first, while the instance can still list its bodies.
    if (g_rigworkTransformManager && itr->second)
      for (uint32_t uBodyId : itr->second->bodyObjectIds())
        if (g_rigworkTransformManager->hasTransform(uBodyId))
          g_rigworkTransformManager->destroyTransform(uBodyId, TransformKind_Body);
    // The visible world's id stays as it is, so a world added again under that id is drawn at
    // once.
    m_mapWorldInstances.erase(itr);
  }
  RW_LOG(UTILS::LogFlag::World, "Removed world ", uWorldId, " from CreationRendering");
}

// Switches the old world's render systems off and the new one's on. -1 stands for no world on
// either side, so passing -1 hides everything.
void CreationRendering::setVisibleWorld(int16_t iWorldId) {
  if (iWorldId == m_iVisibleWorldId) RW_ASSERT_TEXT("uWorldId != m_iVisibleWorldId");
  auto enable = [this](int16_t iId, bool bEnabled) {
    if (iId == -1) return;
    WorldInstance* pInstance = getWorldInstance(uint16_t(iId));
    if (pInstance == nullptr) {
      RW_LOG_ERROR("World not found ", iId);
      return;
    }
    pInstance->setRenderSystemsEnabled(bEnabled);
  };
  enable(m_iVisibleWorldId, false);
  enable(iWorldId, true);
  // Stored even when the world was not found: addWorld compares against it and enables the world
  // when it arrives.
  m_iVisibleWorldId = iWorldId;
}

CreationRendering::WorldInstance* CreationRendering::getWorldInstance(uint16_t uWorldId) {
  auto itr = m_mapWorldInstances.find(uWorldId);
  return itr == m_mapWorldInstances.end() ? nullptr : itr->second.get();
}

// Worlds that are not visible are updated as well, so their joint poses are current when they are
// shown.
void CreationRendering::update(float fDt) {
  for (auto& [uWorldId, pInstance] : m_mapWorldInstances)
    pInstance->update(fDt);
}

// The order of the tests decides: a ghost that is marked for a lift is Dynamic, not Ghost, because
// moving and marked bodies are settled first. A plain body goes to the Portal group only where the
// world has one, and to the Dynamic group otherwise.
rend::ShapeGroupType CreationRendering::getShapeGroupType(uint8_t uBodyKind, bool bLiftMarker,
                                                          bool bPortalGroup) {
  if (uBodyKind == rend::BodyKind_Moving || bLiftMarker) return rend::ShapeGroupType_Dynamic;
  if (uBodyKind == rend::BodyKind_Ghost) return rend::ShapeGroupType_Ghost;
  return bPortalGroup ? rend::ShapeGroupType_Portal : rend::ShapeGroupType_Dynamic;
}

rend::ShapeGroupType CreationRendering::getShapeGroupType(const BodyView& body, bool bPortalGroup) {
  return getShapeGroupType(bodyKindOf(body), body.bLiftMarker, bPortalGroup);
}

// Being dynamic or on a lift outranks being a ghost, so a ghost on a lift is reported as Moving.
uint8_t CreationRendering::bodyKindOf(const BodyView& body) {
  if (body.bDynamic || body.bOnLift) return rend::BodyKind_Moving;
  return body.bGhost ? uint8_t(rend::BodyKind_Ghost) : uint8_t(rend::BodyKind_Plain);
}

// 0xFFFF means the object is in no world, which is asserted. A world id that was simply never
// added gives null without an assertion, and the callers then do nothing.
CreationRendering::WorldInstance* CreationRendering::objectInstance(uint16_t uWorldId) {
  if (uWorldId == 0xFFFF) {
    RW_ASSERT_TEXT("uWorldId != 0xffffui16");
    return nullptr;
  }
  return getWorldInstance(uWorldId);
}

// Updates in place when the id is known. With no id, or one this world no longer has, a new
// instance is made and its id written back, so the caller must store what it finds in uRenderId
// afterwards.
void CreationRendering::show(WorldInstance& instance, const Description& description, uint32_t& uRenderId) {
  if (uRenderId == kNone || !instance.update(uRenderId, description))
    uRenderId = instance.create(description);
}

// The shared end of the remove calls. The caller's id is reset to kNone even when the world is
// already gone, so that a later sync starts afresh.
void CreationRendering::take(uint16_t uWorldId, uint32_t& uRenderId, const char* szAssertion) {
  if (uRenderId == kNone) RW_ASSERT_TEXT(szAssertion);
  WorldInstance* pInstance = objectInstance(uWorldId);
  if (pInstance && uRenderId != kNone) pInstance->remove(uRenderId);
  uRenderId = kNone;
}

void CreationRendering::addBody(const BodyView& body, uint32_t& uRenderId) {
  WorldInstance* pInstance = objectInstance(body.uWorldId);
  if (!pInstance) return;
  if (uRenderId != kNone) RW_ASSERT_TEXT("pRigidBody->m_renderId == ~0u");
  Description description;
  description.eKind = GroupKind::Body;
  description.uObjectId = body.uObjectId;
  description.iRevision = body.iRevision;
  description.uBodyKind = bodyKindOf(body);
  description.bLiftMarker = body.bLiftMarker;
  uRenderId = pInstance->create(description);
  // The grid and pose are kept on the instance as well as passed on. If the group refused the
  // body, they are used when it is routed later.
  pInstance->setBodyShapeGrid(uRenderId, body.pGrid);
  pInstance->setBodyPose(uRenderId, body.pose);
}

// Called for a body already drawn: it moves the body between groups when its kind or lift marker
// changed, then passes on the pose. An id the world does not know changes nothing.
void CreationRendering::syncBody(const BodyView& body, uint32_t uRenderId) {
  WorldInstance* pInstance = objectInstance(body.uWorldId);
  if (!pInstance) return;
  // A body put on or taken off a lift, or marked for one, is drawn in the group of its new kind.
  const Description* pDrawn = pInstance->find(uRenderId);
  // A new revision alone does not lead to an update; it is stored only together with a change of
  // kind or marker.
  if (pDrawn && (pDrawn->uBodyKind != bodyKindOf(body) || pDrawn->bLiftMarker != body.bLiftMarker)) {
    // Starts from a copy of what is drawn, so that the fields not set here, above all the object
    // id, stay the same.
    Description description = *pDrawn;
    description.uBodyKind = bodyKindOf(body);
    description.bLiftMarker = body.bLiftMarker;
    description.iRevision = body.iRevision;
    pInstance->update(uRenderId, description);
  }
  pInstance->setBodyPose(uRenderId, body.pose);
}

void CreationRendering::removeBody(uint16_t uWorldId, uint32_t& uRenderId) {
  // The body's transform slot goes back with it, so that the store does not grow with every body
  // a session ever drew; a body drawn again later is given a slot afresh.
  std::optional<uint32_t> bodyObjectId;
  if (uRenderId != kNone && uWorldId != 0xFFFF)
    if (WorldInstance* pInstance = getWorldInstance(uWorldId))
      if (const Description* pBody = pInstance->find(uRenderId); pBody && pBody->eKind == GroupKind::Body)
        bodyObjectId = pBody->uObjectId;
  // The object id had to be read before this call, because it erases the description that holds
  // it.
  take(uWorldId, uRenderId, "pRigidBody->m_renderId != ~0u");
  if (bodyObjectId && g_rigworkTransformManager && g_rigworkTransformManager->hasTransform(*bodyObjectId))
    g_rigworkTransformManager->destroyTransform(*bodyObjectId, TransformKind_Body);
}

// Shows or updates a child shape on its body. Unlike a joint, it is turned away when its body is
// not drawn: a new one is logged and gets no id, and one already shown is removed.
void CreationRendering::syncChildShape(const ChildShapeView& shape, uint64_t& uRenderId) {
  WorldInstance* pInstance = objectInstance(shape.uWorldId);
  if (!pInstance) return;
  Description description;
  description.eKind = GroupKind::Part;
  description.uObjectId = shape.uObjectId;
  description.uuid = shape.uuid;
  description.uColor = shape.uColor;
  description.iRevision = shape.iRevision;
  description.uParentBodyId = shape.uParentBodyId;
  description.bChildShape = true;
  description.bSlant = shape.bSlant;
  description.position = shape.position;
  description.rotation = shape.rotation;
  description.size = shape.size;
  if (pInstance->findBodyRenderId(shape.uParentBodyId) == kNone) {
    if (uRenderId == kNone) {
      RW_LOG_ERROR("Attempt to add child shape to non existing body");
      return;
    }
    // Moved onto a body that is not drawn: what the shape showed goes.
    RW_ASSERT_TEXT("!\"Unimplemented ShapeGroupType\"");
    pInstance->remove(uint32_t(uRenderId));
    uRenderId = kNone;
    return;
  }
  // The shape's id field is 64 bits wide but carries a 32-bit render id. No id is 0xFFFFFFFF there
  // too, so it still equals kNone after the narrowing.
  uint32_t uId = uint32_t(uRenderId);
  show(*pInstance, description, uId);
  uRenderId = uId;
}

void CreationRendering::removeChildShape(uint16_t uWorldId, uint64_t& uRenderId) {
  uint32_t uId = uint32_t(uRenderId);
  take(uWorldId, uId, "pChildShape->m_renderId != ~0u");
  uRenderId = uId;
}

// Shows or updates a joint under its body A. There is no test that the body is drawn: the joint is
// filed under the body's id and enters a group when routeBody runs for that body. Generic
// rotational joints are never given an id.
void CreationRendering::syncJoint(const JointView& joint, uint32_t& uRenderId) {
  WorldInstance* pInstance = objectInstance(joint.uWorldId);
  if (!pInstance || joint.bGenericRotational) return;
  Description description;
  description.eKind = GroupKind::Joint;
  description.uObjectId = joint.uObjectId;
  description.uuid = joint.uuid;
  description.uColor = joint.uColor;
  description.iRevision = joint.iRevision;
  description.uParentBodyId = joint.uBodyAId;
  description.position = joint.position;
  description.rotation = joint.rotation;
  description.bPlaced = true;
  show(*pInstance, description, uRenderId);
}

void CreationRendering::removeJoint(const JointView& joint, uint32_t& uRenderId) {
  // Such a joint was never given an id, so going on would trip the assertion in take.
  if (joint.bGenericRotational) return;
  take(joint.uWorldId, uRenderId, "pJoint->m_renderId != ~0u");
}

// Shows or updates a controller, whose visuals appear on another object's entry. Only a controller
// hosted on a body gets a uuid, colour, pose and host here; any other is recorded but has nowhere
// to show its visuals.
void CreationRendering::syncController(const ControllerView& controller, uint32_t& uRenderId) {
  WorldInstance* pInstance = objectInstance(controller.uWorldId);
  if (!pInstance) return;
  Description description;
  description.eKind = GroupKind::Part;
  description.uObjectId = controller.uObjectId;
  description.iRevision = controller.iRevision;
  description.uParentBodyId = controller.uBodyId;
  if (controller.bHostOnBody) {
    description.uuid = controller.uuid;
    description.uColor = controller.uColor;
    description.position = controller.position;
    description.rotation = controller.rotation;
    description.bPlaced = true;
    description.uHostObjectId = controller.uHostObjectId;
    description.bHostIsJoint = controller.bHostIsJoint;
  }
  show(*pInstance, description, uRenderId);
}

void CreationRendering::removeController(uint16_t uWorldId, uint32_t& uRenderId) {
  take(uWorldId, uRenderId, "pController->m_renderId != ~0u");
}

// Both groups exist from the start, so groupForBody can always return one of them. Only the
// dynamic group gets a render system here; the system for an attached shape group comes with
// setShapeGroup.
CreationRendering::WorldInstance::WorldInstance(uint16_t uWorldId, bool bPortals)
    : m_uWorldId(uWorldId), m_bPortals(bPortals),
      m_pDynamicGroup(std::make_unique<rend::DynamicShapeGroup>()),
      m_pGhostGroup(std::make_unique<rend::DynamicShapeGroup>()) {
  // The group of moving and plain bodies is drawn by a render system of its own, registered from
  // the start and enabled while the world is the visible one.
  m_pDynamicSystem = std::make_unique<rend::DynamicShapeRenderSystem>(*m_pDynamicGroup);
  if (g_rigworkRenderStateManager)
    g_rigworkRenderStateManager->registerShapeRenderSystem(m_pDynamicSystem.get());
}

CreationRendering::WorldInstance::~WorldInstance() {
  // This runs before the members are destroyed, so the system is still alive when it is taken off
  // the manager's list.
  if (g_rigworkRenderStateManager)
    g_rigworkRenderStateManager->unregisterShapeRenderSystem(m_pDynamicSystem.get());
}

void CreationRendering::WorldInstance::setRenderSystemsEnabled(bool bEnabled) {
  // Remembered so that a shape group system attached later starts in the same state.
  m_bRenderSystemsEnabled = bEnabled;
  m_pDynamicSystem->setEnabled(bEnabled);
  if (m_pShapeGroupSystem) m_pShapeGroupSystem->setEnabled(bEnabled);
}

void CreationRendering::WorldInstance::update(float) {
  // What the groups' parts show that only the frame changes: the joints' first pose weights.
  updateJointPoses();
}

// Files a new instance and returns its render id: the kind in the top two bits, the serial below.
// Serial 5 of the kind with value 1 gives 0x40000005. The instance is entered in the lookup maps
// first and then routed, because routing reads those maps.
uint32_t CreationRendering::WorldInstance::create(const Description& description) {
  // The serial wraps within its 30 bits and skips ids still in use.
  uint32_t uRenderId = kNone;
  // kNone is skipped too: a kind value of 3 with the serial 0x3FFFFFFF would give exactly
  // 0xFFFFFFFF.
  do {
    const uint32_t uSerial = m_uNextSerial++ & 0x3FFFFFFFu;
    uRenderId = (uint32_t(description.eKind) << 30) | uSerial;
  } while (uRenderId == kNone || m_mapInstances.count(uRenderId));
  Instance& instance = m_mapInstances[uRenderId];
  instance.description = description;
  if (description.eKind == GroupKind::Body) {
    // Shapes find their body through this map. A second instance made for the same object id takes
    // the entry over.
    m_mapBodyInstances[description.uObjectId] = uRenderId;
    routeBody(instance);
    return uRenderId;
  }
  // Must come before routeShape: once the shape is in its group, waiting controller visuals are
  // put on it, and findHost looks the host up in this map.
  if (isHost(description))
    m_mapHostInstances[hostKey(description.eKind == GroupKind::Joint, description.uObjectId)] = uRenderId;
  else if (isControllerVisuals(description) && description.bPlaced)
    m_mapHostedVisuals[hostKey(description.bHostIsJoint, description.uHostObjectId)] = uRenderId;
  if (isPlaced(description)) {
    // Filed even when the body has no group yet. routeShape then does nothing, and routeBody goes
    // through this set once the body gets one.
    m_mapBodyShapes[description.uParentBodyId].insert(uRenderId);
    routeShape(instance);
  }
  return uRenderId;
}

// Applies a new description to an existing instance, and returns false only for an unknown id.
// What has to leave the old body or host does so while the old description is still in place; what
// depends on the new one comes after it is stored.
bool CreationRendering::WorldInstance::update(uint32_t uRenderId, const Description& description) {
  auto it = m_mapInstances.find(uRenderId);
  if (it == m_mapInstances.end()) return false;
  Instance& instance = it->second;
  // A copy, since instance.description is overwritten below while the old values are still
  // compared.
  const Description before = instance.description;
  if (before.eKind == GroupKind::Body) {
    instance.description = description;
    // A body that starts or stops moving (or becomes a ghost) changes group, its shapes with it.
    if (instance.uGroupId != kNoGroupId &&
        instance.pGroup != groupForBody(description.uBodyKind, description.bLiftMarker)) {
      // Both calls are needed in this order: routeBody returns at once for a body that still has a
      // group id.
      unrouteBody(instance);
      routeBody(instance);
    }
    return true;
  }
  // A change of rotation, size or colour alone keeps the group entry and is passed on by
  // setPartDesc further down. A new body, a new position or a switch to or from slant gives the
  // entry up. This has to happen before the new description is stored, because unrouteShape looks
  // the old body up through it.
  if (isPlaced(before) && (!isPlaced(description) || before.uParentBodyId != description.uParentBodyId ||
                           before.position != description.position || before.bSlant != description.bSlant)) {
    // A shape that moved is placed again: its zone is chosen where it now is.
    unrouteShape(instance);
    auto itShapes = m_mapBodyShapes.find(before.uParentBodyId);
    if (itShapes != m_mapBodyShapes.end()) itShapes->second.erase(uRenderId);
  }
  if (isControllerVisuals(before)) {
    // Shown on another host (or none): the new one takes what was pushed last.
    const uint64_t uBefore = hostKey(before.bHostIsJoint, before.uHostObjectId);
    // The key is made from the host's object id and whether it is a joint, so a child shape and a
    // joint are looked up as different hosts even with equal ids.
    const uint64_t uAfter = hostKey(description.bHostIsJoint, description.uHostObjectId);
    if (before.bPlaced && (!description.bPlaced || uBefore != uAfter)) {
      auto itHosted = m_mapHostedVisuals.find(uBefore);
      // Another controller may have taken this host since; its entry must stay.
      if (itHosted != m_mapHostedVisuals.end() && itHosted->second == uRenderId)
        m_mapHostedVisuals.erase(itHosted);
    }
    if (before.uuid != description.uuid) {
      instance.pSkeleton.reset();
      instance.bSkeletonLooked = false;
    }
    instance.description = description;
    if (description.bPlaced) {
      m_mapHostedVisuals[uAfter] = uRenderId;
      // The host is looked up with the description stored just above, so the visuals land on the
      // new host.
      const Instance* pHost = findHost(instance);
      if (pHost && instance.pVisuals) applyVisuals(*pHost, *instance.pVisuals);
    }
    return true;
  }
  if (before.uuid != description.uuid) {
    // Another model: its skeleton is looked for again.
    instance.pSkeleton.reset();
    instance.bSkeletonLooked = false;
  }
  instance.description = description;
  if (isPlaced(description)) {
    // Inserting again is harmless when the shape stayed on its body: the set keeps one entry per
    // id.
    m_mapBodyShapes[description.uParentBodyId].insert(uRenderId);
    if (instance.uGroupId != kNoGroupId) {
      instance.pGroup->setPartDesc(instance.uGroupId, shapeDescriptionOf(description));
      // A new placement or colour gives the entry full glow again: what its controller shows
      // (a light that is off) is put back.
      applyHostedVisuals(instance);
    } else {
      routeShape(instance);
    }
  }
  return true;
}

// Stores what a controller shows and writes it to the host if that can be found. Without a host
// the visuals are kept, and applyHostedVisuals puts them on once the host enters a group. False
// for an unknown id, or one that is not a controller's.
bool CreationRendering::WorldInstance::setPartVisuals(uint32_t uRenderId, const PartVisuals& visuals) {
  auto it = m_mapInstances.find(uRenderId);
  if (it == m_mapInstances.end()) return false;
  Instance& instance = it->second;
  if (instance.description.eKind != GroupKind::Part || instance.description.bChildShape) return false;
  const uint32_t uPushCount = instance.pVisuals ? instance.pVisuals->uPushCount : 0;
  if (!instance.pVisuals) instance.pVisuals = std::make_unique<PartVisuals>();
  *instance.pVisuals = visuals;
  // The assignment above also copied the caller's count, so the running count is put back, one
  // higher.
  instance.pVisuals->uPushCount = uPushCount + 1;
  if (const Instance* pHost = findHost(instance)) applyVisuals(*pHost, *instance.pVisuals);
  return true;
}

// Finds the instance a controller shows its visuals on, or null when it has no host or the host is
// not drawn. The host must also be on the same body: with the controller on body 7 and its joint
// still on body 8 the result is null. When the two move one after the other, whichever is synced
// last applies the visuals.
const CreationRendering::WorldInstance::Instance*
CreationRendering::WorldInstance::findHost(const Instance& controller) const {
  const Description& description = controller.description;
  if (!isControllerVisuals(description) || !description.bPlaced) return nullptr;
  auto itHost = m_mapHostInstances.find(hostKey(description.bHostIsJoint, description.uHostObjectId));
  if (itHost == m_mapHostInstances.end()) return nullptr;
  auto it = m_mapInstances.find(itHost->second);
  if (it == m_mapInstances.end() || it->second.description.uParentBodyId != description.uParentBodyId)
    return nullptr;
  return &it->second;
}

// Writes a controller's visuals onto its host's group entry. A host that is in no group is passed
// over; it gets the visuals when it is routed.
void CreationRendering::WorldInstance::applyVisuals(const Instance& host, const PartVisuals& visuals) {
  rend::ShapeGroupI* pGroup = host.pGroup;
  if (!pGroup || host.uGroupId == kNoGroupId) return;
  // Only the first three weights count: of five given, indices 0, 1 and 2 are written.
  for (uint32_t i = 0; i < uint32_t(visuals.vecPoseWeights.size()) && i < 3; ++i)
    pGroup->setPoseWeight(host.uGroupId, uint8_t(i), visuals.vecPoseWeights[i]);
  // Without a UV frame the entry keeps the one it has, whereas the glow is written every time.
  if (visuals.bHasUvFrame) pGroup->setUvFrame(host.uGroupId, int32_t(visuals.uUvFrame));
  pGroup->setGlowMultiplier(host.uGroupId, visuals.fGlow);
  for (const auto& [uSubMesh, bVisible] : visuals.vecSubMeshes)
    pGroup->showSubMesh(host.uGroupId, uSubMesh, bVisible ? 1 : 0);
}

// Null both for an unknown id and for an instance that never had visuals pushed. The pointer holds
// until the instance is removed.
const CreationRendering::PartVisuals*
CreationRendering::WorldInstance::findPartVisuals(uint32_t uRenderId) const {
  auto it = m_mapInstances.find(uRenderId);
  return it == m_mapInstances.end() ? nullptr : it->second.pVisuals.get();
}

// Returns the instance's skeleton, building it on first use, or null when its model has none. The
// operation name only serves the error message; with a null name a missing skeleton is not logged.
Skeleton* CreationRendering::WorldInstance::findSkeleton(uint32_t uRenderId, const char* szOperation) {
  auto it = m_mapInstances.find(uRenderId);
  if (it == m_mapInstances.end()) return nullptr;
  Instance& instance = it->second;
  if (!instance.bSkeletonLooked && instance.description.eKind != GroupKind::Body) {
    // Set before the source is asked, so a model without a skeleton is not looked up on every
    // call. Only a change of uuid makes it look again, so the animation source has to be set
    // before the first query.
    instance.bSkeletonLooked = true;
    const PartAnimationSource source =
        m_fnAnimationSource ? m_fnAnimationSource(instance.description.uuid) : PartAnimationSource{};
    if (source.pSkeleton && source.pSkeleton->m_pRootBone) {
      auto pSkeleton = std::make_shared<Skeleton>();
      pSkeleton->setSkeletonResource(*source.pSkeleton);
      if (source.pAnimations) pSkeleton->setAnimationCollection(*source.pAnimations);
      // Evaluated once here, so that a reader gets a pose even before any animation time is set.
      pSkeleton->evaluatePose();
      instance.pSkeleton = std::move(pSkeleton);
    }
  }
  if (!instance.pSkeleton && szOperation) {
    // Times are set every frame: that line is written once a run.
    if (std::string_view(szOperation) != "set anim time")
      RW_LOG_ERROR("Attempt to ", szOperation, " on part instance which dosen't have a skeleton");
    else
      RW_LOG_ERROR_ONCE("Attempt to set anim time on part instance which dosen't have a skeleton");
  }
  return instance.pSkeleton.get();
}

// Sets one animation's time and active state, and returns true when either changed. The pose
// itself is not evaluated here; updateAnimations does that, so several animations can be set
// before a single evaluation.
bool CreationRendering::WorldInstance::setAnimTime(uint32_t uRenderId, const std::string& sAnimation,
                                                   float fProgress, bool bActive) {
  Skeleton* pSkeleton = findSkeleton(uRenderId, "set anim time");
  if (!pSkeleton) return false;
  SkeletonAnimation* pState = pSkeleton->getAnimation(SkeletonResource::hashName(sAnimation), false);
  if (!pState) return false;
  // Starting or stopping an animation changes the pose as much as moving its time does.
  const bool bWasActive = pState->bActive;
  pState->bActive = bActive;
  const float fBefore = pState->fTime;
  // Progress is a share of the duration: 0.5 of an animation lasting 2 seconds sets the time to 1.
  // An animation without tracks takes the progress itself as its time.
  pState->setTime(pState->animation.m_mapTracks.empty() ? fProgress : fProgress * pState->getDuration());
  // Compares the time the animation really holds after setTime, not the value that was asked for.
  return pState->fTime != fBefore || bWasActive != bActive;
}

void CreationRendering::WorldInstance::updateJointPoses() {
  if (!m_fnJointPoseSource) return;
  for (const auto& [uRenderId, instance] : m_mapInstances) {
    // Joints still waiting for their body have no entry to write to. They get their weight in the
    // first update after they are routed.
    if (instance.description.eKind != GroupKind::Joint || instance.uGroupId == kNoGroupId || !instance.pGroup)
      continue;
    // No value from the source leaves the joint's weight as it was.
    if (const std::optional<float> weight = m_fnJointPoseSource(instance.description.uObjectId))
      instance.pGroup->setPoseWeight(instance.uGroupId, 0, *weight);
  }
}

void CreationRendering::WorldInstance::updateAnimations(uint32_t uRenderId) {
  if (Skeleton* pSkeleton = findSkeleton(uRenderId, "update animations")) pSkeleton->evaluatePose();
}

// Not const, because the first question about an instance may build its skeleton. Null when there
// is no skeleton or it has no such animation.
const SkeletonAnimation* CreationRendering::WorldInstance::getAnimation(uint32_t uRenderId,
                                                                        const std::string& sAnimation) {
  const Skeleton* pSkeleton = findSkeleton(uRenderId, "get animation");
  return pSkeleton ? pSkeleton->findAnimation(SkeletonResource::hashName(sAnimation)) : nullptr;
}

const Skeleton* CreationRendering::WorldInstance::getSkeleton(uint32_t uRenderId) {
  return findSkeleton(uRenderId, "get skeleton");
}

// Takes an instance out of the lookup maps, then out of its group, and erases it last, because the
// description used throughout is a reference into it. Removing a body keeps its shapes' instances,
// without a group, so they are drawn again if the body comes back. Removing a controller leaves
// its host's entry as last written.
bool CreationRendering::WorldInstance::remove(uint32_t uRenderId) {
  auto it = m_mapInstances.find(uRenderId);
  if (it == m_mapInstances.end()) return false;
  const Description& description = it->second.description;
  const auto forget = [uRenderId](std::unordered_map<uint64_t, uint32_t>& map, uint64_t uKey) {
    auto itKey = map.find(uKey);
    // The key may by now name a newer instance of the same object, whose entry must stay.
    if (itKey != map.end() && itKey->second == uRenderId) map.erase(itKey);
  };
  if (isHost(description))
    forget(m_mapHostInstances, hostKey(description.eKind == GroupKind::Joint, description.uObjectId));
  else if (isControllerVisuals(description) && description.bPlaced)
    forget(m_mapHostedVisuals, hostKey(description.bHostIsJoint, description.uHostObjectId));
  if (description.eKind == GroupKind::Body) {
    unrouteBody(it->second);
    auto itBody = m_mapBodyInstances.find(description.uObjectId);
    if (itBody != m_mapBodyInstances.end() && itBody->second == uRenderId) m_mapBodyInstances.erase(itBody);
  } else if (isPlaced(description)) {
    unrouteShape(it->second);
    auto itShapes = m_mapBodyShapes.find(description.uParentBodyId);
    if (itShapes != m_mapBodyShapes.end()) {
      itShapes->second.erase(uRenderId);
      if (itShapes->second.empty()) m_mapBodyShapes.erase(itShapes);
    }
  }
  m_mapInstances.erase(it);
  return true;
}

// The pointer leads into the stored instance: it follows later updates and ends with remove.
const CreationRendering::Description* CreationRendering::WorldInstance::find(uint32_t uRenderId) const {
  auto it = m_mapInstances.find(uRenderId);
  return it == m_mapInstances.end() ? nullptr : &it->second.description;
}

std::vector<uint32_t> CreationRendering::WorldInstance::bodyObjectIds() const {
  std::vector<uint32_t> vecIds;
  for (const auto& [uId, instance] : m_mapInstances)
    if (instance.description.eKind == GroupKind::Body) vecIds.push_back(instance.description.uObjectId);
  return vecIds;
}

size_t CreationRendering::WorldInstance::getInstanceCount(GroupKind eKind) const {
  size_t uCount = 0;
  for (const auto& [uId, instance] : m_mapInstances)
    if (instance.description.eKind == eKind) ++uCount;
  return uCount;
}

// The Portal type is only chosen when m_pShapeGroup is set, so the result is never null.
rend::ShapeGroupI* CreationRendering::WorldInstance::groupForBody(uint8_t uBodyKind, bool bLiftMarker) {
  switch (getShapeGroupType(uBodyKind, bLiftMarker, m_pShapeGroup != nullptr)) {
  case rend::ShapeGroupType_Ghost:
    return m_pGhostGroup.get();
  case rend::ShapeGroupType_Portal:
    return m_pShapeGroup;
  default:
    return m_pDynamicGroup.get();
  }
}

// Goes over every placed shape and joint; routeShape returns at once for those already in a group,
// so calling this again costs only the walk.
void CreationRendering::WorldInstance::routePendingShapes() {
  // Shapes refused for want of a renderable are taken now.
  for (auto& [uId, instance] : m_mapInstances)
    if (instance.description.eKind != GroupKind::Body && isPlaced(instance.description)) routeShape(instance);
}

// Attaches, replaces or, with null, detaches the group for plain bodies, which lie in the dynamic
// group while there is none. The outside group and system are not owned here, so their owner has
// to call this before destroying them.
void CreationRendering::WorldInstance::setShapeGroup(rend::ShapeGroupI* pGroup,
                                                     rend::ShapeRenderSystem* pSystem) {
  if (pSystem != m_pShapeGroupSystem) {
    m_pShapeGroupSystem = pGroup ? pSystem : nullptr;
    // A system attached while the world is already visible must start enabled.
    if (m_pShapeGroupSystem) m_pShapeGroupSystem->setEnabled(m_bRenderSystemsEnabled);
  }
  if (pGroup == m_pShapeGroup) return;
  // What the old group held is forgotten, not removed: its owner is destroying it.
  rend::ShapeGroupI* pOld = m_pShapeGroup;
  if (pOld)
    for (auto& [uId, instance] : m_mapInstances)
      if (instance.pGroup == pOld) {
        // Cleared for bodies and shapes alike, so that the routing below sees them as having no
        // group and enters them anew.
        instance.uGroupId = kNoGroupId;
        instance.pGroup = nullptr;
      }
  // Must be set before the loop below, as groupForBody chooses by it.
  m_pShapeGroup = pGroup;
  // Bodies whose group changed move, in id order so that a group attached late lays its slots
  // out the same way every time; each takes its shapes along.
  std::vector<uint32_t> vecBodies;
  for (const auto& [uBodyId, uRenderId] : m_mapBodyInstances)
    vecBodies.push_back(uRenderId);
  // The map has no fixed order. All these ids carry the same kind bits, so sorting them sorts by
  // serial, which is the order of creation until the serial wraps.
  std::sort(vecBodies.begin(), vecBodies.end());
  for (uint32_t uRenderId : vecBodies) {
    Instance& body = m_mapInstances[uRenderId];
    // Moving and ghost bodies normally stay where they are. A body that has no group, for instance
    // because it was refused earlier, is tried again here.
    if (body.uGroupId != kNoGroupId &&
        body.pGroup == groupForBody(body.description.uBodyKind, body.description.bLiftMarker))
      continue;
    // For a plain body leaving the dynamic group this removes its entry there. For a body
    // forgotten above it does nothing.
    unrouteBody(body);
    routeBody(body);
  }
}

void CreationRendering::WorldInstance::setBodyPose(uint32_t uRenderId, const Mat4& matrix) {
  auto it = m_mapInstances.find(uRenderId);
  if (it == m_mapInstances.end() || it->second.description.eKind != GroupKind::Body) return;
  Instance& body = it->second;
  // Kept even when the body is in no group, because routeBody takes the pose from here.
  body.pose = matrix;
  // The transform index outlives the stay in a group, so the group id is tested as well.
  if (body.uGroupId != kNoGroupId && body.iTransformIndex >= 0 && g_rigworkTransformManager)
    g_rigworkTransformManager->setTransform(uint32_t(body.iTransformIndex), matrix);
}

void CreationRendering::WorldInstance::setBodyShapeGrid(uint32_t uRenderId,
                                                        std::shared_ptr<ShapeGridData> pGrid) {
  auto it = m_mapInstances.find(uRenderId);
  if (it == m_mapInstances.end() || it->second.description.eKind != GroupKind::Body) return;
  Instance& body = it->second;
  body.pGrid = std::move(pGrid);
  if (body.uGroupId != kNoGroupId) body.pGroup->setShapeGrid(uint32_t(body.uGroupId), body.pGrid);
}

// A controller answers with its host's entry, since it has none itself. kNoGroupId for an unknown
// id, a missing host or a shape that is still waiting.
uint64_t CreationRendering::WorldInstance::getGroupId(uint32_t uRenderId) const {
  auto it = m_mapInstances.find(uRenderId);
  if (it == m_mapInstances.end()) return kNoGroupId;
  if (isControllerVisuals(it->second.description)) {
    const Instance* pHost = findHost(it->second);
    return pHost ? pHost->uGroupId : kNoGroupId;
  }
  return it->second.uGroupId;
}

const rend::ShapeGroupI* CreationRendering::WorldInstance::getGroupOf(uint32_t uRenderId) const {
  auto it = m_mapInstances.find(uRenderId);
  if (it == m_mapInstances.end()) return nullptr;
  if (isControllerVisuals(it->second.description)) {
    const Instance* pHost = findHost(it->second);
    return pHost ? pHost->pGroup : nullptr;
  }
  return it->second.pGroup;
}

// Takes the body's object id, not a render id. kNone means the body is not drawn in this world, on
// which syncChildShape turns shapes away.
uint32_t CreationRendering::WorldInstance::findBodyRenderId(uint32_t uBodyObjectId) const {
  auto it = m_mapBodyInstances.find(uBodyObjectId);
  return it == m_mapBodyInstances.end() ? kNone : it->second;
}

CreationRendering::WorldInstance::Instance* CreationRendering::WorldInstance::findBody(uint32_t uBodyId) {
  auto it = m_mapBodyInstances.find(uBodyId);
  if (it == m_mapBodyInstances.end()) return nullptr;
  auto itInstance = m_mapInstances.find(it->second);
  return itInstance == m_mapInstances.end() ? nullptr : &itInstance->second;
}

// Puts a body into the group for its kind, then its waiting shapes. Does nothing for a body
// already in a group.
void CreationRendering::WorldInstance::routeBody(Instance& body) {
  if (body.uGroupId != kNoGroupId) return;
  rend::ShapeGroupI* pGroup = groupForBody(body.description.uBodyKind, body.description.bLiftMarker);
  const uint32_t uGroupBodyId = pGroup->addBody(body.description.uBodyKind);
  // When the group refuses, the body keeps no group id and its shapes keep waiting. A later
  // setShapeGroup with another group tries it again.
  if (uGroupBodyId == ~0u) return;
  body.uGroupId = uGroupBodyId;
  body.pGroup = pGroup;
  // The pose goes in first: the group places each shape by its body's matrix.
  if (g_rigworkTransformManager) {
    const uint32_t uBodyId = body.description.uObjectId;
    // The transform is found by the body's object id and survives a change of group. The slot is
    // then used again and only its matrix is rewritten.
    if (g_rigworkTransformManager->hasTransform(uBodyId)) {
      body.iTransformIndex =
          int32_t(g_rigworkTransformManager->getTransformIndex(uBodyId, TransformKind_Body));
      g_rigworkTransformManager->setTransform(uint32_t(body.iTransformIndex), body.pose);
    } else {
      body.iTransformIndex =
          int32_t(g_rigworkTransformManager->createTransform(uBodyId, TransformKind_Body, body.pose));
    }
    pGroup->setTransformIndex(uGroupBodyId, uint32_t(body.iTransformIndex));
  }
  if (body.pGrid) pGroup->setShapeGrid(uGroupBodyId, body.pGrid);
  auto itShapes = m_mapBodyShapes.find(body.description.uObjectId);
  if (itShapes == m_mapBodyShapes.end()) return;
  // routeShape does not alter this set, so the loop can run over it directly.
  for (uint32_t uShapeRenderId : itShapes->second) {
    auto it = m_mapInstances.find(uShapeRenderId);
    if (it != m_mapInstances.end()) routeShape(it->second);
  }
}

// Enters a shape or joint into its body's group. It may be called at any time: a shape already in
// a group, or one whose body has none yet, is left as it is.
void CreationRendering::WorldInstance::routeShape(Instance& shape) {
  if (shape.uGroupId != kNoGroupId) return;
  const Instance* pBody = findBody(shape.description.uParentBodyId);
  if (!pBody || pBody->uGroupId == kNoGroupId) return; // routed with its body later
  const rend::PartDesc description = shapeDescriptionOf(shape.description);
  const uint64_t uId = pBody->pGroup->addShape(description, uint32_t(pBody->uGroupId));
  // The shape stays without a group id, so routePendingShapes can offer it again.
  if (uId == kRefusedShape) return; // the group logged why
  // Group and id must be set before the hosted visuals are applied, as applyVisuals passes over a
  // host without them.
  shape.uGroupId = uId;
  shape.pGroup = pBody->pGroup;
  shape.pGroup->setPartDesc(uId, description);
  // What its controller showed before the part entered the group (pushed earlier, or in another
  // zone).
  applyHostedVisuals(shape);
}

// Puts back what a controller shows on this shape or joint, after the entry was made or its
// description rewritten. Nothing happens when no controller is filed for it or none has pushed
// visuals yet.
void CreationRendering::WorldInstance::applyHostedVisuals(const Instance& shape) {
  auto itHosted = m_mapHostedVisuals.find(
      hostKey(shape.description.eKind == GroupKind::Joint, shape.description.uObjectId));
  if (itHosted == m_mapHostedVisuals.end()) return;
  auto itController = m_mapInstances.find(itHosted->second);
  if (itController != m_mapInstances.end() && itController->second.pVisuals &&
      findHost(itController->second) == &shape)
    applyVisuals(shape, *itController->second.pVisuals);
}

// Gives up a shape's group entry but keeps its instance, so routeShape can enter it again. The
// description must still name the body it was entered under, since that body decides whether there
// is an entry to remove.
void CreationRendering::WorldInstance::unrouteShape(Instance& shape) {
  if (shape.uGroupId == kNoGroupId) return;
  // A shape whose body already left the group went with it.
  const Instance* pBody = findBody(shape.description.uParentBodyId);
  if (pBody && pBody->uGroupId != kNoGroupId && shape.pGroup) shape.pGroup->removeShape(shape.uGroupId);
  shape.uGroupId = kNoGroupId;
  shape.pGroup = nullptr;
}

// Takes a body out of its group. Its transform stays, so that routeBody can use it again;
// removeBody and removeWorld are what give it back.
void CreationRendering::WorldInstance::unrouteBody(Instance& body) {
  if (body.uGroupId == kNoGroupId) return;
  if (body.pGroup) body.pGroup->removeBody(uint32_t(body.uGroupId));
  body.uGroupId = kNoGroupId;
  body.pGroup = nullptr;
  auto itShapes = m_mapBodyShapes.find(body.description.uObjectId);
  if (itShapes == m_mapBodyShapes.end()) return;
  // The shapes' entries went with the body, so their ids are only cleared, without removeShape.
  // The set itself stays, and routeBody enters the same shapes into the next group.
  for (uint32_t uShapeRenderId : itShapes->second) {
    auto it = m_mapInstances.find(uShapeRenderId);
    if (it == m_mapInstances.end()) continue;
    it->second.uGroupId = kNoGroupId;
    it->second.pGroup = nullptr;
  }
}
