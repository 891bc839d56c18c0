/*
 * Declares a page that is built by initialize, filled by open, emptied by close and released by
 * shutdown. Row callbacks arrive in onDropDownChanged and onToggleChanged, which maintain the
 * pending maps that onApplyClicked writes out.
 */
#pragma once
// The graphics page: ten quality drop-downs and six switches. Changes wait as pending until
// "Apply" writes them all; leaving the page drops what was not applied. Main thread only.
#include "Boltvale/options/OptionsSubMenuBase.h"

#include <MyGUI_Any.h>
#include <map>
#include <string>
#include <vector>

class OptionsItemDropDown;

extern const std::vector<std::string> g_vecTextureFilteringNames;

class GraphicsOptionsMenu : public OptionsSubMenuBase {
public:
  GraphicsOptionsMenu();
  ~GraphicsOptionsMenu() override;

  void initialize(MyGUI::Widget* pParent) override;
  void shutdown() override;
  void open() override;
  void close() override;
  void restoreDefaults(MyGUI::Widget* pSender) override;
  void onScrolled() override;

  void applyDefaults();
  void onDropDownChanged(const std::string& sKey, const MyGUI::Any& value);
  void onToggleChanged(const std::string& sKey, bool bOn);
  void onApplyClicked(MyGUI::Widget* pSender);

  const std::map<std::string, int32_t>& getPendingValues() const { return m_mapPendingValues; }
  const std::map<std::string, bool>& getPendingToggles() const { return m_mapPendingToggles; }
  // Returns a borrowed pointer that is valid only until shutdown; null for an unknown key.
  OptionsItemDropDown* getDropDown(const std::string& sKey) const;
  MyGUI::Widget* getApplyButton() const { return m_pApplyButton; }

private:
  // The flag shows a draw distance of 0 or less as medium; open sets it and applyDefaults does
  // not.
  void selectStoredValues(bool bDrawDistanceMedium);
  void updateApplyButton();
  std::shared_ptr<OptionsItemDropDown> makeDropDown(bool bLeft, const char* szLabel, const char* szKey);
  void makeToggle(bool bLeft, const char* szLabel, const char* szKey);

  MyGUI::Widget* m_pApplyButton = nullptr;
  std::shared_ptr<OptionsItemDropDown> m_pShaderQualityRow, m_pReflectionQualityRow, m_pShadowResolutionRow,
      m_pShadowQualityRow, m_pSsaoRow, m_pFoliageRow, m_pTextureQualityRow, m_pDrawDistanceRow,
      m_pTextureFilteringRow, m_pParticleQualityRow;
  std::vector<std::string> m_vecQualityNames;
  // Keyed by settings name. An entry exists only where the player's choice differed from the
  // stored value when it was made.
  std::map<std::string, int32_t> m_mapPendingValues;
  std::map<std::string, bool> m_mapPendingToggles;
};
