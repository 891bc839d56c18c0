#pragma once
// The gameplay page: who may join the hosted game and, while hosting, the physics quality and (in
// survival games) the difficulty. Main thread only.
#include "Boltvale/options/OptionsSubMenuBase.h"

#include <MyGUI_Any.h>
#include <string>

class OptionsItemDropDown;
class OptionsItemSlider;

enum EAuthenticationLevel : uint32_t { Private = 0, Friends = 1, FriendsOfFriends = 2, Public = 3 };

class GameplayOptionsMenu : public OptionsSubMenuBase {
public:
  void initialize(MyGUI::Widget* pParent) override;
  void restoreDefaults(MyGUI::Widget* pSender) override;
  void applyDefaults();
  void onMultiplayerChanged(const std::string& sKey, const MyGUI::Any& value);
  static bool isHosting();
  // The game's rules are survival's: a survival game, or a custom game on survival's rules.
  static bool isSurvivalRules();

  static void logValue(const std::string& sText, uint64_t uValue);
  static void logLabelledValue(const std::string& sText, const std::string& sLabel, int32_t iValue);
  OptionsItemDropDown* getMultiplayerRow() const { return m_pMultiplayer.get(); }

private:
  std::shared_ptr<OptionsItemSlider> createDifficultyRow(MyGUI::Widget* pRow);
  std::shared_ptr<OptionsItemSlider> createPhysicsQualityRow(MyGUI::Widget* pRow);
  std::shared_ptr<OptionsItemDropDown> createMultiplayerRow(MyGUI::Widget* pRow);

  std::shared_ptr<OptionsItemDropDown> m_pMultiplayer;
};
