#pragma once
// One item shown as a slowly turning model inside a window's canvas: a block as a 2 x 2 x 2 cube of
// itself, a slant or a part of its own size, a blueprint-based item as its creation. Its bodies go
// into the in-game GUI manager's preview shape group on a transform of their own, and the canvas
// draws the preview scene through a camera at the origin looking along +Y with Z up; the item sits
// centred on its bounds, tilted towards the camera and pushed back until it fits the canvas. The
// owner binds it to a canvas, sets the item when its selection changes and, every frame it shows,
// turns it (applyTransform) and hands the camera to the canvas (setCamera). A tool shows the model
// its tool set names for previews ("previewRenderable", turned by its "previewRotation"), listed
// in the preview scene: white, the paint tool tinted its own cyan. Items that are neither (unknown
// uuids, tools without a preview model) show nothing and fit a metre box. Main thread only.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "gui/CanvasHandler.h"

#include <cstdint>
#include <memory>
#include <vector>

class AnimatedMesh;
class ShapeGridData;
class SkinnedModel;
namespace MyGUI {
class Canvas;
} // namespace MyGUI

class ItemPreview {
public:
  // The fixed tilt of every preview: a turn of 25 degrees about X.
  static const Quat kTilt;
  // Turn speed of the owners' previews, radians a second (20 degrees).
  static constexpr float kTurnSpeed = 0.34906584f;
  static constexpr float kFieldOfView = 36.0f;
  // The tint of a tool's preview model: white, the paint tool #00ffe0.
  static inline const Vec4 kToolTint{1.0f, 1.0f, 1.0f, 1.0f};
  static inline const Vec4 kPaintToolTint{0.0f, 1.0f, 224.0f / 255.0f, 1.0f};

  ItemPreview();
  ~ItemPreview();
  ItemPreview(const ItemPreview&) = delete;
  ItemPreview& operator=(const ItemPreview&) = delete;

  // Binds the preview to a canvas (null releases the earlier one): the aspect follows the
  // canvas, which gets a render-target texture redrawn on request.
  void setCanvas(MyGUI::Canvas* pCanvas);
  // Releases the canvas texture and takes the model out of the preview group.
  void release();
  // Builds the preview of the item; the nil uuid clears it.
  void setItem(const Uuid& item);
  // Takes the model out of the preview group (a closed window); setItem puts one back.
  void hide();
  // Places the item turned by the angle (radians) about the vertical axis.
  void applyTransform(float fAngle);
  // Gives the canvas the preview's camera, which redraws it.
  void updateCamera();

  // The distance at which a box (centred, turned by the rotation) fits a canvas of the aspect:
  // the larger of the horizontal and the vertical fit.
  static float fitDistance(const Vec3& boxMin, const Vec3& boxMax, const Quat& rotation, float fAspect);
  // The orientation an item is shown in before the tilt: the shape database's stored preview
  // orientation, or a fixed one for an item without a shape.
  static Quat storedOrientation(const Uuid& item);

  float m_fAngle = 0.0f;
  const Uuid& getItem() const { return m_item; }
  const Mat4& getView() const { return m_view; }
  const Quat& getRotation() const { return m_rotation; }
  const Vec3& getCentreOffset() const { return m_centreOffset; }
  float getDistance() const { return m_fDistance; }
  float getAspect() const { return m_fAspect; }
  size_t getBodyCount() const { return m_vecBodies.size(); }
  // The tool model shown (null for a shape or nothing).
  const std::shared_ptr<AnimatedMesh>& getToolMesh() const { return m_pToolMesh; }
  const SkinnedModel* getToolModel() const { return m_pToolModel.get(); }
  // The model matrix of the last applyTransform.
  const Mat4& getModel() const { return m_model; }
  const CanvasHandler& getCanvas() const { return m_canvas; }

private:
  struct Body {
    uint32_t uRenderId = 0;
    Mat4 local = Mat4::identity;
  };
  void clearModel();
  bool ensureTransform();
  // Shows the tool's preview model; false (nothing shown) when it has none or it does not load.
  bool showToolModel(const Uuid& item, Vec3& boxMin, Vec3& boxMax);

  CanvasHandler m_canvas;
  Uuid m_item;
  Mat4 m_view = Mat4::identity;
  Quat m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_centreOffset{0.0f};
  float m_fDistance = 1.0f;
  float m_fAspect = 1.0f;
  Mat4 m_model = Mat4::identity;
  std::shared_ptr<ShapeGridData> m_pShapeGrid;
  std::vector<Body> m_vecBodies;
  std::shared_ptr<AnimatedMesh> m_pToolMesh;
  std::unique_ptr<SkinnedModel> m_pToolModel;
  // The preview's own transforms, one a body, made with the first body shown.
  std::vector<uint32_t> m_vecTransformIds;
  std::vector<uint32_t> m_vecTransformIndices;
};
