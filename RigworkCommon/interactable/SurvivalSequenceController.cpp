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

struct LevelRow {
  const char* szPart;
  int32_t iCost, iConnections, iSpeed;
};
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
      row.iCost = kLevels[i].iCost;
      row.iConnections = kLevels[i].iConnections;
      row.iSpeed = kLevels[i].iSpeed;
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
    : SequenceController(uId, ControllerType_SurvivalSequence) {
  m_fTimePerFrame = m_settings.fTimePerFrame = 5.0f;
}

bool SurvivalSequenceController::setupUpgrade(const Uuid& part) {
  const SequenceUpgradeLevel* pRow = findUpgradeLevel(part);
  if (!pRow) pRow = findUpgradeLevel(Uuid::fromString(kLevels[4].szPart));
  if (!pRow) {
    RW_LOG_ERROR("Setup upgradable on sequence which isnt upgradable");
    return false;
  }
  m_strEffectName = pRow->strEffectName;
  m_iMaxConnections = pRow->iConnections;
  m_pLevel = pRow;
  return true;
}

bool SurvivalSequenceController::loadDefinition(const Json::Value&) {
  if (!m_pHostShape) {
    RW_ASSERT_TEXT("m_hostChildShape");
    return false;
  }
  return setupUpgrade(m_pHostShape->getUuid());
}

bool SurvivalSequenceController::ensureUpgradeLevel() {
  if (!m_pLevel && m_pHostShape) setupUpgrade(m_pHostShape->getUuid());
  return m_pLevel != nullptr;
}

bool SurvivalSequenceController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  ensureUpgradeLevel();
  if (!SequenceController::onInteract(pCharacter)) return false;
  if (GuiInterface* pWindow = m_partWindow.get())
    pWindow->setButtonCallback("Upgrade",
                               PartWindow::bind<SurvivalSequenceController>(
                                   getId(), [](SurvivalSequenceController& c) { c.onUpgradeButton(); }));
  updateUpgradeGui();
  return true;
}

Json::Value SurvivalSequenceController::upgradeInfo() const {
  const SequenceUpgradeLevel* pNext = m_pLevel ? findUpgradeLevel(m_pLevel->next) : nullptr;
  if (!pNext) return Json::Value();
  Json::Value info(Json::objectValue);
  info["Connections"] = uint32_t(pNext->iConnections - m_pLevel->iConnections);
  info["Speed"] = uint32_t(pNext->iSpeed - m_pLevel->iSpeed);
  return info;
}

bool SurvivalSequenceController::showsUpgrade() const {
  const GameScript* pGameScript = SharedCore::getGameScript();
  return m_pLevel && pGameScript && pGameScript->m_gameClass.bEnableUpgrade != 0 && m_pLevel->iCost != 0;
}

void SurvivalSequenceController::updateUpgradeGui() {
  PartGui* pShown = m_pLevel ? PartWindow::shownWindow(m_partWindow, getId()) : nullptr;
  if (pShown == nullptr) return;
  PartGui& gui = *pShown;
  const uint32_t uId = getId();
  gui.setWidget(uId, "SubTitle", "text", m_pLevel->strTitle);
  gui.setWidget(uId, "SpeedSlider", "rangeLimit", uint32_t(m_pLevel->iSpeed));
  gui.setWidget(uId, "Icon", "icon", m_pHostShape ? m_pHostShape->getUuid().toString() : std::string());
  showUpgradeOffer(gui, uId, findUpgradeLevel(m_pLevel->next) ? &m_pLevel->next : nullptr, upgradeInfo(),
                   showsUpgrade(), m_pLevel->iCost);
  refreshSequenceGrid();
}

void SurvivalSequenceController::takeUpgrade(const Uuid& part) {
  if (!setupUpgrade(part)) RW_ASSERT_TEXT("bSuccess");
  updateUpgradeGui();
  std::shared_ptr<RigidBody> pBody = m_pHostShape ? m_pHostShape->getBody() : nullptr;
  if (pBody) playUpgradeEffect(*this, pBody->getWorldId());
}

bool SurvivalSequenceController::readSettings(BitStream& stream, uint64_t uSender) {
  SequenceSettings received;
  bool bUpgrade = false;
  if (!SequenceSettings::read(stream, received) || !stream.ReadBit(bUpgrade)) return false;
  const float fOldTimePerFrame = m_settings.fTimePerFrame;
  applyReceivedSettings(received);
  refreshWindowAfterSettings(fOldTimePerFrame, uSender);
  if (bUpgrade && ensureUpgradeLevel() && upgradeSurvivalPart(*this, uSender) && m_pHostShape)
    takeUpgrade(m_pHostShape->getUuid());
  return true;
}

void SurvivalSequenceController::readClassState(BitStream& stream, bool bFromDatabase) {
  SequenceController::readClassState(stream, bFromDatabase);
  if (!m_pHostShape) {
    RW_ASSERT_TEXT("m_hostChildShape");
    return;
  }
  if (!m_pLevel) {
    ensureUpgradeLevel();
    return;
  }
  if (!m_pLevel->next.isNil() && m_pHostShape->getUuid() == m_pLevel->next) takeUpgrade(m_pLevel->next);
}
