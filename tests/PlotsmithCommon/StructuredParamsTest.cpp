// The effect and track parameters of nodes: definition defaults to stored blocks and back, what
// is kept (only what differs from the effect's definition; the track as one line of JSON), and
// the damaged stored forms that are refused.
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityParams.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/TrackParam.h"
#include "core/dd/DynamicData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "script/LuaObjectSerializer.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace structured_params_test {

namespace {

using plotsmith::EffectParam;
using plotsmith::ParamType;
using plotsmith::TrackParam;

// The parser's result is not looked at, so the text passed in has to be valid JSON.
Json::Value parse(const std::string& sText) {
  Json::Value value;
  Json::Reader().parse(sText, value);
  return value;
}

// Copies the written bytes out, so the result can be kept after the stream is gone.
std::vector<uint8_t> bytesOf(const BitStream& stream) {
  return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Two effect sets: "lights" (lamp, torch) and "sparks" (fizz).
class EffectParams : public testing::Test {
protected:
  // The order of the two reads fixes the set indices the tests rely on: "lights" is 0 and "sparks"
  // is 1. Within "lights", lamp is 0 and torch is 1.
  void SetUp() override {
    // Lamp declares one value of each sort the tests store: a colour, a number, a flag and a text.
    // Torch has an intensity but no colour, which the colour lookup test uses.
    m_effects.readEffectSet(parse(R"({
        "lamp": {"parameterList": {"color": "#FF8000", "intensity": 1.0, "additive": false, "label": "warm"},
                 "effectList": []},
        "torch": {"parameterList": {"intensity": 2.0}, "effectList": []}})"),
                            "lights.json", true, 0);
    m_effects.readEffectSet(parse(R"({"fizz": {"effectList": []}})"), "sparks.json", true, 0);
  }

  // A new parameter on each call, with lamp picked by its raw name. The cast gives null if the
  // factory made another type, so callers check the result before using it.
  std::shared_ptr<EffectParam> lamp() {
    return std::dynamic_pointer_cast<EffectParam>(
        plotsmith::createParam("effect", ParamType::Effect, parse(R"({"name": "lamp"})")));
  }

  EffectManager m_effects;
};

// The stored table's entry count and its keys in order up to the first value that is a table.
struct StoredShape {
  // The count as written in the table's header. It can be larger than the number of keys
  // collected, because the walk may stop early.
  uint32_t uCount = 0;
  std::vector<std::string> vecKeys;
};
// Walks the stored bytes by hand instead of using the reader, so a fault shared by writer and
// reader would still show. With everything changed, the header says 4 entries; the walk takes
// "name", skips its string, takes "params" and stops at its table, giving a count of 4 with two
// keys.
StoredShape storedShape(const plotsmith::IParam& param) {
  BitStream stream;
  param.serialize(stream, false);
  uint8_t uTag = 0;
  uint32_t uCount = 0;
  bool bArray = true;
  // The array flag takes a single bit, so what follows it no longer starts on a byte boundary; the
  // reads have to be in exactly this order.
  EXPECT_TRUE(stream.Read(uTag) && stream.Read(uCount) && stream.ReadBit(bArray));
  EXPECT_EQ(uTag, 5);
  EXPECT_FALSE(bArray);
  std::vector<std::string> vecKeys;
  std::string sKey;
  for (uint32_t u = 0; u < uCount; ++u) {
    uint8_t uKeyTag = 0;
    uint32_t uLength = 0;
    if (!stream.Read(uKeyTag) || !stream.Read(uLength)) break;
    // The characters of a string start on a byte boundary, so the bits left over after its length
    // are passed by first.
    stream.AlignReadToByteBoundary();
    sKey.assign(uLength, '\0');
    stream.ReadAlignedBytes(sKey.data(), uLength);
    vecKeys.push_back(sKey);
    // Skip the value: each test's values are known by key.
    uint8_t uValueTag = 0;
    stream.Read(uValueTag);
    // A string value has the same layout as a key: length, alignment, characters. It has to be
    // read through to reach the next key.
    if (uValueTag == 4) {
      stream.Read(uLength);
      stream.AlignReadToByteBoundary();
      std::string sSkip(uLength, '\0');
      stream.ReadAlignedBytes(sSkip.data(), uLength);
    } else if (uValueTag == 2) {
      // A flag is one bit with no alignment after it.
      bool b = false;
      stream.ReadBit(b);
    } else {
      // Values of other kinds, such as the tables of "params" and "timeOfDay", are not decoded, so
      // the next key cannot be found and the walk ends here.
      break;
    }
  }
  return {uCount, vecKeys};
}

// Each case is checked three ways: the shape of the stored table, the parameter read back from a
// block, and the bytes when that parameter is written again.
TEST_F(EffectParams, TheStoredTableHoldsOnlyWhatDiffersAndReadsBackWhole) {
  struct Case {
    const char* szWhat;
    float fStart, fEnd;
    bool bInverse, bAutoPlay, bChangeValues;
    std::vector<std::string> vecKeys;
  };
  // The keys are listed in the order they are stored. The window 0 to 1 counts as the default, so
  // an inverse flag set alone adds no entry.
  const Case cases[] = {
      {"all defaults", 0.0f, 1.0f, false, true, false, {"name"}},
      {"only the inverse flag", 0.0f, 1.0f, true, true, false, {"name"}},
      {"a window", 0.25f, 0.75f, true, true, false, {"name", "timeOfDay"}},
      {"auto-play off", 0.0f, 1.0f, false, false, false, {"name", "autoPlay"}},
      {"everything", 0.25f, 0.75f, true, false, true, {"name", "params", "timeOfDay", "autoPlay"}},
  };
  for (const Case& c : cases) {
    auto pParam = lamp();
    ASSERT_TRUE(pParam && pParam->m_pEffect) << c.szWhat;
    pParam->m_fTimeOfDayStart = c.fStart;
    pParam->m_fTimeOfDayEnd = c.fEnd;
    pParam->m_bInverseTimeOfDay = c.bInverse;
    pParam->m_bAutoPlay = c.bAutoPlay;
    // Gives all four declared parameters values that differ from lamp's definition, so each of
    // them has to survive storing.
    if (c.bChangeValues) {
      pParam->m_pEffect->setParameter(nameHash("color"), ParamValue::makeColor(Vec4(0.1f, 0.2f, 0.3f, 0.4f)));
      pParam->m_pEffect->setParameter(nameHash("intensity"), ParamValue::makeFloat(4.5f));
      pParam->m_pEffect->setParameter(nameHash("additive"), ParamValue::makeBool(true));
      pParam->m_pEffect->setParameter(nameHash("label"), ParamValue::makeString("a long label of text"));
      // Equal to its default, and one the definition does not declare: neither is kept.
      pParam->m_pEffect->setParameter(nameHash("undeclared"), ParamValue::makeFloat(9.0f));
    }
    const StoredShape shape = storedShape(*pParam);
    // The count covers the whole table, but keys can be compared only as far as the walk got,
    // hence the check for at most as many keys and the loop over those found.
    EXPECT_EQ(shape.uCount, c.vecKeys.size()) << c.szWhat;
    ASSERT_LE(shape.vecKeys.size(), c.vecKeys.size()) << c.szWhat;
    for (size_t u = 0; u < shape.vecKeys.size(); ++u)
      EXPECT_EQ(shape.vecKeys[u], c.vecKeys[u]) << c.szWhat;

    // Through a block, as a node record carries it.
    const std::vector<uint8_t> vecBlock = plotsmith::paramBlockBytes({pParam}, false);
    BitStream in(vecBlock.data(), uint32_t(vecBlock.size()), false);
    const plotsmith::ParamList read = plotsmith::readParamBlock(in);
    ASSERT_EQ(read.size(), 1u) << c.szWhat;
    auto* pRead = dynamic_cast<EffectParam*>(read[0].get());
    ASSERT_TRUE(pRead && pRead->m_pEffect) << c.szWhat;
    EXPECT_EQ(pRead->effectRawName(), "lamp") << c.szWhat;
    EXPECT_EQ(pRead->m_fTimeOfDayStart, c.fStart) << c.szWhat;
    EXPECT_EQ(pRead->m_fTimeOfDayEnd, c.fEnd) << c.szWhat;
    // The inverse flag is kept only with a window of its own.
    EXPECT_EQ(pRead->m_bInverseTimeOfDay, c.bInverse && c.fStart != 0.0f) << c.szWhat;
    EXPECT_EQ(pRead->m_bAutoPlay, c.bAutoPlay) << c.szWhat;
    // Reading back also starts the effect, or leaves it stopped, according to the stored auto-play
    // flag.
    EXPECT_EQ(pRead->isPlaying(), c.bAutoPlay) << c.szWhat;
    const ParamMap& values = pRead->m_pEffect->getParameters();
    EXPECT_EQ(values.count(nameHash("undeclared")), 0u) << c.szWhat;
    if (c.bChangeValues) {
      ASSERT_EQ(values.count(nameHash("color")), 1u);
      // The leading :: picks the global ParamType of effect values; the plain name in this
      // namespace means the editor's own.
      EXPECT_EQ(values.at(nameHash("color")).getType(), ::ParamType::Color);
      // Compared exactly: the channels must be stored as floats, as 0.1 would not come through a
      // byte per channel unchanged.
      EXPECT_EQ(values.at(nameHash("color")).asVec4(Vec4(0.0f)), Vec4(0.1f, 0.2f, 0.3f, 0.4f));
      EXPECT_EQ(values.at(nameHash("intensity")).asFloat(), 4.5f);
      EXPECT_TRUE(values.at(nameHash("additive")).asBool());
      EXPECT_EQ(values.at(nameHash("label")).toString(), "a long label of text");
    } else {
      // The effect's own map holds changed values only, so with nothing changed it is empty and
      // the definition supplies the rest.
      EXPECT_TRUE(values.empty()) << c.szWhat;
    }
    // Written again, the read-back parameter gives the same bytes.
    EXPECT_EQ(plotsmith::paramBlockBytes({read[0]}, false), vecBlock) << c.szWhat;
  }
}

// Covers how the set and effect indices are found from a name, what an update does after they are
// changed by hand, and where a parameter's colour comes from.
TEST_F(EffectParams, DefaultsPickEffectsByRawNameAndAChangedPickRemakesTheEffect) {
  LogCapture log;
  auto pParam = std::dynamic_pointer_cast<EffectParam>(
      plotsmith::createParam("effect", ParamType::Effect, parse(R"({"name": "fizz"})")));
  ASSERT_TRUE(pParam && pParam->m_pEffect);
  // The default names no set: "fizz" is found in the second one, as that set's first effect.
  EXPECT_EQ(pParam->m_uEffectSetIndex, 1u);
  EXPECT_EQ(pParam->m_uEffectIndex, 0u);
  EXPECT_EQ(pParam->m_pEffect->getNameHash(), EffectManager::hashName("fizz"));
  EXPECT_EQ(pParam->m_pEffect->getStartCount(), 1u); // auto-play starts it

  // Another set keeps the index, clamped to the new set's size at the next update.
  pParam->m_uEffectSetIndex = 0;
  // Out of range on purpose. "lights" has two effects, so the update brings 5 down to 1, which is
  // torch.
  pParam->m_uEffectIndex = 5;
  // Holding the old effect keeps it alive after the parameter lets go of it, so it can be asked
  // whether it was destroyed.
  const std::shared_ptr<Effect> pOld = pParam->m_pEffect;
  pParam->updateEffect(Transform::identity, false);
  EXPECT_TRUE(pOld->isDestroyed());
  EXPECT_EQ(pParam->m_uEffectIndex, 1u);
  EXPECT_EQ(pParam->m_pEffect->getNameHash(), EffectManager::hashName("torch"));
  // The update also records which set the effect was made from.
  EXPECT_EQ(pParam->m_iAppliedEffectSetIndex, 0);

  // A default without a name picks nothing.
  auto pNoName = std::dynamic_pointer_cast<EffectParam>(
      plotsmith::createParam("effect", ParamType::Effect, parse(R"({"effect": "lamp"})")));
  // The parameter itself is still made; it just has no effect, so code using it has to check
  // m_pEffect.
  ASSERT_TRUE(pNoName);
  EXPECT_FALSE(pNoName->m_pEffect);
  EXPECT_TRUE(log.warned("Invalid default json node passed to effect param"));

  // The colour comes from the effect, else from its definition.
  float rgb[3] = {};
  auto pLamp = lamp();
  // No colour has been set on this effect yet, so the answer is the definition's "#FF8000": red FF
  // is 1.0, and green 80 is 128 of 255, about 0.502.
  ASSERT_TRUE(pLamp->getColor(rgb));
  EXPECT_FLOAT_EQ(rgb[0], 1.0f);
  EXPECT_NEAR(rgb[1], 128.0f / 255.0f, 1e-6);
  // Green 0.5 differs from the definition's 0.502, so the exact comparison below shows that the
  // effect's own value wins.
  pLamp->m_pEffect->setParameter(nameHash("color"), ParamValue::makeColor(Vec4(0.0f, 0.5f, 1.0f, 1.0f)));
  ASSERT_TRUE(pLamp->getColor(rgb));
  EXPECT_EQ(rgb[1], 0.5f);
  EXPECT_FALSE(pParam->getColor(rgb)); // torch has no colour
}

// Sets fields away from their defaults before cloning, so a clone built from defaults alone would
// fail.
TEST_F(EffectParams, ClonesKeepTheChoiceAndTheValuesAndPlayOnlyWithAutoPlay) {
  auto pParam = lamp();
  ASSERT_TRUE(pParam);
  pParam->m_bAutoPlay = false;
  pParam->m_fTimeOfDayStart = 0.5f;
  pParam->m_pEffect->setParameter(nameHash("intensity"), ParamValue::makeFloat(7.0f));
  auto pCopy = std::dynamic_pointer_cast<EffectParam>(pParam->clone());
  ASSERT_TRUE(pCopy && pCopy->m_pEffect);
  // The clone needs an effect of its own; a shared one would let an edit of the copy change the
  // source.
  EXPECT_NE(pCopy->m_pEffect, pParam->m_pEffect);
  EXPECT_FALSE(pCopy->m_bAutoPlay);
  // With auto-play off the clone's new effect has never been started.
  EXPECT_EQ(pCopy->m_pEffect->getStartCount(), 0u);
  EXPECT_EQ(pCopy->m_fTimeOfDayStart, 0.5f);
  EXPECT_EQ(pCopy->m_pEffect->getParameters().at(nameHash("intensity")).asFloat(), 7.0f);
  // Writes to the copy and then looks at the source, which must still hold 7.
  pCopy->m_pEffect->setParameter(nameHash("intensity"), ParamValue::makeFloat(1.0f));
  EXPECT_EQ(pParam->m_pEffect->getParameters().at(nameHash("intensity")).asFloat(), 7.0f);
}

// A block of one "effect" entry whose table the writer fills.
template <typename Fn> std::vector<uint8_t> effectBlock(Fn fnTable) {
  // Lays out a whole parameter block: the header, a table of one named entry, the key "effect",
  // then whatever value the caller writes. The caller must write the entry's table itself,
  // including its header.
  BitStream stream;
  LuaObjectSerializer::writeHeader(stream);
  LuaObjectSerializer::writeTableHeader(stream, 1, false);
  LuaObjectSerializer::writeString(stream, "effect", 6);
  fnTable(stream);
  return bytesOf(stream);
}

// Also used for string values such as "lamp", since a key and a string value are stored in the
// same form.
void key(BitStream& stream, const char* szKey) {
  LuaObjectSerializer::writeString(stream, szKey, uint32_t(std::strlen(szKey)));
}

// A refused table must leave no parameter in the list and log two lines: one for the exact damage
// and one naming the parameter that failed.
TEST_F(EffectParams, DamagedStoredTablesAreRefusedWithALineNamingTheParameter) {
  struct Case {
    const char* szWhat;
    // A plain function pointer, so the writers below cannot capture anything.
    void (*fnTable)(BitStream&);
    const char* szLine;
  };
  // Some writers stop at the damage, because the reader must refuse there: "too many entries"
  // announces 9 entries and writes none of them.
  const Case cases[] = {
      {"a first entry other than the name",
       [](BitStream& s) {
         LuaObjectSerializer::writeTableHeader(s, 1, false);
         key(s, "autoPlay");
         LuaObjectSerializer::writeBool(s, false);
       },
       "Effect param: the first stored entry must be \"name\""},
      {"too many entries", [](BitStream& s) { LuaObjectSerializer::writeTableHeader(s, 9, false); },
       "Effect param: the stored table must hold 1 to 4 named entries, not 9"},
      {"an unknown entry",
       [](BitStream& s) {
         // Starts with a valid name so that the reader gets past the first entry and meets the
         // unknown key.
         LuaObjectSerializer::writeTableHeader(s, 2, false);
         key(s, "name");
         key(s, "lamp");
         key(s, "speed");
         LuaObjectSerializer::writeFloat(s, 1.0f);
       },
       "Effect param: unknown stored entry \"speed\""},
      {"a value of another userdata kind",
       [](BitStream& s) {
         LuaObjectSerializer::writeTableHeader(s, 2, false);
         key(s, "name");
         key(s, "lamp");
         key(s, "params");
         // "params" is a flat list in which keys and values take turns, so a single pair counts as
         // 2.
         LuaObjectSerializer::writeTableHeader(s, 2, true);
         key(s, "intensity");
         // Only the header of the userdata is written; its kind alone is reason enough to refuse
         // it.
         LuaObjectSerializer::writeUserdataHeader(s, 10001);
       },
       "Effect param: a stored value of userdata kind 10001 is not a colour"},
      {"a window of two numbers",
       [](BitStream& s) {
         LuaObjectSerializer::writeTableHeader(s, 2, false);
         key(s, "name");
         key(s, "lamp");
         key(s, "timeOfDay");
         // The list is whole in itself but one short: start and end are there and the inverse flag
         // is missing.
         LuaObjectSerializer::writeTableHeader(s, 2, true);
         LuaObjectSerializer::writeFloat(s, 0.2f);
         LuaObjectSerializer::writeFloat(s, 0.4f);
       },
       "Effect param: \"timeOfDay\" must list start, end and the inverse flag"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const std::vector<uint8_t> vecBlock = effectBlock(c.fnTable);
    BitStream in(vecBlock.data(), uint32_t(vecBlock.size()), false);
    EXPECT_TRUE(plotsmith::readParamBlock(in).empty()) << c.szWhat;
    EXPECT_TRUE(log.warned(c.szLine)) << c.szWhat;
    EXPECT_TRUE(log.warned("Failed to read param effect")) << c.szWhat;
  }

  // A pair whose value is nil is reported and sets nothing; the rest reads on.
  AssertCapture asserts;
  // The damage here is milder than in the cases above: the parameter is kept and one value is left
  // out.
  const std::vector<uint8_t> vecNil = effectBlock([](BitStream& s) {
    LuaObjectSerializer::writeTableHeader(s, 2, false);
    key(s, "name");
    key(s, "lamp");
    key(s, "params");
    // Four items make two pairs, the nil one first, so the second shows whether reading goes on
    // after it.
    LuaObjectSerializer::writeTableHeader(s, 4, true);
    key(s, "intensity");
    LuaObjectSerializer::writeNil(s);
    key(s, "additive");
    LuaObjectSerializer::writeBool(s, true);
  });
  BitStream nilIn(vecNil.data(), uint32_t(vecNil.size()), false);
  const plotsmith::ParamList read = plotsmith::readParamBlock(nilIn);
  ASSERT_EQ(read.size(), 1u);
  // The nil value raises an assertion as well, which the capture set up before the read takes in.
  EXPECT_TRUE(asserts.saw("!\"Invalid parameter!\""));
  const ParamMap& values = static_cast<EffectParam&>(*read[0]).m_pEffect->getParameters();
  EXPECT_EQ(values.count(nameHash("intensity")), 0u);
  // Lamp's definition has "additive" off, so true can only come from the pair stored after the
  // nil.
  EXPECT_TRUE(values.at(nameHash("additive")).asBool());
}

// ---- tracks ----

class TrackParams : public testing::Test {
protected:
  // Writes one template with a single float field, speed, at 1.5, and two template lists: one that
  // names it and one that is empty. Tests pick between them with useTemplates.
  void SetUp() override {
    ASSERT_TRUE(DirectoryManager::addKey("$TRACK_TEST_DATA", m_dir.str()));
    std::ofstream(m_dir / "track.json") << R"({"template_meta": {"name": "Track", "pattern": "*.track"},
        "speed": 1.5, "speed_meta": {"type": "float"}})";
    std::ofstream(m_dir / "with.json") << R"({"template_list": ["$TRACK_TEST_DATA/track.json"]})";
    std::ofstream(m_dir / "without.json") << R"({"template_list": []})";
  }
  // The data manager was built from paths under the key, so it goes first and the key after it.
  void TearDown() override {
    m_pData.reset();
    DirectoryManager::removeKey("$TRACK_TEST_DATA");
  }
  // Has to be called before a track is made, since the track's defaults come from the templates
  // loaded at that time.
  void useTemplates(bool bTrack) {
    // Without this the new manager would be built while the old one still exists, because
    // assigning to the pointer releases the old object only afterwards.
    m_pData.reset();
    m_pData = std::make_unique<DynamicDataManager>(bTrack ? "$TRACK_TEST_DATA/with.json"
                                                          : "$TRACK_TEST_DATA/without.json");
  }
  // Returns the JSON text a track is stored as, after checking its layout: the tag 9, a 32-bit
  // length, then the characters from a byte boundary. The text ends with a newline, which is part
  // of what is stored.
  static std::string storedText(const plotsmith::IParam& param) {
    BitStream stream;
    param.serialize(stream, false);
    uint8_t uTag = 0;
    uint32_t uLength = 0;
    EXPECT_TRUE(stream.Read(uTag) && stream.Read(uLength));
    EXPECT_EQ(uTag, 9);
    stream.AlignReadToByteBoundary();
    std::string sText(uLength, '\0');
    EXPECT_TRUE(stream.ReadAlignedBytes(sText.data(), uLength));
    return sText;
  }
  // The default passed in is a null JSON value, so what the track holds comes from the template,
  // if there is one.
  static std::shared_ptr<TrackParam> newTrack() {
    return std::dynamic_pointer_cast<TrackParam>(
        plotsmith::createParam("track", ParamType::Track, Json::Value()));
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  std::unique_ptr<DynamicDataManager> m_pData;
};

// Without a template the track has no value at all, yet it still has to be written as valid JSON,
// hence the empty object.
TEST_F(TrackParams, ANewTrackIsStoredAsItsTemplateDefaultsOrAsAnEmptyObjectWithoutOne) {
  useTemplates(false);
  auto pBare = newTrack();
  ASSERT_TRUE(pBare);
  EXPECT_FALSE(pBare->m_pValue);
  EXPECT_EQ(storedText(*pBare), "{}\n");

  useTemplates(true);
  auto pTrack = newTrack();
  ASSERT_TRUE(pTrack && pTrack->m_pValue && pTrack->m_pLoadedValue);
  EXPECT_EQ(storedText(*pTrack), "{\"speed\":1.5}\n");
}

// Shows that the JSON is kept between writes by planting something in it that the track's value
// does not have.
TEST_F(TrackParams, AnUnchangedTrackIsTurnedIntoJsonOnlyOnce) {
  useTemplates(true);
  auto pTrack = newTrack();
  ASSERT_TRUE(pTrack);
  // The first write fills the kept JSON; the mark has to be added after it.
  storedText(*pTrack);
  // A cache the writer rebuilt would lose this mark.
  pTrack->m_jsonTrack["mark"] = true;
  // The mark comes out again, so the value was not converted a second time. The JSON library sorts
  // keys, which puts "mark" ahead of "speed".
  EXPECT_EQ(storedText(*pTrack), "{\"mark\":true,\"speed\":1.5}\n");
  // Item 0 is speed, the template's one field. Changing it must make the kept JSON stale, so the
  // next text has the new number and no mark.
  pTrack->m_pValue->m_root.getObject()->at(0) = DynamicData::Value::fromFloat(3.0f);
  EXPECT_EQ(storedText(*pTrack), "{\"speed\":3.0}\n");
}

TEST_F(TrackParams, StoredTracksReadBackAndDamagedOnesAreRefused) {
  useTemplates(true);
  auto pTrack = newTrack();
  // 8 differs from the template's 1.5, so the value read back cannot be just the default.
  pTrack->m_pValue->m_root.getObject()->at(0) = DynamicData::Value::fromFloat(8.0f);
  std::vector<uint8_t> vecBlock = plotsmith::paramBlockBytes({pTrack}, false);
  BitStream in(vecBlock.data(), uint32_t(vecBlock.size()), false);
  plotsmith::ParamList read = plotsmith::readParamBlock(in);
  ASSERT_EQ(read.size(), 1u);
  auto& readTrack = static_cast<TrackParam&>(*read[0]);
  ASSERT_TRUE(readTrack.m_pValue);
  EXPECT_EQ(readTrack.m_pValue->m_root.getObject()->at(0).asFloat(0.0f), 8.0f);
  EXPECT_EQ(storedText(readTrack), "{\"speed\":8.0}\n");

  // An empty stored text loads the template's defaults.
  BitStream empty;
  // Only a length of zero and no tag: deserialize starts after the tag, which has been read by
  // then to tell what kind of entry follows.
  empty.Write<uint32_t>(0);
  TrackParam fromEmpty;
  ASSERT_TRUE(fromEmpty.deserialize(empty));
  EXPECT_EQ(storedText(fromEmpty), "{\"speed\":1.5}\n");

  struct Case {
    const char* szWhat;
    std::string sText;
    // Written as the stored length whatever the real size of the text is, so a case can claim more
    // than it holds.
    uint32_t uLength;
    const char* szLine; // "" for none beyond the block's own
  };
  // The first text is cut off but its length, 9, is right, so the JSON itself fails. The second
  // claims 4000 characters and has 2, so reading fails before there is any text to parse.
  const Case cases[] = {
      {"text that is not JSON", "{\"speed\":", 9, "Track param: the stored track is not JSON"},
      {"a length past the block", "{}", 4000, ""},
  };
  for (const Case& c : cases) {
    LogCapture log;
    BitStream stream;
    LuaObjectSerializer::writeHeader(stream);
    LuaObjectSerializer::writeTableHeader(stream, 1, false);
    LuaObjectSerializer::writeString(stream, "track", 5);
    // The entry is put together by hand, as a track's own writer would store neither broken JSON
    // nor a wrong length.
    stream.Write<uint8_t>(9);
    stream.Write<uint32_t>(c.uLength);
    stream.AlignWriteToByteBoundary();
    stream.WriteBytes(c.sText.data(), uint32_t(c.sText.size()));
    const std::vector<uint8_t> vecBytes = bytesOf(stream);
    BitStream damaged(vecBytes.data(), uint32_t(vecBytes.size()), false);
    EXPECT_TRUE(plotsmith::readParamBlock(damaged).empty()) << c.szWhat;
    // The overlong case has no line of its own, so just the general one below is looked for.
    if (*c.szLine) {
      EXPECT_TRUE(log.warned(c.szLine)) << c.szWhat;
    }
    EXPECT_TRUE(log.warned("Failed to read param track")) << c.szWhat;
  }
}

TEST_F(TrackParams, AnEditedCloneLeavesItsSourceAlone) {
  useTemplates(true);
  auto pTrack = newTrack();
  // Fills the source's kept JSON before cloning, so a clone that answered from a copy of it after
  // an edit would be caught.
  storedText(*pTrack);
  auto pCopy = std::dynamic_pointer_cast<TrackParam>(pTrack->clone());
  ASSERT_TRUE(pCopy && pCopy->m_pValue);
  EXPECT_NE(pCopy->m_pValue.get(), pTrack->m_pValue.get());
  pCopy->m_pValue->m_root.getObject()->at(0) = DynamicData::Value::fromFloat(2.0f);
  // Both texts are checked: the copy must show its edit, and the source must still write 1.5.
  EXPECT_EQ(storedText(*pCopy), "{\"speed\":2.0}\n");
  EXPECT_EQ(storedText(*pTrack), "{\"speed\":1.5}\n");
  EXPECT_EQ(pTrack->m_pValue->m_root.getObject()->at(0).asFloat(0.0f), 1.5f);
}

// A stored entry of no kind: a table under a name that fixes none.
struct TableUnderOddName : plotsmith::IParam {
  // Its own key: the warning is logged once a process, and the param block's own test warns about
  // a table under another name.
  TableUnderOddName() { name = "waypointList"; }
  // Writes an empty table. Neither the value nor the name tells a reader which kind of parameter
  // it should make.
  void serialize(BitStream& stream, bool) const override {
    LuaObjectSerializer::writeTableHeader(stream, 0, false);
  }
  // Needed to complete the interface; the test just writes this type.
  bool deserialize(BitStream&) override { return true; }
};

// Two failures with different reach: a damaged parameter makes the whole record read fail, while
// an entry whose kind cannot be told is dropped with a warning and its node is still read.
TEST_F(TrackParams, ANodeRecordWithADamagedParamIsRefusedAndOneOfNoKindKeepsTheNode) {
  useTemplates(true);
  struct Case {
    const char* szWhat;
    std::shared_ptr<plotsmith::IParam> pParam;
    bool bDamage;
    // What readByteRecords should return, and also whether one node or none should end up in the
    // list.
    bool bRead;
    const char* szLine;
  };
  // The track is made while this array is built, so the templates have to be in place already.
  const Case cases[] = {
      {"a track of damaged text", newTrack(), true, false,
       "Record 1 of the 1 node records of 'cell.tile' runs past its data or is damaged"},
      {"an entry of no kind", std::make_shared<TableUnderOddName>(), false, true,
       "Failed to deserialize param waypointList"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::vector<uint8_t> vecRecords;
    plotsmith::writeByteRecords(plotsmith::RecordKind::Node, vecRecords,
                                {plotsmith::EntityCreateArgs::makeNode(Transform(), {"a"}, {c.pParam})});
    if (c.bDamage) {
      // The stored text without its final newline. It can be searched for in the raw record
      // because its characters start on a byte boundary. Its 13th and last character, the closing
      // brace, becomes a comma: the JSON breaks while every stored length stays right.
      const std::string sText = "{\"speed\":1.5}";
      auto at = std::search(vecRecords.begin(), vecRecords.end(), sText.begin(), sText.end());
      // Stops the test if the text is not there, as the next step writes through this position.
      ASSERT_NE(at, vecRecords.end()) << c.szWhat;
      *(at + ptrdiff_t(sText.size() - 1)) = ',';
    }
    std::vector<plotsmith::EntityCreateArgs> vecRead;
    size_t uOffset = 0;
    plotsmith::RecordReadContext context;
    // The source name appears in the warning, which is how a reader of the log finds the damaged
    // data.
    context.sSource = "cell.tile";
    EXPECT_EQ(plotsmith::readByteRecords(plotsmith::RecordKind::Node, vecRead, vecRecords.data(),
                                         vecRecords.size(), uOffset, 1, context),
              c.bRead)
        << c.szWhat;
    EXPECT_EQ(vecRead.size(), c.bRead ? 1u : 0u) << c.szWhat;
    EXPECT_TRUE(log.warned(c.szLine)) << c.szWhat;
  }
}

} // namespace

} // namespace structured_params_test
