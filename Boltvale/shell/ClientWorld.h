#pragma once
// The client's view of the worlds: which world is shown (the world of the local character), the
// managers told of it, and the per-frame work of the shown world. One per game instance, on the
// host's own client too. Its graphics side so far: each frame's camera frustum (from the current
// game state's view and projection), the shown world's drawn terrain (made when the world is
// shown, filled at once for the first world, centred on the local character and redrawn where
// cells load) and the meshing of its voxel terrain; the creation rendering (g_rigworkCreationRendering:
// the worlds that exist when it is made are added to it, later ones add themselves; only the shown
// world's render systems are enabled; updated once a frame), the build visualisation and the
// client's own physics object (its collision world and the look ray) are made on initialisation
// and released on shutdown. The shown world alone carries
// the client's tick callbacks (cleared from a world when another is shown), and the debris and
// ragdoll managers run in it. Main thread, except updateTerrainCentre (logic task) and the tick
// callbacks (the shown world's physics task).
#include "core/math/MathTypes.h"
#include "renderer/Frustum.h"
#include "world/World.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CreationRendering;
class Physics;
class Visualization;
class VoxelTerrainRenderView;

namespace terrain {
class ITerrainGenerator;
class Terrain3;
} // namespace terrain

class ClientWorld {
public:
  static constexpr int16_t kNoWorld = -2; // 0xFFFE as an unsigned world id

  ClientWorld();
  ~ClientWorld();
  ClientWorld(const ClientWorld&) = delete;
  ClientWorld& operator=(const ClientWorld&) = delete;

  void initialize();
  // The world to show (null for none) and the position of the first terrain around it. Passing
  // the world already shown does nothing.
  // In survival and custom games the scene is lit by the kind of the world shown.
  void setVisibleWorld(const std::shared_ptr<World>& pWorld, const Vec3& position);
  // The scene mode of a world: outdoor 0 (2 with terrain assets), challenge 1, warehouse 2, 0 else.
  static int32_t sceneModeOf(const TerrainInfo& info);
  // Builds the frame's camera frustum, then the shown world's per-frame work.
  void frameUpdate(double dDt);
  const Frustum& getFrustum() const { return m_frustum; }
  // The camera the frustum is built from: the current game state's, unless a caller sets one.
  void setCamera(const Mat4& view, const Mat4& projection, float fFar, float fNear, float fViewportHeight);
  void updateTerrainCentre(double dDt);
  void shutdown();

  int16_t getVisibleWorldId() const { return m_iVisibleWorldId; }
  bool isInitialized() const { return m_bInitialized; }
  const std::shared_ptr<Visualization>& getVisualization() const { return m_pVisualization; }
  // g_rigworkCreationRendering, from initialisation to shutdown.
  CreationRendering* getCreationRendering() const { return m_pCreationRendering; }
  // The client's own physics object (g_rigworkPhysics), from initialisation to shutdown.
  const std::shared_ptr<Physics>& getPhysics() const { return m_pPhysics; }
  const std::shared_ptr<terrain::Terrain3>& getGraphicsTerrain() const { return m_pGraphicsTerrain; }
  uint32_t getVisibleWorldChanges() const { return m_uChanges; }

  // The shown world's callbacks, in its physics task: before each physics step the local player's
  // equipped tool takes the step, and before each tick the local character's seated ragdoll is
  // pinned; both read only what the player and the character manager handed over before the
  // frame's tasks. The steps are counted and the last tick kept.
  void onPhysicsStep(float fStepSeconds);
  void onPreTick(uint32_t uTick);
  uint32_t getPhysicsStepCount() const { return m_uPhysicsSteps; }
  uint32_t getLastPreTick() const { return m_uLastPreTick; }

private:
  int16_t m_iVisibleWorldId = kNoWorld;
  Frustum m_frustum;
  bool m_bCameraSet = false;
  Mat4 m_view = Mat4::identity, m_projection = Mat4::identity;
  float m_fFar = 2000.0f, m_fNear = 0.1f, m_fViewportHeight = 720.0f;
  bool m_bFirstWorld = true;
  bool m_bInitialized = false;
  uint32_t m_uChanges = 0;
  std::shared_ptr<Visualization> m_pVisualization;
  CreationRendering* m_pCreationRendering = nullptr; // owned
  // The shown world's voxel terrain, in the world scene's voxel terrain slot while it lives.
  std::unique_ptr<VoxelTerrainRenderView> m_pVoxelTerrainView;
  std::shared_ptr<Physics> m_pPhysics;
  std::shared_ptr<terrain::Terrain3> m_pGraphicsTerrain;
  std::vector<std::shared_ptr<terrain::ITerrainGenerator>> m_vecTerrainGenerators;
  World::TickCallbacks m_tickCallbacks;
  std::atomic<uint32_t> m_uPhysicsSteps{0};
  std::atomic<uint32_t> m_uLastPreTick{0};

  void releaseGraphicsTerrain(uint16_t uOldWorldId);
  // The client creation manager lets go of this client's collision world.
  void releaseJointCollisionWorld();
  // The managers that show one world at a time follow the shown world (-1 for none).
  void setManagersVisibleWorld(int16_t iWorldId, const std::shared_ptr<World>& pWorld);
  // The world scene draws the voxel terrain of the world (none for -1).
  void setVoxelTerrainView(int16_t iWorldId);
  void generateInitialGraphicsTerrain(const Vec3& position);
  // The shown world's lines (its limits', then each cell's) into the render state's line batch,
  // each cell's water, chemical and oil volumes (kinds 0, 1 and 2) into its frame items and each
  // cell's reflection probes into the reflection manager's probes of the frame.
  void addVisibleWorldLines();
};

extern ClientWorld* g_rigworkClientWorld;
