#pragma once
// The parts that hold items: the chest and the item stack.
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"
#include "shape/ControllerKind.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class GuiInterface;

class Character;

// An item a blueprint's container brings along, before the container is made.
struct BlueprintItem {
  Uuid uuid;
  uint16_t uQuantity = 0;
};
// A chest: its items are a container of its own, created before the chest and named by id.
class ChestController : public ControllerBase {
public:
  explicit ChestController(uint32_t uId) : ControllerBase(uId, ControllerType_Chest) {}
  uint32_t m_uContainerId = 0;
  int32_t getContainerId() const override {
    return m_uContainerId != 0 ? int32_t(m_uContainerId) : m_iContainerId;
  }
  // Host: the chest's container, once: "slots" of the blueprint object kept by readJson, else of
  // the definition data (10 when neither has it), "stackSize" of the blueprint object (65535),
  // and the blueprint's items. A bad item (uuid that does not parse, quantity that is no number)
  // refuses the set-up with a logged error: no container is made and nothing is stored.
  bool setupContainer(const Json::Value& definition);
  static constexpr int32_t kMaxSlots = 1024;
  // The items the set-up would put into the container (none once it has one, or when the set-up
  // would refuse the chest): what a blueprint's chest brings along.
  std::vector<BlueprintItem> pendingItems() const;
  // Keeps the definition data for the set-up.
  bool loadDefinition(const Json::Value& definition) override;
  // Host, when the creation manager registers the chest (and every creation-manager tick after,
  // until it has one): the container's set-up. A refused set-up is not tried again.
  void setupAtRegistration();
  void updateTick(uint32_t uTickCount) override { setupAtRegistration(); }
  // Host: the container goes with the chest.
  void setWantsDestroy() override;
  uint32_t moveContainerItemsTo(int32_t iTargetContainerId) override;
  bool canInteract(const std::shared_ptr<Character>&) const override { return true; }
  // Opens the chest window over the chest's container and the player's inventory.
  bool onInteract(const std::shared_ptr<Character>& pCharacter) override;
  bool canCarry() const override;
  // The lid opens while the window is open, at ten units a second.
  void updateVisuals(float fDt) override;
  void frameUpdate(uint32_t uTickCount) override;
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_fShownLidOpening; }
  // "slots", "stackSize" and "container" (the items by slot) of the chest's container.
  void writeJson(Json::Value& object) const override;
  void readJson(const Json::Value& object, uint16_t, int32_t,
                const BlueprintConnections& connections) override {
    m_jsonPendingContainer = object;
  }

  float m_fLidOpening = 0.0f;
  float m_fShownLidOpening = 0.0f;
  Json::Value m_jsonPendingContainer;
  Json::Value m_jsonDefinition;
  bool m_bSetupRefused = false;

private:
  struct Contents {
    uint16_t uSlots = 0, uStackSize = 0;
    std::vector<BlueprintItem> vecItems;
  };
  // The container the pending blueprint object and the definition describe; empty when refused
  // (logged with bReport).
  std::optional<Contents> readContents(const Json::Value& definition, bool bReport) const;

protected:
  bool addContainer(int32_t iContainerId) override;
  void writeCreateData(BitStream& stream, bool bToDatabase) const override;
  bool readCreateData(BitStream& stream, bool bFromDatabase) override;
};

// A stack of one item placed in the world; its quantity is what building it spent.
class ItemStackController : public ControllerBase {
public:
  explicit ItemStackController(uint32_t uId) : ControllerBase(uId, ControllerType_ItemStack) {}
  ~ItemStackController() override;
  // The item of the stack: its own, or the host shape's when it names none.
  Uuid getStackedItem() const;
  // Every rendered frame: a stack of two or more shows its quantity on a label over the part (a
  // world-space text of the in-game GUI manager hosted on the part).
  void updateVisuals(float fDt) override;
  static constexpr const char* kLabelTextWidget = "Text";
  static constexpr const char* kLabelFont = "X_Hud_ItemStack";
  static constexpr float kLabelRenderDistance = 7.5f;
  static constexpr float kLabelFadeRange = 2.5f;
  uint16_t m_uQuantity = 1;
  Uuid m_uidItem;
  std::shared_ptr<GuiInterface> m_pQuantityLabel;
  uint16_t m_uShownQuantity = 0;

protected:
  void writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const override;
  void readClassState(BitStream& stream, bool bFromDatabase) override;
};
