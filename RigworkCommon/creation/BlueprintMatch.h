#pragma once
// The builder guide's comparison of a target blueprint with a blueprint of the creation being
// built: which target parts, block cells, joints and controller connections are in place, stage by
// stage (one stage per colour of a fixed palette, in palette order), which built body corresponds
// to which target body, and optionally what in the creation does not belong to the target.
//
// Pure functions over two documents; any thread, no state between calls (the palette is built on
// first use). Every member may be missing or of the wrong type: it then takes its default.
#include "core/Uuid.h"
#include "core/math/Vec3.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

struct BlueprintTargetShape {
  const Json::Value* pChild = nullptr;
  Uuid uuid;
  int32_t iBody = -1;
  int32_t iStage = 0;
  uint64_t uGroupKey = 0;
  bool bMatched = false;
};
struct BlueprintTargetJoint {
  const Json::Value* pJoint = nullptr;
  int32_t iBodyA = -1, iBodyB = -1;
  int32_t iStage = 0;
  uint64_t uGroupKey = 0;
  bool bMatched = false;
};
struct BlueprintTargetVolume {
  const Json::Value* pChild = nullptr;
  Vec3i min, max;
  Uuid uuid;
  int32_t iBody = -1;
  int32_t iStage = 0;
  uint64_t uGroupKey = 0;
  uint64_t uMatchedCells = 0;
  bool bExpanded = false;
};
struct BlueprintTargetCell {
  uint32_t uVolume = 0;
  Vec3i cell;
  int32_t iBody = -1;
};
struct BlueprintTargetConnection {
  uint64_t uSource = 0, uTarget = 0;
  bool bJoint = false, bReverse = false;
  int32_t iStage = 0;
  bool bMatched = false, bReverseMatched = false;
};

struct BlueprintMatchResult {
  static constexpr int32_t kStageCount = 40;

  std::unordered_map<uint64_t, BlueprintTargetShape> targetShapes;
  // Ordered by key, so that the body propagation through joints walks them in a fixed order.
  std::map<uint64_t, BlueprintTargetJoint> targetJoints;
  std::vector<BlueprintTargetVolume> targetVolumes;
  std::unordered_map<uint64_t, BlueprintTargetCell> targetCells;
  std::unordered_map<uint64_t, BlueprintTargetConnection> targetConnections;
  // For every target body the built body that corresponds to it, -1 for none.
  std::vector<int32_t> bodyMapping;

  // Filled only when mismatches are asked for. The object pointers point into the documents.
  struct WrongVolume {
    Uuid uuid;
    Vec3i min, max;
    int32_t iBody;
  };
  struct WrongCell {
    Uuid uuid;
    Vec3i cell;
    int32_t iBody;
  };
  struct WrongConnection {
    int32_t iSourceBody, iOtherBody;
    const Json::Value* pSource;
    const Json::Value* pOther;
    bool bJoint;
  };
  std::vector<std::pair<int32_t, uint64_t>> wrongShapes; // (built body, "renderId")
  std::vector<WrongVolume> wrongVolumes;
  std::vector<WrongCell> wrongCells;
  std::vector<WrongConnection> wrongConnections;

  // The first stage that is not complete; left as the caller set it when every stage is.
  int32_t currentStage = 0;
  bool complete = false;
};

namespace BlueprintUtil {

// A block or its cell walk is followed up to this many cells: bigger blocks count their full cell
// number toward their stage, but only that many of their cells are compared.
inline constexpr int64_t kMaxComparedBlockCells = int64_t(1) << 18;

// The stage of a shape's or joint's "color" (upper-cased; 0 for a colour outside the palette).
int32_t colorStage(const Json::Value& object);
// The 36-character uuid text, else nil.
Uuid readUuid(const Json::Value& value);
// An "id": below 2^32 the id itself, -1 beyond (or for a negative or fractional number); 0 when
// missing.
int64_t readId(const Json::Value& value);

uint64_t partKey(const Uuid& uuid, const Json::Value& child, uint64_t uGroupKey);
uint64_t slantKey(const Uuid& uuid, const Json::Value& child, uint64_t uGroupKey);
uint64_t jointKey(const Json::Value& joint, uint64_t uGroupKey);

struct BlockVolume {
  Vec3i min, max, bounds;
  int64_t iCellCount = 0; // the cells the box covers
};
BlockVolume blockVolume(const Json::Value& child);

void matchBlueprint(const Json::Value& target, const Json::Value& current, bool bCellsByPositionOnly,
                    bool bCollectMismatches, BlueprintMatchResult& result);

// The progress check of a guide: the stage the built creation is at and whether it is complete.
void computeBuilderGuideStage(const Json::Value& target, const Json::Value& current,
                              bool bCellsByPositionOnly, int32_t& iStage, bool& bComplete);

} // namespace BlueprintUtil
