// xbtool: the xBase engine from the command line, for the people who look after the extract.
//
//   xbtool structure TABLE.DBF [--format text|json]
//   xbtool records TABLE.DBF [--format text|csv|json] [--csv]
//   xbtool tags TABLE.DBF [--format text|json]
//   xbtool walk TABLE.DBF TAG [--format text|csv|json] [--csv]
//   xbtool mdx TABLE.DBF --tag NAME EXPRESSION [--filter EXPRESSION] [--unique] [--descending]
//              [--tag ...]
//   xbtool ndx TABLE.DBF FILE.NDX EXPRESSION [--unique]
//   xbtool walkndx TABLE.DBF FILE.NDX [--format text|csv|json] [--csv]
//   xbtool query TABLE.DBF EXPRESSION [SORT-EXPRESSION] [--format text|csv|json] [--csv]
//   xbtool keys TABLE.DBF EXPRESSION
//   xbtool --help
//
// `query` reads through a tag of the production index when one serves the query, giving the rows
// a scan of the table gives. `keys` prints the value of an expression for every record, one a
// line, in record order: the text of a character key as stored (code page 1252 bytes,
// blank-padded), numbers in their shortest form, dates as CCYYMMDD; what an index of that
// expression sorts.
// Records print as "recno deleted-mark |field|field..." with every field at its full width, as
// CSV with a header line and trimmed fields (--csv is --format csv), or as one JSON object with
// typed values (docs/schemas/ describes each JSON shape). Text is shown in UTF-8. Errors go to
// standard error with exit code 1; a wrong command line gives exit code 2.

#include <clocale>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/Cp1252.h"
#include "common/Csvfield.h"
#include "common/Jsonwriter.h"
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
    "usage: xbtool structure TABLE.DBF [--format text|json]\n"
    "       xbtool records TABLE.DBF [--format text|csv|json] [--csv]\n"
    "       xbtool tags TABLE.DBF [--format text|json]\n"
    "       xbtool walk TABLE.DBF TAG [--format text|csv|json] [--csv]\n"
    "       xbtool mdx TABLE.DBF --tag NAME EXPRESSION [--filter EXPRESSION] [--unique]\n"
    "                  [--descending] [--tag ...]\n"
    "       xbtool ndx TABLE.DBF FILE.NDX EXPRESSION [--unique]\n"
    "       xbtool walkndx TABLE.DBF FILE.NDX [--format text|csv|json] [--csv]\n"
    "       xbtool query TABLE.DBF EXPRESSION [SORT-EXPRESSION] [--format text|csv|json]\n"
    "                    [--csv]\n"
    "       xbtool keys TABLE.DBF EXPRESSION\n"
    "       xbtool --help\n";

struct UsageError {};
// A command line whose --format does not fit its command: the message alone, exit code 2.
struct FormatError {
    std::string Message;
};
// A failure the engine context reported, with its full text.
struct ContextError {
    std::string Message;
};

enum class Format { Text, Csv, Json };

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string TrimRight(const std::string& s) {
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

void Write(std::string& out, bool always) {
    if (always || out.size() > (1 << 20)) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
}

// A field's value as JSON, by its type: text without its trailing blanks; numbers as numbers;
// logicals as true or false; dates as CCYYMMDD; null where a number, logical, date or memo
// field is blank or holds what its type cannot read.
void JsonValue(kv::TJsonWriter& json, const kv::TDbfField& field, const std::string& bytes) {
    const std::string text = Trim(bytes);
    double number = 0;
    switch (field.Type) {
        case 'N':
        case 'F':
            if (kv::TryStrToFloat(text, number)) {
                json.Number(number);
            } else {
                json.Null();
            }
            return;
        case 'L':
            if (text == "T" || text == "t" || text == "Y" || text == "y") {
                json.Bool(true);
            } else if (text == "F" || text == "f" || text == "N" || text == "n") {
                json.Bool(false);
            } else {
                json.Null();
            }
            return;
        case 'D':
        case 'M':
            if (text.empty()) {
                json.Null();
            } else {
                json.String(kv::Cp1252ToUtf8(text));
            }
            return;
        default:
            json.String(kv::Cp1252ToUtf8(TrimRight(bytes)));
    }
}

class Printer {
  public:
    Printer(kv::TDbfFile& table, const std::string& path, Format format)
        : table_(table), format_(format), json_(out_) {
        if (format_ == Format::Csv) {
            std::vector<std::string> header = {"RECNO", "DELETED"};
            for (const kv::TDbfField& f : table_.Fields()) {
                header.push_back(f.Name);
            }
            out_ += kv::CsvLine(header);
        } else if (format_ == Format::Json) {
            json_.BeginObject().Member("table", path).Key("fields").BeginArray();
            for (const kv::TDbfField& f : table_.Fields()) {
                json_.BeginObject()
                    .Member("name", kv::Cp1252ToUtf8(f.Name))
                    .Member("type", std::string(1, f.Type))
                    .Member("length", f.Length)
                    .Member("decimals", f.Decimals)
                    .EndObject();
            }
            json_.EndArray().Key("records").BeginArray();
        }
    }

    void Print(uint32_t recno) {
        const uint8_t* record = table_.Record(recno);
        const bool deleted = record[0] == '*';
        if (format_ == Format::Json) {
            json_.BeginObject()
                .Member("recno", static_cast<long long>(recno))
                .Member("deleted", deleted)
                .Key("values")
                .BeginObject();
            for (size_t i = 0; i < table_.Fields().size(); ++i) {
                const kv::TDbfField& field = table_.Fields()[i];
                json_.Key(kv::Cp1252ToUtf8(field.Name));
                JsonValue(json_, field,
                          std::string(table_.FieldBytes(record, static_cast<int>(i))));
            }
            json_.EndObject().EndObject();
        } else if (format_ == Format::Csv) {
            std::vector<std::string> fields = {std::to_string(recno), deleted ? "*" : ""};
            for (size_t i = 0; i < table_.Fields().size(); ++i) {
                fields.push_back(
                    Trim(kv::Cp1252ToUtf8(table_.FieldBytes(record, static_cast<int>(i)))));
            }
            out_ += kv::CsvLine(fields);
        } else {
            out_ += std::to_string(recno);
            out_ += deleted ? " *" : "  ";
            for (size_t i = 0; i < table_.Fields().size(); ++i) {
                out_ += "|" + kv::Cp1252ToUtf8(table_.FieldBytes(record, static_cast<int>(i)));
            }
            out_ += '\n';
        }
        Write(out_, false);
    }

    // Ends the output; every record is written by then.
    void Finish() {
        if (format_ == Format::Json) {
            json_.EndArray().EndObject();
            out_ += '\n';
        }
        Write(out_, true);
        finished_ = true;
    }

    // Lines printed before a failure stay printed, as each line always was; a JSON document cut
    // short is left out, since no reader could take it.
    ~Printer() {
        if (!finished_ && format_ != Format::Json) {
            Write(out_, true);
        }
    }

  private:
    kv::TDbfFile& table_;
    Format format_;
    std::string out_;
    kv::TJsonWriter json_;
    bool finished_ = false;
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

void Structure(const std::string& path, Format format) {
    auto table = kv::TDbfFile::Open(path, true, false);
    if (format == Format::Json) {
        std::string out;
        kv::TJsonWriter json(out);
        json.BeginObject()
            .Member("table", path)
            .Member("version", static_cast<int>(table->Version()))
            .Member("records", static_cast<long long>(table->RecordCount()))
            .Member("header_length", table->HeaderLength())
            .Member("record_length", table->RecordLength())
            .Member("language_driver", static_cast<int>(table->Language()))
            .Member("production_index", table->HasProductionIndex())
            .Key("fields")
            .BeginArray();
        for (const kv::TDbfField& f : table->Fields()) {
            json.BeginObject()
                .Member("name", kv::Cp1252ToUtf8(f.Name))
                .Member("type", std::string(1, f.Type))
                .Member("length", f.Length)
                .Member("decimals", f.Decimals)
                .Member("indexed", f.IndexFlag)
                .EndObject();
        }
        json.EndArray().EndObject();
        out += '\n';
        Write(out, true);
        return;
    }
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

void Tags(const std::string& path, Format format) {
    const std::string mdx = kv::TMdxFile::Find(path);
    if (mdx.empty()) {
        throw kv::EXbaseError(kv::xbOpen, "no production index beside " + path);
    }
    const kv::TMdxFile index(mdx);
    if (format == Format::Json) {
        std::string out;
        kv::TJsonWriter json(out);
        json.BeginObject().Member("table", path).Member("index", mdx).Key("tags").BeginArray();
        for (const kv::TMdxFile::TTag& tag : index.Tags()) {
            json.BeginObject()
                .Member("name", kv::Cp1252ToUtf8(tag.Name))
                .Member("type", std::string(1, tag.KeyType))
                .Member("length", tag.KeyLength)
                .Member("unique", tag.Unique)
                .Member("descending", tag.Descending)
                .Member("expression", kv::Cp1252ToUtf8(tag.Expression))
                .Key("filter");
            if (tag.Filter.empty()) {
                json.Null();
            } else {
                json.String(kv::Cp1252ToUtf8(tag.Filter));
            }
            json.EndObject();
        }
        json.EndArray().EndObject();
        out += '\n';
        Write(out, true);
        return;
    }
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

void Walk(kv::TDbfFile& table, const std::string& path, kv::TXbTreeWalker& walker, Format format) {
    Printer printer(table, path, format);
    walker.SetRecordCount(table.RecordCount());
    for (bool ok = walker.First(); ok; ok = walker.Next()) {
        printer.Print(walker.RecNo());
    }
    printer.Finish();
}

// The value of `option` (taken out of the arguments with it), or empty when it is not given.
std::string TakeOption(std::vector<std::string>& args, const std::string& option) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == option) {
            if (i + 1 >= args.size()) {
                throw UsageError{};
            }
            std::string value = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i),
                       args.begin() + static_cast<long>(i) + 2);
            return value;
        }
    }
    return {};
}

// The output format of the command: --format, or --csv (the older spelling of --format csv,
// which commands without records have always ignored).
Format FormatOf(const std::string& command, const std::string& name, bool csv) {
    const bool records =
        command == "records" || command == "walk" || command == "walkndx" || command == "query";
    const bool described = command == "structure" || command == "tags";
    const char* fits = records ? "text, csv or json" : described ? "text or json" : nullptr;
    if (name.empty()) {
        return csv && records ? Format::Csv : Format::Text;
    }
    if (fits == nullptr) {
        throw FormatError{command + " takes no --format"};
    }
    Format format;
    if (name == "text") {
        format = Format::Text;
    } else if (name == "csv" && records) {
        format = Format::Csv;
    } else if (name == "json") {
        format = Format::Json;
    } else {
        throw FormatError{"--format " + name + " does not fit " + command + "; use " + fits};
    }
    if (csv && records && format != Format::Csv) {
        throw FormatError{"--csv and --format " + name + " disagree"};
    }
    return format;
}

int Main(std::vector<std::string> args) {
    if (args.size() < 2) {
        throw UsageError{};
    }
    const std::string command = args[0];
    const std::string path = args[1];
    args.erase(args.begin(), args.begin() + 2);
    const bool csv = TakeFlag(args, "--csv");
    const bool takesFormat = command != "mdx" && command != "ndx" && command != "keys";
    const std::string formatName = TakeOption(args, "--format");
    if (!takesFormat && !formatName.empty()) {
        throw FormatError{command + " takes no --format"};
    }
    const Format format = FormatOf(command, formatName, csv);
    if (command == "structure" && args.empty()) {
        Structure(path, format);
    } else if (command == "records" && args.empty()) {
        auto table = kv::TDbfFile::Open(path, true, false);
        Printer printer(*table, path, format);
        for (uint32_t recno = 1; recno <= table->RecordCount(); ++recno) {
            printer.Print(recno);
        }
        printer.Finish();
    } else if (command == "tags" && args.empty()) {
        Tags(path, format);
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
        Walk(*table, path, *index.Walker(*tag), format);
    } else if (command == "walkndx" && args.size() == 1) {
        auto table = kv::TDbfFile::Open(path, true, false);
        const kv::TNdxFile index(args[0]);
        Walk(*table, path, *index.Walker(), format);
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
        Printer printer(table->File(), path, format);
        for (bool ok = relation.Top(); ok; ok = relation.Skip(1)) {
            printer.Print(table->RecNo());
        }
        printer.Finish();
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
    // The user's locale, as the desktop programs run: every number here is written through
    // locale-independent helpers, which the French runs of the tests hold to.
    std::setlocale(LC_ALL, "");
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    try {
        return Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError&) {
        std::cerr << kUsage;
        return 2;
    } catch (const FormatError& e) {
        std::cerr << "xbtool: " << e.Message << '\n';
        return 2;
    } catch (const ContextError& e) {
        std::cerr << "xbtool: " << e.Message << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "xbtool: " << e.what() << '\n';
        return 1;
    }
}
