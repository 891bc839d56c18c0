#pragma once
// bv.builderGuide and the BuilderGuide userdata (a 4-byte guide id): a guide made from a blueprint
// file anchored to a shape, asked to compare again (update) and how far the build has come. A
// guide lives as long as its handle (collected or destroyed). Either side may call them.
class LuaVM;

namespace ScriptApi {
bool registerBuilderGuideNamespace(LuaVM& vm);
} // namespace ScriptApi
