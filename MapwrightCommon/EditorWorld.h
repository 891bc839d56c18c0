#pragma once
// The world the world editor edits: the open world's data (its ".world" file), the terrain preview
// and the terrain generator that fills it, and the user content the world belongs to. It carries
// out the world commands: new, open, save, save as, undo and redo, the unsaved-changes test and the
// corner painting; every edit ends with applyChangedCells, which queues the changed cells and their
// update on the generator, and the next update hands the regenerated cells to the preview.
//
// A world saved without a file of its own becomes a world content of the user's: a folder named by
// a fresh uuid in the user's world folder with "description.json", the world file (its name and
// ".world") beside its picture (the same name, ".png": the preview terrain from above, 310 x 310,
// written after each save where a renderer draws). Saving writes through the world data's writer (beside the
// file first, then renamed over it), so a failed write leaves the user's file whole.
//
// Main thread only; made and owned by the editor core (mw::Mapwright).
#include "MapwrightCommon/WorldData.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class BufferResource;
class LineBatch;
class MapwrightTerrain2;
class UgcBase;
namespace rend {
class Renderable;
}
namespace terrain {
class MapwrightTerrainGenerator;
}

namespace mw {

struct UgcIdPairHash {
  size_t operator()(const UgcIdPair& pair) const noexcept;
};
struct UgcIdPairEqual {
  bool operator()(const UgcIdPair& a, const UgcIdPair& b) const noexcept {
    return a.m_uFileId == b.m_uFileId && a.m_localId == b.m_localId;
  }
};

class EditorWorld {
public:
  EditorWorld();
  ~EditorWorld();
  EditorWorld(const EditorWorld&) = delete;
  EditorWorld& operator=(const EditorWorld&) = delete;

  // Makes the generator (running sScriptPath) and the preview; nothing when the generator exists.
  void initialise(const std::string& sScriptPath = "");
  // Replaces the open world by an empty one of that extent (end exclusive).
  void newWorld(const IntPos& minCell, const IntPos& endCell);
  // The world of a file (a data path or a file-system path inside the data roots); a path that
  // does not validate opens nothing. A world content's dependencies, and theirs, are downloaded
  // through the workshop first; the world opens once they are all there.
  void openWorld(const std::string& sPath);
  // Makes the world in the file the open world; a file that fails to load (logged by the world
  // data) leaves the open world as it was. False then.
  bool loadWorld(const std::string& sPath);
  // Saves the open world to its file, or asks for a name when it has none. False when nothing was
  // written.
  bool save();
  // The name prompt of the pop-up manager, whose answer goes to saveAs.
  void promptSaveAs();
  // Saves the open world as a new world content of that name; a name that is not a valid file
  // name shows the invalid-name pop-up (whose OK opens the prompt again) and saves nothing.
  bool saveAs(const std::string& sName);
  // The player's own content that holds the open world's file (a world content, or a custom game
  // whose worlds folder holds it); null for a world of the game's data, of a content installed from
  // the workshop, or never saved. Only such a world can be deleted.
  std::shared_ptr<UgcBase> getDeletableContent() const;
  // Asks before deleting the open world's file; a world that cannot be deleted gets the error
  // pop-up.
  void promptDelete();
  // The confirmed deletion: the editor goes to an empty world of 8 x 8 cells, then a world content
  // is removed (its folder goes at the content manager's next removal news), and a custom game's
  // world loses its file and its picture.
  void deleteWorld(const std::string& sPath, const std::shared_ptr<UgcBase>& pContent);
  bool hasUnsavedChanges() const;
  bool hasTileAt(const IntPos& cell) const;
  void undo();
  void redo();
  // Paints the corner brush's square of corners from the first corner with a ground value.
  void paintCorners(const IntPos& firstCorner, int32_t iValue, int32_t iBrushSize);
  // Hands the cells changed since the last push to the generator.
  void applyChangedCells();
  // Places the highlight box; the same cell, size and colour as last time change nothing. The next
  // update draws its outline over the cells' footprint in the colour, over the ground and whatever
  // stands on it, until it is hidden.
  void setHighlight(const IntPos& cell, int32_t iSize, const Color& colour);
  void hideHighlight();
  // The user-content tiles the open world uses, sorted by local id, without repeats.
  std::vector<UgcIdPair> collectDependencies() const;
  // Installs the listed contents not installed yet (once each; contents not found are tried again
  // by a later call), and the preview learns the asset, kinematic and harvestable sets of each one
  // installed, so that their tiles' assets are drawn.
  void installDependencies(const std::vector<UgcIdPair>& vecContents);
  // Once a frame: the generator's finished cells go to the preview, which follows the camera.
  void update(float fDt, const Mat4& view, const Mat4& projection, float fViewportHeight);
  void shutdown();
  // The cell-volume renderable, shown in its scene's list until shutdown (or the next one given).
  void setCellVolume(std::shared_ptr<rend::Renderable> pCellVolume);
  const std::shared_ptr<rend::Renderable>& getCellVolume() const { return m_pCellVolume; }

  WorldData* getWorldData() const { return m_pWorldData.get(); }
  MapwrightTerrain2* getTerrain() const { return m_pTerrain.get(); }
  const std::shared_ptr<terrain::MapwrightTerrainGenerator>& getGenerator() const {
    return m_pTerrainGenerator;
  }
  // The open world's file (a data path); empty for a world never saved.
  std::string getWorldPath() const;
  const UgcIdPair& getWorldId() const { return m_worldId; }
  uint64_t getHighlightHash() const { return m_uHighlightHash; }
  uint32_t getHighlightUploads() const { return m_uHighlightUploads; }
  bool isHighlightVisible() const { return m_bHighlightVisible; }
  int32_t getHighlightEdge() const { return m_iHighlightEdge; }
  const Vec3& getHighlightCentre() const { return m_highlightCentre; }
  const Color& getHighlightColour() const { return m_highlightColour; }
  // The outline's lines as last handed to the renderer (none while hidden); null without a renderer.
  const LineBatch* getHighlightLines() const { return m_pHighlightLines.get(); }

private:
  void loadContentAssets(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  // Save As into the active content's worlds folder; asks first before it replaces a world there.
  bool saveIntoContent(const std::shared_ptr<UgcBase>& pContent, const std::string& sName, bool bReplace);
  // The 310 x 310 picture of the preview terrain from above, at a data path.
  bool writePreview(const std::string& sPath) const;
  void discard();
  void resetGenerator(const IntPos& oldMin, const IntPos& oldEnd);
  void markRedraw() const;
  // Hands the highlight box's outline (or nothing, while it is hidden) to the renderer.
  void drawHighlight();
  void releaseHighlight();
  // Asks the workshop for the contents (and, recursive, what they depend on); fnDone runs once all
  // are there, at once without a workshop or with nothing to fetch, never when one cannot be had.
  void requestDownload(const std::vector<UgcIdPair>& vecContents, bool bRecursive,
                       std::function<void()> fnDone);

  bool m_bHighlightVisible = false;
  int32_t m_iHighlightEdge = 0;
  Vec3 m_highlightCentre{0.0f};
  Color m_highlightColour;
  uint32_t m_uHighlightUploads = 0;
  bool m_bHighlightDirty = true;
  bool m_bHighlightTried = false;
  std::unique_ptr<LineBatch> m_pHighlightLines;
  // "CB_VISUALIZATION_COL": the highlight colour for the visualisation material.
  BufferResource* m_pColourBuffer = nullptr;
  std::shared_ptr<rend::Renderable> m_pCellVolume;
  std::unique_ptr<MapwrightTerrain2> m_pTerrain;
  std::shared_ptr<terrain::MapwrightTerrainGenerator> m_pTerrainGenerator;
  UgcIdPair m_worldId;
  std::unordered_set<UgcIdPair, UgcIdPairHash, UgcIdPairEqual> m_setInstalledIds;
  std::unique_ptr<WorldData> m_pWorldData;
  uint64_t m_uHighlightHash = 0;
  // Held while the world lives: the workshop's callbacks run only while it does.
  std::shared_ptr<int> m_pAlive = std::make_shared<int>(0);
};

} // namespace mw
