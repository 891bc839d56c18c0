#pragma once
// The Plotsmith program's statistics box in the view's top right corner ("InfoBox"): the frame
// rate and render times of the last full second, the camera position, the point of the editor's
// picking world under the mouse cursor and the grid spacing, rewritten every rendered frame. The
// game's editor state has none. Hidden, the box is empty and no ray is cast; shown, a ray is cast
// only when the cursor's ray or the picking world changed. Its widget lives with
// the GUI: destroyed before a rebuild and made again after. Main thread only.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace MyGUI {
class TextBox;
class Widget;
} // namespace MyGUI

class InputManager;

namespace plotsmith {

class EditorCollisionWorld;
class Plotsmith;

class StatisticsOverlay {
public:
  static constexpr const char* kWidgetName = "InfoBox";
  // How far the cursor ray reaches.
  static constexpr float kRayLength = 4000.0f;
  // The box's place: its size (its seven lines of text with room to spare), and its distance from
  // the view's right edge and from the top.
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 232;
  static constexpr int kRightMargin = 16;
  static constexpr int kTop = 48;

  StatisticsOverlay() = default;
  ~StatisticsOverlay() { destroy(); }
  StatisticsOverlay(const StatisticsOverlay&) = delete;
  StatisticsOverlay& operator=(const StatisticsOverlay&) = delete;

  // Makes the box (nothing without a GUI or when it exists).
  void create();
  void destroy();
  MyGUI::TextBox* getBox() const { return m_pText; }

  bool isHidden() const { return m_bHidden; }
  void setHidden(bool bHidden);

  // Once a rendered frame: the averages of the last full second and where the cursor points.
  void update(const Plotsmith& core, int32_t iFps, float fCpuMs, float fGpuMs,
              const InputManager* pInput = nullptr);
  const std::string& getText() const { return m_sText; }
  uint32_t getRayCount() const { return m_uRays; }

  // The box's text: every number with four significant digits; the grid line only when the
  // editor has a grid.
  static std::string buildText(int32_t iFps, float fCpuMs, float fGpuMs, const Vec3& vCamera,
                               const Vec3& vCursor, std::optional<float> gridSpacing);
  // The point of the picking world under a view pixel, or (0, 0, 0) when the ray meets nothing.
  static Vec3 cursorPoint(const Plotsmith& core, float fX, float fY);
  // The point of the picking world the ray meets first, or (0, 0, 0).
  static Vec3 castRay(const EditorCollisionWorld& world, const Vec3& vFrom, const Vec3& vTo);

private:
  MyGUI::Widget* m_pPanel = nullptr;
  MyGUI::TextBox* m_pText = nullptr;
  bool m_bHidden = false;
  std::string m_sText;
  uint32_t m_uRays = 0;
  // What the text shows; none while hidden.
  struct Shown {
    int32_t iFps = 0;
    float fCpuMs = 0.0f, fGpuMs = 0.0f;
    Vec3 vCamera{0.0f}, vCursor{0.0f};
    std::optional<float> gridSpacing;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> m_shown;
  // The last ray cast and the picking world's revision then, and the point it found.
  struct Ray {
    Vec3 vFrom{0.0f}, vTo{0.0f};
    uint64_t uRevision = 0;
    bool operator==(const Ray&) const = default;
  };
  std::optional<Ray> m_ray;
  Vec3 m_vCursor{0.0f};
};

} // namespace plotsmith
