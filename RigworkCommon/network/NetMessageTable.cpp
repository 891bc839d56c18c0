#include "network/NetMessageTable.h"

#include <array>

#include "core/io/BitStream.h"
#include "network/ContainerTransactionRecord.h"
#include "network/RequestRecords.h"

namespace {

using D = MessageDirection;
using S = MessageState;
using H = ServerHandler;

// A transaction cut short is refused whole, not half applied.
const char* checkContainerTransaction(BitStream& stream) {
  const uint32_t uStart = stream.GetReadOffset();
  std::vector<ContainerAction> vecActions;
  const bool bWhole = readContainerTransaction(stream, vecActions);
  stream.SetReadOffset(uStart);
  return bWhole ? nullptr : "transaction cut short";
}

const char* checkImportCreation(BitStream& stream) {
  const uint32_t uStart = stream.GetReadOffset();
  uint32_t uLift = 0, uUncompressed = 0, uLength = 0;
  const bool bWhole = ImportCreationRecord::readHeader(stream, uLift, uUncompressed, uLength);
  stream.SetReadOffset(uStart);
  return bWhole ? nullptr : "text length beyond the message";
}

#define RW_MESSAGE(id) .eId = id, .szName = #id

// clang-format off
const NetMessageRow kRows[] = {
  {RW_MESSAGE(ID_R_CONNECT_CLIENT2SERVER), .eDirection = D::ClientToServer, .eState = S::Anyone, .eHandler = H::Hello},
  {RW_MESSAGE(ID_R_GAME_INFO_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_PASSPHRASE_REQUEST_SERVER2CLIENT), .eDirection = D::ServerToClient},
  // Answered by the transport before a client has an entry.
  {RW_MESSAGE(ID_R_PASSPHRASE_CLIENT2SERVER), .eDirection = D::ClientToServer},
  {RW_MESSAGE(ID_R_CONNECTION_ACCEPTED_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_FILE_CHECKSUMS_CLIENT2SERVER), .eDirection = D::ClientToServer, .eState = S::Greeted, .eHandler = H::Checksums},
  {RW_MESSAGE(ID_R_CHECKSUMS_ACCEPTED_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_INVALID_CHECKSUM_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_JOIN_REQUEST_CLIENT2SERVER), .eDirection = D::ClientToServer, .eState = S::Greeted, .eHandler = H::Join},
  {RW_MESSAGE(ID_R_JOIN_ACCEPTED_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_SCRIPT_INIT_DATA_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_SCRIPT_INIT_DATA_CLIENT2SERVER), .eDirection = D::ClientToServer, .eHandler = H::ScriptData},
  {RW_MESSAGE(ID_R_GENERIC_INIT_DATA_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_GENERIC_INIT_DATA_CLIENT2SERVER), .eDirection = D::ClientToServer, .eHandler = H::GenericData},
  {RW_MESSAGE(ID_R_CHAT_MESSAGE_CLIENT2SERVER), .eDirection = D::ClientToServer, .eHandler = H::Chat},
  {RW_MESSAGE(ID_R_SERVER_MESSAGE_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_HUD_MESSAGE_SERVER2CLIENT), .eDirection = D::ServerToClient},
  // Only clients reassemble chunks.
  {RW_MESSAGE(ID_R_CHUNK), .eDirection = D::Both},
  {RW_MESSAGE(ID_R_NETOBJ_INITIAL_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_NETOBJ_UPDATES_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_NETOBJ_STATE_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_NETOBJ_LOW_PRIORITY_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_SCRIPT_DATA_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_SCRIPT_DATA_CLIENT2SERVER), .eDirection = D::ClientToServer, .eHandler = H::ScriptData},
  {RW_MESSAGE(ID_R_GENERIC_DATA_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_GENERIC_DATA_CLIENT2SERVER), .eDirection = D::ClientToServer, .eHandler = H::GenericData},
  {RW_MESSAGE(ID_R_BATCH_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_PLAYER_INPUT_CLIENT2SERVER), .eDirection = D::ClientToServer, .eHandler = H::PlayerInput},
  {RW_MESSAGE(ID_R_HELD_ITEM_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = HeldItemRecord::kSize, .eHandler = H::Request, .bOwnCharacter = true},
  {RW_MESSAGE(ID_R_CONTAINER_TRANSACTION_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = 1, .eHandler = H::Request, .pfnCheck = checkContainerTransaction},
  {RW_MESSAGE(ID_R_LOOT_PICKUP_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = DropFromSlotRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_CREATE_SHAPE_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = CreateShapeRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_REMOVE_SHAPE_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = ShapeTargetRecord::kRemoveSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_PAINT_SHAPE_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = ShapeTargetRecord::kPaintSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_PAINT_JOINT_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = PaintObjectRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_PAINT_CHARACTER_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = PaintObjectRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_REMOVE_JOINT_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = ObjectIdRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = ObjectIdRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_COLLECT_UNIT_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = ObjectIdRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_CREATE_LIFT_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = CreateLiftRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_LIFT_COLLECT_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = ObjectIdRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = ConnectRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_IMPORT_CREATION), .eDirection = D::Both, .uLeastSize = ImportCreationRecord::kLeastSize, .eHandler = H::Request, .pfnCheck = checkImportCreation},
  {RW_MESSAGE(ID_R_EXPORT_CREATION), .eDirection = D::Both, .uLeastSize = ObjectIdRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_ATTACH_BODIES_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = AttachBodiesRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_CREATE_JOINT_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = CreateJointRecord::kSize, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_MOVE_JOINT_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = MoveJointRecord::kSize, .eHandler = H::Request},
  // The controller id, then the controller's own settings record.
  {RW_MESSAGE(ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = 4, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_LEGACY), .eDirection = D::None, .eHandler = H::Legacy},
  // The lift id, then the lift's own data.
  {RW_MESSAGE(ID_R_LIFT_DATA_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = 4, .eHandler = H::Request},
  // The tool id, then the tool's own data.
  {RW_MESSAGE(ID_R_TOOL_DATA_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = 4, .eHandler = H::Request},
  {RW_MESSAGE(ID_R_AUDIO_PARAMETER_SERVER2CLIENT), .eDirection = D::ServerToClient},
  {RW_MESSAGE(ID_R_MESSAGE), .eDirection = D::Both, .eHandler = H::TypedMessage},
  {RW_MESSAGE(ID_R_MESSAGE_RELAY_CLIENT2SERVER), .eDirection = D::ClientToServer, .eHandler = H::Relay},
  // The harvestable id, then the character id (may be missing).
  {RW_MESSAGE(ID_R_HARVESTABLE_SEAT_CLIENT2SERVER), .eDirection = D::ClientToServer, .uLeastSize = 4, .eHandler = H::Request},
};
// clang-format on

#undef RW_MESSAGE

std::array<NetMessageRow, 256> buildIndex() {
  std::array<NetMessageRow, 256> arrIndex{};
  for (uint32_t i = 0; i < arrIndex.size(); ++i) {
    arrIndex[i].eId = NetMessageId(i);
    arrIndex[i].szName = "unknown";
  }
  for (const NetMessageRow& row : kRows)
    arrIndex[row.eId] = row;
  return arrIndex;
}

} // namespace

const NetMessageRow& netMessageRow(uint8_t uId) {
  static const std::array<NetMessageRow, 256> s_arrIndex = buildIndex();
  return s_arrIndex[uId];
}
