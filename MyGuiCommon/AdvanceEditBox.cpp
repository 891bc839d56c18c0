/*
 * Edits one value, held as text, a UUID, a double, a 32-bit integer or an unsigned 64-bit integer,
 * in a MyGUI edit box. The setters store the value with its kind, and formatting, parsing,
 * stepping and drawing branch on that kind. At rest the box is read-only, and an overlay turns the
 * mouse into clicks, drags and wheel steps. With key focus the overlay steps aside and the bare
 * value can be typed; when focus leaves, the text is committed if it was accepted and dropped
 * otherwise. The box asks for focus through pending fields of the GUI system manager.
 */
#include "MyGuiCommon/AdvanceEditBox.h"

#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorMenu.h"
#include "core/Assert.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Spans and widths no larger than this count as empty, which keeps them from being divided by.
constexpr double kEpsilon = 2.220446049250313e-16;
// Wheel and drag steps are cut to their decimals after this nudge, so that a step that lands a
// hair below a decimal in binary (0.3 - 0.1) is not cut one decimal lower.
constexpr double kCutNudge = 1e-9;

bool keyHeld(int iVirtualKey) {
  return g_rigworkInputManager != nullptr && g_rigworkInputManager->isKeyDown(iVirtualKey);
}

// "1.500000" becomes "1.5" and "2.000000" becomes "2.0". A text without a point is returned whole,
// so the zeros of "100" are kept.
std::string trimZeros(std::string s) {
  const size_t uPoint = s.find('.');
  if (uPoint == std::string::npos) return s;
  // One digit after the point stays; a text ending in the point is left as it is.
  while (s.size() > uPoint + 2 && s.back() == '0')
    s.pop_back();
  return s;
}

MyGUI::Colour times(const MyGUI::Colour& a, const MyGUI::Colour& b) {
  return MyGUI::Colour(a.red * b.red, a.green * b.green, a.blue * b.blue, a.alpha * b.alpha);
}

template <typename T> T clampTo(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

AdvanceEditBox::AdvanceEditBox() = default;

// ---------------------------------------------------------------------------------------------
// Text forms and parsing

std::string AdvanceEditBox::formatDouble(double fValue, int32_t iFormat, int32_t iPrecision) {
  char szBuffer[512];
  // The upper limit also keeps the text within the buffer: the largest double has 309 digits
  // before the point, and with a sign, the point, 100 decimals and the terminator that makes 412
  // characters.
  const int iDigits = std::clamp(iPrecision, 0, 100);
  switch (iFormat) {
  case 0:
    std::snprintf(szBuffer, sizeof(szBuffer), "%f", fValue);
    return trimZeros(szBuffer);
  case 1:
    // The # flag writes the point even with no decimals, so 5 at precision 0 reads "5." and still
    // looks like a fraction.
    std::snprintf(szBuffer, sizeof(szBuffer), "%#.*f", iDigits, fValue);
    return trimZeros(szBuffer);
  case 2:
    std::snprintf(szBuffer, sizeof(szBuffer), "%.*f", iDigits, fValue);
    return szBuffer;
  default:
    RW_ASSERT_TEXT("false && \"invalid format\"");
    return "invalid format";
  }
}

// Reads the number at the start of the text and ignores what follows, so "12abc" gives 12. The
// leading plus and blanks are refused here because strtod would accept them. fOut is left alone on
// failure.
bool AdvanceEditBox::parseDouble(const std::string& sText, double& fOut) {
  if (sText.empty() || sText[0] == '+' || sText[0] == ' ' || sText[0] == '\t' || sText[0] == '\n')
    return false;
  const size_t uDigits = sText[0] == '-' ? 1 : 0;
  // Hexadecimal floats are no number here: "0x10" reads as its leading 0.
  if (sText.size() > uDigits + 1 && sText[uDigits] == '0' &&
      (sText[uDigits + 1] == 'x' || sText[uDigits + 1] == 'X')) {
    fOut = sText[0] == '-' ? -0.0 : 0.0;
    return true;
  }
  if (uDigits < sText.size() && (sText[uDigits] == ' ' || sText[uDigits] == '+')) return false;
  const char* szBegin = sText.c_str();
  char* pEnd = nullptr;
  const double f = std::strtod(szBegin, &pEnd);
  if (pEnd == szBegin) return false;
  fOut = f;
  return true;
}

// Takes leading digits after an optional minus and ignores the rest: "12px" gives 12. No digits,
// or a value outside 32 bits, fails and leaves iOut alone.
bool AdvanceEditBox::parseInt(const std::string& sText, int32_t& iOut) {
  size_t i = 0;
  const bool bNegative = !sText.empty() && sText[0] == '-';
  if (bNegative) ++i;
  int64_t iValue = 0;
  size_t uDigits = 0;
  for (; i < sText.size() && sText[i] >= '0' && sText[i] <= '9'; ++i, ++uDigits) {
    iValue = iValue * 10 + (sText[i] - '0');
    // Stops long inputs before the 64-bit sum can overflow. 2147483648 itself has to pass, since
    // with a minus it is the lowest int32_t; without one the range test after the loop refuses it.
    if (iValue > 2147483648LL) return false;
  }
  if (uDigits == 0) return false;
  if (bNegative) iValue = -iValue;
  if (iValue > 2147483647LL || iValue < -2147483648LL) return false;
  iOut = int32_t(iValue);
  return true;
}

bool AdvanceEditBox::parseU64(const std::string& sText, uint64_t& uOut) {
  uint64_t uValue = 0;
  size_t uDigits = 0;
  for (size_t i = 0; i < sText.size() && sText[i] >= '0' && sText[i] <= '9'; ++i, ++uDigits) {
    const uint64_t uDigit = uint64_t(sText[i] - '0');
    // Tests before multiplying, as the product would wrap unnoticed. After 1844674407370955161 a
    // digit 5 still fits and gives UINT64_MAX, while for a digit 6 the quotient is one lower and
    // the text is refused.
    if (uValue > (UINT64_MAX - uDigit) / 10) return false;
    uValue = uValue * 10 + uDigit;
  }
  if (uDigits == 0) return false;
  uOut = uValue;
  return true;
}

// Values rise to the next power of two; a power of two stays. Values with no power of two to
// rise to within their type (not positive, or above the largest) are kept within it.
double AdvanceEditBox::powerOfTwo(double fValue) {
  // Written as a negated comparison so that NaN is returned here too, and not passed to log2.
  if (!(fValue > 0.0) || !std::isfinite(fValue)) return fValue;
  // Fractions rise as well: 5 gives 8, and 0.3, whose logarithm rounds up to -1, gives 0.5.
  return std::exp2(std::ceil(std::log2(fValue)));
}

int32_t AdvanceEditBox::powerOfTwo(int32_t iValue) {
  if (iValue <= 0) return iValue;
  // 64 bits let the loop reach 2^31 for values above 2^30; that does not fit the result, so 2^30
  // is returned although it is below the value.
  int64_t iPower = 1;
  while (iPower < iValue)
    iPower <<= 1;
  return iPower > 2147483647LL ? int32_t(1) << 30 : int32_t(iPower);
}

uint64_t AdvanceEditBox::powerOfTwo(uint64_t uValue) {
  // 0 is taken as 3, so that it becomes 4.
  if (uValue == 0) uValue = 3;
  // Without this cap the shift below would drop its single bit, become 0 and loop forever.
  if (uValue > (uint64_t(1) << 63)) return uint64_t(1) << 63;
  uint64_t uPower = 1;
  while (uPower < uValue)
    uPower <<= 1;
  return uPower;
}

std::string AdvanceEditBox::getValueText() const {
  switch (mKind) {
  case Kind_Text:
    return mText;
  case Kind_Uuid:
    return mUuid.toString();
  case Kind_Double:
  case Kind_DoubleRange:
    return formatDouble(mDouble, mDoubleFormat, mPrecision);
  case Kind_Int:
  case Kind_IntRange:
    return std::to_string(mInt);
  case Kind_U64:
  case Kind_U64Range:
    return std::to_string(mU64);
  default:
    return {};
  }
}

// ---------------------------------------------------------------------------------------------
// Setters

void AdvanceEditBox::setString(const std::string& sText) {
  // The kind is compared along with the value, so switching from another kind goes through even if
  // the stored text is already equal.
  if (mKind == Kind_Text && mText == sText) return;
  mKind = Kind_Text;
  mText = sText;
  redisplay();
}

void AdvanceEditBox::setDouble(double fValue) {
  if (mKind == Kind_Double && fValue == mDouble) return;
  mDouble = fValue;
  // A plain double has no range to draw, and the limits of an earlier setDoubleRange must not go
  // on clamping typed values.
  mDoubleRangeMin = mDoubleRangeMax = 0.0;
  mDoubleLow = -1.7976931348623157e308;
  mDoubleHigh = 1.7976931348623157e308;
  mKind = Kind_Double;
  redisplay();
}

void AdvanceEditBox::setDoubleRange(double fValue, double fLow, double fHigh) {
  // A new range alone is not taken.
  if (mKind == Kind_DoubleRange && fValue == mDouble) return;
  mDouble = fValue;
  mDoubleRangeMin = mDoubleLow = fLow;
  mDoubleRangeMax = mDoubleHigh = fHigh;
  mKind = Kind_DoubleRange;
  redisplay();
}

void AdvanceEditBox::setInt(int32_t iValue, int32_t iLow, int32_t iHigh) {
  if (mKind == Kind_Int && iValue == mInt && mIntRangeMin == 0 && mIntRangeMax == 0 && mIntLow == iLow &&
      mIntHigh == iHigh)
    return;
  mInt = iValue;
  mIntLow = iLow;
  mIntHigh = iHigh;
  mIntRangeMin = mIntRangeMax = 0;
  mKind = Kind_Int;
  redisplay();
}

// Holds two pairs of bounds. The range drives the bar, the wheel and dragging; iLow and iHigh
// limit typed text. With a range of 0 to 100 and limits of 0 to 1000, a typed 500 is kept and
// fills the bar, but the next wheel step brings it to 100.
void AdvanceEditBox::setIntRange(int32_t iValue, int32_t iRangeLow, int32_t iRangeHigh, int32_t iLow,
                                 int32_t iHigh) {
  if (mKind == Kind_IntRange && iValue == mInt && mIntRangeMin == iRangeLow && mIntRangeMax == iRangeHigh &&
      mIntLow == iLow && mIntHigh == iHigh)
    return;
  mInt = iValue;
  mIntRangeMin = iRangeLow;
  mIntRangeMax = iRangeHigh;
  mIntLow = iLow;
  mIntHigh = iHigh;
  mKind = Kind_IntRange;
  redisplay();
}

void AdvanceEditBox::setU64(uint64_t uValue) {
  if (mKind == Kind_U64 && uValue == mU64 && mU64RangeMin == 0 && mU64RangeMax == 0 && mU64Low == 0 &&
      mU64High == UINT64_MAX)
    return;
  mU64 = uValue;
  mU64RangeMin = mU64RangeMax = 0;
  mU64Low = 0;
  mU64High = UINT64_MAX;
  mKind = Kind_U64;
  redisplay();
}

void AdvanceEditBox::setU64Range(uint64_t uValue, uint64_t uLow, uint64_t uHigh) {
  if (mKind == Kind_U64Range && uValue == mU64 && mU64RangeMin == uLow && mU64RangeMax == uHigh) return;
  mU64 = uValue;
  mU64RangeMin = mU64Low = uLow;
  mU64RangeMax = mU64High = uHigh;
  mKind = Kind_U64Range;
  redisplay();
}

void AdvanceEditBox::setColours(const MyGUI::Colour& normal, const MyGUI::Colour& editing,
                                const MyGUI::Colour& bar, const MyGUI::Colour& hovered) {
  mNormalColour = normal;
  mEditingColour = editing;
  mBarColour = bar;
  mHoveredColour = hovered;
  updateColours();
  if (mFill != nullptr) mFill->setColour(mBarColour);
}

void AdvanceEditBox::setPathMode(bool bOn) {
  mPathMode = bOn;
  // Strict handling returns with each call, whichever way the mode is switched, so a caller that
  // wants the lenient form must set it afterwards.
  mPathStrict = true;
}

// An empty provider removes the choices and hides the arrow. The arrow is created once, on first
// need, and then just shown or hidden; without a background widget the choices work with no arrow.
void AdvanceEditBox::setChoices(ChoicesProvider fnChoices, bool bEditable) {
  mChoicesEditable = bEditable;
  if (!fnChoices) {
    if (mChoicesArrow != nullptr) mChoicesArrow->setVisible(false);
    mChoices = nullptr;
    return;
  }
  if (mChoicesArrow == nullptr && mBackground != nullptr) {
    const int iSide = mBackground->getHeight();
    mChoicesArrow = mBackground->createWidget<MyGUI::ImageBox>(
        "WhiteSkin", MyGUI::IntCoord(mBackground->getWidth() - iSide, 0, iSide, iSide), MyGUI::Align::Right,
        "ChoicesArrow");
    mChoicesArrow->setNeedKeyFocus(false);
    // The arrow is decoration: it takes no mouse focus, so that a click on it reaches the box and
    // opens the list from there.
    mChoicesArrow->setNeedMouseFocus(false);
    mChoicesArrow->setImageTexture("$GAME_DATA/Gui/Editor/ed_icon_arrowdown.png");
  }
  if (mChoicesArrow != nullptr) mChoicesArrow->setVisible(true);
  mChoices = std::move(fnChoices);
}

// ---------------------------------------------------------------------------------------------
// Display

void AdvanceEditBox::updateCaption() {
  setCaption(mPrefix + getValueText() + mSuffix);
  updateBar();
}

// Draws the value's place in its range as a width: 15 in a range of 10 to 30 is 0.25, or 50 pixels
// of a 200 pixel parent. An empty or reversed range draws nothing, and a value outside the range
// is held at the nearer end.
void AdvanceEditBox::updateBar() {
  if (mFill == nullptr || !isRanged()) return;
  double f = 0.0;
  if (mKind == Kind_DoubleRange) {
    const double fSpan = mDoubleRangeMax - mDoubleRangeMin;
    f = fSpan > kEpsilon ? (mDouble - mDoubleRangeMin) / fSpan : 0.0;
  } else if (mKind == Kind_IntRange) {
    // Both ends are widened before subtracting, since the span of a full 32-bit range does not fit
    // in an int32_t.
    const double fSpan = double(mIntRangeMax) - double(mIntRangeMin);
    f = fSpan > kEpsilon ? (double(mInt) - double(mIntRangeMin)) / fSpan : 0.0;
  } else {
    const double fSpan = double(mU64RangeMax) - double(mU64RangeMin);
    f = fSpan > kEpsilon ? (double(mU64) - double(mU64RangeMin)) / fSpan : 0.0;
  }
  MyGUI::Widget* pParent = mFill->getParent();
  const MyGUI::IntSize size = pParent != nullptr ? pParent->getSize() : getSize();
  mFill->setCoord(0, 0, int(std::clamp(f, 0.0, 1.0) * size.width), size.height);
}

void AdvanceEditBox::updateColours() {
  if (mBackground == nullptr) return;
  const MyGUI::Colour& state = mEditing ? mEditingColour : (mHovered ? mHoveredColour : mNormalColour);
  mBackground->setColour(times(state, mTint));
  mBackground->setVisible(mEditing || mShowBackground);
  if (mFill != nullptr) mFill->setColour(times(mBarColour, mTint));
}

void AdvanceEditBox::setTextAlign(MyGUI::Align align) {
  MyGUI::EditBox::setTextAlign(align);
  // Remembers the caller's choice. setEditing calls the base method directly, so that centring a
  // number at rest does not overwrite it.
  mTextAlign = align;
}

void AdvanceEditBox::setCoord(const MyGUI::IntCoord& coord) {
  MyGUI::EditBox::setCoord(coord);
  if (mChoicesArrow != nullptr) {
    const int iSide = std::min(coord.width, coord.height);
    mChoicesArrow->setCoord(coord.width - coord.height, 0, iSide, iSide);
  }
  // The fill is sized in pixels from its parent, so a resize has to compute it again.
  updateBar();
}

// ---------------------------------------------------------------------------------------------
// Edit mode and commit

void AdvanceEditBox::setEditing(bool bEditing, bool bCommit) {
  if (bEditing) {
    mEditing = true;
    if (isRanged() && mFill != nullptr) mFill->setVisible(false);
    updateColours();
    MyGUI::EditBox::setTextAlign(mTextAlign);
    setOnlyText(getValueText());
    setEditReadOnly(false);
    setTextSelection(0, getTextLength());
    // With the overlay out of the way, the mouse reaches the text for placing the caret and
    // selecting.
    if (mOverlay != nullptr) {
      mOverlay->setNeedKeyFocus(false);
      mOverlay->setNeedMouseFocus(false);
    }
  } else {
    mEditing = false;
    if (isRanged() && mFill != nullptr) mFill->setVisible(true);
    updateColours();
    // The typed text must be read before updateCaption replaces it. mEditing is already false
    // here, so a changed value is displayed before its listeners are called.
    if (bCommit) setValueFromText(getOnlyText().asUTF8());
    updateCaption();
    MyGUI::EditBox::setTextAlign(mKind == Kind_Text ? mTextAlign : MyGUI::Align::Center);
    setEditReadOnly(true);
    setTextSelection(0, 0);
    if (mOverlay != nullptr) {
      mOverlay->setNeedKeyFocus(true);
      mOverlay->setNeedMouseFocus(true);
    }
  }
  // An accept is good for one editing session; left set, it would commit the next one even if that
  // was abandoned.
  mAccepted = false;
}

// Parses by the current kind, limits the result, stores it and raises eventValueChanged. Returns
// false, with no event, when the text does not parse or the value stays the same.
bool AdvanceEditBox::setValueFromText(const std::string& sTyped) {
  switch (mKind) {
  case Kind_Text: {
    if (sTyped == mText) return false;
    std::string sText = sTyped;
    if (mPathMode && sText.rfind("$CONTENT_DATA", 0) != 0 && !DirectoryManager::validatePath(sText, "")) {
      // A path that fits no data folder becomes empty (strict), or stays as typed.
      const bool bKeyFits = !DirectoryManager::findKeyForPath(sText).empty();
      if (mPathStrict || bKeyFits) sText = DirectoryManager::replacePathWithKey(sText, true);
    }
    if (mPathMode) sText = toEditedContentPath(sText, mPathContent);
    // Compared a second time because different typed paths can be rewritten to the path already
    // stored.
    if (sText == mText) return false;
    mText = sText;
    break;
  }
  case Kind_Uuid: {
    Uuid uuid;
    // Text that is no UUID is not refused like a bad number: it resets the value to a default
    // Uuid.
    if (!Uuid::tryParse(sTyped, uuid)) uuid = Uuid();
    if (uuid == mUuid) return false;
    mUuid = uuid;
    break;
  }
  case Kind_Int:
  case Kind_IntRange: {
    int32_t i = 0;
    if (!parseInt(sTyped, i)) return false;
    i = clampTo(i, mIntLow, mIntHigh);
    if (mPowerOfTwo) i = powerOfTwo(i);
    if (i == mInt) return false;
    mInt = i;
    break;
  }
  case Kind_U64:
  case Kind_U64Range: {
    uint64_t u = 0;
    if (!parseU64(sTyped, u)) return false;
    u = clampTo(u, mU64Low, mU64High);
    if (mPowerOfTwo) u = powerOfTwo(u);
    if (u == mU64) return false;
    mU64 = u;
    break;
  }
  case Kind_Double:
  case Kind_DoubleRange: {
    double f = 0.0;
    if (!parseDouble(sTyped, f)) return false;
    f = clampTo(f, mDoubleLow, mDoubleHigh);
    if (mPowerOfTwo) f = powerOfTwo(f);
    if (f == mDouble) return false;
    mDouble = f;
    break;
  }
  default:
    return false;
  }
  // Outside editing the box shows its value: a value committed from outside (a choice, a caller)
  // is what it shows from now on, not only after the next setter that changes it.
  if (!mEditing) updateCaption();
  eventValueChanged(this);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Input

void AdvanceEditBox::initialiseOverride() {
  MyGUI::EditBox::initialiseOverride();
  assignWidget(mBackground, "Background");
  assignWidget(mFill, "BackgroundFill");
  if (mFill != nullptr) mFill->setVisible(false);
  // Relative coordinates from 0 to 1 cover the whole box, and the stretch alignment keeps it so
  // after a resize.
  mOverlay = createWidgetReal<MyGUI::Widget>("PanelEmpty", MyGUI::FloatCoord(0.0f, 0.0f, 1.0f, 1.0f),
                                             MyGUI::Align::Stretch, "Overlay");
  // This event belongs to the input manager and not to the box, so shutdownOverride has to take
  // the delegate off again.
  MyGUI::InputManager::getInstance().eventChangeKeyFocus +=
      MyGUI::newDelegate(this, &AdvanceEditBox::onKeyFocusChanged);
  eventKeyButtonReleased += MyGUI::newDelegate(this, &AdvanceEditBox::onBoxKeyReleased);
  eventKeyButtonPressed += MyGUI::newDelegate(this, &AdvanceEditBox::onBoxKeyPressed);
  eventEditSelectAccept += MyGUI::newDelegate(this, &AdvanceEditBox::onSelectAccept);
  mOverlay->eventMouseButtonReleased += MyGUI::newDelegate(this, &AdvanceEditBox::onOverlayReleased);
  mOverlay->eventMouseDrag += MyGUI::newDelegate(this, &AdvanceEditBox::onOverlayDrag);
  mOverlay->eventMouseSetFocus += MyGUI::newDelegate(this, &AdvanceEditBox::onOverlayHover);
  mOverlay->eventMouseLostFocus += MyGUI::newDelegate(this, &AdvanceEditBox::onOverlayLeave);
  mOverlay->eventKeyButtonReleased += MyGUI::newDelegate(this, &AdvanceEditBox::onOverlayKeyReleased);
  mOverlay->eventMouseWheel += MyGUI::newDelegate(this, &AdvanceEditBox::onOverlayWheel);
  // While editing, the overlay has no mouse focus, so the wheel is heard through the client widget
  // instead.
  if (MyGUI::Widget* pClient = getClientWidget())
    pClient->eventMouseWheel += MyGUI::newDelegate(this, &AdvanceEditBox::onOverlayWheel);
  // The value is committed by Enter, never by each typed character.
  eventEditTextChange.m_eventObsolete.clear();
  eventEditTextChange.m_event.clear();
  // Comes last because it sets the resting state on the background, fill and overlay obtained
  // above.
  setEditing(false, false);
}

void AdvanceEditBox::shutdownOverride() {
  if (MyGUI::InputManager* pInput = MyGUI::InputManager::getInstancePtr())
    pInput->eventChangeKeyFocus -= MyGUI::newDelegate(this, &AdvanceEditBox::onKeyFocusChanged);
  // A pending request holds a bare pointer to this box and would outlive it, so it is withdrawn
  // here.
  if (g_rigworkGuiSystemManager != nullptr && g_rigworkGuiSystemManager->m_pPendingKeyFocus == this) {
    g_rigworkGuiSystemManager->m_pPendingKeyFocus = nullptr;
    g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
  }
  mPathMode = false;
  mPathContent = Uuid();
  mChoices = nullptr;
  MyGUI::EditBox::shutdownOverride();
}

// Called for focus changes of all widgets. Focus on this box starts editing; focus anywhere else
// ends it if it was running, and commits just when the text was accepted.
void AdvanceEditBox::onKeyFocusChanged(MyGUI::Widget* pFocus) {
  if (pFocus == this) {
    mAccepted = false;
    setEditing(true, false);
  } else if (mEditing) {
    setEditing(false, mAccepted);
  }
}

void AdvanceEditBox::onBoxKeyPressed(MyGUI::Widget* /*pSender*/, MyGUI::KeyCode key,
                                     MyGUI::Char /*character*/) {
  if (key == MyGUI::KeyCode::Tab) eventTab(this, keyHeld(VirtualKey::Control));
}

void AdvanceEditBox::onBoxKeyReleased(MyGUI::Widget* /*pSender*/, MyGUI::KeyCode key) {
  if ((key != MyGUI::KeyCode::Return && key != MyGUI::KeyCode::NumpadEnter) || getEditMultiLine()) return;
  // Listeners are called before the typed text is committed, so during eventEnter the box still
  // holds its old value.
  eventEnter(this);
  // The focus goes at the end of the frame, which leaves edit mode with the accepted text.
  if (g_rigworkGuiSystemManager != nullptr &&
      MyGUI::InputManager::getInstance().getKeyFocusWidget() == this) {
    g_rigworkGuiSystemManager->m_pPendingKeyFocus = this;
    g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = true;
  }
}

void AdvanceEditBox::onSelectAccept(MyGUI::EditBox* /*pSender*/) { mAccepted = true; }

// Enter on the resting box asks for focus, which starts editing; other keys are passed on to
// eventKeyReleased.
void AdvanceEditBox::onOverlayKeyReleased(MyGUI::Widget* /*pSender*/, MyGUI::KeyCode key) {
  if (key == MyGUI::KeyCode::Return || key == MyGUI::KeyCode::NumpadEnter) {
    if (g_rigworkGuiSystemManager != nullptr && !mEditing) {
      g_rigworkGuiSystemManager->m_pPendingKeyFocus = this;
      g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
    }
    return;
  }
  eventKeyReleased(this, key);
}

void AdvanceEditBox::onOverlayWheel(MyGUI::Widget* /*pSender*/, int iDelta) { onWheel(iDelta); }

// With Shift and a list of choices the wheel walks the list; otherwise it steps the number at
// rest. Control makes steps of doubles coarser and Alt makes them finer, while integers move by 1.
void AdvanceEditBox::onWheel(int iDelta) {
  const bool bShift = MyGUI::InputManager::getInstance().isShiftPressed();
  if (bShift && mChoices) {
    const std::vector<std::string> vecChoices = mChoices();
    const std::string sCurrent = getValueText();
    const auto found = std::find(vecChoices.begin(), vecChoices.end(), sCurrent);
    if (found == vecChoices.end()) return;
    const int64_t iCount = int64_t(vecChoices.size());
    int64_t i = found - vecChoices.begin();
    const int64_t iStep = iDelta <= 0 ? 1 : -1;
    for (int64_t n = 0; n < iCount; ++n) {
      // The added count keeps the index positive when stepping back: with 5 entries, 0 - 1 gives
      // -1, then 4. The loop ends after one round, so a list of nothing but separators cannot hang
      // it.
      i = ((i + iStep) % iCount + iCount) % iCount;
      if (vecChoices[size_t(i)] != kSeparator) break;
    }
    setString(vecChoices[size_t(i)]);
    eventValueChanged(this);
    if (EditorContextMenu* pMenu = EditorContextMenu::getInstance()) {
      pMenu->mOwner = nullptr;
      pMenu->clear();
    }
    return;
  }
  if (mEditing || mPowerOfTwo || bShift) {
    // Not the box's to take: a scrolling parent hears it.
    eventMouseWheel(this, iDelta);
    return;
  }
  // Any positive delta steps up (the window layer reports a notch as any positive amount).
  const bool bUp = iDelta > 0;
  const bool bCtrl = keyHeld(VirtualKey::Control), bAlt = keyHeld(VirtualKey::Menu);
  switch (mKind) {
  case Kind_Double: {
    const double fStep = bCtrl ? 1.0 : (bAlt ? 0.01 : 0.1);
    const double f =
        roundToDecimals(mDouble + (bUp ? fStep : -fStep) + kCutNudge, uint32_t(std::max(mDecimals, 0)));
    mDouble = clampTo(f, mDoubleLow, mDoubleHigh);
    break;
  }
  case Kind_DoubleRange: {
    // One percent of the range per notch, ten with Control and a tenth with Alt, but at least
    // 0.001. A range of 0 to 50 steps by 0.5, 5 or 0.05.
    const double fStep =
        std::max((mDoubleRangeMax - mDoubleRangeMin) * (bCtrl ? 0.1 : (bAlt ? 0.001 : 0.01)), 0.001);
    const double f =
        roundToDecimals(mDouble + (bUp ? fStep : -fStep) + kCutNudge, uint32_t(std::max(mDecimals, 0)));
    mDouble = clampTo(f, mDoubleRangeMin, mDoubleRangeMax);
    break;
  }
  case Kind_Int:
  case Kind_IntRange: {
    // Computed in 64 bits, so a step past the end of int32_t is clamped and does not overflow.
    const int64_t iNext = int64_t(mInt) + (bUp ? 1 : -1);
    const int64_t iLow = mKind == Kind_Int ? mIntLow : mIntRangeMin;
    const int64_t iHigh = mKind == Kind_Int ? mIntHigh : mIntRangeMax;
    mInt = int32_t(clampTo(iNext, iLow, iHigh));
    break;
  }
  case Kind_U64:
  case Kind_U64Range: {
    const uint64_t uLow = mKind == Kind_U64 ? mU64Low : mU64RangeMin;
    const uint64_t uHigh = mKind == Kind_U64 ? mU64High : mU64RangeMax;
    uint64_t u = mU64;
    // Unsigned values wrap, so both ends are tested before the step; clamping afterwards would
    // come too late.
    if (bUp && u < uHigh) ++u;
    if (!bUp && u > 0) --u;
    mU64 = clampTo(u, uLow, uHigh);
    break;
  }
  default:
    return;
  }
  updateCaption();
  eventValueChanged(this);
}

void AdvanceEditBox::onOverlayDrag(MyGUI::Widget* /*pSender*/, int iX, int /*iY*/,
                                   MyGUI::MouseButton button) {
  if (button == MyGUI::MouseButton::Left) onDrag(iX);
}

void AdvanceEditBox::onDrag(int iPointerX) {
  if (mEditing || !isRanged()) return;
  // The first drag event just records the starting values, for endDrag and onClick to compare
  // with. The value follows the pointer from the second event on.
  if (!mDragging) {
    mDragging = true;
    mDoubleDragStart = mDouble;
    mIntDragStart = mInt;
    mU64DragStart = mU64;
    return;
  }
  const double fWidth = double(getWidth());
  if (!(fWidth > kEpsilon)) return;
  // The pointer's distance from the left edge as a share of the width. At 50 of 200 pixels f is
  // 0.25, which in an integer range of 0 to 10 gives 2.5, cut to 2.
  const double f = std::clamp(double(iPointerX - getAbsoluteLeft()), 0.0, fWidth) / fWidth;
  if (mKind == Kind_DoubleRange) {
    // The decimals are cut on the distance from the minimum, not on the value: with a minimum of
    // 0.5 and no decimals, a distance of 2.3 becomes 2 and the value 2.5.
    mDouble = mDoubleRangeMin + roundToDecimals((mDoubleRangeMax - mDoubleRangeMin) * f + kCutNudge,
                                                uint32_t(std::max(mDecimals, 0)));
    if (mPowerOfTwo) mDouble = powerOfTwo(mDouble);
  } else if (mKind == Kind_IntRange) {
    mInt = int32_t(int64_t(mIntRangeMin) + int64_t((double(mIntRangeMax) - double(mIntRangeMin)) * f));
    if (mPowerOfTwo) mInt = powerOfTwo(mInt);
  } else {
    mU64 = mU64RangeMin + uint64_t(double(mU64RangeMax - mU64RangeMin) * f);
    if (mPowerOfTwo) mU64 = powerOfTwo(mU64);
  }
  // Only the caption and bar follow the drag; eventValueChanged waits for endDrag.
  updateCaption();
}

bool AdvanceEditBox::valueDiffersFromDragStart() const {
  return mDouble != mDoubleDragStart || mInt != mIntDragStart || mU64 != mU64DragStart;
}

// Reports a whole drag as one change. Both a release and the pointer leaving come here, and the
// cleared flag makes the second call do nothing.
void AdvanceEditBox::endDrag() {
  if (!mDragging) return;
  mDragging = false;
  if (valueDiffersFromDragStart()) eventValueChanged(this);
}

void AdvanceEditBox::onOverlayReleased(MyGUI::Widget* /*pSender*/, int /*iX*/, int /*iY*/,
                                       MyGUI::MouseButton /*button*/) {
  onClick();
}

void AdvanceEditBox::onClick() {
  if (mChoices) {
    EditorMenu::Item root;
    // The provider is asked at each click, so the menu shows its current list.
    for (const std::string& sChoice : mChoices()) {
      if (sChoice == kSeparator) {
        root.addSeparator();
        continue;
      }
      root.addChild(EditorMenu::Item(sChoice, [this, sChoice] {
        setValueFromText(sChoice);
        updateCaption();
      }));
    }
    if (EditorContextMenu* pMenu = EditorContextMenu::getInstance())
      pMenu->show(getAbsoluteLeft(), getAbsoluteTop() + getHeight(), root, this);
  }
  // Must be worked out before endDrag clears mDragging. A drag that changed the value should not
  // also open the box for typing.
  const bool bDragChanged = mDragging && valueDiffersFromDragStart();
  if ((!mChoices || mChoicesEditable) && !bDragChanged && !mEditing && g_rigworkGuiSystemManager != nullptr) {
    g_rigworkGuiSystemManager->m_pPendingKeyFocus = this;
    g_rigworkGuiSystemManager->m_bPendingKeyFocusRelease = false;
  }
  endDrag();
}

void AdvanceEditBox::onOverlayHover(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pOld*/) {
  mHovered = true;
  updateColours();
}

void AdvanceEditBox::onOverlayLeave(MyGUI::Widget* /*pSender*/, MyGUI::Widget* /*pNew*/) {
  // The pointer may leave without a release on the overlay, so the drag is closed and reported
  // here.
  endDrag();
  mHovered = false;
  updateColours();
}

// Can be called repeatedly, as an existing factory is kept. MyGUI's factory and widget managers
// must exist by then, and widgets of this type can be created by name only afterwards.
void registerAdvanceEditBox() {
  MyGUI::FactoryManager& factories = MyGUI::FactoryManager::getInstance();
  const std::string& sWidgets = MyGUI::WidgetManager::getInstance().getCategoryName();
  if (!factories.isFactoryExist(sWidgets, AdvanceEditBox::getClassTypeName()))
    factories.registerFactory<AdvanceEditBox>(sWidgets);
}
