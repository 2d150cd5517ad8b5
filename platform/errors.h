#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv {

// Root of the program's error classes. Each class answers its name, as the error box and the
// inspection tool show it.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
  virtual const char* ClassName() const { return "Exception"; }
};

// An error class that adds nothing but its name; the layers above define their families with it.
#define QV_ERROR_CLASS(Name, Base)                           \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  }

QV_ERROR_CLASS(EStreamError, Exception);
// The message of an EReadError: a stream that could not deliver what it was asked for.
inline constexpr const char* kStreamReadError = "Stream-Lesefehler";
QV_ERROR_CLASS(EFOpenError, EStreamError);
QV_ERROR_CLASS(EReadError, EStreamError);
QV_ERROR_CLASS(EOutOfMemory, Exception);
QV_ERROR_CLASS(EOutOfResources, Exception);

// A failed file operation of the report or the marker, with the system's error code mapped onto
// the program's table (3 "Ungültiger Dateiname", 5 "Dateizugriff verweigert", ...).
class EInOutError : public Exception {
 public:
  EInOutError(const std::string& message, int code) : Exception(message), code_(code) {}
  // codeOffset: where in the program the failing operation was started (shown by the error box).
  EInOutError(const std::string& message, int code, uint32_t codeOffset)
      : Exception(message), code_(code), codeOffset_(codeOffset) {}
  const char* ClassName() const override { return "EInOutError"; }
  int ErrorCode() const { return code_; }
  uint32_t CodeOffset() const { return codeOffset_; }

 private:
  int code_;
  uint32_t codeOffset_ = 0;
};

}  // namespace qv
