// The F(50,50) and F(50,10) tables, on curve files generated from
// E = A + B log10(h) - C log10(d), on which interpolation linear in the logarithms is exact.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/Getprojectversionnumber.h"
#include "common/Numbers.h"
#include "common/Registry.h"
#include "model/ModelTestFolder.h"
#include "model/Tf5010tables.h"
#include "model/Tf5050tables.h"
#include "model/Tf50base.h"
#include "support/ScopedRegistry.h"

namespace kv {
namespace {

// A is the constant term of each of the three curve sets; B and C are the field's slopes in log10
// of height and log10 of distance.
const double A[3] = {106.9, 98.25, 91.5};  // one curve set each
constexpr double B = 20.0;
constexpr double C = 40.0;

// b and c replace the slopes for the flat-curve tests. For example, curve 1 at h = 100 and d = 10
// gives 106.9 + 40 - 40 = 106.9.
double Formula(int curve, double h, double d, double b = B, double c = C) {
    return A[curve - 1] + b * std::log10(h) - c * std::log10(d);
}

std::string Word(double value) {
    // %.17g writes enough digits for the word to read back as the same double, so stored values
    // can be compared exactly.
    return FormatC("%.17g", value);
}

// The words of a curve file, which a test may spoil before writing it.
struct CurveFile {
    std::vector<double> Heights;
    std::vector<double> Dists;
    std::vector<std::string> HeightWords;
    // [curve][row]: the distance, then one field per height
    std::vector<std::vector<std::string>> Rows[3];
    std::string Headers[3] = {"  DIST(KM)   ANTENNA HEIGHT (M)", "  DIST(KM)   F(50,10) SET 2",
                              "  DIST(KM)   SET 3"};
    int Blocks = 3;

    CurveFile(int distCount, double b = B, double c = C) {
        // Fifteen heights from 30 to 1600 m. The distances start at 2 km, and each is 1.12 times
        // the last, so 40 distances reach about 166 km.
        Heights = {30, 37.5, 50, 75, 100, 150, 200, 300, 400, 500, 600, 800, 1000, 1200, 1600};
        for (int j = 0; j < distCount; ++j) {
            Dists.push_back(2.0 * std::pow(1.12, j));
        }
        for (double h : Heights) {
            HeightWords.push_back(Word(h));
        }
        // Each row is its distance word followed by one field per height, 16 words in all, so
        // Rows[curve - 1][j][k + 1] is the field at distance j and height k.
        for (int curve = 1; curve <= 3; ++curve) {
            for (double d : Dists) {
                std::vector<std::string> row = {Word(d)};
                for (double h : Heights) {
                    row.push_back(Word(Formula(curve, h, d, b, c)));
                }
                Rows[curve - 1].push_back(row);
            }
        }
    }

    // CR LF lines, a title before the first block, the heights line repeated after the
    // second and third headers (a line the reader skips).
    std::string Text() const {
        std::string text = "FIELD STRENGTH CURVES, GENERATED FOR THE TESTS\r\n\r\n";
        // Only the first Blocks curve sets are written, which lets a test drop the third.
        for (int b = 0; b < Blocks; ++b) {
            text += "CURVE SET " + std::to_string(b + 1) + "\r\n" + Headers[b] + "\r\n";
            // Every block's heights line is written from HeightWords, so a spoilt height appears
            // in all blocks.
            for (const std::string& w : HeightWords) {
                text += " " + w;
            }
            text += "\r\n";
            for (const auto& row : Rows[b]) {
                for (const std::string& w : row) {
                    // Words are separated by two spaces, and each row ends in CR LF.
                    text += "  " + w;
                }
                text += "\r\n";
            }
        }
        return text;
    }
};

class PropagationTablesTest : public testing::Test {
  protected:
    // Tables loaded from `file` through the registry value that names it.
    template <class Tables>
    std::unique_ptr<Tables> Load(const CurveFile& file, const char* name) {
        // The file is written and its path stored under the registry value before the tables are
        // built, since the tables' constructor reads that value and loads the file.
        const std::string path = Folder.Write(std::string(name) + ".DAT", file.Text());
        TRegistry registry;
        registry.OpenKey("Software\\Orvant\\Misc", true);
        registry.WriteString(name, path);
        return std::make_unique<Tables>();
    }

    kvtest::ScopedRegistry Registry{"f50"};
    kvtest::TempFolder Folder;
};

TEST_F(PropagationTablesTest, FieldIsTheFormulaBetweenStandardPoints) {
    const CurveFile file(40);
    const auto tables = Load<TF5050Tables>(file, "F5050");
    ASSERT_TRUE(tables->Good());
    // A code of 1 marks a table that loaded. The tests below get 2 for a missing file and 3 for a
    // malformed one.
    EXPECT_EQ(tables->GetMsgInitTable(), 1);
    EXPECT_EQ(tables->NStdHeight(), 15);
    EXPECT_EQ(tables->NStdDist(), 40);
    EXPECT_EQ(tables->StdHeightMinValue(), 30.0);
    EXPECT_EQ(tables->StdHeightMaxValue(), 1600.0);
    EXPECT_EQ(tables->StdDistMinValue(), file.Dists.front());
    EXPECT_EQ(tables->StdDistMaxValue(), file.Dists.back());

    std::mt19937 random(19);
    std::uniform_real_distribution<double> logH(std::log10(30.0), std::log10(1600.0));
    std::uniform_real_distribution<double> logD(std::log10(file.Dists.front()),
                                                std::log10(file.Dists.back()));
    // Draws 300 points, uniform in log height and log distance over the whole table, cycling
    // through the three curves. Because the formula is linear in both logarithms, interpolation
    // must reproduce it to 1e-9.
    for (int n = 0; n < 300; ++n) {
        const int curve = 1 + n % 3;
        const double h = std::pow(10.0, logH(random));
        const double d = std::pow(10.0, logD(random));
        double field = 0.0;
        ASSERT_EQ(tables->Field(curve, h, d, field), 0) << h << " " << d;
        EXPECT_NEAR(field, Formula(curve, h, d), 1e-9) << curve << " " << h << " " << d;
    }
}

TEST_F(PropagationTablesTest, StandardPointsGiveTheStoredValuesExactly) {
    const CurveFile file(50);
    const auto tables = Load<TF5010Tables>(file, "F5010");
    ASSERT_TRUE(tables->Good());
    for (int curve = 1; curve <= 3; ++curve) {
        // Indices 0, 6, 14 and 0, 17, 49 include both ends of each axis. At a stored point, Field
        // must return the stored number exactly, not just close to it.
        for (int k : {0, 6, 14}) {
            for (int j : {0, 17, 49}) {
                const double stored = StrToFloat(file.Rows[curve - 1][j][k + 1]);
                EXPECT_EQ(tables->DataPoint(curve, k, j), stored);
                double field = 0.0;
                ASSERT_EQ(tables->Field(curve, file.Heights[k], file.Dists[j], field), 0);
                EXPECT_EQ(field, stored) << curve << " " << k << " " << j;
            }
        }
    }
    std::vector<double> row(50);
    // row[10] is curve set 2 at distance index 10; column 15 of that row is the 1600 m height.
    // col[4] is curve set 3 at distance index 7 and height index 4.
    ASSERT_EQ(tables->DistFieldVect(2, 1600.0, row.data()), 0);  // the highest height is in range
    EXPECT_EQ(row[10], StrToFloat(file.Rows[1][10][15]));
    std::vector<double> col(15);
    ASSERT_EQ(tables->HeightFieldVect(3, file.Dists[7], col.data()), 0);
    EXPECT_EQ(col[4], StrToFloat(file.Rows[2][7][5]));
}

TEST_F(PropagationTablesTest, DistAndEhaatInvertFieldAndPowerIsTheDecibelRatio) {
    const auto tables = Load<TF5050Tables>(CurveFile(40), "F5050");
    ASSERT_TRUE(tables->Good());
    const struct {
        int curve;
        double h, d;
    } cases[] = {{1, 42.0, 3.3}, {2, 123.4, 47.0}, {3, 999.0, 150.5}, {1, 1500.0, 20.0}};
    for (const auto& c : cases) {
        const double f = Formula(c.curve, c.h, c.d);
        double dist = 0.0;
        // Dist finds the distance at which the field equals f, and EHAAT the height. Both invert
        // the formula, so they must return d and h to a relative 1e-10.
        ASSERT_EQ(tables->Dist(c.curve, c.h, dist, f), 0);
        EXPECT_NEAR(dist / c.d, 1.0, 1e-10) << c.h << " " << c.d;
        double haat = 0.0;
        ASSERT_EQ(tables->EHAAT(c.curve, f, c.d, haat), 0);
        EXPECT_NEAR(haat / c.h, 1.0, 1e-10) << c.h << " " << c.d;
        for (double delta : {0.0, 10.0, -3.0, 6.5}) {
            double power = -1.0;
            // Power is the ratio of the given field to the curve's field as linear power: 10 dB
            // above gives 10, and 3 dB below gives about 0.5.
            ASSERT_EQ(tables->Power(c.curve, c.h, c.d, f + delta, power), 0);
            EXPECT_NEAR(power, std::pow(10.0, 0.1 * delta), 1e-9 * power);
        }
    }
    double power = 1234.0;
    // 10 m is below the lowest height, 30 m, so Power returns code 3.
    EXPECT_EQ(tables->Power(1, 10.0, 20.0, 50.0, power), 3);
    EXPECT_EQ(power, 1234.0);  // left as it was
}

TEST_F(PropagationTablesTest, ResultCodes) {
    const CurveFile file(40);
    const auto tables = Load<TF5050Tables>(file, "F5050");
    ASSERT_TRUE(tables->Good());
    const double nan = std::nan("");
    const double dMin = file.Dists.front();
    const double dMax = file.Dists.back();
    const struct {
        int curve;
        double h, d;
        int code;
    } fields[] = {
        {0, 100, 10, 2},          {4, 100, 10, 2},          {1, 29.9, 10, 3}, {1, 1600.1, 10, 4},
        {1, 100, dMin * 0.99, 5}, {1, 100, dMax * 1.01, 6}, {1, nan, 10, 4},  {1, 100, nan, 5},
    };
    for (const auto& c : fields) {
        double field = 0.0;
        EXPECT_EQ(tables->Field(c.curve, c.h, c.d, field), c.code) << c.h << " " << c.d;
        EXPECT_EQ(field, TF50Base::NoValue);
    }
    double dist = 0.0;
    // Dist returns 8 for a field stronger than the curve's value at the nearest distance, and 7
    // for one weaker than at the farthest; a NaN field gives 7. A failure sets dist to -1.
    EXPECT_EQ(tables->Dist(1, 100, dist, Formula(1, 100, dMin) + 0.1), 8);
    EXPECT_EQ(dist, -1.0);
    EXPECT_EQ(tables->Dist(1, 100, dist, Formula(1, 100, dMax) - 0.1), 7);
    EXPECT_EQ(tables->Dist(1, 100, dist, nan), 7);
    EXPECT_EQ(tables->Dist(1, 20, dist, 50), 3);
    EXPECT_EQ(dist, -1.0);
    double haat = 0.0;
    // EHAAT works the same way across heights: weaker than the field at 30 m gives 7, stronger
    // than at 1600 m gives 8, and a distance beyond the table gives 6.
    EXPECT_EQ(tables->EHAAT(2, Formula(2, 30, 10) - 0.1, 10, haat), 7);
    EXPECT_EQ(tables->EHAAT(2, Formula(2, 1600, 10) + 0.1, 10, haat), 8);
    EXPECT_EQ(tables->EHAAT(2, nan, 10, haat), 7);
    EXPECT_EQ(tables->EHAAT(2, 60, dMax * 2, haat), 6);

    // DataPoint takes the curve set, the height index and the distance index, and gives NoValue
    // for any index outside the table. With 40 distances the last valid entry is (1, 14, 39).
    EXPECT_EQ(tables->DataPoint(4, 0, 0), TF50Base::NoValue);
    EXPECT_EQ(tables->DataPoint(1, 15, 0), TF50Base::NoValue);
    EXPECT_EQ(tables->DataPoint(1, 0, 40), TF50Base::NoValue);  // only 40 distances here
    EXPECT_EQ(tables->DataPoint(1, -1, 0), TF50Base::NoValue);
    EXPECT_NE(tables->DataPoint(1, 14, 39), TF50Base::NoValue);
}

// A flat stretch (equal fields) would divide zero by zero: it gives its near end instead.
TEST_F(PropagationTablesTest, FlatCurvesGiveTheNearEndNotNaN) {
    // With C = 0, curve 1 at 100 m holds 106.9 + 40 = 146.9 at every distance.
    const auto flatInDistance = Load<TF5050Tables>(CurveFile(40, B, 0.0), "F5050");
    ASSERT_TRUE(flatInDistance->Good());
    double dist = 0.0;
    ASSERT_EQ(flatInDistance->Dist(1, 100.0, dist, Formula(1, 100.0, 1.0, B, 0.0)), 0);
    EXPECT_EQ(dist, flatInDistance->StdDistMinValue());

    // With B = 0, the field does not depend on height, so the answer is the lowest height, 30 m.
    const auto flatInHeight = Load<TF5010Tables>(CurveFile(50, 0.0, C), "F5010");
    ASSERT_TRUE(flatInHeight->Good());
    double haat = 0.0;
    ASSERT_EQ(flatInHeight->EHAAT(1, Formula(1, 1.0, 10.0, 0.0, C), 10.0, haat), 0);
    EXPECT_EQ(haat, 30.0);
}

TEST_F(PropagationTablesTest, MalformedFilesFailToLoad) {
    const struct {
        const char* what;
        std::function<void(CurveFile&)> spoil;
    } cases[] = {
        {"bad number in the third block", [](CurveFile& f) { f.Rows[2][39][15] = "87.5x"; }},
        {"comma decimal", [](CurveFile& f) { f.Rows[1][3][2] = "87,5"; }},
        {"NaN field", [](CurveFile& f) { f.Rows[0][3][2] = "nan"; }},
        {"equal heights", [](CurveFile& f) { f.HeightWords[3] = f.HeightWords[2]; }},
        {"zero height", [](CurveFile& f) { f.HeightWords[0] = "0"; }},
        {"unsorted heights", [](CurveFile& f) { std::swap(f.HeightWords[5], f.HeightWords[6]); }},
        {"NaN height", [](CurveFile& f) { f.HeightWords[7] = "nan"; }},
        {"equal distances", [](CurveFile& f) { f.Rows[0][9][0] = f.Rows[0][8][0]; }},
        {"negative distance", [](CurveFile& f) { f.Rows[0][0][0] = "-2"; }},
        {"unsorted distances", [](CurveFile& f) { std::swap(f.Rows[0][1][0], f.Rows[0][2][0]); }},
        {"infinite distance", [](CurveFile& f) { f.Rows[0][39][0] = "inf"; }},
        {"no third block", [](CurveFile& f) { f.Blocks = 2; }},
        {"header without two blanks", [](CurveFile& f) { f.Headers[1] = " DIST(KM)"; }},
        {"header of 150 characters", [](CurveFile& f) { f.Headers[2] += std::string(150, ' '); }},
        {"row cut short", [](CurveFile& f) { f.Rows[2][39].resize(10); }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh good file, so the spoilt part is the only difference.
        CurveFile file(40);
        c.spoil(file);
        const auto tables = Load<TF5050Tables>(file, "F5050");
        EXPECT_EQ(tables->GetMsgInitTable(), 3) << c.what;
        EXPECT_TRUE(tables->Bad()) << c.what;
        double field = 0.0;
        EXPECT_EQ(tables->Field(1, 100, 10, field), 1) << c.what;
    }
    // The longest header line accepted.
    CurveFile file(40);
    // Pads the third header to exactly 149 characters.
    file.Headers[2] += std::string(149 - file.Headers[2].size(), ' ');
    EXPECT_TRUE(Load<TF5050Tables>(file, "F5050")->Good());
}

// Numbers are read by position, not by line: one number too many in a block would move every
// later value into the wrong height and distance, and a file cut inside its last number still
// holds numbers. Both are refused.
TEST_F(PropagationTablesTest, AnExtraNumberOrACutLastNumberIsRefused) {
    const struct {
        const char* what;
        std::function<void(CurveFile&)> spoil;
        std::size_t cutBytes;
    } cases[] = {
        {"extra number in the first block", [](CurveFile& f) { f.Rows[0][5].push_back("60"); }, 0},
        {"extra number in the second block", [](CurveFile& f) { f.Rows[1][7].push_back("60"); }, 0},
        {"extra number in the third block", [](CurveFile& f) { f.Rows[2][0].push_back("60"); }, 0},
        {"extra number at the end of the third block",
         [](CurveFile& f) { f.Rows[2][39].push_back("60"); }, 0},
        {"extra height", [](CurveFile& f) { f.HeightWords.push_back("2000"); }, 0},
        {"last number cut", [](CurveFile& f) { f.Rows[2][39][15] = "12.375"; }, 2},
    };
    for (const auto& c : cases) {
        CurveFile file(40);
        c.spoil(file);
        std::string text = file.Text();
        // For "12.375", cutting 2 bytes after the CR LF leaves "12.3", still a number but shorter
        // than the file written.
        text.resize(text.size() - c.cutBytes - (c.cutBytes > 0 ? 2 : 0));  // and its CR LF
        const std::string path = Folder.Write("spoilt.DAT", text);
        TRegistry registry;
        registry.OpenKey("Software\\Orvant\\Misc", true);
        registry.WriteString("F5050", path);
        // The tables are built directly here, because the text is cut after Text() produces it.
        TF5050Tables tables;
        EXPECT_EQ(tables.GetMsgInitTable(), 3) << c.what;
        double field = 0.0;
        EXPECT_EQ(tables.Field(1, 100, 10, field), 1) << c.what;
    }
    // The same file whole loads, and so does one with notes after its last block.
    CurveFile file(40);
    file.Rows[2][39][15] = "12.375";
    std::string text = file.Text();
    EXPECT_TRUE(Load<TF5050Tables>(file, "F5050")->Good());
    // Text after the third block is read past, even when it holds numbers.
    text += "NOTES AFTER THE LAST BLOCK\r\n  1 2 3";
    const std::string path = Folder.Write("notes.DAT", text);
    TRegistry registry;
    registry.OpenKey("Software\\Orvant\\Misc", true);
    registry.WriteString("F5050", path);
    TF5050Tables tables;
    EXPECT_TRUE(tables.Good());
    EXPECT_EQ(tables.DataPoint(3, 14, 39), 12.375);
}

TEST_F(PropagationTablesTest, DataFileFromTheRegistryOrBesideTheProgram) {
    // With no registry value, the tables look for F5010.DAT in the running program's folder.
    const std::string beside =
        (std::filesystem::path(GetOwnExecutablePath()).parent_path() / "F5010.DAT").string();
    {
        TF5010Tables tables;  // no registry value
        EXPECT_EQ(tables.GetDataFileName(), beside);
        // That file is not there, so loading gives code 2 and Field refuses with code 1.
        EXPECT_EQ(tables.GetMsgInitTable(), 2);
        double field = 0.0;
        EXPECT_EQ(tables.Field(1, 100, 10, field), 1);
    }
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Orvant\\Misc", false));
    EXPECT_EQ(registry.ReadString("F5010"), beside);  // recorded by the destructor

    // The old value name is moved to the new one.
    const std::string path = Folder.Write("curves.dat", CurveFile(40).Text());
    // Only F5050M is left, so the constructor must take the path from it, write that path under
    // F5050, and delete F5050M.
    registry.DeleteValue("F5050");
    registry.WriteString("F5050M", path);
    {
        TF5050Tables tables;
        EXPECT_TRUE(tables.Good());
        EXPECT_EQ(tables.GetDataFileName(), path);
        TRegistry after;
        after.OpenKey("Software\\Orvant\\Misc", false);
        EXPECT_FALSE(after.ValueExists("F5050M"));
        EXPECT_EQ(after.ReadString("F5050"), path);

        // A name set later is loaded at once and found by the next tables.
        const std::string other = Folder.Write("other.dat", CurveFile(40, 10.0, 30.0).Text());
        // SetDataFileName loads the new file at once. other.dat uses slopes 10 and 30, so curve 1
        // at 100 m and 10 km gives 106.9 + 20 - 30 = 96.9.
        tables.SetDataFileName(other);
        EXPECT_TRUE(tables.Good());
        double field = 0.0;
        ASSERT_EQ(tables.Field(1, 100, 10, field), 0);
        EXPECT_NEAR(field, Formula(1, 100, 10, 10.0, 30.0), 1e-9);
        // A missing file gives code 2. The name is then set back to other.dat, which is the name
        // the next tables find.
        tables.SetDataFileName(Folder.Path("missing.dat"));
        EXPECT_EQ(tables.GetMsgInitTable(), 2);
        tables.SetDataFileName(other);
    }
    TF5050Tables next;
    EXPECT_EQ(next.GetDataFileName(), Folder.Path("other.dat"));
    EXPECT_TRUE(next.Good());
}

TEST_F(PropagationTablesTest, CopiesOfTheStandardValues) {
    const CurveFile file(40);
    const auto tables = Load<TF5050Tables>(file, "F5050");
    std::vector<double> heights(15);
    std::vector<double> dists(40);
    // The caller's arrays must hold 15 heights and 40 distances here; the Ptr forms give pointers
    // to the values in the tables.
    tables->HeightVect(heights.data());
    tables->DistVect(dists.data());
    EXPECT_EQ(heights, file.Heights);
    EXPECT_EQ(dists, file.Dists);
    EXPECT_EQ(tables->HeightVectPtr()[14], 1600.0);
    EXPECT_EQ(tables->DistVectPtr()[39], file.Dists[39]);
}

}  // namespace
}  // namespace kv
