#pragma once
// An object handler that records what a receiver asks of it, one event per record.
#include "core/io/BitStream.h"
#include "network/NetObjReceiver.h"

#include <cstdint>
#include <string>
#include <vector>

// Each record as kind letter, type and id ("C1:60"); update and tick records add their bytes.
class NetObjRecorder : public NetObjHandler {
public:
  bool createNetObj(uint8_t t, uint8_t, uint32_t id, BitStream&) override { return log("C", t, id, nullptr); }
  bool applyPreUpdate(uint8_t t, uint32_t id) override { return log("P", t, id, nullptr); }
  bool readNetObjUpdate(uint8_t t, uint32_t id, BitStream& s) override { return log("U", t, id, &s); }
  bool removeNetObj(uint8_t t, uint32_t id, BitStream&) override { return log("R", t, id, nullptr); }
  bool readNetObjActiveBit(uint8_t, uint32_t, BitStream&) override { return true; }
  bool readNetObjTickData(uint8_t t, uint32_t id, uint32_t, BitStream& s) override {
    return log("T", t, id, &s);
  }
  bool log(const char* k, uint8_t t, uint32_t id, BitStream* s) {
    std::string e = std::string(k) + std::to_string(t) + ":" + std::to_string(id);
    uint8_t b;
    while (s && s->GetNumberOfUnreadBits() >= 8 && s->Read(b))
      e += "," + std::to_string(b);
    events.push_back(e);
    return true;
  }
  // Whether an event of the kind, type and id was recorded (its bytes not compared).
  bool saw(const std::string& sEvent) const {
    for (const std::string& e : events)
      if (e == sEvent || e.rfind(sEvent + ",", 0) == 0) return true;
    return false;
  }
  std::vector<std::string> events;
};
