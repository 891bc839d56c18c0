// The client's request outbox: what the local player queues reaches the host as one message per
// record, in the fixed drain order, and the host's own dispatch and request handler read back what
// the client meant. The host's own player is the client here, over its in-process connection, so
// the route is the one every player takes.
#include <gtest/gtest.h>

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/net/CreationManagerClient.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "core/MessageManager.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/NetworkSendInterface.h"
#include "creation/ChildShape.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "network/ContainerTransactionRecord.h"
#include "network/LoopbackTransport.h"
#include "network/NetMessageId.h"
#include "network/NetObjManager.h"
#include "network/SteamNetworkClient.h"
#include "network/SteamNetworkServer.h"
#include "network/UniqueIdProvider.h"
#include "request/BuildRequests.h"
#include "request/ContainerRequests.h"
#include "request/HostGameServices.h"
#include "request/ImportExportRequests.h"
#include "request/LiftRequests.h"
#include "request/PartSettingsRequests.h"
#include "request/RemovePaintRequests.h"
#include "request/RequestRouter.h"
#include "request/WeldRequests.h"
#include "request/WorldObjectRequests.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "world/World.h"
#include "world/WorldManager.h"

namespace request_outbox_tests {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kHost = 76561198000000001ull;
constexpr uint16_t kWorld = 1;
// The character id and the two container ids are plain numbers that SetUp registers with the
// managers and ties to the player whose user id is kHost. Tests compare against them directly, so
// changing one here changes what the fixture builds as well.
constexpr int32_t kCharacter = 7, kInventory = 100, kCarry = 101;
const Uuid kBlock = Uuid::fromString("e0000000-0000-4000-8000-000000000001");
const Uuid kItem = Uuid::fromString("e0000000-0000-4000-8000-000000000002");

// A part whose settings are one byte.
class SettingsController : public ControllerBase {
public:
  // The level is the whole payload, so a settings message for this part is the controller id
  // followed by this single byte.
  SettingsController(uint32_t uId, uint8_t uLevel) : ControllerBase(uId, 0), m_uLevel(uLevel) {}
  bool hasSettingsChanged() const override { return m_bPending; }
  void clearSettingsChanged() override { m_bPending = false; }
  void writeSettings(BitStream& stream) const override { stream.Write(m_uLevel); }
  uint8_t m_uLevel;
  // Starts as true, so a newly built controller already reports a change. It goes false through
  // clearSettingsChanged.
  bool m_bPending = true;
};

// Tool state of one byte, which makes the tool message easy to predict: the drain order test
// stores 5 and expects that 5 right behind the tool's id.
class ByteToolData : public IToolNetworkData {
public:
  explicit ByteToolData(uint8_t u) : m_u(u) {}
  void write(BitStream& stream) const override { stream.Write(m_u); }
  void read(BitStream& stream) override { stream.Read(m_u); }
  uint8_t m_u;
};

// What the host's dispatch handed on: the request id, its sender and the bytes behind the id; the
// real request handler still gets the request when one is given.
class TapHandler : public ServerRequestHandler {
public:
  struct Seen {
    uint8_t uId;
    uint64_t uUser;
    Bytes vecRecord;
  };
  // Copies the rest of the stream byte by byte, then puts the read offset back where it was.
  // Without that rewind a forwarded handler would start at the end of the stream and find no
  // fields. Fewer than eight leftover bits are not copied, so a record is seen as whole bytes.
  bool handleRequest(uint8_t uId, uint64_t uUser, BitStream& stream) override {
    Seen seen{uId, uUser, {}};
    const uint32_t uStart = stream.GetReadOffset();
    uint8_t u = 0;
    while (stream.GetNumberOfUnreadBits() >= 8 && stream.Read(u))
      seen.vecRecord.push_back(u);
    stream.SetReadOffset(uStart);
    vecSeen.push_back(std::move(seen));
    // With no handler behind the tap the request counts as handled, so a test can look at the
    // bytes without the world being changed by them.
    return m_pForward ? m_pForward->handleRequest(uId, uUser, stream) : true;
  }
  std::vector<Seen> vecSeen;
  // Not owned. It stays null unless a test points it at the fixture's pHandler, which is what lets
  // requests take effect.
  ServerRequestHandler* m_pForward = nullptr;
};

// The host: its managers (the client forms of the creation and character managers, as every game
// instance has them), its server with the real request handler behind a tap, and its own client
// connected in-process.
struct HostOwnPlayer : ::testing::Test {
  // Members are destroyed in reverse order, so the log capture, declared first, outlives the
  // managers, the server and the client.
  LogCapture console{LogCapture::Asserts::Apart};
  std::unique_ptr<UniqueIdProvider> pIds = std::make_unique<UniqueIdProvider>();
  std::unique_ptr<ShapeManager> pShapes = std::make_unique<ShapeManager>();
  // No test passes these managers to the outbox. flush gets only the client, so it is enough that
  // the managers exist when it runs.
  std::unique_ptr<CreationManagerClient> pCreations = std::make_unique<CreationManagerClient>();
  std::unique_ptr<ContainerManager2> pContainers = std::make_unique<ContainerManager2>();
  std::unique_ptr<PlayerManager> pPlayers = std::make_unique<PlayerManager>();
  std::unique_ptr<CharacterManagerClient> pCharacters = std::make_unique<CharacterManagerClient>();
  std::unique_ptr<LiftManager> pLifts = std::make_unique<LiftManager>();
  std::unique_ptr<WorldManager> pWorlds = std::make_unique<WorldManager>();
  std::unique_ptr<GameScript> pGameScript = std::make_unique<GameScript>();
  std::unique_ptr<HarvestableManager> pHarvestables = std::make_unique<HarvestableManager>();
  std::unique_ptr<ToolManagerBase> pTools = std::make_unique<ToolManagerBase>();

  NetObjManager netObjManager; // its presence makes this process the host
  LoopbackNetwork network;
  LoopbackTransport transport{network, kHost};
  SteamNetworkServer server{transport};
  SteamNetworkClient client{transport};
  // The handler, the services and the tap are declared after the server and so are destroyed
  // before it. The server holds raw pointers to the tap and the services, which is why TearDown
  // takes both back first.
  std::unique_ptr<RequestRouter> pHandler;
  std::unique_ptr<HostGameServices> pServices;
  TapHandler tap;
  Client2ServerEvents outbox;

  void SetUp() override {
    ASSERT_TRUE(server.start());
    // One transport serves both ends, so each status change is offered to the client first and
    // goes to the server only when the client does not claim it.
    transport.setStatusCallback([this](const NetConnectionStatusChanged& c) {
      if (!client.onConnectionStatusChanged(c)) server.onConnectionStatusChanged(c);
    });
    client.start(true);
    ASSERT_TRUE(client.connectToSelf(&server, ""));
    // The in-process connection is completed by passing messages, so it has to be pumped before
    // the host lists this player. The assertion below stops the set-up if it does not.
    pump();
    ASSERT_TRUE(server.getClientCommunication()->findClient(kHost));

    pHandler = std::make_unique<RequestRouter>(*server.getClientCommunication());
    pHandler->setSendInterface(server.getSendInterface());
    server.setRequestHandler(&tap);
    pServices = std::make_unique<HostGameServices>(*server.getClientCommunication(), 14);
    server.getClientCommunication()->setGameServices(pServices.get());

    ShapeDefinition& block = pShapes->m_shapeMap[kBlock];
    block.m_uuid = kBlock;
    block.m_uFlags = ShapeFlag::Block;
    block.m_uColor = 0x112233FFu;
    block.m_iStackSize = 256;
    // Makes building cost items, which the build test depends on when it expects the stack in slot
    // 0 to shrink.
    pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    pWorlds->addWorld(std::make_shared<World>(kWorld));
    auto pCharacter = std::make_shared<Character>(kCharacter);
    pCharacter->m_uWorldId = kWorld;
    pCharacters->addCharacter(pCharacter);
    auto pPlayer = pPlayers->addPlayer(1);
    // Links the user id seen on the wire to character 7 and containers 100 and 101. The host uses
    // the sender to decide who is asking, so without this link the requests would come from a user
    // with no character.
    pPlayer->m_uUserId = kHost;
    pPlayer->m_iCharacterId = kCharacter;
    pPlayer->m_iInventoryContainerId = kInventory;
    pPlayer->m_iCarryContainerId = kCarry;
    // Slot 0 starts with 40 blocks, the figure from which the build test works out its remainder
    // of 38.
    pContainers->createContainer(kInventory, 10, 256)->setSlot(0, ContainerSlot{kBlock, 40});
    pContainers->createContainer(kCarry, 1, 256);

    pBody = std::make_shared<DynamicBody>(50);
    NetObj::setSelf(pBody);
    pBody->setWorldId(kWorld);
    pCreations->addBody(pBody, nullptr);
    // Shape 60 at the origin of body 50 is the one existing shape. It is the target of the build
    // request and the host shape of the motor in the settings test.
    auto pBase = std::make_shared<ChildShape>(60, kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                              Vec3i(1, 1, 1), 0xFFFFFFFFu);
    pCreations->addChildShape(pBase);
    pCreations->mergeIntoBody(pBase, pBody);
    // Drops whatever the set-up logged, so a test's log checks see only its own messages.
    console.clear();
  }
  void TearDown() override {
    // Runs first, while every manager and the body are still alive, so that no split check is left
    // working on objects that are about to be destroyed.
    pCreations->waitForSplitChecks();
    server.getClientCommunication()->setGameServices(nullptr);
    server.setRequestHandler(nullptr);
  }

  // Delivers what is in flight, both ways, until nothing is left.
  void pump() {
    // A fixed number of rounds. The server receives before the client in each one, so an answer
    // the client gives to a server message is picked up in the next round; eight leaves room for
    // several such exchanges.
    for (int i = 0; i < 8; ++i) {
      transport.runCallbacks();
      server.receive();
      client.receive(true);
    }
  }
  // The outbox flushed once and every message handled by the host.
  void flushToHost() {
    EXPECT_TRUE(outbox.flush(client));
    pump();
  }
  // The ids in order of arrival at the tap. Requests the host drops before its handler do not
  // appear here.
  std::vector<uint8_t> seenIds() const {
    std::vector<uint8_t> v;
    for (const auto& s : tap.vecSeen)
      v.push_back(s.uId);
    return v;
  }
  uint16_t inventoryBlocks() const { return pContainers->getContainer(kInventory)->getSlot(0).uQuantity; }

  std::shared_ptr<RigidBody> pBody;
};

// A record sent in one block arrives reversed; the host reverses it back before reading fields.
Bytes unreversed(const Bytes& v, size_t uSize) {
  Bytes out(v.begin(), v.begin() + std::min(uSize, v.size()));
  std::reverse(out.begin(), out.end());
  return out;
}
// Reads four bytes in the machine's own order, so it fits a block that has been unreversed, not
// raw wire bytes. There is no bounds check: callers first assert the record's size.
uint32_t le32(const Bytes& v, size_t uAt) {
  uint32_t u = 0;
  std::memcpy(&u, v.data() + uAt, 4);
  return u;
}
// For records written field by field. These keep their fields in the order written, each with its
// high byte first, and BitStream turns every field back on reading, so such a record must not go
// through unreversed.
BitStream streamOf(const Bytes& v) { return BitStream(v.data(), uint32_t(v.size()), true); }

// A weld placement: axes x = (0, 1, 0), y = (-1, 0, 0), z = (0, 0, 1), position (5, -6, 7), and
// the further values 1, 2, 3, 4.
JointPlacementRecord placement() {
  JointPlacementRecord r;
  r.grid.xAxis = Vec3i(0, 1, 0);
  r.grid.yAxis = Vec3i(-1, 0, 0);
  r.grid.zAxis = Vec3i(0, 0, 1);
  r.grid.position = Vec3i(5, -6, 7);
  const int32_t arrFurther[4] = {1, 2, 3, 4};
  std::copy(std::begin(arrFurther), std::end(arrFurther), r.arrFurther);
  return r;
}
// The 64-byte placement block behind the ids, as the host's weld reader decodes it.
void expectPlacement(const Bytes& v, size_t uAt) {
  ASSERT_EQ(v.size(), uAt + JointPlacementRecord::kSize);
  const Bytes b = unreversed(Bytes(v.begin() + long(uAt), v.end()), JointPlacementRecord::kSize);
  const JointPlacementRecord r = JointPlacementRecord::fromBytes(b.data());
  EXPECT_EQ(r.grid.xAxis, Vec3i(0, 1, 0));
  EXPECT_EQ(r.grid.yAxis, Vec3i(-1, 0, 0));
  EXPECT_EQ(r.grid.zAxis, Vec3i(0, 0, 1));
  EXPECT_EQ(r.grid.position, Vec3i(5, -6, 7));
  EXPECT_EQ(std::vector<int32_t>(std::begin(r.arrFurther), std::end(r.arrFurther)),
            (std::vector<int32_t>{1, 2, 3, 4}));
}

// Table-driven: each row queues one record, names the id it must arrive under and checks its
// bytes. The tap has no handler behind it here, so the made-up ids in the rows need not exist in
// the world.
TEST_F(HostOwnPlayer, EveryRecordKindReadsBackOnTheHostAsQueued) {
  struct Case {
    const char* szName;
    uint8_t uId;
    std::function<void(Client2ServerEvents&)> push;
    std::function<void(const Bytes&)> check;
  };
  // Differs from kBlock and kItem, so a transaction whose two references were swapped would fail
  // its check.
  const Uuid kOther = Uuid::fromString("e0000000-0000-4000-8000-0000000000aa");
  // The long run of spaces compresses well, so the LZ4 block is clearly shorter than the text and
  // the two lengths in the message cannot be mistaken for each other.
  const std::string sBlueprint = R"({"bodies":[{"childs":[]}],"version":4})" + std::string(300, ' ');
  const std::vector<Case> cases = {
      {"create shape", ID_R_CREATE_SHAPE_CLIENT2SERVER,
       [&](Client2ServerEvents& o) {
         // Nearly every field gets a value of its own, some of them negative, so two fields in the
         // wrong order or a lost sign cannot go unnoticed.
         CreateShapeRecord r;
         r.uTargetId = 50;
         r.uTargetShapeId = 60;
         r.uTargetType = 4;
         r.shapeUuid = kBlock;
         r.selectedItemUuid = kItem;
         r.position = {1, -2, 3};
         r.xAxis = {0, 1, 0};
         r.zAxis = {0, 0, -1};
         r.jointPosition = {4, 5, -6};
         r.size = {2, 3, 4};
         r.uQuantity = 17;
         r.iInventorySlot = 9;
         o.pushCreateShape(r);
       },
       [&](const Bytes& v) {
         ASSERT_EQ(v.size(), CreateShapeRecord::kSize);
         // The record was sent as one block, so it is turned round as a whole before fromBytes
         // reads it.
         const Bytes b = unreversed(v, CreateShapeRecord::kSize);
         const CreateShapeRecord r = CreateShapeRecord::fromBytes(b.data());
         EXPECT_EQ(r.uTargetId, 50u);
         EXPECT_EQ(r.uTargetShapeId, 60u);
         EXPECT_EQ(r.uTargetType, 4);
         EXPECT_EQ(r.shapeUuid, kBlock);
         EXPECT_EQ(r.selectedItemUuid, kItem);
         EXPECT_EQ(r.position, Vec3i(1, -2, 3));
         EXPECT_EQ(r.xAxis, Vec3i(0, 1, 0));
         EXPECT_EQ(r.zAxis, Vec3i(0, 0, -1));
         EXPECT_EQ(r.jointPosition, Vec3i(4, 5, -6));
         EXPECT_EQ(r.size, Vec3i(2, 3, 4));
         EXPECT_EQ(r.uQuantity, 17u);
         EXPECT_EQ(r.iInventorySlot, 9);
       }},
      {"remove shape", ID_R_REMOVE_SHAPE_CLIENT2SERVER,
       [](Client2ServerEvents& o) {
         o.pushRemoveShape({50, 60, 6, {-1, 2, -3}, {4, -5, 6}});
       },
       [](const Bytes& v) {
         ASSERT_EQ(v.size(), ShapeTargetRecord::kRemoveSize);
         const Bytes b = unreversed(v, v.size());
         // Removal and painting share this record type, and the size passed to fromBytes tells the
         // two forms apart. The colour is set and checked only in the longer paint form.
         const ShapeTargetRecord r = ShapeTargetRecord::fromBytes(b.data(), ShapeTargetRecord::kRemoveSize);
         EXPECT_EQ(r.uBodyId, 50u);
         EXPECT_EQ(r.uShapeId, 60u);
         EXPECT_EQ(r.uTargetType, 6);
         EXPECT_EQ(r.areaStart, Vec3i(-1, 2, -3));
         EXPECT_EQ(r.areaEnd, Vec3i(4, -5, 6));
       }},
      {"paint shape", ID_R_PAINT_SHAPE_CLIENT2SERVER,
       [](Client2ServerEvents& o) {
         o.pushPaintShape({51, 61, 4, {1, 1, 1}, {3, 3, 3}, 0xFF0000FFu});
       },
       [](const Bytes& v) {
         ASSERT_EQ(v.size(), ShapeTargetRecord::kPaintSize);
         const Bytes b = unreversed(v, v.size());
         const ShapeTargetRecord r = ShapeTargetRecord::fromBytes(b.data(), ShapeTargetRecord::kPaintSize);
         EXPECT_EQ(r.uBodyId, 51u);
         EXPECT_EQ(r.uShapeId, 61u);
         EXPECT_EQ(r.uTargetType, 4);
         EXPECT_EQ(r.areaStart, Vec3i(1, 1, 1));
         EXPECT_EQ(r.areaEnd, Vec3i(3, 3, 3));
         EXPECT_EQ(r.uColor, 0xFF0000FFu);
       }},
      {"paint joint", ID_R_PAINT_JOINT_CLIENT2SERVER,
       [](Client2ServerEvents& o) { o.pushPaintJoint(77, 0x00FF00FFu); },
       [](const Bytes& v) {
         ASSERT_EQ(v.size(), 8u);
         const Bytes b = unreversed(v, 8);
         // Once the eight bytes are reversed the fields are back in the order they were pushed:
         // the joint id at offset 0, the colour at 4.
         EXPECT_EQ(le32(b, 0), 77u);
         EXPECT_EQ(le32(b, 4), 0x00FF00FFu);
       }},
      {"paint character", ID_R_PAINT_CHARACTER_CLIENT2SERVER,
       [](Client2ServerEvents& o) { o.pushPaintCharacter(7, 0x0000FFFFu); },
       [](const Bytes& v) {
         ASSERT_EQ(v.size(), 8u);
         const Bytes b = unreversed(v, 8);
         EXPECT_EQ(le32(b, 0), 7u);
         EXPECT_EQ(le32(b, 4), 0x0000FFFFu);
       }},
      {"remove joint", ID_R_REMOVE_JOINT_CLIENT2SERVER,
       [](Client2ServerEvents& o) { o.pushRemoveJoint(0x01020304u); },
       [](const Bytes& v) {
         // Four different bytes pin down the byte order: 0x01020304 travels with its highest byte
         // first.
         EXPECT_EQ(v, (Bytes{1, 2, 3, 4}));
       }},
      {"remove harvestable", ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER,
       [](Client2ServerEvents& o) { o.pushRemoveHarvestable(900); },
       [](const Bytes& v) {
         // 900 is 3 * 256 + 132, and 132 is 0x84.
         EXPECT_EQ(v, (Bytes{0, 0, 3, 0x84}));
       }},
      {"take a unit's item", ID_R_COLLECT_UNIT_CLIENT2SERVER,
       [](Client2ServerEvents& o) { o.pushTakeUnitItem(12); },
       [](const Bytes& v) {
         EXPECT_EQ(v, (Bytes{0, 0, 0, 12}));
       }},
      {"create lift", ID_R_CREATE_LIFT_CLIENT2SERVER,
       [](Client2ServerEvents& o) {
         o.pushCreateLift({{10, -20, 30}, 5, 2, 50, {1, 2, 3}});
       },
       [](const Bytes& v) {
         ASSERT_EQ(v.size(), CreateLiftRecord::kSize);
         const Bytes b = unreversed(v, v.size());
         const CreateLiftRecord r = CreateLiftRecord::fromBytes(b.data());
         EXPECT_EQ(r.position, Vec3i(10, -20, 30));
         EXPECT_EQ(r.iHeight, 5);
         EXPECT_EQ(r.iRotation, 2);
         EXPECT_EQ(r.iBodyId, 50);
         EXPECT_EQ(r.offset, Vec3i(1, 2, 3));
       }},
      {"release lift", ID_R_LIFT_COLLECT_CLIENT2SERVER,
       [](Client2ServerEvents& o) { o.pushReleaseLift(0x00ABCDEFu); },
       [](const Bytes& v) {
         EXPECT_EQ(v, (Bytes{0, 0xAB, 0xCD, 0xEF}));
       }},
      {"connect", ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER,
       [](Client2ServerEvents& o) {
         // One byte and two 32-bit ids, packed without padding into 9 bytes. On the wire the block
         // runs backwards: 1, 0, 0, 2, then 0, 0, 1, 0x2C for 300, then 0x12. Reversed, the ids
         // sit at offsets 1 and 5, which are not aligned, hence le32's memcpy.
         o.pushConnect({0x12, 300, 0x01000002u});
       },
       [](const Bytes& v) {
         ASSERT_EQ(v.size(), 9u);
         const Bytes b = unreversed(v, 9);
         EXPECT_EQ(b[0], 0x12);
         EXPECT_EQ(le32(b, 1), 300u);
         EXPECT_EQ(le32(b, 5), 0x01000002u);
       }},
      {"import creation", ID_R_IMPORT_CREATION,
       [&](Client2ServerEvents& o) { o.pushImportCreation(42, sBlueprint); },
       [&](const Bytes& v) {
         BitStream s = streamOf(v);
         uint32_t uLift = 0, uLength = 0, uBlock = 0;
         // The message starts with three 32-bit values, 12 bytes in all: the lift id, the length
         // of the text and the length of the compressed block. The block then fills the rest of
         // the record exactly.
         ASSERT_TRUE(s.Read(uLift) && s.Read(uLength) && s.Read(uBlock));
         EXPECT_EQ(uLift, 42u);
         ASSERT_EQ(uLength, sBlueprint.size());
         ASSERT_EQ(uBlock, v.size() - 12);
         std::string sText(uLength, '\0');
         // LZ4_decompress_safe returns the number of bytes it wrote, or a negative value for a
         // malformed block, so comparing with uLength covers both a broken and a short result. The
         // buffer is sized from uLength, which was checked against the real text first.
         EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(v.data() + 12), sText.data(),
                                       int(uBlock), int(uLength)),
                   int(uLength));
         EXPECT_EQ(sText, sBlueprint);
       }},
      {"export request", ID_R_EXPORT_CREATION, [](Client2ServerEvents& o) { o.pushExportRequest(66); },
       [](const Bytes& v) {
         EXPECT_EQ(v, (Bytes{0, 0, 0, 66}));
       }},
      {"attach bodies", ID_R_ATTACH_BODIES_CLIENT2SERVER,
       [](Client2ServerEvents& o) { o.pushAttachBodies(50, 51); },
       [](const Bytes& v) {
         // The two ids are written one after the other, not as a reversed block, so the first body
         // stays in front.
         EXPECT_EQ(v, (Bytes{0, 0, 0, 50, 0, 0, 0, 51}));
       }},
      {"create joint", ID_R_CREATE_JOINT_CLIENT2SERVER,
       [](Client2ServerEvents& o) {
         o.pushCreateJoint({60, 62, placement()});
       },
       [](const Bytes& v) {
         BitStream s = streamOf(v);
         uint32_t uFirst = 0, uSecond = 0;
         s.Read(uFirst);
         s.Read(uSecond);
         EXPECT_EQ(uFirst, 60u);
         EXPECT_EQ(uSecond, 62u);
         expectPlacement(v, 8);
       }},
      {"re-place joint", ID_R_MOVE_JOINT_CLIENT2SERVER,
       [](Client2ServerEvents& o) {
         o.pushMoveJoint({60, 62, 77, placement()});
       },
       [](const Bytes& v) {
         BitStream s = streamOf(v);
         uint32_t uFirst = 0, uSecond = 0, uJoint = 0;
         s.Read(uFirst);
         s.Read(uSecond);
         s.Read(uJoint);
         EXPECT_EQ(uFirst, 60u);
         EXPECT_EQ(uSecond, 62u);
         EXPECT_EQ(uJoint, 77u);
         expectPlacement(v, 12);
       }},
      {"held item", ID_R_HELD_ITEM_CLIENT2SERVER,
       [&](Client2ServerEvents& o) {
         // The last value is pushed unsigned but read back signed: 0xFFFFFFFE has the same bits as
         // -2. The record is 4 + 16 + 4 = 24 bytes.
         o.pushHeldItem({uint32_t(kCharacter), kOther, 0xFFFFFFFEu});
       },
       [&](const Bytes& v) {
         ASSERT_EQ(v.size(), 24u);
         BitStream s = streamOf(v);
         uint32_t uCharacter = 0;
         Uuid item;
         int32_t iValue = 0;
         ASSERT_TRUE(s.Read(uCharacter) && s.Read(item) && s.Read(iValue));
         EXPECT_EQ(uCharacter, uint32_t(kCharacter));
         EXPECT_EQ(item, kOther);
         EXPECT_EQ(iValue, -2);
       }},
      {"drop from slot", ID_R_LOOT_PICKUP_CLIENT2SERVER,
       [](Client2ServerEvents& o) {
         o.pushDropFromSlot({100, 3, 250});
       },
       [](const Bytes& v) {
         EXPECT_EQ(v, (Bytes{0, 0, 0, 100, 0, 0, 0, 3, 0, 0, 0, 250}));
       }},
      {"container transaction", ID_R_CONTAINER_TRANSACTION_CLIENT2SERVER,
       [&](Client2ServerEvents& o) {
         // Eleven actions cover the kinds 0 to 10, one each. Kinds differ in what they write, so a
         // reader that took too much or too little for one would misread those behind it.
         std::vector<ContainerAction> vec(11);
         for (size_t i = 0; i < vec.size(); ++i) {
           vec[i].uType = uint8_t(i);
           // Values are derived from the index, so each can be traced to its action. For i = 1 the
           // first reference holds 101, 1, 2 and 1001 and the second 201, 3, 4 and 2001, which is
           // where the 4 and 2001 checked below come from.
           vec[i].a = {kBlock, uint32_t(100 + i), uint16_t(i), uint16_t(2 * i), uint32_t(1000 + i)};
           vec[i].b = {kOther, uint32_t(200 + i), uint16_t(3 * i), uint16_t(4 * i), uint32_t(2000 + i)};
           vec[i].bFlag = i % 2 == 1;
         }
         o.pushContainerTransaction(vec);
       },
       [&](const Bytes& v) {
         BitStream s = streamOf(v);
         std::vector<ContainerAction> vec;
         ASSERT_TRUE(readContainerTransaction(s, vec));
         ASSERT_EQ(vec.size(), 11u);
         // Kind 1 carries both references whole; kind 9 only the two 32-bit values.
         EXPECT_EQ(vec[1].a.uuid, kBlock);
         EXPECT_EQ(vec[1].b.uuid, kOther);
         EXPECT_EQ(vec[1].b.uSecond, 4);
         EXPECT_EQ(vec[1].b.uB, 2001u);
         EXPECT_EQ(vec[9].a.uB, 1009u);
         EXPECT_EQ(vec[9].b.uB, 2009u);
         // The uuid was set before sending but is not part of this kind, so it comes back as a
         // default Uuid.
         EXPECT_EQ(vec[9].a.uuid, Uuid());
         EXPECT_TRUE(vec[5].bFlag);
         EXPECT_EQ(vec[10].b.uA, 210u);
       }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Both are emptied for each row, so the count of one and the log check below concern this row
    // alone.
    tap.vecSeen.clear();
    console.clear();
    c.push(outbox);
    flushToHost();
    // Fatal, because the lines below index element 0.
    ASSERT_EQ(tap.vecSeen.size(), 1u);
    EXPECT_EQ(tap.vecSeen[0].uId, c.uId);
    EXPECT_EQ(tap.vecSeen[0].uUser, kHost);
    // The text after the check is evaluated only on failure. By then the log holds at least the
    // matching message, so front() has something to return.
    EXPECT_FALSE(console.contains("Dropped message")) << console.texts().front();
    // A fatal assertion inside a check leaves only that function; the loop then goes on to the
    // next row.
    c.check(tap.vecSeen[0].vecRecord);
    EXPECT_EQ(outbox.getQueuedCount(), 0u);
  }
}

// The host's own block goes the whole way: queued by the player, flushed, dispatched and built by
// the request handler, paid from the inventory.
TEST_F(HostOwnPlayer, OwnCreateShapeIsBuiltByTheHostsRequestHandler) {
  // From here on requests also reach the real handler, so they change the world and the
  // containers.
  tap.m_pForward = pHandler.get();
  CreateShapeRecord r;
  r.uTargetId = 50;
  r.uTargetShapeId = 60;
  r.uTargetType = BuildTarget::Body;
  r.shapeUuid = kBlock;
  r.selectedItemUuid = kBlock;
  r.position = {0, 0, 1};
  r.xAxis = {1, 0, 0};
  r.zAxis = {0, 0, 1};
  r.size = {2, 1, 1};
  // The request names the whole stack of 40, while the block's size of 2 x 1 x 1 takes up two. The
  // inventory check at the end shows that the size sets the price: 40 - 2 = 38, not 0.
  r.uQuantity = 40;
  r.iInventorySlot = 0;
  outbox.pushCreateShape(r);
  // Queueing alone builds nothing: only the base shape is there until the flush has reached the
  // host.
  EXPECT_EQ(pCreations->getBodyChildShapes(50).size(), 1u);
  flushToHost();
  ASSERT_EQ(seenIds(), (std::vector<uint8_t>{ID_R_CREATE_SHAPE_CLIENT2SERVER}));
  const auto vecShapes = pCreations->getBodyChildShapes(50);
  ASSERT_EQ(vecShapes.size(), 2u);
  // The new shape is expected behind the base shape, which was merged into the body during the
  // set-up.
  const auto& pNew = vecShapes.back();
  EXPECT_EQ(pNew->getUuid(), kBlock);
  EXPECT_EQ(pNew->getPosition(), Vec3i(0, 0, 1));
  EXPECT_EQ(pNew->getSize(), Vec3i(2, 1, 1));
  EXPECT_EQ(inventoryBlocks(), 38);
}

// Lift input (52) and a part's settings (50) come from their managers' queues, one message each.
TEST_F(HostOwnPlayer, LiftInputAndPartSettingsLeaveFromTheirManagers) {
  tap.m_pForward = pHandler.get();
  std::shared_ptr<Lift> pLift = pLifts->createLift(kHost, kWorld, Vec3(4.0f, 4.0f, 0.0f), 1);
  ASSERT_TRUE(pLift);
  pLift->setOutgoingStep(3);
  pCharacters->queueLocalLiftData(kHost);
  pCharacters->queueLocalLiftData(kHost); // already queued and unchanged since: once
  // Queueing takes the lift's change mark away, so the second call above finds nothing new to add.
  EXPECT_FALSE(pLift->isLiftDataChanged());

  // A motor on the body: the player picks its third gear; the host's settings reader applies it.
  auto pMotor = std::make_shared<MotorController>(300, ControllerType_ElectricEngine);
  NetObj::setSelf(pMotor);
  pMotor->m_vecGears.resize(4);
  pMotor->m_pHostShape = pCreations->getChildShape(60);
  pMotor->m_uHostType = ControllerHost::ChildShape;
  ASSERT_TRUE(pCreations->addController(300, pMotor));
  // Sets only a wish. The tick below notices the change and queues the controller; the gear itself
  // changes when the host has read the message, as the check of m_uGear after the flush shows.
  pMotor->setPendingGear(2);
  pCreations->tick(1);
  EXPECT_EQ(pCreations->getPendingControllerSettingsCount(), 1u);
  // A controller removed after it was queued sends nothing and says so.
  pCreations->queueControllerSettings(301);

  flushToHost();
  // The lift data was queued first but arrives second: the order comes from the flush, not from
  // the managers' calls.
  ASSERT_EQ(seenIds(),
            (std::vector<uint8_t>{ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER, ID_R_LIFT_DATA_CLIENT2SERVER}));
  // The id 300 as 0, 0, 1, 44, since 256 + 44 = 300, followed by the gear index 2.
  EXPECT_EQ(tap.vecSeen[0].vecRecord, (Bytes{0, 0, 1, 44, 2}));
  EXPECT_FALSE(pMotor->hasSettingsChanged());
  EXPECT_EQ(pMotor->m_uGear, 2);
  EXPECT_TRUE(console.contains("Controller 301 not found"));
  EXPECT_FALSE(pCreations->hasPendingControllerSettings());
  // The host's lift reader took the held input of the owner's own lift.
  EXPECT_EQ(pLift->getRequestedStep(), 3);
}

// A remote player's flush reaches the host under that player's own user id: the host's checks of
// who may do what see the real sender.
TEST_F(HostOwnPlayer, RemotePlayersRequestsArriveAsTheirOwn) {
  constexpr uint64_t kJoiner = 76561198000000002ull;
  // The joiner has its own transport on the shared network, and with it its own user id. It needs
  // its own status callback too, as the fixture's callback informs only the host's client and
  // server.
  LoopbackTransport joinerTransport{network, kJoiner};
  SteamNetworkClient joiner{joinerTransport};
  joinerTransport.setStatusCallback(
      [&](const NetConnectionStatusChanged& c) { joiner.onConnectionStatusChanged(c); });
  // The host's own player connects in-process without either of these steps; a second user needs
  // the host to admit others and to listen.
  server.m_eAccessMode = SteamNetworkServer::Access_Anybody;
  ASSERT_TRUE(server.listen());
  joiner.start(false);
  ASSERT_TRUE(joiner.connectToHost(kHost, ""));
  // pump drives only the host's transport, so the joiner's side is stepped here in the same loop.
  // The handshake needs both sides to take turns.
  for (int i = 0; i < 8; ++i) {
    pump();
    joinerTransport.runCallbacks();
    joiner.receive(true);
  }
  ASSERT_TRUE(server.getClientCommunication()->findClient(kJoiner));

  Client2ServerEvents& joinerOutbox = outbox; // one outbox per process; this one is the joiner's here
  joinerOutbox.pushRemoveJoint(77);
  // The host's character is not the joiner's: the host drops this one before any handler.
  joinerOutbox.pushHeldItem({uint32_t(kCharacter), kItem, 1});
  // The client passed to flush decides whose connection carries the records, and with it the
  // sender the host sees. The same outbox flushed through the fixture's client would arrive as
  // kHost.
  EXPECT_TRUE(joinerOutbox.flush(joiner));
  pump();
  // Two records were sent, but the held item request was refused before it reached the tap. The
  // log check below makes sure that it was refused for the character and not simply lost.
  ASSERT_EQ(tap.vecSeen.size(), 1u);
  EXPECT_EQ(tap.vecSeen[0].uId, ID_R_REMOVE_JOINT_CLIENT2SERVER);
  EXPECT_EQ(tap.vecSeen[0].uUser, kJoiner);
  EXPECT_TRUE(console.contains("asked to change the held item of character 7"));
}

class RecordingClient : public NetworkClient {
public:
  // Puts the recorder straight into the base class's send interface, so no transport or connection
  // is needed. A null pointer stands for a client that has not connected yet.
  explicit RecordingClient(std::shared_ptr<RecordingSend> pSend) { m_pSendInterface = std::move(pSend); }
  void receive(bool) override {}
  uint64_t getMyUserId() const override { return 5; }
  uint64_t getHostUserId() const override { return kHost; }
};

// There is no host behind this fixture. The tests look at what is handed to the send interface,
// where the message id is still the first byte, unlike the records seen by TapHandler.
struct OutboxOrder : ::testing::Test {
  LogCapture console{LogCapture::Asserts::Apart};
  std::shared_ptr<RecordingSend> pSend = std::make_shared<RecordingSend>();
  RecordingClient client{pSend};
  Client2ServerEvents outbox;
};

TEST_F(OutboxOrder, QueuesDrainInTheFixedOrderNotTheOrderAsked) {
  // The flush also drains the queues these managers keep, so each has to be alive until the last
  // flush of the test.
  CreationManagerClient creations;
  CharacterManagerClient characters;
  LiftManager lifts;
  HarvestableManager harvestables;
  ToolManagerBase tools;
  MessageManager messages;
  ScriptDataManager scriptData;
  GenericDataManager genericData;

  // Asked in the reverse of the drain order, two of some kinds.
  outbox.pushContainerTransaction({ContainerAction{}});
  outbox.pushDropFromSlot({1, 2, 3});
  outbox.pushHeldItem({1, kItem, 2});
  outbox.pushMoveJoint({1, 2, 3, {}});
  outbox.pushCreateJoint({1, 2, {}});
  outbox.pushAttachBodies(1, 2);
  outbox.pushExportRequest(1);
  outbox.pushImportCreation(1, "{}");
  outbox.pushConnect({0x10, 1, 2});
  outbox.pushReleaseLift(1);
  outbox.pushCreateLift({});
  outbox.pushTakeUnitItem(1);
  outbox.pushRemoveHarvestable(1);
  outbox.pushRemoveJoint(1);
  outbox.pushPaintCharacter(1, 2);
  outbox.pushPaintJoint(1, 2);
  outbox.pushPaintShape({});
  outbox.pushRemoveShape({7, 0, 4, {1, 1, 1}, {2, 2, 2}});
  outbox.pushRemoveShape({8, 0, 4, {1, 1, 1}, {2, 2, 2}});
  outbox.pushCreateShape({});
  // Counts only the outbox's own records: eighteen kinds once and a second shape removal. What the
  // managers queue below is not included.
  EXPECT_EQ(outbox.getQueuedCount(), 20u);

  auto pController = std::make_shared<SettingsController>(300, 1);
  NetObj::setSelf(pController);
  creations.addController(300, pController);
  // Queued directly, without a tick, as only its place in the order matters here.
  creations.queueControllerSettings(300);
  auto pHarvestable = std::make_shared<Harvestable>(400, kWorld);
  NetObj::setSelf(pHarvestable);
  harvestables.addHarvestable(pHarvestable, "", "");
  harvestables.queueSeatRequest(400, 7);
  harvestables.queueSeatRequest(401, 7); // gone: nothing is sent for it
  auto pTool = std::make_shared<Tool>(500, kItem);
  NetObj::setSelf(pTool);
  pTool->setNetworkData(std::make_unique<ByteToolData>(5));
  tools.addTool(pTool);
  tools.queueToolData(500);
  tools.queueToolData(500); // twice before a send: once
  auto pLift = std::make_shared<Lift>(600, kWorld, kHost);
  NetObj::setSelf(pLift);
  ASSERT_TRUE(lifts.addLift(pLift));
  characters.queueLiftData(600);
  messages.setServerUser(kHost);
  BitStream typed;
  typed.Write(uint8_t(1));
  messages.sendToAll(2, typed);
  const Uuid kChannel = Uuid::fromString("e0000000-0000-4000-8000-0000000000cc");
  const std::string sValue = "v";
  ASSERT_EQ(scriptData.sendToServer(BlobDataKey(kChannel, 1), kWorld, sValue.data(), 1),
            BlobDataManager::Result::Success);
  ASSERT_EQ(genericData.sendToServer(BlobDataKey(kChannel, 2), kWorld, sValue.data(), 1),
            BlobDataManager::Result::Success);

  EXPECT_TRUE(outbox.flush(client));
  // The first twenty ids are the outbox's own records, and the seven after them come from the
  // managers, one each: the second seat request and the repeated tool data add nothing.
  EXPECT_EQ(pSend->ids(), (std::vector<uint8_t>{34, 35, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                                                47, 48, 49, 31, 33, 32, 50, 57, 53, 52, 56, 26, 28}));
  // Two removals of the same kind keep the order they were asked in.
  EXPECT_EQ(pSend->m_vecSent[1].bytes.back(), 7);
  EXPECT_EQ(pSend->m_vecSent[2].bytes.back(), 8);
  // A harvestable without a seat sends its id alone.
  EXPECT_EQ(pSend->m_vecSent[21].bytes, (Bytes{57, 0, 0, 1, 0x90}));
  // 500 is 0x1F4, followed by the single byte that ByteToolData writes.
  EXPECT_EQ(pSend->m_vecSent[22].bytes, (Bytes{53, 0, 0, 1, 0xF4, 5}));
  for (const auto& sent : pSend->m_vecSent) {
    EXPECT_EQ(sent.uUserId, kHost);
    EXPECT_EQ(sent.eType, NetworkSendType::Game);
    EXPECT_FALSE(sent.bBatched);
  }
  // One flush of the connection for all the messages, not one for each.
  EXPECT_EQ(pSend->m_vecFlushes, (std::vector<uint64_t>{kHost}));
  EXPECT_EQ(outbox.getQueuedCount(), 0u);

  // Everything went: the next flush sends nothing and still flushes the connection.
  pSend->m_vecSent.clear();
  EXPECT_TRUE(outbox.flush(client));
  EXPECT_TRUE(pSend->m_vecSent.empty());
  // The list of flushes was not cleared with the sent messages, so it holds this one and the
  // first.
  EXPECT_EQ(pSend->m_vecFlushes.size(), 2u);
}

TEST_F(OutboxOrder, AControllerChangedBeforeTwoTicksIsSentOnce) {
  CreationManagerClient creations;
  auto pRadio = std::make_shared<RadioController>(310);
  NetObj::setSelf(pRadio);
  creations.addController(310, pRadio);
  // For a radio a toggle request is the pending change that a tick picks up. It is still pending
  // at the second tick, so the queue itself has to keep the id from going in twice.
  pRadio->m_bToggleRequest = true;
  creations.tick(1);
  creations.tick(1);
  EXPECT_EQ(creations.getPendingControllerSettingsCount(), 1u);
  EXPECT_TRUE(outbox.flush(client));
  EXPECT_EQ(pSend->ids(), (std::vector<uint8_t>{50}));
  // Sent: the next tick queues nothing.
  creations.tick(1);
  EXPECT_FALSE(creations.hasPendingControllerSettings());
}

TEST_F(OutboxOrder, OversizedTransactionIsDroppedWithItsErrorAndTheRestStillGoes) {
  // The number of actions travels in one byte, so 255 is the most a message can carry. The two
  // sizes lie on either side of that limit.
  outbox.pushContainerTransaction(std::vector<ContainerAction>(255));
  outbox.pushContainerTransaction(std::vector<ContainerAction>(256));
  std::vector<ContainerAction> last(1);
  last[0].uType = 9;
  last[0].a.uB = 0x0A0B0C0D;
  outbox.pushContainerTransaction(last);
  outbox.pushRemoveJoint(3);
  EXPECT_TRUE(outbox.flush(client));
  // Four records give three messages. The joint removal was pushed last but drains first, and the
  // transactions of 255 and 1 follow in the order they were pushed.
  ASSERT_EQ(pSend->ids(), (std::vector<uint8_t>{39, 32, 32}));
  EXPECT_EQ(pSend->m_vecSent[1].bytes[1], 255);
  // Message id 32, a count of 1, kind 9, then its two 32-bit values: the one set above with its
  // high byte first, and the second left at zero.
  EXPECT_EQ(pSend->m_vecSent[2].bytes, (Bytes{32, 1, 9, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 0}));
  EXPECT_EQ(console.count("The number of transaction parameters exceed the maximum:256>255"), 1);
  EXPECT_TRUE(console.warned("The number of transaction parameters exceed the maximum:"));
  // The dropped transaction does not stay queued, so it is not tried and logged again on later
  // flushes.
  EXPECT_EQ(outbox.getQueuedCount(), 0u);
}

TEST_F(OutboxOrder, EmptyOutboxSendsNothingButFlushesAndRecordsWaitForAConnection) {
  EXPECT_TRUE(outbox.flush(client));
  EXPECT_TRUE(pSend->m_vecSent.empty());
  EXPECT_EQ(pSend->m_vecFlushes, (std::vector<uint64_t>{kHost}));

  // Before the client has a send interface nothing can go; the records stay for a later flush.
  RecordingClient unconnected{nullptr};
  outbox.pushRemoveJoint(1);
  EXPECT_FALSE(outbox.flush(unconnected));
  // A flush that returns false leaves the queue as it was. The single message seen after the next
  // flush shows that the failed try neither lost nor doubled the record.
  EXPECT_EQ(outbox.getQueuedCount(), 1u);
  EXPECT_TRUE(outbox.flush(client));
  EXPECT_EQ(pSend->ids(), (std::vector<uint8_t>{39}));
}

// A connection that refuses some messages (by their id), as one closing under the client does.
class RefusingSend : public RecordingSend {
public:
  std::vector<uint8_t> vecRefused;
  bool send(uint64_t uUserId, const uint8_t* pData, uint32_t uSize, NetworkSendType eType, bool bBatched,
            uint32_t& uBytesSent) override {
    // The attempt is recorded before it is refused, so ids() lists refused messages as well. That
    // is how a test can tell that the flush tried them all.
    RecordingSend::send(uUserId, pData, uSize, eType, bBatched, uBytesSent);
    return std::find(vecRefused.begin(), vecRefused.end(), pData[0]) == vecRefused.end();
  }
};

// A request the connection does not take is lost with its record: each such one is named in the
// log, by its id and the host, and the others still go.
TEST(OutboxRefusedSend, EachRequestTheConnectionRefusesIsNamedAndTheRestStillGo) {
  LogCapture console{LogCapture::Asserts::Apart};
  auto pSend = std::make_shared<RefusingSend>();
  pSend->vecRefused = {uint8_t(ID_R_CREATE_SHAPE_CLIENT2SERVER),
                       uint8_t(ID_R_CONTAINER_TRANSACTION_CLIENT2SERVER)};
  RecordingClient client{pSend};
  Client2ServerEvents outbox;
  outbox.pushCreateShape({});
  outbox.pushRemoveJoint(3);
  outbox.pushContainerTransaction({ContainerAction{}});
  // The result is still true although two sends fail: a refused message does not make the flush
  // fail, and only the log tells of the loss.
  EXPECT_TRUE(outbox.flush(client));
  // The first and the last message are refused, so this shows that the flush carries on after a
  // refusal.
  EXPECT_EQ(pSend->ids(), (std::vector<uint8_t>{uint8_t(ID_R_CREATE_SHAPE_CLIENT2SERVER),
                                                uint8_t(ID_R_REMOVE_JOINT_CLIENT2SERVER),
                                                uint8_t(ID_R_CONTAINER_TRANSACTION_CLIENT2SERVER)}));
  // The blank and bracket after the number keep one id from matching a longer one that begins with
  // the same digits.
  for (const uint8_t uId : pSend->vecRefused)
    EXPECT_EQ(console.count("Request " + std::to_string(uId) + " ("), 1) << "request " << int(uId);
  EXPECT_EQ(console.count("to host " + std::to_string(kHost) + " was refused by the connection and is lost"),
            2);
  // The accepted request must not be named, so the two lines counted above belong to the two
  // refused ones.
  EXPECT_EQ(console.count("Request " + std::to_string(int(ID_R_REMOVE_JOINT_CLIENT2SERVER)) + " ("), 0);
  EXPECT_TRUE(console.warned("was refused by the connection and is lost"));
}

// A record broadcast by this machine (an effect play, a melee swing) leaves for the host the client
// is connected to and comes back to this machine's own receivers, with no set-up by the caller.
TEST_F(OutboxOrder, ABroadcastRecordGoesToTheConnectedHostAndBackToThisMachine) {
  MessageManager messages;
  BitStream record;
  record.Write(uint8_t(9));
  messages.sendToAll(MessageManager::Effect, record);
  EXPECT_TRUE(outbox.flush(client));
  ASSERT_EQ(pSend->ids(), (std::vector<uint8_t>{MessageManager::kRelayClientToServerId}));
  // The recipient comes from the client's getHostUserId, as this test never tells the
  // MessageManager who the server is.
  EXPECT_EQ(pSend->m_vecSent[0].uUserId, kHost);
  int iSeen = 0;
  // Registering after the flush is early enough: this machine's own copy waits in the local stream
  // until dispatch hands it out.
  messages.registerReceiver(MessageManager::Effect, [&](BitStream& payload) {
    uint8_t u = 0;
    payload.Read(u);
    iSeen += u == 9 ? 1 : 0;
  });
  messages.dispatch(messages.getLocalStream());
  // Exactly one means that the payload arrived intact and that the record was not delivered twice.
  EXPECT_EQ(iSeen, 1);
}

} // namespace

} // namespace request_outbox_tests
