#include "visualization/LiftGraphics.h"

#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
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
    if (!m_pModel->setBaseRenderable(kModelPath, 0, true))
      m_pModel.reset();
    else
      // Painted: the model's texture is white, and so would be every face in the light.
      m_pModel->setRenderableColor(0, kLiftColour);
  }
  m_bOpening = true;
  m_fOpeningTime = 0.0f;
  // The model's first animation is its opening: it plays once from the start.
  if (SkeletonAnimation* pOpening = openingAnimation()) {
    pOpening->bActive = true;
    pOpening->bLooping = false;
    pOpening->fWeight = 1.0f;
    pOpening->fTime = 0.0f;
    pOpening->fPreviousTime = -1.0f;
  }
}

SkeletonAnimation* LiftGraphics::openingAnimation() const {
  Skeleton* pSkeleton = m_pModel ? m_pModel->getSkeleton() : nullptr;
  return pSkeleton != nullptr && pSkeleton->getAnimationCount() > 0 ? &pSkeleton->getAnimations()[0]
                                                                    : nullptr;
}

namespace {

// The platform's bone "Top" moved up by the offset (in the model's frame); a zero offset leaves it
// at rest.
void raiseTop(AnimatedMesh& model, const Vec3& offset) {
  Skeleton* pSkeleton = model.getSkeleton();
  if (pSkeleton == nullptr) return;
  static const uint32_t s_uTop = SkeletonResource::hashName("Top");
  const Skeleton::Bone* pTop = pSkeleton->findBone(s_uTop);
  if (pTop == nullptr) return;
  PoseOverride* pOverride = pSkeleton->getPoseOverride();
  pOverride->bEnabled = true;
  if (offset == Vec3(0.0f))
    pOverride->mapPositions.erase(s_uTop);
  else
    pOverride->mapPositions[s_uTop] = pTop->bindTranslation + offset;
}

} // namespace

void LiftGraphics::setLift(const std::shared_ptr<Lift>& pLift) {
  m_pLift = pLift;
  // The model shows exactly while a lift is set (a mesh starts hidden).
  if (m_pModel) m_pModel->setVisible(pLift != nullptr);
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
  m_pModel->update(true); // a pose of two bones: evaluated every time
  m_pListed->place(m_position, Quat(1.0f, 0.0f, 0.0f, 0.0f), true);
}

void LiftGraphics::placeGhost(const Vec3i& cell, int32_t iLevel, bool bValid) {
  m_pLift.reset();
  m_iLevel = iLevel;
  m_fShownLevel = float(iLevel);
  m_bOpening = false;
  if (!m_pModel) return;
  if (!m_pListed) {
    m_pListed = std::make_unique<SkinnedModel>();
    m_pListed->setMesh(m_pModel, 0, 0);
  }
  m_pModel->setVisible(true);
  m_pModel->setRenderableColor(0, bValid ? kValidGhostColour : kInvalidGhostColour);
  m_position = Vec3(cell) * Shape::kCellSize;
  m_topOffset = Vec3(0.0f, 0.0f, m_fShownLevel * Shape::kCellSize);
  raiseTop(*m_pModel, m_topOffset);
  m_pModel->update(true); // a pose of two bones: evaluated every time
  m_pListed->place(m_position, Quat(1.0f, 0.0f, 0.0f, 0.0f), true);
}

void LiftGraphics::hideGhost() {
  m_pListed.reset();
  if (m_pModel) m_pModel->setVisible(false);
}

const RenderHandle* LiftGraphics::getRenderHandle() const {
  return m_pListed ? m_pListed->getFirstHandle() : nullptr;
}

void LiftGraphics::update(float fDt) {
  const std::shared_ptr<Lift> pLift = m_pLift.lock();
  // A lift made under a creation does not open (it shows open at once); once it opens, bodies
  // arriving do not stop it. Without a lift it opens as an empty one.
  const bool bCarries = pLift && !pLift->getBodies().empty();
  if (SkeletonAnimation* pOpening = openingAnimation()) {
    const float fTime = pOpening->fTime;
    const float fDuration = pOpening->getDuration();
    if (pOpening->bActive && (pOpening->bLooping || fTime < fDuration)) {
      if (fTime != 0.0f || !bCarries)
        pOpening->setTime(fTime + fDt);
      else
        pOpening->bActive = false;
    } else if (!pOpening->bLooping && fTime >= fDuration) {
      pOpening->bActive = false;
    }
    m_bOpening = pOpening->bActive;
    m_fOpeningTime = pOpening->fTime;
  } else if (m_bOpening) {
    // No model to animate: the opening's time is kept alone.
    if (m_fOpeningTime >= kOpeningDuration || (m_fOpeningTime == 0.0f && bCarries))
      m_bOpening = false;
    else
      m_fOpeningTime += fDt;
  }
  // The top rides at the eased level, so that it glides between cells rather than jumping.
  m_topOffset = Vec3(0.0f, 0.0f, m_fShownLevel * Shape::kCellSize);
  if (m_pModel && m_pListed) {
    raiseTop(*m_pModel, m_topOffset);
    m_pModel->update(true); // a pose of two bones: evaluated every time
    m_pListed->place(m_position, Quat(1.0f, 0.0f, 0.0f, 0.0f), true);
  }
}
