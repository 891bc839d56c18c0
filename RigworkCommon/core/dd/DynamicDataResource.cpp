/*
 * Keeps JSON data files as editable documents with an undo history, and lets the manager load,
 * save, reload and release them. An edit calls markChanged, which sets two flags; updateResources
 * later runs update, where a rested change becomes a compressed snapshot in a ring and the
 * listeners are told. m_pCurrent is the edited state, m_pBaseline the state a save compares it
 * with. The manager's list owns the resources while its path index holds weak references, so a
 * second load of a path returns the same live object.
 */
#include "core/dd/DynamicDataResource.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/dd/DynamicDataHelpers.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "core/memory/MemoryManager.h"

#include <json/json.h>
#include <lz4.h>
#include <xxhash.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

using DynamicDataHelpers::loadJson;
using DynamicDataHelpers::parseText;

namespace {

int32_t steadyClockMs() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // The count is cut to its low 32 bits, so 4294967301 ms becomes 5. A reading can be negative and
  // means nothing alone; compare two through elapsed.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms.count())));
}

DynamicDataResource::ClockFn g_pfnClock = &steadyClockMs;

// Difference of two wrapping clock readings.
int32_t elapsed(int32_t iNow, int32_t iThen) {
  // Subtracting as unsigned keeps the result right across the wrap: now -2147483646 and then
  // 2147483645 give 5. This holds while the readings lie less than 2^31 ms apart, about 24 days.
  return static_cast<int32_t>(static_cast<uint32_t>(iNow) - static_cast<uint32_t>(iThen));
}

// How the file at a data path spells itself, null when it cannot be read or scanned.
std::shared_ptr<const DynamicData::JsonFileForm> fileFormOf(const std::string& sPath) {
  return DynamicData::JsonFileForm::read(readFileToString(sPath));
}

// Hashes both snapshot texts and the paths that key the manager's resource index, so loading and
// saving have to use it alike to meet at one entry.
uint64_t textHash(const std::string& sText) {
  return sText.empty() ? 0 : XXH3_64bits(sText.data(), sText.size());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Resource

int32_t DynamicDataResource::clockMs() { return g_pfnClock(); }

DynamicDataResource::ClockFn DynamicDataResource::setClock(ClockFn pfnClock) {
  const ClockFn pfnOld = g_pfnClock;
  // Null puts the steady clock back; the previous function is returned so that a caller can
  // restore it.
  g_pfnClock = pfnClock ? pfnClock : &steadyClockMs;
  return pfnOld;
}

std::shared_ptr<DynamicDataResource>
DynamicDataResource::create(std::unique_ptr<DynamicData::Document> pCurrent) {
  // The constructor is private, out of reach for make_shared, hence the plain new.
  std::shared_ptr<DynamicDataResource> pResource(new DynamicDataResource());
  // Held weakly, since a shared pointer to itself would keep the resource alive for good.
  // notifyListeners locks it to hand the callbacks an owning pointer.
  pResource->m_pSelf = pResource;
  pResource->m_pCurrent = std::move(pCurrent);
  return pResource;
}

DynamicDataResource::~DynamicDataResource() = default;

void DynamicDataResource::FreeBlock::operator()(char* p) const { std::free(p); }

void DynamicDataResource::markChanged() {
  // A new edit restarts the rest period, so a quick run of edits becomes one undo step: edits at
  // 0, 100 and 200 ms are recorded together by the first update after 450 ms.
  m_iChangeTime = clockMs();
  m_bUndoPending = true;
  m_bNotifyPending = true;
}

void DynamicDataResource::update() {
  const int32_t iNow = clockMs();
  if (m_bUndoPending && elapsed(iNow, m_iChangeTime) > kUndoRestMs) pushUndoState(false);
  // A push that records something has already notified and cleared the flag, so listeners are not
  // told twice. The clock is read again because that push may have set m_iLastNotifyTime later
  // than iNow.
  if (m_bNotifyPending && elapsed(clockMs(), m_iLastNotifyTime) > kNotifyIntervalMs) notifyListeners();
}

void DynamicDataResource::addListener(const void* pOwner, Callback callback) {
  m_vecListeners.push_back({pOwner, std::move(callback)});
}

void DynamicDataResource::removeListener(const void* pOwner) {
  // Drops all callbacks of this owner. A removal made inside a callback takes effect from the next
  // round, as the current one walks a copy.
  std::erase_if(m_vecListeners, [&](const Listener& listener) { return listener.pOwner == pOwner; });
}

void DynamicDataResource::notifyListeners() {
  // Time and flag are set before the callbacks run, so a callback that calls markChanged leaves a
  // new notification pending instead of having it wiped.
  m_iLastNotifyTime = clockMs();
  m_bNotifyPending = false;
  const std::shared_ptr<DynamicDataResource> pSelf = m_pSelf.lock();
  if (!pSelf) return;
  // A callback may add or remove listeners; call the ones registered now.
  const std::vector<Listener> vecListeners = m_vecListeners;
  for (const Listener& listener : vecListeners) {
    if (listener.callback) listener.callback(pSelf);
  }
}

void DynamicDataResource::revert() {
  if (!m_pBaseline || !m_pCurrent) return;
  // A deep copy, so later edits do not reach the baseline. The push after it makes the revert
  // itself a step that can be undone.
  m_pCurrent->m_root = m_pBaseline->m_root.deepCopy(nullptr, true);
  pushUndoState(false);
}

// Writes the document as text and stores it as the newest history entry. A reset leaves the old
// slots filled, but the zeroed depths keep undo and redo away from them.
void DynamicDataResource::pushUndoState(bool bReset) {
  if (!m_pCurrent || !g_rigworkDynamicDataManager) return;
  const std::string sText = g_rigworkDynamicDataManager->writeDocumentText(*m_pCurrent);
  const uint64_t uHash = textHash(sText);
  // Text equal to the entry at the current position adds no step and keeps the redo branch.
  if (m_uPosition != 0 && uHash == m_arrHistory[m_uPosition % kHistorySize].uTextHash) {
    m_bUndoPending = false;
    return;
  }
  if (bReset) {
    m_uPosition = 0;
    m_uUndoDepth = 0;
  } else {
    // m_uPosition keeps counting and the slot is its remainder by 100, so position 100 reuses slot
    // 0. The cap of 99 leaves one slot for the current state: at position 150 undo reaches back to
    // position 51, whose slot has not been overwritten yet.
    m_uUndoDepth = std::min<uint64_t>(m_uUndoDepth + 1, kMaxUndoDepth);
    ++m_uPosition;
  }
  m_uRedoDepth = 0;

  HistoryEntry& entry = m_arrHistory[m_uPosition % kHistorySize];
  entry.pCompressed.reset();
  entry.uCompressedSize = 0;
  entry.uTextHash = uHash;
  entry.uTextSize = sText.size();
  // LZ4 takes its sizes as int. Empty or oversized text, or a failed compression, leaves the entry
  // without a block, and readHistoryEntry then returns false.
  if (!sText.empty() && sText.size() <= static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) {
    const int iBound = LZ4_compressBound(static_cast<int>(sText.size()));
    // Compression needs room for the worst case, but the entry keeps a block of the exact
    // compressed size; the scratch block goes when this scope ends.
    std::unique_ptr<char, FreeBlock> pScratch(
        static_cast<char*>(RW_LINEAR_ALLOC(static_cast<size_t>(iBound))));
    const int iCompressed =
        pScratch ? LZ4_compress_default(sText.data(), pScratch.get(), static_cast<int>(sText.size()), iBound)
                 : 0;
    if (iCompressed > 0) {
      entry.pCompressed.reset(static_cast<char*>(RW_LINEAR_ALLOC(static_cast<size_t>(iCompressed))));
      if (entry.pCompressed) {
        std::memcpy(entry.pCompressed.get(), pScratch.get(), static_cast<size_t>(iCompressed));
        entry.uCompressedSize = static_cast<uint64_t>(iCompressed);
      }
    }
  }
  m_bUndoPending = false;
  notifyListeners();
}

void DynamicDataResource::undo() {
  if (m_uUndoDepth == 0) return;
  // A pending edit is recorded first, so that it is the step undone and can be redone. From
  // position 3 and depth 3 the push gives 4 and 4, and the step back gives 3 and 3 with a redo
  // depth of 1.
  if (m_bUndoPending) pushUndoState(false);
  --m_uPosition;
  --m_uUndoDepth;
  ++m_uRedoDepth;
  restoreUndoState();
}

void DynamicDataResource::redo() {
  if (m_uRedoDepth == 0) return;
  if (m_bUndoPending) {
    // If the pending text equals the current entry, the push leaves the redo branch intact and the
    // redo goes ahead.
    pushUndoState(false);
    // Recording the pending change dropped the redo branch.
    if (m_uRedoDepth == 0) return;
  }
  ++m_uPosition;
  ++m_uUndoDepth;
  --m_uRedoDepth;
  restoreUndoState();
}

bool DynamicDataResource::readHistoryEntry(size_t uSlot, std::string& sOut) const {
  const HistoryEntry& entry = m_arrHistory[uSlot % kHistorySize];
  sOut.clear();
  if (!entry.pCompressed) {
    RW_ASSERT_TEXT("pCompressed");
    return false;
  }
  // Checked ahead of the casts to int that the LZ4 call needs.
  if (entry.uTextSize > static_cast<uint64_t>(LZ4_MAX_INPUT_SIZE) ||
      entry.uCompressedSize > static_cast<uint64_t>(INT32_MAX)) {
    return false;
  }
  sOut.resize(entry.uTextSize);
  const int iSize =
      LZ4_decompress_safe(entry.pCompressed.get(), sOut.data(), static_cast<int>(entry.uCompressedSize),
                          static_cast<int>(entry.uTextSize));
  if (iSize < 0 || static_cast<uint64_t>(iSize) != entry.uTextSize) {
    RW_ASSERT_TEXT("uDebugSize == uUncompressedSize");
    sOut.clear();
    return false;
  }
  return true;
}

void DynamicDataResource::restoreUndoState() {
  if (!m_pCurrent || !g_rigworkDynamicDataManager) return;
  std::string sText;
  // A state that does not come back whole is not applied over the document.
  if (!readHistoryEntry(static_cast<size_t>(m_uPosition % kHistorySize), sText)) return;
  Json::Value json;
  if (!parseText(sText, json)) return;
  // Cleared only after the text has parsed, so a parse failure leaves the document as it was.
  m_pCurrent->m_root.clear();
  g_rigworkDynamicDataManager->readDocument(*m_pCurrent, json, nullptr);
  m_bUndoPending = false;
  notifyListeners();
}

// ---------------------------------------------------------------------------------------------
// Manager operations on resources

std::shared_ptr<DynamicDataResource>
DynamicDataManager::addResource(std::unique_ptr<DynamicData::Document> pCurrent) {
  std::shared_ptr<DynamicDataResource> pResource = DynamicDataResource::create(std::move(pCurrent));
  // The starting state becomes history position 0; with a null document pushUndoState returns
  // without recording.
  pResource->pushUndoState(true);
  m_vecResources.push_back(pResource);
  return pResource;
}

std::vector<std::string> DynamicDataManager::readFileDocument(const std::string& sPath,
                                                              DynamicData::Document& document,
                                                              const Json::Value& json) {
  // A file from disk is outside input: a value of the wrong type for its template takes the
  // template's default, and the file and key are named.
  ValidationContext context(&document);
  context.m_bDefaultsForWrongTypes = true;
  readDocument(document, json, &context);
  for (const std::string& sReplaced : context.m_vecReplaced)
    RW_LOG_WARNING("Data file '", sPath, "': ", sReplaced, "; the template's default is used");
  // A member of a local is not moved implicitly on return, so the move is spelled out to avoid a
  // copy.
  return std::move(context.m_vecReplaced);
}

std::shared_ptr<DynamicDataResource> DynamicDataManager::loadResource(std::string_view path,
                                                                      const TemplateRecord* pRecord) {
  const std::string sPath(path);
  if (!DirectoryManager::validatePath(sPath, std::string())) {
    RW_LOG_ERROR("Failed to load data resrouce, path is not valid '", sPath, "'");
    return nullptr;
  }
  const uint64_t uHash = textHash(sPath);
  if (const auto it = m_mapResourceIndex.find(uHash); it != m_mapResourceIndex.end()) {
    // A live resource is returned as it stands, unsaved edits included, and pRecord is not looked
    // at. An expired entry falls through and is overwritten further down.
    if (std::shared_ptr<DynamicDataResource> pExisting = it->second.lock()) return pExisting;
  }
  Json::Value json;
  if (!loadJson(sPath, json)) return nullptr;
  if (!json.isObject()) {
    RW_LOG_ERROR("Failed to load data resrouce, json root needs to be object '", sPath, "'");
    return nullptr;
  }
  // A template given by the caller wins over the path patterns. If neither yields one, the
  // document is built with a null template.
  if (!pRecord) pRecord = findTemplateForPath(sPath);

  auto pDocument = std::make_unique<DynamicData::Document>(pRecord);
  std::vector<std::string> vecProblems = readFileDocument(sPath, *pDocument, json);
  // A second reading from the written text puts every object's members in the order the file
  // will have once saved, defaults included.
  Json::Value rewritten;
  if (parseText(writeDocumentText(*pDocument), rewritten)) {
    pDocument->m_root.clear();
    readDocument(*pDocument, rewritten, nullptr);
  }

  // Cloned after the second reading, so defaults filled in on load are in the baseline too, and a
  // save right after loading finds equal hashes and writes nothing.
  std::unique_ptr<DynamicData::Document> pBaseline = pDocument->clone();
  std::shared_ptr<DynamicDataResource> pResource = DynamicDataResource::create(std::move(pDocument));
  pResource->m_pBaseline = std::move(pBaseline);
  pResource->m_sPath = sPath;
  pResource->m_vecLoadProblems = std::move(vecProblems);
  pResource->m_spFileForm = fileFormOf(sPath);
  pResource->pushUndoState(true);
  m_mapResourceIndex[uHash] = pResource;
  m_vecResources.push_back(pResource);
  return pResource;
}

std::shared_ptr<DynamicDataResource> DynamicDataManager::createResource(const TemplateRecord* pRecord) {
  return addResource(pRecord ? pRecord->instantiate() : std::make_unique<DynamicData::Document>());
}

std::shared_ptr<DynamicDataResource>
DynamicDataManager::copyResource(const std::shared_ptr<DynamicDataResource>& pSource) {
  std::unique_ptr<DynamicData::Document> pCurrent;
  if (pSource && pSource->m_pCurrent) pCurrent = pSource->m_pCurrent->clone();
  // The copy has a fresh history and neither path nor baseline. It needs a path before it can be
  // saved, and that first save does write, having nothing to compare with.
  std::shared_ptr<DynamicDataResource> pCopy = addResource(std::move(pCurrent));
  // A copy saved elsewhere keeps the spelling of the file it came from.
  if (pSource) pCopy->m_spFileForm = pSource->m_spFileForm;
  return pCopy;
}

bool DynamicDataManager::saveResource(const std::shared_ptr<DynamicDataResource>& pResource) {
  if (!pResource || pResource->m_sPath.empty() || !pResource->m_pCurrent) return false;
  const std::string& sPath = pResource->m_sPath;
  // Content equal to the baseline counts as saved, and the file is not touched.
  if (pResource->m_pBaseline &&
      pResource->m_pCurrent->m_root.hash(0) == pResource->m_pBaseline->m_root.hash(0)) {
    return true;
  }
  if (!DirectoryManager::validatePath(sPath, std::string())) {
    RW_LOG_ERROR("Failed to save data resource at non valid path: '", sPath, "' ");
    return false;
  }
  const std::string sText = writeFileText(*pResource->m_pCurrent, pResource->m_spFileForm.get());
  // The baseline stands for what the file holds, so it only moves when the write succeeded.
  if (!FileUtil::replaceFile(DirectoryManager::resolvePath(sPath), sText)) {
    RW_LOG_ERROR("Failed to write data resource '", sPath, "'");
    return false;
  }
  // An existing baseline document is kept and given a new root, so pointers from getBaseline stay
  // valid across a save.
  if (!pResource->m_pBaseline)
    pResource->m_pBaseline = pResource->m_pCurrent->clone();
  else
    pResource->m_pBaseline->m_root = pResource->m_pCurrent->m_root.deepCopy(nullptr, true);
  // setPath and setResourcePath leave the index alone, so a new path is entered here, and
  // loadResource then finds this object under it.
  m_mapResourceIndex[textHash(sPath)] = pResource;
  pResource->m_vecLoadProblems.clear();
  pResource->m_spFileForm = DynamicData::JsonFileForm::read(sText);
  pResource->notifyListeners();
  return true;
}

void DynamicDataManager::reloadResource(const std::shared_ptr<DynamicDataResource>& pResource) {
  if (!pResource || pResource->m_sPath.empty() || !pResource->m_pCurrent) return;
  Json::Value json;
  if (!loadJson(pResource->m_sPath, json)) return;
  // An empty object is refused too, so a file holding just {} does not clear the document.
  if (!json.isObject() || json.empty()) return;
  if (!pResource->m_pBaseline) pResource->m_pBaseline = pResource->m_pCurrent->clone();
  pResource->m_pCurrent->m_root.clear();
  pResource->m_vecLoadProblems = readFileDocument(pResource->m_sPath, *pResource->m_pCurrent, json);
  pResource->m_spFileForm = fileFormOf(pResource->m_sPath);
  pResource->notifyListeners();
}

bool DynamicDataManager::reloadBaseline(const std::shared_ptr<DynamicDataResource>& pResource) {
  if (!pResource || pResource->m_sPath.empty() || !pResource->m_pCurrent) return false;
  Json::Value json;
  if (!loadJson(pResource->m_sPath, json) || !json.isObject()) return false;
  // The edited document stays as it is. The new baseline is built aside and swapped in after
  // reading, so a failed load keeps the old one; the swap destroys the old document and ends the
  // life of pointers from getBaseline.
  auto pBaseline = std::make_unique<DynamicData::Document>(pResource->m_pCurrent->m_pTemplate);
  pResource->m_vecLoadProblems = readFileDocument(pResource->m_sPath, *pBaseline, json);
  pResource->m_pBaseline = std::move(pBaseline);
  pResource->m_spFileForm = fileFormOf(pResource->m_sPath);
  pResource->notifyListeners();
  return true;
}

void DynamicDataManager::setResourcePath(const std::shared_ptr<DynamicDataResource>& pResource,
                                         std::string sPath) {
  if (pResource) pResource->m_sPath = std::move(sPath);
}

void DynamicDataManager::releaseUnusedResources() {
  DynamicDataManager* pManager = g_rigworkDynamicDataManager;
  if (!pManager) return;
  // A count of 1 means that the list alone holds the resource. The list is pruned first because
  // the weak references in the index expire only once it lets go. The snapshot in updateResources
  // raises the counts, so a call from a listener during that walk keeps the resources in it.
  std::erase_if(pManager->m_vecResources, [](const std::shared_ptr<DynamicDataResource>& pResource) {
    return pResource && pResource.use_count() == 1;
  });
  std::erase_if(pManager->m_mapResourceIndex, [](const auto& entry) { return entry.second.expired(); });
}

void DynamicDataManager::updateResources() {
  // A listener may create resources; walk a snapshot of the list.
  const std::vector<std::shared_ptr<DynamicDataResource>> vecResources = m_vecResources;
  for (const auto& pResource : vecResources) {
    if (pResource) pResource->update();
  }
}
