#include "Boltvale/shell/LayerRegistrations.h"

#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/items/ItemIcons.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/visual/GuiPreviewRenderer.h"

#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/ShapeOptionSources.h"
#include "Resources/CollisionMesh.h"
#include "Resources/MeshResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/Skeleton.h"
#include "Resources/VoxelTerrainResources.h"
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CollisionMeshLoader.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/GarmentUnlocks.h"
#include "core/GameMode.h"
#include "core/Util.h"
#include "core/net/SharedCore.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "creation/CreationPhysicsProxies.h"
#include "effect/EffectHooks.h"
#include "effect/EffectManager.h"
#include "gameplay/CellHarvestableServices.h"
#include "gameplay/CellScriptObjectServices.h"
#include "gameplay/CharacterPlayerLooks.h"
#include "gameplay/ChatServer.h"
#include "gameplay/CollisionEffectServices.h"
#include "gameplay/GameScript.h"
#include "gameplay/GameplayHooks.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/ProjectileServices.h"
#include "gameplay/WorldRemovalServices.h"
#include "gui/FontLoader.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllerRegistry.h"
#include "network/NetObjManager.h"
#include "network/NetworkServer.h"
#include "network/objects/NetObjTypes.h"
#include "physics/ParticleDebrisHooks.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsHooks.h"
#include "physics/TickDynamicsWorld.h"
#include "renderer/BlockRendering.h"
#include "renderer/EffectPartRendering.h"
#include "renderer/ImpostorManager.h"
#include "renderer/ParticleMeshRendering.h"
#include "renderer/ParticleRendering.h"
#include "renderer/RenderStateManager.h"
#include "renderer/TextRenderableManager.h"
#include "renderer/VoxelTerrainRenderSystem.h"
#include "renderer/dx11/d3d11_device.h"
#include "request/BuilderGuideCreations.h"
#include "request/CellCreationImport.h"
#include "request/CollisionCallbacks.h"
#include "request/CreationExporter.h"
#include "request/Explosion.h"
#include "request/HitDestruction.h"
#include "request/PortalServices.h"
#include "request/RequestManager.h"
#include "script/LuaManager.h"
#include "scriptapi/ScriptApiNoise.h"
#include "scriptapi/ScriptApiPhysics.h"
#include "shape/EffectPartRenderableManager.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeManager.h"
#include "ugc/ProgressionManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"
#include "unit/AttackStates.h"
#include "visualization/BlueprintVisualizationManager.h"
#include "visualization/EffectGarments.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>

namespace {

PhysicsBase* physicsOf(uint16_t uWorldId) {
  if (!g_rigworkWorldManager) return nullptr;
  std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uWorldId);
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

// The world placement of an interactable part: its shape's (or joint's) frame on its body.
bool partPlacement(int32_t iId, HostPlacement& out) {
  if (!g_rigworkCreationManager) return false;
  std::shared_ptr<ControllerBase> pController = g_rigworkCreationManager->getController(uint32_t(iId));
  std::shared_ptr<RigidBody> pBody = pController ? pController->getBody() : nullptr;
  if (!pBody) return false;
  Vec3 x(1, 0, 0), z(0, 0, 1);
  pController->getWorldMotion(out.position, out.velocity, x, z);
  const float fX = glm::length(x), fZ = glm::length(z);
  if (fX > 0.0f && fZ > 0.0f) {
    x /= fX;
    z /= fZ;
    out.rotation = glm::normalize(glm::quat_cast(glm::mat3(x, glm::cross(z, x), z)));
  }
  out.uWorldId = pBody->getWorldId();
  return true;
}

// The placement of a character as its hosted effects follow it: its position, turned by its yaw.
void characterPlacement(const Character& character, HostPlacement& out) {
  out.position = character.getWorldPosition();
  out.rotation = glm::angleAxis(character.m_fYaw, Vec3(0, 0, 1));
  out.uWorldId = character.getWorldId();
}

// A bone of a character's animated mesh, relative to the character's placement: where the bone
// is drawn this frame (the model stands upright with its feet at the capsule's bottom, in metres),
// brought into the character's frame. False while the character has no animated mesh or its
// skeleton lacks the bone.
bool characterBone(int32_t iCharacterId, uint32_t uBoneHash, Vec3& position, Quat& rotation) {
  const std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iCharacterId) : nullptr;
  const AnimatedCharacter* pAnimated =
      pCharacter && g_rigworkCharacterManagerClient
          ? g_rigworkCharacterManagerClient->getAnimatedCharacter(iCharacterId)
          : nullptr;
  const std::shared_ptr<AnimatedMesh> pMesh = pAnimated ? pAnimated->getMesh() : nullptr;
  const Skeleton* pSkeleton = pMesh ? pMesh->getSkeleton() : nullptr;
  if (!pSkeleton || !pSkeleton->findBone(uBoneHash)) return false;
  HostPlacement host;
  characterPlacement(*pCharacter, host);
  const Quat toHost = glm::inverse(host.rotation);
  position = toHost * (pMesh->getBoneWorldPosition(uBoneHash) - host.position);
  rotation = glm::normalize(toHost * pMesh->getBoneWorldRotation(uBoneHash));
  return true;
}

// The effect and particle files of content: the running custom game's own when one runs, else
// those of every content installed for the game, in install order.
EffectContent effectContentOf(const UgcBase& content) {
  EffectContent out;
  out.sName = content.m_sName;
  out.sEffectSetList = content.m_sEffectSetsPath;
  out.vecEffectSetFiles = content.getEffectSetFiles();
  out.sParticleFolder = content.m_sParticlesFolder;
  return out;
}

EffectContentSources effectContentSources() {
  EffectContentSources sources;
  if (g_rigworkUgcManager == nullptr) return sources;
  const bool bCustomGame = g_rigworkWorldManager != nullptr &&
                           g_rigworkWorldManager->getGameMode() == EGameMode::Custom &&
                           !g_rigworkCustomGameSettings.m_uidCustomGame.isNil();
  if (bCustomGame) {
    const std::shared_ptr<UgcBase> pActive =
        g_rigworkUgcManager->getContentByLocalId(g_rigworkCustomGameSettings.m_uidCustomGame);
    if (pActive) {
      sources.bActive = true;
      const auto* pCustom = dynamic_cast<const UgcCustomGameMod*>(pActive.get());
      sources.bCustomGame = pCustom != nullptr;
      sources.uBaseGameContent = pCustom ? pCustom->getBaseGameContent() : 0;
      sources.active = effectContentOf(*pActive);
      return sources;
    }
  }
  for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getInstalledContents())
    if (pContent) sources.vecInstalled.push_back(effectContentOf(*pContent));
  return sources;
}

// Effects, particles and sounds ask which world the client shows, where their hosts are, where the
// listener stands and what a particle's ray meets.
void registerEffectHooks() {
  EffectHooks hooks = getEffectHooks();
  hooks.hostPlacement = [](uint8_t uHostType, int32_t iHostId, HostPlacement& out) {
    if (uHostType == EffectHost::Interactable) return partPlacement(iHostId, out);
    if (uHostType == EffectHost::Character && g_rigworkCharacterManager) {
      std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(iHostId);
      if (!pCharacter) return false;
      characterPlacement(*pCharacter, out);
      return true;
    }
    return false;
  };
  // Bone-hosted parts of a character (its footsteps) sit on the bone of its animated mesh.
  hooks.hostBone = [](uint8_t uHostType, int32_t iHostId, uint32_t uBoneHash, Vec3& position,
                      Quat& rotation) {
    return uHostType == EffectHost::Character && characterBone(iHostId, uBoneHash, position, rotation);
  };
  hooks.effectContent = [] { return effectContentSources(); };
  // Time-of-day windows follow the outdoor lighting the client scripts set; without a game script
  // the holder's first value.
  hooks.outdoorLighting = [] {
    const GameScript* pScript = SharedCore::getGameScript();
    return pScript != nullptr ? pScript->m_outdoorLighting : 0.5f;
  };
  // Emission meshes: every vertex of the mesh file, positions and normals.
  hooks.meshVertices = [](const std::string& sPath, std::vector<Vec3>& vecPositions,
                          std::vector<Vec3>& vecNormals) {
    MeshResource* pMesh =
        g_rigworkResourceManager != nullptr
            ? g_rigworkResourceManager->loadMesh(MeshFlags::CPU_ONLY_POSITION_UV_NORMAL, sPath)
            : nullptr;
    if (pMesh == nullptr) return false;
    const std::vector<float> vecData = pMesh->getCpuData();
    for (size_t i = 0; i + 8 <= vecData.size(); i += 8) {
      vecPositions.emplace_back(vecData[i], vecData[i + 1], vecData[i + 2]);
      vecNormals.emplace_back(vecData[i + 5], vecData[i + 6], vecData[i + 7]);
    }
    return true;
  };
  hooks.upgradedPath = [](const std::string& sPath) {
    return g_rigworkResourceManager != nullptr ? g_rigworkResourceManager->getUpgradedPath(sPath) : sPath;
  };
  hooks.listenerPosition = [](Vec3& out) {
    if (!g_rigworkPlayerManager) return false;
    std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayerByUserId(g_localUserId);
    std::shared_ptr<Character> pCharacter = pPlayer ? pPlayer->getCharacter() : nullptr;
    if (!pCharacter) return false;
    out = pCharacter->getWorldPosition();
    return true;
  };
  hooks.rayTest = [](uint16_t uWorldId, const Vec3& from, const Vec3& range, Vec3& hitPoint,
                     Vec3& hitNormal) {
    PhysicsBase* pPhysics = physicsOf(uWorldId);
    if (!pPhysics || glm::dot(range, range) <= 1.192092896e-07F * 1.192092896e-07F) return false;
    PhysicsHit hit;
    if (!pPhysics->raycastHit(EPhysicsCastWorld::TickRaycastWorld, btVector3(from.x, from.y, from.z),
                              btVector3(range.x, range.y, range.z), hit))
      return false;
    hitPoint = Vec3(hit.pointWorld.x(), hit.pointWorld.y(), hit.pointWorld.z());
    hitNormal = Vec3(hit.normalWorld.x(), hit.normalWorld.y(), hit.normalWorld.z());
    return true;
  };
  hooks.shownWorld = [] {
    ShownWorld shown;
    if (!g_rigworkWorldManager) return shown;
    shown.bHolder = true;
    if (const World* pWorld = g_rigworkWorldManager->getCurrentClientWorld()) {
      shown.bWorld = true;
      shown.uId = pWorld->getWorldId();
    }
    return shown;
  };
  // Effect part lights go to the frame's light manager (none without a device).
  hooks.pPartSink = std::make_shared<rend::EffectPartRendering>();
  // Shape parts draw through the effect part renderables manager, garment parts as posed previews
  // of the catalogue's garments; 2D parts are offset by the back buffer's height.
  hooks.pShapeSink = std::make_shared<EffectShapeParts>();
  hooks.pGarmentSink = std::make_shared<EffectGarments>();
  hooks.screenHeight = [] {
    const rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
    return pDevice && pDevice->getBackBufferHeight() > 0 ? int32_t(pDevice->getBackBufferHeight()) : 720;
  };
  // Effects shake the local player's camera and read the field of view the display options give.
  hooks.cameraShake = [](const Vec3& position, float fStrength, float fRadius) {
    if (g_rigworkMyPlayer != nullptr) g_rigworkMyPlayer->onCameraShake(position, fStrength, fRadius);
  };
  hooks.defaultFov = [] { return MyPlayer::getDefaultFieldOfView(); };
  // A script event of an effect calls the client method a script bound to it, with the event's
  // name and the bound data, on the bound target (held weakly).
  hooks.pushScriptCallback = [](uint32_t uScriptRef, const std::string& sCallback,
                                const std::vector<uint8_t>& vecBytes, int32_t iRef0, int32_t iRef1) {
    if (g_rigworkLuaManager == nullptr) return;
    g_rigworkLuaManager->pushGenericCallback(sCallback, int32_t(uScriptRef), uint32_t(vecBytes.size()),
                                             vecBytes.data(), false, WeakScriptRef{iRef0, uint8_t(iRef1)},
                                             true);
  };
  hooks.releaseScriptReference = [](int32_t iRef) {
    if (g_rigworkLuaManager == nullptr || g_rigworkLuaManager->getLuaVM() == nullptr) return;
    WeakScriptRef ref{iRef, 0};
    g_rigworkLuaManager->getLuaVM()->releaseWeakRef(ref);
  };
  // Billboards are drawn through the renderer's particle side while there is a graphics device.
  hooks.particleDevice = []() -> ParticleDrawDevice* {
    return rend::D3D11Device::getInstance() ? &rend::ParticleRendering::getInstance() : nullptr;
  };
  // Mesh particles are drawn by the renderer, shapes as the shape database makes them; debris
  // particles are the debris manager's bodies.
  hooks.pParticleMeshes = std::make_shared<rend::ParticleMeshRendering>(
      [](const Uuid& shapeUuid, Aabb& bounds) -> std::shared_ptr<Renderable> {
        return g_rigworkShapeManager ? g_rigworkShapeManager->createShapeRenderable(shapeUuid, bounds)
                                     : nullptr;
      });
  installParticleDebrisHooks(hooks.debris);
  // A mesh particle showing a shape strikes with the shape's physics material and mass.
  hooks.shapeImpact = [](const Uuid& shapeUuid, const int32_t(&arrSize)[3], float& fMaterial, float& fMass) {
    if (!g_rigworkShapeManager || !g_rigworkShapeManager->findDefinition(shapeUuid)) return false;
    fMaterial = g_rigworkMaterialIdManager ? float(g_rigworkMaterialIdManager->getMaterialId(
                                                 g_rigworkShapeManager->getPhysicsMaterial(shapeUuid)))
                                           : 0.0f;
    fMass = g_rigworkShapeManager->getMass(shapeUuid, Vec3i(arrSize[0], arrSize[1], arrSize[2]));
    return true;
  };
  setEffectHooks(hooks);
}

// A constraint takes part in the simulation only when one of its bodies moves.
bool simulates(const btTypedConstraint& constraint) {
  return !constraint.getRigidBodyA().isStaticOrKinematicObject() ||
         !constraint.getRigidBodyB().isStaticOrKinematicObject();
}

// The creation manager's tick builds its bodies' proxies and joints' constraints from its records
// and hands them to the physics of their world.
void registerCreationPhysics() {
  CreationPhysicsHooks hooks = getCreationPhysicsHooks();
  hooks.fnCreateBodyProxy = [](RigidBody& body, uint8_t uFlags) -> std::shared_ptr<BodyPhysicsProxy> {
    if (!g_rigworkCreationManager) return nullptr;
    return CreationPhysicsProxies::buildBodyProxy(*g_rigworkCreationManager, body, uFlags);
  };
  hooks.fnCreateJointProxy = [](Joint& joint) -> std::shared_ptr<JointPhysicsProxy> {
    if (!g_rigworkCreationManager) return nullptr;
    return CreationPhysicsProxies::buildJointProxy(*g_rigworkCreationManager, joint);
  };
  // Collisions between the linked bodies stay on; the far body wakes to feel its new link.
  hooks.fnAddConstraint = [](uint16_t uWorldId, const std::shared_ptr<JointPhysicsProxy>& pProxy) {
    PhysicsBase* pPhysics = physicsOf(uWorldId);
    if (!pPhysics || !pProxy || !pProxy->m_pConstraint || !simulates(*pProxy->m_pConstraint)) return;
    pPhysics->getDynamicsWorld()->addConstraint(pProxy->m_pConstraint.get(), false);
    pProxy->m_pConstraint->getRigidBodyB().activate();
  };
  hooks.fnRemoveConstraint = [](uint16_t uWorldId, const std::shared_ptr<JointPhysicsProxy>& pProxy) {
    PhysicsBase* pPhysics = physicsOf(uWorldId);
    if (!pPhysics || !pProxy || !pProxy->m_pConstraint || !simulates(*pProxy->m_pConstraint)) return;
    pPhysics->getDynamicsWorld()->removeConstraint(pProxy->m_pConstraint.get());
    pProxy->m_pConstraint->getRigidBodyA().activate();
    pProxy->m_pConstraint->getRigidBodyB().activate();
  };
  // Around each physics step of a joint's world: its motor command goes to its constraint, and
  // its angle and speed are read back. Joints without a constraint have neither.
  hooks.fnJointPreStep = [](Joint& joint) {
    if (!g_rigworkCreationManager) return;
    if (std::shared_ptr<JointPhysicsProxy> pProxy = g_rigworkCreationManager->getJointProxy(joint.getId()))
      joint.setMotorState(pProxy.get());
  };
  hooks.fnJointPostStep = [](Joint& joint) {
    if (!g_rigworkCreationManager) return;
    if (std::shared_ptr<JointPhysicsProxy> pProxy = g_rigworkCreationManager->getJointProxy(joint.getId()))
      joint.updateAngle(pProxy.get());
  };
  hooks.fnHasPhysics = [](uint16_t uWorldId) { return physicsOf(uWorldId) != nullptr; };
  hooks.fnTickRaycastWorld = [](uint16_t uWorldId) -> btCollisionWorld* {
    PhysicsBase* pPhysics = physicsOf(uWorldId);
    return pPhysics ? pPhysics->getTickRaycastWorld() : nullptr;
  };
  hooks.fnDynamicsWorld = [](uint16_t uWorldId) -> btCollisionWorld* {
    PhysicsBase* pPhysics = physicsOf(uWorldId);
    return pPhysics ? pPhysics->getDynamicsWorld() : nullptr;
  };
  // A shape that went wakes what rested on it or leant against it.
  hooks.fnWakeBodiesTouching = [](uint16_t uWorldId, const Vec3& centre, const Quat& rotation,
                                  const Vec3& halfExtents) {
    PhysicsBase* pPhysics = physicsOf(uWorldId);
    if (!pPhysics || !pPhysics->getDynamicsWorld()) return;
    btBoxShape box(btVector3(halfExtents.x, halfExtents.y, halfExtents.z));
    btCollisionObject probe;
    probe.setCollisionShape(&box);
    probe.setWorldTransform(btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w),
                                        btVector3(centre.x, centre.y, centre.z)));
    pPhysics->wakeBodiesTouching(&probe);
  };
  // A static piece that split off stays static where a test proxy of it at its place penetrates
  // the ground of its world; a world without ground surfaces holds nothing up.
  hooks.fnRestsOnGround = [](uint16_t uWorldId, RigidBody& body) {
    PhysicsBase* pPhysics = physicsOf(uWorldId);
    if (!pPhysics || !pPhysics->hasTerrainSurfaces() || !g_rigworkCreationManager) return false;
    const std::shared_ptr<BodyPhysicsProxy> pTest =
        CreationPhysicsProxies::buildBodyProxy(*g_rigworkCreationManager, body, 0);
    return pTest && pPhysics->isPenetratingTerrain(pTest.get());
  };
  hooks.fnAddBodyProxyPair = [](uint16_t uWorldId, const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
    if (PhysicsBase* pPhysics = physicsOf(uWorldId)) pPhysics->addBodyProxyPair(pProxy);
  };
  hooks.fnRemoveBodyProxyPair = [](uint16_t uWorldId, const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
    if (PhysicsBase* pPhysics = physicsOf(uWorldId)) pPhysics->removeBodyProxyPair(pProxy);
  };
  setCreationPhysicsHooks(hooks);
}

// The scripts' explosions: the request layer destroys and pushes, the script layer beside it asks.
void registerScriptPhysics() {
  ScriptApi::ScriptPhysicsServices services;
  services.fnExplode = [](uint16_t uWorldId, const Vec3& position, int32_t iLevel, float fRadius,
                          int32_t iSourceShapeId) {
    Explosion explosion;
    if (explosion.generate(position, fRadius, iLevel, uWorldId, iSourceShapeId)) explosion.apply();
  };
  // Only the host pushes; a client's scripts never get here (the binding is the host's).
  services.fnQueueImpulse = [](uint16_t uWorldId, const Vec3& position, float fRadius, float fMagnitude) {
    if (!g_rigworkRequestManager || !g_rigworkNetObjManager) return;
    ImpulsePoint point;
    point.worldId = uWorldId;
    point.position = position;
    point.radius = fRadius;
    point.strength = fMagnitude;
    g_rigworkRequestManager->requestImpulsePoint(point);
  };
  ScriptApi::setScriptPhysicsServices(services);
}

// Offers a struck shape to the request layer's hit destruction; false when it is gone.
bool destroyShapeByHit(uint32_t uShapeId, const Vec3& hitPoint, const Vec3& hitDirection,
                       const DestructionSettings& destruction) {
  if (!g_rigworkCreationManager) return false;
  const std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager->getChildShape(uShapeId);
  if (!pShape) return false;
  HitDestructionTable table;
  table.mapChanceByLevel = destruction.mapChanceByQuality;
  table.fRadius = destruction.fRadius;
  return tryDestroyByHit(*pShape, hitPoint, hitDirection, table);
}

// Shots and melee hits break what they strike, and melee hits take down lifts (host only: the
// projectiles ask only there, and the melee manager applies hits on the host only).
void registerHitDestruction() {
  ProjectileHooks hooks = getProjectileHooks();
  hooks.fnDestroyByHit = destroyShapeByHit;
  setProjectileHooks(hooks);
  // A swing passes its swing direction: the hit normal would move the point out of the block.
  GameplayHooks gameplay = getGameplayHooks();
  gameplay.fnDestroyShapeByHit = destroyShapeByHit;
  // A lift that units beat down is removed like any other.
  gameplay.fnRemoveLift = [](int32_t iLiftId) {
    if (g_rigworkRequestManager) g_rigworkRequestManager->requestLiftRemoval(iLiftId);
  };
  setGameplayHooks(gameplay);
}

// The host sends a moving body's ticks to a user only while the user's character is near it.
void registerTickRelevance() {
  BodyHooks hooks = getBodyHooks();
  hooks.fnCharacterPosition = [](uint64_t uUserId, Vec3& outPosition) {
    const std::shared_ptr<Player> pPlayer =
        g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayerFromUserId(uUserId) : nullptr;
    const std::shared_ptr<Character> pCharacter = pPlayer ? pPlayer->getCharacter() : nullptr;
    if (!pCharacter) return false;
    outPosition = pCharacter->getWorldPosition();
    return true;
  };
  setBodyHooks(hooks);
}

// Builder guides export the creation with its render ids (for the shapes they highlight), play
// their stage effects through the effect manager and ask the local player for the guide tool.
void registerBlueprintVisualizationHooks() {
  BlueprintVisualizationHooks hooks;
  hooks.exportCreation = [](const std::vector<std::shared_ptr<RigidBody>>& vecBodies, Json::Value& out) {
    return CreationExporter::exportToJson(vecBodies, ExportFlag::SkipExcludedShape | ExportFlag::RenderIds,
                                          out);
  };
  hooks.playEffect = [](const std::string& sName, uint16_t uWorldId, const Vec3& position) {
    if (g_rigworkEffectManager)
      g_rigworkEffectManager->playEffect(sName, uWorldId, 0, {}, position, Vec3(0.0f),
                                         Quat(1.0f, 0.0f, 0.0f, 0.0f));
  };
  hooks.isHoldingGuideTool = [] {
    static const Uuid s_guideTool = Uuid::fromString("8c7efc37-cd7c-4262-976e-39585f8527bf");
    return g_rigworkMyPlayer != nullptr && g_rigworkMyPlayer->getHeldItem().uuid == s_guideTool;
  };
  hooks.createPin = [](const std::string& sLayout, int32_t iWidth, int32_t iHeight) {
    return g_rigworkInGameGuiManager != nullptr
               ? g_rigworkInGameGuiManager->createPinInterface(sLayout, iWidth, iHeight)
               : nullptr;
  };
  setBlueprintVisualizationHooks(std::move(hooks));
}

} // namespace

void registerLayerHooks() {
  registerPartControllers();
  registerProjectileServices();
  registerHitDestruction();
  registerCollisionEffectServices();
  registerCharacterPlayerLooks();
  registerTickRelevance();
  registerCollisionCallbacks();
  NetObjUtil::registerSaveColumns();
  NetObjUtil::registerRecordRunWriters();
  registerBuilderGuideCreations();
  registerBlueprintWriter();
  registerCreationPhysics();
  registerPortalServices();
  registerCellHarvestableServices();
  registerCellScriptObjectServices();
  registerWorldRemovalServices();
  registerCellCreationServices();
  registerEffectHooks();
  registerBlueprintVisualizationHooks();
  // A content's data paths into the game's own data follow the files that moved between releases.
  setContentPathUpgrader([](const std::string& sPath) {
    return g_rigworkResourceManager != nullptr ? g_rigworkResourceManager->getUpgradedPath(sPath) : sPath;
  });
  plotsmith::registerShapeOptionSources();
  // The tile editor works on the custom game whose content the game installed last (the one it
  // runs, or ran before the editor was opened from the menu): its blueprints, prefabs, data roots
  // and tiles are offered first. None before a custom game was played.
  plotsmith::g_runningContent = []() -> std::shared_ptr<UgcBase> {
    if (g_rigworkUgcManager == nullptr || g_rigworkCustomGameSettings.m_uidCustomGame.isNil()) return nullptr;
    std::shared_ptr<UgcBase> pContent =
        g_rigworkUgcManager->getContentByLocalId(g_rigworkCustomGameSettings.m_uidCustomGame);
    return dynamic_cast<const UgcCustomGameMod*>(pContent.get()) != nullptr ? pContent : nullptr;
  };
  // Units swing their melee attacks through the game's melee manager.
  UnitAttackServices unitAttacks;
  unitAttacks.fnMeleeAttack = [](const Uuid& attack, int32_t iDamage, uint16_t uWorldId, const Vec3& origin,
                                 const Vec3& range, uint8_t uKind, int32_t iAttacker, int32_t iDelay,
                                 float fPower) {
    if (g_rigworkMeleeManager)
      g_rigworkMeleeManager->meleeAttack(attack, iDamage, uWorldId, origin, range, uKind, iAttacker, iDelay,
                                         fPower);
  };
  setUnitAttackServices(unitAttacks);
  // The host's notices of players coming and going are lines of the game's chat.
  NetworkServer::setNoticeSink([](const std::string& sText) {
    if (g_rigworkChatServer == nullptr) return false;
    g_rigworkChatServer->postNotice(sText);
    return true;
  });
  // Preview canvases draw the render state manager's preview scene.
  setPreviewRenderer(&guiPreviewRenderer());
  // An installed content's impostors are cached in its own folder (by its local id alone).
  ImpostorManager::setContentFolderLookup([](const Uuid& contentUuid) -> std::string {
    if (g_rigworkUgcManager == nullptr) return {};
    UgcIdPair pair;
    pair.m_localId = contentUuid;
    const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(pair);
    return pContent ? pContent->m_sDirectoryKey : std::string();
  });
  // New fonts (a language or resolution change): the world's 3D texts are laid out again with them.
  FontLoader::setFontsReplacedHook([] {
    if (g_rigworkRenderStateManager != nullptr)
      if (TextRenderableManager* pTexts = g_rigworkRenderStateManager->getTextRenderableManager())
        pTexts->onFontsReloaded();
  });
  registerItemIconServices();
  // Challenge rewards are garments of the user's unlock file.
  ProgressionManager::setUnlockItemHook([](const Uuid& item) { return GarmentUnlocks::grantItem(item); });
  ScriptApi::installCommonNamespaces();
  registerScriptPhysics();
  // Voxel terrain meshes go into the resource manager's buffers and are drawn from render queues.
  registerVoxelTerrainBuffers();
  rend::registerVoxelTerrainRenderSystem();
  // The physics side builds collision shapes from the hulls the resource side reads. The mesh files
  // carry no margin: each hull takes the physics library's usual 0.04 m.
  CollisionMeshLoader::setHullSource([](const std::string& sPath, std::vector<CollisionMeshHull>& vecOut) {
    const std::shared_ptr<const CollisionMesh> pMesh = CollisionMeshes::load(sPath);
    if (!pMesh) return false;
    for (const CollisionHull& hull : pMesh->m_vecHulls)
      vecOut.push_back(CollisionMeshHull{hull.m_vecVertices, 0.04f});
    return true;
  });
}
