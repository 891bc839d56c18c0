// The viewport gizmo of the emitter panel's "Shape Position", "Shape Rotation" and "Gravity" rows:
// the rows' buttons bind it, the frame's update moves it with the mouse and writes it back.
#include "MyGuiCommon/WidgetLayout.h"
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchInterface.h"
#include "core/input/InputManager.h"
#include "editor/TransformTool.h"
#include "renderer/DebugDrawer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <xxhash.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kTranslateIcon = "$GAME_DATA/Gui/Editor/ed_icon_translate.png";
constexpr const char* kRotateIcon = "$GAME_DATA/Gui/Editor/ed_icon_rotate.png";
const Vec4 kArrowColour(0.0f, 1.0f, 0.0f, 1.0f);

// p must point at three consecutive floats, as it must for store below.
Vec3 vectorAt(const float* p) { return Vec3(p[0], p[1], p[2]); }

void store(float* p, const Vec3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// The ring drag's two lines go with the drag.
void removeRingLines() {
  if (rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance()) {
    pDrawer->removeNamedArrow("Entities::Arrow0");
    pDrawer->removeNamedArrow("Entities::Arrow1");
  }
}

} // namespace

Vec3 gizmoAnglesOf(const Quat& q) {
  // The inverse of the binding's eulerToQuat(-angles), so a turn dragged back gives the stored
  // angles again.
  return -quatToEuler(q);
}

uint64_t SparkbenchInterface::gizmoRowId(GizmoRow eRow, int32_t iShape, const std::string* pLabel,
                                         const float* pVector) {
  // Shape rows mix the emitter's shape into their id, so choosing another shape gives them new
  // ids. Gravity doesn't depend on the shape and keeps its id through such a change.
  const uint64_t uSeed = eRow == GizmoRow::Gravity ? 0 : XXH3_64bits_withSeed(&iShape, sizeof(iShape), 0);
  // Hashes the bytes of the pointer, not the label's text, so a label must keep one address for
  // its id to stay stable. The vector below is treated the same way, which tells the rows of
  // different emitters apart.
  const uint64_t uLabel = XXH3_64bits_withSeed(&pLabel, sizeof(pLabel), uSeed);
  return XXH3_64bits_withSeed(&pVector, sizeof(pVector), uLabel);
}

void SparkbenchInterface::gizmoRow(GizmoRow eRow, EmitterData& emitter, float* pVector) {
  // Static because gizmoRowId hashes the strings' addresses. The order has to match the values of
  // GizmoRow, which index the array.
  static const std::string arrLabels[3] = {"Shape Position", "Shape Rotation", "Gravity"};
  const std::string& sLabel = arrLabels[size_t(eRow)];
  WidgetLayout& layout = *m_pPropertiesList;
  // View mode 1 offers no rotation button, in line with updateGizmo, which releases a rotation
  // gizmo in that mode.
  const bool bButton = !(eRow == GizmoRow::ShapeRotation && m_pApp->getViewMode() == 1);
  const int iReserve = bButton ? 24 : 0;
  const uint64_t uRowId = gizmoRowId(eRow, emitter.shape, &sLabel, pVector);
  // Leaves room for the 24 wide button beside the field. A list 300 wide with spacing 4 gives 300
  // - 8 - 24 = 268.
  const LayoutOptions width{true, float(layout.getWidth() - 2 * layout.spacing - iReserve)};
  layout.float3Field(sLabel, pVector, -3.4028235e38f, width, bButton);
  const Vec3 origin = vectorAt(&emitter.position.x);
  if (bButton) {
    WidgetLayout::ButtonOptions options;
    // Captures the raw vector pointer and a copy of the emitter's position from this layout, so
    // the emitter must outlive the button, and a moved emitter is picked up at the next layout.
    options.onClick = [this, eRow, pVector, origin, uRowId] {
      attachGizmo(eRow, pVector, origin, uRowId, true);
    };
    options.icon = eRow == GizmoRow::ShapeRotation ? kRotateIcon : kTranslateIcon;
    options.options = {true, 24.0f};
    options.selected = m_uGizmoRowId == uRowId && m_pGizmoTarget == pVector;
    const bool bLabels = layout.hashLabels;
    // Label hashing is switched off around the button so that it takes uRowId as its id, the one
    // releaseGizmoIfRowGone later looks for. The previous setting is restored for the rows that
    // follow.
    layout.hashLabels = false;
    layout.nextId = uRowId;
    layout.button("", options);
    layout.hashLabels = bLabels;
  }
  // Laying out the bound row again refreshes the gizmo's pointer, position and rotation from the
  // emitter. Passing false keeps this from counting as a second click, which would switch the
  // gizmo off.
  if (m_uGizmoRowId == uRowId) attachGizmo(eRow, pVector, origin, uRowId, false);
}

void SparkbenchInterface::attachGizmo(GizmoRow eRow, float* pVector, const Vec3& origin, uint64_t uRowId,
                                      bool bClicked) {
  if (!m_pTransformTool || m_pApp == nullptr) return;
  // A second click on the bound row switches the gizmo off. With the id at 0, the next layout
  // neither marks the button as selected nor attaches the row again.
  if (bClicked && m_uGizmoRowId == uRowId) {
    m_pTransformTool->hideAll();
    m_pApp->requestRebuild();
    m_uGizmoRowId = 0;
    return;
  }
  m_pGizmoTarget = pVector;
  // Gravity is stored relative to the emitter, so the transform stays at the emitter and the
  // vector is added when placing the handle. An emitter at (1, 0, 0) with gravity (0, 0, -2) shows
  // the handle at (1, 0, -2).
  m_bGizmoTargetIsOffset = eRow == GizmoRow::Gravity;
  const Vec3 position = eRow == GizmoRow::ShapePosition ? vectorAt(pVector) : origin;
  // The stored angles are negated on the way in, and gizmoAnglesOf negates them on the way out.
  // Changing one side alone would flip the rotation on each drag.
  const Quat rotation = eRow == GizmoRow::ShapeRotation ? eulerToQuat(-vectorAt(pVector)) : Quat(1, 0, 0, 0);
  m_gizmoTransform = Transform(position, rotation, Vec3(1.0f));
  ++m_iGizmoChangeCount;
  m_uGizmoMode = eRow == GizmoRow::ShapeRotation ? 1 : 0;
  m_pTransformTool->hideAll();
  m_pTransformTool->show(m_uGizmoMode);
  m_uGizmoRowId = uRowId;
  m_pApp->requestRebuild();
}

// Ends a drag in progress and forgets the target, which points into emitter data. It requests no
// rebuild; a caller that needs the button redrawn has to ask for it.
void SparkbenchInterface::releaseGizmo() {
  if (m_pTransformTool) {
    m_pTransformTool->activeHandle = TransformTool::kNoHandle;
    m_pTransformTool->startTransforms.clear();
    m_pTransformTool->hideAll();
  }
  removeRingLines();
  m_pGizmoTarget = nullptr;
  m_uGizmoRowId = 0;
}

void SparkbenchInterface::releaseGizmoIfRowGone() {
  if (m_pPropertiesList && m_pPropertiesList->hasRow(m_uGizmoRowId)) return;
  if (m_pEmitterList && m_pEmitterList->hasRow(m_uGizmoRowId)) return;
  // Both have to be clear to skip the release: the second click in attachGizmo resets only the id
  // and leaves the target set. Returning here also avoids a rebuild request when nothing is bound.
  if (m_pGizmoTarget == nullptr && m_uGizmoRowId == 0) return;
  releaseGizmo();
  if (m_pApp) m_pApp->requestRebuild();
}

// Returns true while a handle is hovered or dragged, which tells moveCamera to leave the orbit
// alone.
bool SparkbenchInterface::updateGizmo() {
  TransformTool* pTool = m_pTransformTool.get();
  const InputManager* pInput = g_rigworkInputManager;
  if (pTool == nullptr || m_pApp == nullptr || pInput == nullptr) return false;
  const float fWidth = std::max(m_pApp->getViewWidth(), 1.0f);
  const float fHeight = std::max(m_pApp->getViewHeight(), 1.0f);
  const float x = float(pInput->m_iX), y = float(pInput->m_iY);
  Mat4 view, projection;
  m_pApp->getPreviewView(view, projection);
  const Vec3 eye = m_pApp->getCameraPosition();
  Vec3 rayFrom, rayTo;
  if (m_pApp->getViewMode() == 1) {
    const float fHalf = m_pApp->getOrbit().fDistance;
    const Vec3 target = m_pApp->getOrbit().target;
    // Maps the mouse onto the plane y = 0 with the same extents as computeView. In an 800 by 600
    // window at distance 2 around the origin, the mouse at (600, 150) gives x = 1.33 and z = 1.
    rayFrom = Vec3((fWidth / fHeight) * (2.0f * x / fWidth - 1.0f) * fHalf + target.x, 0.0f,
                   (y / fHeight - 0.5f) * fHalf * -2.0f + target.z);
    rayTo = rayFrom + Vec3(0.0f, 1.0f, 0.0f) * 10000.0f;
    pTool->constantScreenSize = false;
    if (m_uGizmoMode != 0 && m_pGizmoTarget != nullptr) releaseGizmo();
  } else {
    // The ray through the pixel: the preview's depth is reversed (1 near, 0 far).
    const glm::mat4 inverse = glm::inverse(glm::mat4(projection) * glm::mat4(view));
    const glm::vec2 ndc(2.0f * x / fWidth - 1.0f, 1.0f - 2.0f * y / fHeight);
    glm::vec4 nearPoint = inverse * glm::vec4(ndc, 1.0f, 1.0f);
    // Any second depth on the pixel's line gives the direction, provided it is below 1 and so
    // farther away. With planes at 0.1 and 1500, depth 0.5 lies about 0.2 from the eye.
    glm::vec4 farPoint = inverse * glm::vec4(ndc, 0.5f, 1.0f);
    const Vec3 direction = glm::normalize(Vec3(farPoint) / farPoint.w - Vec3(nearPoint) / nearPoint.w);
    rayFrom = eye;
    rayTo = eye + direction * 999999.0f;
    pTool->constantScreenSize = true;
  }
  pTool->updateHover(view, rayFrom, rayTo, m_uGizmoMode);
  if (m_pGizmoTarget == nullptr) return false;
  // Read from the emitter on every pass, so a value typed into the field is used when the next
  // drag starts.
  const Vec3 target = vectorAt(m_pGizmoTarget);
  const int32_t iButton = pInput->getButtonState(0);
  if (iButton == InputManager::State_Pressed) {
    uint8_t uHandle = TransformTool::kNoHandle;
    Vec3 hit(0.0f);
    if (pTool->pickHandle(view, rayFrom, rayTo, m_uGizmoMode, uHandle, hit)) {
      pTool->activeHandle = uHandle;
      pTool->pickPoint = hit;
      pTool->dragStarted = true;
      Transform start = m_gizmoTransform;
      if (m_uGizmoMode == 0 && m_bGizmoTargetIsOffset) {
        // The start includes the offset, while m_gizmoTransform itself stays at the emitter as the
        // anchor.
        start.setPosition(m_gizmoTransform.getPosition() + target);
      } else {
        if (m_uGizmoMode == 0) m_gizmoTransform.setPosition(target);
        if (m_uGizmoMode == 2) m_gizmoTransform.setScale(target);
        if (m_uGizmoMode == 1) m_gizmoTransform.setRotation(eulerToQuat(-target));
        ++m_iGizmoChangeCount;
        start = m_gizmoTransform;
      }
      pTool->startTransforms = {start};
    }
  }
  // Already true in the pass that picked the handle, so the drag begins without a frame's delay.
  const bool bHeld = pTool->activeHandle < TransformTool::kHandleCount && !pTool->startTransforms.empty();
  const Vec3 offset = m_bGizmoTargetIsOffset ? target : Vec3(0.0f);
  if (!bHeld) {
    Transform placed = m_gizmoTransform;
    placed.setPosition(m_gizmoTransform.getPosition() + offset);
    pTool->setTransform(eye, placed, false);
  } else {
    const Transform& start = pTool->startTransforms.back();
    const Transform delta = pTool->update(eye, rayFrom, rayTo, false, false, false);
    // The start stays fixed for the whole drag and the full delta is applied to it each pass, so
    // rounding errors don't add up. The rotation delta multiplies from the left, turning about
    // world axes.
    const Transform moved(start.getPosition() + delta.getPosition(),
                          delta.getRotation() * start.getRotation(), start.getScale() * delta.getScale());
    rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance();
    const Vec3 at = m_gizmoTransform.getPosition();
    if (m_uGizmoMode == 0 && m_bGizmoTargetIsOffset) {
      // Takes the anchor off again to store a relative vector: a handle moved to (1, 0, -1) with
      // the emitter at (1, 0, 0) stores (0, 0, -1).
      store(m_pGizmoTarget, moved.getPosition() - at);
      if (pDrawer) pDrawer->drawArrow(at, at + vectorAt(m_pGizmoTarget), kArrowColour);
    } else if (m_uGizmoMode == 0) {
      store(m_pGizmoTarget, moved.getPosition());
    } else if (m_uGizmoMode == 2) {
      store(m_pGizmoTarget, moved.getScale());
    } else {
      store(m_pGizmoTarget, gizmoAnglesOf(moved.getRotation()));
      if (pDrawer) pDrawer->drawArrow(at, at + moved.getRotation() * Vec3(0.0f, 0.0f, 1.0f), kArrowColour);
    }
    pTool->setTransform(eye, moved, false);
    m_pApp->notifyEdited();
    // The second test ends a drag whose release was never seen, as when onActivate clears the
    // button states in the middle of it.
    if (iButton == InputManager::State_Released || !pInput->isButtonDown(0)) {
      m_pApp->notifyEdited();
      pTool->activeHandle = TransformTool::kNoHandle;
      pTool->startTransforms.clear();
      removeRingLines();
      // The next pass places the gizmo from m_gizmoTransform, so without this it would jump back
      // to its pose before the drag. Gravity is left out because its anchor must stay at the
      // emitter and its offset is read from the target.
      if (!m_bGizmoTargetIsOffset) {
        m_gizmoTransform = moved;
        ++m_iGizmoChangeCount;
      }
    }
  }
  return pTool->getHoveredHandle() < TransformTool::kHandleCount ||
         pTool->activeHandle < TransformTool::kHandleCount;
}
