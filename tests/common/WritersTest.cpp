// The JSON writer and the CSV quoting every program's output goes through, read back by Python's
// json and csv modules (an independent reader), under the C and the French locale.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/Cp1252.h"
#include "common/Csvfield.h"
#include "common/Jsonwriter.h"
#include "common/Numbers.h"
#include "support/Readback.h"

namespace {

// A field holding every character CSV and JSON must take care of, with the accented letter
// coming from code page 1252 as the extract stores it.
const std::string kAwkward =
    "Saint-J" + kv::Cp1252ToUtf8("\xE9") + "r\xC3\xB4me, \"Nord\"\nQC\r\t\\";

TEST(JsonWriterTest, StringsAreEscapedAndMalformedUtf8BecomesTheReplacementCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\" C:\\dir", "\"say \\\"hi\\\" C:\\\\dir\""},
        {"two\nlines\r\t", "\"two\\nlines\\r\\t\""},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"Montr\xC3\xA9"
         "al \xE2\x82\xAC \xF0\x9F\x93\xBB",
         "\"Montr\xC3\xA9"
         "al \xE2\x82\xAC \xF0\x9F\x93\xBB\""},
        // Code page 1252 bytes that were never converted, a cut sequence, an overlong form and
        // a surrogate: no JSON reader would take them as they are.
        {"Montr\xE9"
         "al",
         "\"Montr\xEF\xBF\xBD"
         "al\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(kv::JsonString(text), json) << text;
        // And Python reads back the text itself, or the replacement where it was malformed.
        std::string expected = text;
        if (json.find("\xEF\xBF\xBD") != std::string::npos)
            expected = json.substr(1, json.size() - 2);
        EXPECT_EQ(kvtest::JsonValues("[" + json + "]").at("/0"), "s:" + expected) << text;
    }
}

TEST(JsonWriterTest, NumbersUseAPointAndTheirShortestExactForm) {
    const std::pair<double, std::string> cases[] = {
        {0.1, "0.1"},
        {88.1, "88.1"},
        {-73.5, "-73.5"},
        {1e100, "1e+100"},
        {2.5e-7, "2.5e-07"},
        {12.0, "12"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    std::string document;
    kv::TJsonWriter json(document);
    json.BeginArray();
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(kv::JsonNumber(value), text);
        json.Number(value);
    }
    json.EndArray();
    const auto values = kvtest::JsonValues(document);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string& read = values.at("/" + std::to_string(i));
        if (!std::isfinite(cases[i].first)) {
            EXPECT_EQ(read, "z:");
        } else {
            ASSERT_TRUE(read.starts_with("n:")) << read;
            // Python's own repr read back: the same double.
            EXPECT_EQ(kv::StrToFloat(read.substr(2)), cases[i].first) << read;
        }
    }
}

TEST(JsonWriterTest, NestedValuesGetTheirCommasAndKeys) {
    std::string document;
    kv::TJsonWriter json(document);
    json.BeginObject()
        .Member("name", kAwkward)
        .Member("count", 3)
        .Member("ok", true)
        .Key("none")
        .Null()
        .Key("list")
        .BeginArray()
        .BeginObject()
        .EndObject()
        .BeginArray()
        .EndArray()
        .Integer(-7)
        .Raw("{\"x\":1}")
        .EndArray()
        .EndObject();
    EXPECT_EQ(document,
              "{\"name\":" + kv::JsonString(kAwkward) +
                  ",\"count\":3,\"ok\":true,\"none\":null,\"list\":[{},[],-7,{\"x\":1}]}");
    const auto values = kvtest::JsonValues(document);
    EXPECT_EQ(values.at("/name"), "s:" + kAwkward);
    EXPECT_EQ(values.at("/count"), "n:3");
    EXPECT_EQ(values.at("/ok"), "b:true");
    EXPECT_EQ(values.at("/none"), "z:");
    EXPECT_EQ(values.at("/list/0"), "{}");
    EXPECT_EQ(values.at("/list/1"), "[]");
    EXPECT_EQ(values.at("/list/3/x"), "n:1");
}

TEST(CsvFieldTest, FieldsAreQuotedOnlyWhenTheyMustBeAndReadBackWhole) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" blanks kept ", " blanks kept "},
        {kv::Cp1252ToUtf8("Montr\xE9"
                          "al"),
         "Montr\xC3\xA9"
         "al"},
    };
    std::vector<std::string> fields;
    for (const auto& [text, csv] : cases) {
        EXPECT_EQ(kv::CsvField(text), csv) << text;
        fields.push_back(text);
    }
    fields.push_back(kAwkward);
    const std::string line = kv::CsvLine(fields);
    const auto rows = kvtest::CsvRows(line + kv::CsvLine({"second", "row"}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], fields);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"second", "row"}));
}

}  // namespace
