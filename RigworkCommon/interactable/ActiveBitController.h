#pragma once
// A part controller whose visible output is one bit, sent apart from its state whenever it
// changes: the base of switches, buttons, logic gates, timers and sensors.
#include "core/io/BitStream.h"
#include "interactable/ControllerBase.h"

#include <cstdint>

// A controller whose visible output (one bit) is sent apart from its state whenever it changes.
class ActiveBitController : public ControllerBase {
public:
  ActiveBitController(uint32_t uId, int32_t iControllerType) : ControllerBase(uId, iControllerType) {
    m_bReportsActive = true;
  }
  bool hasActiveBit() const override { return true; }
  bool isActiveBitChanged() const override { return m_bActiveChanged; }
  void clearActiveBitChanged() override { m_bActiveChanged = false; }
  void writeActiveBit(BitStream& stream) const override { stream.WriteBool(m_bActive); }
  void readActiveBit(BitStream& stream) override;
  // The output is the bit and nothing else: the children's counts rely on it.
  bool isActive() const final { return m_bActive; }
  float getPower() const override { return m_bActive ? 1.0f : 0.0f; }
  uint32_t getPoseWeightCount() const override { return 1; }
  float getPoseWeight(uint32_t) const override { return m_bActive ? 1.0f : 0.0f; }
  // Host: a new output marks the bit for sending. The unchanged output (most ticks of most parts)
  // is answered in line.
  void setActive(bool bActive) {
    if (bActive != m_bActive) changeActive(bActive);
  }
  // Every change of the bit goes through here (records, blueprints, lifts, sensors and the host's
  // own changes alike): the children that count this output follow it.
  void assignActive(bool bActive) {
    if (bActive == m_bActive) return;
    m_bActive = bActive;
    tellChildrenActive(bActive);
  }

private:
  void changeActive(bool bActive);
  bool m_bActive = false;

public:
  bool m_bActiveChanged = false;
  // Host: the output the last tick computed, published at the end of the tick.
  bool m_bNextActive = false;

protected:
  // Host: publishes what the tick computed.
  void publishNextActive() {
    if (SharedCore::isServer()) setActive(m_bNextActive);
  }
};
