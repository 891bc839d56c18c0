// Character set entries as the host's requests read them: paint settings and the carried shape.
#include "character/CharacterDefinition.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <string>
#include <vector>

namespace character_definition_test {

namespace {

// Checks how JSON character entries become CharacterDefinition fields. The tests start from a
// value that holds only a uuid, add the keys under test and pass it to readCharacterDefinition. A
// true result comes with filled fields, with defaults standing in for absent keys; a false one
// must leave the caller's definition as it was. One test skips the JSON: it registers definitions
// with a CharacterManager and checks the colour that Character::init takes from them.
Json::Value entry(const char* szUuid) {
  Json::Value value;
  value["uuid"] = szUuid;
  return value;
}

// The colour string counts only while enable is true; otherwise the colour stays white,
// 0xFFFFFFFF. The six hex digits are red, green and blue in either case, and full alpha is added
// as the low byte, so "00ff00" reads as 0x00FF00FF.
TEST(CharacterDefinition, PaintColourOnlyWhenPaintingIsOn) {
  struct Case {
    const char* szName;
    Json::Value paint;
    bool bEnable;
    uint32_t uColor;
  };
  Json::Value off, on, onDefault;
  off["enable"] = false;
  off["defaultColor"] = "00FF00";
  on["enable"] = true;
  on["defaultColor"] = "00ff00";
  onDefault["enable"] = true;
  const Case arrCases[] = {{"off", off, false, 0xFFFFFFFFu},
                           {"on", on, true, 0x00FF00FFu},
                           {"on without colour", onDefault, true, 0xFFFFFFFFu},
                           {"no paint object", Json::Value(), false, 0xFFFFFFFFu}};
  for (const Case& c : arrCases) {
    Json::Value value = entry("11111111-2222-4333-8444-555555555555");
    // A null paint stands for an entry without the key, so nothing is written; assigning it would
    // test a key that is present but null instead.
    if (!c.paint.isNull()) value["paint"] = c.paint;
    CharacterDefinition def;
    ASSERT_TRUE(readCharacterDefinition(value, def)) << c.szName;
    EXPECT_EQ(def.bPaintEnable, c.bEnable) << c.szName;
    EXPECT_EQ(def.uDefaultColor, c.uColor) << c.szName;
  }
}

// A missing or malformed shape uuid does not refuse the entry, unlike a malformed "uuid": the read
// still returns true and the shape is nil.
TEST(CharacterDefinition, CharacterShapeIsNilUnlessAUuid) {
  Json::Value value = entry("11111111-2222-4333-8444-555555555555");
  CharacterDefinition def;
  ASSERT_TRUE(readCharacterDefinition(value, def));
  EXPECT_TRUE(def.characterShape.isNil());
  value["characterShapeUuid"] = "not a uuid";
  ASSERT_TRUE(readCharacterDefinition(value, def));
  EXPECT_TRUE(def.characterShape.isNil());
  // The valid uuid is read last because def is reused: both nil checks above run on a definition
  // that has not yet held a shape.
  value["characterShapeUuid"] = "aaaaaaaa-2222-4333-8444-555555555555";
  ASSERT_TRUE(readCharacterDefinition(value, def));
  EXPECT_EQ(def.characterShape, Uuid::fromString("aaaaaaaa-2222-4333-8444-555555555555"));
}

// A new character of a paintable kind starts in the kind's default colour; any other kind, and a
// kind without a definition, starts white.
TEST(CharacterDefinition, APaintableKindStartsInItsDefaultColour) {
  // The manager is not passed to the characters, yet init finds the definitions added here, so it
  // has to exist before init runs.
  CharacterManager characters;
  const Uuid kPaintable = Uuid::fromString("00000000-0000-0000-0000-0000000000e1");
  const Uuid kPlain = Uuid::fromString("00000000-0000-0000-0000-0000000000e2");
  const Uuid kUnknown = Uuid::fromString("00000000-0000-0000-0000-0000000000e3");
  CharacterDefinition paintable;
  paintable.uuid = kPaintable;
  paintable.bPaintEnable = true;
  // One byte per channel, red first, divided by 255: 0x33 is 51 and gives 0.2, 0x66 gives 0.4,
  // 0xCC gives 0.8 and 0xFF gives 1.0.
  paintable.uDefaultColor = 0x3366CCFFu;
  characters.addCharacterDefinition(paintable);
  CharacterDefinition plain;
  plain.uuid = kPlain;
  // A colour other than white with painting left off: if init ignored the flag, the row would show
  // this colour instead of white.
  plain.uDefaultColor = 0x112233FFu;
  characters.addCharacterDefinition(plain);
  struct Row {
    const char* szName;
    Uuid type;
    Color colour;
  } const rows[] = {
      {"paintable", kPaintable, Color{0.2f, 0.4f, 0.8f, 1.0f}},
      {"not paintable", kPlain, Color{1.0f, 1.0f, 1.0f, 1.0f}},
      {"no definition", kUnknown, Color{1.0f, 1.0f, 1.0f, 1.0f}},
  };
  int32_t iId = 30;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    Character character(iId++);
    // The type must be set before init, which picks the starting colour by it.
    character.m_uidCharacterType = row.type;
    character.init(CharacterMovementSettings{});
    EXPECT_FLOAT_EQ(character.m_color.r, row.colour.r);
    EXPECT_FLOAT_EQ(character.m_color.g, row.colour.g);
    EXPECT_FLOAT_EQ(character.m_color.b, row.colour.b);
    EXPECT_FLOAT_EQ(character.m_color.a, row.colour.a);
  }
}

TEST(CharacterDefinition, InvalidUuidsAreRefused) {
  LogCapture log;
  // Too short, a third group that starts with 0 where the accepted entries have 4, and no text at
  // all.
  for (const char* szUuid : {"1234", "11111111-2222-0333-8444-555555555555", ""}) {
    CharacterDefinition def;
    // Set away from its default, so a refused read that reset or partly filled the definition
    // would show.
    def.bPaintEnable = true;
    EXPECT_FALSE(readCharacterDefinition(entry(szUuid), def)) << szUuid;
    EXPECT_TRUE(def.bPaintEnable) << "left unchanged";
  }
  // The nil uuid is accepted although its third group starts with 0 as well.
  CharacterDefinition nil;
  EXPECT_TRUE(readCharacterDefinition(entry("00000000-0000-0000-0000-000000000000"), nil));
}

TEST(CharacterDefinition, TheCharacterScriptAndTheLookAreRead) {
  Json::Value value = entry("11111111-2222-4333-8444-555555555555");
  value["character"]["scriptPath"] = "$CONTENT_DATA/Scripts/Pet.lua";
  value["character"]["scriptClass"] = "Pet";
  value["character"]["data"]["legs"] = 4;
  for (const char* szPath : {"a.rend", "b.rend", "c.rend"})
    value["renderables"].append(szPath);
  CharacterDefinition def;
  ASSERT_TRUE(readCharacterDefinition(value, def));
  EXPECT_EQ(def.sCharacterScriptPath, "$CONTENT_DATA/Scripts/Pet.lua");
  EXPECT_EQ(def.sCharacterScriptClass, "Pet");
  // An assertion that ends the test, since the next line dereferences the pointer; without a data
  // object it stays null, as the bare entry below shows.
  ASSERT_NE(def.pCharacterData, nullptr);
  EXPECT_EQ((*def.pCharacterData)["legs"].asInt(), 4);
  EXPECT_EQ(def.vecRenderables, (std::vector<std::string>{"a.rend", "b.rend", "c.rend"}));

  // The script, its data and the renderables are optional: an entry with a uuid alone is still a
  // valid definition.
  CharacterDefinition bare;
  ASSERT_TRUE(readCharacterDefinition(entry("11111111-2222-4333-8444-555555555555"), bare));
  EXPECT_TRUE(bare.sCharacterScriptPath.empty());
  EXPECT_EQ(bare.pCharacterData, nullptr);
  EXPECT_TRUE(bare.vecRenderables.empty());
}

// A key of the wrong JSON type fails the whole read, where an absent one is merely left at its
// default.
TEST(CharacterDefinition, ACharacterEntryOrLookOfTheWrongKindRefusesTheDefinition) {
  LogCapture log;
  Json::Value notAnObject = entry("11111111-2222-4333-8444-555555555555");
  notAnObject["character"] = "Pet.lua";
  Json::Value notAList = entry("11111111-2222-4333-8444-555555555555");
  notAList["renderables"] = "a.rend";
  Json::Value notPaths = entry("11111111-2222-4333-8444-555555555555");
  // The first element is a proper path, so the list is refused only if the elements after it are
  // checked too.
  notPaths["renderables"].append("a.rend");
  notPaths["renderables"].append(7);
  for (const Json::Value* pValue : {&notAnObject, &notAList, &notPaths}) {
    CharacterDefinition def;
    def.sCharacterScriptClass = "kept";
    EXPECT_FALSE(readCharacterDefinition(*pValue, def)) << pValue->toStyledString();
    EXPECT_EQ(def.sCharacterScriptClass, "kept");
  }
}

} // namespace

} // namespace character_definition_test
