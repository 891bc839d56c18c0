// The scripted part's containers: those that come with a blueprint (kept by readJson, made on the
// host when the creation manager registers the part, written back into the part's blueprint
// object) and those its script makes, all going with the part; and the rest of its blueprint
// object, the script's stored data and the steering's joint settings.
#include "core/Log.h"
#include "core/Util.h"
#include "core/blob/BlobDataManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "interactable/PartControllers.h"
#include "network/UniqueIdProvider.h"
#include "script/LuaManager.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// Both createContainer and setupContainers draw their ids under this kind, so script-made and
// blueprint containers are numbered the same way.
constexpr uint32_t kContainerIdKind = 6;
// A blueprint names at most one container per index byte.
constexpr Json::ArrayIndex kMaxBlueprintContainers = 256;
// The Base64 text of the largest record the store keeps.
constexpr size_t kMaxStorageText = (size_t(BlobDataManager::kMaxStoredCompressedSize) + 2) / 3 * 4 + 4;

// A member read as a whole number; the default when missing, empty when it is no number, not
// finite or has a fraction.
std::optional<int64_t> wholeNumber(const Json::Value& object, const char* szKey, int64_t iDefault) {
  // The const lookup gives a null value for a missing key, so a missing member and an explicit
  // null both end in the default.
  const Json::Value& v = object[szKey];
  if (v.isNull()) return iDefault;
  // Booleans are refused by name, so that true can never pass as the number 1.
  if (!v.isNumeric() || v.isBool()) return std::nullopt;
  if (v.isInt64()) return v.asInt64();
  // Saturating keeps a huge unsigned value positive. A plain cast could turn it negative, and the
  // caller would report the wrong reason.
  if (v.isUInt64()) return int64_t(std::min<uint64_t>(v.asUInt64(), uint64_t(INT64_MAX)));
  const double d = v.asDouble();
  if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
  // Casting a double outside the int64 range is undefined, hence the clamp first. 1e300 becomes
  // 9.0e18, which still fails the callers' upper limits, while 10.5 has already been refused
  // above.
  return int64_t(std::clamp(d, -9.0e18, 9.0e18));
}

// The position in vecItems is the slot number, so empty slots are kept as entries. The list may be
// shorter than uSlots, but never longer once readBlueprintContainer has accepted it.
struct BlueprintContainer {
  uint8_t uIndex = 0;
  uint16_t uSlots = 10;
  uint16_t uStackSize = 65535;
  std::vector<Uuid> vecFilters;
  std::vector<ContainerSlot> vecItems;
};

// One element of the blueprint's "containers", read whole; the reason it is refused otherwise.
std::optional<BlueprintContainer> readBlueprintContainer(const Json::Value& element, std::string& sWhy) {
  if (!element.isObject()) {
    sWhy = "not an object";
    return std::nullopt;
  }
  BlueprintContainer out;
  // The numbers stay 64 bits wide until their ranges are checked. Narrowed first, a stack size of
  // 70000 would wrap to 4464 and be accepted.
  const std::optional<int64_t> id = wholeNumber(element, "id", 0);
  const std::optional<int64_t> slots = wholeNumber(element, "slots", 10);
  const std::optional<int64_t> stackSize = wholeNumber(element, "stackSize", 65535);
  // The id is not limited to 255: 258 is accepted and names index 2, since 258 & 0xFF is 2.
  // Negative ids and fractions end here.
  if (!id || *id < 0) {
    sWhy = "\"id\" is no unsigned integer";
    return std::nullopt;
  }
  // The index is the id's low byte; ids past 32 bits name the last index.
  out.uIndex = *id >= (int64_t(1) << 32) ? uint8_t(255) : uint8_t(*id & 0xFF);
  if (!slots || *slots < 1 || *slots > ChestController::kMaxSlots) {
    sWhy = "\"slots\" outside 1.." + std::to_string(ChestController::kMaxSlots);
    return std::nullopt;
  }
  if (!stackSize || *stackSize < 1 || *stackSize > 65535) {
    sWhy = "\"stackSize\" outside 1..65535";
    return std::nullopt;
  }
  out.uSlots = uint16_t(*slots);
  out.uStackSize = uint16_t(*stackSize);
  const Json::Value& filters = element["filters"];
  // Null passes because a container without filters is normal. Its size is 0 and the loop below
  // then does nothing.
  if (!filters.isNull() && !filters.isArray()) {
    sWhy = "\"filters\" is no list";
    return std::nullopt;
  }
  if (filters.size() > 65535u) {
    sWhy = "too many \"filters\"";
    return std::nullopt;
  }
  for (const Json::Value& filter : filters) {
    Uuid uuid;
    if (!filter.isString() || !Uuid::tryParse(filter.asString(), uuid)) {
      sWhy = "a filter is no uuid";
      return std::nullopt;
    }
    out.vecFilters.push_back(uuid);
  }
  const Json::Value& items = element["container"];
  // An object is accepted as well as a list. Its member values are then read like list elements,
  // in the key order of jsoncpp and not in the order of the text.
  if (!items.isNull() && !items.isArray() && !items.isObject()) {
    sWhy = "\"container\" is no list";
    return std::nullopt;
  }
  // Fewer items than slots are fine, and the remaining slots are simply not set. The check also
  // bounds the loop below by the slot count.
  if (items.size() > out.uSlots) {
    sWhy = std::to_string(items.size()) + " items for " + std::to_string(out.uSlots) + " slots";
    return std::nullopt;
  }
  for (const Json::Value& item : items) {
    ContainerSlot slot;
    const Json::Value& uuid = item.isObject() ? item["uuid"] : Json::Value::nullSingleton();
    // A missing or malformed quantity reads as -1, which no slot holds.
    const int64_t iQuantity = item.isObject() ? wholeNumber(item, "quantity", 0).value_or(-1) : -1;
    // An item without a quantity reads as 0 and becomes an empty slot, while 2.5 or a text reads
    // as -1 and is refused. One bad item refuses the whole container: skipping it would move each
    // later item one slot down.
    if (!uuid.isString() || !Uuid::tryParse(uuid.asString(), slot.uuid) || iQuantity < 0 ||
        iQuantity > out.uStackSize) {
      sWhy = "a bad item";
      return std::nullopt;
    }
    // A nil uuid forces the quantity to 0, and a quantity of 0 resets the whole slot. An empty
    // slot therefore never carries a leftover uuid or count, yet it is still pushed to hold its
    // position.
    slot.uQuantity = uint16_t(slot.uuid.isNil() ? 0 : iQuantity);
    if (slot.uQuantity == 0) slot = ContainerSlot();
    out.vecItems.push_back(slot);
  }
  return out;
}

} // namespace

// onDestroy builds the same key, from the shape channel and the part's id, to remove the record.
// The two must stay equal, or a destroyed part would leave its data in the store.
BlobDataKey ScriptController::storageKey() const {
  return BlobDataKey(LuaManager::getStorageChannel(LuaScriptClassId::Shape), static_cast<int32_t>(getId()));
}

void ScriptController::readJson(const Json::Value& object, uint16_t uWorldId, int32_t,
                                const BlueprintConnections& connections) {
  // Looking up a key in a value that is neither an object nor null is an error in jsoncpp, so
  // anything but an object is treated as having no members.
  const Json::Value& containers = object.isObject() ? object["containers"] : Json::Value::nullSingleton();
  // The list is copied unchecked, as the part may still be registered much later. Its errors are
  // logged by setupContainers, not here.
  m_jsonPendingContainers = containers;
  const Json::Value& data = object.isObject() ? object["data"] : Json::Value::nullSingleton();
  if (!data.isNull() && SharedCore::isServer() && g_rigworkScriptDataManager) readStorageData(data, uWorldId);
  // Each steered joint's settings, by the blueprint's joint ids.
  const Json::Value& steering = object.isObject() ? object["steering"] : Json::Value::nullSingleton();
  if (!steering.isNull() && m_pSteeringComponent)
    m_pSteeringComponent->readJson(steering, connections.mapIdToJoint);
}

// The pending record is set only after all checks have passed, so a refusal leaves the member as
// it was. The text limit leaves four spare characters: a 10-byte maximum would give (10 + 2) / 3 *
// 4 + 4 = 20, of which Base64 needs 16.
bool ScriptController::readStorageData(const Json::Value& data, uint16_t uWorldId) {
  // The text is bounded before it is decoded, the bytes checked before the store takes them.
  if (!data.isString() || data.asString().size() > kMaxStorageText) {
    RW_LOG_ERROR("Scripted part ", getId(),
                 ": \"data\" refused: ", data.isString() ? "too long" : "not a text");
    return false;
  }
  std::string sBytes;
  // Bad Base64 ends as a refusal of this one member. Uncaught, the exception would leave readJson
  // and the steering settings would not be read.
  try {
    sBytes = Util::decodeBase64(data.asString());
  } catch (const std::invalid_argument&) {
    RW_LOG_ERROR("Scripted part ", getId(), ": \"data\" refused: not Base64");
    return false;
  }
  // The key comes from this part's own id and not from the blueprint, which carries the bytes
  // alone. Data written out by one part is thus stored under the part that is built from it.
  auto pRecord = std::make_shared<BlobData>(storageKey());
  pRecord->m_u16WorldId = uWorldId;
  pRecord->m_u8Flags = BlobDataFlag::Saved;
  // These two only receive the result of a trial decompression. The value itself is dropped,
  // because the record is kept in its compressed form.
  const uint8_t* pValue = nullptr;
  uint32_t uValueSize = 0;
  // The order matters: the size is checked before it is narrowed to 32 bits, and the blob must be
  // set before it can be decompressed.
  if (sBytes.empty() || sBytes.size() > BlobDataManager::kMaxStoredCompressedSize ||
      !pRecord->setBlob(sBytes.data(), uint32_t(sBytes.size())) ||
      BlobDataManager::decompress(*pRecord, pValue, uValueSize) != BlobDataManager::Result::Success) {
    RW_LOG_ERROR("Scripted part ", getId(), ": \"data\" refused: no stored record");
    return false;
  }
  m_pPendingStorage = std::move(pRecord);
  return true;
}

bool ScriptController::addContainer(int32_t iContainerId, uint8_t uIndex) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  setChanged();
  // A negative id, as a failed creation returns it, must not enter the map, where it would be
  // stored as a large unsigned number. emplace leaves an existing entry of the index alone.
  return iContainerId >= 0 && m_mapContainers.emplace(uIndex, uint32_t(iContainerId)).second;
}

int32_t ScriptController::createContainer(uint8_t uIndex, uint16_t uSize, uint16_t uStackSize) {
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  // The index is checked before an id is drawn, so a call for a taken index uses up no id and
  // makes no container.
  if (!SharedCore::isServer() || !pContainers || !g_rigworkUniqueIdProvider || m_mapContainers.count(uIndex))
    return -1;
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kContainerIdKind);
  Container* pContainer = pContainers->createContainer(iId, uSize, uStackSize);
  if (!pContainer) return -1;
  pContainer->m_bChanged = true;
  // The index was found free above, so what can still fail here is a negative id. The new
  // container is then removed again, as no part would refer to it.
  if (!addContainer(iId, uIndex)) {
    pContainers->removeContainer(iId);
    return -1;
  }
  return iId;
}

bool ScriptController::removeContainer(uint8_t uIndex) {
  setChanged();
  if (m_mapContainers.erase(uIndex) != 0) return true;
  RW_ASSERT_TEXT("count");
  return false;
}

int32_t ScriptController::getContainer(uint8_t uIndex) const {
  auto it = m_mapContainers.find(uIndex);
  return it == m_mapContainers.end() ? -1 : int32_t(it->second);
}

// It reads with the same function as setupContainers, so both refuse the same elements, but here
// without a log entry. Containers sharing an index all count, since all of them get made. Once
// setupContainers has taken the list, the result is empty.
std::vector<BlueprintItem> ScriptController::pendingItems() const {
  std::vector<BlueprintItem> vecItems;
  const Json::Value& pending = m_jsonPendingContainers;
  if (!pending.isArray() || pending.size() > kMaxBlueprintContainers) return vecItems;
  for (const Json::Value& element : pending) {
    std::string sWhy;
    if (const std::optional<BlueprintContainer> container = readBlueprintContainer(element, sWhy))
      for (const ContainerSlot& slot : container->vecItems)
        if (!slot.isEmpty()) vecItems.push_back({slot.uuid, slot.uQuantity});
  }
  return vecItems;
}

bool ScriptController::setupContainers() {
  // Registered again once the creation leaves its ghost bodies.
  if (isOnGhostBody()) return !m_jsonPendingContainers.isNull();
  // This comes before the test for kept containers because a part may bring stored data alone. The
  // pointer is dropped even where no store took it, so a later registration cannot write the old
  // data over what the script has stored since.
  if (m_pPendingStorage) {
    if (SharedCore::isServer() && g_rigworkScriptDataManager)
      g_rigworkScriptDataManager->setData(m_pPendingStorage, false);
    m_pPendingStorage.reset();
  }
  if (m_jsonPendingContainers.isNull()) return false;
  // The list is copied out and the member cleared before any check. Registering the part again
  // then finds nothing and cannot make the containers twice.
  const Json::Value pending = m_jsonPendingContainers;
  m_jsonPendingContainers = Json::Value();
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  // True tells that a list was kept, not that a container was made: a client and a refused list
  // return it too.
  if (!SharedCore::isServer() || !pContainers || !g_rigworkUniqueIdProvider) return true;
  if (!pending.isArray() || pending.size() > kMaxBlueprintContainers) {
    RW_LOG_ERROR("Scripted part ", getId(),
                 ": \"containers\" refused: ", pending.isArray() ? "more than 256 containers" : "not a list");
    return true;
  }
  // Ids 1 and 257 share index 1: both containers are made, but only the first enters the map and
  // is what getContainer(1) returns. The part is marked changed once, after the loop, and only if
  // an entry was added.
  bool bChanged = false;
  for (Json::ArrayIndex i = 0; i < pending.size(); ++i) {
    std::string sWhy;
    const std::optional<BlueprintContainer> container = readBlueprintContainer(pending[i], sWhy);
    if (!container) {
      RW_LOG_ERROR("Scripted part ", getId(), ": container ", i, " refused: ", sWhy);
      continue;
    }
    // An id is drawn only for an element that was read whole, so refused ones use none.
    const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kContainerIdKind);
    Container* pContainer = pContainers->createContainer(iId, container->uSlots, container->uStackSize);
    if (!pContainer) continue;
    pContainer->m_vecFilters = container->vecFilters;
    for (size_t uSlot = 0; uSlot < container->vecItems.size(); ++uSlot)
      pContainer->setSlot(uint16_t(uSlot), container->vecItems[uSlot]);
    pContainer->m_bChanged = true;
    // The first container of an index is the part's; a later one stays with the container manager.
    bChanged |= m_mapContainers.emplace(container->uIndex, uint32_t(iId)).second;
  }
  if (bChanged) setChanged();
  return true;
}

void ScriptController::writeJson(Json::Value& object) const {
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  // It starts as null and becomes a list with the first append. Without containers null is
  // written, which setupContainers takes as nothing kept.
  Json::Value containers;
  for (const auto& [uIndex, uContainerId] : m_mapContainers) {
    const Container* pContainer = pContainers ? pContainers->getContainer(int32_t(uContainerId)) : nullptr;
    // An id the container manager does not know is left out of the blueprint, and its map entry
    // stays.
    if (!pContainer) continue;
    Json::Value element(Json::objectValue);
    element["id"] = uint32_t(uIndex);
    element["slots"] = uint32_t(pContainer->getSize());
    element["stackSize"] = uint32_t(pContainer->getStackSize());
    if (!pContainer->m_vecFilters.empty()) {
      Json::Value filters(Json::arrayValue);
      for (const Uuid& filter : pContainer->m_vecFilters)
        filters.append(filter.toString());
      element["filters"] = filters;
    }
    Json::Value items(Json::arrayValue);
    // Empty slots are written too, with quantity 0, because the reader takes the position in the
    // list as the slot number. Leaving them out would move the later items down.
    for (uint16_t uSlot = 0; uSlot < pContainer->getSize(); ++uSlot) {
      const ContainerSlot& slot = pContainer->getSlot(uSlot);
      Json::Value item(Json::objectValue);
      item["uuid"] = slot.uuid.toString();
      item["quantity"] = uint32_t(slot.isEmpty() ? 0 : slot.uQuantity);
      items.append(item);
    }
    element["container"] = items;
    containers.append(element);
  }
  object["containers"] = containers;
  // The bytes go out as the record holds them, the form readStorageData expects back. A record
  // that marks a deletion is skipped, so that erased data does not return with the blueprint.
  if (g_rigworkScriptDataManager)
    if (BlobDataPtr pRecord = g_rigworkScriptDataManager->findRecord(storageKey());
        pRecord && !pRecord->isDeletion())
      object["data"] = Util::encodeBase64(
          std::string_view(reinterpret_cast<const char*>(pRecord->m_pBlobData), pRecord->m_uBlobSize));
  if (m_pSteeringComponent) {
    Json::Value steering(Json::arrayValue);
    m_pSteeringComponent->writeJson(steering);
    object["steering"] = steering;
  }
}

void ScriptController::setWantsDestroy() {
  // Just the containers still in the map are marked. One taken out with removeContainer is not
  // touched, and one already on its way out is not marked again. The part itself follows last, on
  // clients as well.
  if (SharedCore::isServer() && g_rigworkContainerManager2)
    for (const auto& [uIndex, uContainerId] : m_mapContainers)
      if (std::shared_ptr<Container2> pContainer =
              g_rigworkContainerManager2->getContainerObject(int32_t(uContainerId)))
        if (!pContainer->wantsDestroyOrUnload()) pContainer->setWantsDestroy();
  ControllerBase::setWantsDestroy();
}
