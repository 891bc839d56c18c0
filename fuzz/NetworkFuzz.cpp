// Random bytes against everything that reads network input: the client's message processing (with
// batches, the stall rule and the object receiver), the object receiver's three readers, the
// host's dispatch of client messages, chunk reassembly, packet decompression and the typed records
// of the message manager (melee swings among them). None may crash,
// hang, read or write outside its buffers, or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/MessageManager.h"
#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "core/net/NetworkSendInterface.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/ScriptableObjectManager.h"
#include "gameplay/ToolManagerBase.h"
#include "network/ChunkAssembler.h"
#include "network/LoopbackTransport.h"
#include "network/NetObjReceiver.h"
#include "network/NetworkClient.h"
#include "network/SteamNetworkServer.h"
#include "network/objects/NetObjTypes.h"
#include "unit/UnitManager.h"
#include "world/PortalManager.h"

#include <json/value.h>

namespace {

class FuzzClient : public NetworkClient {
public:
  void receive(bool) override {}
  uint64_t getMyUserId() const override { return 2; }
  uint64_t getHostUserId() const override { return 1; }
};

// Reads what a real object would: a few fields, stopping at the record's end.
class ReadingHandler : public NetObjHandler {
public:
  bool createNetObj(uint8_t, uint8_t, uint32_t uId, BitStream& s) override { return read(s, uId); }
  bool applyPreUpdate(uint8_t, uint32_t uId) override { return uId % 3 != 0; }
  bool readNetObjUpdate(uint8_t, uint32_t uId, BitStream& s) override { return read(s, uId); }
  bool removeNetObj(uint8_t, uint32_t uId, BitStream& s) override { return read(s, uId); }
  bool readNetObjActiveBit(uint8_t, uint32_t uId, BitStream& s) override { return read(s, uId); }
  bool readNetObjTickData(uint8_t, uint32_t uId, uint32_t, BitStream& s) override { return read(s, uId); }

private:
  static bool read(BitStream& s, uint32_t uId) {
    uint32_t u = 0;
    float f = 0;
    bool b = false;
    s.Read(u);
    s.Read(f);
    s.ReadBit(b);
    std::string sText;
    s.ReadString(sText);
    return uId % 5 != 0;
  }
};

// Every holder of replicated objects, emptied for each input, with one body for shapes to join.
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
  NetObjTypeHandler handler;
  World() {
    auto pBody = std::make_shared<DynamicBody>(1u);
    NetObj::setSelf(pBody);
    creations.addBody(pBody, nullptr);
  }
};

struct Host {
  LoopbackNetwork network;
  LoopbackTransport transport{network, 10};
  SteamNetworkServer server{transport};
  Host() {
    server.start();
    NetConnection hA = 0, hB = 0;
    transport.createSocketPair(hA, hB, 20, 10);
    server.getSendInterface()->addConnection(20, hA);
    server.getSendInterface()->markConnected(20);
    const uint8_t uHello = 1;
    server.processPacket(20, &uHello, 1);
  }
};

// The typed records of received messages, with the melee swings' receiver and one attack defined.
struct Messages {
  MessageManager messages;
  MeleeManager melee;
  Messages() {
    Json::Value attack;
    attack["uuid"] = "6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01";
    attack["hitSphere"]["radius"] = 0.1;
    melee.readAttack(attack);
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  UTILS::setAssertHandler(nullptr);
  if (uSize < 1 || uSize > 0x80000) return 0;
  const uint8_t uMode = pData[0] % 8;
  const uint8_t* pBody = pData + 1;
  const uint32_t uBody = uint32_t(uSize - 1);
  if (uBody == 0) return 0;
  static ReadingHandler handler;
  try {
    switch (uMode) {
    case 0: {
      FuzzClient client;
      client.start(false);
      client.getNetObjReceiver()->setHandler(&handler);
      client.getNetObjReceiver()->m_bInitialDataReceived = (uBody & 1) != 0;
      client.processPacket(1, pBody, uBody, (uBody & 2) != 0);
      client.processStalledPackets();
      client.getNetObjReceiver()->processLowPriority(1000);
      break;
    }
    case 1:
    case 2: {
      NetObjReceiver receiver(&handler);
      receiver.m_bInitialDataReceived = true;
      BitStream stream(pBody, uBody, false);
      if (uMode == 1)
        receiver.receiveUpdates(stream);
      else
        receiver.receiveState(stream);
      BitStream low(pBody, uBody, false);
      receiver.receiveLowPriority(low);
      receiver.processLowPriority(77);
      break;
    }
    case 3: {
      static Host host;
      host.server.processPacket(20, pBody, uBody);
      std::vector<NetMessagePtr> vec;
      host.transport.receiveMessagesOnConnection(2, vec, 1 << 20);
      break;
    }
    case 4: {
      ChunkAssembler assembler;
      // Feed the body as a series of chunks cut at the positions its own bytes name.
      uint32_t uOffset = 0;
      while (uOffset < uBody) {
        const uint32_t uLen = std::min<uint32_t>(uBody - uOffset, 2u + pBody[uOffset] * 97u);
        std::vector<uint8_t> chunk(pBody + uOffset, pBody + uOffset + uLen);
        if (!chunk.empty()) chunk[0] = 20;
        if (assembler.addChunk(chunk.data(), uint32_t(chunk.size())) == ChunkAssembler::Result::Complete) {
          std::vector<uint8_t> out(assembler.getUncompressedSize());
          NetworkSendInterface::decompressPacket(assembler.getPacket(), assembler.getPacketSize(), out.data(),
                                                 uint32_t(out.size()));
          assembler.reset();
        }
        uOffset += uLen;
      }
      break;
    }
    case 6:
    case 7: {
      // The real object kinds: creates, updates, removals, active bits and tick data of every
      // type against live holders.
      World world;
      NetObjReceiver receiver(&world.handler);
      receiver.m_bInitialDataReceived = true;
      BitStream stream(pBody, uBody, false);
      if (uMode == 6) {
        receiver.receiveUpdates(stream);
      } else {
        receiver.receiveState(stream);
        BitStream low(pBody, uBody, false);
        receiver.receiveLowPriority(low);
        receiver.processLowPriority(77);
      }
      break;
    }
    default: {
      static std::vector<uint8_t> out(NetworkSendInterface::kSmallPacketLimit);
      NetworkSendInterface::decompressPacket(pBody, uBody, out.data(), uint32_t(out.size()));
      // The same bytes as the records a message carries; what was queued is resolved (and, with no
      // world, dropped) at once.
      static Messages messages;
      BitStream stream(pBody, uBody, false);
      messages.messages.dispatch(stream);
      messages.melee.setTickInProgress(0xFFFFFFFFu);
      messages.melee.update(0);
      break;
    }
    }
  } catch (const RigworkException&) {
    // Refusals of the join sequence (version, checksum) end the load in the game; nothing more.
  }
  return 0;
}
