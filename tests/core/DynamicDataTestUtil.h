#pragma once
// A console that keeps its lines, a temporary folder for template and data files, and a dynamic
// data manager over a template list written there.
#include "core/Util.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/json.h>
#include <xxhash.h>

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

namespace ddtest {

inline uint64_t H(std::string_view name) { return XXH3_64bits(name.data(), name.size()); }

// One link of a place chain, computed here independently of the engine.
inline uint64_t X(uint64_t v, uint64_t uSeed) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  return XXH3_64bits_withSeed(bytes, 8, uSeed);
}

inline Json::Value json(const std::string& sText) {
  // The engine's own reader, which gives integer literals above 2147483647 the kind uint.
  Json::Value root;
  std::string sErrors;
  const bool bOk = parseJsonText(sText, root, sErrors);
  EXPECT_TRUE(bOk) << sErrors << " in " << sText;
  return root;
}

// The temporary folder is the data root "$TEST_DATA".
class DynamicDataFixture : public ::testing::Test {
protected:
  DynamicDataFixture() { DirectoryManager::addKey("$TEST_DATA", m_dir.str()); }
  void TearDown() override { m_pManager.reset(); }

  static std::string dataPath(const std::string& sName) { return "$TEST_DATA/" + sName; }

  // Writes a file below the data root and gives its data path.
  std::string writeFile(const std::string& sName, const std::string& sText) {
    const auto path = m_dir / sName;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << sText;
    return dataPath(sName);
  }

  std::string readFile(const std::string& sPath) {
    std::ifstream file(DirectoryManager::resolvePath(sPath), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

  // Writes each {file name, template text}, lists them in order and starts the manager.
  void start(std::initializer_list<std::pair<std::string, std::string>> templates) {
    Json::Value list(Json::objectValue);
    list["template_list"] = Json::Value(Json::arrayValue);
    for (const auto& [sName, sText] : templates)
      list["template_list"].append(writeFile(sName, sText));
    const std::string sList = writeFile("template_list.json", Json::StyledWriter().write(list));
    m_pManager.reset();
    m_pManager = std::make_unique<DynamicDataManager>(sList);
  }

  void startEmpty() { start({}); }

  std::unique_ptr<DynamicTemplate::Meta> meta(const std::string& sText) {
    auto pMeta = std::make_unique<DynamicTemplate::Meta>();
    m_pManager->readPlainObject(*pMeta, json(sText));
    return pMeta;
  }

  DynamicDataManager::TemplateRecord* only() {
    EXPECT_EQ(m_pManager->getTemplates().size(), 1u);
    return m_pManager->getTemplates().empty() ? nullptr : m_pManager->getTemplates().front().get();
  }

  LogCapture m_log;
  TempDir m_dir;
  DirectoryManager m_directories;
  std::unique_ptr<DynamicDataManager> m_pManager;
};

} // namespace ddtest
