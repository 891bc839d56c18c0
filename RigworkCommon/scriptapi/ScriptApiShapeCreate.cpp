// The Shape bindings that make and take apart creations (host), and the shape database's answers
// about a uuid; with the members of Shape that read item stacks and restrictions.
#include "scriptapi/ScriptApiShape.h"
#include "scriptapi/ScriptApiShapeFunctions.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllerRegistry.h"
#include "interactable/PartControllers.h"
#include "network/UniqueIdProvider.h"
#include "request/RequestManager.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <lua.hpp>

#include <cmath>
#include <string>

namespace {

using namespace ScriptApi;

// Kinds passed to getNextId. makeScriptBody draws with the first, makeScriptBlock and
// makeScriptPart with the second. Joints and controllers draw with neither here: the shape manager
// makes them and is handed the id provider itself.
constexpr uint32_t kBodyIdKind = 0, kChildShapeIdKind = 2;

// Gives 0 without a shape manager, so each flag test built on it answers false in that case, just
// as for a uuid the database does not know.
uint32_t flagsOf(const Uuid& uuid) {
  return g_rigworkShapeManager ? g_rigworkShapeManager->getShapeFlags(uuid) : 0;
}

// Cuts towards zero: 1.9 gives 1 and -1.9 gives -1. The test is written as a negated "less than"
// so that NaN, which fails each comparison, also ends at 0 along with the infinities and values of
// 2.0e9 and above. Converting such a float to int32_t would be undefined; the limit stays below
// 2147483648, the first value that no longer fits.
int32_t truncate(float f) {
  if (!(std::fabs(f) < 2.0e9f)) return 0;
  return int32_t(f);
}
Vec3i truncate(const Vec3& v) { return Vec3i(truncate(v.x), truncate(v.y), truncate(v.z)); }

// Mind the component order: btQuaternion takes w last, while Quat's own constructor takes it
// first, as identity() shows.
btTransform placement(const Vec3& position, const Quat& rotation) {
  return btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w),
                     btVector3(position.x, position.y, position.z));
}

// Gives -1 for a shape without a body. The destroy requests store the result as uint32_t, so "no
// body" travels in them as 4294967295.
int32_t parentBodyId(const ChildShape& shape) {
  const std::shared_ptr<RigidBody> pBody = shapeBody(shape);
  return pBody ? pBody->getBodyId() : -1;
}

Quat identity() { return Quat(1.0f, 0.0f, 0.0f, 0.0f); }

} // namespace

namespace ScriptApi {

// Last step of createPart and createBlock. The shape and its controller go into one request so
// that they enter the world together; until then the body does not hold the shape, though the
// script already has its handle. That works because the handle is pushed by id, and the id was
// given when the shape was made. pShape must not be null; pController may be, and then the
// controller list stays empty.
int queueShapeOnNewBody(lua_State* L, const std::shared_ptr<RigidBody>& pBody,
                        const std::shared_ptr<ChildShape>& pShape,
                        const std::shared_ptr<ControllerBase>& pController, bool bForce) {
  AddShapesParam param;
  param.pBody = pBody;
  param.bForce = bForce ? 1 : 0;
  param.vecShapes.push_back(pShape);
  if (pController) param.vecControllers.push_back(pController);
  if (g_rigworkRequestManager) g_rigworkRequestManager->requestAddShapes(std::move(param));
  pushShape(L, int32_t(pShape->getId()));
  return 1;
}

// Draws a new body id on each call, so callers test their arguments first. The result is null
// without an id provider, which createPart and createBlock turn into a Lua error.
std::shared_ptr<RigidBody> makeScriptBody(const btTransform& transform, bool bDynamic, uint16_t uWorldId) {
  if (!g_rigworkUniqueIdProvider) return nullptr;
  const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(kBodyIdKind));
  if (bDynamic) return NetObj::allocate<DynamicBody>(__FILE__, __LINE__, uId, uWorldId, transform);
  return NetObj::allocate<StaticBody>(__FILE__, __LINE__, uId, uWorldId, transform);
}

// The size is in cells and is taken as given; createBlock has already refused sides below 1. The
// axes are fixed to z = (0, 0, 1) and x = (1, 0, 0), so a turn asked for by a script has to go
// into the body's transform.
std::shared_ptr<ChildShape> makeScriptBlock(const Uuid& uuid, const Vec3i& size, const Vec3i& cell) {
  if (!g_rigworkUniqueIdProvider || !g_rigworkShapeManager) return nullptr;
  const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(kChildShapeIdKind));
  return NetObj::allocate<ChildShape>(__FILE__, __LINE__, uId, uuid, cell, Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                      size, g_rigworkShapeManager->getDefaultColor(uuid));
}

// Makes the shape first, because the controller needs the shape's id as its host id. The size
// comes from the shape database, not from the caller. A null result means no shape; a null
// outController beside a valid shape is normal and means the part has no controller.
std::shared_ptr<ChildShape> makeScriptPart(const Uuid& uuid, const Vec3i& cell, const Vec3i& zAxis,
                                           const Vec3i& xAxis, std::shared_ptr<ControllerBase>& outController,
                                           bool /*bChestContainer*/) {
  // Cleared before the early returns, so that a caller never sees a controller left over from an
  // earlier call.
  outController = nullptr;
  ShapeManager* pShapes = g_rigworkShapeManager;
  if (!g_rigworkUniqueIdProvider || !pShapes) return nullptr;
  const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(kChildShapeIdKind));
  std::shared_ptr<ChildShape> pShape =
      NetObj::allocate<ChildShape>(__FILE__, __LINE__, uId, uuid, cell, zAxis, xAxis,
                                   pShapes->getShapeCellSize(uuid), pShapes->getDefaultColor(uuid));
  if (!pShape) return nullptr;
  // A chest sets its container up from its definition when the creation manager registers it.
  if (std::shared_ptr<ControllerBase> pController =
          pShapes->createController(uuid, *g_rigworkUniqueIdProvider)) {
    // The link runs both ways: the controller learns its host here, and the shape gets the
    // controller's id below. The host fields are filled before setupController, so the setup works
    // on a controller that already has its host.
    pController->m_uHostId = pShape->getId();
    pController->m_uHostType = ControllerHost::ChildShape;
    pController->m_pHostShape = pShape;
    setupController(*pShapes, uuid, *pController);
    pShape->m_uControllerId = pController->getId();
    // The shape stores just the controller's id, so the caller has to pass this pointer on to
    // queueShapeOnNewBody for the controller to be added with the shape.
    outController = pController;
  }
  return pShape;
}

} // namespace ScriptApi

namespace ScriptApi::ShapeFunctions {

// Arguments are uuid, position, rotation, dynamic and force; the last three may be left out and
// default to no turn, true and true. The position is that of the new body's origin. The part sits
// at cell (0, 0, 0) of that body, so its centre lies off the given position by the part's own
// centre offset.
int createPart(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 2, 5);
  const Uuid uuid = checkUuid(L, 1);
  const Vec3 position = checkVec3(L, 2);
  const Quat rotation = optQuat(L, 3, identity());
  const bool bDynamic = optBoolean(L, 4, true);
  const bool bForce = optBoolean(L, 5, true);
  const uint16_t uWorldId = checkScriptWorld(L);
  // Tested before anything is made, so a wrong uuid uses up no body or shape id.
  if (!isPartUuid(uuid))
    return luaL_error(L, "Created shape expected the uuid of a part, received: {%s}",
                      uuid.toString().c_str());
  std::shared_ptr<RigidBody> pBody = makeScriptBody(placement(position, rotation), bDynamic, uWorldId);
  std::shared_ptr<ControllerBase> pController;
  std::shared_ptr<ChildShape> pShape =
      pBody ? makeScriptPart(uuid, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0), pController, true)
            : nullptr;
  if (!pShape) return luaL_error(L, "Failed to create shape {%s}", uuid.toString().c_str());
  // The shape is told its body now, ahead of the queued add, so that shapeBody can already answer
  // for the new shape during the same tick.
  pShape->setBody(pBody, -1);
  return queueShapeOnNewBody(L, pBody, pShape, pController, bForce);
}

// Works like createPart, with a size in cells as second argument and no controller. The position
// is the block's corner, not its centre: a size of (4, 2, 1) at 0.25 m a cell puts the centre at
// (0.5, 0.25, 0.125) in the body's frame, which the rotation then turns.
int createBlock(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 3, 6);
  const Uuid uuid = checkUuid(L, 1);
  const Vec3i size = truncate(checkVec3(L, 2));
  const Vec3 position = checkVec3(L, 3);
  const Quat rotation = optQuat(L, 4, identity());
  const bool bDynamic = optBoolean(L, 5, true);
  const bool bForce = optBoolean(L, 6, true);
  const uint16_t uWorldId = checkScriptWorld(L);
  if (!isBlockUuid(uuid))
    return luaL_error(L, "Created shape expected the uuid of a block, received: {%s}",
                      uuid.toString().c_str());
  // Looks at the size after truncation: (1.9, 2, 3) passes as (1, 2, 3), while (0.9, 1, 1) became
  // (0, 1, 1) and is refused with those numbers in the message.
  if (std::min({size.x, size.y, size.z}) < 1)
    return luaL_error(L, "Created shape expected a minimum size of ( 1, 1, 1 ), received: ( %d %d %d )",
                      size.x, size.y, size.z);
  std::shared_ptr<RigidBody> pBody = makeScriptBody(placement(position, rotation), bDynamic, uWorldId);
  std::shared_ptr<ChildShape> pShape = pBody ? makeScriptBlock(uuid, size, Vec3i(0, 0, 0)) : nullptr;
  if (!pShape) return luaL_error(L, "Failed to create shape {%s}", uuid.toString().c_str());
  pShape->setBody(pBody, -1);
  return queueShapeOnNewBody(L, pBody, pShape, nullptr, bForce);
}

// The joint hangs on an existing shape, so no body is made: it takes the host shape's body as body
// A. Position and direction are cut to whole numbers before use. The joint and its optional
// controller are linked to each other first and then queued together.
int createJoint(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 4);
  const std::shared_ptr<ChildShape> pHost = checkShape(L, 1);
  const Uuid uuid = checkUuid(L, 2);
  const Vec3i position = truncate(checkVec3(L, 3));
  const Vec3i direction = truncate(checkVec3(L, 4));
  const int ax = std::abs(direction.x), ay = std::abs(direction.y), az = std::abs(direction.z);
  // Picks the axis with the largest absolute component, 0 to 2 for x to z; on a tie the earlier
  // axis wins, and a zero direction gives 0. The joint's x axis must not be parallel to its
  // direction, so y is used for a direction along x, and x otherwise: (0, 0, -1) gives axis 2 and
  // x axis (1, 0, 0).
  const int iAxis = ax < ay ? (ay < az ? 2 : 1) : (ax < az ? 2 : 0);
  const Vec3i xAxis = iAxis == 0 ? Vec3i(0, 1, 0) : Vec3i(1, 0, 0);
  ShapeManager* pShapes = g_rigworkShapeManager;
  std::shared_ptr<Joint> pJoint =
      pShapes && g_rigworkUniqueIdProvider
          ? pShapes->createJoint(uuid, pShapes->getDefaultColor(uuid), *g_rigworkUniqueIdProvider)
          : nullptr;
  if (!pJoint) return luaL_error(L, "Failed to create joint");
  pJoint->attachChildA(pHost->getId(), position, direction, xAxis);
  pJoint->setBodyA(shapeBody(*pHost));
  // pShapes and the id provider need no new test here: without either of them pJoint would be null
  // and the function would have ended above.
  std::shared_ptr<ControllerBase> pController = pShapes->createController(uuid, *g_rigworkUniqueIdProvider);
  if (pController) {
    pController->m_uHostId = pJoint->getId();
    pController->m_uHostType = ControllerHost::Joint;
    // A joint host is set through setHostJoint, where makeScriptPart fills m_pHostShape;
    // m_uHostType has to agree with the one that was set.
    pController->setHostJoint(pJoint);
    setupController(*pShapes, uuid, *pController);
    pJoint->m_uControllerId = pController->getId();
  }
  // The host shape lists the joint at once, under its id and cell, without waiting for the queued
  // request.
  pHost->addJoint(pJoint->getId(), position);
  if (SharedCore::isServer() && g_rigworkRequestManager)
    g_rigworkRequestManager->requestCreateJoint(pJoint, pController);
  pushJoint(L, int32_t(pJoint->getId()));
  return 1;
}

namespace {
// Shared by destroyShape and destroyPart. Level 0, which is also what a script gets by leaving the
// level out, sets force; another level, say 5, is sent as 5 with force 0. The shape is not touched
// here, so its handle stays usable until the request is carried out.
void requestShapeDestruction(const ChildShape& shape, int64_t iLevel) {
  DestroyShapeRequest request;
  const int32_t iBodyId = parentBodyId(shape);
  request.bodyId = uint32_t(iBodyId);
  request.shapeId = shape.getId();
  request.level = uint8_t(iLevel & 0xFF);
  request.force = iLevel == 0 ? 1 : 0;
  request.shapeUuid = shape.getUuid();
  request.source = DestructionSource::Script;
  if (g_rigworkRequestManager) g_rigworkRequestManager->requestDestroyShape(request);
}
} // namespace

int destroyShape(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 1, 2);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  requestShapeDestruction(*pShape, optInteger(L, 2, 0));
  return 0;
}

// In developer mode a shape that is not a part gets an assert and an error line, but the request
// is still sent, so the effect is the same as with destroyShape.
int destroyPart(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 1, 2);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  const int64_t iLevel = optInteger(L, 2, 0);
  if (g_bDevMode && !isPartUuid(pShape->getUuid())) {
    RW_ASSERT_TEXT("SharedCore::getShapeManager()->isPart( cs->getShape()->getShapeUuid() )");
    RW_LOG_ERROR("Use 'bv.shape.destroyShape' instead!");
  }
  requestShapeDestruction(*pShape, iLevel);
  return 0;
}

// Takes a box of cells out of a block, given by its lowest cell and a size that defaults to one
// cell. Unlike destroyPart, a shape of the wrong kind is a Lua error here, and nothing is queued.
int destroyBlock(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentRange(L, 2, 4);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  const Vec3i cell = truncate(checkVec3(L, 2));
  const Vec3i size = truncate(optVec3(L, 3, Vec3(1.0f)));
  const int64_t iLevel = optInteger(L, 4, 0);
  if (!isBlockUuid(pShape->getUuid()))
    return luaL_error(L, "destroyBlock expected a shape with the uuid of a block, received: {%s}",
                      pShape->getUuid().toString().c_str());
  if (std::min({size.x, size.y, size.z}) <= 0)
    return luaL_error(L, "destroyBlock expected a minimum size of ( 1, 1, 1 ), received: ( %d %d %d )",
                      size.x, size.y, size.z);
  DestroyBlockRequest request;
  request.bodyId = uint32_t(parentBodyId(*pShape));
  request.shapeId = pShape->getId();
  request.min = cell;
  // The upper corner lies one past the last cell on each axis: cell (2, 0, 0) with size (3, 1, 1)
  // gives (5, 1, 1) and covers x cells 2 to 4.
  request.max = cell + size;
  request.level = uint8_t(iLevel & 0xFF);
  request.force = iLevel == 0 ? 1 : 0;
  request.shapeUuid = pShape->getUuid();
  request.source = DestructionSource::Script;
  if (g_rigworkRequestManager) g_rigworkRequestManager->requestDestroyBlock(request);
  return 0;
}

// Sends just the shape's id and the new uuid; the shape keeps its present uuid until the request
// manager handles it.
int replaceShape(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  ReplaceShapeRequest request;
  request.shapeId = pShape->getId();
  request.uuid = checkUuid(L, 2);
  if (g_rigworkRequestManager) g_rigworkRequestManager->requestReplaceShape(request);
  return 0;
}

// The body-local cell of the block that holds the point, or the block's nearest cell.
int getClosestBlockLocalPosition(lua_State* L) {
  checkArgumentCount(L, 2);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  const Vec3 point = checkVec3(L, 2);
  if (!isBlockUuid(pShape->getUuid()))
    return luaL_error(
        L, "getClosestBlockLocalPosition expected a shape with the uuid of a block, received: {%s}",
        pShape->getUuid().toString().c_str());
  // Brings the world point into the block's own frame, whose origin is the block's centre, using
  // the placement of the last tick and not the drawn one.
  const btVector3 q = shapeWorldTransform(*pShape).invXform(btVector3(point.x, point.y, point.z));
  const Vec3i& size = pShape->getSize();
  const Vec3i& origin = pShape->getPosition();
  Vec3 result;
  for (int i = 0; i < 3; ++i) {
    // Four cells to the metre; half the size moves the zero point from the centre to the low
    // corner. With size 4 and origin 10, 0.3 m gives floor(1.2 + 2) = 3, so cell 13.
    const int32_t c = int32_t(std::floor(float(q[i]) * 4.0f + float(size[i]) * 0.5f));
    // Points outside the block end at its nearest border cell: with size 4 and origin 10, 0.6 m
    // gives 14, held to 13, and -0.6 m gives 9, raised to 10.
    result[i] = float(std::clamp(origin[i] + c, origin[i], origin[i] + size[i] - 1));
  }
  pushVec3(L, result);
  return 1;
}

// True when at least one bit of the mask is set. A uuid the database does not know has flags 0 and
// so gives false.
int uuidExists(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushboolean(L, (flagsOf(checkUuid(L, 1)) & 0x1E3E) != 0);
  return 1;
}
int getIsHarvest(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushboolean(L, (flagsOf(checkUuid(L, 1)) & ShapeFlag::Harvest) != 0);
  return 1;
}
// Asks exists() before getControllerType(), so the type is looked up just for known uuids. It
// judges by uuid alone; itemStackOf uses it before it searches for the controller itself.
bool hasItemStackController(const Uuid& uuid) {
  return g_rigworkShapeManager && g_rigworkShapeManager->exists(uuid) &&
         g_rigworkShapeManager->getControllerType(uuid) == ControllerType_ItemStack;
}
int getIsStackable(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushboolean(L, hasItemStackController(checkUuid(L, 1)));
  return 1;
}
int getShapeTypeColor(lua_State* L) {
  checkArgumentCount(L, 1);
  const Uuid uuid = checkUuid(L, 1);
  pushColor(L, g_rigworkShapeManager ? g_rigworkShapeManager->getShapeTypeColor(uuid) : Color{});
  return 1;
}
// An item without texts has an empty title here: the placeholder the descriptions give such an
// item is the tooltip's, not a title a script could show or compare.
int getShapeTitle(lua_State* L) {
  checkArgumentCount(L, 1);
  const Uuid uuid = checkUuid(L, 1);
  std::string sTitle =
      g_rigworkInventoryItemDescriptions ? g_rigworkInventoryItemDescriptions->getTitle(uuid) : "";
  if (sTitle == InventoryItemDescriptions::kMissingItemText) sTitle.clear();
  lua_pushstring(L, sTitle.c_str());
  return 1;
}
// Without the descriptions the script gets an empty string, not nil. The text is passed on as it
// comes, with no comparison against the placeholder as in getShapeTitle. Lua copies the
// characters, so the C++ string need not outlive the call.
int getShapeDescription(lua_State* L) {
  checkArgumentCount(L, 1);
  const Uuid uuid = checkUuid(L, 1);
  lua_pushstring(L, g_rigworkInventoryItemDescriptions
                        ? g_rigworkInventoryItemDescriptions->getDescription(uuid).c_str()
                        : "");
  return 1;
}
int getShapeIcon(lua_State* L) {
  checkArgumentCount(L, 1);
  checkUuid(L, 1);
  lua_pushnil(L);
  return 1;
}

namespace {
// The shape's item stack controller; null, after the error line, for a shape that is no stack.
ItemStackController* itemStackOf(const ChildShape& shape) {
  if (!hasItemStackController(shape.getUuid())) {
    RW_LOG_ERROR("Shape is not a stackable item", shape.getUuid().toString());
    return nullptr;
  }
  std::shared_ptr<ControllerBase> pController =
      g_rigworkCreationManager ? g_rigworkCreationManager->getController(shape.m_uControllerId) : nullptr;
  // A shape made in this tick has its controller still waiting in the request manager, so a script
  // can create a stack and set its amount or item straight away.
  if (!pController && g_rigworkRequestManager)
    pController = g_rigworkRequestManager->findPendingInteractable(shape.m_uControllerId);
  return dynamic_cast<ItemStackController*>(pController.get());
}
} // namespace

// A shape that is no stack gives nil, not 0, so a script can tell it from an empty stack.
int getStackedAmount(lua_State* L) {
  checkArgumentCount(L, 1);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  if (ItemStackController* pStack = itemStackOf(*pShape))
    lua_pushinteger(L, pStack->m_uQuantity);
  else
    lua_pushnil(L);
  return 1;
}
// On a shape that is no stack this writes the error line and changes nothing; no Lua error is
// raised. Amounts from 0 to 65535 are stored as given.
int setStackedAmount(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  const int64_t iAmount = checkInteger(L, 2);
  if (ItemStackController* pStack = itemStackOf(*pShape)) {
    pStack->m_uQuantity = uint16_t(iAmount & 0xFFFF);
    // The quantity is written straight into the field, so the change has to be reported by hand,
    // after the write. setStackedItem does the same.
    pStack->setChanged();
  }
  return 0;
}
int getStackedItem(lua_State* L) {
  checkArgumentCount(L, 1);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  if (ItemStackController* pStack = itemStackOf(*pShape))
    pushUuid(L, pStack->getStackedItem());
  else
    lua_pushnil(L);
  return 1;
}
int setStackedItem(lua_State* L) {
  checkServerSandbox(L);
  checkArgumentCount(L, 2);
  const std::shared_ptr<ChildShape> pShape = checkShape(L, 1);
  const Uuid uuid = checkUuid(L, 2);
  if (ItemStackController* pStack = itemStackOf(*pShape)) {
    pStack->m_uidItem = uuid;
    pStack->setChanged();
  }
  return 0;
}

namespace {
// The flags hold what is forbidden, while the script functions ask what is allowed, hence the test
// for 0. A shape with just the Erase bit set gives false from isErasable and true from
// isBuildable; one with no bits set allows everything asked below.
template <uint8_t uBit> int restrictionAllows(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushboolean(L, (checkShape(L, 1)->getRestrictionFlags() & uBit) == 0);
  return 1;
}
} // namespace

int isErasable(lua_State* L) { return restrictionAllows<ShapeRestriction::Erase>(L); }
int isBuildable(lua_State* L) { return restrictionAllows<ShapeRestriction::Build>(L); }
int isPaintable(lua_State* L) { return restrictionAllows<ShapeRestriction::Paint>(L); }
int isConnectable(lua_State* L) { return restrictionAllows<ShapeRestriction::Connect>(L); }
int isLiftable(lua_State* L) { return restrictionAllows<ShapeRestriction::Lift>(L); }
int isUsable(lua_State* L) { return restrictionAllows<ShapeRestriction::Use>(L); }
int isDestructable(lua_State* L) { return restrictionAllows<ShapeRestriction::Destroy>(L); }
int isConvertableToDynamic(lua_State* L) { return restrictionAllows<ShapeRestriction::ConvertToDynamic>(L); }

} // namespace ScriptApi::ShapeFunctions
