// Every shipped particle system file, and every form a hand-written file may take, read into the
// editor's document and written back (what the preview plays and what a save leaves), makes the
// same systems through the game's reader as the file itself: the game's records are compared value
// by value (not the text).
#include "Sparkbench/ParticleSystemData.h"
#include "core/Util.h"
#include "effect/ParticleAffectors.h"
#include "effect/ParticleSystemManager.h"
#include "support/LogCapture.h"
#include "support/ShippedData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <typeinfo>

namespace shipped_particle_round_trip_tests {

namespace {

// Gathers differences instead of stopping at the first, so one failing system reports all that was
// found in it. An empty vecLines means the two sides are equal.
struct Differences {
  std::vector<std::string> vecLines;
  // Records without judging; the callers decide what counts as different. The stream prints six
  // significant digits, so two numbers that differ can look alike in the line: 100.0001 and
  // 100.0003 are reported, yet both print as 100.
  void add(const std::string& sPath, const char* szWhat, double a, double b) {
    std::ostringstream line;
    line << sPath << "." << szWhat << ": " << a << " in the file, " << b << " written back";
    vecLines.push_back(line.str());
  }
  // The allowance is absolute plus relative: about 0.000016 at a value of 1 and about 0.001 at
  // 1000, where a float itself is coarser. So 1/3 written as 0.33333 passes, being off by about
  // 0.0000033. The test is a negated "not greater", so a NaN on either side, or on both, is
  // reported; turning it into a plain ">" would let NaN through.
  void number(const std::string& sPath, const char* szWhat, double a, double b) {
    // Written numbers are cut to five decimals; anything more is a real difference.
    if (!(std::fabs(a - b) <= 1.5e-5 + 1e-6 * std::fabs(a))) add(sPath, szWhat, a, b);
  }
  // Strings have no allowance: case, slashes and an empty against a filled name all count.
  void text(const std::string& sPath, const char* szWhat, const std::string& a, const std::string& b) {
    if (a != b)
      vecLines.push_back(sPath + "." + szWhat + ": '" + a + "' in the file, '" + b + "' written back");
  }
};

// Relies on the names a, b, sPath and d in the function that uses it. The field's own spelling
// becomes the label, so SAME(material.fMass) reports "material.fMass". The cast to double lets
// flags, enums, integers and floats share one comparison.
#define SAME(field) d.number(sPath, #field, double(a.field), double(b.field))
// Expands to two statements without a final semicolon, so it must not be the body of an if or a
// loop without braces. The nested SAME still gets the full name, such as "timeToLive.fMin".
#define SAME_RANGE(field)                                                                                    \
  SAME(field.fMin);                                                                                          \
  SAME(field.fMax)
// Three statements, with the same restriction as SAME_RANGE.
#define SAME_VEC3(field)                                                                                     \
  SAME(field.x);                                                                                             \
  SAME(field.y);                                                                                             \
  SAME(field.z)

// A difference in length is one line, and then the nodes both sides have are still compared. With
// 3 nodes against 2, the size is reported and nodes 0 and 1 are checked. Order matters, as nodes
// are matched by index.
void compareGraph(const ParticleGraph& a, const ParticleGraph& b, const std::string& sPath, Differences& d) {
  d.number(sPath, "graph size", double(a.size()), double(b.size()));
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    d.number(sPath, "graph time", a[i].fTime, b[i].fTime);
    d.number(sPath, "graph value", a[i].fValue, b[i].fValue);
  }
}

// Works like compareGraph, with four channels per point. The alpha is included, which catches a
// three-component colour that gains a different opacity on one side.
void compareGradient(const ParticleGradient& a, const ParticleGradient& b, const std::string& sPath,
                     Differences& d) {
  d.number(sPath, "gradient size", double(a.size()), double(b.size()));
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    d.number(sPath, "gradient time", a[i].fTime, b[i].fTime);
    for (int c = 0; c < 4; ++c)
      d.number(sPath, "gradient colour", a[i].rgba[c], b[i].rgba[c]);
  }
}

// The parameters must stay named a and b for the SAME macros. Fields are listed by hand, so one
// added to ParticleEmitterDesc is not compared until it gets a line here.
void compareEmitter(const ParticleEmitterDesc& a, const ParticleEmitterDesc& b, const std::string& sPath,
                    Differences& d) {
  SAME(uParameterMask);
  SAME(fEmissionInterval);
  SAME_VEC3(position);
  SAME(iDirectionType);
  SAME_VEC3(direction);
  SAME(color.r);
  SAME(color.g);
  SAME(color.b);
  SAME(color.a);
  SAME(iEmissionMode);
  SAME(fDelay);
  SAME(fDuration);
  SAME(fRepeatDelay);
  SAME(fSpawnChance);
  SAME_RANGE(timeToLive);
  // Graphs and gradients label their lines with fixed words, so the member's name is added to the
  // path to tell which one differs.
  compareGraph(a.lifetimeGraph, b.lifetimeGraph, sPath + ".lifetimeGraph", d);
  SAME_RANGE(lifetimeMin);
  SAME_RANGE(lifetimeMax);
  SAME(bHasLifetimeGraph);
  SAME_RANGE(velocity);
  SAME_RANGE(friction);
  SAME_RANGE(rotation);
  SAME_RANGE(rotationSpeed);
  SAME_VEC3(rotationAxis);
  SAME_RANGE(angle);
  SAME_VEC3(sizeMin);
  SAME_VEC3(sizeMax);
  SAME_VEC3(forceVector);
  SAME_RANGE(wind);
  SAME(iSubEmit);
  SAME(iStartColorMode);
  SAME(iCollisionMode);
  SAME_RANGE(bounce);
  SAME(fLifetimeKeep);
  SAME(fColorFraction);
  compareGradient(a.startGradient, b.startGradient, sPath + ".startGradient", d);
  SAME(fRandomSpawnRadius);
  SAME(iShape);
  SAME(fShapeA);
  SAME(fShapeB);
  SAME(fShapeC);
  // Compared component by component, so the same rotation written with all four signs flipped
  // would be reported as a difference.
  SAME(shapeRotation.x);
  SAME(shapeRotation.y);
  SAME(shapeRotation.z);
  SAME(shapeRotation.w);
  SAME(uFlags);
}

// Compares two affectors through their base class: first the real type, then the fields of that
// type. A kind without a branch below is compared by type alone, so a new effect class needs its
// own branch here.
void compareAffector(const ParticleEngineEffect& pa, const ParticleEngineEffect& pb, const std::string& sPath,
                     Differences& d) {
  // Both are references to polymorphic objects, so typeid gives the real class. Returning on a
  // mismatch is what keeps the reference casts below from throwing std::bad_cast.
  if (typeid(pa) != typeid(pb)) {
    d.text(sPath, "kind", typeid(pa).name(), typeid(pb).name());
    return;
  }
  // The pointer cast gives null for another kind and the chain moves on to the next branch. Only
  // pa is probed; pb is already known to be of the same class.
  if (auto* p = dynamic_cast<const TextureAnimatorEffect*>(&pa)) {
    // These locals take the names a and b that SAME expects, now with the derived type.
    const auto &a = *p, &b = dynamic_cast<const TextureAnimatorEffect&>(pb);
    SAME(iEndIndex), SAME(iStartIndex), SAME(bRepeat), SAME(fFrameTime), SAME(iMode), SAME(iAnimation);
    SAME(bUseGraph);
    compareGraph(a.graph, b.graph, sPath, d);
  } else if (auto* p = dynamic_cast<const ScaleEffect*>(&pa)) {
    const auto &a = *p, &b = dynamic_cast<const ScaleEffect&>(pb);
    SAME(iAxis), SAME(fPeriod), SAME(bRepeat);
    compareGraph(a.graph, b.graph, sPath, d);
  } else if (auto* p = dynamic_cast<const VelocityEffect*>(&pa)) {
    const auto &a = *p, &b = dynamic_cast<const VelocityEffect&>(pb);
    SAME(iAxis), SAME(fPeriod), SAME(bRepeat), SAME(bLocal);
    compareGraph(a.graph, b.graph, sPath, d);
  } else if (auto* p = dynamic_cast<const CutoffEffect*>(&pa)) {
    const auto &a = *p, &b = dynamic_cast<const CutoffEffect&>(pb);
    SAME(fPeriod), SAME(bRepeat), SAME(fLength), SAME(fFade);
    compareGraph(a.graph, b.graph, sPath, d);
  } else if (auto* p = dynamic_cast<const ColorEffect*>(&pa)) {
    // The gradient is the one member compared for this kind, so no a and b are needed.
    compareGradient(p->gradient, dynamic_cast<const ColorEffect&>(pb).gradient, sPath, d);
  } else if (auto* p = dynamic_cast<const RotationBySpeedEffect*>(&pa)) {
    const auto &a = *p, &b = dynamic_cast<const RotationBySpeedEffect&>(pb);
    SAME(fSpeed), SAME(fMinSpeed), SAME(fMaxSpeed);
  } else if (auto* p = dynamic_cast<const RotationOverTimeEffect*>(&pa)) {
    const auto &a = *p, &b = dynamic_cast<const RotationOverTimeEffect&>(pb);
    SAME(iAxis), SAME(fPeriod), SAME(bRepeat), SAME(bLocal);
    compareGraph(a.graph, b.graph, sPath, d);
  } else if (auto* p = dynamic_cast<const PoseEffect*>(&pa)) {
    const auto &a = *p, &b = dynamic_cast<const PoseEffect&>(pb);
    SAME(fPeriod), SAME(bRepeat), SAME(uPoseIndex);
    compareGraph(a.graph, b.graph, sPath, d);
  }
}

// Compares one technique with its material, emitter and affectors, then calls itself for the
// sub-techniques. The path grows on the way down, so a difference may read
// "emitter0.sub1.emitter.fDelay". As in compareEmitter, a field without a line here is not
// compared.
void compareTechnique(const ParticleTechnique& a, const ParticleTechnique& b, const std::string& sPath,
                      Differences& d) {
  SAME(iParticleType), SAME(iMinQuality), SAME(iMaxParticles), SAME(bHidden);
  SAME(fWidth), SAME(fHeight), SAME(fDepth), SAME(fSortOffset);
  SAME(iBillboardType), SAME(iMeshType), SAME(iBillboardOrigin), SAME(iTileRows), SAME(iTileColumns);
  // SAME_RANGE can stand in this comma list because its inner semicolon merely splits the line
  // into two statements, one ending with fMin and the next starting with fMax.
  SAME(fTimeScale), SAME(fGlowStrength), SAME_RANGE(glowExposure), SAME(fCutoffLength), SAME(fCutoffFade);
  SAME(bHasCutoff), SAME(bHasBirthSubEmitters), SAME(bHasDeathSubEmitters);
  SAME(material.iBlendMode), SAME(material.fSoftParticleBias), SAME(material.fNormalRange);
  SAME(material.fMass), SAME(material.bAlpha), SAME(material.bShadows), SAME(material.bNormal);
  for (int i = 0; i < 3; ++i)
    SAME(material.arrShapeSize[i]);
  // The names are compared as the reader left them, so both sides must be read with the same
  // folder argument. Both callers see to that.
  d.text(sPath, "material.shapeUuid", a.material.shapeUuid.toString(), b.material.shapeUuid.toString());
  d.text(sPath, "material.sRenderable", a.material.sRenderable, b.material.sRenderable);
  d.text(sPath, "material.sCollisionMesh", a.material.sCollisionMesh, b.material.sCollisionMesh);
  d.text(sPath, "material.sMesh", a.material.sMesh, b.material.sMesh);
  d.text(sPath, "material.sDiffuse", a.material.sDiffuse, b.material.sDiffuse);
  d.text(sPath, "material.sNormalMap", a.material.sNormalMap, b.material.sNormalMap);
  d.text(sPath, "material.sAsgMap", a.material.sAsgMap, b.material.sAsgMap);
  d.text(sPath, "material.sAoMap", a.material.sAoMap, b.material.sAoMap);
  d.text(sPath, "material.sMaterialName", a.material.sMaterialName, b.material.sMaterialName);
  compareEmitter(a.emitter, b.emitter, sPath + ".emitter", d);
  // Affectors are matched by position. One lost in the middle shows up as a count difference and
  // probably as kind differences after it, so read the count line first.
  d.number(sPath, "affector count", double(a.vecAffectors.size()), double(b.vecAffectors.size()));
  for (size_t i = 0; i < std::min(a.vecAffectors.size(), b.vecAffectors.size()); ++i)
    compareAffector(*a.vecAffectors[i], *b.vecAffectors[i], sPath + ".affector" + std::to_string(i), d);
  // The recursion ends at a technique without sub-techniques, where both sizes are 0 and the loop
  // does not run.
  d.number(sPath, "sub count", double(a.vecSubTechniques.size()), double(b.vecSubTechniques.size()));
  for (size_t i = 0; i < std::min(a.vecSubTechniques.size(), b.vecSubTechniques.size()); ++i)
    compareTechnique(a.vecSubTechniques[i], b.vecSubTechniques[i], sPath + ".sub" + std::to_string(i), d);
}

#undef SAME
#undef SAME_RANGE
#undef SAME_VEC3

// The shipped particle system files: every .json of a Particles folder of the data tree but the
// lists of files.
std::vector<std::filesystem::path> shippedParticleFiles(const std::string& sData) {
  std::vector<std::filesystem::path> vecFiles;
  // This form of the iterator throws if the folder does not exist, so a wrong data path fails the
  // test with an exception.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sData)) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() != ".json" || path.parent_path().filename() != "Particles") continue;
    Json::Value root;
    std::string sErrors;
    // A file that fails to parse is not skipped: the condition is false for it and it joins the
    // list, where the round trip test then fails on it by name.
    if (parseJsonBytes(readFileToString(path.string()), root, sErrors) && root.isMember("particleSystemList"))
      continue;
    vecFiles.push_back(path);
  }
  // Directory order is unspecified. Sorting keeps the reports in a steady order and lets the
  // damage test, which picks files by index from a fixed seed, choose the same ones on each run.
  std::sort(vecFiles.begin(), vecFiles.end());
  return vecFiles;
}

// What the game plays from the file and from the editor's document of it, or the differences.
std::vector<std::string> playedDifferences(ParticleSystemManager& particles, const std::string& sText,
                                           ParticleSystemDesc& fromFile) {
  // The path splits in two: the text goes straight to the game's reader, and also through the
  // editor's document, its written text and then the same reader. fromFile is handed back so that
  // the caller can check the meaning of the values, not just their equality.
  ParticleScene& scene = *particles.getParticleScene(0);
  Json::Value original, written;
  std::string sErrors;
  // Each failure on the way comes back as a single line in the same list, so the caller needs just
  // one check for emptiness. fromFile is then left as it was passed in.
  if (!parseJsonBytes(sText, original, sErrors)) return {"the row is no JSON: " + sErrors};
  ParticleSystemData document;
  std::string sError;
  if (!document.readFileText(sText, "form.json", sError)) return {"the editor refused it: " + sError};
  if (!parseJsonBytes(document.writeFileText(), written, sErrors)) return {"written text: " + sErrors};
  ParticleSystemDesc fromDocument;
  bool bChanged = false;
  // Scene, folder and file name are the same for both reads, so that a difference can only come
  // from the two JSON values or from state left by the first read.
  particles.readSystem(scene, fromFile, "$GAME_DATA/Particles/", original, bChanged, "form.json");
  particles.readSystem(scene, fromDocument, "$GAME_DATA/Particles/", written, bChanged, "form.json");
  // The scene belongs to the manager, which the caller reuses for the next row, so its technique
  // list is emptied once both reads are done.
  scene.m_vecTechniques.clear();
  Differences d;
  d.number("system", "uParameterMask", fromFile.uParameterMask, fromDocument.uParameterMask);
  d.number("system", "technique count", double(fromFile.vecTechniques.size()),
           double(fromDocument.vecTechniques.size()));
  for (size_t i = 0; i < std::min(fromFile.vecTechniques.size(), fromDocument.vecTechniques.size()); ++i)
    compareTechnique(fromFile.vecTechniques[i], fromDocument.vecTechniques[i], "emitter" + std::to_string(i),
                     d);
  return d.vecLines;
}

} // namespace

// Hand-written forms of one emitter, each opened in the editor and in the game: what the editor
// previews and saves plays as the file does in the game, and that is what the file means.
TEST(ParticleFileForms, EveryFormPlaysInTheEditorAsInTheGame) {
  struct Row {
    const char* szForm;
    const char* szSystem; // the system object's members
    // Looks at the first technique read from the file itself, so that a mistake common to both
    // sides is still noticed, for instance a rate of 2.5 that must give an interval of 1 / 2.5 =
    // 0.4. Null leaves the row to the comparison alone.
    std::function<void(const ParticleTechnique&)> check;
  };
  const std::vector<Row> rows = {
      {"a colour of three components is opaque",
       R"("emitters": [{"color": [1, 0.5, 0.25], "max_particles": 8}])",
       [](const ParticleTechnique& t) { EXPECT_EQ(t.emitter.color.a, 1.0f); }},
      {"a start gradient's points of three components are opaque",
       R"("emitters": [{"start_color": "random", "gradient": {"control_point": [[0, [1, 0, 0]], [1, [0, 0, 1]]]}}])",
       [](const ParticleTechnique& t) {
         // Stops this lambda before the indexing below if points are missing; the loop over the
         // rows carries on.
         ASSERT_EQ(t.emitter.startGradient.size(), 2u);
         EXPECT_EQ(t.emitter.startGradient[0].rgba.a, 1.0f);
         EXPECT_EQ(t.emitter.startGradient[1].rgba.a, 1.0f);
       }},
      {"a range of four elements is min and max",
       R"("emitters": [{"angle": [10, 20, 30, 40], "velocity": [3, 2, 1]}])",
       [](const ParticleTechnique& t) {
         // Elements after the second are ignored: 30 and 40 appear in neither end.
         EXPECT_EQ(t.emitter.angle.fMin, 10.0f);
         EXPECT_EQ(t.emitter.angle.fMax, 20.0f);
         // The ends are not sorted: [3, 2, 1] keeps 3 as its minimum although 2 follows.
         EXPECT_EQ(t.emitter.velocity.fMin, 3.0f);
       }},
      {"size stands for every side",
       R"("scale": 0.5, "emitters": [{"size": 2}, {"size_min": 0.5, "size_max": 1.5}])",
       [](const ParticleTechnique& t) { EXPECT_GT(t.emitter.sizeMin.x, 0.2f); }},
      {"a disabled effect plays nothing",
       R"("emitters": [{"effects": [{"name": "Scale", "enabled": false, "control_point": [[0, 1], [1, 4]]}, {"name": "Cutoff", "length": 2}]}])",
       [](const ParticleTechnique& t) { EXPECT_EQ(t.vecAffectors.size(), 1u); }},
      {"texture_start_random picks a still frame",
       R"("emitters": [{"tiles": [2, 2], "effects": [{"name": "TextureAnimator", "texture_start_random": true, "fps": 10, "end_texture_coords_range": 3}]}])",
       [](const ParticleTechnique& t) {
         // Guards the access to element 0 on the next line.
         ASSERT_EQ(t.vecAffectors.size(), 1u);
         EXPECT_EQ(dynamic_cast<const TextureAnimatorEffect&>(*t.vecAffectors[0]).iMode, 2);
       }},
      {"a graph of one node holds its value from time 0",
       R"("emitters": [{"effects": [{"name": "Scale", "control_point": [[0.5, 2]]}, {"name": "Pose", "graph": [[0, 0.5]]}, {"name": "Velocity", "control_point": []}]}])",
       nullptr},
      {"an emitter that leaves every key out", R"("emitters": [{}, {"name": "bare", "sub": [{}]}])",
       [](const ParticleTechnique& t) {
         // These are the reader's defaults, checked on the first, empty emitter. The second one,
         // with its empty sub entry, is covered by the comparison.
         EXPECT_EQ(t.iMaxParticles, 1);
         EXPECT_EQ(t.emitter.fDuration, 0.0f);
         EXPECT_EQ(t.emitter.iDirectionType, 2);
         EXPECT_EQ(t.material.iBlendMode, 0);
       }},
      {"shapes, glow and sizes that leave their keys out",
       R"("emitters": [{"type": "cone"}, {"type": "box"}, {"type": "cylinder", "glow": true}, {"type": "circle", "default_particle": [2]}, {"particle": "mesh", "type": "sphere"}, {"scene_blend": "glass", "direction_type": "glass"}])",
       nullptr},
      {"a fractional emission rate",
       R"("emitters": [{"emission_rate": 2.5, "time_to_live": 2, "max_particles": 100}])",
       [](const ParticleTechnique& t) { EXPECT_FLOAT_EQ(t.emitter.fEmissionInterval, 0.4f); }},
      {"affector before effects, and a colour fraction without parameters",
       R"("emitters": [{"affector": [{"name": "Cutoff", "length": 3}], "effects": [{"name": "Scale"}], "color_fraction": 0.5}])",
       nullptr},
  };
  ParticleSystemManager particles;
  particles.init();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szForm);
    ParticleSystemDesc fromFile;
    // The row holds just the members, so the wrapping here makes a full document: {"system":
    // {"emitters": [...]}}.
    const std::vector<std::string> vecDifferences =
        playedDifferences(particles, std::string("{\"system\": {") + row.szSystem + "}}", fromFile);
    EXPECT_TRUE(vecDifferences.empty()) << ::testing::PrintToString(vecDifferences);
    // A row refused on the way has no techniques to look at and has already failed on the line
    // above.
    if (row.check && !fromFile.vecTechniques.empty()) row.check(fromFile.vecTechniques[0]);
  }
}

TEST(ShippedParticleRoundTrip, EveryShippedFileWritesBackTheSameSystemsForTheGame) {
  // Must come before getenv below: building a std::string from a null pointer is undefined.
  if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set";
  const std::string sData = std::getenv("RIGWORK_TEST_DATA");
  const std::vector<std::filesystem::path> vecFiles = shippedParticleFiles(sData);
  // Without a lower bound, an empty or misplaced data folder would let the loop run zero times and
  // the test pass.
  ASSERT_GE(vecFiles.size(), 14u);

  ParticleSystemManager particles;
  particles.init();
  ParticleScene& scene = *particles.getParticleScene(0);
  for (const std::filesystem::path& path : vecFiles) {
    SCOPED_TRACE(path.string());
    const std::string sText = readFileToString(path.string());
    Json::Value original;
    std::string sErrors;
    ASSERT_TRUE(parseJsonBytes(sText, original, sErrors)) << sErrors;

    // Made anew for each file, so the count below concerns this file's read by the editor. It is
    // checked before the game's reader runs, whose messages therefore do not enter it.
    LogCapture log;
    ParticleSystemData document;
    std::string sError;
    ASSERT_TRUE(document.readFileText(sText, path.string(), sError)) << sError;
    EXPECT_EQ(log.errorOrWarningCount(), 0u) << "a shipped file reads without a complaint";
    const std::string sWritten = document.writeFileText();
    // The first line feed must also be the last character, which rules out any line break inside
    // the text.
    ASSERT_EQ(sWritten.find('\n'), sWritten.size() - 1) << "one line ending with a line feed";
    Json::Value written;
    ASSERT_TRUE(parseJsonBytes(sWritten, written, sErrors)) << sErrors;

    // Names in a file may be relative to its folder, so both reads get the real one, with the
    // slash at its end.
    const std::string sFolder = path.parent_path().string() + "/";
    ParticleSystemDesc fromFile, fromDocument;
    bool bChanged = false;
    particles.readSystem(scene, fromFile, sFolder, original, bChanged, path.string());
    particles.readSystem(scene, fromDocument, sFolder, written, bChanged, path.string());
    scene.m_vecTechniques.clear();

    Differences d;
    d.number("system", "iMinQuality", fromFile.iMinQuality, fromDocument.iMinQuality);
    d.number("system", "uParameterMask", fromFile.uParameterMask, fromDocument.uParameterMask);
    d.number("system", "technique count", double(fromFile.vecTechniques.size()),
             double(fromDocument.vecTechniques.size()));
    for (size_t i = 0; i < std::min(fromFile.vecTechniques.size(), fromDocument.vecTechniques.size()); ++i)
      compareTechnique(fromFile.vecTechniques[i], fromDocument.vecTechniques[i],
                       "emitter" + std::to_string(i), d);
    EXPECT_TRUE(d.vecLines.empty()) << ::testing::PrintToString(d.vecLines);

    // And the document reads its own file back to the same file.
    ParticleSystemData again;
    // The first write may differ from the shipped text, as numbers are cut, but from then on
    // nothing may change: reading and writing once more must give the same bytes.
    ASSERT_TRUE(again.readFileText(sWritten, path.string(), sError));
    EXPECT_EQ(again.writeFileText(), sWritten);
  }
}

// Shipped files cut short, with bytes changed and values swapped for others of any type: each is
// read without harm, and whatever the document holds then is written and read back to the same
// text (so that no edit changes what it does not touch).
TEST(ShippedParticleRoundTrip, DamagedFilesReadWithoutHarmAndWriteBackStably) {
  if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set";
  const std::vector<std::filesystem::path> vecFiles = shippedParticleFiles(std::getenv("RIGWORK_TEST_DATA"));
  // Each entry is valid JSON by itself, so a swapped text mostly still parses and reaches the code
  // that meets a wrong type, an empty list or a huge number.
  const char* arrReplacements[] = {"null", "\"x\"", "[]", "{}", "-1e30", "1e30", "true", "[[[1]]]", "0.7"};
  // A fixed seed makes the 1500 cases the same on each run, as long as the shipped files stay the
  // same.
  uint32_t uState = 12345;
  // A linear congruential generator that relies on unsigned wrap-around at 32 bits. Its low bits
  // repeat quickly, the lowest one simply alternating, so eight are dropped before the callers
  // take a remainder. Results are below 2^24.
  auto next = [&]() { return (uState = uState * 1664525u + 1013904223u) >> 8; };
  LogCapture log;
  int iRead = 0;
  for (int iCase = 0; iCase < 1500; ++iCase) {
    std::string sText = readFileToString(vecFiles[next() % vecFiles.size()].string());
    switch (next() % 3) {
    case 0:
      // The new length is at most one less than the old, so at least one byte goes, and the text
      // may become empty.
      sText.resize(next() % sText.size());
      break;
    case 1:
      // Bytes are 0 to 127, zero included, and the three positions may coincide. Since C++17 the
      // right side of an assignment is evaluated first, so the byte is drawn before its position
      // on every compiler.
      for (int i = 0; i < 3; ++i)
        sText[next() % sText.size()] = char(next() % 128);
      break;
    default: {
      // A number, name or list after some colon becomes another kind of value.
      const size_t uColon = sText.find(':', next() % sText.size());
      // Leaves the switch, not the loop: when no colon follows the chosen position, the file is
      // read unchanged.
      if (uColon == std::string::npos) break;
      size_t uEnd = uColon + 1;
      int iDepth = 0;
      // Walks to the comma or closing brace that ends the value, passing those inside nested
      // brackets. In "a": [1, 2], "b": 3 the first comma lies at depth 1 and is skipped; the one
      // after the bracket ends the value. Quotes are not looked at, so a bracket in a string
      // counts too, which merely makes for another kind of damage.
      while (uEnd < sText.size() && (iDepth > 0 || (sText[uEnd] != ',' && sText[uEnd] != '}'))) {
        if (sText[uEnd] == '[' || sText[uEnd] == '{') ++iDepth;
        if (sText[uEnd] == ']' || sText[uEnd] == '}') --iDepth;
        ++uEnd;
      }
      // The colon and the character that ended the value stay. For "fps": 10, the three characters
      // after the colon are replaced, giving for example "fps":null, with the comma in place.
      sText.replace(uColon + 1, uEnd - uColon - 1, arrReplacements[next() % std::size(arrReplacements)]);
    }
    }
    ParticleSystemData document;
    std::string sError;
    // Refusing a damaged text is a valid result; what is tested then is that the read returns at
    // all.
    if (!document.readFileText(sText, "damaged.json", sError)) continue;
    ++iRead;
    const std::string sWritten = document.writeFileText();
    ParticleSystemData again;
    ASSERT_TRUE(again.readFileText(sWritten, "written.json", sError)) << sError;
    // The damaged text is printed on failure, so the case can be repeated without running the
    // generator.
    ASSERT_EQ(again.writeFileText(), sWritten) << sText;
  }
  // Shows that the write-back checks above really ran: more than one case in five must get past
  // the refusal.
  EXPECT_GT(iRead, 300);
}

} // namespace shipped_particle_round_trip_tests
