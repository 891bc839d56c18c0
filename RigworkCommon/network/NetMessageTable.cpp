/*
 * Expands the message rows into a 256-entry array indexed by id, so netMessageRow takes any
 * uint8_t without a range check. The record checks named in the rows parse a record ahead of its
 * handler and put the read offset back, so it can be read again from the same position.
 */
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
  // Runs on failure too, since a failed read may have moved the offset part way.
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

// The initializers must keep the member order of NetMessageRow, as C++ requires of designated
// initializers.
#define RW_NET_MESSAGE_ROW(name, id, direction, leastSize, state, handler, check, own, client, stall)        \
  {.eId = name,                                                                                              \
   .szName = #name,                                                                                          \
   .eDirection = D::direction,                                                                               \
   .uLeastSize = leastSize,                                                                                  \
   .eState = S::state,                                                                                       \
   .eHandler = H::handler,                                                                                   \
   .pfnCheck = check,                                                                                        \
   .bOwnCharacter = own,                                                                                     \
   .eClientHandler = ClientHandler::client,                                                                  \
   .eStall = EStallType::stall},

const NetMessageRow kRows[] = {RW_NET_MESSAGES(RW_NET_MESSAGE_ROW)};

#undef RW_NET_MESSAGE_ROW

std::array<NetMessageRow, 256> buildIndex() {
  std::array<NetMessageRow, 256> arrIndex{};
  for (uint32_t i = 0; i < arrIndex.size(); ++i) {
    arrIndex[i].eId = NetMessageId(i);
    arrIndex[i].szName = "unknown";
  }
  // Ids without a row, such as 0, 15, 16 and 58, keep the defaults set above. Two rows with the
  // same id would still compile, and the later one would win.
  for (const NetMessageRow& row : kRows)
    arrIndex[row.eId] = row;
  return arrIndex;
}

} // namespace

const NetMessageRow& netMessageRow(uint8_t uId) {
  // Built once, on the first call; the returned reference stays valid until static destruction.
  static const std::array<NetMessageRow, 256> s_arrIndex = buildIndex();
  return s_arrIndex[uId];
}
