#include "visualization/LiftGraphics.h"

#include "Resources/Material.h"
#include "body/Lift.h"
#include "body/Shape.h"
#include "renderer/RenderHandle.h"
#include "renderer/RenderableUtil.h"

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
    m_pModel =
        RenderableUtil::loadRenderable(kModelPath, rend::RenderableLoadOptions{MaterialCategory_Characters});
    if (m_pModel) {
      m_pModel->m_eScene = 0;
      m_pModel->resizeInstances<rend::InstanceDataCharacters>(1);
    }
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
  m_pModel->m_vecInstances[0].m_transform =
      Transform(Vec3(pLift->getPosition()) * Shape::kCellSize, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  if (!m_pListed) m_pListed = std::make_unique<RenderHandle>(m_pModel, pLift->getId());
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
}
