/*
 * Fuzz target bodies. The input bytes are served either as a file through TMemoryFile or as
 * expression text. An EXbaseError means the input was rejected and counts as a pass.
 * FuzzQuotedLiteral alone reports errors as failure, because it checks a round trip. The
 * expression targets share one sample table, built on first use and kept for the whole process.
 */
#include "xbase/fuzz/Xbfuzztargets.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "common/fuzz/Tmemoryfile.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Tndxfile.h"
#include "xbase/Txbexpression.h"
#include "xbase/Xberror.h"

namespace kv {

namespace {

void Walk(TXbTreeWalker& walker) {
    size_t steps = 0;
    // The step cap bounds the work for one input even if Next keeps returning true.
    for (bool ok = walker.First(); ok && steps < 100000; ok = walker.Next()) {
        ++steps;
    }
    walker.Seek("M");
    // Seeks run whether or not the walk finished.
    walker.Seek(std::string(12, '\0'));
    walker.Seek(std::string(8, '\0'));
}

// A small table of every field type, for the expressions to run on.
TDbfFile& SampleTable() {
    // The lambda runs once. The table is deliberately never deleted, so every later input reuses
    // it.
    static TDbfFile* table = [] {
        char path[] = "/tmp/xbfuzz.XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd >= 0) {
            ::close(fd);
        }
        auto t = TDbfFile::Create(path, {{"NAME", 'C', 10},
                                         {"NUM", 'N', 8, 2},
                                         {"DAY", 'D', 8},
                                         {"FLAG", 'L', 1},
                                         {"MEMO", 'M', 10}});
        t->AppendRecord({"abc", "12.5", "19991231", "T", "1"});
        t->AppendRecord({"", "", "", "", ""}, true);
        // Bytes above 127, the most negative value the numeric field can show, and a leap day.
        t->AppendRecord({"\xE9\xFF", "-99999.99", "20000229", "F", ""});
        t->Flush();
        ::unlink(path);
        return t.release();
    }();
    return *table;
}

}  // namespace

int FuzzTableReader(const uint8_t* data, size_t size) {
    TMemoryFile file(data, size);
    try {
        auto table = TDbfFile::Open(file.Path(), true, false);
        size_t total = 0;
        for (uint32_t r = 1; r <= table->RecordCount(); ++r) {
            const uint8_t* record = table->Record(r);
            for (size_t f = 0; f < table->Fields().size(); ++f) {
                total += table->FieldBytes(record, static_cast<int>(f)).size();
            }
        }
        // The sum is tested, so every field read feeds the result. In practice the result is 0.
        return total == static_cast<size_t>(-1) ? 1 : 0;
    } catch (const EXbaseError&) {
        return 0;
    }
}

// The same bytes are tried as an MDX file and then as an NDX file. An error in one tag does not
// stop the other tags.
int FuzzIndexReader(const uint8_t* data, size_t size) {
    TMemoryFile file(data, size);
    try {
        const TMdxFile mdx(file.Path());
        for (const TMdxFile::TTag& tag : mdx.Tags()) {
            try {
                Walk(*mdx.Walker(tag));
            } catch (const EXbaseError&) {
            }
        }
    } catch (const EXbaseError&) {
    }
    try {
        const TNdxFile ndx(file.Path());
        Walk(*ndx.Walker());
    } catch (const EXbaseError&) {
    }
    return 0;
}

int FuzzExpressionParser(const uint8_t* data, size_t size) {
    TDbfFile& table = SampleTable();
    try {
        // Parse and evaluation errors are both caught, so only crashes surface.
        TXbExpression expression(std::string(reinterpret_cast<const char*>(data), size), &table);
        for (uint32_t r = 1; r <= table.RecordCount(); ++r) {
            expression.Evaluate(table.Record(r), r);
        }
    } catch (const EXbaseError&) {
    }
    return 0;
}

int FuzzQuotedLiteral(const uint8_t* data, size_t size) {
    TDbfFile& table = SampleTable();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::string quoted = XbQuoteLiteral(text);
        TXbExpression value(quoted, &table);
        // Quoting and then parsing must give back exactly the input as a character value.
        const TXbValue& v = value.Evaluate(table.Record(1), 1);
        if (v.Type != 'C' || v.Str != text) {
            return 1;
        }
        // The quoted text must also work as an operand of a comparison with a character field.
        TXbExpression compared("NAME = " + quoted, &table);
        if (compared.Type() != 'L') {
            return 1;
        }
        compared.Evaluate(table.Record(1), 1);
    } catch (const EXbaseError&) {
        return 1;  // every text must be searchable
    }
    return 0;
}

}  // namespace kv
