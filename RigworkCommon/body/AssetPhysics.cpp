/*
 * Turns JSON type definitions into prototype collision shapes held in a map by uuid, then stamps
 * out placed instances from them. Loading goes from loadSetFile through loadAsset to insertAsset;
 * placing goes from findAsset through copyShapeForPlacement to a set of three physics objects that
 * share one shape copy. A terrain asset has its turn and slope baked into the copied shape, while
 * a harvestable keeps them in the objects' transforms. HarvestablePhysicsProxy::adoptInstance then
 * takes an instance's objects over, after which updateKinematic poses them and syncKinematicMotion
 * derives their velocities.
 */
#include "body/AssetPhysics.h"

#include "body/CharacterPhysicsProxy.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/math/Transform.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>

namespace {

// The children of a placed compound are its own copies: they go with it.
class OwnedChildrenCompound : public btCompoundShape {
public:
  OwnedChildrenCompound() : btCompoundShape(true, 0) {}
  ~OwnedChildrenCompound() override {
    // The base compound only points at its children and does not delete them, so they have to go
    // here, before its own destructor runs.
    for (int i = getNumChildShapes() - 1; i >= 0; --i)
      delete getChildShape(i);
  }
};

// Leaves the physics debug drawer out.
constexpr int kNoDebugDraw = btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT;
// Compared with the z of a unit normal: ground that leans less than about one degree counts as
// level.
constexpr float kCosOneDegree = 0.999848f;

btRigidBody* makeStaticBody(btCollisionShape* pShape, const btTransform& frame, float fFriction,
                            float fRestitution) {
  // A mass of zero makes the body static. There is no motion state either, so the pose comes only
  // from the setWorldTransform call below.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, pShape);
  info.m_friction = fFriction;
  info.m_restitution = fRestitution;
  auto* pBody = new btRigidBody(info);
  pBody->setWorldTransform(frame);
  return pBody;
}

btCollisionObject* makeObject(btCollisionShape* pShape, const btTransform& frame) {
  auto* pObject = new btCollisionObject();
  pObject->setCollisionShape(pShape);
  pObject->setWorldTransform(frame);
  return pObject;
}

} // namespace

// Each pointer may be null: adoptInstance empties an instance this way, so that its end deletes
// nothing the proxy now holds.
AssetPhysicsInstance::~AssetPhysicsInstance() {
  delete m_pDynamicsObject;
  delete m_pTickRaycastObject;
  delete m_pInterpolatedRaycastObject;
  delete m_pShape;
}

std::unique_ptr<btCollisionShape> copyShapeForPlacement(const btCollisionShape& prototype,
                                                        const btMatrix3x3& rotation, const btVector3& scale,
                                                        const btVector3& n) {
  switch (prototype.getShapeType()) {
  case BOX_SHAPE_PROXYTYPE: {
    const auto& box = static_cast<const btBoxShape&>(prototype);
    // The btBoxShape constructor takes the margin off the half extents it is given, so it needs
    // them with the margin included; without it the copy would come out smaller.
    const btVector3 half = box.getHalfExtentsWithMargin() * scale;
    return std::make_unique<btBoxShape>(half);
  }
  case SPHERE_SHAPE_PROXYTYPE:
    // A sphere has one radius, so only the x component of the scale counts.
    return std::make_unique<btSphereShape>(static_cast<const btSphereShape&>(prototype).getRadius() *
                                           scale.x());
  case CONVEX_HULL_SHAPE_PROXYTYPE: {
    const auto& hull = static_cast<const btConvexHullShape&>(prototype);
    auto pCopy = std::make_unique<btConvexHullShape>();
    const bool bSkew = n.z() < 1.0f;
    for (int i = 0; i < hull.getNumPoints(); ++i) {
      // Scaling comes before turning, so the scale acts along the prototype's own axes and not
      // along those of the world.
      btVector3 q = rotation * (hull.getUnscaledPoints()[i] * scale);
      // Lowers or raises each point by the height of the plane under it, leaving x and y alone;
      // n.z must not be zero. With n = (0.6, 0, 0.8), the point (1, 0, 0) gets z = 0 - 0.6 / 0.8 =
      // -0.75, and (1, 0, -0.75) lies on the plane because 0.6 - 0.6 = 0.
      if (bSkew) q.setZ(q.z() - (q.x() * n.x() + q.y() * n.y()) / n.z());
      if (std::isnan(q.x())) RW_ASSERT_TEXT("!isnan( (vPoint).x() )");
      if (std::isnan(q.y())) RW_ASSERT_TEXT("!isnan( (vPoint).y() )");
      if (std::isnan(q.z())) RW_ASSERT_TEXT("!isnan( (vPoint).z() )");
      // Passing false puts off the bounding box, which would otherwise be worked out again for
      // each point; recalcLocalAabb does it once after the loop.
      pCopy->addPoint(q, false);
    }
    pCopy->recalcLocalAabb();
    return pCopy;
  }
  case COMPOUND_SHAPE_PROXYTYPE: {
    const auto& compound = static_cast<const btCompoundShape&>(prototype);
    auto pCopy = std::make_unique<OwnedChildrenCompound>();
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
      // The copied children are added at identity, so an offset held in a child transform would
      // not reach the copy.
      if (!(compound.getChildTransform(i) == btTransform::getIdentity()))
        RW_ASSERT_TEXT("pSrcCompound->getChildTransform( i ) == "
                       "btTransform::getIdentity()");
      // Nested compounds work through this recursion. If a later child fails, the children copied
      // so far are freed along with pCopy.
      std::unique_ptr<btCollisionShape> pChild =
          copyShapeForPlacement(*compound.getChildShape(i), rotation, scale, n);
      // A child of a kind that cannot be copied is refused rather than kept as a hole.
      if (!pChild) return nullptr;
      pCopy->addChildShape(btTransform::getIdentity(), pChild.release());
    }
    return pCopy;
  }
  default:
    return nullptr;
  }
}

namespace terrain {

AssetPhysics::Asset::~Asset() = default;
AssetPhysics::~AssetPhysics() = default;

void AssetPhysics::insertAsset(const Uuid& uuid, std::unique_ptr<Asset> pAsset) {
  m_mapAssets[uuid] = std::move(pAsset);
}

// The result stays owned by the map and is valid until insertAsset replaces the entry or this
// object goes.
const AssetPhysics::Asset* AssetPhysics::findAsset(const Uuid& uuid) const {
  auto it = m_mapAssets.find(uuid);
  return it == m_mapAssets.end() ? nullptr : it->second.get();
}

void AssetPhysics::readCollisionMesh(Asset& asset, const Json::Value& value) const {
  // The old shape goes first, so a value that is not a string, or a missing loader, leaves no
  // shape from an earlier read behind.
  asset.m_pShape.reset();
  if (value.isString() && m_fnLoadCollisionShape) asset.m_pShape = m_fnLoadCollisionShape(value.asString());
}

void AssetPhysics::readMaterial(Asset& asset, const Json::Value& value) const {
  if (value.isNull()) {
    asset.m_pMaterial.reset();
    return;
  }
  auto pMaterial = std::make_unique<AssetPhysicsMaterial>();
  const std::string sName = value.get("material", "").asString();
  pMaterial->m_iMaterialId = m_fnMaterialId ? m_fnMaterialId(sName) : 0;
  // Id 0 stands for "not found", whether the lookup is unset or does not know the name, and only
  // then is the default asked for.
  if (pMaterial->m_iMaterialId == 0 && m_fnDefaultMaterialId)
    pMaterial->m_iMaterialId = m_fnDefaultMaterialId();
  pMaterial->m_fMass = value.get("mass", 0.0f).asFloat();
  asset.m_pMaterial = std::move(pMaterial);
}

std::unique_ptr<AssetPhysicsInstance> AssetPhysics::createBodies(const Uuid& uuid, const btVector3& position,
                                                                 const btQuaternion& rotation,
                                                                 const btVector3& scale, const btVector3& n) {
  const Asset* pAsset = findAsset(uuid);
  if (!pAsset || !pAsset->m_pShape) return nullptr;
  // On nearly level ground neither treatment applies, and slope stays (0, 0, 1), which keeps
  // copyShapeForPlacement from shearing.
  const bool bTilted = n.z() < kCosOneDegree;
  btQuaternion turn = rotation;
  btVector3 slope(0, 0, 1);
  // Skew wins when both flags are set: the shape is sheared and the rotation stays as given.
  if ((pAsset->m_uFlags & kSkew) && bTilted) {
    slope = n;
  } else if ((pAsset->m_uFlags & kRotate) && bTilted) {
    // This is the cross product of up and the normal, the axis that tips up onto the normal. For n
    // = (0.6, 0, 0.8) it is (0, 0.6, 0), and the angle is acos(0.8), about 36.9 degrees. The tilt
    // is multiplied on the left, so it acts after the asset's own rotation.
    const btVector3 axis(-n.y(), n.x(), 0.0f);
    // A normal pointing straight down has no horizontal part, hence no axis to normalize; the
    // rotation is then left unchanged.
    if (axis.length2() > 0.0f)
      turn = btQuaternion(axis.normalized(), std::acos(std::clamp(float(n.z()), -1.0f, 1.0f))) * rotation;
  }
  std::unique_ptr<btCollisionShape> pCopy =
      copyShapeForPlacement(*pAsset->m_pShape, btMatrix3x3(turn), scale, slope);
  if (!pCopy) return nullptr;
  auto pInstance = std::make_unique<AssetPhysicsInstance>();
  pInstance->m_pShape = pCopy.release();
  // The hull points already contain the turn, so a rotation here would apply it twice.
  const btTransform frame(btQuaternion::getIdentity(), position);
  pInstance->m_pDynamicsObject = makeStaticBody(pInstance->m_pShape, frame, 1.0f, 1.0f);
  pInstance->m_pTickRaycastObject = makeObject(pInstance->m_pShape, frame);
  pInstance->m_pInterpolatedRaycastObject = makeObject(pInstance->m_pShape, frame);
  // The flag is added to those already there, since replacing them would lose the static flag.
  for (btCollisionObject* pObject :
       {static_cast<btCollisionObject*>(pInstance->m_pDynamicsObject), pInstance->m_pTickRaycastObject,
        pInstance->m_pInterpolatedRaycastObject})
    pObject->setCollisionFlags(pObject->getCollisionFlags() | kNoDebugDraw);
  return pInstance;
}

} // namespace terrain

void HarvestableAssetPhysics::loadAsset(const Json::Value& definition, std::string* pKey) {
  std::string sKey;
  // Called before each read, so that the caller's string already names the right key when the read
  // throws.
  auto key = [&](const char* szKey) {
    sKey = szKey;
    if (pKey) *pKey = sKey;
  };
  auto pAsset = std::make_unique<HarvestableAsset>();
  key("uuid");
  const std::string sUuid = definition["uuid"].asString();
  key("col");
  readCollisionMesh(*pAsset, definition["col"]);
  // The simpler shapes are tried only when no mesh shape came back, be it for a missing "col" or a
  // loader that returned null.
  if (!pAsset->m_pShape) {
    key("col_sphere");
    const Json::Value& sphere = definition["col_sphere"];
    if (sphere.isObject()) {
      key("col_sphere.diameter");
      // Halved because the file gives a diameter: the default of 2 makes a radius of 1.
      pAsset->m_pShape = std::make_unique<btSphereShape>(sphere.get("diameter", 2.0f).asFloat() * 0.5f);
    } else {
      key("col_box");
      const Json::Value& box = definition["col_box"];
      if (box.isObject() || box.isArray()) {
        const Vec3 size = jsonToVec3f(box, Vec3(2.0f));
        pAsset->m_pShape = std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f);
      }
    }
  }
  key("slope");
  const std::string sSlope = definition.get("slope", "").asString();
  // The flags take effect in createBodies; createHarvestablePhysics does not look at them.
  if (sSlope == "skew") pAsset->m_uFlags |= kSkew;
  if (sSlope == "rotate") pAsset->m_uFlags |= kRotate;
  // The uuid is parsed last, so the key is set back to name it in an error. Nothing enters the map
  // until the whole definition has been read.
  key("uuid");
  const Uuid uuid = Uuid::parse(sUuid);
  insertAsset(uuid, std::move(pAsset));
}

bool HarvestableAssetPhysics::loadSetFile(const std::string& sPath) {
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return false;
  const Json::Value* pList = root.isObject() ? root.find("harvestableList", "harvestableList" + 15) : nullptr;
  if (!pList || !pList->isArray()) {
    RW_LOG_ERROR("Failed to read harvestable set ", sPath, ": key \"harvestableList\" is not a list");
    return false;
  }
  for (Json::ArrayIndex i = 0; i < pList->size(); ++i) {
    // Declared outside the try block so that the handler can still print it.
    std::string sKey = "uuid";
    try {
      const Json::Value& entry = (*pList)[i];
      if (!entry.isObject()) {
        RW_LOG_ERROR("Failed to read harvestable set ", sPath, ": harvestableList[", i, "] is not an object");
        continue;
      }
      loadAsset(entry, &sKey);
    } catch (const std::exception& e) {
      RW_LOG_ERROR("Failed to read harvestable set ", sPath, ": harvestableList[", i, "] key \"", sKey,
                   "\": ", e.what());
    }
  }
  // Refused entries do not change the result; an empty list also counts as success.
  return true;
}

std::unique_ptr<AssetPhysicsInstance>
HarvestableAssetPhysics::createHarvestablePhysics(const Uuid& uuid, const btVector3& position,
                                                  const btQuaternion& rotation, const btVector3& scale) {
  const Asset* pAsset = findAsset(uuid);
  if (!pAsset || !pAsset->m_pShape) return nullptr;
  // Identity and a straight-up normal mean that only the scale goes into the copy; the rotation
  // sits in frame below.
  std::unique_ptr<btCollisionShape> pCopy =
      copyShapeForPlacement(*pAsset->m_pShape, btMatrix3x3::getIdentity(), scale, btVector3(0, 0, 1));
  if (!pCopy) return nullptr;
  auto pInstance = std::make_unique<AssetPhysicsInstance>();
  pInstance->m_pShape = pCopy.release();
  const btTransform frame(rotation, position);
  pInstance->m_pDynamicsObject = makeStaticBody(pInstance->m_pShape, frame, 1.0f, 1.0f);
  pInstance->m_pTickRaycastObject = makeStaticBody(pInstance->m_pShape, frame, 0.5f, 0.0f);
  pInstance->m_pInterpolatedRaycastObject = makeObject(pInstance->m_pShape, frame);
  // The interpolated object is left out and stays a plain collision object.
  for (btCollisionObject* pObject :
       {static_cast<btCollisionObject*>(pInstance->m_pDynamicsObject), pInstance->m_pTickRaycastObject})
    pObject->setCollisionFlags(pObject->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  return pInstance;
}

HarvestablePhysicsProxy::HarvestablePhysicsProxy() = default;
HarvestablePhysicsProxy::~HarvestablePhysicsProxy() { deleteObjects(); }

// Moving pushes the pose and the stored velocities into the objects and restarts the sleep
// countdown; each call without movement counts down by one, and the body sleeps when zero is
// reached. The velocities are not computed here but taken as the members hold them.
void HarvestablePhysicsProxy::updateKinematic(bool bKinematic, bool bMoved, const btTransform& pose) {
  if (!bKinematic) RW_ASSERT_TEXT("Only kinematics can move!");
  btRigidBody* pBody = m_pDynamicsWorldRigidBody;
  if (bMoved) {
    if (pBody) {
      pBody->setWorldTransform(pose);
      // Bullet ignores this request for a body whose state is DISABLE_DEACTIVATION or
      // DISABLE_SIMULATION.
      pBody->setActivationState(ACTIVE_TAG);
      pBody->setInterpolationLinearVelocity(m_linearVelocity);
      pBody->setInterpolationAngularVelocity(m_angularVelocity);
    }
    if (m_pTickRaycastCollisionObject) {
      m_pTickRaycastCollisionObject->setWorldTransform(pose);
      if (m_pTickRaycastCollisionObject->isKinematicObject()) {
        if (!bKinematic) RW_ASSERT_TEXT("m_bKinematic");
        m_pTickRaycastCollisionObject->setInterpolationLinearVelocity(m_linearVelocity);
        m_pTickRaycastCollisionObject->setInterpolationAngularVelocity(m_angularVelocity);
      }
    }
    m_iSleepCountdown = kAwakeTicks;
    m_appliedLinearVelocity = m_linearVelocity;
    m_appliedAngularVelocity = m_angularVelocity;
    return;
  }
  if (!pBody) return;
  const int iState = pBody->getActivationState();
  // A body already asleep or disabled is left alone, so the countdown does not run on below zero
  // while it rests.
  if (iState == ISLAND_SLEEPING || iState == DISABLE_SIMULATION) return;
  if (--m_iSleepCountdown <= 0) pBody->setActivationState(ISLAND_SLEEPING);
}

void HarvestablePhysicsProxy::syncKinematicMotion(float fTickSeconds) {
  if (!m_pTickRaycastCollisionObject) return;
  const btTransform& tick = m_pTickRaycastCollisionObject->getWorldTransform();
  // The velocity is the step from the last recorded pose to the present one, divided by the tick
  // length, which must not be zero. A move of 0.5 in 0.025 seconds gives 20.
  btTransformUtil::calculateVelocity(m_currentTransform, tick, fTickSeconds, m_linearVelocity,
                                     m_angularVelocity);
  // Recorded after the velocity is taken; a second call without a move in between therefore yields
  // zero.
  m_currentTransform = tick;
}

// Takes over everything in pInstance, which must not be null. The objects point back to this proxy
// through their user pointer, so the proxy must stay at its address while they live.
void HarvestablePhysicsProxy::adoptInstance(std::unique_ptr<AssetPhysicsInstance> pInstance) {
  deleteObjects();
  m_pOwnedShape.reset(pInstance->m_pShape);
  m_pDynamicsWorldRigidBody = pInstance->m_pDynamicsObject;
  m_pTickRaycastCollisionObject = pInstance->m_pTickRaycastObject;
  m_pInterpolatedRaycastCollisionObject = pInstance->m_pInterpolatedRaycastObject;
  for (btCollisionObject* pObject : {static_cast<btCollisionObject*>(m_pDynamicsWorldRigidBody),
                                     m_pTickRaycastCollisionObject, m_pInterpolatedRaycastCollisionObject})
    if (pObject) pObject->setUserPointer(this);
  // Starts the motion record at the placement pose, so the first syncKinematicMotion does not
  // measure a jump from an older one.
  if (m_pDynamicsWorldRigidBody) m_currentTransform = m_pDynamicsWorldRigidBody->getWorldTransform();
  // Ownership has moved, and without these resets the instance's destructor would delete the same
  // objects when it ends here.
  pInstance->m_pShape = nullptr;
  pInstance->m_pDynamicsObject = nullptr;
  pInstance->m_pTickRaycastObject = nullptr;
  pInstance->m_pInterpolatedRaycastObject = nullptr;
}
