#pragma once
// The nine kinds of particle effect of the particle editor, each with its own settings, their
// defaults and its JSON members: a texture animation, a colour gradient, a scale curve, a velocity
// curve, a cut-off, rotation by speed, rotation over time, a life-time change and a pose. A graph's
// values are kept normalised to 0..1 over the kind's value range (fixed 0..1, or two of its
// settings). Each kind has one process-wide clipboard. Main thread only.
#include "Sparkbench/ParticleSystemData.h"

class SparkbenchAnimatorEffect : public SparkbenchEffect {
public:
  void readJson(const Json::Value& object) override;
  Json::Value writeJson() override;
  void pasteSettings() override;
  void copySettings() override;
  bool canPasteSettings() override;

  int32_t mode = 0;      // TextureAnimationMode
  int32_t animation = 0; // TextureSheetLayout
  int32_t fps = 0;
  int32_t start_texture_coords_range = 0;
  int32_t end_texture_coords_range = 0;
  bool repeat = false;
  bool use_graph = false;
};

class SparkbenchColorEffect : public SparkbenchEffect {
public:
  void readJson(const Json::Value& object) override;
  Json::Value writeJson() override;
  void pasteSettings() override;
  void copySettings() override;
  bool canPasteSettings() override;
};

class SparkbenchScaleEffect : public SparkbenchEffect {
public:
  void readJson(const Json::Value& object) override;
  Json::Value writeJson() override;
  void pasteSettings() override;
  void copySettings() override;
  bool canPasteSettings() override;

  int32_t axis = 0; // ScaleAxis
  float max_scale = 0.0f;
  float base_scale = 0.0f;
  float time = 0.0f;
  bool repeat = false;
};

class SparkbenchPoseEffect : public SparkbenchEffect {
public:
  void readJson(const Json::Value& object) override;
  Json::Value writeJson() override;
  void pasteSettings() override;
  void copySettings() override;
  bool canPasteSettings() override;

  int32_t index = 0; // 0 to 2
  float time = 0.0f;
  bool repeat = false;
};

class SparkbenchVelocityEffect : public SparkbenchEffect {
public:
  void readJson(const Json::Value& object) override;
  Json::Value writeJson() override;
  void pasteSettings() override;
  void copySettings() override;
  bool canPasteSettings() override;

  int32_t axis = 0; // EffectAxis
  float max = 0.0f;
  float base = 0.0f;
  float repeat_time = 0.0f;
  bool repeat_over_time = false;
  bool local = false;
};

class SparkbenchCutoffEffect : public SparkbenchEffect {
public:
  void readJson(const Json::Value& object) override;
  Json::Value writeJson() override;
  void pasteSettings() override;
  void copySettings() override;
  bool canPasteSettings() override;

  float length = 0.0f;
  float fade = 0.0f;
  float time = 0.0f;
  bool repeat = false;
};

class SparkbenchRotationBySpeedEffect : public SparkbenchEffect {
public:
  void readJson(const Json::Value& object) override;
  Json::Value writeJson() override;
  void pasteSettings() override;
  void copySettings() override;
  bool canPasteSettings() override;

  float speed = 0.0f;
  float range_min = 0.0f;
  float range_max = 0.0f;
};

class SparkbenchRotationOverTimeEffect : public SparkbenchEffect {
public:
  void readJson(const Json::Value& object) override;
  Json::Value writeJson() override;
  void pasteSettings() override;
  void copySettings() override;
  bool canPasteSettings() override;

  int32_t axis = 0; // EffectAxis
  float max = 0.0f;
  float min = 0.0f;
  float repeat_time = 0.0f;
  bool repeat_over_time = false;
  bool local = false;
};

class SparkbenchLifeTimeOverDurationEffect : public SparkbenchEffect {
public:
  void readJson(const Json::Value& object) override;
  Json::Value writeJson() override;
  void pasteSettings() override;
  void copySettings() override;
  bool canPasteSettings() override;

  RangeValue min;
  RangeValue max;
};

// The nine kind names in the order createEffect matches them.
extern const char* const kEffectKindNames[9];
// One of each kind's clipboard (tests and the effect panel look at it; null until copied).
Json::Value& effectClipboard(std::string_view kindName);

std::unique_ptr<SparkbenchEffect> newAnimatorEffect();
std::unique_ptr<SparkbenchEffect> newColorEffect();
std::unique_ptr<SparkbenchEffect> newScaleEffect();
std::unique_ptr<SparkbenchEffect> newVelocityEffect();
std::unique_ptr<SparkbenchEffect> newCutoffEffect();
std::unique_ptr<SparkbenchEffect> newRotationBySpeedEffect();
std::unique_ptr<SparkbenchEffect> newRotationOverTimeEffect();
std::unique_ptr<SparkbenchEffect> newLifeTimeOverDurationEffect();
std::unique_ptr<SparkbenchEffect> newPoseEffect();
