/*
 * Keeps one null-terminated list of the registration functions for the common script namespaces;
 * installCommonNamespaces makes it LuaVM's global registration list, and getCommonRegistrations
 * hands out the same array to other callers.
 */
#include "scriptapi/ScriptApiValues.h"

#include "script/LuaVM.h"

namespace {

const LuaRegistrationFn s_arrCommon[] = {
    ScriptApi::registerJsonNamespace, ScriptApi::registerNoiseNamespace, ScriptApi::registerUtilNamespace,
    ScriptApi::registerLogNamespace,  ScriptApi::registerVec3Namespace,  ScriptApi::registerQuatNamespace,
    ScriptApi::registerUuidNamespace, ScriptApi::registerColorNamespace, nullptr};

} // namespace

namespace ScriptApi {

const LuaRegistrationFn* getCommonRegistrations() { return s_arrCommon; }

void installCommonNamespaces() { LuaVM::setGlobalRegistrationList(s_arrCommon); }

} // namespace ScriptApi
