// The distance of a point from a segment on the sphere, and linear interpolation.

#include <gtest/gtest.h>

#include <cmath>

#include "model/Gcbear.h"
#include "model/Gccoord.h"
#include "model/Gcdist.h"
#include "model/Geoconst.h"
#include "model/Interp.h"
#include "model/Pointlinedist.h"
#include "model/Tgeocoord.h"
#include "model/Tpoint.h"

namespace kv {
namespace {

// Converts degrees to radians with the model's DegToRad constant.
double Deg(double degrees) {
    return degrees * DegToRad;
}

// Builds a coordinate from degrees through its setters.
TGeoCoord At(double latDeg, double lonDeg) {
    TGeoCoord c;
    c.SetLatDeg(latDeg);
    c.SetLonDeg(lonDeg);
    return c;
}

// Cases where the answer is one of the given distances and a point of the segment known in
// advance: the origin, or a point along the segment's bearing.
TEST(PointLineDistTest, SpecialCases) {
    struct Case {
        const char* name;
        double dist, bear, length, lineBear;
        double result;
        double footAlong;  // km from the origin along the segment
    };
    // A point more than 90 degrees off the segment's bearing, or exactly 90 off, lies behind the
    // origin, so its distance is the result and the foot is the origin; 250 against 350 is 100
    // degrees apart across north. A 130 km point on the bearing of a 100 km segment is 30 km past
    // the end. A bearing of 400 equals 40 plus a whole turn.
    const Case cases[] = {
        {"10 km behind the origin", 10.0, Pi, 100.0, 0.0, 10.0, 0.0},
        {"behind the origin at exactly 90 degrees", 10.0, HalfPi, 100.0, 0.0, 10.0, 0.0},
        {"behind across north", 10.0, Deg(250), 100.0, Deg(350), 10.0, 0.0},
        {"on the origin", 1e-7, 1.0, 100.0, 0.0, 0.0, 0.0},
        {"a segment of no length", 10.0, 0.0, 1e-7, 0.0, 10.0, 0.0},
        {"on the segment", 30.0, Deg(40), 100.0, Deg(40), 0.0, 30.0},
        {"beyond the end on its bearing", 130.0, Deg(40), 100.0, Deg(40), 30.0, 100.0},
        {"on the segment, bearing a whole turn off", 30.0, Deg(400), 100.0, Deg(40), 0.0, 30.0},
    };
    const TGeoCoord origin = At(45, -75);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double result = -1.0;
        double footLat = 0.0;
        double footLon = 0.0;
        // The radian form writes the foot's latitude and longitude into its last two arguments.
        PointLineDist(c.dist, c.bear, origin.GetLatRad(), origin.GetLonRad(), c.length, c.lineBear,
                      result, footLat, footLon);
        EXPECT_NEAR(result, c.result, 1e-12);
        double lat = 0.0;
        double lon = 0.0;
        // The expected foot is found separately, by walking footAlong km from the origin along the
        // segment's bearing.
        GcCoord(origin, c.footAlong, c.lineBear, lat, lon);
        EXPECT_NEAR(footLat, lat, 1e-15);
        EXPECT_NEAR(footLon, lon, 1e-15);
    }
}

// A point off the segment, placed by a known perpendicular offset from a known foot.
TEST(PointLineDistTest, PerpendicularDistanceAndFoot) {
    struct Case {
        const char* name;
        double footAlong, side;  // km along the equator eastward, km off it (north positive)
        double length;
        double result, expectedFoot;
    };
    const Case cases[] = {
        {"north of the middle", 500.0, 50.0, 1000.0, 50.0, 500.0},
        {"south of the middle", 200.0, -300.0, 1000.0, 300.0, 200.0},
        {"near the end", 999.0, 10.0, 1000.0, 10.0, 999.0},
    };
    const TGeoCoord origin = At(0, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The point is built from its foot: footAlong km east along the equator, then |side| km
        // due north or south, so the point's offset is perpendicular to the segment.
        const TGeoCoord foot = GcCoord(origin, c.footAlong, HalfPi);
        const TGeoCoord point = GcCoord(foot, std::fabs(c.side), c.side > 0 ? 0.0 : Pi);
        double dist = -1.0;
        double bear = 0.0;
        // GcBear gives the point's distance and bearing from the origin, which are the inputs
        // PointLineDist takes.
        GcBear(origin, point, dist, bear);
        double result = 0.0;
        TGeoCoord found;
        PointLineDist(dist, bear, origin, c.length, HalfPi, result, found);
        EXPECT_NEAR(result, c.result, 1e-9);
        // The found foot must lie within 1e-6 km of the expected foot, by great-circle distance,
        // and on the equator.
        EXPECT_NEAR(GcDist(found, GcCoord(origin, c.expectedFoot, HalfPi)), 0.0, 1e-6);
        EXPECT_NEAR(found.GetLatRad(), 0.0, 1e-12);
    }
}

TEST(PointLineDistTest, BeyondTheEndTheDistanceIsToTheEnd) {
    const TGeoCoord origin = At(30, 20);
    const double lineBear = Deg(60);
    const TGeoCoord end = GcCoord(origin, 400.0, lineBear);
    // The point lies 150 km from the end on a bearing 40 degrees past the segment's own, which
    // puts it beyond the end, so the nearest point of the segment is the end itself.
    const TGeoCoord point = GcCoord(end, 150.0, Deg(100));
    double dist = -1.0;
    double bear = 0.0;
    GcBear(origin, point, dist, bear);
    double result = 0.0;
    TGeoCoord foot;
    PointLineDist(dist, bear, origin, 400.0, lineBear, result, foot);
    EXPECT_NEAR(result, 150.0, 1e-9);
    EXPECT_NEAR(foot.GetLatRad(), end.GetLatRad(), 1e-12);
    EXPECT_NEAR(foot.GetLonRad(), end.GetLonRad(), 1e-12);
}

TEST(PointLineDistTest, TheCoordinateFormNormalisesTheFoot) {
    const TGeoCoord origin = At(0, 179.9);
    double result = -1.0;
    TGeoCoord foot;
    // The segment starts 0.1 degree west of the antimeridian, and the point lies 50 km along it,
    // so its foot crosses 180 degrees.
    PointLineDist(50.0, HalfPi, origin, 100.0, HalfPi, result, foot);
    EXPECT_NEAR(result, 0.0, 1e-12);
    // The TGeoCoord form takes a whole turn off the foot's longitude, bringing it back into the
    // negative range.
    EXPECT_NEAR(foot.GetLonRad(), Deg(179.9) + 50.0 * KmToRad - TwoPi, 1e-12);
    double footLat = 0.0;
    double footLon = 0.0;
    PointLineDist(50.0, HalfPi, origin.GetLatRad(), origin.GetLonRad(), 100.0, HalfPi, result,
                  footLat, footLon);
    EXPECT_NEAR(footLon, Deg(179.9) + 50.0 * KmToRad, 1e-12);  // the raw form does not wrap
}

TEST(InterpTest, Numbers) {
    struct Case {
        double x, x1, y1, x2, y2, y;
    };
    // Interp extends the line beyond both ends. When x1 equals x2 it gives the mean of y1 and y2,
    // so {5, 3, 1, 3, 2} gives 1.5. Swapping the two ends gives the same line.
    const Case cases[] = {
        {5, 0, 0, 10, 100, 50},     {5, 3, 1, 3, 2, 1.5},  {20, 0, 0, 10, 100, 200},
        {-10, 0, 0, 10, 100, -100}, {0, 0, 7, 10, 100, 7}, {10, 10, 100, 0, 0, 100},
        {2.5, 0, 10, 10, -10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.x1 << " " << c.x2);
        EXPECT_DOUBLE_EQ(Interp(c.x, c.x1, c.y1, c.x2, c.y2), c.y);
    }
}

TEST(InterpTest, Points) {
    // The point form interpolates between points keyed by the scalars 0 and 10, so 5 gives (5, 50)
    // and 20 extends to (20, 200). With equal keys it gives the midpoint, (3, 6).
    EXPECT_EQ(Interp(5, TPoint(0, 0), 0, TPoint(10, 100), 10), TPoint(5, 50));
    EXPECT_EQ(Interp(20, TPoint(0, 0), 0, TPoint(10, 100), 10), TPoint(20, 200));
    EXPECT_EQ(Interp(1, TPoint(2, 4), 3, TPoint(4, 8), 3), TPoint(3, 6));
}

}  // namespace
}  // namespace kv
