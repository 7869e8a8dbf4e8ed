// Azimuth patterns: points, interpolation around the circle, the cache, the stream forms and
// the pattern files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <vector>

#include "PatternTestSupport.h"
#include "StationTestSupport.h"
#include "common/Exceptions.h"
#include "model/Tpattern.h"

namespace kv {
namespace {

using testing_support::ExpectSamePoints;
using testing_support::FailureOf;
using testing_support::Fixture;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;

// Points the pattern refuses, such as one within a ten-thousandth of a degree of another, are
// dropped silently because Add's result is ignored.
TPattern MakePattern(std::initializer_list<std::pair<double, double>> points,
                     TPatternOrientation orientation = poHorizontal) {
    TPattern pattern;
    pattern.SetOrientation(orientation);
    for (const auto& [angle, value] : points) {
        pattern.Add(angle, value);
    }
    return pattern;
}

// The value at `angle` by a plain scan over all the points: the nearest point at or below the
// angle and the nearest at or above, each taken around the circle when there is none.
double BruteForceAt(const std::vector<std::pair<double, double>>& points, double angle) {
    // The list must not be empty, since lowest and highest start from its first point. Example:
    // points (0,10) and (90,20) at angle 180 give below 90 and nothing above, so the lowest wraps
    // to 360; t = 90/270 and the result is 20·2/3 + 10/3 ≈ 16.67.
    const std::pair<double, double>* below = nullptr;
    const std::pair<double, double>* above = nullptr;
    const std::pair<double, double>* lowest = &points[0];
    const std::pair<double, double>* highest = &points[0];
    for (const auto& p : points) {
        if (p.first <= angle && (below == nullptr || p.first > below->first)) {
            below = &p;
        }
        if (p.first >= angle && (above == nullptr || p.first < above->first)) {
            above = &p;
        }
        lowest = p.first < lowest->first ? &p : lowest;
        highest = p.first > highest->first ? &p : highest;
    }
    const double x1 = below != nullptr ? below->first : highest->first - 360.0;
    const double y1 = below != nullptr ? below->second : highest->second;
    const double x2 = above != nullptr ? above->first : lowest->first + 360.0;
    const double y2 = above != nullptr ? above->second : lowest->second;
    // Equal ends mean the angle sits exactly on a point; returning y1 avoids dividing by zero.
    if (x1 == x2) {
        return y1;
    }
    const double t = (angle - x1) / (x2 - x1);
    return (1.0 - t) * y1 + t * y2;
}

TEST(TPatternTest, InterpolatesBetweenNeighboursAroundTheCircle) {
    TPattern two = MakePattern({{0, 10}, {90, 20}});
    EXPECT_DOUBLE_EQ(two.AtAngle(45), 15.0);
    // This matches the brute-force trace: from 90 onward, the line runs to the point at 0 taken as
    // 360.
    EXPECT_NEAR(two.AtAngle(180), 20.0 - (90.0 / 270.0) * 10.0, 1e-12);
    EXPECT_DOUBLE_EQ(two.AtAngle(0), 10.0);
    EXPECT_DOUBLE_EQ(two.AtAngle(90), 20.0);

    TPattern single = MakePattern({{30, 5}});
    for (double angle : {0.0, 29.9, 30.0, 200.0, 359.99}) {
        EXPECT_DOUBLE_EQ(single.AtAngle(angle), 5.0) << angle;
        EXPECT_DOUBLE_EQ(single.AtAngleNorm(angle), 5.0) << angle;
    }

    // An empty pattern answers 0 to every lookup and builds no cache.
    TPattern empty;
    EXPECT_EQ(empty.AtAngle(12), 0.0);
    EXPECT_EQ(empty.AtAngleNorm(12), 0.0);
    EXPECT_EQ(empty[12], 0.0);
    EXPECT_FALSE(empty.IsCacheValid());
    // With no points, the nearest-point lookup returns a default point with angle 0 and value 0.
    const TPolarPoint none = empty.GetNearestLarger(5);
    EXPECT_EQ(none.GetAngle(), 0.0);
    EXPECT_EQ(none.GetValue(), 0.0);
}

TEST(TPatternTest, InterpolationAgreesWithABruteForceScan) {
    // A fixed seed makes every run draw the same angles and values.
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> angle(0.0, 360.0);
    std::uniform_real_distribution<double> value(-50.0, 50.0);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::pair<double, double>> points;
        TPattern pattern;
        // Point counts rise 1, 4, 7 and so on up to 58 over the rounds.
        const int count = 1 + round * 3;
        while (static_cast<int>(points.size()) < count) {
            const double a = angle(random);
            const double v = value(random);
            // Only accepted points enter the reference list, since Add refuses an angle too close
            // to one already held.
            if (pattern.Add(a, v)) {
                points.emplace_back(a, v);
            }
        }
        for (int i = 0; i < 500; ++i) {
            const double a = angle(random);
            EXPECT_NEAR(pattern.AtAngle(a), BruteForceAt(points, a), 1e-9) << a;
        }
        // At a point's own angle, the stored value must come back exactly, not merely close to it.
        for (const auto& [a, v] : points) {
            EXPECT_EQ(pattern.AtAngle(a), v);
        }
    }
}

TEST(TPatternTest, PointsWithinATenThousandthOfADegreeAreOne) {
    TPattern pattern = MakePattern({{10, 1}, {20, 2}});
    // 10.00005 and 9.99991 lie 0.00005 and 0.00009 from 10, inside the tolerance; 10.00011 lies
    // 0.00011 away and is taken as a new point.
    EXPECT_FALSE(pattern.Add(10.00005, 7));
    EXPECT_FALSE(pattern.Add(TPolarPoint(9.99991, 7)));
    EXPECT_TRUE(pattern.Add(10.00011, 3));
    EXPECT_EQ(pattern.Size(), 3);

    double v = 0;
    // Lookups use the same tolerance: 10.00004 finds the point at 10, 15 finds none, and 19.99995
    // returns the stored angle 20 rather than the one asked for.
    EXPECT_TRUE(pattern.GetValue(10.00004, v));
    EXPECT_EQ(v, 1.0);
    EXPECT_FALSE(pattern.GetValue(15, v));
    TPolarPoint p;
    EXPECT_TRUE(pattern.GetValue(19.99995, p));
    EXPECT_EQ(p.GetAngle(), 20.0);

    // Angles are kept as given, in order.
    EXPECT_TRUE(pattern.Add(-15, 4));
    EXPECT_TRUE(pattern.Add(370, 5));
    std::vector<double> angles;
    for (bool more = pattern.First(p); more; more = pattern.Next(p)) {
        angles.push_back(p.GetAngle());
    }
    EXPECT_EQ(angles, (std::vector<double>{-15, 10, 10.00011, 20, 370}));
    // Indexes outside 0 to Size()-1 give a null pointer.
    EXPECT_EQ(pattern.GetPoint(-1), nullptr);
    EXPECT_EQ(pattern.GetPoint(5), nullptr);
    EXPECT_EQ(pattern.GetPoint(4)->GetValue(), 5.0);

    pattern.Delete(10.00005);  // both points lie within 0.0001 of it
    EXPECT_EQ(pattern.Size(), 3);
    // Matching is by angle only: the value 0 differs from the stored 5, yet the point at 370 is
    // removed.
    pattern.Delete(TPolarPoint(370, 0));
    EXPECT_EQ(pattern.Size(), 2);
    pattern.Clear();
    EXPECT_FALSE(pattern.First(p));
}

TEST(TPatternTest, NearestPointsWrapAroundTheCircle) {
    const TPattern pattern = MakePattern({{10, 1}, {100, 2}, {200, 3}});
    struct Case {
        double angle;
        double smaller;
        double larger;
    };
    // At 5 no point lies at or below, so the smaller one wraps to the highest, 200. At 250 none
    // lies at or above, so the larger one wraps to the lowest, 10. A point hit exactly is both.
    for (const Case& c : {Case{5, 200, 10}, Case{10, 10, 10}, Case{50, 10, 100},
                          Case{200, 200, 200}, Case{250, 200, 10}}) {
        EXPECT_EQ(pattern.GetNearestSmaller(c.angle).GetAngle(), c.smaller) << c.angle;
        EXPECT_EQ(pattern.GetNearestLarger(c.angle).GetAngle(), c.larger) << c.angle;
    }
}

TEST(TPatternTest, CacheLookupsAgreeWithInterpolationInBothOrientations) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> value(-40.0, 0.0);

    // Horizontal: points on whole degrees, so the cache holds the curve exactly.
    TPattern horizontal;
    // Points fall every 7 degrees up to 357, and the last span closes from 357 to 360, which is
    // also a whole degree.
    for (int a = 0; a < 360; a += 7) {
        horizontal.Add(a, value(random));
    }
    std::uniform_real_distribution<double> azimuth(0.0, 360.0);
    for (int i = 0; i < 2000; ++i) {
        const double a = azimuth(random);
        EXPECT_NEAR(horizontal.AtAngleNorm(a), horizontal.AtAngle(a), 1e-9) << a;
        // Angles outside [0, 360) are brought in by whole turns.
        EXPECT_NEAR(horizontal.AtAngleNorm(a + 720.0), horizontal.AtAngle(a), 1e-9) << a;
        EXPECT_NEAR(horizontal.AtAngleNorm(a - 360.0), horizontal.AtAngle(a), 1e-9) << a;
    }
    // Horizontal entries are one per degree, so index 360 is the same angle as 0.
    for (int i = 0; i <= 360; ++i) {
        EXPECT_NEAR(horizontal[i], horizontal.AtAngle(i % 360), 1e-12) << i;
    }
    // Indexes outside 0 to 360 fold back by whole turns.
    EXPECT_EQ(horizontal[-90], horizontal[270]);
    EXPECT_EQ(horizontal[450], horizontal[90]);
    EXPECT_EQ(horizontal[720], horizontal[360]);

    // Vertical: points on quarter degrees from 0 to 90; entry i is the value at i / 4 degrees.
    TPattern vertical;
    vertical.SetOrientation(poVertical);
    // The vertical orientation gives four cache entries per degree, so its 361 entries span 0 to
    // 90 degrees.
    EXPECT_EQ(vertical.GetResolution(), 4.0);
    // A step of 1.25 degrees is five entries, so straight lines between cache entries match the
    // interpolation exactly.
    for (double a = 0; a <= 90; a += 1.25) {
        vertical.Add(a, value(random));
    }
    std::uniform_real_distribution<double> depression(0.0, 90.0);
    for (int i = 0; i < 2000; ++i) {
        const double a = depression(random);
        EXPECT_NEAR(vertical.AtAngleNorm(a), vertical.AtAngle(a), 1e-9) << a;
    }
    EXPECT_NEAR(vertical.AtAngleNorm(90.0), vertical.AtAngle(90.0), 1e-12);
    for (int i = 0; i <= 360; ++i) {
        EXPECT_NEAR(vertical[i], vertical.AtAngle(i / 4.0), 1e-12) << i;
    }
    // Beyond the cache's span the nearest end holds, never a read past the cache.
    EXPECT_EQ(vertical.AtAngleNorm(-5.0), vertical.AtAngle(0.0));
    EXPECT_EQ(vertical.AtAngleNorm(135.0), vertical.AtAngle(90.0));
    EXPECT_EQ(vertical.AtAngleNorm(400.0), vertical.AtAngle(90.0));
}

TEST(TPatternTest, CacheFollowsChanges) {
    TPattern pattern = MakePattern({{0, 0}, {180, 18}});
    // The first AtAngleNorm builds the cache: halfway between 0 and 18, at 90, gives 9.
    EXPECT_DOUBLE_EQ(pattern.AtAngleNorm(90), 9.0);
    EXPECT_TRUE(pattern.IsCacheValid());
    pattern.Add(90, 100);
    // Adding a point invalidates the cache, and the next lookup rebuilds it with the new point.
    EXPECT_FALSE(pattern.IsCacheValid());
    EXPECT_DOUBLE_EQ(pattern.AtAngleNorm(90), 100.0);
    pattern.Delete(90);
    EXPECT_DOUBLE_EQ(pattern[90], 9.0);
    // After the delete, 90 again interpolates to 9; once 180 holds 36, the midpoint becomes 18.
    pattern.Replace(180, 36);
    EXPECT_DOUBLE_EQ(pattern[90], 18.0);
    // Changing the orientation invalidates the cache and switches it to four entries per degree.
    pattern.SetOrientation(poVertical);
    EXPECT_FALSE(pattern.IsCacheValid());
    EXPECT_DOUBLE_EQ(pattern[360], 18.0);  // 90 degrees

    // A copy takes the cache along with its validity.
    const TPattern copy(pattern);
    // The source's cache was built by the lookup just above, so the copy starts out valid.
    EXPECT_TRUE(copy.IsCacheValid());
    EXPECT_EQ(copy.GetResolution(), 4.0);
    TPattern assigned = MakePattern({{1, 1}});
    assigned = copy;
    ExpectSamePoints(assigned, copy);
    EXPECT_DOUBLE_EQ(assigned[360], 18.0);
}

// An angle that is not a number would break the order of the points, and a value that is not a
// finite number could not be read back from a file: neither is taken.
TEST(TPatternTest, NonFiniteAnglesAndValuesAreRefused) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    TPattern pattern = MakePattern({{10, 1}, {20, 2}});
    for (const auto& [angle, value] :
         {std::pair{nan, 1.0}, std::pair{inf, 1.0}, std::pair{-inf, 1.0}, std::pair{30.0, nan},
          std::pair{30.0, inf}, std::pair{30.0, -inf}}) {
        EXPECT_FALSE(pattern.Add(angle, value)) << angle << " " << value;
        EXPECT_FALSE(pattern.Add(TPolarPoint(angle, value))) << angle << " " << value;
    }
    // Replacing with a non-finite value is refused as well, leaving both points as they were.
    EXPECT_FALSE(pattern.Replace(10, nan));
    EXPECT_FALSE(pattern.Replace(TPolarPoint(20, 2), TPolarPoint(20, inf)));
    ExpectSamePoints(pattern, MakePattern({{10, 1}, {20, 2}}));
    // The pattern still interpolates as before: 15 lies halfway between values 1 and 2.
    EXPECT_EQ(pattern.AtAngle(15), 1.5);
    EXPECT_DOUBLE_EQ(pattern.AtAngle(200), 2.0 - (200.0 - 20.0) / 350.0);  // around to 370
}

TEST(TPatternTest, OmniMakesAConstantHorizontalPattern) {
    TPattern pattern = MakePattern({{10, 1}, {20, 2}}, poVertical);
    // The two earlier points are replaced by eight points 45 degrees apart, each with value 3.
    pattern.Omni(3);
    EXPECT_EQ(pattern.Size(), 8);
    EXPECT_EQ(pattern.GetOrientation(), poHorizontal);
    EXPECT_EQ(pattern.GetResolution(), 4.0);  // left as it was
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pattern.GetPoint(i)->GetAngle(), 45.0 * i);
        EXPECT_EQ(pattern.GetPoint(i)->GetValue(), 3.0);
    }
    EXPECT_EQ(pattern[-90], 3.0);
    EXPECT_EQ(pattern[450], 3.0);
    EXPECT_EQ(pattern.AtAngleNorm(359.5), 3.0);
    // Once changed, the cache is rebuilt on the horizontal grid whatever the resolution.
    pattern.Replace(90, 13);
    EXPECT_DOUBLE_EQ(pattern.AtAngleNorm(300), 3.0);
    // 67.5 lies halfway between 45, with value 3, and the replaced 90, with value 13, giving 8.
    // 300 lies between two unchanged points of 3.
    EXPECT_DOUBLE_EQ(pattern.AtAngleNorm(67.5), 8.0);
    // 450 folds back to 90 by one turn.
    EXPECT_DOUBLE_EQ(pattern[450], 13.0);
}

TEST(TPatternTest, ReplaceNeedsTheSameAngleAndTheStoredValue) {
    struct Case {
        double stored;
        TPolarPoint oldPoint;
        TPolarPoint newPoint;
        bool replaced;
    };
    // A replacement needs a stored point at the old angle with exactly the old value, and the new
    // point must keep that angle. A stored 1.5 against an old 1, a new angle of 11, or no point at
    // 12 each leave the stored value in place.
    for (const Case& c : {Case{1, {10, 1}, {10, 2}, true}, Case{1.5, {10, 1}, {10, 2}, false},
                          Case{1, {10, 1}, {11, 2}, false}, Case{1, {12, 1}, {12, 2}, false}}) {
        TPattern pattern = MakePattern({{10, c.stored}});
        EXPECT_EQ(pattern.Replace(c.oldPoint, c.newPoint), c.replaced);
        double v = 0;
        ASSERT_TRUE(pattern.GetValue(10, v));
        EXPECT_EQ(v, c.replaced ? 2.0 : c.stored);
    }
    TPattern pattern = MakePattern({{10, 1}});
    EXPECT_FALSE(pattern.Replace(10, TPolarPoint(10.00001, 2)));  // angles must match exactly
    // The angle argument finds the point at 10 within the tolerance, and the stored angle becomes
    // the new point's 10.00001.
    EXPECT_TRUE(pattern.Replace(10.00001, TPolarPoint(10.00001, 2)));
    EXPECT_EQ(pattern.GetPoint(0)->GetAngle(), 10.00001);
    // There is no point near 50, so nothing is replaced.
    EXPECT_FALSE(pattern.Replace(50, 1));
}

TEST(TPatternTest, OrientationTexts) {
    struct Case {
        TPatternOrientation orientation;
        TLanguage language;
        const char* text;
    };
    for (const Case& c :
         {Case{poHorizontal, lgEnglish, "Horizontal"}, Case{poHorizontal, lgFrench, "Horizontale"},
          Case{poVertical, lgEnglish, "Vertical"}, Case{poVertical, lgFrench, "Verticale"},
          Case{poVertical, static_cast<TLanguage>(7), "Vertical"}}) {
        TPattern pattern;
        pattern.SetOrientation(c.orientation);
        EXPECT_EQ(pattern.GetOrientationString(c.language), c.text);
    }
    TPattern pattern;
    pattern.SetOrientation(static_cast<TPatternOrientation>(5));  // any other value: horizontal
    EXPECT_EQ(pattern.GetOrientation(), poHorizontal);
    // Horizontal orientation uses one cache entry per degree.
    EXPECT_EQ(pattern.GetResolution(), 1.0);
}

TEST(TPatternTest, WritesTheLabelledFormWithRoundTripDigits) {
    // Points are given out of order. 100.0004 and 100 are 0.0004 apart, beyond the tolerance, so
    // both stay. Values such as 1/3 need the full round-trip digits that the fixture holds.
    TPattern pattern = MakePattern(
        {{359.5, 1234567.125}, {100.0004, -3.25}, {0, 10}, {200.125, 1.0 / 3.0}, {100, 0.1}});
    std::ostringstream out;
    out << pattern;
    EXPECT_EQ(out.str(), ReadFileBytes(Fixture("current.PATTERN")));

    TempFolder folder;
    // A name without an extension gets .PATTERN appended.
    pattern.SaveToFile(folder / "saved");
    EXPECT_EQ(ReadFileBytes(folder / "saved.PATTERN"), ReadFileBytes(Fixture("current.PATTERN")));
    pattern.SaveToFile(folder / "lower.pattern");  // the extension in any case is kept
    EXPECT_TRUE(std::filesystem::exists(folder / "lower.pattern"));
    EXPECT_FALSE(std::filesystem::exists(folder / "lower.pattern.PATTERN"));

    TPattern loaded;
    // Loading also appends the extension, so the bare name finds current.PATTERN.
    loaded.LoadFromFile(Fixture("current"));
    ExpectSamePoints(loaded, pattern);
}

TEST(TPatternTest, InsideAStationRecordTheStreamNotationHolds) {
    TPattern pattern = MakePattern({{0, 1.5}, {12.25, -0.1}}, poVertical);
    std::ostringstream out;
    // The stream's own fixed notation and precision are used for every number, while the labels
    // keep their right-aligned width; the vertical orientation is written as 1.
    out << std::fixed << std::setprecision(16) << pattern;
    EXPECT_EQ(out.str(),
              "             Pattern_Version: 1\n"
              "                 Orientation: 1\n"
              "                  PointCount: 2\n"
              "            0.0000000000000000 1.5000000000000000\n"
              "           12.2500000000000000 -0.1000000000000000\n");
    std::istringstream in(out.str());
    TPattern back;
    in >> back;
    ExpectSamePoints(back, pattern);
}

TEST(TPatternTest, ReadsTheSixDigitAndTheOlderForms) {
    TPattern six;
    six.LoadFromFile(Fixture("sixdigits.PATTERN"));
    ExpectSamePoints(
        six, MakePattern({{0, 0}, {0.25, -0.000123457}, {22.5, -3.14159}, {45, 1e6}, {90, -80}},
                         poVertical));

    // Reading replaces what the pattern held, orientation included: the vertical pattern with one
    // point ends up horizontal, with the file's four points.
    TPattern older = MakePattern({{5, 5}}, poVertical);
    std::istringstream in(ReadFileBytes(Fixture("older.PATTERN")) + "next line\n");
    in >> older;
    ExpectSamePoints(older, MakePattern({{0, 100}, {90, 80.5}, {180, 60}, {270, 80.5}}));
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "next line");  // the closing line is consumed whole

    // In the older form the count and the H or V letter come first. V gives a vertical pattern,
    // and the text after the closing tag is consumed.
    std::istringstream vertical("[PATTERNv1] 1 V 0 7 [/PATTERN] x\n");
    vertical >> older;
    ExpectSamePoints(older, MakePattern({{0, 7}}, poVertical));
}

TEST(TPatternTest, RandomPatternsRoundTripThroughEveryForm) {
    std::mt19937_64 random(2024);
    TempFolder folder;
    for (int round = 0; round < 20; ++round) {
        TPattern pattern;
        // Odd rounds are vertical and even rounds horizontal.
        pattern.SetOrientation(round % 2 ? poVertical : poHorizontal);
        testing_support::FillRandom(pattern, random, 1 + round * 5);

        std::stringstream stream;
        stream << pattern;
        TPattern fromStream;
        stream >> fromStream;
        ExpectSamePoints(fromStream, pattern);

        pattern.SaveToFile(folder / "random");
        TPattern fromFile;
        fromFile.LoadFromFile(folder / "random");
        ExpectSamePoints(fromFile, pattern);

        // Fixed notation with 16 decimals keeps 16 decimals.
        std::stringstream fixed;
        fixed << std::fixed << std::setprecision(16) << pattern;
        TPattern fromFixed;
        fixed >> fromFixed;
        ASSERT_EQ(fromFixed.Size(), pattern.Size());
        for (int i = 0; i < pattern.Size(); ++i) {
            // Angles are allowed 1e-13. Values get 1e-16 plus 1e-15 of their size, since fixed
            // notation keeps digits after the point rather than significant ones.
            EXPECT_NEAR(fromFixed.GetPoint(i)->GetAngle(), pattern.GetPoint(i)->GetAngle(), 1e-13);
            EXPECT_NEAR(fromFixed.GetPoint(i)->GetValue(), pattern.GetPoint(i)->GetValue(),
                        1e-16 + 1e-15 * std::fabs(pattern.GetPoint(i)->GetValue()));
        }
    }
}

TEST(TPatternTest, StreamFailuresNameTheirCause) {
    struct Case {
        const char* text;
        const char* message;
    };
    const std::string undefined =
        "Unable to load pattern from stream.\nAn undefined error has occured.";
    // The cases are a version other than 1, fewer points than the count, a decimal comma in a
    // value, a version that is not a number, an empty stream, and an older-form pattern without
    // its closing line. Only the version case gets its own text.
    for (const Case& c : {
             Case{"Pattern_Version: 2\nOrientation: 0\nPointCount: 0\n",
                  "Unable to load pattern from stream.\nInvalid version\n"},
             Case{"Pattern_Version: 1\nOrientation: 0\nPointCount: 3\n0 1\n10 2\n",
                  undefined.c_str()},
             Case{"Pattern_Version: 1\nOrientation: 0\nPointCount: 1\n0 1,5\n", undefined.c_str()},
             Case{"Pattern_Version: x\n", undefined.c_str()},
             Case{"", undefined.c_str()},
             Case{"[PATTERNv1]\n2 H\n0 1\n", undefined.c_str()},
         }) {
        TPattern pattern;
        std::istringstream in(c.text);
        try {
            in >> pattern;
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, c.message) << c.text;
        }
    }
}

TEST(TPatternTest, FileFailuresKeepThePatternAndSayWhy) {
    TempFolder folder;
    TPattern pattern = MakePattern({{0, 1}, {90, 2}});
    try {
        // A missing file is named with the .PATTERN extension already added.
        pattern.LoadFromFile(folder / "missing");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "File '" + (folder / "missing.PATTERN") +
                                 "' does not exist.\nCannot load pattern.\n");
    }
    // Four points are announced but only two are present, so the read runs out.
    std::ofstream(folder / "bad.PATTERN") << "Pattern_Version: 1\nOrientation: 1\nPointCount: 4\n"
                                          << "0 1\n1 2\n";
    try {
        pattern.LoadFromFile(folder / "bad.PATTERN");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message,
                  "TPattern::LoadFromFile has failed.\nUnable to load pattern from stream.\n"
                  "An undefined error has occured.");
    }
    // Both failed loads left the two original points in place.
    ExpectSamePoints(pattern, MakePattern({{0, 1}, {90, 2}}));

    // A file that cannot be created, and a disk that is full, are failures.
    for (const std::string& name : {folder / "no/such/folder/p", folder / "full"}) {
        if (name == folder / "full") {
            // Writes to /dev/full fail for lack of space, so this case fails while writing rather
            // than while opening.
            std::filesystem::create_symlink("/dev/full", folder / "full.PATTERN");
        }
        try {
            pattern.SaveToFile(name);
            ADD_FAILURE() << name;
        } catch (const Exception& e) {
            // rfind at position 0 tests that the message starts with this layer.
            EXPECT_EQ(e.Message.rfind("TPattern::SaveToFile has failed.\n", 0), 0u) << e.Message;
            EXPECT_NE(e.Message.find(name + ".PATTERN"), std::string::npos) << e.Message;
        }
    }
}

// A pattern file with a negative point count is refused (its points would be left unread), in
// both forms, and the pattern keeps what it held.
TEST(TPatternTest, ANegativePointCountIsRefused) {
    // Both forms announce -2 points, followed by two point lines.
    for (const char* text : {"Pattern_Version: 1\nOrientation: 0\nPointCount: -2\n0 1\n90 2\n",
                             "[PATTERNv1]\n-2 H\n0 1\n90 2\n[/PATTERN] end\n"}) {
        TempFolder folder;
        std::ofstream(folder / "negative.PATTERN", std::ios::binary) << text;
        TPattern pattern = MakePattern({{0, 5}});
        EXPECT_EQ(FailureOf([&] { pattern.LoadFromFile(folder / "negative"); }),
                  "TPattern::LoadFromFile has failed.\nUnable to load pattern from stream.\n"
                  "Invalid point count -2: a count cannot be negative.")
            << text;
        ExpectSamePoints(pattern, MakePattern({{0, 5}}));
    }
}

// What cannot be read back is never written: the file is refused before it is opened, naming
// the point, and a file already there keeps its bytes.
TEST(TPatternTest, ANonFiniteValueIsNeverSaved) {
    TempFolder folder;
    const std::string path = folder / "keep.PATTERN";
    MakePattern({{0, 1}}).SaveToFile(path);
    const std::string before = ReadFileBytes(path);
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        TPattern pattern;
        // Omni puts the non-finite value on every point, so the first one named is at 0 degrees.
        pattern.Omni(bad);
        // Only NaN differs from itself, and that picks the word the message uses.
        const std::string text = bad != bad ? "nan" : bad > 0 ? "inf" : "-inf";
        EXPECT_EQ(FailureOf([&] { pattern.SaveToFile(path); }),
                  "TPattern::SaveToFile has failed.\nCannot store the value at 0 degrees of the "
                  "pattern: " +
                      text + " is not a finite number, which a file cannot hold.");
        // The earlier file still has its bytes, so the check runs before the file is opened.
        EXPECT_EQ(ReadFileBytes(path), before);
        std::ostringstream stream;
        // Writing to a stream is refused as well, before any character is written.
        EXPECT_THROW(stream << pattern, Exception);
        EXPECT_EQ(stream.str(), "");
    }
}

// A file cut inside its last number still reads as numbers; only the missing line end tells.
TEST(TPatternTest, AFileCutInItsLastNumberIsRefused) {
    TempFolder folder;
    std::string text = ReadFileBytes(Fixture("current.PATTERN"));
    // The fixture's last line must end in ".125\n" for the cut below to land inside a number.
    ASSERT_EQ(text.substr(text.size() - 5), ".125\n");
    text.resize(text.size() - 2);  // 1234567.125 becomes 1234567.12
    std::ofstream(folder / "cut.PATTERN", std::ios::binary) << text;
    TPattern pattern = MakePattern({{0, 5}});
    // Three header lines and five point lines make the cut line the eighth.
    EXPECT_EQ(FailureOf([&] { pattern.LoadFromFile(folder / "cut"); }),
              "TPattern::LoadFromFile has failed.\nFile '" + (folder / "cut.PATTERN") +
                  "' was cut short: its last line (line 8) has no line end.");
    ExpectSamePoints(pattern, MakePattern({{0, 5}}));

    // Whole, the same bytes load.
    std::ofstream(folder / "whole.PATTERN", std::ios::binary) << text << "\n";
    pattern.LoadFromFile(folder / "whole");
    EXPECT_EQ(pattern.GetPoint(4)->GetValue(), 1234567.12);
}

}  // namespace
}  // namespace kv
