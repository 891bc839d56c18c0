/*
 * Loads projectile definitions from JSON, finds them by index, UUID or name, and turns shots into
 * packets and projectiles in per-id worlds. Packets carry a definition's index, not its UUID, so
 * machines that exchange them need the same definitions loaded in the same order. A shot goes from
 * fireProjectile to sendFire, which stores or sends the packet and spawns a local copy at once.
 * The host puts client packets back into the channel under keys of its own, and received packets
 * spawn in the world they name. A world has to be created before shots or packets for it have any
 * effect.
 */
#include "physics/ProjectileManager.h"

#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "physics/ProjectileWorld.h"
#include "renderer/RenderableUtil.h"

#include <json/json.h>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

// Set by the constructor and cleared by the destructor, so it is null outside the manager's
// lifetime.
ProjectileManager* g_rigworkProjectileManager = nullptr;

namespace {

constexpr uint8_t kProjectileMaterialCategory = 4;

// Refuses a definition whose member has a type the reader cannot use, naming file and key.
class DefinitionReader {
public:
  DefinitionReader(const Json::Value& object, const std::string& sSource)
      : m_object(object), m_sSource(sSource) {}

  // Failure is remembered rather than acted on at once: the caller reads every key first, so one
  // pass logs each key with a wrong type.
  bool ok() const { return m_bOk; }

  float number(const char* szKey, float fDefault) {
    return static_cast<float>(numberOf(m_object, szKey, fDefault));
  }
  // A missing key and an explicit null both give the default without an error. Booleans are
  // accepted and read as 0 or 1.
  double numberOf(const Json::Value& object, const char* szKey, double dDefault) {
    const Json::Value& value = object[szKey];
    if (value.isNull()) return dDefault;
    // The comma expression logs and marks the failure, then returns the default so that reading
    // can go on.
    if (!value.isNumeric() && !value.isBool()) return fail(szKey, "a number", value), dDefault;
    return value.asDouble();
  }
  std::string text(const char* szKey, const char* szDefault) { return textOf(m_object, szKey, szDefault); }
  std::string textOf(const Json::Value& object, const char* szKey, const char* szDefault) {
    const Json::Value& value = object[szKey];
    if (value.isNull()) return szDefault;
    if (!value.isString()) return fail(szKey, "a string", value), szDefault;
    return value.asString();
  }
  bool flag(const char* szKey, bool bDefault) { return flagOf(m_object, szKey, bDefault); }
  bool flagOf(const Json::Value& object, const char* szKey, bool bDefault) {
    const Json::Value& value = object[szKey];
    if (value.isNull()) return bDefault;
    if (!value.isBool() && !value.isNumeric()) return fail(szKey, "a boolean", value), bDefault;
    // Any non-zero number counts as true, so 0.5 is true.
    return value.isBool() ? value.asBool() : value.asDouble() != 0.0;
  }
  // An unsigned count: limited to 32 bits.
  uint32_t countOf(const Json::Value& object, const char* szKey, uint32_t uDefault) {
    const double dValue = numberOf(object, szKey, uDefault);
    // Written as a negation so that NaN joins zero and negative values here; converting those to
    // unsigned would be undefined.
    if (!(dValue > 0.0)) return 0;
    // Fractions are cut off and large values held at the top: 2.9 becomes 2 and 5000000000 becomes
    // 0xFFFFFFFF.
    return dValue >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(dValue);
  }

private:
  void fail(const char* szKey, const char* szWanted, const Json::Value& value) {
    RW_LOG_ERROR(m_sSource, ": key \"", szKey, "\" must be ", szWanted, ", not ", jsonTypeName(value.type()),
                 "; projectile refused.");
    m_bOk = false;
  }

  // Both members are references, so the JSON object and the source text must outlive the reader.
  const Json::Value& m_object;
  const std::string& m_sSource;
  bool m_bOk = true;
};

// The version is the high half of byte 6: 0x42 there means version 4. A nil UUID has version 0 and
// fails.
bool validVersion(const Uuid& uuid) {
  const int iVersion = uuid.m_arrBytes[6] >> 4;
  return iVersion >= 1 && iVersion <= 5;
}

// Packs the colour as red, green, blue and a full alpha byte, so "#ff8000" becomes 0xFF8000FF.
// Text that is too short or not hexadecimal gives opaque white. Characters after the sixth digit
// are ignored, so "ff800080" gives the same orange.
uint32_t parseHexColor(const std::string& sText) {
  std::string s = sText;
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  if (s.size() < 6) return 0xFFFFFFFF;
  uint32_t uRgb = 0;
  for (size_t i = 0; i < 6; ++i) {
    const char c = s[i];
    uint32_t uDigit = 0;
    if (c >= '0' && c <= '9')
      uDigit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      uDigit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      uDigit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return 0xFFFFFFFF;
    uRgb = (uRgb << 4) | uDigit;
  }
  return (uRgb << 8) | 0xFF;
}

// Replaces a leading content placeholder by the content's own root: "$CONTENT_DATA/a.mesh" becomes
// "$CONTENT_", the UUID and "/a.mesh". Works in place through nested arrays and objects; object
// keys and placeholders further inside a string are left alone.
void rewriteContentStrings(Json::Value& value, const Uuid& contentUuid) {
  if (value.isString()) {
    const std::string s = value.asString();
    for (const char* szPrefix : {"$CONTENT_DATA", "$MOD_DATA"}) {
      if (s.rfind(szPrefix, 0) == 0) {
        value = "$CONTENT_" + contentUuid.toString() + s.substr(std::strlen(szPrefix));
        return;
      }
    }
  } else if (value.isArray() || value.isObject()) {
    for (auto& member : value)
      rewriteContentStrings(member, contentUuid);
  }
}

// Forms the key of m_mapUuidToIndex from the 16 raw bytes. Storing and finding must both use it.
uint32_t uuidHash(const Uuid& uuid) { return XXH32(uuid.m_arrBytes.data(), 16, 0); }

// A data root this installation does not carry (or carries without projectiles) has none; that is
// not an error.
bool dataFilePresent(const std::string& sPath) {
  std::string sDirectory;
  // The root is the text before the first slash, such as "$SURVIVAL_DATA". It is checked first so
  // that an absent root ends here, before the path is validated or resolved.
  if (!DirectoryManager::getDirectoryForKey(sPath.substr(0, sPath.find('/')), sDirectory)) return false;
  if (!DirectoryManager::validatePath(sPath, "")) return false;
  std::error_code error;
  // The overload with an error code returns false on a file system error instead of throwing.
  return std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error);
}

} // namespace

ProjectileManager::ProjectileManager() {
  RW_ASSERT(g_rigworkProjectileManager == nullptr);
  g_rigworkProjectileManager = this;
}

ProjectileManager::~ProjectileManager() {
  // No scene may keep a mesh that goes with its definition.
  withdrawMeshes();
  // This is a plain pointer into m_mapWorlds and would dangle once the worlds are gone.
  m_pDrawWorld = nullptr;
  // Each world is emptied before any is destroyed, while the definitions and the global pointer
  // are still in place.
  for (auto& entry : m_mapWorlds)
    entry.second->clear();
  m_mapWorlds.clear();
  RW_ASSERT(g_rigworkProjectileManager == this);
  g_rigworkProjectileManager = nullptr;
}

uint64_t ProjectileManager::nameHash(const std::string& sName) { return hashName(sName); }

// Order matters: later definitions win lookups by UUID and name, and indices follow load order.
// Built-in files come first and are skipped quietly when absent; content sets follow in the order
// given.
void ProjectileManager::loadDefinitions(const std::vector<std::pair<std::string, Uuid>>& vecContentSets) {
  for (const char* szPath :
       {"$GAME_DATA/Projectiles/projectiles.json", "$SURVIVAL_DATA/Projectiles/projectiles.json",
        "$CHALLENGE_DATA/Projectiles/projectiles.json"})
    if (dataFilePresent(szPath)) loadDefinitionFile(szPath, UidNil);
  for (const auto& [sPath, uuid] : vecContentSets)
    loadDefinitionFile(sPath, uuid);
}

void ProjectileManager::loadDefinitionFile(const std::string& sPath, const Uuid& contentUuid) {
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return;
  // Done before any definition is read, so paths taken from the file already name their content.
  // Built-in files pass a nil UUID and keep their strings unchanged.
  if (!contentUuid.isNil()) rewriteContentStrings(root, contentUuid);
  if (!root.isObject()) {
    RW_LOG_ERROR(sPath, ": the file must hold an object with \"projectiles\".");
    return;
  }
  const Json::Value& projectiles = root["projectiles"];
  // Definitions may be listed in an array or as members of an object; a file without the key
  // simply adds none.
  if (!projectiles.isArray() && !projectiles.isObject()) return;
  int iIndex = 0;
  for (const Json::Value& definition : projectiles) {
    // The number counts from 0 and includes refused entries, so a log line points at the position
    // in the file. A refused definition does not stop the ones after it.
    readDefinition(definition, contentUuid, sPath + " (projectile " + std::to_string(iIndex++) + ")");
  }
}

// Nothing is stored until every check has passed, so a false return leaves the tables as they
// were.
bool ProjectileManager::readDefinition(const Json::Value& value, const Uuid& contentUuid,
                                       const std::string& sSource) {
  if (!value.isObject()) {
    RW_LOG_ERROR(sSource, ": a definition must be an object, not ", jsonTypeName(value.type()),
                 "; projectile refused.");
    return false;
  }
  const Json::Value& uuidValue = value["uuid"];
  if (!uuidValue.isString()) {
    RW_LOG_ERROR(sSource, ": key \"uuid\" ", uuidValue.isNull() ? "is missing" : "must be a string",
                 "; projectile refused.");
    return false;
  }
  ProjectileDefinition definition;
  const std::string sUuid = uuidValue.asString();
  if (!Uuid::tryParse(sUuid, definition.uuid) || !validVersion(definition.uuid)) {
    RW_LOG_ERROR(sSource, ": Invalid UUID '", sUuid, "'.");
    return false;
  }

  DefinitionReader reader(value, sSource);
  definition.name = reader.text("name", "");
  definition.friction = std::clamp(reader.number("friction", 0.5f), 0.0f, 1.0f);
  // std::clamp lets NaN through, because its comparisons are false; this test catches it and sets
  // 0.
  if (!(definition.friction >= 0.0f)) definition.friction = 0.0f;
  definition.mass = reader.number("mass", 1.0f);
  // The file's value is scaled by a quarter: the default of 0.5 is stored as 0.125.
  definition.radius = reader.number("radius", 0.5f) * 0.25f;
  definition.effect = reader.text("effect", "");
  definition.attachedEffect = reader.text("attachedEffect", "");
  definition.audioMass = reader.number("audiomass", 250.0f);
  definition.spin = reader.number("spin", 0.0f);
  definition.effectMaterial = reader.text("effectmaterial", "Default");
  if (const Json::Value& ammo = value["ammo"]; ammo.isObject()) {
    const std::string sAmmoUuid = reader.textOf(ammo, "uuid", "");
    if (!sAmmoUuid.empty()) {
      Uuid parsed;
      const bool bParsed = Uuid::tryParse(sAmmoUuid, parsed);
      if (bParsed) definition.ammo.uuid = parsed;
      // A bad ammo UUID is logged but does not refuse the projectile. One that parses with another
      // version is kept all the same.
      if (!bParsed || !validVersion(parsed)) RW_LOG_ERROR(sSource, ": Invalid UUID {", sAmmoUuid, "}.");
    }
    // Only the low byte is kept, so a cost of 300 is stored as 44. The same holds for amount
    // below.
    definition.ammo.cost = static_cast<uint8_t>(reader.countOf(ammo, "cost", 0) & 0xFF);
  }
  definition.amount = static_cast<uint8_t>(reader.countOf(value, "amount", 1) & 0xFF);
  definition.destruction = readDestructionSettings(value["destruction"]);
  if (const Json::Value& bounce = value["bounce"]; bounce.isObject()) {
    // The presence of the object turns bouncing on; an empty one enables it with the defaults
    // below.
    definition.bounce.enabled = 1;
    definition.bounce.hitOnBounce = reader.flagOf(bounce, "hitOnBounce", true);
    definition.bounce.bounceEffect = reader.textOf(bounce, "bounceEffect", "");
    definition.bounce.restitution = static_cast<float>(reader.numberOf(bounce, "restitution", 0.5));
    definition.bounce.maxAllowedBounces = reader.countOf(bounce, "maxAllowedBounces", 1);
    definition.bounce.minDeathVelocity = static_cast<float>(reader.numberOf(bounce, "minDeathVelocity", 1.0));
    definition.bounce.maxDeathVelocity =
        static_cast<float>(reader.numberOf(bounce, "maxDeathVelocity", 2000.0));
  }
  definition.enableImpactEffect = reader.flag("enableImpactEffect", true);
  definition.color = parseHexColor(reader.text("color", "ffffff"));
  definition.onlyHitStatic = reader.flag("onlyHitStatic", false);
  definition.enableGravity = reader.flag("enableGravity", true);
  const std::string sMesh = reader.text("mesh", "");
  // Comes after the last read so that every wrong key has been logged. Past this point only a full
  // table can refuse the definition.
  if (!reader.ok()) return false;

  if (!contentUuid.isNil()) {
    for (std::string* pEffect : {&definition.effect, &definition.attachedEffect}) {
      if (pEffect->empty()) continue;
      const std::string sCandidate = contentUuid.toString() + *pEffect;
      // A content effect is used under its UUID-prefixed name only if the callback confirms that
      // name; otherwise, or with no callback set, the name stays as written.
      if (m_effectExists && m_effectExists(sCandidate)) *pEffect = sCandidate;
    }
  }

  const uint32_t uHash = uuidHash(definition.uuid);
  // The earlier definition keeps its slot and only the lookup moves. If index 3 is redefined when
  // ten are loaded, the UUID now leads to 10, while packets carrying 3 still reach the old one.
  if (m_mapUuidToIndex.count(uHash)) RW_LOG_WARNING("Projectile '", definition.name, "' overwritten!");
  // Indices are 16 bits wide. Stopping at 0xFFFF entries makes 0xFFFE the highest index.
  if (m_vecDefinitions.size() >= 0xFFFF) {
    RW_LOG_ERROR(sSource, ": too many projectile definitions; projectile refused.");
    return false;
  }
  // The current size is the index the definition gets from the push_back at the end, so nothing
  // may be appended or returned in between.
  m_mapUuidToIndex[uHash] = static_cast<uint16_t>(m_vecDefinitions.size());
  const uint64_t uName = nameHash(definition.name);
  if (m_mapNameToUuid.count(uName)) {
    RW_LOG_WARNING("Duplicate projectile name '", definition.name, "' was overwritten by '",
                   definition.uuid.toString(), "'");
  }
  m_mapNameToUuid[uName] = definition.uuid;
  // The mesh of effect and projectile renderables' material category; one that does not load
  // leaves the definition without a mesh (the loader said why).
  if (!sMesh.empty()) {
    definition.mesh =
        RenderableUtil::loadRenderable(sMesh, rend::RenderableLoadOptions{kProjectileMaterialCategory});
    // The mesh is shared with the definition; this second list lets drawing and withdrawal walk
    // just the meshes.
    if (definition.mesh) m_vecMeshRenderables.push_back(definition.mesh);
  }
  m_vecDefinitions.push_back(std::move(definition));
  return true;
}

// Always yields a usable definition; an index out of range gives the first one and a warning
// logged once. The reference points into a vector, so it must not be held while more definitions
// are loaded.
const ProjectileDefinition& ProjectileManager::getDefinition(uint16_t uIndex) const {
  if (uIndex < m_vecDefinitions.size()) return m_vecDefinitions[uIndex];
  // With nothing loaded there is no first definition: the default one stands in.
  const ProjectileDefinition& fallback =
      m_vecDefinitions.empty() ? m_defaultDefinition : m_vecDefinitions.front();
  ::UTILS::logTextOnce(::UTILS::sourcePrefix(__FILE__, __LINE__) +
                           "Projectile index out of range! Here have a '" + fallback.name + "'.",
                       ::UTILS::LogColour::Warning, ::UTILS::LogFlag::Warning);
  return fallback;
}

// uIndex is written only on success.
bool ProjectileManager::findIndexByUuid(const Uuid& uuid, uint16_t& uIndex) const {
  auto it = m_mapUuidToIndex.find(uuidHash(uuid));
  if (it == m_mapUuidToIndex.end()) return false;
  uIndex = it->second;
  return true;
}

Uuid ProjectileManager::findProjectileByName(const std::string& sName) const {
  auto it = m_mapNameToUuid.find(nameHash(sName));
  if (it != m_mapNameToUuid.end()) return it->second;
  ::UTILS::logTextOnce(::UTILS::sourcePrefix(__FILE__, __LINE__) + "Projectile '" + sName + "' not found!",
                       ::UTILS::LogColour::Warning, ::UTILS::LogFlag::Warning);
  return UidNil;
}

// Calling again with the same id returns the existing world, whose services are not installed a
// second time.
ProjectileWorld* ProjectileManager::createWorld(uint16_t uWorldId) {
  auto& pWorld = m_mapWorlds[uWorldId];
  if (!pWorld) {
    pWorld = std::make_unique<ProjectileWorld>(*this);
    // Must be set before installEngineServices, which copies the id into the callbacks it creates.
    pWorld->m_worldId = uWorldId;
    installEngineServices(*pWorld);
  }
  return pWorld.get();
}

void ProjectileManager::removeWorld(uint16_t uWorldId) {
  auto it = m_mapWorlds.find(uWorldId);
  if (it == m_mapWorlds.end()) return;
  // The drawing pointer has to let go of the world before the erase destroys it.
  if (m_pDrawWorld == it->second.get()) setDrawWorld(nullptr);
  it->second->clear();
  m_mapWorlds.erase(it);
}

ProjectileWorld* ProjectileManager::findWorld(uint16_t uWorldId) const {
  auto it = m_mapWorlds.find(uWorldId);
  return it == m_mapWorlds.end() ? nullptr : it->second.get();
}

uint32_t ProjectileManager::currentTick() const {
  // A client has no host tick of its own and estimates it from latency samples; the result is 0
  // until the first sample arrives.
  if (!isServer()) return serverTickEstimate();
  return g_uCurrentTick - g_uTickCount + g_uSyncedTicks + 1;
}

void ProjectileManager::fireProjectile(uint16_t uWorldId, const Uuid& projectile, uint32_t uDamage,
                                       EProjectileSourceType eSource, uint32_t uSourceId,
                                       const Vec3& position, const Vec3& velocity, const Vec3& visualStart,
                                       const Vec3& localVisualStart, int32_t iTickOffset,
                                       const uint8_t* pCustomData, uint32_t uCustomDataSize) {
  ProjectileWorld* pWorld = findWorld(uWorldId);
  if (!pWorld) return;
  // Only the host numbers packets. A client passes 0, and relayClientProjectilePacket gives its
  // packet a key on the host.
  const uint32_t uKey = isServer() ? m_uNextPacketKey++ : 0;
  uint16_t uIndex = 0;
  if (!findIndexByUuid(projectile, uIndex)) {
    RW_LOG_ERROR_ONCE("Could not find projectile '", projectile.toString(), "'");
    return;
  }
  sendFire(*pWorld, uKey, uIndex, uDamage, eSource, uSourceId, position, velocity, visualStart,
           localVisualStart, iTickOffset, pCustomData, uCustomDataSize);
}

// Publishes the shot, then spawns it here without waiting for the network. Other machines get
// visualStart, while the local projectile is drawn from localVisualStart.
void ProjectileManager::sendFire(ProjectileWorld& world, uint32_t uKey, uint16_t uIndex, uint32_t uDamage,
                                 EProjectileSourceType eSource, uint32_t uSourceId, const Vec3& position,
                                 const Vec3& velocity, const Vec3& visualStart, const Vec3& localVisualStart,
                                 int32_t iTickOffset, const uint8_t* pCustomData, uint32_t uCustomDataSize) {
  ProjectilePacket packet;
  packet.projectileIndex = uIndex;
  packet.damage = uDamage;
  packet.eSrcType = eSource;
  packet.srcId = uSourceId;
  packet.position = position;
  packet.velocity = velocity;
  packet.visualStart = visualStart;
  // A negative offset works through unsigned wrap-around: tick 100 with offset -5 gives 95.
  packet.tick = currentTick() + static_cast<uint32_t>(iTickOffset);
  if (isServer()) {
    // The change is made on a copy, so others are told the unit's character while the local
    // projectile keeps the unit as its source.
    ProjectilePacket sent = packet;
    if (eSource == EProjectileSourceType::Unit) {
      sent.eSrcType = EProjectileSourceType::UnitCharacter;
      sent.srcId = unitCharacterId(uSourceId);
    }
    storePacket(uKey, world.m_worldId, 0x1C, sent, 0);
  } else {
    storePacket(uKey, world.m_worldId, 0, packet, 0);
  }
  // Must follow storePacket, or the local start point would be sent to the others.
  packet.visualStart = localVisualStart;
  // Custom data goes only to this local projectile; it is not part of the packet, and received
  // ones spawn with none.
  world.spawnFromPacket(packet, pCustomData, uCustomDataSize, packet.tick);
}

void ProjectileManager::onProjectilePacketReceived(uint32_t, uint16_t uWorldId, const uint8_t* pData,
                                                   size_t uSize) {
  ProjectilePacket packet;
  if (!ProjectilePacket::fromBytes(pData, uSize, packet)) {
    RW_ASSERT_TEXT("uDataSize == sizeof( ProjectilePacket )");
    return; // cannot be read as a packet
  }
  ProjectileWorld* pWorld = findWorld(uWorldId);
  if (!pWorld) return;
  // Packets carry host ticks, which the host uses directly and a client first converts to its own
  // count.
  const uint32_t uSpawnTick = isServer() ? packet.tick : serverTickToLocal(packet.tick);
  pWorld->spawnFromPacket(packet, nullptr, 0, uSpawnTick);
}

// Stores a client's packet under a new host key together with its sender. Nothing is spawned here.
void ProjectileManager::relayClientProjectilePacket(uint32_t, uint16_t uWorldId, uint64_t uSender,
                                                    const uint8_t* pData, size_t uSize,
                                                    uint32_t uNewestTick) {
  ProjectilePacket packet;
  if (!ProjectilePacket::fromBytes(pData, uSize, packet)) {
    RW_ASSERT_TEXT("uDataSize == sizeof( ProjectilePacket )");
    return;
  }
  if (packet.eSrcType == EProjectileSourceType::Unit)
    RW_ASSERT_TEXT("packet.eSrcType != EProjectileSourceType::Unit");
  // Widened to signed 64 bits so that a packet ahead of the host gives a negative age: 100 - 130
  // is -30 instead of a huge unsigned number.
  const int64_t iAge = static_cast<int64_t>(uNewestTick) - static_cast<int64_t>(packet.tick);
  // Both ends are accepted: at tick 1000, packets from 880 to 1120 pass and others are dropped
  // without using a key.
  if (iAge < -120 || iAge > 120) return;
  const uint32_t uKey = m_uNextPacketKey++;
  storePacket(uKey, uWorldId, 0x34, packet, uSender);
}

// ---------------------------------------------------------------------------------------------

std::array<uint8_t, ProjectilePacket::kSize> ProjectilePacket::toBytes() const {
  // Writes the fields back to back without the padding a struct copy would carry: 2 + 4 + 1 + 4 +
  // 3 * 12 + 4 = 51 bytes. The order and sizes must match fromBytes.
  std::array<uint8_t, kSize> bytes{};
  size_t uOffset = 0;
  auto put = [&](const void* pValue, size_t uSize) {
    std::memcpy(bytes.data() + uOffset, pValue, uSize); // the hosts are little-endian
    uOffset += uSize;
  };
  put(&projectileIndex, 2);
  put(&damage, 4);
  const uint8_t uSource = static_cast<uint8_t>(eSrcType);
  put(&uSource, 1);
  put(&srcId, 4);
  for (const Vec3* pVector : {&position, &velocity, &visualStart}) {
    // Going through a plain array fixes each vector at 12 bytes, whatever the layout of Vec3.
    const float arrValues[3] = {pVector->x, pVector->y, pVector->z};
    put(arrValues, 12);
  }
  put(&tick, 4);
  return bytes;
}

bool ProjectilePacket::fromBytes(const uint8_t* pData, size_t uSize, ProjectilePacket& out) {
  // The length must match exactly, and on failure out is left untouched.
  if (!pData || uSize != kSize) return false;
  size_t uOffset = 0;
  auto get = [&](void* pValue, size_t uCount) {
    // Fields sit at unaligned offsets, srcId at byte 7 for instance, so they are copied rather
    // than read through a cast pointer.
    std::memcpy(pValue, pData + uOffset, uCount);
    uOffset += uCount;
  };
  get(&out.projectileIndex, 2);
  get(&out.damage, 4);
  // The source takes one byte in the packet whatever the size of the enum, so it is read into a
  // byte and then converted.
  uint8_t uSource = 0;
  get(&uSource, 1);
  out.eSrcType = static_cast<EProjectileSourceType>(uSource);
  get(&out.srcId, 4);
  for (Vec3* pVector : {&out.position, &out.velocity, &out.visualStart}) {
    float arrValues[3];
    get(arrValues, 12);
    *pVector = Vec3(arrValues[0], arrValues[1], arrValues[2]);
  }
  get(&out.tick, 4);
  return true;
}
