/*
 * Keeps the selected state of a group of buttons exclusive, with m_pSelected as the record of the
 * last settled choice. Clicks reach select through onButtonClick, and update reads the states back
 * from the buttons and may raise a click itself. Both compare with m_pSelected, so the callback
 * runs for a new selection and not for a repeated one. The buttons are held as plain pointers and
 * not owned.
 */
#include "gui/RadioButtonSet.h"

#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "gui/CompoundButton.h"

#include <MyGUI.h>

#include <string>

namespace {

// A compound button's children follow its host button's state.
void syncCompound(MyGUI::Button* pButton) {
  // The user data is read without throwing: a button that carries no CompoundButton pointer yields
  // null and is left alone.
  if (CompoundButton* const* ppCompound = pButton->getUserData<CompoundButton*>(false))
    if (*ppCompound != nullptr) (*ppCompound)->syncChildren();
}

} // namespace

RadioButtonSet::RadioButtonSet(std::vector<MyGUI::Button*> vecButtons, Callback onSelected)
    : m_onSelected(std::move(onSelected)) {
  for (MyGUI::Button* pButton : vecButtons)
    addButton(pButton);
  // Settling the group can run the callback before the constructor has returned, so the callback
  // must not rely on the caller's pointer to this set.
  update();
}

RadioButtonSet::RadioButtonSet(const std::vector<MyGUI::Widget*>& vecWidgets, Callback onSelected)
    : m_onSelected(std::move(onSelected)) {
  for (MyGUI::Widget* pWidget : vecWidgets) {
    MyGUI::Button* pButton = pWidget ? pWidget->castType<MyGUI::Button>(false) : nullptr;
    if (pButton == nullptr) {
      RW_LOG_ERROR("RadioButtonSet: widget '", pWidget ? pWidget->getName() : std::string("<null>"),
                   "' is not a button; left out of the set");
      continue;
    }
    addButton(pButton);
  }
  update();
}

RadioButtonSet::~RadioButtonSet() = default;

// Adding doesn't settle the group: call update afterwards if the new button may already be
// selected.
void RadioButtonSet::addButton(MyGUI::Button* pButton) {
  if (pButton == nullptr) return;
  m_vecButtons.push_back(pButton);
  pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &RadioButtonSet::onButtonClick);
}

// The click handlers stay attached, but a click then finds no match in the empty list and does
// nothing.
void RadioButtonSet::clear() {
  m_vecButtons.clear();
  m_pSelected = nullptr;
}

void RadioButtonSet::onButtonClick(MyGUI::Widget* pSender) {
  for (MyGUI::Button* pButton : m_vecButtons)
    if (pButton == pSender) select(pButton);
}

void RadioButtonSet::select(MyGUI::Button* pButton) {
  // Null isn't cut short here, so select(nullptr) also clears states that were set from outside
  // while m_pSelected was already null.
  if (pButton != nullptr && pButton == m_pSelected) return;
  for (MyGUI::Button* pEach : m_vecButtons) {
    const bool bWas = pEach->getStateSelected();
    pEach->setStateSelected(pEach == pButton);
    if (bWas || pEach == pButton) syncCompound(pEach);
  }
  if (pButton == m_pSelected) return;
  // Stored before the callback, so getSelected already returns the new button inside it.
  m_pSelected = pButton;
  if (m_onSelected && pButton != nullptr) m_onSelected(pButton);
}

void RadioButtonSet::update() {
  MyGUI::Button* pFirstSelected = nullptr;
  for (MyGUI::Button* pButton : m_vecButtons) {
    if (!pButton->getStateSelected()) continue;
    if (pFirstSelected == nullptr)
      pFirstSelected = pButton;
    else
      pButton->setStateSelected(false);
    syncCompound(pButton);
  }
  if (pFirstSelected != nullptr) {
    if (pFirstSelected != m_pSelected) {
      m_pSelected = pFirstSelected;
      if (m_onSelected) m_onSelected(pFirstSelected);
    }
    return;
  }
  // Must be null before the click is raised; otherwise select would return early if the first
  // button was the previous choice, and it would stay unselected. Raising a real click also
  // reaches the button's other click handlers.
  m_pSelected = nullptr;
  if (!m_vecButtons.empty()) m_vecButtons.front()->_riseMouseButtonClick();
}

std::shared_ptr<RadioButtonSet> makeRadioButtonSet(const char* szFile, int iLine,
                                                   std::vector<MyGUI::Button*> vecButtons) {
  // The set starts without a callback, so one given later through setCallback isn't told of the
  // selection made during construction.
  return MemoryManager::allocateShared<RadioButtonSet>(szFile, iLine, std::move(vecButtons),
                                                       RadioButtonSet::Callback());
}
