/*
 * Adapts the creation manager, the exporter and the blueprint helpers to the interface that
 * gameplay code reaches through its hooks. Bodies cross that interface as integer ids and
 * blueprints as JSON. The provider keeps no state of its own: its body queries read the global
 * creation manager afresh and give an empty or zero result while that pointer is null. The class
 * is local to this file, so registerBuilderGuideCreations must run before gameplay can use it.
 */
#include "request/BuilderGuideCreations.h"

#include "body/RigidBody.h"
#include "creation/BlueprintMatch.h"
#include "creation/BlueprintUtil.h"
#include "creation/CreationManager.h"
#include "gameplay/BuilderGuide.h"
#include "gameplay/GameplayHooks.h"
#include "request/CreationExporter.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

class BuilderGuideCreations final : public IBuilderGuideCreations {
public:
  std::vector<int32_t> collectConnectedBodies(int32_t iBodyId) const override;
  uint32_t countChildShapes(int32_t iBodyId) const override;
  // Bodies the manager no longer holds are left out.
  Json::Value exportToJson(const std::vector<int32_t>& vecBodies) const override;
  void transformBlueprint(Json::Value& blueprint, const Quat& rotation, const Vec3& offset) const override;
  void computeBuilderGuideStage(const Json::Value& target, const Json::Value& built, bool bOption,
                                int32_t& iStage, bool& bComplete) const override;
};

} // namespace

namespace {

std::vector<int32_t> BuilderGuideCreations::collectConnectedBodies(int32_t iBodyId) const {
  std::vector<int32_t> vecIds;
  std::shared_ptr<RigidBody> pBody =
      g_rigworkCreationManager ? g_rigworkCreationManager->getBody(iBodyId) : nullptr;
  // A null manager and an unknown id both end here, so the manager needs no second check below.
  if (!pBody) return vecIds;
  std::set<std::shared_ptr<RigidBody>> setBodies;
  g_rigworkCreationManager->collectConnectedBodies(pBody, setBodies);
  for (const std::shared_ptr<RigidBody>& p : setBodies)
    vecIds.push_back(p->getBodyId());
  // The set orders its bodies by pointer, which can differ between runs; sorting turns 9, 4, 7
  // into 4, 7, 9.
  std::sort(vecIds.begin(), vecIds.end());
  return vecIds;
}

uint32_t BuilderGuideCreations::countChildShapes(int32_t iBodyId) const {
  // Zero can also mean that there is no manager yet.
  return g_rigworkCreationManager ? uint32_t(g_rigworkCreationManager->getBodyChildShapes(iBodyId).size())
                                  : 0;
}

Json::Value BuilderGuideCreations::exportToJson(const std::vector<int32_t>& vecBodies) const {
  // Starts as an object, so without a manager the caller gets {} and not a JSON null.
  Json::Value document(Json::objectValue);
  if (!g_rigworkCreationManager) return document;
  std::vector<std::shared_ptr<RigidBody>> vecExported;
  for (int32_t iId : vecBodies)
    if (std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iId))
      vecExported.push_back(pBody);
  // The progress check's flags: the lift bit and the excluded shape skipped.
  CreationExporter::exportToJson(vecExported, ExportFlag::Lift | ExportFlag::SkipExcludedShape, document);
  return document;
}

void BuilderGuideCreations::transformBlueprint(Json::Value& blueprint, const Quat& rotation,
                                               const Vec3& offset) const {
  // The helper takes the offset before the rotation, the reverse of this method's parameters.
  BlueprintUtil::transformBlueprint(blueprint, offset, rotation);
}

void BuilderGuideCreations::computeBuilderGuideStage(const Json::Value& target, const Json::Value& built,
                                                     bool bOption, int32_t& iStage, bool& bComplete) const {
  BlueprintUtil::computeBuilderGuideStage(target, built, bOption, iStage, bComplete);
}

} // namespace

void registerBuilderGuideCreations() {
  // The hooks keep a raw pointer, so the provider needs static lifetime; registering again passes
  // the same object.
  static BuilderGuideCreations s_creations;
  GameplayHooks hooks = getGameplayHooks();
  hooks.pBuilderGuideCreations = &s_creations;
  setGameplayHooks(hooks);
}
