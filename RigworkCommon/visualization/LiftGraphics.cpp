#include "visualization/LiftGraphics.h"

#include "body/Lift.h"
#include "body/Shape.h"
#include "character/AnimatedMesh.h"
#include "renderer/RenderHandle.h"
#include "visualization/SkinnedModel.h"

LiftGraphics::LiftGraphics() = default;

LiftGraphics::LiftGraphics(const std::shared_ptr<Lift>& pLift) {
  initialize();
  setLift(pLift);
}

LiftGraphics::~LiftGraphics() {
  m_pListed.reset();
  m_pModel.reset();
}

void LiftGraphics::initialize() {
  if (!m_pModel) {
    // Skinned like every model of its category: its bones (in their bind pose) place its vertices.
    m_pModel = std::make_shared<AnimatedMesh>(uint8_t(0));
    if (!m_pModel->setBaseRenderable(kModelPath, 0, true)) m_pModel.reset();
  }
  m_bOpening = true;
  m_fOpeningTime = 0.0f;
}

void LiftGraphics::setLift(const std::shared_ptr<Lift>& pLift) {
  m_pLift = pLift;
  if (!pLift) {
    m_pListed.reset();
    return;
  }
  m_iLevel = pLift->getLevel();
  if (!m_pModel) return;
  if (!m_pListed) {
    m_pListed = std::make_unique<SkinnedModel>();
    m_pListed->setMesh(m_pModel, 0, pLift->getId());
  }
  m_position = Vec3(pLift->getPosition()) * Shape::kCellSize;
  m_pModel->update();
  m_pListed->place(m_position, Quat(1.0f, 0.0f, 0.0f, 0.0f), true);
}

void LiftGraphics::placeGhost(const Vec3i& cell, int32_t iLevel) {
  m_pLift.reset();
  m_iLevel = iLevel;
  m_fShownLevel = float(iLevel);
  m_bOpening = false;
  if (!m_pModel) return;
  if (!m_pListed) {
    m_pListed = std::make_unique<SkinnedModel>();
    m_pListed->setMesh(m_pModel, 0, 0);
  }
  m_position = Vec3(cell) * Shape::kCellSize;
  m_topOffset = Vec3(0.0f, 0.0f, m_fShownLevel * Shape::kCellSize);
  m_pModel->update();
  m_pListed->place(m_position, Quat(1.0f, 0.0f, 0.0f, 0.0f), true);
}

void LiftGraphics::hideGhost() { m_pListed.reset(); }

const RenderHandle* LiftGraphics::getRenderHandle() const {
  return m_pListed ? m_pListed->getFirstHandle() : nullptr;
}

void LiftGraphics::update(float fDt) {
  const std::shared_ptr<Lift> pLift = m_pLift.lock();
  if (m_bOpening) {
    // A lift made under a creation stays closed; once it opens, bodies arriving do not stop it.
    const bool bCarries = pLift && !pLift->getBodies().empty();
    if (m_fOpeningTime >= kOpeningDuration || (m_fOpeningTime == 0.0f && bCarries))
      m_bOpening = false;
    else
      m_fOpeningTime += fDt;
  }
  // The top rides at the eased level, so that it glides between cells rather than jumping.
  m_topOffset = Vec3(0.0f, 0.0f, m_fShownLevel * Shape::kCellSize);
  if (m_pModel && m_pListed) {
    m_pModel->update();
    m_pListed->place(m_position, Quat(1.0f, 0.0f, 0.0f, 0.0f), true);
  }
}
