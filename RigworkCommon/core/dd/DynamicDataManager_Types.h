/*
 * Declares one creation function per handled value type; each hands back a new handler that the
 * caller owns, so the concrete handler classes need not be named here.
 */
#pragma once
// Factories of the thirteen dynamic data type handlers, in the order the manager registers them.
#include <memory>
#include <vector>

// Enough for these signatures, but code that lets a returned pointer go out of scope needs the
// full type, since unique_ptr deletes through it.
class DynamicDataTypeHandlerI;

namespace DynamicDataTypes {

std::unique_ptr<DynamicDataTypeHandlerI> createNullTypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createStringTypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createFloatTypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createDoubleTypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createIntTypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createUintTypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createBoolTypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createUInt64TypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createUuidTypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createVec2TypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createVec3TypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createVec4TypeHandler();
std::unique_ptr<DynamicDataTypeHandlerI> createFilepathTypeHandler();

} // namespace DynamicDataTypes
