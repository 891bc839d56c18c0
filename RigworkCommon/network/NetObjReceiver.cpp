/*
 * Decodes the host's object messages into single records and passes each to the handler through a
 * scratch stream holding that record alone. Update and state messages are applied on arrival and
 * share a repeat compression, in which a record may be sent as its differences from the one before
 * it. Low-priority tick messages are instead copied into a list, which processLowPriority later
 * drains in arrival order while feeding the tick-lag estimate. Updates and state are discarded
 * until m_bInitialDataReceived is set.
 */
#include "network/NetObjReceiver.h"

#include <chrono>
#include <cstring>
#include <sstream>
#include <vector>

#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "network/NetLog.h"
#include "network/NetObj.h"
#include "network/TickLag.h"

namespace {

// Indexed by the type number carried in the records, so the order here must follow the numbering
// of NetObjType.
constexpr const char* kTypeNames[NetObjType::Count] = {
    "RigidBody", "ChildShape", "Joint",  "Controller", "Container", "Harvestable",      "Character",
    "Lift",      "Tool",       "Portal", "PathNode",   "Unit",      "VoxelTerrainCell", "ScriptableObject",
    "ShapeGroup"};

const char* updateLetter(uint8_t uUpdateType) {
  switch (uUpdateType) {
  case 1:
    return "C";
  case 2:
    return "P";
  case 3:
    return "U";
  case 5:
    return "R";
  default:
    return "ERR";
  }
}

// Groups consecutive records of one kind and type into the summary line of a message.
class NetObjReceiverPrinter {
public:
  explicit NetObjReceiverPrinter(uint32_t uMessageBytes) : m_uMessageBytes(uMessageBytes) {
    m_text << "Updates: ";
  }
  // A change of type or kind closes the running group before the new id is added. Creates of child
  // shapes 7 and 8 followed by an update of 7 print as "C 2 ChildShape:[7 8], U 1 ChildShape:[7]".
  void onUpdate(uint8_t uType, uint8_t uUpdateType, uint32_t uId) {
    if (m_iGroupCount > 0 && (uType != m_uGroupType || uUpdateType != m_uGroupUpdateType)) flush();
    m_uGroupType = uType;
    m_uGroupUpdateType = uUpdateType;
    ++m_iGroupCount;
    ++m_iRecords;
    m_vecIds.push_back(uId);
  }
  void addText(const std::string& sText) { m_text << sText; }
  std::string finish() {
    if (m_iGroupCount > 0) flush();
    m_text << ". (" << m_uMessageBytes << " bytes)";
    return m_text.str();
  }

private:
  void flush() {
    m_text << m_sSeparator << updateLetter(m_uGroupUpdateType) << " " << m_iGroupCount << " "
           << netObjTypeName(m_uGroupType) << ":[";
    for (size_t i = 0; i < m_vecIds.size(); ++i)
      m_text << (i ? " " : "") << m_vecIds[i];
    m_text << "]";
    m_sSeparator = ", ";
    m_vecIds.clear();
    m_iGroupCount = 0;
  }

  uint32_t m_uMessageBytes;
  int32_t m_iRecords = 0;
  int32_t m_iGroupCount = 0;
  uint8_t m_uGroupUpdateType = 0;
  uint8_t m_uGroupType = 0;
  std::ostringstream m_text;
  std::string m_sSeparator;
  std::vector<uint32_t> m_vecIds;
};

bool alignRead(BitStream& stream) {
  const uint32_t uOffset = stream.GetReadOffset();
  // The two sides are equal only on a byte boundary: offset 16 gives 2 and 2, offset 13 gives 2
  // and 1 and is moved on to 16.
  if (((uOffset + 7) >> 3) != uOffset / 8) {
    RW_ASSERT_TEXT("(((bs.GetReadOffset())+7)>>3) == bs.GetReadOffset() / 8");
    stream.AlignReadToByteBoundary();
  }
  return true;
}

uint32_t messageBytes(const BitStream& stream) { return stream.GetNumberOfBytesUsed(); }

} // namespace

const char* netObjTypeName(uint8_t uType) { return uType < NetObjType::Count ? kTypeNames[uType] : "ERROR"; }

NetObjReceiver::~NetObjReceiver() = default;

void NetObjReceiver::receiveUpdates(BitStream& bs) {
  if (!m_bInitialDataReceived) {
    NET_LOG("Ignored a network update received before initial data. (", messageBytes(bs), " bytes)");
    RW_ASSERT_TEXT("!\"Update received before initial packet\"");
    // Marks the whole message as consumed, so the caller finds no unread rest.
    bs.SetReadOffset(bs.GetNumberOfBitsUsed());
    return;
  }
  alignRead(bs);
  NetObjReceiverPrinter printer(messageBytes(bs));
  // Holds the last payload of at most 63 bytes, the longest whose repeat bitfield fits in 8 bytes.
  // A length of 0 means there is nothing to repeat from.
  uint8_t arrPrevious[64];
  uint32_t uPreviousLength = 0;
  std::vector<uint8_t> vecPayload;
  bool bStopped = false;
  while (bs.GetNumberOfUnreadBits() >= 8) {
    uint8_t uFirst = 0;
    bs.Read(uFirst);
    uint32_t uPayloadSize = 0;
    // A clear top bit means a full record with a two-byte size, high byte first, that counts
    // itself: bytes 0x01 0x04 give 260, hence a payload of 258 bytes. The size is checked against
    // the unread bits before the buffer is resized or filled.
    if (!(uFirst & 0x80)) {
      uint8_t uSecond = 0;
      if (!bs.Read(uSecond)) {
        NET_LOG_ERROR("Object record cut short in a message of ", messageBytes(bs), " bytes");
        bStopped = true;
        break;
      }
      const uint32_t uSize = uint32_t(uFirst) * 256 + uSecond;
      if (uSize < 2 || (uSize - 2) * 8ull > bs.GetNumberOfUnreadBits()) {
        NET_LOG_ERROR("Object record of ", uSize, " bytes does not fit its message of ", messageBytes(bs),
                      " bytes");
        bStopped = true;
        break;
      }
      uPayloadSize = uSize - 2;
      vecPayload.resize(uPayloadSize);
      if (uPayloadSize && !bs.ReadAlignedBytes(vecPayload.data(), uPayloadSize)) {
        bStopped = true;
        break;
      }
    } else {
      const uint32_t uL = uPreviousLength;
      // One bit for each payload byte plus the flag bit at the top, rounded up to bytes: 7 payload
      // bytes need 1 byte, 8 need 2 and 63 need 8.
      const uint32_t uBitfieldSizeInBytes = (uL + 8) / 8;
      if (uL == 0 || uBitfieldSizeInBytes == 0 || uBitfieldSizeInBytes > 8) {
        RW_ASSERT_TEXT("uBitfieldSizeInBytes > 0 && uBitfieldSizeInBytes <= 8");
        NET_LOG_ERROR("Repeated object record without a previous record in a message of ", messageBytes(bs),
                      " bytes");
        bStopped = true;
        break;
      }
      uint8_t arrBitfield[8] = {uFirst};
      if (uBitfieldSizeInBytes > 1 && !bs.ReadAlignedBytes(arrBitfield + 1, uBitfieldSizeInBytes - 1)) {
        bStopped = true;
        break;
      }
      vecPayload.resize(uL);
      bool bShort = false;
      for (uint32_t i = 0; i < uL; ++i) {
        // The bitfield is stored with its last byte first in meaning: for a 10-byte payload, bytes
        // 0 to 7 are flagged in arrBitfield[1] and bytes 8 and 9 in the low bits of
        // arrBitfield[0]. A set bit takes the byte from the previous payload, a clear one reads it
        // from the message. With 5 bytes of which only the last differs, the record is 0x8F and
        // that one byte.
        const bool bSame = arrBitfield[uBitfieldSizeInBytes - 1 - i / 8] & (1u << (i % 8));
        if (bSame) {
          vecPayload[i] = arrPrevious[i];
        } else if (!bs.Read(vecPayload[i])) {
          bShort = true;
          break;
        }
      }
      if (bShort) {
        NET_LOG_ERROR("Repeated object record cut short in a message of ", messageBytes(bs), " bytes");
        bStopped = true;
        break;
      }
      uPayloadSize = uL;
    }

    BitStream scratch(vecPayload.data(), uPayloadSize, false);
    uint8_t uHeader = 0;
    scratch.Read(uHeader);
    // The header byte has the kind in its top three bits and the type in the low five: 0x61 is
    // kind 3, an update, of type 1, ChildShape. Only a create carries a subtype, placed before the
    // id.
    const uint8_t uUpdateType = uint8_t(uHeader >> 5);
    const uint8_t uType = uint8_t(uHeader & 0x1F);
    uint8_t uSubType = 0;
    if (uUpdateType == 1) scratch.Read(uSubType);
    uint32_t uId = 0;
    const bool bHeaderRead = scratch.Read(uId);
    // Noted before the handler runs, so a record that fails still shows up in the summary.
    printer.onUpdate(uType, uUpdateType, uId);

    bool bFound = false;
    if (bHeaderRead && m_pHandler && uType < NetObjType::Count) {
      switch (uUpdateType) {
      case 1:
        bFound = m_pHandler->createNetObj(uType, uSubType, uId, scratch);
        break;
      case 2:
        bFound = m_pHandler->applyPreUpdate(uType, uId);
        break;
      case 3:
        bFound = m_pHandler->readNetObjUpdate(uType, uId, scratch);
        break;
      case 5:
        bFound = m_pHandler->removeNetObj(uType, uId, scratch);
        break;
      default:
        RW_ASSERT_TEXT("false && \"Invalid updateType!\"");
        break;
      }
    }
    // A record that is malformed, of an unknown kind or refused by the handler ends the message;
    // the records after it are not applied.
    if (!bFound) {
      printer.addText("<- ERROR HERE! ");
      bStopped = true;
      break;
    }
    scratch.AlignReadToByteBoundary();
    // Must match the sender, which keeps the same payloads for comparison. A longer record clears
    // the length, so a repeat record right after it is rejected instead of being rebuilt from
    // stale bytes.
    if (uPayloadSize <= 63) {
      std::memcpy(arrPrevious, vecPayload.data(), uPayloadSize);
      uPreviousLength = uPayloadSize;
    } else {
      uPreviousLength = 0;
    }
    const uint32_t uRead = scratch.GetReadOffset() / 8;
    // A mismatch is only logged: the message stream has already moved past the whole record, so
    // the next one still starts in the right place.
    if (uRead != uPayloadSize) {
      NET_LOG_ERROR("Number of bytes read (", uRead, ") did not match object size (", uPayloadSize, ") for ",
                    netObjTypeName(uType), ". SubType: ", uint32_t(uSubType), ", id: ", uId,
                    ", upd: ", updateLetter(uUpdateType));
    }
  }
  if (bStopped) {
    bs.SetReadOffset(bs.GetNumberOfBitsUsed());
  }
  RW_ASSERT(bs.GetReadOffset() == bs.GetNumberOfBitsUsed());
  m_sLastSummary = printer.finish();
  NET_LOG(m_sLastSummary);
}

// Reads the same scheme with a one-byte size. The top bit is the repeat flag, so a size is at most
// 127 and the payload at most 126 bytes, which fits arrPayload.
void NetObjReceiver::receiveState(BitStream& bs) {
  if (!m_bInitialDataReceived) {
    NET_LOG("Ignored a network update received before initial data. (", messageBytes(bs), " bytes)");
    RW_ASSERT_TEXT("!\"State received before initial packet\"");
    bs.SetReadOffset(bs.GetNumberOfBitsUsed());
    return;
  }
  alignRead(bs);
  uint8_t arrPrevious[8];
  uint32_t uPreviousLength = 0;
  uint8_t arrPayload[128];
  while (bs.GetNumberOfUnreadBits() >= 8) {
    uint8_t uFirst = 0;
    bs.Read(uFirst);
    uint32_t uPayloadSize = 0;
    if (!(uFirst & 0x80)) {
      if (uFirst < 1 || (uFirst - 1u) * 8ull > bs.GetNumberOfUnreadBits()) {
        NET_LOG_ERROR("State record of ", uint32_t(uFirst), " bytes does not fit its message of ",
                      messageBytes(bs), " bytes");
        break;
      }
      uPayloadSize = uFirst - 1u;
      if (uPayloadSize && !bs.ReadAlignedBytes(arrPayload, uPayloadSize)) break;
    } else {
      const uint32_t uL = uPreviousLength;
      if (uL == 0) {
        NET_LOG_ERROR("Repeated state record without a previous record in a message of ", messageBytes(bs),
                      " bytes");
        break;
      }
      bool bShort = false;
      for (uint32_t i = 0; i < uL; ++i) {
        // The flag byte leaves seven bits, one for each payload byte, which is why payloads longer
        // than 7 bytes are not kept as a previous record.
        if (uFirst & (1u << i)) {
          arrPayload[i] = arrPrevious[i];
        } else if (!bs.Read(arrPayload[i])) {
          bShort = true;
          break;
        }
      }
      if (bShort) break;
      uPayloadSize = uL;
    }
    BitStream scratch(arrPayload, uPayloadSize, false);
    uint8_t uType = 0;
    uint32_t uId = 0;
    // The handler's answer is ignored here: a state record for an object that does not exist is
    // skipped and the message goes on.
    if (scratch.Read(uType) && scratch.Read(uId) && m_pHandler)
      m_pHandler->readNetObjActiveBit(uType, uId, scratch);
    if (uPayloadSize <= 7) {
      std::memcpy(arrPrevious, arrPayload, uPayloadSize);
      uPreviousLength = uPayloadSize;
    } else {
      uPreviousLength = 0;
    }
  }
  bs.SetReadOffset(bs.GetNumberOfBitsUsed());
}

void NetObjReceiver::receiveLowPriority(BitStream& bs) {
  RW_ASSERT(bs.GetNumberOfUnreadBits() > 0);
  const uint32_t uBits = bs.GetNumberOfUnreadBits();
  if (uBits == 0) return;
  // The list owns its copy of the unread bits, so the message can be applied after the caller's
  // stream is gone. The bits are counted now, in the second of arrival, not when they are applied.
  auto pCopy = std::make_unique<BitStream>();
  pCopy->WriteBitsFrom(bs, uBits);
  countLowPriorityBits(uBits, std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
  m_listLowPriorityMessages.push_back(std::move(pCopy));
}

// 800 and 400 bits in second 10 make 1200 for that second; 200 more in second 11 restart the
// figure at 200, while the total reaches 1400.
void NetObjReceiver::countLowPriorityBits(uint32_t uBits, int64_t iSecond) {
  m_uLowPriorityBitsTotal += uBits;
  if (iSecond != m_iLowPrioritySecond) {
    m_iLowPrioritySecond = iSecond;
    m_uLowPriorityBitsThisSecond = 0;
  }
  m_uLowPriorityBitsThisSecond += uBits;
}

void NetObjReceiver::processLowPriority(uint32_t uClientTick) {
  for (auto& pMessage : m_listLowPriorityMessages) {
    uint32_t uServerTick = 0, uEchoedClientTick = 0;
    // Each message opens with the server tick and the client tick it echoes; one too short for
    // both is dropped without a lag sample.
    if (!pMessage->Read(uServerTick) || !pMessage->Read(uEchoedClientTick)) continue;
    if (g_rigworkTickLag) g_rigworkTickLag->addSample(uEchoedClientTick, uServerTick, uClientTick);
    applyLowPriorityMessage(uServerTick, *pMessage);
  }
  m_listLowPriorityMessages.clear();
  // Runs even when no message was queued, so the estimate keeps moving between messages.
  if (g_rigworkTickLag) g_rigworkTickLag->update(uClientTick);
}

void NetObjReceiver::applyLowPriorityMessage(uint32_t uServerTick, BitStream& bs) {
  while (bs.GetNumberOfUnreadBits() >= 8) {
    const uint32_t uStart = bs.GetReadOffset();
    uint8_t uSize = 0, uType = 0;
    uint32_t uId = 0;
    bs.Read(uSize);
    // The size byte counts itself, the type byte and the four-byte id, hence the minimum of 6; a
    // size of 10 leaves 4 bytes of tick data. It is measured from uStart because the size byte has
    // already been read. There is no repeat form here, so all eight bits are size.
    if (uSize < 6 || uint64_t(uSize) * 8 > uint64_t(bs.GetNumberOfBitsUsed()) - uStart) {
      NET_LOG_ERROR("Tick record of ", uint32_t(uSize), " bytes does not fit its message");
      bs.SetReadOffset(bs.GetNumberOfBitsUsed());
      return;
    }
    bs.Read(uType);
    bs.Read(uId);
    // The handler reads from a copy bounded by the record, so it can never pass the record's end.
    std::vector<uint8_t> vecRecord(uSize - 6u);
    if (!vecRecord.empty()) bs.ReadAlignedBytes(vecRecord.data(), uint32_t(vecRecord.size()));
    BitStream scratch(vecRecord.data(), uint32_t(vecRecord.size()), false);
    if (m_pHandler) m_pHandler->readNetObjTickData(uType, uId, uServerTick, scratch);
    // The next record is found from the size alone, however much the handler read.
    bs.SetReadOffset(uStart + uint32_t(uSize) * 8);
    bs.AlignReadToByteBoundary();
  }
}
