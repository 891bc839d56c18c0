// bv.item as a script asks it of a small shape database: the kind tests by the definition's flags,
// the size, offset, colour and quality of a definition, the data a shape set attaches (converted to
// script values), the item lists, and what an unknown uuid answers; wrong counts and types raise.
#include "support/ScriptManagerFixture.h"

#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <string>

namespace item_script_test {

namespace {

const Uuid kBlock = testUuid(0x71), kBearing = testUuid(0x72), kPart = testUuid(0x73), kKit = testUuid(0x74),
           kSeed = testUuid(0x75), kUnknown = testUuid(0x7f);

class ItemScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    define(kBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, Vec3i(1, 1, 1));
    define(kBearing, ShapeFlag::Bearing | ShapeFlag::BoxCollision, Vec3i(1, 1, 1));
    ShapeDefinition& part = define(kPart, ShapeFlag::BoxCollision, Vec3i(1, 2, 3));
    part.m_eControllerType = ControllerType_Seat;
    part.m_uColor = 0x80FF0000u; // blue, half alpha
    part.m_iQualityLevel = 4;
    Json::Reader().parse(R"({"filename": "$CONTENT_DATA/Seat.lua", "data": {"speed": [1, 2]}})",
                         part.m_controllerData);
    define(kKit, ShapeFlag::Blueprint, Vec3i(0, 0, 0));
    define(kSeed, ShapeFlag::HarvestablePart | ShapeFlag::CylinderCollision, Vec3i(1, 1, 2));
    Json::Reader().parse(R"({"harvest": "corn", "cycles": 3})", m_shapes.m_plantableMap[kSeed]);
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::Game, 50);
    const std::pair<const char*, Uuid> names[] = {{"block", kBlock}, {"bearing", kBearing},
                                                  {"part", kPart},   {"kit", kKit},
                                                  {"seed", kSeed},   {"unknown", kUnknown}};
    for (const auto& [szName, uuid] : names) {
      ScriptApi::pushUuid(L, uuid);
      lua_setglobal(L, szName);
    }
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  ShapeDefinition& define(const Uuid& uuid, uint32_t uFlags, const Vec3i& size) {
    ShapeDefinition& def = m_shapes.m_shapeMap[uuid];
    def.m_uuid = uuid;
    def.m_uFlags = uFlags;
    def.m_size = size;
    return def;
  }
  ShapeManager m_shapes;
  int32_t m_iRef = -1;
};

TEST_F(ItemScriptTest, EachFunctionAnswersFromTheShapeDatabaseAndRefusesBadArguments) {
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  } rows[] = {
      // The kind tests, one column per uuid: block, bearing, part, kit, seed, unknown.
      {"local s = '' for _, f in ipairs({ 'isBlock', 'isJoint', 'isPart', 'isHarvestablePart', "
       "'isBlueprintShape' }) "
       "do for _, u in ipairs({ block, bearing, part, kit, seed, unknown }) do "
       "s = s .. (bv.item[f](u) and '1' or '0') end s = s .. ' ' end return s",
       false, "100000 010000 001010 000010 000100 "},
      {"return tostring(bv.item.isTool(part))", true, "false"},
      {"local s = bv.item.getShapeSize(part) return s.x .. s.y .. s.z", true, "123"},
      {"return bv.item.getShapeSize(kit)", true, "error: Shape not found {"},
      {"return bv.item.getShapeSize(unknown)", true, "error: Shape not found {"},
      // A box part's offset is its centre: half its size in metres (0.25 m cells).
      {"local o = bv.item.getShapeOffset(part) return o.x .. ' ' .. o.y .. ' ' .. o.z", true,
       "0.125 0.25 0.375"},
      {"local o = bv.item.getShapeOffset(unknown) return o.x .. o.y .. o.z", true, "000"},
      {"local c = bv.item.getShapeDefaultColor(part) return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. "
       "string.format('%.3f', c.a)",
       true, "0 0 1 0.502"},
      {"local c = bv.item.getShapeDefaultColor(unknown) return c.r + c.g + c.b + c.a", true, "0"},
      {"return bv.item.getQualityLevel(part) .. bv.item.getQualityLevel(unknown)", true, "40"},
      {"local p = bv.item.getPlantable(seed) return p.harvest .. p.cycles", true, "corn3"},
      {"return tostring(bv.item.getPlantable(part)) .. tostring(bv.item.getEdible(seed)) .. "
       "tostring(bv.item.getCharacterShape(seed))",
       true, "nilnilnil"},
      {"local d = bv.item.getFeatureData(part) return d.filename .. ' ' .. d.data.speed[2]", true,
       "$CONTENT_DATA/Seat.lua 2"},
      {"return tostring(bv.item.getFeatureData(unknown))", true, "nil"},
      {"local l = bv.item.getPlantableUuids() return #l .. tostring(l[1] == seed)", true, "1true"},
      {"local l = bv.item.getInteractablesUuidsOfType('seat') return #l .. tostring(l[1] == part)", true,
       "1true"},
      // A name it does not know asks for type 0: the four shapes without a controller.
      {"return #bv.item.getInteractablesUuidsOfType('lamp')", true, "4"},
      {"return bv.item.getInteractablesUuidsOfType(4)", true, "error: string expected, got number"},
      {"return bv.item.isBlock()", true, "error: Expected 1 arguments (got 0)"},
      {"return bv.item.isBlock(block, block)", true, "error: Expected 1 arguments (got 2)"},
      {"return bv.item.isPart('part')", true, "error: Uuid expected, got string"},
      {"return bv.item.getPlantableUuids(1)", true, "error: Expected 0 arguments (got 1)"},
  };
  for (const auto& row : rows) {
    const int iTop = lua_gettop(L);
    const std::string sResult = runChunk(m_iRef, row.szChunk, row.bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << row.szChunk;
    const std::string sExpected = row.szResult;
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << row.szChunk;
  }
}

} // namespace

} // namespace item_script_test
