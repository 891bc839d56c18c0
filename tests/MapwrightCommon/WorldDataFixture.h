#pragma once
// A world data test's surroundings: the shipped data roots (for the world file's template), a
// user folder of its own, the dynamic data manager and a log capture.
#include "MapwrightCommon/WorldData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/ShippedData.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class WorldDataFixture : public testing::Test {
protected:
  void SetUp() override {
    if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    DirectoryManager::addKey("$USER_DATA", m_dir.str());
    m_pManager = std::make_unique<DynamicDataManager>();
    ASSERT_NE(m_pManager->findTemplate(mw::WorldData::kTemplateName), nullptr);
  }

  void write(const std::string& sName, const std::string& sText) const {
    std::ofstream(m_dir / sName) << sText;
  }
  std::string read(const std::string& sName) const {
    std::ifstream file(m_dir / sName);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  static std::string path(const std::string& sName) { return "$USER_DATA/" + sName; }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  DirectoryManager m_directories;
  std::unique_ptr<DynamicDataManager> m_pManager;
};
