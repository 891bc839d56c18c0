#pragma once
// The loading and start screen shown while a game state or a batch of resources loads: a picture
// of the kind of game, a random hint of the current language and a progress bar. It also owns the
// two full-window fades that stay after loading: the black fade a game fades out of when it first
// shows (scripts fade it in and out too) and the blurred fade. Its widgets exist only while the GUI
// does (initialize after every GUI rebuild). Main thread only.
#include "Resources/LoadingScreenI.h"
#include "core/Timer.h"
#include "core/math/Easing.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace MyGUI {
class Widget;
class ImageBox;
class TextBox;
class ProgressBar;
} // namespace MyGUI

// A full-window widget whose alpha fades in, holds and fades out again, or only fades out.
class ScreenFade {
public:
  ScreenFade(const char* szEasing, float fDuration, float fHold);

  // Up to 1 over the duration, then back down once the hold has passed; both cut to 0..10 s.
  void fadeIn(float fDuration, float fHold);
  // From 1 down to 0 over the duration (cut to 0..10 s). A fade of length 0 is done at the next
  // update, in either direction.
  void fadeOut(float fDuration);
  void update(float fDt);
  // Shows the widget while visible with an alpha above 2^-23.
  void apply();
  // Back to clear and hidden.
  void reset();

  MyGUI::Widget* m_pWidget = nullptr;
  Easing::Function m_easing = &Easing::linear;
  float m_fAlpha = 0.0f;
  float m_fStartAlpha = 0.0f;
  bool m_bVisible = false;
  bool m_bFadingOut = true;
  float m_fElapsed = 0.0f;
  float m_fDuration = 0.45f;
  float m_fHold = 4.0f;
};

class LoadingScreen final : public LoadingScreenI {
public:
  // Kinds: 0-2 the loading screen with the survival, creative or challenge picture, 3 the loading
  // screen keeping its current picture, 4 the start screen.
  enum Kind : uint8_t {
    Kind_Survival = 0,
    Kind_Creative = 1,
    Kind_Challenge = 2,
    Kind_Keep = 3,
    Kind_Start = 4
  };

  static constexpr const char* kSettingsFile = "$GAME_DATA/Gui/LoadingScreenSettings.json";
  static constexpr const char* kTextsFile = "$GAME_DATA/Gui/Language/#{LANGUAGE}/LoadingScreenTexts.json";

  LoadingScreen();
  ~LoadingScreen() override;
  LoadingScreen(const LoadingScreen&) = delete;
  LoadingScreen& operator=(const LoadingScreen&) = delete;

  // Builds the widgets when the GUI exists (again after a GUI rebuild) and reads the settings.
  void initialize();
  void shutdown();
  void destroyWidgets() { shutdown(); }

  void show(uint8_t uKind, bool bShowHint) override;
  // Hides the loading and the start screen; with bFade the game view fades in out of black.
  void hide(bool bFade) override;
  // A panel is up; without the GUI, whether it was shown.
  bool isVisible() const override;
  // A panel of the GUI is up over the whole view (never without the GUI).
  bool coversView() const;
  bool isShown() const { return m_bShown; }
  bool isStartMode() const { return m_bStartMode; }
  uint8_t getKind() const { return m_uKind; }
  const std::string& getBackgroundName() const { return m_sBackground; }
  const std::string& getHintText() const { return m_sCurrentText; }
  const std::vector<std::string>& getTexts() const { return m_vecTexts; }
  // While a game plays beneath the screen (it stays up until the world is drawn), the pointer
  // passes through it to the game; each show takes the pointer again.
  void letPointerThrough();
  bool letsPointerThrough() const { return m_bPointerThrough; }
  // Moves the progress bar to round(range x progress).
  void setProgress(float fProgress) override;
  int32_t getProgressPosition() const { return m_iProgressPosition; }
  float getFadeToBlackTime() const { return m_fFadeToBlackTime; }
  // Once a frame from the main loop: the scripts' fade requests are taken, then the fades stay
  // hidden under the screen and run otherwise.
  void updateFades(float fDt);
  // A script's fade to black, from the game-logic task (which runs beside the main loop's
  // updateFades): taken by the next updateFades, in order. A start outside the black fade's
  // fade-to-black phase starts it (black over the fade time, back to clear once the longest black
  // time has passed); an end inside the phase jumps to black and fades back over its time. Any
  // other request is ignored. Times are cut to 0..10 s.
  void requestFadeToBlack(float fFadeTime, float fLongestBlack);
  void requestEndFadeToBlack(float fFadeTime);
  bool isFadingToBlack() const { return !m_blackFade.m_bFadingOut; }
  // 1 - black fade alpha, 0..1.
  float getSceneVisibility() const;
  void loadTexts();

  static constexpr int32_t kProgressRange = 1000;

  bool m_bHandOff = false; // set and cleared by the main loop: hide on the second allowing frame
  ScreenFade m_blackFade;
  ScreenFade m_blurFade;

private:
  struct FadeRequest {
    bool bStart = true;
    float fFadeTime = 0.0f;
    float fLongestBlack = 0.0f;
  };
  std::mutex m_fadeMutex; // guards m_vecFadeRequests
  std::vector<FadeRequest> m_vecFadeRequests;
  float m_fFadeToBlackTime = 0.45f;
  SimpleTimer m_timer;
  MyGUI::Widget* m_pLoadingPanel = nullptr;
  MyGUI::ImageBox* m_pBackground = nullptr;
  MyGUI::TextBox* m_pInfoText = nullptr;
  MyGUI::ProgressBar* m_pProgressBar = nullptr;
  MyGUI::Widget* m_pStartPanel = nullptr;
  std::string m_sTextsPath;
  std::vector<std::string> m_vecTexts;
  std::string m_sCurrentText;
  bool m_bShown = false;
  bool m_bStartMode = false;
  bool m_bPointerThrough = false;
  std::string m_sBackground;
  uint8_t m_uKind = Kind_Start;
  int32_t m_iProgressPosition = 0;
};

extern LoadingScreen* g_rigworkLoadingScreen;
