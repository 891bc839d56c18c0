// The survival thruster: its five upgrade levels, its fuel container, the host's fuel step, the
// out-of-fuel alert, the window's upgrade part and the paid upgrade to the next level's part.
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gui/GuiInterface.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "interactable/PartGui.h"
#include "interactable/PartWindow.h"
#include "network/UniqueIdProvider.h"

#include <glm/geometric.hpp>
#include <json/value.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Passed to getNextId in createFuelContainer, so fuel container ids are drawn under this one kind.
constexpr uint32_t kContainerIdKind = 6;
// Named once because two places must agree on it: the closing row of kLevels and the fallback in
// setupUpgradable for a part that is in no row.
constexpr const char* kLastLevel = "a736ffdf-22c1-40f2-8e40-988cab7c0559";

const Uuid& fuelItem() {
  static const Uuid s_fuel = Uuid::fromString(SurvivalThrusterController::kFuelItem);
  return s_fuel;
}

// uCost is the price of leaving the row, not of reaching it, so the closing row has 0. fFuelPoints
// is what one spent fuel item adds, and uUsable counts force levels from index 0: 3 means indices
// 0 to 2.
struct LevelRow {
  const char* szPart;
  uint32_t uCost;
  float fFuelPoints;
  uint32_t uUsable;
};
// The order is the upgrade chain: a row's index gives its title and effect number, and the row
// after it is its next part. Moving a row therefore changes what placed parts turn into. uUsable
// must not fall from one row to the next, as upgradeInfo subtracts neighbours as unsigned numbers.
constexpr LevelRow kLevels[5] = {{"df8528ed-15ad-4a39-a33a-698880684001", 10, 4000.0f, 3},
                                 {"9fc793b2-250b-40ab-bcb3-97cf97c7b481", 10, 6000.0f, 4},
                                 {"4c1cc8de-7af1-4f8e-a5c4-c583460af9e5", 10, 9000.0f, 5},
                                 {"e6db321c-6f98-47f6-9f7f-4e6794a62cb8", 10, 12000.0f, 6},
                                 {kLastLevel, 0, 20000.0f, 7}};

const GameScriptClass* gameRules() {
  const GameScript* pGameScript = SharedCore::getGameScript();
  return pGameScript ? &pGameScript->m_gameClass : nullptr;
}
// Without a game script this is false, so burnFuel then treats fuel as free unless a gas container
// is connected.
bool fuelConsumptionOn() {
  const GameScriptClass* pRules = gameRules();
  return pRules && pRules->bEnableFuelConsumption != 0;
}

} // namespace

// Built on the first call and not changed afterwards, so a pointer to a row stays valid for the
// rest of the run. m_pUpgradeLevel and the next pointer handed to showUpgradeOffer rely on that.
const std::unordered_map<Uuid, ThrusterUpgradeLevel, UuidHash>& SurvivalThrusterController::upgradeLevels() {
  static const std::unordered_map<Uuid, ThrusterUpgradeLevel, UuidHash> s_levels = [] {
    std::unordered_map<Uuid, ThrusterUpgradeLevel, UuidHash> levels;
    for (int i = 0; i < 5; ++i) {
      ThrusterUpgradeLevel row;
      row.uuid = Uuid::fromString(kLevels[i].szPart);
      row.strTitle = "#{LEVEL} " + std::to_string(i + 1);
      row.strEffectName = "Thruster - Level " + std::to_string(i + 1);
      // The fifth row gets nil, which ends the chain: a lookup of nil finds no row, and the window
      // then offers no further part.
      row.next = i < 4 ? Uuid::fromString(kLevels[i + 1].szPart) : UidNil;
      row.uCost = kLevels[i].uCost;
      row.fFuelPointsPerItem = kLevels[i].fFuelPoints;
      row.uUsableLevels = kLevels[i].uUsable;
      levels[row.uuid] = row;
    }
    return levels;
  }();
  return s_levels;
}

// Null for a part that is no thruster level; callers choose their own fallback, such as the last
// level in setupUpgradable.
const ThrusterUpgradeLevel* SurvivalThrusterController::findUpgradeLevel(const Uuid& part) {
  auto it = upgradeLevels().find(part);
  return it == upgradeLevels().end() ? nullptr : &it->second;
}

// Seven rows, matching the largest uUsable, so the last thruster level reaches them all. From the
// third row on, the first number grows by half each time: 5000, 7500, 11250, 16875, 25312.5. The
// bit patterns fix the exact float where a short decimal would not.
const std::vector<ThrusterController::Level>& SurvivalThrusterController::forceLevels() {
  static const std::vector<Level> s_levels = {
      {std::bit_cast<float>(0x450AE385u), std::bit_cast<float>(0x426D096Cu)},
      {std::bit_cast<float>(0x45505548u), std::bit_cast<float>(0x42B1C71Eu)},
      {5000.0f, std::bit_cast<float>(0x4305553Fu)},
      {7500.0f, 200.0f},
      {11250.0f, 300.0f},
      {16875.0f, 450.0f},
      {25312.5f, 675.0f}};
  return s_levels;
}

// Runs for a definition, for a part that has no row yet and after an upgrade. The chosen level
// m_uLevel is left alone: an upgrade raises the limit, not the setting.
bool SurvivalThrusterController::setupUpgradable(const Uuid& part) {
  const ThrusterUpgradeLevel* pRow = findUpgradeLevel(part);
  if (!pRow) pRow = findUpgradeLevel(Uuid::fromString(kLastLevel));
  if (!pRow) {
    RW_LOG_ERROR("Setup upgradable on thruster which isnt upgradable");
    return false;
  }
  // The next tick makes the new level's flame.
  if (m_pEffect) {
    // Base tick creates a flame only while m_pEffect is null, so keeping the old one would leave
    // the previous level's effect on the part.
    m_pEffect->destroy();
    m_pEffect.reset();
  }
  m_strEffectName = pRow->strEffectName;
  m_vecLevels = forceLevels();
  m_pUpgradeLevel = pRow;
  return true;
}

// The definition's JSON is not read: the host shape's uuid alone selects the row, so the shape
// must be set before this call.
bool SurvivalThrusterController::loadDefinition(const Json::Value&) {
  if (!m_pHostShape) {
    RW_ASSERT_TEXT("m_hostChildShape");
    return false;
  }
  return setupUpgradable(m_pHostShape->getUuid());
}

// Highest force index the part may run. A level 1 thruster has 3 usable levels, so min(6, 2) gives
// 2. Being const, it looks a missing row up without storing it; with no row at all the full seven
// count.
uint8_t SurvivalThrusterController::getMaxLevel() const {
  const ThrusterUpgradeLevel* pRow = m_pUpgradeLevel;
  if (!pRow && m_pHostShape) pRow = findUpgradeLevel(m_pHostShape->getUuid());
  const uint32_t uUsable = pRow ? pRow->uUsableLevels : 7;
  // The lower bound of 1 keeps a count of 0 from wrapping to 255 in the byte. The base limit is 0
  // until m_vecLevels is filled.
  return std::min<uint8_t>(ThrusterController::getMaxLevel(), uint8_t(std::max<uint32_t>(uUsable, 1) - 1));
}

// Host only and at most once per thruster, since a positive id ends the call. The id is stored
// after the container exists, so a failed attempt leaves the part ready for another.
void SurvivalThrusterController::createFuelContainer() {
  if (!SharedCore::isServer() || m_iFuelContainerId > 0 || !ensureUpgradeLevel()) return;
  if (!g_rigworkContainerManager2 || !g_rigworkUniqueIdProvider) {
    RW_ASSERT_TEXT("m_pFuelContainer");
    return;
  }
  const int32_t iId = g_rigworkUniqueIdProvider->getNextId(kContainerIdKind);
  Container* pContainer = g_rigworkContainerManager2->createContainer(iId, 1, 20);
  if (!pContainer) {
    RW_ASSERT_TEXT("m_pFuelContainer");
    return;
  }
  // Lists the same item burnFuel counts and spends.
  pContainer->m_vecFilters = {fuelItem()};
  pContainer->m_bChanged = true;
  m_iFuelContainerId = iId;
  setChanged();
}

// The container belongs to the thruster, so the host marks it for destruction along with the part,
// unless it is already on its way out.
void SurvivalThrusterController::setWantsDestroy() {
  if (SharedCore::isServer() && m_iFuelContainerId > 0 && g_rigworkContainerManager2)
    if (std::shared_ptr<Container2> pContainer =
            g_rigworkContainerManager2->getContainerObject(m_iFuelContainerId))
      if (!pContainer->wantsDestroyOrUnload()) pContainer->setWantsDestroy();
  ThrusterController::setWantsDestroy();
}

void SurvivalThrusterController::tick() {
  if (SharedCore::isServer()) burnFuel();
  ThrusterController::tick();
}

// Picks a fuel source, burns points for the force in use, refills from the source when the points
// run out and records in m_bHasFuel whether the thruster can run. Points are the burnt-down
// remainder of items already spent, so they still count when the source is empty.
void SurvivalThrusterController::burnFuel() {
  std::shared_ptr<ControllerBase> pPower;
  int32_t iGasContainer = -1;
  // The last matching parent wins for each role, and one parent can fill both.
  for (const auto& wpParent : getParentControllers()) {
    std::shared_ptr<ControllerBase> pParent = wpParent.lock();
    if (!pParent) continue;
    const uint32_t uOut = pParent->getConnectionTypeOut();
    if ((uOut & (ConnectionType::Logic | ConnectionType::Power)) != 0) pPower = pParent;
    if ((uOut & ConnectionType::Gasoline) != 0) iGasContainer = pParent->getContainerId();
  }
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  // A parent's container 0 (the unlimited one) is a gas source like any other.
  Container* pGas = pContainers && iGasContainer >= 0 ? pContainers->getContainer(iGasContainer) : nullptr;
  // A connected gas container is charged even while the rules switch fuel consumption off.
  const bool bFree = !fuelConsumptionOn() && !pGas;
  // Leaves m_bHasFuel at its last value, so createFuelContainer and a level row have to come first
  // for this step to have any effect.
  if (m_iFuelContainerId <= 0 || !m_pUpgradeLevel || !pContainers) return;
  // A saved or received value that is no number burns as none.
  if (!std::isfinite(m_fFuelPoints)) m_fFuelPoints = 0.0f;
  // An empty gas container falls back to the thruster's own one.
  Container* pSource = pGas && !pGas->isEmpty() ? pGas : pContainers->getContainer(m_iFuelContainerId);
  // The unlimited container never runs out.
  const bool bNoFuel = m_fFuelPoints <= 0.0f &&
                       (!pSource || !pContainers->isUnlimitedContainer(pSource->getId())) &&
                       (!pSource || !pSource->m_bAllowSpend || pSource->count(fuelItem()) < 1);
  if (!bNoFuel && !bFree) {
    // Burns only under power. Force 5000 costs 5000 * 0.004 = 20 points a tick, so one item at
    // level 1 (4000 points) lasts 200 ticks.
    if (pPower && pPower->getPower() > 0.0f && !m_vecLevels.empty())
      m_fFuelPoints -= m_vecLevels[std::min(m_uLevel, getMaxLevel())].fAverageForce * 0.004f;
    // Does not depend on power: an idle thruster with no points also spends an item. At most one
    // item goes per tick, and an overdraft is carried over: 15 points minus 20 is -5, and a 4000
    // point item brings that to 3995.
    if (m_fFuelPoints <= 0.0f && pSource) {
      ContainerTransactionScope transaction(*pContainers);
      if (transaction.isOpen()) {
        // The points are added only once the transaction commits. A transaction that does not open
        // or commit leaves them as they were, and the next tick tries again.
        pContainers->spend(pSource->getId(), fuelItem(), 1, true);
        if (transaction.commit()) m_fFuelPoints += m_pUpgradeLevel->fFuelPointsPerItem;
      }
    }
  }
  m_bHasFuel = m_fFuelPoints > 0.0f || bFree;
}

void SurvivalThrusterController::frameUpdate(uint32_t uTickCount) {
  ThrusterController::frameUpdate(uTickCount);
  if (!SharedCore::isServer()) return;
  // tick changes m_bHasFuel and this compares it with the value of the last frame, so several
  // ticks between two frames count as one change. Both directions set the active bit, but only
  // running dry shows the alert.
  if (m_bHasFuelLatched != m_bHasFuel) {
    if (m_bHasFuelLatched) showOutOfFuelAlert();
    m_bActiveBitChanged = true;
  }
  m_bHasFuelLatched = m_bHasFuel;
}

// Looks up the local user of the machine that runs the host step, so it shows nothing when that
// user has no character.
void SurvivalThrusterController::showOutOfFuelAlert() const {
  if (!g_rigworkPlayerManager || !g_rigworkCharacterManager || !m_pHostShape) return;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->findPlayerByUserId(g_localUserId);
  std::shared_ptr<Character> pCharacter =
      pPlayer ? g_rigworkCharacterManager->getCharacter(pPlayer->m_iCharacterId) : nullptr;
  if (!pCharacter) return;
  Vec3 position(0.0f), velocity(0.0f), direction(0.0f), up(0.0f);
  getWorldMotion(position, velocity, direction, up);
  const Vec3 d = pCharacter->getWorldPosition() - position;
  // Compares squared lengths: 100 means the character is closer than 10 units.
  if (glm::dot(d, d) < 100.0f) PartAlert::show("#{INFO_OUT_OF_FUEL}");
}

bool SurvivalThrusterController::onInteract(const std::shared_ptr<Character>& pCharacter) {
  // Comes before the base call because that sizes the slider from m_vecLevels, which is still
  // empty on a part made from a record.
  ensureUpgradeLevel();
  if (!ThrusterController::onInteract(pCharacter)) return false;
  if (GuiInterface* pWindow = m_partWindow.get())
    pWindow->setButtonCallback("Upgrade",
                               PartWindow::bind<SurvivalThrusterController>(
                                   getId(), [](SurvivalThrusterController& c) { c.onUpgradeButton(); }));
  // Comes after the base call, which blanks the subtitle and sets the slider limit to all seven
  // levels; this puts in the title and the level's own limit.
  updateUpgradeGui();
  return true;
}

// A null value when there is no next level. "Thrust" is the number of slider steps gained, such as
// 4 - 3 = 1 from level 1 to level 2.
Json::Value SurvivalThrusterController::upgradeInfo() const {
  const ThrusterUpgradeLevel* pNext = m_pUpgradeLevel ? findUpgradeLevel(m_pUpgradeLevel->next) : nullptr;
  if (!pNext) return Json::Value();
  Json::Value info(Json::objectValue);
  info["Thrust"] = pNext->uUsableLevels - m_pUpgradeLevel->uUsableLevels;
  info["Efficiency"] = 1;
  return info;
}

// Runs when the window opens and again after an upgrade, and does nothing unless the window is
// showing this part.
void SurvivalThrusterController::updateUpgradeGui() {
  PartGui* pShown = m_pUpgradeLevel ? PartWindow::shownWindow(m_partWindow, getId()) : nullptr;
  if (pShown == nullptr) return;
  PartGui& gui = *pShown;
  const uint32_t uId = getId();
  gui.setWidget(uId, "SubTitle", "text", m_pUpgradeLevel->strTitle);
  gui.setWidget(uId, "Setting", "rangeLimit", m_pUpgradeLevel->uUsableLevels);
  gui.setWidget(uId, "Icon", "icon", m_pHostShape ? m_pHostShape->getUuid().toString() : std::string());
  showUpgradeOffer(gui, uId, findUpgradeLevel(m_pUpgradeLevel->next) ? &m_pUpgradeLevel->next : nullptr,
                   upgradeInfo(), showsUpgrade(), m_pUpgradeLevel->uCost);
  // -1 tells the window there is no fuel container yet.
  gui.setWidget(uId, "Fuel", "data", m_iFuelContainerId > 0 ? m_iFuelContainerId : -1);
  // The game's window shows the fuel section once it knows the container: its slot, the kind's
  // picture and the hotbar to drag fuel from.
  if (GuiInterface* pWindow = m_partWindow.get();
      pWindow != nullptr && fuelConsumptionOn() && m_iFuelContainerId > 0) {
    pWindow->setContainer("FuelGrid", uint32_t(m_iFuelContainerId));
    pWindow->setVisible("FuelContainer", true);
  }
  if (!fuelConsumptionOn()) {
    gui.setWidget(uId, "BackgroundGas", "visible", false);
    gui.setWidget(uId, "FuelGrid", "visible", false);
  }
}

bool SurvivalThrusterController::readSettings(BitStream& stream, uint64_t uSender) {
  // Checked before the base reads, so a record too short to hold the upgrade bit changes nothing.
  // The reading order must match writeSettings: the base's fields, then the bit.
  if (stream.GetNumberOfUnreadBits() < 9) return false;
  ThrusterController::readSettings(stream, uSender);
  readUpgradeBit(stream, uSender);
  return true;
}
