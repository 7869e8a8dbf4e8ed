// xbtool: the xBase engine from the command line, for the people who look after the extract.
//
//   xbtool structure TABLE.DBF
//   xbtool records TABLE.DBF [--csv]
//   xbtool tags TABLE.DBF
//   xbtool walk TABLE.DBF TAG [--csv]
//   xbtool mdx TABLE.DBF --tag NAME EXPRESSION [--filter EXPRESSION] [--unique] [--descending]
//              [--tag ...]
//   xbtool ndx TABLE.DBF FILE.NDX EXPRESSION [--unique]
//   xbtool walkndx TABLE.DBF FILE.NDX [--csv]
//   xbtool query TABLE.DBF EXPRESSION [SORT-EXPRESSION] [--csv]
//   xbtool keys TABLE.DBF EXPRESSION
//   xbtool --help
//
// `query` reads through a tag of the production index when one serves the query, giving the rows
// a scan of the table gives. `keys` prints the value of an expression for every record, one a
// line, in record order: the text of a character key as stored (code page 1252 bytes,
// blank-padded), numbers in their shortest form, dates as CCYYMMDD; what an index of that
// expression sorts.
// Records print as "recno deleted-mark |field|field..." with every field at its full width, or
// as CSV with a header line and trimmed fields. Text is shown in UTF-8. Errors go to standard
// error with exit code 1; a wrong command line gives exit code 2.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/Cp1252.h"
#include "common/Numbers.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Tndxfile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbexpression.h"
#include "xbase/Txbrelation.h"
#include "xbase/Xberror.h"
#include "xbase/Xbkeys.h"

namespace {

const char* const kUsage =
    "usage: xbtool structure TABLE.DBF\n"
    "       xbtool records TABLE.DBF [--csv]\n"
    "       xbtool tags TABLE.DBF\n"
    "       xbtool walk TABLE.DBF TAG [--csv]\n"
    "       xbtool mdx TABLE.DBF --tag NAME EXPRESSION [--filter EXPRESSION] [--unique]\n"
    "                  [--descending] [--tag ...]\n"
    "       xbtool ndx TABLE.DBF FILE.NDX EXPRESSION [--unique]\n"
    "       xbtool walkndx TABLE.DBF FILE.NDX [--csv]\n"
    "       xbtool query TABLE.DBF EXPRESSION [SORT-EXPRESSION] [--csv]\n"
    "       xbtool keys TABLE.DBF EXPRESSION\n"
    "       xbtool --help\n";

struct UsageError {};
// A failure the engine context reported, with its full text.
struct ContextError {
    std::string Message;
};

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) {
        return s;
    }
    std::string quoted = "\"";
    for (char c : s) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

class Printer {
  public:
    Printer(kv::TDbfFile& table, bool csv) : table_(table), csv_(csv) {
        if (csv_) {
            std::string line = "RECNO,DELETED";
            for (const kv::TDbfField& f : table_.Fields()) {
                line += "," + CsvField(f.Name);
            }
            std::cout << line << '\n';
        }
    }

    void Print(uint32_t recno) {
        const uint8_t* record = table_.Record(recno);
        std::string line = std::to_string(recno);
        if (csv_) {
            line += record[0] == '*' ? ",*" : ",";
        } else {
            line += record[0] == '*' ? " *" : "  ";
        }
        for (size_t i = 0; i < table_.Fields().size(); ++i) {
            const std::string text =
                kv::Cp1252ToUtf8(table_.FieldBytes(record, static_cast<int>(i)));
            line += csv_ ? "," + CsvField(Trim(text)) : "|" + text;
        }
        std::cout << line << '\n';
    }

  private:
    kv::TDbfFile& table_;
    bool csv_;
};

bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == flag) {
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

void Structure(const std::string& path) {
    auto table = kv::TDbfFile::Open(path, true, false);
    std::printf("table:             %s\n", path.c_str());
    std::printf("version byte:      0x%02X\n", table->Version());
    std::printf("records:           %u\n", table->RecordCount());
    std::printf("header length:     %d\n", table->HeaderLength());
    std::printf("record length:     %d\n", table->RecordLength());
    std::printf("language driver:   0x%02X\n", table->Language());
    std::printf("production index:  %s\n", table->HasProductionIndex() ? "yes" : "no");
    std::printf("%-10s %-4s %6s %4s %s\n", "field", "type", "length", "dec", "indexed");
    for (const kv::TDbfField& f : table->Fields()) {
        std::printf("%-10s %-4c %6d %4d %s\n", f.Name.c_str(), f.Type, f.Length, f.Decimals,
                    f.IndexFlag ? "yes" : "");
    }
}

void Tags(const std::string& path) {
    const std::string mdx = kv::TMdxFile::Find(path);
    if (mdx.empty()) {
        throw kv::EXbaseError(kv::xbOpen, "no production index beside " + path);
    }
    const kv::TMdxFile index(mdx);
    std::printf("%-10s %-4s %6s %-6s %-10s %s\n", "tag", "type", "length", "unique", "order",
                "expression [filter]");
    for (const kv::TMdxFile::TTag& tag : index.Tags()) {
        std::string text = kv::Cp1252ToUtf8(tag.Expression);
        if (!tag.Filter.empty()) {
            text += "  FOR " + kv::Cp1252ToUtf8(tag.Filter);
        }
        std::printf("%-10s %-4c %6d %-6s %-10s %s\n", kv::Cp1252ToUtf8(tag.Name).c_str(),
                    tag.KeyType, tag.KeyLength, tag.Unique ? "yes" : "no",
                    tag.Descending ? "descending" : "ascending", text.c_str());
    }
}

void Walk(kv::TDbfFile& table, kv::TXbTreeWalker& walker, bool csv) {
    Printer printer(table, csv);
    walker.SetRecordCount(table.RecordCount());
    for (bool ok = walker.First(); ok; ok = walker.Next()) {
        printer.Print(walker.RecNo());
    }
}

int Main(std::vector<std::string> args) {
    if (args.size() < 2) {
        throw UsageError{};
    }
    const std::string command = args[0];
    const std::string path = args[1];
    args.erase(args.begin(), args.begin() + 2);
    const bool csv = TakeFlag(args, "--csv");
    if (command == "structure" && args.empty()) {
        Structure(path);
    } else if (command == "records" && args.empty()) {
        auto table = kv::TDbfFile::Open(path, true, false);
        Printer printer(*table, csv);
        for (uint32_t recno = 1; recno <= table->RecordCount(); ++recno) {
            printer.Print(recno);
        }
    } else if (command == "tags" && args.empty()) {
        Tags(path);
    } else if (command == "walk" && args.size() == 1) {
        auto table = kv::TDbfFile::Open(path, true, false);
        const std::string mdx = kv::TMdxFile::Find(path);
        if (mdx.empty()) {
            throw kv::EXbaseError(kv::xbOpen, "no production index beside " + path);
        }
        const kv::TMdxFile index(mdx);
        const kv::TMdxFile::TTag* tag = index.FindTag(kv::Utf8ToCp1252(args[0]));
        if (tag == nullptr) {
            throw kv::EXbaseError(kv::xbTagName, args[0]);
        }
        Walk(*table, *index.Walker(*tag), csv);
    } else if (command == "walkndx" && args.size() == 1) {
        auto table = kv::TDbfFile::Open(path, true, false);
        const kv::TNdxFile index(args[0]);
        Walk(*table, *index.Walker(), csv);
    } else if (command == "mdx" && !args.empty()) {
        kv::TXbTagInfo tags;
        for (size_t i = 0; i < args.size();) {
            if (args[i] != "--tag" || i + 2 >= args.size()) {
                throw UsageError{};
            }
            const std::string name = args[i + 1];
            const std::string expression = args[i + 2];
            std::string filter;
            bool unique = false;
            bool descending = false;
            i += 3;
            while (i < args.size() && args[i] != "--tag") {
                if (args[i] == "--filter" && i + 1 < args.size()) {
                    filter = args[i + 1];
                    i += 2;
                } else if (args[i] == "--unique") {
                    unique = true;
                    ++i;
                } else if (args[i] == "--descending") {
                    descending = true;
                    ++i;
                } else {
                    throw UsageError{};
                }
            }
            tags.Add(name, expression, filter, unique, descending);
        }
        kv::TXbContext context;
        context.UseForBuilding();
        kv::TXbTable* table = context.Open(path);
        if (table == nullptr || context.CreateIndex(table, tags) != 0) {
            throw ContextError{context.ErrorMessage()};
        }
    } else if (command == "ndx" && (args.size() == 2 || args.size() == 3)) {
        const bool unique = TakeFlag(args, "--unique");
        if (args.size() != 2) {
            throw UsageError{};
        }
        kv::TXbContext context;
        context.UseForBuilding();
        kv::TXbTable* table = context.Open(path);
        if (table == nullptr || context.CreateNdx(table, args[0], args[1], unique) != 0) {
            throw ContextError{context.ErrorMessage()};
        }
    } else if (command == "query" && (args.size() == 1 || args.size() == 2)) {
        kv::TXbContext context;
        context.ReadOnly = true;
        // The production index, when there is one, serves the query as it does in the engine.
        context.AutoOpen = !kv::TMdxFile::Find(path).empty();
        context.ErrorDisplay = false;
        kv::TXbTable* table = context.Open(path);
        if (table == nullptr) {
            throw ContextError{context.ErrorMessage()};
        }
        kv::TXbRelation relation(*table);
        if (!relation.QuerySet(args[0]) || (args.size() == 2 && !relation.SortSet(args[1]))) {
            throw ContextError{relation.Error()};
        }
        Printer printer(table->File(), csv);
        for (bool ok = relation.Top(); ok; ok = relation.Skip(1)) {
            printer.Print(table->RecNo());
        }
    } else if (command == "keys" && args.size() == 1) {
        auto table = kv::TDbfFile::Open(path, true, false);
        kv::TXbExpression key(kv::Utf8ToCp1252(args[0]), table.get());
        std::string out;
        for (uint32_t recno = 1; recno <= table->RecordCount(); ++recno) {
            const kv::TXbValue& value = key.Evaluate(table->Record(recno), recno);
            if (value.Type == 'C') {
                out += value.Str;
            } else if (value.Type == 'D') {
                char text[8];
                kv::DtosFromJulian(static_cast<long>(value.Num), text);
                out.append(text, 8);
            } else if (value.Type == 'N') {
                out += kv::FloatToStrRoundTrip(value.Num);
            } else {
                out += value.Log ? 'T' : 'F';
            }
            out += '\n';
            if (out.size() > (1 << 20)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    } else {
        throw UsageError{};
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    try {
        return Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError&) {
        std::cerr << kUsage;
        return 2;
    } catch (const ContextError& e) {
        std::cerr << "xbtool: " << e.Message << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "xbtool: " << e.what() << '\n';
        return 1;
    }
}
