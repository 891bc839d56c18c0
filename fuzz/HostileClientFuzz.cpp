// A joined client that sends whatever it likes: every message a client may send, with random
// fields, from either of two joined clients (or a user that never joined), in any order, through
// the host's dispatch, its request handlers and its relays, over a world with bodies, shapes,
// joints, controllers, containers and a lift. Nothing may crash, read or write outside its
// buffers, or allocate without bound, and what the host passes on to the other client stays
// bounded: no more than the sender sent, and every paint effect record a box of bounded size.
//
// The bytes alone do not bound the work: a few bytes may ask every machine for thousands of
// particle systems, or the host for shapes and items. So the work is measured and budgeted too:
// the smoke puffs the relayed paint effects ask each machine for (no more than a sender's paint
// budget of the largest box), the shapes and bodies made (a few for each message sent) and the
// items held in the containers (never more than they held plus what the removed shapes give back).
//
// An input is a series of messages: [sender][message][length / 4][payload bytes]. The seeds in
// corpus/hostile_client/ start from each message a client may send.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "body/Joint.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/MessageManager.h"
#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "core/net/NetworkSendInterface.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"
#include "network/ClientCommunication.h"
#include "network/LoopbackTransport.h"
#include "network/NetMessageId.h"
#include "network/NetMessageTable.h"
#include "network/NetObjManager.h"
#include "network/PaintEffectRecord.h"
#include "network/SteamNetworkServer.h"
#include "network/UniqueIdProvider.h"
#include "request/HostGameServices.h"
#include "request/RequestRouter.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <json/value.h>

namespace {

constexpr uint64_t kHost = 10, kA = 20, kB = 30, kStranger = 99;
constexpr uint16_t kWorld = 1, kOtherWorld = 2;
const Uuid kBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000001");
const Uuid kBearing = Uuid::fromString("d0000000-0000-4000-8000-000000000002");
const Uuid kPaint = Uuid::fromString("c7322cd1-3158-41d9-b15a-eff2f2f8d9f7");

// The ids a client may send, from the message table.
const std::vector<uint8_t>& clientMessages() {
  static const std::vector<uint8_t> s_vecIds = [] {
    std::vector<uint8_t> vec;
    for (uint32_t u = 0; u < 256; ++u) {
      const MessageDirection eDirection = netMessageRow(uint8_t(u)).eDirection;
      if (eDirection == MessageDirection::ClientToServer || eDirection == MessageDirection::Both)
        vec.push_back(uint8_t(u));
    }
    return vec;
  }();
  return s_vecIds;
}

// The host's managers, built in this order and gone in reverse (the unique ids last).
struct Managers {
  UniqueIdProvider ids;
  ShapeManager shapes;
  CreationManager creations;
  ContainerManager2 containers;
  PlayerManager players;
  CharacterManager characters;
  LiftManager lifts;
  WorldManager worlds;
  GameScript gameScript;
  MessageManager messages;
  MeleeManager melee;
};

struct Host : Managers {
  LoopbackNetwork network;
  LoopbackTransport transport{network, kHost};
  SteamNetworkServer server{transport};
  NetObjManager netObjects;
  std::map<uint64_t, NetConnection> mapClientEnd;
  std::unique_ptr<RequestRouter> pRouter;
  std::unique_ptr<HostGameServices> pServices;

  Host() {
    server.start();
    server.setNetObjManager(&netObjects);
    server.m_eAccessMode = SteamNetworkServer::Access_Anybody;
    for (uint64_t uUser : {kA, kB}) {
      NetConnection hServer = 0, hClient = 0;
      transport.createSocketPair(hServer, hClient, uUser, kHost);
      server.getSendInterface()->addConnection(uUser, hServer);
      server.getSendInterface()->markConnected(uUser);
      mapClientEnd[uUser] = hClient;
      const uint8_t uHello = ID_R_CONNECT_CLIENT2SERVER;
      server.processPacket(uUser, &uHello, 1);
    }
    pRouter = std::make_unique<RequestRouter>(*server.getClientCommunication());
    pRouter->setSendInterface(server.getSendInterface());
    server.setRequestHandler(pRouter.get());
    pServices = std::make_unique<HostGameServices>(*server.getClientCommunication(), 14);
    server.getClientCommunication()->setGameServices(pServices.get());
    // The host's checks of what clients send as typed records, as the game registers them.
    PaintEffectRecord::registerSenderCheck(messages);

    for (const Uuid& uuid : {kBlock, kBearing}) {
      ShapeDefinition& def = shapes.m_shapeMap[uuid];
      def.m_uuid = uuid;
      def.m_uFlags = uuid == kBlock ? ShapeFlag::Block : ShapeFlag::Bearing | ShapeFlag::BoxCollision;
      def.m_uColor = 0x112233FFu;
      def.m_iStackSize = 256;
    }
    shapes.setGameMode(14);
    gameScript.m_gameClass.bEnableLimitedInventory = 1;
    gameScript.m_gameClass.bEnableRestrictions = 1;
    worlds.addWorld(std::make_shared<World>(kWorld));
    worlds.addWorld(std::make_shared<World>(kOtherWorld));
    addPlayer(1, kA, 7, 100, 101);
    addPlayer(2, kB, 8, 200, 201);
    const std::shared_ptr<RigidBody> pBody = addBody(50, kWorld);
    const std::shared_ptr<RigidBody> pOther = addBody(52, kOtherWorld);
    addBlock(pBody, 60);
    addBlock(pOther, 62);
    auto pJoint = std::make_shared<RotationalJoint>(77u, kBearing, 0x112233FFu);
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(pBody);
    pJoint->setChildShapeA(60);
    creations.addJoint(pJoint);
    auto pSeat = std::make_shared<SteeringController>(300u);
    NetObj::setSelf(pSeat);
    pSeat->m_pHostShape = creations.getChildShape(60);
    pSeat->m_uHostType = ControllerHost::ChildShape;
    creations.addController(300, pSeat);
    lifts.createLift(kB, kWorld, Vec3(40.0f, 40.0f, 0.0f), 1);
    drain(kA);
    drain(kB);
  }
  ~Host() {
    creations.waitForSplitChecks();
    server.getClientCommunication()->setGameServices(nullptr);
  }

  void addPlayer(int32_t iPlayer, uint64_t uUser, int32_t iCharacter, int32_t iInventory, int32_t iCarry) {
    auto pCharacter = std::make_shared<Character>(iCharacter);
    pCharacter->m_uWorldId = kWorld;
    characters.addCharacter(pCharacter);
    auto pPlayer = players.addPlayer(iPlayer);
    pPlayer->m_uUserId = uUser;
    pPlayer->m_iCharacterId = iCharacter;
    pPlayer->m_iInventoryContainerId = iInventory;
    pPlayer->m_iCarryContainerId = iCarry;
    Container* pInventory = containers.createContainer(iInventory, 6, 256);
    pInventory->setSlot(0, ContainerSlot{kBlock, 40});
    pInventory->setSlot(1, ContainerSlot{kPaint, 5});
    pInventory->setSlot(2, ContainerSlot{kBearing, 2});
    containers.createContainer(iCarry, 1, 256);
  }
  std::shared_ptr<RigidBody> addBody(uint32_t uId, uint16_t uWorld) {
    std::shared_ptr<RigidBody> pBody = makeRigidBody(uId, false);
    pBody->setWorldId(uWorld);
    creations.addBody(pBody, nullptr);
    return pBody;
  }
  void addBlock(const std::shared_ptr<RigidBody>& pBody, uint32_t uId) {
    auto pShape = std::make_shared<ChildShape>(uId, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(2, 1, 1), 0x112233FFu);
    creations.addChildShape(pShape);
    creations.mergeIntoBody(pShape, pBody);
  }

  // The smoke puffs the paint effect records relayed so far ask of a machine.
  int64_t iPuffsAsked = 0;

  // The shapes, bodies and items of the world, to measure what the messages made.
  size_t madeCount() {
    size_t uCount = 0;
    for (uint16_t uWorld : {kWorld, kOtherWorld})
      for (const std::shared_ptr<RigidBody>& pBody : creations.getBodiesInWorld(uWorld))
        uCount += 1 + creations.getBodyChildShapes(pBody->getBodyId()).size();
    return uCount;
  }
  int64_t itemsHeld() {
    int64_t iItems = 0;
    for (int32_t iContainer : {100, 101, 200, 201})
      if (const Container* p = containers.getContainer(iContainer))
        for (const Uuid& uuid : {kBlock, kBearing, kPaint})
          iItems += p->count(uuid);
    return iItems;
  }

  // What the host sent the user since the last call, unpacked; the bytes counted.
  size_t drain(uint64_t uUser) {
    std::vector<NetMessagePtr> vec;
    transport.receiveMessagesOnConnection(mapClientEnd[uUser], vec, 1 << 16);
    size_t uBytes = 0;
    static std::vector<uint8_t> s_vecBuffer(NetworkSendInterface::kLargePacketLimit);
    for (auto& pMessage : vec) {
      const int iSize = NetworkSendInterface::decompressPacket(
          pMessage->getData(), pMessage->getSize(), s_vecBuffer.data(), uint32_t(s_vecBuffer.size()));
      if (iSize <= 0) continue;
      uBytes += size_t(iSize);
      if (s_vecBuffer[0] == MessageManager::kMessageId)
        iPuffsAsked += checkRelayedRecords(s_vecBuffer.data(), uint32_t(iSize));
    }
    return uBytes;
  }

  // Every paint effect record the host passes on is one whole record of a bounded box; the puffs
  // they ask of a machine.
  static int64_t checkRelayedRecords(const uint8_t* pData, uint32_t uSize) {
    BitStream stream(pData, uSize, false);
    stream.SetReadOffset(8);
    int64_t iPuffs = 0;
    while (stream.GetNumberOfUnreadBits() >= 8) {
      uint8_t uType = 0;
      uint32_t uBits = 0;
      stream.Read(uType);
      if (!stream.Read(uBits) || uBits > stream.GetNumberOfUnreadBits()) return iPuffs;
      BitStream payload;
      payload.WriteBitsFrom(stream, uBits);
      if (uType != MessageManager::Paint) continue;
      if (!PaintEffectRecord::isRecordBounded(payload)) std::abort();
      payload.SetReadOffset(0);
      int32_t iBody = 0;
      Vec3i low, high;
      uint32_t uColor = 0;
      PaintEffectRecord::read(payload, iBody, low, high, uColor);
      iPuffs += PaintEffectRecord::puffCount(low, high);
    }
    return iPuffs;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  UTILS::setAssertHandler(nullptr);
  if (uSize < 3 || uSize > 0x10000) return 0;
  const std::vector<uint8_t>& vecIds = clientMessages();
  Host host;
  const auto start = std::chrono::steady_clock::now();
  const size_t uMadeBefore = host.madeCount();
  const int64_t iItemsBefore = host.itemsHeld();
  size_t uMessages = 0;
  size_t uSentToB = 0, uSentToA = 0;
  size_t uAt = 0;
  std::vector<uint8_t> vecMessage;
  while (uAt + 3 <= uSize) {
    const uint64_t arrSenders[] = {kA, kB, kA, kStranger};
    const uint64_t uSender = arrSenders[pData[uAt] % 4];
    // A byte that is a client's message is that message; any other picks one.
    const uint8_t uPick = pData[uAt + 1];
    const bool bClientMessage = std::find(vecIds.begin(), vecIds.end(), uPick) != vecIds.end();
    const uint8_t uId = bClientMessage ? uPick : vecIds[uPick % vecIds.size()];
    const size_t uLength = std::min<size_t>(size_t(pData[uAt + 2]) * 4, uSize - uAt - 3);
    vecMessage.assign(1, uId);
    vecMessage.insert(vecMessage.end(), pData + uAt + 3, pData + uAt + 3 + uLength);
    uAt += 3 + uLength;
    try {
      host.server.processPacket(uSender, vecMessage.data(), uint32_t(vecMessage.size()));
    } catch (const RigworkException&) {
      // A refusal that ends the sender's connection; the host goes on.
    }
    ++uMessages;
    // What reaches the other client grows with what was sent, not with what the fields claim.
    if (uSender == kA) uSentToB += vecMessage.size();
    if (uSender == kB) uSentToA += vecMessage.size();
  }
  constexpr size_t kAnswerAllowance = 1 << 16; // the host's own answers and object updates
  if (host.drain(kB) > 4 * uSentToB + kAnswerAllowance) std::abort();
  if (host.drain(kA) > 4 * uSentToA + kAnswerAllowance) std::abort();

  // The work: each sender's paint budget over the run's time, of the largest box, for each of the
  // two receivers; a few shapes or bodies a message; and no items from nothing (a removed shape
  // gives back at most the block's volume, counted generously against what stood).
  const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double fRecords =
      2.0 * (PaintEffectRecord::kBudgetBurst + PaintEffectRecord::kBudgetPerSecond * fSeconds);
  const double fMaxPuffs = double(PaintEffectRecord::puffCount(
      Vec3i(0, 0, 0),
      Vec3i(PaintEffectRecord::kMaxCells, PaintEffectRecord::kMaxCells, PaintEffectRecord::kMaxCells)));
  if (double(host.iPuffsAsked) > 2.0 * fRecords * fMaxPuffs) std::abort();
  if (host.madeCount() > uMadeBefore + 4 * uMessages) std::abort();
  constexpr int64_t kStandingItems = 4 * 2 + 2; // the two 2-cell blocks and what joints give back
  if (host.itemsHeld() > iItemsBefore + kStandingItems + 4 * int64_t(uMessages)) std::abort();
  return 0;
}
