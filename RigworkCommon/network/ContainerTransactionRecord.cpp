/*
 * Turns a list of container actions into message bytes and back. One template, transferAction,
 * fixes which fields each action type carries and in what order, and it runs with either the
 * Writer or the Reader, so both directions share one layout. The writing side puts the message id
 * first, while the reading side expects the stream to stand just after it.
 */
#include "network/ContainerTransactionRecord.h"

#include "core/Log.h"
#include "core/io/BitStream.h"
#include "network/NetMessageId.h"

namespace {

template <typename Io> bool transferAction(Io& io, ContainerAction& action) {
  auto full = [&](ContainerItemRef& r) {
    return io(r.uuid) && io(r.uA) && io(r.uFirst) && io(r.uSecond) && io(r.uB);
  };
  switch (action.uType) {
  case 0:
    return full(action.a);
  case 1:
    return full(action.a) && full(action.b);
  case 2:
  case 3:
    return io(action.a.uuid) && io(action.a.uA) && io(action.a.uFirst) && io(action.a.uB) && io(action.bFlag);
  case 4:
  case 5:
  case 6:
    return full(action.a) && io(action.bFlag);
  case 8:
    return io(action.a.uSecond) && io(action.a.uB) && io(action.b.uB);
  case 9:
    return io(action.a.uB) && io(action.b.uB);
  // The strict bit of a move may be left off the end of the message: then it is not strict.
  default:
    // Type 7 and types above 9 land here too, so an unlisted type is read as two full references,
    // not refused.
    return full(action.a) && full(action.b) && (io.atEnd() || io(action.bFlag));
  }
}

struct Writer {
  BitStream& s;
  // Never at the end, so the writer always sends the strict bit.
  bool atEnd() const { return false; }
  template <typename T> bool operator()(const T& v) {
    if constexpr (std::is_same_v<T, bool>)
      s.WriteBool(v);
    else
      s.Write(v);
    return true;
  }
};

struct Reader {
  BitStream& s;
  bool atEnd() const { return s.GetNumberOfUnreadBits() == 0; }
  template <typename T> bool operator()(T& v) {
    if constexpr (std::is_same_v<T, bool>)
      return s.ReadBit(v);
    else
      return s.Read(v);
  }
};

} // namespace

bool writeContainerTransaction(BitStream& stream, const std::vector<ContainerAction>& vecActions) {
  if (vecActions.size() > kMaxContainerActions) {
    RW_LOG_ERROR("The number of transaction parameters exceed the maximum:", vecActions.size(), ">",
                 kMaxContainerActions);
    return false;
  }
  stream.Write(uint8_t(ID_R_CONTAINER_TRANSACTION_CLIENT2SERVER));
  stream.Write(uint8_t(vecActions.size()));
  Writer writer{stream};
  // Copied because transferAction needs a mutable reference, which the reader fills.
  for (ContainerAction action : vecActions) {
    stream.Write(action.uType);
    transferAction(writer, action);
  }
  return true;
}

// On false the output may still hold the actions read before the cut, so check the result first.
bool readContainerTransaction(BitStream& stream, std::vector<ContainerAction>& vecOut) {
  uint8_t uCount = 0;
  if (!stream.Read(uCount)) return false;
  Reader reader{stream};
  vecOut.clear();
  vecOut.reserve(uCount);
  for (uint32_t i = 0; i < uCount; ++i) {
    // A fresh action each round leaves the fields its type does not carry at their defaults.
    ContainerAction action;
    if (!stream.Read(action.uType) || !transferAction(reader, action)) return false;
    vecOut.push_back(action);
  }
  return true;
}
