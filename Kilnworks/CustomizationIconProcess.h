#pragma once
// The pictures of the character customisation options (faces, hair, garments): each option of the
// customisation catalogue whose category the settings give a pose is worn by the posed character
// skeleton and drawn in three passes ("diffuse", "normal", "final") for the male body and, for
// faces, hair and facial hair, the female one: 2048 x 2048 pass pictures under
// "<output>/CustomizationIcons/<category>/<uuid>/" and 96 x 96 final icons in
// "<output>/CustomizationIconsFinal/". The camera, lights and poses come from
// "../customization-icon-settings.json"; without it nothing is drawn. The pass and the two lights
// reach the character shaders' icon permutation through an 80-byte constant buffer at pixel slot
// 6 (lightConstantsOf), written before each pass. Main thread.
#include "Kilnworks/ContentProcess.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class BufferResource;
class CharacterCustomizationManager;
class IconCaptureCanvas;
namespace Json {
class Value;
}
namespace MyGUI {
class Canvas;
}

class CustomizationIconProcess : public IContentProcess {
public:
  static constexpr const char* kSettingsPath = "../customization-icon-settings.json";
  static constexpr const char* kPoseRenderable =
      "$GAME_DATA/Character/Char_Male/Animations/char_male_outfitposes.rend";
  static constexpr int32_t kPassSize = 2048;
  static constexpr int32_t kIconSize = 96;
  static constexpr int32_t kIconCanvasSize = 3072;
  static constexpr uint32_t kCategoryCount = 9;
  static constexpr uint32_t kLightConstantSlot = 6;
  static constexpr size_t kLightConstantBytes = 80;

  struct Settings {
    std::string sCubeMap = "preview";
    float fFov = 45.0f;
    Vec3 vCenter{0.0f};
    Vec3 vEye{0.0f, -1.0f, 0.0f};
    Vec3 vLightDir0{-0.22941573f, -0.6882472f, 0.6882472f};
    float fLightIntensity0 = 1.0f;
    Vec3 vLightColor0{0.92f, 0.87f, 0.8f};
    Vec3 vLightDir1{0.0f, 0.7071068f, 0.7071068f};
    float fLightIntensity1 = 0.0f;
    Vec3 vLightColor1{0.92f, 0.87f, 0.8f};
    // A pose per category; empty: the category is not drawn.
    std::array<std::string, kCategoryCount> arrPoses{};
  };
  // The settings file's keys over the defaults (a missing key keeps its default); a category name
  // that is none is logged and skipped.
  static Settings readSettings(const Json::Value& root);
  // Looking from the eye at the centre, z up, through a square perspective of the field of view.
  static Mat4 viewOf(const Settings& settings);
  static Mat4 projectionOf(const Settings& settings);
  // The light constants of a pass (0 diffuse, 1 normal, 2 final): the pass at 0, light 0's
  // intensity, direction and colour at 16, 20 and 32, light 1's intensity, direction and colour at
  // 44, 48 and 64, zeros between.
  static std::array<uint8_t, kLightConstantBytes> lightConstantsOf(const Settings& settings, int32_t iPass);

  CustomizationIconProcess();
  ~CustomizationIconProcess() override;
  CustomizationIconProcess(const CustomizationIconProcess&) = delete;
  CustomizationIconProcess& operator=(const CustomizationIconProcess&) = delete;

  // The output folder.
  bool init(const std::string& sOutputDirectory) override;
  void process(const std::string& sArgument) override;
  void finish() override;

private:
  // Every option of a posed category in its passes and bodies, the light constants bound.
  void generateIcons();
  bool drawOption(const Uuid& option, uint32_t uCategory, const std::string& sRenderable,
                  const Quat& rotation, const std::string& sFolder, const char* szPass, const char* szBody,
                  bool bFinal);

  std::string m_sOutputDirectory;
  std::unique_ptr<CharacterCustomizationManager> m_pCustomization;
  std::unique_ptr<IconCaptureCanvas> m_pCaptureCanvas;
  MyGUI::Canvas* m_pCanvas = nullptr;
  Settings m_settings;
  bool m_bSettingsRead = false;
  Mat4 m_view = Mat4::identity;
  Mat4 m_projection = Mat4::identity;
  uint64_t m_uProgress = 0, m_uProgressTotal = 0;
};
