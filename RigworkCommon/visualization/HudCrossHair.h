#pragma once
// The main HUD's four-armed crosshair: four widgets around the centre of their root that spread
// apart and fade as the local player's tool asks. The HUD moves the spread and the alpha towards
// their targets every frame and lays the arms out again after a change of the spread. Without a
// GUI only the numbers are kept. Main thread only.
#include <cstdint>

namespace MyGUI {
class Widget;
} // namespace MyGUI

class HudCrossHair {
public:
  struct Point {
    int32_t iX = 0, iY = 0;
  };
  // Where each arm goes for a centre, gap and spread: the spread moves an arm from its place
  // against a square of the gap round the centre towards the root's edge (floored steps).
  static Point leftArm(int32_t iCentreX, int32_t iCentreY, int32_t iWidth, int32_t iHeight, int32_t iGap,
                       float fSpread);
  static Point rightArm(int32_t iCentreX, int32_t iCentreY, int32_t iWidth, int32_t iHeight, int32_t iGap,
                        float fSpread);
  static Point topArm(int32_t iCentreX, int32_t iCentreY, int32_t iWidth, int32_t iHeight, int32_t iGap,
                      float fSpread);
  static Point bottomArm(int32_t iCentreX, int32_t iCentreY, int32_t iWidth, int32_t iHeight, int32_t iGap,
                         float fSpread);

  // Loads "$GAME_DATA/Gui/Layouts/Hud/Hud_CrossHair.layout" into the widget, which becomes the
  // root; the centre is half its size; the arms get the current alpha and their places.
  void load(MyGUI::Widget* pRoot);
  // Forgets the widgets (the HUD destroys them with its panel).
  void release();
  void layout();
  // Moves the spread and the alpha towards their targets by their speeds (never past them); lays
  // the arms out after a spread change, gives them the alpha after an alpha change and the colour
  // every time.
  void update(float fDt);
  void setColour(float fR, float fG, float fB, float fA);

  int32_t m_iGap = 0;
  float m_fSpreadSpeed = 6.0f;
  float m_fAlphaSpeed = 20.0f;
  float m_fTargetSpread = 0.0f, m_fSpread = 0.0f;
  float m_fTargetAlpha = 1.0f, m_fAlpha = 1.0f;
  float m_arrColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  MyGUI::Widget* m_pRoot = nullptr;
  int32_t m_iCentreX = 0, m_iCentreY = 0;
  MyGUI::Widget* m_pLeft = nullptr;
  MyGUI::Widget* m_pRight = nullptr;
  MyGUI::Widget* m_pTop = nullptr;
  MyGUI::Widget* m_pBottom = nullptr;
};
