#pragma once
// One line of hypertext, widget type "HyperTextLine": text runs and pictures placed left to right
// by a horizontal pen, with background boxes behind groups of them. "<p ...>" and "<img ...>" open
// a group (attributes bg='skin', color='#RRGGBB', spacing='n', textShadow='false', width='w',
// height='h'; without a background skin only the sizes count), "</p>" and "</img>" close it, runs
// inside an image tag name pictures (a name with a "." is a texture file, any other an image set;
// drawn at their own size, centred in the line when lower), any other run is text, localised and
// keeping its colour codes. Gaps are given in units of 1/720 of the GUI's layout height. The HUD's
// hint lines show their key glyphs with it. Main thread only.
#include <MyGUI_Colour.h>
#include <MyGUI_Widget.h>

#include <stack>
#include <string>

namespace MyGUI {

class HyperTextLine : public Widget {
  MYGUI_RTTI_DERIVED(HyperTextLine)

public:
  // Appends the text's elements at the pen. A text that does not begin with "<" is one run, tags
  // and all; characters after the last tag are not shown.
  void addText(const std::string& sText);
  // The owner's fill: when the text differs from the one shown, the children go and the text is
  // laid out anew from the left at the line's height; then the line takes the size of its content.
  void setLineText(const std::string& sText);
  const std::string& getShownText() const { return mShownText; }
  int getPenX() const { return mPenX; }
  // A gap of the given units in pixels at the GUI's layout height (the window's without a GUI
  // system).
  int scaledSpacing(int iUnits) const;

  void setFontName(const std::string& sFont) { mFontName = sFont; }
  void setTextShadow(bool bShadow) { mTextShadow = bShadow; }
  void setTextShadowColour(const Colour& colour) { mTextShadowColour = colour; }
  void setTextColour(const Colour& colour) { mTextColour = colour; }

protected:
  void setPropertyOverride(const std::string& sKey, const std::string& sValue) override;

private:
  struct BackgroundState {
    Widget* widget = nullptr;
    bool shadow = false;
    int spacing = 0;
    Colour colour;
  };

  void processTag(const std::string& sTag);
  void addElement(const std::string& sRun);
  void closeBackground();

  bool mImageMode = false;
  bool mTextShadow = false;
  int mFontHeight = 16;
  int mImageWidth = 0, mImageHeight = 0;
  Colour mTextColour = Colour::White;
  Colour mTextShadowColour = Colour::Black;
  int mSpacing = 2;
  std::string mFontName = "Default";
  int mPenX = 0;
  int mLineHeight = 0;
  std::string mShownText;
  std::stack<BackgroundState> mBackgrounds;
};

} // namespace MyGUI

// Registers the widget type with the toolkit's factory (once).
void registerHyperTextLine();
