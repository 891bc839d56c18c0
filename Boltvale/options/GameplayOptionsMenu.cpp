/*
 * Builds the gameplay page, whose rows depend on whether this game is the host and on its rules. A
 * host gets the physics quality row, and the difficulty row as well under survival rules; the
 * multiplayer row is created for everyone, but its changes count only on the host. A new
 * multiplayer level is logged, stored and then passed on through a game hook.
 */
#include "Boltvale/options/GameplayOptionsMenu.h"

#include "Boltvale/game/GameHooks.h"
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/options/OptionsItems.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "core/net/SharedCore.h"
#include "gui/PopUpManager.h"
#include "ugc/UgcCustomGameMod.h"
#include "ugc/UgcManager.h"

#include <sstream>

namespace {
// Indexed by the numeric value of EAuthenticationLevel, 0 to 3, so the order must match that enum.
// The texts are also the keys that initialize selects by.
const char* const kMultiplayerTexts[] = {
    "#{MENU_OPTIONS_GAMEPLAY_MULTIPLAYER_PRIVATE}", "#{MENU_OPTIONS_GAMEPLAY_MULTIPLAYER_FRIENDS}",
    "#{MENU_OPTIONS_GAMEPLAY_MULTIPLAYER_FRIENDS_OF_FRIENDS}", "#{MENU_OPTIONS_GAMEPLAY_MULTIPLAYER_PUBLIC}"};
}

bool GameplayOptionsMenu::isHosting() { return SharedCore::isServer(); }

// Mode 14 qualifies at once. Mode 15 is decided by the first UgcCustomGameMod among the used ids:
// ids without content or of another kind are passed over, and later mods are not looked at.
// Without startup parameters the answer is false.
bool GameplayOptionsMenu::isSurvivalRules() {
  const GameStartupParams* pParams =
      g_rigworkCurrentGameState != nullptr ? g_rigworkCurrentGameState->getStartupParams() : nullptr;
  if (pParams == nullptr) return false;
  const uint32_t uMode = pParams->m_gameInfo.m_eGameMode;
  if (uMode == 14) return true;
  if (uMode != 15 || g_rigworkUgcManager == nullptr) return false;
  for (const UgcIdPair& id : pParams->m_gameInfo.m_vecUsedUgcIdPairs)
    if (const auto pContent = g_rigworkUgcManager->getContent(id))
      if (const auto* pGame = dynamic_cast<const UgcCustomGameMod*>(pContent.get()))
        return pGame->getBaseGameContent() == 3;
  return false;
}

void GameplayOptionsMenu::logValue(const std::string& sText, uint64_t uValue) {
  std::ostringstream stream;
  stream << sText << uValue;
  RW_LOG(UTILS::LogFlag::Default, stream.str());
}

void GameplayOptionsMenu::logLabelledValue(const std::string& sText, const std::string& sLabel,
                                           int32_t iValue) {
  std::ostringstream stream;
  stream << sText << sLabel << "(" << iValue << ")";
  RW_LOG(UTILS::LogFlag::Default, stream.str());
}

std::shared_ptr<OptionsItemSlider> GameplayOptionsMenu::createDifficultyRow(MyGUI::Widget* pRow) {
  return MemoryManager::allocateShared<OptionsItemSlider>(
      __FILE__, __LINE__, pRow, "#{MENU_OPTIONS_GAMEPLAY_DIFFICULTY}", "Difficulty",
      std::vector<std::string>{"#{MENU_OPTIONS_GAMEPLAY_DIFFICULTY_EASY}",
                               "#{MENU_OPTIONS_GAMEPLAY_DIFFICULTY_NORMAL}"},
      OptionsItemSlider::IndexCallback([](uint64_t uIndex) {
        // The callback only logs, and only on the host; it stores nothing itself.
        if (isHosting()) logValue("Difficulty: ", uIndex);
      }));
}

std::shared_ptr<OptionsItemSlider> GameplayOptionsMenu::createPhysicsQualityRow(MyGUI::Widget* pRow) {
  std::vector<std::string> vecTexts;
  // Gives nine texts, with "Advanced" at index 8. The index counts from 0, so "Simple 3" is logged
  // as 2.
  for (int i = 1; i <= 8; ++i)
    vecTexts.push_back("Simple " + std::to_string(i));
  vecTexts.push_back("Advanced");
  return MemoryManager::allocateShared<OptionsItemSlider>(
      __FILE__, __LINE__, pRow, "#{MENU_OPTIONS_GAMEPLAY_PHYSICS_QUALITY}", "PhysicsQuality",
      std::move(vecTexts), OptionsItemSlider::IndexCallback([](uint64_t uIndex) {
        if (isHosting()) logValue("PhysicsQuality: ", uIndex);
      }));
}

std::shared_ptr<OptionsItemDropDown> GameplayOptionsMenu::createMultiplayerRow(MyGUI::Widget* pRow) {
  return MemoryManager::allocateShared<OptionsItemDropDown>(
      __FILE__, __LINE__, pRow, "#{MENU_OPTIONS_GAMEPLAY_MULTIPLAYER}", "Multiplayer",
      OptionsItemDropDown::Callback(
          [this](const std::string& sKey, const MyGUI::Any& value) { onMultiplayerChanged(sKey, value); }));
}

void GameplayOptionsMenu::initialize(MyGUI::Widget* pParent) {
  OptionsSubMenuBase::initialize(pParent);
  // Decided once, while the page is built; a later change of host or rules does not add or remove
  // rows.
  if (isHosting()) {
    if (isSurvivalRules()) keep(createDifficultyRow(addLeftRow()));
    keep(createPhysicsQualityRow(addLeftRow()));
  }
  m_pMultiplayer = keep(createMultiplayerRow(addLeftRow()));
  if (m_pMultiplayer != nullptr) {
    // The value must be an EAuthenticationLevel, because onMultiplayerChanged casts to that type
    // and ignores anything else.
    for (uint32_t u = 0; u < 4; ++u)
      m_pMultiplayer->addItem(kMultiplayerTexts[u], MyGUI::Any(EAuthenticationLevel(u)), "");
    int32_t iStored = 0;
    if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->getInt("Multiplayer", iStored);
    // Values 0, 1 and 3 map to themselves and everything else to 2, which keeps the index inside
    // the table: a stored 7 or -1 shows friends of friends. Without a settings object the 0 set
    // above shows private.
    const uint32_t uShown = iStored == 0 ? 0u : iStored == 1 ? 1u : iStored == 3 ? 3u : 2u;
    m_pMultiplayer->selectItem(kMultiplayerTexts[uShown]);
  }
  updateLayout();
}

void GameplayOptionsMenu::onMultiplayerChanged(const std::string& sKey, const MyGUI::Any& value) {
  if (!isHosting()) return;
  const EAuthenticationLevel* pLevel = value.castType<EAuthenticationLevel>(false);
  if (pLevel == nullptr) return;
  logLabelledValue("Multiplayer: ", sKey, int32_t(*pLevel));
  // Stored before the hook runs, so a hook that reads the setting finds the new level. The hook is
  // optional and is tested before the call.
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->setInt("Multiplayer", int32_t(*pLevel));
  if (getGameHooks().fnApplyHostMultiplayerSetting) getGameHooks().fnApplyHostMultiplayerSetting();
}

void GameplayOptionsMenu::restoreDefaults(MyGUI::Widget* /*pSender*/) {
  if (g_rigworkPopUpManager == nullptr) return;
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_MESSAGE_RESTORE_TITLE_1}\n#{MENU_YN_MESSAGE_RESTORE_TITLE_2}",
      "#{MENU_YN_MESSAGE_RESTORE_GAMEPLAY}", [this] { applyDefaults(); }, nullptr);
}

// A client's stored settings stay as they are, since only the host resets the group; the rows are
// refreshed in both cases.
void GameplayOptionsMenu::applyDefaults() {
  if (isHosting() && g_rigworkGameSettings != nullptr)
    g_rigworkGameSettings->setDefaults(GameSettings::Group_Game);
  refreshRows();
}
