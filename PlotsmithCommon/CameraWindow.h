#pragma once
// The tile editor's camera window "CameraWindow": a small view ("CameraView") of what a selected
// camera entity sees (or a view another window asks for), drawn by its view renderer (its own
// cutscene preview unless it is given another). The interface shell makes it with its windows,
// docks it, and destroys it with them; the core updates it once a frame.
// It shows itself when a camera becomes selected while it is hidden, never hides itself, and its
// close button hides it (the renderer stops). Its menu bar sets the render size (1080p, 720p,
// 270p); resizing the window re-creates the renderer at the new size (never below 480 x 270) once
// the size has rested 0.1 s. The viewed camera is marked in the scene by the camera model
// ("node_camera.rend", white at three quarters), shown while the window shows a camera. Main
// thread; without a GUI there is no window, and the view still follows the selection.
#include "core/math/MathTypes.h"
#include "core/math/Transform.h"

#include <MyGUI_IUnlinkWidget.h>

#include <cstdint>
#include <functional>
#include <memory>

class EditorWindow;
class TextureBox;
class TextureResource;
namespace MyGUI {
class Window;
}

namespace plotsmith {

class CameraViewRenderer;
class EntityMarker;
class Plotsmith;

class CameraWindow : public MyGUI::IUnlinkWidget {
public:
  // A camera of one frame: where it stands and looks, and its vertical angle and planes.
  struct View {
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fFov = 45.0f;
    float fNear = 0.01f;
    float fFar = 1000.0f;
  };
  // The view renderer: made anew at a size, given its camera each frame (null: disabled), and its
  // picture.
  struct Renderer {
    std::function<void(uint32_t, uint32_t)> recreate;
    std::function<void(const View*)> update;
    std::function<TextureResource*()> texture;
  };
  static constexpr const char* kMarkerRenderable = "$GAME_DATA/Nodes/Renderable/node_camera.rend";
  static constexpr uint32_t kMinWidth = 480;
  static constexpr uint32_t kMinHeight = 270;
  // The window's frame around the view.
  static constexpr int kFrameWidth = 4;
  static constexpr int kFrameHeight = 34;

  // Given no renderer (none of its three) the window draws through a CameraViewRenderer of its own.
  explicit CameraWindow(Plotsmith& core, Renderer renderer = {});
  ~CameraWindow() override;
  CameraWindow(const CameraWindow&) = delete;
  CameraWindow& operator=(const CameraWindow&) = delete;
  void _unlinkWidget(MyGUI::Widget* pWidget) override;

  // The window goes with the GUI when it is rebuilt (destroy, then create again).
  void createGui();
  void destroyGui();
  // Once a frame, after the selection changed and before the renderer draws.
  void update();
  // Re-creates the renderer at the size and fits the window around it.
  void setRenderSize(uint32_t uWidth, uint32_t uHeight);
  // Shows this view once at the next update (the data windows' camera previews).
  void requestView(const Vec3& vPosition, const Quat& rotation, float fFov);
  void setVisible(bool bVisible);
  bool isVisible() const { return m_bVisible; }
  // The window's size changed (the window's own event calls it; tests may too).
  void onSizeChanged(int iWidth, int iHeight);

  bool cameraFound() const { return m_bCameraFound; }
  // The mark at the viewed camera; null only when it could not be allocated.
  const EntityMarker* getMarker() const { return m_pMarker.get(); }
  // The renderer is made the first time the window shows.
  bool rendererMade() const { return m_bRendererMade; }
  uint32_t getRenderWidth() const { return m_uRenderWidth; }
  uint32_t getRenderHeight() const { return m_uRenderHeight; }
  EditorWindow* getWindow() const { return m_pWindow; }
  // The steady clock in nanoseconds; tests may fix it.
  std::function<int64_t()> m_clock;

  static CameraWindow* s_pInstance;

  // Draws through another view renderer from now on (its own preview, if any, is let go); the
  // new one is made at the next show.
  void setRenderer(Renderer renderer);
  // The own preview, when the window draws through it (null with a given renderer).
  const CameraViewRenderer* getOwnRenderer() const { return m_pOwnRenderer.get(); }

private:
  void useOwnRenderer();
  void createWindow();
  void onWindowCoord(MyGUI::Window* pWindow);
  void onCloseRequested(EditorWindow* pWindow);
  int64_t now() const;
  bool findSelectedCamera(View& view, Transform& at) const;

  Plotsmith& m_core;
  std::unique_ptr<CameraViewRenderer> m_pOwnRenderer;
  Renderer m_renderer;
  std::unique_ptr<EntityMarker> m_pMarker;
  EditorWindow* m_pWindow = nullptr;
  TextureBox* m_pView = nullptr;
  bool m_bVisible = false;
  bool m_bRendererMade = false;
  bool m_bCameraFound = false;
  bool m_bViewRequested = false;
  View m_requested;
  int m_iWindowWidth = 0, m_iWindowHeight = 0;
  uint32_t m_uRenderWidth = 0, m_uRenderHeight = 0;
  bool m_bResizePending = false;
  uint32_t m_uPendingWidth = 0, m_uPendingHeight = 0;
  int64_t m_iResizeDue = 0;
};

} // namespace plotsmith
