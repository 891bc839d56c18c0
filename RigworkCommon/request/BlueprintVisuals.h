#pragma once
// A blueprint as render data only, without world objects: per body a block grid and the parts and
// joints to draw, the bill of items (every shape uuid with its count, blocks by volume, a shape
// group's members through its root only) and the blueprint's cell bounds. For the import window's
// preview, the item preview and the menu backdrop; the block meshes are queued as mesh jobs with
// the resource manager. Also prepares the block grids of the bodies a real import made.
//
// Threads: readBlueprintVisuals on any thread (it reads the shape database only);
// loadBlueprintVisuals on a worker (a light task of the import window); prepareImportBlockGrids on
// its caller's thread. No server role is needed.
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Json {
class Value;
}
class ShapeGridData;
struct CreationImport;

struct BlueprintPartVisual {
  static constexpr uint32_t kJoint = 0x1, kSlant = 0x2;
  Uuid uuid;
  Vec3 position{0.0f}; // metres in the body
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3i size{1, 1, 1}; // a slant's bounds
  uint32_t uColor = 0;
  uint32_t uFlags = 0;
};

struct BlueprintBodyVisual {
  Vec3 origin{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::shared_ptr<ShapeGridData> pGrid;
  std::vector<BlueprintPartVisual> vecParts;
};

struct BlueprintVisuals {
  std::map<Uuid, int32_t> mapItemCounts;
  std::vector<BlueprintBodyVisual> vecBodies;
  Vec3i minCell{INT_MAX, INT_MAX, INT_MAX};
  Vec3i maxCell{INT_MIN, INT_MIN, INT_MIN};
};

// What loadBlueprintVisuals works from: the file (a path, data path macros allowed, or "?JB:" and
// the text) and the window's cancellation flag.
struct BlueprintVisualsRequest {
  std::string sPath;
  std::atomic<bool> bCanceled{false};
};

// False only for a null root; a child "shapeId" that is not uuid text throws.
bool readBlueprintVisuals(const Json::Value& root, BlueprintVisuals& out);
// Reads the file and queues one mesh job per grid segment. A cancelled request ends quietly (the
// meshes are not queued); any other failure is logged ("Exception " and its text).
BlueprintVisuals loadBlueprintVisuals(const BlueprintVisualsRequest& request);
// Builds a block grid per body of an import record from its block shapes, queues their mesh jobs
// and marks the record's visuals ready.
void prepareImportBlockGrids(CreationImport& import);
