/*
 * Turns the audio manager's volume groups into slider rows: initialize lists the groups and builds
 * a row for each, and a moved slider calls back into the static setters. Defaults go the other
 * way, from the settings' audio group into the rows through refreshRows. Without an audio manager
 * the setters do nothing and the master row is the only one.
 */
#include "Boltvale/options/AudioOptionsMenu.h"

#include "Boltvale/options/OptionsItems.h"
#include "core/GameSettings.h"
#include "core/memory/MemoryManager.h"
#include "effect/AudioManager.h"
#include "gui/PopUpManager.h"

#include <algorithm>

std::vector<AudioOptionsMenu::VolumeGroup> AudioOptionsMenu::getVolumeGroups() {
  std::vector<VolumeGroup> vecOut;
  if (g_rigworkAudioManager == nullptr) return vecOut;
  for (const AudioGroupInfo& group : g_rigworkAudioManager->getVolumeGroups())
    vecOut.push_back({group.sName, group.sLocalizationTag});
  return vecOut;
}

void AudioOptionsMenu::setMasterVolume(float fVolume) {
  if (g_rigworkAudioManager != nullptr)
    g_rigworkAudioManager->setMasterVolume(std::clamp(fVolume, 0.0f, 1.0f));
}

void AudioOptionsMenu::setGroupVolume(const std::string& sGroup, float fVolume) {
  if (g_rigworkAudioManager != nullptr) g_rigworkAudioManager->setGroupVolume(sGroup, fVolume);
}

std::shared_ptr<OptionsItemSlider> AudioOptionsMenu::createMasterVolumeRow(MyGUI::Widget* pRow) {
  return MemoryManager::allocateShared<OptionsItemSlider>(
      __FILE__, __LINE__, pRow, "#{MENU_OPTIONS_AUDIO_MASTER}", "MasterVolume", 0.0f, 1.0f, uint64_t(101),
      OptionsItemSlider::NumberCallback(&AudioOptionsMenu::setMasterVolume));
}

std::shared_ptr<OptionsItemSlider> AudioOptionsMenu::createGroupVolumeRow(MyGUI::Widget* pRow,
                                                                          const VolumeGroup& group) {
  // The callback outlives the group, which is an element of initialize's temporary list, so it
  // captures its own copy of the name.
  const std::string sGroup = group.sName;
  // A group named Music is stored as MusicVolume; 101 positions from 0.0 to 1.0 make steps of
  // 0.01.
  return MemoryManager::allocateShared<OptionsItemSlider>(
      __FILE__, __LINE__, pRow, group.sLabel, group.sName + "Volume", 0.0f, 1.0f, uint64_t(101),
      OptionsItemSlider::NumberCallback([sGroup](float fValue) { setGroupVolume(sGroup, fValue); }));
}

void AudioOptionsMenu::initialize(MyGUI::Widget* pParent) {
  OptionsSubMenuBase::initialize(pParent);
  keep(createMasterVolumeRow(addLeftRow()));
  for (const VolumeGroup& group : getVolumeGroups())
    keep(createGroupVolumeRow(addLeftRow(), group));
  updateLayout();
}

// Nothing is restored before the player says yes. The callback keeps a raw this, so the page must
// still exist then.
void AudioOptionsMenu::restoreDefaults(MyGUI::Widget* /*pSender*/) {
  if (g_rigworkPopUpManager == nullptr) return;
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_MESSAGE_RESTORE_TITLE_1}\n#{MENU_YN_MESSAGE_RESTORE_TITLE_2}",
      "#{MENU_YN_MESSAGE_RESTORE_AUDIO}", [this] { applyDefaults(); }, nullptr);
}

void AudioOptionsMenu::applyDefaults() {
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->setDefaults(GameSettings::Group_Audio);
  refreshRows();
}
