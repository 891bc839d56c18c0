#pragma once
// One line of hypertext laid out left to right inside a host widget: "<p ...>text</p>" paragraphs
// (a background skin "bg", a text colour "color" as #RRGGBB, a padding "spacing" on each side, a
// shadow unless textShadow='false'), "<img ...>texture</img>" images (the texture in a square of
// the line's height over the "bg" skin) and bare text between them. Texts are localised and keep
// their colour codes. The HUD's hint lines show key glyphs through it. Main thread only.
#include <MyGUI_Colour.h>
#include <MyGUI_Types.h>

#include <string>
#include <vector>

namespace MyGUI {
class Widget;
}

class HyperTextLine {
public:
  enum class PieceKind { Text, Image };
  // One laid-out piece: its kind, its text or texture, its background skin (empty: none) and the
  // widget that shows it.
  struct Piece {
    PieceKind eKind = PieceKind::Text;
    std::string sContent;
    std::string sBackground;
    std::string sColour; // "#RRGGBB", empty: the font's
    int iSpacing = 0;
    bool bShadow = true; // false: never shadowed
    MyGUI::Widget* pWidget = nullptr;
  };

  explicit HyperTextLine(MyGUI::Widget* pHost) : m_pHost(pHost) {}
  HyperTextLine(const HyperTextLine&) = delete;
  HyperTextLine& operator=(const HyperTextLine&) = delete;

  void setFontName(const std::string& sFont) { m_sFont = sFont; }
  void setTextShadow(bool bShadow) { m_bShadow = bShadow; }
  void setTextShadowColour(const MyGUI::Colour& colour) { m_shadowColour = colour; }

  // Destroys the host's children and lays the text out again from the host's left edge, at the
  // host's height. Unclosed or unknown tags show as text.
  void setText(const std::string& sText);
  // The width of what was laid out and the host's height.
  MyGUI::IntSize getContentSize() const { return m_contentSize; }
  const std::vector<Piece>& getPieces() const { return m_vecPieces; }

  // The pieces of a text without widgets (what setText lays out).
  static std::vector<Piece> parse(const std::string& sText);

private:
  void addText(Piece& piece, int& iLeft);
  void addImage(Piece& piece, int& iLeft);

  MyGUI::Widget* m_pHost = nullptr;
  std::string m_sFont = "Default";
  bool m_bShadow = false;
  MyGUI::Colour m_shadowColour{0.0f, 0.0f, 0.0f, 0.5f};
  std::vector<Piece> m_vecPieces;
  MyGUI::IntSize m_contentSize;
};
