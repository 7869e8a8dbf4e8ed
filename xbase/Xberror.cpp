/*
 * Maps the engine's error codes to their fixed texts and builds each exception's message from a
 * code's text plus an optional line of detail, keeping the code and the detail on the exception as
 * well.
 */
#include "xbase/Xberror.h"

namespace kv {

// A code outside the enumeration, a positive one for instance, falls to the default text instead
// of failing.
std::string XbErrorText(int code) {
    switch (code) {
        case xbOk:
            return "No error";
        case xbCreate:
            return "Creating file";
        case xbOpen:
            return "Opening file";
        case xbBusy:
            return "File is in use by another process";
        case xbRead:
            return "Reading file";
        case xbWrite:
            return "Writing file";
        case xbReadOnly:
            return "File was opened read-only";
        case xbData:
            return "File is not a valid data file";
        case xbFieldName:
            return "Unknown field name";
        case xbIndex:
            return "File is not a valid index file";
        case xbTagName:
            return "Tag name not found";
        case xbTagInfo:
            return "Invalid tag description";
        case xbFileExists:
            return "File already exists";
        case xbExpression:
            return "Expression error";
        case xbParameter:
            return "Invalid parameter";
        case xbCancelled:
            return "Operation cancelled";
        default:
            return "Unknown error code";
    }
}

// Code xbTagName with detail "ORDERS" gives "Tag name not found\nORDERS"; an empty detail leaves
// the text alone, with no trailing newline.
EXbaseError::EXbaseError(int code, const std::string& detail)
    : Exception(detail.empty() ? XbErrorText(code) : XbErrorText(code) + "\n" + detail),
      Code(code),
      Detail(detail) {}

}  // namespace kv
