// The survival suspension's upgrade levels, two series of five: each level is a part of its own,
// whose row gives the joint's effect and how many stiffness levels the window offers.
#include "interactable/PartControllers.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "interactable/PartGui.h"
#include "interactable/PartJson.h"
#include "interactable/PartWindow.h"

#include <json/value.h>

#include <algorithm>

namespace {

// Maps each of ten suspension parts to its level and applies that level's effect and stiffness
// choices to the joint and the window. Both series go into one lookup table, built on first use,
// and setupUpgradable keeps a pointer to the found row in m_pUpgradeLevel. The window code reads
// its limit, price and gains through that pointer. Loading a definition adds the spring's length
// after the level is set, and received settings pass through the base spring before the upgrade
// bit is read.
constexpr const char* kSpringSeries[2][5] = {
    {"67da25c9-3825-41f6-9724-4546a11cb2a5", "aae686a2-0eb3-43b3-b998-def282de79e9",
     "d0aa2676-5266-432a-bf7e-3887e6ddedd5", "d9adddcc-972d-4726-a376-67f950b99a44",
     "52855106-a95c-4427-9970-3f227109b66d"},
    {"f3cfef9d-faef-4be8-9283-476eb99614d7", "00284190-1484-4286-a198-b2ddef768c2e",
     "a9658eaf-0dd8-46a6-8cac-be6978f19b79", "4c3f6a7c-45c6-4ed8-bf13-c247c3db6b81",
     "73f838db-783e-4a41-bc0f-9008967780f3"}};
// Shared by both series and indexed by level. Each entry is the price of leaving that level, so
// the last is 0 and a full climb costs 1 + 2 + 4 + 8 = 15.
constexpr uint32_t kSpringCosts[5] = {1, 2, 4, 8, 0};
// The last limit equals the number of entries in survivalStiffnessLevels, 19; change the two
// together.
constexpr uint32_t kSpringLevelLimits[5] = {4, 6, 9, 13, 19};

// Every level gets this whole list, and the row's uLevelLimit sets how much of it the window
// offers. The steps are uneven, so a level number cannot be turned into a stiffness by
// multiplying.
const std::vector<float>& survivalStiffnessLevels() {
  static const std::vector<float> levels = {0,      7500,   20000,  37500,  87500,  120000, 157500,
                                            200000, 247500, 300000, 357000, 420000, 487500, 560000,
                                            637500, 720000, 807000, 900000, 997000};
  return levels;
}

} // namespace

const JointUpgradeTable& SurvivalSpringController::upgradeLevels() {
  static const JointUpgradeTable s_levels = [] {
    JointUpgradeTable levels;
    // Titles, effects, costs and limits repeat for the second series; just the part uuids differ.
    for (const auto& series : kSpringSeries)
      for (int i = 0; i < 5; ++i) {
        JointUpgradeLevel row;
        row.uuid = Uuid::fromString(series[i]);
        row.strTitle = "#{LEVEL} " + std::to_string(i + 1);
        row.strEffectName = "Suspension - Level " + std::to_string(i + 1);
        // The next part is taken from the same series, so an upgrade does not cross from one
        // series to the other.
        row.next = i < 4 ? Uuid::fromString(series[i + 1]) : UidNil;
        row.uCost = kSpringCosts[i];
        row.uLevelLimit = kSpringLevelLimits[i];
        levels[row.uuid] = row;
      }
    return levels;
  }();
  return s_levels;
}

const JointUpgradeLevel* SurvivalSpringController::findUpgradeLevel(const Uuid& part) {
  auto it = upgradeLevels().find(part);
  return it == upgradeLevels().end() ? nullptr : &it->second;
}

bool SurvivalSpringController::setupUpgradable(const Uuid& part) {
  const JointUpgradeLevel* pRow = findUpgradeLevel(part);
  // A part of neither series gets this row, with the full 19 levels, cost 0 and no next part.
  if (!pRow) pRow = findUpgradeLevel(Uuid::fromString(kSpringSeries[0][4]));
  if (!pRow) {
    RW_LOG_ERROR("Setup upgradable on spring which isnt upgradable");
    return false;
  }
  m_sEffectName = pRow->strEffectName;
  m_vecStiffnessLevels = survivalStiffnessLevels();
  // The list is replaced first, then both indices are cut down to its last entry; a lower index is
  // kept as it is.
  m_uStiffnessLevel = std::min(m_uStiffnessLevel, lastStiffnessLevel());
  m_uPendingStiffnessLevel = std::min(m_uPendingStiffnessLevel, lastStiffnessLevel());
  if (auto pJoint = std::dynamic_pointer_cast<SpringJoint>(getHostJoint()))
    pJoint->createEffect(m_sEffectName);
  // Comes after the new list and the clamped index are in place, and runs even when no spring
  // joint was found.
  applyStiffness();
  // Set once the lookup has succeeded, so a failure leaves the earlier row and stiffness as they
  // were.
  m_pUpgradeLevel = pRow;
  return true;
}

bool SurvivalSpringController::loadDefinition(const Json::Value& definition) {
  std::shared_ptr<Joint> pJoint = getHostJoint();
  if (!pJoint) RW_ASSERT_TEXT("m_hostJoint");
  // On failure the method ends here and the length is not touched. Without a joint, the nil uuid
  // selects the fallback row.
  if (!setupUpgradable(pJoint ? pJoint->getUuid() : UidNil)) return false;
  // A spring's length travels in 16 bits where the creation keeps it.
  m_iLength = int32_t(std::clamp<uint32_t>(PartJson::readUInt(definition, "length", 2), 1, 65535));
  // The length is at least 1 by now, so the unsigned cast cannot wrap: a defined length of 0 has
  // become 1 and 70000 has become 65535.
  if (auto pSpring = std::dynamic_pointer_cast<SpringJoint>(pJoint))
    pSpring->setSpringLength(uint32_t(m_iLength));
  return true;
}

Json::Value SurvivalSpringController::upgradeInfo() const {
  const JointUpgradeLevel* pNext = m_pUpgradeLevel ? findUpgradeLevel(m_pUpgradeLevel->next) : nullptr;
  if (!pNext) return Json::Value();
  Json::Value info(Json::objectValue);
  // Counts additional slider levels, not stiffness: from level 3 to 4 it is 13 - 9 = 4.
  info["Stiffness"] = int32_t(pNext->uLevelLimit) - int32_t(m_pUpgradeLevel->uLevelLimit);
  return info;
}

void SurvivalSpringController::updateUpgradeGui() {
  // A missing row and a window that is not shown both end the update at the check below, so later
  // lines use the row freely.
  PartGui* pShown = m_pUpgradeLevel ? PartWindow::shownWindow(m_partWindow, getId()) : nullptr;
  if (pShown == nullptr) return;
  PartGui& gui = *pShown;
  const uint32_t uId = getId();
  std::shared_ptr<Joint> pJoint = getHostJoint();
  gui.setWidget(uId, "SubTitle", "text", m_pUpgradeLevel->strTitle);
  gui.setWidget(uId, "Setting", "rangeLimit", m_pUpgradeLevel->uLevelLimit);
  gui.setWidget(uId, "Icon", "icon", pJoint ? pJoint->getUuid().toString() : std::string());
  // Null at the last level, whose next uuid is nil and has no row.
  const JointUpgradeLevel* pNext = findUpgradeLevel(m_pUpgradeLevel->next);
  const GameScript* pGameScript = SharedCore::getGameScript();
  showUpgradeOffer(gui, uId, pNext ? &pNext->uuid : nullptr, upgradeInfo(),
                   pGameScript && pGameScript->m_gameClass.bEnableUpgrade != 0 && m_pUpgradeLevel->uCost != 0,
                   m_pUpgradeLevel->uCost);
}

bool SurvivalSpringController::readSettings(BitStream& stream, uint64_t uSender) {
  // The upgrade bit closes the record: a record without it is cut short, and nothing of it applies.
  if (stream.GetNumberOfUnreadBits() < 9) return false;
  // Reads the part of the record that precedes the upgrade bit; swapping these two calls would
  // take a settings bit for the upgrade request.
  SpringController::readSettings(stream, uSender);
  readUpgradeBit(stream, uSender);
  return true;
}

void SurvivalSpringController::readClassState(BitStream& stream, bool bFromDatabase) {
  SpringController::readClassState(stream, bFromDatabase);
  // Follows the base read, so the suspension's own state is already taken in when the level is
  // checked.
  followUpgrade();
}
