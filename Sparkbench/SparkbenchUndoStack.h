#pragma once
// The particle editor's undo history: whole snapshots of the document's file text, each stored
// LZ4-compressed (raw block) with its XXH3 hash in a ring of 100 slots. The current snapshot is
// slot position mod 100; at most 99 older ones can be undone to, so the current one never overwrites
// a reachable one; a new snapshot drops the redo branch. Main thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct UndoSnapshot {
  std::vector<char> vecCompressed; // the LZ4 block; empty when none is stored
  int64_t iUncompressedSize = 0;
  uint64_t uHash = ~uint64_t(0); // all bits set in a slot never written
  bool hasBlock() const { return !vecCompressed.empty(); }
  // The stored text; a slot without a block, or a block that does not give back the stored size,
  // is reported and gives the empty text.
  std::string decompress() const;
};

class SparkbenchUndoStack {
public:
  static constexpr size_t kSlots = 100;
  static constexpr uint64_t kMaxDepth = 99;

  // Stores the text as the new current snapshot unless it equals the current one (by hash); with
  // bReset the history restarts with it at position 0. True when a snapshot was stored.
  bool push(const std::string& sText, bool bReset);
  // One step back or forward; false (nothing moves) when there is none.
  bool undo();
  bool redo();
  // Positions, depth and redo count back to 0 and every block freed.
  void clear();
  const UndoSnapshot& current() const { return m_arrSlots[m_uPosition % kSlots]; }
  std::string currentText() const { return current().decompress(); }
  uint64_t getPosition() const { return m_uPosition; }
  uint64_t getDepth() const { return m_uDepth; }
  uint64_t getRedoCount() const { return m_uRedoCount; }
  // The file on disk holds the current snapshot.
  void markSaved() { m_uSavedPosition = m_uPosition; }
  // The file on disk holds none of the snapshots (a new document).
  void markUnsaved() { m_uSavedPosition = ~uint64_t(0); }
  bool isSaved() const { return m_uSavedPosition == m_uPosition; }

  static uint64_t hashText(const std::string& sText);

private:
  std::array<UndoSnapshot, kSlots> m_arrSlots;
  uint64_t m_uPosition = 0;
  uint64_t m_uDepth = 0;
  uint64_t m_uRedoCount = 0;
  uint64_t m_uSavedPosition = 0;
};
