#pragma once
// The one error class of the serial link: a fixed text naming the step that
// failed, followed by the operating system's error number.

#include <stdexcept>
#include <string>

class EComPort : public std::runtime_error {
 public:
  EComPort(const std::string& fixedText, int osErrorCode);

  int ErrorCode() const { return code_; }

 private:
  int code_;
};

// Fixed texts of the link's failures. Linux has no step that could fail
// where Windows sets driver queue sizes or read time-outs (see ApplyLineSettings).
namespace ComPortMessages {
inline constexpr const char* kOpenFailed = "Unable to open com port";
inline constexpr const char* kStateFailed = "SetCommState function failed";
inline constexpr const char* kWriteFailed = "WriteFile function failed";
inline constexpr const char* kPurgeFailed = "PurgeComm function failed";
}  // namespace ComPortMessages
