#pragma once
// The error kinds the modules raise and catch, after the class library's.
#include <stdexcept>
#include <string>

namespace pellux {

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

private:
  std::string message_;
};

#define PELLUX_EXCEPTION_KIND(Name, Base)                  \
  class Name : public Base {                               \
  public:                                                  \
    using Base::Base;                                      \
  };

PELLUX_EXCEPTION_KIND(EInvalidGraphic, Exception)
PELLUX_EXCEPTION_KIND(EInvalidGraphicOperation, Exception)
PELLUX_EXCEPTION_KIND(EOutOfResources, Exception)
PELLUX_EXCEPTION_KIND(EOutOfMemory, Exception)
PELLUX_EXCEPTION_KIND(EConvertError, Exception)
PELLUX_EXCEPTION_KIND(EAbort, Exception)
PELLUX_EXCEPTION_KIND(EListError, Exception)
PELLUX_EXCEPTION_KIND(EStreamError, Exception)
PELLUX_EXCEPTION_KIND(EReadError, EStreamError)
PELLUX_EXCEPTION_KIND(EWriteError, EStreamError)
PELLUX_EXCEPTION_KIND(EFCreateError, EStreamError)
PELLUX_EXCEPTION_KIND(EFOpenError, EStreamError)

#undef PELLUX_EXCEPTION_KIND

// Standard messages of the class library.
inline constexpr const char* SReadError = "Stream read error";
inline constexpr const char* SWriteError = "Stream write error";
inline constexpr const char* SFCreateError = "Cannot create file %s";
inline constexpr const char* SFOpenError = "Cannot open file %s";
inline constexpr const char* SOutOfResources = "Out of system resources";
inline constexpr const char* SOutOfMemory = "Out of memory";
inline constexpr const char* SListIndexError = "List index out of bounds (%d)";

// Replaces the first "%s" of a message pattern with a value.
std::string FormatText(const char* pattern, const std::string& value);

// Raises EListError for an index outside 0..count-1.
void CheckListIndex(long long index, long long count);


}  // namespace pellux
