#include "PlotsmithCommon/StatisticsOverlay.h"

#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/GridEntityType.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "core/input/InputManager.h"

#include <MyGUI_Gui.h>
#include <MyGUI_RenderManager.h>
#include <MyGUI_TextBox.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <sstream>

namespace plotsmith {

namespace {

// Clear of the view's left edge on a narrow view.
constexpr int kLeftMargin = 16;

} // namespace

void StatisticsOverlay::create() {
  MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr();
  if (m_pPanel != nullptr || pGui == nullptr) return;
  const int iLeft =
      std::max(kLeftMargin, MyGUI::RenderManager::getInstance().getViewSize().width - kRightMargin - kWidth);
  // Beneath every editor window: a window docked at the top right (the camera window, the colour
  // editor) covers the box, not the other way round.
  m_pPanel = pGui->createWidget<MyGUI::Widget>("WhiteSkin", MyGUI::IntCoord(iLeft, kTop, kWidth, kHeight),
                                               MyGUI::Align::Right | MyGUI::Align::Top, "Back");
  m_pPanel->setColour(MyGUI::Colour(0.0f, 0.0f, 0.0f));
  m_pPanel->setAlpha(0.6f);
  m_pPanel->setNeedMouseFocus(false);
  m_pText = m_pPanel->createWidget<MyGUI::TextBox>(
      "TextBox", MyGUI::IntCoord(8, 6, kWidth - 16, kHeight - 12), MyGUI::Align::Stretch, kWidgetName);
  m_pText->setTextColour(MyGUI::Colour::White);
  m_pText->setTextAlign(MyGUI::Align::Left | MyGUI::Align::Top);
  m_pText->setNeedMouseFocus(false);
  m_pText->setCaption(m_sText);
  m_pPanel->setVisible(!m_bHidden);
}

void StatisticsOverlay::destroy() {
  if (m_pPanel == nullptr) return;
  if (MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr()) pGui->destroyWidget(m_pPanel);
  m_pPanel = nullptr;
  m_pText = nullptr;
}

void StatisticsOverlay::setHidden(bool bHidden) {
  m_bHidden = bHidden;
  if (m_bHidden) {
    m_sText.clear();
    m_shown.reset();
    m_ray.reset();
  }
  if (m_pText != nullptr) m_pText->setCaption(m_sText);
  if (m_pPanel != nullptr) m_pPanel->setVisible(!m_bHidden);
}

void StatisticsOverlay::update(const Plotsmith& core, int32_t iFps, float fCpuMs, float fGpuMs,
                               const InputManager* pInput) {
  if (m_bHidden) {
    m_sText.clear();
    m_shown.reset();
    m_ray.reset();
    if (m_pText != nullptr) m_pText->setCaption(m_sText);
    return;
  }
  if (pInput == nullptr) pInput = g_rigworkInputManager;
  const float fX = pInput != nullptr ? float(pInput->m_iX) : 0.0f;
  const float fY = pInput != nullptr ? float(pInput->m_iY) : 0.0f;
  const EditorCamera& camera = core.getCamera();
  // The point under the cursor is asked of the picking world again only when the ray or the world
  // changed since the last cast: a still frame casts none.
  const EditorCollisionWorld& world = core.getCollisionWorld();
  Ray ray;
  core.getMouseRay(fX, fY, ray.vFrom, ray.vTo);
  ray.uRevision = world.getRevision();
  if (!m_ray || !(*m_ray == ray)) {
    m_vCursor = castRay(world, ray.vFrom, ray.vTo);
    m_ray = ray;
    ++m_uRays;
  }
  const Vec3 vCursor = m_vCursor;
  // The figures change once a second, the points only as the camera or the cursor moves: the text
  // is written again only when one of them did.
  std::optional<float> gridSpacing;
  if (core.m_pEntities != nullptr)
    if (const GridEntityType* pGrid = core.m_pEntities->getEntityType<GridEntityType>())
      gridSpacing = pGrid->getSpacing();
  const Shown shown{iFps, fCpuMs, fGpuMs, camera.m_position, vCursor, gridSpacing};
  if (m_shown && *m_shown == shown) return;
  m_shown = shown;
  std::string sText = buildText(iFps, fCpuMs, fGpuMs, camera.m_position, vCursor, gridSpacing);
  // A caption set anew makes the GUI lay out again every text drawn with it, even when it is the
  // same: the figures change once a second, the rest only as the camera or the cursor moves.
  if (sText == m_sText) return;
  m_sText = std::move(sText);
  if (m_pText != nullptr) m_pText->setCaption(m_sText);
}

std::string StatisticsOverlay::buildText(int32_t iFps, float fCpuMs, float fGpuMs, const Vec3& vCamera,
                                         const Vec3& vCursor, std::optional<float> gridSpacing) {
  std::ostringstream out;
  out.precision(4);
  out << "FPS: " << iFps << "\n";
  out << "Rendering Time CPU " << fCpuMs << "\n";
  out << "Rendering Time GPU " << fGpuMs << "\n\n";
  out << "Camera Position " << vCamera.x << " " << vCamera.y << " " << vCamera.z << "\n";
  out << "Cursor Position " << vCursor.x << " " << vCursor.y << " " << vCursor.z << "\n";
  if (gridSpacing) out << "Grid Spacing " << *gridSpacing;
  return out.str();
}

Vec3 StatisticsOverlay::cursorPoint(const Plotsmith& core, float fX, float fY) {
  Vec3 vFrom(0.0f), vTo(0.0f);
  core.getMouseRay(fX, fY, vFrom, vTo);
  return castRay(core.getCollisionWorld(), vFrom, vTo);
}

Vec3 StatisticsOverlay::castRay(const EditorCollisionWorld& world, const Vec3& vFrom, const Vec3& vTo) {
  const btCollisionWorld* pWorld = world.readWorld();
  if (pWorld == nullptr) return Vec3(0.0f);
  const btVector3 from(vFrom.x, vFrom.y, vFrom.z), to(vTo.x, vTo.y, vTo.z);
  btCollisionWorld::ClosestRayResultCallback result(from, to);
  // Only objects of the default group: the gizmo's handles and helpers stay out of it.
  result.m_collisionFilterGroup = 1;
  result.m_collisionFilterMask = 1;
  pWorld->rayTest(from, to, result);
  if (!result.hasHit()) return Vec3(0.0f);
  return Vec3(result.m_hitPointWorld.x(), result.m_hitPointWorld.y(), result.m_hitPointWorld.z());
}

} // namespace plotsmith
