/*
 * Carries a tool to and from the save and the network, and changes its owner. The database pair
 * holds the tool type and the state pair the owner, with the tool's own data added when the
 * network is the target. Each read takes its fields in the order the matching write puts them.
 */
#include "gameplay/Tool.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "gameplay/ToolManagerBase.h"

Tool::~Tool() = default;

void Tool::writeToDatabase(BitStream& stream) const { stream.Write<Uuid>(m_uidTool); }

bool Tool::readFromDatabase(BitStream& stream) {
  const bool bOk = stream.Read<Uuid>(m_uidTool);
  // The kind is known only now, and the state that follows carries the kind's data.
  if (bOk && !m_pNetworkData && g_rigworkToolManager)
    m_pNetworkData = g_rigworkToolManager->createToolNetworkData(m_uidTool);
  RW_LOG_COLOUR(11, UTILS::LogFlag::Default, "Loaded Tool ", m_uId, " of type {", m_uidTool.toString(), "}");
  return bOk;
}

void Tool::writeState(BitStream& stream, bool bToDatabase) const {
  // The owner's initial -1 travels as 0xFFFFFFFF, and the cast in readState turns it back into -1.
  stream.Write<uint32_t>(static_cast<uint32_t>(m_iPlayerId));
  if (!bToDatabase && m_pNetworkData) m_pNetworkData->write(stream);
}

void Tool::readState(BitStream& stream, bool bFromDatabase) {
  uint32_t uPlayerId = 0;
  if (stream.Read<uint32_t>(uPlayerId)) m_iPlayerId = static_cast<int32_t>(uPlayerId);
  if (!bFromDatabase && m_pNetworkData) m_pNetworkData->read(stream);
  bumpRevision();
}

void Tool::setPlayerId(int32_t iPlayerId) {
  if (!SharedCore::isServer()) {
    RW_ASSERT_TEXT("SharedCore::isServer()");
    return;
  }
  // Setting the owner it already has returns before setChanged, so the tool is not marked again.
  if (iPlayerId == m_iPlayerId) return;
  m_iPlayerId = iPlayerId;
  setChanged();
}
