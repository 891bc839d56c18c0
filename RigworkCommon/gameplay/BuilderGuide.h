#pragma once
// A builder guide: a blueprint anchored to a shape, and how far the creation built around that
// shape has come, stage by stage. Scripts create and query guides; the guide manager owns them.
// Game-logic side only.
#include "core/math/MathTypes.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The anchor shape as the guide sees it (a child shape of a creation).
class IBuilderGuideAnchor {
public:
  virtual ~IBuilderGuideAnchor() = default;
  // The id of the body carrying the shape; negative when it has left its body.
  virtual int32_t getParentBodyId() const = 0;
  // The rotation of the shape's local transform in its body.
  virtual Quat getLocalRotation() const = 0;
  // The shape's integer grid position in its body.
  virtual Vec3 getGridPosition() const = 0;
};

// What a guide needs of the creations: the creation side provides it.
class IBuilderGuideCreations {
public:
  virtual ~IBuilderGuideCreations() = default;
  // The bodies joined to a body through joints, the body itself included, in any order.
  virtual std::vector<int32_t> collectConnectedBodies(int32_t iBodyId) const = 0;
  virtual uint32_t countChildShapes(int32_t iBodyId) const = 0;
  // The bodies as blueprint JSON in the guide's export mode.
  virtual Json::Value exportToJson(const std::vector<int32_t>& vecBodies) const = 0;
  // Re-expresses a blueprint in the frame given by a rotation and an offset.
  virtual void transformBlueprint(Json::Value& blueprint, const Quat& rotation, const Vec3& offset) const = 0;
  // Compares the target with the built creation in a fresh visualisation state.
  virtual void computeBuilderGuideStage(const Json::Value& target, const Json::Value& built, bool bOption,
                                        int32_t& iStage, bool& bComplete) const = 0;
};

// Installed through setGameplayHooks (gameplay/GameplayHooks.h).

class BuilderGuide {
public:
  // A guide compares creations of at most this many shapes.
  static constexpr uint32_t kMaxShapes = 10000;

  BuilderGuide(std::shared_ptr<IBuilderGuideAnchor> pAnchor, bool bOption);

  // Recomputes the complete flag and the current stage from the creation around the anchor.
  void update();

  uint32_t getId() const { return m_uId; }
  bool isComplete() const { return m_bComplete != 0; }
  int32_t getCurrentStageIndex() const { return m_iCurrentStage; }
  const Json::Value& getTargetBlueprint() const { return m_targetBlueprint; }

private:
  friend class BuilderGuideManager;

  uint32_t m_uId;
  Json::Value m_targetBlueprint; // null when the blueprint could not be read
  std::shared_ptr<IBuilderGuideAnchor> m_pAnchor;
  uint8_t m_bComplete = 0;
  int32_t m_iCurrentStage = 0;
  uint8_t m_bOption = 0;
};

class BuilderGuideManager {
public:
  BuilderGuideManager();
  ~BuilderGuideManager();
  BuilderGuideManager(const BuilderGuideManager&) = delete;
  BuilderGuideManager& operator=(const BuilderGuideManager&) = delete;

  // A new guide, updated once and registered under its id. A blueprint that cannot be read leaves
  // the target null; the guide still exists.
  std::shared_ptr<BuilderGuide> createBuilderGuide(std::shared_ptr<IBuilderGuideAnchor> pAnchor,
                                                   const std::string& sBlueprintPath, bool bOption);
  std::shared_ptr<BuilderGuide> getBuilderGuide(uint32_t uId) const;
  void removeBuilderGuide(uint32_t uId);

private:
  std::unordered_map<uint32_t, std::shared_ptr<BuilderGuide>> m_mapGuides;
};

extern BuilderGuideManager* g_rigworkBuilderGuideManager;
