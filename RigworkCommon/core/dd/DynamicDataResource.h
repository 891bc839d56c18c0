#pragma once
// One JSON data file held as a dynamic data document, shared by everyone who edits or shows it,
// with the state last loaded or saved and an edit history of 100 compressed snapshots.
// Main thread only.
#include "core/dd/DynamicData.h"
#include "core/dd/JsonFileForm.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DynamicDataManager;

class DynamicDataResource {
public:
  static constexpr size_t kHistorySize = 100;
  static constexpr uint64_t kMaxUndoDepth = kHistorySize - 1;
  // A change is recorded once it has rested this long; listeners hear of changes at most this often.
  static constexpr int32_t kUndoRestMs = 250;
  static constexpr int32_t kNotifyIntervalMs = 16;

  struct FreeBlock {
    void operator()(char* p) const;
  };
  struct HistoryEntry {
    std::unique_ptr<char, FreeBlock> pCompressed;
    uint64_t uCompressedSize = 0;
    uint64_t uTextSize = 0;
    uint64_t uTextHash = 0;
  };

  using Callback = std::function<void(const std::shared_ptr<DynamicDataResource>&)>;
  struct Listener {
    const void* pOwner = nullptr;
    Callback callback;
  };

  ~DynamicDataResource();
  DynamicDataResource(const DynamicDataResource&) = delete;
  DynamicDataResource& operator=(const DynamicDataResource&) = delete;

  void revert();
  void pushUndoState(bool bReset);
  void undo();
  void redo();
  void restoreUndoState();
  void notifyListeners();
  // Done by the editors on every edit of the document.
  void markChanged();
  // The per-frame pump of the main loop: records a change that has rested, tells the listeners.
  void update();

  void addListener(const void* pOwner, Callback callback);
  void removeListener(const void* pOwner);

  // The text of a history slot; false when the slot holds none or does not decompress whole.
  bool readHistoryEntry(size_t uSlot, std::string& sOut) const;

  DynamicData::Document* getDocument() const { return m_pCurrent.get(); }
  DynamicData::Document* getBaseline() const { return m_pBaseline.get(); }
  const std::string& getPath() const { return m_sPath; }
  // The file the next save writes (a copy that is to be saved under a new name).
  void setPath(std::string sPath) { m_sPath = std::move(sPath); }
  // Values of the file that did not fit their template when it was last read from disk (each
  // replaced by the template's default in the document); empty for a file read whole.
  const std::vector<std::string>& getLoadProblems() const { return m_vecLoadProblems; }
  // How the file was spelled when last read or written (member order, numbers as typed), which a
  // save keeps; null for a resource never read from or written to a file.
  const std::shared_ptr<const DynamicData::JsonFileForm>& getFileForm() const { return m_spFileForm; }
  uint64_t getPosition() const { return m_uPosition; }
  uint64_t getUndoDepth() const { return m_uUndoDepth; }
  uint64_t getRedoDepth() const { return m_uRedoDepth; }
  bool isUndoPending() const { return m_bUndoPending; }
  bool isNotifyPending() const { return m_bNotifyPending; }
  const HistoryEntry& getHistoryEntry(size_t uSlot) const { return m_arrHistory[uSlot % kHistorySize]; }

  // Monotonic milliseconds, as a wrapping signed 32-bit reading. Replaceable, so that the timing
  // of the pump can be driven by hand.
  using ClockFn = int32_t (*)();
  static int32_t clockMs();
  static ClockFn setClock(ClockFn pfnClock);

private:
  friend class DynamicDataManager;
  DynamicDataResource() = default;
  static std::shared_ptr<DynamicDataResource> create(std::unique_ptr<DynamicData::Document> pCurrent);

  std::weak_ptr<DynamicDataResource> m_pSelf;
  std::unique_ptr<DynamicData::Document> m_pCurrent;
  std::unique_ptr<DynamicData::Document> m_pBaseline;
  std::string m_sPath;
  std::vector<std::string> m_vecLoadProblems;
  std::shared_ptr<const DynamicData::JsonFileForm> m_spFileForm;
  std::array<HistoryEntry, kHistorySize> m_arrHistory;
  uint64_t m_uPosition = 0;
  uint64_t m_uUndoDepth = 0;
  uint64_t m_uRedoDepth = 0;
  std::vector<Listener> m_vecListeners;
  int32_t m_iChangeTime = 0;
  bool m_bUndoPending = false;
  int32_t m_iLastNotifyTime = 0;
  bool m_bNotifyPending = false;
};
