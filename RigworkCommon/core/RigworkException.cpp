/*
 * Formats a thrown exception's class and text into one console line, marked as an error.
 */
#include "core/RigworkException.h"

#include "core/Console.h"

void logRigworkException(const char* szClass, const std::string& sText) {
  UTILS::logText(std::string("EXCEPTION: ") + szClass + " thrown '" + sText + "'", UTILS::LogColour::Error,
                 UTILS::LogFlag::Error);
}
