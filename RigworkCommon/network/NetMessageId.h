#pragma once
// The game protocol's message ids (generated from the message table, NetMessageTable.h) and the
// connection close reasons.
#include <cstdint>

#include "network/NetMessageTable.h"

// Application close reasons with their debug texts.
enum ECloseReason : int32_t {
  CloseReason_Generic = 1000,
  CloseReason_Closed = 1001,
  CloseReason_ClosedByPeer = 1002,
  CloseReason_Problem = 1003,
  CloseReason_Denied = 1004,
  CloseReason_InvalidPassphrase = 1005,
  CloseReason_Failure = 1006,
  CloseReason_Kicked = 1007,
  CloseReason_Reconnected = 1008,
  CloseReason_Unrecognized = 1009,
  CloseReason_Unknown = 1010,
};

// The debug text the server passes with a reason ("Unknown" for anything outside the table).
const char* closeReasonText(int32_t iReason);
