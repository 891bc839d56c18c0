// bv.noise in a VM made after the program's common namespaces are installed: the deterministic
// noise against values computed independently (wrapping 32-bit integer arithmetic, 32-bit float
// steps), the properties the functions promise, random numbers in their ranges, and the argument
// checks.
#include "scriptapi/ScriptApiNoise.h"

#include "renderer/dx11/SimplexNoise.h"
#include "script/LuaVM.h"
#include "script/ScriptApiPush.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace noise_script_test {

namespace {

class NoiseScriptTest : public ::testing::Test {
protected:
  void SetUp() override {
    ScriptApi::installCommonNamespaces();
    m_pVM = std::make_unique<LuaVM>(nullptr, 0);
  }
  void TearDown() override {
    m_pVM.reset();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // The value of a Lua expression; NaN, with the error text, when it raises.
  double eval(const std::string& sExpression) {
    lua_State* L = m_pVM->getState();
    m_sError.clear();
    if (luaL_dostring(L, ("return " + sExpression).c_str()) != 0) {
      m_sError = lua_tostring(L, -1);
      lua_settop(L, 0);
      return std::nan("");
    }
    const double dValue = lua_tonumber(L, -1);
    lua_settop(L, 0);
    return dValue;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  std::unique_ptr<LuaVM> m_pVM;
  std::string m_sError;
};

TEST_F(NoiseScriptTest, DeterministicNoiseMatchesIndependentValues) {
  struct Row {
    const char* szCall;
    double dExpected;
  };
  // Computed by an independent implementation of the same definitions.
  const Row rows[] = {
      {"bv.noise.intNoise2d(0, 0, 0)", 0},
      {"bv.noise.intNoise2d(1, 0, 0)", 631814740},
      {"bv.noise.intNoise2d(0, 1, 0)", 1471090911},
      {"bv.noise.intNoise2d(5, -3, 42)", 292173633},
      {"bv.noise.intNoise2d(-100000, 77, -1)", 1916574705},
      {"bv.noise.intNoise2d(2147483647, 1, 1)", 593403347},
      {"bv.noise.floatNoise2d(0, 0, 0)", double(float(-0.2817909838631749))},
      {"bv.noise.floatNoise2d(3, -2, 7)", -0.5517669320106506},
      {"bv.noise.floatNoise2d(0.5, 0.25, 1)", -0.24855640530586243},
      {"bv.noise.floatNoise2d(-1.75, 10.5, -3)", 0.280028373003006},
      {"bv.noise.floatNoise2d(100.125, -0.5, 123456)", -0.8533833026885986},
      {"bv.noise.octaveNoise2d(0.5, 0.25, 3, 1)", 0.05205743759870529},
      {"bv.noise.octaveNoise2d(12.75, -3.5, 5, 9)", 0.04639216139912605},
      {"bv.noise.octaveNoise2d(1.5, 2.5, 20, 0)", 0.8655229806900024}, // past 16 octaves
  };
  for (const Row& row : rows)
    EXPECT_EQ(eval(row.szCall), row.dExpected) << row.szCall << " " << m_sError;
  const Row perlin[] = {
      {"bv.noise.perlinNoise2d(0.5, 0.25, 1)", -0.11562311370563094},
      {"bv.noise.perlinNoise2d(-1.75, 10.5, -3)", 0.15701950957170707},
  };
  for (const Row& row : perlin)
    EXPECT_NEAR(eval(row.szCall), row.dExpected, 1e-12) << row.szCall << " " << m_sError;
}

TEST_F(NoiseScriptTest, PropertiesOfTheNoiseFunctions) {
  using namespace ScriptApi::Noise;
  for (int32_t iSeed : {0, 1, -7, 2000000000}) {
    for (int32_t x : {-3, 0, 4}) {
      for (int32_t y : {-1, 0, 9}) {
        // At a lattice point value noise is the lattice value, gradient noise is 0.
        const int32_t n = int32_t(uint32_t(x) + 57u * uint32_t(y) + 58u * uint32_t(iSeed));
        EXPECT_EQ(floatNoise2d(float(x), float(y), iSeed), float(latticeValue(n)));
        EXPECT_EQ(perlinNoise2d(float(x), float(y), iSeed), 0.0);
        EXPECT_GE(intNoise2d(x, y, iSeed), 0);
      }
    }
    // One octave is value noise under the first octave's seed.
    EXPECT_EQ(octaveNoise2d(1.3f, -2.7f, 1, iSeed), floatNoise2d(1.3f, -2.7f, iSeed + 865425));
  }
  EXPECT_TRUE(std::isnan(octaveNoise2d(1.0f, 1.0f, 0, 3)));
  EXPECT_GT(latticeValue(0), -1.0);
  // Simplex noise is the renderer's.
  EXPECT_EQ(eval("bv.noise.simplexNoise2d(0.3, 1.7)"), double(SimplexNoise::simplexNoise2d(0.3f, 1.7f)));
  EXPECT_EQ(eval("bv.noise.simplexNoise1d(-4.25)"), double(SimplexNoise::simplexNoise1d(-4.25f)));
}

TEST_F(NoiseScriptTest, RandomNumbersAndSpread) {
  for (int i = 0; i < 200; ++i) {
    const double dValue = eval("bv.noise.randomRange(2, 5)");
    EXPECT_GE(dValue, 2.0);
    EXPECT_LE(dValue, 5.0 + 1e-5);
  }
  double dSum = 0.0;
  for (int i = 0; i < 400; ++i)
    dSum += eval("bv.noise.randomNormalDistribution(10, 0.5)");
  EXPECT_NEAR(dSum / 400.0, 10.0, 0.2);
  // The spread turns the direction within the cone and keeps its length; the result is a Vec3.
  lua_State* L = m_pVM->getState();
  lua_register(L, "forward", [](lua_State* S) {
    ScriptApi::pushVec3(S, Vec3(0.0f, 0.0f, 2.0f));
    return 1;
  });
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(luaL_dostring(L, "return bv.noise.gunSpread(forward(), 10.0)"), 0) << lua_tostring(L, -1);
    const float* p = static_cast<const float*>(luaL_checkudata(L, -1, "Vec3"));
    const Vec3 result(p[0], p[1], p[2]);
    EXPECT_NEAR(glm::length(result), 2.0f, 1e-4f);
    EXPECT_LE(std::acos(std::clamp(result.z / 2.0f, -1.0f, 1.0f)), 10.0f * 3.14159265f / 180.0f + 1e-4f);
    lua_settop(L, 0);
  }
}

TEST_F(NoiseScriptTest, ArgumentsAreChecked) {
  struct Row {
    const char* szCall;
    const char* szError;
  };
  const Row rows[] = {
      {"bv.noise.intNoise2d(1, 2)", "Expected 3 arguments (got 2)"},
      {"bv.noise.simplexNoise1d(1, 2)", "Expected 1 arguments (got 2)"},
      {"bv.noise.floatNoise2d('a', 1, 1)", "number expected, got string"},
      {"bv.noise.floatNoise2d(1e39, 1, 1)", "finite number expected"},
      {"bv.noise.intNoise2d(1, 2, 'x')", "integer expected, got string"},
      {"bv.noise.randomNormalDistribution(0, 1/0)", "finite number expected"},
      {"bv.noise.gunSpread(1, 2)", "Vec3 expected"},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(std::isnan(eval(row.szCall))) << row.szCall;
    EXPECT_NE(m_sError.find(row.szError), std::string::npos) << row.szCall << " -> " << m_sError;
  }
}

} // namespace

} // namespace noise_script_test
