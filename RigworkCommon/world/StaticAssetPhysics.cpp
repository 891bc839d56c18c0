/*
 * Loading walks from list to set to asset. A file that cannot be read, or an element without a
 * valid uuid, is logged and skipped while the rest goes on. Each loaded asset takes its shared
 * proxy from the material id manager, which gets a new one when it has none for that uuid.
 * createBodies lets the base class build the objects and then points them at the proxy, so loading
 * has to come first.
 */
#include "world/StaticAssetPhysics.h"

#include "body/CollisionMeshLoader.h"
#include "body/TerrainProxies.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "shape/MaterialIdManager.h"
#include "world/StaticAssetSets.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <json/value.h>

namespace terrain {

StaticAssetPhysics::StaticAssetPhysics() {
  m_fnLoadCollisionShape = [](const std::string& sPath) {
    return CollisionMeshLoader::LoadCollisionShape(sPath, Vec3(0.0f));
  };
  m_fnMaterialId = [](const std::string& sName) {
    // Without a material id manager each name resolves to id 0, so assets still load.
    return g_rigworkMaterialIdManager ? int32_t(g_rigworkMaterialIdManager->getMaterialId(sName)) : 0;
  };
  m_fnDefaultMaterialId = [] {
    return g_rigworkMaterialIdManager ? int32_t(g_rigworkMaterialIdManager->getDefaultMaterialId()) : 0;
  };
}

StaticAssetPhysics::~StaticAssetPhysics() = default;

void StaticAssetPhysics::loadAssetSetList(const std::string& sPath) {
  Json::Value root;
  Uuid contentUuid;
  if (!readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pElement : assetSetElements(root, "assetSetList"))
    loadAssetSet(assetSetString(*pElement, "assetSet"));
}

void StaticAssetPhysics::loadAssetSet(const std::string& sPath) {
  Json::Value root;
  Uuid contentUuid;
  if (!readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pElement : assetSetElements(root, "assetListRenderable"))
    loadAsset(*pElement);
}

void StaticAssetPhysics::loadAsset(const Json::Value& element) {
  // Looking up a key in a JSON value that is not an object is an error in jsoncpp, so such an
  // element stands in as null. It then fails the uuid test, and the lookups below see only
  // objects.
  const Json::Value& uuidValue = element.isObject() ? element["uuid"] : Json::Value::nullSingleton();
  Uuid uuid;
  if (!uuidValue.isString() || !Uuid::tryParse(uuidValue.asString(), uuid)) {
    RW_LOG_ERROR("Invalid Asset UUID {",
                 uuidValue.isString() ? uuidValue.asString() : uuidValue.toStyledString(), "}");
    return;
  }
  auto pAsset = std::make_unique<StaticAsset>();
  readCollisionMesh(*pAsset, element["col"]);
  const Json::Value& physics = element["physics"];
  if (physics.isObject() || physics.isNull()) {
    // Copied because the source is const and members may be removed. With a material of 7 and a
    // mass of 20, the material goes and the mass stays.
    Json::Value material = physics;
    // A material name or mass of the wrong kind reads as absent rather than failing the asset.
    if (material.isObject() && !material["material"].isString()) material.removeMember("material");
    // On a non-const value operator[] adds a missing key as null; the removal takes that entry out
    // again.
    if (material.isObject() && !material["mass"].isNumeric()) material.removeMember("mass");
    readMaterial(*pAsset, material);
  } else {
    RW_LOG_ERROR("Asset {", uuid.toString(), "}: \"physics\" is not an object; the asset has no material");
  }
  pAsset->m_uFlags = assetSlopeFlags(assetSetString(element, "slope"));

  if (findAsset(uuid))
    RW_LOG_WARNING("Conflicting uuid {", uuid.toString(), "}. Collision object overwritten.");
  // A proxy that already exists is kept. If a uuid is defined with mass 10 and later with mass 20,
  // the asset holds 20 but the shared proxy still carries 10.
  if (g_rigworkMaterialIdManager && !g_rigworkMaterialIdManager->findAssetMaterial(uuid)) {
    TerrainAssetMaterialRecord record;
    if (pAsset->m_pMaterial) {
      record.m_uMaterialId = uint32_t(pAsset->m_pMaterial->m_iMaterialId);
      record.m_fMass = pAsset->m_pMaterial->m_fMass;
    }
    std::shared_ptr<TerrainAssetPhysicsProxy> pProxy =
        MaterialIdManager::createAssetProxy(uuid, pAsset->m_pMaterial ? &record : nullptr);
    // An asset whose proxy could not be allocated (logged by the allocator) is left out: its
    // collision objects would tell contacts nothing of what they touched.
    if (!pProxy) return;
    g_rigworkMaterialIdManager->m_mapAssetProxies[uuid] = std::move(pProxy);
  }
  // Read back from the manager, so a proxy stored just now and one from an earlier load take the
  // same path.
  if (g_rigworkMaterialIdManager) pAsset->m_pProxy = g_rigworkMaterialIdManager->findAssetMaterial(uuid);
  if (pAsset->m_pShape && !pAsset->m_pMaterial)
    RW_LOG_WARNING("Asset '", assetSetString(element, "name"), "' {", uuid.toString(),
                   "} has a collision object but does not define effect material.");
  insertAsset(uuid, std::move(pAsset));
}

std::unique_ptr<AssetPhysicsInstance>
StaticAssetPhysics::createBodies(const Uuid& uuid, const btVector3& position, const btQuaternion& rotation,
                                 const btVector3& scale, const btVector3& slopeNormal) {
  std::unique_ptr<AssetPhysicsInstance> pInstance =
      AssetPhysics::createBodies(uuid, position, rotation, scale, slopeNormal);
  if (!pInstance) return nullptr;
  // The cast holds because loadAsset inserts StaticAsset objects; a plain Asset put into the
  // base's table would break it.
  const auto* pAsset = static_cast<const StaticAsset*>(findAsset(uuid));
  TerrainAssetPhysicsProxy* pProxy = pAsset ? pAsset->m_pProxy.get() : nullptr;
  if (!pProxy) {
    RW_ASSERT_TEXT("pPhysicsProxy");
    return pInstance;
  }
  // Any of the three may be null. The user pointer is raw and owns nothing, so the proxy must
  // outlive the bodies.
  for (btCollisionObject* pObject :
       {static_cast<btCollisionObject*>(pInstance->m_pDynamicsObject), pInstance->m_pTickRaycastObject,
        pInstance->m_pInterpolatedRaycastObject})
    if (pObject) pObject->setUserPointer(pProxy);
  return pInstance;
}

} // namespace terrain
