#pragma once
// The built-in definitions that spring and piston controllers of joints without a shape uuid get,
// and the error renderable's description.
namespace Json {
class Value;
}

extern const char* const kBuiltInSpringDefinition;
extern const char* const kBuiltInPistonDefinition;
extern const char* const kErrorRenderableDefinition;

// Parses one of the built-in texts (null when it does not parse).
Json::Value parseBuiltInDefinition(const char* szText);
