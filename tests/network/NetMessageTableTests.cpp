#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "core/io/BitStream.h"
#include "core/net/NetworkSendInterface.h"
#include "network/NetMessageTable.h"
#include "network/RequestRecords.h"

namespace net_message_table_tests {

namespace {

// Every id of the protocol has its row under its own name; the ids outside it are unprocessed.
TEST(NetMessageTableTest, EveryProtocolIdHasItsOwnRow) {
  for (uint32_t uId = 0; uId < 256; ++uId) {
    const NetMessageRow& row = netMessageRow(uint8_t(uId));
    EXPECT_EQ(uint32_t(row.eId), uId);
    const bool bInit = uId > BEGIN_INIT_MESSAGES && uId < END_INIT_MESSAGES;
    const bool bGame = uId > BEGIN_GAME_MESSAGES && uId < END_GAME_MESSAGES;
    if (!bInit && !bGame) {
      EXPECT_EQ(row.eHandler, ServerHandler::Unprocessed) << uId;
      EXPECT_EQ(row.eDirection, MessageDirection::None) << uId;
      continue;
    }
    EXPECT_EQ(std::string(row.szName).rfind("ID_R_", 0), 0u) << uId;
    // A message the server only sends never reaches one of its handlers.
    if (row.eDirection == MessageDirection::ServerToClient) {
      EXPECT_EQ(row.eHandler, ServerHandler::Unprocessed) << row.szName;
    }
  }
}

// Only the hello is taken from a stranger, only checksums and join before a client is a player;
// every request goes to the request handler and has a least size.
TEST(NetMessageTableTest, StatesAndRequestsAreWhereTheProtocolPutsThem) {
  for (uint32_t uId = 0; uId < 256; ++uId) {
    const NetMessageRow& row = netMessageRow(uint8_t(uId));
    const MessageState eExpected =
        uId == ID_R_CONNECT_CLIENT2SERVER ? MessageState::Anyone
        : uId == ID_R_FILE_CHECKSUMS_CLIENT2SERVER || uId == ID_R_JOIN_REQUEST_CLIENT2SERVER
            ? MessageState::Greeted
            : MessageState::Connected;
    EXPECT_EQ(row.eState, eExpected) << uId;
    const bool bRequest =
        (uId >= ID_R_HELD_ITEM_CLIENT2SERVER && uId <= ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER) ||
        uId == ID_R_LIFT_DATA_CLIENT2SERVER || uId == ID_R_TOOL_DATA_CLIENT2SERVER ||
        uId == ID_R_HARVESTABLE_SEAT_CLIENT2SERVER;
    EXPECT_EQ(row.eHandler == ServerHandler::Request, bRequest) << uId;
    if (bRequest) {
      EXPECT_GT(row.uLeastSize, 0u) << row.szName;
    }
    EXPECT_EQ(row.bOwnCharacter, uId == ID_R_HELD_ITEM_CLIENT2SERVER) << uId;
  }
}

// The client takes from its host only what the host sends: a message only a client sends, or one
// the protocol does not have, reaches no client handler; every message the host sends has one.
TEST(NetMessageTableTest, ClientHandlersAreOnlyOnMessagesTheHostSends) {
  for (uint32_t uId = 0; uId < 256; ++uId) {
    const NetMessageRow& row = netMessageRow(uint8_t(uId));
    const bool bFromHost =
        row.eDirection == MessageDirection::ServerToClient || row.eDirection == MessageDirection::Both;
    if (!bFromHost || uId == ID_R_CHUNK || uId == ID_R_BATCH_SERVER2CLIENT ||
        uId == ID_R_PASSPHRASE_REQUEST_SERVER2CLIENT || uId == ID_R_CONNECTION_ACCEPTED_SERVER2CLIENT) {
      EXPECT_EQ(row.eClientHandler, ClientHandler::Unprocessed) << row.szName;
    } else {
      EXPECT_NE(row.eClientHandler, ClientHandler::Unprocessed) << row.szName;
    }
  }
  EXPECT_EQ(netMessageRow(ID_R_SCRIPT_INIT_DATA_SERVER2CLIENT).eClientHandler, ClientHandler::ScriptData);
  EXPECT_EQ(netMessageRow(ID_R_GENERIC_INIT_DATA_SERVER2CLIENT).eClientHandler, ClientHandler::GenericData);
  EXPECT_EQ(netMessageRow(ID_R_EXPORT_CREATION).eClientHandler, ClientHandler::ExportedBlueprint);
}

// Only the host's tick-stamped data messages are held back by a client, each as an update or a
// state; every other id passes at once.
TEST(NetMessageTableTest, OnlyTickStampedMessagesStall) {
  const std::pair<uint8_t, EStallType> stamped[] = {
      {ID_R_SCRIPT_INIT_DATA_SERVER2CLIENT, EStallType::Update},
      {ID_R_GENERIC_INIT_DATA_SERVER2CLIENT, EStallType::Update},
      {ID_R_NETOBJ_UPDATES_SERVER2CLIENT, EStallType::Update},
      {ID_R_NETOBJ_STATE_SERVER2CLIENT, EStallType::State},
      {ID_R_SCRIPT_DATA_SERVER2CLIENT, EStallType::State},
      {ID_R_GENERIC_DATA_SERVER2CLIENT, EStallType::State},
  };
  for (uint32_t uId = 0; uId < 256; ++uId) {
    EStallType eExpected = EStallType::None;
    for (const auto& [uStamped, eStall] : stamped)
      if (uStamped == uId) eExpected = eStall;
    EXPECT_EQ(netMessageRow(uint8_t(uId)).eStall, eExpected) << netMessageRow(uint8_t(uId)).szName;
  }
}

// The least size of a fixed request is exactly what its record writes.
template <typename Record> uint32_t writtenBytes(const Record& record) {
  BitStream stream;
  record.write(stream);
  return stream.GetNumberOfBytesUsed();
}

TEST(NetMessageTableTest, LeastSizesAreTheRecordsOwnSizes) {
  struct Case {
    uint8_t uId;
    uint32_t uWritten;
  } cases[] = {
      {ID_R_HELD_ITEM_CLIENT2SERVER, writtenBytes(HeldItemRecord{})},
      {ID_R_LOOT_PICKUP_CLIENT2SERVER, writtenBytes(DropFromSlotRecord{})},
      {ID_R_CREATE_SHAPE_CLIENT2SERVER, writtenBytes(CreateShapeRecord{})},
      {ID_R_PAINT_JOINT_CLIENT2SERVER, writtenBytes(PaintObjectRecord{})},
      {ID_R_PAINT_CHARACTER_CLIENT2SERVER, writtenBytes(PaintObjectRecord{})},
      {ID_R_REMOVE_JOINT_CLIENT2SERVER, writtenBytes(ObjectIdRecord{})},
      {ID_R_CREATE_LIFT_CLIENT2SERVER, writtenBytes(CreateLiftRecord{})},
      {ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER, writtenBytes(ConnectRecord{})},
      {ID_R_IMPORT_CREATION, writtenBytes(ImportCreationRecord{})},
      {ID_R_EXPORT_CREATION, writtenBytes(ObjectIdRecord{})},
      {ID_R_ATTACH_BODIES_CLIENT2SERVER, writtenBytes(AttachBodiesRecord{})},
      {ID_R_CREATE_JOINT_CLIENT2SERVER, writtenBytes(CreateJointRecord{})},
      {ID_R_MOVE_JOINT_CLIENT2SERVER, writtenBytes(MoveJointRecord{})},
      {ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER, writtenBytes(InteractableSettingsRecord{})},
      {ID_R_LIFT_DATA_CLIENT2SERVER, writtenBytes(LiftDataRecord{})},
      {ID_R_TOOL_DATA_CLIENT2SERVER, writtenBytes(ToolDataRecord{})},
      {ID_R_HARVESTABLE_SEAT_CLIENT2SERVER, writtenBytes(HarvestableSeatRecord{})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(netMessageRow(c.uId).uLeastSize, c.uWritten) << netMessageRow(c.uId).szName;
  for (uint32_t uSize : {ShapeTargetRecord::kRemoveSize, ShapeTargetRecord::kPaintSize}) {
    BitStream stream;
    ShapeTargetRecord{}.write(stream, uSize);
    EXPECT_EQ(stream.GetNumberOfBytesUsed(), uSize);
  }
  EXPECT_EQ(netMessageRow(ID_R_REMOVE_SHAPE_CLIENT2SERVER).uLeastSize, ShapeTargetRecord::kRemoveSize);
  EXPECT_EQ(netMessageRow(ID_R_PAINT_SHAPE_CLIENT2SERVER).uLeastSize, ShapeTargetRecord::kPaintSize);
}

// A record read from a message that ends inside it is refused; a whole one reads back as written.
TEST(NetMessageTableTest, RecordsReadBackWholeAndRefuseACutEnd) {
  CreateShapeRecord shape;
  shape.uTargetId = 7;
  shape.position = Vec3i(1, -2, 3);
  shape.iInventorySlot = 4;
  BitStream whole;
  shape.write(whole);
  CreateShapeRecord back;
  ASSERT_TRUE(back.read(whole));
  EXPECT_EQ(back.uTargetId, 7u);
  EXPECT_EQ(back.position, Vec3i(1, -2, 3));
  EXPECT_EQ(back.iInventorySlot, 4);
  BitStream cut(whole.GetData(), CreateShapeRecord::kSize - 1, false);
  EXPECT_FALSE(back.read(cut));

  ImportCreationRecord import;
  import.uLiftId = 3;
  import.uUncompressedLength = 10;
  import.vecCompressed = {1, 2, 3};
  BitStream text;
  import.write(text);
  ImportCreationRecord importBack;
  ASSERT_TRUE(importBack.read(text));
  EXPECT_EQ(importBack.vecCompressed, import.vecCompressed);
  BitStream shortText(text.GetData(), text.GetNumberOfBytesUsed() - 1, false);
  EXPECT_FALSE(importBack.read(shortText));
}

// The records in front of an object's own data (messages 50, 52, 53) and the seat record (57):
// their exact bytes, in network byte order, read back as written; a message that ends inside the id
// is refused, and a seat message without the character reads as one without it.
TEST(NetMessageTableTest, ObjectRecordsHaveTheirGoldenBytes) {
  struct Case {
    const char* szName;
    std::function<void(BitStream&)> write;
    std::vector<uint8_t> golden;
    // Reads the bytes back; true when every field is what was written.
    std::function<bool(BitStream&)> readBack;
  } cases[] = {
      {"settings",
       [](BitStream& s) { InteractableSettingsRecord{0x01020304}.write(s); },
       {0x01, 0x02, 0x03, 0x04},
       [](BitStream& s) {
         InteractableSettingsRecord r;
         return r.read(s) && r.uControllerId == 0x01020304;
       }},
      {"lift data",
       [](BitStream& s) { LiftDataRecord{0xA0B0C0D0}.write(s); },
       {0xA0, 0xB0, 0xC0, 0xD0},
       [](BitStream& s) {
         LiftDataRecord r;
         return r.read(s) && r.uLiftId == 0xA0B0C0D0;
       }},
      {"tool data",
       [](BitStream& s) { ToolDataRecord{7}.write(s); },
       {0x00, 0x00, 0x00, 0x07},
       [](BitStream& s) {
         ToolDataRecord r;
         return r.read(s) && r.uToolId == 7;
       }},
      {"seat with a character",
       [](BitStream& s) {
         HarvestableSeatRecord r;
         r.uHarvestableId = 0x11223344;
         r.bHasCharacter = true;
         r.uCharacterId = 0x55;
         r.write(s);
       },
       {0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x00, 0x55},
       [](BitStream& s) {
         HarvestableSeatRecord r;
         return r.read(s) && r.uHarvestableId == 0x11223344 && r.bHasCharacter && r.uCharacterId == 0x55;
       }},
      {"seat without a character",
       [](BitStream& s) {
         HarvestableSeatRecord r;
         r.uHarvestableId = 9;
         r.uCharacterId = 0x55; // not sent without bHasCharacter
         r.write(s);
       },
       {0x00, 0x00, 0x00, 0x09},
       [](BitStream& s) {
         HarvestableSeatRecord r;
         r.uCharacterId = 3;
         return r.read(s) && r.uHarvestableId == 9 && !r.bHasCharacter && r.uCharacterId == 0;
       }},
  };
  for (const Case& c : cases) {
    BitStream stream;
    c.write(stream);
    const std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    EXPECT_EQ(bytes, c.golden) << c.szName;
    BitStream whole(c.golden.data(), uint32_t(c.golden.size()), false);
    EXPECT_TRUE(c.readBack(whole)) << c.szName;
    BitStream cut(c.golden.data(), 3, false);
    EXPECT_FALSE(c.readBack(cut)) << c.szName << ": an id cut short";
  }
  // A seat message whose character is cut short reads as one without it.
  const uint8_t partial[] = {0, 0, 0, 9, 0, 0};
  BitStream stream(partial, sizeof(partial), false);
  HarvestableSeatRecord seat;
  ASSERT_TRUE(seat.read(stream));
  EXPECT_FALSE(seat.bHasCharacter);
}

} // namespace

} // namespace net_message_table_tests
