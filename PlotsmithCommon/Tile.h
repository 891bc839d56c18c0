#pragma once
// The tile open in the editor: its identity (folder, name, uuid, creator, size, type, category,
// index), a cache of its compressed ground sections and its undo history of whole tile images.
// It builds the byte image of a tile file from the edited ground, the clutter and the entity
// sections (in parallel over cells, joined in cell order), writes it to disk, and reads a tile file
// or an undo image back into the editor.
//
// Main (editor) thread, except the cell builds of writeHeaders, which run on the scheduler's
// workers while the ground, the clutter and the entities are only read; the section cache they
// share is guarded by its lock.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "platform/concurrency/SharedLock.h"

namespace plotsmith {

class EditorTerrainSurface;
class EditorTerrainClutter;

// The bits of the mode an image is built with.
namespace ImageFlag {
inline constexpr uint32_t File = 1;
inline constexpr uint32_t Export = 2;
inline constexpr uint32_t Saving = 4; // ground recompressed; every section LZ4 HC at level 9
inline constexpr uint32_t Undo = 8;   // the voxel terrain left out
} // namespace ImageFlag

// The entity sections of a cell, in the file's order.
enum class TileSection : uint32_t {
  Assets, // level 0-3: size class
  Blueprints,
  Nodes,
  Prefabs,
  Decals,
  Harvestables, // level 0-3: size level
  Kinematics,   // level 0-3: size level
  VoxelMeshes,
  VoxelTerrain,
};
const char* tileSectionName(TileSection eSection);
// The entity kind whose records a section holds ("Asset", "Node", ...; kinematics are
// harvestables); "None" for the voxel terrain, which no kind reads back.
const char* tileSectionKindName(TileSection eSection);

// Where a cell's entity records come from and go to: the entity manager implements it. Writers run
// on the cell tasks and only read; readers run on the main thread.
class TileEntitySections {
public:
  virtual ~TileEntitySections() = default;
  // Called before the cell tasks of an image; the area is the union of the cells' boxes (not
  // finite: a prefab's single box that takes everything). What stands outside it goes to the
  // nearest cell, so that no image loses an entity dragged off the tile.
  virtual void prepareSave(bool /*bExport*/, const Aabb& /*area*/) {}
  // Appends the records of one section of the cell whose entities lie in the box (relative to the
  // cell's origin); the number of records.
  virtual uint32_t writeSection(TileSection eSection, uint32_t uLevel, const Aabb& box, const Vec3& vOrigin,
                                uint32_t uImageFlags, std::vector<uint8_t>& out) const = 0;
  // Whether the editor can take the records of the section (a tile whose records it cannot take is
  // refused whole).
  virtual bool canRead(TileSection /*eSection*/) const { return true; }
  // Whether uCount records of a file of the version read back, without making anything; false with
  // the reason. Called for every section before anything of the tile is loaded.
  virtual bool checkSection(TileSection /*eSection*/, const uint8_t* /*pBytes*/, size_t /*uSize*/,
                            uint32_t /*uCount*/, uint32_t /*uVersion*/, std::string& /*sError*/) const {
    return true;
  }
  // Reads uCount records written by a file of the version into entities; false with the reason when
  // the records are malformed. uRead is set to the bytes the records took.
  virtual bool readSection(TileSection eSection, uint32_t uLevel, const uint8_t* pBytes, size_t uSize,
                           uint32_t uCount, const Vec3& vOrigin, uint32_t uVersion, size_t& uRead,
                           std::string& sError) = 0;
  // About how many records a section of the box will hold (0 when not known), so that the largest
  // sections are built first.
  virtual size_t sectionSizeHint(TileSection /*eSection*/, uint32_t /*uLevel*/, const Aabb& /*box*/) const {
    return 0;
  }
  // After every cell of a save was built.
  virtual void finishSave() {}
  // After every cell of a loaded tile (or undo state) was read; with bSelectMade the entities an
  // undo state's reload made anew become the selection.
  virtual void finishLoad(bool /*bSelectMade*/) {}
  // Before an undo state is read back: drops the entities of the kinds that images hold.
  virtual void clearForReload() = 0;
  // Before an undo state (of the tile version) is read back; by default clearForReload. The entity
  // manager keeps its unchanged entities instead, and drops the others at finishLoad.
  virtual void beginReload(uint32_t /*uVersion*/) { clearForReload(); }
};

struct TileSnapshot {
  uint64_t uHash = 0; // XXH3-64 of the image
  std::vector<uint8_t> vecImage;
  uint8_t uSaved = 0; // 1: this state is the tile's file on disk
};

class Tile {
public:
  // What the editor gives the tile: the ground, the clutter and the entity sections (each may be
  // null), and what sets the editor up for a loaded tile's size and type.
  struct Editor {
    EditorTerrainSurface* pSurface = nullptr;
    EditorTerrainClutter* pClutter = nullptr;
    TileEntitySections* pEntities = nullptr;
    std::function<void(const Tile&)> setupForTile;
    // The bytes held by the editor's other tiles' histories; the memory budget counts them.
    std::function<uint64_t()> historyBytes;
    // Drops the least recently used other tile's history; the bytes freed (0: none left).
    std::function<uint64_t()> evictOldestCachedTile;
    std::function<void()> refresh;
    // The user's tile folder (a data path; the user data folder's "Tiles"), where a first save
    // makes the tile's own folder: the editor's, so each editor of the process has its own. Null
    // or empty: a tile without a folder is not saved.
    const std::string* pUserTileFolder = nullptr;
  };
  static constexpr uint64_t kHistoryBudget = 512ull << 20;

  explicit Tile(Editor editor);
  ~Tile();
  Tile(const Tile&) = delete;
  Tile& operator=(const Tile&) = delete;

  std::string m_sFolder;
  std::string m_sName;
  Uuid m_uuid;
  uint64_t m_ulCreatorId = 0;
  int32_t m_iSizeX = 1;
  int32_t m_iSizeY = 1;
  int32_t m_iType = 0;
  uint32_t m_uCategory = 0;
  int32_t m_iIndex = 0;
  bool m_bPrefabEdit = false;
  bool m_bInPlaceEditing = false; // a tile outside "$CONTENT" keeps its name when opened
  // The document's editing grid and preview character (never saved): null until made.
  Entity m_gridEntity;
  Entity m_characterEntity;

  // folder + "/" + name, or empty when either is.
  std::string getPath() const;
  void setRefresh(std::function<void()> refresh) { m_editor.refresh = std::move(refresh); }

  // The whole tile file image of the edited tile.
  TileSnapshot writeHeaders(uint32_t uImageFlags);
  bool save(const std::string& sName, const std::string& sFolder, uint32_t uMode);
  bool open(const std::string& sPath);
  // Loads an image: a file's (the editor is set up for it, the entities added) or an undo state's
  // (ground and clutter replaced, the entity sections read again; with bReselect the entities the
  // state made anew, those the step changed, become the selection). Nothing of a malformed image
  // reaches the editor: it is checked whole before anything is changed.
  bool load(const TileSnapshot& image, const std::string& sSourceFolder, const std::string& sSourceName,
            bool bFromSnapshot, bool bReselect = false);
  void clearSectionCache();

  // Undo history.
  bool pushUndoState(bool bForce);
  bool undo();
  bool redo();
  // The current undo state read back again (the entities made anew by what their kinds know now).
  bool reloadCurrent();
  void markSaved();
  const std::vector<TileSnapshot>& getHistory() const { return m_vecHistory; }
  size_t getCurrent() const { return m_uCurrent; }
  uint64_t getHistoryBytes() const;
  // Whether the shown state differs from the file on disk (asked before a tile is dropped).
  bool hasUnsavedChanges() const;

  // Folders.
  // Writes the tile under the name into the folder (a first save makes it a content of the user's
  // own). fnWritten runs once the file is written, with its path, before a new content is
  // registered: what it adds beside the tile (its picture) is there when the content reads its folder.
  bool saveAs(std::string& sName, std::string& sFolder, uint64_t ulCreatorId,
              const std::function<void(const std::string&)>& fnWritten = {});
  // The file of another tile that saveAs with these arguments would write over (a data path), or
  // empty: the save makes a new file or writes the tile's own.
  std::string existingSaveAsTarget(std::string sName, std::string sFolder) const;
  // The folder (a data path) of the last file of that name one level under the user's tile
  // folder, or empty.
  std::string findUserTileFolderOf(const std::string& sName) const;
  static Uuid readTileUuid(const std::string& sPath);
  static std::vector<std::string> listTileFiles(bool bGameTiles, bool bSurvivalTiles);
  const std::string& userTileFolder() const;

  size_t getCacheEntryCount() const { return m_mapSectionCache.size(); }

private:
  struct CacheEntry {
    std::vector<uint8_t> vecCompressed;
    uint32_t uSize = 0;
  };
  // One entity section of a cell: its records and their bytes compressed.
  struct SectionPiece {
    uint32_t uCount = 0;
    uint32_t uRawSize = 0;
    std::vector<uint8_t> packed;
  };
  // The box a cell's entity sections are written for (the null box for a tile of type 1).
  Aabb cellEntityBox(size_t uCell) const;
  // Rebuilds a ground section of a cell (mip 0-5, then 6: the clutter) into the section cache.
  void buildGroundSection(size_t uCell, int iSection, bool bHighCompression);
  // Writes and compresses one entity section of a cell (in the file's order of the sections).
  void buildEntitySection(size_t uCell, size_t uSection, uint32_t uImageFlags, SectionPiece& piece) const;
  // Whether a tile of the type writes every entity of the section into each of its cells: such a
  // section is read back from the first cell alone.
  static bool everyCellHoldsAll(int iType, TileSection eSection);
  // The cell's data in the file's order: its cached ground sections, then its entity sections.
  void layOutCell(size_t uCell, const SectionPiece* pPieces, tile::CellBuilder& cell) const;
  void cacheSection(uint64_t uKey, const std::vector<uint8_t>& raw, bool bHighCompression);
  void appendCached(uint64_t uKey, tile::CellBuilder& cell, uint32_t& uOffset, uint32_t& uCompressed,
                    uint32_t& uSize) const;
  struct Checked;
  bool check(const TileSnapshot& image, const std::string& sPath, Checked& checked) const;

  Editor m_editor;
  uint64_t m_uSurfaceStamp = ~0ull;
  uint64_t m_uClutterStamp = ~0ull;
  mutable concurrency::SharedLock m_cacheLock;
  std::unordered_map<uint64_t, CacheEntry> m_mapSectionCache;
  std::vector<TileSnapshot> m_vecHistory;
  size_t m_uCurrent = 0;
  // The first state of the history differs from the file on disk though nothing comes before it:
  // the history was restarted (or trimmed to its budget) over unsaved edits.
  bool m_bUnsavedBase = false;
};

} // namespace plotsmith
