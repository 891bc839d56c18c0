/*
 * Turns the editor's ground and entities into one compressed tile image, writes that image to
 * disk, and reads a file back in. writeHeaders() does the main work: it decides which ground
 * sections are stale, compresses ground and entity sections as jobs, then lays out the cells and
 * joins them. Ground sections go through a cache that is kept between images and guarded by
 * m_cacheLock; entity sections are written anew each time into pieces, one per job. m_iType
 * decides whether there is ground and how the entities are split among the cells.
 */
#include "PlotsmithCommon/Tile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <xxhash.h>

#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "platform/concurrency/Parallel.h"

namespace plotsmith {

namespace {

constexpr uint64_t kSurfaceSeed = 0x5375726661636531ull;
constexpr uint64_t kClutterSeed = 0x436c757474657231ull;

uint64_t keyHash(int32_t iValue, uint64_t uSeed) {
  return XXH3_64bits_withSeed(&iValue, sizeof(iValue), uSeed);
}
// Each hash seeds the next, so the order of the coordinates counts: cells (1, 2) and (2, 1) get
// different keys. The two base seeds keep surface and clutter apart in the one cache.
uint64_t surfaceKey(int x, int y, int m) { return keyHash(x, keyHash(y, keyHash(m, kSurfaceSeed))); }
uint64_t clutterKey(int x, int y) { return keyHash(x, keyHash(y, kClutterSeed)); }

// Cell (2, 1) covers x 128 to 192 and y 64 to 128.
Aabb cellBox(int x, int y) {
  return Aabb::fromMinMax(Vec3(64.0f * float(x), 64.0f * float(y), -8192.0f),
                          Vec3(64.0f * float(x) + 64.0f, 64.0f * float(y) + 64.0f, 8192.0f));
}

// Every entity section of a cell header, with the fields that place it.
struct SectionRef {
  TileSection eSection;
  uint32_t uLevel;
  uint32_t* pCount;
  uint32_t* pOffset;
  uint32_t* pCompressed;
  uint32_t* pSize;
};

// A section's position in this list is its index in the jobs, the pieces and the layout, so the
// order must be the same for each header. The entries point into h and hold as long as it stays in
// place; callers that need just the kind, level or count pass a throwaway header.
std::vector<SectionRef> entitySections(tile::CellHeader& h) {
  std::vector<SectionRef> vec;
  for (uint32_t l = 0; l < tile::kListLevels; ++l)
    vec.push_back({TileSection::Assets, l, &h.assetListCount[l], &h.assetListOffset[l],
                   &h.assetListCompressedSize[l], &h.assetListSize[l]});
  const auto list = [&vec](TileSection e, tile::ListSection& s) {
    vec.push_back({e, 0, &s.count, &s.offset, &s.compressedSize, &s.size});
  };
  list(TileSection::Blueprints, h.blueprints);
  list(TileSection::Nodes, h.nodes);
  list(TileSection::Prefabs, h.prefabs);
  list(TileSection::Decals, h.decals);
  for (uint32_t l = 0; l < tile::kListLevels; ++l)
    vec.push_back({TileSection::Harvestables, l, &h.harvestableListCount[l], &h.harvestableListOffset[l],
                   &h.harvestableListCompressedSize[l], &h.harvestableListSize[l]});
  for (uint32_t l = 0; l < tile::kListLevels; ++l)
    vec.push_back({TileSection::Kinematics, l, &h.kinematicListCount[l], &h.kinematicListOffset[l],
                   &h.kinematicListCompressedSize[l], &h.kinematicListSize[l]});
  list(TileSection::VoxelMeshes, h.voxelMesh);
  list(TileSection::VoxelTerrain, h.voxelTerrain);
  return vec;
}

} // namespace

const char* tileSectionName(TileSection eSection) {
  switch (eSection) {
  case TileSection::Assets:
    return "asset list";
  case TileSection::Blueprints:
    return "blueprints";
  case TileSection::Nodes:
    return "nodes";
  case TileSection::Prefabs:
    return "prefabs";
  case TileSection::Decals:
    return "decals";
  case TileSection::Harvestables:
    return "harvestable list";
  case TileSection::Kinematics:
    return "kinematic list";
  case TileSection::VoxelMeshes:
    return "voxel meshes";
  case TileSection::VoxelTerrain:
    return "voxel terrain";
  }
  return "?";
}

const char* tileSectionKindName(TileSection eSection) {
  switch (eSection) {
  case TileSection::Assets:
    return entityTypeName(EntityTypeId_Asset);
  case TileSection::Blueprints:
    return entityTypeName(EntityTypeId_Blueprint);
  case TileSection::Nodes:
    return entityTypeName(EntityTypeId_Node);
  case TileSection::Prefabs:
    return entityTypeName(EntityTypeId_Prefab);
  case TileSection::Decals:
    return entityTypeName(EntityTypeId_Decal);
  case TileSection::Harvestables:
  case TileSection::Kinematics:
    return entityTypeName(EntityTypeId_Harvestable);
  case TileSection::VoxelMeshes:
    return entityTypeName(EntityTypeId_VoxelMesh);
  case TileSection::VoxelTerrain:
    break;
  }
  return entityTypeName(EntityTypeId_COUNT);
}

Tile::Tile(Editor editor) : m_editor(std::move(editor)) {}

Tile::~Tile() = default;

std::string Tile::getPath() const {
  if (m_sFolder.empty() || m_sName.empty()) return {};
  return m_sFolder + "/" + m_sName;
}

// Compression runs before the lock is taken, so parallel jobs hold each other up just for the map
// update. An entry already under the key is replaced.
void Tile::cacheSection(uint64_t uKey, const std::vector<uint8_t>& raw, bool bHighCompression) {
  std::vector<uint8_t> packed = tile::compressBlock(raw.data(), raw.size(), bHighCompression);
  m_cacheLock.lockExclusive();
  CacheEntry& entry = m_mapSectionCache[uKey];
  entry.vecCompressed = std::move(packed);
  entry.uSize = uint32_t(raw.size());
  m_cacheLock.unlockExclusive();
}

// The shared lock is held across the call because the data pointer leads into the cache entry;
// other cells can read at the same time. A key without an entry is passed on as a section of size
// 0.
void Tile::appendCached(uint64_t uKey, tile::CellBuilder& cell, uint32_t& uOffset, uint32_t& uCompressed,
                        uint32_t& uSize) const {
  m_cacheLock.lockShared();
  const auto it = m_mapSectionCache.find(uKey);
  if (it == m_mapSectionCache.end())
    cell.compressedSection(nullptr, 0, 0, uOffset, uCompressed, uSize);
  else
    cell.compressedSection(it->second.vecCompressed.data(), uint32_t(it->second.vecCompressed.size()),
                           it->second.uSize, uOffset, uCompressed, uSize);
  m_cacheLock.unlockShared();
}

void Tile::clearSectionCache() {
  m_cacheLock.lockExclusive();
  m_mapSectionCache.clear();
  m_cacheLock.unlockExclusive();
  // The reset stamps make the next image of a type 0 tile rebuild its ground. With the old stamps
  // an unchanged ground would count as cached and be read from the emptied map.
  m_uSurfaceStamp = m_uClutterStamp = ~0ull;
}

// Cells are numbered row by row: with m_iSizeX 3, cell 5 is x 2, y 1. Type 1 tiles are not split
// by cell and get NullAabb.
Aabb Tile::cellEntityBox(size_t uCell) const {
  const int x = int(uCell % size_t(m_iSizeX)), y = int(uCell / size_t(m_iSizeX));
  return m_iType == 1 ? NullAabb : cellBox(x, y);
}

// iSection below kMipCount is a mip, otherwise the clutter. The editor pointers are used
// unchecked, since writeHeaders() makes these jobs only when the matching pointer is set.
void Tile::buildGroundSection(size_t uCell, int iSection, bool bHighCompression) {
  const int x = int(uCell % size_t(m_iSizeX)), y = int(uCell / size_t(m_iSizeX));
  std::vector<uint8_t> raw;
  if (iSection < tile::kMipCount) {
    m_editor.pSurface->writeMip(raw, x, y, iSection);
    cacheSection(surfaceKey(x, y, iSection), raw, bHighCompression);
  } else {
    m_editor.pClutter->writeCell(raw, x, y);
    cacheSection(clutterKey(x, y), raw, bHighCompression);
  }
}

// Must stay in step with buildEntitySection(), which passes NullAabb in exactly these cases:
// writeHeaders() relies on the answer to keep two threads from writing the same entity.
bool Tile::everyCellHoldsAll(int iType, TileSection eSection) {
  return iType == 1 || (eSection == TileSection::Nodes && iType != 0);
}

void Tile::buildEntitySection(size_t uCell, size_t uSection, uint32_t uImageFlags,
                              SectionPiece& piece) const {
  tile::CellHeader unused;
  const SectionRef ref = entitySections(unused)[uSection];
  const int x = int(uCell % size_t(m_iSizeX)), y = int(uCell / size_t(m_iSizeX));
  const Vec3 vOrigin(64.0f * float(x), 64.0f * float(y), 0.0f);
  // Undo images carry no voxel terrain; the piece then stays as it was constructed.
  const bool bLeftOut = ref.eSection == TileSection::VoxelTerrain && (uImageFlags & ImageFlag::Undo);
  const Aabb sectionBox =
      ref.eSection == TileSection::Nodes && m_iType != 0 ? NullAabb : cellEntityBox(uCell);
  if (!m_editor.pEntities || bLeftOut) return;
  std::vector<uint8_t> raw;
  piece.uCount =
      m_editor.pEntities->writeSection(ref.eSection, ref.uLevel, sectionBox, vOrigin, uImageFlags, raw);
  piece.uRawSize = uint32_t(raw.size());
  if (piece.uCount) RW_ASSERT(!raw.empty());
  if (piece.uCount)
    piece.packed = tile::compressBlock(raw.data(), raw.size(), (uImageFlags & ImageFlag::Saving) != 0);
}

// Needs the jobs of writeHeaders() finished: the ground comes from the cache and the entities from
// pPieces, one piece per entry of entitySections(). The entries point into this cell's own header,
// so packedList() is given the header fields themselves.
void Tile::layOutCell(size_t uCell, const SectionPiece* pPieces, tile::CellBuilder& cell) const {
  const int x = int(uCell % size_t(m_iSizeX)), y = int(uCell / size_t(m_iSizeX));
  tile::CellHeader& h = cell.m_header;
  if (m_iType == 0) {
    for (int m = 0; m < tile::kMipCount; ++m)
      appendCached(surfaceKey(x, y, m), cell, h.mipOffset[m], h.mipCompressedSize[m], h.mipSize[m]);
    appendCached(clutterKey(x, y), cell, h.clutterOffset, h.clutterCompressedSize, h.clutterSize);
  }
  const std::vector<SectionRef> vecRefs = entitySections(h);
  for (size_t i = 0; i < vecRefs.size(); ++i) {
    const SectionRef& ref = vecRefs[i];
    const SectionPiece& piece = pPieces[i];
    cell.packedList(piece.uCount, piece.uRawSize, piece.packed, *ref.pCount, *ref.pOffset, *ref.pCompressed,
                    *ref.pSize);
  }
}

TileSnapshot Tile::writeHeaders(uint32_t uImageFlags) {
  if (m_editor.pEntities) {
    // The area runs from the first cell to the last: 2 by 3 cells reach from (0, 0) to (128, 192).
    // A size of 0 counts as 1 here, which keeps the last cell's index from going negative.
    const Aabb area =
        m_iType == 1 ? NullAabb
                     : Aabb::fromMinMax(cellBox(0, 0).m_min,
                                        cellBox(std::max(m_iSizeX, 1) - 1, std::max(m_iSizeY, 1) - 1).m_max);
    m_editor.pEntities->prepareSave((uImageFlags & ImageFlag::Export) != 0, area);
  }
  bool bSurface = false, bClutter = false;
  // A save rebuilds the ground whatever the stamps say, since cached blocks may have been packed
  // without high compression, and it leaves the stamps as they were. Another image of a type 0
  // tile rebuilds surface or clutter when its change count differs from the stamp, and otherwise
  // reuses the cache.
  if (uImageFlags & ImageFlag::Saving) {
    bSurface = bClutter = true;
  } else if (m_iType == 0) {
    const uint64_t uSurface = m_editor.pSurface ? m_editor.pSurface->getChangeCount() : 0;
    const uint64_t uClutter = m_editor.pClutter ? m_editor.pClutter->getChangeCount() : 0;
    bSurface = uSurface != m_uSurfaceStamp;
    bClutter = uClutter != m_uClutterStamp;
    m_uSurfaceStamp = uSurface;
    m_uClutterStamp = uClutter;
  }
  RW_LOG(UTILS::LogFlag::Default, "Cache Surface: ", bSurface ? "TRUE" : "FALSE");
  RW_LOG(UTILS::LogFlag::Default, "Cache Clutter: ", bClutter ? "TRUE" : "FALSE");
  const size_t uCells = size_t(std::max(m_iSizeX, 0)) * size_t(std::max(m_iSizeY, 0));
  const bool bHigh = (uImageFlags & ImageFlag::Saving) != 0;
  // Every section of every cell is one job: the ground sections to rebuild (compressed into the
  // cache) and the entity sections (written and compressed). They run side by side over the
  // scheduler, the largest first, so that no cell's big lists are left for last; the cells are then
  // laid out in their order.
  tile::CellHeader unused;
  const size_t uEntitySections = entitySections(unused).size();
  const size_t uGround = tile::kMipCount + 1;
  const bool bSurfaceJobs = m_iType == 0 && bSurface && m_editor.pSurface;
  const bool bClutterJobs = m_iType == 0 && bClutter && m_editor.pClutter;
  const size_t uPerCell = uGround + uEntitySections;
  struct Job {
    uint32_t uCell;
    uint32_t uSection; // below uGround: a ground section (the mips, then the clutter)
    size_t uHint;      // about the bytes it writes
  };
  std::vector<Job> vecJobs;
  vecJobs.reserve(uCells * uPerCell);
  for (size_t c = 0; c < uCells; ++c) {
    // The hint is 65 * 65 * 8 = 33800 for mip 0 and 32 * 32 * 8 = 8192 for mip 1, so the clutter's
    // 16400 sorts between them. Hints set the order of the jobs, not their output.
    for (uint32_t g = 0; g < uGround; ++g)
      if (g < tile::kMipCount ? bSurfaceJobs : bClutterJobs)
        vecJobs.push_back(
            {uint32_t(c), g, g < tile::kMipCount ? size_t(65 >> g) * size_t(65 >> g) * 8 : 16400});
    const Aabb box = cellEntityBox(c);
    tile::CellHeader h;
    const std::vector<SectionRef> vecRefs = entitySections(h);
    for (size_t i = 0; i < vecRefs.size(); ++i) {
      const size_t uRecords = m_editor.pEntities ? m_editor.pEntities->sectionSizeHint(vecRefs[i].eSection,
                                                                                       vecRefs[i].uLevel, box)
                                                 : 0;
      vecJobs.push_back({uint32_t(c), uint32_t(uGround + i), uRecords * 64});
    }
  }
  std::stable_sort(vecJobs.begin(), vecJobs.end(),
                   [](const Job& a, const Job& b) { return a.uHint > b.uHint; });
  // One slot per cell and entity section, sized up front, lets the jobs write without a lock. With
  // 10 entity sections per cell, section 3 of cell 2 would go to slot 23.
  std::vector<SectionPiece> vecPieces(uCells * uEntitySections);
  // A section every cell holds whole writes the same entities once for each cell: those jobs run
  // one after another here, so that no entity is written from two threads at once.
  std::vector<const Job*> vecParallel, vecSerial;
  const std::vector<SectionRef> vecSections = entitySections(unused);
  // Both lists keep pointers into vecJobs, so it must not grow or be sorted again from here on.
  // With a single cell nothing is shared and the serial list stays empty.
  for (const Job& job : vecJobs) {
    const bool bShared = uCells > 1 && job.uSection >= uGround &&
                         everyCellHoldsAll(m_iType, vecSections[job.uSection - uGround].eSection);
    (bShared ? vecSerial : vecParallel).push_back(&job);
  }
  const auto run = [&](const Job& job) {
    if (job.uSection < uGround)
      buildGroundSection(job.uCell, int(job.uSection), bHigh);
    else
      buildEntitySection(job.uCell, job.uSection - uGround, uImageFlags,
                         vecPieces[job.uCell * uEntitySections + (job.uSection - uGround)]);
  };
  concurrency::parallelFor(0, int64_t(vecParallel.size()), [&](int64_t j) { run(*vecParallel[size_t(j)]); });
  for (const Job* pJob : vecSerial)
    run(*pJob);
  std::vector<tile::CellBuilder> vecCells(uCells, tile::CellBuilder(bHigh));
  // Comes after both job lists because it reads the cache and the pieces they fill. Each cell
  // writes to its own builder, so the cells can run in parallel.
  concurrency::parallelFor(0, int64_t(uCells), [&](int64_t c) {
    layOutCell(size_t(c), vecPieces.data() + size_t(c) * uEntitySections, vecCells[size_t(c)]);
  });

  tile::TileIdentity identity;
  identity.uuid = m_uuid;
  identity.ulCreatorId = m_ulCreatorId;
  identity.uSizeX = uint32_t(std::max(m_iSizeX, 0));
  identity.uSizeY = uint32_t(std::max(m_iSizeY, 0));
  // The type sits in bits 24 to 31, the category in 12 to 15 and the index in 0 to 11: type 2,
  // category 3, index 5 gives 0x02003005. Category 0 leaves the index out.
  uint32_t uWord = uint32_t(m_iType & 0xFF) << 24;
  if (m_uCategory != 0) uWord += ((m_uCategory & 0xFu) << 12) + (uint32_t(m_iIndex) & 0xFFFu);
  identity.uTypeWord = uWord;
  TileSnapshot snapshot;
  snapshot.vecImage = tile::joinCells(identity, vecCells, m_iType == 0);
  snapshot.uHash = XXH3_64bits(snapshot.vecImage.data(), snapshot.vecImage.size());
  // Pairs with prepareSave() above, so it has to wait until the last section is written.
  if (m_editor.pEntities) m_editor.pEntities->finishSave();
  return snapshot;
}

// A path that is not a macro path is refused before the image is built or the tile renamed. The
// Saving flag is added to whatever uMode holds, which brings the full ground rebuild and high
// compression.
bool Tile::save(const std::string& sName, const std::string& sFolder, uint32_t uMode) {
  const std::string sPath = sFolder + "/" + sName;
  if (!DirectoryManager::isMacroPath(sPath)) {
    RW_LOG_ERROR("Failed to save tile at non valid path: ", sPath);
    return false;
  }
  RW_LOG(UTILS::LogFlag::Default, "Saving: ", sName, " Dir: ", sFolder);
  RW_LOG(UTILS::LogFlag::Default, "Size: ", m_iSizeX, ", ", m_iSizeY);
  RW_LOG(UTILS::LogFlag::Default, "Type: ", m_iType);
  RW_LOG(UTILS::LogFlag::Default, "Tile UUID: {", m_uuid.toString(), "}");
  RW_LOG(UTILS::LogFlag::Default, "Creator ID: ", m_ulCreatorId);
  const TileSnapshot image = writeHeaders(uMode | ImageFlag::Saving);
  m_sName = sName;
  m_sFolder = sFolder;
  if (image.vecImage.empty() || !tile::writeImageFile(sPath, image.vecImage)) {
    RW_LOG_ERROR("Failed writing tile ", sPath);
    return false;
  }
  RW_LOG(UTILS::LogFlag::Default, "Success writing tile ", sPath, " size: ", image.vecImage.size() >> 10,
         "kb");
  return true;
}

bool Tile::open(const std::string& sPath) {
  RW_LOG(UTILS::LogFlag::Default, "Loading: ", sPath);
  std::string sSlashed = sPath;
  // Backslashes are turned first so that one search finds the last separator in either style:
  // a\b\c splits into folder a/b and name c.
  std::replace(sSlashed.begin(), sSlashed.end(), '\\', '/');
  const size_t uSlash = sSlashed.rfind('/');
  const std::string sName = uSlash == std::string::npos ? sSlashed : sSlashed.substr(uSlash + 1);
  const std::string sFolder = uSlash == std::string::npos ? std::string() : sSlashed.substr(0, uSlash);
  std::ifstream file(DirectoryManager::resolvePath(sSlashed), std::ios::binary);
  if (!file) return false;
  TileSnapshot image;
  image.vecImage.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (!load(image, sFolder, sName, false)) return false;
  // Outside $CONTENT, and without in-place editing, the name is dropped, so getPath() returns an
  // empty string for the opened tile.
  if (!m_bInPlaceEditing && sSlashed.rfind("$CONTENT", 0) != 0) m_sName.clear();
  pushUndoState(true);
  markSaved();
  if (m_editor.refresh) m_editor.refresh();
  return true;
}

} // namespace plotsmith
