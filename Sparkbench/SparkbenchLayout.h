#pragma once
// The settings file's "layout": where the screen's editor windows stand (the four resizable ones
// with their size, the colour picker and the gradient editor by position) and the open state of
// the panels' sections. Saved from the live screen when the program ends, applied after the screen
// is built and by Editor > Reset Layout. Main thread.
#include <json/value.h>

class EditorWindow;
class SparkbenchInterface;

// [x, y] and [left, top, width, height] in screen pixels.
Json::Value writePointArray(int iX, int iY);
Json::Value writeRectArray(int iLeft, int iTop, int iWidth, int iHeight);
// An array only (anything else leaves the window alone); a missing element reads as 0. A rectangle
// below the window's minimum size is not applied.
void applyWindowPosition(const Json::Value& value, EditorWindow* pWindow);
void applyWindowRect(const Json::Value& value, EditorWindow* pWindow);

// The window entries and the ten stored fold flags of the layout become the screen's.
void saveLayout(Json::Value& layout, SparkbenchInterface& interface);
// The screen's windows and fold flags from the layout (an absent fold flag is open). A window
// entry the layout lacks is added as null, so a null layout becomes an object.
void applyLayout(Json::Value& layout, SparkbenchInterface& interface);
