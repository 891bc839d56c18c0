#pragma once
// The editors' colour picker: an editor window holding a hue strip ("HueGradientImage"), a
// saturation/value square ("ColorMatrixImage"), an alpha strip ("AlphaGradientImage") and two scroll
// views of property rows ("HSVList": H, S, V and the hexadecimal "Hex" text; "RGBList": R, G, B, A).
// The host says through its callbacks which colour is edited (four floats red, green, blue, alpha,
// each 0..1, changed in place) and is told after every change. The edited colour in HSVA and the
// texts are file-wide, and the textures have fixed names, so one picker exists at a time. Main
// thread only.
#include "MyGuiCommon/WidgetLayout.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class EditorWindow;

namespace MyGUI {
class ImageBox;
class ITexture;
class Widget;
struct MouseButton;
} // namespace MyGUI

// Red, green, blue, alpha; or hue, saturation, value, alpha. Each 0..1 (hue 1 is hue 0).
using ColourArray = std::array<float, 4>;

ColourArray rgbToHsv(const ColourArray& rgba);
ColourArray hsvToRgb(const ColourArray& hsva);
// A packed 0xRRGGBBAA colour from the hexadecimal text: leading "#" signs are skipped and the eight
// digits after them read; a text shorter than eight characters gives opaque white (all bits set),
// digits that do not read give 0.
uint32_t parseHexColour(const std::string& sText);

class ColorPicker {
public:
  // A gradient stop: position, red, green, blue, alpha.
  struct Stop {
    float fPosition, fRed, fGreen, fBlue, fAlpha;
  };

  // A strip over a checkerboard showing a 32 by 4 texture filled from gradient stops.
  class GradientImage {
  public:
    GradientImage(MyGUI::ImageBox* pImage, const std::string& sTextureName);
    ~GradientImage();
    GradientImage(const GradientImage&) = delete;
    GradientImage& operator=(const GradientImage&) = delete;
    void fill();

    MyGUI::ImageBox* mImage;
    MyGUI::ITexture* mTexture = nullptr;
    int mWidth = 32;
    int mHeight = 4;
    const std::vector<Stop>* mStops = nullptr;
    MyGUI::ImageBox* mGradient = nullptr;
  };

  // The saturation (across) and value (down) square of one hue, a 32 by 32 texture.
  class ColorMatrixImage {
  public:
    ColorMatrixImage(MyGUI::ImageBox* pImage, const std::string& sTextureName);
    ~ColorMatrixImage();
    ColorMatrixImage(const ColorMatrixImage&) = delete;
    ColorMatrixImage& operator=(const ColorMatrixImage&) = delete;
    // Writes the texels when the hue changed since the last fill.
    void fill();

    MyGUI::ImageBox* mImage;
    MyGUI::ITexture* mTexture = nullptr;
    ColourArray mHueColour = {1.0f, 0.0f, 1.0f, 1.0f};
    bool mDirty = true;
  };

  // The picker reads two of the callbacks: onChangedWithFlag (called with false after every
  // change of the colour) and getViewState (the float[4] being edited, or null).
  ColorPicker(EditorWindow* pWindow, EditorCallbacks callbacks);
  ~ColorPicker();
  ColorPicker(const ColorPicker&) = delete;
  ColorPicker& operator=(const ColorPicker&) = delete;
  // Made through create, which logs an allocation failure and gives null.
  static ColorPicker* create(EditorWindow* pWindow, EditorCallbacks callbacks);
  // An editor window with the widgets the picker looks for, hidden, on the "Overlapped" layer.
  static EditorWindow* createWindow(const std::string& sName, const std::string& sCaption);

  // For a window the GUI destroyed: the picker lets go of its widgets and no longer draws.
  void forgetWidgets();
  // Once a frame while the picker shows.
  void update();
  // The host's colour, or the picker's own stand-in when the host gives none.
  float* getColour();

  void onHuePressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onAlphaPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);
  void onMatrixPressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton button);

  EditorWindow* getWindow() const { return mWindow; }
  WidgetLayout* getHsvList() const { return mHsvList; }
  WidgetLayout* getRgbList() const { return mRgbList; }
  GradientImage* getHueImage() const { return mHueImage; }
  GradientImage* getAlphaImage() const { return mAlphaImage; }
  ColorMatrixImage* getMatrixImage() const { return mMatrixImage; }
  MyGUI::Widget* getHueMarker() const { return mHueMarker; }
  MyGUI::Widget* getAlphaMarker() const { return mAlphaMarker; }
  MyGUI::Widget* getMatrixMarker() const { return mMatrixMarker; }
  static const ColourArray& getHsva() { return s_hsva; }
  static const std::string& getHexText() { return s_hexText; }

private:
  void setTargetFromHsva();
  void notifyChanged();

  EditorWindow* mWindow;
  EditorCallbacks mCallbacks;
  GradientImage* mHueImage = nullptr;
  MyGUI::Widget* mHueMarker = nullptr;
  std::vector<Stop>* mHueStops = nullptr;
  GradientImage* mAlphaImage = nullptr;
  MyGUI::Widget* mAlphaMarker = nullptr;
  std::vector<Stop>* mAlphaStops = nullptr;
  ColorMatrixImage* mMatrixImage = nullptr;
  MyGUI::Widget* mMatrixMarker = nullptr;
  WidgetLayout* mHsvList = nullptr;
  WidgetLayout* mRgbList = nullptr;

  static ColourArray s_hsva;
  static ColourArray s_drawnHsva;
  static ColourArray s_lastColour;
  static ColourArray s_rgbaEdit;
  static std::string s_hexText;
  static ColourArray s_dummyColour;
};
