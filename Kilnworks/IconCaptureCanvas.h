#pragma once
// Captures the preview scene into icon pictures. A process sets up the scene of one subject, hands
// the camera over (setMatrices) and queues one capture per picture it wants of that scene; the next
// frame the GUI draws serves the canvas's update, and every queued capture is then rendered with
// the scene and camera of that moment into an off-screen target of the canvas size, scaled down
// to the icon size (Catmull-Rom) and written to its file. The scene must stay unchanged until that
// frame has run. Main thread only (the canvas's update runs inside the GUI's frame, which also
// owns the renderer).
#include "core/math/MathTypes.h"

#include <cstdint>
#include <deque>
#include <string>

namespace MyGUI {
class Canvas;
class IRenderTarget;
} // namespace MyGUI

class BufferResource;

class IconCaptureCanvas {
public:
  struct CaptureRequest {
    std::string sPath; // data path macros allowed
    int32_t iIconWidth = 0;
    int32_t iIconHeight = 0;
  };
  static constexpr float kNearPlane = 0.01f;
  static constexpr float kFarPlane = 150.0f;
  // The preview layers drawn: characters (customisation) or shapes and tools.
  static constexpr uint32_t kCharacterLayerMask = 10;
  static constexpr uint32_t kShapeLayerMask = 4;

  IconCaptureCanvas(bool bCharacter, const std::string& sCubeMap);
  ~IconCaptureCanvas();
  IconCaptureCanvas(const IconCaptureCanvas&) = delete;
  IconCaptureCanvas& operator=(const IconCaptureCanvas&) = delete;

  // Releases the previous canvas, creates the widget's render-target texture and serves its
  // updates from now on; the texture is asked to update once.
  void attach(MyGUI::Canvas* pCanvas);
  // False when no canvas is attached; otherwise the canvas's texture and update delegate go and
  // the canvas is forgotten (the widget stays its creator's).
  bool releaseTexture();
  // The camera of the next captures; the canvas is asked to update in the GUI's next frame.
  void setMatrices(const Mat4& projection, const Mat4& view);
  // A GUI render target named after the path's last component, of the canvas size, and the
  // request to write it at the icon size.
  void queueCapture(int32_t iIconWidth, int32_t iIconHeight, int32_t iCanvasWidth, int32_t iCanvasHeight,
                    const std::string& sPath);
  // What the canvas's update does: nothing for a resize alone; otherwise every queued capture,
  // oldest first.
  void serveUpdate(bool bTextureChanged, bool bRequested);
  // The preview light's direction in the scene (z up); by default from above, over the viewer's
  // left shoulder.
  void setLightDirection(const Vec3& direction) { m_lightDirection = direction; }
  // A constant buffer bound at a slot of the pixel stage for each capture (the GUI's frame binds
  // its own between captures); none: nothing is bound.
  void setPassConstants(BufferResource* pBuffer, uint32_t uSlot) {
    m_pPassConstants = pBuffer;
    m_uPassConstantSlot = uSlot;
  }

  // The name of the target texture a path's capture renders into.
  static std::string targetNameOf(const std::string& sPath);

  MyGUI::Canvas* getCanvas() const { return m_pCanvas; }
  size_t getQueuedCount() const { return m_deqCaptures.size(); }
  const Mat4& getProjection() const { return m_projection; }
  const Mat4& getView() const { return m_view; }
  uint32_t getLayerMask() const { return m_bCharacter ? kCharacterLayerMask : kShapeLayerMask; }
  const std::string& getCubeMap() const { return m_sCubeMap; }
  // Captures written / not written (no target, nothing to draw with, or the file write failed).
  uint32_t getWrittenCount() const { return m_uWritten; }
  uint32_t getFailedCount() const { return m_uFailed; }

private:
  void renderPreview(MyGUI::IRenderTarget* pTarget, int32_t iWidth, int32_t iHeight) const;
  bool capture(const CaptureRequest& request);

  MyGUI::Canvas* m_pCanvas = nullptr;
  Mat4 m_projection = Mat4::identity;
  Mat4 m_view = Mat4::identity;
  std::deque<CaptureRequest> m_deqCaptures;
  bool m_bCharacter = false;
  std::string m_sCubeMap;
  Vec3 m_lightDirection{0.3f, 0.55f, -0.78f};
  BufferResource* m_pPassConstants = nullptr;
  uint32_t m_uPassConstantSlot = 0;
  uint32_t m_uWritten = 0;
  uint32_t m_uFailed = 0;
};
