/*
 * Helpers for the xbase tests: a temporary directory removed with its contents, a shell runner
 * that captures a tool's output and exit code, parsers for the record numbers the walking tools
 * print, a seeded generator of sample station rows with the writer for their table, little-endian
 * byte access for patching index files, and a brute-force query scan. Every tool wrapper builds an
 * argument list, hands it to Run, then checks the exit code and splits or parses the captured
 * text. The generated tables are read both by the engine and by the external tools, so their
 * orders can be compared record by record.
 */
#include "XbTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "common/Numbers.h"
#include "xbase/Txbexpression.h"

namespace xbtest {

// Uses TMPDIR when it is set and not empty, else /tmp; mkdtemp replaces the six X's in place,
// which is why the template is a writable std::string passed through data().
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ =
        std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/xbtest.XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir_ = templ;
}

// The error_code overload keeps remove_all from throwing out of a destructor; a failed removal is
// ignored.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// Each argument is wrapped in single quotes for the shell, an embedded quote becoming '\'' (close,
// escaped quote, reopen), so it's is passed as 'it'\''s'. Only stdout is captured unless
// withErrors folds stderr into it.
ToolResult Run(const std::vector<std::string>& args, bool withErrors) {
    std::string command;
    for (const std::string& a : args) {
        std::string quoted = "'";
        for (char c : a) {
            if (c == '\'') {
                quoted += "'\\''";
            } else {
                quoted += c;
            }
        }
        command += quoted + "' ";
    }
    if (withErrors) {
        command += "2>&1";
    }
    ToolResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // When popen fails, the default-constructed result comes back with nothing read.
        return result;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.Out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // A tool ended by a signal reports -1 instead of a status.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Pads with spaces or cuts to exactly n characters: Pad("AB", 4) gives "AB  ", Pad("ABCDEF", 4)
// gives "ABCD".
std::string Pad(const std::string& s, size_t n) {
    return (s + std::string(n, ' ')).substr(0, n);
}

// An empty field reads as zero.
double Number(const std::string& s) {
    return s.empty() ? 0 : kv::StrToFloat(s);
}

// Keeps only lines that begin with a digit, so headers and messages are skipped; stoul reads the
// leading digits, so "42 rows" gives 42.
std::vector<uint32_t> ParseNumbers(const std::string& text) {
    std::vector<uint32_t> numbers;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            numbers.push_back(static_cast<uint32_t>(std::stoul(line)));
        }
    }
    return numbers;
}

static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// A TAGS line lists the tag names; each "TAG name" line opens a section whose following non-empty
// lines are record numbers. Lines before any TAG line are filed under the empty name.
TdbfWalk TdbfWalkTags(const std::string& table, const std::vector<std::string>& tags) {
    std::vector<std::string> args{XB_TDBFWALK, table};
    args.insert(args.end(), tags.begin(), tags.end());
    const ToolResult r = Run(args);
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    TdbfWalk walk;
    std::string current;
    for (const std::string& line : Lines(r.Out)) {
        if (line.rfind("TAGS", 0) == 0) {
            std::istringstream in(line.substr(4));
            std::string name;
            while (in >> name) {
                walk.TagNames.push_back(name);
            }
        } else if (line.rfind("TAG ", 0) == 0) {
            current = line.substr(4);
            // Creates the entry even if no numbers follow, so a tag with no records still appears
            // with an empty order.
            walk.Orders[current];
        } else if (!line.empty()) {
            walk.Orders[current].push_back(static_cast<uint32_t>(std::stoul(line)));
        }
    }
    return walk;
}

std::vector<uint32_t> TdbfWalkNdx(const std::string& table, const std::string& ndx) {
    const ToolResult r = Run({XB_TDBFWALK, table, "--ndx", ndx});
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    return ParseNumbers(r.Out);
}

std::vector<std::string> TdbfDump(const std::string& table) {
    const ToolResult r = Run({XB_TDBFWALK, table, "--dump"});
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    return Lines(r.Out);
}

void TdbfCreateIndex(const std::string& table, const std::string& tagOrFile,
                     const std::string& expression, bool descending) {
    std::vector<std::string> args{XB_TDBFWALK, table, "--create", tagOrFile, expression};
    if (descending) {
        args.push_back("--descending");
    }
    const ToolResult r = Run(args);
    // ASSERT_EQ in a void function returns from this helper only; the calling test keeps running
    // with the failure recorded.
    ASSERT_EQ(r.ExitCode, 0) << r.Out;
}

std::vector<std::string> PerlDump(const std::string& table) {
    const ToolResult r = Run({XB_PERL, XB_XBASEWALK, "dump", table});
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    return Lines(r.Out);
}

std::vector<uint32_t> PerlWalkNdx(const std::string& ndx) {
    const ToolResult r = Run({XB_PERL, XB_XBASEWALK, "ndx", ndx});
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    return ParseNumbers(r.Out);
}

std::vector<uint32_t> PerlWalkMdx(const std::string& mdx, const std::string& tag) {
    const ToolResult r = Run({XB_PERL, XB_XBASEWALK, "mdx", mdx, tag});
    EXPECT_EQ(r.ExitCode, 0) << r.Out;
    return ParseNumbers(r.Out);
}

// The same count and seed always give the same rows. Power runs from -200.00 to 1799.79, channel
// from 0 to 299, years 1950 to 2019, days only up to 28 so every date is valid; about one date in
// ten is blank and each row with i % 7 == 3 is marked deleted.
std::vector<SampleRow> SampleRows(size_t count, unsigned seed) {
    static const char* const kNames[] = {"CBFT", "CKAC", "cjad", "CHOM", "CITE", "CKOI",
                                         "CBF",  "CFGL", "CHMP", "CIBL", "CKVL", "CJPX"};
    static const char* const kCities[] = {"MONTREAL",   "QUEBEC",   "Laval",          "GATINEAU",
                                          "SHERBROOKE", "RIMOUSKI", "TROIS-RIVIERES", "MONT"};
    std::mt19937 random(seed);
    std::vector<SampleRow> rows;
    for (size_t i = 0; i < count; ++i) {
        SampleRow row;
        row.Name = std::string(kNames[random() % 12]) + "-" + std::to_string(random() % 50);
        row.City = kCities[random() % 8];
        const int power = static_cast<int>(random() % 200000) - 20000;
        row.Power = kv::FormatC("%.2f", power / 100.0);
        row.Channel = std::to_string(random() % 300);
        const int year = 1950 + static_cast<int>(random() % 70);
        const int month = 1 + static_cast<int>(random() % 12);
        const int day = 1 + static_cast<int>(random() % 28);
        const std::string text = kv::FormatC("%04d%02d%02d", year, month, day);
        row.Opened = random() % 10 == 0 ? "" : text;
        row.Active = random() % 2 ? "T" : "F";
        row.Deleted = i % 7 == 3;
        rows.push_back(row);
    }
    return rows;
}

void WriteSampleTable(const std::string& path, const std::vector<SampleRow>& rows) {
    auto table = kv::TDbfFile::Create(path, {{"NAME", 'C', 12},
                                             {"CITY", 'C', 20},
                                             {"POWER", 'N', 9, 2},
                                             {"CHANNEL", 'N', 4},
                                             {"OPENED", 'D', 8},
                                             {"ACTIVE", 'L', 1}});
    for (const SampleRow& r : rows) {
        // Values go in the field order declared above, with each row's deleted flag.
        table->AppendRecord({r.Name, r.City, r.Power, r.Channel, r.Opened, r.Active}, r.Deleted);
    }
    table->Flush();
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    // Little-endian; the top byte is widened to uint32_t before the 24-bit shift, because as a
    // promoted int a byte of 0x80 or more would shift into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Least significant byte first, the inverse of Get32.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The reference result: records are evaluated one by one from 1 upward, so the numbers come out
// ascending, the order the relation tests compare against.
std::vector<uint32_t> ScanQuery(kv::TDbfFile& table, const std::string& query) {
    kv::TXbExpression expression(query, &table);
    std::vector<uint32_t> records;
    for (uint32_t r = 1; r <= table.RecordCount(); ++r) {
        if (expression.EvaluateLogical(table.Record(r), r)) {
            records.push_back(r);
        }
    }
    return records;
}

}  // namespace xbtest
