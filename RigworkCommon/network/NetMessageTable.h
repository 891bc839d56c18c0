#pragma once
// The one table of the game protocol's messages: per id its direction, the least size of its
// record, the state a client must be in to send it and the server's handler. The network server
// checks a client message against its row once (state, least size, the record's own check) and
// dispatches from the row; nothing else lists message ids. Adding a client request is one row here,
// its record (RequestRecords.h) and its handler in request/.
#include <cstdint>

#include "network/NetMessageId.h"

class BitStream;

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
};

// The row of any id; an id the protocol does not have gets an Unprocessed row.
const NetMessageRow& netMessageRow(uint8_t uId);
