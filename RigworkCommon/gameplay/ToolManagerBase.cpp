/*
 * Keeps the live tools by id and the tool definitions by uuid, and drives the implementations that
 * give the tools their behaviour. loadToolSets fills the definitions, and registerKindFactory
 * works from them, so it has to run afterwards. createTool makes and registers a tool on the host;
 * tick then gives it an implementation while its owner has a character, and destroys tools that
 * are marked to go. Equip changes and received tool events both end in sendToolAction, which hands
 * the implementation a text and a flag.
 */
#include "gameplay/ToolManagerBase.h"

#include "character/Character.h"
#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "gameplay/IToolImpl.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "network/NetObjManager.h"
#include "network/RequestRecords.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeDataFiles.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <json/reader.h>

ToolManagerBase* g_rigworkToolManager = nullptr;

namespace {

// The tools that place and lift creations: creative, survival and challenge kinds.

} // namespace

// One manager is expected at a time: it enters itself in the global here and the destructor clears
// it. Tool::readFromDatabase reaches the data factories through that global.
ToolManagerBase::ToolManagerBase() {
  RW_ASSERT(g_rigworkToolManager == nullptr);
  g_rigworkToolManager = this;
}

ToolManagerBase::~ToolManagerBase() {
  RW_ASSERT(g_rigworkToolManager == this);
  g_rigworkToolManager = nullptr;
}

// Registers the tool under its own id. A null tool or a taken id gives false and leaves the map as
// it was.
bool ToolManagerBase::addTool(std::shared_ptr<Tool> pTool) {
  if (!pTool) return false;
  const int32_t iId = int32_t(pTool->getId());
  if (m_mapTools.count(iId)) {
    RW_ASSERT_TEXT("m_mapTools.count(iId) == 0");
    return false;
  }
  m_mapTools.emplace(iId, std::move(pTool));
  return true;
}

std::shared_ptr<Tool> ToolManagerBase::getToolById(int32_t iId) const {
  auto itr = m_mapTools.find(iId);
  // A tool marked for destruction can stay in the map until tick drops it, but lookups by id
  // already treat it as gone.
  if (itr == m_mapTools.end() || itr->second->wantsDestruction()) return nullptr;
  return itr->second;
}

std::shared_ptr<Tool> ToolManagerBase::getTool(const Uuid& uidItem, int32_t iInstanceId) const {
  // The instance id is read as a tool id only when the item's uuid is a tool's, so another item
  // whose value happens to equal a tool id finds nothing.
  return isTool(uidItem) ? getToolById(iInstanceId) : nullptr;
}

std::shared_ptr<Tool> ToolManagerBase::findPlayerTool(const Uuid& uidTool, int32_t iPlayerId) const {
  std::shared_ptr<Tool> pFound;
  // The map is unordered, so the lowest id wins among several matches and the answer does not
  // depend on the walk: with matches 12 and 7 the result is 7, whichever is met first.
  for (const auto& [iId, pTool] : m_mapTools)
    if (pTool && !pTool->wantsDestruction() && pTool->getToolUuid() == uidTool &&
        pTool->getPlayerId() == iPlayerId && (!pFound || iId < int32_t(pFound->getId())))
      pFound = pTool;
  return pFound;
}

void ToolManagerBase::tick() {
  // Stays null on a client, which leaves marking, writing unloaded tools and queueing for the
  // users to the host.
  NetObjManager* pNetObjs = SharedCore::isServer() ? g_rigworkNetObjManager : nullptr;
  std::vector<std::shared_ptr<Tool>> vecGone;
  for (auto& [iId, pTool] : m_mapTools) {
    if (!pTool) continue;
    if (pNetObjs) {
      // Registered without ever being marked changed: new to every user.
      if (pTool->getRevision() == 0) pTool->setChanged();
      // Both calls come before the tool is dropped further down, so a tool that leaves in this
      // tick is still handed to the net object manager.
      if (pTool->wantsUnload()) pNetObjs->writeUnloadedObject(pTool);
      pNetObjs->queueForEveryUser(pTool);
    }
    // Runs on clients as well as on the host. The flag stays set until writeNextToolData clears
    // it, so the same tool may come by here on several ticks; queueToolData ignores the repeats.
    if (pTool->getNetworkData() && pTool->getNetworkData()->isDirty()) queueToolData(iId);
    if (pTool->wantsDestroyOrUnload()) {
      // Skipping the rest of the loop keeps a tool that is about to go from being given a new
      // implementation.
      vecGone.push_back(pTool);
      continue;
    }
    // An implementation lives while its owner has a character to hold it.
    std::shared_ptr<Player> pOwner;
    // Player ids count from 1 here; with 0 or -1 pOwner stays empty and the implementation is
    // dropped below.
    if (pTool->getPlayerId() > 0 && g_rigworkPlayerManager)
      pOwner = g_rigworkPlayerManager->getPlayer(pTool->getPlayerId());
    if (pOwner && pOwner->getCharacter()) {
      if (!pTool->getToolImplementation()) getToolImplementation(pTool);
    } else {
      // The tool itself stays registered. When the owner has a character again, a later tick makes
      // a fresh implementation.
      dropImplementation(*pTool, true);
    }
  }
  // Destroyed after the walk: destroyTool erases from the map being walked.
  for (const std::shared_ptr<Tool>& pTool : vecGone)
    destroyTool(pTool);
}

std::shared_ptr<Tool> ToolManagerBase::getModeTool(int32_t iPlayerId) const {
  const uint32_t uKind = g_rigworkCustomGameSettings.kindFor(m_uGameMode);
  const bool bCustom = m_uGameMode == EGameMode::Custom;
  const Uuid* pModeTool = nullptr;
  if (m_uGameMode == EGameMode::Survival || (bCustom && uKind == 3))
    pModeTool = &UidSurvivalModeTool;
  else if (m_uGameMode == EGameMode::Challenge || (bCustom && uKind == 2))
    pModeTool = &UidChallengeModeTool;
  // The mode's own tool is tried first and the plain mode tool is the fallback. In a custom game
  // of kind 2 that means UidChallengeModeTool, then UidModeTool if the player has no such tool.
  if (pModeTool)
    if (std::shared_ptr<Tool> pTool = findPlayerTool(*pModeTool, iPlayerId)) return pTool;
  return findPlayerTool(UidModeTool, iPlayerId);
}

bool ToolManagerBase::isListedTool(const Uuid& uidItem) { return isRestrictedItem(uidItem); }

// Makes the implementation on first use and keeps it in the tool. Without a factory for the tool's
// uuid the result is null, and the next call tries again.
std::shared_ptr<IToolImpl> ToolManagerBase::getToolImplementation(const std::shared_ptr<Tool>& pTool) const {
  if (!pTool) return nullptr;
  if (!pTool->getToolImplementation())
    if (std::shared_ptr<IToolImpl> pImplementation = createToolForUuid(pTool->getToolUuid())) {
      // Stored before initialize runs, so a call that comes back here for the same tool during
      // initialize finds this implementation and does not create a second one.
      pTool->setToolImplementation(pImplementation);
      pImplementation->initialize(pTool);
    }
  return pTool->getToolImplementation();
}

// Creates the implementation if the tool has none yet, so an action may arrive before the first
// tick has made one. An unknown id or a tool without a factory drops the action silently.
void ToolManagerBase::sendToolAction(int32_t iToolId, const std::string& sText, bool bFlag) {
  const std::shared_ptr<Tool> pTool = getToolById(iToolId);
  if (!pTool) return;
  if (const std::shared_ptr<IToolImpl> pImplementation = getToolImplementation(pTool))
    pImplementation->onAction(sText, bFlag);
}

void ToolManagerBase::dropImplementation(Tool& tool, bool bUnloadOnly) {
  const std::shared_ptr<IToolImpl> pImplementation = tool.getToolImplementation();
  if (!pImplementation) return;
  // The tool still holds its implementation during this call, and the local pointer keeps the
  // object alive until the method returns.
  pImplementation->onDestroy(bUnloadOnly);
  tool.setToolImplementation(nullptr);
}

// ---- per-frame passes ----

namespace {

// The implementations of this moment: a pass may make or drop tools (an event, a script), which
// must not disturb the walk.
std::vector<std::shared_ptr<IToolImpl>>
implementationsOf(const std::unordered_map<int32_t, std::shared_ptr<Tool>>& mapTools) {
  // The list shares ownership: an implementation dropped during a pass lives until the pass ends,
  // and is still called if its turn comes later.
  std::vector<std::shared_ptr<IToolImpl>> vec;
  vec.reserve(mapTools.size());
  for (const auto& [iId, pTool] : mapTools)
    if (pTool)
      if (std::shared_ptr<IToolImpl> pImplementation = pTool->getToolImplementation())
        vec.push_back(std::move(pImplementation));
  return vec;
}

} // namespace

const Uuid ToolManagerBase::kToolEventChannel = Uuid::fromString("a5a3262e-ca46-4e2a-9b98-47c52218e609");

void ToolManagerBase::update(float fDt) {
  for (const std::shared_ptr<IToolImpl>& pImplementation : implementationsOf(m_mapTools))
    pImplementation->tick(fDt);
  BlobDataManager* pManager = m_pEventSource ? m_pEventSource : g_rigworkGenericDataManager;
  if (!pManager) return;
  // On the host, requests are checked and republished before the received events are read below.
  if (SharedCore::isServer()) republishToolEvents(*pManager);
  BlobData::forEachReceived(*pManager, kToolEventChannel, BlobDataKey::AnyWorld,
                            [this](const BlobDataKey& key, uint16_t, const uint8_t* pData, uint32_t uSize) {
                              // The key's id must be four bytes wide to hold a tool id. The name
                              // arrives as raw bytes without a terminator, so its length is passed
                              // on explicitly.
                              if (key.getIdSize() != sizeof(int32_t) || uSize > kMaxToolEventBytes) return;
                              sendToolAction(key.getInt(),
                                             std::string(reinterpret_cast<const char*>(pData), uSize), true);
                            });
}

// The host's gate for tool events: a client's request becomes an event for everyone only after the
// checks here, stored under the same key it came with.
void ToolManagerBase::republishToolEvents(BlobDataManager& manager) {
  constexpr uint16_t kNoWorld = 0xFFFE;
  constexpr uint8_t kFlags = BlobDataFlag::Networked | BlobDataFlag::Transient;
  BlobData::forEachRequest(
      manager, kToolEventChannel,
      [&](const BlobDataKey& key, uint16_t, uint64_t uSender, const uint8_t* pData, uint32_t uSize) {
        // Only the owner's machine speaks for a tool, and only with a name.
        const int32_t iToolId = key.getIdSize() == sizeof(int32_t) ? key.getInt() : -1;
        const std::shared_ptr<Tool> pTool = iToolId >= 0 ? getToolById(iToolId) : nullptr;
        std::shared_ptr<Player> pOwner;
        if (pTool && g_rigworkPlayerManager) pOwner = g_rigworkPlayerManager->getPlayer(pTool->getPlayerId());
        // A key of another width, an unknown tool and an absent owner all leave pOwner empty, so
        // this one test refuses them together with a foreign sender, an empty name and one above
        // the size limit.
        if (!pOwner || pOwner->m_uUserId != uSender || uSize == 0 || uSize > kMaxToolEventBytes) {
          RW_LOG_ERROR("Tool event refused: tool ", iToolId, " from user ", uSender, ", ", uSize, " bytes");
          return;
        }
        manager.setRawData(key, kNoWorld, kFlags, pData, uSize);
      });
}

// The three passes differ in what they call: update() runs the implementations' tick, this one
// their update and finishImplementations their render. Each collects its own list, so an
// implementation made during one pass is met by the next.
void ToolManagerBase::updateImplementations(float fDt) {
  for (const std::shared_ptr<IToolImpl>& pImplementation : implementationsOf(m_mapTools))
    pImplementation->update(fDt);
}

void ToolManagerBase::finishImplementations() {
  for (const std::shared_ptr<IToolImpl>& pImplementation : implementationsOf(m_mapTools))
    pImplementation->render();
}

// ---- equip events ----

std::shared_ptr<Tool> ToolManagerBase::heldTool(const Uuid& uidItem, int32_t iInstanceId) const {
  return getTool(uidItem, iInstanceId);
}

void ToolManagerBase::onCharacterEquip(Character& character, int32_t iIndex) {
  if (!canUseItem(character, character.m_uidHeldItem, character.m_iHeldItemValue, iIndex)) return;
  const std::shared_ptr<Tool> pTool = heldTool(character.m_uidHeldItem, character.m_iHeldItemValue);
  if (!pTool) return;
  // Cleared so that the next change in onHeldItemChanged counts as a later equip. The false sent
  // below is the value that method also sends for a first equip.
  character.m_bFirstEquip = false;
  sendToolAction(int32_t(pTool->getId()), "equip", false);
}

void ToolManagerBase::onCharacterUnequip(Character& character) {
  const std::shared_ptr<Tool> pTool = heldTool(character.m_uidHeldItem, character.m_iHeldItemValue);
  // Testing for an implementation first keeps sendToolAction from creating one merely to unequip
  // it.
  if (pTool && pTool->getToolImplementation()) sendToolAction(int32_t(pTool->getId()), "unequip", false);
}

// Compares the held tool with the previous one and sends the actions the change calls for. False
// means that the character may not use the item; true does not mean that an action was sent.
bool ToolManagerBase::onHeldItemChanged(Character& character, int32_t iIndex) {
  if (!canUseItem(character, character.m_uidHeldItem, character.m_iHeldItemValue, iIndex)) return false;
  const std::shared_ptr<Tool> pCurrent = heldTool(character.m_uidHeldItem, character.m_iHeldItemValue);
  const std::shared_ptr<Tool> pPrevious =
      heldTool(character.m_uidPreviousHeldItem, character.m_iPreviousHeldItemValue);
  auto equipped = [](const std::shared_ptr<Tool>& pTool) {
    const std::shared_ptr<IToolImpl> pImplementation = pTool ? pTool->getToolImplementation() : nullptr;
    return pImplementation && pImplementation->isEquipped();
  };
  // Read before any action goes out, so the unequip flag and the equip below rest on the same
  // state.
  const bool bCurrentEquipped = equipped(pCurrent);
  // Tools are compared as objects, not by type: two instances of one type count as a change. Two
  // items that are not tools are both null here, hence equal, and nothing is sent.
  if (pCurrent != pPrevious) {
    // The flag is false when an equip follows in this call and true when none does. Going from
    // tool 4 to an unequipped tool 9 sends 4 "unequip" with false and then 9 "equip"; going from
    // tool 4 to a plain item sends 4 "unequip" with true.
    if (pPrevious && equipped(pPrevious))
      sendToolAction(int32_t(pPrevious->getId()), "unequip", !(pCurrent && !bCurrentEquipped));
    if (pCurrent && !bCurrentEquipped) {
      const bool bFirst = character.m_bFirstEquip;
      character.m_bFirstEquip = false;
      sendToolAction(int32_t(pCurrent->getId()), "equip", !bFirst);
    }
  } else if (pCurrent && !bCurrentEquipped) {
    // The same tool is still held but not equipped, for instance because its implementation was
    // dropped in between. It is equipped again, flagged as a later equip.
    character.m_bFirstEquip = false;
    sendToolAction(int32_t(pCurrent->getId()), "equip", true);
  }
  return true;
}

void ToolManagerBase::destroyTool(const std::shared_ptr<Tool>& pTool) {
  if (!pTool) return;
  const int32_t iId = int32_t(pTool->getId());
  auto itr = m_mapTools.find(iId);
  // Only the registered tool of the id: a stray copy must not take the live one out.
  if (itr == m_mapTools.end() || itr->second != pTool) {
    RW_ASSERT_TEXT("count");
    return;
  }
  dropImplementation(*pTool, false);
  RW_LOG_COLOUR(11, UTILS::LogFlag::Default, "Destroyed Tool ", iId, " of type {",
                pTool->getToolUuid().toString(), "}");
  m_mapTools.erase(itr);
}

// Drops every tool at once and tells the implementations that this is an unload. Definitions and
// factories stay, so tools can be created again afterwards.
void ToolManagerBase::releaseTools() {
  for (auto& [iId, pTool] : m_mapTools)
    if (pTool) dropImplementation(*pTool, true);
  m_mapTools.clear();
}

size_t ToolManagerBase::dropUndefinedTools() {
  return std::erase_if(m_mapTools, [this](const auto& entry) {
    return !entry.second || !isTool(entry.second->getToolUuid());
  });
}

void ToolManagerBase::removeTool(int32_t iId) {
  auto itr = m_mapTools.find(iId);
  if (itr == m_mapTools.end()) {
    RW_ASSERT_TEXT("count");
    return;
  }
  // destroyTool takes a reference and erases the map entry, so it gets a copy; the copy keeps the
  // tool alive until the call returns.
  destroyTool(std::shared_ptr<Tool>(itr->second));
}

void ToolManagerBase::registerToolFactory(const Uuid& uidTool, ClientToolFactory factory) {
  m_mapFactories[uidTool] = std::move(factory);
}

std::shared_ptr<IToolImpl> ToolManagerBase::createToolForUuid(const Uuid& uidTool) const {
  auto it = m_mapFactories.find(uidTool);
  // An empty factory is treated like a missing one and is not called.
  return it == m_mapFactories.end() || !it->second ? nullptr : it->second();
}

std::string_view ToolManagerBase::kindOf(const Json::Value& element) {
  if (!element.isObject()) return {};
  // A script wins over every built-in member; among those the first in this order decides.
  static constexpr std::string_view kKinds[] = {"script", "connect",  "sledgehammer", "lift",
                                                "paint",  "handbook", "weld"};
  // An element with both "paint" and "script" gives "script", and a member set to null counts as
  // absent. The result points at a literal, so it may outlive the element.
  for (const std::string_view kind : kKinds)
    if (const Json::Value* pMember = element.find(kind.data(), kind.data() + kind.size());
        pMember != nullptr && !pMember->isNull())
      return kind;
  return {};
}

// Covers the definitions present at this moment; a tool set read later gets no factory from an
// earlier call. Returns how many definitions matched.
size_t ToolManagerBase::registerKindFactory(std::string_view kind, const ClientToolFactory& factory) {
  size_t uCount = 0;
  // kindOf gives an empty kind for elements without a known member, so an empty argument would
  // otherwise match all of those.
  if (kind.empty()) return 0;
  for (const auto& [uuid, definition] : m_mapDefinitions) {
    if (kindOf(definition.element) != kind) continue;
    registerToolFactory(uuid, factory);
    ++uCount;
  }
  return uCount;
}

void ToolManagerBase::registerToolDataFactory(const Uuid& uidTool, ToolDataFactory factory) {
  m_mapDataFactories[uidTool] = std::move(factory);
}

std::unique_ptr<IToolNetworkData> ToolManagerBase::createToolNetworkData(const Uuid& uidTool) const {
  auto it = m_mapDataFactories.find(uidTool);
  return it == m_mapDataFactories.end() || !it->second ? nullptr : it->second();
}

void ToolManagerBase::queueToolData(int32_t iToolId) {
  // The set keeps an id in the queue once, however many ticks find the tool dirty before its
  // upload; the deque keeps the order of arrival.
  if (m_setDirtyTools.insert(iToolId).second) m_deqDirtyTools.push_back(iToolId);
}

bool ToolManagerBase::writeNextToolData(BitStream& stream) {
  if (m_deqDirtyTools.empty()) return false;
  const int32_t iToolId = m_deqDirtyTools.front();
  m_deqDirtyTools.pop_front();
  // The id leaves both containers before the tool is looked up, so a tool that has gone since is
  // not tried again, and one that changes later can be queued anew.
  m_setDirtyTools.erase(iToolId);
  std::shared_ptr<Tool> pTool = getToolById(iToolId);
  if (!pTool || !pTool->getNetworkData()) return false;
  ToolDataRecord{uint32_t(iToolId)}.write(stream);
  pTool->getNetworkData()->write(stream);
  // Without this the next tick would queue the same data again.
  pTool->getNetworkData()->setDirty(false);
  return true;
}

namespace {

// A data file as JSON with the paths inside its own content rewritten to that content; null (and
// logged) when it is missing or malformed.
Json::Value readDataJson(const std::string& sPath) {
  bool bFound = false;
  const std::string sText = shapefiles::readText(sPath, bFound);
  if (!bFound) {
    RW_LOG_ERROR("Failed to open '", sPath, "'. File not found!");
    return Json::Value();
  }
  Json::Value doc;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  std::string sErrors;
  // A document that parses but is no object, such as a bare array, is refused too, because the
  // paths and lists are looked up by member name.
  if (!pReader->parse(sText.data(), sText.data() + sText.size(), &doc, &sErrors) || !doc.isObject()) {
    RW_LOG_ERROR("Failed to parse '", sPath, "': ", sErrors.empty() ? "not an object" : sErrors);
    return Json::Value();
  }
  shapefiles::resolveContentPathsInJson(doc, shapefiles::getContentUuidFromPath(sPath));
  return doc;
}

} // namespace

bool ToolManagerBase::loadToolSets(bool bGame, bool bChallenge, bool bSurvival) {
  if (m_bToolSetsLoaded) return false;
  // Set before anything is read, so a second call does nothing even if a list was missing. The
  // order below matters: a later definition of a uuid replaces an earlier one, so the contents'
  // sets win over the built-in ones.
  m_bToolSetsLoaded = true;
  if (bGame) loadToolSetList("$GAME_DATA/Tools/toolsets.json", 0);
  if (bChallenge) loadToolSetList("$CHALLENGE_DATA/Tools/toolsets.json", 0);
  if (bSurvival) loadToolSetList("$SURVIVAL_DATA/Tools/toolsets.json", 0);
  // Then the contents' own lists; a content's number is its mod index whether it has a list or not.
  if (g_rigworkUgcManager) {
    int32_t iModIndex = 0;
    for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getInstalledContents()) {
      // Counted before the null test, so a missing content still uses up its number: if the second
      // of three is null, the third keeps index 3. The built-in sets carry 0.
      ++iModIndex;
      if (!pContent) continue;
      if (pContent->m_sToolSetsPath.empty()) pContent->locateToolSets();
      if (!pContent->m_sToolSetsPath.empty()) loadToolSetList(pContent->m_sToolSetsPath, iModIndex);
    }
  }
  return true;
}

namespace {

constexpr uint32_t kToolIdKind = 9;
// The tools every new player gets, by game mode and (in custom games) the custom game's kind.
std::vector<Uuid> defaultToolsOf(uint32_t uGameMode, uint32_t uCustomKind) {
  const bool bCustom = uGameMode == EGameMode::Custom;
  if (uGameMode == EGameMode::Survival || (bCustom && uCustomKind == 3))
    return {UidHandbookTool, UidSurvivalModeTool, UidCarryTool, UidLogbookTool};
  if (uGameMode == EGameMode::Challenge || (bCustom && uCustomKind == 2))
    return {UidHandbookTool, UidChallengeModeTool, UidCarryTool};
  // Only kind 0 is cut down to the carry tool; a custom game of kind 1 falls through to the list
  // below.
  if (bCustom && uCustomKind == 0) return {UidCarryTool};
  return {UidHandbookTool, UidModeTool, UidCarryTool};
}

} // namespace

std::shared_ptr<Tool> ToolManagerBase::createTool(const Uuid& uidToolType, int32_t iPlayerId) {
  if (!SharedCore::isServer()) {
    RW_LOG_ERROR("Attempted to run ToolManagerBase::createTool on client O.o");
    RW_ASSERT_TEXT("false && \"Attempted to run ToolManagerBase::createTool on client O.o\"");
    return nullptr;
  }
  if (!isTool(uidToolType)) {
    RW_LOG_ERROR("ItemId is not a tool! {", uidToolType.toString(), "} Player: ", iPlayerId);
    return nullptr;
  }
  if (!g_rigworkUniqueIdProvider) {
    RW_LOG_ERROR("No id provider to create a tool {", uidToolType.toString(), "}");
    return nullptr;
  }
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kToolIdKind);
  if (iPlayerId == -1 && isAutoTool(uidToolType))
    RW_ASSERT_TEXT("iPlayerId != -1 || !isAutoTool( uidToolType )");
  std::shared_ptr<Tool> pTool = NetObj::allocate<Tool>(__FILE__, __LINE__, uint32_t(iId), uidToolType);
  if (!pTool) return nullptr;
  pTool->setPlayerId(iPlayerId);
  // setPlayerId returns early for -1, the owner a new tool starts with, so without this call an
  // ownerless tool would not be marked changed here.
  pTool->setChanged();
  // Null for a type without a data factory; Tool::writeState then writes the owner alone.
  pTool->setNetworkData(createToolNetworkData(uidToolType));
  // An id the provider handed out twice (a save's counters behind its objects) keeps the tool
  // registered under it; the new one is not made.
  if (!addTool(pTool)) return nullptr;
  return pTool;
}

void ToolManagerBase::createDefaultTools(int32_t iPlayerId, uint32_t uGameMode) {
  // The results are not looked at: a default tool that has no definition is logged by createTool
  // and left out, and the others are still made.
  for (const Uuid& tool : defaultToolsOf(uGameMode, g_rigworkCustomGameSettings.kindFor(uGameMode)))
    createTool(tool, iPlayerId);
  // Collected first: creating tools does not touch the definitions, but the order is the map's.
  std::vector<Uuid> vecAutoTools;
  for (const auto& [uuid, definition] : m_mapDefinitions)
    if (definition.element.isObject() && definition.element.isMember("autoTool"))
      vecAutoTools.push_back(uuid);
  for (const Uuid& uuid : vecAutoTools)
    createTool(uuid, iPlayerId);
}

void ToolManagerBase::loadToolSetList(const std::string& sPath, int32_t iModIndex) {
  const Json::Value doc = readDataJson(sPath);
  // A const lookup of a missing member gives null, so the array test below covers an unreadable
  // file as well as an absent list.
  const Json::Value& list = doc.isObject() ? doc["toolSetList"] : Json::Value::nullSingleton();
  if (!list.isArray()) return;
  for (const Json::Value& item : list) {
    if (!item.isString()) {
      RW_LOG_ERROR("Json error: item in set list not a string ", sPath);
      continue;
    }
    loadToolSet(item.asString(), iModIndex);
  }
}

void ToolManagerBase::loadToolSet(const std::string& sPath, int32_t iModIndex) {
  const Json::Value doc = readDataJson(sPath);
  const Json::Value& list = doc.isObject() ? doc["toolList"] : Json::Value::nullSingleton();
  if (!list.isArray()) return;
  const uint32_t uRoot = shapefiles::getPathRootFlag(sPath);
  const Uuid contentUuid = shapefiles::getContentUuidFromPath(sPath);
  for (const Json::Value& element : list) {
    const Json::Value& uuidValue = element.isObject() ? element["uuid"] : Json::Value::nullSingleton();
    // The type is tested first because asString throws for arrays and objects, and one bad entry
    // would then end the loading of the whole set.
    const std::string sUuid = uuidValue.isString() || uuidValue.isNumeric() ? uuidValue.asString() : "";
    Uuid uuid;
    if (!Uuid::tryParse(sUuid, uuid)) {
      RW_LOG_ERROR("Invalid uuid {", sUuid, "} ignoring inserting tool");
      continue;
    }
    addToolDefinition({uuid, contentUuid, iModIndex, element, uRoot});
  }
}

bool ToolManagerBase::isAutoTool(const Uuid& uuid) const {
  const ToolDefinition* pDefinition = findToolDefinition(uuid);
  if (!pDefinition || !pDefinition->element.isObject()) return false;
  const Json::Value& autoTool = pDefinition->element["autoTool"];
  // Takes a boolean or a number: true and 1 make an auto tool, while 0, a text or a missing member
  // do not.
  if (autoTool.isBool()) return autoTool.asBool();
  if (autoTool.isNumeric()) return autoTool.asDouble() != 0.0;
  return false;
}

std::string ToolManagerBase::getPreviewRenderable(const Uuid& uuid) const {
  const ToolDefinition* pDefinition = findToolDefinition(uuid);
  if (!pDefinition || !pDefinition->element.isObject()) return {};
  const Json::Value& path = pDefinition->element["previewRenderable"];
  return path.isString() ? path.asString() : std::string();
}

Quat ToolManagerBase::getPreviewRotation(const Uuid& uuid) const {
  const Quat identity(1.0f, 0.0f, 0.0f, 0.0f);
  const ToolDefinition* pDefinition = findToolDefinition(uuid);
  if (!pDefinition || !pDefinition->element.isObject()) return identity;
  const Json::Value& rows = pDefinition->element["previewRotation"];
  if (rows.isNull()) return identity;
  if (!rows.isArray() || rows.size() != 9) {
    RW_LOG_ERROR("The previewRotation of tool ", uuid.toString(), " is not 9 numbers; it is shown unturned");
    return identity;
  }
  glm::mat3 m(1.0f);
  for (Json::ArrayIndex i = 0; i < 9; ++i) {
    const Json::Value& value = rows[i];
    // Text and null become NAN, so the finite test below refuses them along with numbers that are
    // out of range.
    const double d = value.isNumeric() ? value.asDouble() : NAN;
    if (!std::isfinite(d) || std::fabs(d) > 1e6) {
      RW_LOG_ERROR("The previewRotation of tool ", uuid.toString(),
                   " holds a value that is no finite number; it is shown unturned");
      return identity;
    }
    // glm indexes the column first: the second number of the file, i = 1, goes to column 1, row 0,
    // and the fourth, i = 3, to column 0, row 1.
    m[i % 3][i / 3] = float(d); // by rows
  }
  // Only a rotation turns the model: a scaled or skewed matrix is refused.
  const glm::mat3 product = glm::transpose(m) * m;
  // A rotation times its transpose is the identity, tested here to 0.001 per element. A uniform
  // scale of 1.01 gives 1.0201 on the diagonal and is refused. A mirrored matrix passes that part,
  // so the determinant must be positive as well.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      if (std::fabs(product[c][r] - (c == r ? 1.0f : 0.0f)) > 1e-3f || !(glm::determinant(m) > 0.0f)) {
        RW_LOG_ERROR("The previewRotation of tool ", uuid.toString(),
                     " is no rotation; it is shown unturned");
        return identity;
      }
  // Normalizing removes the small error that the tolerance above lets through.
  return Quat(glm::normalize(glm::quat_cast(m)));
}

void ToolManagerBase::addToolDefinition(ToolDefinition definition) {
  const Uuid uuid = definition.uuid;
  // A uuid defined twice keeps the later definition, so the loading order decides which one wins.
  m_mapDefinitions[uuid] = std::move(definition);
}

const ToolDefinition* ToolManagerBase::findToolDefinition(const Uuid& uuid) const {
  auto it = m_mapDefinitions.find(uuid);
  return it == m_mapDefinitions.end() ? nullptr : &it->second;
}

std::vector<InventoryEntry> ToolManagerBase::getInventoryToolEntries(uint32_t uGameMode) const {
  std::vector<InventoryEntry> vecEntries;
  uint32_t uNumber = 0;
  for (const auto& [uuid, definition] : m_mapDefinitions) {
    const Json::Value& element = definition.element;
    bool bShown = true;
    // Sets the starting value; the tests after it can only hide the tool. With autoTool true it
    // stays hidden even if showInInventory is true.
    if (element.isObject() && element["autoTool"].isBool()) bShown = !element["autoTool"].asBool();
    // A menu creation shows neither the connect tool nor the handbook.
    if (uGameMode == EGameMode::MenuCreation && element.isObject()) {
      if (!element["connect"].isNull())
        bShown = false;
      else if (!element["handbook"].isNull())
        bShown = false;
    }
    if (element.isObject() && element["showInInventory"].isBool())
      bShown = bShown && element["showInInventory"].asBool();
    // Hidden tools are returned as well and use up a number, so the numbers follow the walk of the
    // map. The mask keeps the low 30 bits: 5 stays 5, and 0x40000000 would become 0.
    vecEntries.push_back({uuid, definition.contentUuid, uNumber & 0x3FFFFFFFu, definition.iModIndex, bShown});
    ++uNumber;
  }
  return vecEntries;
}
