#pragma once
// A temporary set of data roots ($GAME_DATA, $SURVIVAL_DATA, $CHALLENGE_DATA and one content
// item) with a console that records every error, warning and failed assertion.
#include "core/Assert.h"
#include "core/io/DirectoryManager.h"
#include "shape/ShapeManager.h"

#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ShapeTestFixture : public ::testing::Test {
public:
  static constexpr const char* kModUuid = "0f0e0d0c-0b0a-4908-8706-050403020100";

protected:
  void SetUp() override {
    m_log.emplace(LogCapture::Asserts::Apart);
    m_asserts.emplace();
    m_pDirectories = std::make_unique<DirectoryManager>();
    m_pDirectories->addKey("$GAME_DATA", (m_dir / "Data").string());
    m_pDirectories->addKey("$SURVIVAL_DATA", (m_dir / "Survival").string());
    m_pDirectories->addKey("$CHALLENGE_DATA", (m_dir / "ChallengeData").string());
    m_pDirectories->addKey(modKey(), (m_dir / "Mod").string());
  }

  void TearDown() override {
    m_pManager.reset();
    m_pDirectories.reset();
    m_asserts.reset();
    m_log.reset();
  }

  static std::string modKey() { return std::string("$CONTENT_") + kModUuid; }

  // Writes a file below a root folder ("Data", "Survival", "ChallengeData", "Mod").
  void write(const std::string& sRelative, const std::string& sText) {
    const std::filesystem::path path = m_dir / sRelative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << sText;
  }

  // The game rotation sets that blocks and parts need.
  void writeDefaultRotationSets() {
    write("Data/Objects/Database/rotationsets.json", R"({"rotationSet": [
      {"name": "Default", "rotation": [{"up": "Z", "east": "X"}, {"up": "Z", "east": "Y"}]},
      {"name": "SquareBlock", "rotation": [{"up": "Z", "east": "X"}]},
      {"name": "PropY", "prop": true, "rotation": [{"up": "Y", "east": "X"}]}]})");
  }

  ShapeManager& manager() {
    if (!m_pManager) m_pManager = std::make_unique<ShapeManager>();
    return *m_pManager;
  }

  // A manager with the default rotation sets and one shape-set file read from $GAME_DATA.
  ShapeManager& loadSet(const std::string& sSetJson, const std::string& sName = "set.json") {
    writeDefaultRotationSets();
    write("Data/Objects/Database/ShapeSets/" + sName, sSetJson);
    ShapeManager& m = manager();
    m.loadShapeSet("$GAME_DATA/Objects/Database/ShapeSets/" + sName, 1, 0);
    return m;
  }

  // The lines logged as errors and as warnings since SetUp or the last clearLog().
  std::vector<std::string> errors() const { return m_log->errors(); }
  std::vector<std::string> warnings() const { return m_log->warnings(); }
  void clearLog() { m_log->clear(); }
  bool errorContains(const std::string& sText) const {
    for (const std::string& s : errors())
      if (s.find(sText) != std::string::npos) return true;
    return false;
  }
  bool warningContains(const std::string& sText) const {
    for (const std::string& s : warnings())
      if (s.find(sText) != std::string::npos) return true;
    return false;
  }
  std::string allErrors() const {
    std::string s;
    for (const std::string& e : errors())
      s += e + "\n";
    return s;
  }

  static Uuid uuid(const char* sz) { return Uuid::parse(sz); }

  TempDir m_dir;
  std::optional<LogCapture> m_log; // from SetUp to TearDown
  std::unique_ptr<DirectoryManager> m_pDirectories;
  std::unique_ptr<ShapeManager> m_pManager;
  std::optional<AssertCapture> m_asserts; // from SetUp, after the log, to TearDown
};

// Uuids of the test content.
inline constexpr const char* kUuidA = "aaaaaaaa-0000-4000-8000-000000000001";
inline constexpr const char* kUuidB = "bbbbbbbb-0000-4000-8000-000000000002";
inline constexpr const char* kUuidC = "cccccccc-0000-4000-8000-000000000003";
inline constexpr const char* kUuidD = "dddddddd-0000-4000-8000-000000000004";

// A part entry with a renderable and a box, extended by the given members (JSON text without braces).
inline std::string partEntry(const char* szUuid, const std::string& sExtra = {},
                             const std::string& sCollision = R"("box": {"x": 1, "y": 1, "z": 1})") {
  std::string s = std::string(R"({"uuid": ")") + szUuid + R"(", "renderable": {"lodList": []})";
  if (!sCollision.empty()) s += ", " + sCollision;
  if (!sExtra.empty()) s += ", " + sExtra;
  return s + "}";
}
