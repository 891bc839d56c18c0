/*
 * Turns transport results and close reasons into fixed text through two plain switches. Both
 * return string literals, so the pointers stay valid for the whole run and the caller frees
 * nothing.
 */
#include "network/NetTransport.h"

#include "network/NetMessageId.h"

const char* netResultText(NetResult eResult) {
  switch (eResult) {
  case NetResult::NoConnection:
    return "No Connection";
  case NetResult::InvalidParam:
    return "Invalid Param";
  case NetResult::InvalidState:
    return "Invalid State";
  case NetResult::LimitExceeded:
    return "Limit Exceeded";
  case NetResult::Ignored:
    return "Ignored";
  // OK and Fail have no case of their own and end here too, as does a number outside the enum.
  default:
    return "Unknown Error";
  }
}

const char* closeReasonText(int32_t iReason) {
  switch (iReason) {
  case CloseReason_Generic:
    return "Generic";
  case CloseReason_Closed:
    return "Closed";
  case CloseReason_ClosedByPeer:
    return "ClosedByPeer";
  case CloseReason_Problem:
    return "Problem";
  case CloseReason_Denied:
    return "Denied";
  case CloseReason_InvalidPassphrase:
    return "InvalidPassphrase";
  case CloseReason_Failure:
    return "Failure";
  case CloseReason_Kicked:
    return "Kicked";
  case CloseReason_Reconnected:
    return "Reconnected";
  case CloseReason_Unrecognized:
    return "Unrecognized";
  default:
    return "Unknown";
  }
}
