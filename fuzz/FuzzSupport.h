#pragma once
// What the file-reading fuzz targets share: one temporary folder per process, registered as the
// data roots the loaders expect, into which each input is written before it is read back.
#include "core/Assert.h"
#include "core/io/DirectoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

namespace fuzz {

class DataRoots {
public:
  DataRoots() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::string sTemplate = (base / "rigwork-fuzz-XXXXXX").string();
    if (::mkdtemp(sTemplate.data()) == nullptr) std::abort();
    m_root = sTemplate;
    m_pDirectories = std::make_unique<DirectoryManager>();
    for (const char* szKey :
         {"$GAME_DATA", "$SURVIVAL_DATA", "$CHALLENGE_DATA", "$CACHE_DATA", "$USER_DATA"}) {
      const std::filesystem::path folder = m_root / (szKey + 1);
      std::filesystem::create_directories(folder, error);
      DirectoryManager::addKey(szKey, folder.string());
    }
    std::filesystem::create_directories(m_root / "Mod", error);
    DirectoryManager::addKey(std::string("$CONTENT_") + kContentUuid, (m_root / "Mod").string());
  }

  // The one content package (folder "Mod").
  static constexpr const char* kContentUuid = "0f0e0d0c-0b0a-4908-8706-050403020100";
  ~DataRoots() {
    std::error_code error;
    std::filesystem::remove_all(m_root, error);
  }
  DataRoots(const DataRoots&) = delete;
  DataRoots& operator=(const DataRoots&) = delete;

  // Writes the bytes below a root ("GAME_DATA/Objects/x.json") and returns the full path.
  std::string write(const std::string& sRelative, const uint8_t* pData, size_t uSize) const {
    const std::filesystem::path path = m_root / sRelative;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(pData), std::streamsize(uSize));
    return path.string();
  }
  std::string write(const std::string& sRelative, const std::string& sText) const {
    return write(sRelative, reinterpret_cast<const uint8_t*>(sText.data()), sText.size());
  }
  const std::filesystem::path& root() const { return m_root; }

private:
  std::filesystem::path m_root;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

// Assertions report and go on, as in a release build: a fuzz input must not stop on them.
inline void quietAsserts() {
  UTILS::setAssertHandler([](const char*, const char*, int) {});
}

} // namespace fuzz
