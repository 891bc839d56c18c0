// The survival sequence's five upgrade levels: effect, link limit and speed slider per level, the
// window's upgrade part and the paid upgrade to the next level's part.
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "effect/EffectManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/GuiInterface.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"
#include "interactable/PartWindow.h"

namespace {

// Gives a sequence the link limit, speed limit and effect of one of five levels, chosen by the
// uuid of its host shape. A lookup table is built from the rows on first use, and setupUpgradable
// copies the chosen row's effect and link limit and keeps a pointer to the row. The window code
// takes the speed limit, the price and the next level's gains from that pointer. Received settings
// are checked in a local copy before they are applied, and the upgrade bit is read after them.
struct LevelRow {
  const char* szPart;
  uint32_t uCost;
  int32_t iConnections, iSpeed;
};
// The columns are part, cost, links and speed limit. The cost is for moving to the row below, so
// the last row has 0 and the whole climb costs 2 + 3 + 5 + 10 = 20.
constexpr LevelRow kLevels[5] = {{"598d865c-324c-4129-9c57-21a6abd2cb2e", 2, 1, 2},
                                 {"1872d83a-d1a1-4cb7-ad46-9e4468d2548c", 3, 2, 3},
                                 {"6bb84152-c4d7-4644-bc37-a3becd79298d", 5, 4, 5},
                                 {"2354cd24-3dd3-4db5-84ab-df64c32d2c72", 10, 8, 7},
                                 {"a092359d-5cea-484d-a274-470d9a567632", 0, 10, 9}};

} // namespace

const std::unordered_map<Uuid, SequenceUpgradeLevel, UuidHash>& SurvivalSequenceController::upgradeLevels() {
  static const std::unordered_map<Uuid, SequenceUpgradeLevel, UuidHash> s_levels = [] {
    std::unordered_map<Uuid, SequenceUpgradeLevel, UuidHash> levels;
    for (int i = 0; i < 5; ++i) {
      SequenceUpgradeLevel row;
      row.strTitle = "#{LEVEL} " + std::to_string(i + 1);
      row.strEffectName = "Controller - Level " + std::to_string(i + 1);
      row.next = i < 4 ? Uuid::fromString(kLevels[i + 1].szPart) : UidNil;
      row.uCost = kLevels[i].uCost;
      row.iConnections = kLevels[i].iConnections;
      row.iSpeed = kLevels[i].iSpeed;
      // The row holds no uuid of its own; the part's uuid exists just as the key here.
      levels[Uuid::fromString(kLevels[i].szPart)] = row;
    }
    return levels;
  }();
  return s_levels;
}

const SequenceUpgradeLevel* SurvivalSequenceController::findUpgradeLevel(const Uuid& part) {
  auto it = upgradeLevels().find(part);
  return it == upgradeLevels().end() ? nullptr : &it->second;
}

SurvivalSequenceController::SurvivalSequenceController(uint32_t uId)
    : UpgradableController(uId, ControllerType_SurvivalSequence) {
  // The running value and the stored setting start out equal.
  m_fTimePerFrame = m_settings.fTimePerFrame = 5.0f;
}

bool SurvivalSequenceController::setupUpgradable(const Uuid& part) {
  const SequenceUpgradeLevel* pRow = findUpgradeLevel(part);
  // A part without a row gets the last level, which has the widest limits and no next part.
  if (!pRow) pRow = findUpgradeLevel(Uuid::fromString(kLevels[4].szPart));
  if (!pRow) {
    RW_LOG_ERROR("Setup upgradable on sequence which isnt upgradable");
    return false;
  }
  m_strEffectName = pRow->strEffectName;
  m_iMaxConnections = pRow->iConnections;
  // Set after the lookup has succeeded; on failure the earlier row stays in place.
  m_pUpgradeLevel = pRow;
  return true;
}

bool SurvivalSequenceController::loadDefinition(const Json::Value&) {
  // With no host shape there is no uuid to look up, so loading fails here and the last-level
  // fallback is not used.
  if (!m_pHostShape) {
    RW_ASSERT_TEXT("m_hostChildShape");
    return false;
  }
  return setupUpgradable(m_pHostShape->getUuid());
}

bool SurvivalSequenceController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  // The row is needed before the window is filled, because updateUpgradeGui returns early while
  // m_pUpgradeLevel is null.
  ensureUpgradeLevel();
  if (!SequenceController::onInteract(pCharacter)) return false;
  // The button is tied to the part's id, and the callback receives the controller as an argument
  // instead of capturing this.
  if (GuiInterface* pWindow = m_partWindow.get())
    pWindow->setButtonCallback("Upgrade",
                               PartWindow::bind<SurvivalSequenceController>(
                                   getId(), [](SurvivalSequenceController& c) { c.onUpgradeButton(); }));
  updateUpgradeGui();
  return true;
}

Json::Value SurvivalSequenceController::upgradeInfo() const {
  const SequenceUpgradeLevel* pNext = m_pUpgradeLevel ? findUpgradeLevel(m_pUpgradeLevel->next) : nullptr;
  if (!pNext) return Json::Value();
  Json::Value info(Json::objectValue);
  // From level 3 to 4 this gives 8 - 4 = 4 links and 7 - 5 = 2 speed. Both limits must keep rising
  // from row to row: a smaller next value would wrap to a huge number in the unsigned cast.
  info["Connections"] = uint32_t(pNext->iConnections - m_pUpgradeLevel->iConnections);
  info["Speed"] = uint32_t(pNext->iSpeed - m_pUpgradeLevel->iSpeed);
  return info;
}

void SurvivalSequenceController::updateUpgradeGui() {
  PartGui* pShown = m_pUpgradeLevel ? PartWindow::shownWindow(m_partWindow, getId()) : nullptr;
  if (pShown == nullptr) return;
  PartGui& gui = *pShown;
  const uint32_t uId = getId();
  gui.setWidget(uId, "SubTitle", "text", m_pUpgradeLevel->strTitle);
  gui.setWidget(uId, "SpeedSlider", "rangeLimit", uint32_t(m_pUpgradeLevel->iSpeed));
  gui.setWidget(uId, "Icon", "icon", m_pHostShape ? m_pHostShape->getUuid().toString() : std::string());
  // The next uuid is passed on when it has a row, so the nil uuid of the last level becomes a null
  // pointer.
  showUpgradeOffer(gui, uId, findUpgradeLevel(m_pUpgradeLevel->next) ? &m_pUpgradeLevel->next : nullptr,
                   upgradeInfo(), showsUpgrade(), m_pUpgradeLevel->uCost);
  refreshSequenceGrid();
}

bool SurvivalSequenceController::readSettings(BitStream& stream, uint64_t uSender) {
  // Reading into a local keeps the current settings untouched when the record is malformed or
  // lacks its closing bit.
  SequenceSettings received;
  if (!SequenceSettings::read(stream, received) || stream.GetNumberOfUnreadBits() < 1) return false;
  // Taken before the new settings are applied, since the window refresh is given the earlier frame
  // time.
  const float fOldTimePerFrame = m_settings.fTimePerFrame;
  applyReceivedSettings(received);
  refreshWindowAfterSettings(fOldTimePerFrame, uSender);
  // The result is that of the upgrade bit; the settings have already been applied by then, even if
  // this returns false.
  return readUpgradeBit(stream, uSender);
}

void SurvivalSequenceController::readClassState(BitStream& stream, bool bFromDatabase) {
  // The base reads first, so its part of the stream is consumed even when the host shape is
  // missing.
  SequenceController::readClassState(stream, bFromDatabase);
  if (!m_pHostShape) {
    RW_ASSERT_TEXT("m_hostChildShape");
    return;
  }
  followUpgrade();
}
