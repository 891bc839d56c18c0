#include "gameplay/PlayerManager.h"

#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/UuidConstants.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "network/UniqueIdProvider.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaScriptClasses.h"

#include <algorithm>

#include <string>

PlayerManager* g_rigworkPlayerManager = nullptr;

namespace {

constexpr uint32_t kPlayerIdKind = 10;
constexpr uint32_t kContainerIdKind = 6;
constexpr uint16_t kStackSize = 65535;

bool isCreativeLike(uint32_t uMode) { return uMode < 32 && ((0x10197u >> uMode) & 1u); }

// The items of the creative default inventory by slot; its tools by slot follow.
constexpr const char* kCreativeItems[][2] = {
    {"2", "a6c6ce30-dd47-4587-b475-085d55c6a3b4"}, {"3", "df953d9c-234f-4ac2-af5e-f0490b223e71"},
    {"4", "69e362c3-32aa-4cd1-adc0-dcfc47b92c0d"}, {"5", "4a1b886b-913e-4aad-b5b6-6e41b0db23a6"},
    {"6", "77c2687c-2e13-4df8-996a-96fb26d75ee0"}, {"7", "1bfccc0a-828f-475c-882c-87d5a96054c9"}};
constexpr const char* kCreativeTools[][2] = {{"0", "3384010e-bc1c-42bb-83ef-dbc78a1f9636"},
                                             {"1", "ed185725-ea12-43fc-9cd7-4295d0dbf88b"},
                                             {"8", "5cc12f03-275e-4c8e-b013-79fc0f913e1b"},
                                             {"9", "8c7efc37-cd7c-4262-976e-39585f8527bf"}};
constexpr const char* kMenuCreationTools[][2] = {{"0", "ed185725-ea12-43fc-9cd7-4295d0dbf88b"},
                                                 {"6", "5cc12f03-275e-4c8e-b013-79fc0f913e1b"}};
// The tools a player loaded from a save must have in creative-like modes, and in survival.
const Uuid* const kCreativeKeptTools[] = {&UidHandbookTool, &UidModeTool, &UidCarryTool};

// A new tool of the kind for the player in the slot; the slot stays as it was when none is made.
void putNewTool(Container& container, uint16_t uSlot, const Uuid& uidTool, int32_t iPlayerId) {
  if (!g_rigworkToolManager || uSlot >= container.getSize()) return;
  if (std::shared_ptr<Tool> pTool = g_rigworkToolManager->createTool(uidTool, iPlayerId))
    container.setSlot(uSlot, {uidTool, 1, pTool->getId()});
}

void findOrCreateTool(const Uuid& uidTool, int32_t iPlayerId) {
  if (g_rigworkToolManager && !g_rigworkToolManager->findPlayerTool(uidTool, iPlayerId))
    g_rigworkToolManager->createTool(uidTool, iPlayerId);
}

constexpr const char* kMenuCreationItems[] = {
    "a6c6ce30-dd47-4587-b475-085d55c6a3b4", "df953d9c-234f-4ac2-af5e-f0490b223e71",
    "69e362c3-32aa-4cd1-adc0-dcfc47b92c0d", "77c2687c-2e13-4df8-996a-96fb26d75ee0",
    "1bfccc0a-828f-475c-882c-87d5a96054c9"};

// The hotbars of users who left a menu creation game, by user id: the first one a user left with,
// kept for the rest of the process so that the next menu creation game gives it back.
std::unordered_map<uint64_t, std::vector<ContainerSlot>>& rememberedMenuCreationHotbars() {
  static std::unordered_map<uint64_t, std::vector<ContainerSlot>> s_mapHotbars;
  return s_mapHotbars;
}

} // namespace

PlayerManager::PlayerManager() {
  RW_ASSERT(g_rigworkPlayerManager == nullptr);
  g_rigworkPlayerManager = this;
  for (int i = 63; i >= 0; --i)
    m_vecAvailableMaskBits.push_back(uint8_t(i));
  // Nothing in the program builds the game's script manager yet: the game's managers register
  // what the script manager reads as they are created.
  LuaManager::setDefaultScriptDataSource(&m_scriptDataSource);
}

PlayerManager::~PlayerManager() {
  RW_ASSERT(g_rigworkPlayerManager == this);
  g_rigworkPlayerManager = nullptr;
  if (LuaManager::getDefaultScriptDataSource() == &m_scriptDataSource)
    LuaManager::setDefaultScriptDataSource(nullptr);
}

std::shared_ptr<Player> PlayerManager::addPlayer(int32_t iPlayerId) {
  std::shared_ptr<Player>& pPlayer = m_mapPlayers[iPlayerId];
  if (!pPlayer) {
    pPlayer = std::make_shared<Player>();
    pPlayer->m_iId = iPlayerId;
  }
  return pPlayer;
}

void PlayerManager::removePlayer(int32_t iPlayerId) { m_mapPlayers.erase(iPlayerId); }

std::shared_ptr<Player> PlayerManager::getPlayer(int32_t iPlayerId) const {
  auto itr = m_mapPlayers.find(iPlayerId);
  return itr == m_mapPlayers.end() ? nullptr : itr->second;
}

int32_t PlayerManager::getPlayerIdByContainerId(int32_t iContainerId) const {
  // The maps keep the ids a player had when it was entered; a player given a new container since
  // answers for the one it has now.
  for (const auto* pOwners : {&m_mapInventoryOwners, &m_mapCarryOwners}) {
    auto itr = pOwners->find(iContainerId);
    if (itr == pOwners->end()) continue;
    const Player* pPlayer = findPlayer(itr->second);
    if (pPlayer &&
        (pPlayer->m_iInventoryContainerId == iContainerId || pPlayer->m_iCarryContainerId == iContainerId))
      return pPlayer->m_iId;
  }
  for (const auto& [iId, pPlayer] : m_mapPlayers)
    if (pPlayer && iContainerId != -1 &&
        (pPlayer->m_iInventoryContainerId == iContainerId || pPlayer->m_iCarryContainerId == iContainerId))
      return iId;
  return -1;
}

Player* PlayerManager::findPlayer(int32_t iPlayerId) const {
  auto itr = m_mapPlayers.find(iPlayerId);
  return itr == m_mapPlayers.end() ? nullptr : itr->second.get();
}

std::shared_ptr<Player> PlayerManager::findPlayerByUserId(uint64_t uUserId) const {
  for (const auto& [iId, pPlayer] : m_mapPlayers)
    if (pPlayer && pPlayer->m_uUserId == uUserId) return pPlayer;
  return nullptr;
}

int32_t PlayerManager::getPlayerIdFromUserId(uint64_t uUserId) const {
  auto itr = m_mapUserIds.find(uUserId);
  return itr == m_mapUserIds.end() ? -1 : itr->second;
}

std::shared_ptr<Player> PlayerManager::getPlayerByUserId(uint64_t uUserId) const {
  const int32_t iId = getPlayerIdFromUserId(uUserId);
  return iId > 0 ? getPlayer(iId) : nullptr;
}

std::shared_ptr<Player> PlayerManager::getPlayerByCharacterId(int32_t iCharacterId) const {
  if (iCharacterId == -1) return nullptr;
  for (const auto& [iId, pPlayer] : m_mapPlayers)
    if (pPlayer && pPlayer->m_iCharacterId == iCharacterId) return pPlayer;
  return nullptr;
}

int32_t PlayerManager::findPlayerIdByUserId(uint64_t uUserId) const {
  for (const auto& [iId, pPlayer] : m_mapPlayers)
    if (pPlayer && pPlayer->m_uUserId == uUserId) return iId;
  return -1;
}

std::shared_ptr<Player> PlayerManager::findPlayerByCharacterId(int32_t iCharacterId) const {
  for (const auto& [iId, pPlayer] : m_mapPlayers)
    if (pPlayer && pPlayer->m_iCharacterId == iCharacterId) return pPlayer;
  return nullptr;
}

std::shared_ptr<Player> PlayerManager::createPlayer(uint64_t uUserId) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  if (getPlayerIdFromUserId(uUserId) != -1) RW_ASSERT_TEXT("getPlayerIdFromUserId( userId ) == -1");
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR("No id provider to create a player for user ", uUserId);
    return nullptr;
  }
  auto pPlayer = std::make_shared<Player>();
  pPlayer->m_iId = g_rigworkUniqueIdProvider->getNextId(kPlayerIdKind);
  pPlayer->m_uUserId = uUserId;
  if (!m_mapPlayers.emplace(pPlayer->m_iId, pPlayer).second) RW_ASSERT_TEXT("p.second == true");
  if (g_rigworkToolManager) g_rigworkToolManager->createDefaultTools(pPlayer->m_iId, m_uGameMode);
  createInventory(*pPlayer);
  createCarry(*pPlayer);
  registerPlayer(pPlayer);
  queuePlayerScript(*pPlayer);
  RW_LOG(UTILS::LogFlag::Default, "Created player ", pPlayer->m_iId, " (for user ", uUserId, ")");
  return pPlayer;
}

void PlayerManager::registerPlayer(const std::shared_ptr<Player>& pPlayer) {
  if (!pPlayer) return;
  // Bits are never given back: past 64 players a player has none rather than a shared one.
  if (m_vecAvailableMaskBits.empty()) {
    RW_ASSERT_TEXT("!m_vecAvailableMaskBits.empty()");
  } else {
    pPlayer->m_u8MaskBit = m_vecAvailableMaskBits.back();
    m_vecAvailableMaskBits.pop_back();
  }
  m_mapPlayers[pPlayer->m_iId] = pPlayer;
  m_mapUserIds[pPlayer->m_uUserId] = pPlayer->m_iId;
  m_mapInventoryOwners[pPlayer->m_iInventoryContainerId] = pPlayer->m_iId;
  m_mapCarryOwners[pPlayer->m_iCarryContainerId] = pPlayer->m_iId;
}

Uuid PlayerManager::creativeDefaultItem(uint16_t uSlot) {
  for (const auto& tool : kCreativeTools)
    if (std::stoi(tool[0]) == int(uSlot)) return Uuid::fromString(tool[1]);
  for (const auto& item : kCreativeItems)
    if (std::stoi(item[0]) == int(uSlot)) return Uuid::fromString(item[1]);
  return Uuid();
}

void PlayerManager::createInventory(Player& player) {
  if (!g_rigworkContainerManager2 || !g_rigworkUniqueIdProvider) return;
  uint16_t uSize = 30;
  if (m_uGameMode == 5 || m_uGameMode == 6 || m_uGameMode == 14) {
    uSize = 40;
  } else if (m_uGameMode == 15) {
    const GameScript* pScript = SharedCore::getGameScript();
    const int32_t iSize = pScript ? pScript->m_gameClass.iDefaultInventorySize : 40;
    uSize = uint16_t(std::clamp(iSize, 0, 65535));
  }
  const int32_t iInventoryId = g_rigworkUniqueIdProvider->getNextId(kContainerIdKind);
  Container* pInventory = g_rigworkContainerManager2->createContainer(iInventoryId, uSize, kStackSize);
  if (!pInventory) return;
  const auto itRemembered = m_uGameMode == 8 ? rememberedMenuCreationHotbars().find(player.m_uUserId)
                                             : rememberedMenuCreationHotbars().end();
  if (itRemembered != rememberedMenuCreationHotbars().end()) {
    // A tool's slot gets a new tool of its kind (the old one went with the old game); the rest as
    // it was left.
    const std::vector<ContainerSlot>& vecSlots = itRemembered->second;
    for (uint16_t i = 0; i < std::min<size_t>(vecSlots.size(), pInventory->getSize()); ++i) {
      if (g_rigworkToolManager && g_rigworkToolManager->isTool(vecSlots[i].uuid))
        putNewTool(*pInventory, i, vecSlots[i].uuid, player.m_iId);
      else
        pInventory->setSlot(i, vecSlots[i]);
    }
  } else if (m_uGameMode == 8) {
    for (const auto& tool : kMenuCreationTools)
      putNewTool(*pInventory, uint16_t(std::stoi(tool[0])), Uuid::fromString(tool[1]), player.m_iId);
    for (uint16_t i = 0; i < 5; ++i)
      pInventory->setSlot(uint16_t(i + 1), {Uuid::fromString(kMenuCreationItems[i]), 1});
  } else if (isCreativeLike(m_uGameMode)) {
    for (const auto& tool : kCreativeTools)
      putNewTool(*pInventory, uint16_t(std::stoi(tool[0])), Uuid::fromString(tool[1]), player.m_iId);
    for (const auto& item : kCreativeItems)
      pInventory->setSlot(uint16_t(std::stoi(item[0])), {Uuid::fromString(item[1]), 1});
  }
  pInventory->m_bChanged = true;
  player.m_iInventoryContainerId = iInventoryId;
}

void PlayerManager::createCarry(Player& player) {
  if (!g_rigworkContainerManager2 || !g_rigworkUniqueIdProvider) return;
  const int32_t iCarryId = g_rigworkUniqueIdProvider->getNextId(kContainerIdKind);
  if (Container* pCarry = g_rigworkContainerManager2->createContainer(iCarryId, 1, 1)) {
    pCarry->m_bChanged = true;
    player.m_iCarryContainerId = iCarryId;
  }
}

void PlayerManager::receivePlayerData() {
  if (!g_rigworkGenericDataManager) return;
  const bool bHost = SharedCore::isServer();
  const Uuid& channel = bHost ? Player::kServerRecordChannel : Player::kPublicRecordChannel;
  for (;;) {
    BlobDataKey key;
    uint16_t uWorldId = 0;
    const uint8_t* pData = nullptr;
    uint32_t uSize = 0;
    const BlobDataManager::Result eResult = g_rigworkGenericDataManager->popReceivedData(
        channel, BlobDataKey::AnyWorld, key, uWorldId, pData, uSize);
    if (eResult == BlobDataManager::Result::NotFound) break;
    if (eResult != BlobDataManager::Result::Success) continue; // a removal, or a value that did not unpack
    if (key.getIdSize() != sizeof(int32_t) || key.getInt() <= 0) {
      RW_LOG_ERROR("Dropped a player record without a valid player id");
      continue;
    }
    const int32_t iId = key.getInt();
    // A damaged saved record is refused by name; the rest of the save (the player's containers and
    // tools included) is kept, and the user is a new player at its next join.
    if (bHost) {
      if (const std::string sDamage = Player::checkServerRecord(pData, uSize); !sDamage.empty()) {
        RW_LOG_ERROR("Refused the saved record of player ", iId, ": ", sDamage);
        continue;
      }
    }
    BitStream stream(pData, uSize, false);
    if (std::shared_ptr<Player> pExisting = getPlayer(iId)) {
      // The host's players are its own; a second saved record must not overwrite one in play.
      if (bHost) {
        RW_ASSERT_TEXT("!SharedCore::isServer()");
        continue;
      }
      pExisting->deserialize(stream, false);
      RW_LOG(UTILS::LogFlag::Default, "Updated player ", iId, " (for user ", pExisting->m_uUserId, ")");
      continue;
    }
    auto pPlayer = std::make_shared<Player>();
    pPlayer->m_iId = iId;
    pPlayer->m_uUserId = 0;
    pPlayer->deserialize(stream, bHost);
    if (bHost) ensureDefaultTools(*pPlayer);
    if (bHost && g_rigworkContainerManager2) {
      if (pPlayer->m_iCarryContainerId == -1 ||
          !g_rigworkContainerManager2->getContainer(pPlayer->m_iCarryContainerId))
        createCarry(*pPlayer);
    }
    registerPlayer(pPlayer);
    queuePlayerScript(*pPlayer);
    RW_LOG(UTILS::LogFlag::Default, "Loaded player ", iId, " (for user ", pPlayer->m_uUserId, ")");
  }
}

void PlayerManager::ensureDefaultTools(Player& player) {
  if (g_rigworkToolManager) {
    std::vector<Uuid> vecAutoTools;
    for (const auto& [uuid, definition] : g_rigworkToolManager->getToolDefinitions())
      if (definition.element.isObject() && definition.element.isMember("autoTool"))
        vecAutoTools.push_back(uuid);
    for (const Uuid& uuid : vecAutoTools)
      findOrCreateTool(uuid, player.m_iId);
  }
  if (isCreativeLike(m_uGameMode)) {
    for (const Uuid* pTool : kCreativeKeptTools)
      findOrCreateTool(*pTool, player.m_iId);
    auto pHotbar = g_rigworkContainerManager2
                       ? g_rigworkContainerManager2->getContainer(player.m_iInventoryContainerId)
                       : nullptr;
    if (pHotbar) {
      // A tool kind saved without its tool (instance -1: the creative hotbar names kinds) is given
      // the player's own tool of that kind, a new one only when it owns none. The slots are stored
      // again: left as they were, every load would make the same tools anew.
      bool bGiven = false;
      for (uint16_t i = 0; i < pHotbar->getSize(); ++i) {
        const ContainerSlot slot = pHotbar->getSlot(i);
        if (slot.isEmpty() || slot.uInstance != 0xFFFFFFFFu || !g_rigworkToolManager ||
            !g_rigworkToolManager->isTool(slot.uuid))
          continue;
        const Uuid uidTool(slot.uuid);
        std::shared_ptr<Tool> pTool = g_rigworkToolManager->findPlayerTool(uidTool, player.m_iId);
        if (!pTool) pTool = g_rigworkToolManager->createTool(uidTool, player.m_iId);
        if (!pTool) continue;
        pHotbar->setSlot(i, {uidTool, 1, pTool->getId()});
        bGiven = true;
      }
      if (bGiven) pHotbar->m_bChanged = true;
    } else if (g_rigworkContainerManager2) {
      RW_LOG(UTILS::LogFlag::Default, "No inventory found for player ", player.m_iId,
             ", creating a new default inventory.");
      createInventory(player);
    }
  } else if (m_uGameMode == EGameMode::Survival) {
    findOrCreateTool(UidLogbookTool, player.m_iId);
  }
}

void PlayerManager::queuePlayerScript(Player& player) {
  std::string sFile = "$GAME_DATA/Scripts/game/CreativePlayer.lua", sClass = "CreativePlayer";
  if (m_uGameMode == 14) {
    sFile = "$SURVIVAL_DATA/Scripts/game/SurvivalPlayer.lua";
    sClass = "SurvivalPlayer";
  } else if (m_uGameMode == 5 || m_uGameMode == 6) {
    sFile = "$CHALLENGE_DATA/Scripts/game/ChallengePlayer.lua";
    sClass = "ChallengePlayer";
  } else if (m_uGameMode == 15) {
    // The custom game's content names its player script; a game without one has no player script.
    sFile = g_rigworkCustomGameSettings.m_sPlayerScriptFile;
    sClass = g_rigworkCustomGameSettings.m_sPlayerScriptClass;
    if (sFile.empty() || sClass.empty()) return;
  }
  if (!g_rigworkLuaManager) return;
  LuaPlayerScript::loadClass(player.m_scriptClass, sFile, sClass);
  g_rigworkLuaManager->pushCreateScriptInstance(LuaScriptClassId::Player, player.m_iId, 0xFFFE, sFile,
                                                sClass);
}

void PlayerManager::onUserLeft(uint64_t uUserId) {
  std::shared_ptr<Player> pPlayer = getPlayerByUserId(uUserId);
  if (!pPlayer) return;
  if (GameScript* pScript = SharedCore::getGameScript()) pScript->onPlayerLeft(pPlayer->m_iId);
  // In a menu creation game the hotbar is remembered for the user's next one; a later departure
  // does not replace the first one kept.
  if (m_uGameMode == 8 && g_rigworkContainerManager2)
    if (const Container* pHotbar =
            g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)) {
      std::vector<ContainerSlot> vecSlots;
      vecSlots.reserve(pHotbar->getSize());
      for (uint16_t i = 0; i < pHotbar->getSize(); ++i)
        vecSlots.push_back(pHotbar->getSlot(i));
      rememberedMenuCreationHotbars().emplace(uUserId, std::move(vecSlots));
    }
  if (pPlayer->updateLocation()) storePlayerData(*pPlayer);
  if (g_rigworkGenericDataManager)
    g_rigworkGenericDataManager->removeData(BlobDataKey(Player::kPublicRecordChannel, pPlayer->m_iId));
  if (std::shared_ptr<Character> pCharacter = pPlayer->getCharacter())
    if (g_rigworkCharacterManager) g_rigworkCharacterManager->removeCharacter(pCharacter->getId());
}

std::vector<std::shared_ptr<Player>> PlayerManager::getAllPlayers() const {
  std::vector<std::shared_ptr<Player>> vecPlayers;
  vecPlayers.reserve(m_mapPlayers.size());
  // Players who left stay in the maps for a later join, but are no longer in the game.
  for (const auto& [iId, pPlayer] : m_mapPlayers)
    if (pPlayer && pPlayer->isPresent()) vecPlayers.push_back(pPlayer);
  std::sort(vecPlayers.begin(), vecPlayers.end(),
            [](const auto& a, const auto& b) { return a->m_iId < b->m_iId; });
  return vecPlayers;
}

void PlayerManager::saveAllPlayers() {
  for (const auto& [iId, pPlayer] : m_mapPlayers)
    if (pPlayer && pPlayer->updateLocation()) storePlayerData(*pPlayer);
}

void PlayerManager::storePlayerData(const Player& player) { player.writeServerRecord(); }

void PlayerManager::queueCharacterSwap(uint64_t uUserId, uint32_t uNewCharacterId,
                                       bool bDestroyOldCharacter) {
  m_vecCharacterSwaps.push_back({uUserId, uNewCharacterId, bDestroyOldCharacter});
}

void PlayerManager::processCharacterSwaps() {
  std::vector<CharacterSwapRequest> vecSwaps;
  vecSwaps.swap(m_vecCharacterSwaps);
  for (const CharacterSwapRequest& swap : vecSwaps) {
    const uint64_t uUserId = swap.u64UserId;
    const uint32_t uNewCharacterId = swap.uNewCharacterId;
    std::shared_ptr<Player> pPlayer = findPlayerByUserId(uUserId);
    if (!pPlayer) {
      // The user left before its swap was applied: the character made for it would stand in the
      // world with no player to control it, so it goes.
      const std::shared_ptr<Character> pNew =
          g_rigworkCharacterManager && uNewCharacterId != 0xFFFFFFFFu
              ? g_rigworkCharacterManager->getCharacter(int32_t(uNewCharacterId), true)
              : nullptr;
      if (pNew && pNew->getOwnerUserId() == uUserId) {
        g_rigworkCharacterManager->removeCharacter(int32_t(uNewCharacterId));
        RW_LOG_WARNING("Cancelled an invalid character swap");
      }
      continue;
    }
    const int32_t iOld = pPlayer->m_iCharacterId;
    if (iOld == int32_t(uNewCharacterId)) continue;
    pPlayer->setCharacter(int32_t(uNewCharacterId));
    // The old character goes, or stays in the world as nobody's (a body left behind).
    const std::shared_ptr<Character> pOld =
        iOld != -1 && g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iOld) : nullptr;
    if (!pOld || pOld->wantsDestruction()) continue;
    if (swap.bDestroyOldCharacter)
      g_rigworkCharacterManager->removeCharacter(iOld);
    else
      pOld->setOwner(-1, false);
  }
}

PlayerManager::UploadResult PlayerManager::applyCustomizationUpload(uint64_t uSender, int32_t iPlayerId,
                                                                    const uint8_t* pData, uint32_t uSize) {
  const std::shared_ptr<Player> pPlayer = getPlayer(iPlayerId);
  if (!pPlayer) {
    RW_LOG_ERROR("Dropped a customisation from user ", uSender, ": there is no player ", iPlayerId);
    return UploadResult::NoPlayer;
  }
  if (pPlayer->m_uUserId != uSender) {
    RW_LOG_ERROR("Refused a customisation of player ", iPlayerId, " from user ", uSender,
                 ": it is the player of user ", pPlayer->m_uUserId);
    return UploadResult::NotTheSender;
  }
  // Read leniently, then written again: only a record that comes out byte for byte as it went in
  // is the whole current form (a shorter, longer, older or otherwise shaped one is not).
  CharacterCustomization received = pPlayer->m_customization;
  BitStream stream(pData, uSize, false);
  bool bWhole = uSize > 0 && received.deserialize(stream) && received.characterType <= 1;
  if (bWhole) {
    BitStream again;
    received.serialize(again);
    bWhole = again.GetNumberOfBytesUsed() == uSize && std::equal(pData, pData + uSize, again.GetData());
  }
  if (!bWhole) {
    RW_LOG_ERROR("Refused a customisation of player ", iPlayerId, " from user ", uSender, ": ", uSize,
                 " bytes that are not one customisation record of version ",
                 CharacterCustomization::kVersion);
    return UploadResult::Malformed;
  }
  if (g_rigworkCharacterCustomizationManager) {
    for (uint32_t i = 0; i < CharacterCustomization::kSlotCount; ++i) {
      const CustomizationItem* pItem = g_rigworkCharacterCustomizationManager->findItem(received.garments[i]);
      if (pItem == nullptr || pItem->category == int32_t(i)) continue;
      RW_LOG_ERROR("Refused a customisation of player ", iPlayerId, " from user ", uSender, ": garment {",
                   received.garments[i].toString(), "} is not worn in slot ", i);
      return UploadResult::WrongSlot;
    }
    // The host cannot know what the user has earned: whatever the catalogue holds may be worn.
    CharacterCustomization mended;
    g_rigworkCharacterCustomizationManager->copyCustomization(mended, received, false);
    received = mended;
  }
  pPlayer->setCustomization(received);
  return UploadResult::Worn;
}

void PlayerManager::receiveCustomizationUploads() {
  BlobData::forEachRequest(
      Player::kCustomizationUploadChannel,
      [this](const BlobDataKey& key, uint16_t, uint64_t uSender, const uint8_t* pData, uint32_t uSize) {
        if (key.getIdSize() != sizeof(int32_t)) {
          RW_LOG_ERROR("Dropped a customisation from user ", uSender, ": its key names no player");
          return;
        }
        applyCustomizationUpload(uSender, key.getInt(), pData, uSize);
      });
}

PlayerManager::UploadResult PlayerManager::applyDrawDistanceUpload(uint64_t uSender, int32_t iPlayerId,
                                                                   const uint8_t* pData, uint32_t uSize) {
  const std::shared_ptr<Player> pPlayer = getPlayer(iPlayerId);
  if (!pPlayer) {
    RW_LOG_ERROR("Could not find player: ", iPlayerId);
    return UploadResult::NoPlayer;
  }
  if (pPlayer->m_uUserId != uSender) {
    RW_LOG_ERROR("Refused a draw distance of player ", iPlayerId, " from user ", uSender,
                 ": it is the player of user ", pPlayer->m_uUserId);
    return UploadResult::NotTheSender;
  }
  if (pData == nullptr || uSize != sizeof(int32_t)) {
    RW_LOG_ERROR("Refused a draw distance of player ", iPlayerId, " from user ", uSender, ": ", uSize,
                 " bytes, not one int32");
    return UploadResult::Malformed;
  }
  BitStream stream(pData, uSize, false);
  int32_t iDistance = 0;
  stream.Read(iDistance);
  pPlayer->setDrawDistance(iDistance);
  return UploadResult::Taken;
}

void PlayerManager::receiveDrawDistanceUploads() {
  BlobData::forEachRequest(
      Player::kDrawDistanceUploadChannel,
      [this](const BlobDataKey& key, uint16_t, uint64_t uSender, const uint8_t* pData, uint32_t uSize) {
        if (key.getIdSize() != sizeof(int32_t)) {
          RW_LOG_ERROR("Dropped a draw distance from user ", uSender, ": its key names no player");
          return;
        }
        applyDrawDistanceUpload(uSender, key.getInt(), pData, uSize);
      });
}

void PlayerManager::update(uint32_t uTickCount) {
  if (uTickCount == 0) RW_ASSERT_TEXT("uTickCount > 0");
  // The host takes what its clients sent of their looks and draw distances; a client the players the host
  // publishes (a new one, or a change of one it holds: its character, look, carry colour).
  if (SharedCore::isServer()) {
    receiveCustomizationUploads();
    receiveDrawDistanceUploads();
  } else
    receivePlayerData();
  processCharacterSwaps();
  if (SharedCore::isServer() && m_uSaveTickCounter > 1200) {
    saveAllPlayers();
    m_uSaveTickCounter = 0;
  }
  m_uSaveTickCounter += uTickCount;
}
