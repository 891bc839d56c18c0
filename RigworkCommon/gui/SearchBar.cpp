/*
 * Wraps an edit box whose initial caption serves as a placeholder, and reports each edit as search
 * text. attach must come first, since it stores that caption and connects the handlers. A caption
 * equal to the placeholder counts as no search, and losing focus with an empty field puts it back.
 */
#include "gui/SearchBar.h"

#include <MyGUI.h>

#include <cctype>

SearchBar::SearchBar(std::function<void(const std::string&)> onTextChanged)
    : m_onTextChanged(std::move(onTextChanged)) {}

void SearchBar::attach(MyGUI::EditBox* pEdit) {
  m_pEdit = pEdit;
  if (m_pEdit == nullptr) return;
  m_placeholder = m_pEdit->getCaption();
  m_pEdit->eventEditTextChange += MyGUI::newDelegate(this, &SearchBar::onEditTextChanged);
  // Clicks inside the text area go to the client widget rather than the edit box, so the handler
  // is attached there.
  if (MyGUI::Widget* pClient = m_pEdit->getClientWidget())
    pClient->eventMouseButtonClick += MyGUI::newDelegate(this, &SearchBar::onClick);
  m_pEdit->eventKeyLostFocus += MyGUI::newDelegate(this, &SearchBar::onLostFocus);
}

std::string SearchBar::getSearchText() const {
  if (m_pEdit == nullptr) return {};
  const MyGUI::UString caption = m_pEdit->getCaption();
  // Compared before lowercasing, with exact case. Typing the placeholder's own text therefore also
  // counts as an empty search.
  if (caption == m_placeholder) return {};
  std::string sText = caption.asUTF8();
  if (m_bLowerCase)
    for (char& c : sText)
      // Only ASCII letters change: a byte of a longer character stays as it is.
      if (static_cast<unsigned char>(c) < 0x80) c = char(std::tolower(static_cast<unsigned char>(c)));
  return sText;
}

void SearchBar::onEditTextChanged(MyGUI::EditBox* /*pSender*/) {
  if (m_onTextChanged) m_onTextChanged(getSearchText());
}

void SearchBar::onClick(MyGUI::Widget* /*pSender*/) {
  // Selecting everything lets the first typed character replace the placeholder or the old search.
  if (m_pEdit != nullptr) m_pEdit->setTextSelection(0, m_pEdit->getTextLength());
}

void SearchBar::onLostFocus(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pNew*/) {
  if (m_pEdit == nullptr) return;
  m_pEdit->setTextSelection(0, 0);
  if (m_pEdit->getCaption().empty()) m_pEdit->setCaption(m_placeholder);
}
