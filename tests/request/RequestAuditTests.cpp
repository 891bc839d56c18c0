// Client requests end to end on the host: bytes as a client sends them, through the server's
// dispatch into the request handler, from two clients of one host. Every refusal leaves every
// container, shape, joint and lift as it was, answers nobody but the sender, and leaves the host
// serving the other client; every malformed request is dropped with a line naming its sender.
#include <gtest/gtest.h>

#include "RequestTestWorld.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "character/CharacterDefinition.h"
#include "character/KinematicSeatComponent.h"
#include "core/io/BitStream.h"
#include "creation/CreationImportExportManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "interactable/SeatComponent.h"
#include "network/ContainerTransactionRecord.h"
#include "network/NetObjManager.h"
#include "network/NetObjReceiver.h"
#include "network/NetObjUser.h"
#include "request/HostGameServices.h"
#include "request/RequestRules.h"
#include "support/CaseNames.h"
#include "support/NetObjRecorder.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <json/value.h>

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace request_audit_tests {

namespace {

// Sets up a small host world with two connected clients, sends it request bytes laid out by hand,
// and checks the host's state, its console and the messages it sends back. HostWithTwoClients
// supplies the world, the byte builders and a Snapshot of what may change; the tables of refusals
// and malformed messages feed two parameterised tests, while single tests follow requests that
// apply and count their cost. A refusal row builds its request before the snapshot is taken, so it
// may alter the world first. HostReplication adds a receiver for client B and a view of the
// updates pending for the save's user. The expected counts rest on the stock SetUp hands out: 40
// blocks, 5 paint and 2 bearings to each player.
constexpr uint64_t kHost = 10, kA = 20, kB = 30, kStranger = 99;
constexpr uint16_t kWorld = 1, kOtherWorld = 2;
// Each player has an inventory and a one-slot carry container. The ids are kept apart from those
// of characters, shapes and controllers, so a number in a log line or a failed check points to one
// object.
constexpr int32_t kInvA = 100, kCarryA = 101, kInvB = 200, kCarryB = 201;
const Uuid kBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000001");
const Uuid kBearing = Uuid::fromString("d0000000-0000-4000-8000-000000000002");
const Uuid kStack = Uuid::fromString("d0000000-0000-4000-8000-000000000003");
const Uuid kUnknown = Uuid::fromString("d0000000-0000-4000-8000-0000000000ff");
const Uuid kPaint = Uuid::fromString("c7322cd1-3158-41d9-b15a-eff2f2f8d9f7");
// Opaque red: the test that paints character 20 reads this value back as Color 1, 0, 0, 1.
constexpr uint32_t kRed = 0xFF0000FFu;
// A paintable character 20 and a unit's character 21 (which a player may collect) stand in the
// world, with harvestable 40 (a seat) and chest 400, the container of the driver's seat 300.
const Uuid kWocType = Uuid::fromString("d0000000-0000-4000-8000-0000000000a1");
const Uuid kWocShape = Uuid::fromString("d0000000-0000-4000-8000-0000000000a2");
// Character 20 and character 21 share one type, so both are paintable by definition. Only 21 is
// tied to a unit, which is why the collecting requests name 21 and the painting ones 20.
constexpr int32_t kWoc = 20, kUnitCharacter = 21, kChest = 400;
constexpr int32_t kHarvestable = 40;

// Bodies of the world: 50 free to build on (base block 60, bearing 77 hosted on it with nothing on
// its far side), 51 whose shape forbids everything, 52 in another world (shape 62, bearing 78),
// 53 whose own restriction byte forbids painting while its block 63 allows it.
constexpr uint32_t kFree = 50, kLocked = 51, kElsewhere = 52, kPaintLocked = 53;

using Bytes = std::vector<uint8_t>;

// Appends the most significant byte first, whatever the byte order of the machine: 77 goes out as
// 00 00 00 4D. Plain ids in a request use this, while fixed records go through reversed instead.
void be32(Bytes& v, uint32_t u) {
  for (int i = 3; i >= 0; --i)
    v.push_back(uint8_t(u >> (8 * i)));
}

// A fixed record goes on the wire reversed as a whole.
Bytes reversed(uint8_t uId, const uint8_t* pRecord, uint32_t uSize) {
  // The message id stays in front and is not part of the reversal, because the host picks the
  // handler by the first byte. Record bytes 1 2 3 under id 34 become 34 3 2 1.
  Bytes v{uId};
  // The test and the decrement are one expression, so the unsigned index runs from uSize - 1 down
  // to 0 and then stops without wrapping into the body. A size of 0 leaves the id alone in the
  // message.
  for (uint32_t i = uSize; i-- > 0;)
    v.push_back(pRecord[i]);
  return v;
}

// The fixture behind all tests here. SetUp builds the same world each time, the static builders
// turn arguments into wire bytes, and snapshot() condenses the state a request could touch. Tests
// refer to the objects by the fixed ids SetUp gives them, so changing an id or an amount there
// changes what the rows mean.
struct HostWithTwoClients : LoopbackRequestHost {
  HostWithTwoClients() : LoopbackRequestHost(kHost) {}

  // The server keeps a raw pointer to this object, so it has to outlive that use: TearDown
  // detaches it before the fixture's members are destroyed.
  std::unique_ptr<HostGameServices> pServices;
  std::unique_ptr<HarvestableManager> pHarvestables = std::make_unique<HarvestableManager>();
  std::unique_ptr<UnitManager> pUnits = std::make_unique<UnitManager>();
  // The fixture holds its own reference to the lift, the seat and the unit. A snapshot can then
  // still ask them whether they want to be destroyed, even once a manager has let go of them.
  std::shared_ptr<Lift> pLiftOfB;
  std::shared_ptr<Harvestable> pSeat;
  std::shared_ptr<Unit> pUnit;

  // The order matters: clients first, since the services need the server's communication object;
  // then shape definitions, worlds, players and containers; then bodies, blocks on them, and the
  // bearings and controllers hosted by those blocks. Draining comes last.
  void SetUp() override {
    startWithClients({kA, kB});
    pServices = std::make_unique<HostGameServices>(*server.getClientCommunication(), 14);
    server.getClientCommunication()->setGameServices(pServices.get());

    // The uuids get their definitions before any block, bearing or stack of that kind is made. The
    // flags decide how a create request is handled: as a block with a size, as a joint, or as a
    // part with a controller.
    define(kBlock, ShapeFlag::Block);
    define(kBearing, ShapeFlag::Bearing | ShapeFlag::BoxCollision);
    define(kStack, ShapeFlag::BoxCollision | ShapeFlag::Controller);
    // define has just filled this entry, so the line alters an existing definition. The controller
    // type makes the part a stack of items, which the test about a partly emptied stack builds
    // with a quantity of 10.
    m_pShapes->m_shapeMap[kStack].m_eControllerType = ControllerType_ItemStack;
    m_pShapes->setGameMode(14);
    // These two switches make the cost and the restriction tests meaningful: a build has to be
    // paid from the inventory, and a body's restriction byte has to be obeyed.
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pGameScript->m_gameClass.bEnableRestrictions = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    m_pWorlds->addWorld(std::make_shared<World>(kOtherWorld));
    addPlayer(1, kA, 7, kWorld, kInvA, kCarryA);
    addPlayer(2, kB, 8, kWorld, kInvB, kCarryB);
    for (int32_t iInventory : {kInvA, kInvB}) {
      // Six slots of up to 256 items. Slots 0 to 2 are filled below and 3 to 5 stay empty; rows
      // that need a full inventory fill exactly those three. Slot 6 is therefore the first one
      // past the end, the number used by the out-of-range rows.
      Container* p = m_pContainers->createContainer(iInventory, 6, 256);
      p->setSlot(0, ContainerSlot{kBlock, 40});
      p->setSlot(1, ContainerSlot{kPaint, 5});
      p->setSlot(2, ContainerSlot{kBearing, 2});
    }
    m_pContainers->createContainer(kCarryA, 1, 256);
    m_pContainers->createContainer(kCarryB, 1, 256);

    // Blocks look up their body, and bearings and controllers look up their block, so each must be
    // added after what carries it. Reordering these lines would dereference a body or shape that
    // is not there yet.
    addBody(kFree, kWorld);
    addBlock(kFree, 60, 0);
    addBearing(77, kFree, 60);
    // Body 51 carries every restriction bit, so a request against it is refused whichever bit the
    // handler tests. Body 53 below carries the paint bit alone, which leaves other actions on it
    // open.
    addBody(kLocked, kWorld)->m_uRestrictions = 0xFF;
    addBlock(kLocked, 61, 0xFF);
    addBody(kElsewhere, kOtherWorld);
    addBlock(kElsewhere, 62, 0);
    addBearing(78, kElsewhere, 62);
    addBody(kPaintLocked, kWorld)->m_uRestrictions = ShapeRestriction::Paint;
    addBlock(kPaintLocked, 63, 0);
    addController(300, 60);
    addController(301, 63);
    addController(302, 62);
    // The lift belongs to B. Requests from A that name it test ownership, and requests from B that
    // name it pass that check, so that a later check such as the reach can be the one that
    // refuses.
    pLiftOfB = m_pLifts->createLift(kB, kWorld, Vec3(40.0f, 40.0f, 0.0f), 1);
    ASSERT_TRUE(pLiftOfB);
    addWorldObjects();
    // Setting up the world may already have queued messages and console lines. They are thrown
    // away here because the tests read an empty queue as "nobody was told" and search the console
    // for the line of their own request.
    drain(kA);
    drain(kB);
    m_console.clear();
  }
  void TearDown() override {
    // Split checks are waited for while the whole fixture still stands. Only then is the services
    // pointer cleared, since pServices dies with the fixture, before the server held by the base
    // class does.
    m_pCreations->waitForSplitChecks();
    server.getClientCommunication()->setGameServices(nullptr);
  }

  // Hides the base class helper and fixes two values for all shapes of these tests: the default
  // colour 0x112233FF and a stack size of 256. The colour is the one the area test expects on the
  // half that stays unpainted.
  void define(const Uuid& uuid, uint32_t uFlags) {
    HostManagers::define(uuid, uFlags, 0x112233FFu).m_iStackSize = 256;
  }
  // Uses ASSERT_TRUE, so it must return void. A failed assertion leaves this helper only, not
  // SetUp.
  void addWorldObjects() {
    Json::Value def;
    def["uuid"] = kWocType.toString();
    // This flag makes characters 20 and 21 paintable. The players' characters 7 and 8 are of
    // another type that does not enable it, which is what the row painting character 8 relies on.
    def["paint"]["enable"] = true;
    CharacterDefinition woc;
    ASSERT_TRUE(readCharacterDefinition(def, woc));
    // The shape a collected unit turns into as an item: after A collects character 21, its carry
    // container holds one item of this uuid.
    woc.characterShape = kWocShape;
    m_pCharacters->addCharacterDefinition(woc);
    addCharacter(kWoc, kWorld, kWocType);
    addCharacter(kUnitCharacter, kWorld, kWocType);
    pUnit = std::make_shared<Unit>(5, kUnitCharacter);
    pUnits->addUnit(pUnit);
    pSeat = std::make_shared<Harvestable>(kHarvestable, kWorld);
    // setSelf follows make_shared at once, before the seat is made and before the manager receives
    // the object. The controller and joint helpers below keep the same order.
    NetObj::setSelf(pSeat);
    Json::Value seat;
    seat["bones"][0]["name"] = "pelvis";
    ASSERT_TRUE(pSeat->createSeat(seat));
    pHarvestables->addHarvestable(pSeat, "", "");
    // Two slots, the first holding 3 bearings. Until seatHoldsTheChest links it, the chest belongs
    // to no part; the snapshot watches it in every case.
    m_pContainers->createContainer(kChest, 2, 256)->setSlot(0, ContainerSlot{kBearing, 3});
  }
  // Chest 400 becomes the container of the driver's seat on the base block.
  void seatHoldsTheChest() {
    // Writes the shape's side of the link, so that the way from block 60 leads to controller 300
    // and from there to chest 400. Tests that need a part's container call this before they send
    // anything.
    m_pCreations->getChildShape(60)->m_uControllerId = 300;
    m_pCreations->getController(300)->m_iContainerId = kChest;
  }
  void addBlock(uint32_t uBody, uint32_t uId, uint8_t uRestrictions) {
    std::shared_ptr<RigidBody> pBody = m_pCreations->getBody(int32_t(uBody));
    // The argument is merged into the body's byte and never clears a bit. For body 53, passing 0
    // keeps the paint bit set beforehand; for body 51, 0xFF over 0xFF changes nothing.
    pBody->m_uRestrictions = uint8_t(pBody->m_uRestrictions | uRestrictions);
    // The block is 2 x 1 x 1 from the origin, so it fills cells (0,0,0) and (1,0,0) of its body. A
    // build at (1,0,0) therefore collides, while (0,1,0) lies free beside it, and removing the
    // block gives back 2 items.
    addChildShape(pBody, uId, kBlock, Vec3i(0, 0, 0), Vec3i(2, 1, 1), 0x112233FFu);
  }
  // Controllers 300 on the free base, 301 on the block of body 53, 302 in the other world.
  // 300 is a driver's seat, which feeds engines and drives bearings; the others are engines.
  void addController(uint32_t uId, uint32_t uHost) {
    // The two branches have different types, so the first is converted to a pointer to the base
    // class by hand; the second then converts to it as well.
    std::shared_ptr<ControllerBase> p =
        uId == 300 ? std::shared_ptr<ControllerBase>(std::make_shared<SteeringController>(uId))
                   : std::make_shared<ElectricMotor>(uId);
    NetObj::setSelf(p);
    // The host shape is looked up here, so the block has to exist already. It also gives the
    // controller a place in the world, through block 60 for 300, 63 for 301 and 62 for 302.
    p->m_pHostShape = m_pCreations->getChildShape(uHost);
    p->m_uHostType = ControllerHost::ChildShape;
    m_pCreations->addController(uId, p);
  }
  void addBearing(uint32_t uId, uint32_t uBody, uint32_t uHost) {
    auto pJoint = std::make_shared<RotationalJoint>(uId, kBearing, 0x112233FFu);
    NetObj::setSelf(pJoint);
    // Only side A is filled in. With nothing on side B the bearing counts as free and can be
    // removed by request; a row sets side B when it wants that refused.
    pJoint->setBodyA(m_pCreations->getBody(int32_t(uBody)));
    pJoint->setChildShapeA(uHost);
    pJoint->m_posA = Vec3i(0, 0, 1);
    // The link goes both ways: the joint names its shape and the shape lists the joint with its
    // cell. Removing block 60 finds bearing 77 through the shape's side and gives its item back
    // too.
    m_pCreations->getChildShape(uHost)->addJoint(uId, Vec3i(0, 0, 1));
    m_pCreations->addJoint(pJoint);
  }

  // The sender's character holds the tool its request needs: the paint tool for painting, the
  // connect tool for wiring (other requests need none).
  void holdToolFor(uint64_t uSender, uint8_t uId) {
    // Maps the sender to its character: 20 to 7, 30 to 8, anyone else to -1. For the stranger the
    // lookup finds no character and the helper returns, so rows sent by it need no special case.
    const int32_t iCharacter = uSender == kA ? 7 : uSender == kB ? 8 : -1;
    std::shared_ptr<Character> pCharacter = m_pCharacters->getCharacter(iCharacter);
    if (!pCharacter) return;
    if (uId == ID_R_PAINT_SHAPE_CLIENT2SERVER || uId == ID_R_PAINT_JOINT_CLIENT2SERVER ||
        uId == ID_R_PAINT_CHARACTER_CLIENT2SERVER)
      pCharacter->m_uidHeldItem = RequestRules::kPaintTool;
    else if (uId == ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER)
      pCharacter->m_uidHeldItem = RequestRules::kConnectTool;
  }
  // Takes the message id from the first byte to choose the tool, so the request must not be empty.
  // Requests that need no tool can use plain send.
  void sendHolding(uint64_t uSender, const Bytes& request) {
    holdToolFor(uSender, request[0]);
    send(uSender, request);
  }

  static bool holdsText(const std::vector<Bytes>& vecMessages, const std::string& sText) {
    // Searches the raw bytes of each message. The string is made from a begin and an end, so zero
    // bytes inside a message do not cut it short before the text is reached.
    for (const Bytes& m : vecMessages)
      if (std::string(m.begin(), m.end()).find(sText) != std::string::npos) return true;
    return false;
  }

  // Everything a request may change, compared whole before and after a refusal.
  struct Snapshot {
    // Slots are stored in a fixed order of container and index. Moving an item to another slot
    // therefore counts as a change, even if the totals stay equal.
    std::vector<std::pair<Uuid, uint16_t>> vecSlots;
    std::vector<std::tuple<uint32_t, size_t, uint32_t, Vec3i>>
        vecBodies; // body, shapes, first colour, first size
    // Holds two kinds of entry in turn: for each joint that exists its id and colour, then one
    // number per controller for its connections. A joint that vanishes makes the list shorter, so
    // the comparison fails.
    std::vector<uint32_t> vecJoints;
    std::vector<float> vecCharacterColors;
    size_t uLifts = 0;
    size_t uLiftBodies = 0;
    bool bLiftAlive = false;
    std::vector<int32_t> vecWorldObjects; // the seat's user and revision, the unit's life, the lift job
    // Compares member by member, so a field added to Snapshot has to be added here as well;
    // otherwise it is collected but never compared.
    bool operator==(const Snapshot& o) const {
      return vecSlots == o.vecSlots && vecBodies == o.vecBodies && vecJoints == o.vecJoints &&
             vecCharacterColors == o.vecCharacterColors && uLifts == o.uLifts &&
             uLiftBodies == o.uLiftBodies && bLiftAlive == o.bLiftAlive &&
             vecWorldObjects == o.vecWorldObjects;
    }
  };
  Snapshot snapshot() const {
    Snapshot s;
    // The containers of both players are read whoever sent the request, so a refusal that charged
    // the wrong player would show. All five ids exist once SetUp has run.
    for (int32_t iId : {kInvA, kCarryA, kInvB, kCarryB, kChest}) {
      Container* p = m_pContainers->getContainer(iId);
      for (uint16_t u = 0; u < p->getSize(); ++u)
        s.vecSlots.emplace_back(p->getSlot(u).uuid, p->getSlot(u).uQuantity);
    }
    for (uint32_t uBody : {kFree, kLocked, kElsewhere, kPaintLocked}) {
      // Of each body, the number of shapes plus the colour and size of the first one are kept.
      // That catches a block added, removed, painted, or cut in two by an area paint. A body
      // without shapes is recorded with zeros.
      const auto& vecShapes = m_pCreations->getBodyChildShapes(int32_t(uBody));
      s.vecBodies.emplace_back(uBody, vecShapes.size(), vecShapes.empty() ? 0u : vecShapes[0]->getColor(),
                               vecShapes.empty() ? Vec3i(0, 0, 0) : vecShapes[0]->getSize());
    }
    for (uint32_t uJoint : {77u, 78u})
      if (const auto pJoint = m_pCreations->getJoint(uJoint)) {
        s.vecJoints.push_back(uJoint);
        s.vecJoints.push_back(pJoint->getColor());
      }
    for (int32_t iCharacter : {7, 8, kWoc}) {
      const Color& c = m_pCharacters->getCharacter(iCharacter, true)->m_color;
      s.vecCharacterColors.insert(s.vecCharacterColors.end(), {c.r, c.g, c.b, c.a});
    }
    for (uint32_t uController : {300u, 301u, 302u}) {
      const auto p = m_pCreations->getController(uController);
      // Packs both counts into one number: 2 child controllers and 1 child joint give 2001. The
      // two parts stay apart as long as there are fewer than 1000 joints.
      s.vecJoints.push_back(uint32_t(p->getChildren().size() * 1000 + p->getChildJoints().size()));
    }
    s.uLifts = m_pLifts->getLifts().size();
    s.uLiftBodies = pLiftOfB->getBodies().size();
    s.bLiftAlive = !pLiftOfB->wantsDestroyOrUnload();
    // Two seats are watched: that of harvestable 40, where -1 stands for nobody, and the driver's
    // seat of controller 300, where -2 stands for a controller without a seat component.
    const auto pUser = pSeat->getSeat()->getUser();
    SeatComponent* pDriversSeat = m_pCreations->getController(300)->getSeatComponent();
    s.vecWorldObjects = {pUser ? pUser->getId() : -1, pDriversSeat ? pDriversSeat->getUserId() : -2,
                         pSeat->getRevision(),        pUnit->wantsDestroyOrUnload() ? 1 : 0,
                         importing(kA) ? 1 : 0,       importing(kB) ? 1 : 0};
    return s;
  }
  bool importing(uint64_t uUser) const {
    // A server that has no import manager yet counts as not importing, so the snapshot can be
    // taken before any import was asked for.
    CreationImportExportManager* p = CreationImportExportManager::of(*server.getClientCommunication());
    return p && p->isImporting(uUser);
  }
  int64_t count(int32_t iContainer, const Uuid& uuid) const {
    return m_pContainers->getContainer(iContainer)->count(uuid);
  }

  // Request builders, laid out as a client writes them.
  static CreateShapeRecord block(uint32_t uBody, uint32_t uShape, const Vec3i& position) {
    // Fills in only what, where and on which shape; size, axes, quantity and slot keep the
    // record's defaults. As such it costs one block, which the tests count as 40 to 39. Rows
    // change single fields afterwards to break one rule at a time.
    CreateShapeRecord r;
    r.uTargetId = uBody;
    r.uTargetShapeId = uShape;
    r.uTargetType = BuildTarget::Body;
    r.shapeUuid = kBlock;
    r.position = position;
    return r;
  }
  static Bytes create(const CreateShapeRecord& r) {
    uint8_t arr[CreateShapeRecord::kSize];
    r.toBytes(arr);
    return reversed(ID_R_CREATE_SHAPE_CLIENT2SERVER, arr, CreateShapeRecord::kSize);
  }
  static ShapeTargetRecord target(uint32_t uBody, uint32_t uShape, uint8_t uType = BuildTarget::Body) {
    ShapeTargetRecord r;
    r.uBodyId = uBody;
    r.uShapeId = uShape;
    r.uTargetType = uType;
    return r;
  }
  // Shape id 0 goes with an area in place of a single shape. The end cell is not part of the area:
  // from (0,0,0) to (1,1,1) covers one cell, so on the 2 x 1 x 1 base only the half at x 0 is
  // painted.
  static ShapeTargetRecord areaOf(uint32_t uBody, const Vec3i& start, const Vec3i& end, uint32_t uColor) {
    ShapeTargetRecord r = target(uBody, 0);
    r.areaStart = start;
    r.areaEnd = end;
    r.uColor = uColor;
    return r;
  }
  static Bytes remove(const ShapeTargetRecord& r) {
    // The buffer has the larger paint size because toBytes is not told which of the two forms is
    // wanted. Only the first kRemoveSize bytes are then reversed and sent.
    uint8_t arr[ShapeTargetRecord::kPaintSize];
    r.toBytes(arr);
    return reversed(ID_R_REMOVE_SHAPE_CLIENT2SERVER, arr, ShapeTargetRecord::kRemoveSize);
  }
  static Bytes paint(const ShapeTargetRecord& r) {
    uint8_t arr[ShapeTargetRecord::kPaintSize];
    r.toBytes(arr);
    return reversed(ID_R_PAINT_SHAPE_CLIENT2SERVER, arr, ShapeTargetRecord::kPaintSize);
  }
  static Bytes pair32(uint8_t uId, uint32_t uFirst, uint32_t uSecond) {
    // Joint and character paint travel as one reversed 8-byte record: the id, then the colour.
    uint8_t arr[8];
    // The values are copied in the machine's own order and turned round by reversed. On a
    // little-endian machine joint 77 with kRed goes out as FF 00 00 FF, then 00 00 00 4D: the
    // colour first on the wire, each value with its highest byte in front.
    std::memcpy(arr, &uFirst, 4);
    std::memcpy(arr + 4, &uSecond, 4);
    return reversed(uId, arr, 8);
  }
  // The values keep their order here and only their bytes are big-endian, unlike a reversed
  // record, where the last field comes first. One id of 77 gives a message of five bytes.
  static Bytes ids(uint8_t uId, std::initializer_list<uint32_t> values) {
    Bytes v{uId};
    for (uint32_t u : values)
      be32(v, u);
    return v;
  }
  static Bytes connect(uint8_t uFlags, uint32_t uSource, uint32_t uTarget) {
    // Flags at 0, source at 1, target at 5, so after the reversal the target leads and the flags
    // come last. For 0x11, 300 and 301 on a little-endian machine, the bytes after the id are 00
    // 00 01 2D, 00 00 01 2C, 11.
    uint8_t arr[9] = {uFlags};
    std::memcpy(arr + 1, &uSource, 4);
    std::memcpy(arr + 5, &uTarget, 4);
    return reversed(ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER, arr, 9);
  }
  // Message 48 as a client writes it: the ids, then the placement (one cell up) reversed whole.
  static Bytes weld(uint32_t uFirst, uint32_t uSecond) {
    // Both ids are written in order and only the placement after them is reversed, so the record
    // cannot go through the shared helper as a whole. The row that moves a joint counts on the ids
    // filling bytes 1 to 8.
    Bytes v{ID_R_CREATE_JOINT_CLIENT2SERVER};
    be32(v, uFirst);
    be32(v, uSecond);
    JointPlacementRecord r;
    r.grid.position = Vec3i(0, 0, 1);
    uint8_t arr[JointPlacementRecord::kSize];
    r.toBytes(arr);
    for (uint32_t i = JointPlacementRecord::kSize; i-- > 0;)
      v.push_back(arr[i]);
    return v;
  }
  static ContainerAction move(uint32_t uFrom, uint16_t uSlot, uint32_t uTo, uint16_t uSlot2,
                              uint16_t uQuantity) {
    // Side a is the source and side b the destination. The quantity is set on the source alone;
    // the destination names just its container and slot.
    ContainerAction a;
    a.uType = 7;
    a.a.uB = uFrom;
    a.a.uSecond = uSlot;
    a.a.uFirst = uQuantity;
    a.b.uB = uTo;
    a.b.uSecond = uSlot2;
    a.bFlag = true;
    return a;
  }
  static Bytes transaction(const std::vector<ContainerAction>& vecActions) {
    BitStream stream;
    // EXPECT is used since ASSERT cannot stand in a function that returns a value. The stream's
    // bytes are returned as written, with no id put in front, so the writer itself has to begin
    // with the message id.
    EXPECT_TRUE(writeContainerTransaction(stream, vecActions));
    return Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
  }
  static Bytes lift(int32_t iBody, int32_t iHeight = 1) {
    // Body 0 asks for a lift with nothing on it. The default height of 1 is within bounds, and the
    // row that wants a refusal passes 21.
    CreateLiftRecord r;
    r.position = Vec3i(8, 8, 0);
    r.iHeight = iHeight;
    r.iBodyId = iBody;
    uint8_t arr[CreateLiftRecord::kSize];
    r.toBytes(arr);
    return reversed(ID_R_CREATE_LIFT_CLIENT2SERVER, arr, CreateLiftRecord::kSize);
  }
};

// --- Refusals: nothing changes anywhere, only the sender may hear about it ---

struct Refusal {
  const char* szName;
  uint64_t uSender;
  // Receives the fixture so that a row can prepare its own case: empty a slot, move a character,
  // hold a tool. The test calls it before the snapshot, so this preparation is not taken for an
  // effect of the request.
  std::function<Bytes(HostWithTwoClients&)> fnRequest;
  const char* szLog = nullptr;     // a line the host writes, when the refusal is logged
  const char* szHudText = nullptr; // what the sender is told, when it is told anything
  // False leaves the character's hand as the row prepared it. If it stayed true, holdToolFor would
  // supply the right tool and the refusal for a missing tool could not occur.
  bool bHoldsTool = true;          // the sender holds the tool its request needs (paint, connect)
};

// Makes the test framework print a row by its name. It is found through the namespace of the type,
// so it must stay beside Refusal.
void PrintTo(const Refusal& row, std::ostream* pOut) { *pOut << row.szName; }

class RequestRefusal : public HostWithTwoClients, public ::testing::WithParamInterface<Refusal> {};

// The steps depend on each other: build the request, hand out the tool, take the snapshot, send,
// compare. A row that names no log line is not checked for one, but a row without a text for the
// sender does demand that the sender hears nothing.
TEST_P(RequestRefusal, LeavesContainersAndWorldUnchanged) {
  const Refusal& row = GetParam();
  const Bytes request = row.fnRequest(*this);
  if (row.bHoldsTool) holdToolFor(row.uSender, request[0]);
  const Snapshot before = snapshot();
  send(row.uSender, request);
  EXPECT_TRUE(snapshot() == before);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  if (row.szLog) {
    EXPECT_TRUE(m_console.contains(row.szLog)) << row.szLog;
  }
  // The queue is emptied once and kept, because draining removes the messages. It also has to
  // happen before the other client's build further down, which may send messages of its own.
  const std::vector<Bytes> toSender = drain(row.uSender);
  if (row.szHudText) {
    EXPECT_TRUE(holdsText(toSender, row.szHudText)) << row.szHudText;
  } else {
    EXPECT_TRUE(toSender.empty());
  }
  // When the stranger is the sender, both clients are checked; otherwise the one that did not ask.
  for (uint64_t u : {kA, kB}) {
    if (u != row.uSender) {
      EXPECT_TRUE(drain(u).empty()) << "client " << u << " heard of it";
    }
  }

  // The host goes on serving the other client.
  const uint64_t uOther = row.uSender == kA ? kB : kA;
  // The count is read just before the build, so the check is for a difference of one block. It
  // holds even where the row altered an inventory.
  const int64_t iBefore = count(uOther == kA ? kInvA : kInvB, kBlock);
  send(uOther, create(block(kFree, 60, Vec3i(0, uOther == kA ? 1 : 2, 0))));
  EXPECT_EQ(count(uOther == kA ? kInvA : kInvB, kBlock), iBefore - 1);
}

using H = HostWithTwoClients;
INSTANTIATE_TEST_SUITE_P(
    Requests, RequestRefusal,
    ::testing::Values(
        // 9: a join before any hello
        Refusal{"JoinFromAStranger", kStranger,
                [](H&) {
                  // The name is announced with length 1 and carries its one character, so the
                  // message is complete. What stops it is that 99 was never connected.
                  return Bytes{ID_R_JOIN_REQUEST_CLIENT2SERVER, 0, 1, 'x'};
                },
                "Received a network message from an unknown client"},
        // 34: create shape
        Refusal{"CreateFromAStranger", kStranger,
                [](H&) { return H::create(H::block(kFree, 60, Vec3i(0, 1, 0))); },
                "Received a network message from an unknown client"},
        Refusal{"CreatePastTheCellRangeOfItsBody", kA,
                [](H& t) {
                  // Standing by the far cell, so that the cell range refuses it, not the reach.
                  t.m_pCharacters->getCharacter(7)->m_position = Vec3(10000.0f, 0.0f, 0.0f);
                  // A cell measures 0.25 m, so cell 40000 lies at 10000 m, where the character was
                  // just placed.
                  return H::create(H::block(kFree, 60, Vec3i(40000, 0, 0)));
                },
                "asked for a shape past the cell range of its body"},
        Refusal{"CreateOnABodyOfAnotherWorld", kA,
                [](H&) { return H::create(H::block(kElsewhere, 62, Vec3i(0, 0, 1))); }},
        Refusal{"CreateOnAShapeThatForbidsBuilding", kA,
                [](H&) { return H::create(H::block(kLocked, 61, Vec3i(0, 0, 1))); }},
        Refusal{"CreateInsideAnotherShape", kA,
                [](H&) { return H::create(H::block(kFree, 60, Vec3i(1, 0, 0))); }, "failed due to collision"},
        Refusal{"CreateAHugeBlock", kA,
                [](H&) {
                  CreateShapeRecord r = H::block(kFree, 60, Vec3i(0, 1, 0));
                  // Too long for any block, whatever the inventory holds. The size itself is
                  // refused, and the line repeats it.
                  r.size = Vec3i(1000, 1, 1);
                  return H::create(r);
                },
                "asked for a block of size 1000 1 1"},
        Refusal{"CreateMoreThanTheInventoryHolds", kA,
                [](H&) {
                  CreateShapeRecord r = H::block(kFree, 60, Vec3i(0, 1, 0));
                  // A length of 41 passes the size check but costs 41 items, one more than the 40
                  // in the inventory. Nothing may be taken for the 40 that were there.
                  r.size = Vec3i(41, 1, 1);
                  return H::create(r);
                }},
        Refusal{"CreateFromASlotPastTheInventory", kA,
                [](H&) {
                  CreateShapeRecord r = H::block(kFree, 60, Vec3i(0, 1, 0));
                  // Slots run from 0 to 5, so 6 is the first index past the end.
                  r.iInventorySlot = 6;
                  return H::create(r);
                }},
        Refusal{"CreateWithAxesThatAreNotUnitVectors", kA,
                [](H&) {
                  CreateShapeRecord r = H::block(kFree, 60, Vec3i(0, 1, 0));
                  r.xAxis = Vec3i(2, 0, 0);
                  return H::create(r);
                },
                "sent a create-shape request out of bounds"},
        Refusal{"CreateAJointOnAShapeOfAnotherWorldNamingNoBody", kA,
                [](H&) {
                  // Body 0 names no body, so the world can only be judged through shape 62, which
                  // lies on body 52 in the other world.
                  CreateShapeRecord r = H::block(0, 62, Vec3i(0, 0, 1));
                  r.shapeUuid = kBearing;
                  return H::create(r);
                }},
        Refusal{"CreateAJointOnAShapeOfAnotherBody", kA,
                [](H&) {
                  // Body 50 is in the sender's world, but shape 62 is not one of its shapes. The
                  // handler has to check that the two belong together, not just each by itself.
                  CreateShapeRecord r = H::block(kFree, 62, Vec3i(0, 0, 1));
                  r.shapeUuid = kBearing;
                  return H::create(r);
                }},
        Refusal{"CreateOnAnotherPlayersLift", kA,
                [](H& t) {
                  CreateShapeRecord r = H::block(t.pLiftOfB->getId(), 0, Vec3i(0, 0, 1));
                  r.uTargetType = BuildTarget::Lift;
                  return H::create(r);
                }},
        Refusal{"CreateAnUnknownShape", kA,
                [](H&) {
                  CreateShapeRecord r = H::block(kFree, 60, Vec3i(0, 1, 0));
                  r.shapeUuid = kUnknown;
                  return H::create(r);
                },
                nullptr, "Your host does not support that shape"},
        // 35: remove
        Refusal{"RemoveAShapeThatForbidsErasing", kA, [](H&) { return H::remove(H::target(kLocked, 61)); }},
        Refusal{"RemoveAShapeOfAnotherWorld", kA, [](H&) { return H::remove(H::target(kElsewhere, 62)); }},
        Refusal{"RemoveAShapeNamingAnotherBody", kA, [](H&) { return H::remove(H::target(kFree, 61)); }},
        Refusal{"RemoveAnotherPlayersLift", kA,
                [](H& t) { return H::remove(H::target(t.pLiftOfB->getId(), 0, BuildTarget::Lift)); },
                "which is not its own lift in its world"},
        Refusal{"RemoveIntoAFullInventory", kA,
                [](H& t) {
                  // Slots 3 to 5 take an unrelated item, so none is free and nothing can be
                  // stacked there. Only slot 0 is left for the blocks that would come back.
                  for (uint16_t u = 3; u < 6; ++u)
                    t.m_pContainers->getContainer(kInvA)->setSlot(u, ContainerSlot{kUnknown, 1});
                  // With 255 of 256, slot 0 has room for one more block, but the base gives back
                  // 2. The removal is refused as a whole: the block stays and no single item is
                  // handed over.
                  t.m_pContainers->getContainer(kInvA)->setSlot(0, ContainerSlot{kBlock, 255});
                  return H::remove(H::target(kFree, 60));
                },
                nullptr, "#{INFO_INVENTORY_FULL}"},
        // 36: paint; survival games spend one paint item, so a refusal that spent it would show
        Refusal{"PaintAShapeOfAnotherWorld", kA,
                [](H&) {
                  ShapeTargetRecord r = H::target(kElsewhere, 62);
                  r.uColor = kRed;
                  return H::paint(r);
                }},
        Refusal{"PaintAnAreaOfABodyThatForbidsPainting", kA,
                [](H&) { return H::paint(H::areaOf(kPaintLocked, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kRed)); }},
        Refusal{"PaintAnAreaWithoutBlocks", kA,
                [](H&) { return H::paint(H::areaOf(kFree, Vec3i(10, 10, 10), Vec3i(12, 12, 12), kRed)); }},
        Refusal{"PaintAnInvertedArea", kA,
                [](H&) { return H::paint(H::areaOf(kFree, Vec3i(2, 0, 0), Vec3i(0, 1, 1), kRed)); }},
        Refusal{"PaintAShapeThatForbidsPainting", kA,
                [](H&) {
                  ShapeTargetRecord r = H::target(kLocked, 61);
                  r.uColor = kRed;
                  return H::paint(r);
                }},
        Refusal{"PaintALift", kA,
                [](H&) {
                  // Body and shape are valid and paintable; only the target type is wrong. A
                  // handler that ignored the type would paint block 60.
                  ShapeTargetRecord r = H::target(kFree, 60, BuildTarget::Lift);
                  r.uColor = kRed;
                  return H::paint(r);
                }},
        Refusal{"PaintWithoutPaintInASurvivalGame", kA,
                [](H& t) {
                  // Slot 1 held all the paint this player had, so clearing it leaves none to pay
                  // with.
                  t.m_pContainers->getContainer(kInvA)->setSlot(1, ContainerSlot{});
                  ShapeTargetRecord r = H::target(kFree, 60);
                  r.uColor = kRed;
                  return H::paint(r);
                }},
        // 37: joint paint
        Refusal{"PaintAJointOfAnotherWorld", kA,
                [](H&) { return H::pair32(ID_R_PAINT_JOINT_CLIENT2SERVER, 78, kRed); }},
        Refusal{"PaintAJointOfABodyThatForbidsPainting", kA,
                [](H& t) {
                  // Bearing 77 sits on body 50, so the body's restriction must be applied to its
                  // joint too. The byte is set in this row alone because other rows paint on body
                  // 50.
                  t.m_pCreations->getBody(int32_t(kFree))->m_uRestrictions = ShapeRestriction::Paint;
                  return H::pair32(ID_R_PAINT_JOINT_CLIENT2SERVER, 77, kRed);
                }},
        Refusal{"PaintAJointWithoutPaint", kA,
                [](H& t) {
                  t.m_pContainers->getContainer(kInvA)->setSlot(1, ContainerSlot{});
                  return H::pair32(ID_R_PAINT_JOINT_CLIENT2SERVER, 77, kRed);
                }},
        Refusal{"PaintAJointThatDoesNotExist", kA,
                [](H&) { return H::pair32(ID_R_PAINT_JOINT_CLIENT2SERVER, 999, kRed); }},
        // 38: character paint; a type that does not enable painting keeps its colour
        Refusal{"PaintACharacterWhoseTypeForbidsIt", kA,
                [](H&) { return H::pair32(ID_R_PAINT_CHARACTER_CLIENT2SERVER, 8, kRed); }},
        Refusal{"PaintACharacterThatDoesNotExist", kA,
                [](H&) { return H::pair32(ID_R_PAINT_CHARACTER_CLIENT2SERVER, 999, kRed); }},
        // 39: remove joint
        Refusal{"RemoveAJointOfAnotherWorld", kA,
                [](H&) { return H::ids(ID_R_REMOVE_JOINT_CLIENT2SERVER, {78}); }},
        Refusal{"RemoveABearingWithAShapeOnEachSide", kA,
                [](H& t) {
                  // Nothing was on the far side of bearing 77. With shape 61 there it has a shape
                  // on each side and is no longer free to be removed.
                  t.m_pCreations->getJoint(77)->setChildShapeB(61);
                  return H::ids(ID_R_REMOVE_JOINT_CLIENT2SERVER, {77});
                }},
        Refusal{"RemoveAJointIntoAFullInventory", kA,
                [](H& t) {
                  Container* p = t.m_pContainers->getContainer(kInvA);
                  // The loop starts at slot 2, which holds the 2 bearings. Left as it was, the
                  // bearing given back would be stacked onto them and the inventory would not be
                  // full.
                  for (uint16_t u = 2; u < 6; ++u)
                    p->setSlot(u, ContainerSlot{kUnknown, 1});
                  return H::ids(ID_R_REMOVE_JOINT_CLIENT2SERVER, {77});
                },
                nullptr, "#{INFO_INVENTORY_FULL}"},
        Refusal{"RemoveAJointWhileNoTransactionCanOpen", kA,
                [](H& t) {
                  t.m_pContainers->beginTransaction();
                  return H::ids(ID_R_REMOVE_JOINT_CLIENT2SERVER, {77});
                }},
        // 33: loot from another player's inventory, or more than the slot holds
        Refusal{"DropLootFromAnotherPlayersInventory", kA,
                [](H&) {
                  // The three values are container, slot and quantity. B does hold 40 blocks in
                  // slot 0, so only the ownership of container 200 speaks against the request.
                  return H::ids(ID_R_LOOT_PICKUP_CLIENT2SERVER, {uint32_t(kInvB), 0, 5});
                },
                "tried to drop loot from container 200 it may not open"},
        Refusal{"DropLootPastTheSlots", kA,
                [](H&) {
                  return H::ids(ID_R_LOOT_PICKUP_CLIENT2SERVER, {uint32_t(kInvA), 6, 1});
                },
                "sent a loot request out of bounds"},
        Refusal{"DropMoreLootThanTheSlotHolds", kA,
                [](H&) {
                  // Slot 0 holds 40, so 41 is the smallest quantity it cannot give. The whole drop
                  // is refused and not cut down to 40.
                  return H::ids(ID_R_LOOT_PICKUP_CLIENT2SERVER, {uint32_t(kInvA), 0, 41});
                }},
        Refusal{"DropLootFromAMissingContainer", kA,
                [](H&) {
                  return H::ids(ID_R_LOOT_PICKUP_CLIENT2SERVER, {12345, 0, 1});
                },
                "Failed to drop from container with id: 12345"},
        // 42, 43, 52: lifts
        Refusal{"CreateALiftTooHigh", kA, [](H&) { return H::lift(0, 21); },
                "sent a create-lift request out of bounds"},
        Refusal{"CollectAnotherPlayersLift", kA,
                [](H& t) { return H::ids(ID_R_LIFT_COLLECT_CLIENT2SERVER, {t.pLiftOfB->getId()}); },
                "which is not its own lift in its world"},
        Refusal{"SendLiftInputCutShort", kB,
                [](H& t) { return H::ids(ID_R_LIFT_DATA_CLIENT2SERVER, {t.pLiftOfB->getId()}); },
                "sent lift data too short"},
        Refusal{"SendInputForAnotherPlayersLift", kA,
                [](H& t) {
                  // Carries the second value that the cut-short row leaves out, so the length is
                  // right and the owner of the lift is what gets checked.
                  return H::ids(ID_R_LIFT_DATA_CLIENT2SERVER, {t.pLiftOfB->getId(), 1});
                },
                "of another player; dropped"},
        // 45: import onto someone else's lift, or announce more text than an import may hold
        Refusal{"ImportOntoAnotherPlayersLift", kA,
                [](H& t) {
                  // Lift id, announced length of the text and number of bytes that follow; the
                  // three bytes after them match that last 3. The message is therefore well formed
                  // and fails on the owner of the lift.
                  Bytes v = H::ids(ID_R_IMPORT_CREATION, {t.pLiftOfB->getId(), 3, 3});
                  v.insert(v.end(), {0x30, '{', '}'});
                  return v;
                },
                "which is not its own lift in its world"},
        Refusal{"ImportAnnouncingTooLongAText", kB,
                [](H& t) {
                  // B names its own lift, so ownership passes and the announced length decides:
                  // 0x1000000 is the 16777216 of the log line. Only three bytes travel with it, so
                  // the host must refuse on the number before making room for it.
                  Bytes v = H::ids(ID_R_IMPORT_CREATION, {t.pLiftOfB->getId(), 0x1000000, 3});
                  v.insert(v.end(), {0x30, '{', '}'});
                  return v;
                },
                "sent an import of 16777216 bytes"},
        // 44: wiring nothing that exists
        Refusal{"ConnectControllersThatDoNotExist", kA, [](H&) { return H::connect(0x11, 900, 901); }},
        Refusal{"ConnectToAControllerOfAnotherWorld", kA, [](H&) { return H::connect(0x11, 300, 302); }},
        Refusal{"ConnectFromAControllerOfAnotherWorld", kA, [](H&) { return H::connect(0x11, 302, 300); }},
        Refusal{"ConnectToAJointOfAnotherWorld", kA, [](H&) { return H::connect(0x12, 300, 78); }},
        Refusal{"ConnectPastTheConnectionsARecordHolds", kA,
                [](H& t) {
                  // Children 1000 to 1254 fill the source up to 255 connections, and the request
                  // asks for one more. They are added before the snapshot, which records 255000
                  // for controller 300 both times.
                  for (uint32_t u = 0; u < 255; ++u) {
                    auto pEngine = std::make_shared<ElectricMotor>(1000 + u);
                    NetObj::setSelf(pEngine);
                    t.m_pCreations->getController(300)->addChild(pEngine);
                  }
                  return H::connect(0x11, 300, 301);
                },
                "past its connections"},
        Refusal{"DisconnectWhatIsNotConnected", kA, [](H&) { return H::connect(0x21, 300, 301); }},
        // 36-38, 44: painting and wiring are for the holder of the paint and the connect tool
        Refusal{"PaintWithoutThePaintTool", kA,
                [](H&) { return H::paint(H::areaOf(kFree, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kRed)); },
                "tried to paint a shape without holding the paint tool", nullptr, false},
        Refusal{"PaintAJointHoldingTheConnectTool", kB,
                [](H& t) {
                  // Holding some tool is not enough: B's character has the connect tool while the
                  // request is to paint. The last argument of the row is false, so this choice is
                  // not overwritten.
                  t.m_pCharacters->getCharacter(8)->m_uidHeldItem = RequestRules::kConnectTool;
                  return H::pair32(ID_R_PAINT_JOINT_CLIENT2SERVER, 77, kRed);
                },
                "tried to paint a joint without holding the paint tool", nullptr, false},
        Refusal{"PaintACharacterWithoutThePaintTool", kA,
                [](H&) { return H::pair32(ID_R_PAINT_CHARACTER_CLIENT2SERVER, 7, kRed); },
                "tried to paint a character without holding the paint tool", nullptr, false},
        Refusal{"WireHoldingThePaintTool", kA,
                [](H& t) {
                  t.m_pCharacters->getCharacter(7)->m_uidHeldItem = RequestRules::kPaintTool;
                  return H::connect(0x11, 300, 301);
                },
                "tried to wire parts without holding the connect tool", nullptr, false},
        // 47: join bodies of another world, or a body with itself
        Refusal{"AttachABodyOfAnotherWorld", kA,
                [](H&) {
                  return H::ids(ID_R_ATTACH_BODIES_CLIENT2SERVER, {kFree, kElsewhere});
                }},
        Refusal{"AttachABodyToItself", kA,
                [](H&) {
                  return H::ids(ID_R_ATTACH_BODIES_CLIENT2SERVER, {kFree, kFree});
                }},
        Refusal{"AttachBodiesThatAreNotStatic", kA,
                [](H&) {
                  return H::ids(ID_R_ATTACH_BODIES_CLIENT2SERVER, {kFree, kPaintLocked});
                }},
        // 31: the held item of another player's character
        Refusal{"HoldAnItemForAnotherPlayersCharacter", kA,
                [](H&) {
                  // Character 8 is B's, while A sends the request.
                  Bytes v = H::ids(ID_R_HELD_ITEM_CLIENT2SERVER, {8});
                  // Fills up with zeros to the full record: 4 bytes of character id, 16 of item
                  // uuid and 4 of value make 24, after the id byte. Otherwise the length would be
                  // refused and the ownership check never reached.
                  v.resize(1 + 24, 0);
                  return v;
                }},
        // Ids no client sends.
        Refusal{"ChunkFromAClient", kA,
                [](H&) {
                  return Bytes{ID_R_CHUNK, 0, 1, 2};
                },
                "Unprocessed network message. Id: 20"},
        Refusal{"IdPastTheCatalogue", kB,
                [](H&) {
                  return Bytes{200, 1, 2, 3};
                },
                "Unprocessed network message. Id: 200"}),
    NameField<&Refusal::szName>());

// Every request that acts at a place in the world is refused, with a line naming the sender and
// what it asked, when the place lies past the sender's reach from its character: a forged client
// cannot build, remove, paint, wire, set or lift from across the world.
Bytes fromAfar(H& t, uint64_t uSender, Bytes request) {
  // Tells only the two players apart: any sender other than A gets B's character. It must not be
  // used for the stranger.
  const int32_t iCharacter = uSender == kA ? 7 : 8;
  // 400 by 300 m from the origin is 500 m across the ground, far from every object SetUp places.
  // The position is not part of the snapshot, and only the sender is moved, so the other client
  // can still build afterwards.
  t.m_pCharacters->getCharacter(iCharacter)->m_position = Vec3(400.0f, -300.0f, 20.0f);
  return request;
}

// Feeds the same test as the table above under another prefix. Each row would pass the checks on
// owner, world and tool, and names the line for its kind of action, so a reach check missing from
// one handler fails in one row.
INSTANTIATE_TEST_SUITE_P(
    OutOfReach, RequestRefusal,
    ::testing::Values(
        Refusal{"Build", kA,
                [](H& t) { return fromAfar(t, kA, H::create(H::block(kFree, 60, Vec3i(0, 1, 0)))); },
                "Client 20 asked to build at"},
        Refusal{"BuildOnTheGround", kA,
                [](H& t) {
                  // Building on the terrain names neither body nor shape, so the distance has to
                  // be taken from the position in the request.
                  CreateShapeRecord r = H::block(0, 0, Vec3i(0, 0, 0));
                  r.uTargetType = BuildTarget::TerrainSurface;
                  return fromAfar(t, kA, H::create(r));
                },
                "Client 20 asked to build at"},
        Refusal{"RemoveAShape", kA, [](H& t) { return fromAfar(t, kA, H::remove(H::target(kFree, 60))); },
                "Client 20 asked to remove a shape at"},
        Refusal{"PaintAShape", kA, [](H& t) { return fromAfar(t, kA, H::paint(H::target(kFree, 60))); },
                "Client 20 asked to paint a shape at"},
        Refusal{"PaintAnArea", kA,
                [](H& t) {
                  return fromAfar(t, kA, H::paint(H::areaOf(kFree, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kRed)));
                },
                "Client 20 asked to paint a shape at"},
        Refusal{"PaintAJoint", kA,
                [](H& t) { return fromAfar(t, kA, H::pair32(ID_R_PAINT_JOINT_CLIENT2SERVER, 77, kRed)); },
                "Client 20 asked to paint a joint at"},
        Refusal{"RemoveAJoint", kA,
                [](H& t) { return fromAfar(t, kA, H::ids(ID_R_REMOVE_JOINT_CLIENT2SERVER, {77})); },
                "Client 20 asked to remove a joint at"},
        Refusal{"Connect", kA, [](H& t) { return fromAfar(t, kA, H::connect(0x12, 300, 77)); },
                "Client 20 asked to connect a part at"},
        Refusal{"ChangeAPartsSettings", kA,
                [](H& t) {
                  return fromAfar(t, kA, H::ids(ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER, {300, 0}));
                },
                "Client 20 asked to change a part's settings at"},
        Refusal{"PlaceALift", kA, [](H& t) { return fromAfar(t, kA, H::lift(0)); },
                "Client 20 asked to place a lift at"},
        Refusal{"CollectALift", kB,
                [](H& t) {
                  // B collects its own lift, so only the distance is left to refuse it. The same
                  // holds for the rows that remove the lift and import onto it.
                  return fromAfar(t, kB, H::ids(ID_R_LIFT_COLLECT_CLIENT2SERVER, {t.pLiftOfB->getId()}));
                },
                "Client 30 asked to collect its lift at"},
        Refusal{"RemoveALift", kB,
                [](H& t) {
                  return fromAfar(t, kB, H::remove(H::target(t.pLiftOfB->getId(), 0, BuildTarget::Lift)));
                },
                "Client 30 asked to remove its lift at"},
        Refusal{"ImportOntoItsLift", kB,
                [](H& t) {
                  Bytes v = H::ids(ID_R_IMPORT_CREATION, {t.pLiftOfB->getId(), 3, 3});
                  v.insert(v.end(), {0x30, '{', '}'});
                  return fromAfar(t, kB, v);
                },
                "Client 30 asked to import a creation onto its lift at"},
        Refusal{"Weld", kA, [](H& t) { return fromAfar(t, kA, H::weld(60, 63)); },
                "Client 20 asked to weld onto a shape at"},
        Refusal{"MoveAJoint", kA,
                [](H& t) {
                  Bytes v = H::weld(60, 63);
                  // Moving a joint uses the layout of a weld with the joint's id added, so the
                  // weld message is reused under the other message id.
                  v[0] = ID_R_MOVE_JOINT_CLIENT2SERVER;
                  const Bytes joint = H::ids(0, {77});
                  // Offset 9 is the id byte plus two ids of 4 bytes, so the joint's id lands
                  // between them and the placement. The first byte of the helper message is
                  // skipped, being only its placeholder id of 0.
                  v.insert(v.begin() + 9, joint.begin() + 1, joint.end());
                  return fromAfar(t, kA, v);
                },
                "Client 20 asked to weld onto a shape at"},
        Refusal{"AttachBodies", kA,
                [](H& t) {
                  return fromAfar(t, kA, H::ids(ID_R_ATTACH_BODIES_CLIENT2SERVER, {kFree, kLocked}));
                },
                "Client 20 asked to join a body at"},
        Refusal{"SitInASeat", kA,
                [](H& t) {
                  // The driver's seat's settings with the seat request of the sender's character.
                  Bytes v = H::ids(ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER, {300});
                  v.push_back(0x80);
                  be32(v, 7);
                  return fromAfar(t, kA, v);
                },
                "Client 20 asked to change a part's settings at"},
        Refusal{"MoveItemsOutOfAPartsContainer", kA,
                [](H& t) {
                  // Without this link the chest would not be the container of a part, and no
                  // distance to a part could be checked.
                  t.seatHoldsTheChest();
                  // The first action alone would apply: the transaction goes whole or not at all.
                  return fromAfar(
                      t, kA,
                      H::transaction({H::move(kInvA, 0, kInvA, 3, 1), H::move(kChest, 0, kInvA, 4, 1)}));
                },
                "Client 20 asked to open a part's container at"},
        Refusal{
            "PaintACharacter", kA,
            [](H& t) { return fromAfar(t, kA, H::pair32(ID_R_PAINT_CHARACTER_CLIENT2SERVER, kWoc, kRed)); },
            "Client 20 asked to paint a character at"},
        Refusal{
            "CollectAUnit", kA,
            [](H& t) { return fromAfar(t, kA, H::ids(ID_R_COLLECT_UNIT_CLIENT2SERVER, {kUnitCharacter})); },
            "Client 20 asked to collect a unit at"},
        Refusal{"RemoveAHarvestable", kA,
                [](H& t) {
                  return fromAfar(t, kA, H::ids(ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER, {kHarvestable}));
                },
                "Client 20 asked to remove a harvestable at"},
        Refusal{"SitOnAHarvestable", kA,
                [](H& t) {
                  return fromAfar(t, kA, H::ids(ID_R_HARVESTABLE_SEAT_CLIENT2SERVER, {kHarvestable, 7}));
                },
                "Client 20 asked to use the seat of a harvestable at"}),
    NameField<&Refusal::szName>());

// The same requests from beside what they act on apply: the reach refuses only the far sender.
TEST_F(HostWithTwoClients, RequestsFromBesideWhatTheyActOnApply) {
  // Links chest and seat while A's character still stands where SetUp put it, within reach of the
  // base block.
  seatHoldsTheChest();
  send(kA, transaction({move(kChest, 0, kInvA, 4, 1)}));
  // One of the chest's 3 bearings moves into the empty slot 4: the inventory goes from 2 to 3 and
  // the chest from 3 to 2.
  EXPECT_EQ(count(kInvA, kBearing), 3);
  EXPECT_EQ(m_pContainers->getContainer(kChest)->getSlot(0).uQuantity, 2);

  send(kA, ids(ID_R_HARVESTABLE_SEAT_CLIENT2SERVER, {kHarvestable, 7}));
  EXPECT_EQ(pSeat->getSeat()->getUser(), m_pCharacters->getCharacter(7));
  // The same message works as a switch: the first one seats character 7, the second one lets it
  // get up.
  send(kA, ids(ID_R_HARVESTABLE_SEAT_CLIENT2SERVER, {kHarvestable, 7}));
  EXPECT_FALSE(pSeat->getSeat()->getUser());

  sendHolding(kA, pair32(ID_R_PAINT_CHARACTER_CLIENT2SERVER, kWoc, kRed));
  EXPECT_EQ(m_pCharacters->getCharacter(kWoc)->m_color, (Color{1.0f, 0.0f, 0.0f, 1.0f}));

  send(kA, ids(ID_R_COLLECT_UNIT_CLIENT2SERVER, {kUnitCharacter}));
  EXPECT_EQ(count(kCarryA, kWocShape), 1);
  EXPECT_TRUE(pUnit->wantsDestroyOrUnload());

  // A long block is reached anywhere along it: from beside its far end, 50 m from its first cell.
  const auto pLong =
      addChildShape(addBody(54, kWorld), 90, kBlock, Vec3i(0, 8, 0), Vec3i(200, 1, 1), 0x112233FFu);
  // The block starts at cell y 8, which is 2 m, and its 200 cells of 0.25 m end at x 50. Measured
  // to its first cell alone, the character would be 50 m away.
  m_pCharacters->getCharacter(7)->m_position = Vec3(50.0f, 2.0f, 0.0f);
  ShapeTargetRecord r = target(54, 90);
  r.uColor = kRed;
  sendHolding(kA, paint(r));
  EXPECT_EQ(pLong->getColor(), kRed);
  EXPECT_FALSE(m_console.contains("past its reach"));
}

// --- Requests that apply: what they cost and give back, seen through the wire ---

TEST_F(HostWithTwoClients, EachClientBuildsPaintsAndRemovesPayingFromItsOwnInventory) {
  // On either side of the 2 x 1 x 1 base, so that the two blocks stay blocks of their own (side by
  // side they would merge, and then with the base).
  send(kA, create(block(kFree, 60, Vec3i(0, 1, 0))));
  // This cell is on the other side of the base from A's block. The shapes come to three, with A's
  // at index 1 because it was added right after the base.
  send(kB, create(block(kFree, 60, Vec3i(1, -1, 0))));
  EXPECT_EQ(count(kInvA, kBlock), 39);
  EXPECT_EQ(count(kInvB, kBlock), 39);
  ASSERT_EQ(m_pCreations->getBodyChildShapes(kFree).size(), 3u);

  // B paints the block A built: one paint item of B's.
  const uint32_t uBuiltByA = m_pCreations->getBodyChildShapes(kFree)[1]->getId();
  ShapeTargetRecord r = target(kFree, uBuiltByA);
  r.uColor = kRed;
  // Replication is driven by revisions: if the colour changed without a higher revision, the host
  // would be right while clients went on showing the old colour.
  const int32_t iRevision = m_pCreations->getChildShape(uBuiltByA)->getRevision();
  sendHolding(kB, paint(r));
  EXPECT_EQ(m_pCreations->getChildShape(uBuiltByA)->getColor(), kRed);
  EXPECT_GT(m_pCreations->getChildShape(uBuiltByA)->getRevision(), iRevision)
      << "the clients must hear of the colour";
  EXPECT_EQ(count(kInvB, kPaint), 4);
  EXPECT_EQ(count(kInvA, kPaint), 5);

  // A removes the 2 x 1 x 1 base: its volume comes back to A, and the bearing it hosted.
  send(kA, remove(target(kFree, 60)));
  // The removal takes the hosted bearing along. A had 39 blocks and gets 2 for the volume of the
  // base, hence 41, and its bearings go from 2 to 3. B built here too but receives nothing.
  EXPECT_FALSE(m_pCreations->getChildShape(60));
  EXPECT_FALSE(m_pCreations->getJoint(77));
  EXPECT_EQ(count(kInvA, kBlock), 41);
  EXPECT_EQ(count(kInvA, kBearing), 3);
  EXPECT_EQ(count(kInvB, kBlock), 39);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_TRUE(drain(kA).empty());
  EXPECT_TRUE(drain(kB).empty());
}

// A body whose removal is pending (its last shape went earlier in the tick) takes no new shape:
// the shape would die with it and the item paid for it would be lost.
TEST_F(HostWithTwoClients, ABodyBeingRemovedTakesNoShapeAndCostsNothing) {
  const size_t uShapes = m_pCreations->getBodyChildShapes(kFree).size();
  const int64_t iBefore = count(kInvA, kBlock);
  // Puts the body into the state that removing its last shape would leave until the next tick,
  // while its shapes are still listed and the request looks valid.
  m_pCreations->getBody(int32_t(kFree))->setWantsDestroy();
  send(kA, create(block(kFree, 60, Vec3i(0, 1, 0))));
  EXPECT_EQ(count(kInvA, kBlock), iBefore);
  EXPECT_EQ(m_pCreations->getBodyChildShapes(kFree).size(), uShapes);
  EXPECT_TRUE(m_console.contains("built on body " + std::to_string(kFree) + ", which is being removed"));
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(HostWithTwoClients, RemovingAFreeBearingGivesItsItemBackOnce) {
  send(kA, ids(ID_R_REMOVE_JOINT_CLIENT2SERVER, {77}));
  EXPECT_FALSE(m_pCreations->getJoint(77));
  EXPECT_EQ(count(kInvA, kBearing), 3);
  // The repeated request finds no joint 77, so nothing is given back: the count stays at 3. A
  // client that sends twice must not gain an item.
  send(kA, ids(ID_R_REMOVE_JOINT_CLIENT2SERVER, {77}));
  EXPECT_EQ(count(kInvA, kBearing), 3);
}

TEST_F(HostWithTwoClients, PaintingTheWholeBlockOfAnAreaSpendsOnePaint) {
  // The area covers one of the two cells of the base, so the block has to be cut before it can be
  // painted. The revision is read first because block 60 itself survives the cut in a smaller
  // size.
  const int32_t iRevision = m_pCreations->getChildShape(60)->getRevision();
  sendHolding(kA, paint(areaOf(kFree, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kRed)));
  EXPECT_GT(m_pCreations->getChildShape(60)->getRevision(), iRevision)
      << "the cut block changed size and colour";
  EXPECT_EQ(count(kInvA, kPaint), 4);
  // The 2 x 1 x 1 base was cut: the painted half and the half outside in the old colour.
  const auto& vecShapes = m_pCreations->getBodyChildShapes(kFree);
  ASSERT_EQ(vecShapes.size(), 2u);
  // The order of the two halves is not assumed; each is judged by its position. The one at x 0
  // must be red, the one at x 1 must have kept its old colour.
  for (const auto& p : vecShapes)
    EXPECT_EQ(p->getColor(), p->getPosition().x == 0 ? kRed : 0x112233FFu);
}

TEST_F(HostWithTwoClients, AStackThatKeepsSomeItemsKeepsItsJointsUnpaid) {
  Container* pInventory = m_pContainers->getContainer(kInvA);
  pInventory->setSlot(3, ContainerSlot{kStack, 10});
  CreateShapeRecord r = block(kFree, 60, Vec3i(0, 1, 0));
  r.shapeUuid = kStack;
  // All 10 items go into the placed stack, so slot 3 is empty afterwards and the count of this
  // item drops to 0.
  r.uQuantity = 10;
  send(kA, create(r));
  ASSERT_EQ(count(kInvA, kStack), 0);
  const auto pStack = m_pCreations->getBodyChildShapes(kFree).back();
  ASSERT_EQ(pStack->getUuid(), kStack);
  // The bearing is hosted by the new stack, not by the base. It sits one cell above it and costs
  // one of the 2 bearings.
  CreateShapeRecord j = block(kFree, pStack->getId(), Vec3i(0, 1, 1));
  j.shapeUuid = kBearing;
  j.jointPosition = Vec3i(0, 1, 1);
  send(kA, create(j));
  ASSERT_EQ(count(kInvA, kBearing), 1);
  ASSERT_EQ(m_pCreations->getHostedJoints(*pStack).size(), 1u);

  // Room for 4 of the 10: the stack gives 4 and stays, and so does the bearing on it.
  pInventory->setSlot(3, ContainerSlot{kStack, 252});
  // The last two free slots are closed, so the 252 in slot 3 are the only place for more: 256 -
  // 252 leaves room for 4.
  pInventory->setSlot(4, ContainerSlot{kUnknown, 1});
  pInventory->setSlot(5, ContainerSlot{kUnknown, 1});
  send(kA, remove(target(kFree, pStack->getId())));
  // 252 plus 4 makes 256. The stack survives as the same object, and the bearing count stays at 1,
  // for a joint that remains must not also be paid back.
  EXPECT_EQ(count(kInvA, kStack), 256);
  EXPECT_EQ(count(kInvA, kBearing), 1);
  EXPECT_EQ(m_pCreations->getChildShape(pStack->getId()), pStack);
  EXPECT_EQ(m_pCreations->getHostedJoints(*pStack).size(), 1u);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(HostWithTwoClients, WiringReachesTheClientsAsAChangedController) {
  const auto pSource = m_pCreations->getController(300);
  // Read again after every step, so each of the three changes must raise the revision by itself.
  // One large jump at the start would not satisfy the later checks.
  int32_t iRevision = pSource->getRevision();
  sendHolding(kA, connect(0x11, 300, 301));
  EXPECT_TRUE(pSource->isChild(301));
  EXPECT_GT(pSource->getRevision(), iRevision);
  iRevision = pSource->getRevision();
  // In these requests 0x11 links a child controller, 0x12 links a joint, and 0x21 undoes the
  // first. The wire comes from B this time, since either player may wire a part on the shared
  // body.
  sendHolding(kB, connect(0x12, 300, 77));
  EXPECT_TRUE(pSource->isChildJoint(77));
  EXPECT_GT(pSource->getRevision(), iRevision);
  iRevision = pSource->getRevision();
  sendHolding(kA, connect(0x21, 300, 301));
  EXPECT_FALSE(pSource->isChild(301));
  EXPECT_GT(pSource->getRevision(), iRevision);
}

TEST_F(HostWithTwoClients, AClientSetsWhatItsOwnCharacterHolds) {
  // Written through the stream, field after field: message id, character, item uuid and value,
  // which makes 25 bytes. The record is not reversed as a whole like the build requests.
  auto heldItem = [](uint32_t uCharacter, const Uuid& item, int32_t iValue) {
    BitStream m;
    m.Write(uint8_t(ID_R_HELD_ITEM_CLIENT2SERVER));
    m.Write(uCharacter);
    m.Write(item);
    m.Write(iValue);
    return Bytes(m.GetData(), m.GetData() + m.GetNumberOfBytesUsed());
  };
  const auto pOwn = m_pCharacters->getCharacter(7);
  const int32_t iRevision = pOwn->getRevision();
  send(kA, heldItem(7, kBearing, 3));
  EXPECT_EQ(pOwn->m_uidHeldItem, kBearing);
  EXPECT_EQ(pOwn->m_iHeldItemValue, 3);
  EXPECT_GT(pOwn->getRevision(), iRevision);
  send(kA, heldItem(7, kBlock, 4));
  // The item before the first change not yet sent stays the previous one.
  EXPECT_EQ(pOwn->m_uidPreviousHeldItem, UidNil);
  EXPECT_EQ(pOwn->m_uidHeldItem, kBlock);
  // B names A's character 7. The request is ignored, so the item stays what A chose last.
  send(kB, heldItem(7, kPaint, 9));
  EXPECT_EQ(pOwn->m_uidHeldItem, kBlock);
}

TEST_F(HostWithTwoClients, APacketThatUnpacksPastTheReceiveBufferClosesOnlyItsSender) {
  // 600 KiB of chat unpacks past the host's 512 KiB receive buffer, however small it travels.
  const std::vector<char> vecPlain(600 * 1024, 0);
  // Room for the worst case of the compressor plus one byte in front for the message id, which
  // travels uncompressed.
  std::vector<char> vecPacked(size_t(LZ4_compressBound(int(vecPlain.size()))) + 1);
  vecPacked[0] = char(ID_R_CHAT_MESSAGE_CLIENT2SERVER);
  const int iPacked = LZ4_compress_default(vecPlain.data(), vecPacked.data() + 1, int(vecPlain.size()),
                                           int(vecPacked.size() - 1));
  // The compressor returns 0 when it fails. Without this check a packet holding nothing but its id
  // would be sent, and the test would no longer be about the size after unpacking.
  ASSERT_GT(iPacked, 0);
  // Handed straight to the transport, because the packet is already packed by hand. The length
  // counts the id byte too, and the host reads it only at the receive call that follows.
  ASSERT_EQ(transport.sendMessageToConnection(mapClientEnd[kA], vecPacked.data(), uint32_t(iPacked + 1), 9),
            NetResult::OK);
  server.receive();
  EXPECT_TRUE(m_console.contains("Failed to decompress network packet from 20"));
  // Only A's connection is given up. B must still be known and able to build, paying one block as
  // usual.
  EXPECT_FALSE(server.getClientCommunication()->findClient(kA));
  ASSERT_TRUE(server.getClientCommunication()->findClient(kB));
  send(kB, create(block(kFree, 60, Vec3i(0, 1, 0))));
  EXPECT_EQ(count(kInvB, kBlock), 39);
}

// --- Replication: what the requests change reaches the other client and the save's user ---

struct HostReplication : HostWithTwoClients {
  // The recorder is declared before the receiver because the receiver is given its address. It
  // notes each event as a letter, C for create, U for update or R for remove, followed by type and
  // id, such as R2:77 for joint 77.
  NetObjRecorder recorderB;
  NetObjReceiver receiverB{&recorderB};
  // Raised before each send, so the first pass runs with tick 2 and no two passes of a test share
  // a number.
  uint32_t uServerTick = 1;

  void SetUp() override {
    HostWithTwoClients::SetUp();
    // The world as it stands: every client has had its initial message, the save its records.
    tickAndSend();
    ASSERT_TRUE(receiverB.m_bInitialDataReceived);
    // The first message describes the whole world. Its events and the save's matching records are
    // cleared, so that a test sees only what its own requests cause.
    recorderB.events.clear();
    netObjManager.findUser(0)->clearPendingUpdates();
  }
  // One logic tick of the creations, then the host's reliable send pass, read by client B.
  void tickAndSend() {
    // The tick comes before the send because the changes made by requests are gathered there.
    // Sending first would leave them for the next pass.
    m_pCreations->tick(1);
    sendOnly();
  }
  void sendOnly() {
    server.sendReliableUpdates(++uServerTick);
    // A's messages are thrown away so that its queue does not grow; the tests follow what B
    // receives.
    drain(kA);
    for (const Bytes& m : drain(kB)) {
      if (m.empty() ||
          (m[0] != ID_R_NETOBJ_INITIAL_SERVER2CLIENT && m[0] != ID_R_NETOBJ_UPDATES_SERVER2CLIENT))
        continue;
      // Set before the message is read, as this first one carries the initial data itself. SetUp
      // checks the flag to be sure that B got it.
      if (m[0] == ID_R_NETOBJ_INITIAL_SERVER2CLIENT) receiverB.m_bInitialDataReceived = true;
      BitStream in(m.data(), uint32_t(m.size()), true);
      // The offset is counted in bits: it skips the id byte and the four bytes after it, where the
      // updates begin.
      in.SetReadOffset(5 * 8);
      receiverB.receiveUpdates(in);
    }
  }
  // The pending updates of the save's user for one object, by kind.
  std::vector<uint8_t> savePending(uint8_t uType, uint32_t uId) const {
    // Keeps the order in which the updates were queued, so a test can demand an exact list. An
    // empty result means that the save has nothing to write about the object.
    std::vector<uint8_t> vecKinds;
    for (const auto& update : netObjManager.findUser(0)->getPendingUpdates(uType))
      if (update.pNetObj->getId() == uId) vecKinds.push_back(update.eUpdateType);
    return vecKinds;
  }
  // The body a create on the terrain made: the one in the world that the fixture did not add.
  std::shared_ptr<RigidBody> newBody() const {
    // Expects at most one such body, as it returns the first it meets, or null. Body 52 needs no
    // exclusion because only the first world is searched.
    for (const auto& pBody : m_pCreations->getBodiesInWorld(kWorld))
      if (pBody->getId() != kFree && pBody->getId() != kLocked && pBody->getId() != kPaintLocked)
        return pBody;
    return nullptr;
  }
  static CreateShapeRecord onTerrain(const Vec3i& position) {
    CreateShapeRecord r = block(0, 0, position);
    r.uTargetType = BuildTarget::TerrainSurface;
    return r;
  }
};

TEST_F(HostReplication, ABodyBuiltOnTheTerrainReachesTheOtherClientAndTheSaveAndSoDoesItsRemoval) {
  send(kA, create(onTerrain(Vec3i(40, 0, 0))));
  const std::shared_ptr<RigidBody> pBody = newBody();
  ASSERT_TRUE(pBody);
  ASSERT_EQ(m_pCreations->getBodyChildShapes(pBody->getBodyId()).size(), 1u);
  const uint32_t uShape = m_pCreations->getBodyChildShapes(pBody->getBodyId())[0]->getId();
  // Event names are built from type and id: 0 for a body, 1 for a shape. The ids come from the
  // host, as a new body's number is not known beforehand.
  const std::string sBody = "0:" + std::to_string(pBody->getId()), sShape = "1:" + std::to_string(uShape);

  tickAndSend();
  EXPECT_TRUE(recorderB.saw("C" + sBody)) << ::testing::PrintToString(recorderB.events);
  EXPECT_TRUE(recorderB.saw("C" + sShape));
  EXPECT_TRUE(recorderB.saw("U" + sShape)) << "a create is followed by the shape's state";
  // B receives a create and then an update for the shape, whereas the save's user has a single
  // pending create for each object. The exact comparison also rules out a second entry.
  EXPECT_EQ(savePending(NetObjType::RigidBody, pBody->getId()),
            std::vector<uint8_t>{NetObjUpdateType_Create});
  EXPECT_EQ(savePending(NetObjType::ChildShape, uShape), std::vector<uint8_t>{NetObjUpdateType_Create});
  // Clearing the list stands for the save having taken its records, so the removal later shows up
  // as a removal alone.
  netObjManager.findUser(0)->clearPendingUpdates();

  // Nothing changed: an idle tick sends nothing about them again.
  recorderB.events.clear();
  tickAndSend();
  EXPECT_TRUE(recorderB.events.empty()) << ::testing::PrintToString(recorderB.events);

  // Removing the only shape takes the body along, for both.
  send(kA, remove(target(pBody->getId(), uShape)));
  // The request only marks the body for destruction; the tick that follows carries it out.
  ASSERT_TRUE(pBody->wantsDestruction());
  tickAndSend();
  // The order is part of the check: the shape goes before the body it belongs to, and nothing else
  // may be sent.
  EXPECT_EQ(recorderB.events, (std::vector<std::string>{"R" + sShape, "R" + sBody}));
  EXPECT_EQ(savePending(NetObjType::RigidBody, pBody->getId()),
            std::vector<uint8_t>{NetObjUpdateType_Remove});
  EXPECT_EQ(savePending(NetObjType::ChildShape, uShape), std::vector<uint8_t>{NetObjUpdateType_Remove});
  EXPECT_EQ(m_pCreations->getBody(pBody->getBodyId()), nullptr) << "the holder lets go of a destroyed body";
}

TEST_F(HostReplication, AChangedShapeAndARemovedJointReachTheOtherClient) {
  ShapeTargetRecord r = target(kFree, 60);
  r.uColor = kRed;
  sendHolding(kB, paint(r));
  // Both requests fall into one tick, so the update of shape 60 and the removal of the bearing on
  // it must arrive in the same pass.
  send(kA, ids(ID_R_REMOVE_JOINT_CLIENT2SERVER, {77}));
  tickAndSend();
  EXPECT_TRUE(recorderB.saw("U1:60")) << ::testing::PrintToString(recorderB.events);
  EXPECT_TRUE(recorderB.saw("R2:77"));
  EXPECT_EQ(savePending(NetObjType::Joint, 77), std::vector<uint8_t>{NetObjUpdateType_Remove});
}

// Built and taken away again before any message carried it: neither the other client nor the
// save ever hears of the shape, whether the removal came in the same tick or a later one of the
// same frame.
TEST_F(HostReplication, AShapeGoneBeforeAnyUserLearnedOfItLeavesNoRecord) {
  for (bool bTickBetween : {false, true}) {
    SCOPED_TRACE(bTickBetween);
    // Both passes share one fixture, so what the first one left must be cleared before the second
    // starts.
    recorderB.events.clear();
    netObjManager.findUser(0)->clearPendingUpdates();
    send(kA, create(block(kFree, 60, Vec3i(0, 1, 0))));
    const uint32_t uShape = m_pCreations->getBodyChildShapes(kFree).back()->getId();
    // Makes sure that the last shape in the list is the one just built. Otherwise the test would
    // go on to remove the base, which the users already know.
    ASSERT_NE(uShape, 60u);
    // With the tick, the creations have already processed the new shape when it is removed, though
    // no message has gone out. Without it, building and removing meet in the same tick. The
    // outcome must be the same.
    if (bTickBetween) m_pCreations->tick(1);
    send(kA, remove(target(kFree, uShape)));
    ASSERT_FALSE(m_pCreations->getChildShape(uShape));
    tickAndSend();
    for (const std::string& e : recorderB.events)
      EXPECT_EQ(e.find("1:" + std::to_string(uShape)), std::string::npos) << e;
    EXPECT_TRUE(savePending(NetObjType::ChildShape, uShape).empty());
    // An empty queue is not enough: if a user still counted the shape as known, a later pass could
    // send a removal for something it was never told about.
    EXPECT_FALSE(netObjManager.findUser(kB)->isKnown(NetObjType::ChildShape, uShape));
    EXPECT_FALSE(netObjManager.findUser(0)->isKnown(NetObjType::ChildShape, uShape));
  }
}

// --- Malformed requests: dropped with a line naming the sender, nothing applied ---

struct Malformed {
  const char* szName;
  // Stored as finished bytes and not as a function, since these messages are wrong in themselves
  // and need no preparation of the world.
  Bytes request;
  const char* szLog;
};

void PrintTo(const Malformed& row, std::ostream* pOut) { *pOut << row.szName; }

class MalformedRequest : public HostWithTwoClients, public ::testing::WithParamInterface<Malformed> {};

// Stricter than the refusal test: a line is required in every case and must name client 20, and
// the sender gets no answer at all. B's build afterwards takes it from 40 blocks to 39.
TEST_P(MalformedRequest, IsDroppedNamingTheSender) {
  const Malformed& row = GetParam();
  const Snapshot before = snapshot();
  send(kA, row.request);
  EXPECT_TRUE(snapshot() == before);
  EXPECT_TRUE(m_console.contains(row.szLog)) << row.szLog;
  EXPECT_TRUE(m_console.contains("from client 20")) << "the line names the sender";
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_TRUE(drain(kA).empty());
  EXPECT_TRUE(drain(kB).empty());
  send(kB, create(block(kFree, 60, Vec3i(0, 1, 0))));
  EXPECT_EQ(count(kInvB, kBlock), 39);
}

// One byte short of each fixed record: a valid request of that id with its last byte cut off.
Bytes cut(Bytes v) {
  // Expects a complete, non-empty message. The byte lost is the first byte of the record, since
  // records travel reversed.
  v.pop_back();
  return v;
}

std::vector<Malformed> malformedRows() {
  std::vector<Malformed> rows;
  // Pairs a test name with a message id; the length is looked up for each id, so the table need
  // not change when a record grows.
  struct Fixed {
    const char* szName;
    uint8_t uId;
  } fixed[] = {{"HeldItem", ID_R_HELD_ITEM_CLIENT2SERVER},
               {"Loot", ID_R_LOOT_PICKUP_CLIENT2SERVER},
               {"CreateShape", ID_R_CREATE_SHAPE_CLIENT2SERVER},
               {"RemoveShape", ID_R_REMOVE_SHAPE_CLIENT2SERVER},
               {"PaintShape", ID_R_PAINT_SHAPE_CLIENT2SERVER},
               {"PaintJoint", ID_R_PAINT_JOINT_CLIENT2SERVER},
               {"PaintCharacter", ID_R_PAINT_CHARACTER_CLIENT2SERVER},
               {"RemoveJoint", ID_R_REMOVE_JOINT_CLIENT2SERVER},
               {"Harvestable", ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER},
               {"CollectUnit", ID_R_COLLECT_UNIT_CLIENT2SERVER},
               {"CreateLift", ID_R_CREATE_LIFT_CLIENT2SERVER},
               {"CollectLift", ID_R_LIFT_COLLECT_CLIENT2SERVER},
               {"Connect", ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER},
               {"Export", ID_R_EXPORT_CREATION},
               {"AttachBodies", ID_R_ATTACH_BODIES_CLIENT2SERVER},
               {"CreateJoint", ID_R_CREATE_JOINT_CLIENT2SERVER},
               {"MoveJoint", ID_R_MOVE_JOINT_CLIENT2SERVER},
               {"Settings", ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER},
               {"LiftData", ID_R_LIFT_DATA_CLIENT2SERVER},
               {"ToolData", ID_R_TOOL_DATA_CLIENT2SERVER},
               {"Seat", ID_R_HARVESTABLE_SEAT_CLIENT2SERVER},
               {"Import", ID_R_IMPORT_CREATION}};
  for (const Fixed& f : fixed) {
    // The id byte plus the record less one byte: a record of 8 gives 8 bytes in all, where 9 would
    // be complete. The record size must be at least 1, or there would be no room for the id.
    Bytes v(1 + requestRecordSize(f.uId) - 1, 0);
    v[0] = f.uId;
    rows.push_back({f.szName, v, "shorter than its record"});
  }
  rows.push_back({"CreateShapeCutInTheMiddle", cut(H::create(H::block(kFree, 60, Vec3i(0, 1, 0)))),
                  "Dropped message 34 of 109"});
  // The four bytes after the id announce 0x40, that is 64 characters, and one follows. A reader
  // that trusted the number would run past the end of the message.
  rows.push_back({"ChatNameLongerThanTheMessage", Bytes{17, 0, 0, 0, 0x40, 'x'}, "Dropped message 17"});
  rows.push_back({"InputWithoutItsAngles", Bytes{30, 0, 0, 0, 1, 5}, "Dropped message 30"});
  // Announces three actions and ends after one more byte, so the message must be dropped before
  // any action is applied.
  rows.push_back({"TransactionCountingActionsItDoesNotCarry", Bytes{32, 3, 1}, "Dropped message 32"});
  // The last length, 0x1000, promises 4096 bytes of text and two follow. The fixed part before it
  // is complete, so the check on the record size alone would let this message through.
  rows.push_back({"ImportTextLongerThanTheMessage",
                  Bytes{45, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0x10, 0, 'a', 'b'}, "Dropped message 45"});
  rows.push_back(
      {"ChecksumCountLongerThanTheMessage", Bytes{6, 0, 0, 0, 3, 0, 0, 0, 1}, "Dropped message 6"});
  // The largest length two bytes can hold, 65535, with a single character behind it.
  rows.push_back({"JoinNameLongerThanTheMessage", Bytes{9, 0xFF, 0xFF, 'a'}, "Dropped message 9"});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Requests, MalformedRequest, ::testing::ValuesIn(malformedRows()),
                         NameField<&Malformed::szName>());

} // namespace

} // namespace request_audit_tests
