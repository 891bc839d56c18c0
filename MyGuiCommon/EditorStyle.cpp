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

EditorStyle::EditorStyle()
    : fileIconWidth(fileRowHeight + 4), toggleOffColourA(dimmed(toggleOnColourA)),
      toggleOffColourB(dimmed(toggleOnColourB)), toggleOffColourC(dimmed(toggleOnColourC)) {}

const EditorStyle* EditorStyle::getDefault() {
  static const EditorStyle s_style;
  return &s_style;
}
