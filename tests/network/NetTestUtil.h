#pragma once
// Helpers of the network tests: a console that keeps every line with its flags, an assertion
// recorder, and an object handler that records what a receiver asks of it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Assert.h"
#include "core/Console.h"
#include "core/io/BitStream.h"
#include "network/NetObjReceiver.h"

class CapturingConsole : public UTILS::Console {
public:
  CapturingConsole() : Console(0, 0, 0) {
    s_pAsserts = &m_vecAsserts;
    m_previous = UTILS::setAssertHandler([](const char* szText, const char*, int) {
      if (s_pAsserts) s_pAsserts->emplace_back(szText);
    });
  }
  ~CapturingConsole() override {
    UTILS::setAssertHandler(m_previous);
    s_pAsserts = nullptr;
    UTILS::g_rigworkConsole = nullptr;
  }
  void log(std::string_view text, uint16_t uColour, uint32_t uFlags) override {
    m_vecLines.emplace_back(text);
    m_vecFlags.push_back(uFlags);
    (void)uColour;
  }
  bool logOnce(std::string_view text, uint16_t uColour, uint32_t uFlags) override {
    log(text, uColour, uFlags);
    return true;
  }
  // Lines containing the text.
  int count(const std::string& sText) const {
    int n = 0;
    for (const auto& sLine : m_vecLines)
      if (sLine.find(sText) != std::string::npos) ++n;
    return n;
  }
  bool has(const std::string& sText) const { return count(sText) > 0; }
  // Lines logged as an error or a warning containing the text (every such line for an empty text).
  int countWarnings(const std::string& sText) const {
    int n = 0;
    for (size_t i = 0; i < m_vecLines.size(); ++i)
      if ((m_vecFlags[i] & (UTILS::LogFlag::Error | UTILS::LogFlag::Warning)) &&
          m_vecLines[i].find(sText) != std::string::npos)
        ++n;
    return n;
  }
  bool warned(const std::string& sText) const { return countWarnings(sText) > 0; }
  bool asserted(const std::string& sText) const {
    for (const auto& s : m_vecAsserts)
      if (s.find(sText) != std::string::npos) return true;
    return false;
  }
  void clear() {
    m_vecLines.clear();
    m_vecFlags.clear();
    m_vecAsserts.clear();
  }

  std::vector<std::string> m_vecLines;
  std::vector<uint32_t> m_vecFlags;
  std::vector<std::string> m_vecAsserts;

private:
  static inline std::vector<std::string>* s_pAsserts = nullptr;
  UTILS::AssertHandler m_previous = nullptr;
};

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
