/*
 * Checks how JSON values become typed values under a meta object and how they are written back. In
 * most tests a value goes through parseValue with a meta text, and the resulting tag, text form
 * and collected messages are compared. A value of the wrong kind does not fail the parse: it keeps
 * the kind its JSON had, and the complaint goes to the validation context. The remaining tests
 * cover the name table, the choice of handler, and reading and writing without a template.
 */
#include "core/dd/DynamicDataManager.h"

#include "DynamicDataTestUtil.h"

#include <gtest/gtest.h>

namespace dynamic_data_manager_test {

using namespace DynamicData;
using ddtest::H;
using ddtest::json;

namespace {

class DynamicDataManagerTest : public ddtest::DynamicDataFixture {
protected:
  // The base fixture creates the manager here; the tests then supply their meta objects one call
  // at a time.
  void SetUp() override { startEmpty(); }

  // Parses one JSON value against a meta text with a context; gives the value.
  Value parse(const std::string& sJson, const std::string& sMeta, bool* pOk = nullptr) {
    // A fresh context for each call, so messages() tells only of the latest parse.
    m_context = DynamicDataValidationContext();
    // An empty meta text stands for no meta object at all, which is passed on as a null pointer.
    auto pMeta = sMeta.empty() ? nullptr : meta(sMeta);
    Value out;
    const bool bOk = m_pManager->parseValue(json(sJson), out, pMeta.get(), &m_context);
    if (pOk) *pOk = bOk;
    return out;
  }

  // Copied into a vector so that a failed comparison with the expected list prints both sides.
  std::vector<std::string> messages() const {
    return std::vector<std::string>(m_context.m_deqMessages.begin(), m_context.m_deqMessages.end());
  }

  DynamicDataValidationContext m_context;
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(DynamicDataManagerTest, ScalarHandlersConvertAcceptedKindsAndFallBackByKind) {
  struct Case {
    const char* szJson;
    const char* szMeta;
    ValueTag tag;
    std::string sText; // the value's text form
    Strings vecMessages;
  };
  // Numbers are fitted to the target: -2.7 as int drops its fraction to -2, as uint it stops at 0,
  // and 5000000000 stops at 4294967295. A color is held to 0..1, so [2,-1,0.5,1] becomes
  // [1,0,0.5,1], while vec4 keeps the same numbers. Vector members absent from an object are 0. On
  // a mismatch an array or object comes out empty, its contents unread. The 15 character string is
  // held inline, the 20 character one on the heap.
  const Case cases[] = {
      {"5", R"({"type":"float"})", ValueTag::Float, "5.000000", {}},
      {"5.5", R"({"type":"float"})", ValueTag::Float, "5.500000", {}},
      {"true", R"({"type":"float"})", ValueTag::Float, "1.000000", {}},
      {R"("5")", R"({"type":"float"})", ValueTag::InlineString, "5", {"Expected float received string"}},
      {"-2.7", R"({"type":"int"})", ValueTag::Int, "-2", {}},
      {"-2.7", R"({"type":"uint"})", ValueTag::Uint, "0", {}},
      {"5000000000", R"({"type":"uint"})", ValueTag::Uint, "4294967295", {}},
      {"3000000000", R"({"type":"uint64"})", ValueTag::UInt64, "3000000000", {}},
      // "uint64" is not a registered name, so the message names nothing.
      {"42", R"({"type":"uint64"})", ValueTag::Int, "42", {"Expected  received int"}},
      {"1", R"({"type":"bool"})", ValueTag::Int, "1", {"Expected bool received int"}},
      {"null", R"({"type":"null"})", ValueTag::Null, "null", {}},
      {"[1,2]", R"({"type":"vec2"})", ValueTag::Vec2, "[ 1.000000, 2.000000 ]", {}},
      {R"({"x":1})", R"({"type":"vec3"})", ValueTag::Vec3, "[ 1.000000, 0.000000, 0.000000 ]", {}},
      {"[1,2,3]", R"({"type":"vec2"})", ValueTag::Array, "[  ]", {"Expected vec2 received array"}},
      {"[1,2]", R"({"type":"vec3"})", ValueTag::Array, "[  ]", {"Expected vec3 received array"}},
      {R"("twenty characters!!!")", R"({"type":"string"})", ValueTag::HeapString, "twenty characters!!!", {}},
      {R"("fifteen chars!!")", R"({"type":"string"})", ValueTag::InlineString, "fifteen chars!!", {}},
      {"[2,-1,0.5,1]",
       R"({"type":"color"})",
       ValueTag::Vec4,
       "[ 1.000000, 0.000000, 0.500000, 1.000000 ]",
       {}},
      {"[2,-1,0.5,1]",
       R"({"type":"vec4"})",
       ValueTag::Vec4,
       "[ 2.000000, -1.000000, 0.500000, 1.000000 ]",
       {}},
      {R"("AAAAAAAA-090A-46B8-AD99-1159B53450FE")",
       R"({"type":"uuid"})",
       ValueTag::Uuid,
       "aaaaaaaa-090a-46b8-ad99-1159b53450fe",
       {}},
      {"[1]", R"({"type":"float"})", ValueTag::Array, "[  ]", {"Expected float received array"}},
      {R"({"a":1})", R"({"type":"map"})", ValueTag::Object, "{  }", {}},
      {R"({"a":1})", R"({"type":"string"})", ValueTag::Object, "{  }", {"Expected string received object"}},
      // Without a meta object numbers keep their JSON kinds.
      {"7", "", ValueTag::Int, "7", {}},
      {"3000000000", "", ValueTag::Uint, "3000000000", {}},
      {"0.25", "", ValueTag::Double, "0.250000", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.szJson) + " as " + c.szMeta);
    bool bOk = false;
    const Value value = parse(c.szJson, c.szMeta, &bOk);
    // True even for the cases with messages: a wrong kind is reported through the context, not
    // through the return value.
    EXPECT_TRUE(bOk);
    EXPECT_EQ(value.tag(), c.tag);
    EXPECT_EQ(value.toString(), c.sText);
    EXPECT_EQ(messages(), c.vecMessages);
  }
  // The text form "{  }" is the same for a map and a plain object, so the map flag is checked
  // separately.
  EXPECT_TRUE(parse(R"({"a":1})", R"({"type":"map"})").getObject()->isMap());
}

TEST_F(DynamicDataManagerTest, MalformedVectorsAndUuidsNeverThrow) {
  // Elements the JSON library cannot convert are a kind mismatch, not an exception.
  Value vec = parse(R"([1,"two",3])", R"({"type":"vec3"})");
  EXPECT_EQ(vec.tag(), ValueTag::Array);
  EXPECT_EQ(messages(), Strings{"Expected vec3 received array"});
  // The message names the kind of the whole value, an object, and not that of the member "x" that
  // could not be converted.
  parse(R"({"x":[1]})", R"({"type":"vec3"})");
  EXPECT_EQ(messages(), Strings{"Expected vec3 received object"});

  for (const char* szBad :
       {R"("{46968863-090a-46b8-ad99-1159b53450fe}")", R"("46968863-090a-46b8-ad99-1159b53450fex")"}) {
    // Cleared for each text, so that the single error counted below belongs to this one.
    m_log.clear();
    const Value uuid = parse(szBad, R"({"type":"uuid"})");
    // A text that is no uuid is kept as a string, so what was written in the data is not lost.
    EXPECT_TRUE(uuid.isString());
    ASSERT_EQ(m_log.errorCount(), 1u) << szBad;
    const std::string sText = json(szBad).asString();
    // A position of 0 means the line starts with this text; whatever follows it is left open.
    EXPECT_EQ(m_log.lines()[0].sText.find("DynamicDataManager_Types:457 Invalid UUID {" + sText + "}."), 0u);
  }
  m_log.clear();
  // A value that is not a string never reaches the uuid text check, so nothing is logged as an
  // error.
  EXPECT_EQ(parse("[1]", R"({"type":"uuid"})").tag(), ValueTag::Array);
  EXPECT_EQ(m_log.errorCount(), 0u);
}

TEST_F(DynamicDataManagerTest, StringChecksAndTheirSwitches) {
  struct Case {
    const char* szJson;
    const char* szMeta;
    bool bWithContext;
    Strings vecMessages;
  };
  // An empty options list still counts as a list and refuses every value, unlike a meta object
  // without one. Custom values or ignoreErrors silence the option check. An empty string is
  // allowed for "string" unless the meta object forbids it, and forbidden for "filepath" unless
  // the meta object allows it.
  const Case cases[] = {
      {R"("c")", R"({"type":"string","options":["a","b"]})", true, {"Value 'c' is not an valid option."}},
      {R"("b")", R"({"type":"string","options":["a","b"]})", true, {}},
      {R"("c")", R"({"type":"string","options":[]})", true, {"Value 'c' is not an valid option."}},
      {R"("c")", R"({"type":"string","options":["a"],"optionsAllowsCustom":true})", true, {}},
      {R"("c")", R"({"type":"string","options":["a"],"ignoreErrors":true})", true, {}},
      {R"("c")", R"({"type":"string","options":["a"]})", false, {}},
      // A type message is silenced alone; the option check still speaks.
      {R"("c")",
       R"({"options":["a"],"ignoreWrongTypeError":true})",
       true,
       {"Value 'c' is not an valid option."}},
      {R"("c")", R"({"type":"float","ignoreWrongTypeError":true})", true, {}},
      {R"("")", R"({"type":"string"})", true, {}},
      {R"("")", R"({"type":"string","allowEmpty":false})", true, {"Value is not allowed to be empty"}},
      {R"("")", R"({"type":"filepath"})", true, {"Value is not allowed to be empty"}},
      {R"("")", R"({"type":"filepath","allowEmpty":true})", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.szJson) + " as " + c.szMeta);
    // Made anew for each case, and handed over only when the case asks for it. Without a context
    // the parse still succeeds and the messages have nowhere to go.
    DynamicDataValidationContext context;
    auto pMeta = meta(c.szMeta);
    Value out;
    EXPECT_TRUE(
        m_pManager->parseValue(json(c.szJson), out, pMeta.get(), c.bWithContext ? &context : nullptr));
    // The value is stored whether or not it drew a message. The fallback "?" would show up only if
    // the result were no longer a string.
    EXPECT_EQ(out.asString("?"), json(c.szJson).asString());
    EXPECT_EQ(Strings(context.m_deqMessages.begin(), context.m_deqMessages.end()), c.vecMessages);
  }
}

TEST_F(DynamicDataManagerTest, FilepathReportsMissingFiles) {
  const std::string sPresent = writeFile("present.txt", "x");
  const std::string sMissing = dataPath("missing.txt");
  // "texture" and, below, "renderable" go through the same file check as "filepath".
  parse("\"" + sPresent + "\"", R"({"type":"texture"})");
  EXPECT_TRUE(messages().empty());
  const Value value = parse("\"" + sMissing + "\"", R"({"type":"renderable"})");
  // A missing file does not clear the value: the path is kept in full, while the message shows
  // only its "/missing.txt" part.
  EXPECT_EQ(value.asString(""), sMissing);
  EXPECT_EQ(messages(), Strings{"File '/missing.txt' dosent exists."});
  // A file of another content item is not looked for.
  parse(R"("$CONTENT_46968863-090a-46b8-ad99-1159b53450fe/missing.txt")", R"({"type":"filepath"})");
  EXPECT_TRUE(messages().empty());
}

TEST_F(DynamicDataManagerTest, CommitErrorJoinsNewestFirst) {
  DynamicDataValidationContext context;
  context.pushMessage("first");
  context.pushMessage("second");
  // Turns the pending messages into one error that carries the given path hash, and empties the
  // pending list so that they are not reported again for the next value.
  context.commitError(42);
  ASSERT_EQ(context.m_deqErrors.size(), 1u);
  EXPECT_EQ(context.m_deqErrors[0].sMessage, "second\nfirst");
  EXPECT_EQ(context.m_deqErrors[0].uPathHash, 42u);
  EXPECT_FALSE(context.hasMessages());
}

TEST_F(DynamicDataManagerTest, NamesFirstRegistrationWins) {
  // The hash 0 belongs to the empty name, and looking up 0 gives the empty name back.
  EXPECT_EQ(m_pManager->registerName(""), 0u);
  EXPECT_EQ(m_pManager->getName(0), "");
  EXPECT_EQ(m_pManager->registerName("wheel"), H("wheel"));
  EXPECT_EQ(m_pManager->getName(H("wheel")), "wheel");
  EXPECT_EQ(DynamicData::getName(H("wheel")), "wheel");
  // H only computes a hash. Without a registration there is no text for it, and the lookup gives
  // an empty string.
  EXPECT_EQ(m_pManager->getName(H("never registered")), "");
  EXPECT_EQ(m_pManager->getName(H("color")), "color"); // registered at construction
}

TEST_F(DynamicDataManagerTest, HandlersFoundByTypeNameOrTag) {
  const Value floatValue = Value::fromFloat(1.0f);
  const auto* pByTag = m_pManager->getTypeHandler(nullptr, floatValue);
  auto pIntMeta = meta(R"({"type":"int"})");
  auto pMapMeta = meta(R"({"type":"map"})");
  // The type named in the meta object comes first. "map" leads to no handler of its own, so the
  // lookup falls back to the tag of the value and finds the float handler again.
  EXPECT_NE(pByTag, nullptr);
  EXPECT_NE(m_pManager->getTypeHandler(pIntMeta.get(), floatValue), pByTag);
  EXPECT_EQ(m_pManager->getTypeHandler(pMapMeta.get(), floatValue), pByTag);
  // Objects have no handler by tag, so a caller without a meta object has to expect null.
  EXPECT_EQ(m_pManager->getTypeHandler(nullptr, Value::makeObject(false)), nullptr);

  Json::Value out;
  // The int handler does not convert a 64-bit value: it writes 0, not 5.
  m_pManager->getTypeHandler(pIntMeta.get(), floatValue)->write(Value::fromUInt64(5), out, pIntMeta.get());
  EXPECT_EQ(out, Json::Value(0));
}

TEST_F(DynamicDataManagerTest, PlainReadingAndWriting) {
  Value root = Value::makeObject(false);
  // The root gets its hashes before anything is read into it; the path hash of the nested array is
  // compared below with what the root computes for that slot.
  root.assignHashes(H("__root__"), H("__root__"));
  m_pManager->readPlainObject(*root.getObject(), json(R"({"b": 1, "a": [true], "v": {"n": null}})"));
  // Stays bound to the same object, so it also shows the state after the refused read further
  // down.
  const Object& object = *root.getObject();
  // Fatal, because the lines below index the members. They stand as a, b, v although the text has
  // b first.
  ASSERT_EQ(object.size(), 3u);
  EXPECT_EQ(object.keyAt(0), H("a"));
  EXPECT_EQ(object.keyAt(1), H("b"));
  EXPECT_EQ(object.at(0).getArray()->at(0).tag(), ValueTag::Bool);
  EXPECT_EQ(object.at(1).tag(), ValueTag::Int);
  EXPECT_EQ(object.at(0).getContainer()->m_uPathHash, object.childPathHash(0));
  EXPECT_EQ(root.toString(), "{ a: [ true ], b: 1, v: { n: null } }");

  m_log.clear();
  // An array cannot be read into an object: the assert is logged, execution goes on, and the three
  // members stay.
  m_pManager->readPlainObject(*root.getObject(), json("[1]"));
  EXPECT_TRUE(m_log.contains("ASSERT: 'jObject.isObject()'"));
  EXPECT_EQ(object.size(), 3u);

  Value withVector = Value::makeObject(false);
  // registerName returns the hash used as the key and also records the text, which is what lets
  // the writer print "pos".
  withVector.getObject()->set(m_pManager->registerName("pos"), Value::fromVec3(Vec3(1, 2, 3)));
  // Set by hash alone. The writer finds no text for it and uses the empty string as member name.
  withVector.getObject()->set(H("not registered"), Value::fromInt(4));
  Json::Value out;
  m_pManager->writeJson(nullptr, withVector, out);
  EXPECT_EQ(out["pos"], json("[1.0, 2.0, 3.0]"));
  EXPECT_EQ(out[""], Json::Value(4));

  Json::Value untouched("keep");
  // A bare scalar without a meta object is not written, so the output keeps what it held before.
  m_pManager->writeJson(nullptr, Value::fromInt(3), untouched);
  EXPECT_EQ(untouched, Json::Value("keep"));
  EXPECT_EQ(m_pManager->toJsonText(withVector, nullptr),
            "{\n   \"\" : 4,\n   \"pos\" : [ 1.0, 2.0, 3.0 ]\n}\n");
}

TEST_F(DynamicDataManagerTest, HandlersWriteTheirJsonForms) {
  struct Case {
    const char* szType;
    Value value;
    const char* szJson; // "-" when the handler does not write this value
  };
  // Writing converts differently from parsing: the uint 4294967295 goes through the int handler as
  // -1, the same 32 bits read as signed. For uint, -4 stops at 0, 7.9 loses its fraction, and the
  // 64-bit 9 gives 0. The bool, null and string handlers accept only their own kind.
  Case cases[] = {
      {"float", Value::fromDouble(0.5), "0.5"},
      {"double", Value::fromFloat(0.25f), "0.25"},
      {"int", Value::fromUint(4294967295u), "-1"},
      {"int", Value::fromFloat(-2.7f), "-2"},
      {"uint", Value::fromInt(-4), "0"},
      {"uint", Value::fromDouble(7.9), "7"},
      {"uint", Value::fromUInt64(9), "0"},
      {"uint64", Value::fromUInt64(18446744073709551615ull), "18446744073709551615"},
      {"uuid", Value::fromUuid(Uuid::fromString("AAAAAAAA-090A-46B8-AD99-1159B53450FE")),
       R"("aaaaaaaa-090a-46b8-ad99-1159b53450fe")"},
      {"vec4", Value::fromVec4(Vec4(1, 2, 3, 4)), "[1.0, 2.0, 3.0, 4.0]"},
      {"bool", Value::fromInt(1), "-"},
      {"null", Value::fromInt(1), "-"},
      {"string", Value::fromFloat(1.0f), "-"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.szType) + " " + c.value.toString());
    auto pMeta = meta(std::string(R"({"type":")") + c.szType + "\"}");
    const DynamicDataTypeHandlerI* pHandler = m_pManager->getTypeHandler(pMeta.get(), c.value);
    ASSERT_NE(pHandler, nullptr);
    // Starts with a marker text, so that a handler that refuses a value can be seen to leave the
    // output alone.
    Json::Value out("unchanged");
    const bool bWritten = pHandler->write(c.value, out, pMeta.get());
    if (std::string(c.szJson) == "-") {
      EXPECT_FALSE(bWritten);
      EXPECT_EQ(out, Json::Value("unchanged"));
    } else {
      EXPECT_TRUE(bWritten);
      // Compared as text: the JSON library tells int 0 from uint 0.
      EXPECT_EQ(Json::FastWriter().write(out), Json::FastWriter().write(json(c.szJson)));
    }
  }
}

} // namespace dynamic_data_manager_test
