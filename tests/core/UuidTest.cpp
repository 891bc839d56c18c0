/*
 * Checks that uuid text survives the trip into bytes and back, that bad text is reported by nil or
 * by an exception depending on the entry point, and that generated uuids behave as random or
 * repeatable.
 */
#include "core/Uuid.h"
#include "core/RigworkException.h"

#include <gtest/gtest.h>

namespace uuid_test {

TEST(Uuid, ParsesAndPrintsTheCanonicalForm) {
  const Uuid uuid = Uuid::parse("B6CAFD3E-970b-4974-bb9f-ba7184b02797");
  EXPECT_EQ(uuid.m_arrBytes[0], 0xb6);
  EXPECT_EQ(uuid.m_arrBytes[15], 0x97);
  EXPECT_EQ(uuid.toString(), "b6cafd3e-970b-4974-bb9f-ba7184b02797");
  EXPECT_FALSE(uuid.isNil());
  EXPECT_TRUE(UidNil.isNil());
}

TEST(Uuid, MalformedTextIsNilOrThrows) {
  // In order: empty, one digit short, a wrong separator, then a non-hex digit at the first and at
  // the last place, so a parser that stops early is caught.
  const char* bad[] = {"", "b6cafd3e-970b-4974-bb9f-ba7184b0279", "b6cafd3e_970b-4974-bb9f-ba7184b02797",
                       "g6cafd3e-970b-4974-bb9f-ba7184b02797", "b6cafd3e-970b-4974-bb9f-ba7184b0279x"};
  for (const char* text : bad) {
    EXPECT_TRUE(Uuid::fromString(text).isNil()) << text;
    EXPECT_THROW(Uuid::parse(text), BadUuidException) << text;
  }
  // fromString reads the first 36 characters of a longer text (a data path).
  EXPECT_EQ(Uuid::fromString("b6cafd3e-970b-4974-bb9f-ba7184b02797/Objects").toString(),
            "b6cafd3e-970b-4974-bb9f-ba7184b02797");
}

TEST(Uuid, GeneratesRandomAndNamedUuids) {
  EXPECT_NE(Uuid::generateRandom(), Uuid::generateRandom());
  const Uuid ns = Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8"); // the DNS namespace
  // A named uuid depends on its namespace and name alone, so a fixed text can be expected. The 5
  // opening the third group marks version 5.
  EXPECT_EQ(Uuid::generateNamed(ns, "python.org").toString(), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

} // namespace uuid_test
