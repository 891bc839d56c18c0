#include "core/MathTypes.h"

#include <cctype>
#include <string>

void Color::fromHexString(Color& colour, std::string_view text) {
  if (text.size() < 6) {
    colour = Color{1.0f, 1.0f, 1.0f, 1.0f};
    return;
  }
  std::string sText(text);
  if (sText.size() == 6 || sText.size() == 7) sText += "ff";
  size_t uStart = sText.find_first_not_of('#');
  if (uStart == std::string::npos) uStart = sText.size();
  uint32_t uValue = 0;
  for (size_t i = uStart; i < sText.size() && i < uStart + 8; ++i) {
    const int c = std::tolower(static_cast<unsigned char>(sText[i]));
    int iDigit;
    if (c >= '0' && c <= '9') iDigit = c - '0';
    else if (c >= 'a' && c <= 'f') iDigit = c - 'a' + 10;
    else break;
    uValue = uValue << 4 | static_cast<uint32_t>(iDigit);
  }
  constexpr float kScale = 1.0f / 255.0f;
  colour.r = static_cast<float>(uValue >> 24 & 0xFF) * kScale;
  colour.g = static_cast<float>(uValue >> 16 & 0xFF) * kScale;
  colour.b = static_cast<float>(uValue >> 8 & 0xFF) * kScale;
  colour.a = static_cast<float>(uValue & 0xFF) * kScale;
}
