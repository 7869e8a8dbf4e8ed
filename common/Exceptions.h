#pragma once
// The exception classes of the library. kv::Exception stands for the platform's exception class:
// one message string, nothing else.

#include <exception>
#include <string>

namespace kv {

class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

// The library's own exceptions: a fixed text, optionally followed by a line break and a detail.
#define KV_DECLARE_LIBRARY_EXCEPTION(Name, Text)                                             \
    class Name : public Exception {                                                          \
      public:                                                                                \
        static constexpr const char* FixedText = Text;                                       \
        Name() : Exception(FixedText) {}                                                     \
        explicit Name(const std::string& detail) : Exception(FixedText + ("\n" + detail)) {} \
    };

KV_DECLARE_LIBRARY_EXCEPTION(EUndefinedError, "An undefined error has occured.")
KV_DECLARE_LIBRARY_EXCEPTION(EIndexOutOfRange, "Index out of range.")
KV_DECLARE_LIBRARY_EXCEPTION(ENullPointer, "NULL Pointer.")
KV_DECLARE_LIBRARY_EXCEPTION(EPatternNotFound, "Pattern was not found.")
KV_DECLARE_LIBRARY_EXCEPTION(EWrongVersion, "Wrong version.")

#undef KV_DECLARE_LIBRARY_EXCEPTION

// The platform's conversion error: a text that is not a number, an impossible date.
class EConvertError : public Exception {
  public:
    using Exception::Exception;
};

// Failures of the registry store: wrong value type, unreadable or unwritable registry file.
class ERegistryException : public Exception {
  public:
    using Exception::Exception;
};

// Call from inside a catch block only. Puts `contextLine` and a line break in front of the
// message of the exception being handled and throws it again, keeping its class. Any failure
// that is not a kv::Exception is replaced by one whose message is the context line followed by
// `undefinedText` (by default the undefined-error text, thrown as EUndefinedError).
[[noreturn]] void RethrowWithContext(const std::string& contextLine);
[[noreturn]] void RethrowWithContext(const std::string& contextLine,
                                     const std::string& undefinedText);

}  // namespace kv
