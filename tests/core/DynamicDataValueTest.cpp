/*
 * Exercises the tagged Value and its Object and Array containers directly, without creating a
 * manager. Member keys are XXH3 name hashes from H, and expected places are rebuilt with X, so the
 * engine's hashing is compared with a separate computation. A root gets its place from
 * assignHashes, containers stored below it through set derive theirs from the parent, and
 * findByPath and findContainerOf search by those places. The tests that check places therefore
 * assign the root's hashes before they add children.
 */
#include "core/Uuid.h"
#include "core/dd/DynamicData.h"

#include "DynamicDataTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dynamic_data_value_test {

using namespace DynamicData;
using ddtest::H;
using ddtest::X;

namespace {

// Members are set in list order, which matters because both indices and the content hash depend on
// it. Only the hashes of the names are stored. With bMap the object counts as a map, whose values
// share one template place.
Value objectOf(std::initializer_list<std::pair<const char*, int>> members, bool bMap = false) {
  Value value = Value::makeObject(bMap);
  for (const auto& [szName, i] : members)
    value.getObject()->set(H(szName), Value::fromInt(i));
  return value;
}

} // namespace

// Fifteen characters is the longest text kept inline; the sixteenth moves it to the heap. asString
// hides the difference, and hands back its argument when the value holds no string.
TEST(DynamicDataValue, StringsUpToFifteenCharactersStayInPlace) {
  const Value inlineText = Value::fromString("123456789012345");
  const Value heapText = Value::fromString("1234567890123456");
  EXPECT_EQ(inlineText.tag(), ValueTag::InlineString);
  EXPECT_EQ(heapText.tag(), ValueTag::HeapString);
  EXPECT_EQ(inlineText.asString("x"), "123456789012345");
  EXPECT_EQ(heapText.asString("x"), "1234567890123456");
  EXPECT_EQ(Value::fromInt(1).asString("fallback"), "fallback");
}

// A failed lookup returns a reference to one shared null instead of inserting a member, so callers
// can assign to a miss without checking.
TEST(DynamicDataValue, MoveLeavesSourceNullAndSharedNullIsNeverWritten) {
  Value source = Value::fromString("a rather long heap string");
  Value target(std::move(source));
  EXPECT_EQ(source.tag(), ValueTag::Null);
  EXPECT_EQ(target.asString(""), "a rather long heap string");

  Object object;
  Value& missing = object.find(H("nothing"));
  ASSERT_TRUE(missing.isSharedNull());
  // This store must be dropped. If it landed in the shared null, each later failed lookup would
  // read 5.
  missing = Value::fromInt(5);
  EXPECT_EQ(Value::sharedNull().tag(), ValueTag::Null);
  // The object is empty, so index 7 is past the end and at gives the shared null as well.
  object.at(7) = Value::fromInt(5);
  EXPECT_EQ(Value::sharedNull().tag(), ValueTag::Null);

  target = std::move(target); // self store keeps the content
  EXPECT_EQ(target.asString(""), "a rather long heap string");
}

// An existing key is overwritten where it stands; erase moves the later members down by one. So a,
// b, c becomes b, c after erase(0), and setting a again gives b, c, a with a at index 2.
TEST(DynamicDataValue, ObjectSetKeepsPositionsAndEraseThenSetAppends) {
  Value value = objectOf({{"a", 1}, {"b", 2}, {"c", 3}});
  Object& object = *value.getObject();
  object.set(H("a"), Value::fromInt(10));
  ASSERT_EQ(object.size(), 3u);
  EXPECT_EQ(object.keyAt(0), H("a"));
  EXPECT_EQ(object.at(0).asInt(0), 10);

  object.erase(0);
  EXPECT_EQ(object.keyAt(0), H("b"));
  object.set(H("a"), Value::fromInt(11));
  EXPECT_EQ(object.keyAt(2), H("a"));
  object.erase(9); // past the end: nothing
  EXPECT_EQ(object.size(), 3u);

  // Size is 3, so index 3 is the first one past the end. Each accessor has its own sign for a
  // miss: find and at give the shared null, tryAt a null pointer and keyAt 0.
  EXPECT_TRUE(object.find(H("zzz")).isSharedNull());
  EXPECT_TRUE(object.at(3).isSharedNull());
  EXPECT_EQ(object.tryAt(3), nullptr);
  EXPECT_EQ(object.keyAt(3), 0u);
}

// A child's path hash is X(key or index, parent's path hash). The template path hash chains the
// same way, except that an array element uses H("__value__") in place of its index.
TEST(DynamicDataValue, PlaceHashesChainFromTheRoot) {
  Value root = Value::makeObject(false);
  root.assignHashes(H("__root__"), H("__root__"));
  Object& object = *root.getObject();
  Value& child = object.set(H("list"), Value::makeArray());
  Array& array = *child.getArray();
  array.set(0, Value::makeObject(false));
  Value& element = array.set(1, Value::makeObject(false));

  // This equals H("__root__"): the root's hash is the plain name hash with no seed, and the chain
  // starts from it.
  const uint64_t uRoot = XXH3_64bits("__root__", 8);
  EXPECT_EQ(root.getContainer()->m_uPathHash, uRoot);
  EXPECT_EQ(array.m_uPathHash, X(H("list"), uRoot));
  EXPECT_EQ(array.m_uTemplatePathHash, X(H("list"), uRoot));
  EXPECT_EQ(element.getContainer()->m_uPathHash, X(1, X(H("list"), uRoot)));
  EXPECT_EQ(element.getContainer()->m_uTemplatePathHash, X(H("__value__"), X(H("list"), uRoot)));
  // An array can compute the place of an index it does not hold, here 5 of 2 elements, since the
  // index itself is hashed. An object needs a stored key, so past its last member it gives 0.
  EXPECT_EQ(array.childPathHash(5), X(5, array.m_uPathHash));
  EXPECT_EQ(object.childPathHash(1), 0u); // past the last key

  // Elements and map values share one template place; ordinary members do not.
  EXPECT_EQ(array.childTemplateHash(0), array.childTemplateHash(1));
  Value map = objectOf({{"x", 1}, {"y", 2}}, true);
  Value plain = objectOf({{"x", 1}, {"y", 2}});
  EXPECT_EQ(map.getObject()->childTemplateHash(0), map.getObject()->childTemplateHash(1));
  EXPECT_NE(plain.getObject()->childTemplateHash(0), plain.getObject()->childTemplateHash(1));

  // These lookups compare whole places, that is, the key already chained with the parent's hash.
  EXPECT_EQ(object.indexOfChildPath(X(H("list"), uRoot)), 0u);
  EXPECT_EQ(object.indexOfChildPath(H("list")), kInvalidIndex); // a key hash is not a place
  EXPECT_EQ(object.keyForChildPath(X(H("list"), uRoot)), H("list"));
}

// Setting index 5 of an empty array makes six elements, with 0 to 4 filled with null.
TEST(DynamicDataValue, ArraySetGrowsAndEraseRehashesLaterElements) {
  Value value = Value::makeArray();
  Array& array = *value.getArray();
  array.set(5, Value::fromInt(1));
  ASSERT_EQ(array.size(), 6u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(array.at(i).tag(), ValueTag::Null);

  Value pair = Value::makeArray();
  pair.assignHashes(1234, 5678);
  pair.getArray()->set(0, Value::makeObject(false));
  pair.getArray()->set(1, Value::makeObject(false));
  pair.getArray()->erase(0);
  ASSERT_EQ(pair.getArray()->size(), 1u);
  // The object that was at index 1 now sits at 0 and must carry the place of index 0. With its old
  // hash, a search by path would look for it in the wrong position.
  EXPECT_EQ(pair.getArray()->at(0).getContainer()->m_uPathHash, pair.getArray()->childPathHash(0));
}

// Each row lists what the four conversions give. Where a default stands, the conversion refused
// the value: negative numbers have no unsigned form, bools and strings are not converted, and a
// uint64 converts only to uint64.
TEST(DynamicDataValue, Conversions) {
  struct Case {
    const char* szName;
    Value value;
    float fFloat;
    uint32_t uUint;
    int32_t iInt;
    uint64_t uUInt64;
  };
  // None of these defaults equals a converted result in the table, so a refusal cannot pass for a
  // conversion.
  constexpr float kDF = -99.0f;
  constexpr uint32_t kDU = 77;
  constexpr int32_t kDI = -77;
  constexpr uint64_t kDU64 = 99;
  // Fractions are cut toward zero: -1.5 gives -1 and 2.7 gives 2. Large values keep their low 32
  // bits: 4294967303 is 2^32 + 7 and gives 7, 2^63 gives 0, and 4294967295 read as int32 is -1.
  Case cases[] = {
      {"int -3", Value::fromInt(-3), -3.0f, kDU, -3, kDU64},
      {"float -1.5", Value::fromFloat(-1.5f), -1.5f, kDU, -1, kDU64},
      {"float 2.7", Value::fromFloat(2.7f), 2.7f, 2, 2, 2},
      {"uint max", Value::fromUint(4294967295u), 4294967296.0f, 4294967295u, -1, 4294967295u},
      {"double 2^32+7", Value::fromDouble(4294967303.0), 4294967303.0f, 7, 7, 4294967303u},
      {"double 2^63", Value::fromDouble(9223372036854775808.0), 9223372036854775808.0f, 0, 0,
       uint64_t(1) << 63},
      {"bool", Value::fromBool(true), kDF, kDU, kDI, kDU64},
      {"uint64", Value::fromUInt64(12), kDF, kDU, kDI, 12},
      {"string", Value::fromString("5"), kDF, kDU, kDI, kDU64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_FLOAT_EQ(c.value.asFloat(kDF), c.fFloat);
    EXPECT_EQ(c.value.asUint(kDU), c.uUint);
    EXPECT_EQ(c.value.asInt(kDI), c.iInt);
    EXPECT_EQ(c.value.asUInt64(kDU64), c.uUInt64);
  }
  EXPECT_TRUE(Value::fromBool(true).asBool(false));
  // A number has no bool form, so even 0 gives the default true.
  EXPECT_TRUE(Value::fromInt(0).asBool(true));
  EXPECT_FALSE(Value::fromBool(true).isNumber());
  // A uint64 counts as a number although asFloat, asUint and asInt all refuse it.
  EXPECT_TRUE(Value::fromUInt64(1).isNumber());
  // Truncation stays defined far outside the integer ranges.
  EXPECT_EQ(Value::fromDouble(NAN).asUint(kDU), kDU);
  // A value above the range ends at the largest uint64, while NaN gives the default.
  EXPECT_EQ(Value::fromDouble(1e300).asUInt64(0), UINT64_MAX);
}

// Missing components of a short array become 1, not the default's component: [2] gives (2, 1, 1).
// A longer vector loses its tail, and a value that is no vector gives the whole default.
TEST(DynamicDataValue, VectorAndColourConversions) {
  Value single = Value::makeArray();
  single.getArray()->set(0, Value::fromInt(2));
  EXPECT_EQ(single.asVec3(Vec3(0.0f)), Vec3(2.0f, 1.0f, 1.0f));
  EXPECT_EQ(Value::fromVec4(Vec4(1, 2, 3, 4)).asVec3(Vec3(0.0f)), Vec3(1, 2, 3));
  EXPECT_EQ(Value::fromInt(3).asVec3(Vec3(9.0f)), Vec3(9.0f));

  // A colour made from three components gets alpha 1. In the hex form two digits make one channel,
  // so 80 is 128 of 255.
  EXPECT_EQ(Value::fromVec3(Vec3(0.5f)).asColor(Color{0, 0, 0, 0}), (Color{0.5f, 0.5f, 0.5f, 1.0f}));
  const Color hex = Value::fromString("#ff8000").asColor(Color{0, 0, 0, 0});
  EXPECT_FLOAT_EQ(hex.r, 1.0f);
  EXPECT_FLOAT_EQ(hex.g, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(hex.b, 0.0f);
  EXPECT_FLOAT_EQ(hex.a, 1.0f);
  // Bad text does not return the default: text that is too short gives opaque white, and
  // characters that are no hex digits count as zero, alpha included.
  EXPECT_EQ(Value::fromString("red").asColor(Color{0, 0, 0, 0}), (Color{1, 1, 1, 1})); // too short
  EXPECT_EQ(Value::fromString("zzzzzzzz").asColor(Color{}), (Color{0, 0, 0, 0}));      // no digits
}

// Floats print with six decimals and empty containers keep both inner spaces. The largest uint64
// must print every digit, which a detour through double would lose.
TEST(DynamicDataValue, TextForm) {
  Value value = Value::makeObject(false);
  value.getObject()->set(H("unregistered name"), Value::fromFloat(1.5f));
  value.getObject()->set(H("flag"), Value::fromBool(false));
  EXPECT_EQ(value.toString(), "{ : 1.500000, : false }"); // no manager: names are unknown
  EXPECT_EQ(Value::makeArray().toString(), "[  ]");
  EXPECT_EQ(Value::makeObject(false).toString(), "{  }");
  EXPECT_EQ(Value::fromVec2(Vec2(1, 2)).toString(), "[ 1.000000, 2.000000 ]");
  EXPECT_EQ(Value::fromUuid(Uuid::fromString("46968863-090a-46b8-ad99-1159b53450fe")).toString(),
            "46968863-090a-46b8-ad99-1159b53450fe");
  EXPECT_EQ(Value().toString(), "null");
  EXPECT_EQ(Value::fromUInt64(18446744073709551615ull).toString(), "18446744073709551615");
}

TEST(DynamicDataValue, ContentHashFollowsContentNotPlace) {
  Value a = objectOf({{"x", 1}, {"y", 2}});
  Value b = objectOf({{"x", 1}, {"y", 2}}, true);
  b.assignHashes(1, 2);
  EXPECT_EQ(a.hash(0), b.hash(0)); // map flag and place hashes stay out
  Value c = objectOf({{"y", 2}, {"x", 1}});
  EXPECT_NE(a.hash(0), c.hash(0)); // member order counts
  // Equal numbers of different kinds hash differently, because the tag byte is hashed ahead of the
  // content.
  EXPECT_NE(Value::fromFloat(1.0f).hash(0), Value::fromInt(1).hash(0));

  // A released object hashes like null except for its tag byte.
  Value released = Value::makeObject(false);
  // reset frees the content but leaves the tag, so code that sees ValueTag::Object can still be
  // looking at a released value.
  released.reset();
  EXPECT_EQ(released.tag(), ValueTag::Object);
  // The expected hash is built in two steps: the tag byte is hashed with the running hash 0 as
  // seed, and that result then seeds the hash of H("null").
  const uint8_t uObjectTag = 1;
  const uint64_t uExpected = X(H("null"), XXH3_64bits_withSeed(&uObjectTag, 1, 0));
  EXPECT_EQ(released.hash(0), uExpected);
  const uint8_t uNullTag = 0;
  EXPECT_EQ(Value().hash(0), X(H("null"), XXH3_64bits_withSeed(&uNullTag, 1, 0)));
  // The empty string leaves the running hash as it is.
  const uint8_t uInlineTag = 4;
  EXPECT_EQ(Value::fromString("").hash(3), XXH3_64bits_withSeed(&uInlineTag, 1, 3));
}

// Looks up the tree root, list, element 1, deep by place. The root is found by its own hash but
// has no container around it, so findContainerOf gives null there.
TEST(DynamicDataValue, FindByPathAndContainerOf) {
  Value root = Value::makeObject(false);
  root.assignHashes(H("__root__"), H("__root__"));
  Value& list = root.getObject()->set(H("list"), Value::makeArray());
  list.getArray()->set(0, Value::fromInt(4));
  Value& inner = list.getArray()->set(1, Value::makeObject(false));
  inner.getObject()->set(H("deep"), Value::fromInt(9));
  // A plain number stores no place of its own, so its path hash is asked of the object that holds
  // it.
  const uint64_t uDeep = inner.getObject()->childPathHash(0);

  EXPECT_EQ(&root.findByPath(H("__root__")), &root);
  EXPECT_EQ(root.findContainerOf(H("__root__")), nullptr);
  EXPECT_TRUE(root.findByPath(4294967295ull).isSharedNull());
  EXPECT_EQ(root.findByPath(uDeep).asInt(0), 9);
  EXPECT_EQ(root.findContainerOf(uDeep), inner.getContainer());
  EXPECT_TRUE(root.findByPath(12345).isSharedNull());
}

} // namespace dynamic_data_value_test
