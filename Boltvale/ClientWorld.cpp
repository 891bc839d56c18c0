/*
 * Tracks which world the client shows and prepares the view for each frame. A change of world is
 * recognised by its id and counted. Each frame takes the camera, builds the frustum from it and
 * then updates the visualization.
 */
#include "Boltvale/ClientWorld.h"

#include "Boltvale/GameState.h"
#include "Boltvale/Rigwork.h"

#include "core/Assert.h"
#include "core/Console.h"
#include "visualization/Visualization.h"
#include "world/World.h"

#include <chrono>
#include <string>

ClientWorld* g_rigworkClientWorld = nullptr;

ClientWorld::ClientWorld() {
  RW_ASSERT(g_rigworkClientWorld == nullptr);
  g_rigworkClientWorld = this;
}

ClientWorld::~ClientWorld() {
  if (g_rigworkClientWorld == this) g_rigworkClientWorld = nullptr;
}

void ClientWorld::initialize() {
  // Calling this again keeps the visualization that already exists.
  if (!m_pVisualization) m_pVisualization = std::make_shared<Visualization>();
  m_bInitialized = true;
}

void ClientWorld::setVisibleWorld(const std::shared_ptr<World>& pWorld, const Vec3& /*position*/) {
  const int16_t iNew = pWorld ? int16_t(pWorld->getWorldId()) : kNoWorld;
  // Worlds are compared by id, so another object with the same id is no change.
  if (iNew == m_iVisibleWorldId) return;
  m_iVisibleWorldId = iNew;
  ++m_uChanges;
  if (pWorld && m_bFirstWorld) {
    const auto start = std::chrono::steady_clock::now();
    const auto uNanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count();
    UTILS::logInfo(UTILS::LogColour::Progress, "Generate initial graphics terrain " +
                                                   std::to_string(float(double(uNanoseconds) * 1e-6)) +
                                                   " ms");
    m_bFirstWorld = false;
  }
}

// The far distance comes before the near one; both are floats, so swapped arguments would compile.
void ClientWorld::setCamera(const Mat4& view, const Mat4& projection, float fFar, float fNear,
                            float fViewportHeight) {
  m_view = view;
  m_projection = projection;
  m_fFar = fFar;
  m_fNear = fNear;
  m_fViewportHeight = fViewportHeight;
  m_bCameraSet = true;
}

void ClientWorld::frameUpdate(double dDt) {
  // Until setCamera has been called, the matrices are taken from the current game state each
  // frame; after that the state is no longer asked.
  if (!m_bCameraSet && g_rigwork != nullptr)
    if (std::shared_ptr<GameState> pState = g_rigwork->getCurrentState()) {
      m_view = pState->getViewMatrix();
      m_projection = pState->getProjectionMatrix();
    }
  Frustum::build(m_frustum, m_view, m_projection, m_fFar, m_fNear, m_fViewportHeight);
  if (m_pVisualization) m_pVisualization->update(dDt);
}

void ClientWorld::updateTerrainCentre(double /*dDt*/) {}

void ClientWorld::shutdown() {
  // With the world forgotten, showing the same one again counts as a change.
  m_iVisibleWorldId = kNoWorld;
  m_pVisualization.reset();
  m_bInitialized = false;
}
