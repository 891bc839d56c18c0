/*
 * Moves the document's text in and out of the snapshot ring. A push compresses the text into the
 * slot after the current one; undo and redo copy no text, they only shift the position and trade
 * depth against redo count, and the text is then read back by decompressing the current slot.
 */
#include "Sparkbench/SparkbenchUndoStack.h"

#include "core/Assert.h"

#include <lz4.h>
#include <xxhash.h>

#include <algorithm>

std::string UndoSnapshot::decompress() const {
  if (!hasBlock()) {
    RW_ASSERT_TEXT("pCompressed");
    return {};
  }
  std::string sText(size_t(iUncompressedSize), '\0');
  const int iSize = LZ4_decompress_safe(vecCompressed.data(), sText.data(), int(vecCompressed.size()),
                                        int(iUncompressedSize));
  // LZ4 returns a negative number for a malformed block and the byte count otherwise, so one
  // comparison catches both damage and a short result.
  if (iSize != iUncompressedSize) {
    RW_ASSERT_TEXT("uDebugSize == uUncompressedSize");
    return {};
  }
  return sText;
}

uint64_t SparkbenchUndoStack::hashText(const std::string& sText) {
  return sText.empty() ? 0 : XXH3_64bits(sText.data(), sText.size());
}

bool SparkbenchUndoStack::push(const std::string& sText, bool bReset) {
  if (sText.empty()) return false;
  const uint64_t uHash = hashText(sText);
  // An unchanged text adds nothing, and a reset with it keeps the history it has.
  if (current().hasBlock() && uHash == current().uHash) return false;
  if (bReset) {
    m_uDepth = 0;
    m_uPosition = 0;
  } else {
    // Depth stops at 99 while the position runs on: 150 pushes after a reset give position 150 in
    // slot 50, with 51 the oldest position still reachable.
    m_uDepth = std::min(m_uDepth + 1, kMaxDepth);
    ++m_uPosition;
  }
  m_uRedoCount = 0;
  UndoSnapshot& slot = m_arrSlots[m_uPosition % kSlots];
  // Emptied first, so that a text that cannot be compressed leaves a slot without a block, not the
  // old block under a new hash.
  slot.vecCompressed.clear();
  slot.uHash = uHash;
  slot.iUncompressedSize = int64_t(sText.size());
  if (sText.size() <= size_t(LZ4_MAX_INPUT_SIZE)) {
    std::vector<char> vecBuffer(size_t(LZ4_compressBound(int(sText.size()))));
    const int iSize =
        LZ4_compress_default(sText.data(), vecBuffer.data(), int(sText.size()), int(vecBuffer.size()));
    if (iSize > 0) slot.vecCompressed.assign(vecBuffer.begin(), vecBuffer.begin() + iSize);
  }
  return true;
}

bool SparkbenchUndoStack::undo() {
  if (m_uDepth == 0) return false;
  --m_uPosition;
  --m_uDepth;
  ++m_uRedoCount;
  return true;
}

bool SparkbenchUndoStack::redo() {
  if (m_uRedoCount == 0) return false;
  ++m_uPosition;
  ++m_uDepth;
  --m_uRedoCount;
  return true;
}

void SparkbenchUndoStack::clear() {
  // The hashes may stay, since push compares them only where a block exists.
  for (UndoSnapshot& slot : m_arrSlots)
    slot.vecCompressed.clear();
  m_uPosition = m_uDepth = m_uRedoCount = m_uSavedPosition = 0;
}
