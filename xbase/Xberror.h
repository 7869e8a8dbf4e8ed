#pragma once
// Error codes of the xBase engine and the exception that carries them. Every code has a text;
// the context keeps the last code so callers can test it after an operation, as they do with
// the commercial engines.

#include <string>

#include "common/Exceptions.h"

namespace kv {

enum TXbErrorCode : int {
    xbOk = 0,
    xbCreate = -10,       // a file could not be created
    xbOpen = -60,         // a file could not be opened
    xbBusy = -65,         // another process has the table open exclusively
    xbRead = -90,         // a file could not be read, or is truncated
    xbWrite = -100,       // a file could not be written
    xbReadOnly = -110,    // the table was opened read-only
    xbData = -120,        // not a valid dBASE table
    xbFieldName = -210,   // no field of that name
    xbIndex = -310,       // not a valid index file
    xbTagName = -330,     // no tag of that name
    xbTagInfo = -340,     // a tag description is not valid
    xbFileExists = -350,  // safety is on and the file exists
    xbExpression = -400,  // an expression could not be parsed or evaluated
    xbParameter = -930,   // a wrong argument was given to the engine
    xbCancelled = -940,   // the caller stopped the operation (an index build)
};

// The engine's text for a code ("Unknown error code" for a code it does not know).
std::string XbErrorText(int code);

// Thrown inside the engine; the message is the code's text followed by a line of detail.
class EXbaseError : public Exception {
  public:
    EXbaseError(int code, const std::string& detail);
    int Code;
    std::string Detail;
};

}  // namespace kv
