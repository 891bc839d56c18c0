#pragma once
// What a terrain cell's creations became on the worker that generated the cell: the import records
// of its placements (ordinary ones one by one, the merged and zoned ones as one record), and the
// zone tree of the merged build. The cell keeps them from its generation to its next release; the
// logic thread creates the records' creations and hands the zone tree to the world.
//
// The records are built by the creation importer above this library: the consumer owns the
// interface, and the request library fills it at start-up (registerCellCreationServices). Without
// the service a cell keeps only the generator's placements.
//
// Threads: build on the cell's generation worker; apply and queueSplitChecks on the logic thread.
#include "core/Uuid.h"
#include "creation/ZoneTree.h"
#include "terrain/TerrainRecords.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace terrain {
class ITerrainGenerator;
}

// A part controller that a cell's placements made, for the scripts that look a cell's interactables
// up: its id, its part and the hashes of its placement's tags.
struct CellInteractable {
  uint32_t uControllerId = 0;
  Uuid partUuid;
  std::set<int64_t> setTagHashes;
};

class CellCreations {
public:
  virtual ~CellCreations() = default;
  // The hash of a tag: h = h * 101 + c over its bytes as signed characters, from 0, wrapping in
  // 64 bits.
  static int64_t hashTag(const std::string& sTag);
  // Logic thread: the controllers of the records that imported, record by record in the cell's
  // order; kept until the cell's release.
  virtual void collectInteractables(std::vector<CellInteractable>& vecOut) const = 0;
  // The controller ids, in the given order, of the interactables carrying the tag; and of those
  // carrying every one of the tags and none of those written with a leading "~" (no tags: all).
  static std::vector<uint32_t> selectByTag(const std::vector<CellInteractable>& vecAll,
                                           const std::string& sTag);
  static std::vector<uint32_t> selectByTags(const std::vector<CellInteractable>& vecAll,
                                            const std::vector<std::string>& vecTags);
  // The controller ids, in the given order, of the interactables of any of the parts.
  static std::vector<uint32_t> selectByUuids(const std::vector<CellInteractable>& vecAll,
                                             const std::vector<Uuid>& vecUuids);
  // Logic thread: every record that imported creates its creation with the creation manager; the
  // others are logged ("Failed creation Code: ") and left.
  virtual void apply() = 0;
  // Logic thread, at the cell's release: a split check of every body of every record (the merged
  // build may have left pieces that no longer hold together).
  virtual void queueSplitChecks() = 0;

  ZoneTree m_zoneTree;
  // The world takes the zone tree: the generator asked for zones and the build made some.
  bool m_bHasZones = false;
  // The merged build ran for this cell.
  bool m_bZoneBuilt = false;
};

struct CellCreationServices {
  // Worker: the cell's creations from the generator's placements for cell (iX, iY).
  std::function<std::unique_ptr<CellCreations>(terrain::ITerrainGenerator& generator,
                                               const std::vector<terrain::TerrainCreation>& vecPlacements,
                                               int32_t iX, int32_t iY, uint16_t uWorldId)>
      fnBuild;
};

const CellCreationServices& getCellCreationServices();
// Set while no cell is generated (start-up, or a test's set-up).
void setCellCreationServices(const CellCreationServices& services);
