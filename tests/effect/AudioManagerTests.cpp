// Positioned one-shots of the audio manager: what a local play queues, what a broadcast play sends
// as a typed message record, and what a receiving machine makes of such a record.
#include "effect/AudioManager.h"

#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace audio_manager_tests {

namespace {

using Parameters = std::map<std::string, float>;

// Follows a positioned sound from the play call to the request queue, either directly or by way of
// a message record. A local play is read back from the manager's queue. A broadcast play is
// collected by broadcastRecords(), which runs the sent bytes through the message manager again so
// that the receiver registered in the constructor can keep a copy, and the test then hands that
// copy to receiveEvent() as another machine would. The small event table built in the constructor
// supplies the names and hashes both ways.
class AudioManagerTest : public ::testing::Test {
protected:
  AudioManagerTest() {
    Json::Value events(Json::arrayValue);
    addEvent(events, "Destruction - Block destroyed", "event:/sfx/old");
    addEvent(events, "Destruction - Block destroyed", "event:/sfx/destroyed"); // the later one counts
    addEvent(events, "Collision - Single", "event:/sfx/collision");
    m_audio.readEvents(events);
    m_messages.setServerUser(7);
    m_messages.registerReceiver(MessageManager::Audio, [this](BitStream& payload) {
      m_vecRecords.emplace_back();
      // Copies just the unread bits, so a kept record starts at its first field whatever was read
      // from the payload before.
      m_vecRecords.back().WriteBitsFrom(payload, payload.GetNumberOfUnreadBits());
    });
  }
  static void addEvent(Json::Value& events, const char* szGameEvent, const char* szPath) {
    Json::Value entry;
    entry["game event"] = szGameEvent;
    entry["audio event"] = szPath;
    events.append(entry);
  }
  // The broadcast records written since the last call, as the other machines receive them (the
  // host passes message 56 on as it is). The sender's own receivers must get none of them.
  std::vector<BitStream>& broadcastRecords() {
    m_vecRecords.clear();
    m_messages.writeClientMessages(m_send);
    // The local stream is what the sender's own receivers would get. It is dispatched first and by
    // itself, so a record that turns up now can't be mistaken for one that came over the network.
    m_messages.dispatch(m_messages.getLocalStream());
    m_messages.getLocalStream().Reset();
    EXPECT_TRUE(m_vecRecords.empty()) << "the sender hears its own broadcast";
    m_vecRecords.clear();
    for (const SentMessage& sent : m_send.take()) {
      BitStream message(sent.bytes.data(), uint32_t(sent.bytes.size()), true);
      uint8_t uId = 0;
      // Reading the id also moves past it, leaving the stream at the content that dispatch()
      // expects. Packets with another id are passed over.
      if (!message.Read(uId) || uId != MessageManager::kRelayClientToServerId) continue;
      m_messages.dispatch(message);
    }
    // This is a reference to the member that the next call clears, so a test must finish with the
    // records before it asks again.
    return m_vecRecords;
  }

  // Declared first, so it is built before the managers and destroyed after them, and reports from
  // their construction and destruction fall within its lifetime.
  LogCapture m_reports{LogCapture::Asserts::Apart};
  MessageManager m_messages;
  AudioManager m_audio;
  RecordingSend m_send;
  std::vector<BitStream> m_vecRecords;
};

TEST_F(AudioManagerTest, LocalPlayQueuesAPositionedOneShotInTheMixersAxisOrder) {
  m_audio.playEventAtWithParameters("Collision - Single", {{"Size", 0.25f}}, Vec3(1, 2, 3), 4, Vec3(5, 6, 7),
                                    false);
  // An empty name raises an assert but is not turned away, which is why two requests are expected
  // below.
  m_audio.playEventAt("", Vec3(0.0f), AudioRequest::kEveryWorld, Vec3(0.0f), false);
  EXPECT_EQ(m_reports.exactAssertCount("eventId != \"\""), 1u);

  const std::vector<AudioRequest> vec = m_audio.getQueuedRequests();
  ASSERT_EQ(vec.size(), 2u); // the nameless one still goes, to fail at the look-up
  EXPECT_EQ(vec[0].sEventName, "Collision - Single");
  EXPECT_EQ(vec[0].uKind, REQUEST_EVENT_SINGLE_3D);
  EXPECT_EQ(vec[0].uWorldId, 4);
  // The y and z parts trade places: (1, 2, 3) is queued as (1, 3, 2), and the velocity likewise.
  EXPECT_EQ(vec[0].position, Vec3(1, 3, 2));
  EXPECT_EQ(vec[0].velocity, Vec3(5, 7, 6));
  EXPECT_EQ(vec[0].mapParameters, (Parameters{{"Size", 0.25f}}));
  EXPECT_TRUE(broadcastRecords().empty());

  // The frame's hand-over takes them off the game side.
  m_audio.synchronize();
  EXPECT_TRUE(m_audio.getQueuedRequests().empty());
}

TEST_F(AudioManagerTest, BroadcastPlaySendsARecordInsteadOfQueuingAndTheReceiverQueuesIt) {
  m_audio.playEventAtWithParameters("Collision - Single", {{"b", 2.0f}, {"a", 1.0f}, {"c", 3.0f}},
                                    Vec3(1, 2, 3), AudioRequest::kEveryWorld, Vec3(0, 0, -1), true);
  EXPECT_TRUE(m_audio.getQueuedRequests().empty());
  std::vector<BitStream>& records = broadcastRecords();
  ASSERT_EQ(records.size(), 1u);

  // The layout: world, kind, hash of the resolved path, two vectors, then the parameters by name.
  BitStream record;
  // Works on a copy, but copying reads the source to its end, hence the SetReadOffset(0) before
  // the record is handed to receiveEvent().
  record.WriteBitsFrom(records[0], records[0].GetNumberOfBitsUsed());
  uint16_t uWorld = 0;
  uint32_t uKind = 0, uHash = 0;
  Vec3 position, velocity;
  uint8_t uCount = 0;
  // The reads must stay in this order, as each one starts where the last stopped; && runs them
  // left to right and ends at the first that fails.
  ASSERT_TRUE(record.Read(uWorld) && record.Read(uKind) && record.Read(uHash) && record.Read(position) &&
              record.Read(velocity) && record.Read(uCount));
  EXPECT_EQ(uWorld, 0xffff);
  EXPECT_EQ(uKind, 2u);
  EXPECT_EQ(uHash, AudioManager::hashEventPath("event:/sfx/collision"));
  EXPECT_EQ(position, Vec3(1, 3, 2));
  EXPECT_EQ(velocity, Vec3(0, -1, 0));
  ASSERT_EQ(uCount, 3);
  std::string sOrder;
  for (int i = 0; i < 3; ++i) {
    std::string sName;
    float fValue = 0.0f;
    ASSERT_TRUE(record.ReadString(sName) && record.Read(fValue));
    sOrder += sName;
  }
  // The parameters were given as b, a, c, so this shows that they are written sorted by name.
  EXPECT_EQ(sOrder, "abc");

  records[0].SetReadOffset(0);
  m_audio.receiveEvent(records[0]);
  const std::vector<AudioRequest> vec = m_audio.getQueuedRequests();
  ASSERT_EQ(vec.size(), 1u);
  // The record carries a hash of the path, so the receiver ends up with the path, where a local
  // play queues the game's own name.
  EXPECT_EQ(vec[0].sEventName, "event:/sfx/collision");
  EXPECT_EQ(vec[0].uWorldId, 0xffff);
  // The axes were swapped before sending and must not be swapped again here, which would bring
  // back (1, 2, 3).
  EXPECT_EQ(vec[0].position, Vec3(1, 3, 2));
  EXPECT_EQ(vec[0].mapParameters, (Parameters{{"a", 1.0f}, {"b", 2.0f}, {"c", 3.0f}}));
}

TEST_F(AudioManagerTest, NamesResolveThroughTheEventTableAndUnknownHashesArriveNameless) {
  EXPECT_EQ(m_audio.resolveEventName("Destruction - Block destroyed"), "event:/sfx/destroyed");
  EXPECT_EQ(m_audio.resolveEventName("event:/sfx/elsewhere"), "event:/sfx/elsewhere");
  // The hash of the program's names: h = h * 101 + c.
  EXPECT_EQ(AudioManager::hashEventPath("ab"), uint32_t('a') * 101u + uint32_t('b'));

  m_audio.playEventAt("Destruction - Block destroyed", Vec3(0.0f), 3, Vec3(0.0f), true);
  // A path outside the table can be hashed and sent, but the receiver has no entry to match the
  // hash with. The request is still queued, with its world and an empty name.
  m_audio.playEventAt("event:/sfx/not-in-the-table", Vec3(0.0f), 3, Vec3(0.0f), true);
  for (BitStream& record : broadcastRecords())
    m_audio.receiveEvent(record);
  const std::vector<AudioRequest> vec = m_audio.getQueuedRequests();
  ASSERT_EQ(vec.size(), 2u);
  EXPECT_EQ(vec[0].sEventName, "event:/sfx/destroyed");
  EXPECT_EQ(vec[1].sEventName, "");
  EXPECT_EQ(vec[1].uWorldId, 3);
}

TEST_F(AudioManagerTest, RecordsCutShortOrWithOverlongNamesAreDropped) {
  auto header = [](BitStream& s) {
    // The explicit types fix the field widths: a plain 0xffff is an int and would take up more
    // bits than the 16 the reader expects.
    s.Write<uint16_t>(0xffff);
    s.Write<uint32_t>(2);
    s.Write<uint32_t>(AudioManager::hashEventPath("event:/sfx/collision"));
    s.Write(Vec3(0.0f));
    s.Write(Vec3(0.0f));
  };
  BitStream noParameters; // ends right after the vectors: a record without parameters
  header(noParameters);
  BitStream cutVectors;
  cutVectors.Write<uint16_t>(0xffff);
  cutVectors.Write<uint32_t>(2);
  BitStream missingValue;
  header(missingValue);
  missingValue.Write<uint8_t>(1);
  missingValue.WriteString("Size");
  BitStream longName;
  header(longName);
  longName.Write<uint8_t>(1);
  longName.WriteString(std::string(256, 'x'));
  longName.Write(1.0f);
  BitStream longestName;
  header(longestName);
  longestName.Write<uint8_t>(1);
  longestName.WriteString(std::string(255, 'x'));
  longestName.Write(1.0f);

  // Two of the five survive, in this order: the record that ends after its vectors and the one
  // whose name has exactly 255 characters. The one cut before its hash, the one lacking a value
  // and the one with 256 characters are dropped, with one report apiece.
  for (BitStream* p : {&noParameters, &cutVectors, &missingValue, &longName, &longestName})
    m_audio.receiveEvent(*p);
  const std::vector<AudioRequest> vec = m_audio.getQueuedRequests();
  ASSERT_EQ(vec.size(), 2u);
  EXPECT_TRUE(vec[0].mapParameters.empty());
  EXPECT_EQ(vec[1].mapParameters.count(std::string(255, 'x')), 1u);
  EXPECT_EQ(m_reports.count("Dropped an audio event record"), 3u);
}

} // namespace

namespace {

TEST(AudioClock, AHostClockAboveZeroTakesOverAtTheNextUpdateAndZeroIsIgnored) {
  AudioManager audio;
  audio.run(0.5f);
  EXPECT_FLOAT_EQ(audio.getAudioClock(), 0.5f);
  audio.setPendingClock(120.5f);
  EXPECT_FLOAT_EQ(audio.getAudioClock(), 0.5f); // not before the update
  audio.synchronize();
  EXPECT_FLOAT_EQ(audio.getAudioClock(), 120.5f);
  // Were zero taken over, the clock would restart and read 0 after the next synchronize(); instead
  // it runs on from 120.5 to 120.75.
  audio.setPendingClock(0.0f);
  audio.run(0.25f);
  audio.synchronize();
  EXPECT_FLOAT_EQ(audio.getAudioClock(), 120.75f);
  // Taken once: a later update keeps the running clock.
  audio.run(1.0f);
  audio.synchronize();
  // If the host's 120.5 were still pending, this synchronize() would set the clock back to it.
  EXPECT_FLOAT_EQ(audio.getAudioClock(), 121.75f);
}

// A damaged audio database, or one whose sections and entries have the wrong types, is named with
// its file and key; the manager starts all the same and the good entries beside a bad one are read.
TEST(AudioDatabaseFile, WrongTypesAreNamedWithTheFileAndKeyAndTheRestIsRead) {
  struct Row {
    const char* szName;
    const char* szDatabase;
    // The end of the expected report, beginning with the quote that closes the file name; the
    // check below puts the common start in front.
    const char* szLine;
  };
  const Row rows[] = {
      {"damaged", R"({"events": [)", "' cannot be read"},
      {"no object", R"([1, 2])", "': key '(root)' must be an object"},
      {"banks no array", R"({"banks": 5})", "': key 'banks' must be an array"},
      {"bank no object", R"({"banks": [7]})", "': key 'banks[0]' must be an object"},
      {"bank file no text", R"({"banks": [{"file": 3}]})", "': key 'banks[0].file' must be a string"},
      {"events no array", R"({"events": {"a": 1}})", "': key 'events' must be an array"},
      {"event path no text",
       R"({"events": [{"game event": "Horn", "audio event": 3}, {"game event": "Click", "audio event": "event:/click"}]})",
       "': key 'events[0].audio event' must be a string"},
      {"voices no number", R"({"systemsettings": {"virtual_voices": "many"}})",
       "': key 'systemsettings.virtual_voices' must be a number"},
      {"group name no text", R"({"audiogroups": [{"name": [1]}]})",
       "': key 'audiogroups[0].name' must be a string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    // A new capture for each row, so the count of exactly one can't include a report from an
    // earlier row.
    LogCapture log{LogCapture::Asserts::Apart};
    TempDir data;
    DirectoryManager directories;
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", data.str()));
    std::filesystem::create_directories(data.path() / "Audio" / "Database");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before initialize() reads it.
    std::ofstream(data.path() / "Audio" / "Database" / "audio_database.json") << row.szDatabase;
    AudioManager audio;
    platform::audio::OutputSettings output;
    output.eKind = platform::audio::OutputSettings::Kind::Loopback;
    audio.initialize(output);
    EXPECT_EQ(
        log.count(std::string("Audio database '$GAME_DATA/Audio/Database/audio_database.json") + row.szLine),
        1u)
        << log.all();
    // Goes through std::string to compare the text; comparing the bare pointers would compare
    // addresses.
    if (std::string(row.szName) == "event path no text") {
      EXPECT_EQ(audio.resolveEventName("Click"), "event:/click") << "the entry beside the bad one is read";
    }
  }
}

} // namespace

} // namespace audio_manager_tests
