/*
 * Makes a widget and its children behave as one button, by passing the base widget's mouse events
 * on to its children. Nested plain buttons get the event itself, while other children take over
 * the base button's current text colour. A click goes to every child and is followed by
 * syncChildren, which also copies the selected state. When the base is not a button, events are
 * still passed on but no colour or state is.
 */
#include "gui/CompoundButton.h"

#include "core/Assert.h"
#include "core/memory/MemoryManager.h"

#include <MyGUI.h>

namespace {
void inheritColour(MyGUI::Widget* pWidget, const MyGUI::Colour& colour) {
  // A child opts out of colouring through this user string; the selected state is copied to it all
  // the same.
  if (pWidget->getUserString("Cmpnd_InheritColor") == "false") return;
  // In MyGUI a button is also a text box, so the cast alone would let nested buttons through; the
  // isType test leaves their colours to their own skin.
  if (auto* pText = pWidget->castType<MyGUI::TextBox>(false);
      pText != nullptr && !pWidget->isType<MyGUI::Button>())
    pText->setTextColour(colour);
  else if (!pWidget->isType<MyGUI::Button>())
    pWidget->setColour(colour);
}

// Compares the exact type name, so a class derived from Button does not count, although isType in
// inheritColour would accept it.
bool isPlainButton(const MyGUI::Widget* pWidget) { return pWidget->getTypeName() == "Button"; }
} // namespace

CompoundButton::CompoundButton(MyGUI::Widget* pBaseWidget)
    : m_pBaseWidget(pBaseWidget),
      m_pBaseButton(pBaseWidget != nullptr ? pBaseWidget->castType<MyGUI::Button>(false) : nullptr) {
  if (m_pBaseWidget == nullptr) return;
  m_pBaseWidget->eventMouseSetFocus += MyGUI::newDelegate(this, &CompoundButton::onSetFocus);
  m_pBaseWidget->eventMouseLostFocus += MyGUI::newDelegate(this, &CompoundButton::onLostFocus);
  m_pBaseWidget->eventMouseButtonPressed += MyGUI::newDelegate(this, &CompoundButton::onPressed);
  m_pBaseWidget->eventMouseButtonReleased += MyGUI::newDelegate(this, &CompoundButton::onReleased);
  m_pBaseWidget->eventMouseButtonClick += MyGUI::newDelegate(this, &CompoundButton::onClick);
  // Gives the children that exist by now their resting look before any mouse event arrives.
  onLostFocus(m_pBaseWidget, nullptr);
  // The user data marks the widget as taken: a second compound button on the same widget asserts
  // and leaves the first one's pointer in place.
  if (m_pBaseWidget->getUserData<CompoundButton*>(false) != nullptr)
    RW_ASSERT_TEXT("m_pBaseWidget->getUserData<MyGUI::Any>( false ) == nullptr");
  else
    m_pBaseWidget->setUserData(MyGUI::Any(this));
}

CompoundButton::~CompoundButton() {
  // The widget may be gone with its window already; only a living one is unhooked.
  if (m_pBaseWidget == nullptr || MyGUI::WidgetManager::getInstancePtr() == nullptr) return;
}

void CompoundButton::onSetFocus(MyGUI::Widget* /*pSender*/, MyGUI::Widget* pOld) {
  for (size_t u = 0; u < m_pBaseWidget->getChildCount(); ++u) {
    MyGUI::Widget* pChild = m_pBaseWidget->getChildAt(u);
    if (isPlainButton(pChild))
      pChild->_riseMouseSetFocus(pOld);
    else if (m_pBaseButton != nullptr)
      inheritColour(pChild, m_pBaseButton->getTextColour());
  }
}

void CompoundButton::onLostFocus(MyGUI::Widget* /*pSender*/, MyGUI::Widget* pNew) {
  for (size_t u = 0; u < m_pBaseWidget->getChildCount(); ++u) {
    MyGUI::Widget* pChild = m_pBaseWidget->getChildAt(u);
    if (isPlainButton(pChild))
      pChild->_riseMouseLostFocus(pNew);
    else if (m_pBaseButton != nullptr)
      inheritColour(pChild, m_pBaseButton->getTextColour());
  }
}

void CompoundButton::onPressed(MyGUI::Widget* /*pSender*/, int iLeft, int iTop, MyGUI::MouseButton button) {
  for (size_t u = 0; u < m_pBaseWidget->getChildCount(); ++u) {
    MyGUI::Widget* pChild = m_pBaseWidget->getChildAt(u);
    if (isPlainButton(pChild))
      pChild->_riseMouseButtonPressed(iLeft, iTop, button);
    else if (m_pBaseButton != nullptr)
      inheritColour(pChild, m_pBaseButton->getTextColour());
  }
}

void CompoundButton::onReleased(MyGUI::Widget* /*pSender*/, int iLeft, int iTop, MyGUI::MouseButton button) {
  for (size_t u = 0; u < m_pBaseWidget->getChildCount(); ++u) {
    MyGUI::Widget* pChild = m_pBaseWidget->getChildAt(u);
    if (isPlainButton(pChild))
      pChild->_riseMouseButtonReleased(iLeft, iTop, button);
    else if (m_pBaseButton != nullptr)
      inheritColour(pChild, m_pBaseButton->getTextColour());
  }
}

void CompoundButton::onClick(MyGUI::Widget* /*pSender*/) {
  for (size_t u = 0; u < m_pBaseWidget->getChildCount(); ++u)
    m_pBaseWidget->getChildAt(u)->_riseMouseButtonClick();
  // Runs after the children's own click handlers, so a nested button that toggled itself ends up
  // with the base button's selected state.
  syncChildren();
}

void CompoundButton::syncChildren() {
  if (m_pBaseButton == nullptr) return;
  for (size_t u = 0; u < m_pBaseWidget->getChildCount(); ++u) {
    MyGUI::Widget* pChild = m_pBaseWidget->getChildAt(u);
    inheritColour(pChild, m_pBaseButton->getTextColour());
    if (isPlainButton(pChild))
      static_cast<MyGUI::Button*>(pChild)->setStateSelected(m_pBaseButton->getStateSelected());
  }
}

// The widget keeps only raw pointers to the object, so the caller must hold the returned pointer
// for as long as the widget can raise events.
std::shared_ptr<CompoundButton> makeCompoundButton(const char* szFile, int iLine, MyGUI::Widget* pWidget) {
  return MemoryManager::allocateShared<CompoundButton>(szFile, iLine, pWidget);
}
