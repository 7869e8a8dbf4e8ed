/*
 * Carries out the context's operations, each turning a thrown EXbaseError or standard exception
 * into a code and message through Fail, which may also show a box. Success clears the last error.
 * The context owns every table it opens, and the pointers it returns stay valid until Close,
 * CloseAll or its destruction. Index builds convert the UTF-8 names and expressions to code page
 * 1252 before handing them to the file classes.
 */
#include "xbase/Txbcontext.h"

#include <algorithm>
#include <filesystem>

#include "common/Cp1252.h"
#include "common/Showmsg.h"
#include "xbase/Tndxfile.h"
#include "xbase/Xberror.h"

namespace kv {

TXbContext::~TXbContext() {
    CloseAll();
}

void TXbContext::ClearError() {
    errorCode_ = 0;
    errorMessage_.clear();
}

// With an empty detail the message is only the engine's text for the code. Returning the code lets
// callers write `return Fail(...)`.
int TXbContext::Fail(int code, const std::string& detail) {
    errorCode_ = code;
    errorMessage_ = detail.empty() ? XbErrorText(code) : XbErrorText(code) + "\n" + detail;
    // A stop the caller asked for is no error to show.
    if (ErrorDisplay && code != xbCancelled) {
        ShowMsg(errorMessage_, kErrorCaption, MB_OK | MB_ICONERROR);
    }
    return code;
}

TXbTable* TXbContext::Open(const std::string& path) {
    try {
        auto file = TDbfFile::Open(path, ReadOnly, Exclusive);
        std::unique_ptr<TMdxFile> index;
        // A table whose production-index flag is set but whose .MDX cannot be found fails to open,
        // and the table just opened is not kept.
        if (AutoOpen && file->HasProductionIndex()) {
            const std::string mdx = TMdxFile::Find(path);
            if (mdx.empty()) {
                Fail(xbOpen, "the production index of " + path + " is missing");
                return nullptr;
            }
            index = std::make_unique<TMdxFile>(mdx);
        }
        // The returned pointer stays valid until this table is closed.
        tables_.push_back(std::make_unique<TXbTable>(std::move(file), std::move(index)));
        ClearError();
        return tables_.back().get();
    } catch (const EXbaseError& e) {
        Fail(e.Code, e.Detail);
    } catch (const std::exception& e) {
        Fail(xbOpen, path + ": " + e.what());
    }
    return nullptr;
}

int TXbContext::CreateIndex(TXbTable* table, const TXbTagInfo& tags,
                            const TXbBuildCallback& progress) {
    if (table == nullptr) {
        return Fail(xbParameter, "no table");
    }
    if (tags.Empty()) {
        return Fail(xbTagInfo, "no tag to create");
    }
    try {
        // Find matches the name in any case, so with Safety on, an existing index of any case
        // blocks the build. Otherwise PathFor gives the name to write.
        std::string path = TMdxFile::Find(table->Path());
        if (!path.empty() && Safety) {
            return Fail(xbFileExists, path);
        }
        path = TMdxFile::PathFor(table->Path());
        std::vector<TXbTagDesc> descriptions;
        for (const TXbTagDesc& t : tags.Tags()) {
            // The index file stores names and expressions in code page 1252, while the context
            // takes UTF-8.
            descriptions.push_back(TXbTagDesc{Utf8ToCp1252(t.Name), Utf8ToCp1252(t.Expression),
                                              Utf8ToCp1252(t.Filter), t.Unique, t.Descending});
        }
        TMdxFile::Create(table->File(), descriptions, path, kXbSortMemory, progress);
        // The written file is read back through the checking constructor before the table gets it.
        table->SetIndex(std::make_unique<TMdxFile>(path));
        ClearError();
        return 0;
    } catch (const EXbaseError& e) {
        return Fail(e.Code, e.Detail);
    } catch (const std::exception& e) {
        return Fail(xbCreate, table->Path() + ": " + e.what());
    }
}

int TXbContext::CreateNdx(TXbTable* table, const std::string& path, const std::string& expression,
                          bool unique, const TXbBuildCallback& progress) {
    if (table == nullptr) {
        return Fail(xbParameter, "no table");
    }
    try {
        std::error_code ec;
        // The error_code overload does not throw: a path whose existence cannot be checked counts
        // as absent.
        if (Safety && std::filesystem::exists(path, ec)) {
            return Fail(xbFileExists, path);
        }
        TNdxFile::Create(table->File(), Utf8ToCp1252(expression), unique, path, kXbSortMemory,
                         progress);
        ClearError();
        return 0;
    } catch (const EXbaseError& e) {
        return Fail(e.Code, e.Detail);
    } catch (const std::exception& e) {
        return Fail(xbCreate, path + ": " + e.what());
    }
}

void TXbContext::Close(TXbTable* table) {
    // A pointer that is not in the list removes nothing. A matching table is destroyed with its
    // unique_ptr.
    tables_.erase(std::remove_if(tables_.begin(), tables_.end(),
                                 [&](const auto& t) { return t.get() == table; }),
                  tables_.end());
}

void TXbContext::CloseAll() {
    tables_.clear();
}

}  // namespace kv
