/*
 * Builds the audio page of the options: a master slider followed by one slider per volume group.
 * Each slider's callback ends in setVolume, which changes one entry of the audio manager's list
 * under the same name the row was made with. Restoring the defaults goes through the game settings
 * instead, and the rows are refreshed afterwards.
 */
#include "Boltvale/AudioOptionsMenu.h"

#include "Boltvale/OptionsItems.h"
#include "core/GameSettings.h"
#include "core/memory/MemoryManager.h"
#include "effect/AudioManager.h"
#include "gui/PopUpManager.h"

#include <algorithm>

namespace {
// The audio manager's volume list holds the master volume and one volume per group by settings
// name; a name it lacks is added.
void setVolume(const std::string& sKey, float fVolume) {
  if (g_rigworkAudioManager == nullptr) return;
  // One entry is changed in a local list and the whole list is handed back, so the other volumes
  // keep their values. A volume of 1.3 goes in as 1.0 and -0.2 as 0.0.
  AudioManager::VolumeList vecVolumes = g_rigworkAudioManager->getVolumeSettings();
  const float fClamped = std::clamp(fVolume, 0.0f, 1.0f);
  auto it = std::find_if(vecVolumes.begin(), vecVolumes.end(),
                         [&](const auto& entry) { return entry.first == sKey; });
  if (it != vecVolumes.end())
    it->second = fClamped;
  else
    vecVolumes.emplace_back(sKey, fClamped);
  g_rigworkAudioManager->applyVolumeSettings(vecVolumes);
}
} // namespace

// The rows appear in this order. The name is a stem: "Music" becomes the key "MusicVolume" for
// both the row and its callback.
std::vector<AudioOptionsMenu::VolumeGroup> AudioOptionsMenu::getVolumeGroups() {
  return {{"Music", "#{MENU_OPTIONS_AUDIO_MUSIC}"},
          {"Effect", "#{MENU_OPTIONS_AUDIO_EFFECT}"},
          {"Ambient", "#{MENU_OPTIONS_AUDIO_AMBIENT}"},
          {"GUI", "#{MENU_OPTIONS_AUDIO_GUI}"}};
}

void AudioOptionsMenu::setMasterVolume(float fVolume) { setVolume("MasterVolume", fVolume); }

void AudioOptionsMenu::setGroupVolume(const std::string& sGroup, float fVolume) {
  setVolume(sGroup + "Volume", fVolume);
}

std::shared_ptr<OptionsItemSlider> AudioOptionsMenu::createMasterVolumeRow(MyGUI::Widget* pRow) {
  return MemoryManager::allocateShared<OptionsItemSlider>(
      __FILE__, __LINE__, pRow, "#{MENU_OPTIONS_AUDIO_MASTER}", "MasterVolume", 0.0f, 1.0f, uint64_t(101),
      OptionsItemSlider::NumberCallback(&AudioOptionsMenu::setMasterVolume));
}

std::shared_ptr<OptionsItemSlider> AudioOptionsMenu::createGroupVolumeRow(MyGUI::Widget* pRow,
                                                                          const VolumeGroup& group) {
  // The callback holds its own copy of the name, because the group belongs to the temporary list
  // in initialize, which is gone by the time the slider is moved.
  const std::string sGroup = group.sName;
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

void AudioOptionsMenu::restoreDefaults(MyGUI::Widget* /*pSender*/) {
  if (g_rigworkPopUpManager == nullptr) return;
  // Nothing is reset until the question is answered. The callback keeps a bare this, so the menu
  // has to exist for as long as the question is open.
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_MESSAGE_RESTORE_TITLE_1}\n#{MENU_YN_MESSAGE_RESTORE_TITLE_2}",
      "#{MENU_YN_MESSAGE_RESTORE_AUDIO}", [this] { applyDefaults(); }, nullptr);
}

void AudioOptionsMenu::applyDefaults() {
  // The settings are reset before the rows are refreshed; the other way round the rows would go on
  // showing the old volumes.
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->setDefaults(GameSettings::Group_Audio);
  refreshRows();
}
