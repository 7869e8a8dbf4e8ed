/*
 * Writes the fuzz bytes as a listing file in a scratch folder that also holds an empty
 * FMSTATIO.DBF, and runs TMdxCreator's listing validation on it. It then checks the outcome. A
 * refusal must carry a message and must not throw. For an accepted listing, each entry's table
 * must exist on disk, tags and expressions must have no blank or tab at either end, and every
 * remark must pass FuzzShowable.
 */
#include "index/fuzz/Indexfuzztargets.h"

#include <unistd.h>

#include <exception>
#include <string>

#include "common/Exceptions.h"
#include "common/fuzz/Fuzzscratch.h"
#include "common/fuzz/Fuzztext.h"
#include "index/Tmdxcreator.h"

namespace kv {
namespace {

// True for an empty text, or for one whose first and last characters are neither a blank nor a
// tab; inner blanks do not matter.
bool Trimmed(const std::string& text) {
    return text.empty() || (text.front() != ' ' && text.back() != ' ' && text.front() != '\t' &&
                            text.back() != '\t');
}

}  // namespace

int FuzzMdxListing(const uint8_t* data, size_t size) {
    const TFuzzScratch scratch;
    scratch.Write("FMSTATIO.DBF", std::string());
    const std::string listing = scratch.Write("listmdx.dat", data, size);
    TMdxCreator creator;
    creator.SetDatabasePath(scratch.Folder());
    creator.SetMdxListingFile(listing);
    std::string message;
    bool accepted = false;
    try {
        accepted = creator.ValidateMdxListingFile(message);
    } catch (const Exception&) {
        return 1;  // the listing is there and readable: a refusal says why, it does not throw
    }
    if (!accepted) {
        return message.empty() ? 1 : 0;
    }
    for (const TMdxCreator::TEntry& entry : creator.Entries()) {
        if (::access(entry.Table.c_str(), F_OK) != 0 || !Trimmed(entry.Tag) ||
            !Trimmed(entry.Expression)) {
            return 1;
        }
    }
    for (const std::string& remark : creator.GetRemarks()) {
        if (!FuzzShowable(remark)) {
            return 1;
        }
    }
    return 0;
}

}  // namespace kv
