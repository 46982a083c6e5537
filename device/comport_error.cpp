/*
 * Puts the error number into what() as text, keeping it numeric too.
 */
#include "comport_error.h"

EComPort::EComPort(const std::string& fixedText, int osErrorCode)
    : std::runtime_error(fixedText + " (win error code: " + std::to_string(osErrorCode) + ")"),
      code_(osErrorCode) {}
