#pragma once
// A tool a player can hold, as a networked object: the tool type, the owning player and the
// tool's own replicated data. The tool manager creates it and attaches the client tool that drives
// it on this machine. Game-logic side only.
#include "core/Uuid.h"
#include "core/UuidConstants.h"
#include "network/NetObj.h"

#include <cstdint>
#include <memory>

class BitStream;
class IToolImpl;

// Per-instance data that a tool type replicates besides its owner (the paint tool's colour, ...).
class IToolNetworkData {
public:
  virtual ~IToolNetworkData() = default;
  virtual void write(BitStream& stream) const = 0;
  virtual void read(BitStream& stream) = 0;

  // Set by the tool when its data changed on this machine; the next tick queues the tool for the
  // host and the upload clears it.
  void setDirty(bool bDirty = true) { m_bDirty = bDirty; }
  bool isDirty() const { return m_bDirty; }

private:
  bool m_bDirty = false;
};

class Tool : public NetObj {
public:
  Tool(uint32_t uId, const Uuid& uidTool) : NetObj(uId), m_uidTool(uidTool) {}
  ~Tool() override;

  uint8_t getType() const override { return NetObjType::Tool; }
  uint8_t getSubType() const override { return 0; }
  bool isPersistent() const override { return true; }
  void writeToDatabase(BitStream& stream) const override;
  bool readFromDatabase(BitStream& stream) override;
  // The owner always; the tool's own data only on its way to the network.
  void writeState(BitStream& stream, bool bToDatabase) const override;
  void readState(BitStream& stream, bool bFromDatabase) override;

  // Host only: a new owner is replicated and saved.
  void setPlayerId(int32_t iPlayerId);
  int32_t getPlayerId() const { return m_iPlayerId; }
  const Uuid& getToolUuid() const { return m_uidTool; }
  std::shared_ptr<IToolImpl> getToolImplementation() const { return m_pImplementation; }
  void setToolImplementation(std::shared_ptr<IToolImpl> pImplementation) {
    m_pImplementation = std::move(pImplementation);
  }
  IToolNetworkData* getNetworkData() const { return m_pNetworkData.get(); }
  // Set by the tool's script: while its owner holds it, the owner moves at its aiming speed.
  bool isMovementSlowDown() const { return m_bMovementSlowDown; }
  void setMovementSlowDown(bool bSlowDown) { m_bMovementSlowDown = bSlowDown; }
  void setNetworkData(std::unique_ptr<IToolNetworkData> pData) { m_pNetworkData = std::move(pData); }

private:
  Uuid m_uidTool;
  int32_t m_iPlayerId = -1;
  std::shared_ptr<IToolImpl> m_pImplementation;
  std::unique_ptr<IToolNetworkData> m_pNetworkData;
  bool m_bMovementSlowDown = false;
};
