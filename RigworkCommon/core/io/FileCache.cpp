/*
 * Loads whole text files and, while a FileCache object exists, shares the results through its map.
 * readFile carries the flow: it checks the data root, looks in the cache, reads and optionally
 * preprocesses, applies the call-chain limit, and only then stores or marks the text. Locks nest
 * in one order, the instance lock outside and the object's m_mutex inside; the preprocessor has
 * its own lock and does not depend on an instance.
 */
#include "core/io/FileCache.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/memory/MemoryManager.h"

#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <shared_mutex>

namespace {

// Guards the published instance: readers hold it shared for each cache access, the destructor
// exclusively while it withdraws the instance.
std::shared_mutex s_instanceLock;
FileCache* s_pInstance = nullptr;

std::mutex s_preprocessorLock;
FileCache::Preprocessor s_preprocessor;

constexpr std::string_view kCallChain = "..string.char";
constexpr size_t kMaxCallChains = 100;

// Resumes after each match, so matches never overlap. The limit is exclusive: a text with 100
// chains passes readFile and one with 101 is refused.
size_t countCallChains(const std::string& sText) {
  size_t uCount = 0;
  for (size_t uPos = sText.find(kCallChain); uPos != std::string::npos;
       uPos = sText.find(kCallChain, uPos + kCallChain.size()))
    ++uCount;
  return uCount;
}

bool hasNonSpace(const std::string& sText) {
  return std::any_of(sText.begin(), sText.end(),
                     [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
}

} // namespace

FileCache::FileCache() {
  std::unique_lock<std::shared_mutex> lock(s_instanceLock);
  RW_ASSERT(s_pInstance == nullptr);
  s_pInstance = this;
}

FileCache::~FileCache() {
  // Waits until no readFile call is inside its cache sections. Taking m_mutex first would reverse
  // the order readFile uses and could deadlock.
  std::unique_lock<std::shared_mutex> instanceLock(s_instanceLock);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapFiles.clear();
    m_setMarked.clear();
  }
  RW_ASSERT(s_pInstance == this);
  if (s_pInstance == this) s_pInstance = nullptr;
}

bool FileCache::exists() {
  std::shared_lock<std::shared_mutex> lock(s_instanceLock);
  return s_pInstance != nullptr;
}

void FileCache::setPreprocessor(Preprocessor preprocessor) {
  std::lock_guard<std::mutex> lock(s_preprocessorLock);
  s_preprocessor = std::move(preprocessor);
}

bool FileCache::hasPreprocessor() {
  std::lock_guard<std::mutex> lock(s_preprocessorLock);
  return bool(s_preprocessor);
}

// Hashes the resolved path, so a data path and the file-system path it resolves to share one
// entry, as do "\" and "/" spellings. Nothing here folds case.
uint64_t FileCache::keyOf(const std::string& sPath) {
  const std::string sResolved = FileUtil::toForwardSlashes(DirectoryManager::resolvePath(sPath));
  return sResolved.empty() ? 0 : XXH3_64bits(sResolved.data(), sResolved.size());
}

FileCache::Text FileCache::get(const std::string& sPath) {
  const uint64_t uKey = keyOf(sPath);
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_mapFiles.find(uKey);
  return it == m_mapFiles.end() ? Text() : it->second;
}

void FileCache::put(const std::string& sPath, Text text) {
  const uint64_t uKey = keyOf(sPath);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_mapFiles.emplace(uKey, std::move(text));
}

void FileCache::mark(const std::string& sPath) {
  const uint64_t uKey = keyOf(sPath);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_setMarked.insert(uKey);
}

void FileCache::evictMarked() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Marks are bare keys, so one may name a text that was never stored; erasing it does nothing.
  for (uint64_t uKey : m_setMarked)
    m_mapFiles.erase(uKey);
  m_setMarked.clear();
}

void FileCache::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_mapFiles.clear();
  m_setMarked.clear();
}

FileCache::Text FileCache::readFile(const std::string& sPath, uint32_t uFlags, const Defines& defines) {
  // Script and definition paths come from content: a data path must stay inside its root.
  if (!sPath.empty() && sPath[0] == '$' && !DirectoryManager::validatePath(sPath, "")) {
    RW_LOG_ERROR_ONCE("Refusing to read outside the data roots: ", sPath);
    return nullptr;
  }
  if (uFlags & FileReadFlags::UseCache) {
    std::shared_lock<std::shared_mutex> lock(s_instanceLock);
    if (s_pInstance) {
      // The key covers only the path, so a hit returns the text as it was stored, whatever
      // Preprocess flag or defines this call passes.
      if (Text cached = s_pInstance->get(sPath)) {
        if (uFlags & FileReadFlags::Mark) s_pInstance->mark(sPath);
        return cached;
      }
    }
  }

  // Read and preprocess outside every lock: two threads reading one uncached file both read it,
  // and the first store wins.
  std::string* pText = RW_NEW(std::string);
  if (!pText) return nullptr;
  std::shared_ptr<std::string> text(pText);
  if (uFlags & FileReadFlags::Preprocess) {
    const std::string sSource = readFileToString(sPath);
    Preprocessor preprocessor;
    {
      // Copied so the callback runs unlocked: it may call readFile itself, and a concurrent
      // setPreprocessor cannot destroy it mid-call.
      std::lock_guard<std::mutex> lock(s_preprocessorLock);
      preprocessor = s_preprocessor;
    }
    if (preprocessor) {
      std::string sProcessed = preprocessor(sSource, defines);
      // A blank result leaves the text empty, and an empty text is not stored below, so the next
      // call reads the file again.
      if (hasNonSpace(sProcessed)) *text = std::move(sProcessed);
    } else {
      // Unprocessed scripts are still valid Lua with every region present.
      RW_LOG_ERROR_ONCE("No script preprocessor installed; reading scripts unprocessed");
      *text = sSource;
    }
  } else {
    *text = readFileToString(sPath);
  }

  // Counts in the final text, after preprocessing and before the store, so a text refused here is
  // not cached.
  if (countCallChains(*text) > kMaxCallChains) {
    RW_LOG_ERROR_ONCE("File failed call point: ", sPath);
    return nullptr;
  }

  if (uFlags & (FileReadFlags::StoreInCache | FileReadFlags::Mark)) {
    std::shared_lock<std::shared_mutex> lock(s_instanceLock);
    // Looked up again because the instance may have gone or been replaced while no lock was held.
    if (s_pInstance) {
      if ((uFlags & FileReadFlags::StoreInCache) && !text->empty()) s_pInstance->put(sPath, text);
      if (uFlags & FileReadFlags::Mark) s_pInstance->mark(sPath);
    }
  }
  return text;
}
