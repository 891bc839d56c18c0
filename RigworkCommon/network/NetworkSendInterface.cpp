#include "network/NetworkSendInterface.h"

bool NetworkSendInterface::isIdAllowed(uint8_t uMessageId, NetworkSendType eType) {
  const bool bInit = uMessageId >= kFirstInitMessageId && uMessageId <= kLastInitMessageId;
  switch (eType) {
    case NetworkSendType::ClientInit:
    case NetworkSendType::ServerInit:
      return bInit;
    case NetworkSendType::Game:
    case NetworkSendType::ReliableBatch:
      return true;
  }
  return false;
}
