#pragma once
// What the AI queries read of the harvestables: the crop and tree lists the harvestable manager
// keeps while their physics stands, and a held harvestable's aim target. The harvestable manager
// (a layer above this one) registers itself here while it lives; without it the lists are empty
// and no harvestable is held.
//
// Host logic side only.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <vector>

class btCollisionObject;

// A crop: its position is the harvestable's raised by 0.25 (where sight aims); the object is its
// collision object in the tick ray-cast world, which the sight sweep passes.
struct AiCropRecord {
  int32_t iHarvestableId = -1;
  uint16_t uWorldId = 0xFFFF;
  Vec3 position{0.0f};
  const btCollisionObject* pIgnoreObject = nullptr;
};

struct AiTreeRecord {
  int32_t iHarvestableId = -1;
  uint16_t uWorldId = 0xFFFF;
  Vec3 position{0.0f};
};

// A harvestable as a target: its world, position, the bounds of its collision shape when it has
// them, and its collision object in the tick ray-cast world (null without physics).
struct AiHarvestableTarget {
  uint16_t uWorldId = 0xFFFF;
  Vec3 position{0.0f};
  bool bHasBounds = false;
  Vec3 min{0.0f}, max{0.0f};
  const btCollisionObject* pObject = nullptr;
};

class AiHarvestables {
public:
  virtual ~AiHarvestables() = default;
  virtual const std::vector<AiCropRecord>& getCropRecords() const = 0;
  virtual const std::vector<AiTreeRecord>& getTreeRecords() const = 0;
  // False for a harvestable that is not held or whose removal is requested.
  virtual bool getHarvestableTarget(int32_t iId, AiHarvestableTarget& out) const = 0;
};

void setAiHarvestables(const AiHarvestables* pHarvestables);
const AiHarvestables* getAiHarvestables();
