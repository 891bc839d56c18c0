#pragma once
// The audio page: the master volume and one volume per volume group, each a slider from 0 to 100
// whose change is stored and heard at once. Main thread only.
#include "Boltvale/options/OptionsSubMenuBase.h"

#include <string>
#include <vector>

class OptionsItemSlider;

class AudioOptionsMenu : public OptionsSubMenuBase {
public:
  // A volume group as the page shows it: its settings name is sName + "Volume".
  struct VolumeGroup {
    std::string sName;
    std::string sLabel;
  };

  void initialize(MyGUI::Widget* pParent) override;
  void restoreDefaults(MyGUI::Widget* pSender) override;
  void applyDefaults();

  // The audio manager's groups.
  static std::vector<VolumeGroup> getVolumeGroups();
  static void setMasterVolume(float fVolume);
  static void setGroupVolume(const std::string& sGroup, float fVolume);

private:
  std::shared_ptr<OptionsItemSlider> createMasterVolumeRow(MyGUI::Widget* pRow);
  std::shared_ptr<OptionsItemSlider> createGroupVolumeRow(MyGUI::Widget* pRow, const VolumeGroup& group);
};
