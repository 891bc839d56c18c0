// Object records of a world save (the stored rows of every object kind) through the database
// manager's two-pass loader into the real holders of the game's objects, as the listen server
// installs it; and the save's mod list column. A damaged or hand-edited save may crash nothing,
// read outside a record or allocate without bound.
//
// Input: one byte choosing the form, then the bytes. Below 0x80 the byte names the object kind
// (modulo 15) and the bytes are framed into well-formed records of that kind, each chunk being a
// length byte, a subtype byte, an id byte and that many bytes of columns and data. From 0x80 the
// bytes are one raw record stream, the same for every kind; 0xFF reads the mod list.
#include "FuzzSupport.h"

#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "core/io/BitStream.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/ScriptableObjectManager.h"
#include "gameplay/ToolManagerBase.h"
#include "network/NetObjUtil.h"
#include "network/objects/NetObjDatabaseLoader.h"
#include "savedb/DatabaseManager.h"
#include "unit/UnitManager.h"
#include "world/PortalManager.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Every holder of stored objects, emptied for each input, with one body for shapes to join.
struct World {
  CreationManager creations;
  ContainerManager2 containers;
  HarvestableManager harvestables;
  CharacterManager characters;
  LiftManager lifts;
  ToolManagerBase tools;
  PortalManager portals;
  UnitManager units;
  ScriptableObjectManager scriptables;
  World() {
    auto pBody = std::make_shared<DynamicBody>(1u);
    NetObj::setSelf(pBody);
    creations.addBody(pBody, nullptr);
  }
};

void frameRecords(uint8_t uType, const uint8_t* pBody, uint32_t uBody, BitStream& out) {
  uint32_t uAt = 0;
  while (uAt + 3 <= uBody) {
    const uint32_t uLength = std::min<uint32_t>(pBody[uAt], uBody - uAt - 3);
    out.Write<uint16_t>(uint16_t(NetObjUtil::kRecordHeaderBytes + uLength));
    out.Write<uint8_t>(uType);
    out.Write<uint8_t>(pBody[uAt + 1]);
    out.Write<uint8_t>(DbStore);
    out.Write<uint32_t>(pBody[uAt + 2]);
    out.WriteBytes(pBody + uAt + 3, uLength);
    uAt += 3 + uLength;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize < 2 || uSize > 0x20000) return 0;
  const uint8_t uMode = pData[0];
  const uint8_t* pBody = pData + 1;
  const uint32_t uBody = uint32_t(uSize - 1);

  if (uMode == 0xFF) {
    BitStream stream(pBody, uBody, false);
    std::vector<UgcIdPair> vecMods;
    DatabaseManager::readModList(stream, vecMods);
    return 0;
  }

  World world;
  NetObjDatabaseLoader loader;
  DatabaseManager manager;
  manager.setObjectLoader(&loader);
  DatabaseManager::ObjectStreams streams;
  if (uMode < 0x80) {
    const uint8_t uType = uMode % NetObjType::Count;
    frameRecords(uType, pBody, uBody, streams[uType]);
  } else {
    for (BitStream& stream : streams)
      stream.WriteBytes(pBody, uBody);
  }
  manager.createObjectsFromBlobs(streams);
  return 0;
}
