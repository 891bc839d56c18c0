#pragma once
// The upgrade levels of survival parts: paying for and taking the next level, and the controller
// base of a part in upgrade levels.
#include "core/Assert.h"
#include "core/Uuid.h"
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"

#include <json/value.h>

#include <cstdint>

class PartGui;

// Host, the upgrade bit of a survival part: the sender pays the level's cost in upgrade material
// from its inventory (nothing while the game does not ask for payment), the part's joint or shape
// becomes the next level's part and the controller takes that level's values. A part at its last
// level, or whose part is in no level table of its kind, is not upgraded; a shortfall changes
// nothing.
bool upgradeSurvivalPart(ControllerBase& controller, uint64_t uSender);
// The range steps a survival piston's upgrade level lets its window reach (7 at level 1 to 15 at
// level 5); a part that is no piston level counts as the last level.
uint32_t survivalPistonRangeLimit(const Uuid& part);
// The item survival parts are upgraded with.
const Uuid& upgradeMaterialUuid();
// "Part - Upgrade" once on the part, in the world of its host's body (a joint's first body).
void playUpgradeEffect(const ControllerBase& controller);
// The part whose uuid names a survival part's upgrade level: its host shape's, or its host
// joint's for a piston or suspension; nil without either.
Uuid upgradeHostPart(const ControllerBase& controller);
// Whether the game asks for payment for upgrades (its rules' "enableUpgrade").
bool survivalUpgradesPaid();
// How much upgrade material the local player's inventory holds (0 without a player or inventory);
// upgrade windows show it beside the cost.
int64_t localUpgradeMaterial();
// The upgrade part of a survival part's open window: the next level's part as its icon (hidden at
// the last level, pNextPart null), the next level's gains, and the "Upgrade" button with the
// material the player holds beside the cost, shown only when bOffered.
void showUpgradeOffer(PartGui& gui, uint32_t uId, const Uuid* pNextPart, const Json::Value& info,
                      bool bOffered, const Json::Value& cost);

// A survival part in upgrade levels, one part per level: its row comes from its host part's uuid,
// its settings end with one bit that asks for the next level, and a client takes the next level
// once its host part shows it. Each kind says how it takes a row and fills its window.
template <class Base, class Level> class UpgradableController : public Base {
public:
  using Base::Base;

  // The row of a part (the last level for a part of none): the part's values and its window's
  // limits. False, logged, when not even the last level is known.
  virtual bool setupUpgradable(const Uuid& part) = 0;
  // The open window's upgrade part.
  virtual void updateUpgradeGui() = 0;
  // Window side, the "Upgrade" button: the request goes at once, without waiting for the sliders.
  void onUpgradeButton() { m_bUpgradeRequested = true; }
  // Whether "Upgrade" shows: upgrades are paid and this level has a cost.
  bool showsUpgrade() const {
    return m_pUpgradeLevel && survivalUpgradesPaid() && m_pUpgradeLevel->uCost != 0;
  }

  bool hasSettingsChanged() const override { return m_bUpgradeRequested || Base::hasSettingsChanged(); }
  void clearSettingsChanged() override {
    Base::clearSettingsChanged();
    m_bUpgradeRequested = false;
  }
  void writeSettings(BitStream& stream) const override {
    Base::writeSettings(stream);
    stream.WriteBool(m_bUpgradeRequested);
  }

  const Level* m_pUpgradeLevel = nullptr;
  bool m_bUpgradeRequested = false;

protected:
  // A part made from a record gets no definition: its row comes from its host part when first
  // needed.
  bool ensureUpgradeLevel() {
    if (!m_pUpgradeLevel) {
      const Uuid part = upgradeHostPart(*this);
      if (!part.isNil()) setupUpgradable(part);
    }
    return m_pUpgradeLevel != nullptr;
  }
  // The new level's row, its window and "Part - Upgrade" on the part.
  void takeUpgrade(const Uuid& part) {
    if (!setupUpgradable(part)) RW_ASSERT_TEXT("bSuccess");
    updateUpgradeGui();
    playUpgradeEffect(*this);
  }
  // Host, the settings' closing upgrade bit: the sender pays and the host part becomes the next
  // level's part, whose row the part then takes. False when the record ends before the bit.
  bool readUpgradeBit(BitStream& stream, uint64_t uSender) {
    bool bUpgrade = false;
    if (!stream.ReadBit(bUpgrade)) return false;
    if (bUpgrade && ensureUpgradeLevel() && upgradeSurvivalPart(*this, uSender)) {
      const Uuid part = upgradeHostPart(*this);
      if (!part.isNil()) takeUpgrade(part);
    }
    return true;
  }
  // A client follows the host's upgrade once its host part shows the next level's part.
  void followUpgrade() {
    if (!m_pUpgradeLevel) {
      ensureUpgradeLevel();
      return;
    }
    const Uuid next = m_pUpgradeLevel->next;
    if (!next.isNil() && upgradeHostPart(*this) == next) takeUpgrade(next);
  }
};
