#pragma once
// One blueprint made of the blueprint entities of a tile (those inside placed prefabs too, at any
// depth): each blueprint's JSON is read, its joint and controller ids are moved apart by a million
// per blueprint so that several share one file, joints are rewired to the children's new indices,
// and, by option, everything is moved by the entities' placements, all static bodies merged into
// one, and the children of static bodies given the lists of children they touch face to face,
// whose connected groups ("clusters") are logged and kept as green boxes for the blueprint kind to
// draw. The text is the game's blueprint JSON (version 3) and may also be written to a file.
//
// Runs on the caller's (editor) thread; reads the shape database and the entity kinds.
#include "PlotsmithCommon/EntityTypeI.h"
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "core/math/Transform.h"
#include "core/math/Vec3.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace plotsmith {

// What the blueprint kind edits of each body of a blueprint: dynamic, restricted, and the
// restrictions switched on by name ("erasable", "buildable", "paintable", "connectable", "liftable",
// "usable", "destructable", "convertableToDynamic").
struct BlueprintBodySettings {
  bool bDynamic = true;
  bool bRestricted = false;
  std::map<std::string, bool> mapRestrictions;
};

// The instance record of the blueprint kind (its findInstance).
struct BlueprintInstance {
  // Where the blueprint comes from: a file, inline text ("?JB:" and the JSON), or inline text of
  // one shape placed as a blueprint.
  static constexpr uint32_t kFileSource = 0;
  static constexpr uint32_t kJsonSource = 1;
  static constexpr uint32_t kInlineSource = 2;
  // kFileSource: the file at sPath; otherwise the blueprint is the text sJson.
  uint32_t uSourceKind = 0;
  std::string sPath;
  std::string sJson;
  int32_t iSortingIndex = 0;
  // One per body of the blueprint's JSON, in order; a body without one takes its own "type".
  std::vector<BlueprintBodySettings> vecBodySettings;

  // The rest is kept by the blueprint kind.
  uint32_t uEntityId = 0;
  std::set<std::string> tags;
  // All children, in metres in the blueprint's space (empty until it has shapes).
  Aabb bounds;
  // The centre of the bounds on whole grid cells.
  Transform pivot;
  Transform transform;
  Transform createTransform;
  // The grid cells of the block children (max exclusive); the prefab kind's integer bounds.
  bool bHasBlocks = false;
  Vec3i vBlockMin;
  Vec3i vBlockMax;
  // The one shape of a blueprint placed from a shape (nil otherwise).
  Uuid shapeUuid;
  // An inline blueprint is saved and copied with its text as the switches left it (the blueprint
  // kind's refreshInlineText): empty while it is the given text; the digest of the switches and
  // tags that text was made for.
  mutable std::string sInlineText;
  mutable uint64_t uInlineDigest = 0;
  // What the instance is saved and copied as: the path, the given text or the refreshed one.
  const std::string& storedText() const {
    return uSourceKind == kFileSource ? sPath : !sInlineText.empty() ? sInlineText : sJson;
  }
  uint32_t uChildCount = 0;
  // The children of each body, in the order of vecBodySettings.
  std::vector<uint32_t> vecBodyChildren;
};

namespace BlueprintExportFlags {
inline constexpr uint32_t ForceStatic = 1;
inline constexpr uint32_t ApplyTransform = 2;
inline constexpr uint32_t ComputeNeighbours = 4;
inline constexpr uint32_t MergeStaticBodies = 8;
inline constexpr uint32_t NoFile = 16;
} // namespace BlueprintExportFlags

// A cluster box of the last static body whose neighbours were computed (the blueprint kind draws
// them every frame).
struct BlueprintDebugBox {
  Vec3 vMin{0.0f};
  Vec3 vMax{0.0f};
  uint32_t uKind = 2;
  Vec4 vColour{0.0f, 1.0f, 0.0f, 0.0f};
};
std::vector<BlueprintDebugBox>& blueprintDebugBoxes();

// Every blueprint entity among the handles, descending into prefab instances depth first.
void gatherBlueprintEntities(const std::vector<Entity>& vecHandles, std::vector<Entity>& vecOut);

// The blueprint of the entities into sOut (one line, members in key order, a line feed after),
// written to the data path unless NoFile (a file that cannot be opened is not written; the text
// is still given). False, with nothing stored or written and the reason logged, when a child or
// joint names its shape with something that is not a uuid.
bool exportEntityBlueprints(std::string& sOut, const std::vector<Entity>& vecHandles,
                            const std::string& sPath, uint32_t uOptions);

// 1, 2, 3 for +X, +Y, +Z and -1, -2, -3 for their negations; any other vector asserts and gives 0.
int32_t writeAxisCode(const Vec3i& vAxis);

} // namespace plotsmith
