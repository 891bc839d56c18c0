// A client's change of its own look: the client sends it to the host instead of wearing it, the host
// takes only a whole record of the current form from the player's own user with each garment in its
// own slot (mending garments it does not know), wears it, and every machine, the sender and the
// other clients, gets the player's new look from the host's record.
// A client's draw distance: sent once per change on its own channel, taken by the host only from
// the player's own user as one int32, bounded, and then the host's player (and its wanted area)
// sees that far.
#include "character/CharacterCustomizationManager.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"

#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <functional>
#include <memory>
#include <vector>

namespace customization_upload_test {

namespace {

constexpr uint64_t kHostUser = 10, kAda = 20, kBo = 30;

// The first three must match the uuids in kCatalogue below, and kUnknown must stay out of it, or
// the mended row would test something else.
const Uuid kHair = Uuid::fromString("0a0a0a0a-0000-4000-8000-000000000001");
const Uuid kShirt = Uuid::fromString("0b0b0b0b-0000-4000-8000-000000000002");
const Uuid kHat = Uuid::fromString("0c0c0c0c-0000-4000-8000-000000000003");
const Uuid kUnknown = Uuid::fromString("deadbeef-0000-4000-8000-000000000004");

// A garment's slot is not its category's position in this list: Torso is entry 2 counting from 0,
// yet the tests wear kShirt in garments[3], and kHat, from entry 3, is refused there. Hair has
// three palette rows, so the colour index 2 used below is its last.
const char* kCatalogue = R"({"categoryList": [
  {"name": "Face", "palette": [["ff0000", "00ff00", "0000ff"]], "options": []},
  {"name": "Hair", "palette": [["111111", "222222", "333333"], ["444444", "555555", "666666"],
                               ["777777", "888888", "999999"]],
   "options": [{"uuid": "0a0a0a0a-0000-4000-8000-000000000001", "male": "h.rend", "female": "h.rend"}]},
  {"name": "Torso", "options": [{"uuid": "0b0b0b0b-0000-4000-8000-000000000002", "male": "s.rend"}]},
  {"name": "Hats", "options": [{"uuid": "0c0c0c0c-0000-4000-8000-000000000003", "male": "c.rend"}]}
]})";

std::vector<uint8_t> bytesOf(const CharacterCustomization& record) {
  BitStream stream;
  record.serialize(stream);
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

struct HostCustomizationChecks : ::testing::Test {
  LogCapture log{LogCapture::Asserts::Apart};
  NetObjManager host;
  UniqueIdProvider ids;
  GenericDataManager genericData;
  ContainerManager2 containers;
  PlayerManager players;
  CharacterCustomizationManager catalogue;

  void SetUp() override {
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(kCatalogue, root));
    catalogue.readCatalogue(root);
  }
};

// The rows share one Ada and build on each other: the two worn rows come first, so by the time a
// refused row sends a default record she wears something else, and a record wrongly taken would
// show as a change.
TEST_F(HostCustomizationChecks, OnlyTheOwnUsersWholeRecordWithGarmentsInTheirSlotsIsWorn) {
  const std::shared_ptr<Player> pAda = players.createPlayer(kAda);
  const std::shared_ptr<Player> pBo = players.createPlayer(kBo);
  ASSERT_TRUE(pAda && pBo);
  pAda->setCustomization(CharacterCustomization::makeDefault());

  using R = PlayerManager::UploadResult;
  CharacterCustomization look = CharacterCustomization::makeDefault();
  look.characterType = 1;
  look.garments[1] = kHair;
  look.colourIndex[1] = 2;
  look.garments[3] = kShirt;
  // The bytes are built by functions, run when the row's turn comes. fnWorn is empty in the
  // refused rows and must not be called there, since an empty std::function throws; the loop
  // leaves a refused row before it gets that far.
  struct Row {
    const char* szWhat;
    uint64_t uSender;
    bool bOtherPlayer;
    std::function<std::vector<uint8_t>()> fnBytes;
    R eResult;
    std::function<CharacterCustomization()> fnWorn; // what Ada wears after a worn record
  } const rows[] = {
      {"a whole record from Ada", kAda, false, [&] { return bytesOf(look); }, R::Worn, [&] { return look; }},
      {"a garment the catalogue does not know", kAda, false,
       [&] {
         CharacterCustomization c = look;
         c.garments[4] = kUnknown;
         c.colourIndex[4] = 5;
         return bytesOf(c);
       },
       R::Worn,
       [&] {
         // Mending touches one slot: the unknown garment becomes the slot's default and its colour
         // index 5 goes back to 0, while the hair, shirt and body type of the same record are
         // still worn.
         CharacterCustomization c = look;
         c.garments[4] = CharacterCustomization::defaultGarment(4);
         c.colourIndex[4] = 0;
         return c;
       }},
      {"Bo speaking for Ada", kBo, false, [&] { return bytesOf(CharacterCustomization::makeDefault()); },
       R::NotTheSender, nullptr},
      {"Ada naming Bo's player", kAda, true, [&] { return bytesOf(CharacterCustomization::makeDefault()); },
       R::NotTheSender, nullptr},
      {"a byte more than a record", kAda, false,
       [&] {
         std::vector<uint8_t> v = bytesOf(CharacterCustomization::makeDefault());
         v.push_back(0);
         return v;
       },
       R::Malformed, nullptr},
      {"a record cut short", kAda, false,
       [&] {
         std::vector<uint8_t> v = bytesOf(CharacterCustomization::makeDefault());
         v.resize(v.size() - 4);
         return v;
       },
       R::Malformed, nullptr},
      {"ten slots", kAda, false,
       [&] {
         std::vector<uint8_t> v = bytesOf(CharacterCustomization::makeDefault());
         // Builds a record that agrees with itself but has one slot too many. Byte 5 is the slot
         // count, and 6 + 9 * 16 = 150 is where the nine garment uuids end, so the tenth uuid goes
         // in there and its 4-byte colour at the very end. Count and length fit together, so the
         // refusal is for the number of slots.
         v[5] = 10;
         v.insert(v.begin() + 6 + 9 * 16, 16, 0);
         v.insert(v.end(), 4, 0);
         return v;
       },
       R::Malformed, nullptr},
      {"another version", kAda, false,
       [&] {
         std::vector<uint8_t> v = bytesOf(CharacterCustomization::makeDefault());
         // Alters one byte of the version in front of the record and leaves the length and the
         // rest as they were, so the refusal is for the version alone.
         v[3] = 1;
         return v;
       },
       R::Malformed, nullptr},
      {"a body type past the two", kAda, false,
       [&] {
         CharacterCustomization c = CharacterCustomization::makeDefault();
         c.characterType = 7;
         return bytesOf(c);
       },
       R::Malformed, nullptr},
      {"nothing at all", kAda, false, [] { return std::vector<uint8_t>(); }, R::Malformed, nullptr},
      {"a hat worn as the shirt", kAda, false,
       [&] {
         CharacterCustomization c = CharacterCustomization::makeDefault();
         // kHat is in the catalogue, so it is not mended like an unknown garment: a known one in a
         // slot of another category refuses the whole record.
         c.garments[3] = kHat;
         return bytesOf(c);
       },
       R::WrongSlot, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    const CharacterCustomization before = pAda->m_customization;
    const uint32_t uRevision = pAda->m_uCustomizationRevision;
    const CharacterCustomization boBefore = pBo->m_customization;
    const size_t uErrors = log.errors().size();
    const std::vector<uint8_t> vecBytes = row.fnBytes();
    EXPECT_EQ(players.applyCustomizationUpload(row.uSender, row.bOtherPlayer ? pBo->m_iId : pAda->m_iId,
                                               vecBytes.data(), uint32_t(vecBytes.size())),
              row.eResult);
    EXPECT_EQ(pBo->m_customization, boBefore);
    if (row.eResult != R::Worn) {
      EXPECT_EQ(pAda->m_customization, before);
      EXPECT_EQ(pAda->m_uCustomizationRevision, uRevision);
      EXPECT_GT(log.errors().size(), uErrors) << "a refused record is logged";
      continue;
    }
    EXPECT_EQ(pAda->m_customization, row.fnWorn());
    EXPECT_EQ(pAda->m_uCustomizationRevision, uRevision + 1);
    // What the clients read is the worn record.
    const uint8_t* pData = nullptr;
    uint32_t uSize = 0;
    // No tick is run in between: the host has to publish the record under the player's id while it
    // takes the upload.
    ASSERT_EQ(genericData.getData(BlobDataKey(Player::kPublicRecordChannel, pAda->m_iId), pData, uSize),
              BlobDataManager::Result::Success);
    // A fresh player reads the record back with deserialize, so a look worn on the host but left
    // out of the published bytes would fail here.
    Player read;
    BitStream stream(pData, uSize, false);
    read.deserialize(stream, false);
    EXPECT_EQ(read.m_customization, row.fnWorn());
  }
  // The player is looked up before the bytes are judged: an empty record for an existing player is
  // Malformed, but with the unknown id 99 the answer is NoPlayer.
  EXPECT_EQ(players.applyCustomizationUpload(kAda, 99, nullptr, 0), R::NoPlayer);
}

// One machine of a game on a loopback network: its own generic data and players, entered (made the
// process's globals, role and user) for each of its steps.
class Machine {
public:
  // The scope opens while m_pKeepData and m_pKeepPlayers are still null, so both globals are empty
  // while this machine's managers are built, and they do not meet those of another machine. The
  // kept pointers are set last; from then on a Scope installs these managers.
  Machine(bool bHost, uint64_t uUser) : m_bHost(bHost), m_uUser(uUser) {
    Scope scope(*this);
    m_pData = std::make_unique<GenericDataManager>();
    m_pPlayers = std::make_unique<PlayerManager>();
    m_pKeepData = m_pData.get();
    m_pKeepPlayers = m_pPlayers.get();
  }
  // Takes the managers down under this machine's own role and globals, the players first because
  // they were built after the data. When the scope closes, the globals go back to what they were
  // before.
  ~Machine() {
    Scope scope(*this);
    m_pPlayers.reset();
    m_pData.reset();
  }

  // Scopes may nest: each saves the globals it finds and puts them back, which works as long as
  // they close in reverse order, as block scopes do.
  struct Scope {
    // The members are initialised before the body runs, so the old globals are saved before they
    // are overwritten.
    explicit Scope(Machine& machine)
        : role(machine.m_bHost ? ScopedRole::Host : ScopedRole::Client, machine.m_uUser),
          pData(g_rigworkGenericDataManager), pPlayers(g_rigworkPlayerManager) {
      g_rigworkGenericDataManager = machine.m_pKeepData;
      g_rigworkPlayerManager = machine.m_pKeepPlayers;
    }
    ~Scope() {
      g_rigworkGenericDataManager = pData;
      g_rigworkPlayerManager = pPlayers;
    }
    ScopedRole role;
    GenericDataManager* pData;
    PlayerManager* pPlayers;
  };

  GenericDataManager& data() { return *m_pData; }
  PlayerManager& players() { return *m_pPlayers; }
  uint64_t user() const { return m_uUser; }

private:
  bool m_bHost;
  uint64_t m_uUser;
  std::unique_ptr<GenericDataManager> m_pData;
  std::unique_ptr<PlayerManager> m_pPlayers;
  GenericDataManager* m_pKeepData = nullptr;
  PlayerManager* m_pKeepPlayers = nullptr;
};

// All three machines share one send queue and one id provider, so each step must take() its
// messages before another machine writes, or they would be mixed. The machines are declared last
// and so are destroyed while the log and the queue still exist.
struct LoopbackGame : ::testing::Test {
  LogCapture log{LogCapture::Asserts::Apart};
  UniqueIdProvider ids;
  RecordingSend send;
  Machine host{true, kHostUser};
  Machine ada{false, kAda};
  Machine bo{false, kBo};

  // The host's tick: what it sends each client, which each client reads and takes its players from
  // in its own tick.
  void hostTick() {
    {
      Machine::Scope in(host);
      for (Machine* pClient : {&ada, &bo})
        host.data().sendToUser(pClient->user(), send, 1);
      host.data().endTick();
    }
    for (const SentMessage& message : send.take()) {
      Machine& client = message.uUserId == kAda ? ada : bo;
      Machine::Scope in(client);
      BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
      uint8_t uId = 0;
      uint32_t uTick = 0;
      // The id byte and the tick come ahead of the data and must be read off first, since
      // receiveFromServer continues from the stream's position. Messages from a client carry the
      // id but no tick, as clientFlush shows.
      stream.Read(uId);
      stream.Read(uTick);
      client.data().receiveFromServer(stream);
      client.players().update(1);
    }
  }
  // What a client queued for its host, delivered.
  void clientFlush(Machine& client) {
    {
      Machine::Scope in(client);
      client.data().writeClientMessages(send, kHostUser);
    }
    Machine::Scope in(host);
    for (const SentMessage& message : send.take()) {
      BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
      uint8_t uId = 0;
      stream.Read(uId);
      // The sender is the user of the client being flushed, not something read from the message.
      // This call leaves the uploads waiting: the host's players take them in their next update.
      host.data().receiveFromClient(client.user(), stream);
    }
  }
};

TEST_F(LoopbackGame, AClientsNewLookGoesThroughTheHostToEveryMachine) {
  int32_t iAda = -1;
  {
    Machine::Scope in(host);
    for (Machine* pClient : {&ada, &bo}) {
      host.data().addUser(pClient->user());
      const std::shared_ptr<Player> pPlayer = host.players().createPlayer(pClient->user());
      ASSERT_TRUE(pPlayer);
      pPlayer->setCustomization(CharacterCustomization::makeDefault());
      if (pClient == &ada) iAda = pPlayer->m_iId;
    }
  }
  hostTick();
  const std::shared_ptr<Player> pAdaOwn = ada.players().getPlayer(iAda);
  const std::shared_ptr<Player> pAdaAtBo = bo.players().getPlayer(iAda);
  ASSERT_TRUE(pAdaOwn && pAdaAtBo);
  // Each machine counts revisions for itself, so the later checks compare a machine with its own
  // earlier number and ask for more, not for exactly one more.
  const uint32_t uOwnRevision = pAdaOwn->m_uCustomizationRevision;
  const uint32_t uBoRevision = pAdaAtBo->m_uCustomizationRevision;

  CharacterCustomization look = CharacterCustomization::makeDefault();
  // Body type and a colour are changed but no garment, since this fixture loads no garment
  // catalogue.
  look.characterType = 1;
  look.colourIndex[1] = 2;
  {
    Machine::Scope in(ada);
    pAdaOwn->setCustomization(look);
  }
  // Ada's machine does not dress its player itself: the host decides.
  EXPECT_EQ(pAdaOwn->m_customization, CharacterCustomization::makeDefault());
  clientFlush(ada);
  {
    Machine::Scope in(host);
    host.players().update(1);
    EXPECT_EQ(host.players().getPlayer(iAda)->m_customization, look);
  }
  hostTick();
  EXPECT_EQ(pAdaOwn->m_customization, look);
  EXPECT_GT(pAdaOwn->m_uCustomizationRevision, uOwnRevision);
  EXPECT_EQ(pAdaAtBo->m_customization, look);
  EXPECT_GT(pAdaAtBo->m_uCustomizationRevision, uBoRevision) << "Bo's machine dresses Ada's character again";

  // Bo's machine cannot speak for Ada: nothing is sent, Ada's look stays.
  {
    Machine::Scope in(bo);
    pAdaAtBo->setCustomization(CharacterCustomization::makeDefault());
  }
  // The refused attempt raises one assert. The count covers the whole test, so it also shows that
  // Ada's own change raised none.
  EXPECT_EQ(log.asserts().size(), 1u);
  clientFlush(bo);
  {
    Machine::Scope in(host);
    host.players().update(1);
    EXPECT_EQ(host.players().getPlayer(iAda)->m_customization, look);
  }
}

std::vector<uint8_t> int32Bytes(int32_t iValue) {
  BitStream stream;
  stream.Write(iValue);
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Each row starts from the distance the last one left. A value outside the bounds becomes 2, not
// the nearest bound: 7 gives 2, not 4. It follows a 1, and the -5 follows a 3, so the change to 2
// is seen. From then on Ada stays at 2, and a refused 4 that was taken after all would show.
TEST_F(HostCustomizationChecks, ADrawDistanceIsTakenOnlyFromThePlayersUserAsOneBoundedInt32) {
  const std::shared_ptr<Player> pAda = players.createPlayer(kAda);
  const std::shared_ptr<Player> pBo = players.createPlayer(kBo);
  ASSERT_TRUE(pAda && pBo);
  using R = PlayerManager::UploadResult;
  struct Row {
    const char* szWhat;
    uint64_t uSender;
    int32_t iPlayer; // 0 Ada, 1 Bo, else that id
    std::vector<uint8_t> vecBytes;
    R eResult;
    int32_t iAfter; // Ada's draw distance after it
  } const rows[] = {
      {"Ada's 4", kAda, 0, int32Bytes(4), R::Taken, 4},
      {"Ada's 1", kAda, 0, int32Bytes(1), R::Taken, 1},
      {"a 7 is read as 2", kAda, 0, int32Bytes(7), R::Taken, 2},
      {"a 3", kAda, 0, int32Bytes(3), R::Taken, 3},
      {"a negative value is read as 2", kAda, 0, int32Bytes(-5), R::Taken, 2},
      {"0 is read as 2", kAda, 0, int32Bytes(0), R::Taken, 2},
      {"Bo speaking for Ada", kBo, 0, int32Bytes(4), R::NotTheSender, 2},
      {"Ada naming Bo's player", kAda, 1, int32Bytes(4), R::NotTheSender, 2},
      {"two bytes", kAda, 0, {0, 3}, R::Malformed, 2},
      {"five bytes", kAda, 0, {0, 0, 0, 3, 0}, R::Malformed, 2},
      {"nothing", kAda, 0, {}, R::Malformed, 2},
      {"a player that does not exist", kAda, 99, int32Bytes(4), R::NoPlayer, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    const size_t uErrors = log.errors().size();
    const int32_t iId = row.iPlayer == 0 ? pAda->m_iId : row.iPlayer == 1 ? pBo->m_iId : row.iPlayer;
    EXPECT_EQ(
        players.applyDrawDistanceUpload(row.uSender, iId, row.vecBytes.data(), uint32_t(row.vecBytes.size())),
        row.eResult);
    EXPECT_EQ(pAda->getViewDistance(), row.iAfter);
    EXPECT_EQ(pBo->getViewDistance(), 2) << "Bo's own distance never moves";
    if (row.eResult == R::Taken) {
      // A value out of bounds is corrected without a word: -5 is Taken and logs no error, unlike a
      // refused record.
      EXPECT_EQ(log.errors().size(), uErrors);
    } else {
      EXPECT_GT(log.errors().size(), uErrors) << "a refused record is logged";
    }
    if (row.eResult == R::NoPlayer) {
      EXPECT_NE(log.all().find("Could not find player: 99"), std::string::npos);
    }
  }
}

TEST_F(LoopbackGame, SettingTheSameDrawDistanceTwiceSendsOneUploadAndTheHostsPlayerTakesIt) {
  int32_t iAda = -1;
  {
    Machine::Scope in(host);
    host.data().addUser(kAda);
    host.data().addUser(kBo);
    const std::shared_ptr<Player> pPlayer = host.players().createPlayer(kAda);
    ASSERT_TRUE(pPlayer);
    pPlayer->writePublicRecord();
    iAda = pPlayer->m_iId;
  }
  hostTick();
  const std::shared_ptr<Player> pAdaOwn = ada.players().getPlayer(iAda);
  ASSERT_TRUE(pAdaOwn);
  // Sets the distance, flushes Ada's queue, then counts what arrives at the host and applies it by
  // hand, without the host's update. A request is visited once: the counts 1, 1 and 0 below would
  // otherwise include those of earlier calls.
  auto sentUploads = [&](int32_t iDistance, int iTimes) {
    {
      Machine::Scope in(ada);
      for (int i = 0; i < iTimes; ++i)
        pAdaOwn->setDrawDistance(iDistance);
      ada.data().writeClientMessages(send, kHostUser);
    }
    size_t uUploads = 0;
    Machine::Scope in(host);
    for (const SentMessage& message : send.take()) {
      BitStream stream(message.bytes.data(), uint32_t(message.bytes.size()), false);
      uint8_t uId = 0;
      stream.Read(uId);
      host.data().receiveFromClient(kAda, stream);
    }
    BlobData::forEachRequest(
        Player::kDrawDistanceUploadChannel,
        [&](const BlobDataKey& key, uint16_t, uint64_t uSender, const uint8_t* pData, uint32_t uSize) {
          ++uUploads;
          EXPECT_EQ(key.getInt(), iAda);
          EXPECT_EQ(uSender, kAda);
          host.players().applyDrawDistanceUpload(uSender, key.getInt(), pData, uSize);
        });
    return uUploads;
  };
  // The client's first setting travels even when it is the host's default.
  EXPECT_EQ(sentUploads(2, 1), 1u);
  EXPECT_EQ(sentUploads(4, 2), 1u) << "the same distance set twice sends once";
  // The last distance sent is remembered across flushes, so setting 4 again sends nothing even
  // after the earlier upload has left.
  EXPECT_EQ(sentUploads(4, 3), 0u);
  {
    Machine::Scope in(host);
    EXPECT_EQ(host.players().getPlayer(iAda)->getViewDistance(), 4);
  }
  // No host tick has run since the first, so this 4 is the client's own: unlike a look, a distance
  // takes effect on the client at once.
  EXPECT_EQ(pAdaOwn->getViewDistance(), 4);
  // Through the host's update, as a running game takes it.
  {
    Machine::Scope in(ada);
    pAdaOwn->setDrawDistance(1);
  }
  clientFlush(ada);
  {
    Machine::Scope in(host);
    host.players().update(1);
    EXPECT_EQ(host.players().getPlayer(iAda)->getViewDistance(), 1);
  }
  // Bo's machine cannot set Ada's distance: nothing is sent.
  const std::shared_ptr<Player> pAdaAtBo = bo.players().getPlayer(iAda);
  ASSERT_TRUE(pAdaAtBo);
  {
    Machine::Scope in(bo);
    pAdaAtBo->setDrawDistance(3);
    bo.data().writeClientMessages(send, kHostUser);
    EXPECT_TRUE(send.take().empty());
  }
}

} // namespace

} // namespace customization_upload_test
