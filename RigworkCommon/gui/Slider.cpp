/*
 * Runs a stepped slider along either axis. Mouse presses, drags and wheel turns become a pixel
 * offset, then a track position, then a value for onPositionChanged. SliderGeometry does that
 * arithmetic, and the widget code redraws handle, progress fill, ticks, labels and limiter from
 * it. The shared state is m_uPosition, which holds a track position and not a value, so on a
 * reversed slider it must pass through valueOf before it leaves the class. setRange has to come
 * before the other calls mean much, since it sets the spacing on which the placements rest.
 */
#include "gui/Slider.h"

#include "core/Assert.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

namespace {
const MyGUI::Colour kTickColour = MyGUI::Colour::parse("#3a3b3d");
const MyGUI::Colour kLimitColour = MyGUI::Colour::parse("#ffcd3f");
const MyGUI::Colour kHighlightColour = MyGUI::Colour::parse("#ffd046");
// Resting colour of horizontal labels: HorizontalSlider::colourLimitMarks puts it over the label
// colour they were created with.
const MyGUI::Colour kGreyColour = MyGUI::Colour::parse("#888888");

MyGUI::Colour toColour(const Color& c) { return MyGUI::Colour(c.r, c.g, c.b, c.a); }
// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int32_t rounded(double d) { return int32_t(std::lround(d)); }
} // namespace

// ---- geometry -------------------------------------------------------------------------------

void SliderGeometry::setExtents(int32_t iHostExtent, int32_t iHandleExtent) {
  // A slider of fewer than two positions has nowhere to move.
  fSpacing = uRange > 1 ? float(iHostExtent - iHandleExtent) / float(uRange - 1) : 1.0f;
}

// Offset of the handle's near edge from the start of the host. With a spacing of 20, position 3
// stands at 60. The limit is not applied here.
int32_t SliderGeometry::handleOffset(uint64_t uTrackPosition) const {
  return rounded(double(uTrackPosition) * double(fSpacing));
}

// Keeps a dragged handle over the allowed values. With range 10, limit 4 and spacing 20, a forward
// slider allows offsets 0 to 60. A reversed one allows 120 to 180, because its low values stand at
// the far end of the track.
int32_t SliderGeometry::clampHandle(int32_t iOffset) const {
  // At least one value stays allowed, so that the handle has a place.
  const uint64_t a = std::max<uint64_t>(std::min(uLimit, uRange), 1);
  int32_t iLow = 0, iHigh = 0;
  if (!bReversed) {
    iHigh = rounded(double(a - 1) * double(fSpacing));
  } else {
    iLow = rounded(double(uRange - a) * double(fSpacing));
    iHigh = rounded(double(uRange - 1) * double(fSpacing));
  }
  // std::clamp needs its low bound not to exceed its high one. A handle longer than its host gives
  // a negative spacing, which would turn the bounds round without the inner max.
  return std::clamp(iOffset, iLow, std::max(iLow, iHigh));
}

// Picks the nearest step: at spacing 20, offset 47 gives 2.35 and so position 2. Offsets past
// either end give the first or last position. uRange must be at least 1, or uRange - 1 wraps.
uint64_t SliderGeometry::trackPositionOf(int32_t iOffset) const {
  // A host no longer than its handle leaves no travel, and the division below needs a spacing
  // other than zero.
  if (fSpacing <= 0.0f) return 0;
  const long lPosition = std::lround(double(iOffset) / double(fSpacing));
  return lPosition < 0 ? 0 : std::min<uint64_t>(uint64_t(lPosition), uRange - 1);
}

// Its own inverse: with range 10 reversed, position 3 is value 6 and position 6 is value 3. The
// position must be below uRange, as the unsigned subtraction would wrap otherwise.
uint64_t SliderGeometry::valueOf(uint64_t uTrackPosition) const {
  return bReversed ? uRange - uTrackPosition - 1 : uTrackPosition;
}

// A value beyond the limit is shown at the last allowed one. With range 10 and limit 4, value 8
// goes to position 3 on a forward slider. Reversed, it mirrors to 1 and is raised to 6, which
// valueOf turns back into value 3.
uint64_t SliderGeometry::trackPositionForValue(uint64_t uValue) const {
  const uint64_t uAllowed = std::max<uint64_t>(std::min(uLimit, uRange), 1);
  if (!bReversed) return std::min(uAllowed - 1, uValue);
  const uint64_t uMirrored = uValue < uRange ? uRange - uValue - 1 : 0;
  return std::max(uMirrored, uRange - uAllowed);
}

// With the next method, gives the stops for the wheel. For range 10 and limit 4 they are 0 and 3
// forward, 6 and 9 reversed. A limit of 0 counts as 1, so one position is left.
uint64_t SliderGeometry::firstAllowedPosition() const {
  return bReversed ? uRange - std::max<uint64_t>(std::min(uLimit, uRange), 1) : 0;
}

uint64_t SliderGeometry::lastAllowedPosition() const {
  if (bReversed || uLimit >= uRange) return uRange - 1;
  return std::max<uint64_t>(uLimit, 1) - 1;
}

// ---- the slider -----------------------------------------------------------------------------

Slider::Slider(MyGUI::Widget* pHost, bool bReversed, const Color& labelColour, bool bVertical)
    : m_pHostWidget(pHost), m_bVertical(bVertical), m_labelColour(labelColour) {
  m_geometry.bReversed = bReversed;
  // Without a host the widget pointers stay null, and the methods that move or build widgets test
  // for that.
  if (m_pHostWidget == nullptr) {
    RW_ASSERT_TEXT("m_pHostWidget");
    return;
  }
  auto find = [this](const char* szName) { return m_pHostWidget->findWidget(szName); };
  auto findText = [this](const char* szName) {
    MyGUI::Widget* pWidget = m_pHostWidget->findWidget(szName);
    // Passing false makes castType return null for a widget of another type instead of throwing,
    // so such a widget counts as missing.
    return pWidget != nullptr ? pWidget->castType<MyGUI::TextBox>(false) : nullptr;
  };
  m_pHandle = find("Handle");
  m_pProgress = find("Progress");
  m_pLimiter = find("Limiter");
  m_pLimiterEnd = find("LimiterEnd");
  m_pRangeBeginText = findText("RangeBeginText");
  m_pRangeEndText = findText("RangeEndText");
  m_pRangeLimitText = findText("RangeLimitText");
  m_pLineContainer = find("LineContainer");
  m_pIndexContainer = find("IndexContainer");
  m_pBackground = find("Background");
  // The anchors record the edges that must stay put while the fill changes size. They are read
  // here, from the layout, because updateProgress later overwrites the widget's own coordinates.
  if (m_pProgress != nullptr) {
    if (m_bVertical) {
      m_arrProgressAnchor[0] = m_pProgress->getLeft();
      m_arrProgressAnchor[1] =
          bReversed ? m_pProgress->getBottom() : (m_pBackground ? m_pBackground->getTop() : 0);
    } else if (bReversed) {
      m_arrProgressAnchor[0] =
          m_pBackground != nullptr ? m_pBackground->getRight() : m_pHostWidget->getWidth();
      m_arrProgressAnchor[1] = m_pProgress->getTop();
    } else {
      m_arrProgressAnchor[0] = m_pProgress->getLeft();
      m_arrProgressAnchor[1] = m_pProgress->getTop();
    }
  }
  // The limiter likewise keeps its outer edge: the right one on a forward horizontal slider, the
  // bottom one on a forward vertical slider, and left and top on a reversed slider.
  if (m_pLimiter != nullptr) {
    if (bReversed) {
      m_arrLimiterAnchor[0] = m_pLimiter->getLeft();
      m_arrLimiterAnchor[1] = m_pLimiter->getTop();
    } else if (m_bVertical) {
      m_arrLimiterAnchor[0] = m_pLimiter->getLeft();
      m_arrLimiterAnchor[1] = m_pLimiter->getBottom();
    } else {
      m_arrLimiterAnchor[0] = m_pLimiter->getRight();
      m_arrLimiterAnchor[1] = m_pLimiter->getTop();
    }
  }
  if (m_pHandle != nullptr) {
    m_pHandle->eventMouseButtonPressed += MyGUI::newDelegate(this, &Slider::onHandlePressed);
    m_pHandle->eventMouseDrag += MyGUI::newDelegate(this, &Slider::onHandleDragged);
    m_pHandle->eventMouseButtonReleased += MyGUI::newDelegate(this, &Slider::onHandleReleased);
    m_pHandle->eventMouseWheel += MyGUI::newDelegate(this, &Slider::onWheel);
  }
  // The background takes presses beside the handle, which jump to a step, and the wheel works over
  // both widgets.
  if (m_pBackground != nullptr) {
    m_pBackground->eventMouseButtonPressed += MyGUI::newDelegate(this, &Slider::onTrackPressed);
    m_pBackground->eventMouseWheel += MyGUI::newDelegate(this, &Slider::onWheel);
  }
}

Slider::~Slider() = default;

// MyGUI finds the handler to remove by comparing object and method, so freshly made delegates
// match those added in the constructor. The two lists must stay in step.
void Slider::unhook() {
  if (m_pHandle != nullptr) {
    m_pHandle->eventMouseButtonPressed -= MyGUI::newDelegate(this, &Slider::onHandlePressed);
    m_pHandle->eventMouseDrag -= MyGUI::newDelegate(this, &Slider::onHandleDragged);
    m_pHandle->eventMouseButtonReleased -= MyGUI::newDelegate(this, &Slider::onHandleReleased);
    m_pHandle->eventMouseWheel -= MyGUI::newDelegate(this, &Slider::onWheel);
  }
  if (m_pBackground != nullptr) {
    m_pBackground->eventMouseButtonPressed -= MyGUI::newDelegate(this, &Slider::onTrackPressed);
    m_pBackground->eventMouseWheel -= MyGUI::newDelegate(this, &Slider::onWheel);
  }
}

// These helpers pick the slider's axis, so the code for dragging and placing can serve both
// directions. This one is relative to the widget's parent.
int32_t Slider::along(const MyGUI::Widget* p) const { return m_bVertical ? p->getTop() : p->getLeft(); }
int32_t Slider::extent(const MyGUI::Widget* p) const { return m_bVertical ? p->getHeight() : p->getWidth(); }
// In screen coordinates, to be compared with mouse positions.
int32_t Slider::absoluteAlong(const MyGUI::Widget* p) const {
  return m_bVertical ? p->getAbsoluteTop() : p->getAbsoluteLeft();
}

// A disabled slider also hides its handle and fill, so that no value appears to be set.
void Slider::setEnabled(bool bEnabled) {
  if (m_pHostWidget != nullptr) m_pHostWidget->setEnabled(bEnabled);
  if (m_pHandle != nullptr) m_pHandle->setVisible(bEnabled);
  if (m_pProgress != nullptr) m_pProgress->setVisible(bEnabled);
}

void Slider::placeHandleAt(int32_t iOffset) {
  if (m_pHandle == nullptr) return;
  if (m_bVertical)
    m_pHandle->setPosition(m_pHandle->getLeft(), iOffset);
  else
    m_pHandle->setPosition(iOffset, m_pHandle->getTop());
}

// Puts the handle exactly on its step, dropping any pixel offset left from a drag.
void Slider::placeHandle() { placeHandleAt(m_geometry.handleOffset(m_uPosition)); }

// Must run after the handle has been placed, because the fill is measured from the handle widget
// and not from m_uPosition. It therefore follows a drag smoothly between steps.
void Slider::updateProgress() {
  if (m_pProgress == nullptr || m_pHandle == nullptr) return;
  const int32_t c = along(m_pHandle) + extent(m_pHandle) / 2;
  if (m_bVertical) {
    if (!m_geometry.bReversed)
      m_pProgress->setCoord(m_arrProgressAnchor[0], m_arrProgressAnchor[1], m_pProgress->getWidth(),
                            std::max(c, 0));
    else
      m_pProgress->setCoord(m_arrProgressAnchor[0], c, m_pProgress->getWidth(),
                            std::max(m_arrProgressAnchor[1] - c, 0));
  } else {
    if (!m_geometry.bReversed)
      m_pProgress->setCoord(m_arrProgressAnchor[0], m_arrProgressAnchor[1],
                            std::max(m_pHandle->getLeft() + m_arrProgressAnchor[0], 0),
                            m_pProgress->getHeight());
    else
      m_pProgress->setCoord(c, m_arrProgressAnchor[1], std::max(m_arrProgressAnchor[0] - c, 0),
                            m_pProgress->getHeight());
  }
}

// Labels are matched by track position, not by index, since some positions have no label. Every
// other label goes back to the label colour.
void Slider::highlightValue(uint64_t uValue) {
  if (!m_bHighlightLabel) return;
  const uint64_t uAt =
      m_geometry.bReversed ? (uValue < m_geometry.uRange ? m_geometry.uRange - uValue - 1 : 0) : uValue;
  for (size_t u = 0; u < m_vecLabels.size(); ++u)
    m_vecLabels[u]->setTextColour(m_vecLabelPositions[u] == uAt ? kHighlightColour : toColour(m_labelColour));
}

// Makes one tick for each position, centred where the middle of the handle stands at that step.
// Existing ticks are destroyed first, so repeated calls do not pile up widgets.
void Slider::buildTicks() {
  if (m_pLineContainer == nullptr) return;
  for (MyGUI::Widget* pTick : m_vecTicks)
    MyGUI::WidgetManager::getInstance().destroyWidget(pTick);
  m_vecTicks.clear();
  // A tick's thickness follows the GUI height, about one pixel per 720: a height of 1440 gives 2.
  // The max below keeps at least one pixel on small screens.
  const int32_t t = g_rigworkGuiSystemManager != nullptr
                        ? rounded(double(float(g_rigworkGuiSystemManager->getGuiHeight()) * 0.0013888889f))
                        : 1;
  const int32_t iHandleHalf = m_pHandle != nullptr ? extent(m_pHandle) / 2 : 0;
  for (uint64_t i = 0; i < m_geometry.uRange; ++i) {
    MyGUI::IntCoord coord;
    if (m_bVertical) {
      MyGUI::IntSize size(m_pLineContainer->getWidth(), std::max(t, 1));
      // The size is chosen by value, so on a reversed slider a tick's size moves with its value to
      // the other end.
      size = tickSizeOf(m_geometry.valueOf(i), size);
      // Ticks shorter than the container line up on its left when the handle's left edge lies
      // further left, and on its right otherwise.
      const bool bLeft = m_pHandle != nullptr && m_pHandle->getLeft() < m_pLineContainer->getLeft();
      coord =
          MyGUI::IntCoord(bLeft ? 0 : m_pLineContainer->getWidth() - size.width,
                          rounded(double(i) * m_geometry.fSpacing + double(iHandleHalf) - double(t) / 2.0),
                          size.width, size.height);
    } else {
      int32_t iTop = 0;
      // On long ranges only the edges of each group of eight get full height: 0, 7, 8, 15, 16 and
      // so on. The ticks between them fill the lower half.
      if (m_geometry.uRange > 32 && i % 8 != 0 && i % 8 != 7)
        iTop = rounded(double(m_pLineContainer->getHeight()) / 2.0);
      coord =
          MyGUI::IntCoord(rounded(double(i) * m_geometry.fSpacing + double(iHandleHalf) - double(t) / 2.0),
                          iTop, std::max(t, 1), m_pLineContainer->getHeight() - iTop);
    }
    MyGUI::Widget* pTick =
        m_pLineContainer->createWidget<MyGUI::Widget>("WhiteSkin", coord, MyGUI::Align::Default);
    // Ticks take no focus, so that presses on them are not caught before the track.
    pTick->setNeedKeyFocus(false);
    pTick->setNeedMouseFocus(false);
    pTick->setColour(kTickColour);
    m_vecTicks.push_back(pTick);
  }
}

void Slider::placeRangeTexts() {
  if (m_pHandle == nullptr) return;
  // Centres a text on the middle of the handle as it would stand at the given position.
  auto centre = [this](MyGUI::TextBox* pText, uint64_t uTrackPosition) {
    if (pText == nullptr) return;
    const int32_t iTextExtent = m_bVertical ? pText->getHeight() : pText->getWidth();
    const int32_t iAt = rounded(double(uTrackPosition) * m_geometry.fSpacing +
                                double(extent(m_pHandle)) / 2.0 - double(iTextExtent) / 2.0);
    if (m_bVertical)
      pText->setPosition(pText->getLeft(), iAt);
    else
      pText->setPosition(iAt, pText->getTop());
  };
  const uint64_t uLast = m_geometry.uRange - 1;
  // The begin text stands by the lowest value, which is at the far end of a reversed track.
  centre(m_pRangeBeginText, m_geometry.bReversed ? uLast : 0);
  centre(m_pRangeEndText, m_geometry.bReversed ? 0 : uLast);
}

// Rebuilds everything that depends on the number of steps, without calling onPositionChanged. An
// existing limit is lowered to fit but not raised: from the initial limit of 1, setRange(10) still
// allows only value 0 until setRangeLimit is called.
void Slider::setRange(uint64_t uRange, bool bBuildLabels) {
  if (uRange < 2) RW_ASSERT_TEXT("uRange > 1");
  m_geometry.uRange = std::max<uint64_t>(uRange, 1);
  setRangeLimit(std::min(m_geometry.uRange, m_geometry.uLimit));
  // The spacing must be known before anything below is placed. setRangeLimit has just run with the
  // old spacing, which is why the limiter is placed again further down.
  if (m_pHostWidget != nullptr && m_pHandle != nullptr)
    m_geometry.setExtents(extent(m_pHostWidget), extent(m_pHandle));
  m_uPosition = std::min(m_geometry.uRange - 1, m_uPosition);
  placeHandle();
  // Ticks and labels have to exist before colourLimitMarks, which colours the new widgets.
  buildTicks();
  if (m_pIndexContainer != nullptr && bBuildLabels) buildLabels();
  placeRangeTexts();
  placeLimiter();
  colourLimitMarks();
  updateProgress();
}

// Sets the value from code and does not call onPositionChanged.
void Slider::setPosition(uint64_t uValue) {
  if (uValue >= m_geometry.uRange) RW_ASSERT_TEXT("uPos < m_uRange");
  m_uPosition = m_geometry.trackPositionForValue(uValue);
  // During a drag the handle stays under the mouse. The stored position has changed, but the next
  // drag event works it out again from the mouse.
  if (m_bDragging) return;
  placeHandle();
  updateProgress();
  highlightValue(uValue);
}

// Covers the forbidden part of the track. Visibility is set even without a handle, but the
// handle's extent is needed to place anything.
void Slider::placeLimiter() {
  const uint64_t uRange = m_geometry.uRange, uLimit = m_geometry.uLimit;
  const bool bLimited = uLimit < uRange;
  if (m_pLimiter != nullptr) {
    m_pLimiter->setVisible(bLimited);
    if (bLimited && m_pHandle != nullptr) {
      const double m = double(extent(m_pHandle)) / 2.0;
      // Reaches from the track's outer end to the middle of the handle at the outermost allowed
      // step. With range 10, limit 4, spacing 20 and a handle of 10, that is 6 * 20 + 5 = 125. In
      // a host of 190 it begins at 65, the handle's middle at position 3.
      const double dCovered = double(uRange - uLimit) * m_geometry.fSpacing + m;
      if (m_bVertical && m_geometry.bReversed) {
        m_pLimiter->setSize(m_pLimiter->getWidth(), std::max(rounded(dCovered) - m_pLimiter->getTop(), 0));
        if (m_pLimiterEnd != nullptr)
          m_pLimiterEnd->setPosition(m_pLimiterEnd->getLeft(),
                                     m_pLimiter->getHeight() - m_pLimiterEnd->getHeight());
      } else if (!m_bVertical && !m_geometry.bReversed) {
        const int32_t d = rounded(dCovered);
        const int32_t P = m_pLimiter->getParent() != nullptr ? m_pLimiter->getParent()->getWidth() : 0;
        // The left edge moves while the right edge stays at its anchor: the start P - d plus this
        // width gives the anchor again.
        m_pLimiter->setCoord(P - d, m_arrLimiterAnchor[1], std::max(m_arrLimiterAnchor[0] + d - P, 0),
                             m_pLimiter->getHeight());
        if (m_pLimiterEnd != nullptr) m_pLimiterEnd->setPosition(0, m_pLimiterEnd->getTop());
      } else if (m_bVertical) {
        // Not reversed: the part of the track beyond the last allowed step is the far end.
        const int32_t iBottom = m_arrLimiterAnchor[1];
        const int32_t iHeight = rounded(dCovered);
        m_pLimiter->setCoord(m_arrLimiterAnchor[0], std::max(iBottom - iHeight, 0), m_pLimiter->getWidth(),
                             iHeight);
        if (m_pLimiterEnd != nullptr) m_pLimiterEnd->setPosition(m_pLimiterEnd->getLeft(), 0);
      } else {
        // Horizontal and reversed: the covered part starts at the track's beginning.
        m_pLimiter->setCoord(m_arrLimiterAnchor[0], m_arrLimiterAnchor[1], rounded(dCovered),
                             m_pLimiter->getHeight());
        if (m_pLimiterEnd != nullptr)
          m_pLimiterEnd->setPosition(m_pLimiter->getWidth() - m_pLimiterEnd->getWidth(),
                                     m_pLimiterEnd->getTop());
      }
    }
  }
  if (m_pLimiterEnd != nullptr) m_pLimiterEnd->setVisible(bLimited);
  if (m_pRangeLimitText != nullptr) {
    m_pRangeLimitText->setVisible(bLimited);
    if (bLimited && m_pHandle != nullptr) {
      // With range 10 and limit 4 this is position 6 reversed and 3 on a forward horizontal
      // slider, both the outermost allowed step. A forward vertical slider uses 4, the first step
      // beyond the limit. colourLimitMarks picks the same index, so text and coloured tick agree.
      const uint64_t uIndex = m_geometry.bReversed ? uRange - uLimit : (m_bVertical ? uLimit : uLimit - 1);
      const int32_t iTextExtent =
          m_bVertical ? m_pRangeLimitText->getHeight() : m_pRangeLimitText->getWidth();
      const int32_t iAt = rounded(double(uIndex) * m_geometry.fSpacing + double(extent(m_pHandle) / 2) -
                                  double(iTextExtent) / 2.0);
      if (m_bVertical)
        m_pRangeLimitText->setPosition(m_pRangeLimitText->getLeft(), iAt);
      else
        m_pRangeLimitText->setPosition(iAt, m_pRangeLimitText->getTop());
    }
  }
}

void Slider::colourLimitMarks() {
  const uint64_t uRange = m_geometry.uRange, uLimit = m_geometry.uLimit;
  const bool bMarked = uLimit < uRange;
  const uint64_t uIndex = m_geometry.bReversed ? uRange - uLimit : (m_bVertical ? uLimit : uLimit - 1);
  // Ticks are stored in order of position, so the vector index is the track position.
  for (size_t u = 0; u < m_vecTicks.size(); ++u)
    m_vecTicks[u]->setColour(bMarked && u == uIndex ? kLimitColour : kTickColour);
}

// Leaves the current position alone, even if it now lies beyond the limit, and calls no callback.
// A later drag brings it inside through clampHandle.
void Slider::setRangeLimit(uint64_t uLimit) {
  m_geometry.uLimit = std::min(uLimit, m_geometry.uRange);
  placeLimiter();
  colourLimitMarks();
}

// Reports a drag only when it reaches another step, not for each pixel. The position is stored
// first, so getValue already gives the new value inside the callback.
void Slider::changePosition(uint64_t uTrackPosition) {
  if (uTrackPosition == m_uPosition) return;
  m_uPosition = uTrackPosition;
  if (onPositionChanged) onPositionChanged(m_geometry.valueOf(m_uPosition));
}

void Slider::pressHandle(int32_t iMouseX, int32_t iMouseY) {
  if (m_pHandle == nullptr) return;
  // Remembers where on the handle the press fell, so that dragging does not make it jump to the
  // pointer. Pressed at 167 with the handle at 160, the offset is 7.
  m_iGrabOffset = (m_bVertical ? iMouseY : iMouseX) - absoluteAlong(m_pHandle);
  m_bDragging = true;
}

// The handle follows the mouse by pixels while the position moves in steps, so the two may differ
// by up to half a step until something calls placeHandle.
void Slider::dragHandle(int32_t iMouseX, int32_t iMouseY) {
  if (m_pHandle == nullptr || m_pHostWidget == nullptr) return;
  const int32_t h = m_geometry.clampHandle((m_bVertical ? iMouseY : iMouseX) - absoluteAlong(m_pHostWidget) -
                                           m_iGrabOffset);
  placeHandleAt(h);
  changePosition(m_geometry.trackPositionOf(h));
  updateProgress();
  if (!m_bVertical) highlightValue(getValue());
}

// Handles the final mouse position as one more drag. m_bDragging is cleared only afterwards, so a
// setPosition made from that callback does not move the handle. Without m_bSnapOnRelease the
// handle stays between steps where it was let go.
void Slider::releaseHandle(int32_t iMouseX, int32_t iMouseY) {
  dragHandle(iMouseX, iMouseY);
  if (m_bSnapOnRelease) placeHandle();
  m_iGrabOffset = 0;
  m_bDragging = false;
  updateProgress();
}

// Centres the handle on the pointer and then snaps to the nearest step, without starting a drag.
// With the host at 100, a handle of 10 and spacing 20, a press at 172 gives offset 67, position 3
// and a handle at 60.
void Slider::pressTrack(int32_t iMouseX, int32_t iMouseY) {
  if (m_pHandle == nullptr || m_pHostWidget == nullptr) return;
  const int32_t h = m_geometry.clampHandle((m_bVertical ? iMouseY : iMouseX) - extent(m_pHandle) / 2 -
                                           absoluteAlong(m_pHostWidget));
  const uint64_t p = m_geometry.trackPositionOf(h);
  if (p == m_uPosition) return;
  m_uPosition = p;
  placeHandle();
  if (onPositionChanged) onPositionChanged(getValue());
  updateProgress();
  if (!m_bVertical) highlightValue(getValue());
}

// Moves one step per event whatever the size of the delta. A positive delta goes towards the start
// of the track, which raises the value on a reversed slider. At a stop it returns early, so the
// callback runs only for a real move.
void Slider::wheel(int32_t iDelta) {
  if (iDelta <= 0) {
    if (m_uPosition >= m_geometry.lastAllowedPosition()) return;
    ++m_uPosition;
  } else {
    if (m_uPosition <= m_geometry.firstAllowedPosition()) return;
    --m_uPosition;
  }
  placeHandle();
  updateProgress();
  if (onPositionChanged) onPositionChanged(getValue());
  highlightValue(getValue());
}

void Slider::onHandlePressed(MyGUI::Widget*, int iLeft, int iTop, MyGUI::MouseButton button) {
  if (button == MyGUI::MouseButton::Left) pressHandle(iLeft, iTop);
}
void Slider::onHandleDragged(MyGUI::Widget*, int iLeft, int iTop, MyGUI::MouseButton button) {
  if (button == MyGUI::MouseButton::Left) dragHandle(iLeft, iTop);
}
void Slider::onHandleReleased(MyGUI::Widget*, int iLeft, int iTop, MyGUI::MouseButton button) {
  if (button == MyGUI::MouseButton::Left) releaseHandle(iLeft, iTop);
}
void Slider::onTrackPressed(MyGUI::Widget*, int iLeft, int iTop, MyGUI::MouseButton button) {
  if (button == MyGUI::MouseButton::Left) pressTrack(iLeft, iTop);
}
void Slider::onWheel(MyGUI::Widget*, int iDelta) { wheel(iDelta); }

// ---- the two directions ---------------------------------------------------------------------

VerticalSlider::VerticalSlider(MyGUI::Widget* pHost, bool bReversed, const Color& labelColour)
    : Slider(pHost, bReversed, labelColour, true) {}

MyGUI::IntSize VerticalSlider::tickSizeOf(uint64_t uValue, MyGUI::IntSize size) const {
  return tickSize ? tickSize(uValue, size) : size;
}

HorizontalSlider::HorizontalSlider(MyGUI::Widget* pHost, bool bReversed, const Color& labelColour)
    : Slider(pHost, bReversed, labelColour, false) {}

// Values can still be set from code afterwards, and the handle then moves as before.
void HorizontalSlider::disableInput() { unhook(); }

namespace {
// The size given here is temporary: the callers measure the text and set the final coordinates.
// The font comes from the container's "Font" user string, and must be set before measuring.
MyGUI::TextBox* makeLabel(MyGUI::Widget* pContainer, const Color& colour) {
  std::string sFont = pContainer->getUserString("Font");
  if (sFont.empty()) sFont = "Default";
  auto* pLabel = pContainer->createWidget<MyGUI::TextBox>("TextBox", MyGUI::IntCoord(0, 0, 10, 10),
                                                          MyGUI::Align::Default);
  pLabel->setNeedKeyFocus(false);
  pLabel->setNeedMouseFocus(false);
  pLabel->setFontName(sFont);
  pLabel->setTextColour(MyGUI::Colour(colour.r, colour.g, colour.b, colour.a));
  return pLabel;
}
} // namespace

void VerticalSlider::buildLabels() {
  for (MyGUI::TextBox* pLabel : m_vecLabels)
    MyGUI::WidgetManager::getInstance().destroyWidget(pLabel);
  m_vecLabels.clear();
  m_vecLabelPositions.clear();
  const int32_t iHandleHalf = m_pHandle != nullptr ? m_pHandle->getHeight() / 2 : 0;
  for (uint64_t i = 0; i < m_geometry.uRange; ++i) {
    const uint64_t uValue = m_geometry.valueOf(i);
    const std::string sText = labelText ? labelText(uValue) : std::to_string(uValue);
    // A labelText that returns an empty string leaves that step without a label, so label index
    // and track position can differ. m_vecLabelPositions keeps the link.
    if (sText.empty()) continue;
    MyGUI::TextBox* pLabel = makeLabel(m_pIndexContainer, m_labelColour);
    pLabel->setCaption(sText);
    const MyGUI::IntSize size = pLabel->getTextSize();
    const bool bLeft = m_pHandle != nullptr && m_pHandle->getLeft() < m_pIndexContainer->getLeft();
    // Centres the label on the step: with spacing 20, half a handle of 5 and a text height of 15,
    // position 2 has its middle at 45 and the label's top at 37.
    pLabel->setCoord(bLeft ? 0 : m_pIndexContainer->getWidth() - size.width,
                     rounded(double(i) * m_geometry.fSpacing + double(iHandleHalf)) -
                         rounded(double(size.height) / 2.0),
                     size.width, size.height);
    m_vecLabels.push_back(pLabel);
    m_vecLabelPositions.push_back(i);
  }
}

void HorizontalSlider::buildLabels() {
  for (MyGUI::TextBox* pLabel : m_vecLabels)
    MyGUI::WidgetManager::getInstance().destroyWidget(pLabel);
  m_vecLabels.clear();
  m_vecLabelPositions.clear();
  const int32_t iHandleHalf = m_pHandle != nullptr ? m_pHandle->getWidth() / 2 : 0;
  const uint64_t uRange = m_geometry.uRange;
  for (uint64_t i = 0; i < uRange; ++i) {
    // Long ranges label only the first position and the last of each group of eight. With range 64
    // running forward and no texts given, the labels read 1, 8, 16, 24 and so on.
    if (uRange > 32 && !(i == 0 || i % 8 == 7)) continue;
    const uint64_t uValue = m_geometry.valueOf(i);
    std::string sText;
    if (m_vecLabelTexts.empty())
      sText = std::to_string(uValue + 1);
    else if (uValue < m_vecLabelTexts.size())
      sText = m_vecLabelTexts[uValue];
    MyGUI::TextBox* pLabel = makeLabel(m_pIndexContainer, m_labelColour);
    pLabel->setCaption(sText);
    pLabel->setTextAlign(MyGUI::Align::Center);
    const int32_t iTextWidth = pLabel->getTextSize().width;
    pLabel->setCoord(rounded(double(i) * m_geometry.fSpacing + double(iHandleHalf)) -
                         rounded(double(iTextWidth) / 2.0),
                     0, iTextWidth, m_pIndexContainer->getHeight());
    m_vecLabels.push_back(pLabel);
    m_vecLabelPositions.push_back(i);
  }
}

// Runs after the labels are built and again on each limit change. It recolours all labels, so a
// highlight is lost until highlightValue runs again.
void HorizontalSlider::colourLimitMarks() {
  Slider::colourLimitMarks();
  const uint64_t uRange = m_geometry.uRange, uLimit = m_geometry.uLimit;
  const bool bMarked = uLimit < uRange;
  const uint64_t uIndex = m_geometry.bReversed ? uRange - uLimit : uLimit - 1;
  // The limit's step may have no label. With range 64 and limit 30 the index is 29, which is
  // unlabelled, so only the tick is marked.
  for (size_t u = 0; u < m_vecLabels.size(); ++u)
    m_vecLabels[u]->setTextColour(bMarked && m_vecLabelPositions[u] == uIndex ? kLimitColour : kGreyColour);
}
