#pragma once
// The terrain cells' creations (world/CellCreations.h) built with the creation importer: each
// ordinary placement imported alone at the cell's corner plus its position, the placements asked to
// be merged (or that name a zone) built together into one merged record with the cell's zones
// (CellCreationBuilder). Every part controller of a record carries its placement's tag hashes.
//
// Threads: buildCellCreations on the cell's generation worker (it only builds records); the records
// are applied on the logic thread.
#include "request/CellCreationBuilder.h"
#include "world/CellCreations.h"

#include <memory>
#include <vector>

class CellCreationRecords : public CellCreations {
public:
  void apply() override;
  void queueSplitChecks() override;
  void collectInteractables(std::vector<CellInteractable>& vecOut) const override;

  // In placement order for the ordinary ones, the merged record last.
  std::vector<MergedCellCreation> m_vecRecords;
  // The bodies of the records that were created, kept for the release's split checks.
  std::vector<std::shared_ptr<RigidBody>> m_vecCreatedBodies;
};

// "lightReductionChance" of the generator's terrain parameters read as unsigned: past 32 bits the
// largest value, otherwise its low 32 bits; 0 when missing or when the parameters are no object.
uint32_t lightReductionChanceOf(const Json::Value& terrainParameters);

// The cell (iX, iY)'s records from the generator's placements; terrainParameters and bInitFlag are
// the generator's (its parameters and the flag its init was given: the world takes zones only then).
std::unique_ptr<CellCreationRecords>
buildCellCreations(const std::vector<terrain::TerrainCreation>& vecPlacements, int32_t iX, int32_t iY,
                   uint16_t uWorldId, const Json::Value& terrainParameters, bool bInitFlag,
                   IUniqueIdProvider& ids);

// Installs buildCellCreations (with the game's id provider) into the cells' service. Called by the
// program's start-up and by the tests that load cells.
void registerCellCreationServices();
