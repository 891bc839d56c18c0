#pragma once
// The one table of the game protocol's messages: per id its name, its number, its direction, the
// least size of its record, the state a client must be in to send it, the server's handler, the
// record's own whole-message check, whether it starts with the sender's own character, the client's
// handler and how a client holds the message back until its tick comes (stall). The id
// enum is generated from these rows, and the network server checks a client message against its
// row once (state, least size, the record's own check) and dispatches from it; nothing else lists
// message ids. Adding a client request is one row here, its record (RequestRecords.h) and its
// handler in request/.
#include <cstdint>

class BitStream;

// One X(name, id, direction, least size, state, server handler, check, own character, client
// handler, stall) per message. The
// least sizes and checks are only evaluated in NetMessageTable.cpp, so this header needs no record.
// clang-format off
#define RW_NET_MESSAGES(X) \
  X(ID_R_CONNECT_CLIENT2SERVER, 1, ClientToServer, 0, Anyone, Hello, nullptr, false, Unprocessed, None) \
  X(ID_R_GAME_INFO_SERVER2CLIENT, 2, ServerToClient, 0, Connected, Unprocessed, nullptr, false, GameInfo, None) \
  X(ID_R_PASSPHRASE_REQUEST_SERVER2CLIENT, 3, ServerToClient, 0, Connected, Unprocessed, nullptr, false, Unprocessed, None) \
  /* Answered by the transport before a client has an entry. */ \
  X(ID_R_PASSPHRASE_CLIENT2SERVER, 4, ClientToServer, 0, Connected, Unprocessed, nullptr, false, Unprocessed, None) \
  X(ID_R_CONNECTION_ACCEPTED_SERVER2CLIENT, 5, ServerToClient, 0, Connected, Unprocessed, nullptr, false, Unprocessed, None) \
  X(ID_R_FILE_CHECKSUMS_CLIENT2SERVER, 6, ClientToServer, 0, Greeted, Checksums, nullptr, false, Unprocessed, None) \
  X(ID_R_CHECKSUMS_ACCEPTED_SERVER2CLIENT, 7, ServerToClient, 0, Connected, Unprocessed, nullptr, false, ChecksumsAccepted, None) \
  X(ID_R_INVALID_CHECKSUM_SERVER2CLIENT, 8, ServerToClient, 0, Connected, Unprocessed, nullptr, false, InvalidChecksum, None) \
  X(ID_R_JOIN_REQUEST_CLIENT2SERVER, 9, ClientToServer, 0, Greeted, Join, nullptr, false, Unprocessed, None) \
  X(ID_R_JOIN_ACCEPTED_SERVER2CLIENT, 10, ServerToClient, 0, Connected, Unprocessed, nullptr, false, JoinAccepted, None) \
  X(ID_R_SCRIPT_INIT_DATA_SERVER2CLIENT, 11, ServerToClient, 0, Connected, Unprocessed, nullptr, false, ScriptData, Update) \
  X(ID_R_SCRIPT_INIT_DATA_CLIENT2SERVER, 12, ClientToServer, 0, Connected, ScriptData, nullptr, false, Unprocessed, None) \
  X(ID_R_GENERIC_INIT_DATA_SERVER2CLIENT, 13, ServerToClient, 0, Connected, Unprocessed, nullptr, false, GenericData, Update) \
  X(ID_R_GENERIC_INIT_DATA_CLIENT2SERVER, 14, ClientToServer, 0, Connected, GenericData, nullptr, false, Unprocessed, None) \
  X(ID_R_CHAT_MESSAGE_CLIENT2SERVER, 17, ClientToServer, 0, Connected, Chat, nullptr, false, Unprocessed, None) \
  X(ID_R_SERVER_MESSAGE_SERVER2CLIENT, 18, ServerToClient, 0, Connected, Unprocessed, nullptr, false, ServerMessage, None) \
  X(ID_R_HUD_MESSAGE_SERVER2CLIENT, 19, ServerToClient, 0, Connected, Unprocessed, nullptr, false, HudMessage, None) \
  /* Only clients reassemble chunks. */ \
  X(ID_R_CHUNK, 20, Both, 0, Connected, Unprocessed, nullptr, false, Unprocessed, None) \
  X(ID_R_NETOBJ_INITIAL_SERVER2CLIENT, 21, ServerToClient, 0, Connected, Unprocessed, nullptr, false, NetObjInitial, None) \
  X(ID_R_NETOBJ_UPDATES_SERVER2CLIENT, 22, ServerToClient, 0, Connected, Unprocessed, nullptr, false, NetObjUpdates, Update) \
  X(ID_R_NETOBJ_STATE_SERVER2CLIENT, 23, ServerToClient, 0, Connected, Unprocessed, nullptr, false, NetObjState, State) \
  X(ID_R_NETOBJ_LOW_PRIORITY_SERVER2CLIENT, 24, ServerToClient, 0, Connected, Unprocessed, nullptr, false, NetObjLowPriority, None) \
  X(ID_R_SCRIPT_DATA_SERVER2CLIENT, 25, ServerToClient, 0, Connected, Unprocessed, nullptr, false, ScriptData, State) \
  X(ID_R_SCRIPT_DATA_CLIENT2SERVER, 26, ClientToServer, 0, Connected, ScriptData, nullptr, false, Unprocessed, None) \
  X(ID_R_GENERIC_DATA_SERVER2CLIENT, 27, ServerToClient, 0, Connected, Unprocessed, nullptr, false, GenericData, State) \
  X(ID_R_GENERIC_DATA_CLIENT2SERVER, 28, ClientToServer, 0, Connected, GenericData, nullptr, false, Unprocessed, None) \
  X(ID_R_BATCH_SERVER2CLIENT, 29, ServerToClient, 0, Connected, Unprocessed, nullptr, false, Unprocessed, None) \
  X(ID_R_PLAYER_INPUT_CLIENT2SERVER, 30, ClientToServer, 0, Connected, PlayerInput, nullptr, false, Unprocessed, None) \
  X(ID_R_HELD_ITEM_CLIENT2SERVER, 31, ClientToServer, HeldItemRecord::kSize, Connected, Request, nullptr, true, Unprocessed, None) \
  X(ID_R_CONTAINER_TRANSACTION_CLIENT2SERVER, 32, ClientToServer, 1, Connected, Request, checkContainerTransaction, false, Unprocessed, None) \
  X(ID_R_LOOT_PICKUP_CLIENT2SERVER, 33, ClientToServer, DropFromSlotRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_CREATE_SHAPE_CLIENT2SERVER, 34, ClientToServer, CreateShapeRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_REMOVE_SHAPE_CLIENT2SERVER, 35, ClientToServer, ShapeTargetRecord::kRemoveSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_PAINT_SHAPE_CLIENT2SERVER, 36, ClientToServer, ShapeTargetRecord::kPaintSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_PAINT_JOINT_CLIENT2SERVER, 37, ClientToServer, PaintObjectRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_PAINT_CHARACTER_CLIENT2SERVER, 38, ClientToServer, PaintObjectRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_REMOVE_JOINT_CLIENT2SERVER, 39, ClientToServer, ObjectIdRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER, 40, ClientToServer, ObjectIdRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_COLLECT_UNIT_CLIENT2SERVER, 41, ClientToServer, ObjectIdRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_CREATE_LIFT_CLIENT2SERVER, 42, ClientToServer, CreateLiftRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_LIFT_COLLECT_CLIENT2SERVER, 43, ClientToServer, ObjectIdRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER, 44, ClientToServer, ConnectRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_IMPORT_CREATION, 45, Both, ImportCreationRecord::kLeastSize, Connected, Request, checkImportCreation, false, ImportResult, None) \
  X(ID_R_EXPORT_CREATION, 46, Both, ObjectIdRecord::kSize, Connected, Request, nullptr, false, ExportedBlueprint, None) \
  X(ID_R_ATTACH_BODIES_CLIENT2SERVER, 47, ClientToServer, AttachBodiesRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_CREATE_JOINT_CLIENT2SERVER, 48, ClientToServer, CreateJointRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_MOVE_JOINT_CLIENT2SERVER, 49, ClientToServer, MoveJointRecord::kSize, Connected, Request, nullptr, false, Unprocessed, None) \
  /* The controller id, then the controller's own settings record. */ \
  X(ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER, 50, ClientToServer, InteractableSettingsRecord::kLeastSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_LEGACY, 51, None, 0, Connected, Legacy, nullptr, false, Unprocessed, None) \
  /* The lift id, then the lift's own data. */ \
  X(ID_R_LIFT_DATA_CLIENT2SERVER, 52, ClientToServer, LiftDataRecord::kLeastSize, Connected, Request, nullptr, false, Unprocessed, None) \
  /* The tool id, then the tool's own data. */ \
  X(ID_R_TOOL_DATA_CLIENT2SERVER, 53, ClientToServer, ToolDataRecord::kLeastSize, Connected, Request, nullptr, false, Unprocessed, None) \
  X(ID_R_AUDIO_PARAMETER_SERVER2CLIENT, 54, ServerToClient, 0, Connected, Unprocessed, nullptr, false, AudioParameter, None) \
  X(ID_R_MESSAGE, 55, Both, 0, Connected, TypedMessage, nullptr, false, TypedMessage, None) \
  X(ID_R_MESSAGE_RELAY_CLIENT2SERVER, 56, ClientToServer, 0, Connected, Relay, nullptr, false, Unprocessed, None) \
  /* The harvestable id, then the character id (may be missing). */ \
  X(ID_R_HARVESTABLE_SEAT_CLIENT2SERVER, 57, ClientToServer, HarvestableSeatRecord::kLeastSize, Connected, Request, nullptr, false, Unprocessed, None)
// clang-format on

#define RW_NET_MESSAGE_ENUM(name, id, ...) name = id,
enum NetMessageId : uint8_t {
  BEGIN_INIT_MESSAGES = 0,
  END_INIT_MESSAGES = 15,
  BEGIN_GAME_MESSAGES = 16,
  END_GAME_MESSAGES = 58,
  RW_NET_MESSAGES(RW_NET_MESSAGE_ENUM)
};
#undef RW_NET_MESSAGE_ENUM

enum class MessageDirection : uint8_t {
  None,           // never sent
  ClientToServer, // C>S
  ServerToClient, // S>C
  Both,
};

// What a client must be before the server takes the message from it.
enum class MessageState : uint8_t {
  Anyone,    // the hello: the server does not know the client yet
  Greeted,   // a client that said hello (checksums, join)
  Connected, // any message of a client with an entry
};

// Which of the server's handlers a client message reaches.
enum class ServerHandler : uint8_t {
  Unprocessed, // logged as unprocessed and dropped (server-to-client ids, chunks, unknown ids)
  Hello,
  Checksums,
  Join,
  ScriptData,
  GenericData,
  Chat,
  PlayerInput,
  Legacy,
  TypedMessage, // relayed whole to every client
  Relay,        // re-sent as a typed message to every other client
  Request,      // the installed request handler (request/)
  Count,
};

// Which of the client's handlers a message from the host reaches.
enum class ClientHandler : uint8_t {
  Unprocessed, // logged as unprocessed and dropped (client-to-server ids, chunks, unknown ids)
  GameInfo,
  ChecksumsAccepted,
  InvalidChecksum,
  JoinAccepted,
  ScriptData,
  GenericData,
  ServerMessage,
  HudMessage,
  NetObjInitial,
  NetObjUpdates,
  NetObjState,
  NetObjLowPriority,
  AudioParameter,
  ImportResult,
  ExportedBlueprint,
  TypedMessage,
  Count,
};

// How a client holds back a tick-stamped message from the host until the tick it names comes: not
// at all (None, the message is not tick-stamped), as an update (applied once its tick is reached)
// or as a state (applied once its tick is passed).
enum class EStallType : uint8_t { None = 0, Update = 1, State = 2 };

// A check of a variable record as a whole, before any handler runs: the reason it is malformed,
// null when it is whole. The stream is positioned behind the id and left where it was.
using RecordCheck = const char* (*)(BitStream& stream);

struct NetMessageRow {
  NetMessageId eId = NetMessageId(0);
  const char* szName = "";
  MessageDirection eDirection = MessageDirection::None;
  uint32_t uLeastSize = 0; // bytes behind the id a client message carries at least (0: any)
  MessageState eState = MessageState::Connected;
  ServerHandler eHandler = ServerHandler::Unprocessed;
  RecordCheck pfnCheck = nullptr;
  // The record starts with a character id: only that character's own player may send it.
  bool bOwnCharacter = false;
  ClientHandler eClientHandler = ClientHandler::Unprocessed;
  EStallType eStall = EStallType::None;
};

// The row of any id; an id the protocol does not have gets an Unprocessed row.
const NetMessageRow& netMessageRow(uint8_t uId);
