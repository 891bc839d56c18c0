#pragma once
// World labels: short texts pinned to points of the 3D world, each a text box of the GUI's
// "Wallpaper" layer centred over the screen position of its point, its font smaller with distance
// and, when asked, faded out beyond 30 m. Labels are immediate: their owner destroys them all once
// a frame and adds the new frame's. Main thread only (they are GUI widgets).
#include "core/math/MathTypes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace MyGUI {
class Widget;
struct Colour;
} // namespace MyGUI

// A world point on screen, in pixels from the top left: c = view x projection of (point, 1);
// ((c.x / c.w + 1) / 2 x width, (1 - c.y / c.w) / 2 x height). Only for points in front of the camera.
Vec2 projectToScreen(const Vec3& point, const Mat4& view, const Mat4& projection, int32_t iWidth,
                     int32_t iHeight);

class WidgetList {
public:
  WidgetList() = default;
  ~WidgetList() { destroyAll(); }
  WidgetList(const WidgetList&) = delete;
  WidgetList& operator=(const WidgetList&) = delete;

  // The font height of a label at a distance from the camera: 30 up to 8 m, 23 at 16 m, towards 15.
  static int32_t fontHeightAt(float fDistance);
  // The alpha of a fading label at a distance: 1 up to 30 m, 0 from about 34.64 m.
  static float fadeAlphaAt(float fDistance);

  // Adds the label of one point, or nothing when the point is behind the camera or there is no GUI.
  void addWorldLabel(const Vec3& point, const std::string& sText, const Vec3& cameraPosition,
                     const Mat4& view, const Mat4& projection, const MyGUI::Colour& colour, bool bFade);
  // Destroys every label of the list, in the order they were added; the list keeps its capacity.
  void destroyAll();
  size_t size() const { return m_vecWidgets.size(); }
  MyGUI::Widget* at(size_t i) const { return m_vecWidgets[i]; }

private:
  std::vector<MyGUI::Widget*> m_vecWidgets;
};
