/*
 * Loads the gizmo, finds the handle under a mouse ray and turns a drag of it into a delta
 * transform. setTransform builds the matrix and scale shared by the models, the centre mark and
 * the picking, so it must come before picking for hits to match what is drawn. pickHandle tests
 * the handles of one mode, and updateHover shows its answer through textures. update works on
 * planes through pickPoint and needs the drag fields that its owner fills in. Models, textures and
 * the centre mark may be absent; picking and dragging do not depend on them.
 */
#include "editor/TransformTool.h"

#include "Resources/MeshResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "renderer/BillboardBatch.h"
#include "renderer/DebugDrawer.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/SharedRenderPrimitives.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
// Below this the ray runs along the drag plane and meets it nowhere useful.
constexpr float kParallel = 1e-6f;

// The handles of each mode: the first and the count.
constexpr uint8_t kFirstHandle[3] = {0, 6, 9};
// Mode 0 owns handles 0 to 5, mode 1 owns 6 to 8 and mode 2 owns 9 to 11. pickHandle spells out
// the same ranges in its switch, so both must change together.
constexpr uint8_t kModeHandles[3] = {6, 3, 3};

const Vec3 kWorldAxes[3] = {Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f)};

// The reference transform's own axis k in world space.
Vec3 ownAxis(const Transform& reference, uint32_t uAxis) {
  // Column k of a rotation matrix is where unit axis k ends up, so the column is the rotated axis.
  // Scale plays no part in it.
  return glm::mat3_cast(reference.getRotation())[int(uAxis)];
}

// Where the ray from vOrigin along vDirection meets the plane through vPoint with normal vNormal;
// false when it runs along the plane or the answer is not finite.
bool rayPlane(const Vec3& vOrigin, const Vec3& vDirection, const Vec3& vPoint, const Vec3& vNormal,
              Vec3& vHit) {
  const float fDenominator = glm::dot(vDirection, vNormal);
  if (std::fabs(fDenominator) < kParallel) return false;
  // The bracket is the distance along the ray, in lengths of vDirection. From (0,0,5) along
  // (0,0,-1) to the plane z = 0 it is -5 / -1 = 5, which gives the hit (0,0,0).
  vHit = vOrigin + vDirection * (glm::dot(vPoint - vOrigin, vNormal) / fDenominator);
  return std::isfinite(vHit.x) && std::isfinite(vHit.y) && std::isfinite(vHit.z);
}

// The normal of the plane through the pick point that holds the axis and faces the camera.
bool facingPlaneNormal(const Vec3& vToPick, const Vec3& vAxis, Vec3& vNormal) {
  const Vec3 vSide = glm::cross(vToPick, vAxis);
  // For unit vectors this is the squared sine of the angle between them. Below 1e-6 the view runs
  // within about 0.06 degrees of the axis, where no plane through the axis faces the camera and
  // normalize would divide by almost nothing.
  if (glm::dot(vSide, vSide) < kParallel) return false;
  vNormal = glm::cross(glm::normalize(vSide), vAxis);
  return true;
}

// The angle of a unit vector in the plane of the two axes other than uAxis, in [0, 2 pi).
float planeAngle(uint32_t uAxis, const Vec3& v) {
  // Rounding can leave a component of a unit vector just above 1, for which acos would return NaN.
  const float fX = glm::clamp(v.x, -1.0f, 1.0f);
  const float fY = glm::clamp(v.y, -1.0f, 1.0f);
  // acos covers only half a turn, so the sign of the remaining component picks the half. Angles
  // grow in the right-handed sense about each axis: Y towards Z, X towards -Z, X towards Y. For
  // axis 1, (0,0,1) has acos(0) = pi/2 and z > 0, so the result is 3 pi/2.
  switch (uAxis) {
  case 0:
    return v.z < 0.0f ? kTwoPi - std::acos(fY) : std::acos(fY);
  case 1:
    return v.z > 0.0f ? kTwoPi - std::acos(fX) : std::acos(fX);
  default:
    return v.y < 0.0f ? kTwoPi - std::acos(fX) : std::acos(fX);
  }
}

// Each Euler angle to the nearest multiple of the step (halves away from zero).
Quat snapEuler(const Quat& q, float fStepDegrees) {
  Vec3 vEuler = quatToEuler(q);
  for (int k = 0; k < 3; ++k) {
    const float e = vEuler[k];
    // Rounding the magnitude and putting the sign back treats both directions alike. With a step
    // of 45, -70 becomes 70 / 45 = 1.56, rounds to 2 and gives -90.
    vEuler[k] = std::copysign(fStepDegrees * std::round(std::fabs(e) / fStepDegrees), e);
  }
  return eulerToQuat(vEuler);
}

// The scene list a renderable is shown in, or null without a render state manager.
RenderableList* sceneListOf(const rend::Renderable& renderable) {
  return g_rigworkRenderStateManager != nullptr && renderable.m_eScene < RenderStateManager::Scene_COUNT
             ? g_rigworkRenderStateManager->getRenderableList(renderable.m_eScene)
             : nullptr;
}

// The CPU triangle positions of every sub-mesh of a collision mesh, in sub-mesh order: through the
// resource manager's cache, or read from the file itself when the program has no resource manager
// (the headless editor core). Empty (logged) when the file does not load.
std::vector<std::vector<float>> collisionTriangles(const char* szPath) {
  if (g_rigworkResourceManager != nullptr) {
    MeshResource* pMesh = g_rigworkResourceManager->loadMesh(MeshFlags::CPU_ONLY_POSITION, szPath);
    if (pMesh == nullptr) return {};
    return pMesh->getCpuPositions();
  }
  std::vector<std::vector<float>> vecParts;
  const std::unique_ptr<MCO> pMco = MeshResource::importMesh(
      uint64_t(MeshFlags::CPU_ONLY_POSITION) | uint64_t(MeshFlags::MESH_NO_CACHE), szPath);
  if (!pMco) {
    RW_LOG_ERROR("Failed to load Mesh: '", szPath, "'");
    return vecParts;
  }
  for (const McoMesh& mesh : pMco->m_vecMeshes) {
    // A sub-mesh without vertices, or with fewer bytes than its count needs, adds no entry. The
    // list can therefore be shorter than the mesh's own; loadHandleTriangles compares its size
    // with the handles expected.
    if (mesh.uVertexCount == 0) continue;
    std::vector<float> vec(size_t(mesh.uVertexCount) * 3);
    if (mesh.vecVertices.size() < vec.size() * sizeof(float)) continue;
    std::memcpy(vec.data(), mesh.vecVertices.data(), vec.size() * sizeof(float));
    vecParts.push_back(std::move(vec));
  }
  return vecParts;
}

} // namespace

TransformTool::TransformTool() {
  // The textures load before the models because loadModels writes m_pTexture into each of them.
  // The handle triangles load outside this block, so picking works without a resource manager too.
  if (g_rigworkResourceManager != nullptr) {
    m_pTexture = g_rigworkResourceManager->loadFileTexture(kTexturePath, -1, -1,
                                                           resource::TextureResourceLayout_RGBA8, 0, 0);
    if (m_pTexture == nullptr) RW_ASSERT_TEXT("m_pTexture");
    m_pHooveredTexture = g_rigworkResourceManager->loadFileTexture(
        kHoveredTexturePath, -1, -1, resource::TextureResourceLayout_RGBA8, 0, 0);
    if (m_pHooveredTexture == nullptr) RW_ASSERT_TEXT("m_pHooveredTexture");
    loadModels();
  }
  loadHandleTriangles();
  if (g_rigworkResourceManager != nullptr && rend::g_pBillboardBuffer != nullptr) {
    billboards = std::make_unique<BillboardBatch>();
    billboards->init("SolidColor", kBillboardQueues, nullptr, rend::g_pBillboardBuffer);
  }
  hideAll();
}

TransformTool::~TransformTool() {
  for (std::shared_ptr<rend::Renderable>& pModel : renderables) {
    if (!pModel) continue;
    // The scene list was given a raw pointer, so the model has to leave it before the reference is
    // dropped. The textures go after the models, whose sub-meshes point at them.
    if (RenderableList* pList = sceneListOf(*pModel)) pList->removeRenderable(pModel.get());
    pModel.reset();
  }
  if (billboards) billboards->destroy();
  billboards.reset();
  if (g_rigworkResourceManager != nullptr) {
    if (m_pTexture != nullptr) g_rigworkResourceManager->destroyFileTexture(m_pTexture);
    if (m_pHooveredTexture != nullptr) g_rigworkResourceManager->destroyFileTexture(m_pHooveredTexture);
  }
  m_pTexture = m_pHooveredTexture = nullptr;
}

void TransformTool::loadModels() {
  rend::RenderableLoadOptions options;
  options.eCategory = MaterialCategory_PartsFulltransform;
  for (size_t uMode = 0; uMode < 3; ++uMode) {
    std::shared_ptr<rend::Renderable> pModel = RenderableUtil::loadRenderable(kModelPaths[uMode], options);
    // A model that fails to load leaves its slot null, and the other methods skip it; the
    // remaining modes are still loaded.
    if (!pModel) continue;
    // White: the texture alone gives the handles their colours.
    rend::InstanceDataPartsFulltransform data;
    data.arrBytes.fill(0xFF);
    // This is instance 0, the one setTransform moves.
    pModel->addInstance(Transform(), data);
    pModel->m_bVisible = 0;
    // Every part, the centre too, draws with the tool's own texture, which is loaded whole rather
    // than streamed: the gizmo must show in full the moment it appears.
    if (m_pTexture != nullptr)
      for (rend::RenderableLod& lod : pModel->m_vecLods)
        for (rend::RenderableSubMesh& subMesh : lod.m_vecSubMeshes)
          if (!subMesh.m_vecTextures.empty()) subMesh.m_vecTextures[0] = m_pTexture;
    // The list receives the bare pointer. Moving the shared_ptr into renderables on the next line
    // leaves the object at the same address, and the destructor takes it out of the list again.
    if (RenderableList* pList = sceneListOf(*pModel)) pList->addRenderable(pModel.get());
    renderables[uMode] = std::move(pModel);
  }
}

void TransformTool::loadHandleTriangles() {
  for (size_t uMode = 0; uMode < 3; ++uMode) {
    std::vector<std::vector<float>> vecParts = collisionTriangles(kCollisionPaths[uMode]);
    if (vecParts.size() != kModeHandles[uMode])
      RW_LOG_ERROR("Gizmo collision mesh '", kCollisionPaths[uMode], "' has ", vecParts.size(),
                   " sub-meshes where its gizmo has ", int(kModeHandles[uMode]), " handles");
    // A handle with no part gets an empty list, which rayHitsTriangles cannot hit, and parts
    // beyond the mode's handles are ignored. A wrong count is thus logged but does not stop the
    // tool.
    for (size_t u = 0; u < kModeHandles[uMode]; ++u)
      handleTriangles[kFirstHandle[uMode] + u] =
          u < vecParts.size() ? std::move(vecParts[u]) : std::vector<float>();
  }
}

void TransformTool::setTransform(const Vec3& vCameraPosition, const Transform& target, bool bUseRotation) {
  // Apparent size shrinks in proportion to distance, so a scale that grows with distance cancels
  // it: 10 units away gives 2, 20 units away gives 4. The target's own scale is not used.
  gizmoScale = constantScreenSize ? 0.2f * glm::length(target.getPosition() - vCameraPosition) : 1.0f;
  transform = Transform(target.getPosition(),
                        bUseRotation ? target.getRotation() : Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(gizmoScale));
  for (const std::shared_ptr<rend::Renderable>& pModel : renderables)
    if (pModel) pModel->setInstanceData(0, transform);
  // The centre mark follows at once rather than a frame later.
  if (m_arrShown[1]) placeBillboard();
}

void TransformTool::placeBillboard() {
  if (!billboards) return;
  billboards->hide();
  // The mark's size follows the gizmo: at gizmoScale 2 it is given as 1 by 1.
  billboards->addBillboard(transform.getPosition(), Vec2(gizmoScale * 0.5f), Vec4(1.0f), 0);
  billboards->submit();
}

// Showing a mode does not hide the others, so a switch of mode needs hideAll first. The flag is
// set even when the mode has no model, because pickHandle and the debug drawing go by the flag
// alone.
void TransformTool::show(int iMode) {
  if (iMode < 0 || iMode >= 3) return;
  m_arrShown[size_t(iMode)] = true;
  if (const std::shared_ptr<rend::Renderable>& pModel = renderables[size_t(iMode)]) {
    pModel->m_bVisible = 1;
    pModel->touchTextures();
  }
  if (iMode == 1) placeBillboard();
}

// Clears what is shown, not the drag: activeHandle, dragStarted and the hovered handle keep their
// values.
void TransformTool::hideAll() {
  m_arrShown = {};
  for (const std::shared_ptr<rend::Renderable>& pModel : renderables)
    if (pModel) pModel->m_bVisible = 0;
  if (billboards) billboards->hide();
  m_ringLines.bShown = false;
}

// Intersects the ray with a handle's triangles by the Möller-Trumbore method, solving for the
// distance and two barycentric coordinates. The ray is brought into model space once instead of
// moving every triangle into the world. fT and vHit are written only on a hit.
bool TransformTool::rayHitsTriangles(uint8_t uHandle, const Vec3& vFrom, const Vec3& vDirection, float& fT,
                                     Vec3& vHit) {
  const Mat4& mModel = transform.getMatrix();
  const glm::mat4 mInverse = glm::inverse(static_cast<const glm::mat4&>(mModel));
  const Vec3 vOrigin = Vec3(mInverse * Vec4(vFrom, 1.0f));
  // The zero w leaves the translation out. The direction is deliberately not normalized again:
  // that way the distance along it still counts in world units. At gizmoScale 2 it has length 0.5,
  // so a gap of 1 in model space gives a distance of 2.
  const Vec3 vDir = Vec3(mInverse * Vec4(vDirection, 0.0f));
  const std::vector<float>& vecTriangles = handleTriangles[uHandle];
  for (size_t i = 0; i + 9 <= vecTriangles.size(); i += 9) {
    const Vec3 v0(vecTriangles[i], vecTriangles[i + 1], vecTriangles[i + 2]);
    const Vec3 v1(vecTriangles[i + 3], vecTriangles[i + 4], vecTriangles[i + 5]);
    const Vec3 v2(vecTriangles[i + 6], vecTriangles[i + 7], vecTriangles[i + 8]);
    const Vec3 vEdge1 = v1 - v0;
    const Vec3 vEdge2 = v2 - v0;
    const Vec3 vP = glm::cross(vDir, vEdge2);
    const float fDet = glm::dot(vEdge1, vP);
    // Close to zero the triangle is seen edge-on or has no area. Taking the absolute value lets
    // triangles facing either way count.
    if (std::fabs(fDet) < 1e-12f) continue;
    const float fInvDet = 1.0f / fDet;
    const Vec3 vS = vOrigin - v0;
    const float fU = glm::dot(vS, vP) * fInvDet;
    // The negated form also rejects NaN, for which every comparison is false. A point exactly on
    // an edge is a miss.
    if (!(fU > 0.0f && fU < 1.0f)) continue;
    const Vec3 vQ = glm::cross(vS, vEdge1);
    const float fV = glm::dot(vDir, vQ) * fInvDet;
    if (!(fV > 0.0f && fV < 1.0f) || !(fU + fV < 1.0f)) continue;
    const float fHitT = glm::dot(vEdge2, vQ) * fInvDet;
    // A handle behind the ray's start (behind the camera) is not under the mouse.
    if (fHitT < 0.0f) continue;
    fT = fHitT;
    vHit = Vec3(mModel * Vec4(vOrigin + vDir * fHitT, 1.0f));
    return true;
  }
  return false;
}

// Tries each handle of the mode and keeps the one with the smallest distance. uHandle and
// vHitPoint are left untouched on a miss, so callers must go by the return value.
bool TransformTool::pickHandle(const Mat4& mView, const Vec3& vRayFrom, const Vec3& vRayTo, int iMode,
                               uint8_t& uHandle, Vec3& vHitPoint) {
  if (!isShown(iMode)) return false;
  // With a unit direction the distances from rayHitsTriangles are world lengths from vRayFrom.
  const Vec3 vDirection = glm::normalize(vRayTo - vRayFrom);
  uint8_t uFirst = 0;
  uint8_t uEnd = 0;
  switch (iMode) {
  case 0:
    uFirst = 0, uEnd = 6;
    break;
  case 1:
    uFirst = 6, uEnd = 9;
    break;
  case 2:
    uFirst = 9, uEnd = 12;
    break;
  default:
    return false;
  }
  // View-space depth: the camera looks along -Z, so a nearer point has the greater value.
  const auto depth = [&mView](const Vec3& v) {
    // This is the third row of the view matrix times the point; glm indexes the column first.
    return mView[0][2] * v.x + mView[1][2] * v.y + mView[2][2] * v.z + mView[3][2];
  };
  const float fCentreDepth = depth(transform.getPosition());
  bool bHit = false;
  float fBest = std::numeric_limits<float>::max();
  for (uint8_t u = uFirst; u < uEnd; ++u) {
    float fT = 0.0f;
    Vec3 vHit(0.0f);
    if (!rayHitsTriangles(u, vRayFrom, vDirection, fT, vHit)) continue;
    // Keeps the front half of a ring. With the centre at depth -10, a hit at -9.5 counts and one
    // at -10.5 does not, so the far side cannot be grabbed through the middle.
    if (iMode == 1 && !(depth(vHit) > fCentreDepth)) continue;
    // The strict comparison is what leaves a tie with the lower handle, since handles are tried in
    // rising order.
    if (fT < fBest) {
      fBest = fT;
      uHandle = u;
      vHitPoint = vHit;
      bHit = true;
    }
  }
  return bHit;
}

uint8_t TransformTool::updateHover(const Mat4& mView, const Vec3& vRayFrom, const Vec3& vRayTo, int iMode) {
  uint8_t uHandle = kNoHandle;
  Vec3 vHit(0.0f);
  if (!pickHandle(mView, vRayFrom, vRayTo, iMode, uHandle, vHit)) uHandle = kNoHandle;
  m_uHovered = uHandle;
  // All three modes are repainted, not just the one asked for, so a handle lit earlier in another
  // mode goes back to the normal texture.
  for (size_t uMode = 0; uMode < 3; ++uMode) {
    rend::Renderable* pModel = renderables[uMode].get();
    if (pModel == nullptr) continue;
    for (rend::RenderableLod& lod : pModel->m_vecLods)
      for (size_t u = 0; u < kModeHandles[uMode] && u < lod.m_vecSubMeshes.size(); ++u) {
        // Sub-mesh 1 of mode 1 is handle 6 + 1 = 7. kNoHandle is 13, above the highest handle 11,
        // so it matches no sub-mesh and unlights them all.
        TextureResource* pTexture = kFirstHandle[uMode] + u == uHandle ? m_pHooveredTexture : m_pTexture;
        std::vector<TextureResource*>& vecTextures = lod.m_vecSubMeshes[u].m_vecTextures;
        // A texture that did not load leaves the model's own in place.
        if (pTexture != nullptr && !vecTextures.empty()) vecTextures[0] = pTexture;
      }
  }
  return uHandle;
}

// Builds the delta afresh from the reference and dragStart on each call, so nothing accumulates
// from frame to frame. Each early return gives back the untouched result, and the owner's fields
// stay as they are except that the first valid hit sets dragStart.
Transform TransformTool::update(const Vec3& vCameraPosition, const Vec3& vRayFrom, const Vec3& vRayTo,
                                bool bLocalAxes, bool bSnap, bool bSnapRotationTo90) {
  Transform result;
  m_ringLines.bShown = false;
  if (activeHandle >= kHandleCount || startTransforms.empty()) return result;
  const Transform& reference = startTransforms.back();
  // The three groups of handles share the order X, Y, Z: handle 4 gives 1, the Y plane, and handle
  // 11 gives 2, the Z scale.
  const uint32_t uAxis = activeHandle % 3;
  const Vec3 vAxis = bLocalAxes ? ownAxis(reference, uAxis) : kWorldAxes[uAxis];
  const Vec3 vDirection = glm::normalize(vRayTo - vRayFrom);
  const Vec3 vToPick = glm::normalize(pickPoint - vCameraPosition);
  const Quat qInverse = glm::inverse(reference.getRotation());

  // The first plane hit of a drag is where every later delta is measured from.
  const auto capture = [this](const Vec3& vHit) {
    // dragStarted means that the start point is still to be taken. Callers reach this only after
    // the plane was hit, so a first ray that misses leaves the flag set for the next frame.
    if (!dragStarted) return;
    dragStart = vHit;
    dragStarted = false;
  };

  if (activeHandle < 6) {
    Vec3 vHit(0.0f);
    Vec3 vDelta(0.0f);
    if (activeHandle < 3) {
      Vec3 vNormal(0.0f);
      if (!facingPlaneNormal(vToPick, vAxis, vNormal) ||
          !rayPlane(vCameraPosition, vDirection, pickPoint, vNormal, vHit))
        return result;
      capture(vHit);
      // Only the movement along the axis counts. On the X axis, going from (2,0,0) to (3.5,1,0)
      // gives (1.5,0,0).
      vDelta = (glm::dot(vAxis, vHit) - glm::dot(vAxis, dragStart)) * vAxis;
    } else {
      // With the axis as the plane's normal, both hits lie in that plane and their difference has
      // no part along the axis.
      if (!rayPlane(vCameraPosition, vDirection, pickPoint, vAxis, vHit)) return result;
      capture(vHit);
      vDelta = vHit - dragStart;
    }
    // It is the resulting position that lands on the quarter-unit world grid, not the delta. A
    // position of 1.1 moved by 0.3 is 1.4, times 4 is 5.6, rounds to 6 and becomes 1.5, so the
    // delta is 0.4. This has to happen before the change to local axes below.
    if (bSnap) {
      const Vec3& vPosition = reference.getPosition();
      for (int k = 0; k < 3; ++k)
        vDelta[k] = std::round((vPosition[k] + vDelta[k]) * 4.0f) * 0.25f - vPosition[k];
    }
    // Expresses the world delta in the reference's own space: rotated back, then divided by its
    // scale. Moving 1 along an axis with scale 2 gives 0.5.
    if (bLocalAxes) vDelta = (qInverse * vDelta) / reference.getScale();
    result.setPosition(vDelta);
    return result;
  }

  if (activeHandle < 9) {
    Vec3 vHit(0.0f);
    Vec3 vCentre(0.0f);
    if (!rayPlane(vRayFrom, vDirection, pickPoint, vAxis, vHit)) return result;
    // The drag plane passes through the pick point, which need not be level with the centre. The
    // centre is therefore projected onto that plane along the line of sight, so the angles are
    // measured around the point where it appears.
    const Vec3 vToCentre = reference.getPosition() - vRayFrom;
    if (glm::dot(vToCentre, vToCentre) <= 0.0f ||
        !rayPlane(vRayFrom, glm::normalize(vToCentre), pickPoint, vAxis, vCentre))
      return result;
    capture(vHit);
    // Either arm would have zero length and no direction to normalize.
    if (vHit == vCentre || dragStart == vCentre) return result;
    const Vec3 vU = glm::normalize(dragStart - vCentre);
    const Vec3 vV = glm::normalize(vHit - vCentre);
    // With local axes the reference's own axes stand for X, Y and Z.
    const auto inFrame = [&](const Vec3& v) { return bLocalAxes ? qInverse * v : v; };
    // Crossing the zero angle needs no special care. From 350 to 10 degrees the difference is
    // -340, whose quaternion is the negated one of +20, and both stand for the same rotation.
    const float fTheta = planeAngle(uAxis, inFrame(vV)) - planeAngle(uAxis, inFrame(vU));
    const Vec3 vRotationAxis = bLocalAxes ? qInverse * vAxis : vAxis;
    const float fHalf = fTheta * 0.5f;
    Quat qRotation(std::cos(fHalf), vRotationAxis.x * std::sin(fHalf), vRotationAxis.y * std::sin(fHalf),
                   vRotationAxis.z * std::sin(fHalf));
    // The 90 degree step wins when both flags are set. Unlike the position snap, this rounds the
    // delta itself, not the resulting orientation.
    if (bSnapRotationTo90)
      qRotation = snapEuler(qRotation, 90.0f);
    else if (bSnap)
      qRotation = snapEuler(qRotation, 45.0f);
    result.setRotation(qRotation);
    m_ringLines = {true, vCentre, vHit, dragStart};
    if (rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance()) {
      pDrawer->setNamedArrow("Entities::Arrow0", vCentre, vHit, Vec4(1.0f, 1.0f, 0.0f, 1.0f));
      pDrawer->setNamedArrow("Entities::Arrow1", vCentre, dragStart, Vec4(1.0f, 1.0f, 0.0f, 1.0f));
    }
    return result;
  }

  // Scale: always along the reference's own axis.
  const Vec3 vOwnAxis = ownAxis(reference, uAxis);
  const Vec3 vOwnToPick = vToPick;
  Vec3 vNormal(0.0f);
  Vec3 vHit(0.0f);
  if (!facingPlaneNormal(vOwnToPick, vOwnAxis, vNormal) ||
      !rayPlane(vCameraPosition, vDirection, pickPoint, vNormal, vHit))
    return result;
  capture(vHit);
  const float fP = glm::dot(vOwnAxis, vHit) - glm::dot(vOwnAxis, dragStart);
  // Without local axes the scale is uniform: a pull of 0.5 gives 1.5 on all three. With them,
  // rotating the pull back into the reference's frame leaves it on the dragged axis alone, for
  // example (1, 1.5, 1) for handle 10.
  Vec3 vFactors(1.0f + fP);
  if (bLocalAxes) vFactors = Vec3(1.0f) + qInverse * (fP * vOwnAxis);
  // Rounds the resulting scale to steps of 0.025 and turns it back into a factor. Scale 2 with
  // factor 1.26 is 2.52, times 40 is 100.8, rounds to 101, giving 2.525 and a factor of 1.2625. A
  // zero component keeps its factor, as it cannot be divided by.
  if (bSnap) {
    const Vec3& vScale = reference.getScale();
    for (int k = 0; k < 3; ++k)
      if (vScale[k] != 0.0f) vFactors[k] = std::round(vFactors[k] * vScale[k] * 40.0f) * 0.025f / vScale[k];
  }
  result.setScale(vFactors);
  return result;
}
