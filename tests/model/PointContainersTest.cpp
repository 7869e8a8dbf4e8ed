// Plane points, polar points and the XY array.

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <vector>

#include "model/Tpoint.h"
#include "model/Tpolarpoint.h"
#include "model/Txyarray.h"
#include "model/Txypoint.h"

namespace kv {
namespace {

// Compares both coordinates exactly.
void ExpectPoint(const TPoint& p, double x, double y) {
    EXPECT_EQ(p.GetX(), x);
    EXPECT_EQ(p.GetY(), y);
}

TEST(TPointTest, Arithmetic) {
    ExpectPoint(TPoint(), 0, 0);
    ExpectPoint(TPoint(1, 2) + TPoint(3, 4), 4, 6);
    ExpectPoint(TPoint(1, 2) - TPoint(3, 5), -2, -3);
    ExpectPoint(2.0 * TPoint(1, 2), 2, 4);
    ExpectPoint(TPoint(1, 2) * 2.0, 2, 4);
    ExpectPoint(TPoint(4, 8) / 2.0, 2, 4);
    ExpectPoint(2.0 / TPoint(4, 8), 2, 4);  // divides the point, not the number
    TPoint p;
    p.Set(1, 2);
    ExpectPoint(p, 1, 2);
    p.SetX(5);
    p.SetY(6);
    ExpectPoint(p, 5, 6);
    const TPoint copy(p);
    ExpectPoint(copy, 5, 6);
}

TEST(TPointTest, NotAndEquality) {
    // operator! is true only when both coordinates are exactly zero; even 1e-300 in either one
    // makes it false.
    EXPECT_TRUE(!TPoint());
    EXPECT_FALSE(!TPoint(0, 1e-300));
    EXPECT_FALSE(!TPoint(-1e-300, 0));
    // Equality allows a difference below 1e-7 in each coordinate: 0.5e-7 off is equal, but exactly
    // 1e-7 off is not.
    EXPECT_TRUE(TPoint(1, 2) == TPoint(1 + 0.5e-7, 2 - 0.5e-7));
    EXPECT_FALSE(TPoint(0, 0) == TPoint(1e-7, 0));
    EXPECT_FALSE(TPoint(0, 0) == TPoint(0, -1e-7));
    EXPECT_TRUE(TPoint(0, 0) != TPoint(0, -1e-7));
    EXPECT_FALSE(TPoint(1, 2) != TPoint(1, 2));
}

TEST(TPolarPointTest, SetAngleBringsItIntoOneTurn) {
    // Each pair is the angle given and the angle stored. Adding three turns to -720.25 gives
    // 359.75, and taking two turns from 1000 gives 280. -1e-20 comes out as 0, not as a number
    // just below 360.
    const double cases[][2] = {{-30, 330}, {720, 0},          {360, 0},    {359.5, 359.5},
                               {0, 0},     {-720.25, 359.75}, {1000, 280}, {-1e-20, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        TPolarPoint p(5, 7);
        p.SetAngle(c[0]);
        EXPECT_EQ(p.GetAngle(), c[1]);
        EXPECT_EQ(p.GetValue(), 7);
    }
    // The constructor keeps the angle as given, without bringing it into one turn.
    const TPolarPoint asGiven(-30, 1);
    EXPECT_EQ(asGiven.GetAngle(), -30);
    TPolarPoint p;
    p.SetValue(-3.5);
    EXPECT_EQ(p.GetValue(), -3.5);
    EXPECT_EQ(p.GetAngle(), 0);
}

TEST(TPolarPointTest, EqualityAndOrderWithinATenThousandthOfADegree) {
    // Points compare by angle alone, within 0.0001 degree: 0.00005 apart is equal whatever the
    // values, while 0.0002 apart is ordered.
    EXPECT_TRUE(TPolarPoint(10, 1) == TPolarPoint(10.00005, 2));
    EXPECT_FALSE(TPolarPoint(10, 1) == TPolarPoint(10.0002, 1));
    EXPECT_TRUE(TPolarPoint(10, 1) < TPolarPoint(10.0002, 1));
    EXPECT_FALSE(TPolarPoint(10, 1) < TPolarPoint(10.00005, 1));
    EXPECT_FALSE(TPolarPoint(10.0002, 1) < TPolarPoint(10, 1));
}

TEST(TPolarPointTest, StreamForm) {
    std::ostringstream out;
    // The stream form is the angle, a space, then the value. setw pads only the first item, the
    // angle, while fixed and setprecision apply to both.
    out << std::setw(8) << TPolarPoint(12.5, -3.25) << '\n';
    out << std::fixed << std::setprecision(4) << TPolarPoint(1, 2);
    EXPECT_EQ(out.str(), "    12.5 -3.25\n1.0000 2.0000");

    std::istringstream in("370 -1.5\n12.5 x");
    TPolarPoint p;
    in >> p;
    EXPECT_EQ(p.GetAngle(), 370);  // as read, not wrapped
    EXPECT_EQ(p.GetValue(), -1.5);
    // After the read the stream has badbit and failbit exceptions set, so reading "x" as a value
    // throws, and the point keeps the angle from its last good read.
    EXPECT_EQ(in.exceptions(), std::ios::badbit | std::ios::failbit);
    EXPECT_THROW(in >> p, std::ios_base::failure);
    EXPECT_EQ(p.GetAngle(), 370);
}

TEST(TXYPointTest, OrderedAndEqualByXAlone) {
    // Equality and order use x alone and exactly: different y values are still equal, but an x of
    // 1.0000001 differs from 1.
    EXPECT_TRUE(TXYPoint(1, 2) == TXYPoint(1, 3));
    EXPECT_FALSE(TXYPoint(1, 2) == TXYPoint(1.0000001, 2));
    EXPECT_TRUE(TXYPoint(1, 9) < TXYPoint(2, 0));
    EXPECT_FALSE(TXYPoint(1, 0) < TXYPoint(1, 9));
    TXYPoint p;
    EXPECT_EQ(p.GetX(), 0);
    p.SetX(4);
    EXPECT_EQ(p.GetX(), 4);
}

// Collects the points in the order First and Next return them, stopping when either returns false.
std::vector<std::pair<double, double>> Walk(TXYArray& a) {
    std::vector<std::pair<double, double>> points;
    TXYPoint p;
    for (bool more = a.First(p); more; more = a.Next(p)) {
        points.emplace_back(p.GetX(), p.GetY());
    }
    return points;
}

TEST(TXYArrayTest, AtXInterpolatesAndExtrapolates) {
    TXYArray a;
    // An empty array gives 0 for any x, and a single point gives its own y everywhere.
    EXPECT_EQ(a.AtX(3), 0);
    a.Add(10, 100);
    EXPECT_EQ(a.AtX(-50), 100);
    a.Add(0, 0);
    // With two points, the line through them is extended both ways.
    const double two[][2] = {{5, 50}, {20, 200}, {-10, -100}, {0, 0}, {10, 100}};
    for (const auto& c : two) {
        EXPECT_EQ(a.AtX(c[0]), c[1]);
    }
    a.Add(TXYPoint(20, 0));
    a.Add(30, 50);
    // Between points AtX uses the two neighbours, and beyond either end it extends the end
    // segment; at 40, the segment from (20, 0) to (30, 50) gives 100.
    const double four[][2] = {{-10, -100}, {0, 0},   {5, 50},  {10, 100}, {15, 50},
                              {20, 0},     {25, 25}, {30, 50}, {40, 100}};
    for (const auto& c : four) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(a.AtX(c[0]), c[1]);
    }
}

TEST(TXYArrayTest, AddDeleteAndWalkInXOrder) {
    TXYArray a;
    TXYPoint p;
    EXPECT_FALSE(a.First(p));
    EXPECT_FALSE(a.Next(p));
    EXPECT_TRUE(a.Add(10, 100));
    EXPECT_FALSE(a.Add(10, 5));  // the point with that x stays
    a.Add(-5, 1);
    a.Add(TXYPoint(3, 2));
    EXPECT_EQ(a.Size(), 3u);
    // Whatever order the points were added in, the walk visits them in increasing x.
    EXPECT_EQ(Walk(a), (std::vector<std::pair<double, double>>{{-5, 1}, {3, 2}, {10, 100}}));

    a.Delete(3);
    a.Delete(TXYPoint(-5, 12345));  // by x alone
    // Deleting an x that is not held changes nothing.
    a.Delete(77);
    EXPECT_EQ(Walk(a), (std::vector<std::pair<double, double>>{{10, 100}}));
    a.Clear();
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_FALSE(a.First(p));
}

TEST(TXYArrayTest, WalkingGoesOnWhenTheCurrentPointIsDeleted) {
    TXYArray a;
    for (int x = 0; x < 5; ++x) {
        a.Add(x, x * 10);
    }
    TXYPoint p;
    ASSERT_TRUE(a.First(p));
    ASSERT_TRUE(a.Next(p));
    EXPECT_EQ(p.GetX(), 1);
    // After the current point is deleted, Next moves to the next higher x, which is 2. A point
    // added just after the current one, 2.5, is visited next.
    a.Delete(1);
    ASSERT_TRUE(a.Next(p));
    EXPECT_EQ(p.GetX(), 2);
    a.Add(2.5, 0);
    ASSERT_TRUE(a.Next(p));
    EXPECT_EQ(p.GetX(), 2.5);
}

TEST(TXYArrayTest, GetYAndReplace) {
    TXYArray a;
    a.Add(10, 100);
    double y = 0;
    EXPECT_TRUE(a.GetY(10, y));
    EXPECT_EQ(y, 100);
    EXPECT_FALSE(a.GetY(10.5, y));
    TXYPoint p;
    EXPECT_TRUE(a.GetY(10, p));
    EXPECT_EQ(p.GetX(), 10);
    EXPECT_EQ(p.GetY(), 100);

    // Replacing a point with a point needs the old one to match both the held x and y, and the new
    // one to keep the same x.
    EXPECT_FALSE(a.Replace(TXYPoint(10, 99), TXYPoint(10, 7)));   // not the y held
    EXPECT_FALSE(a.Replace(TXYPoint(10, 100), TXYPoint(11, 7)));  // x differs
    EXPECT_TRUE(a.Replace(TXYPoint(10, 100), TXYPoint(10, 7)));
    EXPECT_TRUE(a.GetY(10, y));
    EXPECT_EQ(y, 7);
    // Replacing by x needs that x to be held and the new point to keep it; the form taking a
    // number sets only y.
    EXPECT_FALSE(a.Replace(10, TXYPoint(11, 1)));
    EXPECT_FALSE(a.Replace(12, TXYPoint(12, 1)));  // no point there
    EXPECT_TRUE(a.Replace(10, TXYPoint(10, 8)));
    EXPECT_TRUE(a.Replace(10, 9));
    EXPECT_FALSE(a.Replace(11, 9));
    EXPECT_TRUE(a.GetY(10, y));
    EXPECT_EQ(y, 9);
    EXPECT_EQ(a.Size(), 1u);
}

// Copy construction and assignment give separate storage, so later changes to one array never show
// in the other. b's points (0, 0), (10, 100) and (20, 0) give 50 at x = 15.
TEST(TXYArrayTest, CopiesAreIndependent) {
    TXYArray a;
    a.Add(0, 0);
    a.Add(10, 100);
    TXYArray b(a);
    b.Add(20, 0);
    a.Delete(0);
    EXPECT_EQ(a.Size(), 1u);
    EXPECT_EQ(b.Size(), 3u);
    EXPECT_EQ(b.AtX(15), 50);
    TXYArray c;
    c = b;
    b.Clear();
    EXPECT_EQ(c.Size(), 3u);
    EXPECT_EQ(Walk(c).front(), (std::pair<double, double>{0, 0}));
}

}  // namespace
}  // namespace kv
