// The thruster's drive: run state from its parent, the force on its body each physics step, the
// phase of the force's sideways part from the host, and the survival thruster's fuel latch.
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerFrame.h"
#include "interactable/PartControllers.h"
#include "interactable/PartFrame.h"
#include "network/TickLag.h"
#include "shape/ShapeManager.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kStepSeconds = 0.025f;

} // namespace

btTransform partLocalTransform(const ChildShape& shape) {
  const Vec3i& zi = shape.getZAxis();
  const Vec3i& xi = shape.getXAxis();
  const btVector3 z(btScalar(zi.x), btScalar(zi.y), btScalar(zi.z));
  const btVector3 x(btScalar(xi.x), btScalar(xi.y), btScalar(xi.z));
  const btVector3 y = z.cross(x);
  const btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
  Vec3i size = g_rigworkShapeManager ? g_rigworkShapeManager->getShapeCellSize(shape.getUuid()) : Vec3i();
  if (size == Vec3i()) size = shape.getSize();
  const Vec3i& p = shape.getPosition();
  const btVector3 centre(btScalar(size.x) * 0.125f, btScalar(size.y) * 0.125f, btScalar(size.z) * 0.125f);
  return btTransform(basis, btVector3(btScalar(p.x), btScalar(p.y), btScalar(p.z)) * 0.25f + basis * centre);
}

ThrusterController::ThrusterController(uint32_t uId, int32_t iType) : ControllerBase(uId, iType) {
  m_uMaxParentCount = 1;
  m_fCycleTime_s = kMinCycleTime + float(std::rand() % 32768) * 0.3f / 32767.0f;
  m_fCycle_l = float(std::rand() % 32768) * kTwoPi / 32767.0f;
  if (!(m_fCycleTime_s >= kMinCycleTime && m_fCycleTime_s <= kMaxCycleTime))
    RW_ASSERT_TEXT("m_fCycleTime_s >= MinCycleTime && m_fCycleTime_s <= MaxCycleTime");
  if (!(m_fCycle_l >= 0.0f && m_fCycle_l <= kTwoPi)) RW_ASSERT_TEXT("m_fCycle_l >= 0 && m_fCycle_l <= Pi*2");
}

uint8_t ThrusterController::getMaxLevel() const {
  return m_vecLevels.empty() ? 0 : uint8_t(std::min<size_t>(m_vecLevels.size() - 1, 0xFF));
}

void ThrusterController::tick() {
  if (m_vecLevels.empty()) return;
  // The last parent with a logic or power output decides.
  std::shared_ptr<ControllerBase> pCandidate;
  for (const auto& wpParent : getParentControllers()) {
    std::shared_ptr<ControllerBase> pParent = wpParent.lock();
    if (pParent && (pParent->getConnectionTypeOut() & (ConnectionType::Logic | ConnectionType::Power)) != 0)
      pCandidate = pParent;
  }
  m_fTargetActive = pCandidate && pCandidate->getPower() > 0.0f && canThrust() ? 1.0f : 0.0f;
}

void ThrusterController::frameUpdate(uint32_t) {
  if (m_vecLevels.empty()) return;
  m_fActive = m_fTargetActive;
  // A level is bounded wherever it came from; the copy never reads past what the part may run.
  m_currentLevel = m_vecLevels[std::min(m_uLevel, getMaxLevel())];
}

bool ThrusterController::findPhaseAtTick(uint32_t uTick, float& fPhase) const {
  if (m_uSampleCount == 0) return false;
  auto sample = [&](uint32_t uBack) -> const PhaseSample& {
    return m_arrSamples[(m_uNextSample + 19 - uBack) % 10];
  };
  if (m_uSampleCount == 1) {
    fPhase = sample(0).fPhase;
    return true;
  }
  for (uint32_t i = 0; i + 1 < m_uSampleCount; ++i) {
    const PhaseSample& n = sample(i);
    const PhaseSample& o = sample(i + 1);
    if (uTick >= n.uTick && (i == 0 || uTick == n.uTick)) {
      fPhase = n.fPhase;
      return true;
    }
    if (uTick > o.uTick && uTick < n.uTick) {
      const float x = float(uTick - o.uTick) / float(n.uTick - o.uTick);
      fPhase = (1.0f - x) * o.fPhase + x * n.fPhase;
      return true;
    }
    if (uTick == o.uTick) {
      fPhase = o.fPhase;
      return true;
    }
  }
  fPhase = sample(m_uSampleCount - 1).fPhase;
  return true;
}

void ThrusterController::prePhysicsTick() {
  if (!SharedCore::isServer() && m_uSampleCount > 0) {
    const int32_t iOffset = g_rigworkTickLag ? g_rigworkTickLag->m_iTickOffset : 0;
    float fPhase = 0.0f;
    if (findPhaseAtTick(uint32_t(int64_t(ControllerFrame::getGameTick()) + iOffset), fPhase) &&
        std::isfinite(fPhase))
      m_fCycle_l = fPhase;
  }
  if (!std::isfinite(m_fCycle_l)) m_fCycle_l = 0.0f;
  m_fCycle_l += m_fCycleTime_s * kStepSeconds;
  if (m_fCycle_l > kTwoPi) m_fCycle_l = std::fmod(m_fCycle_l, kTwoPi);

  std::shared_ptr<RigidBody> pBody = getBody();
  if (!pBody || !m_pHostShape || !g_rigworkCreationManager) return;
  std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
  if (!pProxy || !pProxy->isDynamic() || !pProxy->m_pDynamicsWorldRigidBody) return;
  btRigidBody& body = *pProxy->m_pDynamicsWorldRigidBody;

  const btTransform part = pProxy->getWorldMatrix() * partLocalTransform(*m_pHostShape);
  const btMatrix3x3& axes = part.getBasis();
  const float a = m_fActive, A = m_currentLevel.fAverageForce, V = m_currentLevel.fForceVariation;
  const float phi = m_fCycle_l;
  const btVector3 force = a * (V * std::sin(phi) * axes.getColumn(1) + V * std::cos(phi) * axes.getColumn(0) -
                               A * axes.getColumn(2));
  // A record can carry any phase or level: a force that is not finite never reaches the body.
  if (!std::isfinite(force.x()) || !std::isfinite(force.y()) || !std::isfinite(force.z())) return;
  if (a > 0.0f && body.getActivationState() == ISLAND_SLEEPING) body.activate(true);
  body.applyForce(force, part.getOrigin() - body.getCenterOfMassPosition());
}

void SurvivalThrusterController::frameUpdate(uint32_t uTickCount) {
  ThrusterController::frameUpdate(uTickCount);
  if (!SharedCore::isServer()) return;
  if (m_bHasFuelLatched != m_bHasFuel) m_bActiveBitChanged = true;
  m_bHasFuelLatched = m_bHasFuel;
}

uint8_t SurvivalThrusterController::getMaxLevel() const {
  const uint32_t uUsable = m_pHostShape ? survivalThrusterUsableLevels(m_pHostShape->getUuid())
                                        : survivalThrusterUsableLevels(Uuid());
  return std::min<uint8_t>(ThrusterController::getMaxLevel(), uint8_t(std::max<uint32_t>(uUsable, 1) - 1));
}
