// The dialog's process has a QApplication, which takes the user's locale for the whole process
// (setlocale(LC_ALL, "")). Under a French locale the index builder must still read the decimal
// literals of the listing with a point: 88.5 is 88.5, not 88. This suite runs under fr_FR.UTF-8
// too, with the QApplication of its main().

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "common/Showmsg.h"
#include "index/Tmdxcreator.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"

namespace fs = std::filesystem;

namespace {

class Sink : public kv::TTextSink {
  public:
    void SetText(const std::string& text) override { Last = text; }
    std::string Last;
};

TEST(MdxInGuiProcess, DecimalLiteralsOfTheListingReadTheSameUnderAnyLocale) {
    ASSERT_NE(QApplication::instance(), nullptr);
    const fs::path dir = fs::temp_directory_path() / ("kv_mdxgui_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string db = dir.string() + "/";
    {
        auto table = kv::TDbfFile::Create(db + "AAA.DBF", {{"NUM", 'N', 6, 1}});
        for (const char* value : {"88.6", "88.4", "88.5"}) {
            table->AppendRecord({value});
        }
        table->Flush();
    }
    std::ofstream(dir / "listmdx.dat", std::ios::binary)
        << "AAA BIGNUM IIF(NUM>=88.5,\"Y\",\"N\")+STR(NUM*1.5,8,2)\r\n";  // no blanks: fields
    std::vector<std::string> boxes;
    const kv::MessageBoxHandler previous =
        kv::SetMessageBoxHandler([&](const std::string& text, const std::string&, int) {
            boxes.push_back(text);
            return kv::IDOK;
        });
    kv::TMdxCreator creator;
    creator.SetMdxListingFile((dir / "listmdx.dat").string());
    creator.SetDatabasePath(db);
    std::string message;
    const bool valid = creator.ValidateMdxListingFile(message);
    Sink sink;
    if (valid) {
        creator.CreateMdx(&sink);
    }
    kv::SetMessageBoxHandler(previous);
    ASSERT_TRUE(valid) << message;
    EXPECT_TRUE(boxes.empty());

    // The keys worked out by hand: 88.4 is below 88.5, and 1.5 times each value.
    const kv::TMdxFile mdx(db + "AAA.MDX");
    auto walker = mdx.Walker(*mdx.FindTag("BIGNUM"));
    std::vector<std::string> keys;
    for (bool ok = walker->First(); ok; ok = walker->Next()) {
        keys.emplace_back(reinterpret_cast<const char*>(walker->Key()), 9);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"N  132.60", "Y  132.75", "Y  132.90"}));
    fs::remove_all(dir);
}

}  // namespace
