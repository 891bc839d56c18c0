/*
 * Stands in for a real terrain so that the sampling code of the ITerrainGenerator base, such as
 * getHeight and getGridNormal, runs on values a test picks. The point getters for height, colour,
 * material and clutter forward to replaceable functions, and the cell getters hand out public
 * member lists without looking at the cell. Nothing is created or loaded, so a test may sample at
 * once, with no init or beginAccess before it.
 */
#pragma once
// A generator whose samples come from functions of the grid point, for the shared sampling code.
#include <functional>
#include <json/value.h>

#include "terrain/ITerrainGenerator.h"

class FakeTerrainGenerator : public terrain::ITerrainGenerator {
public:
  // By default the ground is flat at height 0. A replacement must not be an empty std::function,
  // since calling one throws std::bad_function_call.
  std::function<float(int32_t, int32_t)> m_fnHeight = [](int32_t, int32_t) { return 0.0f; };
  std::function<uint32_t(int32_t, int32_t)> m_fnColor = [](int32_t, int32_t) { return 0u; };
  std::function<uint32_t(int32_t, int32_t)> m_fnMaterial = [](int32_t, int32_t) { return 0u; };
  // 255 is the index for no clutter at the point.
  std::function<uint8_t(int32_t, int32_t)> m_fnClutter = [](int32_t, int32_t) { return uint8_t(255); };
  // Counts the calls the shared code makes too, so a test can tell how many samples one query
  // takes.
  int m_iHeightCalls = 0;

  void setClutterIndexMap(ClutterIndexMap&&) override {}
  void init(uint16_t, uint8_t, int) override {}
  bool create(int, int, int, int, int) override { return true; }
  bool load() override { return false; }
  void reservedHook() override {}
  void beginAccess() override {}
  void endAccess() override {}
  // The level is dropped here, so a result can differ between levels only through the grid points
  // the shared code asks for.
  float getHeightAt(int32_t iX, int32_t iY, uint32_t) override {
    ++m_iHeightCalls;
    return m_fnHeight(iX, iY);
  }
  uint32_t getColorAt(int32_t iX, int32_t iY, uint32_t) override { return m_fnColor(iX, iY); }
  void getMaterialAt(int32_t iX, int32_t iY, uint32_t, uint32_t& uWord0, uint32_t& uWord1) override {
    uWord0 = m_fnMaterial(iX, iY);
    uWord1 = 0;
  }
  uint8_t getClutterIdxAt(int32_t iX, int32_t iY) override { return m_fnClutter(iX, iY); }
  std::string getEffectMaterialAt(float, float) override { return {}; }
  int getWorldId() override { return 0; }
  const std::vector<terrain::TerrainAsset>& getAssetsForCell(int32_t, int32_t, uint32_t) override {
    return m_assets;
  }
  const std::vector<terrain::TerrainHarvestable>& getHarvestablesForCell(int32_t, int32_t,
                                                                         uint32_t) override {
    return m_harvestables;
  }
  // Shares the harvestables' list: a test that fills m_harvestables gives each cell the same
  // entries as kinematics.
  const std::vector<terrain::TerrainHarvestable>& getKinematicsForCell(int32_t, int32_t, uint32_t) override {
    return m_harvestables;
  }
  void prepareCell(int32_t, int32_t, uint32_t) override {}
  const std::vector<terrain::TerrainCreation>& getCreationsForCell(int32_t, int32_t) override {
    return m_creations;
  }
  const std::vector<terrain::TerrainNode>& getNodesForCell(int32_t, int32_t) override { return m_nodes; }
  const std::vector<terrain::TerrainDecal>& getDecalsForCell(int32_t, int32_t) override { return m_decals; }
  const terrain::TagList& getTagsForCell(int32_t, int32_t) override { return m_tags; }
  void getVoxelTerrainForCell(int32_t, int32_t, terrain::CellVoxelTerrain&) override {}
  int getInitFlag() override { return 0; }
  const Json::Value& getTerrainParameters() override { return m_params; }

  // The lists every cell answers; tests fill them.
  std::vector<terrain::TerrainAsset> m_assets;
  std::vector<terrain::TerrainHarvestable> m_harvestables;
  std::vector<terrain::TerrainCreation> m_creations;
  std::vector<terrain::TerrainNode> m_nodes;
  std::vector<terrain::TerrainDecal> m_decals;
  terrain::TagList m_tags;
  Json::Value m_params;
};
