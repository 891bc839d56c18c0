#include "request/HostGameServices.h"

#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsHooks.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr Vec3 kSurvivalSpawn{-2357.6f, -2624.2f, 8.72f};
constexpr float kSweepTop = 512.0f;
constexpr float kSweepLength = 1024.0f;

// The services whose ClientCommunication the warning hook feeds: the newest one made.
HostGameServices* s_pHookOwner = nullptr;

bool modeIn(uint32_t uMask, uint32_t uMode) { return uMode <= 16 && ((uMask >> uMode) & 1u); }

// The player's character unless it is gone or on its way out (a character of an earlier visit).
std::shared_ptr<Character> liveCharacter(const Player& player) {
  if (!g_rigworkCharacterManager || player.m_iCharacterId == -1) return nullptr;
  return g_rigworkCharacterManager->getCharacter(player.m_iCharacterId, false);
}

bool hasNaN(const Vec3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }
// The view a new player's record starts with.
constexpr float kNewPlayerPitch = 1.5707964f;
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Where a world is to be had: loaded, waiting to be added, or loaded now from its recipe.
std::shared_ptr<World> findOrLoadWorld(uint16_t uWorldId) {
  if (!g_rigworkWorldManager) return nullptr;
  if (auto pWorld = g_rigworkWorldManager->getWorld(uWorldId)) return pWorld;
  if (auto pWorld = g_rigworkWorldManager->getPendingWorld(uWorldId)) return pWorld;
  return g_rigworkWorldManager->loadWorld(uWorldId);
}

} // namespace

HostGameServices::HostGameServices(ClientCommunication& clientCommunication, uint32_t uGameMode)
    : m_clientCommunication(clientCommunication), m_uGameMode(uGameMode),
      m_pSelf(std::make_shared<HostGameServices*>(this)) {
  ClientCommunication* pCommunication = &m_clientCommunication;
  s_pHookOwner = this;
  PhysicsHooks hooks = getPhysicsHooks();
  hooks.fnPlayerWarning = [pCommunication](int32_t iCharacterId, const char* szText) {
    pCommunication->queuePlayerWarning(iCharacterId, szText ? szText : "");
  };
  setPhysicsHooks(hooks);
}

HostGameServices::~HostGameServices() {
  if (s_pHookOwner == this) {
    s_pHookOwner = nullptr;
    PhysicsHooks hooks = getPhysicsHooks();
    hooks.fnPlayerWarning = [](int32_t, const char*) {};
    setPhysicsHooks(hooks);
  }
  *m_pSelf = nullptr;
}

int32_t HostGameServices::cellOf(float fValue) {
  if (std::isnan(fValue)) return 0;
  const double dFloor = std::floor(double(fValue));
  const double dClamped = std::clamp(dFloor, double(INT32_MIN), double(INT32_MAX));
  const int64_t iFloor = int64_t(dClamped);
  // Floor division: -1 .. -64 lie in cell -1.
  return int32_t(iFloor >= 0 ? iFloor / 64 : -((-iFloor + 63) / 64));
}

std::string HostGameServices::getPlayerName(uint64_t uUserId) {
  if (!g_rigworkPlayerManager) return {};
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayerByUserId(uUserId);
  return pPlayer ? pPlayer->m_sName : std::string();
}

void HostGameServices::onUserLeft(uint64_t uUserId) {
  if (g_rigworkPlayerManager) g_rigworkPlayerManager->onUserLeft(uUserId);
}

uint64_t HostGameServices::findUserOfCharacter(int32_t iCharacterId) {
  if (!g_rigworkPlayerManager) return 0;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayerByCharacterId(iCharacterId);
  // A departed player keeps the id of the character it left behind; that one is nobody's now.
  return pPlayer && liveCharacter(*pPlayer) ? pPlayer->m_uUserId : 0;
}

bool HostGameServices::applyPlayerInput(uint64_t uUserId, uint8_t uFlags, float fAngle0, float fAngle1,
                                        float fAngle2) {
  if (!g_rigworkPlayerManager) return false;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayerByUserId(uUserId);
  if (!pPlayer) return false;
  std::shared_ptr<Character> pCharacter = pPlayer->getCharacter();
  if (!pCharacter) return false;
  CharacterInput input;
  input.uFlags = uFlags;
  input.fMoveAngle = fAngle0;
  input.fYaw = fAngle1;
  input.fPitch = fAngle2;
  pCharacter->setInput(input);
  return true;
}

bool HostGameServices::joinPlayer(uint64_t uUserId, const std::string& sName,
                                  const std::vector<uint8_t>& vecCustomization) {
  if (!m_clientCommunication.findClient(uUserId) || !g_rigworkPlayerManager) return false;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayerByUserId(uUserId);
  if (!pPlayer) pPlayer = g_rigworkPlayerManager->createPlayer(uUserId);
  if (!pPlayer) return false;
  pPlayer->m_sName = sName;

  // A client chooses its look, but only from what exists; the host's own user only from what this
  // machine's unlock file holds (another user's unlocks live on their machine, which checked them).
  CharacterCustomization worn = pPlayer->m_customization;
  if (!vecCustomization.empty()) {
    CharacterCustomization received = worn;
    BitStream stream(vecCustomization.data(), uint32_t(vecCustomization.size()), false);
    if (received.deserialize(stream)) {
      if (g_rigworkCharacterCustomizationManager)
        g_rigworkCharacterCustomizationManager->copyCustomization(worn, received, uUserId == g_localUserId);
      else
        worn = received;
    } else {
      RW_LOG_ERROR("Refused the customisation record of user ", uUserId, " (", sName,
                   "): not a record of version ", CharacterCustomization::kVersion);
    }
  }
  pPlayer->setCustomization(worn);

  // A repeated join of a player that stands in the world already must not give it a second body.
  const uint16_t uSavedWorld = pPlayer->m_u16WorldId;
  // A returning player's game script hears of the join once its character stands where it was
  // saved: told before, a script that gives a player without a character a new one at the spawn
  // would do so for every returning player, whose restored character then never came.
  if (uSavedWorld != kNoWorld && modeIn(kRestoreModes, m_uGameMode) && !liveCharacter(*pPlayer) &&
      restoreCharacter(pPlayer, uUserId))
    return true;
  tellJoined(*pPlayer, uSavedWorld == kNoWorld);
  return true;
}

void HostGameServices::tellJoined(Player& player, bool bNewPlayer) {
  if (GameScript* pScript = SharedCore::getGameScript()) pScript->onPlayerJoined(player.m_iId, bNewPlayer);
  if (liveCharacter(player) && player.updateLocation() && g_rigworkPlayerManager)
    g_rigworkPlayerManager->storePlayerData(player);
}

bool HostGameServices::restoreCharacter(const std::shared_ptr<Player>& pPlayer, uint64_t uUserId) {
  SavedState state;
  state.uWorldId = pPlayer->m_u16WorldId;
  state.position = pPlayer->m_position;
  state.savedVector = pPlayer->m_velocity;
  state.fYaw = pPlayer->m_fYaw;
  state.fPitch = pPlayer->m_fPitch;
  // A damaged saved place is refused by name; the rest of the player (its inventory, its tools)
  // stays as it was saved.
  if (hasNaN(state.position)) {
    RW_LOG_ERROR("Refused the saved place of player ", pPlayer->m_iId, " (user ", uUserId,
                 "): its position is not a number; the character starts at the world's origin");
    state.position = Vec3(0.0f);
  }
  if (!finite(state.savedVector) || !std::isfinite(state.fYaw) || !std::isfinite(state.fPitch)) {
    RW_LOG_ERROR("Refused the saved motion of player ", pPlayer->m_iId, " (user ", uUserId,
                 "): its velocity or view is not a number; the character starts at rest, looking ahead");
    state.savedVector = Vec3(0.0f);
    state.fYaw = 0.0f;
    state.fPitch = kNewPlayerPitch;
  }

  std::shared_ptr<World> pWorld = findOrLoadWorld(state.uWorldId);
  if (!pWorld) {
    RW_LOG_ERROR("Failed to load world ", state.uWorldId, " when loading character for user ", uUserId);
    return false;
  }
  const int32_t iCellX = cellOf(state.position.x);
  const int32_t iCellY = cellOf(state.position.y);
  std::weak_ptr<HostGameServices*> pWeakSelf = m_pSelf;
  std::weak_ptr<World> pWeakWorld = pWorld;
  auto onCellLoaded = [pWeakSelf, pWeakWorld, uUserId, state, pPlayer](int32_t iRequestId) {
    std::shared_ptr<HostGameServices*> pSelf = pWeakSelf.lock();
    // The user may have left, or been given a character another way, while the cell loaded; one
    // still here is now told to the game script as a returning player.
    if (pSelf && *pSelf && (*pSelf)->m_clientCommunication.findClient(uUserId)) {
      if (!liveCharacter(*pPlayer)) (*pSelf)->spawnCharacter(pPlayer, uUserId, state);
      (*pSelf)->tellJoined(*pPlayer, false);
    }
    // The character now stands in the cell (or nobody is coming): the request has done its work.
    if (std::shared_ptr<World> pLoaded = pWeakWorld.lock())
      for (const CellLoadRequest& request : pLoaded->getLoadRequests())
        if (request.iId == iRequestId && request.iState != CellLoadRequest::Finished)
          pLoaded->releaseCellRequest(iRequestId);
  };
  const int32_t iRequest = pWorld->loadCell(pPlayer, iCellX, iCellY, onCellLoaded);
  if (iRequest != 0) return true;

  RW_LOG_ERROR("Requesting character outside of world bounds. Spawn new character.");
  SavedState fresh = state;
  fresh.position = getSpawnPosition(state.uWorldId);
  fresh.savedVector = Vec3(0.0f);
  spawnCharacter(pPlayer, uUserId, fresh);
  return false;
}

Vec3 HostGameServices::getSpawnPosition(uint16_t uWorldId) const {
  if (m_uGameMode == 14) return kSurvivalSpawn;
  if (!modeIn(kSweepModes, m_uGameMode)) return Vec3(0.0f);
  const Vec3 top(16.0f, 16.0f, kSweepTop);
  std::shared_ptr<World> pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  if (!pWorld || !pWorld->m_pPhysics) return top;
  btCapsuleShapeZ capsule(0.3f, 0.8f);
  RaycastResult result;
  pWorld->m_pPhysics->convexSweep(&capsule, btVector3(top.x, top.y, top.z),
                                  btVector3(0.0f, 0.0f, -kSweepLength), result, int32_t(kSpawnSweepMask));
  return Vec3(top.x, top.y, kSweepTop - kSweepLength * result.fraction);
}

void HostGameServices::spawnCharacter(const std::shared_ptr<Player>& pPlayer, uint64_t uUserId,
                                      const SavedState& state) {
  if (!g_rigworkCharacterManager) return;
  CharacterCreateInfo info;
  info.uOwnerUserId = uUserId;
  info.uWorldId = state.uWorldId;
  info.position = hasNaN(state.position) ? Vec3(0.0f) : state.position;
  info.secondVector = state.savedVector;
  info.fYaw = state.fYaw;
  info.fPitch = state.fPitch;
  info.movement = CharacterMovementSettings();
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->createCharacter(info, true);
  if (!pCharacter) return;
  pPlayer->setCharacter(pCharacter->getId());
  pCharacter->setOwner(pPlayer->m_iId, true);
}
