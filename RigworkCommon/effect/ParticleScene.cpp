/*
 * Simulates one scene's particles on the CPU and gathers what is to be drawn of them. Particles
 * live in a fixed pool; an emitter instance owns one contiguous range of it, and the instances
 * form a linked list in pool order behind a sentinel. update() walks that list: it advances
 * emission, ages, moves and compacts the live particles, appends births behind them and gives back
 * the ranges of finished instances. Visible survivors go into billboard lists by blend mode or
 * into their mesh's instance list. The blended billboards are sorted on a worker, so waitForSort()
 * must come before that list is read or cleared. buildTechniques() must run before births, which
 * copy the technique's table index into the particle.
 */
#include "effect/ParticleScene.h"

#include "core/Log.h"
#include "effect/EffectHooks.h"
#include "effect/EffectManager.h"
#include "effect/ParticleAffectors.h"
#include "effect/ParticleSystemManager.h"
#include "platform/concurrency/TaskCollection.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The near-zero threshold, compared with lengths and, in moveParticle(), with a squared speed.
constexpr float kEpsilon = 0.00000011920929f;
constexpr size_t kPrefetchBytes = 8 * sizeof(Particle);
constexpr float kFullTurn = 0.00019175345f; // 2 pi / 32767
const Vec3 kBlockScale(0.25f);
// A quarter turn about x, in w, x, y, z order: it takes +y to +z.
const Quat kX90(0.70710677f, 0.70710677f, 0.0f, 0.0f);
const Quat kIdentity(1.0f, 0.0f, 0.0f, 0.0f);

// The rotation whose z axis is d, its roll fixed by the world's up axis (z); no direction is +x.
Quat look(Vec3 d) {
  const float fLength = glm::length(d);
  d = fLength > kEpsilon ? d / fLength : Vec3(1.0f, 0.0f, 0.0f);
  Vec3 up(0.0f, 0.0f, 1.0f);
  // Within about 0.8 degrees of vertical the cross product with z nearly vanishes and could not be
  // normalised, so y serves as the up axis there.
  if (std::fabs(glm::dot(up, d)) > 0.9999f) up = Vec3(0.0f, 1.0f, 0.0f);
  const Vec3 x = glm::normalize(glm::cross(up, d));
  // Already of unit length, because d and x are perpendicular unit vectors; quat_cast needs such
  // an orthonormal, right-handed basis.
  const Vec3 y = glm::cross(d, x);
  return glm::quat_cast(glm::mat3(x, y, d));
}

void writeHalfs(uint16_t (&out)[4], float a, float b, float c, float d) {
  out[0] = floatToHalf(a);
  out[1] = floatToHalf(b);
  out[2] = floatToHalf(c);
  out[3] = floatToHalf(d);
}

// Red goes to the top byte and alpha to the lowest, and fractions are cut off: (1, 0.5, 0, 1)
// becomes 0xFF7F00FF.
uint32_t packed(const Vec4& c) {
  // Wrapping as ever; a channel beyond any colour's range packs as 0 instead of overflowing.
  auto byte = [](float f) {
    const float fScaled = f * 255.0f;
    // A channel of 1.5 scales to 382, whose low byte is 126. NaN fails the comparison and so packs
    // as 0 too.
    return std::fabs(fScaled) < 1e15f ? uint32_t(int64_t(fScaled)) & 0xFFu : 0u;
  };
  return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);
}

// A turn about an axis (normalised) by an angle in radians.
Quat turn(const Vec3& axis, float fRadians) {
  const float h = 0.5f * fRadians;
  return Quat(std::cos(h), axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h));
}

} // namespace

// Both pools get their full size here and are not resized afterwards, so pointers to particles and
// emitter instances stay valid while sub-emitters are added in the middle of a step.
ParticleScene::ParticleScene(uint8_t uSceneIndex, ParticleRandom& random)
    : m_uSceneIndex(uSceneIndex), m_random(random), m_vecParticles(kParticleCapacity),
      m_vecEmitters(kEmitterCapacity),
      // The sort never blocks, so it runs on the shared workers: a wait for it on the main thread
      // then helps only such tasks and never takes up a frame task that blocks on the logic tick
      // (the physics step waits there for the logic's sync, which this thread has still to run).
      m_pTaskGroup(
          std::make_unique<concurrency::TaskCollection>(concurrency::TaskCollection::Threads::Shared)) {
  // The sentinel owns no particles; at the start the whole pool is the free gap behind it.
  m_sentinel.uFreeAfter = kParticleCapacity;
  // The same capacity is checked before each push, so the draw lists do not reallocate during a
  // frame.
  m_vecOpaque.reserve(kDrawListCapacity);
  m_vecSorted.reserve(kDrawListCapacity);
  m_vecSubtract.reserve(kDrawListCapacity);
  m_vecMultiply.reserve(kDrawListCapacity);
  for (ParticleTechniqueData& data : m_arrTechniqueData)
    data.fNormalRange = 1.0f;
  m_vecActiveRenderables.reserve(64);
}

// The sort task holds this scene and works on m_vecSorted, so it has to end before anything is
// torn down.
ParticleScene::~ParticleScene() {
  waitForSort();
  releaseRenderables();
  setDrawDevice(nullptr);
}

void ParticleScene::waitForSort() {
  if (m_pTaskGroup) m_pTaskGroup->wait();
}

// A random number from 0 to 1 with both ends possible, given draws from 0 to 32767.
float ParticleScene::u() { return float(m_random.next()) * (1.0f / 32767.0f); }

uint32_t ParticleScene::getLiveParticleCount() const {
  uint32_t u = 0;
  for (const ParticleEmitterInstance* p = m_sentinel.pNext; p; p = p->pNext)
    u += p->uLiveCount;
  return u;
}

// The live records stand packed at the front of the half in use, so the first uLiveCount from here
// are valid. With a range of 40 starting at 100, the result points at record 100 or 120.
const Particle* ParticleScene::liveParticles(const ParticleEmitterInstance& instance) const {
  const uint32_t uHalf = instance.uRangeSize / 2;
  return m_vecParticles.data() + instance.uRangeStart + (instance.bLiveInFirstHalf ? 0 : uHalf);
}

// ---- emitter instances ----

ParticleEmitterInstance* ParticleScene::addEmitter(ParticleSystemInstance& system,
                                                   const ParticleTechnique& technique) {
  if (technique.bHidden) return nullptr;
  ParticleEmitterInstance* pSlot = nullptr;
  // The search for a free slot goes round the table once, from just behind the slot taken last.
  // The hint may equal the capacity; the modulo brings it back to 0.
  for (uint32_t i = 0; i < kEmitterCapacity; ++i) {
    const uint32_t uIndex = (m_uEmitterHint + i) % kEmitterCapacity;
    if (!m_vecEmitters[uIndex].bInUse) {
      pSlot = &m_vecEmitters[uIndex];
      m_uEmitterHint = uIndex + 1;
      break;
    }
  }
  if (!pSlot) return nullptr;
  // A range has two halves of iMaxParticles records each; a negative maximum counts as zero.
  const uint32_t n = 2 * uint32_t(std::max(technique.iMaxParticles, 0));
  ParticleEmitterInstance* pFound = nullptr;
  // A next-fit search round the list: it tests the cursor's own gap first, wraps from the tail to
  // the sentinel and stops on coming back to the cursor. It ends only if the cursor is a linked
  // node, which is why releaseEmitter() moves the cursor off an instance it unlinks.
  ParticleEmitterInstance* p = m_pCursor;
  do {
    if (p->uFreeAfter >= n) {
      pFound = p;
      break;
    }
    p = p->pNext ? p->pNext : &m_sentinel;
  } while (p != m_pCursor);
  // The slot has not been touched yet, so giving up here leaves it free.
  if (!pFound) return nullptr;
  ParticleEmitterInstance& instance = *pSlot;
  instance = ParticleEmitterInstance();
  // The new range is cut from the front of the gap. If the node before it starts at 100 with 40
  // records and 60 free, a request for 20 gets start 140 and keeps 40 free, and the earlier node
  // is left with none.
  instance.uRangeStart = pFound->uRangeStart + pFound->uRangeSize;
  instance.uRangeSize = n;
  instance.uFreeAfter = pFound->uFreeAfter - n;
  pFound->uFreeAfter = 0;
  // Linked directly behind the node whose gap it took, which keeps list order equal to pool order.
  // Merging gaps on release depends on that.
  instance.pPrevious = pFound;
  instance.pNext = pFound->pNext;
  if (pFound->pNext) pFound->pNext->pPrevious = &instance;
  pFound->pNext = &instance;
  m_pCursor = &instance;
  ++m_uLiveEmitters;
  instance.bInUse = 1;
  instance.pTechnique = &technique;
  instance.pEmitter = &technique.emitter;
  instance.pSystem = &system;
  instance.pRenderable = technique.material.pTechniqueRenderable;
  // Bit 0 lets the system's parameters choose the mesh or the kind of debris in place of the
  // technique's own.
  if (technique.emitter.uParameterMask & 1) {
    if (technique.iParticleType == 1) {
      // Null means the parameters name no mesh, and the technique's renderable stays.
      if (ParticleRenderable* pShape = parameterRenderable(system)) instance.pRenderable = pShape;
    } else if (technique.iParticleType == 2 && m_uSceneIndex == 0) {
      const int64_t iKind = parameterDebrisKind(system);
      // A result of -2 leaves the system's kind alone. The kind is stored on the system, so its
      // other debris emitters with bit 0 set read the same value.
      if (iKind != -2) system.uDebrisId = uint64_t(iKind);
    }
  }
  // Births start once the credit exceeds one interval, so this start value makes the delay pass
  // first: with an interval of 0.1 and a delay of 0.5 it is -0.4, and 0.5 seconds of credit must
  // build up. Without a delay the first step already gives a birth.
  instance.fEmissionCredit = technique.emitter.fEmissionInterval - technique.emitter.fDelay;
  ++system.iLiveCount;
  return &instance;
}

// Undoes addEmitter(): takes the instance out of its system's count, its parent's children and the
// list, then frees its range. Every pointer to it held by other instances must go, since the slot
// will be handed out again.
void ParticleScene::releaseEmitter(ParticleEmitterInstance& instance) {
  if (instance.pSystem) --instance.pSystem->iLiveCount;
  if (ParticleEmitterInstance* pParent = instance.pParent) {
    // The last child takes the freed place; the order of the children carries no meaning.
    auto it = std::find(pParent->vecChildren.begin(), pParent->vecChildren.end(), &instance);
    if (it != pParent->vecChildren.end()) {
      *it = pParent->vecChildren.back();
      pParent->vecChildren.pop_back();
    }
    instance.pParent = nullptr;
  }
  // The children live on and use up their own particles; they merely lose the pointer to this
  // slot.
  for (ParticleEmitterInstance* pChild : instance.vecChildren)
    pChild->pParent = nullptr;
  instance.vecChildren.clear();
  // Death sub-emitters keep a parent that is not told of them: forget those pointers too.
  for (ParticleEmitterInstance& other : m_vecEmitters)
    if (other.bInUse && other.pParent == &instance) other.pParent = nullptr;
  // The range and the gap behind it both join the gap of the node before, so neighbouring free
  // space merges at once: 20 records with 40 free behind them give back 60. A linked instance has
  // a node before it, if only the sentinel.
  instance.pPrevious->uFreeAfter += instance.uRangeSize + instance.uFreeAfter;
  instance.pPrevious->pNext = instance.pNext;
  if (instance.pNext) instance.pNext->pPrevious = instance.pPrevious;
  if (m_pCursor == &instance) m_pCursor = &m_sentinel;
  --m_uLiveEmitters;
  instance.bInUse = 0;
  // The links are gone from here on, so a loop over the list must have read pNext before calling
  // this.
  instance.pNext = instance.pPrevious = nullptr;
}

// ---- the frame ----

// What one emitter instance's step needs of its technique, its system and the frame.
struct ParticleScene::EmitterStep {
  const EffectHooks& hooks;
  const ParticleTechnique& technique;
  const ParticleEmitterDesc& emitter;
  ParticleSystemInstance& system;
  ParticleRenderable* pRenderable;
  // The clamped frame time before the technique's time scale; fStep is the scaled one.
  float fDt;
  float fStep;
  // The share of a particle's summed sizes by which its collision ray is lengthened.
  float fReach;
  int32_t iType;
  bool bVisible;
  bool bCollide;
  // Set when particles are carried along with the system's own movement and turning.
  bool bKeepLocal;
  bool bBounce;
  // Set when birth sub-emitters have to be moved along with the particle they hang on.
  bool bFollow;
};

void ParticleScene::update(float fDt, const Vec3& wind) {
  // After a long stall particles advance by at most 0.05 seconds. The lower bound keeps the
  // division by the frame time in collideParticle() finite.
  fDt = std::clamp(fDt, 0.0001f, 0.05f);
  m_wind = wind;
  // This waits for the last frame's sort and empties the lists, so it has to precede the first
  // step.
  beginFrame();
  const EffectHooks& hooks = getEffectHooks();
  ParticleEmitterInstance* pInstance = m_sentinel.pNext;
  while (pInstance) {
    // Taken first: the step may end the instance, and death sub-emitters link in behind it.
    ParticleEmitterInstance* pNext = pInstance->pNext;
    updateEmitter(*pInstance, fDt, hooks);
    pInstance = pNext;
  }
  showRenderables();
  // The blended billboards far to near, off the main thread.
  if (!m_vecSorted.empty())
    m_pTaskGroup->schedule([this] {
      // Until waitForSort() returns, this task has m_vecSorted to itself; nothing else may read or
      // change it. Entries with equal keys end up in no fixed order.
      std::sort(m_vecSorted.begin(), m_vecSorted.end(),
                [](const SortedEntry& a, const SortedEntry& b) { return a.fKey > b.fKey; });
    });
}

void ParticleScene::beginFrame() {
  waitForSort();
  m_uSortedFlags = 0;
  m_vecOpaque.clear();
  m_vecSorted.clear();
  m_vecSubtract.clear();
  m_vecMultiply.clear();
  // Emptied before the swap, so that a mesh with no particles this frame does not keep last
  // frame's instances.
  for (ParticleRenderable* pRenderable : m_vecActiveRenderables) {
    pRenderable->vecInstances.clear();
    pRenderable->vecInstanceBytes.clear();
  }
  // Last frame's active meshes become the shown list, and the older list is emptied to collect
  // this frame's.
  m_vecShownRenderables.swap(m_vecActiveRenderables);
  m_vecActiveRenderables.clear();
  const ShownWorld shown = getShownWorld();
  // 0xFFFE stands for no current world: updateEmitter() then treats all systems as visible and
  // turns collisions off.
  m_uCurrentWorld = shown.bHolder && shown.bWorld ? shown.uId : 0xFFFE;
}

// Runs one instance through a frame: emission clock, live particles, births, then the check for
// its end. The instance may be released in here, so the caller must not use it afterwards.
void ParticleScene::updateEmitter(ParticleEmitterInstance& instance, float fDt, const EffectHooks& hooks) {
  const ParticleTechnique& technique = *instance.pTechnique;
  const ParticleEmitterDesc& emitter = *instance.pEmitter;
  ParticleSystemInstance& system = *instance.pSystem;
  const bool bKilled = system.iState == 2;
  const float fStep = fDt * technique.fTimeScale;
  const uint32_t uHalf = instance.uRangeSize / 2;
  // The survivors are compacted in place, in their order: a particle moves only when one before it
  // has died, and then within the cache lines just read.
  Particle* pParticles =
      m_vecParticles.data() + instance.uRangeStart + (instance.bLiveInFirstHalf ? 0 : uHalf);
  // The clock goes first because births read the credit and progress it sets.
  const EmissionState emission = advanceEmission(instance, fStep, system.iState == 1);

  // A system with world 0xFFFF shows in any world, others only in their own unless there is no
  // current one. Collision needs a world id of at most 0xFFFD, which rules out both special
  // values, and a ray test hook.
  EmitterStep step{.hooks = hooks,
                   .technique = technique,
                   .emitter = emitter,
                   .system = system,
                   .pRenderable =
                       instance.pRenderable ? instance.pRenderable : technique.material.pTechniqueRenderable,
                   .fDt = fDt,
                   .fStep = fStep,
                   .fReach = 0.25f,
                   .iType = technique.iParticleType,
                   .bVisible = system.uWorldId == 0xFFFF || system.uWorldId == m_uCurrentWorld ||
                               m_uCurrentWorld == 0xFFFE,
                   .bCollide = emitter.iCollisionMode != 0 && m_uCurrentWorld != 0xFFFE &&
                               system.uWorldId <= 0xFFFD && bool(hooks.rayTest),
                   .bKeepLocal = (emitter.uFlags & 4) && !bKilled,
                   .bBounce = emitter.iCollisionMode == 2,
                   .bFollow = technique.bHasBirthSubEmitters != 0};
  if (step.iType == 1) {
    if (!step.pRenderable) {
      // A mesh without a mesh to draw ends at once; its particles vanish.
      releaseEmitter(instance);
      return;
    }
    // For a mesh the reach follows its radius: a radius of 2 gives 0.25 * 2 * 0.33 = 0.165 in
    // place of the 0.25 used for the other types.
    step.fReach = kBlockScale.x * step.pRenderable->fRadius * 0.33f;
    // A mesh shared by several emitters is entered once.
    if (std::find(m_vecActiveRenderables.begin(), m_vecActiveRenderables.end(), step.pRenderable) ==
        m_vecActiveRenderables.end())
      m_vecActiveRenderables.push_back(step.pRenderable);
  }

  // Stepping comes before the births: a new particle is already moved by its own age in birth()
  // and must not be stepped again this frame. It also frees places that the births can take.
  instance.uLiveCount = stepParticles(instance, step, pParticles);
  // A child whose parent particle has died stops emitting but goes on stepping what it has.
  if (emission.bEmit && instance.uParentGone == 0 && !bKilled) emitParticles(instance, pParticles, fStep);
  // An ended emitter stays until its last particle has died; a killed system drops its particles
  // at once.
  if (((emission.bFinished || instance.uParentGone == 1) && instance.uLiveCount == 0) || bKilled)
    releaseEmitter(instance);
}

// Moves the emission clock on by one step and turns the emitting part of that step into credit,
// which emitParticles() spends on births.
ParticleScene::EmissionState ParticleScene::advanceEmission(ParticleEmitterInstance& instance, float fStep,
                                                            bool bActive) {
  const ParticleEmitterDesc& emitter = *instance.pEmitter;
  const float t = instance.fTime, D = emitter.fDelay, L = emitter.fDuration, R = emitter.fRepeatDelay;
  float fCredit = 0.0f;
  bool bEmit = false, bFinished = false;
  float fProgress = 0.0f;
  // The progress through the duration at the end of this step. With a delay of 1, a duration of 4,
  // a time of 2.9 and a step of 0.1 it is (3 - 1) / 4 = 0.5.
  auto progressOf = [&](float tt) { return L > 0.0f ? std::clamp((tt + fStep - D) / L, 0.0f, 1.0f) : 0.0f; };
  switch (emitter.iEmissionMode) {
  case 0:
    // Without a duration this mode emits for as long as the system is active.
    if (L == 0.0f) {
      bEmit = bActive;
      bFinished = !bActive;
      fCredit = bActive ? fStep : 0.0f;
    } else {
      // The last step counts just up to the end: with the end at 1.5, a time of 1.47 and a step of
      // 0.05, the credit is 0.03. Time within the delay earns credit too, which the negative start
      // value set in addEmitter() absorbs.
      fCredit = std::min(std::max(D + L - t, 0.0f), fStep);
      bFinished = t > D + L && fCredit == 0.0f;
      bEmit = fCredit > 0.0f && !bFinished;
      fProgress = progressOf(t);
    }
    break;
  case 1: {
    float tt = t;
    // A new round skips the delay and starts with one interval of credit plus the overshoot, so a
    // birth is due at once. With D = 1, L = 2, R = 1, an interval of 0.5 and a time of 4.1, the
    // credit becomes 0.6 and the time 1.
    if (R != 0.0f && tt > D + L + R) {
      instance.fEmissionCredit = tt - (D + L + R) + emitter.fEmissionInterval;
      tt = D;
    }
    fCredit = std::min(std::max(D + L - tt, 0.0f), fStep);
    bEmit = fCredit > 0.0f && tt < D + L;
    // With a repeat delay the rounds go on until the system stops being active; without one the
    // emitter ends after a single round.
    bFinished = (R == 0.0f && tt > D + L && fCredit == 0.0f) || !bActive;
    fProgress = progressOf(tt);
    instance.fTime = tt;
    break;
  }
  // Endless emission while the system is active. Progress stays 0, so a lifetime graph is read at
  // its start.
  case 2:
    bEmit = bActive;
    bFinished = !bActive;
    fCredit = bActive ? fStep : 0.0f;
    break;
  default:
    bFinished = true;
    break;
  }
  if (!bEmit) fCredit = 0.0f;
  instance.fTime += fStep;
  instance.fEmissionCredit += fCredit;
  instance.fProgress = fProgress;
  return {bEmit, bFinished};
}

// Ages and moves the live particles, closes the gaps left by the dead and lists the visible
// survivors for drawing. Returns how many are left at the front of the block.
uint32_t ParticleScene::stepParticles(ParticleEmitterInstance& instance, const EmitterStep& step,
                                      Particle* pParticles) {
  // Source and destination are the same block. uKept never passes i, so writing a survivor cannot
  // overwrite a record that is still to be read.
  const Particle* pSource = pParticles;
  Particle* pDestination = pParticles;
  const ParticleTechnique& technique = step.technique;
  const float fStep = step.fStep;
  uint32_t uKept = 0;
  const bool bDeathHandling = technique.bHasBirthSubEmitters || technique.bHasDeathSubEmitters;
  for (uint32_t i = 0; i < instance.uLiveCount; ++i) {
    const Particle& source = pSource[i];
    // The records are read once, in order, and each spans four cache lines: ask for those of a
    // record a few ahead (past the end of the block they fall in pool memory, harmlessly).
    const char* pAhead = reinterpret_cast<const char*>(&source) + kPrefetchBytes;
    __builtin_prefetch(pAhead);
    __builtin_prefetch(pAhead + 64);
    __builtin_prefetch(pAhead + 128);
    __builtin_prefetch(pAhead + 192);
    // Expiry is tested before the particle moves, so one that would reach its lifetime in this
    // step is not drawn again.
    if (source.fAge + fStep >= source.fLifetime) {
      if (bDeathHandling) {
        // The sub-emitters are told of a copy with its final age; the stored record stays as it
        // was.
        Particle dead = source;
        dead.fAge += fStep;
        killParticle(instance, dead);
      }
      continue;
    }
    Particle& p = pDestination[uKept];
    if (uKept != i) p = source;
    // Read what is copied from the source: a load spanning two of the copy's wide stores would
    // wait for both to reach the cache.
    p.fAge = source.fAge + fStep;
    // The size starts again from its value at birth, so what an affector does to it applies for
    // this step and does not pile up.
    p.fSizeX = source.baseSize.x;
    p.fSizeY = source.baseSize.y;
    p.fSizeZ = source.baseSize.z;
    // Copied by value, because the step changes p.position in place.
    const Vec3 previous = p.position;
    const bool bAlive =
        step.iType == 2 ? followDebris(instance, step, p) : moveParticle(instance, step, p, previous);
    if (!bAlive) continue; // its slot is taken by the next survivor
    // Children are matched by particle id, not by address, since compaction moves the records. The
    // offset is relative to the system, as birthPlace() adds the system's position back.
    if (step.bFollow && p.position != previous)
      for (ParticleEmitterInstance* pChild : instance.vecChildren)
        if (pChild->uParentParticleId == p.uId) pChild->offset = p.position - pChild->pSystem->position;
    ++uKept;
    // Particles in a world not on show are still simulated, just not listed.
    if (!step.bVisible) continue;
    if (step.iType == 0)
      listBillboard(technique, p);
    else if (step.iType == 1 && step.pRenderable)
      listMeshInstance(step, p);
  }
  return uKept;
}

// The per-particle steps are inlined into the loop over the particles (see effect_bench).
[[gnu::always_inline]] inline bool ParticleScene::followDebris(ParticleEmitterInstance& instance,
                                                               const EmitterStep& step, Particle& p) {
  for (const std::unique_ptr<ParticleEngineEffect>& pAffector : step.technique.vecAffectors)
    pAffector->apply(instance, p, step.fDt);
  // The body's drawn record takes the particle's look; the particle goes where the body is.
  if (m_uSceneIndex != 0 || !step.bVisible || !step.hooks.debris.syncVisualDebris) return true;
  // The link carries data both ways: look and size go out to the body, and its position is read
  // back after the call.
  ParticleDebrisLink link;
  link.uColor = packed(p.color);
  link.uTile = p.uTileU;
  // The first weight takes the low 16 bits, the second the high 16.
  link.uPoseWeights01 = uint32_t(p.arrPoseWeights[0]) | uint32_t(p.arrPoseWeights[1]) << 16;
  link.uPoseWeight2 = p.arrPoseWeights[2];
  link.size = Vec3(p.fSizeX, p.fSizeY, p.fSizeZ);
  // False means the body can no longer be followed, so the particle dies with it.
  if (!step.hooks.debris.syncVisualDebris(p.uDebrisHandle, link)) {
    killParticle(instance, p);
    return false;
  }
  p.position = link.position;
  return true;
}

[[gnu::always_inline]] inline bool ParticleScene::moveParticle(ParticleEmitterInstance& instance,
                                                               const EmitterStep& step, Particle& p,
                                                               const Vec3& previous) {
  const ParticleTechnique& technique = step.technique;
  const ParticleSystemInstance& system = step.system;
  const float fStep = step.fStep;
  p.fSpinAngle += fStep * p.fSpinSpeed;
  // Angle and step rotation hold for a single step: they are reset here for the affectors to write
  // and read again below.
  p.fAngle = 0.0f;
  p.stepRotation = kIdentity;
  // Friction first, then force, then the move with the new velocity; birth() keeps the same order.
  // A friction of 2 over a step of 0.05 takes off a tenth of the velocity.
  p.velocity -= p.velocity * (fStep * p.fFriction);
  p.velocity += fStep * step.emitter.forceVector;
  // Wind shifts the position without entering the velocity, so it does not build up and friction
  // does not act on it.
  p.position += (p.fWindFactor * m_wind + p.velocity) * fStep;
  if (!technique.vecAffectors.empty())
    for (const std::unique_ptr<ParticleEngineEffect>& pAffector : technique.vecAffectors)
      pAffector->apply(instance, p, step.fDt);
  // Summed after the affectors, because they may have changed the spin angle or the step rotation.
  p.fAngle = p.fBaseAngle + p.fSpinAngle + p.stepRotation.x;
  const float fSpeedSq = glm::dot(p.velocity, p.velocity);
  if (step.bKeepLocal) {
    // Shift first, then turn: after the shift the particle stands relative to the system's new
    // position as it did to the old one, and that position is the centre of the turn.
    p.position += system.deltaPosition;
    p.position = system.position + system.deltaRotation * (p.position - system.position);
    if (step.iType == 1) {
      p.rotation = system.deltaRotation * p.rotation;
    } else if (technique.iBillboardType == 2 && fSpeedSq <= kEpsilon) {
      // A sprite of this type is turned with the system only while practically at rest.
      p.rotation = system.deltaRotation * p.rotation;
      writeHalfs(p.arrOrientation, p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w);
    } else if (technique.iBillboardType == 1) {
      p.rotation = system.deltaRotation * p.rotation;
      const Vec3 z = p.rotation * Vec3(0.0f, 0.0f, 1.0f);
      writeHalfs(p.arrOrientation, z.x, z.y, z.z, 0.0f);
    }
    if (fSpeedSq > kEpsilon) p.velocity = system.deltaRotation * p.velocity;
  } else {
    // Orientation follows the distance really covered, wind and affectors included, and not the
    // velocity alone.
    const Vec3 motion = p.position - previous;
    const float fMovedSq = glm::dot(motion, motion);
    // Below a thousandth of a unit the direction would be mostly rounding noise, so the last
    // orientation stays.
    if (fMovedSq > 0.000001f) {
      const Vec3 d = motion * (1.0f / std::sqrt(fMovedSq));
      // Billboard type 2 stores a full quaternion, the others a bare direction with 0 in the
      // fourth place. birthMotion() writes the same two layouts.
      if (step.iType == 0 && technique.iBillboardType == 2) {
        const Quat q = look(d);
        writeHalfs(p.arrOrientation, q.x, q.y, q.z, q.w);
      } else {
        writeHalfs(p.arrOrientation, d.x, d.y, d.z, 0.0f);
      }
    }
  }
  return !step.bCollide || collideParticle(instance, step, p, previous);
}

// Tests this step's path against the world and either kills the particle or bounces it. Returns
// false when it died, in which case stepParticles() gives its place away.
bool ParticleScene::collideParticle(ParticleEmitterInstance& instance, const EmitterStep& step, Particle& p,
                                    const Vec3& previous) {
  const Vec3 motion = p.position - previous;
  const float fMoved = glm::length(motion);
  // Written so that NaN leaves here as well as zero; both would spoil the division below.
  if (!(fMoved > 0.0f)) return true;
  const Vec3 n = motion / fMoved;
  const float fReachLength = (p.fSizeX + p.fSizeY + p.fSizeZ) * step.fReach;
  Vec3 hitPoint(0.0f), hitNormal(0.0f);
  // The ray runs past the end of the movement by the reach, so the particle's edge meets the
  // surface and not its centre. A billboard of size 1 by 1 looks 2 * 0.25 = 0.5 further.
  if (!step.hooks.rayTest(step.system.uWorldId, previous, motion + n * fReachLength, hitPoint, hitNormal))
    return true;
  if (step.pRenderable && !step.pRenderable->shapeUuid.isNil())
    playImpactEffect(*step.pRenderable, step.system, p, n, hitNormal, fMoved / step.fDt);
  if (!step.bBounce) {
    killParticle(instance, p);
    return false;
  }
  const ParticleEmitterDesc& emitter = step.emitter;
  const float fBounce = emitter.bounce.fMin + (emitter.bounce.fMax - emitter.bounce.fMin) * u();
  // Mirrors the direction of travel at the surface, which takes a hit normal of unit length:
  // straight down onto a floor becomes straight up. The speed is that of the velocity, scaled by
  // the random bounce.
  p.velocity = (n - 2.0f * glm::dot(hitNormal, n) * hitNormal) * glm::length(p.velocity) * fBounce;
  // Each bounce shortens the whole lifetime, not the time left. Cutting 10 seconds by half at age
  // 6 leaves a lifetime of 5, so the particle expires in the next step.
  p.fLifetime *= emitter.fLifetimeKeep;
  return true;
}

[[gnu::always_inline]] inline void ParticleScene::listBillboard(const ParticleTechnique& technique,
                                                                const Particle& p) {
  // Depth along the viewing direction, not distance from the camera, so negative values lie behind
  // it.
  const float fDepth = glm::dot(p.position - m_cameraPosition, m_cameraDirection);
  const int32_t iBlend = technique.material.iBlendMode;
  if (fDepth < 0.0f || fDepth >= m_fFarDistance || iBlend > 5) return;
  // The lists store pool indices in 16 bits, so the pool may hold at most 65536 particles.
  const uint16_t uIndex = uint16_t(&p - m_vecParticles.data());
  if (iBlend == 2) {
    // Once a list is full, further particles go undrawn this frame but live on.
    if (m_vecOpaque.size() < kDrawListCapacity) m_vecOpaque.push_back(uIndex);
  } else if (iBlend == 3) {
    if (m_vecSubtract.size() < kDrawListCapacity) m_vecSubtract.push_back(uIndex);
  } else if (iBlend == 4) {
    if (m_vecMultiply.size() < kDrawListCapacity) m_vecMultiply.push_back(uIndex);
  } else if (m_vecSorted.size() < kDrawListCapacity) {
    // The remaining blend modes depend on draw order and get a sort key; a larger technique offset
    // makes them count as nearer.
    m_vecSorted.push_back({fDepth - technique.fSortOffset + technique.fDepth, uIndex});
    // The sorted list mixes techniques, so their shader flags are gathered into one set for all of
    // it.
    m_uSortedFlags |= technique.uShaderFlags;
  }
}

// Adds one particle to its mesh's two lists, the transform and the packed bytes. Both must grow
// together, since entries are matched by position.
void ParticleScene::listMeshInstance(const EmitterStep& step, const Particle& p) {
  ParticleRenderable& renderable = *step.pRenderable;
  const Quat spin = turn(step.emitter.rotationAxis, p.fBaseAngle + p.fSpinAngle);
  Quat q = kIdentity;
  // Type 0 keeps the particle's own rotation, type 1 points along its velocity, and type 2 points
  // from the camera towards the particle. Any other type is drawn unrotated, without the spin.
  switch (step.technique.iMeshType) {
  case 0:
    q = (p.rotation * p.stepRotation) * (spin * kX90);
    break;
  case 1:
    q = look(p.velocity) * (p.stepRotation * (spin * kX90));
    break;
  case 2:
    q = look(p.position - m_cameraPosition) * ((p.rotation * p.stepRotation) * (spin * kX90));
    break;
  default:
    break;
  }
  Vec3 scale = Vec3(p.fSizeX, p.fSizeY, p.fSizeZ) * kBlockScale;
  uint8_t bytes[16] = {};
  // This kind has an 8-byte record, the others one of 16 bytes.
  if (renderable.uKind == 7) {
    scale *= renderable.scale;
    const uint32_t uColour = packed(p.color);
    auto rounded = [](float f, int iMax) { return std::clamp(int(std::lround(f)), 1, iMax); };
    // Rounded and clamped to 1..4 by 1..8 by 1..8, which gives exactly 256 combinations.
    const int x = rounded(renderable.scale.x, 4), y = rounded(renderable.scale.y, 8),
              z = rounded(renderable.scale.z, 8);
    // x runs fastest, then y, then z: a size of 2, 3, 4 gives 1 + 8 + 96 = 105.
    const uint16_t uSizeIndex = uint16_t(((x - 1) + 4 * (y - 1) + 32 * (z - 1)) % 256);
    const uint16_t uVariant = renderable.uVariant;
    std::memcpy(bytes, &uColour, 4);
    std::memcpy(bytes + 4, &uSizeIndex, 2);
    std::memcpy(bytes + 6, &uVariant, 2);
    renderable.vecInstanceBytes.insert(renderable.vecInstanceBytes.end(), bytes, bytes + 8);
  } else {
    const uint32_t uColour = packed(p.color);
    std::memcpy(bytes, &uColour, 4);
    // Bytes 4 to 7 stay zero; the three 16-bit weights start at byte 8.
    std::memcpy(bytes + 8, p.arrPoseWeights, 6);
    std::memcpy(bytes + 14, &p.uTileU, 2);
    renderable.vecInstanceBytes.insert(renderable.vecInstanceBytes.end(), bytes, bytes + 16);
  }
  renderable.vecInstances.push_back({p.position, q, scale});
}

// Tells the sub-emitters of a death. It does not remove the particle: the caller does that by not
// keeping it in the compaction.
void ParticleScene::killParticle(ParticleEmitterInstance& instance, const Particle& particle) {
  const ParticleTechnique& technique = *instance.pTechnique;
  if (technique.bHasBirthSubEmitters)
    for (ParticleEmitterInstance* pChild : instance.vecChildren)
      if (pChild->uParentParticleId == particle.uId) pChild->uParentGone = 1;
  if (!technique.bHasDeathSubEmitters) return;
  for (const ParticleTechnique& sub : technique.vecSubTechniques) {
    // Sub-techniques with 0 start at a particle's death, those with 1 at its birth.
    if (sub.emitter.iSubEmit != 0) continue;
    ParticleEmitterInstance* pChild = addEmitter(*instance.pSystem, sub);
    if (!pChild) continue;
    pChild->uParentParticleId = particle.uId;
    pChild->offset = particle.position - instance.pSystem->position;
    // Such a child knows its parent but is not in vecChildren, so nothing moves its offset later;
    // releaseEmitter() looks for it across the whole table.
    pChild->pParent = &instance;
  }
}

// ---- births ----

void ParticleScene::emitParticles(ParticleEmitterInstance& instance, Particle* pDestination, float) {
  const ParticleEmitterDesc& emitter = *instance.pEmitter;
  const float I = emitter.fEmissionInterval;
  const float c = instance.fEmissionCredit;
  // A file's huge emission rate asks for more births than 32 bits count: as many as there is room for.
  const float fBirths = c > I && std::isfinite(I) && I > 0.0f ? std::floor(c / I) : 0.0f;
  // The limit is the largest float below 2^32; converting anything greater to 32 bits would be
  // undefined.
  uint32_t n = fBirths < 4294967040.0f ? uint32_t(fBirths) : std::numeric_limits<uint32_t>::max();
  // The time since the last due birth: a credit of 0.35 at an interval of 0.1 gives three births
  // and about 0.05 left over.
  const float r = c - float(n) * I;
  const uint32_t uRoom = uint32_t(std::max(instance.pTechnique->iMaxParticles, 0));
  // Births beyond the free room are not made now and keep their credit, since the loop charges one
  // interval per birth it handles.
  n = std::min(n, uRoom > instance.uLiveCount ? uRoom - instance.uLiveCount : 0u);
  for (uint32_t i = 0; i < n; ++i) {
    instance.fEmissionCredit -= I;
    // The interval is already paid for, so the spawn chance thins out the rate and does not merely
    // postpone births.
    if (emitter.fSpawnChance < 1.0f && !(u() < emitter.fSpawnChance)) continue;
    Particle& p = pDestination[instance.uLiveCount];
    // The record may still hold a dead particle's data.
    p = Particle();
    birth(instance, p, i, r);
    ++instance.uLiveCount;
  }
}

float ParticleScene::uniform(const ParticleRange& range) {
  return range.fMin + (range.fMax - range.fMin) * u();
}

float ParticleScene::fullTurn() { return float(m_random.next()) * kFullTurn; }

// Fills a new record. The order matters: the place yields the direction, which the motion turns
// into a rotation, which the size step stores; debris and sub-emitters come last, since they copy
// the finished values.
void ParticleScene::birth(ParticleEmitterInstance& instance, Particle& p, uint32_t uBirth, float fRemainder) {
  const ParticleTechnique& technique = *instance.pTechnique;
  const ParticleEmitterDesc& e = *instance.pEmitter;
  // Counted across the whole scene, so a sub-emitter finds its particle by id after the record has
  // moved.
  p.uId = ++m_uParticleCounter;
  const Vec3 d = birthPlace(instance, p);
  const Quat R = birthMotion(instance, p, d);
  birthSize(instance, p, R);
  birthLifetime(instance, p);

  // The ranges are in degrees, the stored angle and speed in radians.
  p.fBaseAngle = uniform(e.rotation) * 3.14159265f / 180.0f;
  p.fSpinSpeed = uniform(e.rotationSpeed) * 3.14159265f / 180.0f;
  p.fSpinAngle = 0.0f;
  p.stepRotation = kIdentity;
  p.fCutoff = 0.0f;
  birthColour(instance, p);
  p.uGlow = floatToHalf(uniform(technique.glowExposure) * technique.fGlowStrength);
  p.uTileU = floatToHalf(technique.arrAtlasRect[0]);
  p.uTileV = floatToHalf(technique.arrAtlasRect[1]);
  p.uTileWidth = floatToHalf(technique.fTileWidth);
  p.uTileHeight = floatToHalf(technique.fTileHeight);
  p.uTechniqueIndex = technique.uGpuTechniqueIndex;
  p.uRandomValue = uint32_t(m_random.next());

  // Born part of the way into the step: moved by the time it has lived already.
  const float age = float(uBirth) * e.fEmissionInterval + fRemainder;
  // With an interval of 0.1 and a remainder of 0.05, births 0, 1 and 2 start at ages 0.05, 0.15
  // and 0.25. That spreads them along the path instead of stacking them in one spot.
  p.fAge = age;
  p.fSpinAngle += p.fSpinSpeed * age;
  p.velocity -= p.velocity * p.fFriction * age;
  p.velocity += e.forceVector * age;
  p.position += (p.fWindFactor * m_wind + p.velocity) * age;
  for (const std::unique_ptr<ParticleEngineEffect>& pAffector : technique.vecAffectors)
    pAffector->apply(instance, p, age);
  // Comes after the move above, so the body starts at the advanced position with the advanced
  // velocity.
  if (technique.iParticleType == 2) spawnDebris(instance, p);
  if (technique.bHasBirthSubEmitters) startBirthSubEmitters(instance, p);
}

Vec3 ParticleScene::birthPlace(const ParticleEmitterInstance& instance, Particle& p) {
  const ParticleEmitterDesc& e = *instance.pEmitter;
  const ParticleSystemInstance& system = *instance.pSystem;
  Vec3 o(0.0f), d(0.0f, 0.0f, 1.0f);
  bool bMeshPoint = false;
  Vec3 meshPosition(0.0f);
  sampleShape(e, system, o, d, bMeshPoint, meshPosition);
  // Shape 4 applies the shape rotation itself in sampleShape(), and shape 0 goes without it.
  if ((e.uFlags & 1) != 0 && e.iShape != 4 && e.iShape != 0) {
    o = e.shapeRotation * o;
    // For the sphere shapes, outward is simply the direction of the rotated point.
    d = (e.iShape == 3 || e.iShape == 6) && glm::length(o) > kEpsilon ? glm::normalize(o)
                                                                      : e.shapeRotation * d;
  }
  if (e.uFlags & 16) {
    const float fCos = 2.0f * u() - 1.0f, fSin = std::sqrt(std::max(0.0f, 1.0f - fCos * fCos));
    const float phi = fullTurn();
    // The cube root spreads points evenly through the ball: an eighth of the draws fall within
    // half the radius, which holds an eighth of the volume.
    o += e.fRandomSpawnRadius * std::cbrt(u()) * Vec3(fSin * std::cos(phi), fCos, fSin * std::sin(phi));
  }
  // A mesh point has already been turned by the system's rotation, so it is added as it is.
  p.position = system.position + instance.offset + system.rotation * e.position +
               (bMeshPoint ? meshPosition : system.rotation * o);
  return d;
}

// Picks a point and a direction in the shape's own space; what A, B and C mean depends on the
// shape. An unknown shape leaves the caller's defaults, the centre and +z.
void ParticleScene::sampleShape(const ParticleEmitterDesc& e, const ParticleSystemInstance& system, Vec3& o,
                                Vec3& d, bool& bMeshPoint, Vec3& meshPosition) {
  const float A = e.fShapeA, B = e.fShapeB, C = e.fShapeC;
  const bool bShapeRotation = (e.uFlags & 1) != 0;
  switch (e.iShape) {
  case 0:
  case 1:
    o = Vec3((u() - 0.5f) * A, (u() - 0.5f) * B, (u() - 0.5f) * C);
    // Surface only: one axis is pushed out to a face. A draw of 7 is odd and 7 % 3 is 1, so the
    // point lands on the face at y = -B / 2 and the direction is -y.
    if (e.uFlags & 8) {
      const int32_t k = m_random.next();
      const float fSign = (k & 1) ? -1.0f : 1.0f;
      const int iAxis = k % 3;
      const float arrDimension[3] = {A, B, C};
      o[iAxis] = fSign * arrDimension[iAxis] * 0.5f;
      d = Vec3(0.0f);
      d[iAxis] = fSign;
    }
    break;
  case 2: {
    const float a = fullTurn();
    const Vec3 radial(std::cos(a), std::sin(a), 0.0f);
    o = A * radial;
    // A ring of radius A whose direction leans from straight outward towards -z by B degrees; at
    // 90 it fires along -z.
    d = B != 0.0f
            ? turn(glm::normalize(glm::cross(radial, Vec3(0.0f, 0.0f, 1.0f))), -glm::radians(B)) * radial
            : radial;
    break;
  }
  case 3:
  case 6: {
    // An even draw of the cosine gives points spread evenly over the sphere; drawing the angle
    // itself would crowd the poles.
    const float fCos = 2.0f * u() - 1.0f, fSin = std::sqrt(std::max(0.0f, 1.0f - fCos * fCos));
    // Shape 6 draws half a turn, which keeps z at or above 0 and makes a half ball.
    const float phi = e.iShape == 3 ? fullTurn() : u() * 3.14159265f;
    const float rr = (e.uFlags & 8) ? A : A * std::cbrt(u());
    o = rr * Vec3(fSin * std::cos(phi), fCos, fSin * std::sin(phi));
    d = glm::length(o) > kEpsilon ? glm::normalize(o) : Vec3(0.0f, 0.0f, 1.0f);
    break;
  }
  case 4:
    // Without points the shape acts as a single point that fires along +z.
    if (e.pEmissionMesh && !e.pEmissionMesh->empty()) {
      const ParticleEmissionPoint& point =
          (*e.pEmissionMesh)[size_t(m_random.next()) % e.pEmissionMesh->size()];
      const Quat q = bShapeRotation ? e.shapeRotation * system.rotation : system.rotation;
      meshPosition = (q * point.position) * Vec3(A, B, C);
      // The normal leaves out the system's rotation, because birthMotion() applies it to the
      // direction.
      d = bShapeRotation ? e.shapeRotation * point.normal : point.normal;
      bMeshPoint = true;
    }
    break;
  case 5: {
    const float rr = A * std::cbrt(u());
    const float fCos = 2.0f * u() - 1.0f, fSin = std::sqrt(std::max(0.0f, 1.0f - fCos * fCos));
    const float a = fullTurn();
    // A ball point flattened onto the disc, so births are denser towards the middle.
    o = Vec3(rr * fSin * std::cos(a), rr * fCos, 0.0f);
    const float l = std::sqrt(o.x * o.x + o.y * o.y);
    if (l > kEpsilon && A != 0.0f) {
      const Vec3 outward(o.x / l, o.y / l, 0.0f);
      const Vec3 tangent = glm::cross(Vec3(0.0f, 0.0f, 1.0f), outward);
      // The direction leans outward in proportion to the distance from the centre, up to B degrees
      // at the rim: halfway out with B = 30 it leans 15.
      d = turn(glm::normalize(tangent), glm::radians(l / A * B)) * Vec3(0.0f, 0.0f, 1.0f);
    }
    break;
  }
  case 7: {
    const float cc = std::cbrt(u());
    const float fCos = 2.0f * u() - 1.0f, fSin = std::sqrt(std::max(0.0f, 1.0f - fCos * fCos));
    const float a = fullTurn();
    // A cut cone: the point lies on a disc of radius B and aims at the matching point of a disc of
    // radius A, C further along z.
    o = Vec3(fSin * std::cos(a), fCos, 0.0f) * cc * B;
    const Vec3 v(fSin * std::cos(a) * cc * (A - B), fCos * cc * (A - B), C);
    d = glm::length(v) > kEpsilon ? glm::normalize(v) : Vec3(0.0f, 0.0f, 1.0f);
    break;
  }
  default:
    break;
  }
}

Quat ParticleScene::birthMotion(const ParticleEmitterInstance& instance, Particle& p, const Vec3& d) {
  const ParticleTechnique& technique = *instance.pTechnique;
  const ParticleEmitterDesc& e = *instance.pEmitter;
  const ParticleSystemInstance& system = *instance.pSystem;
  // Half the spread angle in radians, hence 360 and not 180: 90 degrees become pi / 4, as the
  // quaternion needs.
  const float h = uniform(e.angle) * 3.14159265f / 360.0f;
  Vec3 axis(2.0f * u() - 1.0f, 2.0f * u() - 1.0f, 2.0f * u() - 1.0f);
  axis = glm::length(axis) > kEpsilon ? glm::normalize(axis) : Vec3(0.0f, 0.0f, 1.0f);
  const Quat spread(std::cos(h), axis.x * std::sin(h), axis.y * std::sin(h), axis.z * std::sin(h));
  Quat R = kIdentity;
  // Type 0 aims along the shape's direction, type 1 along the system's z axis, type 2 along the
  // emitter's fixed direction. Any other type aims along the world's +z without spread.
  switch (e.iDirectionType) {
  case 0:
    R = system.rotation * spread * look(d);
    break;
  case 1:
    R = system.rotation * spread;
    break;
  case 2:
    R = system.rotation * spread * look(e.direction);
    break;
  default:
    break;
  }
  const Vec3 b = R * Vec3(0.0f, 0.0f, 1.0f);
  if (technique.iParticleType == 0 && technique.iBillboardType == 2)
    writeHalfs(p.arrOrientation, R.x, R.y, R.z, R.w);
  else
    writeHalfs(p.arrOrientation, b.x, b.y, b.z, 0.0f);

  // Flag 2 takes over the parent particle's velocity. It stays zero when the parent or that
  // particle is gone.
  if (e.uFlags & 2) {
    p.velocity = Vec3(0.0f);
    if (ParticleEmitterInstance* pParent = instance.pParent; pParent && pParent->bInUse) {
      const Particle* pLive = liveParticles(*pParent);
      for (uint32_t i = 0; i < pParent->uLiveCount; ++i)
        if (pLive[i].uId == instance.uParentParticleId) p.velocity = pLive[i].velocity;
    }
  } else {
    p.velocity = b * uniform(e.velocity);
    // Added as given, without the system's rotation; a parameter of another type is ignored.
    auto it = system.parameters.find(nameHash("startVelocity"));
    if (it != system.parameters.end() && it->second.getType() == ParamType::Vec3)
      p.velocity += it->second.asVec3(Vec3(0.0f));
  }
  p.fFriction = uniform(e.friction);
  p.fWindFactor = std::max(uniform(e.wind), 0.0f);
  return R;
}

void ParticleScene::birthSize(const ParticleEmitterInstance& instance, Particle& p, const Quat& R) {
  const ParticleTechnique& technique = *instance.pTechnique;
  const ParticleEmitterDesc& e = *instance.pEmitter;
  const ParticleSystemInstance& system = *instance.pSystem;
  // One draw serves all axes, so the size stays on the line between minimum and maximum and the
  // axes do not vary independently.
  const float fSize = u();
  auto lerp = [fSize](float a, float z) { return a + (z - a) * fSize; };
  if (technique.iParticleType == 0) {
    p.fSizeX = lerp(e.sizeMin.x, e.sizeMax.x) * technique.fWidth;
    p.fSizeY = lerp(e.sizeMin.y, e.sizeMax.y) * technique.fHeight;
    p.fSizeZ = 0.0f;
    p.rotation = R;
  } else {
    p.fSizeX = lerp(e.sizeMin.x, e.sizeMax.x) * technique.fWidth;
    p.fSizeY = lerp(e.sizeMin.y, e.sizeMax.y) * technique.fHeight;
    p.fSizeZ = lerp(e.sizeMin.z, e.sizeMax.z) * technique.fDepth;
    p.rotation = system.rotation;
  }
  if (e.uParameterMask & 4) {
    p.fSizeX *= system.scale.x;
    p.fSizeY *= system.scale.y;
    p.fSizeZ *= system.scale.z;
  }
  // stepParticles() restores the size from this, so it must include the system's scale.
  p.baseSize = Vec3(p.fSizeX, p.fSizeY, p.fSizeZ);
}

void ParticleScene::birthLifetime(const ParticleEmitterInstance& instance, Particle& p) {
  const ParticleEmitterDesc& e = *instance.pEmitter;
  if (!e.bHasLifetimeGraph) {
    p.fLifetime = uniform(e.timeToLive);
  } else {
    const float a = uniform(e.lifetimeMin);
    p.fLifetime = a;
    // Finds the first key at or after the progress and blends from the key before it. With keys 0
    // at time 0 and 1 at time 1, a progress of 0.25 mixes lifetimes of 2 and 4 into 2.5. Past the
    // last key the minimum lifetime stands.
    for (size_t j = 0; j < e.lifetimeGraph.size(); ++j) {
      if (e.lifetimeGraph[j].fTime < instance.fProgress) continue;
      const size_t k = j == 0 ? 0 : j - 1;
      const float dt = e.lifetimeGraph[j].fTime - e.lifetimeGraph[k].fTime;
      const float f =
          dt > 0.0f ? std::clamp((instance.fProgress - e.lifetimeGraph[k].fTime) / dt, 0.0f, 1.0f) : 0.0f;
      const float g = (1.0f - f) * e.lifetimeGraph[k].fValue + f * e.lifetimeGraph[j].fValue;
      p.fLifetime = (1.0f - g) * a + g * uniform(e.lifetimeMax);
      break;
    }
  }
  // Keeps the lifetime positive even when a range gives zero or less.
  p.fLifetime = std::max(p.fLifetime, 0.0001f);
}

void ParticleScene::birthColour(const ParticleEmitterInstance& instance, Particle& p) {
  const ParticleEmitterDesc& e = *instance.pEmitter;
  const ParticleSystemInstance& system = *instance.pSystem;
  if (e.iStartColorMode == 1) {
    const float fPlace = u();
    // Stays transparent black if no key lies at or beyond the drawn place.
    p.color = Vec4(0.0f);
    for (size_t j = 0; j < e.startGradient.size(); ++j) {
      if (e.startGradient[j].fTime < fPlace) continue;
      const size_t k = j == 0 ? 0 : j - 1;
      const float dt = e.startGradient[j].fTime - e.startGradient[k].fTime;
      const float f = dt > kEpsilon ? (fPlace - e.startGradient[k].fTime) / dt : 0.0f;
      const Vec4 g = e.startGradient[k].rgba + (e.startGradient[j].rgba - e.startGradient[k].rgba) * f;
      p.color = e.fColorFraction * system.tint + (1.0f - e.fColorFraction) * g;
      break;
    }
  } else {
    const Vec4 solid = e.fColorFraction * system.tint + (1.0f - e.fColorFraction) * e.color;
    // The tint affects the colour only; alpha comes from the emitter. In the gradient case above,
    // the tint enters alpha as well.
    p.color = Vec4(solid.r, solid.g, solid.b, e.color.a);
  }
  p.baseColor = p.color;
  p.uPackedColor = packed(p.color);
}

void ParticleScene::startBirthSubEmitters(ParticleEmitterInstance& instance, const Particle& p) {
  ParticleSystemInstance& system = *instance.pSystem;
  for (const ParticleTechnique& sub : instance.pTechnique->vecSubTechniques) {
    if (sub.emitter.iSubEmit != 1) continue;
    ParticleEmitterInstance* pChild = addEmitter(system, sub);
    if (!pChild) continue;
    pChild->uParentParticleId = p.uId;
    pChild->offset = p.position - system.position;
    pChild->pParent = &instance;
    // Being listed here lets stepParticles() move the child with its particle and killParticle()
    // stop it.
    instance.vecChildren.push_back(pChild);
  }
}

void ParticleScene::spawnDebris(const ParticleEmitterInstance& instance, Particle& p) {
  // Remains -1 when no body is made, in scenes other than 0 or without the hook.
  p.uDebrisHandle = uint64_t(-1);
  const EffectHooks& hooks = getEffectHooks();
  if (m_uSceneIndex != 0 || !hooks.debris.spawnVisualDebris) return;
  const ParticleEmitterDesc& e = *instance.pEmitter;
  const ParticleSystemInstance& system = *instance.pSystem;
  const uint64_t uKind = (e.uParameterMask & 1) ? system.uDebrisId : instance.pTechnique->material.uDebrisId;
  ParticleDebrisSpawn spawn;
  spawn.uWorldId = system.uWorldId;
  spawn.position = p.position;
  spawn.rotation = p.rotation * (turn(e.rotationAxis, p.fBaseAngle) * kX90);
  spawn.size = Vec3(p.fSizeX, p.fSizeY, p.fSizeZ);
  spawn.velocity = p.velocity;
  spawn.angularVelocity = e.rotationAxis * p.fSpinSpeed;
  spawn.uTile = p.uTileU;
  spawn.uColor = p.uPackedColor;
  // The body gets the lifetime that is left, since birth() has already aged the particle.
  spawn.fLifetime = p.fLifetime - p.fAge;
  spawn.fLifetimeKeep = e.fLifetimeKeep;
  p.uDebrisHandle = uint64_t(hooks.debris.spawnVisualDebris(int64_t(uKind), spawn));
}

void ParticleScene::playImpactEffect(const ParticleRenderable& renderable,
                                     const ParticleSystemInstance& system, const Particle& p,
                                     const Vec3& direction, const Vec3& normal, float fSpeed) {
  const EffectHooks& hooks = getEffectHooks();
  // Impacts at a speed of 2 or less play nothing.
  if (fSpeed <= 2.0f || !g_rigworkEffectManager || !hooks.shapeImpact) return;
  // A shape's own drawable is at its size in blocks; any other counts as one block.
  int32_t arrSize[3] = {1, 1, 1};
  if (renderable.uKind == 7)
    for (int i = 0; i < 3; ++i)
      arrSize[i] = int32_t(std::lround(renderable.scale[i]));
  float fMaterial = 0.0f, fMass = 0.0f;
  if (!hooks.shapeImpact(renderable.shapeUuid, arrSize, fMaterial, fMass)) return;
  // The velocity counts just the part along the surface normal, so a grazing hit is weak: a speed
  // of 10 gives 10 head-on and 0 along the surface.
  std::vector<std::pair<std::string, float>> vecParameters = {
      {"Material", fMaterial},
      {"Size", fMass * 0.000013020834f},
      {"Velocity_max_50", std::fabs(glm::dot(normal, direction)) * fSpeed}};
  // The shortest turn of +z onto the direction of the blow.
  const Vec3 z(0.0f, 0.0f, 1.0f);
  const Vec3 axis = glm::cross(z, direction);
  const float fDot = glm::dot(z, direction);
  Quat rotation = kIdentity;
  // The cross product vanishes when the blow runs along z. Then the turn is either none or, for
  // -z, half a turn about x, for which no axis could be computed.
  if (glm::length(axis) > kEpsilon)
    rotation = glm::angleAxis(std::acos(std::clamp(fDot, -1.0f, 1.0f)), glm::normalize(axis));
  else if (fDot < 0.0f)
    rotation = Quat(0.0f, 1.0f, 0.0f, 0.0f);
  if (m_uSceneIndex == 0) {
    g_rigworkEffectManager->playEffect("Collision - Impact", system.uWorldId, p.position, Vec3(0.0f),
                                       rotation, std::move(vecParameters));
  } else {
    std::map<std::string, ParamValue> mapParameters;
    for (const auto& [sName, f] : vecParameters)
      mapParameters[sName] = ParamValue::makeFloat(f);
    g_rigworkEffectManager->playEffect("Collision - Impact", system.uWorldId, m_uSceneIndex, mapParameters,
                                       p.position, Vec3(0.0f), rotation);
  }
}

// ---- technique data and draw output ----

void ParticleScene::buildTechniques() {
  for (ParticleTechnique* pTechnique : m_vecTechniques) {
    ParticleTechnique& technique = *pTechnique;
    // Meshes and debris have builders of their own; the table filled below is for billboards.
    if (technique.iParticleType == 1) buildMeshTechnique(technique);
    if (technique.iParticleType == 2) buildDebrisTechnique(technique);
    if (technique.iParticleType != 0) continue;
    // A tile count of 0 means that the atlas rectangle is not divided.
    technique.fTileWidth = technique.iTileColumns != 0
                               ? technique.arrAtlasRect[2] / float(technique.iTileColumns)
                               : technique.arrAtlasRect[2];
    technique.fTileHeight = technique.iTileRows != 0 ? technique.arrAtlasRect[3] / float(technique.iTileRows)
                                                     : technique.arrAtlasRect[3];
    const ParticleMaterialDesc& material = technique.material;
    ParticleTechniqueData data;
    data.uFlags = uint32_t(technique.iAtlasPage) & 0xFFFFu;
    // Clamped to 8 so that it fits into bits 16 to 19 and does not reach the blend flags from bit
    // 20 on.
    data.uFlags |= uint32_t(std::clamp(technique.iBillboardOrigin, 0, 8)) << 16;
    if (material.iBlendMode == 1) data.uFlags |= 1u << 20;
    if (material.iBlendMode == 5) data.uFlags |= 1u << 21;
    if (material.bShadows) data.uFlags |= 1u << 22;
    if (material.bNormal) data.uFlags |= 1u << 23;
    if (technique.iBillboardType == 0) data.uFlags |= 1u << 24;
    if (technique.iBillboardType == 1) data.uFlags |= 1u << 25;
    if (technique.iBillboardType == 2) data.uFlags |= 1u << 26;
    // Which of the blends drawn with the common pipeline the shader writes for (opaque, subtract,
    // multiply; 0 additive): bits the record leaves free.
    if (material.iBlendMode >= 2 && material.iBlendMode <= 4)
      data.uFlags |= uint32_t(material.iBlendMode - 1) << 27;
    data.fDepth = technique.fDepth;
    data.fCutoffLength = technique.fCutoffLength;
    data.fCutoffFade = technique.fCutoffFade;
    data.fSoftParticleBias = material.fSoftParticleBias;
    data.fNormalRange = material.fNormalRange;
    data.fGlowStrength = technique.fGlowStrength;
    // A separate set from data.uFlags: these bits stay on the CPU side, where listBillboard()
    // gathers them.
    uint32_t uFlags = 0;
    uFlags |= material.iBlendMode == 1   ? ParticleShaderFlag::AlphaBlend
              : material.iBlendMode == 5 ? ParticleShaderFlag::BlendAdd
                                         : ParticleShaderFlag::OtherBlend;
    if (material.bShadows) uFlags |= ParticleShaderFlag::Shadows;
    if (material.bNormal) uFlags |= ParticleShaderFlag::Normal;
    if (technique.bHasCutoff) uFlags |= ParticleShaderFlag::Cutoff;
    if (technique.iBillboardType == 0) uFlags |= ParticleShaderFlag::World;
    if (technique.iBillboardType == 1) uFlags |= ParticleShaderFlag::AxialSelf;
    if (technique.iBillboardType == 2) uFlags |= ParticleShaderFlag::Sprite;
    // Techniques with equal data share one slot. The shader flags are not part of the hash, so
    // both branches below set them.
    const uint64_t uHash = XXH3_64bits(&data, sizeof(data));
    if (auto it = m_mapTechniques.find(uHash); it != m_mapTechniques.end()) {
      technique.uGpuTechniqueIndex = it->second;
      technique.uShaderFlags = uFlags;
    } else if (m_uTechniqueCount < kTechniqueCapacity) {
      technique.uGpuTechniqueIndex = m_uTechniqueCount;
      technique.uShaderFlags = uFlags;
      m_arrTechniqueData[m_uTechniqueCount] = data;
      m_mapTechniques[uHash] = m_uTechniqueCount++;
    } else {
      // With the table full the technique borrows slot 0 and is drawn with that slot's data.
      technique.uGpuTechniqueIndex = 0;
      technique.uShaderFlags = 0;
      RW_LOG_ERROR("The particle engine trys to load more tech then the max of: ", kTechniqueCapacity);
    }
  }
}

// writeInstances() copies this many records, so its buffer must hold that number times
// kParticleInstanceBytes.
uint32_t ParticleScene::getVisibleBillboardCount() const {
  return uint32_t(m_vecOpaque.size() + m_vecSorted.size() + m_vecSubtract.size() + m_vecMultiply.size());
}

// Writes the lists one after another as opaque, sorted, subtract, multiply, so a list starts where
// the sizes of those before it add up to. It does not wait for the sort itself; the caller must
// have called waitForSort().
uint32_t ParticleScene::writeInstances(uint8_t* pOut) const {
  uint32_t n = 0;
  auto copy = [&](uint32_t uIndex) {
    // Copies the leading bytes of the record, so the order of the first fields in Particle is also
    // the layout of the drawn instance.
    std::memcpy(pOut + size_t(n) * kParticleInstanceBytes, &m_vecParticles[uIndex], kParticleInstanceBytes);
    ++n;
  };
  for (uint16_t u : m_vecOpaque)
    copy(u);
  for (const SortedEntry& entry : m_vecSorted)
    copy(entry.uIndex);
  for (uint16_t u : m_vecSubtract)
    copy(u);
  for (uint16_t u : m_vecMultiply)
    copy(u);
  return n;
}
