// The engine's physics world against plain Bullet on the same scenes, in one run: stepping a few
// hundred boxes in stacks and one creation of 1,000, 10,648 and 97,336 blocks as one compound
// body, and ray casts.
// Both sides use the same collision configuration, solver kind, iterations and solver settings;
// bodies never sleep and the solver runs all its iterations, so every tick does the full work.
#include "body/BodyPhysicsProxy.h"
#include "core/FrameGlobals.h"
#include "physics/PhysicsBase.h"
#include "physics/TickDynamicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

double contactCount(btDispatcher* pDispatcher) {
  int iContacts = 0;
  for (int i = 0; i < pDispatcher->getNumManifolds(); ++i)
    iContacts += pDispatcher->getManifoldByIndexInternal(i)->getNumContacts();
  return iContacts;
}

constexpr float kTick = 0.025f;
constexpr int kQuality = 4; // sequential impulse, 340 iterations

btTransform at(float x, float y, float z) {
  btTransform frame = btTransform::getIdentity();
  frame.setOrigin(btVector3(x, y, z));
  return frame;
}

struct BodyLayout {
  btCollisionShape* pShape;
  float fMass;
  btTransform frame;
};

// The shapes and body placements of a scene, shared by both worlds.
struct Scene {
  std::vector<std::unique_ptr<btCollisionShape>> vecShapes;
  std::vector<BodyLayout> vecBodies;

  btCollisionShape* keep(btCollisionShape* pShape) {
    vecShapes.emplace_back(pShape);
    return pShape;
  }
  void ground() {
    vecBodies.push_back({keep(new btBoxShape(btVector3(100, 100, 0.5f))), 0.0f, at(0, 0, -0.5f)});
  }
  static Scene stacks() {
    Scene scene;
    scene.ground();
    btCollisionShape* pBox = scene.keep(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
    for (int s = 0; s < 30; ++s) {
      for (int h = 0; h < 10; ++h) {
        scene.vecBodies.push_back({pBox, 1.0f,
                                   at(static_cast<float>(s % 6) * 3.0f, static_cast<float>(s / 6) * 3.0f,
                                      0.5f + 1.0f * static_cast<float>(h))});
      }
    }
    return scene;
  }
  // A cube of iSide^3 blocks (1,000, 10,648, 97,336) as one compound body resting on the ground.
  template <int iSide> static Scene creation() {
    Scene scene;
    scene.ground();
    btCollisionShape* pBlock = scene.keep(new btBoxShape(btVector3(0.125f, 0.125f, 0.125f)));
    auto* pCompound = new btCompoundShape();
    scene.keep(pCompound);
    const float fHalf = 0.125f * static_cast<float>(iSide - 1);
    for (int x = 0; x < iSide; ++x) {
      for (int y = 0; y < iSide; ++y) {
        for (int z = 0; z < iSide; ++z) {
          pCompound->addChildShape(at(0.25f * static_cast<float>(x) - fHalf,
                                      0.25f * static_cast<float>(y) - fHalf,
                                      0.25f * static_cast<float>(z) - fHalf),
                                   pBlock);
        }
      }
    }
    // 1,000 kg for the 1,000 blocks, as many kilograms as blocks beyond.
    const float fMass = static_cast<float>(iSide * iSide * iSide);
    scene.vecBodies.push_back({pCompound, fMass, at(0, 0, fHalf + 0.125f)}); // resting on the ground
    return scene;
  }
};

class EngineWorld {
public:
  explicit EngineWorld(const Scene& scene) {
    m_physics.createWorlds(1);
    m_physics.applyPhysicsQuality(kQuality);
    // The solver stops early once its residual is exactly zero, which a jittering body reaches
    // and a resting one does not; both sides run every iteration so that their work is the same.
    m_physics.getDynamicsWorld()->getSolverInfo().m_leastSquaresResidualThreshold = -1.0f;
    int32_t iId = 1;
    for (const BodyLayout& body : scene.vecBodies) {
      auto pProxy = std::make_shared<BodyPhysicsProxy>(1, iId++, body.pShape, body.fMass, body.frame,
                                                       body.fMass > 0 ? BodyPhysicsProxyFlags::Dynamic : 0);
      pProxy->m_pDynamicsWorldRigidBody->setActivationState(DISABLE_DEACTIVATION);
      m_physics.addBodyProxyPair(pProxy);
      m_vecProxies.push_back(pProxy);
    }
  }
  ~EngineWorld() {
    for (auto& pProxy : m_vecProxies)
      m_physics.removeBodyProxyPair(pProxy);
  }
  void tick() {
    g_uTickCount = 1;
    ++g_uCurrentTick;
    m_physics.tick(kTick);
  }
  void frame() {
    tick();
    m_physics.flushRequestQueue();
    m_physics.updateInterpolatedWorld();
  }
  PhysicsBase m_physics;
  std::vector<std::shared_ptr<BodyPhysicsProxy>> m_vecProxies;
};

// The same scene in a plain Bullet world with the engine's solver settings, stepped serially.
class PlainWorld {
public:
  explicit PlainWorld(const Scene& scene, const btContactSolverInfo& solverInfo) {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 80000;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 80000;
    m_pBroadphase = std::make_unique<btDbvtBroadphase>();
    m_pConfiguration = std::make_unique<btDefaultCollisionConfiguration>(info);
    m_pDispatcher = std::make_unique<btCollisionDispatcher>(m_pConfiguration.get());
    m_pSolver = std::make_unique<btSequentialImpulseConstraintSolver>();
    m_pWorld = std::make_unique<btDiscreteDynamicsWorld>(m_pDispatcher.get(), m_pBroadphase.get(),
                                                         m_pSolver.get(), m_pConfiguration.get());
    m_pWorld->setGravity(btVector3(0, 0, -10));
    m_pWorld->getSolverInfo() = solverInfo;
    // Islands solved in the dispatcher's manifold order, as the engine's island manager solves
    // them: splitting sorts the manifolds by island with an unstable sort, which reorders a
    // creation's contacts every tick, makes one resting on the ground bounce and loses a third
    // of its contacts (and of its solver work), so the two sides would not simulate the same.
    m_pWorld->getSimulationIslandManager()->setSplitIslands(false);
    for (const BodyLayout& body : scene.vecBodies) {
      btVector3 inertia(0, 0, 0);
      if (body.fMass > 0) body.pShape->calculateLocalInertia(body.fMass, inertia);
      btRigidBody::btRigidBodyConstructionInfo bodyInfo(body.fMass, nullptr, body.pShape, inertia);
      bodyInfo.m_startWorldTransform = body.frame;
      m_vecBodies.push_back(std::make_unique<btRigidBody>(bodyInfo));
      m_vecBodies.back()->setActivationState(DISABLE_DEACTIVATION);
      m_pWorld->addRigidBody(m_vecBodies.back().get(), body.fMass > 0 ? 1 : 2, -1);
    }
  }
  ~PlainWorld() {
    for (auto& pBody : m_vecBodies)
      m_pWorld->removeRigidBody(pBody.get());
  }
  void tick() { m_pWorld->stepSimulation(kTick, 0, kTick); }
  double averageContacts() const { return m_uTicks ? m_dContactSum / static_cast<double>(m_uTicks) : 0.0; }
  double m_dContactSum = 0;
  uint64_t m_uTicks = 0;

  std::unique_ptr<btBroadphaseInterface> m_pBroadphase;
  std::unique_ptr<btDefaultCollisionConfiguration> m_pConfiguration;
  std::unique_ptr<btCollisionDispatcher> m_pDispatcher;
  std::unique_ptr<btSequentialImpulseConstraintSolver> m_pSolver;
  std::unique_ptr<btDiscreteDynamicsWorld> m_pWorld;
  std::vector<std::unique_ptr<btRigidBody>> m_vecBodies;
};

// Every iteration builds both scenes from the same start and times a run of kRunTicks ticks, so
// that the two sides simulate the same inputs; the time per tick is the reported time divided by
// kRunTicks. The average contact count shows how much solver work each side had.
constexpr int kRunTicks = 100;

template <Scene (*MakeScene)(), bool bFullFrame> void BM_EngineRun(benchmark::State& state) {
  const Scene scene = MakeScene();
  double dContacts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pWorld = std::make_unique<EngineWorld>(scene);
    state.ResumeTiming();
    for (int i = 0; i < kRunTicks; ++i) {
      if (bFullFrame)
        pWorld->frame();
      else
        pWorld->tick();
      dContacts += contactCount(pWorld->m_physics.getDynamicsWorld()->getDispatcher());
    }
    state.PauseTiming();
    pWorld.reset();
    state.ResumeTiming();
  }
  state.counters["contacts"] = dContacts / static_cast<double>(state.iterations() * kRunTicks);
  state.counters["ticks"] = benchmark::Counter(static_cast<double>(state.iterations() * kRunTicks),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <Scene (*MakeScene)()> void BM_PlainBulletRun(benchmark::State& state) {
  const Scene scene = MakeScene();
  const Scene referenceScene = Scene::stacks();
  EngineWorld reference(referenceScene); // only to read the engine's solver settings
  const btContactSolverInfo solverInfo = reference.m_physics.getDynamicsWorld()->getSolverInfo();
  double dContacts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto pWorld = std::make_unique<PlainWorld>(scene, solverInfo);
    state.ResumeTiming();
    for (int i = 0; i < kRunTicks; ++i) {
      pWorld->tick();
      dContacts += contactCount(pWorld->m_pDispatcher.get());
    }
    state.PauseTiming();
    pWorld.reset();
    state.ResumeTiming();
  }
  state.counters["contacts"] = dContacts / static_cast<double>(state.iterations() * kRunTicks);
  state.counters["ticks"] = benchmark::Counter(static_cast<double>(state.iterations() * kRunTicks),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_EngineRun, &Scene::stacks, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_TEMPLATE(BM_EngineRun, &Scene::stacks, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_TEMPLATE(BM_PlainBulletRun, &Scene::stacks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_TEMPLATE(BM_EngineRun, &Scene::creation<10>, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_TEMPLATE(BM_EngineRun, &Scene::creation<10>, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_TEMPLATE(BM_PlainBulletRun, &Scene::creation<10>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK_TEMPLATE(BM_EngineRun, &Scene::creation<22>, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);
BENCHMARK_TEMPLATE(BM_EngineRun, &Scene::creation<22>, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);
BENCHMARK_TEMPLATE(BM_PlainBulletRun, &Scene::creation<22>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);
BENCHMARK_TEMPLATE(BM_EngineRun, &Scene::creation<46>, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);
BENCHMARK_TEMPLATE(BM_EngineRun, &Scene::creation<46>, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);
BENCHMARK_TEMPLATE(BM_PlainBulletRun, &Scene::creation<46>)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1);

// Ray casts straight down onto the stacks: the engine's full result against a raw closest-hit ray.
void BM_EngineRaycast(benchmark::State& state) {
  const Scene scene = Scene::stacks();
  EngineWorld world(scene);
  world.frame();
  int i = 0;
  for (auto _ : state) {
    RaycastResult result;
    const float x = static_cast<float>(i % 18) - 1.0f;
    const float y = static_cast<float>((i / 18) % 15) - 1.0f;
    benchmark::DoNotOptimize(
        world.m_physics.raycast(btVector3(x, y, 20), btVector3(0, 0, -30), result, CollisionFilter::All));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RawRayTest(benchmark::State& state) {
  const Scene scene = Scene::stacks();
  EngineWorld world(scene);
  world.frame();
  btCollisionWorld* pWorld = world.m_physics.getTickRaycastWorld();
  int i = 0;
  for (auto _ : state) {
    const float x = static_cast<float>(i % 18) - 1.0f;
    const float y = static_cast<float>((i / 18) % 15) - 1.0f;
    const btVector3 from(x, y, 20), to(x, y, -10);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    pWorld->rayTest(from, to, callback);
    benchmark::DoNotOptimize(callback.m_collisionObject);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EngineRaycast);
BENCHMARK(BM_RawRayTest);

} // namespace
