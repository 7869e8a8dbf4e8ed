/*
 * Holds copies of antenna patterns in a vector of unique pointers, so a stored pattern keeps its
 * address while others are added or removed, and callers can name one by pointer. DefaultIndex
 * marks one position or is -1, and Cursor drives the First/Next walk; deleting, assigning,
 * clearing and loading restart the walk and move the default so that it stays on the same pattern.
 * operator>> reads either the keyed form or, through LoadFromOldFormat, the older bracketed one.
 * Both readers go through ReadPatterns and set the default only after the patterns exist. Writing
 * runs CheckStorable over every pattern before any output, and LoadFromFile reads into a separate
 * list that it takes over only when the read is complete.
 */
#include "model/Tantennapatternlist.h"

#include <fstream>
#include <utility>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "model/Patternstream.h"

namespace kv {

// Members start at their defaults (no patterns, DefaultIndex -1, Cursor 0) and then take the other
// list's copies through assignment.
TAntennaPatternList::TAntennaPatternList(const TAntennaPatternList& other) {
    *this = other;
}

TAntennaPatternList& TAntennaPatternList::operator=(const TAntennaPatternList& other) {
    if (this == &other) {
        return *this;
    }
    try {
        // The copies are built in a local vector, so an allocation failure partway through leaves
        // this list's patterns and default as they were; only the move below replaces them.
        std::vector<std::unique_ptr<TAntennaPattern>> copies;
        copies.reserve(other.Patterns.size());
        for (const auto& pattern : other.Patterns) {
            copies.push_back(std::make_unique<TAntennaPattern>(*pattern));
        }
        Patterns = std::move(copies);
        DefaultIndex = other.DefaultIndex;
        // The cursor is not copied, so a walk over the new contents starts from the first pattern.
        Cursor = 0;
    } catch (const std::exception& e) {
        throw Exception(std::string("Unable to assign antenna pattern list.\n") + e.what());
    }
    return *this;
}

const TAntennaPattern& TAntennaPatternList::operator[](int index) const {
    // The range check throws inside the try so that RethrowWithContext can put the index into the
    // message; the element is read only once the check has passed.
    try {
        if (index < 0 || index >= GetCount()) {
            throw EIndexOutOfRange();
        }
    } catch (...) {
        RethrowWithContext("Unable to get antenna pattern with index " + std::to_string(index) +
                           " from pattern list.");
    }
    return *Patterns[static_cast<std::size_t>(index)];
}

TAntennaPattern& TAntennaPatternList::operator[](int index) {
    // The bounds check lives only in the const version; the const_cast merely removes the const
    // that std::as_const added to this non-const list.
    return const_cast<TAntennaPattern&>(std::as_const(*this)[index]);
}

void TAntennaPatternList::Add(const TAntennaPattern& pattern) {
    try {
        Patterns.push_back(std::make_unique<TAntennaPattern>(pattern));
    } catch (const std::exception& e) {
        throw Exception(std::string("Unable to add antenna pattern to list.\n") + e.what());
    }
}

void TAntennaPatternList::AddDefault(const TAntennaPattern& pattern) {
    try {
        auto copy = std::make_unique<TAntennaPattern>(pattern);
        Patterns.push_back(std::move(copy));
        // The default moves only after push_back has succeeded, so a failed allocation leaves it
        // unchanged; with 3 patterns already stored, the new default is 3.
        DefaultIndex = GetCount() - 1;
    } catch (const std::exception& e) {
        throw Exception(std::string("Unable to add default antenna pattern to list.\n") + e.what());
    }
}

void TAntennaPatternList::Delete(int index) {
    try {
        if (index < 0 || index >= GetCount()) {
            throw EIndexOutOfRange();
        }
        // The default follows its pattern: with default 4, deleting 2 makes it 3, deleting 4
        // clears it to -1, and deleting 5 leaves it at 4.
        Patterns.erase(Patterns.begin() + index);
        if (index == DefaultIndex) {
            DefaultIndex = -1;
        } else if (index < DefaultIndex) {
            --DefaultIndex;
        }
        // Positions after the deleted one have shifted, so the walk restarts instead of skipping a
        // pattern.
        Cursor = 0;
    } catch (...) {
        RethrowWithContext("Unable to delete antenna pattern.");
    }
}

void TAntennaPatternList::Delete(const TAntennaPattern* pattern) {
    try {
        if (pattern == nullptr) {
            throw ENullPointer();
        }
        const int index = GetIndex(pattern);
        if (index < 0) {
            throw EPatternNotFound();
        }
        Delete(index);
    } catch (const Exception&) {
        RethrowWithContext("Unable to delete pattern.");
    } catch (...) {
        throw Exception("Unable to delete pattern.\nAn undefined error has occured.");
    }
}

void TAntennaPatternList::SetDefault(int index) {
    try {
        // Only -1 is allowed below zero, because it means no default; a refused index leaves the
        // current default unchanged.
        if (index < -1 || index >= GetCount()) {
            throw EIndexOutOfRange();
        }
        DefaultIndex = index;
    } catch (...) {
        RethrowWithContext("Unable to set default pattern.");
    }
}

void TAntennaPatternList::SetDefault(const TAntennaPattern* pattern) {
    try {
        if (pattern == nullptr) {
            throw ENullPointer();
        }
        const int index = GetIndex(pattern);
        if (index < 0) {
            throw EPatternNotFound();
        }
        DefaultIndex = index;
    } catch (...) {
        RethrowWithContext("Unable to set default pattern.");
    }
}

const TAntennaPattern* TAntennaPatternList::Default() const {
    // No default is a normal state and answers null; any other value outside the list is reported
    // as an error.
    if (DefaultIndex == -1) {
        return nullptr;
    }
    try {
        if (DefaultIndex < 0 || DefaultIndex >= GetCount()) {
            throw EIndexOutOfRange();
        }
    } catch (...) {
        RethrowWithContext("Unable to get default antenna pattern from pattern list.");
    }
    return Patterns[static_cast<std::size_t>(DefaultIndex)].get();
}

TAntennaPattern* TAntennaPatternList::Default() {
    return const_cast<TAntennaPattern*>(std::as_const(*this).Default());
}

TAntennaPattern* TAntennaPatternList::First() {
    Cursor = 0;
    return Patterns.empty() ? nullptr : Patterns.front().get();
}

TAntennaPattern* TAntennaPatternList::Next() {
    // With 3 patterns and Cursor at 2, the test 3 >= 3 parks Cursor at 3, so later calls keep
    // returning null until First; an empty list gives null on the first call.
    if (Cursor + 1 >= GetCount()) {
        Cursor = GetCount();
        return nullptr;
    }
    ++Cursor;
    return Patterns[static_cast<std::size_t>(Cursor)].get();
}

void TAntennaPatternList::Clear() {
    try {
        Patterns.clear();
        DefaultIndex = -1;
        Cursor = 0;
    } catch (const std::exception& e) {
        throw Exception(std::string("Unable to clear pattern list.") + e.what());
    }
}

// The search compares addresses, so an equal copy stored elsewhere is not found and gives -1.
int TAntennaPatternList::GetIndex(const TAntennaPattern* pattern) const {
    for (std::size_t i = 0; i < Patterns.size(); ++i) {
        if (Patterns[i].get() == pattern) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool TAntennaPatternList::IsDefault(const TAntennaPattern* pattern) const {
    const int index = GetIndex(pattern);
    // The index >= 0 test keeps a pattern that is not found (-1) from matching a list that has no
    // default (-1).
    return index >= 0 && index == DefaultIndex;
}

void TAntennaPatternList::LoadFromOldFormat(std::istream& in, const int& version) {
    if (version != 1) {
        throw Exception("Unknown or no longer supported version");
    }
    // Both header values are read before Clear, so a header that cannot be read leaves the list
    // untouched.
    const int count = ReadCountValue(in, "pattern");
    const int defaultIndex = ReadIntValue(in);
    Clear();
    ReadPatterns(in, count);
    // The default is set after the patterns so that it is checked against the count just read; for
    // example, default 5 with 3 patterns throws.
    SetDefault(defaultIndex);
    ReadRequiredToken(in);
    ReadRequiredToken(in);
    SkipRestOfLine(in);
    EndOlderForm(in);
}

void TAntennaPatternList::ReadPatterns(std::istream& in, int count) {
    for (int i = 0; i < count; ++i) {
        // Read in place: a list file holds thousands of patterns.
        auto pattern = std::make_unique<TAntennaPattern>();
        in >> *pattern;
        try {
            Patterns.push_back(std::move(pattern));
        } catch (const std::exception& e) {
            throw Exception(std::string("Unable to add antenna pattern to list.\n") + e.what());
        }
    }
}

void TAntennaPatternList::CheckStorable(const std::string& what) const {
    for (std::size_t i = 0; i < Patterns.size(); ++i) {
        Patterns[i]->CheckStorable("antenna pattern " + std::to_string(i) + " of " + what);
    }
}

std::ostream& operator<<(std::ostream& out, const TAntennaPatternList& list) {
    // The header is built in one string and written with one output, after every pattern has
    // passed CheckStorable.
    list.CheckStorable("the list");  // before the first byte
    std::string text;
    AppendLabel(text, "AntennaPatternList_Version: ");
    text += "1\n";
    AppendLabel(text, "DefaultIndex: ");
    text += std::to_string(list.GetDefaultIndex()) + "\n";
    AppendLabel(text, "AntPatternCount: ");
    text += std::to_string(list.GetCount()) + "\n";
    out << text;
    for (int i = 0; i < list.GetCount(); ++i) {
        out << list[i];
    }
    return out;
}

std::istream& operator>>(std::istream& in, TAntennaPatternList& list) {
    try {
        const std::string token = ReadRequiredToken(in);
        // The first token is either the older bracketed marker or the label before the version
        // number; example: "[ANTENNAPATTERNLISTv1" gives version 1, while a bare
        // "[ANTENNAPATTERNLISTv" gives -1, which LoadFromOldFormat refuses.
        if (token.compare(0, 20, "[ANTENNAPATTERNLISTv") == 0) {
            // A token cut short names no version.
            const char digit = token.size() > 20 ? token[20] : '\0';
            list.LoadFromOldFormat(in, digit >= '0' && digit <= '9' ? digit - '0' : -1);
            return in;
        }
        if (ReadIntValue(in) != 1) {
            throw Exception("Invalid version\n");
        }
        ReadRequiredToken(in);
        const int defaultIndex = ReadIntValue(in);
        ReadRequiredToken(in);
        const int count = ReadCountValue(in, "pattern");
        // Clear comes only after the header values have been read, so a header that cannot be read
        // leaves the list as it was.
        list.Clear();
        list.ReadPatterns(in, count);
        list.SetDefault(defaultIndex);
    } catch (...) {
        RethrowWithContext("Unable to load antenna pattern list from stream.");
    }
    return in;
}

void TAntennaPatternList::SaveToFile(const std::string& name) const {
    try {
        // The check runs before the file is opened, so a refused list neither creates nor
        // truncates a file.
        CheckStorable("the list");  // before the file is opened
    } catch (...) {
        RethrowWithContext("TAntennaPatternList::SaveToFile has failed.");
    }
    WriteTextFile(WithExtension(name, ".ANTPATLIST"), "TAntennaPatternList::SaveToFile has failed.",
                  [this](std::ostream& out) { out << *this; });
}

void TAntennaPatternList::LoadFromFile(const std::string& name) {
    const std::string fileName = WithExtension(name, ".ANTPATLIST");
    // The existence check comes first so that a missing file is reported with its full name and
    // the extension added.
    if (!FileExistsNoMsg(fileName)) {
        throw Exception("File '" + fileName + "' does not exist.\n" +
                        "Cannot load antenna pattern list.\n");
    }
    // Read into a fresh list and take it only when whole, so a failure leaves this one as it was.
    TAntennaPatternList loaded;
    try {
        std::ifstream in(fileName, std::ios::binary);
        if (!in.is_open()) {
            throw Exception("Cannot open file '" + fileName + "'.");
        }
        in >> loaded;
        // Only kv::Exception gets the context; other exceptions pass through unchanged, and in
        // either case this list has not been touched yet.
        CheckNotCutShort(in, fileName);
    } catch (const Exception&) {
        RethrowWithContext("TAntennaPatternList::LoadFromFile has failed.");
    }
    // Moving the vector hands over the loaded patterns without copying them, so the addresses they
    // were read at stay valid, and the old patterns are freed here.
    Patterns = std::move(loaded.Patterns);
    DefaultIndex = loaded.DefaultIndex;
    Cursor = 0;
}

}  // namespace kv
