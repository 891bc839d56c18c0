#include "MyGuiCommon/HyperTextLine.h"

#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The value of name='value' (or "value") in a tag's attribute text; empty when absent.
std::string attribute(const std::string& sAttributes, const std::string& sName) {
  size_t uAt = 0;
  while ((uAt = sAttributes.find(sName, uAt)) != std::string::npos) {
    const bool bStart = uAt == 0 || sAttributes[uAt - 1] == ' ';
    size_t u = uAt + sName.size();
    while (u < sAttributes.size() && sAttributes[u] == ' ')
      ++u;
    if (bStart && u < sAttributes.size() && sAttributes[u] == '=') {
      ++u;
      while (u < sAttributes.size() && sAttributes[u] == ' ')
        ++u;
      if (u < sAttributes.size() && (sAttributes[u] == '\'' || sAttributes[u] == '"')) {
        const size_t uEnd = sAttributes.find(sAttributes[u], u + 1);
        if (uEnd != std::string::npos) return sAttributes.substr(u + 1, uEnd - u - 1);
      }
    }
    uAt += sName.size();
  }
  return {};
}

bool parseColour(const std::string& sColour, MyGUI::Colour& colour) {
  if (sColour.size() != 7 || sColour[0] != '#') return false;
  char* pEnd = nullptr;
  const unsigned long uValue = std::strtoul(sColour.c_str() + 1, &pEnd, 16);
  if (pEnd != sColour.c_str() + 7) return false;
  colour = MyGUI::Colour(float((uValue >> 16) & 0xFF) / 255.0f, float((uValue >> 8) & 0xFF) / 255.0f,
                         float(uValue & 0xFF) / 255.0f, 1.0f);
  return true;
}

} // namespace

std::vector<HyperTextLine::Piece> HyperTextLine::parse(const std::string& sText) {
  std::vector<Piece> vecPieces;
  auto addBare = [&](const std::string& sBare) {
    if (sBare.empty()) return;
    Piece piece;
    piece.sContent = sBare;
    vecPieces.push_back(std::move(piece));
  };
  size_t u = 0;
  std::string sBare;
  while (u < sText.size()) {
    const bool bParagraph = sText.compare(u, 2, "<p") == 0 && u + 2 < sText.size() &&
                            (sText[u + 2] == '>' || sText[u + 2] == ' ');
    const bool bImage = sText.compare(u, 4, "<img") == 0 && u + 4 < sText.size() &&
                        (sText[u + 4] == '>' || sText[u + 4] == ' ');
    const size_t uOpenEnd = bParagraph || bImage ? sText.find('>', u) : std::string::npos;
    const char* szClose = bImage ? "</img>" : "</p>";
    const size_t uClose =
        uOpenEnd != std::string::npos ? sText.find(szClose, uOpenEnd + 1) : std::string::npos;
    if (uClose == std::string::npos) {
      sBare += sText[u++];
      continue;
    }
    addBare(sBare);
    sBare.clear();
    const std::string sAttributes = sText.substr(u + (bImage ? 4 : 2), uOpenEnd - u - (bImage ? 4 : 2));
    Piece piece;
    piece.eKind = bImage ? PieceKind::Image : PieceKind::Text;
    piece.sContent = sText.substr(uOpenEnd + 1, uClose - uOpenEnd - 1);
    piece.sBackground = attribute(sAttributes, "bg");
    piece.sColour = attribute(sAttributes, "color");
    piece.iSpacing = std::atoi(attribute(sAttributes, "spacing").c_str());
    piece.bShadow = attribute(sAttributes, "textShadow") != "false";
    if (piece.eKind == PieceKind::Image || !piece.sContent.empty() || !piece.sBackground.empty())
      vecPieces.push_back(std::move(piece));
    u = uClose + std::string(szClose).size();
  }
  addBare(sBare);
  return vecPieces;
}

void HyperTextLine::setText(const std::string& sText) {
  m_vecPieces.clear();
  m_contentSize = MyGUI::IntSize();
  if (m_pHost == nullptr) return;
  while (m_pHost->getChildCount() != 0)
    MyGUI::Gui::getInstance().destroyWidget(m_pHost->getChildAt(0));
  m_vecPieces = parse(sText);
  int iLeft = 0;
  for (Piece& piece : m_vecPieces) {
    if (piece.eKind == PieceKind::Image)
      addImage(piece, iLeft);
    else
      addText(piece, iLeft);
  }
  m_contentSize = MyGUI::IntSize(iLeft, m_pHost->getHeight());
}

void HyperTextLine::addText(Piece& piece, int& iLeft) {
  const int iHeight = m_pHost->getHeight();
  const std::string sCaption = g_rigworkGuiSystemManager != nullptr
                                   ? g_rigworkGuiSystemManager->localise(piece.sContent)
                                   : piece.sContent;
  MyGUI::Widget* pParent = m_pHost;
  int iTextLeft = iLeft;
  if (!piece.sBackground.empty()) {
    pParent = m_pHost->createWidget<MyGUI::Widget>(piece.sBackground, MyGUI::IntCoord(iLeft, 0, 1, iHeight),
                                                   MyGUI::Align::Default);
    pParent->setNeedMouseFocus(false);
    iTextLeft = piece.iSpacing;
  }
  auto* pText = pParent->createWidget<MyGUI::TextBox>("TextBox", MyGUI::IntCoord(iTextLeft, 0, 1, iHeight),
                                                      MyGUI::Align::Default);
  pText->setNeedMouseFocus(false);
  pText->setFontName(m_sFont);
  pText->setTextAlign(MyGUI::Align::Left | MyGUI::Align::VCenter);
  pText->setTextShadow(m_bShadow && piece.bShadow);
  pText->setTextShadowColour(m_shadowColour);
  MyGUI::Colour colour;
  if (parseColour(piece.sColour, colour)) pText->setTextColour(colour);
  pText->setCaption(MyGUI::UString(sCaption));
  const int iTextWidth = pText->getTextSize().width;
  pText->setSize(iTextWidth, iHeight);
  if (pParent != m_pHost) {
    pParent->setSize(iTextWidth + 2 * piece.iSpacing, iHeight);
    piece.pWidget = pParent;
    iLeft += pParent->getWidth();
  } else {
    piece.pWidget = pText;
    iLeft += iTextWidth;
  }
  iLeft += iHeight / 8; // a small gap after every piece
}

void HyperTextLine::addImage(Piece& piece, int& iLeft) {
  const int iHeight = m_pHost->getHeight();
  MyGUI::Widget* pParent = m_pHost;
  int iInset = 0;
  if (!piece.sBackground.empty()) {
    pParent = m_pHost->createWidget<MyGUI::Widget>(
        piece.sBackground, MyGUI::IntCoord(iLeft, 0, iHeight, iHeight), MyGUI::Align::Default);
    pParent->setNeedMouseFocus(false);
    iInset = std::max(1, iHeight / 10);
  }
  const int iLeftInParent = pParent == m_pHost ? iLeft : iInset;
  auto* pImage = pParent->createWidget<MyGUI::ImageBox>(
      "ImageBox", MyGUI::IntCoord(iLeftInParent, iInset, iHeight - 2 * iInset, iHeight - 2 * iInset),
      MyGUI::Align::Default);
  pImage->setNeedMouseFocus(false);
  pImage->setImageTexture(piece.sContent);
  piece.pWidget = pParent == m_pHost ? static_cast<MyGUI::Widget*>(pImage) : pParent;
  iLeft += iHeight + iHeight / 8;
}
