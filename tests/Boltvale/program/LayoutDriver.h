#pragma once
// The world editor of the running game driven through its window as a player lays a world out:
// the creative menu's Mapwright button, the world list's create card and its "4 x 4", a tile card
// of the tile browser for each tile to lay and a click on its cell, the Rotator's quarter turn of
// the second tile, the preview waited for until it draws each tile's ground, and Ctrl+S with a
// name typed into the prompt; one phase a frame, each waiting for what the one before must have
// done, so that any machine speed passes.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "FrameReadBack.h"
#include "MapwrightCommon/CreateWorldWindow.h"
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/MapwrightTerrain2.h"
#include "MapwrightCommon/MapwrightTerrainGenerator.h"
#include "MapwrightCommon/MapwrightTools.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MapwrightCommon/TileTable.h"
#include "MapwrightCommon/WorldBrowserWindow.h"
#include "MapwrightCommon/WorldData.h"
#include "MenuDriver.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "core/dd/DynamicData.h"
#include "world/Terrain3.h"
#include "world/Terrain3Surface.h"

#include <SDL2/SDL.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace layout_driver {

using frame_readback::Frame;
using Colour = std::array<int, 3>;

// Ground as drawn: sand has more red than green and more green than blue; grass more green than
// either.
inline bool isSand(const Colour& p) { return p[0] > p[1] + 15 && p[1] > p[2]; }
inline bool isGrass(const Colour& p) { return p[1] > p[0] + 15 && p[1] > p[2] + 15; }

// The share of a box's pixels that are of a kind.
inline double share(const Frame& frame, int iLeft, int iTop, int iWidth, int iHeight,
                    bool (*isKind)(const Colour&)) {
  int iAll = 0, iOf = 0;
  for (int y = std::max(iTop, 0); frame.valid() && y < std::min(iTop + iHeight, int(frame.uHeight)); ++y)
    for (int x = std::max(iLeft, 0); x < std::min(iLeft + iWidth, int(frame.uWidth)); ++x, ++iAll)
      iOf += isKind(frame.at(x, y)) ? 1 : 0;
  return iAll != 0 ? double(iOf) / iAll : 0.0;
}

// Two points of a cell, in metres from its corner. The desert's dunes are low at P; a quarter turn
// takes the tile's point P to Q, and puts a dune's crest under P.
constexpr float kPX = 22.0f, kPY = 36.0f, kQX = 28.0f, kQY = 22.0f;

// A tile laid out in the world: its path, its cell and its quarter turns. A tile known only by the
// name its card shows (no path given) is picked by that name, and its path is then the card's.
struct Laid {
  const char* szName;
  std::string sTile;
  mw::IntPos cell;
  int32_t iRotation;
  bool bSand; // drawn as sand (else as grass)
  std::string sCard = std::string();
  // How the tile's ground is drawn, when it is neither sand nor grass, and where in the cell the
  // preview is looked at (its middle, unless the tile's ground is told apart elsewhere).
  bool (*isKind)(const Colour&) = nullptr;
  float fLookX = 32.0f, fLookY = 32.0f;
};

inline Vec3 inCell(const mw::IntPos& cell, float fX, float fY) {
  return Vec3(float(cell.x) * 64.0f + fX, float(cell.y) * 64.0f + fY, 0.0f);
}

// What the editor's preview showed of a cell: its heights at P, Q and the middle (from the preview's
// generator), and the shares of sand and of grass drawn around its middle.
struct PreviewedCell {
  float fAtP = NAN, fAtQ = NAN, fMiddle = NAN;
  double fSand = 0.0, fGrass = 0.0;
  double fKind = 0.0; // of the laid tile's own kind of ground, when it has one
};

// Lays the world out through the editor's window: one phase at a time, each waiting for what the
// one before must have done, so that any machine speed passes.
class LayoutDriver {
public:
  enum class Phase {
    Menu,
    Opening,
    Creating,
    Picking,
    Pointing,
    Pressing,
    Releasing,
    Placed,
    Turning,
    Previewing,
    Saving,
    Naming,
    Typing,
    Confirming,
    Saved,
    Leaving,
    Done
  };
  LayoutDriver(std::vector<Laid> vecLaid, mw::IntPos between)
      : m_vecLaid(std::move(vecLaid)), m_between(between), m_vecPreviewed(m_vecLaid.size()) {}

  void frame(Rigwork& game);

  Phase m_ePhase = Phase::Menu;
  bool m_bSaved = false;
  std::string m_sWorldPath;
  UgcIdPair m_worldId;
  std::vector<Laid> m_vecLaid;
  mw::IntPos m_between;
  // Per laid tile, then the cell between them.
  std::vector<PreviewedCell> m_vecPreviewed;
  PreviewedCell m_betweenPreviewed;
  // The name typed into the save prompt.
  std::string m_sWorldName = "Three Tiles";
  // The preview's frame, kept under this name.
  std::string m_sPreviewShot = "h192-three-tiles";

private:
  void next(Phase e) { m_ePhase = e, m_iStepFrames = 0; }
  void menu(Rigwork& game);
  void opening(mw::Mapwright& editor);
  void picking(mw::Mapwright& editor);
  void pointing(mw::Mapwright& editor);
  void placed(mw::Mapwright& editor);
  void turning(mw::Mapwright& editor);
  void previewing(Rigwork& game, mw::Mapwright& editor);
  void saving(mw::Mapwright& editor);
  PreviewedCell preview(mw::Mapwright& editor, const Frame& frame, const mw::IntPos& cell,
                        const Laid* pLaid = nullptr) const;
  static MyGUI::IntPoint screenOf(const mw::Mapwright& editor, const Vec3& point);

  int m_iStepFrames = 0;
  size_t m_uLaid = 0;      // the tile being laid
  bool m_bTurning = false; // the Rotator's click, once every tile lies
  MyGUI::IntPoint m_ground;
  MyGUI::Widget* m_pNameBox = nullptr; // the name prompt's edit box
};

inline void LayoutDriver::frame(Rigwork& game) {
  if (game.getLoadingScreen()->isShown()) return;
  ++m_iStepFrames;
  auto* pState = dynamic_cast<MapwrightState*>(game.getCurrentState().get());
  mw::Mapwright* pEditor = pState != nullptr ? pState->getMapwright() : nullptr;
  if (m_ePhase == Phase::Menu) return menu(game);
  if (m_ePhase == Phase::Leaving) {
    if (game.getCurrentStateType() != GameStateType::Menu) {
      // Escape again while the editor stays: the first may only have closed the window or box that
      // had the keys.
      if (m_iStepFrames % 30 == 0) {
        menu_driver::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
        menu_driver::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
      }
      return;
    }
    next(Phase::Done);
    game.getWindow()->postQuit();
    return;
  }
  if (pEditor == nullptr || pEditor->getInterface() == nullptr || m_ePhase == Phase::Done) return;
  mw::MapwrightInterface& screen = *pEditor->getInterface();
  switch (m_ePhase) {
  case Phase::Opening:
    return opening(*pEditor);
  case Phase::Creating: {
    auto* pCreate = dynamic_cast<mw::CreateWorldWindow*>(screen.getCreateWorldWindow());
    if (pCreate == nullptr || !pCreate->isVisible() || m_iStepFrames < 3) return;
    const MyGUI::IntPoint at = menu_driver::middle(pCreate->getButtons()[1]);
    menu_driver::click(at.left, at.top);
    return next(Phase::Picking);
  }
  case Phase::Picking:
    return picking(*pEditor);
  case Phase::Pointing:
    return pointing(*pEditor);
  case Phase::Pressing:
    if (MyGUI::InputManager::getInstance().getMousePosition() != m_ground) return;
    menu_driver::button(m_ground.left, m_ground.top, true);
    return next(Phase::Releasing);
  case Phase::Releasing:
    menu_driver::button(m_ground.left, m_ground.top, false);
    return next(Phase::Placed);
  case Phase::Placed:
    return placed(*pEditor);
  case Phase::Turning:
    return turning(*pEditor);
  case Phase::Previewing:
    return previewing(game, *pEditor);
  case Phase::Saving:
  case Phase::Naming:
  case Phase::Typing:
  case Phase::Confirming:
  case Phase::Saved:
    return saving(*pEditor);
  default:
    return;
  }
}

inline void LayoutDriver::menu(Rigwork& game) {
  if (game.getCurrentStateType() != GameStateType::Menu || m_iStepFrames < 3) return;
  auto press = [](MyGUI::Widget* pWidget) {
    if (pWidget != nullptr) pWidget->eventMouseButtonClick(pWidget);
  };
  press(menu_driver::visible("Play"));
  MyGUI::Widget* pCard = menu_driver::visible("Creative");
  press(pCard != nullptr ? pCard->findWidget("ClickArea") : nullptr);
  press(menu_driver::visible("Mapwright"));
  next(Phase::Opening);
}

inline void LayoutDriver::opening(mw::Mapwright& editor) {
  // The editor opens on its world list; its create card shows the create-world window.
  auto* pWorlds = dynamic_cast<mw::WorldBrowserWindow*>(editor.getInterface()->getWorldBrowser());
  if (pWorlds == nullptr || !pWorlds->isVisible() || m_iStepFrames < 5) return;
  const auto pTerrain = editor.getEditorWorld()->getTerrain()->getTerrain3();
  if (!pTerrain || pTerrain->getSurface()->getTileMap().empty()) return;
  MyGUI::Widget* pItem = pWorlds->getList()->getWidgetByIndex(0);
  MyGUI::Widget* pCard = pItem != nullptr ? pItem->findWidget("WorldIcon") : nullptr;
  if (pCard == nullptr) return;
  menu_driver::focus();
  const MyGUI::IntPoint at = menu_driver::middle(pCard);
  menu_driver::click(at.left, at.top);
  next(Phase::Creating);
}

inline void LayoutDriver::picking(mw::Mapwright& editor) {
  // In the new world of 4 x 4 cells, the card of the tile to lay gives the Brush its tile.
  auto* pTiles = dynamic_cast<mw::TileBrowserWindow*>(editor.getInterface()->getTileBrowser());
  if (editor.getEditorWorld()->getWorldData()->m_endCell.x != 2 || pTiles == nullptr || m_iStepFrames < 3)
    return;
  Laid& laid = m_vecLaid[m_uLaid];
  const uint64_t uTile = mw::TileTable::keyOf(laid.sTile);
  // Among the shipped tiles the card is looked for by its name in the browser's search box, as a
  // user does: the list then holds it in view.
  const auto& vecItems = pTiles->getItems();
  const auto itItem = std::find_if(vecItems.begin(), vecItems.end(), [&](const mw::TileBrowserItem& item) {
    return laid.sTile.empty() ? item.name == laid.sCard : item.hash == uTile;
  });
  AdvanceEditBox* pSearch = pTiles->getSearchBox();
  if (pSearch != nullptr) {
    const std::string sWanted = !laid.sCard.empty()        ? laid.sCard
                                : itItem != vecItems.end() ? itItem->name
                                                           : std::string();
    if (pSearch->getOnlyText() != sWanted) {
      pSearch->setOnlyText(sWanted);
      pSearch->eventEditTextChange(pSearch);
      m_iStepFrames = 0;
      return;
    }
  }
  for (size_t u = 0; u < pTiles->getItems().size(); ++u) {
    MyGUI::Widget* pItem = pTiles->getList()->getWidgetByIndex(u);
    const mw::TileBrowserItem& card = pTiles->getItems()[u];
    const bool bNamed = laid.sTile.empty() && !laid.sCard.empty() && card.name == laid.sCard;
    if ((card.hash != uTile && !bNamed) || pItem == nullptr) continue;
    if (bNamed) laid.sTile = card.path;
    const MyGUI::IntPoint at = menu_driver::middle(pItem->findWidget("TileIcon"));
    menu_driver::click(at.left, at.top);
    return next(Phase::Pointing);
  }
}

inline void LayoutDriver::pointing(mw::Mapwright& editor) {
  // Over the middle of the cell, above the tile browser, as the editor picks ground.
  const Laid& laid = m_vecLaid[m_bTurning ? 1 : m_uLaid];
  if (!m_bTurning && editor.getCurrentTile() != mw::TileTable::keyOf(laid.sTile)) return;
  const Vec3 middle = inCell(laid.cell, 32.0f, 32.0f);
  float fBest = 1e9f;
  const mw::OrbitCamera& camera = editor.m_camera;
  for (int y = 80; y < int(camera.m_fViewHeight * 0.7f); y += 2)
    for (int x = 0; x < int(camera.m_fViewWidth); x += 2) {
      const Vec3 at = editor.screenToGround(x, y);
      const float fDistance = std::abs(at.x - middle.x) + std::abs(at.y - middle.y);
      if (fDistance < fBest) fBest = fDistance, m_ground = {x, y};
    }
  menu_driver::moveTo(m_ground.left, m_ground.top);
  next(Phase::Pressing);
}

inline void LayoutDriver::placed(mw::Mapwright& editor) {
  const mw::WorldData& data = *editor.getEditorWorld()->getWorldData();
  if (m_bTurning) {
    // The Rotator turned the second tile a quarter.
    const Laid& laid = m_vecLaid[1];
    const DynamicData::Object* pCell = data.getCell(laid.cell).getObject();
    if (pCell == nullptr || pCell->find(DynamicData::nameHash("rotation")).asDouble(0.0) != laid.iRotation)
      return;
    return next(Phase::Previewing);
  }
  if (data.getTileHash(m_vecLaid[m_uLaid].cell) != mw::TileTable::keyOf(m_vecLaid[m_uLaid].sTile)) return;
  ++m_uLaid;
  // A second tile is turned a quarter once every tile lies.
  next(m_uLaid < m_vecLaid.size() ? Phase::Picking
       : m_vecLaid.size() > 1     ? Phase::Turning
                                  : Phase::Previewing);
}

inline void LayoutDriver::turning(mw::Mapwright& editor) {
  // The Rotator's hotkey, pressed and let go on the next frame; then its click on the second tile.
  if (m_iStepFrames == 1) return menu_driver::key(SDL_SCANCODE_R, SDLK_r, true);
  if (m_iStepFrames == 2) return menu_driver::key(SDL_SCANCODE_R, SDLK_r, false);
  if (editor.getTools()->getState().m_eTool != mw::LayoutTool::Rotator) return;
  m_bTurning = true;
  next(Phase::Pointing);
}

inline MyGUI::IntPoint LayoutDriver::screenOf(const mw::Mapwright& editor, const Vec3& point) {
  const mw::OrbitCamera& camera = editor.m_camera;
  const glm::vec3 window =
      glm::project(glm::vec3(point), glm::mat4(camera.m_view), glm::mat4(camera.m_projection),
                   glm::vec4(0.0f, 0.0f, camera.m_fViewWidth, camera.m_fViewHeight));
  return {int(window.x), int(camera.m_fViewHeight - window.y)};
}

inline PreviewedCell LayoutDriver::preview(mw::Mapwright& editor, const Frame& frame, const mw::IntPos& cell,
                                           const Laid* pLaid) const {
  PreviewedCell shown;
  terrain::MapwrightTerrainGenerator& generator = *editor.getEditorWorld()->getGenerator();
  auto heightAt = [&](float fX, float fY) {
    const Vec3 at = inCell(cell, fX, fY);
    return generator.getHeightAt(int32_t(at.x), int32_t(at.y), 0);
  };
  generator.beginAccess();
  shown.fAtP = heightAt(kPX, kPY);
  shown.fAtQ = heightAt(kQX, kQY);
  const float fLookX = pLaid != nullptr ? pLaid->fLookX : 32.0f,
              fLookY = pLaid != nullptr ? pLaid->fLookY : 32.0f;
  shown.fMiddle = heightAt(fLookX, fLookY);
  generator.endAccess();
  const MyGUI::IntPoint at = screenOf(editor, inCell(cell, fLookX, fLookY) + Vec3(0.0f, 0.0f, shown.fMiddle));
  shown.fSand = share(frame, at.left - 4, at.top - 4, 8, 8, isSand);
  shown.fGrass = share(frame, at.left - 4, at.top - 4, 8, 8, isGrass);
  if (pLaid != nullptr && pLaid->isKind != nullptr)
    shown.fKind = share(frame, at.left - 4, at.top - 4, 8, 8, pLaid->isKind);
  return shown;
}

inline void LayoutDriver::previewing(Rigwork& game, mw::Mapwright& editor) {
  // The preview regenerates the laid cells over the next frames: it is read once every laid cell
  // is drawn as its tile and the cell between them as the script's grass (or after a long wait).
  const Frame frame = frame_readback::readFrame(game);
  bool bShown = true;
  for (size_t u = 0; u < m_vecLaid.size(); ++u) {
    const Laid& laid = m_vecLaid[u];
    m_vecPreviewed[u] = preview(editor, frame, laid.cell, &laid);
    const double fShare = laid.isKind != nullptr ? m_vecPreviewed[u].fKind
                          : laid.bSand           ? m_vecPreviewed[u].fSand
                                                 : m_vecPreviewed[u].fGrass;
    bShown = bShown && fShare > 0.6;
  }
  m_betweenPreviewed = preview(editor, frame, m_between);
  bShown = bShown && m_betweenPreviewed.fGrass > 0.6;
  if (!bShown && m_iStepFrames < 3000) return;
  frame_readback::keepShot(frame, m_sPreviewShot);
  next(Phase::Saving);
}

inline void LayoutDriver::saving(mw::Mapwright& editor) {
  // Laid out: Ctrl+S, held over two frames as fingers do, asks for a name (the world has no file
  // yet); the name typed into the prompt and its OK make the world a world content of the player's.
  mw::EditorWorld& world = *editor.getEditorWorld();
  switch (m_ePhase) {
  case Phase::Saving:
    if (m_iStepFrames == 1) {
      menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
      menu_driver::key(SDL_SCANCODE_S, SDLK_s, true, KMOD_LCTRL);
    } else if (m_iStepFrames == 3) {
      menu_driver::key(SDL_SCANCODE_S, SDLK_s, false, KMOD_LCTRL);
      menu_driver::key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
      next(Phase::Naming);
    }
    return;
  case Phase::Naming:
    m_pNameBox = menu_driver::visible("Input");
    if (m_pNameBox == nullptr) return;
    menu_driver::click(menu_driver::middle(m_pNameBox).left, menu_driver::middle(m_pNameBox).top);
    return next(Phase::Typing);
  case Phase::Typing:
    if (MyGUI::InputManager::getInstance().getKeyFocusWidget() != m_pNameBox) return;
    menu_driver::type(m_sWorldName);
    return next(Phase::Confirming);
  case Phase::Confirming: {
    MyGUI::Widget* pOk = menu_driver::visible("Ok");
    if (m_iStepFrames < 2 || pOk == nullptr) return;
    menu_driver::click(menu_driver::middle(pOk).left, menu_driver::middle(pOk).top);
    return next(Phase::Saved);
  }
  case Phase::Saved:
    // Saved: the editor is left with Escape.
    if (world.getWorldPath().empty()) return;
    m_bSaved = !world.hasUnsavedChanges();
    m_sWorldPath = world.getWorldPath();
    m_worldId = world.getWorldId();
    menu_driver::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);
    menu_driver::key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, false);
    return next(Phase::Leaving);
  default:
    return;
  }
}

} // namespace layout_driver
