#include "gameplay/MeleeManager.h"

#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/GameplayHooks.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsTypes.h"
#include "script/LuaCallbacks.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/StaticAssetSets.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <json/value.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

MeleeManager* g_rigworkMeleeManager = nullptr;

namespace {

constexpr int32_t kMeleeGroup = 0x4000;
constexpr int32_t kPrimaryMask = 0x8787; // bodies, characters, terrain, assets, harvestables, lifts, voxels
constexpr uint16_t kHarvestablePartFlag = 0x8000;

uint64_t hashName(const std::string& sName) {
  uint64_t h = 0;
  for (char c : sName) {
    if (c == '\0') break;
    h = h * 101 + uint64_t(int64_t(static_cast<signed char>(c)));
  }
  return h;
}

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
btVector3 toBullet(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 fromBullet(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }

// A file this installation does not carry is not an error.
bool filePresent(const std::string& sPath) {
  std::string sDirectory;
  if (!DirectoryManager::getDirectoryForKey(sPath.substr(0, sPath.find('/')), sDirectory)) return false;
  if (!DirectoryManager::validatePath(sPath, "")) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error);
}

void readDestruction(const Json::Value& value, DestructionSettings& out) {
  out = DestructionSettings{};
  if (!value.isObject()) return;
  const Json::Value& levels = value["destructionLevels"];
  if (levels.isArray()) {
    for (const Json::Value& element : levels) {
      if (!element.isObject() || !element.isMember("qualityLevel")) continue;
      const Json::Value& level = element["qualityLevel"];
      const Json::Value& chance = element["chance"];
      if (!level.isNumeric() || !(chance.isNumeric() || chance.isNull())) continue;
      const double dLevel = std::clamp(level.asDouble(), -2147483648.0, 2147483647.0);
      out.mapChanceByQuality[int32_t(dLevel)] = chance.isNull() ? 0.0f : chance.asFloat();
    }
  }
  if (value["radius"].isNumeric()) out.fRadius = value["radius"].asFloat();
}

float floatMember(const Json::Value& object, const char* szKey, float fDefault) {
  const Json::Value& value = object[szKey];
  return value.isNumeric() ? value.asFloat() : fDefault;
}

} // namespace

// The record ----------------------------------------------------------------------------------------

void MeleeAttackRecord::write(BitStream& stream) const {
  uint8_t arrBytes[kBytes];
  uint8_t* p = arrBytes;
  auto put = [&p](const auto& value) {
    std::memcpy(p, &value, sizeof(value));
    p += sizeof(value);
  };
  put(uAttackKey), put(iDamage), put(uWorldId), put(origin.x), put(origin.y), put(origin.z), put(range.x),
      put(range.y), put(range.z), put(uTick), put(fPower), put(uAttackerKind), put(iAttackerId);
  for (uint32_t i = kBytes; i-- > 0;)
    stream.Write(arrBytes[i]);
}

bool MeleeAttackRecord::read(BitStream& stream) {
  if (stream.GetNumberOfUnreadBits() < kBytes * 8) return false;
  uint8_t arrBytes[kBytes];
  for (uint32_t i = kBytes; i-- > 0;)
    stream.Read(arrBytes[i]);
  const uint8_t* p = arrBytes;
  auto get = [&p](auto& value) {
    std::memcpy(&value, p, sizeof(value));
    p += sizeof(value);
  };
  get(uAttackKey), get(iDamage), get(uWorldId), get(origin.x), get(origin.y), get(origin.z), get(range.x),
      get(range.y), get(range.z), get(uTick), get(fPower), get(uAttackerKind), get(iAttackerId);
  return true;
}

// Definitions ---------------------------------------------------------------------------------------

MeleeManager::MeleeManager() {
  RW_ASSERT(g_rigworkMeleeManager == nullptr);
  g_rigworkMeleeManager = this;
  if (g_rigworkMessageManager)
    g_rigworkMessageManager->registerReceiver(MessageManager::Melee, [](BitStream& stream) {
      if (g_rigworkMeleeManager) g_rigworkMeleeManager->onMeleeMessage(stream);
    });
}

MeleeManager::~MeleeManager() {
  RW_ASSERT(g_rigworkMeleeManager);
  if (g_rigworkMeleeManager == this) g_rigworkMeleeManager = nullptr;
}

uint32_t MeleeManager::attackKey(const Uuid& uuid) {
  return XXH32(uuid.m_arrBytes.data(), uuid.m_arrBytes.size(), 0);
}

void MeleeManager::loadAttacks() {
  for (const char* szPath : {"$GAME_DATA/Melee/attacks.json", "$SURVIVAL_DATA/Melee/attacks.json"})
    if (filePresent(szPath)) loadAttackFile(szPath);
  if (g_rigworkUgcManager) {
    for (const auto& pContent : g_rigworkUgcManager->getActiveContents()) {
      if (!pContent || pContent->m_sDirectoryKey.empty()) continue;
      constexpr const char* kFile = "/MeleeAttacks/meleeattacks.meleeattackset";
      std::error_code error;
      if (std::filesystem::is_regular_file(pContent->m_sFolderPath + kFile, error))
        loadAttackFile(pContent->m_sDirectoryKey + kFile);
    }
  }
  m_bLoaded = true;
}

void MeleeManager::loadAttackFile(const std::string& sPath) {
  Json::Value root;
  Uuid contentUuid;
  if (!terrain::readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pAttack : terrain::assetSetElements(root, "meleeAttacks"))
    readAttack(*pAttack);
}

void MeleeManager::readAttack(const Json::Value& value) {
  const Json::Value& uuidValue = value.isObject() ? value["uuid"] : Json::Value::nullSingleton();
  const std::string sUuid = uuidValue.isString() ? uuidValue.asString() : std::string();
  Uuid uuid;
  const uint8_t uVersion = Uuid::tryParse(sUuid, uuid) ? uint8_t(uuid.m_arrBytes[6] >> 4) : 0;
  if (uVersion < 1 || uVersion > 5) {
    RW_LOG_ERROR("Invalid UUID '", sUuid, "'.");
    return;
  }
  MeleeAttackDefinition attack;
  attack.uuid = uuid;
  attack.bUseWideFallback = value["useWideFallback"].isBool() && value["useWideFallback"].asBool();
  attack.sName = value["name"].isString() ? value["name"].asString() : std::string();
  readDestruction(value["destruction"], attack.destruction);
  if (value["hitSphere"].isObject()) {
    attack.uType = MeleeAttackDefinition::kSphere;
    attack.fRadius = floatMember(value["hitSphere"], "radius", 0.1f);
  } else if (value["hitBox"].isObject()) {
    attack.uType = MeleeAttackDefinition::kBox;
    attack.fRadius = floatMember(value["hitBox"], "halfWidth", 0.1f);
    attack.fHalfHeight = floatMember(value["hitBox"], "halfHeight", 0.1f);
  } else {
    RW_LOG_ERROR("Failed to parse: '", sUuid, "'. Invalid or missing attack type.");
    return;
  }
  // A shape a sweep cannot take would reach the physics library as it is.
  if (!(attack.fRadius > 0.0f && attack.fRadius <= 64.0f) ||
      (attack.uType == MeleeAttackDefinition::kBox &&
       !(attack.fHalfHeight > 0.0f && attack.fHalfHeight <= 64.0f))) {
    RW_LOG_ERROR("Failed to parse: '", sUuid, "'. Its hit shape is not a size between 0 and 64.");
    return;
  }
  attack.sImpactEffect = value["impactEffect"].isString() ? value["impactEffect"].asString() : std::string();
  const std::string sName = attack.sName;
  m_mapAttacks[attackKey(uuid)] = std::move(attack);
  const uint64_t uNameHash = hashName(sName);
  if (m_mapNames.count(uNameHash))
    RW_LOG_WARNING("Duplicate melee name '", sName, "' was overwritten by '", sUuid, "'");
  m_mapNames[uNameHash] = uuid;
}

Uuid MeleeManager::getAttackUuid(const std::string& sName) const {
  auto it = m_mapNames.find(hashName(sName));
  if (it != m_mapNames.end()) return it->second;
  ::UTILS::logTextOnce(::UTILS::sourcePrefix(__FILE__, __LINE__) + "Melee attack '" + sName + "' not found!",
                       ::UTILS::LogColour::Warning, ::UTILS::LogFlag::Warning);
  return UidNil;
}

const MeleeAttackDefinition* MeleeManager::findAttack(const Uuid& uuid) const {
  auto it = m_mapAttacks.find(attackKey(uuid));
  return it != m_mapAttacks.end() ? &it->second : nullptr;
}

// Swings -------------------------------------------------------------------------------------------

namespace {
bool laterTick(const MeleeAttackRecord& a, const MeleeAttackRecord& b) { return a.uTick > b.uTick; }
} // namespace

void MeleeManager::meleeAttack(const Uuid& attack, int32_t iDamage, uint16_t uWorldId, const Vec3& origin,
                               const Vec3& range, uint8_t uAttackerKind, int32_t iAttackerId,
                               int32_t iDelayTicks, float fPower) {
  const uint32_t uKey = attackKey(attack);
  if (!m_mapAttacks.count(uKey)) {
    RW_LOG_ERROR_ONCE("Attack not defined: '", attack.toString(), "'");
    return;
  }
  if (!isFinite(origin) || !isFinite(range) || !std::isfinite(fPower)) {
    RW_LOG_ERROR("Melee attack '", attack.toString(), "' refused: its origin, range or power is not finite");
    return;
  }
  MeleeAttackRecord record;
  record.uAttackKey = uKey;
  record.iDamage = iDamage;
  record.uWorldId = uWorldId;
  record.origin = origin;
  record.range = range;
  // A client counts its own ticks; without a sample of the host's numbering the record lands at once.
  record.uTick = g_rigworkNetObjManager ? m_uTickInProgress + uint32_t(iDelayTicks) : 0;
  record.fPower = fPower;
  record.uAttackerKind = uAttackerKind;
  record.iAttackerId = iAttackerId;
  BitStream payload;
  record.write(payload);
  if (g_rigworkMessageManager) {
    g_rigworkMessageManager->sendToAll(MessageManager::Melee, payload);
  } else {
    onMeleeMessage(payload); // no peers: this machine is all there is
  }
}

void MeleeManager::onMeleeMessage(BitStream& stream) {
  MeleeAttackRecord record;
  record.read(stream);
  if (!m_mapAttacks.count(record.uAttackKey)) return;
  // A peer's record must not carry values the physics cannot take.
  if (!isFinite(record.origin) || !isFinite(record.range) || !std::isfinite(record.fPower)) {
    RW_LOG_ERROR("A melee record with a non-finite origin, range or power was dropped");
    return;
  }
  if (!g_rigworkNetObjManager) record.uTick = 0; // a client has no sample of the host's numbering yet
  m_vecQueue.push_back(record);
  std::push_heap(m_vecQueue.begin(), m_vecQueue.end(), laterTick);
}

void MeleeManager::update(uint32_t) {
  while (!m_vecQueue.empty() && m_vecQueue.front().uTick < m_uTickInProgress) {
    std::pop_heap(m_vecQueue.begin(), m_vecQueue.end(), laterTick);
    const MeleeAttackRecord record = m_vecQueue.back();
    m_vecQueue.pop_back();
    resolve(record);
  }
}

void MeleeManager::resolve(const MeleeAttackRecord& record) {
  std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(record.uWorldId, true) : nullptr;
  PhysicsBase* pPhysics = pWorld ? pWorld->m_pPhysics.get() : nullptr;
  if (!pPhysics) return;
  int32_t iCharacterId = -1;
  if (record.uAttackerKind == kPlayerAttacker) {
    std::shared_ptr<Player> pPlayer =
        g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(record.iAttackerId) : nullptr;
    if (pPlayer) iCharacterId = pPlayer->m_iCharacterId;
  } else if (record.uAttackerKind == kUnitAttacker) {
    std::shared_ptr<Unit> pUnit =
        g_rigworkUnitManager ? g_rigworkUnitManager->getUnit(record.iAttackerId) : nullptr;
    if (pUnit) iCharacterId = pUnit->getCharacterId();
  } else {
    return;
  }
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager && iCharacterId >= 0
                                              ? g_rigworkCharacterManager->getCharacter(iCharacterId, true)
                                              : nullptr;
  if (!pCharacter || pCharacter->getWorldId() != record.uWorldId) return;
  std::set<const btCollisionObject*> setIgnore;
  if (const std::shared_ptr<CharacterPhysicsProxy>& pProxy = pCharacter->getPhysicsProxy()) {
    for (const btCollisionObject* pObject :
         {pProxy->m_pTickRaycastCollisionObject, pProxy->m_pTickRaycastCollisionObject2})
      if (pObject) setIgnore.insert(pObject);
  }
  auto it = m_mapAttacks.find(record.uAttackKey);
  if (it == m_mapAttacks.end()) return;
  const MeleeAttackDefinition& attack = it->second;
  if (attack.uType != MeleeAttackDefinition::kSphere) return; // box swings are not resolved yet

  btSphereShape sphere(attack.fRadius);
  RaycastResult hit;
  if (!pPhysics->convexSweepIgnoring(EPhysicsCastWorld::TickRaycastWorld, &sphere, toBullet(record.origin),
                                     toBullet(record.range), hit, setIgnore, kMeleeGroup, kPrimaryMask))
    return;
  if (g_rigworkNetObjManager) applyHit(hit, record, attack, 1);
}

// What a struck object's script hears of a hit: the attacker as a callback object, the hit point
// and normal, the swing's direction, damage and power.
LuaMeleeArgs MeleeManager::meleeHitRecord(const RaycastResult& hit, const MeleeAttackRecord& record) {
  LuaMeleeArgs args{};
  args.uAttackerKind =
      uint8_t(record.uAttackerKind == kUnitAttacker ? CallbackObjectKind::Unit : CallbackObjectKind::Player);
  args.iAttackerId = record.iAttackerId;
  args.position = fromBullet(hit.pointWorld);
  args.normal = fromBullet(hit.normalWorld);
  const float fLength = glm::length(record.range);
  args.direction = fLength > 1.1920929e-7f ? record.range / fLength : Vec3(0.0f);
  args.iDamage = record.iDamage;
  args.fPower = record.fPower;
  return args;
}

void MeleeManager::applyHit(const RaycastResult& hit, const MeleeAttackRecord& record,
                            const MeleeAttackDefinition& attack, uint32_t uSharedCount) {
  if (hit.type != PhysicsProxyType::Body || !g_rigworkCreationManager) return;
  const float fShare = float(std::max<uint32_t>(uSharedCount, 1));
  const int32_t iBodyId = int32_t(hit.objectId);
  std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
  if (!pBody) return;
  const std::vector<std::shared_ptr<ChildShape>>& vecChildren =
      g_rigworkCreationManager->getBodyChildShapes(iBodyId);
  if (hit.childIndex >= vecChildren.size() || !vecChildren[hit.childIndex]) return;
  const ChildShape& shape = *vecChildren[hit.childIndex];
  if (shape.m_uControllerId != 0)
    if (const auto fnHitPart = getGameplayHooks().fnMeleeHitPart)
      fnHitPart(shape.m_uControllerId, meleeHitRecord(hit, record));
  std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(iBodyId);
  if (!pProxy) return;
  btRigidBody* pRigidBody = pProxy->m_pDynamicsWorldRigidBody;
  if (pProxy->isDynamic() && pRigidBody && pRigidBody->getInvMass() > 0.0f) {
    const float fMass = 1.0f / float(pRigidBody->getInvMass());
    const float fPower = record.fPower;
    float fMagnitude =
        std::min(fPower, std::sqrt(fMass) * fPower * 0.0024f + fMass * fPower * 0.002f) / fShare;
    if (g_rigworkShapeManager &&
        (g_rigworkShapeManager->getShapeFlags(shape.getUuid()) & kHarvestablePartFlag))
      fMagnitude *= 0.1f;
    fMagnitude = std::min(fMagnitude, fMass * 50.0f);
    btVector3 direction = hit.directionWorld;
    if (direction.length2() > 1.1920929e-7f) {
      direction.normalize();
      if (direction.z() < 0.0f) direction.setZ(0.0f); // a downward swing pushes sideways only
      PhysicsRequest request;
      request.iTargetBodyId = iBodyId;
      request.vector = direction * fMagnitude;
      request.offset = hit.pointWorld - pRigidBody->getCenterOfMassPosition();
      request.worldSpace = 1;
      if (std::shared_ptr<World> pWorld =
              g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(record.uWorldId, true) : nullptr;
          pWorld && pWorld->m_pPhysics)
        pWorld->m_pPhysics->queueImpulse(request);
    }
  }
  // The hit cell is found by following the swing into the shape.
  const float fLength = glm::length(record.range);
  const Vec3 swing = fLength > 1.1920929e-7f ? record.range / fLength : Vec3(0.0f);
  if (const auto fnDestroy = getGameplayHooks().fnDestroyShapeByHit)
    fnDestroy(shape.getId(), fromBullet(hit.pointWorld), swing, attack.destruction);
}
