// The value kinds and the common namespaces every VM gets (bv.vec3, bv.quat, bv.color, bv.uuid,
// bv.json, bv.util, bv.log and the base functions), called from Lua as a script would: each row
// is an expression and the text of its result, or the text its error must contain. Every call,
// good or failing, must leave the Lua stack as it found it.
#include "core/io/DirectoryManager.h"
#include "scriptapi/ScriptApiValues.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include "script/LuaVM.h"
#include "script/ScriptApiMembers.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace value_kinds_script_test {

namespace {

// Runs small Lua chunks in one VM per test and compares the outcome as text. The test framework
// builds a new fixture object for each test, so a chunk can't see what another test left behind,
// but the rows within one test share the VM. Rows keep their variables local, so their order
// matters only through things outside Lua, such as files and log lines.
class ValueKindsScriptTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The namespaces are installed before the VM is built, since nothing afterwards registers bv
    // with this VM and the first row already calls it.
    ScriptApi::installCommonNamespaces();
    m_pVM = std::make_unique<LuaVM>(nullptr, 0);
  }
  void TearDown() override {
    // The VM is closed while the registration list is still set; only then is the list cleared, so
    // that the process-wide pointer doesn't carry over into the next test.
    m_pVM.reset();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // The result of a chunk's "return" as text (tostring), or "error: " and the message.
  std::string run(const std::string& sChunk) {
    lua_State* L = m_pVM->getState();
    // The height before the chunk serves twice: to tell whether the chunk returned something, and
    // to restore the stack at the end.
    const int iTop = lua_gettop(L);
    std::string sOut;
    // luaL_dostring compiles and then runs in protected mode, so a syntax error comes back the
    // same way as a runtime error: a non-zero result with the message on top of the stack. On
    // success the chunk's results, however many, lie above iTop.
    if (luaL_dostring(L, sChunk.c_str()) != 0) {
      sOut = std::string("error: ") + lua_tostring(L, -1);
    } else if (lua_gettop(L) > iTop) {
      // Conversion goes through the Lua function tostring, not lua_tostring directly, because
      // userdata such as a Uuid has text only through its metatable. Only the first result, at
      // iTop + 1, is converted; that is why rows may return gsub(...) as it is, whose second
      // result is the number of replacements. A chunk that returns nothing gives an empty string.
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, iTop + 1);
      lua_call(L, 1, 1);
      sOut = lua_tostring(L, -1);
    }
    // Drops the results, the converted text or the error message in one go. It must come after
    // sOut is filled, because the pointer from lua_tostring is valid only while its string is
    // still held by Lua.
    lua_settop(L, iTop);
    return sOut;
  }

  // One case: a chunk and its outcome. Both are borrowed pointers, so text built at run time must
  // outlive the table. Numbers are expected as tostring prints them here, whole values without a
  // fraction, as in "321".
  struct Row {
    const char* szChunk;
    const char* szExpected; // the whole text of a result, or a part of an error
  };
  // Takes the table as pointer and count, which callers get from std::size. The EXPECT macros
  // don't stop the loop, so a failing row is reported with its chunk and the rows after it still
  // run.
  void check(const Row* pRows, size_t uCount) {
    for (size_t i = 0; i < uCount; ++i) {
      const std::string sOut = run(pRows[i].szChunk);
      const std::string sExpected = pRows[i].szExpected;
      // The prefix "error: " selects the comparison and is 7 characters long, so substr(7) leaves
      // the bare message. That is searched for as a part, because Lua usually puts the chunk's
      // name and line in front of a message. For example "error: Division by zero" looks for
      // "Division by zero" anywhere in the output. Results without the prefix must match in full.
      if (sExpected.rfind("error: ", 0) == 0)
        EXPECT_NE(sOut.find(sExpected.substr(7)), std::string::npos) << pRows[i].szChunk << " gave " << sOut;
      else
        EXPECT_EQ(sOut, sExpected) << pRows[i].szChunk;
    }
  }

  // A fixture member, so it exists before SetUp builds the VM and is still there after TearDown
  // has closed it. Tests search it for the lines their chunks logged.
  LogCapture m_log{LogCapture::Asserts::Apart};
  std::unique_ptr<LuaVM> m_pVM;
};

// Vec3 is a reference in Lua: after w = v, writing w.x changes v.x too, while unary minus gives a
// new vector and leaves its operand alone. Comparison with < goes component by component: (1, 5,
// 0) is less than (1, 6, -9) because x ties and y decides, so z isn't looked at.
TEST_F(ValueKindsScriptTest, Vec3ArithmeticMembersAndErrors) {
  // safeNormalize hands back its fallback as given, so z stays 5 and isn't scaled to 1. Opposite
  // directions have no single turning axis; the row fixes the choice to a half turn with y = -1.
  // One zero component in a divisor is enough for a refusal, a number may stand only to the right
  // of a vector in a product, and '12' is refused although plain Lua would convert it. The 1/0
  // call appears twice because a row can check only one continuous piece of the message: first the
  // argument's position, then its reason.
  const Row rows[] = {
      {"local v = bv.vec3.new(1, 2, 3) return v.x + v.y * 10 + v.z * 100", "321"},
      {"return (bv.vec3.new(1, 2, 3) * 2).z", "6"},
      {"return (bv.vec3.new(1, 2, 3) + bv.vec3.new(1, 1, 1)).y", "3"},
      {"return (bv.vec3.new(1, 2, 3) - bv.vec3.one()).x", "0"},
      {"return (-bv.vec3.new(1, 2, 3)).y", "-2"},
      {"local v = bv.vec3.new(1, 2, 3) local n = -v return v.y", "2"},
      {"return bv.vec3.new(3, 4, 0):length()", "5"},
      {"return bv.vec3.new(1, 0, 0):dot(bv.vec3.new(0, 1, 0))", "0"},
      {"return bv.vec3.new(1, 0, 0):cross(bv.vec3.new(0, 1, 0)).z", "1"},
      {"return bv.vec3.new(1, 5, 0) < bv.vec3.new(1, 6, -9)", "true"},
      {"return bv.vec3.new(1, 2, 3) == bv.vec3.new(1, 2, 3)", "true"},
      {"local v = bv.vec3.new(1, 2, 3) local w = v w.x = 3 return v.x", "3"},
      {"return bv.vec3.safeNormalize(bv.vec3.zero(), bv.vec3.new(0, 0, 5)).z", "5"},
      {"return bv.vec3.getRotation(bv.vec3.new(1, 0, 0), bv.vec3.new(-1, 0, 0)).y", "-1"},
      {"return bv.vec3.new(1, 2, 3).__typeid", "10003"},
      {"return type(bv.vec3.new(1, 2, 3).normalize)", "function"},
      {"return bv.vec3.zero():normalize()", "error: Vector must not be of length zero"},
      {"return bv.vec3.new(1, 2, 3) / 0", "error: Division by zero"},
      {"return bv.vec3.new(1, 2, 3) / bv.vec3.new(1, 0, 1)", "error: Division by zero"},
      {"return 2 * bv.vec3.new(1, 2, 3)", "error: bad argument #1"},
      {"return bv.vec3.new(1, 2, 1/0)", "error: bad argument #3"},
      {"return bv.vec3.new(1, 2, 1/0)", "error: finite number expected, got inf"},
      {"return bv.vec3.new(1, 2, '12')", "error: number expected, got string"},
      {"return bv.vec3.new(1, 2)", "error: Expected 3 arguments (got 2)"},
      {"local v = bv.vec3.new(1, 2, 3) v.w = 1", "error: Unknown member 'w' in userdata"},
      {"local v = bv.vec3.new(1, 2, 3) v.normalize = 1", "error: Unknown member 'normalize' in userdata"},
      {"return bv.vec3.new(1, 2, 3).nothing", "error: Unknown member 'nothing' in userdata"},
      {"return bv.vec3.dot(bv.quat.identity(), bv.vec3.one())", "error: Vec3 expected, got userdata"},
  };
  check(rows, std::size(rows));
}

// Quaternions are not normalised on the way in. angleAxis with an axis of length 2 and angle pi
// gives z = sin(pi / 2) * 2 = 2, and getRight of (0, 0, 2, 0) gives x = 1 - 2 * 2 * 2 = -7.
// Multiplying a vector by that same quaternion gives -1, the result for a unit quaternion, so the
// two paths must not be merged without changing what scripts get.
TEST_F(ValueKindsScriptTest, QuatColorAndUuid) {
  // A number as a colour reads as RRGGBBAA: 0xFF000080 has red 255 and alpha 128. The constructor
  // holds components to 0..1, so 2 becomes 1 and -1 becomes 0, but assigning c.r = 2 does not; its
  // hex text then starts with "fe", the low byte of 2 * 255 = 510 = 0x1fe. A random uuid can be
  // checked only by its fixed places: character 15 is the version, 4, and character 20 is one of
  // 8, 9, a or b, which gsub turns into "v".
  const Row rows[] = {
      {"return bv.quat.identity(1, 2).w", "1"},
      {"local q = bv.quat.angleAxis(math.pi, bv.vec3.new(0, 0, 2)) return q.z", "2"},
      {"return bv.quat.getRight(bv.quat.new(0, 0, 2, 0)).x", "-7"},
      {"local q = bv.quat.new(0, 0, 2, 0) local v = q * bv.vec3.new(1, 0, 0) return v.x", "-1"},
      {"local q = bv.quat.angleAxis(0.5, bv.vec3.new(0, 0, 1)) return bv.quat.slerp(q, q, 0.3) == q", "true"},
      {"return bv.quat.new(0, 0, 0)", "error: Expected 4 arguments (got 3)"},
      {"return bv.color.new()", "error: Expected at least 1 arguments (got 0)"},
      {"return bv.color.new(1, 1, 1, 1, 1)", "error: Expected at most 4 arguments (got 5)"},
      {"local c = bv.color.new(0xFF000080) return c.r .. ' ' .. c.g .. ' ' .. math.floor(c.a * 255 + 0.5)",
       "1 0 128"},
      {"local c = bv.color.new(2, -1, 0.5) return c.r .. ' ' .. c.g .. ' ' .. c.b .. ' ' .. c.a",
       "1 0 0.5 1"},
      {"local c = bv.color.new('abc') return c.r + c.g + c.b + c.a", "4"},
      {"local c = bv.color.new('zzzzzz') return c.r + c.g + c.b + c.a", "0"},
      {"local c = bv.color.new(1, 0, 0) c.r = 2 return c:getHexStr():sub(1, 2)", "fe"},
      {"local c = bv.color.new(0.5, 0, 0.25, 1) / 0 return c.r .. ' ' .. c.g .. ' ' .. c.b", "1 0 1"},
      {"return bv.uuid.new(''):isNil() and bv.uuid.new('00000000-0000-0000-0000-000000000000'):isNil()",
       "true"},
      {"return bv.uuid.isNil(nil)", "true"},
      {"return tostring(bv.uuid.new('6BA7B810-9DAD-11D1-80B4-00C04FD430C8'))",
       "6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
      {"return bv.uuid.new('6BA7B810-9DAD-11D1-80B4-00C04FD430C8') == "
       "bv.uuid.new('6ba7b810-9dad-11d1-80b4-00c04fd430c8')",
       "true"},
      // The RFC 4122 version-5 uuid of the DNS namespace and "python.org".
      {"return tostring(bv.uuid.generateNamed(bv.uuid.new('6ba7b810-9dad-11d1-80b4-00c04fd430c8'), "
       "'python.org'))",
       "886313e1-3b8a-5372-9b90-0c9aee199e5d"},
      {"return bv.uuid.new('6ba7b8109dad11d180b400c04fd430c8')",
       "error: invalid uuid '6ba7b8109dad11d180b400c04fd430c8'!"},
      {"local a = tostring(bv.uuid.generateRandom()) return a:sub(15, 15) .. (a:sub(20, 20)):gsub('[89ab]', "
       "'v')",
       "4v"},
      {"local u = bv.uuid.getNil() u.x = 1", "error: Unknown member 'x' in userdata"},
  };
  check(rows, std::size(rows));
}

// The namespace getters and setters of each component, the squared length, the inverse and the
// forward axis: setters write the value as given (a colour unclamped), getters read it back, and a
// refused call leaves the value as it was.
TEST_F(ValueKindsScriptTest, ComponentGettersSettersLengthInverseAndForwardAxis) {
  // The values are sums of powers of two, such as 0.125 and 0.75, so they are stored exactly and
  // can be compared as text. The inverse is only the conjugate, right for unit quaternions: (0.5,
  // 0, 0, 0.5) gives x = -0.5, where dividing by the squared length 0.5 would give -1. getAt
  // doesn't normalise either: (2, 0, 0, 0) gives z = 1 - 2 * 2 * 2 = -7. The last three rows catch
  // the refusal with pcall and then read the component, to show that arguments are checked before
  // anything is written.
  const Row rows[] = {
      {"local v = bv.vec3.new(1, 2, 3) bv.vec3.setX(v, 7) bv.vec3.setY(v, -1) bv.vec3.setZ(v, 0.5) "
       "return bv.vec3.getX(v) .. ' ' .. bv.vec3.getY(v) .. ' ' .. bv.vec3.getZ(v) .. ' ' .. v.x",
       "7 -1 0.5 7"},
      {"return bv.vec3.length2(bv.vec3.new(1, 2, 3)) .. ' ' .. bv.vec3.new(3, 4, 0):length2()", "14 25"},
      {"local q = bv.quat.identity() bv.quat.setX(q, 0.5) bv.quat.setY(q, -0.25) bv.quat.setZ(q, 0.125) "
       "bv.quat.setW(q, 0.75) return bv.quat.getX(q) .. ' ' .. bv.quat.getY(q) .. ' ' .. bv.quat.getZ(q) .. "
       "' ' "
       ".. bv.quat.getW(q) .. ' ' .. q.w",
       "0.5 -0.25 0.125 0.75 0.75"},
      {"local q = bv.quat.inverse(bv.quat.new(0.5, -0.25, 0.125, 0.75)) return q.x .. ' ' .. q.y .. ' ' .. "
       "q.z .. "
       "' ' .. q.w",
       "-0.5 0.25 -0.125 0.75"},
      {"local q = bv.quat.new(0.5, 0, 0, 0.5) local r = bv.quat.inverse(q) return tostring(q.x) .. ' ' .. "
       "r.x",
       "0.5 -0.5"},
      {"local a = bv.quat.getAt(bv.quat.angleAxis(math.pi / 2, bv.vec3.new(1, 0, 0))) "
       "local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end return r(a.x) .. ' ' .. r(a.y) .. ' "
       "' .. "
       "r(a.z)",
       "0 -1 0"},
      {"local a = bv.quat.getAt(bv.quat.new(2, 0, 0, 0)) return a.x .. ' ' .. a.y .. ' ' .. a.z", "0 0 -7"},
      {"local c = bv.color.new(0, 0, 0, 0) bv.color.setR(c, 2) bv.color.setG(c, 0.5) bv.color.setB(c, -1) "
       "bv.color.setA(c, 0.25) return bv.color.getR(c) .. ' ' .. bv.color.getG(c) .. ' ' .. bv.color.getB(c) "
       ".. ' ' "
       ".. bv.color.getA(c) .. ' ' .. c.r",
       "2 0.5 -1 0.25 2"},
      {"return bv.vec3.setX(bv.vec3.zero())", "error: Expected 2 arguments (got 1)"},
      {"return bv.vec3.setY(bv.vec3.zero(), 1 / 0)", "error: finite number expected"},
      {"return bv.vec3.getZ(5)", "error: Vec3 expected"},
      {"return bv.vec3.length2(bv.quat.identity())", "error: Vec3 expected"},
      {"return bv.vec3.getX(bv.vec3.zero(), 1)", "error: Expected 1 arguments (got 2)"},
      {"return bv.quat.setW(bv.quat.identity(), 'a')", "error: number expected, got string"},
      {"return bv.quat.getY(bv.vec3.zero())", "error: Quat expected"},
      {"return bv.quat.inverse(bv.quat.identity(), bv.quat.identity())",
       "error: Expected 1 arguments (got 2)"},
      {"return bv.quat.getAt()", "error: Expected 1 arguments (got 0)"},
      {"return bv.color.setG(bv.color.new(1, 1, 1), 0 / 0)", "error: finite number expected"},
      {"return bv.color.getB(bv.quat.identity())", "error: Color expected"},
      {"return bv.color.getA(bv.color.new(1, 1, 1), 1)", "error: Expected 1 arguments (got 2)"},
      {"local v = bv.vec3.new(1, 2, 3) pcall(bv.vec3.setX, v, 1 / 0) return v.x", "1"},
      {"local q = bv.quat.identity() pcall(bv.quat.setZ, q, 'x') return q.z", "0"},
      {"local c = bv.color.new(1, 1, 1) pcall(bv.color.setR, c, 0 / 0) return c.r", "1"},
  };
  check(rows, std::size(rows));
}

// The gsub calls strip the writer's line breaks and indentation, so these rows fix the content and
// not the layout; a separate row fixes the closing newline. Arrays read from JSON start at index 1
// in Lua, so a[1] of [5, 6] is 5.
TEST_F(ValueKindsScriptTest, JsonUtilAndBaseFunctions) {
  // clamp applies the upper bound last, so with crossed bounds the upper one wins: 5 is raised to
  // 10, then cut to 0. lerp holds its factor to 1, giving 4 where 1.5 would reach 5.
  // positiveModulo takes the sign of the divisor here: -7 = -3 * 3 + 2. smoothstep with equal
  // edges acts as a step instead of dividing by the zero width. The global type differs from plain
  // Lua's: without an argument it returns "no value" instead of raising an error, and it names a
  // value kind, "Color", instead of "userdata".
  const Row rows[] = {
      {"return bv.json.writeJsonString({1, 2, 3}):gsub('%s', '')", "[1.0,2.0,3.0]"}, // numbers are JSON reals
      {"return bv.json.writeJsonString({a = 1}):gsub('%s', '')", "{\"a\":1.0}"},
      {"return bv.json.writeJsonString({a = 1}):sub(-1) == '\\n'", "true"},
      // Named keys make an object whatever the walk meets first; the list entries have no name.
      {"return bv.json.writeJsonString({7, 8, a = 1, b = {2, c = 'x'}}):gsub('%s', '')",
       "{\"a\":1.0,\"b\":{\"c\":\"x\"}}"},
      {"return bv.json.parseJsonString('{\"a\": [5, 6]}').a[1]", "5"},
      {"return bv.json.open('$GAME_DATA/../../etc/passwd')", "error: is not located in a valid directory"},
      {"return bv.util.clamp(5, 10, 0)", "0"},
      {"return bv.util.lerp(2, 4, 1.5)", "4"},
      {"return bv.util.positiveModulo(-7, 3)", "2"},
      {"return bv.util.smoothstep(1, 1, 2)", "1"},
      {"return bv.util.smoothstep(1, 1, 0)", "0"},
      {"return bv.util.easing('easeinquad', 0.25)", "0.25"},
      {"return type(bv.version)", "string"},
      {"return bv.exists(bv.vec3.zero())", "true"},
      {"return bv.exists(nil)", "false"},
      {"return type()", "no value"},
      {"return type(bv.color.new(1, 1, 1))", "Color"},
  };
  check(rows, std::size(rows));
}

// The turns, the nearest axis, Euler angles, the smoother step, a basis's rotation, the log lines and
// the file check, each with its refusals. "r" rounds to thousandths (no negative zero).
TEST_F(ValueKindsScriptTest, TurnsAxesStepsLogLinesAndFileChecks) {
  // Declared ahead of the static addKey call and alive until the test ends, so that the path key
  // is in place while the rows run.
  DirectoryManager directories;
  TempDir dir;
  // fileExists is tested against the real disk, so this file must be there before the rows run;
  // missing.json is not written, which makes its row false and not an error. A path that leaves
  // the root raises an error instead of answering false.
  writeAll(dir.path() / "there.json", "{}");
  DirectoryManager::addKey("$GAME_DATA", dir.path().string());
  // Quarter turns computed with floating point leave remainders near zero instead of exact zeros,
  // so exact text would not match. With r, a component of -0.00000004 becomes floor(0.49996) /
  // 1000 = 0. The rotation rows also fix the direction of turning: about x, y goes to z; about y,
  // z goes to x; about z, x goes to y.
  const Row rows[] = {
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local v = bv.vec3.new(0, 1, 0):rotateX(math.pi / 2) return r(v.x) .. ' ' .. r(v.y) .. ' ' .. r(v.z))",
       "0 0 1"},
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local v = bv.vec3.rotateY(bv.vec3.new(0, 0, 1), math.pi / 2) return r(v.x) .. ' ' .. r(v.y) .. ' ' .. r(v.z))",
       "1 0 0"},
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local v = bv.vec3.new(1, 0, 0):rotateZ(math.pi / 2) return r(v.x) .. ' ' .. r(v.y) .. ' ' .. r(v.z))",
       "0 1 0"},
      {"return bv.vec3.new(0, 1, 0):rotateX(1 / 0)", "error: finite number expected, got inf"},
      {"return bv.vec3.new(0, 1, 0):rotateX()", "error: Expected 2 arguments (got 1)"},
      {"return bv.vec3.rotateZ(5, 1)", "error: Vec3 expected, got number"},
      // The axis of the largest component by size, signed as that component.
      {"local a = bv.vec3.closestAxis(bv.vec3.new(-3, 1, 0)) return a.x .. ' ' .. a.y .. ' ' .. a.z",
       "-1 0 0"},
      {"local a = bv.vec3.closestAxis(bv.vec3.new(2, -5, 1)) return a.x .. ' ' .. a.y .. ' ' .. a.z",
       "0 -1 0"},
      {"local a = bv.vec3.closestAxis(bv.vec3.new(-1, -2, -3)) return a.x .. ' ' .. a.y .. ' ' .. a.z",
       "0 0 -1"},
      {"local a = bv.vec3.closestAxis(bv.vec3.new(0.5, 0.25, 0.75)) return a.x .. ' ' .. a.y .. ' ' .. a.z",
       "0 0 1"},
      {"return bv.vec3.closestAxis()", "error: Expected 1 arguments (got 0)"},
      // A quarter turn about z as Euler angles (degrees) turns x onto y.
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local v = bv.quat.fromEuler(bv.vec3.new(0, 0, 90)) * bv.vec3.new(1, 0, 0)
          return r(v.x) .. ' ' .. r(v.y) .. ' ' .. r(v.z))",
       "0 1 0"},
      {"return bv.quat.fromEuler(1)", "error: Vec3 expected, got number"},
      {"return bv.util.smootherstep(0, 1, 0.5)", "0.5"},
      {"return bv.util.smootherstep(0, 1, -1) .. ' ' .. bv.util.smootherstep(0, 1, 2)", "0 1"},
      {"return bv.util.smootherstep(0, 1, 0 / 0)", "error: finite number expected"},
      {"return bv.util.smootherstep(0, 1)", "error: Expected 3 arguments (got 2)"},
      // x along y and z along x: the quarter turn about z that maps x onto y.
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local q = bv.util.axesToQuat(bv.vec3.new(0, 1, 0), bv.vec3.new(0, 0, 1))
          local v = q * bv.vec3.new(1, 0, 0) return r(v.x) .. ' ' .. r(v.y) .. ' ' .. r(v.z))",
       "0 1 0"},
      {"return bv.util.axesToQuat(bv.vec3.zero())", "error: Expected 2 arguments (got 1)"},
      {"return bv.util.axesToQuat(bv.vec3.zero(), 3)", "error: Vec3 expected, got number"},
      {"bv.log.info('hello', 3) bv.log.warning('careful') return 1", "1"},
      {"return bv.json.fileExists('$GAME_DATA/there.json')", "true"},
      {"return bv.json.fileExists('$GAME_DATA/missing.json')", "false"},
      {"return bv.json.fileExists('$GAME_DATA/../../etc/passwd')",
       "error: is not located in a valid directory"},
      {"return bv.json.fileExists()", "error: Expected 1 arguments (got 0)"},
      {"return bv.json.fileExists(5)", "error: string expected, got number"},
  };
  check(rows, std::size(rows));
  // Either joining of the two arguments is accepted, with or without a space; the test requires
  // only that both reach one line in order.
  EXPECT_TRUE(m_log.contains("hello3") || m_log.contains("hello 3")) << m_log.all();
  EXPECT_TRUE(m_log.contains("careful")) << m_log.all();
}

// A script saves JSON only into its own content: the table written there reads back, while the
// game's data, another content, a description file and a path out of every root are refused and
// write nothing. The other vector and rotation helpers and the error log line go with it.
TEST_F(ValueKindsScriptTest, JsonSavesIntoTheCallersOwnContentOnly) {
  DirectoryManager directories;
  // Three separate directories stand for the game's data, the caller's content and another
  // content, so a file written in the wrong place can be told apart afterwards.
  TempDir game, mine, theirs;
  const Uuid uidMine = Uuid::fromString("3c1f0a52-9d7e-4b6a-8e21-5f4a3b2c1d0e");
  const Uuid uidTheirs = Uuid::fromString("7a2b3c4d-5e6f-4a1b-9c2d-3e4f5a6b7c8d");
  DirectoryManager::addKey("$GAME_DATA", game.path().string());
  DirectoryManager::addKey("$CONTENT_" + uidMine.toString(), mine.path().string());
  DirectoryManager::addKey("$CONTENT_" + uidTheirs.toString(), theirs.path().string());
  // This makes uidMine the caller. save compares it with the content id in the path, so the paths
  // to mine and theirs, alike except for that id, get opposite answers.
  m_pVM->m_uidEnvironment = uidMine;
  const std::string sMine = "$CONTENT_" + uidMine.toString();
  const std::string sTheirs = "$CONTENT_" + uidTheirs.toString();
  // Saving and reading back happen in one chunk, so the row proves the round trip: answer 42
  // joined with list[2], which is 'b', gives "42b". The number comes back without a fraction.
  const std::string sSave = "bv.json.save({ answer = 42, list = { 'a', 'b' } }, '" + sMine +
                            "/saved.json') "
                            "local t = bv.json.open('" +
                            sMine + "/saved.json') return t.answer .. t.list[2]";
  const std::string sGame = "return bv.json.save({}, '$GAME_DATA/saved.json')";
  const std::string sOther = "return bv.json.save({}, '" + sTheirs + "/saved.json')";
  // The directory is the caller's own, so it is the file name that gets this path refused.
  const std::string sDescription = "return bv.json.save({}, '" + sMine + "/Description.json')";
  // The path begins with the caller's own key and leaves it through the .. parts. The expected
  // message is the one about a valid directory, not the one about content ids, so a matching key
  // at the front isn't enough.
  const std::string sOut = "return bv.json.save({}, '" + sMine + "/../../etc/saved.json')";
  const std::string sCount = "return bv.json.save({})";
  // The first six rows hold c_str() pointers into the strings above. These must stay named locals
  // that are left unchanged until check returns; a temporary built inside the table would leave a
  // dangling pointer.
  const Row rows[] = {
      {sSave.c_str(), "42b"},
      {sGame.c_str(), "error: is not located in the same content id as the caller"},
      {sOther.c_str(), "error: is not located in the same content id as the caller"},
      {sDescription.c_str(), "error: not a valid call point."},
      {sOut.c_str(), "error: is not located in a valid directory"},
      {sCount.c_str(), "error: Expected 2 arguments (got 1)"},
      {R"(local a, b = bv.vec3.new(1, 5, -2), bv.vec3.new(3, 0, -1)
          local lo, hi = bv.vec3.min(a, b), a:max(b)
          return lo.x .. ' ' .. lo.y .. ' ' .. lo.z .. ' / ' .. hi.x .. ' ' .. hi.y .. ' ' .. hi.z)",
       "1 0 -2 / 3 5 -1"},
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local v = bv.vec3.new(1, 0, 0):rotate(math.pi / 2, bv.vec3.new(0, 0, 2))
          return r(v.x) .. ' ' .. r(v.y) .. ' ' .. r(v.z))",
       "0 1 0"},
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local u = bv.quat.getUp(bv.quat.angleAxis(math.pi / 2, bv.vec3.new(0, 0, 1)))
          return r(u.x) .. ' ' .. r(u.y) .. ' ' .. r(u.z))",
       "-1 0 0"},
      {"return bv.vec3.min(bv.vec3.zero())", "error: Expected 2 arguments (got 1)"},
      {"return bv.vec3.rotate(bv.vec3.zero(), 1 / 0, bv.vec3.one())", "error: finite number expected"},
      {"return bv.quat.getUp(bv.vec3.zero())", "error: Quat expected"},
      {"bv.log.error('it broke', 7) return 1", "1"},
  };
  check(rows, std::size(rows));
  // The disk is checked as well as the messages, since an error text alone wouldn't show whether a
  // file was created before the refusal.
  EXPECT_TRUE(std::filesystem::exists(mine.path() / "saved.json"));
  for (const std::filesystem::path& p :
       {game.path() / "saved.json", theirs.path() / "saved.json", mine.path() / "Description.json"})
    EXPECT_FALSE(std::filesystem::exists(p)) << p;
  // Only the bv.log.error line may count. The refused calls reach run as Lua errors, so a refusal
  // that also logged an error would raise this number above 1.
  EXPECT_EQ(m_log.errorCount(), 1u) << m_log.all();
  EXPECT_TRUE(m_log.contains("it broke")) << m_log.all();
}

// Curves through their control points (numbers held between them, Vec3 not), and turns snapped to
// the nearest quarter turns.
TEST_F(ValueKindsScriptTest, CurvesAndQuarterTurnSnapping) {
  // The numbers follow from the Bernstein weights. bezier2(0, 4, 0, 0.25) is 2 * 0.75 * 0.25 * 4 =
  // 1.5. For bezier3 at 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, so the Vec3 row gives y = 3/8 *
  // 3 + 3/8 * 3 = 2.25. With numbers, a parameter of 2 or -1 gives the end or the start point. In
  // the snapping rows, -100 degrees about x goes to -90, which turns y onto -z.
  const Row rows[] = {
      {"return bv.util.bezier2(0, 2, 4, 0.5)", "2"},
      {"return bv.util.bezier2(0, 4, 0, 0.25)", "1.5"},
      {"return bv.util.bezier2(0, 2, 4, 2) .. ' ' .. bv.util.bezier2(0, 2, 4, -1)", "4 0"},
      {"return bv.util.bezier3(0, 0, 4, 4, 0.5)", "2"},
      {"return bv.util.bezier3(0, 0, 4, 4, 0) .. ' ' .. bv.util.bezier3(0, 0, 4, 4, 1)", "0 4"},
      {"return bv.util.bezier2(0, 2, 4)", "error: Expected 4 arguments (got 3)"},
      {"return bv.util.bezier3(0, 0, 4, 4, 0 / 0)", "error: finite number expected"},
      {"return bv.util.bezier3(0, 'a', 4, 4, 1)", "error: number expected, got string"},
      {R"(local v = bv.vec3.bezier2(bv.vec3.zero(), bv.vec3.new(2, 0, 0), bv.vec3.new(2, 2, 0), 0.5)
          return v.x .. ' ' .. v.y .. ' ' .. v.z)",
       "1.5 0.5 0"},
      {R"(local v = bv.vec3.bezier3(bv.vec3.zero(), bv.vec3.new(0, 3, 0), bv.vec3.new(3, 3, 0),
                                    bv.vec3.new(3, 0, 0), 0.5)
          return v.x .. ' ' .. v.y .. ' ' .. v.z)",
       "1.5 2.25 0"},
      {"return bv.vec3.bezier2(bv.vec3.zero(), bv.vec3.zero(), 1, 0.5)", "error: Vec3 expected, got number"},
      {"return bv.vec3.bezier3(bv.vec3.zero(), bv.vec3.zero(), bv.vec3.zero(), 0.5)",
       "error: Expected 5 arguments (got 4)"},
      {"return bv.vec3.bezier2(bv.vec3.zero(), bv.vec3.zero(), bv.vec3.zero(), 1 / 0)",
       "error: finite number expected"},
      // 80 degrees about z snaps to a quarter turn; 30 degrees to none.
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local v = bv.quat.round90(bv.quat.angleAxis(math.rad(80), bv.vec3.new(0, 0, 1))) * bv.vec3.new(1, 0, 0)
          return r(v.x) .. ' ' .. r(v.y) .. ' ' .. r(v.z))",
       "0 1 0"},
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local v = bv.quat.round90(bv.quat.angleAxis(math.rad(30), bv.vec3.new(0, 0, 1))) * bv.vec3.new(1, 0, 0)
          return r(v.x) .. ' ' .. r(v.y) .. ' ' .. r(v.z))",
       "1 0 0"},
      {R"(local function r(x) return math.floor(x * 1000 + 0.5) / 1000 end
          local v = bv.quat.round90(bv.quat.angleAxis(math.rad(-100), bv.vec3.new(1, 0, 0))) * bv.vec3.new(0, 1, 0)
          return r(v.x) .. ' ' .. r(v.y) .. ' ' .. r(v.z))",
       "0 0 -1"},
      {"return bv.quat.round90()", "error: Expected 1 arguments (got 0)"},
      {"return bv.quat.round90(bv.vec3.zero())", "error: Quat expected"},
  };
  check(rows, std::size(rows));
}

// The member tables the value kinds installed, as a tool that lists what scripts reach sees them.
TEST_F(ValueKindsScriptTest, ValueKindsRecordTheirMembers) {
  // The lists are compared as vectors, so the order counts as well as the names. They hold the
  // components only: normalize and __typeid can be reached on a Vec3 but are not recorded here,
  // and a Uuid, which has methods such as isNil but no components, gives an empty list.
  const std::vector<std::string> vec3 = ScriptApi::memberNames("Vec3");
  EXPECT_EQ(vec3, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(ScriptApi::memberNames("Quat"), (std::vector<std::string>{"x", "y", "z", "w"}));
  EXPECT_EQ(ScriptApi::memberNames("Color"), (std::vector<std::string>{"r", "g", "b", "a"}));
  EXPECT_TRUE(ScriptApi::memberNames("Uuid").empty());
}

} // namespace

} // namespace value_kinds_script_test
