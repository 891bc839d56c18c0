/*
 * Each frame update picks one camera, either a view requested since the last frame or the last
 * camera in the selection, and hands it to three renderer callbacks that recreate, aim and read a
 * picture. The callbacks lead to the window's own preview or to a renderer given from outside, and
 * the rest of the code does not care which. Sizes flow two ways: the menu sets the render size and
 * fits the window, while dragging the window stores a pending size that update applies later.
 */
#include "PlotsmithCommon/CameraWindow.h"

#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/CameraViewRenderer.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EntityMarker.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "core/Assert.h"

#include <MyGUI.h>

#include <algorithm>
#include <chrono>

namespace plotsmith {

namespace {

// The renderer's camera looks along -Z; an entity's looks along its +Y (a quarter turn about x).
const Quat kEntityToView = Quat(0.7071068f, 0.7071068f, 0.0f, 0.0f);
constexpr int64_t kResizeRest = 100000000; // ns

} // namespace

CameraWindow* CameraWindow::s_pInstance = nullptr;

CameraWindow::CameraWindow(Plotsmith& core, Renderer renderer)
    : m_core(core), m_renderer(std::move(renderer)) {
  if (s_pInstance != nullptr) RW_ASSERT_TEXT("s_pInstance == nullptr");
  s_pInstance = this;
  // One callback is enough to count as a given renderer; those left empty are skipped wherever
  // they are used.
  if (!m_renderer.recreate && !m_renderer.update && !m_renderer.texture) useOwnRenderer();
  m_uRenderWidth = kMinWidth;
  m_uRenderHeight = kMinHeight;
  createWindow();
  m_pMarker = EntityMarker::create(kMarkerRenderable, Transform(), Vec4(1.0f, 1.0f, 1.0f, 0.75f), false);
  if (m_pMarker) m_pMarker->setVisible(false);
}

CameraWindow::~CameraWindow() {
  // A later window takes the pointer over in its constructor, so it is cleared only while it still
  // names this one.
  if (s_pInstance == this) s_pInstance = nullptr;
  destroyGui();
  m_pMarker.reset();
  // The renderer is switched off while its callbacks still exist. They are then dropped before the
  // own preview, which they hold by raw pointer.
  if (m_renderer.update) m_renderer.update(nullptr);
  // The preview leaves the render state's list of views.
  m_renderer = {};
  if (m_pOwnRenderer && m_pOwnRenderer->isOpen()) m_pOwnRenderer->close();
  m_pOwnRenderer.reset();
}

void CameraWindow::setRenderer(Renderer renderer) {
  if (m_renderer.update) m_renderer.update(nullptr);
  m_renderer = std::move(renderer);
  // The old callbacks are already replaced here, so nothing can reach the preview once it is
  // freed.
  if (m_pOwnRenderer && m_pOwnRenderer->isOpen()) m_pOwnRenderer->close();
  m_pOwnRenderer.reset();
  m_bRendererMade = false;
  // A hidden window makes nothing yet: with m_bRendererMade false, the next setVisible(true) does
  // it at the current render size.
  if (m_bVisible && m_renderer.recreate) {
    m_renderer.recreate(m_uRenderWidth, m_uRenderHeight);
    m_bRendererMade = true;
  }
}

void CameraWindow::useOwnRenderer() {
  m_pOwnRenderer = std::make_unique<CameraViewRenderer>();
  // The callbacks capture this raw pointer, so m_pOwnRenderer must not be reset while m_renderer
  // still holds them.
  CameraViewRenderer* pPreview = m_pOwnRenderer.get();
  m_renderer.recreate = [pPreview](uint32_t uWidth, uint32_t uHeight) {
    // Opening an open preview would only be reported and keep the old size, so a new size needs a
    // close first.
    if (pPreview->isOpen()) pPreview->close();
    pPreview->open(uWidth, uHeight);
  };
  m_renderer.update = [pPreview](const View* pView) {
    if (!pPreview->isOpen()) return;
    // Without a view these defaults are passed along with false, which disables the preview.
    CameraViewRenderer::View view;
    if (pView != nullptr) {
      view.position = pView->position;
      view.orientation = pView->rotation;
      view.fFov = pView->fFov;
      view.fNear = pView->fNear;
      view.fFar = pView->fFar;
    }
    pPreview->update(view, pView != nullptr);
  };
  m_renderer.texture = [pPreview] { return pPreview->getResultTexture(); };
}

void CameraWindow::createGui() { createWindow(); }

void CameraWindow::destroyGui() {
  if (m_pView != nullptr) setWidgetTexture(m_pView, nullptr, 0, false, 0.0f, 0.0f, 1.0f, 1.0f);
  MyGUI::WidgetManager* pWidgets = MyGUI::WidgetManager::getInstancePtr();
  // When the GUI has gone first, its widgets must not be touched, so the pointers are merely
  // forgotten.
  if (pWidgets == nullptr || MyGUI::Gui::getInstancePtr() == nullptr) {
    m_pWindow = nullptr, m_pView = nullptr;
    return;
  }
  if (m_pWindow != nullptr) pWidgets->destroyWidget(m_pWindow);
  m_pWindow = nullptr, m_pView = nullptr;
  pWidgets->unregisterUnlinker(this);
}

void CameraWindow::createWindow() {
  // A second call keeps the existing window, so the constructor and createGui may both come here.
  if (m_pWindow != nullptr || MyGUI::Gui::getInstancePtr() == nullptr) return;
  // Registered so that a widget destroyed from elsewhere clears the pointers kept here, through
  // _unlinkWidget.
  MyGUI::WidgetManager::getInstance().registerUnlinker(this);
  // Docked in the view's top right corner below the menu bar, where the shell docks it, clear of
  // the properties window down the left side.
  const int iWidth = int(m_uRenderWidth) + kFrameWidth, iHeight = int(m_uRenderHeight) + kFrameHeight;
  // At the smallest render size the window is 484 by 304, so in a view 1920 wide it starts at x =
  // 1436. A view narrower than the window gives 0 rather than a negative position.
  const int iViewWidth = MyGUI::RenderManager::getInstance().getViewSize().width;
  m_pWindow = MyGUI::Gui::getInstance().createWidget<EditorWindow>(
      "EditorWindow",
      MyGUI::IntCoord(std::max(0, iViewWidth - iWidth), PlotsmithInterface::s_iMenuBarHeight, iWidth,
                      iHeight),
      MyGUI::Align::Default, "Main", "CameraWindow");
  m_pWindow->setCaption("Camera");
  m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &CameraWindow::onCloseRequested);
  m_pWindow->eventWindowChangeCoord += MyGUI::newDelegate(this, &CameraWindow::onWindowCoord);
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  root.addChild(EditorMenu::Item("1080p", [this] { setRenderSize(1920, 1080); }));
  root.addChild(EditorMenu::Item("720p", [this] { setRenderSize(1280, 720); }));
  root.addChild(EditorMenu::Item("270p", [this] { setRenderSize(480, 270); }));
  m_pWindow->getMenuBar()->setItems(root);
  // The view fills the client below the menu bar.
  MyGUI::Widget* pClient = m_pWindow->getClientWidget() != nullptr ? m_pWindow->getClientWidget() : m_pWindow;
  const int iTop = EditorStyle::getDefault()->menuBarHeight;
  m_pView = pClient
                ->createWidgetT(
                    TextureBox::getClassTypeName(), "TextureBox",
                    MyGUI::IntCoord(0, iTop, pClient->getWidth(), std::max(0, pClient->getHeight() - iTop)),
                    MyGUI::Align::Stretch, "CameraView")
                ->castType<TextureBox>();
  // Remembered so that a later event reporting the same size, such as a plain move, is not taken
  // for a resize.
  m_iWindowWidth = m_pWindow->getWidth();
  m_iWindowHeight = m_pWindow->getHeight();
  m_pWindow->setVisible(m_bVisible);
}

void CameraWindow::_unlinkWidget(MyGUI::Widget* pWidget) {
  // The view is a child of the window and goes with it, so both pointers are cleared.
  if (pWidget == m_pWindow) m_pWindow = nullptr, m_pView = nullptr;
  if (pWidget == m_pView) m_pView = nullptr;
}

int64_t CameraWindow::now() const {
  if (m_clock) return m_clock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The size is stored even before a renderer exists, and the first show then uses it.
void CameraWindow::setRenderSize(uint32_t uWidth, uint32_t uHeight) {
  m_uRenderWidth = uWidth;
  m_uRenderHeight = uHeight;
  if (m_bRendererMade && m_renderer.recreate) m_renderer.recreate(uWidth, uHeight);
  if (m_pWindow != nullptr) {
    // The new size is stored before setSize, so if that raises the coordinate event, onSizeChanged
    // sees no difference and schedules no second re-creation. For 1280 by 720 the window becomes
    // 1284 by 754.
    m_iWindowWidth = int(uWidth) + kFrameWidth;
    m_iWindowHeight = int(uHeight) + kFrameHeight;
    m_pWindow->setSize(MyGUI::IntSize(m_iWindowWidth, m_iWindowHeight));
  }
}

void CameraWindow::onWindowCoord(MyGUI::Window* pWindow) {
  onSizeChanged(pWindow->getWidth(), pWindow->getHeight());
}

// Each change replaces the pending size and restarts the wait, so a drag costs one re-creation at
// its end. A window of 700 by 200 leaves 696 by 166 for the view, which is raised to 696 by 270;
// when that is applied, the window itself grows to 700 by 304.
void CameraWindow::onSizeChanged(int iWidth, int iHeight) {
  if (iWidth == m_iWindowWidth && iHeight == m_iWindowHeight) return;
  m_iWindowWidth = iWidth;
  m_iWindowHeight = iHeight;
  m_uPendingWidth = uint32_t(std::max(iWidth - kFrameWidth, int(kMinWidth)));
  m_uPendingHeight = uint32_t(std::max(iHeight - kFrameHeight, int(kMinHeight)));
  m_iResizeDue = now() + kResizeRest;
  m_bResizePending = true;
}

void CameraWindow::onCloseRequested(EditorWindow* /*pWindow*/) { setVisible(false); }

void CameraWindow::setVisible(bool bVisible) {
  m_bVisible = bVisible;
  if (m_pWindow != nullptr) m_pWindow->setVisible(bVisible);
  // Made once and kept through later hides, which only disable it.
  if (bVisible && !m_bRendererMade && m_renderer.recreate) {
    m_renderer.recreate(m_uRenderWidth, m_uRenderHeight);
    m_bRendererMade = true;
  }
  if (!bVisible) {
    if (m_renderer.update) m_renderer.update(nullptr);
    if (m_pView != nullptr) setWidgetTexture(m_pView, nullptr, 0, false, 0.0f, 0.0f, 1.0f, 1.0f);
  }
}

// Only stored here: a second request before the next update replaces the first, and the near and
// far planes are filled in there.
void CameraWindow::requestView(const Vec3& vPosition, const Quat& rotation, float fFov) {
  m_requested.position = vPosition;
  m_requested.rotation = rotation;
  m_requested.fFov = fFov;
  m_bViewRequested = true;
}

bool CameraWindow::findSelectedCamera(View& view, Transform& at) const {
  bool bFound = false;
  const EditorCamera& camera = m_core.getCamera();
  for (const Entity& entity : m_core.m_pEntities->getSelection()) {
    if (!entity.exists() || (entity.type->getRoleFlags(entity.id) & RoleFlag::Camera) == 0) continue;
    const Transform transform = entity.type->getPivotWorldTransform(entity.id);
    // The marker takes the entity's own transform; only the view gets the quarter turn.
    at = transform;
    view.position = transform.getPosition();
    view.rotation = transform.getRotation() * kEntityToView;
    // An angle of zero means the entity gives none, and the editor camera's is used. The planes
    // come from the editor camera in both cases.
    const float fFov = entity.type->getFieldOfView(entity.id);
    view.fFov = fFov != 0.0f ? fFov : camera.m_fFov;
    view.fNear = camera.m_fNear;
    view.fFar = camera.m_fFar;
    bFound = true; // the last selected camera wins
  }
  return bFound;
}

void CameraWindow::update() {
  // Applied before the camera is handed over, so this frame is already drawn at the new size.
  if (m_bResizePending && now() >= m_iResizeDue) {
    m_bResizePending = false;
    setRenderSize(m_uPendingWidth, m_uPendingHeight);
  }
  const bool bFoundBefore = m_bCameraFound;
  View view;
  Transform at;
  // A request outranks the selection for a single frame; unless it is repeated, the next update
  // goes back to the selected camera.
  if (m_bViewRequested) {
    m_bViewRequested = false;
    view = m_requested;
    at = Transform(view.position, view.rotation, Vec3(1.0f));
    view.rotation = view.rotation * kEntityToView;
    view.fNear = 0.01f;
    view.fFar = 1000.0f;
    m_bCameraFound = true;
  } else {
    m_bCameraFound = findSelectedCamera(view, at);
  }
  // Only the step from no camera to a camera opens the window. Closed by hand while its camera
  // stays selected, it therefore remains closed until the camera is lost and found again.
  if (!m_bVisible && m_bCameraFound && !bFoundBefore) setVisible(true);
  if (m_pMarker) {
    if (m_bCameraFound) m_pMarker->setTransform(at);
    m_pMarker->setVisible(m_bVisible && m_bCameraFound);
  }
  // The pointer is to a local, so the callback must copy what it needs before it returns.
  if (m_renderer.update) m_renderer.update(m_bVisible && m_bCameraFound ? &view : nullptr);
  if (m_pView != nullptr) {
    TextureResource* pTexture = m_bVisible && m_renderer.texture ? m_renderer.texture() : nullptr;
    // The device draws the renderer's picture bottom row first: the view reads it upright.
    setWidgetTexture(m_pView, pTexture, 0, false, 0.0f, 1.0f, 1.0f, 0.0f);
  }
}

} // namespace plotsmith
