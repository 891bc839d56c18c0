/*
 * Connects the script debug drawing functions to the renderer by filling a table of callbacks and
 * handing it to the namespace registration. Script calls arrive at a callback, which converts the
 * colour where there is one and forwards to the drawer.
 */
#include "scriptapi/ScriptApiDebugDraw.h"

#include "renderer/DebugDrawer.h"
#include "script/ScriptDebugDraw.h"

namespace {

Vec4 toVec4(const Color& colour) { return Vec4(colour.r, colour.g, colour.b, colour.a); }

// Each callback asks for the drawer again on every call instead of keeping a pointer, so calls
// made while there is none simply do nothing.
const ScriptApi::DebugDrawTarget kDrawerTarget = {
    [](const std::string& sName, const Vec3& from, const Vec3& to, const Color& colour) {
      if (rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance())
        pDrawer->setNamedArrow(sName, from, to, toVec4(colour));
    },
    [](const std::string& sName, const Vec3& centre, float fRadius, const Color& colour) {
      if (rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance())
        pDrawer->setSphere(sName, centre, fRadius, toVec4(colour));
    },
    [](const std::string& sName, const Vec3& position, const Quat& rotation, float fSize) {
      if (rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance())
        pDrawer->setAxisFrame(sName, position, rotation, fSize);
    },
    [](const std::string& sName) {
      if (rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance()) pDrawer->removeShapes(sName);
    },
    [] {
      if (rend::DebugDrawer* pDrawer = rend::DebugDrawer::getInstance()) pDrawer->clearShapes();
    }};

} // namespace

namespace ScriptApi {

bool registerDebugDrawApi(LuaVM& vm) { return registerDebugDrawNamespace(vm, kDrawerTarget); }

} // namespace ScriptApi
