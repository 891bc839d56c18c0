// The frame of the particle editor: pacing, ticks, window messages, shortcuts, the preview's
// update, render and present, the orbit camera and the window's events.
#include "MyGuiCommon/EditorWindow.h"
#include "Resources/ResourceManager.h"
#include "Sparkbench/GuiEffectWindow.h"
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchInterface.h"
#include "bootstrap/RigworkBootstrap.h"
#include "core/FrameCounterAccess.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/input/InputManager.h"
#include "core/memory/FrameAllocator.h"
#include "core/task/ThreadContext.h"
#include "effect/ParticleDrawDevice.h"
#include "effect/ParticleSystemManager.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "renderer/FrameSettings.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"

#include <MyGUI_EditBox.h>
#include <MyGUI_InputManager.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kVkShift = 0x10, kVkControl = 0x11;

// cKey has to be an uppercase letter: Windows virtual-key codes for letter keys equal the
// uppercase ASCII codes, which is why only Shift and Control need constants.
bool pressed(const InputManager& input, char cKey) {
  return input.getKeyState(cKey) == InputManager::State_Pressed;
}

// Any widget with the focus counts here, a button as well as a text box. The F shortcut uses this
// wide test, while undo, redo and reload use the narrower edit box test.
bool guiHasKeyFocus() {
  MyGUI::InputManager* pInput = MyGUI::InputManager::getInstancePtr();
  return pInput != nullptr && pInput->getKeyFocusWidget() != nullptr;
}

// The key focus is on a text box.
bool guiHasEditFocus() {
  // Passing false makes castType return null for another widget type instead of throwing, so the
  // result can serve as a plain type test.
  MyGUI::InputManager* pInput = MyGUI::InputManager::getInstancePtr();
  return pInput != nullptr && pInput->getKeyFocusWidget() != nullptr &&
         pInput->getKeyFocusWidget()->castType<MyGUI::EditBox>(false) != nullptr;
}

} // namespace

// Splits the elapsed time into whole ticks and keeps the rest for later frames. With 2.5 ticks in
// the accumulator and a cap of at least 2, two ticks run and half a tick stays. uFrameTicks counts
// this call only, uTickNumber all ticks run so far.
void SparkbenchTicks::advance(float fFrameTime) {
  uFrameTicks = 0;
  fAccumulator += fFrameTime;
  while (fAccumulator >= kTick && uFrameTicks < kMaxTicksPerFrame) {
    ++uTickNumber;
    ++uFrameTicks;
    fAccumulator -= kTick;
  }
  // Whole ticks above the cap are dropped and counted instead of carried over, so one slow frame
  // can't burden the following ones. They don't advance uTickNumber. Afterwards the accumulator is
  // below one tick, which runPass publishes as the tick remainder.
  while (fAccumulator >= kTick) {
    fAccumulator -= kTick;
    ++uSkipped;
  }
}

void SparkbenchOrbit::zoom(int32_t iWheelDelta) {
  // A delta of 120 changes the distance by 0.5, and a positive delta moves away from the target.
  // View mode 1 reads the same distance as half its visible height, so the wheel zooms there too.
  fDistance = std::clamp(fDistance + float(iWheelDelta) * (1.0f / 240.0f), kMinDistance, kMaxDistance);
}

void SparkbenchOrbit::turn(int32_t iDx, int32_t iDy) {
  // Moving 100 units turns by one radian. fmod keeps the yaw within one full turn either way, so
  // long dragging doesn't wear down its float precision.
  fYaw = std::fmod(fYaw - float(iDx) * 0.01f, 2.0f * kPi);
  // The limits have to stay inside 0 and pi: at either end the line of sight is parallel to the +Z
  // up vector given to lookAt, which then has no sideways axis to build.
  fPitch = std::clamp(fPitch + float(iDy) * 0.01f, kMinPitch, kMaxPitch);
}

// The yaw is kept, so the view returns to the origin from the side it was last turned to, level
// with the target because the pitch is a quarter turn.
void SparkbenchOrbit::reset() {
  fDistance = 2.0f;
  fPitch = kPi / 2.0f;
  target = Vec3(0.0f);
}

Vec3 SparkbenchOrbit::eye() const {
  // Spherical coordinates around the target: pitch is measured down from +Z, yaw from +Y towards
  // +X. Yaw 0, pitch pi/2 and distance 2 put the eye at target + (0, 2, 0).
  return target + fDistance * Vec3(std::sin(fPitch) * std::sin(fYaw), std::sin(fPitch) * std::cos(fYaw),
                                   std::cos(fPitch));
}

// Builds a projection whose depth is 1 at the near plane and 0 at the far plane, for a view
// looking down -Z. Needs a non-zero width and fNear below fFar. updateGizmo inverts this matrix
// and relies on the same depth direction.
Mat4 Sparkbench::reversedPerspective(float fFovDegrees, float fWidth, float fHeight, float fNear,
                                     float fFar) {
  // Dividing by 360 halves the vertical angle and turns it into radians in one step: 90 degrees
  // become pi/4, so t is 1.
  const float t = std::tan(fFovDegrees * kPi / 360.0f);
  glm::mat4 p(0.0f);
  p[0][0] = (1.0f / t) * fHeight / fWidth;
  p[1][1] = 1.0f / t;
  p[2][2] = fNear / (fFar - fNear);
  // glm indexes column first, so this puts -z into w. At z = -fNear the depth works out as fNear /
  // fNear = 1, and at z = -fFar the two terms cancel to 0.
  p[2][3] = -1.0f;
  p[3][2] = fFar * fNear / (fFar - fNear);
  return Mat4(p);
}

bool Sparkbench::run() {
  // Restarts the clock so that the time spent before the loop isn't taken for the first frame's
  // length.
  m_lastFrame = std::chrono::steady_clock::now();
  m_bRunning = true;
  while (runPass()) {
  }
  return true;
}

bool Sparkbench::runPass() {
  // A pass entered while stopped starts its own clock, so the pause doesn't count as frame time.
  // m_bLeaving is not cleared here, so once leaving is confirmed the pass stops again below.
  if (!m_bRunning) {
    m_lastFrame = std::chrono::steady_clock::now();
    m_bRunning = true;
  }
  // Sleeps until the next frame is due rather than spinning a core while the tool is idle.
  auto now = std::chrono::steady_clock::now();
  const std::chrono::duration<double> wait =
      std::chrono::duration<double>(kMinFrameTime) - (now - m_lastFrame);
  if (wait.count() > 0.0) {
    std::this_thread::sleep_for(wait);
    // The clock is read again because sleep_for may sleep longer than asked, and the real length
    // has to go into the frame time.
    now = std::chrono::steady_clock::now();
  }
  // After a long stall the frame is cut to kMaxFrameTime. m_lastFrame still takes the real time,
  // so the excess is lost rather than made up in later passes.
  const float fDt = std::min(float(std::chrono::duration<double>(now - m_lastFrame).count()), kMaxFrameTime);
  m_lastFrame = now;
  m_ticks.advance(fDt);
  setFrameCounter(g_uTickCount, m_ticks.uFrameTicks);
  setFrameCounter(g_uCurrentTick, m_ticks.uTickNumber);
  g_fTickRemainder = m_ticks.fAccumulator;
  g_rigworkFrameTime = fDt;
  setFrameCounter(g_rigworkFrameCounter, g_rigworkFrameCounter + 1);
  FrameAllocator::resetAll();

  ToolWindowRecord* pWindow = m_bootstrap.getWindow();
  if (!pWindow || !pWindow->pWindow) {
    m_bRunning = false;
  } else if (!pWindow->pWindow->pumpMessages()) {
    // Closing the window (or Exit) asks first when an edit would be lost; while the question is
    // open, or after No, the window takes the next close again.
    pWindow->pWindow->clearQuitRequest();
    // The answer may come in a later pass, so the callback only sets a flag. The check below reads
    // it on every pass, whichever one the answer arrives in.
    askBeforeDroppingEdits([this] { m_bLeaving = true; });
  }
  if (m_bLeaving) m_bRunning = false;
  // Comes after the message pump, so shortcuts and camera see this pass's input, and before the
  // early returns, so input is also processed while the window is inactive.
  if (g_rigworkInputManager) g_rigworkInputManager->processEvents();
  if (!m_bRunning) return false;
  // An inactive window keeps the loop, its pacing and its messages alive but does no update or
  // drawing. Returning false here would end run().
  if (!m_bActive) return true;
  if (g_rigworkResourceManager) g_rigworkResourceManager->update();
  handleShortcuts();
  update(fDt);
  render(fDt);
  // The orbit moves after the draw, so a drag or wheel turn shows in the next pass.
  moveCamera();
  // The gizmo's lines of this pass are drawn by the next render.
  if (g_rigworkRenderStateManager) g_rigworkRenderStateManager->swapDebugDrawLists();
  return m_bRunning;
}

void Sparkbench::handleShortcuts() {
  const InputManager* pInput = g_rigworkInputManager;
  if (!pInput) return;
  const bool bControl = pInput->isKeyDown(kVkControl), bShift = pInput->isKeyDown(kVkShift);
  const bool bEditing = guiHasEditFocus();
  // Shift turns S into save as and Z into redo; the other letters ignore it. The tests are
  // independent, so two letters pressed in the same pass both act.
  if (bControl) {
    // These act wherever the keys are.
    if (pressed(*pInput, 'S')) bShift ? saveAs() : save();
    if (pressed(*pInput, 'O')) openDialog();
    if (pressed(*pInput, 'N')) newDocument();
    // These leave an edit box its own undo.
    if (!bEditing) {
      if (pressed(*pInput, 'Z')) bShift ? redo() : undo();
      if (pressed(*pInput, 'Y')) redo();
      if (pressed(*pInput, 'R')) reload();
    }
  }
  // F resets the view while no widget takes the keys.
  if (pressed(*pInput, 'F') && !guiHasKeyFocus()) m_orbit.reset();
}

void Sparkbench::moveCamera() {
  const InputManager* pInput = g_rigworkInputManager;
  if (!pInput) return;
  const int32_t iDx = pInput->m_iDx, iDy = pInput->m_iDy, iWheel = pInput->m_iDz;
  // A gizmo handle under the mouse or held keeps the camera still.
  const bool bGizmo = m_pInterface && m_pInterface->updateGizmo();
  // The gizmo has already been updated at this point, even for a still mouse, since its hover and
  // placement must follow every pass. Only the camera may stop early.
  if ((iDx == 0 && iDy == 0 && iWheel == 0) || bGizmo) return;
  GuiSystemManager* pGui = g_rigworkGuiSystemManager;
  if (pGui && pGui->hasMouseFocus()) return;
  m_orbit.zoom(iWheel);
  // The wheel zooms without a button; turning and panning below need button 0 held.
  if (!pInput->isButtonDown(0)) return;
  const bool bControl = pInput->isKeyDown(kVkControl);
  if (!bControl) {
    // In view mode 1 this changes yaw and pitch without a visible effect, because that view reads
    // only the target and the distance. The turn shows on return to the perspective view.
    m_orbit.turn(iDx, iDy);
  } else if (m_iViewMode == 1) {
    // Scaled by the distance, which is half the visible height here, so panning feels the same at
    // every zoom. At distance 2, a move of 100 shifts the target by 0.2.
    m_orbit.target.x += float(iDx) * 0.001f * m_orbit.fDistance;
    m_orbit.target.z -= float(iDy) * 0.001f * m_orbit.fDistance;
  } else {
    const glm::mat4 view =
        glm::lookAt(glm::vec3(m_orbit.eye()), glm::vec3(m_orbit.target), glm::vec3(0, 0, 1));
    // A view matrix's rotation part is orthonormal, so its transpose is its inverse. It turns the
    // screen's right and up directions into world space, and the target slides parallel to the
    // screen.
    const glm::mat3 toWorld = glm::transpose(glm::mat3(view));
    m_orbit.target += Vec3(toWorld * glm::vec3(float(iDx) * 0.01f, -float(iDy) * 0.01f, 0.0f));
  }
}

void Sparkbench::computeView(Mat4& view, Mat4& projection, float& fNear, float& fFar) const {
  if (m_iViewMode == 1) {
    fNear = 0.1f;
    fFar = 1500.0f;
    // Half the far distance in front of the target plane: the eye is at y = -750 and the depth
    // range reaches to about y = 750, so the effect around y = 0 lies in the middle.
    const glm::vec3 eye(m_orbit.target.x, -fFar / 2.0f, m_orbit.target.z);
    view = Mat4(glm::lookAt(eye, eye + glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)));
    // The orbit distance serves as half the visible height. At distance 2 and aspect 1.5 the view
    // spans 6 by 4 units. The height is never set to zero by onResize, which this division relies
    // on.
    const float fHalf = m_orbit.fDistance, fAspect = m_fWindowWidth / m_fWindowHeight;
    projection = Mat4(glm::ortho(-fAspect * fHalf, fAspect * fHalf, -fHalf, fHalf, fNear, fFar));
    return;
  }
  fNear = 0.1f;
  fFar = 1500.0f;
  view = Mat4(glm::lookAt(glm::vec3(m_orbit.eye()), glm::vec3(m_orbit.target), glm::vec3(0, 0, 1)));
  projection = reversedPerspective(m_fFov, m_fWindowWidth, m_fWindowHeight, fNear, fFar);
}

// Gives the gizmo the same matrices that render draws with, so a handle is picked where it is
// seen.
void Sparkbench::getPreviewView(Mat4& view, Mat4& projection) const {
  float fNear = 0.0f, fFar = 0.0f;
  computeView(view, projection, fNear, fFar);
}

Vec3 Sparkbench::getCameraPosition() const {
  // The -750 repeats computeView's -fFar / 2 for a far plane of 1500; the two have to change
  // together.
  if (m_iViewMode == 1) return Vec3(m_orbit.target.x, -750.0f, m_orbit.target.z);
  return m_orbit.eye();
}

void Sparkbench::update(float fDt) {
  if (!m_pParticles) return;
  Mat4 view, projection;
  float fNear = 0.0f, fFar = 0.0f;
  // The particle cameras are set from the current view before the particles update, so the update
  // works with this pass's camera.
  computeView(view, projection, fNear, fFar);
  if (m_iViewMode == 1) {
    m_pParticles->m_camera3d = {Vec3(m_orbit.target.x, -500.0f, m_orbit.target.z), Vec3(0, 1, 0), 1000.0f};
  } else {
    m_pParticles->m_camera3d = ParticleSystemManager::viewCamera(view, fFar);
  }
  m_pParticles->m_camera2d = {Vec3(-50.0f, -500.0f, -50.0f), Vec3(0, 1, 0), 1000.0f};
  // Pipelines of newly loaded techniques complete over the frames after the load.
  if (ParticleDrawDevice* pDevice = m_pParticles->getDrawDevice()) pDevice->completePreparedPipelines();
  m_pParticles->update(fDt, Vec3(1.0f, 0.0f, 0.0f));
  m_pParticles->takeQueue();
  updatePreviewServices(fDt);
  // Comes after the particle update, so an effect that ended in it is found finished and restarted
  // in the same pass. It uses m_pParticles unchecked and depends on the test at the top of this
  // method.
  updatePreviewInstance();
  EditorWindow::updateAll(fDt);
  if (m_pInterface) m_pInterface->update();
}

void Sparkbench::updatePreviewInstance() {
  const glm::vec3 r = glm::radians(glm::vec3(m_previewRotation));
  // The product applies Z first, then Y, then X. With angles (90, 0, 90) the point (1, 0, 0) goes
  // to (0, 1, 0) and then to (0, 0, 1). Reordering the factors changes what the stored angles
  // mean.
  const glm::mat4 m = glm::rotate(glm::mat4(1.0f), r.x, glm::vec3(1, 0, 0)) *
                      glm::rotate(glm::mat4(1.0f), r.y, glm::vec3(0, 1, 0)) *
                      glm::rotate(glm::mat4(1.0f), r.z, glm::vec3(0, 0, 1));
  const Quat rotation(glm::quat_cast(m));
  // A handle that was never made is not asked about: it is made again.
  if (m_uPreviewHandle == ParticleSystemManager::kNoHandle || m_pParticles->isFinished(m_uPreviewHandle)) {
    m_uPreviewHandle =
        m_pParticles->createParticleSystem(nameHash(ParticleSystemManager::kPreviewName), kPreviewWorld,
                                           std::numeric_limits<float>::max(), Vec3(0.0f), rotation, {}, 0);
  } else {
    // Called every pass with the current rotation, so a changed angle reaches the running effect
    // without a restart.
    m_pParticles->keepAlive(m_uPreviewHandle, Vec3(0.0f), rotation, false);
  }
}

void Sparkbench::render(float fDt) {
  const ThreadContext previous = tls_threadContext;
  tls_threadContext = ThreadContext::Render;
  // The interface follows what changed since the last frame, before anything is drawn.
  if (m_bRebuildRequested && m_pInterface) {
    m_pInterface->rebuild(m_pDocument ? m_pDocument->getSystem() : nullptr);
    // Cleared after the rebuild, so a request made during it is dropped. A bound gizmo row
    // attaches again while it is laid out and attachGizmo requests a rebuild; clearing first would
    // let that request bring on another rebuild next frame.
    m_bRebuildRequested = false;
  }
  rend::Renderer* pRenderer = m_bootstrap.getRenderer();
  rend::D3D11Device* pDevice = pRenderer ? pRenderer->getDevice() : nullptr;
  RenderStateManager* pStates = g_rigworkRenderStateManager;
  const Color& background = m_settings.m_backgroundColor;
  const float arrClear[4] = {background.r, background.g, background.b, 1.0f};
  if (pDevice) {
    pDevice->bindBackBuffer();
    pDevice->clearBackBuffer(arrClear);
  }
  Mat4 view, projection;
  FrameSettings settings;
  settings.m_bColorOverride = true;
  // Matches the back buffer's clear colour, so the scene and the bare window show the same
  // background.
  settings.m_arrOverrideColor = {arrClear[0], arrClear[1], arrClear[2], 1.0f};
  settings.m_environment.m_bNoFog = true;
  // The effect is seen against the chosen background colour, not the sky dome.
  settings.m_arrFlags[2] = true;
  computeView(view, projection, settings.m_fNearPlane, settings.m_fFarPlane);
  if (pStates) pStates->render(fDt, view, projection, settings);
  // The scene render may leave its own targets bound, so the back buffer is bound again before the
  // interface is drawn over it.
  if (pDevice) pDevice->bindBackBuffer();
  if (g_rigworkPopUpManager) g_rigworkPopUpManager->update();
  if (m_pInterface && m_pInterface->getGuiEffectWindow()) m_pInterface->getGuiEffectWindow()->update();
  GuiSystemManager* pGui = g_rigworkGuiSystemManager;
  if (pGui && pGui->isCreated()) {
    pGui->frameUpdate(fDt);
    pGui->render();
    pGui->applyPendingKeyFocus();
    // The GUI particle scene over the interface, scaled as the game draws it.
    if (pStates && pDevice && pGui->getGuiHeight() > 0)
      pStates->renderGuiScene(float(pDevice->getBackBufferHeight()) / float(pGui->getGuiHeight()) * 9.0f);
  }
  if (pDevice) {
    try {
      m_bootstrap.present();
    } catch (...) {
      // The thread context has to be put back before the exception leaves, or the caller would go
      // on marked as the render thread.
      tls_threadContext = previous;
      throw;
    }
    pRenderer->setViewport(0.0f, 0.0f, float(pDevice->getBackBufferWidth()),
                           float(pDevice->getBackBufferHeight()));
  }
  tls_threadContext = ThreadContext::PreRend;
  // The edit history is handled last, after the interface has processed this frame, and under the
  // PreRend context instead of Render.
  updateEditHistory();
  tls_threadContext = previous;
}

void Sparkbench::onResize(uint16_t uWidth, uint16_t uHeight) {
  // A minimised window reports no size.
  if (uWidth == 0 || uHeight == 0) return;
  rend::Renderer* pRenderer = m_bootstrap.getRenderer();
  rend::D3D11Device* pDevice = pRenderer ? pRenderer->getDevice() : nullptr;
  RenderStateManager* pStates = g_rigworkRenderStateManager;
  // Targets are rebuilt only for a real change of size, so a repeated event with the same size
  // costs nothing here.
  if (pStates && (pStates->getViewWidth() != uWidth || pStates->getViewHeight() != uHeight)) {
    pStates->destroyRenderTargets();
    pStates->createRenderTargets(uWidth, uHeight);
    pStates->setViewSize(uWidth, uHeight);
  }
  if (pDevice) {
    if (const int32_t iResult = pDevice->resizeBuffers(uWidth, uHeight); iResult != rend::DeviceResult::Ok) {
      // Reported and kept: the next frame draws at the old size rather than ending the tool from
      // inside the window's event.
      RW_LOG_ERROR("Failed to resize renderer to dimensions ", uWidth, " x ", uHeight, " code: ", iResult);
      return;
    }
  }
  // The GUI keeps its layout size and stays centred in the window.
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager; pGui && pGui->isCreated()) {
    // Half the difference on each side: a window 1920 wide with a 1280 layout gives 320. A smaller
    // window gives a negative offset, which cuts both sides evenly.
    pGui->m_iOffsetX = (int32_t(uWidth) - pGui->getGuiWidth()) / 2;
    pGui->m_iOffsetY = (int32_t(uHeight) - pGui->getGuiHeight()) / 2;
    pGui->setViewSize(uWidth, uHeight);
  }
  // These feed the projection's aspect and the gizmo's mouse ray, so both follow the new size
  // together.
  m_fWindowWidth = float(uWidth);
  m_fWindowHeight = float(uHeight);
}

void Sparkbench::onActivate(bool bActive) {
  if (InputManager* pInput = g_rigworkInputManager) {
    // Runs on gaining and on losing the focus. A key released while another window is active sends
    // no message here, so without the reset Control could seem held after switching back.
    std::fill(std::begin(pInput->m_arrKeyDown), std::end(pInput->m_arrKeyDown), uint8_t(0));
    std::fill(std::begin(pInput->m_arrKeyStates), std::end(pInput->m_arrKeyStates), 0);
    std::fill(std::begin(pInput->m_arrButtonDown), std::end(pInput->m_arrButtonDown), uint8_t(0));
    std::fill(std::begin(pInput->m_arrButtonStates), std::end(pInput->m_arrButtonStates), 0);
  }
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager; pGui && pGui->isCreated()) pGui->resetInputFocus();
  m_bActive = bActive;
}

void Sparkbench::onSetCursor() {
  if (GuiSystemManager* pGui = g_rigworkGuiSystemManager; pGui && pGui->isCreated()) pGui->setCursor();
}
