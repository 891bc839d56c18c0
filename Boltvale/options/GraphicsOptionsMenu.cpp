/*
 * Builds a settings page whose drop-downs and switches report their key and new value to a
 * callback, which compares it with the stored setting and keeps the differences in two pending
 * maps. The rows exist only after initialize; open then shows the stored values and starts with
 * empty maps. onApplyClicked writes the maps to g_rigworkGameSettings, while close discards them.
 * Apply is enabled while either map has an entry, so a method that changes the maps also has to
 * set the button's state.
 */
#include "Boltvale/options/GraphicsOptionsMenu.h"

#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameState.h"
#include "Boltvale/options/OptionsItems.h"
#include "core/GameSettings.h"
#include "core/memory/MemoryManager.h"
#include "gui/PopUpManager.h"

#include <MyGUI.h>

// The position in this list is the stored TextureFiltering value: 0 is bilinear and 5 is
// anisotropic 16x. Reordering the names would change what an already saved setting means.
const std::vector<std::string> g_vecTextureFilteringNames = {
    "#{MENU_OPTION_BILINEAR}",       "#{MENU_OPTION_TRILINEAR}",      "#{MENU_OPTION_ANISOTROPIC_2X}",
    "#{MENU_OPTION_ANISOTROPIC_4X}", "#{MENU_OPTION_ANISOTROPIC_8X}", "#{MENU_OPTION_ANISOTROPIC_16X}"};

namespace {
// Reads an integer setting; without a settings object the result is 0.
int32_t stored(const std::string& sKey) {
  int32_t iValue = 0;
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->getInt(sKey, iValue);
  return iValue;
}
// Any non-zero value counts as on. A failed read or a missing settings object counts as off.
bool storedOn(const std::string& sKey) {
  int32_t iValue = 0;
  return g_rigworkGameSettings != nullptr && g_rigworkGameSettings->getInt(sKey, iValue) && iValue != 0;
}
// False without a current state or in a state of another type than Game. A non-null pParams also
// proves that g_rigworkCurrentGameState is set, so the getStateType call after it cannot go
// through a null pointer.
bool isSurvivalGame() {
  const GameStartupParams* pParams =
      g_rigworkCurrentGameState != nullptr ? g_rigworkCurrentGameState->getStartupParams() : nullptr;
  return pParams != nullptr && g_rigworkCurrentGameState->getStateType() == GameStateType::Game &&
         pParams->m_gameInfo.m_eGameMode == 14;
}
} // namespace

// The index is the quality level, from 0 for off to 4 for very high. initialize and
// selectStoredValues both depend on this order.
GraphicsOptionsMenu::GraphicsOptionsMenu()
    : m_vecQualityNames{"#{OFF}", "#{MENU_OPTION_LOW}", "#{MENU_OPTION_MEDIUM}", "#{MENU_OPTION_HIGH}",
                        "#{MENU_OPTION_VERY_HIGH}"} {}

GraphicsOptionsMenu::~GraphicsOptionsMenu() = default;

// Creates one row in the chosen column and routes its changes to onDropDownChanged. The callback
// captures this, so it must not run once the menu is destroyed. The caller stores the result in a
// member because getDropDown needs to find the row again.
std::shared_ptr<OptionsItemDropDown> GraphicsOptionsMenu::makeDropDown(bool bLeft, const char* szLabel,
                                                                       const char* szKey) {
  return MemoryManager::allocateShared<OptionsItemDropDown>(
      __FILE__, __LINE__, bLeft ? addLeftRow() : addRightRow(), szLabel, szKey,
      OptionsItemDropDown::Callback(
          [this](const std::string& sKey, const MyGUI::Any& value) { onDropDownChanged(sKey, value); }));
}

// Switches are handed to keep instead of a member, since no method here looks one up by key.
void GraphicsOptionsMenu::makeToggle(bool bLeft, const char* szLabel, const char* szKey) {
  keep(MemoryManager::allocateShared<OptionsItemOnOff>(
      __FILE__, __LINE__, bLeft ? addLeftRow() : addRightRow(), szLabel, szKey,
      OptionsItemOnOff::Callback([this](const std::string& sKey, bool bOn) { onToggleChanged(sKey, bOn); })));
}

void GraphicsOptionsMenu::initialize(MyGUI::Widget* pParent) {
  OptionsSubMenuBase::initialize(pParent);
  // The button can be null, so its later uses in this class test it first.
  m_pApplyButton = findWindowWidget("Apply");
  if (m_pApplyButton != nullptr)
    m_pApplyButton->eventMouseButtonClick += MyGUI::newDelegate(this, &GraphicsOptionsMenu::onApplyClicked);
  m_pShaderQualityRow = makeDropDown(true, "#{MENU_OPTIONS_GRAPHICS_SHADER_QUALITY}", "ShaderQuality");
  m_pReflectionQualityRow =
      makeDropDown(true, "#{MENU_OPTIONS_GRAPHICS_REFLECTION_QUALITY}", "ReflectionQuality");
  m_pShadowResolutionRow =
      makeDropDown(true, "#{MENU_OPTIONS_GRAPHICS_SHADOW_RESOLUTION}", "ShadowResolution");
  m_pShadowQualityRow = makeDropDown(true, "#{MENU_OPTIONS_GRAPHICS_SHADOW_QUALITY}", "ShadowQuality");
  m_pSsaoRow = makeDropDown(true, "#{MENU_OPTIONS_GRAPHICS_SSAO}", "SSAO");
  makeToggle(true, "#{MENU_OPTIONS_GRAPHICS_FXAA}", "FXAA");
  makeToggle(true, "#{MENU_OPTIONS_GRAPHICS_DOF}", "DOF");
  makeToggle(true, "#{MENU_OPTIONS_GRAPHICS_BLOOM}", "Bloom");
  makeToggle(true, "#{MENU_OPTIONS_GRAPHICS_GODRAYS}", "Godrays");
  makeToggle(true, "#{MENU_OPTIONS_GRAPHICS_CAMERA_SHAKE}", "CameraShake");
  makeToggle(false, "#{MENU_OPTIONS_GRAPHICS_DYNAMIC_LIGHTS}", "DynamicLights");
  m_pTextureQualityRow = makeDropDown(false, "#{MENU_OPTIONS_GRAPHICS_TEXTURE_QUALITY}", "TextureQuality");
  m_pTextureFilteringRow =
      makeDropDown(false, "#{MENU_OPTIONS_GRAPHICS_TEXTURE_FILTERING}", "TextureFiltering");
  m_pFoliageRow = makeDropDown(false, "#{MENU_OPTIONS_GRAPHICS_FOLIAGE}", "Foliage");
  m_pDrawDistanceRow = makeDropDown(false, "#{MENU_OPTIONS_GRAPHICS_DRAW_DISTANCE}", "DrawDistance");
  m_pParticleQualityRow = makeDropDown(false, "#{MENU_OPTIONS_GRAPHICS_PARTICLE_QUALITY}", "ParticleQuality");

  const auto& Q = m_vecQualityNames;
  // iNameOffset turns a stored value into a name index. The value is wrapped as uint32_t, the
  // exact type onDropDownChanged casts back to; another integer type would make it ignore the
  // choice.
  auto add = [&](const std::shared_ptr<OptionsItemDropDown>& pRow, std::initializer_list<uint32_t> values,
                 int32_t iNameOffset) {
    if (pRow == nullptr) return;
    for (uint32_t u : values)
      pRow->addItem(Q[size_t(int32_t(u) + iNameOffset)], MyGUI::Any(u), "");
  };
  // Only the off entry gets the creative-only note, and only in a survival game. That is decided
  // once, while the page is built, so the game state must already be set.
  if (m_pFoliageRow != nullptr) {
    const bool bSurvival = isSurvivalGame();
    for (uint32_t u = 0; u <= 4; ++u)
      m_pFoliageRow->addItem(Q[u], MyGUI::Any(u),
                             u == 0 && bSurvival ? "#{MENU_OPTIONS_GRAPHICS_CREATIVE_ONLY}" : "");
  }
  add(m_pShadowResolutionRow, {0, 1, 2, 3, 4}, 0);
  add(m_pReflectionQualityRow, {0, 1, 2, 3}, 0);
  add(m_pSsaoRow, {0, 1, 2, 3}, 0);
  // A list that starts at 1 offers no off entry, so a stored 0 matches none of its values.
  add(m_pShadowQualityRow, {1, 2, 3}, 0);
  // Texture quality has no off level: values 0, 1 and 2 are shifted by 1 and show as low, medium
  // and high.
  add(m_pTextureQualityRow, {0, 1, 2}, 1);
  add(m_pShaderQualityRow, {1, 2, 3}, 0);
  add(m_pParticleQualityRow, {1, 2, 3}, 0);
  add(m_pDrawDistanceRow, {1, 2, 3, 4}, 0);
  if (m_pTextureFilteringRow != nullptr)
    for (uint32_t u = 0; u < g_vecTextureFilteringNames.size(); ++u)
      m_pTextureFilteringRow->addItem(g_vecTextureFilteringNames[u], MyGUI::Any(u), "");
  updateLayout();
}

// Finds a row by its settings key. The map is built anew on each call and so follows the members:
// a row not yet created or already shut down gives null, as does an unknown key or a switch's key.
OptionsItemDropDown* GraphicsOptionsMenu::getDropDown(const std::string& sKey) const {
  const std::map<std::string, OptionsItemDropDown*> rows = {
      {"ShaderQuality", m_pShaderQualityRow.get()},
      {"ReflectionQuality", m_pReflectionQualityRow.get()},
      {"ShadowResolution", m_pShadowResolutionRow.get()},
      {"ShadowQuality", m_pShadowQualityRow.get()},
      {"SSAO", m_pSsaoRow.get()},
      {"Foliage", m_pFoliageRow.get()},
      {"TextureQuality", m_pTextureQualityRow.get()},
      {"DrawDistance", m_pDrawDistanceRow.get()},
      {"TextureFiltering", m_pTextureFilteringRow.get()},
      {"ParticleQuality", m_pParticleQualityRow.get()}};
  const auto it = rows.find(sKey);
  return it == rows.end() ? nullptr : it->second;
}

// Rows are selected by displayed name, not by value, so each number must be turned into a name
// exactly as initialize did it.
void GraphicsOptionsMenu::selectStoredValues(bool bDrawDistanceMedium) {
  // Guards against a stored number outside the five names, which would otherwise read past the
  // vector.
  auto name = [&](int32_t iIndex) {
    return iIndex >= 0 && size_t(iIndex) < m_vecQualityNames.size() ? m_vecQualityNames[size_t(iIndex)]
                                                                    : std::string();
  };
  for (const char* szKey : {"ShaderQuality", "ReflectionQuality", "ShadowResolution", "ShadowQuality", "SSAO",
                            "Foliage", "ParticleQuality"})
    if (OptionsItemDropDown* pRow = getDropDown(szKey)) pRow->selectItem(name(stored(szKey)));
  // The same shift by 1 as in initialize: a stored 2 selects index 3, high.
  if (m_pTextureQualityRow != nullptr) m_pTextureQualityRow->selectItem(name(stored("TextureQuality") + 1));
  if (m_pTextureFilteringRow != nullptr) {
    const int32_t iFilter = stored("TextureFiltering");
    m_pTextureFilteringRow->selectItem(iFilter >= 0 && size_t(iFilter) < g_vecTextureFilteringNames.size()
                                           ? g_vecTextureFilteringNames[size_t(iFilter)]
                                           : std::string());
  }
  if (m_pDrawDistanceRow != nullptr) {
    // There is no entry for draw distance 0. With the flag set, 0 or less shows as medium; a
    // stored 3 shows as high either way.
    const int32_t iDistance = stored("DrawDistance");
    m_pDrawDistanceRow->selectItem(bDrawDistanceMedium && iDistance <= 0 ? m_vecQualityNames[2]
                                                                         : name(iDistance));
  }
}

void GraphicsOptionsMenu::open() {
  OptionsSubMenuBase::open();
  selectStoredValues(true);
  // A stored value without an entry makes its drop-down show the first entry; that is no choice of
  // the player's, so nothing waits to be applied.
  m_mapPendingValues.clear();
  m_mapPendingToggles.clear();
  updateApplyButton();
}

void GraphicsOptionsMenu::updateApplyButton() {
  if (m_pApplyButton != nullptr)
    m_pApplyButton->setEnabled(!m_mapPendingValues.empty() || !m_mapPendingToggles.empty());
}

void GraphicsOptionsMenu::onDropDownChanged(const std::string& sKey, const MyGUI::Any& value) {
  // The false argument makes a type mismatch return null instead of throwing.
  const uint32_t* pValue = value.castType<uint32_t>(false);
  if (pValue == nullptr) return;
  // Returning to the stored value withdraws the change. With 2 stored, picking 3 records 3, and
  // picking 2 again erases the entry.
  if (int32_t(*pValue) == stored(sKey))
    m_mapPendingValues.erase(sKey);
  else
    m_mapPendingValues[sKey] = int32_t(*pValue);
  updateApplyButton();
}

void GraphicsOptionsMenu::onToggleChanged(const std::string& sKey, bool bOn) {
  // Compared as on or off, so any non-zero stored number equals a switch that is on.
  if (bOn == storedOn(sKey))
    m_mapPendingToggles.erase(sKey);
  else
    m_mapPendingToggles[sKey] = bOn;
  updateApplyButton();
}

void GraphicsOptionsMenu::onApplyClicked(MyGUI::Widget* /*pSender*/) {
  // A click that arrives while the page is hidden writes nothing.
  if (!isShown()) return;
  if (g_rigworkGameSettings != nullptr) {
    for (const auto& [sKey, iValue] : m_mapPendingValues)
      g_rigworkGameSettings->setInt(sKey, iValue);
    // Switches are saved as 1 or 0, the form storedOn reads back.
    for (const auto& [sKey, bOn] : m_mapPendingToggles)
      g_rigworkGameSettings->setInt(sKey, bOn ? 1 : 0);
  }
  m_mapPendingValues.clear();
  m_mapPendingToggles.clear();
  updateApplyButton();
}

void GraphicsOptionsMenu::close() {
  if (m_pRoot != nullptr) m_pRoot->setVisible(false);
  // Folds any open list along with the page.
  onScrolled();
  if (m_pApplyButton != nullptr) m_pApplyButton->setEnabled(false);
  m_mapPendingValues.clear();
  m_mapPendingToggles.clear();
}

// Also called by close. Null rows are skipped, so it may run before initialize or after shutdown.
void GraphicsOptionsMenu::onScrolled() {
  for (const auto& pRow : {m_pShaderQualityRow, m_pReflectionQualityRow, m_pShadowResolutionRow,
                           m_pShadowQualityRow, m_pSsaoRow, m_pFoliageRow, m_pTextureQualityRow,
                           m_pDrawDistanceRow, m_pTextureFilteringRow, m_pParticleQualityRow})
    if (pRow != nullptr) pRow->collapse();
}

// Nothing is reset until the player confirms. The callback holds a bare this, so the menu must
// still exist when it runs.
void GraphicsOptionsMenu::restoreDefaults(MyGUI::Widget* /*pSender*/) {
  if (g_rigworkPopUpManager == nullptr) return;
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_MESSAGE_RESTORE_TITLE_1}\n#{MENU_YN_MESSAGE_RESTORE_TITLE_2}",
      "#{MENU_YN_MESSAGE_RESTORE_GRAPHICS}", [this] { applyDefaults(); }, nullptr);
}

void GraphicsOptionsMenu::applyDefaults() {
  // Showing the restored values is no choice of the player's: what was pending stays pending.
  const auto pendingValues = m_mapPendingValues;
  const auto pendingToggles = m_mapPendingToggles;
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->resetToDefaults(GameSettings::Group_Graphics);
  // Both calls can fire the change callbacks and alter the maps, so the saved copies are put back
  // only after them.
  refreshRows();
  selectStoredValues(false);
  m_mapPendingValues = pendingValues;
  m_mapPendingToggles = pendingToggles;
  updateApplyButton();
}

void GraphicsOptionsMenu::shutdown() {
  m_vecRows.clear();
  // The loop takes addresses because a list of the shared pointers themselves would hold copies,
  // and resetting those would leave the members owning their rows.
  for (auto* p : {&m_pShaderQualityRow, &m_pReflectionQualityRow, &m_pShadowResolutionRow,
                  &m_pShadowQualityRow, &m_pSsaoRow, &m_pFoliageRow, &m_pTextureQualityRow,
                  &m_pDrawDistanceRow, &m_pTextureFilteringRow, &m_pParticleQualityRow})
    p->reset();
}
