/*
 * Builds the rows of the option pages and moves values between their widgets and the game
 * settings. A constructor loads the row's layout into the host first, then looks widgets up by
 * name and hooks their events, so a widget that is not found leaves a null pointer or a shorter
 * list, which later calls check for. refresh carries the current value to the widgets; the event
 * handlers carry the user's choice the other way, to g_rigworkGameSettings or a callback. The
 * drop-down does not override refresh and is set through selectItem instead.
 */
#include "Boltvale/options/OptionsItems.h"

#include "Boltvale/options/KeyBindings.h"
#include "core/Assert.h"
#include "core/GameSettings.h"
#include "gui/DropDown.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/RadioButtonSet.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr const char* kLabelLayout = "$GAME_DATA/Gui/Layouts/Options/OptionsItem_Label.layout";

// Null when the host is null, has no widget of that name, or the widget is of another type:
// castType with false returns null instead of throwing.
template <typename T> T* child(MyGUI::Widget* pHost, const char* szName) {
  MyGUI::Widget* pWidget = pHost != nullptr ? pHost->findWidget(szName) : nullptr;
  return pWidget != nullptr ? pWidget->castType<T>(false) : nullptr;
}

// Resolves language tags to the text on screen; without a language manager the text comes back as
// it is.
std::string replaced(const std::string& sText) {
  return MyGUI::LanguageManager::getInstancePtr() != nullptr
             ? MyGUI::LanguageManager::getInstance().replaceTags(sText).asUTF8()
             : sText;
}

// Yields 0 while no game settings exist.
int32_t storedInt(const std::string& sKey) {
  int32_t iValue = 0;
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->getInt(sKey, iValue);
  return iValue;
}
} // namespace

// ---- OptionsItemBase ---------------------------------------------------------------------------

OptionsItemBase::OptionsItemBase(MyGUI::Widget* pHost, const std::string& sLabel)
    : OptionsItemBase(pHost, sLabel, kLabelLayout) {}

// The early return leaves m_pName null, so getName then gives an empty string.
OptionsItemBase::OptionsItemBase(MyGUI::Widget* pHost, const std::string& sLabel, const char* szLayout)
    : m_pHost(pHost) {
  if (m_pHost == nullptr || g_rigworkGuiSystemManager == nullptr) return;
  g_rigworkGuiSystemManager->loadLayout(szLayout, m_pHost);
  m_pName = child<MyGUI::TextBox>(m_pHost, "Name");
  if (m_pName != nullptr) m_pName->setCaptionWithReplacing(sLabel);
}

OptionsItemBase::~OptionsItemBase() = default;

// The text as shown, with language tags already resolved, so it changes with the language and is
// not the label passed in.
std::string OptionsItemBase::getName() const {
  return m_pName != nullptr ? m_pName->getCaption().asUTF8() : std::string();
}

void OptionsItemBase::onWheel(MyGUI::Widget* /*pSender*/, int iDelta) {
  if (m_pHost != nullptr) m_pHost->_riseMouseWheel(iDelta);
}

// ---- OptionsItemBinding ------------------------------------------------------------------------

OptionsItemBinding::OptionsItemBinding(MyGUI::Widget* pHost, const std::string& sLabel, int32_t iAction,
                                       std::weak_ptr<BindingCaptureListener> pListener)
    : OptionsItemBase(pHost, sLabel, "$GAME_DATA/Gui/Layouts/Options/OptionsItem_Binding.layout"),
      m_iAction(iAction), m_pListener(std::move(pListener)) {
  // The order counts: the position in m_vecSlots is the binding number refresh asks for, and
  // onSlotClicked reports Binding_1 as slot 0.
  for (const char* szName : {"Binding_1", "Binding_2"}) {
    MyGUI::Button* pButton = child<MyGUI::Button>(m_pHost, szName);
    if (pButton == nullptr) continue;
    pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &OptionsItemBinding::onSlotClicked);
    // The cast is needed because newDelegate deduces one class from both the object and the
    // method, and onWheel belongs to the base.
    pButton->eventMouseWheel +=
        MyGUI::newDelegate(static_cast<OptionsItemBase*>(this), &OptionsItemBase::onWheel);
    m_vecSlots.push_back(pButton);
  }
}

void OptionsItemBinding::refresh() {
  if (g_rigworkKeyBindings == nullptr) return;
  // Slots below this count are bound. With one binding, slot 0 is shown selected and slot 1 gets
  // the "not bound" text unselected; a third binding would have no slot here.
  const size_t uCount = g_rigworkKeyBindings->listBindings(m_iAction).size();
  for (size_t u = 0; u < m_vecSlots.size(); ++u) {
    MyGUI::Button* pButton = m_vecSlots[u];
    pButton->setCaptionWithReplacing(
        g_rigworkKeyBindings->makeBindingGlyphText(m_iAction, int32_t(u), false));
    // A long binding ("Shift + Wheel Down") ends in "..." rather than being cut at both sides.
    if (pButton->getTextRegion().width > 0) {
      // Reads the caption back after tag replacement, so the fitting measures the words on screen
      // and not a tag.
      const std::string sShown = pButton->getCaption().asUTF8();
      pButton->setCaption(MyGUI::UString(GuiHelpersCommon::fitTextWithEllipsis(sShown, pButton)));
    }
    pButton->setStateSelected(u < uCount);
    // The skin's state is redrawn by a focus pass.
    pButton->_riseMouseSetFocus(nullptr);
    pButton->_riseMouseLostFocus(nullptr);
  }
}

// The lock turns a click into nothing once the page is gone, and holds the page alive while show
// runs.
void OptionsItemBinding::onSlotClicked(MyGUI::Widget* pSender) {
  const std::shared_ptr<BindingCaptureListener> pListener = m_pListener.lock();
  if (pListener == nullptr) return;
  pListener->show(uint32_t(m_iAction), pSender != nullptr && pSender->getName() == "Binding_1" ? 0u : 1u);
}

// ---- OptionsItemDropDown -----------------------------------------------------------------------

OptionsItemDropDown::OptionsItemDropDown(MyGUI::Widget* pHost, const std::string& sLabel,
                                         const std::string& sKey, Callback onChanged)
    : OptionsItemBase(pHost, sLabel, "$GAME_DATA/Gui/Layouts/Options/OptionsItem_DropDown.layout"),
      m_sKey(sKey), m_onChanged(std::move(onChanged)) {
  MyGUI::Widget* pDropHost = m_pHost != nullptr ? m_pHost->findWidget("DropDownHost") : nullptr;
  // The callback captures this, so the drop-down must not outlive the row; the destructor releases
  // it explicitly.
  m_pDropDown = std::make_shared<DropDown>(pDropHost, 288, 66, m_uVisibleCount,
                                           [this](const std::string& sText) { onSelected(sText); });
}

// Members die in reverse order of declaration, so m_sCurrent would go before the drop-down whose
// callback uses it. Releasing the drop-down here keeps the row whole until then, and the cleared
// m_onChanged keeps a late selection from reaching the page.
OptionsItemDropDown::~OptionsItemDropDown() {
  m_onChanged = nullptr;
  m_pDropDown.reset();
}

void OptionsItemDropDown::addItem(const std::string& sText, const MyGUI::Any& value,
                                  const std::string& sAdditional) {
  // The first entry is the initial choice; it is no change of the user's.
  if (m_sCurrent.empty()) m_sCurrent = replaced(sText);
  MyGUI::Widget* pItem = m_pDropDown != nullptr ? m_pDropDown->addItem(sText, value) : nullptr;
  if (auto* pAdditional = child<MyGUI::TextBox>(pItem, "Additional"))
    pAdditional->setCaptionWithReplacing(sAdditional);
}

// m_sCurrent is set before the drop-down changes, so a selection reported back with the same text
// ends at the comparison in onSelected and does not reach m_onChanged.
void OptionsItemDropDown::selectItem(const std::string& sText) {
  m_sCurrent = replaced(sText);
  if (m_pDropDown != nullptr) m_pDropDown->setSelectedItem(sText);
}

void OptionsItemDropDown::collapse() {
  if (m_pDropDown != nullptr && m_pDropDown->isExpanded()) m_pDropDown->collapse();
}

const MyGUI::Any* OptionsItemDropDown::getSelectedValue() const {
  return m_pDropDown != nullptr ? m_pDropDown->getSelectedData() : nullptr;
}

// Picking the current entry again is no change. m_sCurrent is updated before the callback, so
// getCurrentText already gives the new text inside it.
void OptionsItemDropDown::onSelected(const std::string& sText) {
  if (sText == m_sCurrent) return;
  m_sCurrent = sText;
  const MyGUI::Any* pValue = m_pDropDown != nullptr ? m_pDropDown->getSelectedData() : nullptr;
  if (m_onChanged && pValue != nullptr) m_onChanged(std::string(m_sKey), *pValue);
}

// ---- OptionsItemOnOff --------------------------------------------------------------------------

OptionsItemOnOff::OptionsItemOnOff(MyGUI::Widget* pHost, const std::string& sLabel, const std::string& sKey,
                                   Callback onChanged)
    : OptionsItemBase(pHost, sLabel, "$GAME_DATA/Gui/Layouts/Options/OptionsItem_OnOff.layout"), m_sKey(sKey),
      m_onChanged(std::move(onChanged)) {
  // "Off" comes first so that the index equals the stored value: 0 for Off, 1 for On. refresh
  // relies on this.
  for (const char* szName : {"Off", "On"})
    if (MyGUI::Button* pButton = child<MyGUI::Button>(m_pHost, szName)) m_vecButtons.push_back(pButton);
  m_pRadio = makeRadioButtonSet(__FILE__, __LINE__, m_vecButtons);
  if (m_pRadio != nullptr) m_pRadio->setCallback([this](MyGUI::Button* pButton) { onSelected(pButton); });
  for (MyGUI::Button* pButton : m_vecButtons)
    pButton->eventMouseWheel +=
        MyGUI::newDelegate(static_cast<OptionsItemBase*>(this), &OptionsItemBase::onWheel);
}

OptionsItemOnOff::~OptionsItemOnOff() {
  m_onChanged = nullptr;
  m_pRadio.reset();
}

void OptionsItemOnOff::refresh() {
  const int32_t iValue = storedInt(m_sKey);
  // A stored value other than 0 or 1 selects neither button.
  for (size_t u = 0; u < m_vecButtons.size(); ++u)
    m_vecButtons[u]->setStateSelected(int32_t(u) == iValue);
  if (m_pRadio != nullptr) m_pRadio->update();
}

// With a callback set, the row does not write the setting itself; storing it is left to the
// callback. A null button counts as Off.
void OptionsItemOnOff::onSelected(MyGUI::Button* pButton) {
  const bool bOn = pButton != nullptr && pButton->getName() == "On";
  if (m_onChanged)
    m_onChanged(std::string(m_sKey), bOn);
  else if (g_rigworkGameSettings != nullptr)
    g_rigworkGameSettings->setInt(m_sKey, bOn ? 1 : 0);
}

// ---- OptionsItemSlider -------------------------------------------------------------------------

OptionsItemSlider::OptionsItemSlider(MyGUI::Widget* pHost, const std::string& sLabel, const std::string& sKey,
                                     float fMinimum, float fMaximum, uint64_t uSteps, NumberCallback onNumber)
    : OptionsItemBase(pHost, sLabel, "$GAME_DATA/Gui/Layouts/Options/OptionsItem_Slider.layout"),
      m_sKey(sKey), m_bRange(true), m_fMinimum(fMinimum), m_fMaximum(fMaximum), m_uSteps(uSteps),
      m_onNumber(std::move(onNumber)) {
  if (m_uSteps < 2) RW_ASSERT_TEXT("m_uSteps >= 2");
  hook();
  // A range of m_uSteps gives positions 0 to m_uSteps - 1, the span valueAt divides by.
  if (m_pSlider != nullptr) m_pSlider->setScrollRange(size_t(m_uSteps));
}

OptionsItemSlider::OptionsItemSlider(MyGUI::Widget* pHost, const std::string& sLabel, const std::string& sKey,
                                     std::vector<std::string> vecTexts, IndexCallback onIndex)
    : OptionsItemBase(pHost, sLabel, "$GAME_DATA/Gui/Layouts/Options/OptionsItem_Slider.layout"),
      m_sKey(sKey), m_bRange(false), m_vecSettingsTexts(std::move(vecTexts)), m_onIndex(std::move(onIndex)) {
  hook();
  if (m_pSlider != nullptr) m_pSlider->setScrollRange(m_vecSettingsTexts.size());
}

void OptionsItemSlider::hook() {
  m_pSlider = child<MyGUI::ScrollBar>(m_pHost, "Slider");
  m_pValue = child<MyGUI::TextBox>(m_pHost, "Value");
  if (m_pSlider != nullptr) {
    m_pSlider->eventScrollChangePosition += MyGUI::newDelegate(this, &OptionsItemSlider::onPosition);
    m_pSlider->eventMouseWheel +=
        MyGUI::newDelegate(static_cast<OptionsItemBase*>(this), &OptionsItemBase::onWheel);
  }
}

// Dividing by steps less one puts the last position exactly on the maximum. From 0.5 to 2.0 in 4
// steps, position 1 gives 1/3 * 1.5 + 0.5 = 1.0.
float OptionsItemSlider::valueAt(size_t uPosition) const {
  // Fewer than two steps have no span: every position is the minimum.
  if (m_uSteps < 2) return m_fMinimum;
  return float(uPosition) / float(m_uSteps - 1) * (m_fMaximum - m_fMinimum) + m_fMinimum;
}

// Shows hundredths as a rounded whole number: 0.756 reads "76".
void OptionsItemSlider::showNumber(float fValue) {
  if (m_pValue != nullptr) m_pValue->setCaption(std::to_string(int64_t(std::lround(fValue * 100.0f))));
}

void OptionsItemSlider::refresh() {
  if (m_bRange) {
    float fValue = 0.0f;
    if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->getFloat(m_sKey, fValue);
    const float fSpan = m_fMaximum - m_fMinimum;
    // The inverse of valueAt; the conditions avoid dividing by a zero span. From 0.5 to 2.0 in 4
    // steps, 1.3 gives 0.8 / 1.5 * 3 = 1.6, which the cast below cuts to position 1.
    const float fPosition =
        fSpan != 0.0f && m_uSteps >= 2 ? (fValue - m_fMinimum) / fSpan * float(m_uSteps - 1) : 0.0f;
    // The clamp keeps a stored value outside the range at the nearer end of the slider, while the
    // text still shows the stored number.
    if (m_pSlider != nullptr)
      m_pSlider->setScrollPosition(
          size_t(std::clamp(fPosition, 0.0f, float(m_uSteps > 0 ? m_uSteps - 1 : 0))));
    showNumber(fValue);
    // Range mode reports the number on refresh too, whereas m_onIndex is called only when the
    // position changes.
    if (m_onNumber) m_onNumber(fValue);
    return;
  }
  int32_t iValue = storedInt(m_sKey);
  // Signed, so that the comparison with a negative stored value works.
  const int32_t iCount = int32_t(m_vecSettingsTexts.size());
  if (!(iValue >= 0 && iValue < iCount))
    RW_ASSERT_TEXT("iValue >= 0 && iValue < int( m_vecSettingsTexts.size() )");
  // Must come before the clamp, whose upper bound would be -1 for an empty list.
  if (iCount == 0) return;
  // An index outside the list shows the nearest text, for example 7 with three texts shows the
  // last; the stored value is not altered.
  iValue = std::clamp(iValue, 0, iCount - 1);
  if (m_pSlider != nullptr) m_pSlider->setScrollPosition(size_t(iValue));
  if (m_pValue != nullptr) m_pValue->setCaptionWithReplacing(m_vecSettingsTexts[size_t(iValue)]);
}

void OptionsItemSlider::onPosition(MyGUI::ScrollBar* /*pSender*/, size_t uPosition) {
  if (m_bRange) {
    const float fValue = valueAt(uPosition);
    if (g_rigworkGameSettings != nullptr) {
      g_rigworkGameSettings->setFloat(m_sKey, fValue);
      // Marks the groups named by the key's flags; a key without flags marks all bits except
      // Group_Game.
      g_rigworkGameSettings->markDirty(GameSettings::getKeyInfo(m_sKey).uFlags != 0
                                           ? GameSettings::getKeyInfo(m_sKey).uFlags
                                           : ~uint32_t(GameSettings::Group_Game));
    }
    showNumber(fValue);
    // Called after the setting is stored, so the callback can already read the new value there.
    if (m_onNumber) m_onNumber(fValue);
    return;
  }
  // Guards the text lookup below and keeps an index without a text out of the settings.
  if (uPosition >= m_vecSettingsTexts.size()) return;
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->setInt(m_sKey, int32_t(uPosition));
  if (m_pValue != nullptr) m_pValue->setCaptionWithReplacing(m_vecSettingsTexts[uPosition]);
  if (m_onIndex) m_onIndex(uint64_t(uPosition));
}
