#include "scriptapi/ScriptApiLiftPlacement.h"

#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Player.h"
#include "request/RequestManager.h"
#include "script/ScriptApi.h"
#include "scriptapi/ScriptApiHandles.h"

#include <glm/common.hpp>
#include <lua.hpp>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

// The creation cell that goes on the platform centre: the anchor search over the cell boxes of
// the body's shapes in its grid. A body imported in this tick is not registered yet: its own
// shapes stand for it.
Vec3i anchorOf(const std::shared_ptr<RigidBody>& pBody) {
  std::vector<std::pair<Vec3i, Vec3i>> vecBoxes;
  Vec3i min(INT32_MAX, INT32_MAX, INT32_MAX), max(INT32_MIN, INT32_MIN, INT32_MIN);
  std::vector<std::shared_ptr<ChildShape>> vecShapes;
  if (g_rigworkCreationManager != nullptr)
    vecShapes = g_rigworkCreationManager->getBodyChildShapes(pBody->getBodyId());
  if (vecShapes.empty()) vecShapes = pBody->getChildShapes();
  for (const auto& pShape : vecShapes) {
    if (!pShape) continue;
    Vec3i boxMin, boxMax;
    pShape->getCellBounds(boxMin, boxMax);
    min = Vec3i(glm::min(glm::ivec3(min), glm::ivec3(boxMin)));
    max = Vec3i(glm::max(glm::ivec3(max), glm::ivec3(boxMax)));
    vecBoxes.emplace_back(boxMin, boxMax);
  }
  return vecBoxes.empty() ? Vec3i() : Lift::findAnchor(vecBoxes, min, max);
}

} // namespace

namespace ScriptApi {

int placeLift(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 5);
  std::shared_ptr<Player> pPlayer = checkPlayer(L, 1);
  checkType(L, 2, LUA_TTABLE, "table");
  std::shared_ptr<RigidBody> pBody;
  for (TableWalk walk(L, 2, "bv.lift.placeLift"); walk.next();) {
    luaL_checkudata(L, -1, "Body");
    pBody = checkBody(L, lua_gettop(L), false);
    lua_pop(L, 1);
    if (pBody) {
      lua_pop(L, 1);
      break;
    }
  }
  const Vec3 position = *static_cast<const Vec3*>(luaL_checkudata(L, 3, "Vec3"));
  // Cut to cells below: a position that is not a finite number of cells in range has no cell.
  for (int i = 0; i < 3; ++i)
    if (!(std::abs(position[i]) < 2147483520.0f))
      return luaL_error(L, "Expected a finite Vec3 as argument %d", 3);
  const int32_t iLevel = int32_t(checkInteger(L, 4));
  const int32_t iRotation = int32_t(checkInteger(L, 5));
  // The player's character may be one a script made this tick, still waiting to be registered.
  std::shared_ptr<Character> pCharacter = pPlayer->getCharacter();
  if (!pCharacter || !g_rigworkRequestManager) return 0;
  LiftPlacementRequest request;
  request.position = Vec3i(int32_t(position.x), int32_t(position.y), int32_t(position.z));
  request.level = iLevel;
  request.rotation = iRotation;
  request.bodyId = pBody ? pBody->getBodyId() : -1;
  request.cellBox = pBody ? anchorOf(pBody) : Vec3i();
  request.worldId = pCharacter->getWorldId();
  request.owner = pPlayer->m_uUserId;
  g_rigworkRequestManager->requestLiftPlacement(request);
  return 0;
}

int removeLift(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  std::shared_ptr<Player> pPlayer = checkPlayer(L, 1);
  std::shared_ptr<Lift> pLift =
      g_rigworkLiftManager ? g_rigworkLiftManager->getLiftByOwner(pPlayer->m_uUserId) : nullptr;
  if (pLift && g_rigworkRequestManager) g_rigworkRequestManager->requestLiftRemoval(int32_t(pLift->getId()));
  return 0;
}

} // namespace ScriptApi
