// The nine effect kinds: created by name, their defaults, what each writes, and the per-kind
// clipboards.
#include "Sparkbench/SparkbenchEffects.h"
#include "support/LogCapture.h"

#include <json/reader.h>

#include <gtest/gtest.h>

namespace sparkbench_effect_tests {

using namespace ParticleForms;

namespace {

// The parse result is dropped, so case texts must be well formed. The text "null" is a valid
// document too and gives a null value.
Json::Value json(const std::string& sText) {
  Json::Value value;
  Json::Reader().parse(sText, value);
  return value;
}

// Makes an effect through the same factory as the program and hands it back as its own class.
// sKind must name a kind whose class is T: the check reports a mismatch but does not stop the
// lines after it, which use the pointer.
template <class T> std::unique_ptr<T> read(const std::string& sKind, const std::string& sJson) {
  std::unique_ptr<SparkbenchEffect> p = createEffect(sKind);
  EXPECT_NE(dynamic_cast<T*>(p.get()), nullptr) << sKind;
  p->readJson(json(sJson));
  // The released pointer is the same object seen as a T, so ownership passes to the result and
  // nothing is copied.
  return std::unique_ptr<T>(dynamic_cast<T*>(p.release()));
}

// Json::Value keeps an object's members sorted by name, so the expected texts list their keys
// alphabetically, whatever order the effect sets them in.
std::string written(SparkbenchEffect& effect) { return compactJsonText(effect.writeJson()); }

} // namespace

TEST(SparkbenchEffects, KindsAreCreatedByTheirExactName) {
  for (const char* szName : kEffectKindNames)
    EXPECT_NE(createEffect(szName), nullptr) << szName;
  // Near misses: another spelling, another case, no name, a trailing space. The factory neither
  // trims nor folds case, and answers null.
  for (const char* szName : {"Colour", "color", "", "Scale "})
    EXPECT_EQ(createEffect(szName), nullptr) << szName;
  // The loops show only whether something is made; this ties a name to its class.
  EXPECT_NE(dynamic_cast<SparkbenchLifeTimeOverDurationEffect*>(createEffect("LifeTimeOverDuration").get()),
            nullptr);
}

// What a key left out means is what the game plays (a new effect starts from the editor's own
// values, which the document's new-effect edit writes).
TEST(SparkbenchEffects, AnEmptyObjectReadsAsEachKindsDefaults) {
  const auto scale = read<SparkbenchScaleEffect>("Scale", "{}");
  EXPECT_EQ(scale->axis, 3);
  EXPECT_FLOAT_EQ(scale->base_scale, 0.0f);
  EXPECT_FLOAT_EQ(scale->max_scale, 10.0f);
  EXPECT_FLOAT_EQ(scale->time, 1.0f);
  EXPECT_FALSE(scale->repeat);
  EXPECT_TRUE(scale->graph.empty());

  // A null value instead of an empty object has to read as the defaults as well.
  const auto animator = read<SparkbenchAnimatorEffect>("TextureAnimator", "null");
  EXPECT_EQ(animator->fps, 0);
  const auto cutoff = read<SparkbenchCutoffEffect>("Cutoff", "{}");
  EXPECT_EQ(written(*cutoff), R"({"control_point":[],"fade":0.0,"length":1.0})")
      << "length and fade are always written";
  const auto velocity = read<SparkbenchVelocityEffect>("Velocity", "{}");
  EXPECT_TRUE(velocity->local);
  EXPECT_EQ(velocity->axis, 3);
  const auto rotation = read<SparkbenchRotationOverTimeEffect>("RotationOverTime", "{}");
  EXPECT_FLOAT_EQ(rotation->max, 360.0f);
  const auto life = read<SparkbenchLifeTimeOverDurationEffect>("LifeTimeOverDuration", "{}");
  EXPECT_EQ(life->min, (RangeValue{1.0f, 0.0f}));
  // Unlike the cutoff's length and fade, min and max are left out while they hold their defaults.
  EXPECT_EQ(written(*life), R"({"control_point":[]})");
  const auto colour = read<SparkbenchColorEffect>("Color", "{}");
  // With no control points given, the gradient still gets two nodes instead of staying empty.
  EXPECT_EQ(colour->gradient.size(), 2u);
}

TEST(SparkbenchEffects, WhatEachKindWrites) {
  // Numbers worth knowing: Pose index 5 is limited to 2, and -1 is left out. A max_scale of
  // 10.00005 counts as the default 10 and is not written, while base_scale 2.123456 is cut, not
  // rounded, to 2.12345. Colour nodes come out sorted by time, so the one at 0.5 moves to the
  // middle, and a colour of three numbers gets alpha 1.
  struct Case {
    const char* szKind;
    const char* szRead;
    // The whole text is compared, so a key that should have been left out fails the case just as a
    // wrong value does.
    const char* szWritten;
  } const arrCases[] = {
      {"Pose", R"({"index": 5})", R"({"graph":[],"index":2})"},
      {"Pose", R"({"index": -1, "time": 2})", R"({"graph":[],"time":2.0})"},
      {"Velocity", R"({"local": false})", R"({"control_point":[],"local":false})"},
      {"Velocity", R"({"local": true})", R"({"control_point":[]})"},
      {"TextureAnimator", R"({"mode": "random_still_frame", "use_graph": true, "graph": [[0, 1], [1, 0]]})",
       R"({"animation":"sheet","fps":0,"mode":"random_still_frame"})"},
      {"TextureAnimator", R"({"texture_start_random": true, "fps": 8})",
       R"({"animation":"sheet","fps":8,"mode":"random_still_frame"})"},
      {"TextureAnimator", R"({"use_graph": true, "fps": 12, "animation": "row"})",
       R"({"animation":"row","fps":12,"graph":[],"use_graph":true})"},
      {"RotationBySpeed", R"({"speed": 3})", R"({"range":null,"speed":3.0})"},
      {"RotationBySpeed", R"({"range": {"min": 1, "max": 2.5}})", R"({"range":{"max":2.5,"min":1.0}})"},
      {"Scale", R"({"max_scale": 10.00005, "base_scale": 2.123456, "control_point": [[0, 3], [1, 4]]})",
       R"({"base_scale":2.12345,"control_point":[[0.0,3.0],[1.0,4.0]]})"},
      {"Scale", R"({"axis": "x-scale", "repeat": true, "time": 0.5})",
       R"({"axis":"x-scale","control_point":[],"repeat":true,"time":0.5})"},
      {"LifeTimeOverDuration", R"({"min": [2, 0.5], "max": 1.00001})",
       R"({"control_point":[],"min":[2.0,0.5]})"},
      {"Color", R"({"control_point": [[0, [1, 1, 1, 1]], [1, [0, 0, 0, 0]], [0.5, [1, 0, 0]]]})",
       R"({"control_point":[[0.0,[1.0,1.0,1.0,1.0]],[0.5,[1.0,0.0,0.0,1.0]],[1.0,[0.0,0.0,0.0,0.0]]]})"},
  };
  for (const Case& c : arrCases) {
    // A new effect for each case, so no field read by one reaches the next.
    std::unique_ptr<SparkbenchEffect> p = createEffect(c.szKind);
    p->readJson(json(c.szRead));
    EXPECT_EQ(written(*p), c.szWritten) << c.szKind << " " << c.szRead;
  }
  const auto animator =
      read<SparkbenchAnimatorEffect>("TextureAnimator", R"({"mode": "random_still_frame"})");
  // In this mode the graph keys are not written, so the flag set here is missing from the text.
  // Reading that text must put use_graph back to false, not keep the field's old value.
  animator->use_graph = true;
  animator->readJson(animator->writeJson());
  EXPECT_FALSE(animator->use_graph);
}

// A graph whose stored values lie outside its setting's range is written back as it was read, not
// rescaled into the range.
TEST(SparkbenchEffects, GraphsOutsideTheirRangeAreWrittenBackUnchanged) {
  // The cases go past either end of the range: a rotation from -90 to 720 against the default
  // maximum of 360, or a scale point of 0.35 below a base of 1.
  struct Case {
    const char* szKind;
    const char* szRead;
    const char* szGraph;
  } const arrCases[] = {
      {"Cutoff", R"({"control_point": [[0, 0.5], [1, 2]]})", R"([[0.0,0.5],[1.0,2.0]])"},
      {"Pose", R"({"graph": [[0, -1], [1, 0.25]]})", R"([[0.0,-1.0],[1.0,0.25]])"},
      {"Velocity", R"({"control_point": [[0, -1], [0.5, 0.7], [1, 12.5]]})",
       R"([[0.0,-1.0],[0.5,0.7],[1.0,12.5]])"},
      {"Scale", R"({"base_scale": 1, "max_scale": 2, "control_point": [[0, 0.35], [1, 1.5]]})",
       R"([[0.0,0.35],[1.0,1.5]])"},
      {"RotationOverTime", R"({"control_point": [[0, -90], [1, 720]]})", R"([[0.0,-90.0],[1.0,720.0]])"},
  };
  for (const Case& c : arrCases) {
    std::unique_ptr<SparkbenchEffect> p = createEffect(c.szKind);
    p->readJson(json(c.szRead));
    // Several rounds, because a small rescaling or rounding on each pass would add up and show in
    // the final text.
    for (int iRound = 0; iRound < 3; ++iRound)
      p->readJson(p->writeJson());
    const Json::Value out = p->writeJson();
    // Pose keeps its curve under "graph", the other kinds here under "control_point".
    EXPECT_EQ(compactJsonText(out.isMember("graph") ? out["graph"] : out["control_point"]), c.szGraph)
        << c.szKind;
  }
  const auto scale = read<SparkbenchScaleEffect>("Scale", R"({"control_point": [[0, 0.5], [1, 20]]})");
  EXPECT_FLOAT_EQ(scale->max_scale, 20.0f) << "the range widens to the curve";
  // Points are held as fractions of the range: 0.5 / 20 = 0.025. Against the unwidened default of
  // 10 it would be 0.05.
  EXPECT_FLOAT_EQ(scale->graph[0].fValue, 0.025f);
}

TEST(SparkbenchEffects, ClipboardsArePerKind) {
  const auto first = read<SparkbenchScaleEffect>("Scale", R"({"max_scale": 4, "repeat": true})");
  const auto second = read<SparkbenchScaleEffect>("Scale", "{}");
  const auto velocity = read<SparkbenchVelocityEffect>("Velocity", "{}");
  // Identity fields set before the paste, to show below that it leaves them alone.
  second->name = "Scale";
  second->guid = 12;
  second->toggle = false;
  // The clipboards are shared by all effects of a kind and outlive them, so both are emptied
  // first; otherwise an earlier copy in the same process would decide the checks that follow.
  effectClipboard("Scale") = Json::Value();
  effectClipboard("Velocity") = Json::Value();

  EXPECT_FALSE(second->canPasteSettings());
  second->pasteSettings();
  EXPECT_FLOAT_EQ(second->max_scale, 10.0f) << "nothing copied: nothing changes";

  first->copySettings();
  // Copied on one effect, available on another: the clipboard belongs to the kind, not to the
  // instance.
  EXPECT_TRUE(second->canPasteSettings());
  EXPECT_FALSE(velocity->canPasteSettings()) << "copying a scale effect fills only the scale clipboard";
  second->pasteSettings();
  EXPECT_FLOAT_EQ(second->max_scale, 4.0f);
  EXPECT_TRUE(second->repeat);
  // Only settings travel: max_scale goes from 10 to 4 and repeat turns on, while guid, toggle and
  // name stay those of the target.
  EXPECT_EQ(second->guid, 12);
  EXPECT_FALSE(second->toggle);
  EXPECT_EQ(second->name, "Scale");
}

} // namespace sparkbench_effect_tests
