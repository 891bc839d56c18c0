/*
 * Measures how far a creation has come towards a target blueprint. An update gathers the bodies
 * joined to the anchor's body, exports them as JSON and has the creation side compare that with
 * the target. The manager loads the target, moves it into the anchor's frame before the first
 * update and keeps the guide in a map by id. Stage and completion are snapshots, as old as the
 * last update.
 */
#include "gameplay/BuilderGuide.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "gameplay/GameplayHooks.h"

#include <atomic>
#include <string>

BuilderGuideManager* g_rigworkBuilderGuideManager = nullptr;

namespace {
std::atomic<uint32_t> s_uNextGuideId{0};
}

BuilderGuide::BuilderGuide(std::shared_ptr<IBuilderGuideAnchor> pAnchor, bool bOption)
    : m_uId(s_uNextGuideId.fetch_add(1)), m_pAnchor(std::move(pAnchor)), m_bOption(bOption ? 1 : 0) {}

void BuilderGuide::update() {
  // Cleared first, so the early returns below report stage 0 and incomplete, not the previous
  // result.
  m_bComplete = 0;
  m_iCurrentStage = 0;
  const IBuilderGuideCreations* pCreations = getGameplayHooks().pBuilderGuideCreations;
  const int32_t iBody = m_pAnchor ? m_pAnchor->getParentBodyId() : -1;
  if (iBody < 0 || !pCreations) return;

  std::vector<int32_t> vecBodies{iBody};
  // The joined bodies may include the start body; a second entry would count and export its shapes
  // twice.
  for (int32_t iOther : pCreations->collectConnectedBodies(iBody))
    if (iOther != iBody) vecBodies.push_back(iOther);

  uint64_t uShapes = 0;
  for (int32_t iId : vecBodies)
    uShapes += pCreations->countChildShapes(iId);
  // 10000 shapes still pass; 10001 return before the export.
  if (uShapes > kMaxShapes) {
    RW_LOG_ERROR_ONCE("The creation contains to many shapes to be used whit a builder guide. id: ", m_uId);
    return;
  }
  const Json::Value built = pCreations->exportToJson(vecBodies);
  bool bComplete = false;
  int32_t iStage = 0;
  pCreations->computeBuilderGuideStage(m_targetBlueprint, built, m_bOption != 0, iStage, bComplete);
  m_iCurrentStage = iStage;
  m_bComplete = bComplete ? 1 : 0;
}

BuilderGuideManager::BuilderGuideManager() {
  RW_ASSERT(g_rigworkBuilderGuideManager == nullptr);
  g_rigworkBuilderGuideManager = this;
}

BuilderGuideManager::~BuilderGuideManager() {
  RW_ASSERT(g_rigworkBuilderGuideManager == this);
  g_rigworkBuilderGuideManager = nullptr;
}

std::shared_ptr<BuilderGuide>
BuilderGuideManager::createBuilderGuide(std::shared_ptr<IBuilderGuideAnchor> pAnchor,
                                        const std::string& sBlueprintPath, bool bOption) {
  auto pGuide = std::make_shared<BuilderGuide>(std::move(pAnchor), bOption);
  Json::Value blueprint;
  if (loadJsonFile(sBlueprintPath, blueprint)) {
    if (getGameplayHooks().pBuilderGuideCreations && pGuide->m_pAnchor) {
      const Quat rotation = pGuide->m_pAnchor->getLocalRotation();
      // The inverse turns the grid position into the anchor's own axes: with 90 degrees about z,
      // (1, 0, 0) becomes (0, -1, 0).
      const Vec3 offset = glm::inverse(rotation) * pGuide->m_pAnchor->getGridPosition();
      getGameplayHooks().pBuilderGuideCreations->transformBlueprint(blueprint, rotation, offset);
    }
    pGuide->m_targetBlueprint = std::move(blueprint);
  }
  pGuide->update();
  m_mapGuides[pGuide->getId()] = pGuide;
  return pGuide;
}

std::shared_ptr<BuilderGuide> BuilderGuideManager::getBuilderGuide(uint32_t uId) const {
  auto itr = m_mapGuides.find(uId);
  return itr == m_mapGuides.end() ? nullptr : itr->second;
}

// Drops the manager's reference; a guide still held elsewhere lives on. An unknown id does
// nothing.
void BuilderGuideManager::removeBuilderGuide(uint32_t uId) { m_mapGuides.erase(uId); }
