/*
 * Keeps the table of a game's characters by id and carries them through their life: script,
 * graphics, physics worlds, ticks and network updates. New characters are registered by
 * addCharacter, directly or after waiting in the pending list. Removal goes in stages: an entry is
 * first marked destroyed, which hides it from most passes while lookups that ask for it still find
 * it, then the physics pass takes its body out, and dropCharacter erases it. Nothing here locks,
 * so the table may change only on the main thread between frames; removals asked for by the logic
 * task are queued. The character definitions are held here too, read once from the character set
 * files.
 */
#include "character/CharacterManager.h"
#include "character/CharacterSeatHooks.h"

#include "Resources/CollisionMesh.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/PhysicsProxy.h"
#include "body/ProxyResolvers.h"
#include "character/Character.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/net/SharedCore.h"
#include "core/task/ThreadContext.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/TickLag.h"
#include "network/UniqueIdProvider.h"
#include "renderer/RenderableUtil.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"
#include "script/LuaVM.h"
#include "script/ScriptPaths.h"
#include "shape/ShapeDataFiles.h"

#include <json/value.h>

#include <algorithm>

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <vector>

namespace {
constexpr uint32_t kCharacterIdKind = 3;
} // namespace

// Set by the constructor and cleared by the destructor, so it is null while no manager lives; the
// proxy callbacks test it for that reason.
CharacterManager* g_rigworkCharacterManager = nullptr;

CharacterManager::CharacterManager() {
  RW_ASSERT(g_rigworkCharacterManager == nullptr);
  g_rigworkCharacterManager = this;
  // The physics layer finds character proxies through us, and has each character (a removed one
  // too, in the frame it went) place its ray-cast copies in the interpolation pass.
  ProxyResolver characters;
  // The raw pointer handed back owns nothing: the local shared pointer ends with the call, and the
  // table entry is what keeps the character and its proxy alive. Hence a character must be out of
  // the physics worlds before its entry is erased.
  characters.fnFind = [](uint32_t uCharacterId) -> PhysicsProxy* {
    if (!g_rigworkCharacterManager) return nullptr;
    std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager->getCharacter(static_cast<int32_t>(uCharacterId), true);
    return pCharacter ? pCharacter->getPhysicsProxy().get() : nullptr;
  };
  characters.fnInterpolate = [](int32_t iCharacterId, const ProxyFrame& frame) {
    if (!g_rigworkCharacterManager) return;
    std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(iCharacterId, true);
    if (pCharacter)
      pCharacter->updateTumble(frame.dFrameSeconds, frame.uTickCounter, frame.uTicks, frame.fLeftover);
  };
  setProxyResolver(PhysicsProxyType::Character, characters);
}

CharacterManager::~CharacterManager() {
  // The callbacks are replaced by empty ones before the global goes, so the physics layer stops
  // asking a manager that is being torn down.
  setProxyResolver(PhysicsProxyType::Character, ProxyResolver{});
  RW_ASSERT(g_rigworkCharacterManager == this);
  g_rigworkCharacterManager = nullptr;
}

// Only the server makes characters, since it hands out their ids. On a client, or without an id
// provider, the result is null and callers must test it. With bAddNow false the character is not
// in the table yet: it takes part in no pass until it is given to addCharacter, directly or
// through addPendingCharacter.
std::shared_ptr<Character> CharacterManager::createCharacter(const CharacterCreateInfo& info, bool bAddNow) {
  if (!SharedCore::isServer()) {
    RW_ASSERT_TEXT("0 && \"Create object on client :o\"");
    return nullptr;
  }
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR("No id provider to create a character for user ", info.uOwnerUserId);
    return nullptr;
  }
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kCharacterIdKind);
  auto pCharacter = std::make_shared<Character>(iId);
  pCharacter->m_uWorldId = info.uWorldId;
  pCharacter->m_uidCharacterType = info.characterType;
  pCharacter->m_uOwnerUserId = info.uOwnerUserId;
  pCharacter->m_position = info.position;
  pCharacter->init(info.movement);
  // The smoothed angles start at the real ones; otherwise smoothViewAngles would swing a new
  // character round from its initial angles to its heading.
  pCharacter->m_fYaw = pCharacter->m_fSmoothYaw = info.fYaw;
  pCharacter->m_fPitch = pCharacter->m_fSmoothPitch = info.fPitch;
  RW_LOG_COLOUR(11, UTILS::LogFlag::Default, "Created character: id=", iId, ", world=", info.uWorldId,
                ", pos=(", info.position.x, ", ", info.position.y, ", ", info.position.z,
                "), ownerId=", info.uOwnerUserId);
  if (bAddNow) addCharacter(pCharacter);
  return pCharacter;
}

void CharacterManager::addCharacter(std::shared_ptr<Character> pCharacter) {
  if (!pCharacter) return;
  const int32_t iId = pCharacter->getId();
  auto it = m_mapCharacterState.find(iId);
  // An id may be registered again only when its former entry is destroyed. Such an entry can still
  // have its graphics, because tickCharacters sets bDestroyed without touching them, so they are
  // taken down before the entry is overwritten.
  RW_ASSERT(it == m_mapCharacterState.end() || it->second.bDestroyed);
  if (it != m_mapCharacterState.end() && it->second.bGraphicsShown && it->second.pCharacter)
    destroyCharacterGraphics(*it->second.pCharacter);
  CharacterState& state = m_mapCharacterState[iId];
  // The parameter is moved from here, so the lines below use state.pCharacter. Both flags start
  // false: not destroyed, no graphics shown.
  state = CharacterState{std::move(pCharacter), false, false};
  // The script first: the graphics made next tell it they loaded.
  createCharacterScript(*state.pCharacter);
  // The result is kept so that the graphics are destroyed later only if they were really made.
  state.bGraphicsShown = createCharacterGraphics(state.pCharacter);
}

// Takes the script path and class from the definition of the character's type, then loads the
// class and makes the instance. Each failure leaves the character registered without a script. The
// path and class are recorded even when there is no Lua manager.
void CharacterManager::createCharacterScript(Character& character) {
  if (const CharacterDefinition* pDefinition = getCharacterDefinition(character.m_uidCharacterType)) {
    character.m_sScriptPath = pDefinition->sCharacterScriptPath;
    character.m_sScriptClassName = pDefinition->sCharacterScriptClass;
    // Data the character already carries wins over the data of its definition.
    if (!character.m_pScriptData) character.m_pScriptData = pDefinition->pCharacterData;
  }
  // A positive reference means an instance exists already, so a second call makes no other.
  if (!g_rigworkLuaManager || character.m_iScriptRef > 0 || character.m_sScriptPath.empty() ||
      character.m_sScriptClassName.empty())
    return;
  if (!LuaCharacterScript::loadClass(character.m_scriptClass, character.m_sScriptPath,
                                     character.m_sScriptClassName)) {
    RW_LOG_ERROR("Failed to setup script for character ", character.getId(), " {",
                 character.m_uidCharacterType.toString(), "}, file: '", character.m_sScriptPath,
                 "', class: '", character.m_sScriptClassName, "'");
    return;
  }
  const int32_t iRef = g_rigworkLuaManager->createScriptInstanceNow(
      LuaScriptClassId::Character, character.getId(), character.getWorldId(), character.m_sScriptPath,
      character.m_sScriptClassName);
  // Only a positive reference is stored; after a failed creation the character keeps the value it
  // had.
  if (iRef > 0) character.m_iScriptRef = iRef;
}

// Returns a copy that the caller may change without touching the definition; a null value when the
// type is unknown or has no data.
Json::Value CharacterManager::getCharacterData(const Uuid& uuid) const {
  const CharacterDefinition* pDefinition = getCharacterDefinition(uuid);
  return pDefinition && pDefinition->pCharacterData ? *pDefinition->pCharacterData : Json::Value();
}

void CharacterManager::removeCharacter(int32_t iId) {
  // One still waiting is never registered.
  std::erase_if(m_vecPendingCharacters, [iId](const auto& pCharacter) { return pCharacter->getId() == iId; });
  // The logic task runs beside the physics tasks, which read the table and the characters' bodies,
  // and graphics and seated ragdolls belong to the main thread: the removal waits for it.
  if (tls_threadContext == ThreadContext::Logic || tls_threadContext == ThreadContext::LogicSync) {
    // An id asked for several times before the queue is emptied is held once, and an id that is
    // not in the table is not queued at all.
    if (m_mapCharacterState.count(iId) != 0 && !hasPendingRemoval(iId)) m_vecPendingRemovals.push_back(iId);
    return;
  }
  removeCharacterNow(iId);
}

bool CharacterManager::hasPendingRemoval(int32_t iId) const {
  return std::find(m_vecPendingRemovals.begin(), m_vecPendingRemovals.end(), iId) !=
         m_vecPendingRemovals.end();
}

// Carries out what removeCharacter put off, so it belongs on the main thread while no logic or
// physics task runs. The list is swapped out first: an id queued during the loop goes into the
// fresh list and waits for the next call, instead of changing the vector being walked.
void CharacterManager::removePendingCharacters() {
  std::vector<int32_t> vecRemovals;
  vecRemovals.swap(m_vecPendingRemovals);
  for (int32_t iId : vecRemovals)
    removeCharacterNow(iId);
}

// Marks the entry and takes its graphics down but keeps the character, so that later passes can
// take its body out of physics, end its script and tell the network. A second call finds
// bGraphicsShown false and changes nothing more.
void CharacterManager::removeCharacterNow(int32_t iId) {
  auto it = m_mapCharacterState.find(iId);
  if (it == m_mapCharacterState.end()) return;
  it->second.bDestroyed = true;
  if (it->second.bGraphicsShown && it->second.pCharacter) destroyCharacterGraphics(*it->second.pCharacter);
  it->second.bGraphicsShown = false;
}

// Removes a character completely and at once, without the marked stage in between and without
// queueing it for the network. The erase comes last because it may release the final reference to
// the character that the steps above still use.
void CharacterManager::dropCharacter(int32_t iId) {
  auto it = m_mapCharacterState.find(iId);
  if (it == m_mapCharacterState.end()) return;
  if (it->second.bGraphicsShown && it->second.pCharacter) destroyCharacterGraphics(*it->second.pCharacter);
  if (it->second.pCharacter) {
    it->second.pCharacter->removeFromWorlds();
    if (g_rigworkLuaManager) g_rigworkLuaManager->pushDestroy(it->second.pCharacter->m_iScriptRef);
  }
  m_mapCharacterState.erase(it);
}

// fn receives the graphics flag by reference, so it can make or destroy graphics and record the
// result in the entry. It must not add or drop characters, since the table is being walked.
void CharacterManager::forEachCharacterEntry(
    const std::function<void(const std::shared_ptr<Character>&, bool& bGraphicsShown)>& fn) {
  for (auto& [iId, state] : m_mapCharacterState)
    if (state.pCharacter && !state.bDestroyed) fn(state.pCharacter, state.bGraphicsShown);
}

void CharacterManager::updatePhysicsMembership(const PhysicsWorldLookup& fnWorld) {
  for (auto& [iId, state] : m_mapCharacterState) {
    if (!state.pCharacter) continue;
    // The entry of a destroyed character stays, but its body leaves the worlds in the first pass
    // after the mark.
    if (state.bDestroyed) {
      state.pCharacter->removeFromWorlds();
      continue;
    }
    // Without a lookup the worlds are empty; the null pDynamics then skips the ground test and the
    // empty set goes on to addToWorlds.
    const auto [worlds, pOwner] = fnWorld ? fnWorld(state.pCharacter->getWorldId())
                                          : std::pair<CharacterWorlds, std::shared_ptr<const void>>{};
    // A character enters a world only above its ground: where nothing is below (ground that is
    // not built yet, a world without any) it would fall without end, so it waits where it is.
    if (worlds.pDynamics != nullptr && state.pCharacter->getPhysicsWorld() != worlds.pDynamics &&
        !hasGroundBelow(*worlds.pDynamics, state.pCharacter->getWorldPosition()) &&
        !state.pCharacter->standOnGroundAbove(*worlds.pDynamics))
      continue;
    // Also reached in each pass by a character already in this world: the ground is tested only on
    // entry, so one that later walks over a gap is not held back.
    state.pCharacter->addToWorlds(worlds, pOwner);
  }
}

// The ray starts 2 above the position, so that an origin level with the surface or slightly under
// it still meets the ground. For z = 10 it runs from 12 down to -990.
bool CharacterManager::hasGroundBelow(btCollisionWorld& world, const Vec3& position) {
  const btVector3 from(position.x, position.y, position.z + 2.0f);
  const btVector3 to(position.x, position.y, position.z - 1000.0f);
  btCollisionWorld::ClosestRayResultCallback callback(from, to);
  // Bullet checks the filter both ways: the body must be in the static group and must itself
  // accept the character group. Loose bodies and other characters therefore do not count as
  // ground.
  callback.m_collisionFilterGroup = CollisionFilter::Character;
  callback.m_collisionFilterMask = CollisionFilter::Static;
  world.rayTest(from, to, callback);
  return callback.hasHit();
}

void CharacterManager::updateVelocities() {
  for (auto& [iId, state] : m_mapCharacterState)
    if (state.pCharacter && !state.bDestroyed) state.pCharacter->updateVelocity();
}

// Destroyed characters are included. The entries stay in the table, so a later
// updatePhysicsMembership can put the living ones back.
void CharacterManager::removeAllFromPhysics() {
  for (auto& [iId, state] : m_mapCharacterState)
    if (state.pCharacter) state.pCharacter->removeFromWorlds();
}

void CharacterManager::removeAll() {
  m_vecPendingCharacters.clear();
  m_vecPendingRemovals.clear();
  // Each round takes whatever is first, since dropCharacter erases that entry and would invalidate
  // a running iterator. The id is passed by value and so outlives the erased key.
  while (!m_mapCharacterState.empty())
    dropCharacter(m_mapCharacterState.begin()->first);
}

// The isPlayer test matters: a unit's character can carry the same owner user id, and it must not
// be returned as the user's own.
std::shared_ptr<Character> CharacterManager::getPlayerCharacterOfUser(uint64_t uUserId) const {
  for (const auto& [iId, state] : m_mapCharacterState) {
    if (!state.bDestroyed && state.pCharacter && state.pCharacter->isPlayer() &&
        state.pCharacter->getOwnerUserId() == uUserId)
      return state.pCharacter;
  }
  return nullptr;
}

// With bIncludeDestroyed a removed character is found for as long as its entry remains, which the
// proxy callbacks rely on.
std::shared_ptr<Character> CharacterManager::getCharacter(int32_t iId, bool bIncludeDestroyed) const {
  auto it = m_mapCharacterState.find(iId);
  if (it == m_mapCharacterState.end() || (it->second.bDestroyed && !bIncludeDestroyed)) return nullptr;
  return it->second.pCharacter;
}

// Waiting characters are not in the table: getCharacter and the tick passes do not see them, only
// getPendingCharacter does.
void CharacterManager::addPendingCharacter(std::shared_ptr<Character> pCharacter) {
  if (pCharacter) m_vecPendingCharacters.push_back(std::move(pCharacter));
}

std::shared_ptr<Character> CharacterManager::getPendingCharacter(int32_t iId) const {
  for (const std::shared_ptr<Character>& pCharacter : m_vecPendingCharacters)
    if (pCharacter->getId() == iId) return pCharacter;
  return nullptr;
}

void CharacterManager::addPendingCharacters(const std::function<bool(uint16_t)>& fnWorldAccepts) {
  // Taken first: registering a character runs its script set-up, which may make another.
  std::vector<std::shared_ptr<Character>> vecPending;
  vecPending.swap(m_vecPendingCharacters);
  // A character whose world is not accepted is let go, not put back to wait; without a predicate
  // that happens to the whole list.
  for (std::shared_ptr<Character>& pCharacter : vecPending)
    if (fnWorldAccepts && fnWorldAccepts(pCharacter->getWorldId())) addCharacter(std::move(pCharacter));
}

// A later definition replaces an earlier one of the same uuid, so the order in which the lists are
// read decides which one counts.
void CharacterManager::addCharacterDefinition(const CharacterDefinition& definition) {
  m_mapDefinitions[definition.uuid] = definition;
}

// The pointer leads into the definition table: don't hold it across a change to the definitions.
// Null means the type is unknown.
const CharacterDefinition* CharacterManager::getCharacterDefinition(const Uuid& uuid) const {
  auto it = m_mapDefinitions.find(uuid);
  return it == m_mapDefinitions.end() ? nullptr : &it->second;
}

std::string CharacterManager::characterSetListOf(uint32_t eGameMode, uint32_t uBaseGameContent) {
  // A custom game without base content plays with the creative characters.
  const BuiltInContent eContent = eGameMode != EGameMode::Custom ? builtInContentOf(eGameMode)
                                  : uBaseGameContent == 0        ? BuiltInContent::Creative
                                                                 : baseContentOf(uBaseGameContent);
  switch (eContent) {
  case BuiltInContent::Creative:
    return "$GAME_DATA/Character/charactersets.json";
  case BuiltInContent::Challenge:
    return "$CHALLENGE_DATA/Character/charactersets.json";
  case BuiltInContent::Survival:
    return "$SURVIVAL_DATA/Character/charactersets.json";
  case BuiltInContent::None:
    break;
  }
  // No built-in set for this content; loadCharacterSets takes the empty path as nothing to read.
  return std::string();
}

// Works once: a further call returns false and reads nothing, even with other arguments. The
// built-in list comes first so that content lists can replace its definitions by uuid.
bool CharacterManager::loadCharacterSets(uint32_t eGameMode, uint32_t uBaseGameContent,
                                         const std::vector<std::string>& vecContentLists) {
  if (m_bCharacterSetsLoaded) return false;
  const std::string sList = characterSetListOf(eGameMode, uBaseGameContent);
  if (!sList.empty()) readCharacterSetList(sList);
  for (const std::string& sPath : vecContentLists)
    if (!sPath.empty()) readCharacterSetList(sPath);
  // Only after the last list, so that files of definitions that were replaced on the way are not
  // loaded for nothing.
  preloadDefinitions();
  m_bCharacterSetsLoaded = true;
  return true;
}

void CharacterManager::preloadDefinitions() const {
  // While the game loads, so that the first character of a kind neither stalls the frame it
  // appears in nor is the first to tell that a file of its kind is broken.
  for (const auto& [uuid, definition] : m_mapDefinitions) {
    // Without a Lua machine the scripts are skipped, while the renderables and collision files
    // below are still loaded.
    if (const std::shared_ptr<LuaVM> pVm = g_rigworkLuaManager ? g_rigworkLuaManager->getLuaVM() : nullptr)
      for (const std::string* pScript : {&definition.sCharacterScriptPath, &definition.sUnitScriptPath}) {
        if (pScript->empty()) continue;
        // A script runs in the environment of the content its path belongs to, so the uuid is
        // worked out for each path and not once per definition.
        const Uuid uidEnvironment = ScriptPaths::getContentUuidOfPath(*pScript);
        if (uidEnvironment == UidNil) RW_ASSERT_TEXT("env != UidNil");
        pVm->doFile(*pScript, uidEnvironment);
      }
    rend::RenderableLoadOptions options;
    options.eCategory = MaterialCategory_Characters;
    for (const std::string& sRenderable : definition.vecRenderables)
      RenderableUtil::loadRenderable(sRenderable, options);
    // An empty name stands for a default box and has no file to load.
    for (const std::string* pCollision : {&definition.sCrouchCollisionFile, &definition.sStandCollisionFile,
                                          &definition.sTumbleCollisionFile})
      if (!pCollision->empty()) CollisionMeshes::load(*pCollision);
  }
}

// Reads two levels: the list names set files, and each set holds definitions. A fault costs only
// the element it sits in: an unreadable set or a refused definition is passed over and the rest is
// still read.
void CharacterManager::readCharacterSetList(const std::string& sPath) {
  Json::Value list;
  if (!loadJsonFile(sPath, list)) return;
  // The paths inside are resolved against the content this file belongs to, before any of them is
  // used. Each set below is resolved again with its own path, since it may belong to other content
  // than the list.
  shapefiles::resolveContentPathsInJson(list, DirectoryManager::getContentUuidFromPath(sPath));
  const Json::Value& jSets = list.isObject() ? list["characterSetList"] : Json::Value::nullSingleton();
  // An object is accepted as well as a list; the loop then walks its values and ignores the keys.
  if (!jSets.isArray() && !jSets.isObject()) return;
  for (const Json::Value& jSetPath : jSets) {
    if (!jSetPath.isString()) {
      RW_LOG_ERROR("Character set list '", sPath, "' names a set that is not a path");
      continue;
    }
    const std::string sSetPath = jSetPath.asString();
    Json::Value set;
    if (!loadJsonFile(sSetPath, set)) continue;
    shapefiles::resolveContentPathsInJson(set, DirectoryManager::getContentUuidFromPath(sSetPath));
    if (!set.isObject()) {
      if (!set.isNull()) RW_LOG_ERROR("Character set '", sSetPath, "' is not an object");
      continue;
    }
    // The object test above must come first: the JSON library refuses a lookup by name on a list
    // or a plain value.
    const Json::Value& jCharacters = set["characters"];
    if (!jCharacters.isArray() && !jCharacters.isObject()) continue;
    for (const Json::Value& jDefinition : jCharacters) {
      CharacterDefinition definition;
      if (readCharacterDefinition(jDefinition, definition)) addCharacterDefinition(definition);
    }
  }
}

// A player below kFallOutHeight keeps its character and is put back at kFallBackHeight, while
// another character is marked for destruction unless its revision is negative. tickCharacters
// calls this on the server before its network pass, so the mark is seen there in the same tick.
void CharacterManager::checkFallenCharacters() {
  for (auto& [iId, state] : m_mapCharacterState) {
    Character* pCharacter = state.pCharacter.get();
    if (!pCharacter || state.bDestroyed || !(pCharacter->getWorldPosition().z < kFallOutHeight)) continue;
    if (pCharacter->isPlayer())
      pCharacter->putBackAbove(kFallBackHeight);
    else if (pCharacter->getRevision() >= 0)
      pCharacter->setWantsDestroy();
  }
}

void CharacterManager::postPhysicsTick() {
  for (auto& [iId, state] : m_mapCharacterState)
    if (state.pCharacter && !state.bDestroyed) state.pCharacter->applyImpulseAccumulator();
}

void CharacterManager::tickCharacters(uint32_t uTickCount) {
  if (SharedCore::isServer()) {
    // The interval is added to the countdown and not assigned, so an overshoot is carried along:
    // at 1 with 3 ticks passed it falls to -2, and the next check is due after kFallCheckTicks -
    // 2. However many ticks passed, one call makes at most one check.
    m_iFallCheckCountdown -= int32_t(uTickCount);
    if (m_iFallCheckCountdown < 1) {
      m_iFallCheckCountdown += kFallCheckTicks;
      checkFallenCharacters();
    }
  }
  // Every machine runs the characters' own tick on its copies.
  for (auto& [iId, state] : m_mapCharacterState)
    if (state.pCharacter && !state.bDestroyed) state.pCharacter->tick();
  // What pressed against each character since the last tick: two things at once crush it (the
  // host tells its owner's script). The set starts afresh every tick.
  const CharacterOwnerScripts* pOwners = getCharacterOwnerScripts();
  for (auto& [iId, state] : m_mapCharacterState) {
    if (!state.pCharacter) continue;
    // Taken before the conditions are tested, so the contacts are also emptied for seated and
    // destroyed characters and on clients. Otherwise old contacts would pile up and count as a
    // crush later.
    const size_t uContacts = state.pCharacter->takeContacts().size();
    if (uContacts > 1 && !state.bDestroyed && SharedCore::isServer() && !state.pCharacter->isSeated() &&
        pOwners != nullptr && pOwners->fnServerCrush)
      pOwners->fnServerCrush(*state.pCharacter);
  }
  // A character that went by the last tick (still found for the passes of that frame) lets its
  // script go: the script hears client_onDestroy once.
  for (auto& [iId, state] : m_mapCharacterState)
    if (state.bDestroyed && state.pCharacter && state.pCharacter->m_iScriptRef != -2 && g_rigworkLuaManager)
      g_rigworkLuaManager->pushDestroy(state.pCharacter->m_iScriptRef);
  // Without a network manager the tick ends here, and the release of seats below is skipped with
  // it.
  NetObjManager* pManager = g_rigworkNetObjManager;
  if (!pManager) return;
  for (auto& [iId, state] : m_mapCharacterState) {
    Character* pCharacter = state.pCharacter.get();
    if (!pCharacter) continue;
    // A character that goes, or that is downed, gets up from the part it sits in.
    if (state.bDestroyed || pCharacter->wantsDestroyOrUnload() || pCharacter->isDowned())
      if (std::shared_ptr<ControllerBase> pSeat = pCharacter->getLockingInteractable())
        if (const CharacterSeatHooks& hooks = getCharacterSeatHooks(); hooks.fnReleaseInteraction)
          hooks.fnReleaseInteraction(*pSeat);
    if (state.bDestroyed) {
      // Told once: a character already marked for destruction went out when it was marked.
      if (pCharacter->wantsDestroyOrUnload()) continue;
      pCharacter->setWantsDestroy();
    } else if (pCharacter->getRevision() == 0) {
      pCharacter->setChanged(); // registered without ever being marked changed: new to every user
    }
    pManager->queueForEveryUser(state.pCharacter);
    // Set after the queueing, so that the character still goes out to the users with its mark.
    // From the next tick on the entry counts as destroyed, and the check above keeps it from being
    // queued again.
    if (pCharacter->wantsDestruction()) state.bDestroyed = true;
  }
}

// Called for one tick of one world's physics step, so characters of other worlds are left out.
void CharacterManager::prePhysicsTick(uint32_t uTickOffset, uint16_t uWorldId) {
  const int32_t iTickLag = g_rigworkTickLag != nullptr ? g_rigworkTickLag->m_iTickOffset : 0;
  // The tick being simulated, shifted by the lag offset. With current tick 1000, 3 ticks in the
  // frame, offset 1 and lag -5 it is 1000 - 3 + 1 - 5 = 993. The sum is unsigned and wraps, which
  // is why a negative lag can be cast and added.
  const uint32_t uReplayTick = g_uCurrentTick - g_uTickCount + uTickOffset + uint32_t(iTickLag);
  // Only the controllers' inputs are written here, while the logic task runs beside it: the map
  // itself is changed on the main thread between frames.
  for (const auto& [iId, state] : m_mapCharacterState)
    if (state.pCharacter && !state.bDestroyed && state.pCharacter->getWorldId() == uWorldId)
      state.pCharacter->applyInput(uTickOffset, uReplayTick);
}

void CharacterManager::frameUpdate(float /*fDt*/, uint32_t uTickCount) {
  // A frame that ran no tick keeps the jump flags, so a jump is not forgotten before a frame with
  // ticks has passed.
  if (uTickCount == 0) return;
  for (auto& [iId, state] : m_mapCharacterState)
    if (state.pCharacter) state.pCharacter->m_bJumped = false;
}

void CharacterManager::smoothViewAngles(float fDt) {
  constexpr float kTwoPi = 6.2831855f, kPi = 3.1415927f;
  // The share of the remaining difference covered in this frame. The power makes it independent of
  // the frame rate: at 60 frames a second yaw covers 0.25 a frame, and at 30 it covers 1 - 0.75 *
  // 0.75 = 0.4375, the same as two steps of 0.25.
  const float fYawStep = 1.0f - std::pow(0.75f, fDt * 60.0f);
  const float fPitchStep = 1.0f - std::pow(0.55f, fDt * 60.0f);
  for (auto& [iId, state] : m_mapCharacterState) {
    Character* pCharacter = state.pCharacter.get();
    if (!pCharacter || state.bDestroyed) continue;
    // The local user's own characters follow their angles without delay.
    if (pCharacter->getOwnerUserId() == g_localUserId) {
      pCharacter->m_fSmoothYaw = pCharacter->m_fYaw;
      pCharacter->m_fSmoothPitch = pCharacter->m_fPitch;
      continue;
    }
    float d = pCharacter->m_fYaw - pCharacter->m_fSmoothYaw;
    float fYaw = pCharacter->m_fYaw;
    if (std::fabs(d) >= 1e-4f) {
      // Brings the difference into one turn and then takes the shorter way round. From 6.2 to 0.1
      // the raw difference is -6.1; it becomes 0.183, so the character turns slightly onwards and
      // not almost a full circle back.
      d -= kTwoPi * std::floor(d / kTwoPi);
      if (d > kPi) d -= kTwoPi;
      if (d < -kPi) d += kTwoPi;
      fYaw = pCharacter->m_fSmoothYaw + fYawStep * d;
    }
    // Keeps the stored yaw from 0 up to a full turn: 6.3 becomes about 0.017.
    pCharacter->m_fSmoothYaw = fYaw - kTwoPi * std::floor(fYaw / kTwoPi);
    // Pitch is blended by its plain difference, without wrapping. Differences under 1e-4 jump to
    // the target, as for yaw, so the smoothing comes to rest.
    const float e = pCharacter->m_fPitch - pCharacter->m_fSmoothPitch;
    pCharacter->m_fSmoothPitch =
        std::fabs(e) >= 1e-4f ? pCharacter->m_fSmoothPitch + fPitchStep * e : pCharacter->m_fPitch;
  }
}

// A snapshot of the living characters, ordered by id so that the result does not depend on the
// order of the table. The shared pointers keep the characters alive while the caller works through
// the list, even if the table changes meanwhile.
std::vector<std::shared_ptr<Character>> CharacterManager::getCharacters() const {
  std::vector<std::shared_ptr<Character>> vecOut;
  for (const auto& [iId, state] : m_mapCharacterState)
    if (state.pCharacter && !state.bDestroyed) vecOut.push_back(state.pCharacter);
  std::sort(vecOut.begin(), vecOut.end(),
            [](const auto& a, const auto& b) { return a->getId() < b->getId(); });
  return vecOut;
}
