#pragma once
// Connects a 3D preview to the GUI: it owns the render-target texture of one canvas widget and,
// whenever the canvas asks for an update, has the preview renderer draw the preview scene into it
// with its camera; it also serves queued requests to render the preview into an image file of a
// given size. What the preview scene holds is its owner's; the handler supplies the camera, the
// projection, the target and the background. Main thread only.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <deque>
#include <string>

namespace MyGUI {
class Canvas;
class IRenderTarget;
} // namespace MyGUI

// What the preview renderer is handed for one render.
struct PreviewDescription {
  Mat4 camera;
  Mat4 viewProjection;
  float fAspectWidth = 1.0f;
  float fAspectHeight = 1.0f;
  float fNear = 0.1f;
  float fFar = 1000.0f;
  int32_t iViewportWidth = 0;
  int32_t iViewportHeight = 0;
  std::string sBackground; // the background picture, empty for none
  uint32_t uViewIndex = 4;
  std::string sCubeMap = "preview";
  // The direction the preview's light travels in the scene's frame: by default from above (+y) and
  // the viewer's side (+z).
  Vec3 lightDirection{0.35f, -0.8f, -0.5f};
};

// The renderer of the preview scene (the render state manager fills it when it exists).
class PreviewRendererInterface {
public:
  virtual ~PreviewRendererInterface() = default;
  // Draws into the target that the caller has begun.
  virtual void renderPreview(const PreviewDescription& description, MyGUI::IRenderTarget* pTarget) = 0;
  // Writes the target's texture to an image file at its own size; false when it cannot.
  virtual bool saveTextureToImageFile(const std::string& sTextureName, const std::string& sPath) = 0;
};
void setPreviewRenderer(PreviewRendererInterface* pRenderer);
PreviewRendererInterface* getPreviewRenderer();

class CanvasHandler {
public:
  struct Request {
    int32_t iId = 0;
    std::string sPath;
    bool bDrawBackground = false;
    int32_t iWidth = 0;
    int32_t iHeight = 0;
  };
  static constexpr const char* kBackground = "$GAME_DATA/Textures/Gui/steam_preview_background.png";

  CanvasHandler();
  ~CanvasHandler();
  CanvasHandler(const CanvasHandler&) = delete;
  CanvasHandler& operator=(const CanvasHandler&) = delete;

  void attach(MyGUI::Canvas* pCanvas);
  // False when no canvas was attached.
  bool release();
  void setCamera(const Mat4& camera, float fFieldOfView);
  int32_t addRequest(int32_t iWidth, int32_t iHeight, const std::string& sPath, bool bDrawBackground);
  // The oldest id of a written request, or 0.
  int32_t takeFinished();
  void setDrawBackground(bool bDraw) { m_bDrawBackground = bDraw; }
  void setViewMatrix(const Mat4& view) { m_view = view; }
  // For a scene whose up or viewer side is not the default's.
  void setLightDirection(const Vec3& direction) { m_lightDirection = direction; }

  // The reversed-depth projection of a field of view (degrees) and an aspect.
  static Mat4 makeProjection(float fFieldOfView, float fAspectWidth, float fAspectHeight);
  const Mat4& getCamera() const { return m_camera; }
  float getFieldOfView() const { return m_fFieldOfView; }
  size_t getQueuedCount() const { return m_deqRequests.size(); }
  MyGUI::Canvas* getCanvas() const { return m_pCanvas; }
  // What the canvas's update does: the live view, then every queued request.
  void serveUpdate(bool bTextureChanged, bool bRequested);

private:
  void render(MyGUI::IRenderTarget* pTarget, float fAspectWidth, float fAspectHeight, int32_t iViewportWidth,
              int32_t iViewportHeight, bool bDrawBackground, const Mat4& view);

  MyGUI::Canvas* m_pCanvas = nullptr;
  bool m_bDrawBackground = false;
  Mat4 m_camera = Mat4::identity;
  Mat4 m_view = Mat4::identity;
  float m_fFieldOfView = 45.0f;
  Vec3 m_lightDirection{0.35f, -0.8f, -0.5f};
  int32_t m_iNextRequestId = 1;
  std::deque<Request> m_deqRequests;
  std::deque<int32_t> m_deqFinished;
};
