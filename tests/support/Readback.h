#pragma once
// The programs' CSV and JSON read back by an independent reader, Python's csv and json modules
// (tests/support/readback.py, run by /usr/bin/python3: Debian's python3-jsonschema is seen only
// by Debian's Python), and JSON documents checked against docs/schemas/ with jsonschema.
// The suite defines READBACK_PY (the script) and SCHEMA_FOLDER.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kvtest {

struct PythonResult {
    int Code = -1;
    std::string Out;
};

// Runs the script on `document` (written to a file of the call's own) with `mode` and an
// optional schema path before the file.
inline PythonResult RunReadback(const std::string& mode, const std::string& document,
                                const std::string& schema = {}) {
    std::string file = (std::filesystem::temp_directory_path() / "readback-XXXXXX").string();
    const int fd = ::mkstemp(file.data());
    if (fd < 0) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    ::close(fd);
    std::ofstream(file, std::ios::binary) << document;
    std::string command = "/usr/bin/python3 '" + std::string(READBACK_PY) + "' " + mode;
    if (!schema.empty())
        command += " '" + schema + "'";
    command += " '" + file + "' 2>&1";
    PythonResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    int c;
    while ((c = std::fgetc(pipe)) != EOF) result.Out += static_cast<char>(c);
    const int status = ::pclose(pipe);
    result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove(file);
    return result;
}

inline std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        cells.push_back(Unescape(line.substr(start, tab - start)));
    cells.push_back(Unescape(line.substr(start)));
    return cells;
}

// The rows of a CSV text as Python's csv module reads them.
inline std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    const PythonResult read = RunReadback("csv", csv);
    EXPECT_EQ(read.Code, 0) << read.Out;
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    for (size_t end; (end = read.Out.find('\n', start)) != std::string::npos; start = end + 1)
        rows.push_back(SplitTabs(read.Out.substr(start, end - start)));
    return rows;
}

// Every value of a JSON text as Python's json module reads it, by its path ("/stations/0/City"):
// "s:" and the string, "n:" and the number as Python writes it, "b:true", "b:false", "z:" for
// null; empty arrays and objects are "[]" and "{}".
inline std::map<std::string, std::string> JsonValues(const std::string& json) {
    const PythonResult read = RunReadback("json", json);
    EXPECT_EQ(read.Code, 0) << read.Out << "\n" << json.substr(0, 2000);
    std::map<std::string, std::string> values;
    size_t start = 0;
    for (size_t end; (end = read.Out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = read.Out.substr(start, end - start);
        const size_t tab = line.find('\t');
        values[line.substr(0, tab)] = Unescape(line.substr(tab + 1));
    }
    return values;
}

// The reasons a document fails the schema docs/schemas/NAME, empty when it passes.
inline std::string SchemaFailures(const std::string& name, const std::string& document) {
    const PythonResult check =
        RunReadback("validate", document, std::string(SCHEMA_FOLDER) + "/" + name);
    if (check.Code == 0 && check.Out == "valid\n")
        return {};
    return check.Out.empty() ? "no verdict" : check.Out;
}

}  // namespace kvtest
