#pragma once
// The tile editor's properties panel: the entity selected last, its name, its transform as the
// "Position", "Rotation" (degrees, X-Y-Z angles) and "Scale" rows, and under them the rows its kind
// draws. Editing a number moves, turns or scales the entity at once; the layout's changed hook
// then asks the core for an undo state, so a burst of edits becomes one undo step. The panel keeps
// showing the entity it showed last while the selection is empty, and hides itself once that
// entity is gone. Main thread only.
#include "PlotsmithCommon/EntityTypeI.h"
#include "core/math/MathTypes.h"

#include <memory>

struct EditorCallbacks;
class EditorWindow;
class WidgetLayout;

namespace plotsmith {

class PropertiesWindow {
public:
  // The kind's scale flags: scalable, shown four times the stored scale, uniform, height fixed.
  static constexpr uint8_t kScalable = 1;
  static constexpr uint8_t kScaledFourTimes = 2;
  static constexpr uint8_t kUniformScale = 4;
  static constexpr uint8_t kHeightFixed = 8;

  PropertiesWindow(EditorWindow* pWindow, const EditorCallbacks& context);
  ~PropertiesWindow();
  PropertiesWindow(const PropertiesWindow&) = delete;
  PropertiesWindow& operator=(const PropertiesWindow&) = delete;

  // Draws the panel for the selected entity (or the one shown last while it still exists).
  void update();
  // Writes the shown position, rotation and scale to the entity.
  void applyTransform(Entity entity);
  // The shown values, as the rows bind them (a commit writes them, then applyTransform runs).
  Vec3& shownPosition() { return m_position; }
  Vec3& shownRotation() { return m_rotation; }
  Vec3& shownScale() { return m_scale; }
  // The window took the focus: its entity, when deselected, becomes the selection again.
  void onFocusChanged(EditorWindow* pWindow);
  // A new document or a closed one: nothing is shown any more.
  void reset() { m_entity = Entity(); }

  // The kind's default scale: 0.25 for harvestables, 1 for the others.
  static float defaultScale(const Entity& entity);
  // The shown angles (degrees) of a rotation and the rotation of shown angles.
  static Vec3 toShownAngles(const Quat& rotation);
  static Quat fromShownAngles(const Vec3& vDegrees);

  EditorWindow* getWindow() const { return m_pWindow; }
  WidgetLayout* getLayout() const { return m_pLayout.get(); }
  Entity getShownEntity() const { return m_entity; }

private:
  EditorWindow* m_pWindow = nullptr;
  std::unique_ptr<WidgetLayout> m_pLayout;
  Entity m_entity;
  Vec3 m_position{0.0f};
  Vec3 m_rotation{0.0f};
  Vec3 m_scale{1.0f};
};

} // namespace plotsmith
