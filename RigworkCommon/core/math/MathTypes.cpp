/*
 * Parses hexadecimal colours and builds the two projection matrices. Matrix elements are written
 * as m[column][row], and the two projections run depth in opposite directions, so a depth test set
 * up for one does not suit the other.
 */
#include "core/math/MathTypes.h"

#include <cctype>
#include <cmath>
#include <string>

void Color::fromHexString(Color& colour, std::string_view text) {
  if (text.size() < 6) {
    colour = Color{1.0f, 1.0f, 1.0f, 1.0f};
    return;
  }
  std::string sText(text);
  // Six digits, or '#' and six digits, get an opaque alpha: "#ffd046" becomes "#ffd046ff".
  if (sText.size() == 6 || sText.size() == 7) sText += "ff";
  size_t uStart = sText.find_first_not_of('#');
  // A text of '#' alone has no digits; the loop is then skipped and the colour is all zeros, alpha
  // included.
  if (uStart == std::string::npos) uStart = sText.size();
  uint32_t uValue = 0;
  for (size_t i = uStart; i < sText.size() && i < uStart + 8; ++i) {
    const int c = std::tolower(static_cast<unsigned char>(sText[i]));
    int iDigit;
    if (c >= '0' && c <= '9')
      iDigit = c - '0';
    else if (c >= 'a' && c <= 'f')
      iDigit = c - 'a' + 10;
    else
      break;
    uValue = uValue << 4 | static_cast<uint32_t>(iDigit);
  }
  constexpr float kScale = 1.0f / 255.0f;
  colour.r = static_cast<float>(uValue >> 24 & 0xFF) * kScale;
  colour.g = static_cast<float>(uValue >> 16 & 0xFF) * kScale;
  colour.b = static_cast<float>(uValue >> 8 & 0xFF) * kScale;
  colour.a = static_cast<float>(uValue & 0xFF) * kScale;
}

Mat4 Mat4::perspectiveFov(float fFovDegrees, float fWidth, float fHeight, float fNear, float fFar) {
  const float t = std::tan(fFovDegrees * 0.008726647f); // half the angle, in radians
  Mat4 m(0.0f);
  m[0][0] = (1.0f / t) / (fWidth / fHeight);
  m[1][1] = 1.0f / t;
  // Equals -far / (far - near). With near 1 and far 3 this and m[3][2] are both -1.5: z = -1 gives
  // 0, and z = -3 gives 3, which the divide by w = 3 turns into 1.
  m[2][2] = -(fNear / (fFar - fNear)) - 1.0f;
  m[2][3] = -1.0f;
  m[3][2] = -(fNear / (fFar - fNear)) * fFar;
  return m;
}

Mat4 Mat4::orthographic(float fLeft, float fRight, float fBottom, float fTop, float fNear, float fFar) {
  Mat4 m(0.0f);
  m[0][0] = 2.0f / (fRight - fLeft);
  m[1][1] = 2.0f / (fTop - fBottom);
  m[2][2] = -1.0f / (fNear - fFar);
  m[3][0] = -(fLeft + fRight) / (fRight - fLeft);
  m[3][1] = -(fBottom + fTop) / (fTop - fBottom);
  // With near 1 and far 3 this is 1.5 and m[2][2] is 0.5, so z = -1 gives 1 and z = -3 gives 0.
  m[3][2] = 1.0f - fNear / (fNear - fFar);
  m[3][3] = 1.0f;
  return m;
}
