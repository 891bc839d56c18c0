#pragma once
// The wire form of a container transaction (message 32): an action count byte, then per action
// its type byte and the fields its type carries. The client writes it, the host reads it back
// (bounded: a record cut short is refused whole) and runs it as one transaction.
#include <cstdint>
#include <vector>

#include "core/Uuid.h"

class BitStream;

struct ContainerItemRef {
  Uuid uuid;
  uint32_t uA = 0;
  uint16_t uFirst = 0;
  uint16_t uSecond = 0;
  uint32_t uB = 0;
};

struct ContainerAction {
  uint8_t uType = 0;
  ContainerItemRef a;
  ContainerItemRef b;
  bool bFlag = false;
};

constexpr uint32_t kMaxContainerActions = 255;

// Message 32 with its id; false (and an error line, nothing written) for more than 255 actions.
bool writeContainerTransaction(BitStream& stream, const std::vector<ContainerAction>& vecActions);
// The payload after the id; false when the message ends inside an action.
bool readContainerTransaction(BitStream& stream, std::vector<ContainerAction>& vecOut);
