// The host's requests on world objects other than shapes and joints: loot dropped from
// containers, painted characters, harvestable removal and seats, collected units and tool data.
#include "request/WorldObjectRequests.h"
#include "core/UuidConstants.h"
#include "core/io/BitStream.h"
#include "network/NetMessageId.h"
#include "network/RequestRecords.h"
#include "request/LootData.h"
#include "request/RemovePaintRequests.h"
#include "request/RequestRouter.h"
#include "request/RequestRules.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/KinematicSeatComponent.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "physics/ProjectileManager.h"
#include "physics/ProjectileMath.h"
#include "physics/ProjectileWorld.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"
#include "shape/ShapeManager.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace {

const Uuid kLootProjectile = Uuid::fromString("45209992-1a59-479e-a446-57140b605836");
constexpr float kLootSpeed = 5.0f;
constexpr double kLootSpreadDegrees = 20.0;
// A slot holds at most this many items, so no larger drop can be valid.
constexpr uint32_t kMaxLootQuantity = 0xFFFF;

// Looks up a callback name in the class's own name list and reads the flag at the same index: a
// name third in kCallbacks is answered by arrHas[2]. The two arrays must therefore stay parallel.
// An unknown or misspelt name simply yields false, so the callback is skipped without an error.
template <typename Class> bool classHas(const Class& scriptClass, std::string_view sCallback) {
  const auto& names = Class::kCallbacks;
  for (size_t i = 0; i < names.size(); ++i)
    if (sCallback == names[i]) return scriptClass.arrHas[i] != 0;
  return false;
}

// The id is reinterpreted as signed, so a wire value of 4294967295 is looked up as -1. Callers
// must handle null, which also stands for an absent manager.
std::shared_ptr<Character> findCharacter(uint32_t uCharacterId, bool bIncludeDestroyed) {
  return g_rigworkCharacterManager
             ? g_rigworkCharacterManager->getCharacter(int32_t(uCharacterId), bIncludeDestroyed)
             : nullptr;
}

// A harvestable that exists and is not on its way out.
std::shared_ptr<Harvestable> findLiveHarvestable(uint32_t uHarvestableId) {
  std::shared_ptr<Harvestable> pHarvestable =
      g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(int32_t(uHarvestableId))
                                  : nullptr;
  // Callers get null alike for an absent manager, an unknown id and a harvestable that already
  // wants to go, so one null test covers all three.
  return pHarvestable && !pHarvestable->wantsDestroyOrUnload() ? pHarvestable : nullptr;
}

} // namespace

// UidNil is in the list, so the id of a slot without an item is refused as well as the tools.
bool isUndroppableLoot(const Uuid& item) {
  static const std::array<Uuid, 5> s_arrItems = {UidNil, UidUnstorableItem, UidModeTool, UidSurvivalModeTool,
                                                 UidChallengeModeTool};
  return std::find(s_arrItems.begin(), s_arrItems.end(), item) != s_arrItems.end();
}

// Builds the argument table that travels with the loot projectile. The order is fixed: header,
// table header, then key and value for each entry. The 2 in the table header must match the number
// of pairs written after it, so a new field means raising it too.
void writeLootData(BitStream& stream, const Uuid& item, int32_t iQuantity) {
  static constexpr std::string_view kUid = "lootUid", kQuantity = "lootQuantity";
  LuaObjectSerializer::writeHeader(stream);
  LuaObjectSerializer::writeTableHeader(stream, 2, false);
  LuaObjectSerializer::writeString(stream, kUid.data(), uint32_t(kUid.size()));
  LuaObjectSerializer::writeUserdataHeader(stream, LuaUserdataTypeId::Uuid);
  stream.Write<Uuid>(item);
  LuaObjectSerializer::writeString(stream, kQuantity.data(), uint32_t(kQuantity.size()));
  LuaObjectSerializer::writeInt32(stream, iQuantity);
}

// Works in three stages: every check first, then the spending inside a container transaction, then
// the projectile. Any refusal before the commit leaves the items where they are, and the
// projectile is fired only after the commit, so loot can neither vanish nor be doubled.
bool WorldObjectRequests::dropLoot(const RequestContext& ctx, uint32_t uContainerId, uint32_t uSlot,
                                   uint32_t uQuantity) {
  const uint64_t uUserId = ctx.uUserId;
  if (!ctx.pClient || !g_rigworkContainerManager2 || !g_rigworkPlayerManager) return false;
  ContainerManager2& containers = *g_rigworkContainerManager2;
  Container* pContainer = containers.getContainer(int32_t(uContainerId));
  if (!pContainer) {
    RW_LOG_ERROR("Failed to drop from container with id: ", uContainerId);
    return false;
  }
  std::shared_ptr<Player> pPlayer = ctx.pPlayer;
  std::shared_ptr<Character> pCharacter =
      pPlayer ? findCharacter(uint32_t(pPlayer->m_iCharacterId), true) : nullptr;
  if (!pCharacter) return false;
  // Only the sender's own inventory and carry slot: no other container is known to belong to it.
  if (pContainer->getId() != pPlayer->m_iInventoryContainerId &&
      pContainer->getId() != pPlayer->m_iCarryContainerId) {
    NET_LOG_WARNING("Client ", uUserId, " tried to drop loot from container ", uContainerId,
                    " it may not open");
    return false;
  }
  // The slot is compared at its full 32 bits before it is narrowed to uint16_t below. Without
  // this, slot 65536 would wrap to 0 and drop from the first slot.
  if (uSlot >= pContainer->getSize() || uQuantity > kMaxLootQuantity) {
    NET_LOG_WARNING("Client ", uUserId, " sent a loot request out of bounds: slot ", uSlot, ", quantity ",
                    uQuantity);
    return false;
  }
  // A copy rather than a reference: the uuid is still needed for the loot data after the spending
  // may have emptied the slot.
  const ContainerSlot slot = pContainer->getSlot(uint16_t(uSlot));
  if (isUndroppableLoot(slot.uuid) || slot.isEmpty() || uQuantity < 1) return false;
  // The loot must be able to fly before anything is spent, or the items would vanish.
  ProjectileManager* pProjectiles = g_rigworkProjectileManager;
  ProjectileWorld* pWorld = pProjectiles ? pProjectiles->findWorld(pCharacter->getWorldId()) : nullptr;
  // The capacity test counts what one shot adds. With one place left in the world, a definition
  // whose amount is 1 still passes, while an amount of 2 is refused.
  uint16_t uIndex = 0;
  if (!pWorld || !pProjectiles->findIndexByUuid(kLootProjectile, uIndex) ||
      pWorld->getCount() + pProjectiles->getDefinition(uIndex).amount > ProjectileWorld::kCapacity)
    return false;
  const Vec3 position = pCharacter->getWorldPosition();
  const Vec3 velocity = gunSpreadDirection(pCharacter->getDirection(), kLootSpreadDegrees) * kLootSpeed;
  // One dot product tests all three components, since a single NaN or infinity makes the sum
  // non-finite. Finite components so large that their squares overflow are refused as well.
  if (!std::isfinite(glm::dot(position, position)) || !std::isfinite(glm::dot(velocity, velocity)))
    return false;

  ContainerTransactionScope transaction(containers);
  if (!transaction.isOpen()) return false;
  containers.spendFromSlot(pContainer->getId(), uint16_t(uSlot), slot.uuid, int64_t(uQuantity), true);
  // The commit is the last point at which the drop may be refused.
  if (!transaction.commit()) return false;

  // The items are spent from here on. A new early return below this point would lose them, so
  // further checks belong above the transaction.
  BitStream data;
  writeLootData(data, slot.uuid, int32_t(uQuantity));
  const int32_t iPlayerId = g_rigworkPlayerManager->findPlayerIdByUserId(uUserId);
  pProjectiles->fireProjectile(pCharacter->getWorldId(), kLootProjectile, 0, EProjectileSourceType::Player,
                               uint32_t(iPlayerId), position, velocity, position, position, 0, data.GetData(),
                               data.GetNumberOfBytesUsed());
  return true;
}

// All tests on the sender, the character and the managers come before spendPaint, so a refused
// request costs no paint. Once the paint is spent the request counts as handled, whatever the
// colour change brings about.
bool WorldObjectRequests::paintCharacter(const RequestContext& ctx, uint32_t uCharacterId, uint32_t uColor) {
  if (!ctx.pClient || !g_rigworkCharacterManager) return false;
  uint16_t uWorldId = 0;
  if (!ctx.findWorld("paint a character", uWorldId)) return false;
  std::shared_ptr<Character> pCharacter = findCharacter(uCharacterId, true);
  // A client paints only characters of the world it is in.
  if (!pCharacter || pCharacter->getWorldId() != uWorldId || !pCharacter->isPaintable()) return false;
  if (!ctx.withinReach(pCharacter->getWorldPosition(), "paint a character")) return false;
  if (!g_rigworkShapeManager || !g_rigworkContainerManager2 || !g_rigworkPlayerManager) return false;
  if (!RemovePaintRequests::spendPaint(ctx, uColor)) return false;
  constexpr float kScale = 1.0f / 255.0f;
  // The lowest byte is the first component. For example 0xFF8000FF gives 255, 0, 128 and 255,
  // which scale to 1.0, 0.0, about 0.502 and 1.0. Because 0 selects the default colour, a colour
  // with all four bytes zero cannot be painted.
  const Color color = uColor == 0
                          ? pCharacter->getDefaultColor()
                          : Color{float(uColor & 0xFF) * kScale, float(uColor >> 8 & 0xFF) * kScale,
                                  float(uColor >> 16 & 0xFF) * kScale, float(uColor >> 24 & 0xFF) * kScale};
  // True although nothing changed: the paint has already been spent, and the unit's script has no
  // new colour to hear about.
  if (!pCharacter->setColor(color)) return true;
  // A unit's script hears about its character's new colour.
  std::shared_ptr<Unit> pUnit =
      g_rigworkUnitManager ? g_rigworkUnitManager->findUnitOfCharacter(pCharacter->getId()) : nullptr;
  const LuaCallbackDescriptor* pChanged =
      LuaClassCallbacks::find(LuaScriptClassId::Unit, "server_onCharacterChangedColor");
  // If there is no unit, no script instance or no such callback in its class, only the notice is
  // left out; the new colour stays.
  if (pUnit && pUnit->m_iScriptRef > 0 && g_rigworkLuaManager && pChanged &&
      classHas(pUnit->m_scriptClass, "server_onCharacterChangedColor"))
    g_rigworkLuaManager->pushCallback(*pChanged, pUnit->m_iScriptRef, sizeof(Color), &color);
  return true;
}

// Does not remove the harvestable itself. It settles whether removal is allowed and then hands the
// sender's player to the script's server_onRemoved, which has to do the rest. A class without that
// callback still gets true, with nothing done.
bool WorldObjectRequests::triggerHarvestableRemoval(const RequestContext& ctx, uint32_t uHarvestableId) {
  const uint64_t uUserId = ctx.uUserId;
  if (!ctx.pClient) return false;
  uint16_t uWorldId = 0;
  if (!ctx.findWorld("remove a harvestable", uWorldId)) return false;
  std::shared_ptr<Harvestable> pHarvestable = findLiveHarvestable(uHarvestableId);
  // Only harvestables of the sender's own world.
  if (pHarvestable && pHarvestable->getWorldId() == uWorldId &&
      !ctx.withinReach(pHarvestable->m_vPosition, "remove a harvestable"))
    return false;
  // Without a script instance there is nobody to call, so such a harvestable is refused before the
  // permission test.
  if (!pHarvestable || pHarvestable->getWorldId() != uWorldId || pHarvestable->m_iScriptRef <= 0)
    return false;
  if (!g_rigworkLuaManager || !g_rigworkPlayerManager) return false;
  LuaManager& lua = *g_rigworkLuaManager;

  bool bAllowed = pHarvestable->m_bRemovable;
  // The flag is asked first and can only be narrowed by the script. If m_bRemovable is false the
  // script is not called at all; if it is true and the class has no server_canErase, the flag
  // alone allows the removal.
  if (bAllowed && classHas(pHarvestable->m_scriptClass, "server_canErase")) {
    const LuaCallbackDescriptor* pCanErase =
        LuaClassCallbacks::find(LuaScriptClassId::Harvestable, "server_canErase");
    // A script that cannot answer does not allow it.
    bAllowed = pCanErase && lua.callInstantCallback(*pCanErase, pHarvestable->m_iScriptRef, 0, nullptr) &&
               lua.vm().SoftPop<bool>(false);
  }
  if (!bAllowed) return false;

  const int32_t iPlayerId = g_rigworkPlayerManager->findPlayerIdByUserId(uUserId);
  // The id is written into the script's arguments as a player, so a sender without one must stop
  // here.
  if (iPlayerId < 0) return false;
  const LuaCallbackDescriptor* pOnRemoved =
      LuaClassCallbacks::find(LuaScriptClassId::Harvestable, "server_onRemoved");
  if (pOnRemoved && classHas(pHarvestable->m_scriptClass, "server_onRemoved")) {
    // The same layout as a value in writeLootData: the serializer header, the userdata type, then
    // the raw value, here the player's id as 32 bits.
    BitStream args;
    LuaObjectSerializer::writeHeader(args);
    LuaObjectSerializer::writeUserdataHeader(args, LuaUserdataTypeId::Player);
    args.Write<int32_t>(iPlayerId);
    lua.pushCallback(*pOnRemoved, pHarvestable->m_iScriptRef, args.GetNumberOfBytesUsed(), args.GetData());
  }
  return true;
}

// The item is handed over first and the unit marked for destruction only after the commit. If the
// hands are full or the commit fails, the unit stays in the world and can be collected later.
bool WorldObjectRequests::collectUnit(const RequestContext& ctx, uint32_t uCharacterId) {
  if (!ctx.pClient) return false;
  uint16_t uWorldId = 0;
  if (!ctx.findWorld("remove a character", uWorldId)) return false;
  if (!g_rigworkPlayerManager || !g_rigworkUnitManager || !g_rigworkContainerManager2 ||
      !g_rigworkCharacterManager)
    return false;
  std::shared_ptr<Character> pCharacter = findCharacter(uCharacterId, true);
  if (!pCharacter || pCharacter->getWorldId() != uWorldId) return false;
  if (!ctx.withinReach(pCharacter->getWorldPosition(), "collect a unit")) return false;
  // A character that belongs to a player is never collected, whatever its type defines.
  if (g_rigworkPlayerManager->findPlayerByCharacterId(pCharacter->getId())) return false;
  const CharacterDefinition* pDef =
      g_rigworkCharacterManager->getCharacterDefinition(pCharacter->m_uidCharacterType);
  // The nil shape marks a character type that has no item form, so there would be nothing to
  // carry.
  if (!pDef || pDef->characterShape.isNil()) return false;

  std::shared_ptr<Player> pPlayer = ctx.pPlayer;
  std::shared_ptr<Unit> pUnit = g_rigworkUnitManager->findUnitOfCharacter(pCharacter->getId());
  // A unit already on its way out was collected (or killed) before: collecting it again would
  // hand out a second item.
  if (!pPlayer || !pUnit || pUnit->wantsDestroyOrUnload()) return false;
  ContainerManager2& containers = *g_rigworkContainerManager2;
  if (!containers.getContainer(pPlayer->m_iCarryContainerId)) return false;
  ContainerTransactionScope transaction(containers);
  if (!transaction.isOpen()) return false;
  // Only into empty hands, which take the one-slot size of a single carried thing again.
  if (!pPlayer->collectToCarry(pDef->characterShape, 1, -1)) return false;
  if (!transaction.commit()) return false;
  pUnit->setWantsDestroy();
  return true;
}

// One message both seats and unseats. On a free seat the sender's character sits down, on a seat
// it already holds it gets up, and on a seat held by somebody else nothing moves. The last case is
// still answered with true, as is a harvestable with no seat.
bool WorldObjectRequests::setHarvestableSeat(const RequestContext& ctx, BitStream& stream) {
  const uint64_t uUserId = ctx.uUserId;
  HarvestableSeatRecord record;
  if (!record.read(stream)) return false;
  const uint32_t uHarvestableId = record.uHarvestableId;
  std::shared_ptr<Harvestable> pHarvestable = findLiveHarvestable(uHarvestableId);
  if (!pHarvestable || !ctx.pClient) return false;
  // A client seats only its own character, and only on harvestables of the world it is in.
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager ? ctx.pPlayer : nullptr;
  if (!pPlayer || pHarvestable->getWorldId() != ctx.uWorldId) {
    NET_LOG_WARNING("Client ", uUserId, " tried to use the seat of harvestable ", uHarvestableId,
                    " outside its world");
    return false;
  }
  if (!ctx.withinReach(pHarvestable->m_vPosition, "use the seat of a harvestable")) return false;
  if (KinematicSeatComponent* pSeat = pHarvestable->getSeat()) {
    // A record without a character becomes -1, which skips the seating below but still marks the
    // harvestable as changed.
    const int32_t iCharacterId = record.bHasCharacter ? int32_t(record.uCharacterId) : -1;
    if (iCharacterId > 0) {
      if (iCharacterId != pPlayer->m_iCharacterId) {
        NET_LOG_WARNING("Client ", uUserId, " tried to seat character ", iCharacterId,
                        " it does not control");
        return false;
      }
      std::shared_ptr<Character> pCharacter = findCharacter(uint32_t(iCharacterId), true);
      // The first half of the test matters: with an empty seat and a character that was not found,
      // both pointers are null and would compare equal.
      if (pSeat->getUser() && pSeat->getUser() == pCharacter)
        pSeat->unseat();
      else if (!pSeat->getUser() && pCharacter)
        pSeat->seat(pCharacter);
    }
  }
  pHarvestable->setChanged();
  return true;
}

// The stream is read in two steps: the record takes the tool id, and the tool's network data takes
// what follows. Nothing may read from the stream between them, or the tool's data would start at
// the wrong place.
bool WorldObjectRequests::receiveToolData(const RequestContext& ctx, BitStream& stream) {
  const uint64_t uUserId = ctx.uUserId;
  ToolDataRecord record;
  const int32_t iToolId = record.read(stream) ? int32_t(record.uToolId) : -1;
  std::shared_ptr<Tool> pTool = g_rigworkToolManager ? g_rigworkToolManager->getToolById(iToolId) : nullptr;
  // An unknown tool, a tool without network data and an unreadable id all end here quietly. They
  // are treated as handled, not as a refusal, and the rest of the stream is left unread.
  if (!pTool || !pTool->getNetworkData()) return true;
  // Only the owner of a tool changes its data.
  const int32_t iPlayerId =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerIdByUserId(uUserId) : -1;
  // The test for a negative id must stand beside the comparison: a tool whose own player id is -1
  // would otherwise match a sender that has no player.
  if (!ctx.pClient || iPlayerId < 0 || pTool->getPlayerId() != iPlayerId) {
    NET_LOG_WARNING("Client ", uUserId, " sent data for tool ", iToolId, " it does not own");
    return false;
  }
  pTool->getNetworkData()->read(stream);
  pTool->setChanged();
  return true;
}

// In the lambdas the && chain keeps a handler from running on a record that was not read
// completely. Tool data and seats are routed directly, because their handlers read the stream
// themselves.
void WorldObjectRequests::addRoutes(RequestRouter& router) {
  router.addRoute(ID_R_HELD_ITEM_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    HeldItemRecord record;
    return record.read(stream) &&
           setHeldItem(ctx, record.uCharacterId, record.item, int32_t(record.uInstanceValue));
  });
  // Despite the word pickup in its id, this message carries a drop from a slot.
  router.addRoute(ID_R_LOOT_PICKUP_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    DropFromSlotRecord record;
    return record.read(stream) && dropLoot(ctx, record.uContainerId, record.uSlot, record.uQuantity);
  });
  // The check for the paint tool sits in the route, not in paintCharacter, so a direct call of
  // paintCharacter does not make it.
  router.addRoute(ID_R_PAINT_CHARACTER_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    PaintObjectRecord record;
    return record.read(stream) &&
           RequestRules::senderHolds(ctx, RequestRules::kPaintTool, "paint a character") &&
           paintCharacter(ctx, record.uObjectId, record.uColor);
  });
  router.addRoute(ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    ObjectIdRecord record;
    return record.read(stream) && triggerHarvestableRemoval(ctx, record.uObjectId);
  });
  router.addRoute(ID_R_COLLECT_UNIT_CLIENT2SERVER, [](const RequestContext& ctx, BitStream& stream) {
    ObjectIdRecord record;
    return record.read(stream) && collectUnit(ctx, record.uObjectId);
  });
  router.addRoute(ID_R_TOOL_DATA_CLIENT2SERVER, &receiveToolData);
  router.addRoute(ID_R_HARVESTABLE_SEAT_CLIENT2SERVER, &setHarvestableSeat);
}
