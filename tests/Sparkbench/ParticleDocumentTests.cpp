// The particle system document read from and written to its file form: defaults, older key forms,
// limits, guids, the keys the writer leaves out, and bad input.
#include "Sparkbench/ParticleSystemData.h"
#include "Sparkbench/SparkbenchEffects.h"
#include "core/Util.h"
#include "support/LogCapture.h"

#include <json/reader.h>

#include <gtest/gtest.h>

namespace particle_document_tests {

using namespace ParticleForms;

namespace {

// The result of parse is ignored, so the text given here has to be valid JSON; a slip in a test's
// literal shows only in the expectations that follow.
Json::Value json(const std::string& sText) {
  Json::Value value;
  Json::Reader().parse(sText, value);
  return value;
}

// The document of a system whose emitters are given as JSON text.
struct Document {
  ParticleSystemData data;
  // Takes the text of a whole JSON array, brackets included, and wraps it in the outer objects.
  // EXPECT is used because ASSERT returns from the function on failure, which a constructor does
  // not allow; a failed read is reported and the test goes on.
  explicit Document(const std::string& sEmitters) {
    std::string sError;
    EXPECT_TRUE(data.readJson(json(R"({"system": {"emitters": )" + sEmitters + "}}"), sError)) << sError;
  }
  // The index is checked by at(), so a missing emitter throws instead of reading past the end. The
  // reference points into data, so it must not outlive the Document or a new read.
  EmitterData& emitter(size_t i = 0) { return data.getSystem()->emitters.at(i); }
};

// Sorted here so that the lists in the tests can be written alphabetically without relying on the
// order in which the JSON library hands out names.
std::vector<std::string> keysOf(const Json::Value& object) {
  std::vector<std::string> vecKeys = object.getMemberNames();
  std::sort(vecKeys.begin(), vecKeys.end());
  return vecKeys;
}

} // namespace

// A key the file leaves out means what the game plays; a new emitter starts from the editor's own
// values, which it writes.
TEST(ParticleDocument, AnEmptyEmitterReadsAsTheGamePlaysItAndANewOneStartsFromTheEditorsValues) {
  // Two roots are needed: one with nothing at all, and one whose sub-emitter is just as empty, to
  // show that nesting does not change the defaults.
  Document document(R"([{}, {"sub": [{}]}])");
  const EmitterData& root = document.emitter();
  EXPECT_EQ(root.name, "no name");
  EXPECT_EQ(root.emissionRate, 1);
  EXPECT_FLOAT_EQ(root.duration, 0.0f);
  EXPECT_EQ(root.maxParticles, 1);
  EXPECT_FALSE(root.keepLocal);
  EXPECT_EQ(root.softParticlesBias, 512);
  EXPECT_EQ(root.sceneBlend, 0);
  // A missing direction type reads as 2, whereas a new emitter has 0, the value written as "shape"
  // in the next test. This is why the writer cannot drop the key for a new emitter.
  EXPECT_EQ(root.directionType, 2);
  // One row and one column give 1 * 10 + 1 = 11, so a single expectation covers both numbers.
  EXPECT_EQ(root.tileRows * 10 + root.tileColumns, 11);
  EXPECT_FLOAT_EQ(root.coneAngle, 25.0f) << "a shape the emitter does not use keeps the editor's start";
  EXPECT_FALSE(root.isSubEmitter);
  const EmitterData& sub = document.emitter(1).subEmitters.at(0);
  // The flag follows from where the emitter sits in the document; no key in the text sets it.
  EXPECT_TRUE(sub.isSubEmitter);
  EXPECT_EQ(sub.emissionRate, 1);
  EXPECT_FLOAT_EQ(sub.duration, 0.0f);
  ParticleSystemData fresh;
  fresh.loadNew();
  const EmitterData& made = fresh.getSystem()->emitters.at(0);
  // Compare with the value 1 that the empty emitter got above. The two sets of defaults differ on
  // purpose, and merging them would change either what old files mean or what the editor starts
  // with.
  EXPECT_EQ(made.emissionRate, 10);
  EXPECT_FLOAT_EQ(made.duration, 1.0f);
  EXPECT_EQ(made.maxParticles, 100);
  EXPECT_TRUE(made.keepLocal);
  EXPECT_EQ(made.sceneBlend, 1);
  EXPECT_EQ(made.directionType, 0);
  EXPECT_FLOAT_EQ(document.data.getSystem()->scale, 1.0f);
  EXPECT_EQ(document.data.getSystem()->minQuality, 1);
}

// Guards the exact shape of a minimal file. The keys listed here are written even when untouched,
// since for most of them a missing key reads as something else: without emission_rate the 10 would
// come back as 1, and without max_particles the 100 would come back as 1.
TEST(ParticleDocument, ANewEmitterWritesOnlyItsAlwaysWrittenKeys) {
  ParticleSystemData document;
  document.loadNew();
  ASSERT_EQ(document.getSystem()->emitters.size(), 1u);
  const Json::Value root = document.writeJson();
  // The system's own settings, such as scale and minQuality, are at their defaults here and so
  // leave no key behind.
  EXPECT_EQ(keysOf(root["system"]), std::vector<std::string>{"emitters"});
  EXPECT_EQ(keysOf(root["system"]["emitters"][0]),
            (std::vector<std::string>{"direction_type", "duration", "emission_rate", "guid", "keep_local",
                                      "max_particles", "name", "scene_blend", "time_to_live"}));
  // The whole text is compared, so key order, the ".0" on whole floats and the enumeration names
  // are all part of what is checked. A new key that is always written has to be added both here
  // and to the list above.
  EXPECT_EQ(compactJsonText(root),
            R"({"system":{"emitters":[{"direction_type":"shape","duration":1.0,"emission_rate":10,"guid":0,)"
            R"("keep_local":true,"max_particles":100,"name":"no name","scene_blend":"alpha_blend",)"
            R"("time_to_live":1.0}]}})");
  EXPECT_EQ(document.writeFileText().back(), '\n');
}

// What the writer leaves out depends on the particle kind and the emitter's shape.
TEST(ParticleDocument, KindAndShapeDecideWhichKeysAreWritten) {
  // Each row is one emitter read from text and written again. A key in neither list is not
  // checked. For example, a circle given "box" and "surface" loses both on writing, while a
  // velocity of 1.00005 is left out because it lies within 1e-4 of the default 1.
  struct Case {
    const char* szEmitter;
    // Keys expected in the output even where the input did not give them: a bare cone, for
    // instance, writes cone_radius and cone_angle from its starting values.
    std::vector<std::string> vecPresent;
    // Often keys that the input did give, which shows that the writer drops settings that the
    // kind, shape or switch makes meaningless: normal_range goes unless normal is on, and the glow
    // values go unless glow is on.
    std::vector<std::string> vecAbsent;
  } const arrCases[] = {
      {R"({"type": "box", "box": [1, 2, 3], "surface": true})", {"box", "surface", "type"}, {"radius"}},
      {R"({"type": "circle", "box": [1, 2, 3], "surface": true})",
       {"radius", "circle_angle"},
       {"box", "surface"}},
      {R"({"type": "hemisphere", "surface": true})", {"sphere_radius", "surface"}, {"radius"}},
      {R"({"type": "cone"})", {"cone_radius", "cone_angle"}, {"sphere_radius"}},
      {R"({"type": "cylinder"})", {"cylinder_radius_start", "cylinder_radius_end", "cylinder_height"}, {}},
      {R"({"type": "mesh"})", {"emission_mesh", "emission_mesh_scale"}, {}},
      {R"({"particle": "mesh", "diffuse": "a.tga", "mesh": "m.mesh", "alpha": true, "shadows": true})",
       {"particle", "mesh", "mesh_size", "alpha"},
       {"diffuse", "scene_blend", "shadows"}},
      {R"({"particle": "debris", "renderable": "r.rend", "mass": 2, "collision_mesh": "c", "collision": "die"})",
       {"renderable", "mass", "collision_mesh", "mesh_size"},
       {"collision", "bounce", "scene_blend"}},
      {R"({"particle": "debris", "mass": 2, "collision_mesh": "c"})",
       {"mesh_size"},
       {"mass", "collision_mesh"}},
      {R"({"collision": "bounce", "bounce": [0.5, 0.1]})", {"collision", "bounce"}, {}},
      {R"({"normal_range": 2})", {}, {"normal_range"}},
      {R"({"normal": true, "normal_range": 2})", {"normal", "normal_range"}, {}},
      {R"({"start_color": "random", "color": [1, 0, 0, 1]})", {"start_color", "gradient"}, {"color"}},
      {R"({"color": [1, 0, 0, 1]})", {"color"}, {"start_color", "gradient"}},
      {R"({"direction_type": "shape", "direction": [1, 0, 0]})", {"direction_type"}, {"direction"}},
      {R"({"direction": [1, 0, 0]})", {"direction_type", "direction"}, {}},
      {R"({"direction_type": "constant", "direction": [1, 0, 0]})", {"direction"}, {}},
      {R"({"shape_rotation": [0.00001, 0, 0], "velocity": 1.00005, "width": [1, 0.5]})",
       {"width"},
       {"shape_rotation", "velocity"}},
      {R"({"params": 3, "color_fraction": 0.5})", {"params", "color_fraction"}, {}},
      {R"({"params": 1, "color_fraction": 0.5})", {"params", "color_fraction"}, {}},
      {R"({"params": 1})", {"params"}, {"color_fraction"}},
      {R"({"glow": true})", {"glow", "glow_strength", "glow_exposure"}, {}},
      {R"({"glow_strength": 3})", {}, {"glow", "glow_strength"}},
  };
  for (const Case& c : arrCases) {
    // A new document for each row, so that no setting of an earlier row can reach a later one.
    Document document(std::string("[") + c.szEmitter + "]");
    // Writes the one emitter without the system around it, so the keys can be looked up directly
    // in the result.
    const Json::Value emitter = document.data.writeEmitterJson(document.emitter());
    for (const std::string& sKey : c.vecPresent)
      EXPECT_TRUE(emitter.isMember(sKey)) << c.szEmitter << " writes " << sKey;
    for (const std::string& sKey : c.vecAbsent)
      EXPECT_FALSE(emitter.isMember(sKey)) << c.szEmitter << " leaves out " << sKey;
  }
}

TEST(ParticleDocument, TheGradientStartColourIsWrittenSortedByTime) {
  // The points come in the order 0, 1, 0.5 and must leave as 0, 0.5, 1. The first point is already
  // at time 0, so reading adds no extra one in front. The start colour has to be "random", or the
  // gradient would not be written at all.
  Document document(
      R"([{"start_color": "random", "gradient": {"control_point": [[0, [1, 0, 0, 1]], [1, [0, 0, 0, 1]], [0.5, [0, 1, 0, 1]]]}}])");
  const Json::Value emitter = document.data.writeEmitterJson(document.emitter());
  EXPECT_EQ(compactJsonText(emitter["gradient"]),
            R"({"control_point":[[0.0,[1.0,0.0,0.0,1.0]],[0.5,[0.0,1.0,0.0,1.0]],[1.0,[0.0,0.0,0.0,1.0]]]})");
}

TEST(ParticleDocument, OlderKeyFormsReadAsTheCurrentOnes) {
  // Both older texts must give this same document. In the first, system, technique and emitter are
  // arrays, the quota and depth have other names, and scene_blend and diffuse sit under material.
  // In the second, only the effects use the older name affector, and two empty techniques stand
  // beside emitters: they must be ignored, or extra emitters would appear.
  const char* szCurrent = R"({"system": {"emitters": [{"max_particles": 7, "scene_blend": "opaque",
      "emission_rate": 3, "diffuse": "a.tga", "z_offset": 2, "effects": [{"name": "Color"}]}]}})";
  const char* arrOlder[] = {
      R"({"system": [{"technique": [{"visual_particle_quota": 7, "material": {"scene_blend": "opaque",
          "diffuse": "a.tga"}, "emitter": [{"emission_rate": 3}], "default_particle_depth": 2,
          "affector": [{"name": "Color"}]}]}]})",
      R"({"system": {"emitters": [{"max_particles": 7, "scene_blend": "opaque", "emission_rate": 3,
          "diffuse": "a.tga", "z_offset": 2, "affector": [{"name": "Color"}]}],
          "technique": [{}, {}]}})",
  };
  ParticleSystemData current;
  std::string sError;
  ASSERT_TRUE(current.readJson(json(szCurrent), sError));
  for (const char* szOlder : arrOlder) {
    ParticleSystemData older;
    ASSERT_TRUE(older.readJson(json(szOlder), sError)) << szOlder;
    // Comparing the written text covers every key the writer puts out in one step, the guids
    // included. A field that the writer leaves out would not be noticed here.
    EXPECT_EQ(compactJsonText(older.writeJson()), compactJsonText(current.writeJson())) << szOlder;
  }
}

TEST(ParticleDocument, ParameterBitsAndMaterialNames) {
  const std::vector<std::string> vecMaterials = {"Rock", "Metal"};
  // The third hook supplies the material names. It returns a reference to the local vecMaterials,
  // so the hooks have to be cleared before this test ends.
  setParticleDocumentHooks({{}, {}, [&]() -> const std::vector<std::string>& { return vecMaterials; }});
  // 6 is 2 + 4, the colour and scale bits. 8 and 4096 touch none of the three flags. 1e12 is a
  // multiple of 4096, so its own low bits are all zero; the flags come on only because the number
  // is first clamped to 2147483647, which has every low bit set.
  Document document(R"([{"params": 6}, {"params": 8}, {"params": 4096}, {"params": 1e12},
      {"particle": "mesh", "material_name": "Metal"}, {"particle": "mesh", "material_name": "Glass"}])");
  EXPECT_FALSE(document.emitter(0).renderableParameter);
  EXPECT_TRUE(document.emitter(0).colorParameter);
  EXPECT_TRUE(document.emitter(0).scaleParameter);
  for (size_t i : {1, 2})
    EXPECT_FALSE(document.emitter(i).renderableParameter || document.emitter(i).colorParameter ||
                 document.emitter(i).scaleParameter);
  EXPECT_TRUE(document.emitter(3).renderableParameter && document.emitter(3).scaleParameter);
  // The emitter stores the position in the hook's list: "Metal" is second, so 1. A name that is
  // not in the list becomes -1.
  EXPECT_EQ(document.emitter(4).material, 1);
  EXPECT_EQ(document.emitter(5).material, -1);
  // Writing turns the index back into a name, so it too has to happen while the hook is still set.
  EXPECT_EQ(document.data.writeEmitterJson(document.emitter(4))["material_name"].asString(), "Metal");
  // Hooks are shared state; clearing them keeps later tests from calling a lambda whose captured
  // list is gone.
  setParticleDocumentHooks({});
}

TEST(ParticleDocument, GuidsRunDepthFirstAndRestartWithEveryRead) {
  // The guids 40 and 9 in the text must have no effect. Counting goes emitter first, then its
  // sub-emitters with all they hold, and then the emitter's own effects, which is why the first
  // root's "Color" gets 4, after both sub-emitters.
  const Json::Value root = json(R"({"system": {"emitters": [
      {"guid": 40, "sub": [{"effects": [{"name": "Scale", "guid": 9}]}, {}], "effects": [{"name": "Color"}]},
      {"effects": [{"name": "Pose"}]}]}})");
  // The second pass uses a fresh document, to show that the count does not carry on from one
  // document to another.
  for (int iRead = 0; iRead < 2; ++iRead) {
    ParticleSystemData document;
    std::string sError;
    ASSERT_TRUE(document.readJson(root, sError));
    // Read again into the same document: the count must restart at 0. Had it gone on, the first
    // root would now be 7, since the text holds seven numbered items.
    ASSERT_TRUE(document.readJson(root, sError));
    std::vector<EmitterData>& roots = document.getSystem()->emitters;
    EXPECT_EQ(roots[0].guid, 0);
    EXPECT_EQ(roots[0].subEmitters[0].guid, 1);
    EXPECT_EQ(roots[0].subEmitters[0].effects[0]->guid, 2);
    EXPECT_EQ(roots[0].subEmitters[1].guid, 3);
    EXPECT_EQ(roots[0].effects[0]->guid, 4);
    EXPECT_EQ(roots[1].guid, 5);
    EXPECT_EQ(roots[1].effects[0]->guid, 6);
    // The search goes down into sub-emitters and returns the element in the list itself, not a
    // copy.
    EXPECT_EQ(findEmitterByGuid(roots, 3), &roots[0].subEmitters[1]);
    // Emitters and effects share one run of numbers. 4 belongs to an effect, so the emitter search
    // finds nothing.
    EXPECT_EQ(findEmitterByGuid(roots, 4), nullptr);
    EXPECT_TRUE(hasEffectNamed(&roots[1], "Pose"));
    EXPECT_FALSE(hasEffectNamed(&roots[1], "Color"));
    // A null emitter is accepted and simply has no effects, so callers need not test for a missing
    // selection first.
    EXPECT_FALSE(hasEffectNamed(nullptr, "Pose"));
  }
}

TEST(ParticleDocument, LimitsLeaveTheExcessOutWithAWarning) {
  // Builds the text of a JSON array holding n copies of sItem, with commas between them only.
  auto repeat = [](const std::string& sItem, int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i)
      s += (i ? "," : "") + sItem;
    return s + "]";
  };
  // Has to exist before the first read, because the warnings are logged while the documents are
  // being built.
  LogCapture log;
  // One more than the limit: the first 32 are kept and the read still succeeds.
  Document roots(repeat("{}", 33));
  EXPECT_EQ(roots.data.getSystem()->emitters.size(), 32u);
  EXPECT_TRUE(log.contains("The loaded particle system uses more then the max 32 emitters."));
  Document subs("[{\"sub\": " + repeat("{}", 9) + "}]");
  EXPECT_EQ(subs.emitter().subEmitters.size(), 8u);
  EXPECT_TRUE(log.contains("The loaded particle system uses more then the max 8 sub emitters."));
  Document effects("[{\"effects\": " + repeat(R"({"name": "Color"})", 17) + "}]");
  EXPECT_EQ(effects.emitter().effects.size(), 16u);
  EXPECT_TRUE(log.contains("The loaded particle system uses more then the max 16 effects."));

  // The reads above share this log, so the number of depth warnings is taken beforehand and only
  // the difference is judged.
  const size_t uDepthWarnings = log.count("sub emitter depth.");
  // Six levels of sub-emitters below the root. Four are kept. The fifth is dropped along with the
  // one inside it, so there is one warning and not two.
  Document chain(R"([{"sub": [{"sub": [{"sub": [{"sub": [{"sub": [{"sub": [{}]}]}]}]}]}]}])");
  int iDepth = 0;
  // Follows the first sub-emitter down from the root and counts the steps, so the root itself is
  // depth 0.
  for (const EmitterData* p = &chain.emitter(); !p->subEmitters.empty(); p = &p->subEmitters[0])
    ++iDepth;
  EXPECT_EQ(iDepth, 4);
  EXPECT_EQ(log.count("The loaded particle system uses more then the max 4 sub emitter depth.") -
                uDepthWarnings,
            1u);
}

TEST(ParticleDocument, ASystemWithoutEmittersIsRefused) {
  struct Case {
    const char* szJson;
    // Compared as a whole string, so a changed message in the reader has to be changed here too,
    // letter for letter. Only a missing "emitters" key is refused; an empty array is accepted, as
    // a later test shows.
    const char* szError;
  } const arrCases[] = {
      {R"({})", "Cound not find system at root"},
      {R"({"system": [null]})", "Cound not find system's first element"},
      {R"({"system": {"scale": 2}})", "Cound not find emitters"},
      {R"([1, 2])", "Cound not find system at root"},
  };
  for (const Case& c : arrCases) {
    ParticleSystemData document;
    std::string sError;
    EXPECT_FALSE(document.readJson(json(c.szJson), sError)) << c.szJson;
    EXPECT_EQ(sError, c.szError);
  }
}

// Bad input is opened, not refused: each bad value is named with its file and takes its default.
TEST(ParticleDocument, BadValuesAreNamedWithTheirFileAndTakeTheirDefaults) {
  LogCapture log;
  // Each kind of mistake appears at least once: wrong types, an unknown name, numbers out of
  // range, an unknown effect and an array entry that is no object. The second emitter holds
  // numbers of the right type that fall outside what is allowed.
  const std::string sText = R"({"system": {"emitters": [{"name": "sparks", "emission_rate": "many",
      "max_particles": 1e20, "type": "star", "spawn_chance": 1.5, "sub_emit": "birth", "sub": 5, "velocity": {"fast": true}, "color": "red", "keep_local": 1,
      "effects": [{"name": "Colour"}, {"name": "Scale", "max_scale": [2], "axis": 3},
      {"name": "RotationBySpeed", "range": 4}, 7]}, {"emission_rate": -5, "effects": [{"name": "Pose",
      "index": 5}]}]}})";
  ParticleSystemData document;
  std::string sError;
  ASSERT_TRUE(document.readFileText(sText, "$GAME_DATA/Particles/bad.json", sError)) << sError;
  const EmitterData& emitter = document.getSystem()->emitters.at(0);
  EXPECT_EQ(emitter.name, "sparks");
  EXPECT_EQ(emitter.emissionRate, 1);
  // Too large is treated differently from wrong type: 1e20 is clamped to the largest 32-bit number
  // and does not fall back to the default of 1.
  EXPECT_EQ(emitter.maxParticles, 2147483647);
  EXPECT_EQ(emitter.shape, 0);
  EXPECT_EQ(emitter.velocity, (RangeValue{1.0f, 0.0f}));
  EXPECT_EQ(emitter.color, Color(0.0f, 0.0f, 0.0f, 1.0f)) << "what the game plays for it";
  EXPECT_TRUE(emitter.keepLocal);
  // 1.5 in the file comes out as 1.
  EXPECT_FLOAT_EQ(emitter.spawnChance, 1.0f);
  const EmitterData& second = document.getSystem()->emitters.at(1);
  // -5 is a proper number but no usable rate, so it ends as 1, the same as a missing key.
  EXPECT_EQ(second.emissionRate, 1);
  // A cast to a reference throws if the effect is of another kind, so the test fails instead of
  // reading the wrong object.
  EXPECT_EQ(dynamic_cast<const SparkbenchPoseEffect&>(*second.effects.at(0)).index, 2);
  // Four entries are given. "Colour" and 7 drop out, so Scale moves to index 0 and RotationBySpeed
  // to index 1.
  ASSERT_EQ(emitter.effects.size(), 2u) << "the unknown kind and the number are left out";
  const auto& scale = dynamic_cast<const SparkbenchScaleEffect&>(*emitter.effects[0]);
  EXPECT_FLOAT_EQ(scale.max_scale, 10.0f);
  // The 3 in the file is not what is being read: a number is no valid axis, as the line expected
  // below says, and the default happens to be 3 as well.
  EXPECT_EQ(scale.axis, 3);
  // Joined to every line below, so each message is checked for the file path as well as the key.
  const std::string sFile = "Particle system '$GAME_DATA/Particles/bad.json': key '";
  for (const char* szLine :
       {"emission_rate' must be a number, not 'many'", "max_particles' holds 1e+20, outside the 32-bit range",
        "type' names 'star', which is none of its names; its default 'point' is used",
        "velocity' must be a number or an array of numbers, not object", "color' must be a colour, not 'red'",
        "sub' must be an array of emitters, not a number", "max_scale' must be a number, not an array",
        "axis' must be a name, not a number", "range' must be an object, not a number"})
    EXPECT_TRUE(log.contains(sFile + szLine)) << szLine;
  EXPECT_TRUE(
      log.contains("Found unkown effect named 'Colour' in particle system '$GAME_DATA/Particles/bad.json'"));
}

TEST(ParticleDocument, TextThatIsNotJsonLeavesTheDocumentAsItWas) {
  ParticleSystemData document;
  document.loadNew();
  // A name that a new document would not have, so that a failed read which reset the document
  // would be noticed.
  document.getSystem()->emitters[0].name = "kept";
  LogCapture log;
  std::string sError;
  EXPECT_FALSE(
      document.readFileText("{\"system\": {\"emitters\": [", "$GAME_DATA/Particles/cut.json", sError));
  EXPECT_NE(sError.find("Failed to parse '$GAME_DATA/Particles/cut.json'"), std::string::npos) << sError;
  // Exactly one error line, so the failure is not reported a second time on its way up.
  EXPECT_EQ(log.errorCount(), 1u);
  EXPECT_EQ(document.getSystem()->emitters.at(0).name, "kept");
}

// A system whose last emitter was deleted is saved as a file that opens again.
TEST(ParticleDocument, ASystemWithoutEmittersWritesAFileThatReadsBack) {
  ParticleSystemData document;
  document.loadNew();
  document.getSystem()->emitters.clear();
  // The empty array must be written even though it holds nothing: a system without the "emitters"
  // key is refused on reading.
  EXPECT_EQ(compactJsonText(document.writeJson()), R"({"system":{"emitters":[]}})");
  std::string sError;
  EXPECT_TRUE(document.readFileText(document.writeFileText(), "empty.json", sError)) << sError;
}

// Numbers past the float range are clamped with a line naming the file and key; what is saved then
// is JSON that both readers take (never the writer's "1e+9999" for infinity), and reads back to the
// same text. A single-value range is written in the five-decimal form like every other number.
TEST(ParticleDocument, NumbersPastTheFloatRangeAreClampedAndSavedAsNumbersThatReadBack) {
  // 1e39 is a valid double but lies above the largest float, about 3.4e38. The rows put such a
  // number in a plain value, in either half of a range, and on the negative side.
  struct Case {
    const char* szEmitter;
    const char* szKey;
  };
  for (const Case& c :
       {Case{R"({"time_to_live": 1e39})", "time_to_live"}, Case{R"({"time_to_live": -1e39})", "time_to_live"},
        Case{R"({"time_to_live": [1e39, 2]})", "time_to_live"},
        Case{R"({"velocity": [0.5, -1e300]})", "velocity"}, Case{R"({"z_offset": 1e39})", "z_offset"}}) {
    SCOPED_TRACE(c.szEmitter);
    LogCapture log;
    ParticleSystemData document;
    std::string sError;
    // An empty emitter follows the bad one, so that the count checked after the second read shows
    // nothing behind the huge number was lost.
    const std::string sText = std::string(R"({"system": {"emitters": [)") + c.szEmitter + R"(, {}]}})";
    ASSERT_TRUE(document.readFileText(sText, "$GAME_DATA/Particles/huge.json", sError)) << sError;
    // Stops after "holds" because the number that follows differs from row to row.
    EXPECT_TRUE(log.contains("Particle system '$GAME_DATA/Particles/huge.json': key '" +
                             std::string(c.szKey) + "' holds "))
        << log.all();
    const std::string sWritten = document.writeFileText();
    EXPECT_EQ(sWritten.find("e+9999"), std::string::npos) << sWritten;
    Json::Value root;
    std::string sErrors;
    ASSERT_TRUE(parseJsonText(sWritten, root, sErrors)) << sErrors << sWritten;
    ParticleSystemData again;
    ASSERT_TRUE(again.readFileText(sWritten, "$GAME_DATA/Particles/huge.json", sError)) << sError;
    EXPECT_EQ(again.getSystem()->emitters.size(), 2u);
    // Writing what was read back must change nothing more: the clamped value has to be stable, or
    // each save would alter the file.
    EXPECT_EQ(again.writeFileText(), sWritten);
  }
  Document single(R"([{"time_to_live": 0.6}])");
  EXPECT_NE(single.data.writeFileText().find(R"("time_to_live":0.6)"), std::string::npos)
      << single.data.writeFileText();
}

} // namespace particle_document_tests
