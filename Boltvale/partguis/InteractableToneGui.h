#pragma once
// The tone parts' settings window: the volume bar, the sound kind ("Retro" or "Dance") and the
// note picker, a stepped slider of 25 notes (the arrow and strafe keys step it), or for the drum
// part a picker of 25 drums. The part's uuid picks the background and which picker shows. Every
// change goes to the tone part through the attached interface ("Volume", "Handle" and the two
// buttons); the buttons show the sound kind the part sends back. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace MyGUI {
class Button;
class ScrollBar;
class Widget;
} // namespace MyGUI

class InteractableToneGui : public InteractableGuiBase {
public:
  static constexpr size_t kNotes = 25;
  // The parts that pick a background: red, blue, green and yellow (the drums).
  static const std::array<Uuid, 4> kBackgroundParts;
  static const char* const kBackgrounds[4];
  // The note slider's labels ("C", "C#", ... "c1"; sharps with a grey sign).
  static std::vector<std::string> noteLabels();

  void initialize() override;
  void shutdown() override;
  bool onKeyEvent(const InputEvent& event) override;
  void setButtonState(const std::string& sName, bool bSelected) override;
  void setIconImage(const std::string& sName, const Uuid& uuid) override;
  void setSliderRange(const std::string& sName, int32_t iRange) override;
  void setSliderPosition(const std::string& sName, int32_t iPosition) override;

  HorizontalSlider* getToneSlider() const { return m_pToneSlider.get(); }
  HorizontalSlider* getDrumSlider() const { return m_pDrumSlider.get(); }
  MyGUI::ScrollBar* getVolume() const { return m_pVolumeScroll; }
  MyGUI::Widget* getDrumContainer() const { return m_pDrumContainer; }
  MyGUI::Widget* getToneHost() const { return m_pToneHost; }
  MyGUI::Button* getSoundButton(size_t u) const {
    return u < m_vecSoundButtons.size() ? m_vecSoundButtons[u] : nullptr;
  }
  MyGUI::Widget* getBackground(size_t u) const {
    return u < m_arrBackgrounds.size() ? m_arrBackgrounds[u] : nullptr;
  }

private:
  std::shared_ptr<HorizontalSlider> makeNoteSlider(MyGUI::Widget* pHost, std::vector<std::string> vecLabels);
  void onNote(uint64_t uValue);

  MyGUI::ScrollBar* m_pVolumeScroll = nullptr;
  MyGUI::Widget* m_pToneHost = nullptr;
  std::shared_ptr<HorizontalSlider> m_pToneSlider;
  std::shared_ptr<HorizontalSlider> m_pDrumSlider;
  std::vector<MyGUI::Button*> m_vecSoundButtons;
  MyGUI::Widget* m_pDrumContainer = nullptr;
  std::array<MyGUI::Widget*, 4> m_arrBackgrounds{};
};
