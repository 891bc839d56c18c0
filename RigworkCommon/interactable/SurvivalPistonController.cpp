// The survival piston's five upgrade levels: each level is a part of its own, whose row gives the
// joint's effect, the force and the window's range and speed limits.
#include "interactable/PartControllers.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "gameplay/GameScript.h"
#include "interactable/PartGui.h"
#include "interactable/PartWindow.h"

#include <json/value.h>

namespace {

// Turns a part's uuid into one of five piston levels and applies that level to the joint, the
// settings and the open window. The rows become a lookup table on first use; setupUpgradable finds
// the part's row, pushes its values to the joint and keeps a pointer to it in m_pUpgradeLevel. The
// window code works from that pointer and does nothing while it is null. Incoming settings and
// state go through the base piston first, then through the upgrade step.
struct PistonLevelRow {
  const char* szPart;
  uint32_t uCost;
  uint32_t uRangeLimit;
  uint32_t uSpeedLimit;
  float fForce;
};
// Row order carries meaning: index plus one is the level number and the following row is the
// upgrade target. The cost is the price of leaving a row, so the last one has 0 and the whole
// climb costs 2 + 2 + 2 + 2 = 8.
constexpr PistonLevelRow kPistonLevels[5] = {
    {"8c741785-5eae-4c48-9f99-d62bf522a83f", 2, 7, 2, 50000.0f},
    {"31f14f52-f4d8-4b9f-9d6e-7412497c9284", 2, 9, 4, 100000.0f},
    {"46396518-8c29-4da9-81bb-a020f4baf5b2", 2, 11, 6, 150000.0f},
    {"7324219e-2b19-4098-baa3-9876984ead08", 2, 13, 8, 200000.0f},
    {"2f004fdf-bfb0-46f3-a7ac-7711100bee0c", 0, 15, 10, 250000.0f},
};

// Each level gets this same list of ten speeds; what differs is the slider limit in its row, which
// reaches 10 at the last level.
const std::vector<float>& survivalSpeedLevels() {
  static const std::vector<float> levels = {2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 20.0f};
  return levels;
}

} // namespace

const JointUpgradeTable& SurvivalPistonController::upgradeLevels() {
  // Built once and not changed afterwards, so the row pointers that findUpgradeLevel hands out
  // stay valid.
  static const JointUpgradeTable s_levels = [] {
    JointUpgradeTable levels;
    for (int i = 0; i < 5; ++i) {
      JointUpgradeLevel row;
      row.uuid = Uuid::fromString(kPistonLevels[i].szPart);
      row.strTitle = "#{LEVEL} " + std::to_string(i + 1);
      row.strEffectName = "Piston - Level " + std::to_string(i + 1);
      // The nil uuid matches no key, so looking up the last row's next gives null, which
      // upgradeInfo and updateUpgradeGui take as "no further level".
      row.next = i < 4 ? Uuid::fromString(kPistonLevels[i + 1].szPart) : UidNil;
      row.uCost = kPistonLevels[i].uCost;
      row.uRangeLimit = kPistonLevels[i].uRangeLimit;
      row.uSpeedLimit = kPistonLevels[i].uSpeedLimit;
      row.fForce = kPistonLevels[i].fForce;
      levels[row.uuid] = row;
    }
    return levels;
  }();
  return s_levels;
}

const JointUpgradeLevel* SurvivalPistonController::findUpgradeLevel(const Uuid& part) {
  auto it = upgradeLevels().find(part);
  return it == upgradeLevels().end() ? nullptr : &it->second;
}

bool SurvivalPistonController::setupUpgradable(const Uuid& part) {
  const JointUpgradeLevel* pRow = findUpgradeLevel(part);
  // An unknown or nil part takes the last level: full limits, cost 0 and no next part.
  if (!pRow) pRow = findUpgradeLevel(Uuid::fromString(kPistonLevels[4].szPart));
  if (!pRow) {
    RW_LOG_ERROR("Setup upgradable on piston which isnt upgradable");
    return false;
  }
  m_sEffectName = pRow->strEffectName;
  m_iLength = 16;
  m_fForce = pRow->fForce;
  // The controller's own fields are set even without a piston joint. The target length is the
  // range plus 2, so a range of 5 gives 7.0.
  if (auto pJoint = std::dynamic_pointer_cast<PistonJoint>(getHostJoint())) {
    pJoint->createEffect(m_sEffectName);
    pJoint->setTargetLength(float(m_uRange) + 2.0f);
    pJoint->setLength(16);
    pJoint->setForce(m_fForce);
  }
  m_vecSpeedLevels = survivalSpeedLevels();
  // The current and the pending level are both clamped, after the new speed list is in place.
  m_uSpeedLevel = clampSpeedLevel(m_uSpeedLevel);
  m_uPendingSpeedLevel = clampSpeedLevel(m_uPendingSpeedLevel);
  // Stored last, so a failed lookup leaves the earlier row and settings as they were.
  m_pUpgradeLevel = pRow;
  return true;
}

bool SurvivalPistonController::loadDefinition(const Json::Value&) {
  std::shared_ptr<Joint> pJoint = getHostJoint();
  if (!pJoint) RW_ASSERT_TEXT("m_hostJoint");
  // Without a joint the nil uuid leads setupUpgradable to its last-level fallback.
  return setupUpgradable(pJoint ? pJoint->getUuid() : UidNil);
}

Json::Value SurvivalPistonController::upgradeInfo() const {
  const JointUpgradeLevel* pNext = m_pUpgradeLevel ? findUpgradeLevel(m_pUpgradeLevel->next) : nullptr;
  if (!pNext) return Json::Value();
  Json::Value info(Json::objectValue);
  // Gains are differences between neighbouring rows: from level 1 to 2, Speed is 4 - 2 = 2 and
  // Range is 9 - 7 = 2. Force is a plain 1 at each step, not the difference in force.
  info["Speed"] = int32_t(pNext->uSpeedLimit) - int32_t(m_pUpgradeLevel->uSpeedLimit);
  info["Range"] = int32_t(pNext->uRangeLimit) - int32_t(m_pUpgradeLevel->uRangeLimit);
  info["Force"] = 1;
  return info;
}

void SurvivalPistonController::updateUpgradeGui() {
  // Past the check below, the row is known to be set, so the rest of the method reads it without
  // testing again.
  PartGui* pShown = m_pUpgradeLevel ? PartWindow::shownWindow(m_partWindow, getId()) : nullptr;
  if (pShown == nullptr) return;
  PartGui& gui = *pShown;
  const uint32_t uId = getId();
  std::shared_ptr<Joint> pJoint = getHostJoint();
  gui.setWidget(uId, "SubTitle", "text", m_pUpgradeLevel->strTitle);
  gui.setWidget(uId, "Icon", "icon", pJoint ? pJoint->getUuid().toString() : std::string());
  gui.setWidget(uId, "RangeSlider", "rangeLimit", m_pUpgradeLevel->uRangeLimit);
  gui.setWidget(uId, "SpeedSlider", "rangeLimit", m_pUpgradeLevel->uSpeedLimit);
  // A parent that drives pistons itself (a sequence) sets range and speed; the sliders go.
  std::shared_ptr<ControllerBase> pParent = getFirstParent();
  const bool bSliders = !pParent || !(pParent->getConnectionTypeOut() & ConnectionType::Piston);
  gui.setWidget(uId, "RangeSlider", "visible", bSliders);
  gui.setWidget(uId, "SpeedSlider", "visible", bSliders);
  // The offer gets a pointer to the uuid inside the static table, not to a temporary.
  const JointUpgradeLevel* pNext = findUpgradeLevel(m_pUpgradeLevel->next);
  const GameScript* pGameScript = SharedCore::getGameScript();
  showUpgradeOffer(gui, uId, pNext ? &pNext->uuid : nullptr, upgradeInfo(),
                   pGameScript && pGameScript->m_gameClass.bEnableUpgrade != 0 && m_pUpgradeLevel->uCost != 0,
                   m_pUpgradeLevel->uCost);
}

bool SurvivalPistonController::readSettings(BitStream& stream, uint64_t uSender) {
  // The upgrade bit closes the record: a record without it is cut short, and nothing of it applies.
  if (stream.GetNumberOfUnreadBits() < 17) return false;
  // The base settings come before the upgrade bit in the stream, so they must be read first to
  // leave the stream at that bit.
  PistonController::readSettings(stream, uSender);
  readUpgradeBit(stream, uSender);
  return true;
}

void SurvivalPistonController::readClassState(BitStream& stream, bool bFromDatabase) {
  PistonController::readClassState(stream, bFromDatabase);
  // Runs after the base has read its state, for database records as well as for network ones.
  followUpgrade();
}
