#include "visualization/ShapeVisualization.h"

#include "character/AnimatedMesh.h"
#include "core/Log.h"
#include "core/ShapeGridData.h"
#include "renderer/CreationRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/ShapeGroup.h"
#include "renderer/TransformManager.h"
#include "shape/ShapeManager.h"
#include "visualization/GhostCollection.h"
#include "visualization/SkinnedModel.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <atomic>

namespace {

// Each ghost's transform is an id of its own.
std::atomic<uint32_t> s_uNextTransformId{0x47480000u};

} // namespace

ShapeVisualization::ShapeVisualization()
    : m_pCollection(std::make_unique<GhostCollection>(kQueueMask, kStyleNormal, true)),
      m_uTransformId(s_uNextTransformId.fetch_add(1)) {}

ShapeVisualization::~ShapeVisualization() {
  hide();
  hideModels();
  if (m_uTransformIndex != kNone && g_rigworkTransformManager != nullptr)
    g_rigworkTransformManager->destroyTransform(m_uTransformId, TransformKind_Custom);
}

uint8_t ShapeVisualization::getStyle() const { return m_pCollection->getStyle(); }

void ShapeVisualization::setWorld(int16_t iWorldId) {
  // The ghost's body is an entry of the shown world's ghost group; where no world draws, the
  // collection keeps a group of its own.
  const bool bWorld = g_rigworkCreationRendering != nullptr && iWorldId >= 0 &&
                      g_rigworkCreationRendering->getWorldInstance(uint16_t(iWorldId)) != nullptr;
  if (bWorld ? (!m_pCollection->ownsGroup() && m_pCollection->getWorldId() == uint16_t(iWorldId))
             : m_pCollection->ownsGroup())
    return;
  const uint8_t uStyle = m_pCollection->getStyle();
  hide();
  m_pCollection =
      bWorld ? std::make_unique<GhostCollection>(uint16_t(iWorldId), GhostCollection::WorldGroup::Ghost,
                                                 kQueueMask, uStyle, true, true)
             : std::make_unique<GhostCollection>(kQueueMask, uStyle, true);
}

void ShapeVisualization::hide() {
  // Removing the body drops its cells, parts and slants with it (a world gone took them already).
  if (m_uBody != kNone) {
    if (rend::DynamicShapeGroup* pGroup = m_pCollection->findGroup()) pGroup->removeBody(m_uBody);
    m_pCollection->clearEntries();
  }
  m_uBody = kNone;
  m_shownUuid = Uuid();
  m_shownBox = Vec3i(0, 0, 0);
  m_pShownBlueprint.reset();
  m_bFromBlueprint = false;
  m_uBlocks = m_uParts = 0;
}

void ShapeVisualization::hideModels() {
  bool bUnused = false;
  for (ArrowModel& arrow : m_arrArrows)
    showModel(arrow, false, kArrowPath, bUnused, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
  showModel(m_sizing, false, kSizingPath, bUnused, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f));
}

uint32_t ShapeVisualization::getShownArrowCount() const {
  uint32_t uCount = 0;
  for (size_t i = 0; i < m_arrArrows.size(); ++i)
    uCount += isArrowShown(i) ? 1u : 0u;
  return uCount;
}

void ShapeVisualization::showModel(ArrowModel& model, bool bShown, const char* szPath, bool& bLoadFailed,
                                   const Vec3& position, const Quat& rotation) {
  if (!bShown) {
    model.pModel.reset();
    if (model.pMesh) model.pMesh->setVisible(false);
    model.shown = Arrow{};
    return;
  }
  if (!model.pMesh) {
    if (bLoadFailed) return;
    model.pMesh = std::make_shared<AnimatedMesh>(uint8_t(0));
    if (!model.pMesh->setBaseRenderable(szPath, 0, true)) {
      RW_LOG_ERROR("The placement ghost's model does not load: ", szPath);
      model.pMesh.reset();
      bLoadFailed = true;
      return;
    }
    model.pMesh->setRenderableColor(0, kArrowColour);
  }
  model.pMesh->setVisible(true);
  if (!model.pModel) {
    model.pModel = std::make_unique<SkinnedModel>();
    model.pModel->setMesh(model.pMesh, 0, 0);
  }
  model.pMesh->update(true);
  model.pModel->place(position, rotation, true);
  model.shown = Arrow{true, position, rotation};
}

void ShapeVisualization::updateArrows(const Candidate& candidate) {
  for (size_t i = 0; i < m_arrArrows.size(); ++i) {
    const Arrow& wanted = candidate.arrArrows[i];
    showModel(m_arrArrows[i], wanted.bShown && m_bArrowsDrawn, kArrowPath, m_bArrowLoadFailed,
              wanted.position, wanted.rotation);
  }
  // A block (not a kit) shows its sizing handles at its middle.
  const bool bSizing = m_bSizingDrawn && !(candidate.pBlueprint && !candidate.pBlueprint->empty()) &&
                       g_rigworkShapeManager->isBlock(candidate.shapeUuid);
  showModel(m_sizing, bSizing, kSizingPath, m_bSizingLoadFailed, candidate.position, candidate.rotation);
}

void ShapeVisualization::addPart(const Uuid& uuid, bool bSlant, const Vec3& centre, const Quat& rotation,
                                 const Vec3i& size, uint32_t uColor) {
  rend::PartDesc desc;
  desc.uuid = uuid;
  desc.position = centre;
  desc.rotation = rotation;
  desc.size = Vec3(size);
  desc.uColor = uColor;
  desc.uKindFlags = bSlant ? rend::PartDesc::kFlagSlant : 0u;
  const uint64_t uShape = m_pCollection->group().addShape(desc, m_uBody);
  if (uShape == rend::kInvalidShapeRenderId) return;
  m_pCollection->group().setPartDesc(uShape, desc);
  ++m_uParts;
}

void ShapeVisualization::build(const Candidate& candidate) {
  rend::DynamicShapeGroup* pGroup = m_pCollection->findGroup();
  if (pGroup == nullptr) return;
  m_uBody = pGroup->addBody(rend::BodyKind_Moving);
  if (m_uBody == rend::kInvalidRenderId) {
    m_uBody = kNone;
    return;
  }
  if (!m_pCollection->ownsGroup()) m_pCollection->addEntry(m_uBody);
  if (m_uTransformIndex != kNone) pGroup->setTransformIndex(m_uBody, m_uTransformIndex);
  auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
  const ShapeManager& shapes = *g_rigworkShapeManager;
  if (candidate.pBlueprint && !candidate.pBlueprint->empty()) {
    m_bFromBlueprint = true;
    for (const BlueprintShape& shape : *candidate.pBlueprint) {
      if (shape.bBlock) {
        if (!pGrid) continue;
        pGrid->addBlock(shapes.getBlockRenderIndex(shape.uuid), shape.cellMin, shape.size, shape.uColor);
        ++m_uBlocks;
      } else {
        addPart(shape.uuid, shape.bSlant, shape.centre, shape.rotation, shape.size, shape.uColor);
      }
    }
  } else if (shapes.isBlock(candidate.shapeUuid)) {
    if (pGrid) {
      pGrid->addBlock(shapes.getBlockRenderIndex(candidate.shapeUuid), Vec3i(0, 0, 0), candidate.box,
                      0xFFFFFF);
      ++m_uBlocks;
    }
  } else {
    // A part sits at the centre of its box, in its own axes (the body carries its rotation).
    addPart(candidate.shapeUuid, shapes.isSlant(candidate.shapeUuid), Vec3(candidate.box) * 0.125f,
            Quat(1.0f, 0.0f, 0.0f, 0.0f), candidate.box, 0xFFFFFFFFu);
  }
  if (pGrid && m_uBlocks != 0) m_pCollection->group().setShapeGrid(m_uBody, pGrid);
  m_shownUuid = candidate.shapeUuid;
  m_shownBox = candidate.box;
  m_pShownBlueprint = candidate.pBlueprint;
  ++m_uRebuilds;
}

bool ShapeVisualization::update(const Candidate& candidate) {
  if (!candidate.bActive || candidate.shapeUuid.isNil() || g_rigworkShapeManager == nullptr) {
    hide();
    hideModels();
    return candidate.bIllegal;
  }
  updateArrows(candidate);
  if (m_uTransformIndex == kNone && g_rigworkTransformManager != nullptr)
    m_uTransformIndex =
        g_rigworkTransformManager->createTransform(m_uTransformId, TransformKind_Custom, Mat4(1.0f));
  // The body's origin is the item's lowest corner; the candidate's position is its box's centre.
  const glm::mat4 rotation = glm::mat4_cast(glm::quat(candidate.rotation));
  const Vec3 halfExtent = Vec3(candidate.box) * 0.125f;
  const Vec3 origin = candidate.position - Vec3(rotation * glm::vec4(halfExtent, 0.0f));
  m_world = Mat4(glm::translate(glm::mat4(1.0f), origin) * rotation);
  if (m_uBody == kNone || candidate.shapeUuid != m_shownUuid || candidate.box != m_shownBox ||
      candidate.pBlueprint != m_pShownBlueprint || !m_pCollection->findGroup()) {
    hide();
    build(candidate);
  }
  if (m_uTransformIndex != kNone && g_rigworkTransformManager != nullptr)
    g_rigworkTransformManager->setTransform(m_uTransformIndex, m_world);
  m_pCollection->setStyle(candidate.bIllegal  ? kStyleIllegal
                          : candidate.bLocked ? kStyleLocked
                                              : kStyleNormal);
  return candidate.bIllegal;
}
