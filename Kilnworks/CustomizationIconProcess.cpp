/*
 * Draws customisation option pictures by putting each option's model on a posed skeleton and
 * queueing captures that the next progress frame draws and writes. init reads the settings,
 * derives the view and projection from them and builds the capture canvas; process walks the
 * catalogue with the light constants bound; finish takes the canvas and its widget down. The
 * settings and both matrices are fixed in init and only read afterwards, so init has to succeed
 * before process runs.
 */
#include "Kilnworks/CustomizationIconProcess.h"

#include "Kilnworks/IconCaptureCanvas.h"
#include "Kilnworks/Kilnworks.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/Skeleton.h"
#include "character/AnimatedMesh.h"
#include "character/CharacterCustomizationManager.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/math/Transform.h"
#include "visualization/SkinnedModel.h"

#include <MyGUI.h>
#include <glm/gtc/matrix_transform.hpp>
#include <json/value.h>

#include <cmath>
#include <cstring>

namespace {

// Indexed by the numeric value of an option's category, so the order here must follow that
// enumeration. The same names are the keys under "options" in the settings and the folder names of
// the pass pictures.
constexpr const char* kCategoryNames[CustomizationIconProcess::kCategoryCount] = {
    "Face", "Hair", "FacialHair", "Torso", "Gloves", "Shoes", "Legs", "Hats", "Backpack"};
constexpr const char* kPasses[3] = {"diffuse", "normal", "final"};
constexpr const char* kBodies[2] = {"male", "female"};
// The preview scene, where the capture canvas draws.
constexpr uint8_t kPreviewScene = 2;
// The part slot the option's model goes in over the posed skeleton.
constexpr uint32_t kOptionSlot = 1;

// The test is written so that a length of zero or NaN gives the default instead of a division that
// spreads NaN into the light constants.
Vec3 normalised(const Vec3& v, const Vec3& vDefault) {
  const float fLength = glm::length(v);
  return fLength > 0.0f ? v / fLength : vDefault;
}

} // namespace

// Starts from the defaults and replaces a value only when its key has the right type. The root is
// const, so asking for a missing key yields a null value and inserts nothing. Without an "options"
// object all poses stay empty and no category is drawn.
CustomizationIconProcess::Settings CustomizationIconProcess::readSettings(const Json::Value& root) {
  Settings settings;
  if (!root.isObject()) return settings;
  if (root["cubemap"].isString()) settings.sCubeMap = root["cubemap"].asString();
  if (root["fov"].isNumeric()) settings.fFov = root["fov"].asFloat();
  settings.vCenter = jsonToVec3f(root["center"], settings.vCenter);
  settings.vEye = jsonToVec3f(root["eye"], settings.vEye);
  // A direction that is missing or of no length keeps its default (normalising nothing gives none).
  settings.vLightDir0 = normalised(jsonToVec3f(root["lightDir0"], settings.vLightDir0), settings.vLightDir0);
  settings.vLightDir1 = normalised(jsonToVec3f(root["lightDir1"], settings.vLightDir1), settings.vLightDir1);
  if (root["lightIntensity0"].isNumeric()) settings.fLightIntensity0 = root["lightIntensity0"].asFloat();
  if (root["lightIntensity1"].isNumeric()) settings.fLightIntensity1 = root["lightIntensity1"].asFloat();
  settings.vLightColor0 = jsonToVec3f(root["lightColor0"], settings.vLightColor0);
  settings.vLightColor1 = jsonToVec3f(root["lightColor1"], settings.vLightColor1);
  const Json::Value& options = root["options"];
  if (!options.isObject()) return settings;
  for (const std::string& sName : options.getMemberNames()) {
    const Json::Value& option = options[sName];
    if (!option.isObject()) continue;
    // kCategoryCount stands for "not found", as it is one past the last valid index.
    uint32_t uCategory = kCategoryCount;
    for (uint32_t i = 0; i < kCategoryCount; ++i)
      if (sName == kCategoryNames[i]) uCategory = i;
    if (uCategory == kCategoryCount) {
      RW_LOG_ERROR("Failed to find category for name '", sName, "'");
      continue;
    }
    // A listed category without a pose string still gets "idle" and is drawn; only a category that
    // is not listed keeps the empty pose that generateIcons skips.
    settings.arrPoses[uCategory] =
        option["pose"].isString() ? option["pose"].asString() : std::string("idle");
  }
  return settings;
}

Mat4 CustomizationIconProcess::viewOf(const Settings& settings) {
  return Mat4(
      glm::lookAtRH(glm::vec3(settings.vEye), glm::vec3(settings.vCenter), glm::vec3(0.0f, 0.0f, 1.0f)));
}

Mat4 CustomizationIconProcess::projectionOf(const Settings& settings) {
  // Reversed depth, as the preview renderer draws: 1 at the near plane (0.01), 0 at the far (150).
  const float fScale = 1.0f / std::tan(settings.fFov * 0.008726647f);
  // fScale is the cotangent of half the field of view, as 0.008726647 is pi / 360: 45 degrees
  // gives about 2.414. Both axes share it because the pictures are square.
  glm::mat4 m(0.0f);
  m[0][0] = fScale;
  m[1][1] = fScale;
  // At distance d before the eye, clip z is 0.0100006666 - 0.000066638 * d and w is d. So d = 0.01
  // gives depth 1 and d = 150 gives about 0.
  m[2][2] = 0.000066638f;
  m[2][3] = -1.0f;
  m[3][2] = 0.0100006666f;
  return Mat4(m);
}

// The array starts zeroed, which fills the gaps at 4, 60 and 76. Each vector stays inside one
// 16-byte register, as shader constant packing requires: direction 0 takes bytes 20 to 31 after
// its intensity at 16, while colour 1 starts at 64 and not at 60, where it would cross a boundary.
std::array<uint8_t, CustomizationIconProcess::kLightConstantBytes>
CustomizationIconProcess::lightConstantsOf(const Settings& settings, int32_t iPass) {
  std::array<uint8_t, kLightConstantBytes> arr{};
  auto put = [&arr](size_t uOffset, const void* pData, size_t uSize) {
    std::memcpy(arr.data() + uOffset, pData, uSize);
  };
  // Copies the components one by one, so that the layout does not depend on the size or padding of
  // Vec3.
  auto putVec = [&put](size_t uOffset, const Vec3& v) {
    const float arrValues[3] = {v.x, v.y, v.z};
    put(uOffset, arrValues, sizeof(arrValues));
  };
  put(0, &iPass, 4);
  put(16, &settings.fLightIntensity0, 4);
  putVec(20, settings.vLightDir0);
  putVec(32, settings.vLightColor0);
  put(44, &settings.fLightIntensity1, 4);
  putVec(48, settings.vLightDir1);
  putVec(64, settings.vLightColor1);
  return arr;
}

CustomizationIconProcess::CustomizationIconProcess() = default;

// Covers a run that an exception ended before finish. After a normal run this is a second call,
// which finds the pointers already cleared.
CustomizationIconProcess::~CustomizationIconProcess() { finish(); }

bool CustomizationIconProcess::init(const std::string& sOutputDirectory) {
  m_sOutputDirectory = sOutputDirectory;
  // The catalogue is reached through the global manager everywhere else; the member only owns a
  // manager made here and keeps it alive until finish.
  if (g_rigworkCharacterCustomizationManager == nullptr)
    m_pCustomization =
        std::make_unique<CharacterCustomizationManager>(CharacterCustomizationManager::kCataloguePath);
  Json::Value root;
  m_bSettingsRead = loadJsonFile(kSettingsPath, root);
  if (!m_bSettingsRead) {
    // Without the poses nothing can be drawn: the run says so and fails rather than ending clean.
    RW_LOG_ERROR("The customisation icon settings '", kSettingsPath, "' (",
                 DirectoryManager::resolvePath(kSettingsPath),
                 ") cannot be read; no customisation icon was made");
    refuseWork();
    return false;
  }
  m_settings = m_bSettingsRead ? readSettings(root) : Settings();
  m_view = viewOf(m_settings);
  m_projection = projectionOf(m_settings);
  DirectoryManager::createDirectories(m_sOutputDirectory + "/CustomizationIconsFinal/");
  m_pCaptureCanvas = std::make_unique<IconCaptureCanvas>(true, m_settings.sCubeMap);
  m_pCaptureCanvas->setLightDirection(m_settings.vLightDir0);
  if (MyGUI::Gui* pGui = MyGUI::Gui::getInstancePtr()) {
    m_pCanvas = pGui->createWidget<MyGUI::Canvas>("Canvas", 0, 0, 1280, 720, MyGUI::Align::Default,
                                                  "Overlapped", "TargetCanvas");
    m_pCaptureCanvas->attach(m_pCanvas);
  }
  return true;
}

void CustomizationIconProcess::process(const std::string& /*sArgument*/) {
  if (g_rigworkCharacterCustomizationManager == nullptr) return;
  generateIcons();
  // Read after generateIcons, since captures are written during its frames. Models that did not
  // load were already counted in drawOption.
  if (m_pCaptureCanvas)
    for (uint32_t u = 0; u < m_pCaptureCanvas->getFailedCount(); ++u)
      countFailure();
}

void CustomizationIconProcess::generateIcons() {
  // The shaders read the pass and lights in the pixel stage only: the vertex stage's slot 6 holds
  // the animated parts' colour blocks.
  BufferResource* pLights = nullptr;
  // The buffer is borrowed, so its stage flags are saved here and put back before it is returned.
  // They change before bind and are restored after unbind, so both calls see the same value.
  uint8_t uStages = 0;
  if (g_rigworkResourceManager != nullptr)
    pLights = g_rigworkResourceManager->borrowBuffer(kLightConstantBytes, 0, resource::BufferType_Constant);
  if (pLights != nullptr) {
    uStages = pLights->m_uStageFlags;
    pLights->m_uStageFlags = 2;
    pLights->bind(kLightConstantSlot);
  } else {
    RW_LOG_ERROR(
        "No light constant buffer for the customisation icons: every pass is drawn as the final one");
  }
  if (m_pCaptureCanvas) m_pCaptureCanvas->setPassConstants(pLights, kLightConstantSlot);
  const std::vector<CustomizationItemPreview> vecOptions =
      g_rigworkCharacterCustomizationManager->getAllOptions();
  uint64_t uHandled = 0;
  for (const CustomizationItemPreview& option : vecOptions) {
    const uint32_t uCategory = uint32_t(option.category);
    // Skipped options count too, so that the progress index runs up to the size of the catalogue.
    ++uHandled;
    if (uCategory >= kCategoryCount || m_settings.arrPoses[uCategory].empty()) continue;
    const std::string sUuid = option.uuid.toString();
    if (g_rigworkKilnworks != nullptr)
      g_rigworkKilnworks->frame("Generating Customization Icons", sUuid, uHandled - 1, vecOptions.size());
    const std::string sFolder =
        m_sOutputDirectory + "/CustomizationIcons/" + kCategoryNames[uCategory] + "/" + sUuid;
    DirectoryManager::createDirectories(sFolder);
    for (int iPass = 0; iPass < 3; ++iPass) {
      // Written once per pass and shared by both bodies. The frame at the end of drawOption draws
      // the queued captures before the next pass overwrites these constants.
      if (pLights != nullptr) {
        const std::array<uint8_t, kLightConstantBytes> arrLights = lightConstantsOf(m_settings, iPass);
        pLights->writeData(arrLights.data(), arrLights.size());
      }
      for (int iBody = 0; iBody < 2; ++iBody) {
        const std::string& sRenderable = iBody == 0 ? option.malePath : option.femalePath;
        // Categories 0 to 2 are Face, Hair and FacialHair; from Torso (3) on only the male body is
        // drawn, even if a female path is given.
        if (sRenderable.empty() || (iBody == 1 && uCategory > 2)) continue;
        m_uProgress = uHandled;
        m_uProgressTotal = vecOptions.size();
        drawOption(option.uuid, uCategory, sRenderable, option.previewRotation, sFolder, kPasses[iPass],
                   kBodies[iBody], iPass == 2);
      }
    }
  }
  // The canvas lets go of the buffer before it is unbound and handed back to the resource manager.
  if (m_pCaptureCanvas) m_pCaptureCanvas->setPassConstants(nullptr, kLightConstantSlot);
  if (pLights != nullptr) {
    pLights->unbind(kLightConstantSlot);
    pLights->m_uStageFlags = uStages;
    g_rigworkResourceManager->returnBorrowedBuffer(pLights);
  }
}

// Only a skeleton that does not load ends the method early. A failed option model is counted, and
// the captures are queued all the same.
bool CustomizationIconProcess::drawOption(const Uuid& option, uint32_t uCategory,
                                          const std::string& sRenderable, const Quat& rotation,
                                          const std::string& sFolder, const char* szPass, const char* szBody,
                                          bool bFinal) {
  auto pMesh = std::make_shared<AnimatedMesh>(kPreviewScene);
  if (!pMesh->setBaseRenderable(kPoseRenderable, 0, true)) {
    RW_LOG_ERROR("The posed character '", kPoseRenderable, "' does not load");
    countFailure();
    return false;
  }
  if (!pMesh->addRenderable(kOptionSlot, sRenderable, 0, true)) {
    RW_LOG_ERROR("The model '", sRenderable, "' of customisation option {", option.toString(),
                 "} does not load");
    countFailure();
  }
  if (pMesh->getPart(kOptionSlot) != nullptr) {
    pMesh->setRenderableColors(kOptionSlot, Vec4(0.0f, 0.0f, 0.0f, 1.0f), Vec4(1.0f));
    pMesh->setRenderableParameter(kOptionSlot, 0);
  }
  if (SkeletonAnimation* pPose = pMesh->getAnimation(m_settings.arrPoses[uCategory], false)) {
    pPose->bActive = true;
    pPose->fWeight = 1.0f;
  }
  pMesh->setVisible(true);
  pMesh->setTransform(Transform(Vec3(0.0f), rotation, Vec3(0.25f)));
  pMesh->update(true);
  SkinnedModel model;
  model.setMesh(pMesh, kPreviewScene, 0);
  model.place(Vec3(0.0f), rotation, true, Vec3(0.25f));
  // Pending loads are finished before a capture is queued, so that the pictures do not catch the
  // model half loaded.
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->finishLoadTasks();
  const std::string sUuid = option.toString();
  if (m_pCaptureCanvas) {
    m_pCaptureCanvas->setMatrices(m_projection, m_view);
    m_pCaptureCanvas->queueCapture(kPassSize, kPassSize, kPassSize, kPassSize,
                                   sFolder + "/" + sUuid + "_" + szPass + "_" + szBody + ".png");
    // Only the last pass gives an icon: 96 pixels from a 3072 canvas, 32 canvas pixels to each
    // icon pixel both ways.
    if (bFinal)
      m_pCaptureCanvas->queueCapture(kIconSize, kIconSize, kIconCanvasSize, kIconCanvasSize,
                                     m_sOutputDirectory + "/CustomizationIconsFinal/" + sUuid + "_" + szBody +
                                         ".png");
  }
  // The next progress frame draws and writes what was queued, while the model still stands.
  if (g_rigworkKilnworks != nullptr)
    g_rigworkKilnworks->frame("Generating Customization Icons", sUuid, m_uProgress, m_uProgressTotal);
  model.release();
  return true;
}

// Every pointer is cleared once released, so a repeated call does nothing. The widget is destroyed
// only while the Gui still exists, and after the capture canvas attached to it is gone.
void CustomizationIconProcess::finish() {
  if (m_pCaptureCanvas) m_pCaptureCanvas->releaseTexture();
  m_pCaptureCanvas.reset();
  if (m_pCanvas != nullptr && MyGUI::Gui::getInstancePtr() != nullptr)
    MyGUI::Gui::getInstance().destroyWidget(m_pCanvas);
  m_pCanvas = nullptr;
  m_pCustomization.reset();
}
