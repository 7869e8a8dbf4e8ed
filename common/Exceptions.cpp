/*
 * Both RethrowWithContext overloads go through Rethrow, which re-throws the active exception to
 * sort it. A kv::Exception gets the context line put in front and is thrown again as the same
 * object, keeping its class. Any other failure is replaced by a new exception.
 */
#include "common/Exceptions.h"

namespace kv {
namespace {

[[noreturn]] void Rethrow(const std::string& contextLine, const std::string* undefinedText) {
    try {
        throw;
    } catch (Exception& e) {
        e.Message = contextLine + "\n" + e.Message;
        throw;
    } catch (...) {
        if (undefinedText == nullptr) {
            EUndefinedError undefined;
            undefined.Message = contextLine + "\n" + undefined.Message;
            throw undefined;
        }
        throw Exception(contextLine + "\n" + *undefinedText);
    }
}

}  // namespace

void RethrowWithContext(const std::string& contextLine) {
    Rethrow(contextLine, nullptr);
}

void RethrowWithContext(const std::string& contextLine, const std::string& undefinedText) {
    Rethrow(contextLine, &undefinedText);
}

}  // namespace kv
