#pragma once
// The loading and start screen shown while a game state loads. It keeps what is shown (kind,
// hint, progress) and the two fade overlays that reveal the game view after it; its widgets
// exist only while the GUI does. Main thread only.
#include "Resources/LoadingScreenI.h"

#include <cstdint>
#include <string>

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

  struct FadeOverlay {
    bool m_bActive = false;
    float m_fAlpha = 0.0f;
    bool isVisible() const { return m_bActive && m_fAlpha > 1.1920929e-7f; }
  };

  static constexpr float kFadeSeconds = 1.0f;
  static constexpr int32_t kProgressRange = 1000;

  LoadingScreen();
  ~LoadingScreen() override;
  LoadingScreen(const LoadingScreen&) = delete;
  LoadingScreen& operator=(const LoadingScreen&) = delete;

  // Builds the widgets when the GUI exists (again after a GUI rebuild).
  void initialize();
  void destroyWidgets();

  void show(uint8_t uKind, bool bShowHint) override;
  // Hides the loading and the start screen; with bFade the game view fades in behind it.
  void hide(bool bFade) override;
  bool isVisible() const override { return m_bShown; }
  bool isShown() const { return m_bShown; }
  uint8_t getKind() const { return m_uKind; }
  uint8_t getPictureKind() const { return m_uPictureKind; }
  bool isHintShown() const { return m_bHintShown; }
  const std::string& getHintText() const { return m_sHintText; }
  // Moves the progress bar to round(range x progress).
  void setProgress(float fProgress) override;
  int32_t getProgressPosition() const { return m_iProgressPosition; }
  void advanceFade(float fDt);

  bool m_bHandOff = false; // set and cleared by the main loop: hide on the second allowing frame
  FadeOverlay m_arrOverlays[2];

private:
  void pickHint();
  void updateWidgets();

  bool m_bShown = false;
  uint8_t m_uKind = Kind_Start;
  uint8_t m_uPictureKind = Kind_Survival;
  bool m_bHintShown = false;
  std::string m_sHintText;
  int32_t m_iProgressPosition = 0;
  int64_t m_iShownSince = 0;
  struct Widgets;
  Widgets* m_pWidgets = nullptr;
};
