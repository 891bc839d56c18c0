// The editor core's grid and preview character: "Show Grid", G and Space, and the grid's plane in
// the picking world.
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace plotsmith {

namespace {

// A new grid: at the point asked, not turned, a step of 16.
Transform gridPlacement(const Vec3& vPosition) {
  return Transform(vPosition, Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(16.0f, 0.0f, 0.0f));
}

} // namespace

Entity Plotsmith::getGridEntity() const { return m_pTile ? m_pTile->m_gridEntity : Entity(); }

void Plotsmith::toggleGridEntity() {
  if (!m_pTile) return;
  Entity& grid = m_pTile->m_gridEntity;
  if (grid.exists()) {
    m_pEntities->destroyEntity(grid, false);
    grid = Entity();
  } else {
    EntityCreateArgs args;
    args.eTypeId = EntityTypeId_Grid;
    args.transform = gridPlacement(Vec3(0.0f));
    grid = m_pEntities->createEntity(args);
  }
  markChanged(ChangeFlag::Entities);
}

void Plotsmith::moveGridUnderMouse() {
  if (!m_pTile) return;
  Vec3 vFrom(0.0f), vTo(0.0f), vPoint(0.0f);
  Vec4 vNormal(0.0f);
  getMouseRay(m_vMouse.x, m_vMouse.y, vFrom, vTo);
  Entity& grid = m_pTile->m_gridEntity;
  if (m_pCollisionWorld->pickRay(vPoint, vNormal, vFrom, vTo, {})) {
    // Each coordinate cut toward zero to the quarter unit.
    for (int i = 0; i < 3; ++i)
      vPoint[i] = std::trunc(vPoint[i] * 4.0f) * 0.25f;
    if (grid.exists()) {
      Transform transform = grid.type->getTransform(grid.id);
      transform.setPosition(vPoint);
      m_pEntities->updateEntityIcon(grid, transform);
      grid.type->setTransform(grid.id, transform);
      markChanged(ChangeFlag::Transforms);
    } else {
      EntityCreateArgs args;
      args.eTypeId = EntityTypeId_Grid;
      args.transform = gridPlacement(vPoint);
      grid = m_pEntities->createEntity(args);
      // A grid made again stands where the last one stood: it is put where it was asked for.
      if (grid.exists()) {
        m_pEntities->updateEntityIcon(grid, args.transform);
        grid.type->setTransform(grid.id, args.transform);
      }
    }
  }
  // With a selection the grid ends at its centre.
  if (!m_pEntities->getSelection().empty()) m_pEntities->moveGridToSelection(grid);
}

void Plotsmith::placeCharacterUnderMouse() {
  if (!m_pTile) return;
  Vec3 vFrom(0.0f), vTo(0.0f), vPoint(0.0f);
  Vec4 vNormal(0.0f);
  getMouseRay(m_vMouse.x, m_vMouse.y, vFrom, vTo);
  if (!m_pCollisionWorld->pickRay(vPoint, vNormal, vFrom, vTo, {})) return;
  Entity& character = m_pTile->m_characterEntity;
  if (character.exists()) {
    Transform transform = character.type->getTransform(character.id);
    transform.setPosition(vPoint);
    m_pEntities->updateEntityIcon(character, transform);
    character.type->setTransform(character.id, transform);
    markChanged(ChangeFlag::Transforms);
    return;
  }
  EntityCreateArgs args;
  args.eTypeId = EntityTypeId_Character;
  // Upright: the placement's quarter turn about x.
  args.transform =
      Transform(vPoint, glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f)), Vec3(1.0f));
  character = m_pEntities->createEntity(args);
}

void Plotsmith::updateGridPicking() {
  const Entity grid = getGridEntity();
  m_pCollisionWorld->m_bGridShown = grid.exists();
  if (grid.exists()) m_pCollisionWorld->m_fGridHeight = grid.type->getTransform(grid.id).getPosition().z;
}

} // namespace plotsmith
