/*
 * Routes each operation on a replicated object through a table with one row per kind. netObjKinds
 * builds and checks the table on first use, findNetObjKind picks the row by type number, and the
 * operation then calls that row's functions, which talk to the kind's manager. The managers are
 * globals that may be absent, so holderExists has to be asked before find or registerObject. Calls
 * through NetObjTypeHandler and calls for the save share the same functions and differ in the
 * bFromDatabase flag. Each row also carries the kind's database key size and SQL, which
 * registerSaveColumns hands on.
 */
#include "network/objects/NetObjTypes.h"

#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/ScriptableObject.h"
#include "gameplay/ScriptableObjectManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "interactable/PartControllers.h"
#include "network/NetObj.h"
#include "network/NetObjManager.h"
#include "network/NetObjUtil.h"
#include "savedb/Database.h"
#include "savedb/SaveTables.h"
#include "script/LuaCallRecord.h"
#include "shape/ControllerRegistry.h"
#include "unit/PathNode.h"
#include "unit/Pathfinder.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/Portal.h"
#include "world/PortalManager.h"
#include "world/VoxelTerrainManager.h"
#include "world/VoxelTerrainNetChunk.h"

#include <string>

namespace {

// The callers give up on the record after this without having read from the stream, so its payload
// is still there.
void reportUnimplemented(uint8_t uType) {
  RW_ASSERT_TEXT("Unimplemented!");
  NetObjUtil::logUnimplementedStateUpdate(uType);
}

// The name a failed lookup reports: the type's own, except voxel chunks.
std::string lookupName(uint8_t uType) {
  return uType == NetObjType::VoxelTerrainCell ? std::string("VoxelTerrainChunk")
                                               : std::string(netObjTypeName(uType));
}

void reportNotFound(uint8_t uType, uint32_t uId) {
  // The text is held in a local so that the pointer from c_str() stays valid while the assertion
  // uses it.
  const std::string sText = lookupName(uType) + " not found!";
  RW_ASSERT_TEXT(sText.c_str());
  RW_LOG_ERROR(lookupName(uType), " ", uId, " not found");
}

// The object a record names; a missing one is reported.
std::shared_ptr<NetObj> findOrReport(uint8_t uType, uint32_t uId) {
  // Null covers more than an unknown id: the kind's manager may be absent, or the object may be
  // waiting for destruction and its kind does not find such objects. All of these are reported as
  // not found.
  std::shared_ptr<NetObj> pObj = NetObjUtil::findNetObj(uType, uId);
  if (!pObj) reportNotFound(uType, uId);
  return pObj;
}

// Through the tracked allocation, its owner bound: empty after the allocator's line (this file and
// iLine) when memory runs out.
template <typename T, typename... Args> std::shared_ptr<T> makeOwned(int iLine, Args&&... args) {
  return NetObj::allocate<T>(__FILE__, iLine, std::forward<Args>(args)...);
}

template <typename T> std::shared_ptr<T> as(const std::shared_ptr<NetObj>& pObj) {
  // The cast is unchecked. It holds because a row's functions receive only objects that the same
  // row allocated or found.
  return std::static_pointer_cast<T>(pObj);
}

// A pointer into a static array, so that null can stand for "no script class" in the rows.
const Uuid* scriptClass(LuaScriptClassId::Value eId) { return &LuaScriptClassId::ArrUuids[eId]; }

// Removal the usual way: links are detached and the holder frees the object on its own tick. A
// character or portal whose destruction is already requested is found, and stays so.
void requestDestroy(const std::shared_ptr<NetObj>& pObj, uint32_t, BitStream& stream) {
  // Links are detached while the object is still with its holder, and also when its destruction
  // was requested earlier; the request itself is made only once.
  pObj->detachLinks(stream, false);
  if (!pObj->wantsDestruction()) pObj->setWantsDestroy();
}

// The rows that use the creation manager call through the global without testing it, so this has
// to be true first.
bool creationHolder() { return g_rigworkCreationManager != nullptr; }
bool characterHolder() { return g_rigworkCharacterManager != nullptr; }

} // namespace

// One row per replicated object kind, in type order. A row with no allocator names a kind the
// receiver accepts but this side does not replicate: every operation on it is unimplemented.
const std::array<NetObjKind, NetObjType::Count>& NetObjUtil::netObjKinds() {
  // Rows are positional, so a value added or left out shifts the ones behind it. The voxel chunk
  // row names its fields and can serve as a key to the order. A null function or text means that
  // the kind has no such feature.
  static const std::array<NetObjKind, NetObjType::Count> s_arrKinds = {{
      {NetObjType::RigidBody,
       creationHolder,
       NetObjUtil::allocateRigidBody,
       [](uint32_t uId) -> std::shared_ptr<NetObj> {
         return g_rigworkCreationManager->getBody(int32_t(uId));
       },
       false,
       [](const std::shared_ptr<NetObj>& p) {
         // The row reports success whatever addBody does, so a body is not refused at this step.
         g_rigworkCreationManager->addBody(as<RigidBody>(p), nullptr);
         return true;
       },
       NetObjKind::ReadState,
       requestDestroy,
       false,
       false,
       true,
       nullptr,
       nullptr,
       144,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          // The key is the 16-bit world id and four 32-bit bounds, 16 + 4 x 32 = 144 bits, the
          // size given above. The bounds come in the order maxY, minY, maxX, minX, which the key's
          // writer has to match. A key that ends early returns false and nothing is stored.
          uint16_t uWorldId = 0;
          AreaBounds bounds;
          if (!keys.Read(uWorldId) || !keys.Read(bounds.maxY) || !keys.Read(bounds.minY) ||
              !keys.Read(bounds.maxX) || !keys.Read(bounds.minX))
            return false;
          db.storeRigidBody(iId, uWorldId, bounds, pData, int32_t(uSize));
          return true;
        },
        "DELETE FROM RigidBody WHERE id=?", "DELETE FROM RigidBodyBounds WHERE id=?"}},
      {NetObjType::ChildShape,
       creationHolder,
       [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> { return makeOwned<ChildShape>(__LINE__, uId); },
       [](uint32_t uId) -> std::shared_ptr<NetObj> { return g_rigworkCreationManager->getChildShape(uId); },
       false,
       [](const std::shared_ptr<NetObj>& p) {
         // The manager's answer is passed on, so a shape that it turns down makes createNetObj
         // refuse the record.
         return g_rigworkCreationManager->addChildShape(as<ChildShape>(p));
       },
       NetObjKind::ReadState,
       requestDestroy,
       false,
       false,
       false,
       nullptr,
       nullptr,
       32,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          // The 32-bit key is the id of the body the shape belongs to, stored in a column of its
          // own beside the data.
          uint32_t uBodyId = 0;
          if (!keys.Read(uBodyId)) return false;
          db.storeRow("INSERT OR REPLACE INTO ChildShape (id, bodyId, data) VALUES(?, ?, ?)", iId,
                      {int32_t(uBodyId)}, pData, uSize, __LINE__);
          return true;
        },
        "DELETE FROM ChildShape WHERE id=?"}},
      {NetObjType::Joint,
       creationHolder,
       NetObjUtil::allocateJoint,
       [](uint32_t uId) -> std::shared_ptr<NetObj> { return g_rigworkCreationManager->getJoint(uId); },
       false,
       [](const std::shared_ptr<NetObj>& p) {
         g_rigworkCreationManager->addJoint(as<Joint>(p));
         return true;
       },
       NetObjKind::ReadState,
       requestDestroy,
       true,
       false,
       false,
       nullptr,
       nullptr,
       64,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          // Two shape ids of 32 bits make the 64-bit key. Both are read before anything is
          // written, so a short key leaves the table as it was.
          uint32_t uA = 0;
          uint32_t uB = 0;
          if (!keys.Read(uA) || !keys.Read(uB)) return false;
          db.storeRow(
              "INSERT OR REPLACE INTO Joint (id, childShapeIdA, childShapeIdB, data) VALUES(?, ?, ?, ?)", iId,
              {int32_t(uA), int32_t(uB)}, pData, uSize, __LINE__);
          return true;
        },
        "DELETE FROM Joint WHERE id=?"}},
      {NetObjType::Controller,
       creationHolder,
       NetObjUtil::allocateController,
       [](uint32_t uId) -> std::shared_ptr<NetObj> { return g_rigworkCreationManager->getController(uId); },
       false,
       [](const std::shared_ptr<NetObj>& p) {
         // A controller whose set-up failed is registered all the same (its record stays).
         g_rigworkCreationManager->addController(p->getId(), as<ControllerBase>(p));
         // Asks the manager what it now holds under this id. If that is another controller, the
         // comparison fails and createNetObj refuses the new one.
         return g_rigworkCreationManager->getController(p->getId()) == as<ControllerBase>(p);
       },
       NetObjKind::ReadState,
       requestDestroy,
       false,
       true,
       true,
       // Only scripted parts own script data channels.
       [](uint8_t uSubType) { return uSubType == 27 ? scriptClass(LuaScriptClassId::Shape) : nullptr; },
       nullptr,
       40,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          // A 32-bit host id and an 8-bit host type make up the 40 bits of the key.
          uint32_t uHostId = 0;
          uint8_t uHostType = 0;
          if (!keys.Read(uHostId) || !keys.Read(uHostType)) return false;
          db.storeRow("INSERT OR REPLACE INTO Controller (id, hostId, hostType, data) VALUES(?, ?, ?, ?)",
                      iId, {int32_t(uHostId), uHostType}, pData, uSize, __LINE__);
          return true;
        },
        "DELETE FROM Controller WHERE id=?"}},
      {NetObjType::Container,
       [] { return g_rigworkContainerManager2 != nullptr; },
       [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> { return makeOwned<Container2>(__LINE__, uId); },
       [](uint32_t uId) -> std::shared_ptr<NetObj> {
         return g_rigworkContainerManager2->getContainerObject(int32_t(uId));
       },
       false,
       [](const std::shared_ptr<NetObj>& p) {
         return g_rigworkContainerManager2->registerContainer(as<Container2>(p));
       },
       NetObjKind::ReadState,
       [](const std::shared_ptr<NetObj>& p, uint32_t uId, BitStream& stream) {
         // The container leaves its manager at once and not on a later tick, so its links have to
         // be detached before that.
         p->detachLinks(stream, false);
         g_rigworkContainerManager2->removeContainer(int32_t(uId));
       },
       false,
       false,
       false,
       nullptr,
       nullptr,
       0,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          // Containers have a key of 0 bits, so keys is left unread and the row holds just the id
          // and the data.
          db.storeRow("INSERT OR REPLACE INTO Container (id, data) VALUES(?, ?)", iId, {}, pData, uSize,
                      __LINE__);
          return true;
        },
        "DELETE FROM Container WHERE id=?"}},
      {NetObjType::Harvestable,
       [] { return g_rigworkHarvestableManager != nullptr; },
       [](uint8_t uSubType, uint32_t uId) -> std::shared_ptr<NetObj> {
         // Subtype 39 only sets a constructor flag. Other values all give a plain harvestable, so
         // no subtype is refused here, unlike bodies and joints.
         return makeOwned<Harvestable>(__LINE__, uId, uSubType == 39);
       },
       [](uint32_t uId) -> std::shared_ptr<NetObj> {
         return g_rigworkHarvestableManager->getHarvestable(int32_t(uId), false);
       },
       false,
       [](const std::shared_ptr<NetObj>& p) {
         g_rigworkHarvestableManager->addHarvestable(as<Harvestable>(p));
         return true;
       },
       NetObjKind::ReadState,
       requestDestroy,
       false,
       false,
       false,
       [](uint8_t) { return scriptClass(LuaScriptClassId::Harvestable); },
       nullptr,
       88,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          // The key is a cell with a size, 88 bits in all. It is read in full before storing, and
          // a short one stores nothing.
          NetObjUtil::SizedCellKey key;
          if (!readSizedCellKey(keys, key)) return false;
          db.storeHarvestable(iId, key, pData, int32_t(uSize));
          return true;
        },
        "DELETE FROM Harvestable WHERE id=?"}},
      // Characters, portals, path nodes and units stay findable while their destruction is pending.
      {NetObjType::Character, characterHolder,
       [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> {
         return makeOwned<Character>(__LINE__, int32_t(uId));
       },
       [](uint32_t uId) -> std::shared_ptr<NetObj> {
         return g_rigworkCharacterManager->getCharacter(int32_t(uId), true);
       },
       true,
       [](const std::shared_ptr<NetObj>& p) {
         g_rigworkCharacterManager->addCharacter(as<Character>(p));
         return true;
       },
       NetObjKind::ReadState, requestDestroy, false, false, true,
       [](uint8_t) { return scriptClass(LuaScriptClassId::Character); }, nullptr, 0, SaveTable{}},
      {NetObjType::Lift, [] { return g_rigworkLiftManager != nullptr; },
       [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> { return makeOwned<Lift>(__LINE__, uId); },
       [](uint32_t uId) -> std::shared_ptr<NetObj> { return g_rigworkLiftManager->getLift(uId); }, false,
       [](const std::shared_ptr<NetObj>& p) {
         // The order matters: && stops at a failed createPhysics, so a lift without physics is
         // never added to the manager and the record is refused.
         auto pLift = as<Lift>(p);
         return pLift->createPhysics() && g_rigworkLiftManager->addLift(pLift);
       },
       NetObjKind::ReadState, requestDestroy, false, false, false, nullptr, nullptr, 0, SaveTable{}},
      {NetObjType::Tool,
       [] { return g_rigworkToolManager != nullptr; },
       [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> {
         return makeOwned<Tool>(__LINE__, uId, UidNil);
       },
       [](uint32_t uId) -> std::shared_ptr<NetObj> { return g_rigworkToolManager->getToolById(uId); },
       false,
       [](const std::shared_ptr<NetObj>& p) {
         auto pTool = as<Tool>(p);
         if (!g_rigworkToolManager->addTool(pTool)) return false;
         // Runs only for a tool the manager has taken. The result is dropped, so the call is made
         // for its effect.
         g_rigworkToolManager->getToolImplementation(pTool);
         return true;
       },
       NetObjKind::ReadState,
       [](const std::shared_ptr<NetObj>& p, uint32_t uId, BitStream& stream) {
         // As with containers, the links go first because removeTool takes the tool out of its
         // manager right away.
         p->detachLinks(stream, false);
         g_rigworkToolManager->removeTool(uId);
       },
       false,
       false,
       false,
       nullptr,
       nullptr,
       0,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          db.storeRow("INSERT OR REPLACE INTO Tool (id, data) VALUES(?, ?)", iId, {}, pData, uSize, __LINE__);
          return true;
        },
        "DELETE FROM Tool WHERE id=?"}},
      {NetObjType::Portal,
       [] { return g_rigworkPortalManager != nullptr; },
       [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> { return makeOwned<Portal>(__LINE__, uId); },
       [](uint32_t uId) -> std::shared_ptr<NetObj> { return g_rigworkPortalManager->getPortal(uId); },
       true,
       [](const std::shared_ptr<NetObj>& p) { return g_rigworkPortalManager->addPortal(as<Portal>(p)); },
       NetObjKind::ReadState,
       requestDestroy,
       false,
       false,
       false,
       nullptr,
       nullptr,
       176,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          // Each end of the portal has a sized cell key, so the key is 2 x 88 = 176 bits. Both
          // have to be read before the row is stored.
          NetObjUtil::SizedCellKey endA;
          NetObjUtil::SizedCellKey endB;
          if (!readSizedCellKey(keys, endA) || !readSizedCellKey(keys, endB)) return false;
          db.storePortal(iId, endA, endB, pData, int32_t(uSize));
          return true;
        },
        "DELETE FROM Portal WHERE id=?"}},
      // Path nodes and units carry no state, and their removal is the host's own business: the record
      // only marks a revision, or is reported.
      {NetObjType::PathNode,
       [] { return g_rigworkPathfinder != nullptr; },
       [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> { return makeOwned<PathNode>(__LINE__, uId); },
       [](uint32_t uId) -> std::shared_ptr<NetObj> { return g_rigworkPathfinder->getNode(int32_t(uId)); },
       true,
       [](const std::shared_ptr<NetObj>& p) { return g_rigworkPathfinder->addPathNode(as<PathNode>(p)); },
       NetObjKind::BumpRevision,
       // Nodes leave with their cells on the host's own schedule.
       [](const std::shared_ptr<NetObj>&, uint32_t, BitStream&) {},
       false,
       false,
       false,
       nullptr,
       "Remove PathNode received",
       88,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          // World and cell are pulled out of the key into their own columns; the key's remaining
          // part is read but not stored here.
          NetObjUtil::SizedCellKey key;
          if (!readSizedCellKey(keys, key)) return false;
          db.storeRow("INSERT OR REPLACE INTO PathNode (id, worldId, x, y, data) VALUES (?, ?, ?, ?, ?)", iId,
                      {key.worldId, key.x, key.y}, pData, uSize, __LINE__);
          return true;
        },
        "DELETE FROM PathNode WHERE id=?"}},
      {NetObjType::Unit,
       [] { return g_rigworkUnitManager != nullptr; },
       [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> { return makeOwned<Unit>(__LINE__, uId); },
       [](uint32_t uId) -> std::shared_ptr<NetObj> { return g_rigworkUnitManager->getUnit(int32_t(uId)); },
       true,
       [](const std::shared_ptr<NetObj>& p) {
         g_rigworkUnitManager->addUnit(as<Unit>(p));
         return true;
       },
       NetObjKind::BumpRevision,
       requestDestroy,
       false,
       false,
       false,
       nullptr,
       "Remove Unit received",
       88,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          // The same 88-bit key as for path nodes, with world, x and y written to columns.
          NetObjUtil::SizedCellKey key;
          if (!readSizedCellKey(keys, key)) return false;
          db.storeRow("INSERT OR REPLACE INTO Unit (id, worldId, x, y, data) VALUES (?, ?, ?, ?, ?)", iId,
                      {key.worldId, key.x, key.y}, pData, uSize, __LINE__);
          return true;
        },
        "DELETE FROM Unit WHERE id=?"}},
      // A voxel chunk joins its world's voxel terrain when it arrives; its unload frees its slot.
      {.uType = NetObjType::VoxelTerrainCell,
       .holderExists = [] { return g_rigworkVoxelTerrainManager != nullptr; },
       .allocate = [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> {
         return makeOwned<VoxelTerrainNetChunk>(__LINE__, uId);
       },
       .find = [](uint32_t uId) -> std::shared_ptr<NetObj> {
         return g_rigworkVoxelTerrainManager->getChunk(uId);
       },
       .bFindsPendingDestroy = true,
       .registerObject =
           [](const std::shared_ptr<NetObj>& p) {
             // createNetObj reads the record before it registers the object, so by now the chunk
             // can tell whether it came from the save.
             auto pChunk = as<VoxelTerrainNetChunk>(p);
             return g_rigworkVoxelTerrainManager->addChunk(pChunk, pChunk->isFromDatabase());
           },
       .eUpdate = NetObjKind::ReadState,
       .remove = [](const std::shared_ptr<NetObj>&, uint32_t uId,
                    BitStream&) { g_rigworkVoxelTerrainManager->removeChunk(uId); },
       .uDatabaseKeyBits = 80,
       .saveTable =
           {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
              // A chunk uses the cell key without a size, which is why its key has 80 bits and not
              // 88.
              NetObjUtil::CellKey key;
              if (!readCellKey(keys, key)) return false;
              db.storeRow(
                  "INSERT OR REPLACE INTO VoxelTerrain (id, worldId, x, y, data) VALUES (?, ?, ?, ?, ?)", iId,
                  {key.worldId, key.x, key.y}, pData, uSize, __LINE__);
              return true;
            },
            "DELETE FROM VoxelTerrain WHERE id=?"}},
      {NetObjType::ScriptableObject,
       [] { return g_rigworkScriptableObjectManager != nullptr; },
       [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> {
         // Built with a nil uuid and 0, as the row is given nothing but an id; createNetObj has
         // the object read its create data right afterwards.
         return makeOwned<ScriptableObject>(__LINE__, uId, UidNil, uint16_t(0));
       },
       [](uint32_t uId) -> std::shared_ptr<NetObj> {
         return g_rigworkScriptableObjectManager->getScriptableObject(int32_t(uId));
       },
       false,
       [](const std::shared_ptr<NetObj>& p) {
         return g_rigworkScriptableObjectManager->addReceivedObject(as<ScriptableObject>(p));
       },
       NetObjKind::BumpRevision,
       [](const std::shared_ptr<NetObj>& p, uint32_t, BitStream&) {
         // The manager queues the destruction. Unlike most rows, this one detaches no links and
         // reads nothing from the stream.
         g_rigworkScriptableObjectManager->queueDestroy(as<ScriptableObject>(p));
       },
       false,
       false,
       false,
       [](uint8_t) { return scriptClass(LuaScriptClassId::ScriptableObject); },
       nullptr,
       0,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          db.storeRow("INSERT OR REPLACE INTO ScriptableObject (id, data) VALUES(?, ?)", iId, {}, pData,
                      uSize, __LINE__);
          return true;
        },
        "DELETE FROM ScriptableObject WHERE id=?"}},
      // A group never hands out pointers to itself: its owner stays unbound.
      {NetObjType::ShapeGroup,
       creationHolder,
       [](uint8_t, uint32_t uId) -> std::shared_ptr<NetObj> { return std::make_shared<ShapeGroup>(uId); },
       [](uint32_t uId) -> std::shared_ptr<NetObj> {
         return g_rigworkCreationManager->getShapeGroup(int32_t(uId));
       },
       false,
       [](const std::shared_ptr<NetObj>& p) {
         return g_rigworkCreationManager->addShapeGroup(as<ShapeGroup>(p));
       },
       NetObjKind::ReadState,
       requestDestroy,
       false,
       false,
       false,
       nullptr,
       nullptr,
       32,
       {[](Database& db, int32_t iId, BitStream& keys, const uint8_t* pData, uint32_t uSize) {
          // The 32-bit key is a shape id and goes to the csId column.
          uint32_t uShapeId = 0;
          if (!keys.Read(uShapeId)) return false;
          db.storeRow("INSERT OR REPLACE INTO ShapeGroup (id, csId, data) VALUES(?, ?, ?)", iId,
                      {int32_t(uShapeId)}, pData, uSize, __LINE__);
          return true;
        },
        "DELETE FROM ShapeGroup WHERE id=?"}},
  }};
  // Checked once: the rows are in type order, and every replicated row is complete.
  static const bool s_bChecked = [] {
    // findNetObjKind indexes the table with the type number, so a row in the wrong place would
    // send records to another kind's manager. An exception here leaves the static unset, and the
    // next call checks and throws again.
    for (size_t i = 0; i < s_arrKinds.size(); ++i) {
      const NetObjKind& kind = s_arrKinds[i];
      if (kind.uType != i)
        throw RigworkException("Replicated object kind " + std::string(netObjTypeName(uint8_t(i))) +
                               " is out of order");
      // The operations call these four functions without testing them for null. A row with no
      // allocator is exempt, because findNetObjKind does not hand it out.
      if (kind.allocate && !(kind.holderExists && kind.find && kind.registerObject && kind.remove))
        throw RigworkException("Replicated object kind " + std::string(netObjTypeName(kind.uType)) +
                               " is incomplete");
    }
    return true;
  }();
  (void)s_bChecked;
  return s_arrKinds;
}

// Passes on each row, including those with no save table: Character and Lift register 0 key bits
// and an empty SaveTable.
void NetObjUtil::registerSaveColumns() {
  for (const NetObjKind& kind : netObjKinds()) {
    setDatabaseKeyBits(kind.uType, kind.uDatabaseKeyBits);
    setSaveTable(kind.uType, kind.saveTable);
  }
}

// Controller is the one kind given a record run writer here.
void NetObjUtil::registerRecordRunWriters() {
  setRecordRunWriter(NetObjType::Controller, &ControllerBase::writeRecordRun);
}

const NetObjKind* NetObjUtil::findNetObjKind(uint8_t uType) {
  // The type may be a byte from a record, so it is checked before it is used as an index. An
  // unknown type and a row without an allocator both give null, and callers treat them alike.
  if (uType >= NetObjType::Count) return nullptr;
  const NetObjKind& kind = netObjKinds()[uType];
  return kind.allocate ? &kind : nullptr;
}

// Null for an unknown subtype is an expected answer: createNetObj logs the subtype and refuses the
// record. A new kind of body needs a case here before it can be received.
std::shared_ptr<NetObj> NetObjUtil::allocateRigidBody(uint8_t uSubType, uint32_t uId) {
  switch (uSubType) {
  case 1:
    return makeOwned<StaticBody>(__LINE__, uId);
  case 2:
    return makeOwned<DynamicBody>(__LINE__, uId);
  case 19:
    return makeOwned<GhostBody>(__LINE__, uId);
  default:
    RW_ASSERT_TEXT("Unimplemented!");
    return nullptr;
  }
}

std::shared_ptr<NetObj> NetObjUtil::allocateJoint(uint8_t uSubType, uint32_t uId) {
  // Part uuid and colour come with the joint's create data.
  switch (uSubType) {
  case 3:
    return makeOwned<RotationalJoint>(__LINE__, uId, Uuid(), 0u);
  case 4:
    return makeOwned<SpringJoint>(__LINE__, uId, Uuid(), 0u);
  case 28:
    return makeOwned<PistonJoint>(__LINE__, uId, Uuid(), 0u);
  case 41:
    return makeOwned<GenericRotationalJoint>(__LINE__, uId, Uuid(), 0u);
  default:
    // Reached for a subtype that is no joint; as with bodies, createNetObj turns the null into a
    // refused record.
    RW_ASSERT_TEXT("Unimplemented!");
    return nullptr;
  }
}

std::shared_ptr<NetObj> NetObjUtil::allocateController(uint8_t uSubType, uint32_t uId) {
  const EControllerType eType = ControllerKind::kindOfNetSubType(uSubType);
  // The registry is asked first, so construct is not called for a controller type that has no
  // constructor.
  if (!ControllerRegistry::hasConstructor(eType)) {
    RW_ASSERT_TEXT("Unimplemented!");
    return nullptr;
  }
  return ControllerRegistry::construct(eType, uId);
}

std::shared_ptr<NetObj> NetObjUtil::findNetObj(uint8_t uType, uint32_t uId) {
  const NetObjKind* pKind = findNetObjKind(uType);
  // find dereferences the manager, so an absent one has to be caught before the call.
  if (!pKind || !pKind->holderExists()) return nullptr;
  std::shared_ptr<NetObj> pObj = pKind->find(uId);
  // For most kinds an object awaiting destruction counts as gone: updates no longer reach it, and
  // createNetObj sees its id as free even though the object still exists.
  if (!pKind->bFindsPendingDestroy && pObj && pObj->wantsDestruction()) return nullptr;
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId,
                                                 BitStream& stream, bool bFromDatabase) {
  const NetObjKind* pKind = findNetObjKind(uType);
  if (!pKind) {
    reportUnimplemented(uType);
    return nullptr;
  }
  // The new object is known only to this function until registerObject, so the early returns below
  // just let it go and leave no trace in a manager.
  std::shared_ptr<NetObj> pObj = pKind->allocate(uSubType, uId);
  if (!pObj) {
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId, " has unknown subtype ", int(uSubType),
                 "; refused");
    return nullptr;
  }
  // Without this test findNetObj would answer null, as if the id were free, and registerObject
  // would then use a manager that is not there.
  if (!pKind->holderExists()) {
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId,
                 " arrived with no holder for it; refused");
    return nullptr;
  }
  if (findNetObj(uType, uId)) {
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId,
                 " names an id already in use; refused");
    return nullptr;
  }
  // Remembered so that a refused record leaves the stream where its data began, whether the
  // reading or the registration failed.
  const uint32_t uStart = stream.GetReadOffset();
  // The object reads its data before it is registered, so that its manager receives it filled in.
  if (!pObj->readDatabaseData(stream, bFromDatabase)) {
    stream.SetReadOffset(uStart);
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId, " could not be read; refused");
    return nullptr;
  }
  if (!pKind->registerObject(pObj)) {
    stream.SetReadOffset(uStart);
    RW_LOG_ERROR("Create record of ", netObjTypeName(uType), " ", uId, " was refused by its holder");
    return nullptr;
  }
  // Left until the object can be found by its id. Kinds without a script class skip it, and so
  // does a controller whose subtype is not 27, because its function returns null.
  if (pKind->scriptClass)
    if (const Uuid* pClass = pKind->scriptClass(uSubType)) requeueScriptData(*pClass, uId);
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream,
                                                     bool bFromDatabase) {
  const NetObjKind* pKind = findNetObjKind(uType);
  if (!pKind) {
    reportUnimplemented(uType);
    return nullptr;
  }
  std::shared_ptr<NetObj> pObj = findOrReport(uType, uId);
  if (!pObj) return nullptr;
  // Kinds marked BumpRevision carry no state in an update, so nothing is taken from the stream. In
  // both cases a non-null result says that the object was found, not that its state was read well.
  if (pKind->eUpdate == NetObjKind::BumpRevision)
    pObj->bumpRevision();
  else
    pObj->readState(stream, bFromDatabase);
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::applyPreUpdate(uint8_t uType, uint32_t uId) {
  const NetObjKind* pKind = findNetObjKind(uType);
  // A kind whose row does not set bPreUpdate is answered in the same way as an unknown one.
  if (!pKind || !pKind->bPreUpdate) {
    reportUnimplemented(uType);
    return nullptr;
  }
  std::shared_ptr<NetObj> pObj = findOrReport(uType, uId);
  if (!pObj) return nullptr;
  pObj->applyPreUpdate();
  return pObj;
}

std::shared_ptr<NetObj> NetObjUtil::removeNetObj(uint8_t uType, uint32_t uId, BitStream& stream) {
  const NetObjKind* pKind = findNetObjKind(uType);
  if (!pKind) {
    reportUnimplemented(uType);
    return nullptr;
  }
  // The report does not stop the removal. A unit is still marked for destruction afterwards, while
  // a path node's remove function does nothing.
  if (pKind->szRemoveReport) RW_ASSERT_TEXT(pKind->szRemoveReport);
  std::shared_ptr<NetObj> pObj = findOrReport(uType, uId);
  if (!pObj) return nullptr;
  pKind->remove(pObj, uId, stream);
  // The returned pointer keeps the object alive for the caller even when remove has already taken
  // it out of its manager.
  return pObj;
}

bool NetObjUtil::readNetObjActiveBit(uint8_t uType, uint32_t uId, BitStream& stream) {
  const NetObjKind* pKind = findNetObjKind(uType);
  // On each failure below the bit stays unread, so a caller that goes on with the same stream has
  // to allow for it.
  if (!pKind || !pKind->bActiveBit) {
    logUnimplementedStateUpdate(uType);
    RW_ASSERT_TEXT("Unimplemented!");
    return false;
  }
  std::shared_ptr<NetObj> pObj = findNetObj(uType, uId);
  // findNetObj is used and not findOrReport, since the failure is reported here in the wording for
  // controllers.
  if (!pObj) {
    logControllerNotFound(uId);
    RW_ASSERT_TEXT("Controller not found!");
    return false;
  }
  pObj->readActiveBit(stream);
  return true;
}

bool NetObjUtil::readNetObjTickData(uint8_t uType, uint32_t uId, uint32_t uServerTick, BitStream& stream) {
  const NetObjKind* pKind = findNetObjKind(uType);
  // As with the active bit, a kind without this feature returns false before anything is read.
  if (!pKind || !pKind->bTickData) {
    logUnimplementedUnreliableUpdate(uType);
    RW_ASSERT_TEXT("Unimplemented!");
    return false;
  }
  // An object that is gone is skipped silently: tick data is sent unreliably.
  std::shared_ptr<NetObj> pObj = findNetObj(uType, uId);
  if (!pObj) return false;
  pObj->readTickData(uServerTick, stream);
  return true;
}

Uuid NetObjUtil::scriptDataChannel(uint32_t uNamespace, const Uuid& uidScriptClass) {
  static const Uuid s_arrNamespaces[2] = {Uuid::parse("940af9b6-d4bc-4f16-9f68-e1b8d0608908"),
                                          Uuid::parse("a0d89ac2-7867-4471-92df-c253aec58ed3")};
  // The channel is worked out from a namespace and the 16 raw bytes of the class uuid, so equal
  // inputs lead to the same channel and it need not be sent. The length is given explicitly
  // because the bytes may contain zeros. The mask keeps the index at 0 or 1; a namespace of 2
  // would select entry 0.
  return Uuid::generateNamed(
      s_arrNamespaces[uNamespace & 1],
      std::string_view(reinterpret_cast<const char*>(uidScriptClass.m_arrBytes.data()), 16));
}

void NetObjUtil::requeueScriptData(const Uuid& uidScriptClass, uint32_t uId) {
  if (!g_rigworkScriptDataManager) return;
  // Each object has a channel in both namespaces, so one id gives two keys, and both are put back
  // in the queue.
  for (uint32_t uNamespace = 0; uNamespace < 2; ++uNamespace)
    g_rigworkScriptDataManager->requeueData(
        BlobDataKey(scriptDataChannel(uNamespace, uidScriptClass), int32_t(uId)));
}

void NetObjUtil::installSnapshotSources(NetObjManager& manager) {
  manager.addSnapshotSource([](std::vector<std::shared_ptr<NetObj>>& vecOut) {
    // The global is looked up each time a snapshot is collected and not when the source is
    // installed, so the manager may be created or removed in between. Without one the source adds
    // nothing.
    if (g_rigworkCreationManager) g_rigworkCreationManager->collectChildShapes(vecOut);
  });
  // The dug ground a joining client must see: the voxel chunks of every world.
  manager.addSnapshotSource([](std::vector<std::shared_ptr<NetObj>>& vecOut) {
    if (!g_rigworkVoxelTerrainManager) return;
    // Sources share one output list, so this appends to what is already there and must not clear
    // it.
    for (const std::shared_ptr<VoxelTerrainNetChunk>& pChunk : g_rigworkVoxelTerrainManager->getAllChunks())
      vecOut.push_back(pChunk);
  });
}

// Turns the shared function's pointer into a plain success flag and passes false for
// bFromDatabase. The object lives on through its manager, so dropping the pointer here loses
// nothing.
bool NetObjTypeHandler::createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::createNetObj(uType, uSubType, uId, stream, false) != nullptr;
}
bool NetObjTypeHandler::applyPreUpdate(uint8_t uType, uint32_t uId) {
  return NetObjUtil::applyPreUpdate(uType, uId) != nullptr;
}
// True means that the object was found and handed the update; it does not say whether reading its
// state went well.
bool NetObjTypeHandler::readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::readNetObjUpdate(uType, uId, stream, false) != nullptr;
}
// The pointer is dropped on return, so an object that its manager has already let go may be freed
// here.
bool NetObjTypeHandler::removeNetObj(uint8_t uType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::removeNetObj(uType, uId, stream) != nullptr;
}
bool NetObjTypeHandler::readNetObjActiveBit(uint8_t uType, uint32_t uId, BitStream& stream) {
  return NetObjUtil::readNetObjActiveBit(uType, uId, stream);
}
// False also covers an object that is already gone, which is ordinary for tick data.
bool NetObjTypeHandler::readNetObjTickData(uint8_t uType, uint32_t uId, uint32_t uServerTick,
                                           BitStream& stream) {
  return NetObjUtil::readNetObjTickData(uType, uId, uServerTick, stream);
}
