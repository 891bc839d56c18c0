#pragma once
// What the host sent of a character, by server tick, kept on a client for the replay of its
// copy: the input, the capsule's position and the tumble body's state. Each is a fixed ring of
// the latest ten ticks; a lookup says where the asked tick lies among them.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>

// One tick's input of a character. Flags: bit 0 jump, 1 crouch, 2 move (the move angle is valid),
// 3 sprint, 4 aim, 5 and 6 the host's own, 7 carried as received. Angles in radians; the move
// angle is measured in the view frame from +x towards +y.
struct CharacterInput {
  static constexpr uint8_t kHostFlags = 0x60;
  uint8_t uFlags = 0;
  float fMoveAngle = 0.0f;
  float fYaw = 0.0f;
  float fPitch = 0.0f;
};

// Where a tick lies in a history, and so which entry a lookup handed back.
enum class HistoryLookup : uint8_t {
  Empty = 0,   // nothing written yet; the out entry is untouched
  TooOld = 1,  // every entry is newer than the tick: the oldest
  Exact = 2,   // an entry has exactly this tick: that one
  TooNew = 3,  // every entry is older than the tick: the newest
  Between = 4, // between two entries: the older (the position history interpolates)
};

// A ring of the latest kLength (tick, value) entries; writing past the end drops the oldest.
template <typename T> class TickHistory {
public:
  static constexpr uint32_t kLength = 10;
  struct Entry {
    uint32_t uTick = 0;
    T value{};
  };

  void push(uint32_t uTick, const T& value) {
    m_entries[m_uNext] = Entry{uTick, value};
    m_uNext = (m_uNext + 1) % kLength;
    if (m_uCount < kLength) ++m_uCount;
  }
  uint32_t size() const { return m_uCount; }
  bool empty() const { return m_uCount == 0; }
  // The i-th newest entry (0 the newest); i below size().
  const Entry& newest(uint32_t i = 0) const { return m_entries[(m_uNext + 2 * kLength - 1 - i) % kLength]; }

  // Finds the tick. For Between, pNewer (when given) receives the newer neighbour as well.
  HistoryLookup find(uint32_t uTick, Entry& out, Entry* pNewer = nullptr) const {
    if (m_uCount == 0) return HistoryLookup::Empty;
    const Entry& latest = newest(0);
    if (latest.uTick < uTick) return out = latest, HistoryLookup::TooNew;
    if (latest.uTick == uTick) return out = latest, HistoryLookup::Exact;
    for (uint32_t i = 1; i < m_uCount; ++i) {
      const Entry& older = newest(i);
      if (older.uTick < uTick) {
        out = older;
        if (pNewer) *pNewer = newest(i - 1);
        return HistoryLookup::Between;
      }
      if (older.uTick == uTick) return out = older, HistoryLookup::Exact;
    }
    out = newest(m_uCount - 1);
    return HistoryLookup::TooOld;
  }

private:
  std::array<Entry, kLength> m_entries{};
  uint32_t m_uCount = 0;
  uint32_t m_uNext = 0;
};

class CharacterInputHistory : public TickHistory<CharacterInput> {
public:
  HistoryLookup getInputAtTick(uint32_t uTick, CharacterInput& out) const {
    Entry entry;
    const HistoryLookup result = find(uTick, entry);
    if (result != HistoryLookup::Empty) out = entry.value;
    return result;
  }
};

// Between two ticks the position is the straight line between the two entries.
class CharacterPositionHistory : public TickHistory<Vec3> {
public:
  HistoryLookup getPositionAtTick(uint32_t uTick, Vec3& out) const {
    Entry older, newer;
    const HistoryLookup result = find(uTick, older, &newer);
    if (result == HistoryLookup::Empty) return result;
    out = older.value;
    if (result == HistoryLookup::Between) {
      const float fWeight = float(uTick - older.uTick) / float(newer.uTick - older.uTick);
      out = older.value + (newer.value - older.value) * fWeight;
    }
    return result;
  }
};

struct CharacterTumbleState {
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 position{0.0f}, linearVelocity{0.0f}, angularVelocity{0.0f};
};

class CharacterTumbleHistory : public TickHistory<CharacterTumbleState> {
public:
  HistoryLookup getStateAtTick(uint32_t uTick, CharacterTumbleState& out) const {
    Entry entry;
    const HistoryLookup result = find(uTick, entry);
    if (result != HistoryLookup::Empty) out = entry.value;
    return result;
  }
};
