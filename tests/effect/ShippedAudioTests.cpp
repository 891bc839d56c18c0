// The shipped sounds against everything that plays them: every event the program's code, the
// shipped effects and the shipped scripts name is in the audio database or the bank, and the bank
// holds the event every database entry points at, so no window or tool plays into silence.
#include "effect/AudioManager.h"

#include "platform/audio/AudioSystem.h"
#include "support/AudioTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace shipped_audio_tests {

namespace {

namespace fs = std::filesystem;

// Each event name found, with the first file that names it.
using Named = std::map<std::string, std::string>;

void collect(const fs::path& root, const std::set<std::string>& setExtensions, const std::regex& pattern,
             Named& named) {
  if (!fs::is_directory(root)) return;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || setExtensions.count(entry.path().extension().string()) == 0) continue;
    const std::string sText = readAll(entry.path());
    for (std::sregex_iterator it(sText.begin(), sText.end(), pattern), end; it != end; ++it)
      named.emplace((*it)[1].str(), entry.path().string());
  }
}

class ShippedAudio : public ::testing::Test {
protected:
  void SetUp() override {
    if (!m_data.isRegistered()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    m_dataDir = fs::path(std::getenv("RIGWORK_TEST_DATA"));
    m_audio.initialize(audiotest::silentOutput());
    ASSERT_NE(m_audio.getSystem(), nullptr);
  }

  // The bank holds the event a game event or a path stands for.
  bool inBank(const std::string& sName) {
    platform::audio::EventDescription description;
    return m_audio.getSystem()->getEvent(m_audio.resolveEventName(sName), description) ==
           platform::audio::Result::Ok;
  }

  audiotest::GameData m_data;
  LogCapture m_log{LogCapture::Asserts::Apart};
  fs::path m_dataDir;
  AudioManager m_audio;
};

TEST_F(ShippedAudio, EveryEventTheCodeEffectsAndScriptsPlayIsInTheBank) {
  Named named;
  // The code: a literal name handed to a play or an instance, or a named event's path.
  const std::regex code(
      R"re((?:playSound|playEvent|playEventAt|playEventAtWithParameters|createEventInstance)\(\s*"([^"]+)")re");
  const std::regex namedEvent(R"re(getOrCreateNamedEvent\(\s*"[^"]*",\s*"([^"]+)")re");
  const fs::path repository = m_dataDir.parent_path();
  for (const char* szFolder :
       {"Boltvale", "RigworkCommon", "MyGuiCommon", "PlotsmithCommon", "MapwrightCommon"}) {
    collect(repository / szFolder, {".cpp", ".h"}, code, named);
    collect(repository / szFolder, {".cpp", ".h"}, namedEvent, named);
  }
  // Effects and any other definition naming an event path; scripts playing a sound by name.
  collect(m_dataDir, {".json"}, std::regex(R"re("(event:/[^"]+)")re"), named);
  collect(m_dataDir, {".lua"}, std::regex(R"re(audio\.play\(\s*"([^"]+)")re"), named);

  // The search itself works: it finds the windows', the tools' and the effects' sounds.
  for (const char* szExpected : {"Handbook - Turn page", "GUI Item drag", "Blueprint - Build",
                                 "WeldTool - Sparks", "event:/music/menu", "event:/sfx/build/place_joint"})
    EXPECT_EQ(named.count(szExpected), 1u) << szExpected;
  EXPECT_GT(named.size(), 40u);

  for (const auto& [sName, sFile] : named)
    EXPECT_TRUE(inBank(sName)) << "\"" << sName << "\" (named in " << sFile
                               << ") is not in the shipped sounds";
}

TEST_F(ShippedAudio, EveryDatabaseEntryPointsAtAnEventOfTheBank) {
  Json::Value database;
  std::string sErrors;
  Json::CharReaderBuilder builder;
  std::istringstream in(readAll(m_dataDir / "Data" / "Audio" / "Database" / "audio_database.json"));
  ASSERT_TRUE(Json::parseFromStream(builder, in, &database, &sErrors)) << sErrors;
  ASSERT_TRUE(database["events"].isArray());
  ASSERT_GT(database["events"].size(), 0u);
  for (const Json::Value& entry : database["events"]) {
    const std::string sGameEvent = entry["game event"].asString();
    EXPECT_TRUE(m_audio.isKnownSound(sGameEvent)) << sGameEvent;
    EXPECT_TRUE(inBank(sGameEvent)) << "\"" << sGameEvent << "\" points at "
                                    << entry["audio event"].asString() << ", which the bank does not hold";
  }
  EXPECT_EQ(m_log.errorOrWarningCount(), 0u) << m_log.all();
}

} // namespace

} // namespace shipped_audio_tests
