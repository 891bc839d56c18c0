#pragma once
// The pictures of prefabs for the editors' lists: one 94 x 94 PNG per ".prefab" file of the
// built-in data roots (or of one content), "<root>/Gui/PrefabIcons/<file name>.png". Each prefab
// file is read by the tile editor's prefab reader into one prefab entity of an entity manager of
// its own, with every kind the editor has, and drawn as the editor draws it, seen from above a
// front corner of its box at a distance set by the box's diagonal, over the icons' grey. A file
// that does not read, places nothing or has no box is named in an error line, counted as failed
// and gets no icon; the others go on. A prefab of decals only (or of nothing) has nothing of its
// own for them to lie on: it is drawn standing on a flat editor ground of two by two cells, made
// for it and dropped before the next prefab. The old icons are deleted first unless icons on disk
// are to be kept. Main thread.
#include "Kilnworks/ContentProcess.h"

#include <memory>
#include <string>
#include <vector>

class IconGenerator;
class ShapeManager;
class UgcBase;
namespace plotsmith {
class EditorCollisionWorld;
class EditorTerrainSurface;
class Entities;
struct EntityCreateArgs;
} // namespace plotsmith

class PrefabIconProcess : public IContentProcess {
public:
  static constexpr const char* kFolderName = "/Gui/PrefabIcons/";

  PrefabIconProcess();
  ~PrefabIconProcess() override;
  PrefabIconProcess(const PrefabIconProcess&) = delete;
  PrefabIconProcess& operator=(const PrefabIconProcess&) = delete;

  // An empty path: the built-in data; otherwise the user content of that folder (false when none
  // is registered there).
  bool init(const std::string& sPath) override;
  void process(const std::string& sArgument) override;
  void finish() override;

  // The decal ground: two by two cells, a flat grid of 128 x 128 one-metre quads from the origin.
  static constexpr int kGroundQuads = 128;
  // Whether a prefab's contents call for the decal ground: none, or decals only.
  static bool needsDecalGround(const std::vector<plotsmith::EntityCreateArgs>& vecContents);

private:
  void makeDecalGround();
  void dropDecalGround();
  void renderPrefab(const std::string& sPath);
  void fail();

  std::shared_ptr<UgcBase> m_pContent;
  std::unique_ptr<ShapeManager> m_pShapes;
  std::unique_ptr<IconGenerator> m_pIconGenerator;
  std::unique_ptr<plotsmith::Entities> m_pEntities;
  std::unique_ptr<plotsmith::EditorCollisionWorld> m_pCollision;
  std::unique_ptr<plotsmith::EditorTerrainSurface> m_pGround;
  bool m_bGroundMade = false;
  bool m_bDontOverwrite = false;
};
