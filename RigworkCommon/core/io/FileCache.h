#pragma once
// The text-file reader for scripts and JSON definitions, with a process-wide cache of texts that
// exists while a play state does. Texts are shared immutable strings, so a cached text stays valid
// for its holders after it is evicted. readFile may run on any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace FileReadFlags {
enum : uint32_t {
  UseCache = 1,     // return the cached text when there is one
  StoreInCache = 2, // store a non-empty text read from disk
  Mark = 4,         // evict the entry when the next game loads
  Preprocess = 8,   // run the script preprocessor over the text read from disk
};
}

class FileCache {
public:
  using Text = std::shared_ptr<const std::string>;
  using Defines = std::set<std::string>;
  // The script runtime installs its preprocessor here; it returns the processed text, or the
  // empty text when the source is refused.
  using Preprocessor = std::function<std::string(const std::string& sText, const Defines& defines)>;

  // Publishes itself as the process's file cache (there is one at a time).
  FileCache();
  // Empties the cache and withdraws it under the instance lock, so concurrent readers either
  // finish with it or no longer see it.
  ~FileCache();
  FileCache(const FileCache&) = delete;
  FileCache& operator=(const FileCache&) = delete;

  // Reads a whole file (data paths allowed). An unreadable file gives an empty text; a text with
  // more than 100 "..string.char" chains, and a data path that leaves its root (or names no
  // registered root), are refused with a null pointer and an error line.
  static Text readFile(const std::string& sPath, uint32_t uFlags, const Defines& defines = {});
  static bool exists();
  static void setPreprocessor(Preprocessor preprocessor);
  static bool hasPreprocessor();

  Text get(const std::string& sPath);
  // Adds the text only when the path has no entry yet.
  void put(const std::string& sPath, Text text);
  void mark(const std::string& sPath);
  // Drops every marked entry and empties the marked set (at each game load).
  void evictMarked();
  void clear();

  // The cache key: XXH3 of the resolved path with "/" separators; 0 for an empty path.
  static uint64_t keyOf(const std::string& sPath);

private:
  std::mutex m_mutex;
  std::unordered_map<uint64_t, Text> m_mapFiles;
  std::set<uint64_t> m_setMarked;
};
