// Part entries: the joint and controller keys, core keys, side tables and failures.
#include "support/CaseNames.h"
#include "support/ShapeTestFixture.h"

#include <cmath>

namespace shape_part_test {

namespace {

// Wraps entries in a set file that has only a partList. The caller puts the commas between
// entries, and the order given is the index that error lines report.
std::string partSet(const std::string& sEntries) { return R"({"partList": [)" + sEntries + "]}"; }

class ShapePartTest : public ShapeTestFixture {};

// One row of the key table: the members added to a part entry and what the loaded definition must
// then hold.
struct ControllerCase {
  const char* szKeys;
  uint32_t uFlags; // without ShowInInventory and BoxCollision
  EControllerType eType;
  // An empty string means the row does not check which value was taken.
  const char* szDataKey; // the member that shows which value became the controller data
};

class ShapeControllerKeyTest : public ShapeTestFixture,
                               public ::testing::WithParamInterface<ControllerCase> {};

// Loads a single part with the row's keys and compares the stored definition, not the getters, so
// flags, type and data are seen as the loader left them.
TEST_P(ShapeControllerKeyTest, KeysSetFlagsTypeAndData) {
  const ControllerCase& c = GetParam();
  ShapeManager& m = loadSet(partSet(partEntry(kUuidA, c.szKeys)));
  const ShapeDefinition* p = m.findDefinition(uuid(kUuidA));
  // An assertion rather than an expectation, because p is dereferenced from here on; the log text
  // tells why the entry was refused.
  ASSERT_NE(p, nullptr) << allErrors();
  // These two bits are cleared from the actual flags, so a row lists only the bits that its keys
  // decide.
  EXPECT_EQ(p->m_uFlags & ~uint32_t(ShapeFlag::ShowInInventory | ShapeFlag::BoxCollision), c.uFlags);
  EXPECT_EQ(p->m_eControllerType, c.eType);
  // The data is an object with both members even where the key's value is not an object, as with
  // "scripted": false.
  ASSERT_TRUE(p->m_controllerData.isObject());
  EXPECT_TRUE(p->m_controllerData.isMember("ragdollFile"));
  EXPECT_TRUE(p->m_controllerData.isMember("effect"));
  if (*c.szDataKey) {
    EXPECT_TRUE(p->m_controllerData.isMember(c.szDataKey));
  }
}

// Presence and precedence both matter in these rows. "scripted": false still makes a script
// controller, while a null seat gives way to gasEngine. With bearing and spring together the flags
// grow from 0x280 to 0x2680, and the type and data come from spring. The lower-case spotlight wins
// over spotLight. In these rows 0x2000 is present exactly where the controller type is not Null.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeControllerKeyTest,
    ::testing::Values(
        ControllerCase{R"("bearing": {"b": 1}, "spring": {"s": 1})", 0x2680, ControllerType_Spring, "s"},
        ControllerCase{R"("bearing": {"b": 1})", 0x280, ControllerType_Null, "b"},
        ControllerCase{R"("spotLight": {"upper": 1}, "spotlight": {"lower": 1})", 0x2000,
                       ControllerType_SpotLight, "lower"},
        ControllerCase{R"("scripted": false)", 0x2000, ControllerType_Script, ""},
        ControllerCase{R"("seat": null, "gasEngine": {"power": 3})", 0x2000, ControllerType_GasEngine,
                       "power"},
        ControllerCase{R"("genericRotational": {})", 0x1080, ControllerType_Null, ""},
        ControllerCase{R"("survivalPiston": {})", 0x2880, ControllerType_SurvivalPiston, ""},
        ControllerCase{R"("timedJoint": {}, "button": {})", 0x2000, ControllerType_Sequence, ""},
        ControllerCase{R"("pointLight": {})", 0x2000, ControllerType_PointLight, ""},
        ControllerCase{R"("carryItem": true, "harvest": 1, "consumable": 0)", 0x14000, ControllerType_Null,
                       ""}),
    namedBy([](const ControllerCase& c) { return c.szKeys; }));

TEST_F(ShapePartTest, PartDefaultsAndCoreKeys) {
  // A has no optional keys and shows the part defaults; B overrides most of them in the same file,
  // so neither entry may leak into the other.
  ShapeManager& m = loadSet(partSet(partEntry(kUuidA) + ", " +
                                    partEntry(kUuidB, R"("name": "Wheel", "sticky": "+X+Y", "color": "112233",
      "physicsMaterial": "Rubber", "stackSize": 5, "restitution": 0.5, "clientControlled": true,
      "previewRotation": [1, 0, 0, 0, 1, 0, 0, 0, 1])")));
  const ShapeDefinition* a = m.findDefinition(uuid(kUuidA));
  ASSERT_NE(a, nullptr) << allErrors();
  EXPECT_EQ(a->m_physicsMaterial, "Plastic");
  EXPECT_EQ(a->m_iStackSize, 1);
  // 63 is six set bits, so a part without the key is sticky on all sides. "+X+Y" on B leaves two
  // of them, 0x08 and 0x10, which together make 0x18.
  EXPECT_EQ(a->m_uStickySides, 63);
  EXPECT_EQ(a->m_iRotationSet, m.m_rotationNameMap.at("Default"));
  EXPECT_EQ(a->m_shapeSetPath, "$GAME_DATA/Objects/Database/ShapeSets/set.json");
  // Equal x and w of 0.7071 in a unit quaternion mean a quarter turn about X, the preview rotation
  // of a part that gives none.
  EXPECT_NEAR(a->m_previewRotation.x, 0.70711f, 1e-4f);
  EXPECT_NEAR(a->m_previewRotation.w, 0.70711f, 1e-4f);
  // The default lies inside the clamped range of 0.1 to 10 that the next test checks.
  EXPECT_FLOAT_EQ(a->m_fDestroyTime, 0.35f);

  const ShapeDefinition* b = m.findDefinition(uuid(kUuidB));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m_name, "Wheel");
  EXPECT_EQ(b->m_uStickySides, 0x18);
  // The text is read as red, green, blue and stored with red in the lowest byte: 0x11, 0x22, 0x33
  // become 0x332211, and six digits get an alpha of 0xFF on top.
  EXPECT_EQ(b->m_uColor, 0xFF332211u);
  EXPECT_EQ(b->m_physicsMaterial, "Rubber");
  EXPECT_EQ(b->m_iStackSize, 5);
  EXPECT_TRUE(b->m_uFlags & ShapeFlag::ClientControlled);
  // The nine numbers are an identity matrix, which becomes the identity quaternion with w 1 and x
  // 0.
  EXPECT_NEAR(b->m_previewRotation.w, 1.0f, 1e-6f);
  EXPECT_NEAR(b->m_previewRotation.x, 0.0f, 1e-6f);
}

TEST_F(ShapePartTest, DestroyTimeIsClampedAndShortPreviewRotationIgnored) {
  // Below the range, above it and exactly on its lower end: 0 is raised to 0.1, 25 is lowered to
  // 10, and 0.1 passes unchanged.
  struct Case {
    const char* szUuid;
    const char* szValue;
    float fExpected;
  } cases[] = {{kUuidA, "0", 0.1f}, {kUuidB, "25", 10.0f}, {kUuidC, "0.1", 0.1f}};
  std::string sEntries;
  // Builds one set with three parts. The comma is added only once there is text, and each part
  // also gets the short previewRotation, which must not cost it its definition.
  for (const Case& c : cases)
    sEntries += (sEntries.empty() ? "" : ", ") +
                partEntry(c.szUuid, std::string(R"("destroyTime": )") + c.szValue +
                                        R"(, "previewRotation": [1, 0, 0, 0, 1, 0, 0, 0])");
  ShapeManager& m = loadSet(partSet(sEntries));
  for (const Case& c : cases) {
    const ShapeDefinition* p = m.findDefinition(uuid(c.szUuid));
    ASSERT_NE(p, nullptr) << allErrors();
    EXPECT_FLOAT_EQ(p->m_fDestroyTime, c.fExpected) << c.szValue;
    EXPECT_NEAR(p->m_previewRotation.x, 0.70711f, 1e-4f); // eight numbers keep the default
  }
}

TEST_F(ShapePartTest, MissingRenderableStopsTheFile) {
  // The middle entry has a box but no renderable; the complete entries on either side show where
  // reading stops.
  const std::string sSet = partSet(partEntry(kUuidA) + R"(, {"uuid": ")" + kUuidB +
                                   R"(", "box": {"x": 1, "y": 1, "z": 1}}, )" + partEntry(kUuidC));
  ShapeManager& m = loadSet(sSet);
  EXPECT_TRUE(errorContains(std::string("Missing renderable for part with UUID: '") + kUuidB + "'."));
  // The index counts from zero, so the second entry is partList[1].
  EXPECT_TRUE(errorContains("partList[1].renderable"));
  EXPECT_TRUE(m.exists(uuid(kUuidA)));
  EXPECT_FALSE(m.exists(uuid(kUuidB)));
  // C is complete, but it comes after the refused entry and is therefore not read.
  EXPECT_FALSE(m.exists(uuid(kUuidC)));
}

TEST_F(ShapePartTest, RenderableFromItsOwnFile) {
  // The mesh path uses $CONTENT_DATA inside the separate renderable file, so the rewriting of that
  // prefix has to reach the contents of files that an entry names.
  write("Mod/Objects/Renderable/part.rend", R"({"lodList": [{"mesh": "$CONTENT_DATA/Mesh/part.mesh"}]})");
  // Here renderable is a path instead of an object. The part whose file exists comes first,
  // because the failing second one ends the reading of the set.
  write(
      "Mod/set.json",
      partSet(
          std::string(R"({"uuid": ")") + kUuidA +
          R"(", "renderable": "$CONTENT_DATA/Objects/Renderable/part.rend", "box": {"x": 1, "y": 2, "z": 3}},
      {"uuid": ")" +
          kUuidB + R"(", "renderable": "$CONTENT_DATA/missing.rend", "box": {"x": 1, "y": 1, "z": 1}})"));
  writeDefaultRotationSets();
  ShapeModContent mod;
  mod.m_vecShapeSetPaths = {modKey() + "/set.json"};
  manager().loadModShapeSets({mod});
  const ShapeDefinition* p = manager().findDefinition(uuid(kUuidA));
  ASSERT_NE(p, nullptr) << allErrors();
  // The stored definition holds the mod's key in place of $CONTENT_DATA, so later users need not
  // know which mod the part came from.
  EXPECT_EQ(p->m_renderable["lodList"][0]["mesh"].asString(), modKey() + "/Mesh/part.mesh");
  EXPECT_EQ(p->m_size, Vec3i(1, 2, 3));
  EXPECT_FALSE(manager().exists(uuid(kUuidB)));
  EXPECT_TRUE(errorContains("Failed to parse '" + modKey() + "/missing.rend'. File not found!"));
}

TEST_F(ShapePartTest, RotationSetNamesOfModsAndBase) {
  writeDefaultRotationSets();
  // The mod brings only "Hinge"; "PropY" exists only among the base sets and "Nowhere" in neither.
  write("Mod/rotationsets.json", R"({"rotationSet": [{"name": "Hinge", "rotation": [{"up": "X"}]}]})");
  write("Mod/set.json", partSet(partEntry(kUuidA, R"("rotationSet": "Hinge")") + ", " +
                                partEntry(kUuidB, R"("rotationSet": "PropY")") + ", " +
                                partEntry(kUuidC, R"("rotationSet": "Nowhere")")));
  ShapeModContent mod;
  // Both paths go in one ShapeModContent, so the mod's own sets are known when its parts ask for
  // them by name.
  mod.m_sRotationSetPath = modKey() + "/rotationsets.json";
  mod.m_vecShapeSetPaths = {modKey() + "/set.json"};
  manager().loadModShapeSets({mod});
  ShapeManager& m = manager();
  // The entry writes the bare name, but the mod's set is stored under the mod uuid followed by the
  // name, so the lookup has to add that prefix.
  EXPECT_EQ(m.findDefinition(uuid(kUuidA))->m_iRotationSet,
            m.m_rotationNameMap.at(std::string(kModUuid) + "Hinge"));
  EXPECT_EQ(m.findDefinition(uuid(kUuidB))->m_iRotationSet, m.m_rotationNameMap.at("PropY"));
  // An unknown name costs the part only its rotation set: it is still defined, with "Default", and
  // the error line names the text.
  EXPECT_EQ(m.findDefinition(uuid(kUuidC))->m_iRotationSet, m.m_rotationNameMap.at("Default"));
  EXPECT_TRUE(errorContains("Rotation set name not found: Nowhere"));
}

TEST_F(ShapePartTest, JointIsHiddenInMenuCreation) {
  writeDefaultRotationSets();
  write("Data/set.json", partSet(partEntry(kUuidA, R"("bearing": {}, "showInInventory": true)") + ", " +
                                 partEntry(kUuidB, R"("showInInventory": true)")));
  // The mode is in place before the set is read, so both entries are loaded under it.
  manager().setGameMode(EGameMode::MenuCreation);
  manager().loadShapeSet("$GAME_DATA/set.json", 1, 0);
  // The joint is hidden although its entry asks to be shown, while the plain part with the same
  // key stays visible.
  EXPECT_FALSE(manager().getShapeFlags(uuid(kUuidA)) & ShapeFlag::ShowInInventory);
  EXPECT_TRUE(manager().getShapeFlags(uuid(kUuidB)) & ShapeFlag::ShowInInventory);
}

TEST_F(ShapePartTest, SideTablesKeepTheFirstDefinition) {
  // A is defined twice with different side data, and B and C carry an autoTool that cannot be
  // used.
  ShapeManager& m = loadSet(partSet(
      partEntry(kUuidA, std::string(R"("plantable": {"n": 1}, "edible": 3, "autoTool": ")") + kUuidD + "\"") +
      ", " + partEntry(kUuidA, R"("plantable": {"n": 2}, "characterShape": {"c": 1}, "name": "Second")") +
      ", " + partEntry(kUuidB, R"("autoTool": 12)") + ", " +
      partEntry(kUuidC, R"("autoTool": "not-a-uuid")")));
  // The definition itself is replaced by the later entry, unlike the side tables checked next.
  EXPECT_EQ(m.getShapeName(uuid(kUuidA)), "Second");
  // The second entry's plantable value of 2 does not replace the first one's 1.
  EXPECT_EQ(m.getPlantableData(uuid(kUuidA))["n"].asInt(), 1);
  // Edible data from the first entry survives a redefinition that does not mention it, and a plain
  // number is accepted as the value.
  EXPECT_EQ(m.getEdibleData(uuid(kUuidA)).asInt(), 3);
  // The first entry had no characterShape, so the second one's is the first for this table and is
  // kept.
  EXPECT_EQ(m.getCharacterShapeData(uuid(kUuidA))["c"].asInt(), 1);
  EXPECT_EQ(m.getAutoTool(uuid(kUuidA)), uuid(kUuidD));
  // An autoTool that is not text gives the nil uuid, the same as having no tool.
  EXPECT_EQ(m.getAutoTool(uuid(kUuidB)), UidNil);
  EXPECT_TRUE(m.exists(uuid(kUuidC))); // a malformed tool uuid drops only the key
  EXPECT_TRUE(errorContains("partList[3].autoTool is not a valid uuid"));
  // Two plantable entries for one uuid still list it once.
  EXPECT_EQ(m.getPlantableUuids(), std::vector<Uuid>{uuid(kUuidA)});
  EXPECT_TRUE(m.getPlantableData(uuid(kUuidB)).isNull());
}

// A part built as one of several shapes by its rotation: the variants in order, each answering for
// the part; a malformed list drops only the key.
TEST_F(ShapePartTest, RotationVariantsAreListedInOrderAndAnswerForTheirPart) {
  // A names C and D before they are defined further down, so a variant list does not need its
  // shapes to be loaded yet. B's list has a number in it.
  ShapeManager& m = loadSet(partSet(
      partEntry(kUuidA, std::string(R"("rotationVariants": [")") + kUuidC + "\", \"" + kUuidD + "\"]") +
      ", " + partEntry(kUuidB, std::string(R"("rotationVariants": [")") + kUuidC + "\", 7]") + ", " +
      partEntry(kUuidC) + ", " + partEntry(kUuidD)));
  EXPECT_TRUE(m.hasRotationVariants(uuid(kUuidA)));
  EXPECT_TRUE(m.hasRotationVariants(uuid(kUuidD))) << "a variant answers for its part";
  EXPECT_EQ(m.getRotationVariantCount(uuid(kUuidA)), 2u);
  // Asked through a variant, the count is that of the whole list it belongs to, here 2.
  EXPECT_EQ(m.getRotationVariantCount(uuid(kUuidC)), 2u);
  EXPECT_EQ(m.getRotationVariant(uuid(kUuidA), 0), uuid(kUuidC));
  // The index also refers to the part's list when a variant asks: position 1 is D whoever asks.
  EXPECT_EQ(m.getRotationVariant(uuid(kUuidD), 1), uuid(kUuidD));
  // The faulty list drops no more than the key, so B is defined but has no variants.
  EXPECT_TRUE(m.exists(uuid(kUuidB)));
  EXPECT_FALSE(m.hasRotationVariants(uuid(kUuidB)));
  EXPECT_TRUE(errorContains("partList[1].rotationVariants must be a list of uuids"));
  // Without variants: one, with an error line; past the end: the last, with the assertion.
  EXPECT_EQ(m.getRotationVariantCount(uuid(kUuidB)), 1u);
  EXPECT_TRUE(errorContains("No rotation variants for {" + std::string(kUuidB) + "}"));
  EXPECT_EQ(m.getRotationVariant(uuid(kUuidA), 5), uuid(kUuidD));
}

TEST_F(ShapePartTest, ModEffectReplacesTheEffectNameWhenTheModHasIt) {
  writeDefaultRotationSets();
  write("Mod/set.json", partSet(partEntry(kUuidA, R"("thruster": {"effect": "Flame", "ragdollFile": 12})") +
                                ", " + partEntry(kUuidB, R"("thruster": {"effect": "Smoke"})")));
  // Stands in for the effect table and knows one name, the mod uuid followed by "Flame". It is set
  // before the load, since the loader picks the names it stores.
  manager().setEffectLookup([](const std::string& s) { return s == std::string(kModUuid) + "Flame"; });
  manager().loadShapeSet(modKey() + "/set.json", 8, 1);
  EXPECT_EQ(manager().findDefinition(uuid(kUuidA))->m_controllerData["effect"].asString(),
            std::string(kModUuid) + "Flame");
  EXPECT_EQ(manager().findDefinition(uuid(kUuidA))->m_controllerData["ragdollFile"].asString(), "12");
  // No effect exists under the mod's prefix for "Smoke", so the name stays as written.
  EXPECT_EQ(manager().findDefinition(uuid(kUuidB))->m_controllerData["effect"].asString(), "Smoke");
}

// Wrong types in part entries refuse the entry with file and key; the entries before it stay.
struct BadPartCase {
  const char* szMembers;
  // The path of the key below partList[1], nested where the fault is nested, such as
  // pipe.openings[0].side.
  const char* szKey;
};

class ShapeBadPartTest : public ShapeTestFixture, public ::testing::WithParamInterface<BadPartCase> {};

TEST_P(ShapeBadPartTest, WrongValueRefusesThePart) {
  // The faulty entry sits between two good ones, so the test sees both what stays and what is no
  // longer read.
  ShapeManager& m = loadSet(
      partSet(partEntry(kUuidA) + ", " + partEntry(kUuidB, GetParam().szMembers) + ", " + partEntry(kUuidC)));
  EXPECT_TRUE(errorContains(std::string("set.json': partList[1].") + GetParam().szKey)) << allErrors();
  EXPECT_TRUE(m.exists(uuid(kUuidA)));
  EXPECT_FALSE(m.exists(uuid(kUuidB)));
  EXPECT_FALSE(m.exists(uuid(kUuidC)));
}

// 1e300 is a valid JSON number but too large for a float, so it counts as a wrong value. For pipe
// sides only the type is judged here: the number 3 refuses the part.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeBadPartTest,
    ::testing::Values(
        BadPartCase{R"("sticky": 5)", "sticky"}, BadPartCase{R"("rotationSet": {})", "rotationSet"},
        BadPartCase{R"("destroyTime": "slow")", "destroyTime"}, BadPartCase{R"("harvest": "yes")", "harvest"},
        BadPartCase{R"("previewRotation": [1, 0, 0, 0, 1, 0, 0, 0, 1e300])", "previewRotation"},
        BadPartCase{R"("pipe": {"openings": [{"side": 3}]})", "pipe.openings[0].side"},
        BadPartCase{R"("pipe": {"openings": [{"side": "+X", "x": "1"}]})", "pipe.openings[0].x"}),
    namedBy([](const BadPartCase& c) { return c.szMembers; }));

TEST_F(ShapePartTest, RenderableOfAnotherTypeIsRefused) {
  // A number is neither of the two accepted forms, and it gets a message of its own, not the one
  // for a part without a renderable.
  ShapeManager& m = loadSet(partSet(std::string(R"({"uuid": ")") + kUuidA +
                                    R"(", "renderable": 4, "box": {"x": 1, "y": 1, "z": 1}})"));
  EXPECT_FALSE(m.exists(uuid(kUuidA)));
  EXPECT_TRUE(errorContains("partList[0].renderable must be an object or a path"));
}

} // namespace

} // namespace shape_part_test
