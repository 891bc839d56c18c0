// The chest: its container made once on the host from the blueprint or the definition, the window
// over it and the player's inventory, the lid, and its blueprint keys.
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/GuiInterface.h"
#include "gui/InGameGuiManagerInterface.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"
#include "interactable/PartWindow.h"
#include "network/UniqueIdProvider.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// The kind passed to getNextId for a container's id. ControllerBase.cpp has a constant of the same
// value for the same use, so the two change together.
constexpr uint32_t kContainerIdKind = 6;

// A member read as a number clamped to the 32-bit range; empty when missing, null when not a number.
std::optional<int64_t> clampedInt(const Json::Value& object, const char* szKey, bool& bBad) {
  // A parent that is no object counts as a missing member, not as a bad one, so a chest without
  // blueprint data falls through to the defaults.
  const Json::Value& v = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  if (v.isNull()) return std::nullopt;
  // Booleans are refused by a test of their own, and infinities and NaN because they have no
  // integer value.
  if (!v.isNumeric() || v.isBool() || !std::isfinite(v.asDouble())) {
    bBad = true;
    return std::nullopt;
  }
  // Clamped while still a double, since converting one outside the integer's range is undefined:
  // 1e300 becomes 2147483647 here, and as a slot count 1024 later.
  return int64_t(std::clamp(v.asDouble(), -2147483648.0, 2147483647.0));
}

} // namespace

// Works without side effects apart from the log, so pendingItems can ask quietly for what
// setupContainer would build.
std::optional<ChestController::Contents> ChestController::readContents(const Json::Value& definition,
                                                                       bool bReport) const {
  const Json::Value& pending = m_jsonPendingContainer;
  bool bBad = false;
  // A bad "slots" also falls through to the definition's value, but bBad stays set and the chest
  // is refused further down.
  std::optional<int64_t> slots = pending.isObject() ? clampedInt(pending, "slots", bBad) : std::nullopt;
  if (!slots) slots = clampedInt(definition, "slots", bBad);
  const std::optional<int64_t> stackSize = clampedInt(pending, "stackSize", bBad);
  Contents contents;
  // Outside input: the container is bounded before anything is allocated for it.
  contents.uSlots = uint16_t(std::clamp<int64_t>(slots.value_or(10), 1, kMaxSlots));
  // Kept between 1 and 65535 before the narrowing cast: 70000 gives 65535 instead of wrapping to
  // 4464.
  contents.uStackSize = uint16_t(std::clamp<int64_t>(stackSize.value_or(65535), 1, 65535));

  // The items are read whole before the container exists: a bad one refuses the chest.
  const Json::Value& items = pending.isObject() ? pending["container"] : Json::Value::nullSingleton();
  // A "container" that is a string or number is bad, while a missing one just means an empty
  // chest.
  if (!items.isNull() && !items.isArray() && !items.isObject()) bBad = true;
  if (!bBad && (items.isArray() || items.isObject())) {
    for (const Json::Value& item : items) {
      BlueprintItem slot;
      const Json::Value& uuid = item.isObject() ? item["uuid"] : Json::Value::nullSingleton();
      Uuid parsed;
      const bool bParsed = uuid.isString() && Uuid::tryParse(uuid.asString(), parsed);
      const std::optional<int64_t> quantity = clampedInt(item, "quantity", bBad);
      // The loop starts only with bBad clear, so here it can only come from this item's quantity.
      if (!bParsed || bBad) {
        if (bReport)
          RW_LOG_ERROR("Chest ", getId(), " refused: bad item ",
                       uuid.isString() ? uuid.asString() : "(none)");
        return std::nullopt;
      }
      slot.uuid = parsed;
      // A missing quantity becomes 0 and a large one is cut to the stack size: 300 with stacks of
      // 256 gives 256. The item keeps its place in the list either way, because that place is its
      // slot number.
      slot.uQuantity = uint16_t(std::clamp<int64_t>(quantity.value_or(0), 0, contents.uStackSize));
      contents.vecItems.push_back(slot);
    }
  }
  if (bBad) {
    if (bReport) RW_LOG_ERROR("Chest ", getId(), " refused: bad container settings");
    return std::nullopt;
  }
  // Too many items refuse the chest instead of dropping the surplus: 12 items for 10 slots leave
  // it without a container.
  if (contents.vecItems.size() > contents.uSlots) {
    if (bReport)
      RW_LOG_ERROR("Chest ", getId(), " refused: ", contents.vecItems.size(), " items for ", contents.uSlots,
                   " slots");
    return std::nullopt;
  }
  return contents;
}

std::vector<BlueprintItem> ChestController::pendingItems() const {
  // Once the container exists it holds the items, so reporting them here too would count them
  // twice.
  if (getContainerId() > 0) return {};
  std::optional<Contents> contents = readContents(m_jsonDefinition, false);
  return contents ? std::move(contents->vecItems) : std::vector<BlueprintItem>();
}

// Can be called again: with a container present it only drops the pending blueprint object and
// succeeds. A false result makes setupAtRegistration stop trying.
bool ChestController::setupContainer(const Json::Value& definition) {
  if (getContainerId() > 0) {
    m_jsonPendingContainer = Json::Value();
    return true;
  }
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  if (!pContainers || !g_rigworkUniqueIdProvider) return false;
  // Everything is read and checked before an id is drawn, so a refused chest uses up no id and
  // leaves no half-filled container.
  const std::optional<Contents> contents = readContents(definition, true);
  if (!contents) return false;
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kContainerIdKind);
  Container* pContainer = pContainers->createContainer(iId, contents->uSlots, contents->uStackSize);
  if (!pContainer) return false;
  // Item i goes to slot i. readContents has held the count to uSlots, so the index fits the cast
  // and the container; slots past the last item are not written.
  for (size_t i = 0; i < contents->vecItems.size(); ++i) {
    ContainerSlot slot;
    slot.uuid = contents->vecItems[i].uuid;
    slot.uQuantity = contents->vecItems[i].uQuantity;
    pContainer->setSlot(uint16_t(i), slot);
  }
  pContainer->m_bChanged = true;
  // From here on getContainerId names the new container, which turns later set-up calls into
  // no-ops.
  m_uContainerId = uint32_t(iId);
  m_jsonPendingContainer = Json::Value();
  setChanged();
  return true;
}

bool ChestController::loadDefinition(const Json::Value& definition) {
  m_jsonDefinition = definition;
  return true;
}

void ChestController::setupAtRegistration() {
  // The tick calls this again and again, so the guards are the usual way out. A chest on a ghost
  // body is not marked as refused and gets its container on a later tick, once it is off that
  // body.
  if (!SharedCore::isServer() || getContainerId() > 0 || m_bSetupRefused || isOnGhostBody()) return;
  // A refused chest stays without container (and says so once).
  if (!setupContainer(m_jsonDefinition)) m_bSetupRefused = true;
}

// The container is marked before the base class marks the chest, and one that is already going is
// not marked a second time.
void ChestController::setWantsDestroy() {
  if (SharedCore::isServer() && getContainerId() > 0 && g_rigworkContainerManager2)
    if (std::shared_ptr<Container2> pContainer =
            g_rigworkContainerManager2->getContainerObject(getContainerId()))
      if (!pContainer->wantsDestroyOrUnload()) pContainer->setWantsDestroy();
  ControllerBase::setWantsDestroy();
}

// Returns the amount collected, or 0 when the chest has no container yet.
uint32_t ChestController::moveContainerItemsTo(int32_t iTargetContainerId) {
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  if (!pContainers || getContainerId() <= 0 || !pContainers->getContainer(getContainerId())) return 0;
  return collectContainersInto({getContainerId()}, iTargetContainerId);
}

bool ChestController::canCarry() const {
  Container* pContainer =
      g_rigworkContainerManager2 ? g_rigworkContainerManager2->getContainer(getContainerId()) : nullptr;
  return pContainer && !pContainer->isEmpty();
}

// The player is looked up by the local user id, not through pCharacter. PartWindow is preferred,
// and the part GUI serves where it is not available.
bool ChestController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  if (getContainerId() <= 0 || !g_rigworkPlayerManager || (!g_rigworkPartGui && !PartWindow::isAvailable()))
    return false;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->findPlayerByUserId(g_localUserId);
  // A player without an inventory container has nothing to move items to.
  if (!pPlayer || pPlayer->m_iInventoryContainerId < 0) return false;
  if (PartWindow::isAvailable()) {
    // The chest above the player's own items.
    GuiInterface* pWindow = m_partWindow.open(&InGameGuiManagerInterface::openContainerGui, getId());
    if (pWindow == nullptr) return false;
    pWindow->setContainer("UpperGrid", uint32_t(getContainerId()));
    pWindow->setContainer("LowerGrid", uint32_t(pPlayer->m_iInventoryContainerId));
    return true;
  }
  if (!g_rigworkPartGui->openWindow("InteractableContainerGui", getId())) return false;
  g_rigworkPartGui->setWidget(getId(), "UpperGrid", "data", getContainerId());
  g_rigworkPartGui->setWidget(getId(), "LowerGrid", "data", pPlayer->m_iInventoryContainerId);
  return true;
}

void ChestController::updateVisuals(float fDt) {
  const bool bOpen = m_partWindow.isOpen() || (g_rigworkPartGui && g_rigworkPartGui->isWindowOpen(getId()));
  // At ten units a second the lid takes 0.1 s from shut to open: a frame of 0.02 s moves it by
  // 0.2. The clamp holds it at exactly 0 or 1 at the ends.
  m_fLidOpening = std::clamp(m_fLidOpening + (bOpen ? fDt : -fDt) * 10.0f, 0.0f, 1.0f);
}

void ChestController::frameUpdate(uint32_t) {
  // Exact comparison is enough because a resting lid sits on a clamped end value. The shown value
  // is the one getPoseWeight hands out, so it changes together with the flag.
  if (m_fLidOpening == m_fShownLidOpening) return;
  m_fShownLidOpening = m_fLidOpening;
  m_bVisualsChanged = true;
}

// Without a container no keys are written, so a blueprint object still pending is not passed on
// here.
void ChestController::writeJson(Json::Value& object) const {
  Container* pContainer =
      g_rigworkContainerManager2 ? g_rigworkContainerManager2->getContainer(getContainerId()) : nullptr;
  if (!pContainer) return;
  object["slots"] = uint32_t(pContainer->getSize());
  object["stackSize"] = uint32_t(pContainer->getStackSize());
  Json::Value items(Json::arrayValue);
  // Empty slots are written too, with quantity 0, because readContents places items by position:
  // in a chest holding A, nothing, B, leaving out the gap would bring B back in slot 1 instead of
  // 2.
  for (uint16_t i = 0; i < pContainer->getSize(); ++i) {
    const ContainerSlot& slot = pContainer->getSlot(i);
    Json::Value item(Json::objectValue);
    item["uuid"] = slot.uuid.toString();
    item["quantity"] = uint32_t(slot.isEmpty() ? 0 : slot.uQuantity);
    items.append(item);
  }
  object["container"] = items;
}

// ---- item stack ----

ItemStackController::~ItemStackController() {
  if (m_pQuantityLabel) m_pQuantityLabel->close();
}

// Nil comes back only when the stack names no item and has no host shape either, or the shape's
// own id is nil.
Uuid ItemStackController::getStackedItem() const {
  if (!m_uidItem.isNil() || !m_pHostShape) return m_uidItem;
  return m_pHostShape->getUuid();
}

void ItemStackController::updateVisuals(float) {
  // The label is made on the first frame that has a quantity above one, a host and a GUI manager.
  // If the manager returns none, the next frame tries again.
  if (m_uQuantity > 1 && !m_pQuantityLabel && m_pHostShape && g_rigworkInGameGuiManagerInterface) {
    // Seen through walls on the part, drawn within 7.5 m and faded over the last 2.5 m.
    m_pQuantityLabel = g_rigworkInGameGuiManagerInterface->createNameTagGui({});
    if (m_pQuantityLabel) {
      m_pQuantityLabel->setHostChildShape(m_pHostShape->getId(), "");
      m_pQuantityLabel->setRequireLineOfSight(false);
      m_pQuantityLabel->setFont(kLabelTextWidget, kLabelFont);
      m_pQuantityLabel->setMaxRenderDistance(kLabelRenderDistance);
      m_pQuantityLabel->setFadeRange(kLabelFadeRange);
      m_pQuantityLabel->open();
      // Zero differs from every quantity that gets a label, so the text is set further down in
      // this same call.
      m_uShownQuantity = 0;
    }
  }
  if (!m_pQuantityLabel) return;
  // Closing and forgetting the label lets a stack that grows again get a fresh one.
  if (m_uQuantity < 2) {
    m_pQuantityLabel->close();
    m_pQuantityLabel.reset();
    return;
  }
  if (m_uShownQuantity != m_uQuantity) {
    m_pQuantityLabel->setText(kLabelTextWidget, std::to_string(m_uQuantity));
    m_uShownQuantity = m_uQuantity;
  }
}
