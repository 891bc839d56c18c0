// The particle editor's additions to the particle system manager and its scenes: the edited system
// played from memory under one fixed name, and the stop and clear operations its file commands
// need. Only this program calls them. Main thread.
#include "core/Assert.h"
#include "effect/ParticleDrawDevice.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"

#include <memory>

namespace {

// The preview's definition in a scene, made empty when the scene has none yet.
ParticleSystemDefinition& previewDefinition(ParticleScene& scene, ParticleSystemManager& manager) {
  const uint64_t uHash = nameHash(ParticleSystemManager::kPreviewName);
  auto it = scene.m_mapDefinitions.find(uHash);
  if (it != scene.m_mapDefinitions.end()) return *it->second;
  auto pDefinition = std::make_unique<ParticleSystemDefinition>();
  pDefinition->sName = ParticleSystemManager::kPreviewName;
  ParticleSystemDefinition* p = pDefinition.get();
  scene.m_vecDefinitions.push_back(std::move(pDefinition));
  scene.m_mapDefinitions[uHash] = p;
  manager.addName(uHash, ParticleSystemManager::kPreviewName);
  return *p;
}

} // namespace

void ParticleSystemManager::registerPreviewSystem() {
  for (ParticleScene* pScene : {m_pWorldScene.get(), m_p2dScene.get()})
    if (pScene) previewDefinition(*pScene, *this);
}

void ParticleSystemManager::loadPreviewSystem(const Json::Value& document, const std::string& sFolder,
                                              bool bForce) {
  if (!m_pWorldScene || !m_p2dScene) return;
  ParticleSystemDefinition& world = previewDefinition(*m_pWorldScene, *this);
  ParticleSystemDefinition& screen = previewDefinition(*m_p2dScene, *this);
  world.sFolder = screen.sFolder = sFolder;
  // Only the preview's techniques are loaded and uploaded from now on.
  m_pWorldScene->m_vecTechniques.clear();
  m_p2dScene->m_vecTechniques.clear();
  bool bWorldChanged = false, bScreenChanged = false;
  readSystem(*m_pWorldScene, world.desc, sFolder, document, bWorldChanged, sFolder);
  readSystem(*m_p2dScene, screen.desc, sFolder, document, bScreenChanged, sFolder);
  m_pWorldScene->loadTechniqueTextures();
  m_p2dScene->loadTechniqueTextures();
  if (!bWorldChanged && !bScreenChanged && !bForce) return;
  if (m_pDevice && m_pAtlas) m_pDevice->buildAtlas(m_pAtlas);
  m_pWorldScene->uploadBuffers();
  m_p2dScene->uploadBuffers();
  // The new techniques' pipelines compile over the next frames (the owner completes them).
  m_pWorldScene->preparePipelines();
  resetWorldScene();
}

void ParticleSystemManager::resetWorldScene() {
  for (uint32_t uHandle : m_vecActive)
    m_arrInstances[uHandle & 0xFFFF].iLiveCount = 0;
  if (m_pWorldScene) m_pWorldScene->clear();
}

void ParticleSystemManager::clearAll() {
  for (uint32_t uHandle : m_vecActive)
    m_arrInstances[uHandle & 0xFFFF].iLiveCount = 0;
  // The atlas is made anew empty: every image it held goes with the old one.
  if (m_pDevice && m_pAtlas) {
    m_pDevice->releaseAtlas(m_pAtlas);
    m_pAtlas = m_pDevice->createAtlas();
  }
  for (ParticleScene* pScene : {m_pWorldScene.get(), m_p2dScene.get()})
    if (pScene) {
      pScene->setAtlas(m_pAtlas);
      pScene->clear();
    }
}

bool ParticleSystemManager::isFinished(uint32_t uHandle) const {
  const uint32_t uIndex = uHandle & 0xFFFF;
  if (uIndex >= kMaxSystems) {
    RW_ASSERT_TEXT("false && \"Invalid Handle\"");
    return false;
  }
  const ParticleSystemSlot& slot = m_arrSlots[uIndex];
  if (slot.uHandle >> 16 != uHandle >> 16) return true;
  return slot.iState == 2;
}

void ParticleScene::clear() {
  waitForSort();
  for (ParticleEmitterInstance& instance : m_vecEmitters) {
    if (!instance.bInUse) continue;
    // The systems' counts were zeroed by the caller; the release must not take them below that.
    instance.pSystem = nullptr;
    releaseEmitter(instance);
    instance.pTechnique = nullptr;
    instance.pEmitter = nullptr;
    instance.uLiveCount = 0;
    instance.uRangeStart = instance.uRangeSize = instance.uFreeAfter = 0;
  }
  m_pCursor = &m_sentinel;
  m_vecOpaque.clear();
  m_vecSorted.clear();
  m_vecSubtract.clear();
  m_vecMultiply.clear();
  m_uSortedFlags = 0;
}
