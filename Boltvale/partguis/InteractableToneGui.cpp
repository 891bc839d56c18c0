/*
 * Keeps one note value in two pickers, a tone slider and a drum slider: range and position under
 * the name "Handle" go to both, while the background uuid decides which one is visible. Moves of
 * either picker reach the attached interface through onNote, and the volume bar and sound buttons
 * report through handlers of GuiBase. The setters work on what initialize found and skip missing
 * widgets. shutdown unhooks the sliders before it drops them, because their callbacks point back
 * to this window.
 */
#include "Boltvale/partguis/InteractableToneGui.h"

#include "Boltvale/options/KeyBindings.h"
#include "core/Log.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "gui/Slider.h"

#include <MyGUI.h>

#include <algorithm>

namespace {

// The arrows are matched by virtual-key code, so they step the slider whatever keys the strafe
// actions are bound to.
constexpr int kKeyLeft = 37, kKeyRight = 39;
constexpr const char* kSliderLayout = "Interactable_Piston_HorizontalSlider_Indexed.layout";

bool isKeyPress(const InputEvent& event) {
  return event.eKind == InputEventKind::Key && event.key.iReleased == 0;
}

} // namespace

// Entry u pairs with kBackgrounds[u], and setIconImage treats entry 3 as the drums, so a new order
// has to change all three places.
const std::array<Uuid, 4> InteractableToneGui::kBackgroundParts = {
    Uuid::fromString("a052e116-f273-4d73-872c-924a97b86720"),
    Uuid::fromString("161786c1-1290-4817-8f8b-7f80de755a06"),
    Uuid::fromString("1c04327f-1de4-4b06-92a8-2c9b40e491aa"),
    Uuid::fromString("4c6e27a2-4c35-4df3-9794-5e206fef9012")};
const char* const InteractableToneGui::kBackgrounds[4] = {"RedBackground", "BlueBackground",
                                                          "GreenBackground", "YellowBackground"};

// Two octaves of 12 names and the closing "c1" give 25 labels, one for each of the kNotes
// positions.
std::vector<std::string> InteractableToneGui::noteLabels() {
  // A sharp is its letter and a grey number sign (doubled: the markup's escape for one).
  const char* const szOctave[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  std::vector<std::string> vec;
  for (int iOctave = 0; iOctave < 2; ++iOctave)
    for (const char* szNote : szOctave) {
      // The second octave is in lower case: label 1 is "C#777777##" and label 13 is "c#777777##".
      std::string sNote(1, iOctave == 0 ? szNote[0] : char(szNote[0] - 'A' + 'a'));
      if (szNote[1] == '#') sNote += "#777777##";
      vec.push_back(sNote);
    }
  vec.push_back("c1");
  return vec;
}

std::shared_ptr<HorizontalSlider> InteractableToneGui::makeNoteSlider(MyGUI::Widget* pHost,
                                                                      std::vector<std::string> vecLabels) {
  std::shared_ptr<HorizontalSlider> pSlider = makeHorizontalSlider(pHost, kSliderLayout);
  if (!pSlider) return nullptr;
  // Twenty-five notes share the track: in the default font a sharp's name is wider than the step
  // between two notes and runs into its neighbour's.
  if (MyGUI::Widget* pIndex = GuiHelpersCommon::findWidget(pHost, "IndexContainer"))
    pIndex->setUserString("Font", "Small");
  pSlider->m_vecLabelTexts = std::move(vecLabels);
  pSlider->m_bHighlightLabel = true;
  pSlider->onPositionChanged = [this](uint64_t uValue) { onNote(uValue); };
  pSlider->setRange(kNotes, true);
  pSlider->setRangeLimit(kNotes);
  return pSlider;
}

void InteractableToneGui::initialize() {
  if (m_pMainPanel != nullptr) return;
  if (!buildFrame("ToneGui", "Interactable_ToneBot.layout", "MainPanel")) return;
  m_pVolumeScroll = GuiHelpersCommon::findWidget<MyGUI::ScrollBar>(m_pMainPanel, "Volume");
  // The cast makes the object's type match the class of the handler, as newDelegate takes one type
  // for both.
  if (m_pVolumeScroll != nullptr)
    m_pVolumeScroll->eventScrollChangePosition +=
        MyGUI::newDelegate(static_cast<GuiBase*>(this), &GuiBase::onSliderChanged);
  // The order matters: setButtonState looks for Retro at index 0 and Dance at index 1.
  for (const char* szName : {"Retro", "Dance"})
    if (auto* pButton = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, szName)) {
      pButton->eventMouseButtonClick +=
          MyGUI::newDelegate(static_cast<GuiBase*>(this), &GuiBase::onButtonPressed);
      m_vecSoundButtons.push_back(pButton);
    }
  for (size_t u = 0; u < m_arrBackgrounds.size(); ++u)
    m_arrBackgrounds[u] = GuiHelpersCommon::findWidget(m_pMainPanel, kBackgrounds[u]);
  m_pToneHost = GuiHelpersCommon::findWidget(m_pMainPanel, "ToneSlider");
  m_pDrumContainer = GuiHelpersCommon::findWidget(m_pMainPanel, "DrumContainer");
  m_pToneSlider = makeNoteSlider(m_pToneHost, noteLabels());
  if (m_pDrumContainer != nullptr) {
    std::vector<std::string> vecDrums;
    // Labels run from 1 to 5 and start over: position 4 is "5", position 5 is "1", position 24 is
    // "5".
    for (size_t u = 0; u < kNotes; ++u)
      vecDrums.push_back(std::to_string(u % 5 + 1));
    m_pDrumSlider = makeNoteSlider(GuiHelpersCommon::findWidget(m_pDrumContainer, "DrumSlider"), vecDrums);
  }
  m_pMainPanel->setVisible(false);
}

void InteractableToneGui::shutdown() {
  for (auto* pSlider : {&m_pToneSlider, &m_pDrumSlider}) {
    if (*pSlider) (*pSlider)->onPositionChanged = nullptr;
    pSlider->reset();
  }
  m_vecSoundButtons.clear();
  m_pVolumeScroll = nullptr;
  m_pToneHost = m_pDrumContainer = nullptr;
  m_arrBackgrounds.fill(nullptr);
  InteractableGuiBase::shutdown();
}

// Both pickers report as "Handle", so the receiver gets a plain position and cannot tell which
// picker it came from.
void InteractableToneGui::onNote(uint64_t uValue) {
  if (m_pGuiInterface != nullptr) m_pGuiInterface->fireSliderCallback("Handle", int32_t(uValue));
}

bool InteractableToneGui::onKeyEvent(const InputEvent& event) {
  if (!isKeyPress(event)) return InteractableGuiBase::onKeyEvent(event);
  const int iAction = keyAction(event);
  const int iKey = event.key.iVirtualKey;
  if (iAction == KeyBindings::kActionStrafeLeft || iKey == kKeyLeft ||
      iAction == KeyBindings::kActionStrafeRight || iKey == kKeyRight) {
    if (!m_pToneSlider) return true;
    const bool bLeft = iAction == KeyBindings::kActionStrafeLeft || iKey == kKeyLeft;
    const uint64_t v = m_pToneSlider->getValue();
    // Testing v first keeps the unsigned value from wrapping below 0. At either end, 0 or 24 with
    // a range of 25, the key is taken but no note is sent.
    if (bLeft && v > 0) {
      m_pToneSlider->setPosition(v - 1);
      onNote(v - 1);
    } else if (!bLeft && v + 1 < m_pToneSlider->getRange()) {
      m_pToneSlider->setPosition(v + 1);
      onNote(v + 1);
    }
    return true;
  }
  if (iAction == KeyBindings::kActionUse) {
    close();
    return true;
  }
  return InteractableGuiBase::onKeyEvent(event);
}

// Touches only the named button; the other keeps its state until it is named in a call of its own.
void InteractableToneGui::setButtonState(const std::string& sName, bool bSelected) {
  if (sName == "Retro" && getSoundButton(0) != nullptr) getSoundButton(0)->setStateSelected(bSelected);
  if (sName == "Dance" && getSoundButton(1) != nullptr) getSoundButton(1)->setStateSelected(bSelected);
}

void InteractableToneGui::setIconImage(const std::string& sName, const Uuid& uuid) {
  if (sName != "Background") return;
  // A uuid that matches no entry hides all four backgrounds and leaves the tone picker showing.
  for (size_t u = 0; u < m_arrBackgrounds.size(); ++u)
    if (m_arrBackgrounds[u] != nullptr) m_arrBackgrounds[u]->setVisible(uuid == kBackgroundParts[u]);
  const bool bDrums = uuid == kBackgroundParts[3];
  if (m_pToneHost != nullptr) m_pToneHost->setVisible(!bDrums);
  if (m_pDrumContainer != nullptr) m_pDrumContainer->setVisible(bDrums);
}

void InteractableToneGui::setSliderRange(const std::string& sName, int32_t iRange) {
  if (sName == "Volume" && m_pVolumeScroll != nullptr && iRange > 0) {
    m_pVolumeScroll->setScrollRange(size_t(iRange));
  } else if (sName == "Handle" && iRange >= 2) {
    for (HorizontalSlider* pSlider : {m_pToneSlider.get(), m_pDrumSlider.get()})
      if (pSlider != nullptr) {
        pSlider->setRange(uint64_t(iRange), true);
        // This only lowers the limit: a range of 10 brings a limit of 25 down to 10, while a range
        // of 40 leaves it at 25.
        if (pSlider->getRangeLimit() > uint64_t(iRange)) pSlider->setRangeLimit(uint64_t(iRange));
      }
  }
}

void InteractableToneGui::setSliderPosition(const std::string& sName, int32_t iPosition) {
  if (sName == "Volume" && m_pVolumeScroll != nullptr) {
    m_pVolumeScroll->setScrollPosition(
        size_t(std::clamp<int64_t>(iPosition, 0, int64_t(m_pVolumeScroll->getScrollRange()) - 1)));
  } else if (sName == "Handle") {
    // The hidden picker moves too, so both agree when the background switches them. With a range
    // of 25, -3 becomes 0 and 40 becomes 24.
    for (HorizontalSlider* pSlider : {m_pToneSlider.get(), m_pDrumSlider.get()})
      if (pSlider != nullptr)
        pSlider->setPosition(uint64_t(std::clamp<int64_t>(iPosition, 0, int64_t(pSlider->getRange()) - 1)));
  }
}
