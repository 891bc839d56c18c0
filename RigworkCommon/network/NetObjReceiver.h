#pragma once
// The client's reader of the object messages 21-24: it undoes the sender's repeat compression,
// checks record sizes and hands each record to the object handler, which creates, finds, updates
// and removes the world objects by type. Main thread only.
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/io/BitStream.h"
class NetObj;

// What the receiver asks of the world's objects for each record. Every operation reads its data
// from the record's own scratch stream and reports whether the object existed (or was made).
class NetObjHandler {
public:
  virtual ~NetObjHandler() = default;
  virtual bool createNetObj(uint8_t uType, uint8_t uSubType, uint32_t uId, BitStream& stream) = 0;
  virtual bool applyPreUpdate(uint8_t uType, uint32_t uId) = 0;
  virtual bool readNetObjUpdate(uint8_t uType, uint32_t uId, BitStream& stream) = 0;
  virtual bool removeNetObj(uint8_t uType, uint32_t uId, BitStream& stream) = 0;
  // False when nothing was read (no such object, or a type without an active bit).
  virtual bool readNetObjActiveBit(uint8_t uType, uint32_t uId, BitStream& stream) = 0;
  virtual bool readNetObjTickData(uint8_t uType, uint32_t uId, uint32_t uServerTick, BitStream& stream) = 0;
};

class NetObjReceiver {
public:
  explicit NetObjReceiver(NetObjHandler* pHandler = nullptr) : m_pHandler(pHandler) {}
  ~NetObjReceiver();
  NetObjReceiver(const NetObjReceiver&) = delete;
  NetObjReceiver& operator=(const NetObjReceiver&) = delete;

  void setHandler(NetObjHandler* pHandler) { m_pHandler = pHandler; }

  // Streams positioned after the id and the server tick (message 24: after the id).
  void receiveUpdates(BitStream& stream);
  void receiveState(BitStream& stream);
  void receiveLowPriority(BitStream& stream);
  // Applies the queued messages 24 and moves the tick-lag estimate (once per frame with ticks).
  void processLowPriority(uint32_t uClientTick);
  void applyLowPriorityMessage(uint32_t uServerTick, BitStream& stream);

  size_t getQueuedLowPriorityCount() const { return m_listLowPriorityMessages.size(); }
  // The summary line of the last message 21/22 ("Updates: C 3 ChildShape:[7 8 9]").
  const std::string& getLastSummary() const { return m_sLastSummary; }

  bool m_bInitialDataReceived = false;
  uint64_t m_uLowPriorityBitsTotal = 0;
  // The message-24 bits of the wall-clock second the last message arrived in (restarted at 0 when
  // a message arrives in a later second), and that second (-1 before the first message).
  uint64_t m_uLowPriorityBitsThisSecond = 0;
  int64_t m_iLowPrioritySecond = -1;
  // Counts a message's bits into both figures as arriving in the given second.
  void countLowPriorityBits(uint32_t uBits, int64_t iSecond);

private:
  NetObjHandler* m_pHandler;
  std::list<std::unique_ptr<BitStream>> m_listLowPriorityMessages;
  std::string m_sLastSummary;
};

// The name of an object type ("ERROR" for 15 and above).
const char* netObjTypeName(uint8_t uType);
