/*
 * Follows GameSettings from reading its file through changes and saving to sharing with clients.
 * load reads the file, loadGraphics takes the stored graphics values only if the hardware
 * signature matches, and changes set dirty bits per group that save acts on. The game group never
 * goes into the file; it travels as text or through a BlobDataManager. Only one instance may exist
 * at a time, which is why many tests put theirs in an inner block or a loop body.
 */
#include "core/GameSettings.h"
#include "core/HardwareInfo.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"

#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <json/json.h>

namespace game_settings_test {

namespace {

// The parse result is not checked. A missing or broken file shows up in the callers as missing
// members.
Json::Value readJson(const std::filesystem::path& path) {
  Json::Value root;
  Json::Reader().parse(readAll(path), root);
  return root;
}

// Fixes the video memory at 2048 MiB so that the presets do not depend on the machine. The
// processor count stays the real one, so tests that compare presets use settings it does not
// affect at this size.
class GameSettingsTest : public ::testing::Test {
protected:
  void SetUp() override { setVideoMemoryMiB(2048); }
  // The source is static, so it is removed here to keep one test's figure from reaching the next.
  void TearDown() override { HardwareInfo::setVideoMemorySource({}); }

  static void setVideoMemoryMiB(uint64_t uMiB) {
    // The source reports bytes: 2048 MiB is 2147483648, which needs the 64-bit type.
    HardwareInfo::setVideoMemorySource([uMiB] { return uMiB * 1048576u; });
  }
  std::string path() const { return (m_dir / "settings.json").string(); }

  TempDir m_dir;
  LogCapture m_log;
};

TEST_F(GameSettingsTest, NoFileGivesDefaultsAndSaveRoundTrips) {
  {
    // The block destroys this instance before another one is created further down to read the
    // saved file.
    GameSettings settings(path());
    settings.load();
    EXPECT_TRUE(m_log.contains("Failed to parse '" + path() + "'. File not found!"));
    EXPECT_TRUE(m_log.contains("Settings value missing! (MouseSpeed). Defaulting to: 0.5"));
    EXPECT_TRUE(m_log.contains("Settings value missing! (FOV). Defaulting to: 1"));
    EXPECT_FALSE(m_log.contains("(DevConsole)"));
    EXPECT_EQ(settings.getDirtyFlags(), 0u);
    settings.loadGraphics();
    // No signature is stored, so the presets are taken and the group is marked dirty for the next
    // save to write.
    EXPECT_EQ(settings.getDirtyFlags(), uint32_t(GameSettings::Group_Graphics));
    settings.setDefaults(GameSettings::Group_Game);

    float fVolume = 0.0f;
    ASSERT_TRUE(settings.getFloat("AmbientVolume", fVolume));
    EXPECT_FLOAT_EQ(fVolume, 0.8f);
    int32_t iValue = -1;
    // A failed get returns false and leaves the caller's variable alone, so callers can fill it
    // with their own choice first.
    EXPECT_FALSE(settings.getInt("Width", iValue)); // no default: its users choose their own
    EXPECT_EQ(iValue, -1);
    settings.setText("Language", "German");
    settings.setText("PlayerName", "Ada");
    ASSERT_TRUE(settings.save());
    // Bit 0 may stay set; all the others must be clear. The second save then finds nothing to
    // write and returns false.
    EXPECT_EQ(settings.getDirtyFlags() & ~1u, 0u);
    EXPECT_FALSE(settings.save());
  }
  const Json::Value file = readJson(m_dir / "settings.json");
  EXPECT_EQ(file["GraphicsSettingVersion"].asString(), GameSettings::getGraphicsSettingVersion());
  EXPECT_EQ(file["ShaderQuality"].asInt(), 2);
  EXPECT_EQ(file["Language"].asString(), "German");
  EXPECT_DOUBLE_EQ(file["MasterVolume"].asDouble(), 1.0);
  // The game settings never reach the file.
  EXPECT_FALSE(file.isMember("Difficulty"));
  EXPECT_FALSE(file.isMember("PhysicsQuality"));
  EXPECT_FALSE(file.isMember("Multiplayer"));

  m_log.clear();
  GameSettings again(path());
  again.load();
  again.loadGraphics();
  // A saved file must be complete: any value missing from it would log a line here. The streamed
  // text is evaluated only on failure, so front is not called on an empty list.
  EXPECT_EQ(m_log.lines().size(), 0u) << m_log.lines().front().sText;
  EXPECT_EQ(again.getDirtyFlags(), 0u);
  float fVolume = 0.0f;
  ASSERT_TRUE(again.getFloat("AmbientVolume", fVolume));
  // Compared exactly, not approximately: 0.8 must come back from its text form as the same float.
  EXPECT_EQ(fVolume, 0.8f);
  std::string sLanguage;
  ASSERT_TRUE(again.getText("Language", sLanguage));
  EXPECT_EQ(sLanguage, "German");
  // The name the user plays under is read back too: it is the one place a user sets it.
  std::string sName;
  ASSERT_TRUE(again.getText("PlayerName", sName));
  EXPECT_EQ(sName, "Ada");
  int32_t iValue = 0;
  ASSERT_TRUE(again.getInt("SSAO", iValue));
  EXPECT_EQ(iValue, 1);
  // The first instance had a Difficulty, but it did not reach the file, so this instance has none.
  EXPECT_FALSE(again.getInt("Difficulty", iValue));
}

// Passes memory and processor counts straight to the static preset function, so no fixture or
// video memory source is needed.
TEST(GameSettingsPresets, ByVideoMemoryAndProcessors) {
  struct Case {
    uint32_t uMiB;
    uint32_t uProcessors;
    int32_t iShader, iGodrays, iFoliage, iDraw, iParticles;
  };
  // The rows sit on the limits of the memory steps: up to 1024 MiB is lowest, 1025 to 3071 is the
  // middle and 3072 starts the top. Only in the top step do processors matter, and only for
  // Foliage and DrawDistance: 3 processors give 0 and 0, 4 give 2 and 1, 8 give 3 and 2, 16 give 4
  // and 3.
  const Case cases[] = {
      {0, 32, 0, 0, 0, 0, 1},    {1024, 8, 0, 0, 0, 0, 1}, {1025, 2, 2, 0, 2, 1, 3},
      {3071, 16, 2, 0, 2, 1, 3}, {3072, 3, 3, 1, 0, 0, 3}, {3072, 4, 3, 1, 2, 1, 3},
      {8192, 7, 3, 1, 2, 1, 3},  {8192, 8, 3, 1, 3, 2, 3}, {8192, 15, 3, 1, 3, 2, 3},
      {8192, 16, 3, 1, 4, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.uMiB) + " MiB, " + std::to_string(c.uProcessors) + " processors");
    EXPECT_EQ(GameSettings::getGraphicsPreset("ShaderQuality", c.uMiB, c.uProcessors), c.iShader);
    EXPECT_EQ(GameSettings::getGraphicsPreset("Godrays", c.uMiB, c.uProcessors), c.iGodrays);
    EXPECT_EQ(GameSettings::getGraphicsPreset("Foliage", c.uMiB, c.uProcessors), c.iFoliage);
    EXPECT_EQ(GameSettings::getGraphicsPreset("DrawDistance", c.uMiB, c.uProcessors), c.iDraw);
    EXPECT_EQ(GameSettings::getGraphicsPreset("ParticleQuality", c.uMiB, c.uProcessors), c.iParticles);
    EXPECT_EQ(GameSettings::getGraphicsPreset("CameraShake", c.uMiB, c.uProcessors), 1);
  }
}

// Here a source exists but reports 0 bytes, which differs from having no source at all. It selects
// the lowest preset, and the signature then starts with 0.
TEST_F(GameSettingsTest, UnknownVideoMemoryGivesTheLowestPreset) {
  HardwareInfo::setVideoMemorySource([] { return uint64_t(0); });
  GameSettings settings(path());
  settings.loadGraphics();
  int32_t iValue = -1;
  ASSERT_TRUE(settings.getInt("ShadowQuality", iValue));
  EXPECT_EQ(iValue, 0);
  EXPECT_EQ(GameSettings::getGraphicsSettingVersion().substr(0, 2), "0_");
}

// The stored signature does not match the current one, so the file's graphics values are passed
// over: ShaderQuality becomes 2, the preset for 2048 MiB, instead of 0. Width is no graphics
// setting and keeps its 800.
TEST_F(GameSettingsTest, OtherHardwareSignatureKeepsThePresets) {
  writeAll(m_dir / "settings.json",
           "{\"GraphicsSettingVersion\": \"512_64_1\", \"ShaderQuality\": 0, \"Bloom\": 0, \"Width\": 800}");
  GameSettings settings(path());
  settings.load();
  settings.loadGraphics();
  EXPECT_TRUE(m_log.contains("GraphicsSettingVersion miss matched prev: (512_64_1) new: (" +
                             GameSettings::getGraphicsSettingVersion() +
                             ") useing defualt graphics settings."));
  int32_t iValue = -1;
  ASSERT_TRUE(settings.getInt("ShaderQuality", iValue));
  EXPECT_EQ(iValue, 2);
  // The group is dirty although nobody changed a setting, so the next save replaces the old
  // graphics values and signature.
  EXPECT_EQ(settings.getDirtyFlags(), uint32_t(GameSettings::Group_Graphics));
  ASSERT_TRUE(settings.save());
  const Json::Value file = readJson(m_dir / "settings.json");
  EXPECT_EQ(file["ShaderQuality"].asInt(), 2);
  EXPECT_EQ(file["Width"].asInt(), 800);
}

TEST_F(GameSettingsTest, NumbersAreClampedAndWrongTypesKeepDefaults) {
  struct Case {
    const char* szJson;
    const char* szKey;
    int32_t iExpected;
  };
  // Fractions are cut toward zero, so 1920.7 gives 1920 and -3.9 gives -3, and numbers beyond
  // int32 stop at its ends. Text and arrays leave the default, while true counts as 1. The
  // smallest int32 is written as -2147483647 - 1 because 2147483648 alone does not fit an int.
  const Case cases[] = {
      {"1920.7", "Width", 1920}, {"1e12", "Width", 2147483647}, {"-1e12", "Height", -2147483647 - 1},
      {"-3.9", "Frequency", -3}, {"\"wide\"", "FOV", 1},        {"[1]", "VerticalSync", 0},
      {"true", "DevConsole", 1},
  };
  for (const Case& c : cases) {
    writeAll(m_dir / "settings.json", std::string("{\"") + c.szKey + "\": " + c.szJson + "}");
    GameSettings settings(path());
    settings.load();
    int32_t iValue = 12345;
    ASSERT_TRUE(settings.getInt(c.szKey, iValue)) << c.szJson;
    EXPECT_EQ(iValue, c.iExpected) << c.szJson;
  }
  writeAll(m_dir / "settings.json", "{\"MouseSpeed\": \"fast\", \"MasterVolume\": 0.25, \"Language\": {}}");
  GameSettings settings(path());
  settings.load();
  float fValue = 0.0f;
  ASSERT_TRUE(settings.getFloat("MouseSpeed", fValue));
  EXPECT_FLOAT_EQ(fValue, 0.5f);
  ASSERT_TRUE(settings.getFloat("MasterVolume", fValue));
  EXPECT_FLOAT_EQ(fValue, 0.25f);
  std::string sText;
  // An object is no text, and Language has no default to fall back on, so there is no value at
  // all.
  EXPECT_FALSE(settings.getText("Language", sText));
}

// A number outside what its setting can mean is clamped into its range and the warning names the
// file, the key, the value and what was taken; a value that is no number keeps the default. In-range
// values beside them are taken.
TEST_F(GameSettingsTest, OutOfRangeValuesAreClampedWithAWarning) {
  struct Case {
    const char* szKey;
    const char* szJson;
    const char* szWarning; // what the warning says of the value and what was taken
    double dExpected;      // the clamped value, or the default that stays (graphics: the 2048 MiB preset)
  };
  // 4294967296 is 2^32, which cut to 32 bits would be 0 and look valid. The expected 1 shows that
  // the range is checked before the value is narrowed.
  const Case cases[] = {
      {"ShadowQuality", "-7", "is -7, outside 0 to 3. Clamped to: 0", 0},
      {"VerticalSync", "4294967296", "is 4294967296, outside 0 to 1. Clamped to: 1", 1},
      {"FOV", "12", "is 12, outside 0 to 9. Clamped to: 9", 9},
      {"TextureFiltering", "6", "is 6, outside 0 to 5. Clamped to: 5", 5},
      {"MasterVolume", "3.5", "is 3.5, outside 0 to 1. Clamped to: 1", 1.0},
      {"MouseSpeed", "-1", "is -1, outside 0 and above. Clamped to: 0", 0.0},
      {"SSAO", "\"high\"", "must be a number, not string. Defaulting to: ", 1},
      {"InvYAxisState", "{}", "must be a number, not object. Defaulting to: ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szKey);
    // The current signature is written too, otherwise loadGraphics would use the presets and never
    // look at the graphics values under test. ShadowResolution is the valid neighbour that must
    // still be taken.
    writeAll(m_dir / "settings.json", std::string("{\"GraphicsSettingVersion\": \"") +
                                          GameSettings::getGraphicsSettingVersion() + "\", \"" + c.szKey +
                                          "\": " + c.szJson + ", \"ShadowResolution\": 1}");
    GameSettings settings(path());
    settings.load();
    settings.loadGraphics();
    // The log keeps the lines of earlier rows, but the key in the text ties the match to this row.
    EXPECT_TRUE(m_log.contains("Settings file '" + path() + "': \"" + c.szKey + "\" " + c.szWarning))
        << m_log.find("Settings file");
    int32_t iValue = -1;
    float fValue = -1.0f;
    // getFloat fails for an integer setting, and that decides which type the row is compared as.
    if (settings.getFloat(c.szKey, fValue)) {
      EXPECT_FLOAT_EQ(fValue, float(c.dExpected));
    } else {
      ASSERT_TRUE(settings.getInt(c.szKey, iValue));
      EXPECT_EQ(iValue, int32_t(c.dExpected));
    }
    ASSERT_TRUE(settings.getInt("ShadowResolution", iValue));
    EXPECT_EQ(iValue, 1);
  }
}

TEST_F(GameSettingsTest, DirtyGroupsOfChanges) {
  GameSettings settings(path());
  settings.load();
  ASSERT_EQ(settings.getDirtyFlags(), 0u);
  // Storing the value that is already there is no change and marks nothing.
  settings.setInt("FOV", 1); // the stored value
  EXPECT_EQ(settings.getDirtyFlags(), 0u);

  settings.setInt("Difficulty", 3);
  EXPECT_EQ(settings.getDirtyFlags(), uint32_t(GameSettings::Group_Game));
  // The game group alone gives save nothing to write, so it returns false and does not even create
  // the file.
  EXPECT_FALSE(settings.save());
  EXPECT_FALSE(std::filesystem::exists(m_dir / "settings.json"));

  settings.setInt("Width", 1280);
  // A change to a setting that belongs in the file marks all groups, not just its own.
  EXPECT_EQ(settings.getDirtyFlags(), 0xFFFFFFFFu);
  EXPECT_TRUE(settings.save());
  // The game bit survives the save, because its values were not written. On a host, synchronize is
  // what clears it.
  EXPECT_EQ(settings.getDirtyFlags(), uint32_t(GameSettings::Group_Game));
}

// Readers keep a value while the revision stands still: every way a value can change moves it.
TEST_F(GameSettingsTest, EveryChangeMovesTheRevision) {
  GameSettings settings(path());
  struct Case {
    const char* szHow;
    std::function<void()> fnChange;
  };
  // The rows run in order on one instance, each building on the last. There is no settings file in
  // this test, so load must move the revision even when it finds nothing to read.
  const Case arrCases[] = {
      {"a new int", [&] { settings.setInt("FOV", 4); }},
      {"a new float", [&] { settings.setFloat("MouseSpeed", 0.25f); }},
      {"a new text", [&] { settings.setText("Language", "German"); }},
      {"defaults", [&] { settings.setDefaults(GameSettings::Group_Display); }},
      {"the file", [&] { settings.load(); }},
      {"a direct write and its mark",
       [&] {
         // Code that writes the map directly has to call markDirty afterwards, so that readers who
         // kept a value learn of the change.
         settings.m_intSettings["FOV"] = 7;
         settings.markDirty(GameSettings::Group_Display);
       }},
      {"shared game settings", [&] { EXPECT_TRUE(settings.applyGameSettingsText("{\"Difficulty\":2}")); }},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szHow);
    // The revision is static and only compared for being different; how far it moves is left open.
    const uint64_t uBefore = GameSettings::getRevision();
    c.fnChange();
    EXPECT_NE(GameSettings::getRevision(), uBefore);
  }
}

// Settings 1 to 4 give 500 each, so 3 gives 1500. Any other number, such as 0, 7 or -1, counts
// like 2 and gives 1000. Modes 5 and 6 ignore the setting and give 2000.
TEST_F(GameSettingsTest, DrawDistanceBySettingAndGameMode) {
  GameSettings settings(path());
  EXPECT_FLOAT_EQ(settings.getDrawDistance(1), 1000.0f); // absent counts as 2
  const std::pair<int32_t, float> cases[] = {{0, 1000.0f}, {1, 500.0f},  {3, 1500.0f},
                                             {4, 2000.0f}, {7, 1000.0f}, {-1, 1000.0f}};
  for (const auto& [iSetting, fExpected] : cases) {
    settings.setInt("DrawDistance", iSetting);
    EXPECT_FLOAT_EQ(settings.getDrawDistance(1), fExpected) << iSetting;
    EXPECT_FLOAT_EQ(settings.getDrawDistance(5), 2000.0f);
    EXPECT_FLOAT_EQ(settings.getDrawDistance(6), 2000.0f);
  }
}

TEST_F(GameSettingsTest, MalformedFileIsKeptUntilTheUserChangesSomething) {
  // The closing brace is missing, so the text does not parse although both values can be read by
  // eye.
  const std::string sBroken = "{\n\t\"Width\" : 1920,\n\t\"ShaderQuality\" : 3,\n";
  writeAll(m_dir / "settings.json", sBroken);
  GameSettings settings(path());
  settings.load();
  settings.loadGraphics();
  // After a failed parse the defaults are in force, so saving now would replace the user's own
  // values with them.
  EXPECT_TRUE(m_log.contains("Failed to parse '" + path() + "':\n* Line"));
  float fValue = 0.0f;
  ASSERT_TRUE(settings.getFloat("MasterVolume", fValue));
  EXPECT_FLOAT_EQ(fValue, 1.0f);

  // Start-up and state changes save; the unreadable file must survive them.
  EXPECT_FALSE(settings.save());
  EXPECT_EQ(readAll(m_dir / "settings.json"), sBroken);

  // A deliberate change lifts the block. The broken text is first kept as settings.json.bak, then
  // a new file is written.
  settings.setFloat("MasterVolume", 0.5f);
  ASSERT_TRUE(settings.save());
  EXPECT_EQ(readAll(m_dir / "settings.json.bak"), sBroken);
  EXPECT_FLOAT_EQ(readJson(m_dir / "settings.json")["MasterVolume"].asFloat(), 0.5f);
}

// A save keeps the members it has no entry for, so options of other tools are not lost. Difficulty
// is a known game setting and is dropped, even though the file held it.
TEST_F(GameSettingsTest, MembersWithoutAnEntrySurviveASave) {
  writeAll(m_dir / "settings.json", "{\"SomeToolOption\": [1, 2], \"Width\": 1024, \"Difficulty\": 9}");
  GameSettings settings(path());
  settings.load();
  // Loading marks nothing dirty here, so a change is needed before save writes anything.
  settings.setInt("Height", 768);
  ASSERT_TRUE(settings.save());
  const Json::Value file = readJson(m_dir / "settings.json");
  EXPECT_EQ(file["SomeToolOption"].size(), 2u);
  EXPECT_EQ(file["Width"].asInt(), 1024);
  EXPECT_EQ(file["Height"].asInt(), 768);
  EXPECT_FALSE(file.isMember("Difficulty"));
}

TEST_F(GameSettingsTest, SavingWithoutADeviceKeepsTheStoredGraphics) {
  writeAll(m_dir / "settings.json", "{\"GraphicsSettingVersion\": \"4096_8_1\", \"ShaderQuality\": 3}");
  // An empty source stands for a machine without a graphics device.
  HardwareInfo::setVideoMemorySource({});
  GameSettings settings(path());
  settings.load();
  settings.setFloat("MouseSpeed", 0.75f);
  // Without a device no signature can be made, so the stored one and the graphics values beside it
  // are left as they are. The other settings are still written: MouseSpeed becomes 0.75.
  ASSERT_TRUE(settings.save());
  EXPECT_TRUE(m_log.contains("HardwareInfo::hasGraphicsDevice()"));
  const Json::Value file = readJson(m_dir / "settings.json");
  EXPECT_EQ(file["GraphicsSettingVersion"].asString(), "4096_8_1");
  EXPECT_EQ(file["ShaderQuality"].asInt(), 3);
  EXPECT_FLOAT_EQ(file["MouseSpeed"].asFloat(), 0.75f);
}

// The parent folder does not exist and save does not create it, so opening the file fails. The
// display bit must stay set, or a later save would skip the unsaved change.
TEST_F(GameSettingsTest, UnwritableFileKeepsTheDirtyBits) {
  GameSettings settings((m_dir / "missing-folder" / "settings.json").string());
  settings.setInt("Width", 640);
  EXPECT_FALSE(settings.save());
  EXPECT_TRUE(
      m_log.contains("Failed to open stream to" + (m_dir / "missing-folder" / "settings.json").string()));
  EXPECT_NE(settings.getDirtyFlags() & GameSettings::Group_Display, 0u);
}

TEST_F(GameSettingsTest, GameSettingsTravelAsTextWithoutDirtyBits) {
  std::string sText;
  {
    // The host instance ends with this block, before the client is created; only the text is
    // passed on.
    GameSettings host(path());
    host.setDefaults(GameSettings::Group_Game);
    host.setInt("Difficulty", 0);
    host.setInt("Width", 999);
    sText = host.makeGameSettingsText();
  }
  // The text holds the game group alone, so the host's Width of 999 does not reach the client.
  EXPECT_EQ(sText.find("Width"), std::string::npos);
  GameSettings client(path());
  ASSERT_TRUE(client.applyGameSettingsText(sText));
  int32_t iValue = -1;
  ASSERT_TRUE(client.getInt("Difficulty", iValue));
  EXPECT_EQ(iValue, 0);
  ASSERT_TRUE(client.getInt("PhysicsQuality", iValue));
  EXPECT_EQ(iValue, 8);
  // Received values are not the client's own changes, so they mark nothing as dirty.
  EXPECT_EQ(client.getDirtyFlags(), 0u);
  EXPECT_FALSE(client.applyGameSettingsText("{broken"));
  // Well-formed text succeeds even if it names something else: Width is no game setting, so it is
  // skipped and stays absent.
  EXPECT_TRUE(client.applyGameSettingsText("{\"Width\": 5, \"Multiplayer\": \"x\"}"));
  EXPECT_FALSE(client.getInt("Width", iValue));
}

// Runs the whole way in one process: the host publishes its game settings as blob data, the fake
// send records the messages, and the client unpacks them and reads the settings. Both managers are
// built with the same four numbers.
TEST_F(GameSettingsTest, HostSharesGameSettingsWithItsClients) {
  constexpr uint64_t kHostUser = 1, kClientUser = 2;
  RecordingSend send;
  BlobDataManager host(13, 14, 27, 28);
  BlobDataManager client(13, 14, 27, 28);
  // The user is added before anything is published or sent.
  host.addUser(kClientUser);
  {
    // The role and the host's settings end with this block, so the client role and instance below
    // do not overlap them.
    ScopedRole role(ScopedRole::Host, kHostUser);
    GameSettings hostSettings(path());
    hostSettings.setDefaults(GameSettings::Group_Game);
    hostSettings.setInt("Difficulty", 3);
    // On the host this hands the game settings to the blob manager and clears their dirty bit. It
    // has to come before sendToUser, which sends what the manager holds.
    hostSettings.synchronize(&host);
    EXPECT_EQ(hostSettings.getDirtyFlags() & GameSettings::Group_Game, 0u);
    host.sendToUser(kClientUser, send, 7);
    host.endTick();
  }
  ScopedRole role(ScopedRole::Client, kClientUser);
  const std::vector<SentMessage> sent = send.take();
  ASSERT_FALSE(sent.empty());
  for (const SentMessage& message : sent) {
    // Each message starts with a one-byte id and a four-byte tick. They must be read off first,
    // since receiveFromServer goes on from the stream's current position.
    BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
    uint8_t uId = 0;
    uint32_t uTick = 0;
    stream.Read(uId);
    stream.Read(uTick);
    client.receiveFromServer(stream);
  }
  GameSettings clientSettings(path());
  // On a client the same call works the other way and takes the values from the received blob
  // data, so it must follow the loop above.
  clientSettings.synchronize(&client);
  int32_t iValue = -1;
  ASSERT_TRUE(clientSettings.getInt("Difficulty", iValue));
  EXPECT_EQ(iValue, 3);
  // The client never set defaults, so this value can only have come from the host.
  ASSERT_TRUE(clientSettings.getInt("Multiplayer", iValue));
  EXPECT_EQ(iValue, 2);
  EXPECT_EQ(clientSettings.getDirtyFlags(), 0u);
  EXPECT_EQ(m_log.errorCount(), 0u);
}

TEST_F(GameSettingsTest, OneInstanceAtATime) {
  GameSettings first(path());
  // The constructor enters the instance in the global pointer, through which other code can reach
  // it.
  EXPECT_EQ(g_rigworkGameSettings, &first);
  {
    // Creating a second instance while the first lives does not stop the program; the failed check
    // is logged.
    GameSettings second(path());
    EXPECT_TRUE(m_log.contains("g_rigworkGameSettings == nullptr"));
  }
}

} // namespace

} // namespace game_settings_test
