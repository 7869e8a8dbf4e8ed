// Build tool: turns a form's readable translation table (JSON) into the translator's stored form
// and writes it as a C++ source that embeds those bytes in the program.
//
//   translator_pack TABLE.json OUTPUT.cpp FUNCTION
//
// The table: {"Language": "lgEnglish", "Rows": [{"Name": "ButtonOk", "Caption": ["OK", "OK"],
// "Hint": ["", ""], "Top": [8, 8], "Left": [..], "Width": [..], "Height": [..]}, ...]}, rows in
// the order of the component names (case-insensitive), each item row after its component. A
// missing Hint is empty in both languages; any other missing value does not apply ("N/A").

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>

#include "common/Exceptions.h"
#include "translate/Ttranslator.h"

namespace {

std::string Value(const QJsonValue& value) {
    return value.isDouble() ? std::to_string(value.toInt()) : value.toString().toStdString();
}

void Fill(const QJsonObject& row, const char* key, TStrings& english, TStrings& french) {
    const QJsonValue pair = row.value(key);
    if (pair.isUndefined()) {
        const std::string none = std::string(key) == "Hint" ? "" : "N/A";
        english.push_back(none);
        french.push_back(none);
        return;
    }
    const QJsonArray values = pair.toArray();
    if (values.size() != 2) {
        throw kv::Exception(row.value("Name").toString().toStdString() + "." + key +
                            " needs an English and a French value");
    }
    english.push_back(Value(values[0]));
    french.push_back(Value(values[1]));
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: translator_pack TABLE.json OUTPUT.cpp FUNCTION\n";
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc != 4) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        QFile file(argv[1]);
        if (!file.open(QIODevice::ReadOnly)) {
            throw kv::Exception(std::string("cannot read ") + argv[1]);
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (document.isNull()) {
            throw kv::Exception(std::string(argv[1]) + ": " + error.errorString().toStdString());
        }
        const QJsonObject table = document.object();
        TTranslator translator(nullptr);
        if (table.value("Language").toString() != "lgEnglish") {
            throw kv::Exception("forms are designed in English: Language must be lgEnglish");
        }
        for (const QJsonValue& value : table.value("Rows").toArray()) {
            const QJsonObject row = value.toObject();
            const QString name = row.value("Name").toString();
            // The translator walks rows in this order; a table out of order would misalign them.
            if (!translator.ComponentName.empty() &&
                QString::compare(QString::fromStdString(translator.ComponentName.back()), name,
                                 Qt::CaseInsensitive) >= 0) {
                throw kv::Exception("row " + name.toStdString() + " is out of name order");
            }
            translator.ComponentName.push_back(name.toStdString());
            Fill(row, "Caption", translator.CaptionFirstLang, translator.CaptionSecondLang);
            Fill(row, "Hint", translator.HintFirstLang, translator.HintSecondLang);
            Fill(row, "Top", translator.TopFirstLang, translator.TopSecondLang);
            Fill(row, "Left", translator.LeftFirstLang, translator.LeftSecondLang);
            Fill(row, "Width", translator.WidthFirstLang, translator.WidthSecondLang);
            Fill(row, "Height", translator.HeightFirstLang, translator.HeightSecondLang);
        }
        const std::string bytes = translator.WriteData();
        std::ofstream out(argv[2]);
        out << "// Generated from " << argv[1] << " by translator_pack.\n"
            << "#include <string_view>\n\nnamespace {\nconst unsigned char kData[] = {";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            out << (i % 16 == 0 ? "\n    " : " ")
                << static_cast<int>(static_cast<unsigned char>(bytes[i])) << ',';
        }
        out << "\n};\n}  // namespace\n\nstd::string_view " << argv[3]
            << "() {\n    return {reinterpret_cast<const char*>(kData), sizeof kData};\n}\n";
        if (!out) {
            throw kv::Exception(std::string("cannot write ") + argv[2]);
        }
    } catch (const kv::Exception& e) {
        std::cerr << "translator_pack: " << e.Message << '\n';
        return 1;
    }
    return 0;
}
