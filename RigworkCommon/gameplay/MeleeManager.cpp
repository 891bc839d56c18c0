/*
 * Carries a melee swing from its start to its effects. meleeAttack checks a swing and sends it as
 * a record, onMeleeMessage queues each arriving record in a heap ordered by tick, and update
 * resolves those whose tick has passed. resolve looks for what the attack's shape strikes and
 * hands it to hit, which plays the effects and, on the server only, applies pushes, destruction
 * and script callbacks. Records travel in the host's tick numbering and name their attack by a
 * hash, so the definitions must be loaded before records arrive: unknown attacks are dropped.
 */
#include "gameplay/MeleeManager.h"

#include "body/AssetPhysics.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "body/TerrainProxies.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/Util.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/EffectManager.h"
#include "gameplay/GameplayHooks.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableData.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/TickLag.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsQueries.h"
#include "physics/PhysicsTypes.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "shape/MaterialIdManager.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/StaticAssetSets.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/gtc/quaternion.hpp>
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
// Differs from kPrimaryMask only in the bit 0x1000. Sight lines and probes are therefore stopped
// by joints, which the primary sphere sweep passes by.
constexpr int32_t kSightMask = 0x9787;   // the same and the joints of bodies
constexpr int32_t kBoxProxyMask = 0x604; // characters, harvestables, lifts
// Shapes with this flag get a tenth of the push in applyHit.
constexpr uint16_t kHarvestablePartFlag = 0x8000;
// Squared lengths below this count as no length at all.
constexpr float kZeroLength2 = 1.4210855e-14f;
// The wide search: a sphere for characters near the line, then a box of these half extents.
constexpr float kWideRadius = 0.25f;
constexpr float kWideHalfExtent = 0.4f;
constexpr float kMinSweepLength = 1e-4f;
// Aiming at a body contact of the box: a point this far inside the struck shape, a probe of this
// radius swept a little past it, counted within this reach beyond the box.
constexpr float kAimDepth = 0.125f;
constexpr float kAimOvershoot = 0.04f;
constexpr float kProbeRadius = 0.0625f;
constexpr float kBoxReach = 0.25f;
constexpr float kCentreEpsilon = 1.1920929e-7f;
// Tilted slightly off the z axis so that its cross product with a straight vertical vector is not
// zero. The flipped twin steps in when the other vector equals this one exactly.
const Vec3 kReferenceUp(0.0f, 0.0001f, 0.9999f);
const Vec3 kReferenceUpFlipped(0.0f, -0.0001f, 0.9999f);
const char* const kHitEffect = "Sledgehammer - Hit";

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
btVector3 toBullet(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 fromBullet(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }
// Vectors shorter than about 1.2e-7 come back as zero, which spares callers a division by zero;
// they must be ready for a zero result.
Vec3 normalisedOrZero(const Vec3& v) {
  const float fLength2 = glm::dot(v, v);
  return fLength2 < kZeroLength2 ? Vec3(0.0f) : v / std::sqrt(fLength2);
}

// The rotation that turns the reference up vector onto the normal (none for a zero normal).
Quat rotationOnto(const Vec3& normal) {
  const Vec3 up = normal == kReferenceUp ? kReferenceUpFlipped : kReferenceUp;
  const Vec3 a = normalisedOrZero(up), b = normalisedOrZero(normal);
  if (b == Vec3(0.0f)) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN.
  const float fCosine = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
  const Vec3 axis = glm::cross(a, b);
  // Opposite vectors have no common plane: any axis across them turns one onto the other.
  if (glm::dot(axis, axis) < kZeroLength2)
    return fCosine > 0.0f ? Quat(1.0f, 0.0f, 0.0f, 0.0f)
                          : glm::angleAxis(3.14159265f, Vec3(1.0f, 0.0f, 0.0f));
  return glm::angleAxis(std::acos(fCosine), glm::normalize(axis));
}

// Red is the top byte and alpha the lowest: 0xFF8000FF becomes about (1, 0.502, 0, 1).
Vec4 colourOf(uint32_t uRgba) {
  return Vec4(float((uRgba >> 24) & 0xFF), float((uRgba >> 16) & 0xFF), float((uRgba >> 8) & 0xFF),
              float(uRgba & 0xFF)) /
         255.0f;
}

// The body is checked before its children are asked for, and an index past the end gives null.
// Callers must expect null, since the body may have changed since the hit was found.
std::shared_ptr<ChildShape> childShapeOf(int32_t iBodyId, uint32_t uChildIndex) {
  if (!g_rigworkCreationManager || !g_rigworkCreationManager->getBody(iBodyId)) return nullptr;
  const std::vector<std::shared_ptr<ChildShape>>& vecChildren =
      g_rigworkCreationManager->getBodyChildShapes(iBodyId);
  return uChildIndex < vecChildren.size() ? vecChildren[uChildIndex] : nullptr;
}

// The mass the simulation gives a body; 0 for a static one or one without physics.
float bodyMass(int32_t iBodyId) {
  std::shared_ptr<BodyPhysicsProxy> pProxy =
      g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(iBodyId) : nullptr;
  const btRigidBody* pRigidBody = pProxy ? pProxy->m_pDynamicsWorldRigidBody : nullptr;
  // The inverse mass is zero for a body that cannot be moved, so it is tested before dividing.
  return pRigidBody && pRigidBody->getInvMass() > 0.0f ? 1.0f / float(pRigidBody->getInvMass()) : 0.0f;
}

// Queues a melee callback of a script when its class has it.
template <typename ScriptClass, typename Args>
void pushMelee(uint8_t uClassId, int32_t iScriptRef, const ScriptClass& scriptClass, const char* szCallback,
               const Args& args) {
  // A script reference of 0 or less means there is no instance to call, and the event is dropped
  // without a word. The arguments are handed over as raw bytes with their size, so the struct must
  // match what the callback's descriptor expects.
  if (!g_rigworkLuaManager || iScriptRef <= 0 || !classHasCallback(scriptClass, szCallback)) return;
  if (const LuaCallbackDescriptor* pDescriptor = LuaClassCallbacks::find(uClassId, szCallback))
    g_rigworkLuaManager->pushCallback(*pDescriptor, iScriptRef, sizeof(args), &args);
}

// A file this installation does not carry is not an error.
bool filePresent(const std::string& sPath) {
  // The text before the first slash is the directory key: "$SURVIVAL_DATA/Melee/attacks.json" is
  // looked up as "$SURVIVAL_DATA". An unknown key or an invalid path counts as absent, before the
  // disk is touched.
  std::string sDirectory;
  if (!DirectoryManager::getDirectoryForKey(sPath.substr(0, sPath.find('/')), sDirectory)) return false;
  if (!DirectoryManager::validatePath(sPath, "")) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error);
}

float floatMember(const Json::Value& object, const char* szKey, float fDefault) {
  const Json::Value& value = object[szKey];
  return value.isNumeric() ? value.asFloat() : fDefault;
}

} // namespace

// The record ----------------------------------------------------------------------------------------

void MeleeAttackRecord::write(BitStream& stream) const {
  // The fields are packed without padding into a fixed buffer. put does not check bounds, so the
  // field sizes together must not exceed kBytes, and read must take the fields in this same order.
  uint8_t arrBytes[kBytes];
  uint8_t* p = arrBytes;
  auto put = [&p](const auto& value) {
    std::memcpy(p, &value, sizeof(value));
    p += sizeof(value);
  };
  put(uAttackKey), put(iDamage), put(uWorldId), put(origin.x), put(origin.y), put(origin.z), put(range.x),
      put(range.y), put(range.z), put(uTick), put(fPower), put(uAttackerKind), put(iAttackerId);
  // Sends the buffer last byte first. The attacker id therefore leads on the wire, and on a
  // little-endian machine each field arrives with its high byte first.
  for (uint32_t i = kBytes; i-- > 0;)
    stream.Write(arrBytes[i]);
}

bool MeleeAttackRecord::read(BitStream& stream) {
  // The length is checked up front, so a short stream leaves the record untouched and not half
  // filled.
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
  // The handlers reach the manager through the global and not through a captured pointer, so a
  // message that comes after its destruction is ignored, and a peer's blow is refused. Nothing is
  // registered when no message manager exists yet, so that one has to be made first.
  if (g_rigworkMessageManager) {
    g_rigworkMessageManager->registerReceiver(MessageManager::Melee, [](BitStream& stream) {
      if (g_rigworkMeleeManager) g_rigworkMeleeManager->onMeleeMessage(stream);
    });
    g_rigworkMessageManager->registerSenderCheck(
        MessageManager::Melee, [](uint64_t uUser, BitStream& payload) {
          return g_rigworkMeleeManager && g_rigworkMeleeManager->mayPeerStrike(uUser, payload);
        });
  }
}

// Decides whether a client's blow is passed on. Each client has a bank of ticks that refills as
// time passes, and each blow costs kPeerTicksPerBlow. If a blow cost 10 ticks and the burst were
// 3, the bank would hold 30: three blows in one tick pass, and a fourth needs 10 more ticks.
bool MeleeManager::mayPeerStrike(uint64_t uUserId, BitStream& payload) {
  // The rate first: a flood is cut before each of its blows is looked at (and logged).
  constexpr uint32_t kBank = kPeerTicksPerBlow * kPeerBlowBurst;
  const uint32_t uNow = m_uTickInProgress;
  // A client seen for the first time starts with a full bank, so its first burst is not refused.
  PeerBlows& blows = m_mapPeerBlows.try_emplace(uUserId, PeerBlows{uNow, kBank, false}).first->second;
  // If the tick count has gone back, no time counts as elapsed; the unsigned difference would
  // otherwise be huge and fill the bank.
  const uint32_t uElapsed = uNow >= blows.uTick ? uNow - blows.uTick : 0;
  blows.uTicksBanked = uint32_t(std::min<uint64_t>(kBank, uint64_t(blows.uTicksBanked) + uElapsed));
  blows.uTick = uNow;
  // The flag falls only once the bank is full again, so a continuing flood logs one warning and
  // not one for each dropped blow.
  if (blows.uTicksBanked >= kBank) blows.bFlooding = false;
  if (blows.uTicksBanked < kPeerTicksPerBlow) {
    if (!blows.bFlooding)
      RW_LOG_WARNING("Client ", uUserId, " swung melee blows faster than a swing every ", kPeerTicksPerBlow,
                     " ticks; the rest are dropped");
    blows.bFlooding = true;
    return false;
  }
  // Paid before the blow is examined, so a refused blow costs as much as an accepted one, and the
  // warnings below are limited by the same rate.
  blows.uTicksBanked -= kPeerTicksPerBlow;

  const auto refuse = [uUserId](const char* szWhy) {
    RW_LOG_WARNING("Client ", uUserId, " sent a melee blow ", szWhy, "; it was not passed on");
    return false;
  };
  MeleeAttackRecord record;
  // A client strikes only as its own player: a blow naming another player or a unit is not its.
  if (!record.read(payload) || record.uAttackerKind != kPlayerAttacker || !g_rigworkPlayerManager)
    return refuse("that is not a player's");
  const std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(record.iAttackerId);
  // The player id in the record is the sender's own claim; it holds only if that player belongs to
  // the user the message came from.
  if (!pPlayer || pPlayer->m_uUserId != uUserId) return refuse("as another player");
  const std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(pPlayer->m_iCharacterId) : nullptr;
  if (!pCharacter || pCharacter->getWorldId() != record.uWorldId)
    return refuse("outside its character's world");
  // Written as !(a <= b) so that a NaN distance, for which every comparison is false, is refused
  // too. The reach and power tests below do the same.
  if (!(glm::distance(record.origin, pCharacter->getWorldPosition()) <= kMaxPeerOriginOffset))
    return refuse("from away from its character");
  if (!(glm::length(record.range) <= kMaxPeerReach)) return refuse("past the hammer's reach");
  if (!(record.fPower <= kMaxPeerPower) || record.iDamage > kMaxPeerDamage)
    return refuse("harder than the hammer strikes");
  // Only blows too far ahead are refused here. One with a tick already past goes through and is
  // resolved at the next update.
  if (record.uTick > uNow + kMaxPeerDelayTicks) return refuse("that lands too late");
  return true;
}

MeleeManager::~MeleeManager() {
  RW_ASSERT(g_rigworkMeleeManager);
  if (g_rigworkMeleeManager == this) g_rigworkMeleeManager = nullptr;
}

// Hashes the uuid's bytes with a fixed seed, so all machines get the same key for the same attack.
// Two uuids with the same hash would share one slot in m_mapAttacks, the later definition
// replacing the earlier.
uint32_t MeleeManager::attackKey(const Uuid& uuid) {
  return XXH32(uuid.m_arrBytes.data(), uuid.m_arrBytes.size(), 0);
}

// Reads the game's file, then the survival file, then those of the installed contents. A
// definition read later replaces one with the same uuid, so contents can override the built-in
// attacks. The maps are not cleared first.
void MeleeManager::loadAttacks() {
  for (const char* szPath : {"$GAME_DATA/Melee/attacks.json", "$SURVIVAL_DATA/Melee/attacks.json"})
    if (filePresent(szPath)) loadAttackFile(szPath);
  if (g_rigworkUgcManager) {
    for (const auto& pContent : g_rigworkUgcManager->getInstalledContents()) {
      if (!pContent || pContent->m_sDirectoryKey.empty()) continue;
      constexpr const char* kFile = "/MeleeAttacks/meleeattacks.meleeattackset";
      std::error_code error;
      // Presence is tested on the real folder path, while the file is loaded through the content's
      // directory key. Contents without an attack set are passed over quietly.
      if (std::filesystem::is_regular_file(pContent->m_sFolderPath + kFile, error))
        loadAttackFile(pContent->m_sDirectoryKey + kFile);
    }
  }
  // Set even when no file was found or an entry was refused.
  m_bLoaded = true;
}

void MeleeManager::loadAttackFile(const std::string& sPath) {
  Json::Value root;
  Uuid contentUuid;
  if (!terrain::readAssetSetJson(sPath, root, contentUuid, __FILE__, __LINE__)) return;
  for (const Json::Value* pAttack : terrain::assetSetElements(root, "meleeAttacks"))
    readAttack(*pAttack);
}

// Reads one definition. A malformed entry is logged and dropped, and loadAttackFile goes on with
// the next. Nothing is stored until the uuid, type and sizes have passed.
void MeleeManager::readAttack(const Json::Value& value) {
  const Json::Value& uuidValue = value.isObject() ? value["uuid"] : Json::Value::nullSingleton();
  const std::string sUuid = uuidValue.isString() ? uuidValue.asString() : std::string();
  Uuid uuid;
  // The version is the high half of byte 6: 0x4A gives 4 and passes, while the nil uuid gives 0
  // and is refused. A uuid that does not parse also counts as 0.
  const uint8_t uVersion = Uuid::tryParse(sUuid, uuid) ? uint8_t(uuid.m_arrBytes[6] >> 4) : 0;
  if (uVersion < 1 || uVersion > 5) {
    RW_LOG_ERROR("Invalid UUID '", sUuid, "'.");
    return;
  }
  MeleeAttackDefinition attack;
  attack.uuid = uuid;
  // The uuid was read out of value, so value is known to be an object from here on and its members
  // can be looked up.
  attack.bUseWideFallback = value["useWideFallback"].isBool() && value["useWideFallback"].asBool();
  attack.sName = value["name"].isString() ? value["name"].asString() : std::string();
  attack.destruction = readDestructionSettings(value["destruction"]);
  // A sphere wins when an entry names both shapes. A missing or non-numeric size becomes 0.1.
  if (value["hitSphere"].isObject()) {
    attack.uType = MeleeAttackDefinition::kSphere;
    attack.fRadius = floatMember(value["hitSphere"], "radius", 0.1f);
  } else if (value["hitBox"].isObject()) {
    attack.uType = MeleeAttackDefinition::kBox;
    // For a box, fRadius holds the half width, and resolve passes it on as such.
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
  // Copied out because the next statement moves the attack, name included, into the map.
  const std::string sName = attack.sName;
  m_mapAttacks[attackKey(uuid)] = std::move(attack);
  const uint64_t uNameHash = hashName(sName);
  // The newest uuid takes the name. An attack with another uuid that had it before can still be
  // found by its uuid.
  if (m_mapNames.count(uNameHash))
    RW_LOG_WARNING("Duplicate melee name '", sName, "' was overwritten by '", sUuid, "'");
  m_mapNames[uNameHash] = uuid;
}

// An unknown name is logged once and gives the nil uuid. No definition can be stored under that
// one, since readAttack refuses it.
Uuid MeleeManager::getAttackUuid(const std::string& sName) const {
  auto it = m_mapNames.find(hashName(sName));
  if (it != m_mapNames.end()) return it->second;
  ::UTILS::logTextOnce(::UTILS::sourcePrefix(__FILE__, __LINE__) + "Melee attack '" + sName + "' not found!",
                       ::UTILS::LogColour::Warning, ::UTILS::LogFlag::Warning);
  return UidNil;
}

// Returns null for an unknown attack. The pointer leads into the manager's own map, so it must not
// outlive the manager.
const MeleeAttackDefinition* MeleeManager::findAttack(const Uuid& uuid) const {
  auto it = m_mapAttacks.find(attackKey(uuid));
  return it != m_mapAttacks.end() ? &it->second : nullptr;
}

// Tick numbers ----------------------------------------------------------------------------------

namespace {
// Returns null until a first sample has come in, and for an index outside the sample array.
const TickLag::Sample* newestSample(const TickLag* pTickLag) {
  if (!pTickLag || pTickLag->m_uSampleCount == 0 || pTickLag->m_iSampleIndex < 0 ||
      pTickLag->m_iSampleIndex >= int32_t(TickLag::kSampleCount))
    return nullptr;
  return &pTickLag->m_arrSamples[size_t(pTickLag->m_iSampleIndex)];
}
} // namespace

// The host's tick is the client's less the echoed client tick and half the round trip (rounded
// up), plus the host's tick when it answered; 32-bit wrapping arithmetic throughout.
uint32_t MeleeManager::toHostTick(uint32_t uClientTick, const TickLag* pTickLag) {
  // Example: client tick 1000, a sample with client tick 990, server tick 500 and echo delay 5.
  // Half the trip is (5 + 1) / 2 = 3, and the result is 1000 - 990 - 3 + 500 = 507.
  const TickLag::Sample* pSample = newestSample(pTickLag);
  if (!pSample) return 0;
  // Taken as signed and widened to 64 bits, so adding 1 cannot overflow and a negative delay is
  // halved as a negative number.
  const uint32_t uHalfTrip = uint32_t((int64_t(int32_t(pSample->uEchoDelay)) + 1) / 2);
  return uClientTick - pSample->uClientTick - uHalfTrip + pSample->uServerTick;
}

uint32_t MeleeManager::toClientTick(uint32_t uHostTick, const TickLag* pTickLag) {
  const TickLag::Sample* pSample = newestSample(pTickLag);
  // With no sample the tick is 0, which lies in the past once ticks are counting, so the blow is
  // resolved at the next update and not held back.
  if (!pSample) return 0;
  const uint32_t uHalfTrip = uint32_t((int64_t(int32_t(pSample->uEchoDelay)) + 1) / 2);
  // Adds what is left of the delay after the rounded-up half. With a delay of 5 that is 5 - 3 = 2,
  // so host tick 507 and the sample (990, 500) give 507 + 990 + 2 - 500 = 999.
  return uHostTick + pSample->uClientTick + pSample->uEchoDelay - uHalfTrip - pSample->uServerTick;
}

// Swings -------------------------------------------------------------------------------------------

namespace {
// The standard heap functions keep the largest element in front. Comparing the other way round
// puts the earliest tick there. Records with equal ticks come out in no set order.
bool laterTick(const MeleeAttackRecord& a, const MeleeAttackRecord& b) { return a.uTick > b.uTick; }
} // namespace

// Announces a swing; nothing is struck here. The blow lands when update reaches its tick, with the
// origin and range given now, while the attacker's character is looked up only then.
void MeleeManager::meleeAttack(const Uuid& attack, int32_t iDamage, uint16_t uWorldId, const Vec3& origin,
                               const Vec3& range, uint8_t uAttackerKind, int32_t iAttackerId,
                               int32_t iDelayTicks, float fPower) {
  const uint32_t uKey = attackKey(attack);
  if (!m_mapAttacks.count(uKey)) {
    RW_LOG_ERROR_ONCE("Attack not defined: '", attack.toString(), "'");
    return;
  }
  // A range without length has no direction to sweep along. The comparison is negated so that NaN
  // fails it as well.
  if (!isFinite(origin) || !isFinite(range) || !std::isfinite(fPower) ||
      !(glm::dot(range, range) >= kZeroLength2)) {
    RW_LOG_ERROR("Melee attack '", attack.toString(),
                 "' refused: its origin, range or power is not finite, or its range has no length");
    return;
  }
  MeleeAttackRecord record;
  record.uAttackKey = uKey;
  record.iDamage = iDamage;
  record.uWorldId = uWorldId;
  record.origin = origin;
  record.range = range;
  // A client counts its own ticks: the record travels in the host's numbering.
  const uint32_t uNow =
      SharedCore::isServer() ? m_uTickInProgress : toHostTick(m_uTickInProgress, g_rigworkTickLag);
  // The cast lets a negative delay subtract through wrapping. On the server, tick 100 with a delay
  // of 10 gives 110, and update resolves the blow in tick 111, the first one past it.
  record.uTick = uNow + uint32_t(iDelayTicks);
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
  // A machine that has not loaded this attack drops the blow quietly.
  if (!m_mapAttacks.count(record.uAttackKey)) return;
  // A peer's record must not carry values the physics cannot take.
  if (!isFinite(record.origin) || !isFinite(record.range) || !std::isfinite(record.fPower) ||
      !(glm::dot(record.range, record.range) >= kZeroLength2)) {
    RW_LOG_ERROR(
        "A melee record with a non-finite origin, range or power, or a range of no length, was dropped");
    return;
  }
  // Converted before queueing, since both the heap order and update's test work in this machine's
  // own ticks.
  if (!SharedCore::isServer()) record.uTick = toClientTick(record.uTick, g_rigworkTickLag);
  m_vecQueue.push_back(record);
  std::push_heap(m_vecQueue.begin(), m_vecQueue.end(), laterTick);
}

// Resolves all overdue blows, earliest first. The comparison is strict: a blow due in the tick now
// in progress waits for the next one.
void MeleeManager::update(uint32_t) {
  while (!m_vecQueue.empty() && m_vecQueue.front().uTick < m_uTickInProgress) {
    std::pop_heap(m_vecQueue.begin(), m_vecQueue.end(), laterTick);
    // pop_heap has moved the earliest record to the back. It is copied and removed before
    // resolving, so the queue is a valid heap again if a hook called on the way queues another
    // swing.
    const MeleeAttackRecord record = m_vecQueue.back();
    m_vecQueue.pop_back();
    resolve(record);
  }
}

// Resolution --------------------------------------------------------------------------------------

void MeleeManager::resolve(const MeleeAttackRecord& record) {
  MeleeHitContext context;
  context.record = record;
  std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(record.uWorldId, true) : nullptr;
  context.pPhysics = pWorld ? pWorld->m_pPhysics.get() : nullptr;
  if (!context.pPhysics) return;
  // Stays -1 when the player or unit is gone or has no character, which ends the blow below.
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
  context.pCharacter = g_rigworkCharacterManager && iCharacterId >= 0
                           ? g_rigworkCharacterManager->getCharacter(iCharacterId, true)
                           : nullptr;
  // Checked when the blow lands and not when it was swung: an attacker who has lost its character
  // or changed worlds in the meantime strikes nothing.
  if (!context.pCharacter || context.pCharacter->getWorldId() != record.uWorldId) return;
  // The swing starts at or near the attacker, so its own collision objects must be left out of the
  // casts or it would strike itself first.
  if (const std::shared_ptr<CharacterPhysicsProxy>& pProxy = context.pCharacter->getPhysicsProxy()) {
    for (const btCollisionObject* pObject :
         {pProxy->m_pTickRaycastCollisionObject, pProxy->m_pTickRaycastCollisionObject2})
      if (pObject) context.setIgnore.insert(pObject);
  }
  auto it = m_mapAttacks.find(record.uAttackKey);
  if (it == m_mapAttacks.end()) return;
  const MeleeAttackDefinition& attack = it->second;
  PhysicsBase& physics = *context.pPhysics;

  RaycastResult primary;
  bool bPrimary = false;
  std::vector<RaycastResult> vecBox;
  if (attack.uType == MeleeAttackDefinition::kSphere) {
    btSphereShape sphere(attack.fRadius);
    // The vectors passed are the start and the displacement, not the start and the end point. The
    // sweep yields one target at most, while the box search below can yield several.
    bPrimary = physics.convexSweepIgnoring(EPhysicsCastWorld::TickRaycastWorld, &sphere,
                                           toBullet(record.origin), toBullet(record.range), primary,
                                           context.setIgnore, kMeleeGroup, kPrimaryMask);
  } else {
    findBoxTargets(context, record.range, attack.fRadius, attack.fHalfHeight, vecBox);
  }

  if (bPrimary) {
    // A single target takes the whole push, hence the shared count of 1.
    hit(primary, record, 1);
  } else if (attack.bUseWideFallback) {
    // A sphere a little wider than any swing, its far side reaching the full range, for characters.
    const float fLength = glm::length(record.range);
    RaycastResult wide;
    bool bWide = false;
    // The centre moves a radius less than the range so that the front of the sphere ends at full
    // reach: with a range of 3 it travels 2.75. A swing hardly longer than the radius skips the
    // sweep and goes straight to the box.
    if (fLength - kWideRadius > kMinSweepLength) {
      btSphereShape sphere(kWideRadius);
      const Vec3 sweep = record.range / fLength * (fLength - kWideRadius);
      bWide = physics.convexSweepIgnoring(EPhysicsCastWorld::TickRaycastWorld, &sphere,
                                          toBullet(record.origin), toBullet(sweep), wide, context.setIgnore,
                                          kMeleeGroup, CollisionFilter::Character);
    }
    if (bWide) {
      hit(wide, record, 1);
    } else {
      // Failing that, what a wide box holds that lies best along the swing, within 60 degrees and
      // within reach.
      std::vector<RaycastResult> vecWide;
      findBoxTargets(context, record.range, kWideHalfExtent, kWideHalfExtent, vecWide);
      const Vec3 forward = normalisedOrZero(record.range);
      // 0.5 is the cosine of 60 degrees. Both this limit and the best so far must be beaten
      // strictly, so the first of two equal candidates wins.
      float fBest = 0.5f;
      const RaycastResult* pBest = nullptr;
      for (const RaycastResult& candidate : vecWide) {
        // Normalised for the angle only; its full length is what is held against the reach.
        const Vec3 direction = fromBullet(candidate.directionWorld);
        const float fCosine = glm::dot(forward, normalisedOrZero(direction));
        if (fCosine > fBest && glm::length(direction) <= fLength) {
          fBest = fCosine;
          pBest = &candidate;
        }
      }
      if (pBest) hit(*pBest, record, 1);
    }
  }

  // Each target gets the number of targets, by which applyHit divides the push: two struck bodies
  // take half each.
  for (const RaycastResult& boxHit : vecBox)
    hit(boxHit, record, uint32_t(vecBox.size()));
}

void MeleeManager::hit(const RaycastResult& result, const MeleeAttackRecord& record,
                       uint32_t uSharedCount) const {
  // The effects come first because they look up the struck object's material and colour, and
  // applyHit may destroy or remove that object.
  playHitEffects(result, record);
  if (SharedCore::isServer()) applyHit(result, record, uSharedCount);
}

// Appends to vecOut what a box along the swing touches and the origin can reach. Two contact tests
// collect candidates; each is then confirmed by a cast from the origin, and the cast's result is
// what gets stored, not the contact.
void MeleeManager::findBoxTargets(const MeleeHitContext& context, const Vec3& range, float fHalfWidth,
                                  float fHalfHeight, std::vector<RaycastResult>& vecOut) const {
  PhysicsBase& physics = *context.pPhysics;
  btCollisionWorld* pWorld = physics.getCastWorld(EPhysicsCastWorld::TickRaycastWorld);
  if (!pWorld) return;
  const Vec3 origin = context.record.origin;
  const float fLength = glm::length(range);

  // The box lies along the swing: its local y axis is the swing direction.
  btTransform frame = btTransform::getIdentity();
  // The box is centred halfway along the swing, so it spans from the origin to the full range.
  frame.setOrigin(toBullet(origin + range * 0.5f));
  if (glm::dot(range, range) >= kZeroLength2) {
    const Vec3 f = range / fLength;
    // Builds three perpendicular axes and sets them as the columns of the basis. For a level swing
    // along x, side comes out as about (0, -1, 0) and top as about (0, 0, 1), so the half width
    // lies sideways and the half height upright.
    const Vec3 up = f == kReferenceUp ? kReferenceUpFlipped : kReferenceUp;
    const Vec3 side = glm::normalize(glm::cross(f, up));
    const Vec3 top = glm::cross(side, f);
    frame.setBasis(btMatrix3x3(side.x, f.x, top.x, side.y, f.y, top.y, side.z, f.z, top.z));
  }
  btBoxShape box(btVector3(fHalfWidth, fLength * 0.5f, fHalfHeight));
  btCollisionObject query;
  query.setCollisionShape(&box);
  query.setWorldTransform(frame);

  ProxyPenetrationListResultCallback proxies(&query);
  proxies.m_collisionFilterGroup = kMeleeGroup;
  proxies.m_collisionFilterMask = kBoxProxyMask;
  pWorld->contactTest(&query, proxies);
  BodyPenetrationListResultCallback bodies(&query);
  bodies.m_collisionFilterGroup = kMeleeGroup;
  bodies.m_collisionFilterMask = CollisionFilter::DynamicBody | CollisionFilter::StaticBody;
  pWorld->contactTest(&query, bodies);

  // Characters, harvestables and lifts count when the origin sees them.
  std::vector<std::pair<PhysicsProxyType, Vec3>> arrLists[3];
  // Runs parallel to arrLists: the same index must name the same target, so both are always filled
  // together. List 0 holds characters, 1 harvestables and 2 lifts.
  std::vector<int32_t> arrIds[3];
  for (PhysicsProxy* pProxy : proxies.m_setProxies) {
    const int32_t iId = pProxy->m_iObjectId;
    switch (pProxy->getType()) {
    case PhysicsProxyType::Character: {
      // The contact test is not given setIgnore, so the attacker has to be left out by id.
      if (int32_t(context.pCharacter->getId()) == iId) break;
      const auto* pCharacter = static_cast<const CharacterPhysicsProxy*>(pProxy);
      const btCollisionObject* pObject = pCharacter->m_pTickRaycastCollisionObject;
      if (!pObject) break;
      arrLists[0].push_back(
          {PhysicsProxyType::Character, fromBullet(pObject->getWorldTransform().getOrigin())});
      arrIds[0].push_back(iId);
      break;
    }
    case PhysicsProxyType::Harvestable: {
      std::shared_ptr<Harvestable> pHarvestable =
          g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(iId) : nullptr;
      if (!pHarvestable) break;
      arrLists[1].push_back({PhysicsProxyType::Harvestable, pHarvestable->m_vPosition});
      arrIds[1].push_back(iId);
      break;
    }
    case PhysicsProxyType::Lift: {
      std::shared_ptr<Lift> pLift =
          g_rigworkLiftManager ? g_rigworkLiftManager->getLift(uint32_t(iId)) : nullptr;
      if (!pLift) break;
      const Vec3i& cell = pLift->getPosition();
      // A lift's position counts cells a quarter unit wide: cell (4, 8, 2) lies at (1, 2, 0.5).
      arrLists[2].push_back(
          {PhysicsProxyType::Lift, Vec3(float(cell.x), float(cell.y), float(cell.z)) * 0.25f});
      arrIds[2].push_back(iId);
      break;
    }
    default:
      break;
    }
  }
  for (int iList = 0; iList < 3; ++iList) {
    for (size_t i = 0; i < arrLists[iList].size(); ++i) {
      const auto& [eType, position] = arrLists[iList][i];
      const Vec3 toTarget = position - origin;
      // A target exactly at the origin gives no direction to cast along.
      if (!(glm::dot(toTarget, toTarget) >= kZeroLength2)) continue;
      RaycastResult sight;
      if (!physics.raycastIgnoring(toBullet(origin), toBullet(toTarget), sight, context.setIgnore,
                                   kSightMask))
        continue;
      // The ray must strike the target itself; anything in front of it hides it. The type is
      // compared along with the id because objects of different kinds can carry the same number.
      if (sight.type != eType || int32_t(sight.objectId) != arrIds[iList][i]) continue;
      vecOut.push_back(sight);
    }
  }

  // Each body contact is aimed at a point a little inside its shape and counts when a small sphere
  // swept there strikes a body within reach of the box.
  const btVector3 halfExtents = box.getHalfExtentsWithoutMargin();
  for (const BodyPenetration& penetration : bodies.m_setPenetrations) {
    btVector3 aim = penetration.point;
    const auto* pCompound =
        penetration.pObject ? dynamic_cast<const btCompoundShape*>(penetration.pObject->getCollisionShape())
                            : nullptr;
    // Without a known body and a valid child index, the contact point itself is aimed at.
    const bool bBody = g_rigworkCreationManager && g_rigworkCreationManager->getBody(penetration.iBodyId);
    if (bBody && pCompound && penetration.iChildIndex >= 0 &&
        penetration.iChildIndex < pCompound->getNumChildShapes()) {
      const btVector3 centre = penetration.pObject->getWorldTransform() *
                               pCompound->getChildTransform(penetration.iChildIndex).getOrigin();
      const btVector3 inward = centre - penetration.point;
      // Moves the aim from the surface towards the child's centre. A contact at 2.0 along the
      // swing with its centre at 2.5 is aimed at 2.125, and the overshoot below makes the sweep
      // 2.165 long. When contact and centre coincide there is no inward direction, and the aim
      // stays.
      if (inward.length() >= kCentreEpsilon) aim = penetration.point + inward.normalized() * kAimDepth;
    }
    btVector3 aimVector = aim - toBullet(origin);
    if (!(aimVector.length2() >= kZeroLength2)) continue;
    aimVector += aimVector.normalized() * kAimOvershoot;
    btSphereShape probe(kProbeRadius);
    RaycastResult strike;
    // Whatever body the probe meets is the one struck, even if the contact belonged to another
    // behind it. A joint, or anything else that is not a body, in the way ends this contact.
    if (!physics.convexSweepIgnoring(EPhysicsCastWorld::TickRaycastWorld, &probe, toBullet(origin), aimVector,
                                     strike, context.setIgnore, -1, kSightMask) ||
        strike.type != PhysicsProxyType::Body)
      continue;
    // For a rotation the transpose is the inverse, so this turns the strike point into the box's
    // own axes. halfExtents leaves out Bullet's collision margin, so kBoxReach is counted from a
    // little inside the faces.
    const btVector3 local = frame.getBasis().transpose() * (strike.pointWorld - frame.getOrigin());
    bool bInside = true;
    for (int iAxis = 0; iAxis < 3 && bInside; ++iAxis)
      bInside = std::fabs(float(local[iAxis])) <= float(halfExtents[iAxis]) + kBoxReach;
    if (bInside) vecOut.push_back(strike);
  }
}

// Chooses the effect's parameters by what was struck. If the object has vanished in the meantime,
// the effect still plays, only without its material, colour and size.
void MeleeManager::playHitEffects(const RaycastResult& hit, const MeleeAttackRecord& record) const {
  std::vector<std::pair<std::string, float>> vecParameters = {{"Velocity_max_50", 10.0f},
                                                              {"Phys_energy", 12.5f}};
  std::vector<std::pair<std::string, Vec4>> vecColours;
  // Effect parameters are floats, so the material id is passed as one; without the material
  // manager it is 0.
  auto material = [](const std::string& sName) {
    return g_rigworkMaterialIdManager ? float(g_rigworkMaterialIdManager->getMaterialId(sName)) : 0.0f;
  };
  const Vec3 point = fromBullet(hit.pointWorld);
  switch (hit.type) {
  case PhysicsProxyType::Body: {
    std::shared_ptr<ChildShape> pShape = childShapeOf(int32_t(hit.objectId), hit.childIndex);
    if (pShape && g_rigworkShapeManager) {
      vecParameters.push_back(
          {"Material", material(g_rigworkShapeManager->getPhysicsMaterial(pShape->getUuid()))});
      vecColours.push_back({"Color", colourOf(pShape->getColor())});
      // The size grows with mass: a mass of 7680 gives 0.1.
      vecParameters.push_back(
          {"Size", g_rigworkShapeManager->getMass(pShape->getUuid(), pShape->getSize()) / 76800.0f});
    }
    break;
  }
  case PhysicsProxyType::BodyJoint:
  case PhysicsProxyType::Joint: {
    std::shared_ptr<Joint> pJoint =
        g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(hit.objectId) : nullptr;
    if (pJoint && pJoint->getBodyA() && g_rigworkShapeManager) {
      vecParameters.push_back(
          {"Material", material(g_rigworkShapeManager->getPhysicsMaterial(pJoint->getUuid()))});
      vecColours.push_back({"Color", colourOf(pJoint->getColor())});
      const int32_t iSizeClass = pJoint->getSizeClass();
      // Joints are sized by their size class, with 0 counted as 1: class 2 gives 2 / 384, about
      // 0.005.
      vecParameters.push_back({"Size", float(iSizeClass == 0 ? 1 : iSizeClass) / 384.0f});
    }
    break;
  }
  case PhysicsProxyType::Harvestable: {
    std::shared_ptr<Harvestable> pHarvestable =
        g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(int32_t(hit.objectId))
                                    : nullptr;
    if (pHarvestable) {
      const std::shared_ptr<const HarvestableData>& pData = pHarvestable->m_pHarvestableData;
      vecParameters.push_back({"Material", material(pData ? pData->m_strMaterial : std::string())});
      vecColours.push_back({"Color", Vec4(pHarvestable->m_vColour.r, pHarvestable->m_vColour.g,
                                          pHarvestable->m_vColour.b, pHarvestable->m_vColour.a)});
      vecParameters.push_back({"Size", (pData ? pData->m_fMass : 0.0f) / 76800.0f});
    }
    break;
  }
  case PhysicsProxyType::TerrainSurface:
    vecParameters.push_back(
        {"Material", g_rigworkMaterialIdManager
                         ? float(g_rigworkMaterialIdManager->getGroundMaterialId(point, record.uWorldId))
                         : 0.0f});
    // Ground has no mass to measure. This fixed size, about 0.026, equals that of an object with a
    // mass of 2000.
    vecParameters.push_back({"Size", 1.0f / 38.4f});
    break;
  case PhysicsProxyType::TerrainAsset: {
    Uuid asset;
    // The hit carries the asset's id as plain bytes; they are put into a uuid to find the asset's
    // material.
    std::copy(hit.assetId.begin(), hit.assetId.end(), asset.m_arrBytes.begin());
    std::shared_ptr<TerrainAssetPhysicsProxy> pEntry =
        g_rigworkMaterialIdManager ? g_rigworkMaterialIdManager->findAssetMaterial(asset) : nullptr;
    if (!pEntry) {
      RW_ASSERT_TEXT("pTerrainAssetProxy");
    } else if (pEntry->m_pAssetPhysics) {
      vecParameters.push_back({"Material", float(pEntry->m_pAssetPhysics->m_iMaterialId)});
      vecParameters.push_back({"Size", pEntry->m_pAssetPhysics->m_fMass / 76800.0f});
    }
    break;
  }
  case PhysicsProxyType::Lift:
    vecParameters.push_back({"Material", material("Metal")});
    vecParameters.push_back({"Size", 0.0f});
    break;
  case PhysicsProxyType::VoxelTerrain:
    vecParameters.push_back({"Material", 1.0f});
    vecParameters.push_back({"Size", 1.0f / 38.4f});
    break;
  case PhysicsProxyType::Character:
    break;
  default:
    return; // nothing else is struck
  }
  if (!g_rigworkEffectManager) return;
  g_rigworkEffectManager->playEffect(kHitEffect, record.uWorldId, point, Vec3(0.0f),
                                     rotationOnto(fromBullet(hit.normalWorld)), std::move(vecParameters),
                                     std::move(vecColours));
  // A character gets the general hit effect but not the attack's own impact effect.
  if (hit.type == PhysicsProxyType::Character) return;
  auto it = m_mapAttacks.find(record.uAttackKey);
  if (it != m_mapAttacks.end() && !it->second.sImpactEffect.empty())
    g_rigworkEffectManager->playEffect(it->second.sImpactEffect, record.uWorldId, point, Vec3(0.0f),
                                       Quat(1.0f, 0.0f, 0.0f, 0.0f), {});
}

// What a struck object's script hears of a hit: the attacker as a callback object, the hit point
// and normal, the swing's direction, damage and power.
LuaMeleeArgs MeleeManager::meleeHitRecord(const RaycastResult& hit, const MeleeAttackRecord& record) {
  // Zeroed first, so members not set here hold no stray values. The direction is given unit
  // length, so scripts do not see the swing's reach in it.
  LuaMeleeArgs args{};
  args.uAttackerKind = uint8_t(record.uAttackerKind == kPlayerAttacker ? CallbackObjectKind::Player
                               : record.uAttackerKind == kUnitAttacker ? CallbackObjectKind::Unit
                                                                       : CallbackObjectKind::None);
  args.iAttackerId = record.iAttackerId;
  args.position = fromBullet(hit.pointWorld);
  args.normal = fromBullet(hit.normalWorld);
  args.direction = normalisedOrZero(record.range);
  args.iDamage = record.iDamage;
  args.fPower = record.fPower;
  return args;
}

// Does the server's part of a hit. The struck object is dealt with in its case, which also fills
// in what the world's script is told. A case left by break still reaches the world callback at the
// end; a return leaves the world uninformed.
void MeleeManager::applyHit(const RaycastResult& hit, const MeleeAttackRecord& record,
                            uint32_t uSharedCount) const {
  auto it = m_mapAttacks.find(record.uAttackKey);
  if (it == m_mapAttacks.end()) return;
  const MeleeAttackDefinition& attack = it->second;
  // At least 1, since the push is divided by it.
  const float fShare = float(std::max<uint32_t>(uSharedCount, 1));

  LuaWorldMeleeArgs world{};
  world.melee = meleeHitRecord(hit, record);
  world.uHitKind = uint8_t(CallbackObjectKind::None);
  world.iHitId = -1;
  // Refers into the world's record, so the object's script and the world's script get the same
  // details.
  const LuaMeleeArgs& event = world.melee;

  switch (hit.type) {
  case PhysicsProxyType::Body:
  case PhysicsProxyType::BodyJoint:
  case PhysicsProxyType::Joint: {
    if (!g_rigworkCreationManager) break;
    std::shared_ptr<ChildShape> pShape;
    float fMagnitude = 0.0f;
    if (hit.type == PhysicsProxyType::Body) {
      pShape = childShapeOf(int32_t(hit.objectId), hit.childIndex);
      if (pShape) {
        const float fMass = bodyMass(int32_t(hit.objectId));
        const float fPower = record.fPower;
        // The push grows with mass but never exceeds the power. With mass 100 and power 1000 it is
        // 10 * 1000 * 0.0024 + 100 * 1000 * 0.002 = 24 + 200 = 224, or 112 each for two targets. A
        // static body has mass 0 and gets no push.
        fMagnitude = std::min(fPower, std::sqrt(fMass) * fPower * 0.0024f + fMass * fPower * 0.002f) / fShare;
        if (g_rigworkShapeManager &&
            (g_rigworkShapeManager->getShapeFlags(pShape->getUuid()) & kHarvestablePartFlag))
          fMagnitude *= 0.1f;
        // Applied last, after sharing and the tenth for flagged parts. An impulse of 50 times the
        // mass changes a body's speed by 50 at most, which protects light bodies from strong
        // blows.
        fMagnitude = std::min(fMagnitude, fMass * 50.0f);
      }
    } else {
      std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(hit.objectId);
      std::shared_ptr<RigidBody> pBodyA = pJoint ? pJoint->getBodyA() : nullptr;
      if (!pBodyA) return; // a joint with nothing to hold tells nobody, the world included
      // The shape the joint sits on takes the blow in the joint's place: it is pushed and
      // destroyed as if struck itself. The push here follows body A's mass and not the power.
      pShape = g_rigworkCreationManager->getChildShape(pJoint->m_uShapeAId);
      fMagnitude = bodyMass(pBodyA->getBodyId()) / fShare;
    }
    if (!pShape) break;
    // A controller id of 0 means that the shape has no script behind it.
    if (pShape->m_uControllerId != 0)
      if (const auto fnHitPart = getGameplayHooks().fnMeleeHitPart) fnHitPart(pShape->m_uControllerId, event);
    // Set before the physics is looked up, so the world hears of the shape even when its body has
    // no proxy and is neither pushed nor destroyed.
    world.uHitKind = uint8_t(CallbackObjectKind::Shape);
    world.iHitId = int32_t(pShape->getId());
    std::shared_ptr<RigidBody> pBody = pShape->getBody();
    std::shared_ptr<BodyPhysicsProxy> pProxy =
        pBody ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()) : nullptr;
    if (!pProxy) break;
    btVector3 direction = hit.directionWorld;
    btRigidBody* pRigidBody = pProxy->m_pDynamicsWorldRigidBody;
    if (pProxy->isDynamic() && pRigidBody && direction.length2() > 1.1920929e-7f) {
      direction.normalize();
      // The vector is not normalised again, so steep swings push less: (0.6, 0, -0.8) becomes
      // (0.6, 0, 0), and a swing straight down does not push at all.
      if (direction.z() < 0.0f) direction.setZ(0.0f); // a downward swing pushes sideways only
      PhysicsRequest request;
      request.iTargetBodyId = pBody->getBodyId();
      request.vector = direction * fMagnitude;
      // Measured from the centre of mass, so a blow off centre also turns the body.
      request.offset = hit.pointWorld - pRigidBody->getCenterOfMassPosition();
      request.worldSpace = 1;
      if (std::shared_ptr<World> pWorld =
              g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(record.uWorldId, true) : nullptr;
          pWorld && pWorld->m_pPhysics)
        pWorld->m_pPhysics->queueImpulse(request);
    }
    // The hit cell is found by following the swing into the shape.
    if (const auto fnDestroy = getGameplayHooks().fnDestroyShapeByHit)
      fnDestroy(pShape->getId(), fromBullet(hit.pointWorld), event.direction, attack.destruction);
    break;
  }
  case PhysicsProxyType::Character: {
    std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(int32_t(hit.objectId), true)
                                  : nullptr;
    if (!pCharacter) break;
    // The owner id is a player's or a unit's depending on the character, so the matching manager
    // must be asked. The owner's script and the character's own script are both told, each under
    // its own callback name.
    if (pCharacter->isPlayer()) {
      if (std::shared_ptr<Player> pPlayer =
              g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(pCharacter->getOwnerId()) : nullptr)
        pushMelee(LuaScriptClassId::Player, pPlayer->m_iScriptRef, pPlayer->m_scriptClass, "server_onMelee",
                  event);
    } else if (std::shared_ptr<Unit> pUnit =
                   g_rigworkUnitManager ? g_rigworkUnitManager->getUnit(pCharacter->getOwnerId()) : nullptr) {
      pushMelee(LuaScriptClassId::Unit, pUnit->m_iScriptRef, pUnit->m_scriptClass, "server_onMelee", event);
    }
    pushMelee(LuaScriptClassId::Character, pCharacter->m_iScriptRef, pCharacter->m_scriptClass,
              "client_onMelee", event);
    world.uHitKind = uint8_t(CallbackObjectKind::Character);
    world.iHitId = pCharacter->getId();
    break;
  }
  case PhysicsProxyType::Harvestable: {
    std::shared_ptr<Harvestable> pHarvestable =
        g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(int32_t(hit.objectId))
                                    : nullptr;
    if (!pHarvestable) break;
    // One script instance hears the blow under both names, each only if its class has that
    // callback.
    for (const char* szCallback : {"server_onMelee", "client_onMelee"})
      pushMelee(LuaScriptClassId::Harvestable, pHarvestable->m_iScriptRef, pHarvestable->m_scriptClass,
                szCallback, event);
    world.uHitKind = uint8_t(CallbackObjectKind::Harvestable);
    world.iHitId = int32_t(hit.objectId);
    break;
  }
  case PhysicsProxyType::Lift: {
    std::shared_ptr<Lift> pLift =
        g_rigworkLiftManager ? g_rigworkLiftManager->getLift(hit.objectId) : nullptr;
    if (!pLift) break;
    world.uHitKind = uint8_t(CallbackObjectKind::Lift);
    world.iHitId = int32_t(hit.objectId);
    // Only a unit's blow wears a lift down. A player's blow ends here, but the world is still told
    // of it.
    if (record.uAttackerKind != kUnitAttacker) break;
    // A lift at level 1 or higher only has its hit counter lowered; one below that is removed
    // through the hook.
    if (pLift->getLevel() >= 1) {
      pLift->decreaseHitCounter();
    } else if (const auto fnRemove = getGameplayHooks().fnRemoveLift) {
      fnRemove(int32_t(hit.objectId));
    }
    break;
  }
  case PhysicsProxyType::VoxelTerrain:
    world.uHitKind = uint8_t(CallbackObjectKind::Terrain);
    break;
  // Types without a case of their own still lead to the world callback, with kind None and id -1.
  default:
    break;
  }

  std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(record.uWorldId, true) : nullptr;
  if (!pWorld) {
    RW_LOG_WARNING("A client tried to do a melee hit in a non-existent world: ", record.uWorldId);
    return;
  }
  // The world's script gets the larger record, which also says what kind of object was struck and
  // its id.
  pushMelee(LuaScriptClassId::World, pWorld->m_iScriptRef, pWorld->m_worldScriptSettings, "server_onMelee",
            world);
}
