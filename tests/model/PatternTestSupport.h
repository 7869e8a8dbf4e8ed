/*
 * Gives the pattern tests a scratch folder, a whole-file reader, fixture paths and exact pattern
 * comparisons. The folder is made under TMPDIR, or /tmp when that is unset or empty, and is
 * deleted with all its contents when the object goes out of scope. The comparisons use exact
 * equality on doubles, so they catch any digit lost when a pattern is written and read back.
 * FillRandom builds patterns whose close angles and wide range of values test exactly that.
 */
#pragma once
// Helpers of the pattern tests: a private temporary folder per test, whole files, fixtures, and
// exact comparisons of patterns.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "model/Tantennapattern.h"
#include "model/Tpattern.h"

namespace kv::testing_support {

class TempFolder {
  public:
    // mkdtemp replaces the trailing XXXXXX inside the string's own buffer, so that buffer is
    // passed and then kept as the folder path.
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base ? base : "/tmp") + "/kv_patterns_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            // The failure is recorded, but the test is not stopped.
            ADD_FAILURE() << "mkdtemp failed";
        }
        Path = pattern;
    }
    ~TempFolder() {
        // The error_code overload of remove_all reports a failed clean-up through `ignored`
        // instead of throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    // Copying is deleted so that only one object removes the folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // `folder / "name"` gives the full path of a file inside the folder, as a string.
    std::string operator/(const std::string& name) const { return (Path / name).string(); }

    std::filesystem::path Path;
};

inline std::string ReadFileBytes(const std::string& name) {
    // The file is opened as binary, so no line-ending translation changes the bytes compared.
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Fixture(const std::string& name) {
    // Joins the fixtures folder, defined by the build, to the file name.
    return std::string(VELMORA_MODEL_FIXTURES) + "/" + name;
}

// The same points, bit for bit, in the same order, and the same orientation.
inline void ExpectSamePoints(const TPattern& actual, const TPattern& expected) {
    // Orientation is checked first, then the size is asserted, so the loop never reads past the
    // end of the shorter pattern.
    EXPECT_EQ(actual.GetOrientation(), expected.GetOrientation());
    ASSERT_EQ(actual.Size(), expected.Size());
    for (int i = 0; i < expected.Size(); ++i) {
        EXPECT_EQ(actual.GetPoint(i)->GetAngle(), expected.GetPoint(i)->GetAngle())
            << "point " << i;
        EXPECT_EQ(actual.GetPoint(i)->GetValue(), expected.GetPoint(i)->GetValue())
            << "point " << i;
    }
}

inline void ExpectSameAntennaPattern(const TAntennaPattern& actual,
                                     const TAntennaPattern& expected) {
    // The antenna pattern's points are compared through the TPattern overload, then each header
    // field in turn.
    ExpectSamePoints(actual, expected);
    EXPECT_EQ(actual.GetKey(), expected.GetKey());
    EXPECT_EQ(actual.GetCallSignBanner(), expected.GetCallSignBanner());
    EXPECT_EQ(actual.GetType(), expected.GetType());
    EXPECT_EQ(actual.GetTheoType(), expected.GetTheoType());
    EXPECT_EQ(actual.GetUnit(), expected.GetUnit());
    EXPECT_EQ(actual.GetDate(), expected.GetDate());
    EXPECT_EQ(actual.GetDescription(), expected.GetDescription());
}

// Random points: angles anywhere in [0, 360) (some 0.0004 apart, which six digits would merge),
// values of every size.
inline void FillRandom(TPattern& pattern, std::mt19937_64& random, int count) {
    std::uniform_real_distribution<double> angle(0.0, 360.0);
    std::uniform_real_distribution<double> exponent(-8.0, 8.0);
    std::uniform_int_distribution<int> sign(0, 1);
    // The loop tests Size rather than counting passes, so it keeps drawing until the pattern holds
    // at least `count` points, and two points are offered each pass.
    while (pattern.Size() < count) {
        const double a = angle(random);
        // Magnitudes run from 1e-8 to 1e8 with either sign; for example, exponent -3.2 with the
        // negative sign gives about -6.3e-4.
        const double v = (sign(random) ? -1.0 : 1.0) * std::pow(10.0, exponent(random));
        pattern.Add(a, v);
        // The partner point steps down instead of up when the step would reach 360, so both points
        // stay in [0, 360).
        pattern.Add(a + 0.0004 < 360.0 ? a + 0.0004 : a - 0.0004, v / 3.0);
    }
}

}  // namespace kv::testing_support
