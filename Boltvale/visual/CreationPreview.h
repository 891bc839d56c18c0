#pragma once
// A creation shown turning in a window's preview canvas: its blocks, parts and joints go into the
// in-game GUI manager's preview shape group, each body on a transform of its own that follows the
// model preview camera's turn, and the canvas draws the preview scene through that camera. The
// owning window attaches the canvas when it builds, shows a blueprint when one is selected and
// calls update every frame. Main thread only.
#include "Boltvale/visual/ModelPreviewGenerator.h"
#include "gui/CanvasHandler.h"

#include <cstdint>
#include <string>
#include <vector>

struct BlueprintVisuals;
namespace MyGUI {
class Canvas;
} // namespace MyGUI

class CreationPreview {
public:
  CreationPreview();
  ~CreationPreview();
  CreationPreview(const CreationPreview&) = delete;
  CreationPreview& operator=(const CreationPreview&) = delete;

  // The canvas to draw into (null detaches); the camera's mouse handling binds to it.
  void attach(MyGUI::Canvas* pCanvas);
  // Shows the creation of a blueprint's JSON text; false (and nothing shown) when it does not read.
  bool showBlueprintText(const std::string& sText);
  void show(const BlueprintVisuals& visuals);
  void clear();
  // The camera's step and the model's turn, then the canvas's redraw.
  void update(float fDt);
  // Whether the creation turns by itself until the player drags it (on for a creation just shown).
  void setTurning(bool bTurning) { m_camera.setSpinEnabled(bTurning); }
  // A picture of the preview as it is seen now (over the canvas's background picture when asked,
  // else on a clear ground), written to the image file at the canvas's next redraw; false when no
  // canvas or preview renderer would draw it. The request's id (0 for none) tells its picture
  // apart from others asked for meanwhile.
  int32_t requestPicture(int32_t iWidth, int32_t iHeight, const std::string& sPath, bool bBackground = false);
  // Whether a requested picture was written since the last call.
  bool takeFinishedPicture() { return m_canvas.takeFinished() != 0; }
  // The id of the oldest picture written and not yet taken, or 0.
  int32_t takeFinishedRequest() { return m_canvas.takeFinished(); }

  size_t getBodyCount() const { return m_vecBodies.size(); }
  size_t getPartCount() const { return m_uParts; }
  const CanvasHandler& getCanvas() const { return m_canvas; }
  const ModelPreviewGenerator& getCamera() const { return m_camera; }

private:
  struct Body {
    uint32_t uRenderId = 0;
    uint32_t uTransformId = 0;
    uint32_t uTransformIndex = 0;
    Mat4 local = Mat4::identity;
  };
  void placeBodies(const Mat4& model);

  CanvasHandler m_canvas;
  ModelPreviewGenerator m_camera;
  std::vector<Body> m_vecBodies;
  size_t m_uParts = 0;
  bool m_bAttached = false;
};
