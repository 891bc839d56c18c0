/*
 * Builds the model of one item in the preview scene and places it in front of a fixed camera.
 * setItem drops the earlier model, picks a way to build from the shape's flags, falls back to a
 * tool's mesh when nothing was built, and derives the centre offset and distance from the
 * resulting box. applyTransform joins these with the turn angle and writes one transform for each
 * body, so it depends on a preceding setItem. Bodies and transforms pair by index; the transforms
 * outlive a change of item and go with release.
 */
#include "Boltvale/visual/ItemPreview.h"

#include "Boltvale/player/GameGuiServices.h"
#include "character/AnimatedMesh.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "core/UuidConstants.h"
#include "gameplay/ToolManagerBase.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/ShapeGroup.h"
#include "renderer/TransformManager.h"
#include "request/BlueprintVisuals.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/SkinnedModel.h"

#include <MyGUI.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Transform ids of the item previews' bodies: a range of our own ids.
constexpr uint32_t kTransformIdBase = 0x49505200u;
// Shared by all item previews, so that their transforms do not take each other's ids. The mask in
// ensureTransform keeps the ids between 0x49505200 and 0x495151FF.
uint32_t s_uNextTransformId = 0;
// The render state's scene that the preview canvases draw.
constexpr uint16_t kPreviewScene = 2;

rend::DynamicShapeGroup* previewGroup() {
  return g_rigworkGameGuiServices != nullptr ? g_rigworkGameGuiServices->getPreviewShapeGroup() : nullptr;
}

} // namespace

// glm's quaternion takes w first.
const Quat ItemPreview::kTilt{0.976296f, 0.21643962f, 0.0f, 0.0f};

ItemPreview::ItemPreview() {
  m_view = Mat4(glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
}

ItemPreview::~ItemPreview() { release(); }

void ItemPreview::setCanvas(MyGUI::Canvas* pCanvas) {
  // The height test avoids a division by zero and leaves the earlier aspect in place. setItem
  // reads the aspect for its fit, so the canvas has to be set first; a new size changes the
  // distance only with the next setItem.
  if (pCanvas != nullptr && pCanvas->getHeight() > 0)
    m_fAspect = float(pCanvas->getWidth()) / float(pCanvas->getHeight());
  m_canvas.attach(pCanvas);
  // Z is up and the viewer looks along +Y: the light comes from above, over the viewer's shoulder.
  m_canvas.setLightDirection(Vec3(0.35f, 0.5f, -0.8f));
  if (pCanvas != nullptr) m_canvas.setCamera(m_view, kFieldOfView);
}

// The bodies leave the group before the transforms they point at are destroyed. Both transform
// lists are emptied as well, so the destructor finds nothing to destroy after an explicit release,
// and a later setItem makes new transforms.
void ItemPreview::release() {
  clearModel();
  m_pShapeGrid.reset();
  if (g_rigworkTransformManager != nullptr)
    for (uint32_t uId : m_vecTransformIds)
      g_rigworkTransformManager->destroyTransform(uId, TransformKind_Custom);
  m_vecTransformIds.clear();
  m_vecTransformIndices.clear();
  m_canvas.release();
}

// The transforms stay behind for the next model to reuse. The tool model goes before the mesh it
// was given.
void ItemPreview::clearModel() {
  rend::DynamicShapeGroup* pGroup = previewGroup();
  if (pGroup != nullptr)
    for (const Body& body : m_vecBodies)
      pGroup->removeBody(body.uRenderId);
  m_vecBodies.clear();
  m_pToolModel.reset();
  m_pToolMesh.reset();
}

bool ItemPreview::showToolModel(const Uuid& item, Vec3& boxMin, Vec3& boxMax) {
  if (g_rigworkToolManager == nullptr || !g_rigworkToolManager->isTool(item)) return false;
  const std::string sPath = g_rigworkToolManager->getPreviewRenderable(item);
  if (sPath.empty()) return false;
  // The mesh stays local until it has loaded, so a failure leaves the members empty and the
  // rotation as setItem set it.
  auto pMesh = std::make_shared<AnimatedMesh>(uint8_t(kPreviewScene));
  if (!pMesh->setBaseRenderable(sPath, 0, true)) {
    RW_LOG_ERROR("The preview model of tool ", item.toString(), " does not load: ", sPath);
    return false;
  }
  pMesh->setRenderableColor(0, item == UidPaintTool ? kPaintToolTint : kToolTint);
  pMesh->setVisible(true);
  pMesh->update(true); // its bind pose, once: the model does not move in the preview
  // Replaces the rotation setItem took from storedOrientation, which is why this has to run before
  // the distance is fitted. The product acts from right to left: the tool's own rotation, then the
  // tilt.
  m_rotation = Quat(glm::quat(kTilt) * glm::quat(g_rigworkToolManager->getPreviewRotation(item)));
  m_pToolMesh = std::move(pMesh);
  m_pToolModel = std::make_unique<SkinnedModel>();
  m_pToolModel->setMesh(m_pToolMesh, kPreviewScene, 0);
  const AnimatedMesh::Part* pBase = m_pToolMesh->getPart(0);
  const Aabb box =
      pBase && pBase->source.pRenderable ? RenderableUtil::getBounds(*pBase->source.pRenderable) : Aabb();
  // Without finite bounds the caller's box stays as it is; the model is shown all the same and the
  // result is still true.
  if (box.m_uState == Aabb::Finite) {
    boxMin = box.m_min;
    boxMax = box.m_max;
  }
  return true;
}

void ItemPreview::hide() {
  clearModel();
  m_item = Uuid();
}

Quat ItemPreview::storedOrientation(const Uuid& item) {
  if (const ShapeDefinition* pShape =
          g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->findDefinition(item) : nullptr)
    return pShape->m_previewRotation;
  // Columns (-1, 0, 0), (0, 0, 1), (0, 1, 0).
  Mat3 m(0.0f);
  // The determinant is +1, so this is a pure rotation that a quaternion can hold: half a turn
  // about the axis (0, 1, 1), taking x to -x and swapping y and z.
  m[0] = Vec3(-1.0f, 0.0f, 0.0f);
  m[1] = Vec3(0.0f, 0.0f, 1.0f);
  m[2] = Vec3(0.0f, 1.0f, 0.0f);
  return glm::quat_cast(glm::mat3(m));
}

float ItemPreview::fitDistance(const Vec3& boxMin, const Vec3& boxMax, const Quat& rotation, float fAspect) {
  const glm::vec3 half = (glm::vec3(boxMax) - glm::vec3(boxMin)) * 0.5f;
  float fG = 0.0f, fH = 0.0f;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the signs: i = 5 gives (+x, -y, +z).
    const glm::vec3 corner((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                           (i & 4) ? half.z : -half.z);
    const glm::vec3 p = glm::quat(rotation) * corner;
    // The radius about the vertical axis does not change as the item turns, so one distance fits
    // every angle of applyTransform.
    fG = std::max(fG, std::sqrt(p.x * p.x + p.y * p.y));
    fH = std::max(fH, std::fabs(p.z));
  }
  const float fSin = std::sin(fAspect * 0.31415927f);
  // A canvas without width has aspect 0 and so a sine of 0; the 1e-4 divisor keeps the distance
  // finite.
  const float fHorizontal = std::fabs(fSin) > 1e-4f ? fG * 1.1f / fSin : fG * 1.1f / 1e-4f;
  return std::max(fHorizontal, fH * 3.0742645f + fG);
}

bool ItemPreview::ensureTransform() {
  if (g_rigworkTransformManager == nullptr) return false;
  // Keeps one transform more than there are bodies, ready for the next body. Those of earlier
  // models count: with two left over and no body yet, nothing is created.
  while (m_vecTransformIds.size() < m_vecBodies.size() + 1) {
    const uint32_t uId = kTransformIdBase + (s_uNextTransformId++ & 0xFFFFu);
    m_vecTransformIds.push_back(uId);
    m_vecTransformIndices.push_back(
        g_rigworkTransformManager->createTransform(uId, TransformKind_Custom, Mat4::identity));
  }
  return true;
}

void ItemPreview::setItem(const Uuid& item) {
  m_centreOffset = Vec3(0.0f);
  m_fDistance = 1.0f;
  m_fAngle = 0.0f;
  m_rotation = Quat(glm::quat(kTilt) * glm::quat(storedOrientation(item)));
  // Only this preview's own bodies leave the group: a creation another window shows stays.
  clearModel();
  rend::DynamicShapeGroup* pGroup = previewGroup();
  m_pShapeGrid.reset();
  m_item = item;

  // The one-metre box stands when no branch below replaces it; its centre is the origin, so the
  // centre offset is then zero.
  Vec3 boxMin(-0.5f), boxMax(0.5f);
  const ShapeManager* pShapes = g_rigworkShapeManager;
  const ShapeDefinition* pShape =
      pShapes != nullptr && !item.isNil() ? pShapes->findDefinition(item) : nullptr;
  // A body of the preview group on the next of the preview's transforms; the transform comes first,
  // as shapes take their body's transform index when added.
  auto addBody = [&](const Mat4& local) -> uint32_t {
    if (pGroup == nullptr || !ensureTransform()) return rend::kInvalidRenderId;
    const uint32_t uBody = pGroup->addBody(rend::BodyKind_Moving);
    if (uBody == rend::kInvalidRenderId) return uBody;
    // The list's size is the index the new body is about to get, so body n uses transform n.
    // applyTransform relies on this pairing, which is why the body is pushed only after this line.
    pGroup->setTransformIndex(uBody, m_vecTransformIndices[m_vecBodies.size()]);
    m_vecBodies.push_back({uBody, local});
    return uBody;
  };
  if (pShape != nullptr) {
    const uint32_t uFlags = pShapes->getShapeFlags(item);
    if (uFlags & ShapeFlag::Block) {
      m_pShapeGrid = ShapeGridData::create(__FILE__, __LINE__);
      const uint32_t uBody = m_pShapeGrid ? addBody(Mat4::identity) : rend::kInvalidRenderId;
      if (uBody != rend::kInvalidRenderId) {
        // Two cells of 0.25 along each axis make the 0.5 box set below. That box is set even when
        // no body could be added, so the framing does not depend on the preview group.
        m_pShapeGrid->addBlock(pShapes->getBlockRenderIndex(item), Vec3i(0, 0, 0), Vec3i(2, 2, 2),
                               pShapes->getDefaultColor(item));
        pGroup->setShapeGrid(uBody, m_pShapeGrid);
      }
      boxMin = Vec3(0.0f);
      boxMax = Vec3(0.5f);
    } else if (uFlags & ShapeFlag::Slant) {
      const uint32_t uBody = addBody(Mat4::identity);
      if (uBody != rend::kInvalidRenderId)
        rend::addPart(*pGroup, uBody, item, Vec3(0.25f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(2.0f),
                      pShapes->getDefaultColor(item), rend::PartDesc::kFlagSlant);
      boxMin = Vec3(0.0f);
      boxMax = Vec3(0.5f);
    } else if ((uFlags & ShapeFlag::Blueprint) != 0) {
      BlueprintVisuals visuals;
      bool bRead = false;
      try {
        // A blueprint without bodies or with reversed x bounds counts as unread, as does one that
        // throws. No body is added then and the one-metre box stays.
        bRead = readBlueprintVisuals(pShapes->getBlueprint(item), visuals) && !visuals.vecBodies.empty() &&
                visuals.minCell.x <= visuals.maxCell.x;
      } catch (const std::exception& e) {
        RW_LOG_ERROR("The preview of item ", item.toString(), " shows no creation: ", e.what());
      }
      if (bRead) {
        for (const BlueprintBodyVisual& body : visuals.vecBodies) {
          // The body is rotated about its own origin first and then moved to its place in the
          // creation.
          const Mat4 local(glm::translate(glm::mat4(1.0f), glm::vec3(body.origin)) *
                           glm::mat4_cast(glm::quat(body.rotation)));
          const uint32_t uBody = addBody(local);
          // A refused body is skipped along with its parts; the rest of the creation is still
          // shown.
          if (uBody == rend::kInvalidRenderId) continue;
          if (body.pGrid) pGroup->setShapeGrid(uBody, body.pGrid);
          for (const BlueprintPartVisual& part : body.vecParts) {
            const uint64_t uShape = rend::addPart(
                *pGroup, uBody, part.uuid, part.position, part.rotation, Vec3(part.size), part.uColor,
                rend::partKindFlags((part.uFlags & BlueprintPartVisual::kJoint) != 0,
                                    (part.uFlags & BlueprintPartVisual::kSlant) != 0));
            if (uShape != rend::kInvalidShapeRenderId) pGroup->bindShapeAnimation(uShape, false);
          }
        }
        boxMin = Vec3(visuals.minCell) * 0.25f;
        boxMax = Vec3(visuals.maxCell) * 0.25f;
      }
    } else if ((uFlags & (ShapeFlag::CollisionMask | ShapeFlag::JointKindMask | ShapeFlag::Joint)) != 0) {
      Vec3i cells = pShapes->getShapeCellSize(item);
      // An axis of 0 cells counts as one, so the box cannot collapse: 0 x 2 x 1 cells become 1 x 2
      // x 1, a box of 0.25 x 0.5 x 0.25.
      for (int i = 0; i < 3; ++i)
        cells[i] = std::max(cells[i], 1);
      const uint32_t uBody = addBody(Mat4::identity);
      if (uBody != rend::kInvalidRenderId) {
        rend::PartDesc desc;
        desc.uuid = item;
        desc.uColor = pShapes->getDefaultColor(item);
        if (pShapes->isJoint(item)) {
          desc.uKindFlags = rend::PartDesc::kFlagJoint;
          // The middle of the first cell, half of 0.25 on each axis. Other parts take their place
          // from the collision offset.
          desc.position = Vec3(0.125f);
        } else {
          const auto [offsetRotation, offsetPosition] = pShapes->getCollisionOffsetTransform(item);
          desc.rotation = glm::quat_cast(glm::mat3(offsetRotation));
          desc.position = offsetPosition;
        }
        const uint64_t uShape = pGroup->addShape(desc, uBody);
        if (uShape != rend::kInvalidShapeRenderId) {
          pGroup->setPartDesc(uShape, desc);
          pGroup->bindShapeAnimation(uShape, false);
        }
      }
      // The part's cells: its mesh spans them from its collision offset.
      boxMin = Vec3(0.0f);
      boxMax = Vec3(cells) * 0.25f;
    }
  }
  // The grid test keeps a block out of the tool lookup when its grid was made but no body could be
  // added.
  if (m_vecBodies.empty() && !m_pShapeGrid && !item.isNil()) showToolModel(item, boxMin, boxMax);
  // Computed only now because showToolModel may have changed both the box and m_rotation.
  m_centreOffset = -(boxMin + boxMax) * 0.5f;
  m_fDistance = fitDistance(boxMin, boxMax, m_rotation, m_fAspect);
  applyTransform(0.0f);
  // The new transforms reach the shaders with the next upload; the picture is drawn before it.
  if (g_rigworkTransformManager != nullptr && !m_vecBodies.empty())
    g_rigworkTransformManager->uploadBuffers();
}

// The angle is absolute, not a step, and m_fAngle is neither read nor written here: the caller
// passes the angle it wants shown.
void ItemPreview::applyTransform(float fAngle) {
  const glm::quat turn(std::cos(fAngle * 0.5f), 0.0f, 0.0f, std::sin(fAngle * 0.5f));
  // Read from right to left: the box centre moves to the origin, the model turns about it, and the
  // result is pushed back along +Y. A block's centre (0.25, 0.25, 0.25) therefore ends at (0,
  // m_fDistance, 0) whatever the angle.
  const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, m_fDistance, 0.0f)) *
                          glm::mat4_cast(turn * glm::quat(m_rotation)) *
                          glm::translate(glm::mat4(1.0f), glm::vec3(m_centreOffset));
  m_model = Mat4(model);
  if (m_pToolModel) {
    const glm::quat rotation = glm::normalize(turn * glm::quat(m_rotation));
    // The last column is where the mesh's own origin lands, with the rotated centre offset
    // included.
    m_pToolModel->place(Vec3(glm::vec3(model[3])), Quat(rotation), true);
  }
  if (g_rigworkTransformManager == nullptr) return;
  // Each body's local placement applies before the shared model matrix, so the bodies of a
  // creation turn together as one.
  for (size_t u = 0; u < m_vecBodies.size() && u < m_vecTransformIndices.size(); ++u)
    g_rigworkTransformManager->setTransform(m_vecTransformIndices[u],
                                            Mat4(model * glm::mat4(m_vecBodies[u].local)));
}

void ItemPreview::updateCamera() { m_canvas.setCamera(m_view, kFieldOfView); }
