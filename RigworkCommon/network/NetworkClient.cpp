/*
 * Takes the server's packets from raw bytes to the handler of their message id, and sends the
 * client's checksum, join and input messages. processPacket is the way in; it hands a batch to
 * processBatch, which feeds each record back into it, and passes single messages to dispatch.
 * Messages stamped with a server tick may instead be copied to a queue, which
 * processStalledPackets works off later. The last processed tick and stall type, shared by both
 * paths and seeded by the initial object data, decide what runs now and what waits. Handlers show
 * how much they consumed through the stream's read offset.
 */
#include "network/NetworkClient.h"

#include <array>
#include <cmath>
#include <cstring>

#include <lz4.h>

#include "core/Assert.h"
#include "core/RigworkException.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/net/NetworkSendInterface.h"
#include "network/NetLog.h"
#include "network/NetMessageId.h"
#include "network/NetMessageTable.h"
#include "network/NetObjReceiver.h"
#include "network/TickLag.h"

namespace {

// A message whose table row has a stall type carries a 32-bit server tick straight after its id.
bool isTickStamped(uint8_t uId) { return netMessageRow(uId).eStall != EStallType::None; }

bool readText(BitStream& stream, std::string& sOut) {
  sOut.clear();
  if (!stream.ReadString(sOut)) {
    sOut.clear();
    return false;
  }
  // The cut comes after the whole string was read, so the read position stands past the full text
  // and a field behind it still reads correctly.
  if (sOut.size() > NetworkClient::kMaxTextLength) sOut.resize(NetworkClient::kMaxTextLength);
  return true;
}

} // namespace

// The first two angles wrap within a byte: 6.2832 scales to 256 and becomes 0, and -1.5708 scales
// to -64 and becomes 192. The third is moved up by 64 and clamped to 0..128 instead: -1.5708 gives
// 0, 0 gives 64, 1.5708 gives 128, and anything beyond stays at the ends.
void encodePlayerInput(uint8_t uFlags, float fAngle0, float fAngle1, float fAngle2, uint8_t (&arrOut)[4]) {
  constexpr float kScale = 40.743664f;
  arrOut[0] = uFlags;
  arrOut[1] = uint8_t(int32_t(std::lround(fAngle0 * kScale)) & 0xFF);
  arrOut[2] = uint8_t(int32_t(std::lround(fAngle1 * kScale)) & 0xFF);
  const long iThird = std::lround(fAngle2 * kScale + 64.0f);
  arrOut[3] = uint8_t(iThird < 0 ? 0 : (iThird > 128 ? 128 : iThird));
}

NetworkClient::NetworkClient() = default;

// The order is spelled out here instead of being left to the order of the member declarations. The
// receiver and the tick lag are shared pointers, so a reset drops only this client's share.
NetworkClient::~NetworkClient() {
  m_stalledPackets.clear();
  m_pTickLag.reset();
  m_pNetObjReceiver.reset();
  m_pSendInterface.reset();
}

void NetworkClient::start(bool bNoObjectReceiver) {
  m_eConnectionState = ConnectionState_None;
  // Without a receiver, object messages raise an assert and are skipped to their end.
  if (!bNoObjectReceiver) m_pNetObjReceiver = std::make_shared<NetObjReceiver>();
  // Dropping the old object first means this client does not hold it while the new one is
  // constructed.
  m_pTickLag.reset();
  m_pTickLag = std::make_shared<TickLag>();
}

// The size logged is what had been read when dispatch was called, 1 byte for a bare id or 5 with a
// tick, not the length of the message.
void NetworkClient::logUnprocessedMessage(uint8_t uId, uint32_t uBytesRead) {
  NET_LOG("Unprocessed network message. Id: ", uint32_t(uId), ", size: ", uBytesRead);
}

// A batch is its id byte followed by records, each a 4-byte size and that many bytes of message.
// Broken framing ends the loop, but records before it have already been processed. The result is
// the full length in either case, so the batch counts as consumed.
int NetworkClient::processBatch(uint64_t uSenderId, const uint8_t* pData, uint32_t uLength,
                                bool bInitialising) {
  uint32_t uOffset = 1;
  while (uOffset < uLength) {
    if (uLength - uOffset < 4) {
      RW_ASSERT_TEXT("iRemainingBytes >= 0");
      NET_LOG_ERROR("Batch from ", uSenderId, " ends inside a record size");
      break;
    }
    // The size is big-endian: 00 00 01 04 is 260.
    const uint32_t uSize = uint32_t(pData[uOffset]) << 24 | uint32_t(pData[uOffset + 1]) << 16 |
                           uint32_t(pData[uOffset + 2]) << 8 | uint32_t(pData[uOffset + 3]);
    uOffset += 4;
    // Comparing with the bytes left avoids adding a received size to the offset, a sum that could
    // wrap in 32 bits. It also keeps uOffset at or below uLength, which the subtractions rely on.
    if (uSize > uLength - uOffset) {
      RW_ASSERT_TEXT("iRemainingBytes >= 0");
      NET_LOG_ERROR("Batch from ", uSenderId, " holds a record of ", uSize, " bytes past its end");
      break;
    }
    // An empty record has no id byte to look at below. The offset already stands past its size
    // field, so the loop still advances.
    if (uSize == 0) {
      RW_ASSERT_TEXT("uByteCount > 0");
      continue;
    }
    // A batch inside a batch is never written; refusing it keeps the nesting depth at one.
    if (pData[uOffset] == ID_R_BATCH_SERVER2CLIENT) {
      NET_LOG_ERROR("Dropped a batch nested in a batch from ", uSenderId);
    } else {
      const int iReadBytes = processPacket(uSenderId, pData + uOffset, uSize, bInitialising);
      // The handler must have read exactly its record. A stalled or dropped message reports its
      // full length and passes too. The next record is found from uSize, not from this count, so a
      // handler that reads too little does not shift the records after it.
      if (iReadBytes != int(uSize)) RW_ASSERT_TEXT("iReadBytes == (int)uSize");
    }
    uOffset += uSize;
  }
  return int(uLength);
}

// Returns the bytes consumed, which processBatch compares with the record size. While
// initialising, stamped messages go straight to their handler and leave the last tick and stall
// type alone, because the initial object data expects both still unset.
int NetworkClient::processPacket(uint64_t uSenderId, const uint8_t* pData, uint32_t uLength,
                                 bool bInitialising) {
  if (uLength == 0 || !pData) {
    RW_ASSERT_TEXT("uByteCount > 0");
    return 0;
  }
  // Noted for whatever arrives, before the content is looked at; sendPlayerInput compares its own
  // tick with this to notice that the server has gone quiet.
  m_uLastPacketTick = m_getGameTick ? m_getGameTick() : m_uLastPacketTick;
  if (pData[0] == ID_R_BATCH_SERVER2CLIENT) return processBatch(uSenderId, pData, uLength, bInitialising);

  BitStream stream(pData, uLength, false);
  uint8_t uId = 0;
  stream.Read(uId);
  if (isTickStamped(uId)) {
    uint32_t uServerTick = 0;
    if (!stream.Read(uServerTick)) {
      NET_LOG_ERROR("Dropped message ", uint32_t(uId), " from ", uSenderId, " without its tick");
      return int(uLength);
    }
    if (!(m_uLastProcessedServerTick == 0 || uServerTick >= m_uLastProcessedServerTick))
      RW_ASSERT_TEXT("m_uLastProcessedServerTick == 0 || uServerTick >= m_uLastProcessedServerTick");
    if (bInitialising) {
      if (!(uId == ID_R_SCRIPT_INIT_DATA_SERVER2CLIENT || uId == ID_R_SCRIPT_DATA_SERVER2CLIENT ||
            uId == ID_R_GENERIC_INIT_DATA_SERVER2CLIENT || uId == ID_R_GENERIC_DATA_SERVER2CLIENT))
        RW_ASSERT_TEXT(
            "uId == ID_R_SCRIPT_INIT_DATA_SERVER2CLIENT || uId == ID_R_SCRIPT_DATA_SERVER2CLIENT || "
            "uId == ID_R_GENERIC_INIT_DATA_SERVER2CLIENT || uId == ID_R_GENERIC_DATA_SERVER2CLIENT");
    } else {
      const EStallType eStall = netMessageRow(uId).eStall;
      // A message waits when its tick is later than the one being processed, unless both have the
      // same stall type and that type is not Update. With tick 100 of type Update processed,
      // another message of tick 100 runs now and one of 101 is queued. A last tick of 0 means
      // nothing was processed in this round, so the next message runs whatever its tick.
      if (m_uLastProcessedServerTick != 0 && m_uLastProcessedServerTick < uServerTick &&
          (eStall != m_uLastProcessedStallType || m_uLastProcessedStallType == EStallType::Update)) {
        StalledPacket packet;
        packet.uServerTick = uServerTick;
        packet.uLength = uLength;
        // The whole packet is copied, id and tick included, because processStalledPackets parses
        // it again from the first byte.
        packet.pData.reset(new uint8_t[uLength]);
        std::memcpy(packet.pData.get(), pData, uLength);
        m_stalledPackets.push_back(std::move(packet));
        NET_LOG("Stalled a packet from server tick: ", uServerTick,
                ". Now processing server tick: ", m_uLastProcessedServerTick);
        return int(uLength);
      }
      m_uLastProcessedServerTick = uServerTick;
      m_uLastProcessedStallType = eStall;
    }
    // Id and tick take 8 + 32 bits, so the handler starts at byte 5.
    RW_ASSERT(stream.GetReadOffset() == 5 * 8);
  }
  dispatch(uId, stream, uSenderId, bInitialising);
  // A partly read byte counts as whole: 41 bits give 6 bytes.
  return int((stream.GetReadOffset() + 7) / 8);
}

// Each call starts a new round. Setting the tick to 0 lets the first queued packet through, and
// the same rule as in processPacket stops the loop at the first one that must wait. With Update
// packets of ticks 101, 101 and 102 queued, the first two run and 102 stays for the next call.
// With an empty queue the tick remains 0, so the next packet to arrive runs at once.
void NetworkClient::processStalledPackets() {
  m_uLastProcessedServerTick = 0;
  while (!m_stalledPackets.empty()) {
    StalledPacket& msg = m_stalledPackets.front();
    const uint8_t uId = msg.pData[0];
    const EStallType eStall = netMessageRow(uId).eStall;
    if (m_uLastProcessedServerTick != 0 && m_uLastProcessedServerTick < msg.uServerTick &&
        (eStall != m_uLastProcessedStallType || m_uLastProcessedStallType == EStallType::Update))
      break;
    m_uLastProcessedServerTick = msg.uServerTick;
    m_uLastProcessedStallType = eStall;
    NET_LOG("Processing stalled packet from server tick: ", msg.uServerTick);
    BitStream stream(msg.pData.get(), msg.uLength, false);
    uint8_t uReadId = 0;
    uint32_t uServerTick = 0;
    stream.Read(uReadId);
    stream.Read(uServerTick);
    RW_ASSERT(uServerTick == msg.uServerTick);
    dispatch(uId, stream, 0, false);
    // Removed only after the handler has returned, since msg refers to the queue entry and the
    // stream was built from its buffer.
    m_stalledPackets.pop_front();
  }
}

void NetworkClient::dispatch(uint8_t uId, BitStream& stream, uint64_t uSenderId, bool bInitialising) {
  (void)bInitialising;
  (void)uSenderId;
  // One handler per client handler of the message table; the row of the id picks it.
  using Handler = void (*)(NetworkClient & client, uint8_t uId, BitStream & stream);
  using C = ClientHandler;
  // Built once, on the first call. The lambdas capture nothing, so they convert to plain function
  // pointers and get the client as an argument. Entries start as null and the call at the end does
  // not test for it, so a new ClientHandler value needs its entry here.
  static const std::array<Handler, size_t(C::Count)> s_arrHandlers = [] {
    std::array<Handler, size_t(C::Count)> arr{};
    arr[size_t(C::Unprocessed)] = [](NetworkClient& client, uint8_t uId, BitStream& stream) {
      client.logUnprocessedMessage(uId, (stream.GetReadOffset() + 7) / 8);
    };
    arr[size_t(C::GameInfo)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      // Starts from a fresh object so that nothing of an earlier server's info remains.
      client.m_serverGameInfo = GameInfo();
      client.m_serverGameInfo.read(stream);
      client.m_eConnectionState = ConnectionState_GameInfo;
    };
    arr[size_t(C::ChecksumsAccepted)] = [](NetworkClient& client, uint8_t, BitStream&) {
      client.updateRichPresence();
      client.m_eConnectionState = ConnectionState_ChecksumsAccepted;
    };
    // This handler always ends in an exception, which passes through dispatch and processPacket to
    // their caller. The index counts in the order in which sendFileChecksums wrote the checksums.
    arr[size_t(C::InvalidChecksum)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      uint32_t uIndex = 0;
      stream.Read(uIndex);
      const int invalidChecksumIndex = int(uIndex);
      if (uIndex >= client.m_serverGameInfo.m_vecFileChecksums.size()) {
        RW_ASSERT_TEXT("invalidChecksumIndex < (int)m_serverGameInfo.m_vecFileChecksums.size()");
        throw InvalidChecksumException("Invalid checksum for a file the client does not know (" +
                                       std::to_string(uIndex) + ")");
      }
      throw InvalidChecksumException(
          "Invalid checksum for " +
          DirectoryManager::resolvePath(client.m_serverGameInfo.m_vecFileChecksums[uIndex].m_strPath) + " (" +
          std::to_string(invalidChecksumIndex) + ")");
    };
    arr[size_t(C::JoinAccepted)] = [](NetworkClient& client, uint8_t, BitStream&) {
      client.m_eConnectionState = ConnectionState_Playing;
      client.updateRichPresence();
    };
    arr[size_t(C::ScriptData)] = [](NetworkClient&, uint8_t, BitStream& stream) {
      if (g_rigworkScriptDataManager) g_rigworkScriptDataManager->receiveFromServer(stream);
      // Moved to the end whether or not a manager took the data, so the message counts as fully
      // read.
      stream.SetReadOffset(stream.GetNumberOfBitsUsed());
    };
    arr[size_t(C::GenericData)] = [](NetworkClient&, uint8_t, BitStream& stream) {
      if (g_rigworkGenericDataManager) g_rigworkGenericDataManager->receiveFromServer(stream);
      stream.SetReadOffset(stream.GetNumberOfBitsUsed());
    };
    arr[size_t(C::ServerMessage)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      std::string sTitle, sText;
      readText(stream, sTitle);
      readText(stream, sText);
      if (client.m_onServerMessage) client.m_onServerMessage(sTitle, sText);
    };
    arr[size_t(C::HudMessage)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      std::string sText;
      readText(stream, sText);
      if (client.m_onHudText) client.m_onHudText(sText);
    };
    arr[size_t(C::NetObjInitial)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      uint32_t uServerTick = 0;
      stream.Read(uServerTick);
      // This message must be the first to set the tick and stall type. Taking its tick as an
      // Update makes stamped messages of later ticks queue up until processStalledPackets starts a
      // new round.
      RW_ASSERT(client.m_uLastProcessedServerTick == 0);
      RW_ASSERT(client.m_uLastProcessedStallType == EStallType::None);
      NET_LOG("Processing initial packet from server tick: ", uServerTick);
      client.m_uLastProcessedServerTick = uServerTick;
      client.m_uLastProcessedStallType = EStallType::Update;
      if (!client.m_pNetObjReceiver) {
        RW_ASSERT_TEXT("m_pNetObjReceiver");
        stream.SetReadOffset(stream.GetNumberOfBitsUsed());
        return;
      }
      client.m_pNetObjReceiver->m_bInitialDataReceived = true;
      client.m_pNetObjReceiver->receiveUpdates(stream);
    };
    arr[size_t(C::NetObjUpdates)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      if (NetObjReceiver* pReceiver = client.netObjReceiverFor(stream)) pReceiver->receiveUpdates(stream);
    };
    arr[size_t(C::NetObjState)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      if (NetObjReceiver* pReceiver = client.netObjReceiverFor(stream)) pReceiver->receiveState(stream);
    };
    arr[size_t(C::NetObjLowPriority)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      if (NetObjReceiver* pReceiver = client.netObjReceiverFor(stream)) pReceiver->receiveLowPriority(stream);
    };
    arr[size_t(C::AudioParameter)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      float fValue = 0.0f;
      if (stream.Read(fValue) && client.m_onAudioParameter) client.m_onAudioParameter(fValue);
    };
    arr[size_t(C::ImportResult)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      // One 33-byte record sent whole with its bytes reversed.
      uint8_t arrRecord[33];
      if (!stream.ReadBytes(arrRecord, sizeof(arrRecord))) {
        NET_LOG_ERROR("Dropped an import result of ", stream.GetNumberOfBytesUsed(), " bytes");
        return;
      }
      // Undoing the reversal turns the last byte received into the first byte of the id. Bytes 0
      // to 3 are then the creation id, the shape's id starts at 4, and byte 20 is passed on as it
      // is; the bytes after it are not used.
      uint8_t arrMemory[33];
      for (int i = 0; i < 33; ++i)
        arrMemory[i] = arrRecord[32 - i];
      uint32_t uCreationId = 0;
      std::memcpy(&uCreationId, arrMemory, 4);
      const Uuid shape = Uuid::fromBytes(arrMemory + 4);
      if (client.m_onImportResult) client.m_onImportResult(uCreationId, shape, arrMemory[20]);
    };
    // Every path reports to the callback once if it is set, with an empty string for a refusal, a
    // failure or nothing to export.
    arr[size_t(C::ExportedBlueprint)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      uint32_t uTextLength = 0, uBlockLength = 0;
      stream.Read(uTextLength);
      stream.Read(uBlockLength);
      stream.AlignReadToByteBoundary();
      // Both lengths are checked before anything is allocated or read. The product is formed in 64
      // bits because a block length of 536870912 times 8 would be 0 in 32. The LZ4 limit also
      // keeps the casts to int below from going negative.
      if (uTextLength > kMaxBlueprintText || uint64_t(uBlockLength) * 8 > stream.GetNumberOfUnreadBits() ||
          uBlockLength > uint32_t(LZ4_MAX_INPUT_SIZE)) {
        NET_LOG_ERROR("Dropped an exported blueprint announcing ", uTextLength, " bytes in a block of ",
                      uBlockLength);
        stream.SetReadOffset(stream.GetNumberOfBitsUsed());
        // The save that asked for it ends as refused instead of waiting for good.
        if (client.m_onExportedBlueprint) client.m_onExportedBlueprint(std::string());
        return;
      }
      if (uTextLength == 0 && uBlockLength == 0) {
        // The host had nothing to export (no such lift, or nothing on it).
        if (client.m_onExportedBlueprint) client.m_onExportedBlueprint(std::string());
        return;
      }
      std::string sText(uTextLength, '\0');
      // Dividing by 8 is exact because the read position was aligned after the two lengths.
      const uint8_t* pBlock = stream.GetData() + stream.GetReadOffset() / 8;
      const int iResult = LZ4_decompress_safe(reinterpret_cast<const char*>(pBlock), sText.data(),
                                              int(uBlockLength), int(uTextLength));
      // Moved before the result is judged, so a block that fails to decompress still counts as
      // read.
      stream.SetReadOffset(stream.GetReadOffset() + uBlockLength * 8);
      // LZ4 returns the number of bytes written, or a negative value on an error, so a text
      // shorter than announced is refused as well.
      if (iResult != int(uTextLength)) {
        NET_LOG_ERROR("Exported blueprint did not decompress to its ", uTextLength, " bytes");
        if (client.m_onExportedBlueprint) client.m_onExportedBlueprint(std::string());
        return;
      }
      if (client.m_onExportedBlueprint) client.m_onExportedBlueprint(sText);
    };
    arr[size_t(C::TypedMessage)] = [](NetworkClient& client, uint8_t, BitStream& stream) {
      if (client.m_onTypedMessage) client.m_onTypedMessage(stream);
      stream.SetReadOffset(stream.GetNumberOfBitsUsed());
    };
    return arr;
  }();
  s_arrHandlers[size_t(netMessageRow(uId).eClientHandler)](*this, uId, stream);
}

// The pointer is borrowed from the client. On null the message has already been skipped to its
// end, and the caller has nothing left to do.
NetObjReceiver* NetworkClient::netObjReceiverFor(BitStream& stream) {
  if (m_pNetObjReceiver) return m_pNetObjReceiver.get();
  RW_ASSERT_TEXT("m_pNetObjReceiver");
  stream.SetReadOffset(stream.GetNumberOfBitsUsed());
  return nullptr;
}

bool NetworkClient::sendFileChecksums() { return sendFileChecksums(getCrcFileList()); }

// Recalculates the list and sends the count and the checksums without file names, so a file is
// known only by its position. A combined checksum of 0 is treated as failure and leaves the
// connection state as it was.
bool NetworkClient::sendFileChecksums(const std::vector<std::string>& vecFiles) {
  m_serverGameInfo.m_vecFileChecksums.clear();
  const uint32_t uCombined = calculateFileChecksums(m_serverGameInfo, vecFiles);
  if (uCombined == 0 || !m_pSendInterface) return false;
  m_eConnectionState = ConnectionState_Checksums;
  BitStream stream;
  stream.Write(uint8_t(ID_R_FILE_CHECKSUMS_CLIENT2SERVER));
  stream.Write(uint32_t(m_serverGameInfo.m_vecFileChecksums.size()));
  for (const auto& checksum : m_serverGameInfo.m_vecFileChecksums)
    stream.Write(checksum.m_uChecksum);
  uint32_t uBytes = 0;
  return m_pSendInterface->send(getHostUserId(), stream.GetData(), stream.GetNumberOfBytesUsed(),
                                NetworkSendType::ClientInit, false, uBytes);
}

bool NetworkClient::sendJoinRequest(const std::string& sPlayerName,
                                    const std::vector<uint8_t>& vecCustomization) {
  m_eConnectionState = ConnectionState_Joining;
  if (!m_pSendInterface) return false;
  BitStream stream;
  stream.Write(uint8_t(ID_R_JOIN_REQUEST_CLIENT2SERVER));
  stream.WriteString(sPlayerName);
  // The customization bytes start on a byte boundary and run to the end of the message; no length
  // is written for them.
  stream.AlignWriteToByteBoundary();
  if (!vecCustomization.empty())
    stream.WriteBytes(vecCustomization.data(), uint32_t(vecCustomization.size()));
  uint32_t uBytes = 0;
  return m_pSendInterface->send(getHostUserId(), stream.GetData(), stream.GetNumberOfBytesUsed(),
                                NetworkSendType::ClientInit, false, uBytes);
}

bool NetworkClient::sendPlayerInput(uint32_t uClientTick, const uint8_t (&arrInput)[4], bool bIsHost) {
  // A client other than the host that is more than 10 ticks past the last packet sends only on
  // multiples of 40. With the last packet at tick 100, tick 110 is still sent, 111 to 119 are not,
  // and 120 and 160 are. False means nothing was sent.
  if (!bIsHost && uClientTick > m_uLastPacketTick + 10 && uClientTick % 40 != 0) return false;
  if (!m_pSendInterface) return false;
  uint8_t arrMessage[9];
  arrMessage[0] = ID_R_PLAYER_INPUT_CLIENT2SERVER;
  // The tick is written big-endian, highest byte first: 0x01020304 becomes 01 02 03 04 in bytes 1
  // to 4, and the input follows from byte 5.
  for (int i = 0; i < 4; ++i)
    arrMessage[1 + i] = uint8_t(uClientTick >> (24 - 8 * i));
  std::memcpy(arrMessage + 5, arrInput, 4);
  uint32_t uBytes = 0;
  return m_pSendInterface->sendUnreliable(getHostUserId(), arrMessage, sizeof(arrMessage), uBytes);
}
