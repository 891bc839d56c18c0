#include "MyGuiCommon/EditorStyle.h"

namespace {
MyGUI::Colour dimmed(const MyGUI::Colour& colOn) {
  constexpr float fDim = 0.55f;
  return {colOn.red * fDim, colOn.green * fDim, colOn.blue * fDim, 1.0f};
}

// Built during static initialisation so that the record exists before main, whatever order the
// other units start in (getDefault builds it on first use if one of them asks earlier).
const EditorStyle* const s_pBuiltBeforeMain = EditorStyle::getDefault();
} // namespace

MyGUI::Colour EditorStyle::colourFromCode(const std::string& sCode) {
  if (sCode.size() != 7 || sCode[0] != '#') return MyGUI::Colour::Black;
  uint32_t uValue = 0;
  for (size_t i = 1; i < sCode.size(); ++i) {
    const char c = sCode[i];
    uint32_t uDigit = 0;
    if (c >= '0' && c <= '9')
      uDigit = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      uDigit = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      uDigit = uint32_t(c - 'A' + 10);
    else
      return MyGUI::Colour::Black;
    uValue = uValue * 16 + uDigit;
  }
  return {float((uValue >> 16) & 0xFF) / 255.0f, float((uValue >> 8) & 0xFF) / 255.0f,
          float(uValue & 0xFF) / 255.0f, 1.0f};
}

EditorStyle::EditorStyle()
    : fileIconWidth(fileRowHeight + 4), toggleOffColourA(dimmed(toggleOnColourA)),
      toggleOffColourB(dimmed(toggleOnColourB)), toggleOffColourC(dimmed(toggleOnColourC)) {}

const EditorStyle* EditorStyle::getDefault() {
  static const EditorStyle s_style;
  return &s_style;
}
