/*
 * Lets the user choose a colour on a hue strip, an alpha strip, a saturation and value square and
 * numeric or hex fields, and writes it into the host's four floats. The shared HSVA value is the
 * working state: pointer handlers change it, convert it to RGBA for the host and notify. They move
 * no markers; the host has to call update regularly, which picks up outside changes to the colour,
 * redraws what differs from the last drawn state and rebuilds the fields. Because that state is
 * static, all pickers share one colour in progress. After the window's widgets are destroyed
 * elsewhere, forgetWidgets must run before the picker is used or deleted.
 */
#include "MyGuiCommon/ColorPicker.h"

#include "MyGuiCommon/EditorWindow.h"
#include "core/Log.h"
#include "core/math/ColorForms.h"

#include <MyGUI.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <utility>

namespace {

constexpr const char* kCheckerboard = "checkerboard.png";
// In pixels; it is the width of the strip markers and both sides of the square's marker.
constexpr int kMarkerWidth = 4;

// Gives null after logging when memory runs out instead of throwing, so callers test the result
// before using it.
template <class T, class... Args> T* allocate(int iLine, Args&&... args) {
  T* pObject = new (std::nothrow) T(std::forward<Args>(args)...);
  if (pObject == nullptr)
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(T), ", ColorPicker, ", iLine, ")");
  return pObject;
}

MyGUI::ITexture* makeTexture(const std::string& sName, int iWidth, int iHeight) {
  MyGUI::RenderManager& render = MyGUI::RenderManager::getInstance();
  // A picker made again after its predecessor left its texture behind takes that one over.
  MyGUI::ITexture* pTexture = render.getTexture(sName);
  if (pTexture == nullptr) pTexture = render.createTexture(sName);
  // This runs for a texture that was taken over as well, so its size and format are set anew. The
  // Dynamic and Write usage lets the fill methods lock it repeatedly.
  pTexture->createManual(iWidth, iHeight, MyGUI::TextureUsage::Dynamic | MyGUI::TextureUsage::Write,
                         MyGUI::PixelFormat::R8G8B8A8);
  return pTexture;
}

// The render manager may already be gone when a picker is deleted during shutdown; the texture is
// then left alone.
void destroyTexture(MyGUI::ITexture* pTexture) {
  if (pTexture != nullptr && MyGUI::RenderManager::getInstancePtr() != nullptr)
    MyGUI::RenderManager::getInstance().destroyTexture(pTexture);
}

MyGUI::Widget* makeMarker(MyGUI::ImageBox* pImage, int iWidth, int iHeight) {
  MyGUI::Widget* pMarker = pImage->createWidget<MyGUI::Widget>(
      "WhiteSkin", MyGUI::IntCoord(0, 0, iWidth, iHeight), MyGUI::Align::Left | MyGUI::Align::Top);
  // Markers lie on top of the image, so they must not take the mouse: a press on one has to reach
  // the image's handler.
  pMarker->setNeedMouseFocus(false);
  pMarker->setNeedKeyFocus(false);
  return pMarker;
}

float clamp01(float f) { return std::clamp(f, 0.0f, 1.0f); }

// Compares exactly, without a tolerance. A count of 3 leaves alpha out; the count may not exceed
// 4.
bool differs(const ColourArray& a, const float* pB, int iCount) {
  for (int i = 0; i < iCount; ++i)
    if (a[size_t(i)] != pB[i]) return true;
  return false;
}

// Places a strip marker for a position 0..1, kept inside the strip.
void placeStripMarker(MyGUI::Widget* pMarker, MyGUI::Widget* pStrip, float fAt) {
  // The marker is centred on the position and then pushed inside. With a strip of 256 and a marker
  // of 4, position 0.5 gives 126, position 0 gives -2 and becomes 0, and position 1 gives 254 and
  // becomes 252. The lower limit on the room keeps the clamp's bounds in order when the strip is
  // narrower than the marker.
  const int iRoom = pStrip->getWidth() - pMarker->getWidth();
  const int iX = std::clamp(int(fAt * float(pStrip->getWidth()) - float(pMarker->getWidth()) / 2.0f), 0,
                            std::max(iRoom, 0));
  pMarker->setPosition(iX, 0);
}

} // namespace

// ---- conversions

ColourArray rgbToHsv(const ColourArray& rgba) {
  const float r = rgba[0], g = rgba[1], b = rgba[2];
  const float fMax = std::max({r, g, b});
  const float fMin = std::min({r, g, b});
  const float d = fMax - fMin;
  ColourArray hsva = {0.0f, 0.0f, fMax, rgba[3]};
  // Greys and black have no hue, so hue and saturation stay 0; returning here also avoids dividing
  // by zero below.
  if (d < 0.00001f || fMax <= 0.0f) return hsva;
  hsva[1] = d / fMax;
  float h;
  // The strongest channel picks the part of the colour circle, and the difference of the other two
  // gives the place in it, in sixths of a turn. For (1, 0, 0.5) h is -0.5, then -0.083 after the
  // division, and wraps to about 0.917.
  if (r == fMax)
    h = (g - b) / d;
  else if (g == fMax)
    h = 2.0f + (b - r) / d;
  else
    h = 4.0f + (r - g) / d;
  h /= 6.0f;
  if (h < 0.0f) h += 1.0f;
  hsva[0] = h;
  return hsva;
}

ColourArray hsvToRgb(const ColourArray& hsva) {
  const float h = hsva[0], s = hsva[1], v = hsva[2];
  if (s <= 0.0f) return {v, v, v, hsva[3]};
  // The hue is split into six sectors: i is the sector and f the place within it. A hue of 0.5
  // gives x = 3 and f = 0, so at full saturation and value the result is (0, 1, 1).
  float x = 6.0f * h;
  // Hue 1 is the same red as hue 0. The small step back puts it at the end of sector 5 instead of
  // in a seventh sector.
  if (x >= 6.0f) x -= 0.00001f;
  const float i = std::floor(x);
  const float f = x - i;
  const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
  switch (int(i)) {
  case 0:
    return {v, t, p, hsva[3]};
  case 1:
    return {q, v, p, hsva[3]};
  case 2:
    return {p, v, t, hsva[3]};
  case 3:
    return {p, q, v, hsva[3]};
  case 4:
    return {t, p, v, hsva[3]};
  default:
    return {v, p, q, hsva[3]};
  }
}

// Reads eight hex digits as a packed colour with red in the top byte. Texts shorter than eight
// characters give opaque white, unreadable ones give 0. Leading '#' signs are skipped and anything
// beyond eight characters after them is ignored.
uint32_t parseHexColour(const std::string& sText) {
  if (sText.size() < 8) return 0xFFFFFFFFu;
  const size_t uStart = sText.find_first_not_of('#');
  std::string sDigits = uStart == std::string::npos ? sText : sText.substr(uStart, 8);
  for (char& c : sDigits)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  // All eight characters must be digits: a partly readable text is no colour.
  if (sDigits.empty() || sDigits.size() > 8 || !std::all_of(sDigits.begin(), sDigits.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
      }))
    return 0;
  // Cannot throw: the text holds one to eight checked hex digits, which fit 32 bits.
  return uint32_t(std::stoul(sDigits, nullptr, 16));
}

// ---- images

ColorPicker::GradientImage::GradientImage(MyGUI::ImageBox* pImage, const std::string& sTextureName)
    : mImage(pImage) {
  mTexture = makeTexture(sTextureName, mWidth, mHeight);
  const MyGUI::IntSize size = mImage->getSize();
  // The outer image shows the checkerboard and its child shows the gradient above it, so the
  // pattern is seen through wherever the gradient is transparent.
  mImage->setImageTexture(kCheckerboard);
  mImage->deleteAllItems();
  mImage->addItem(MyGUI::IntCoord(0, 0, size.width, size.height));
  mImage->setItemSelect(0);
  mGradient = mImage->createWidget<MyGUI::ImageBox>(
      "ImageBox", MyGUI::IntCoord(0, 0, size.width, size.height), MyGUI::Align::Left | MyGUI::Align::Top);
  // The region starts at texel 1 and is 30 wide, so columns 0 and 31 of the gradient are left out
  // of view.
  mGradient->setImageInfo(sTextureName, MyGUI::IntCoord(1, 1, 30, 2), MyGUI::IntSize(30, 2));
  mGradient->setItemSelect(0);
  mGradient->setNeedKeyFocus(false);
  // The press handlers are attached to the outer image, so this child on top of it must let the
  // mouse through.
  mGradient->setNeedMouseFocus(false);
}

ColorPicker::GradientImage::~GradientImage() { destroyTexture(mTexture); }

// Writes the gradient given by mStops, which must be sorted by position. The stops are only
// borrowed; their owner has to call this again after changing them.
void ColorPicker::GradientImage::fill() {
  if (mTexture == nullptr) return;
  auto* pTexels = static_cast<uint8_t*>(mTexture->lock(MyGUI::TextureUsage::Write));
  if (pTexels == nullptr) return;
  for (int iRow = 0; iRow < mHeight; ++iRow)
    for (int j = 0; j < mWidth; ++j) {
      const float t = float(j) / 31.0f;
      float arrColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      if (mStops != nullptr) {
        // Finds the first stop at or after t and blends from the one before it. On the hue strip
        // column 8 has t of about 0.258, between yellow at 1/6 and green at 1/3, so f is about
        // 0.55 and red falls to 0.45. A t past the last stop stays transparent black.
        const auto found = std::find_if(mStops->begin(), mStops->end(),
                                        [t](const Stop& stop) { return stop.fPosition >= t; });
        if (found != mStops->end()) {
          const Stop& to = *found;
          float arrTo[4] = {to.fRed, to.fGreen, to.fBlue, to.fAlpha};
          if (found == mStops->begin()) {
            std::copy(arrTo, arrTo + 4, arrColour);
          } else {
            const Stop& from = *(found - 1);
            const float arrFrom[4] = {from.fRed, from.fGreen, from.fBlue, from.fAlpha};
            const float f = (t - from.fPosition) / (to.fPosition - from.fPosition);
            for (int c = 0; c < 4; ++c)
              arrColour[c] = arrFrom[c] + (arrTo[c] - arrFrom[c]) * f;
          }
        }
      }
      // The strip is drawn a little darker than the colour, so the white markers stay visible.
      uint8_t* p = pTexels + (size_t(iRow) * size_t(mWidth) + size_t(j)) * 4;
      // The toolkit's own textures are blue, green, red, alpha.
      p[0] = uint8_t(arrColour[2] * 229.5f);
      p[1] = uint8_t(arrColour[1] * 229.5f);
      p[2] = uint8_t(arrColour[0] * 229.5f);
      // Alpha keeps the full scale, since only the colour is darkened and the checkerboard should
      // show by the true amount.
      p[3] = uint8_t(arrColour[3] * 255.0f);
    }
  mTexture->unlock();
}

ColorPicker::ColorMatrixImage::ColorMatrixImage(MyGUI::ImageBox* pImage, const std::string& sTextureName)
    : mImage(pImage) {
  mTexture = makeTexture(sTextureName, 32, 32);
  mImage->setImageInfo(sTextureName, MyGUI::IntCoord(1, 1, 30, 30), MyGUI::IntSize(30, 30));
  mImage->setItemSelect(0);
}

ColorPicker::ColorMatrixImage::~ColorMatrixImage() { destroyTexture(mTexture); }

// Rewrites the square only when mDirty is set, so whoever changes mHueColour must set it too.
void ColorPicker::ColorMatrixImage::fill() {
  if (!mDirty || mTexture == nullptr) return;
  mDirty = false;
  auto* pTexels = static_cast<uint8_t*>(mTexture->lock(MyGUI::TextureUsage::Write));
  if (pTexels == nullptr) return;
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) {
      // Value falls from top to bottom and saturation grows from left to right; each texel blends
      // white towards the hue and then scales by value. For pure red, row 16 and column 16 give s
      // = v = 0.5: red 127, green and blue 63.
      const float v = 1.0f - float(i) / 32.0f;
      const float s = float(j) / 32.0f;
      uint8_t* p = pTexels + (size_t(i) * 32 + size_t(j)) * 4;
      for (int c = 0; c < 3; ++c)
        p[2 - c] = uint8_t(int((s * mHueColour[size_t(c)] + (1.0f - s)) * v * 255.0f));
      p[3] = 255;
    }
  mTexture->unlock();
}

// ---- the picker

ColourArray ColorPicker::s_hsva = {0.0f, 0.0f, 1.0f, 1.0f};
// Never a colour: the first update draws the markers and reads the host's colour.
ColourArray ColorPicker::s_drawnHsva = {-1.0f, -1.0f, -1.0f, -1.0f};
// The host's colour as last seen or written by a picker; a difference from it is how update
// detects an outside change.
ColourArray ColorPicker::s_lastColour = {-1.0f, -1.0f, -1.0f, -1.0f};
ColourArray ColorPicker::s_rgbaEdit = {1.0f, 1.0f, 1.0f, 1.0f};
std::string ColorPicker::s_hexText;
// Takes the reads and writes when the host supplies no colour, so the other methods need no null
// test.
ColourArray ColorPicker::s_dummyColour = {1.0f, 1.0f, 1.0f, 1.0f};

// Finds its widgets by name in the given window. One that is missing or of another type leaves its
// members null, and the rest of the picker works without it.
ColorPicker::ColorPicker(EditorWindow* pWindow, EditorCallbacks callbacks)
    : mWindow(pWindow), mCallbacks(std::move(callbacks)) {
  mWindow->mClosable = false;
  if (MyGUI::Widget* pClose = mWindow->getCloseButton()) pClose->setVisible(false);
  mWindow->mCollapsible = false;
  // The drawn state of an earlier picker says nothing about this one's widgets.
  s_drawnHsva = {-1.0f, -1.0f, -1.0f, -1.0f};
  s_lastColour = {-1.0f, -1.0f, -1.0f, -1.0f};

  mHueStops = allocate<std::vector<Stop>>(__LINE__);
  // Seven stops one sixth apart, with red at both ends because the hue circle closes there. The
  // stops must be set before the strip is filled.
  if (mHueStops != nullptr)
    *mHueStops = {{0.0f, 1.0f, 0.0f, 0.0f, 1.0f},        {1.0f / 6.0f, 1.0f, 1.0f, 0.0f, 1.0f},
                  {1.0f / 3.0f, 0.0f, 1.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 1.0f, 1.0f, 1.0f},
                  {2.0f / 3.0f, 0.0f, 0.0f, 1.0f, 1.0f}, {5.0f / 6.0f, 1.0f, 0.0f, 1.0f, 1.0f},
                  {1.0f, 1.0f, 0.0f, 0.0f, 1.0f}};
  if (auto* pHue = mWindow->findWidget("HueGradientImage")) {
    if (auto* pImage = pHue->castType<MyGUI::ImageBox>(false)) {
      mHueImage = allocate<GradientImage>(__LINE__, pImage, "HueImage");
      pImage->eventMouseButtonPressed += MyGUI::newDelegate(this, &ColorPicker::onHuePressed);
      pImage->eventMouseDrag += MyGUI::newDelegate(this, &ColorPicker::onHuePressed);
      if (mHueImage != nullptr) {
        mHueImage->mStops = mHueStops;
        mHueImage->fill();
      }
      mHueMarker = makeMarker(pImage, kMarkerWidth, pImage->getHeight());
    }
  }
  if (auto* pAlpha = mWindow->findWidget("AlphaGradientImage")) {
    if (auto* pImage = pAlpha->castType<MyGUI::ImageBox>(false)) {
      mAlphaImage = allocate<GradientImage>(__LINE__, pImage, "AlphaImage");
      pImage->eventMouseButtonPressed += MyGUI::newDelegate(this, &ColorPicker::onAlphaPressed);
      pImage->eventMouseDrag += MyGUI::newDelegate(this, &ColorPicker::onAlphaPressed);
      mAlphaMarker = makeMarker(pImage, kMarkerWidth, pImage->getHeight());
    }
  }
  mAlphaStops = allocate<std::vector<Stop>>(__LINE__);
  // Opaque on the left and transparent on the right, so a position on this strip is 1 minus alpha.
  // The white is replaced by the current colour in update.
  if (mAlphaStops != nullptr) *mAlphaStops = {{0.0f, 1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f}};
  if (mAlphaImage != nullptr) {
    mAlphaImage->mStops = mAlphaStops;
    mAlphaImage->fill();
  }
  if (auto* pMatrix = mWindow->findWidget("ColorMatrixImage")) {
    if (auto* pImage = pMatrix->castType<MyGUI::ImageBox>(false)) {
      mMatrixImage = allocate<ColorMatrixImage>(__LINE__, pImage, "ColorMatrixImage");
      if (mMatrixImage != nullptr) mMatrixImage->fill();
      pImage->eventMouseButtonPressed += MyGUI::newDelegate(this, &ColorPicker::onMatrixPressed);
      pImage->eventMouseDrag += MyGUI::newDelegate(this, &ColorPicker::onMatrixPressed);
      mMatrixMarker = makeMarker(pImage, kMarkerWidth, kMarkerWidth);
    }
  }
  if (auto* pView = mWindow->findWidget("HSVList"))
    if (auto* pScroll = pView->castType<MyGUI::ScrollView>(false))
      mHsvList = WidgetLayout::create(pScroll, mCallbacks);
  if (auto* pView = mWindow->findWidget("RGBList"))
    if (auto* pScroll = pView->castType<MyGUI::ScrollView>(false))
      mRgbList = WidgetLayout::create(pScroll, mCallbacks);
  for (WidgetLayout* pList : {mHsvList, mRgbList}) {
    if (pList == nullptr) continue;
    pList->margin = 0;
    pList->spacing = 3;
  }
}

// Widgets are detached first and the images deleted afterwards, because deleting an image destroys
// its texture. After forgetWidgets the window is null and only the picker's own objects are freed.
ColorPicker::~ColorPicker() {
  // The strips stop showing the textures before they go (the window may outlive the picker).
  if (MyGUI::WidgetManager::getInstancePtr() != nullptr && MyGUI::Gui::getInstancePtr() != nullptr &&
      mWindow != nullptr) {
    for (GradientImage* pStrip : {mHueImage, mAlphaImage})
      if (pStrip != nullptr && pStrip->mGradient != nullptr)
        MyGUI::WidgetManager::getInstance().destroyWidget(pStrip->mGradient);
    if (mMatrixImage != nullptr && mMatrixImage->mImage != nullptr) mMatrixImage->mImage->setImageTexture("");
    // The window's images outlive the picker: a later picker on the same window must not find this
    // one's handlers still listening.
    using Handler = void (ColorPicker::*)(MyGUI::Widget*, int, int, MyGUI::MouseButton);
    const std::pair<const char*, Handler> arrHandlers[] = {
        {"HueGradientImage", &ColorPicker::onHuePressed},
        {"AlphaGradientImage", &ColorPicker::onAlphaPressed},
        {"ColorMatrixImage", &ColorPicker::onMatrixPressed}};
    for (const auto& [szName, handler] : arrHandlers)
      if (MyGUI::Widget* pImage = mWindow->findWidget(szName)) {
        // A delegate is removed by matching object and method, so this list has to agree with the
        // handlers attached in the constructor.
        pImage->eventMouseButtonPressed -= MyGUI::newDelegate(this, handler);
        pImage->eventMouseDrag -= MyGUI::newDelegate(this, handler);
      }
  }
  delete mHueImage;
  delete mAlphaImage;
  delete mMatrixImage;
  delete mHueStops;
  delete mAlphaStops;
  delete mHsvList;
  delete mRgbList;
}

ColorPicker* ColorPicker::create(EditorWindow* pWindow, EditorCallbacks callbacks) {
  return allocate<ColorPicker>(__LINE__, pWindow, std::move(callbacks));
}

// Builds a hidden window with the widget names and types that the constructor looks up; renaming
// one here silently drops that part of the picker. No picker is made here.
EditorWindow* ColorPicker::createWindow(const std::string& sName, const std::string& sCaption) {
  auto* pWindow = MyGUI::Gui::getInstance().createWidget<EditorWindow>(
      "EditorWindow", MyGUI::IntCoord(640, 80, 500, 370), MyGUI::Align::Default, "Overlapped", sName);
  pWindow->setCaption(sCaption);
  MyGUI::Widget* pClient = pWindow->getClientWidget() != nullptr ? pWindow->getClientWidget() : pWindow;
  const MyGUI::Align top = MyGUI::Align::Left | MyGUI::Align::Top;
  pClient->createWidget<MyGUI::ImageBox>("ImageBox", MyGUI::IntCoord(8, 8, 256, 20), top, "HueGradientImage");
  pClient->createWidget<MyGUI::ImageBox>("ImageBox", MyGUI::IntCoord(8, 36, 256, 220), top,
                                         "ColorMatrixImage");
  pClient->createWidget<MyGUI::ImageBox>("ImageBox", MyGUI::IntCoord(8, 264, 256, 20), top,
                                         "AlphaGradientImage");
  pClient->createWidget<MyGUI::ScrollView>("EditorRowsScrollView", MyGUI::IntCoord(276, 8, 210, 130), top,
                                           "HSVList");
  pClient->createWidget<MyGUI::ScrollView>("EditorRowsScrollView", MyGUI::IntCoord(276, 146, 210, 138), top,
                                           "RGBList");
  pWindow->setVisible(false);
  return pWindow;
}

// For use when the widgets have been destroyed by someone else: every widget pointer is dropped
// without touching the widget. The textures and stops stay until the destructor, and the null
// window makes update return at once.
void ColorPicker::forgetWidgets() {
  for (WidgetLayout* pList : {mHsvList, mRgbList})
    if (pList != nullptr) pList->forgetWidgets();
  delete mHsvList;
  delete mRgbList;
  mHsvList = mRgbList = nullptr;
  for (GradientImage* pStrip : {mHueImage, mAlphaImage})
    if (pStrip != nullptr) pStrip->mImage = pStrip->mGradient = nullptr;
  if (mMatrixImage != nullptr) mMatrixImage->mImage = nullptr;
  mHueMarker = mAlphaMarker = mMatrixMarker = nullptr;
  mWindow = nullptr;
}

// The host's view state must point to at least four floats: red, green, blue and alpha. It is
// asked for again on each call, so the host may switch to another colour.
float* ColorPicker::getColour() {
  if (mCallbacks.getViewState)
    if (auto* pColour = static_cast<float*>(mCallbacks.getViewState())) return pColour;
  return s_dummyColour.data();
}

void ColorPicker::notifyChanged() {
  if (mCallbacks.onChangedWithFlag) mCallbacks.onChangedWithFlag(false);
}

void ColorPicker::setTargetFromHsva() {
  const ColourArray rgba = hsvToRgb(s_hsva);
  std::copy(rgba.begin(), rgba.end(), getColour());
  // The picker's own change is not read back as the host's: a grey or black keeps its hue.
  s_lastColour = rgba;
}

// Serves both press and drag. The pointer is in screen coordinates, so the strip's absolute
// position is subtracted: on a strip at 100 with width 256, x = 228 gives hue 0.5. Dragging past
// an end holds at 0 or 1.
void ColorPicker::onHuePressed(MyGUI::Widget* pSender, int iX, int /*iY*/, MyGUI::MouseButton /*button*/) {
  const MyGUI::IntPoint at = pSender->getAbsolutePosition();
  s_hsva[0] = clamp01(float(iX - at.left) / float(std::max(pSender->getWidth(), 1)));
  setTargetFromHsva();
  notifyChanged();
}

void ColorPicker::onAlphaPressed(MyGUI::Widget* pSender, int iX, int /*iY*/, MyGUI::MouseButton /*button*/) {
  const MyGUI::IntPoint at = pSender->getAbsolutePosition();
  // Inverted because the strip starts opaque on the left: a quarter of the way across gives alpha
  // 0.75.
  s_hsva[3] = 1.0f - clamp01(float(iX - at.left) / float(std::max(pSender->getWidth(), 1)));
  setTargetFromHsva();
  notifyChanged();
}

// Across sets saturation and down lowers value; the hue is left as it was.
void ColorPicker::onMatrixPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton /*button*/) {
  const MyGUI::IntPoint at = pSender->getAbsolutePosition();
  s_hsva[1] = clamp01(float(iX - at.left) / float(std::max(pSender->getWidth(), 1)));
  s_hsva[2] = 1.0f - clamp01(float(iY - at.top) / float(std::max(pSender->getHeight(), 1)));
  setTargetFromHsva();
  notifyChanged();
}

void ColorPicker::update() {
  if (mWindow == nullptr) return;
  float* pColour = getColour();
  // The host changed the colour (the picker's own writes are recorded as seen).
  if (differs(s_lastColour, pColour, 4)) s_hsva = rgbToHsv({pColour[0], pColour[1], pColour[2], pColour[3]});

  // Alpha is left out here because it affects neither the square nor the hue marker; its own
  // marker is handled below. The impossible drawn state set by the constructor makes the first
  // update take this branch.
  if (differs(s_drawnHsva, s_hsva.data(), 3)) {
    if (mHueMarker != nullptr && mHueImage != nullptr)
      placeStripMarker(mHueMarker, mHueImage->mImage, s_hsva[0]);
    if (mMatrixMarker != nullptr && mMatrixImage != nullptr) {
      const MyGUI::IntSize size = mMatrixImage->mImage->getSize();
      // Centres the marker on the point: in a 256 by 220 square, s = v = 0.5 puts it at (126,
      // 108).
      mMatrixMarker->setPosition(int(float(size.width) * s_hsva[1] - float(kMarkerWidth) / 2.0f),
                                 int((1.0f - s_hsva[2]) * float(size.height) - float(kMarkerWidth) / 2.0f));
    }
    if (mAlphaStops != nullptr && mAlphaStops->size() == 2) {
      (*mAlphaStops)[0] = {0.0f, pColour[0], pColour[1], pColour[2], 1.0f};
      (*mAlphaStops)[1] = {1.0f, pColour[0], pColour[1], pColour[2], 0.0f};
    }
    if (mAlphaImage != nullptr) mAlphaImage->fill();
    // The square needs the hue at full saturation and value. Comparing it with the stored one
    // avoids rewriting the texture when the point merely moves within the same hue.
    const ColourArray hue = hsvToRgb({s_hsva[0], 1.0f, 1.0f, s_hsva[3]});
    if (mMatrixImage != nullptr) {
      if (hue != mMatrixImage->mHueColour) {
        mMatrixImage->mHueColour = hue;
        mMatrixImage->mDirty = true;
      }
      mMatrixImage->fill();
    }
    notifyChanged();
  }
  if (s_drawnHsva[3] != s_hsva[3] && mAlphaMarker != nullptr && mAlphaImage != nullptr)
    placeStripMarker(mAlphaMarker, mAlphaImage->mImage, 1.0f - s_hsva[3]);

  if (mRgbList != nullptr) {
    mRgbList->begin();
    // The fields edit this RGBA copy, derived afresh from the HSVA state on each update, and the
    // callback converts an edit back into that state.
    s_rgbaEdit = hsvToRgb(s_hsva);
    const auto fnRgb = [this](float) {
      s_hsva = rgbToHsv(s_rgbaEdit);
      setTargetFromHsva();
      notifyChanged();
    };
    static const char* const s_arrRgb[4] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i)
      mRgbList->floatField(s_arrRgb[i], &s_rgbaEdit[size_t(i)], 0.0f, 1.0f, {}, false, fnRgb);
    mRgbList->end();
  }

  s_hexText = colorToHexString(Color(pColour[0], pColour[1], pColour[2], pColour[3]));

  if (mHsvList != nullptr) {
    mHsvList->begin();
    // These fields write straight into the shared HSVA state, so the callback only has to pass it
    // on to the host.
    const auto fnHsv = [this](float) {
      setTargetFromHsva();
      notifyChanged();
    };
    static const char* const s_arrHsv[3] = {"H", "S", "V"};
    for (int i = 0; i < 3; ++i)
      mHsvList->floatField(s_arrHsv[i], &s_hsva[size_t(i)], 0.0f, 1.0f, {}, false, fnHsv);
    mHsvList->textField("Hex", &s_hexText, {}, false, [this] {
      const uint32_t uPacked = parseHexColour(s_hexText);
      float* pTarget = getColour();
      // Unpacks from the top byte down: FF8000FF gives 1, about 0.502, 0 and 1. The host's colour
      // is set directly from the bytes, and recording it as seen keeps the next update from
      // treating it as an outside change.
      for (int i = 0; i < 4; ++i)
        pTarget[i] = float((uPacked >> (24 - 8 * i)) & 0xFFu) / 255.0f;
      s_hsva = rgbToHsv({pTarget[0], pTarget[1], pTarget[2], pTarget[3]});
      std::copy(pTarget, pTarget + 4, s_lastColour.begin());
      notifyChanged();
    });
    mHsvList->end();
  }

  // Recorded last, since the comparisons above need the previous state; the next update compares
  // against these copies.
  s_drawnHsva = s_hsva;
  std::copy(pColour, pColour + 4, s_lastColour.begin());
}
