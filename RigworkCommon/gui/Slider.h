#pragma once
// A stepped slider of N positions over a track: a draggable handle, a progress fill, an optional
// limit the handle may not pass, tick marks and number labels, all children of a host widget found
// by name ("Handle", "Progress", "Limiter", "LimiterEnd", "RangeBeginText", "RangeEndText",
// "RangeLimitText", "LineContainer", "IndexContainer", "Background"; each may be missing).
// VerticalSlider runs along y, HorizontalSlider along x. Values run with the track, or against it
// when reversed; the limit applies to values. Main thread only.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <MyGUI_MouseButton.h>
#include <MyGUI_Types.h>

namespace MyGUI {
class Widget;
class TextBox;
} // namespace MyGUI

// The slider's arithmetic, apart from widgets.
struct SliderGeometry {
  uint64_t uRange = 1;
  uint64_t uLimit = 1;
  bool bReversed = false;
  float fSpacing = 1.0f;

  // (host extent - handle extent) / (range - 1); 1 for fewer than two positions.
  void setExtents(int32_t iHostExtent, int32_t iHandleExtent);
  int32_t handleOffset(uint64_t uTrackPosition) const;
  // The handle offset kept where the allowed values stand.
  int32_t clampHandle(int32_t iOffset) const;
  uint64_t trackPositionOf(int32_t iOffset) const;
  // Value and track position map onto each other (reversed: range - position - 1).
  uint64_t valueOf(uint64_t uTrackPosition) const;
  // The track position a value is shown at, the limit applied.
  uint64_t trackPositionForValue(uint64_t uValue) const;
  uint64_t firstAllowedPosition() const;
  uint64_t lastAllowedPosition() const;
};

class Slider {
public:
  Slider(MyGUI::Widget* pHost, bool bReversed, const Color& labelColour, bool bVertical);
  virtual ~Slider();
  Slider(const Slider&) = delete;
  Slider& operator=(const Slider&) = delete;

  virtual void setRange(uint64_t uRange, bool bBuildLabels);
  virtual void setPosition(uint64_t uValue);
  virtual void setRangeLimit(uint64_t uLimit);
  void setEnabled(bool bEnabled);

  std::function<void(uint64_t)> onPositionChanged;
  bool m_bSnapOnRelease = false;
  bool m_bHighlightLabel = false;

  uint64_t getRange() const { return m_geometry.uRange; }
  uint64_t getRangeLimit() const { return m_geometry.uLimit; }
  uint64_t getTrackPosition() const { return m_uPosition; }
  uint64_t getValue() const { return m_geometry.valueOf(m_uPosition); }
  const SliderGeometry& getGeometry() const { return m_geometry; }
  MyGUI::Widget* getHandle() const { return m_pHandle; }
  MyGUI::Widget* getHost() const { return m_pHostWidget; }
  const std::vector<MyGUI::TextBox*>& getLabels() const { return m_vecLabels; }
  const std::vector<MyGUI::Widget*>& getTicks() const { return m_vecTicks; }
  bool isDragging() const { return m_bDragging; }

  // Mouse handling (left button), also for tests that drive it directly with screen coordinates.
  void pressHandle(int32_t iMouseX, int32_t iMouseY);
  void dragHandle(int32_t iMouseX, int32_t iMouseY);
  void releaseHandle(int32_t iMouseX, int32_t iMouseY);
  void pressTrack(int32_t iMouseX, int32_t iMouseY);
  void wheel(int32_t iDelta);

protected:
  int32_t along(const MyGUI::Widget* pWidget) const;
  int32_t extent(const MyGUI::Widget* pWidget) const;
  int32_t absoluteAlong(const MyGUI::Widget* pWidget) const;
  void placeHandleAt(int32_t iOffset);
  void placeHandle();
  void updateProgress();
  void highlightValue(uint64_t uValue);
  void buildTicks();
  virtual void buildLabels() = 0;
  virtual MyGUI::IntSize tickSizeOf(uint64_t /*uValue*/, MyGUI::IntSize size) const { return size; }
  virtual void colourLimitMarks();
  void placeRangeTexts();
  void placeLimiter();
  void changePosition(uint64_t uTrackPosition);

  void onHandlePressed(MyGUI::Widget* pSender, int iLeft, int iTop, MyGUI::MouseButton button);
  void onHandleDragged(MyGUI::Widget* pSender, int iLeft, int iTop, MyGUI::MouseButton button);
  void onHandleReleased(MyGUI::Widget* pSender, int iLeft, int iTop, MyGUI::MouseButton button);
  void onTrackPressed(MyGUI::Widget* pSender, int iLeft, int iTop, MyGUI::MouseButton button);
  void onWheel(MyGUI::Widget* pSender, int iDelta);
  void unhook();

  MyGUI::Widget* m_pHostWidget;
  bool m_bVertical;
  Color m_labelColour;
  SliderGeometry m_geometry;
  uint64_t m_uPosition = 0;
  int32_t m_iGrabOffset = 0;
  bool m_bDragging = false;
  MyGUI::Widget* m_pHandle = nullptr;
  MyGUI::Widget* m_pProgress = nullptr;
  MyGUI::Widget* m_pLimiter = nullptr;
  MyGUI::Widget* m_pLimiterEnd = nullptr;
  MyGUI::TextBox* m_pRangeBeginText = nullptr;
  MyGUI::TextBox* m_pRangeEndText = nullptr;
  MyGUI::TextBox* m_pRangeLimitText = nullptr;
  MyGUI::Widget* m_pLineContainer = nullptr;
  MyGUI::Widget* m_pIndexContainer = nullptr;
  MyGUI::Widget* m_pBackground = nullptr;
  int32_t m_arrProgressAnchor[2] = {0, 0};
  int32_t m_arrLimiterAnchor[2] = {0, 0};
  std::vector<MyGUI::Widget*> m_vecTicks;
  std::vector<MyGUI::TextBox*> m_vecLabels;
  std::vector<uint64_t> m_vecLabelPositions; // the track position each label stands at
};

class VerticalSlider : public Slider {
public:
  VerticalSlider(MyGUI::Widget* pHost, bool bReversed, const Color& labelColour);
  // A tick's size by its value (default: the given size) and a label's text (default: decimal).
  std::function<MyGUI::IntSize(uint64_t, MyGUI::IntSize)> tickSize;
  std::function<std::string(uint64_t)> labelText;

protected:
  void buildLabels() override;
  MyGUI::IntSize tickSizeOf(uint64_t uValue, MyGUI::IntSize size) const override;
};

class HorizontalSlider : public Slider {
public:
  HorizontalSlider(MyGUI::Widget* pHost, bool bReversed, const Color& labelColour);
  // The labels by value (empty: the value plus 1 in decimal).
  std::vector<std::string> m_vecLabelTexts;
  // Removes every mouse handler: the slider only shows.
  void disableInput();

protected:
  void buildLabels() override;
  void colourLimitMarks() override;
};
