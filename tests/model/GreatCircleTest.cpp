// Great-circle distance, bearing and destination, the difference of bearings, and the box around
// a circle.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "model/Deltabear.h"
#include "model/Gcbear.h"
#include "model/Gccoord.h"
#include "model/Gcdist.h"
#include "model/Geobox.h"
#include "model/Geoconst.h"
#include "model/Ingeobox.h"
#include "model/Tgeocoord.h"

namespace kv {
namespace {

double Deg(double degrees) {
    return degrees * DegToRad;
}

// At stores through the degree setters, which do not normalise, so its arguments must already be
// in range. AtRad stores through the radian setters, which fold and wrap.
TGeoCoord At(double latDeg, double lonDeg) {
    TGeoCoord c;
    c.SetLatDeg(latDeg);
    c.SetLonDeg(lonDeg);
    return c;
}

TGeoCoord AtRad(double lat, double lon) {
    TGeoCoord c;
    c.SetLatRad(lat);
    c.SetLonRad(lon);
    return c;
}

// The angle between two bearings, whatever their turns.
double BearingError(double a, double b) {
    // std::remainder brings the difference into [-Pi, Pi], so 350 and -10 degrees differ by 0. The
    // absolute value is then the angle between the two bearings, however many turns apart they
    // are.
    return std::fabs(std::remainder(a - b, TwoPi));
}

TEST(GcDistTest, FiguresThatMatter) {
    struct Case {
        const char* name;
        TGeoCoord a, b;
        double km;
        double tolerance;
    };
    // One degree of arc is 111.12 km, so 180 degrees is 20001.6 km. The antipode and pole-to-pole
    // rows pin the computed figure down to its last digits with zero tolerance. Each pair is
    // measured both ways round.
    const Case cases[] = {
        {"identical fields", At(45.5, -73.5), At(45.5, -73.5), 0.0, 0.0},
        {"antipodes on the equator", At(0, 0), AtRad(0, Pi), 20001.600000013314, 0.0},
        {"pole to pole", AtRad(HalfPi, 0.3), AtRad(-HalfPi, 0.3), 20001.600000013314, 0.0},
        {"one degree of latitude", At(45, -75), At(46, -75), 111.12, 1e-9},
        {"one degree of latitude at the equator", At(0, 10), At(-1, 10), 111.12, 1e-9},
        {"one degree of longitude on the equator", At(0, 10), At(0, 11), 111.12, 1e-9},
        {"a quarter of the circumference", At(0, 0), At(90, 0), 10000.800000006657, 1e-11},
        // Checked against the haversine formula on the same sphere.
        {"45 N 75 W to 49 N 123 W", At(45, -75), At(49, -123), 3603.322009684853, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(GcDist(c.a, c.b), c.km, c.tolerance);
        EXPECT_NEAR(GcDist(c.b, c.a), c.km, c.tolerance);
    }
}

// On one meridian the distance must equal |dlat| * EarthRadius_km bit for bit. One degree at 75 W
// is pinned to its exact computed figure.
TEST(GcDistTest, OnOneMeridianTheDistanceIsTheLatitudeDifferenceExactly) {
    const double lats[][2] = {{0.1, 0.2}, {-1.2, 1.5}, {0.7853981633974483, 0.8028514559173916}};
    for (const auto& lat : lats) {
        EXPECT_EQ(GcDist(AtRad(lat[0], -1.0), AtRad(lat[1], -1.0)),
                  std::fabs(lat[0] - lat[1]) * EarthRadius_km);
    }
    EXPECT_EQ(GcDist(At(0, -75), At(1, -75)), 111.12000000007396);
}

TEST(GcDistTest, RadianFormNormalisesBothPointsFirst) {
    // A latitude of 100 degrees folds to 80 and keeps its longitude; 200 degrees of longitude
    // is -160.
    EXPECT_EQ(GcDist(Deg(100), Deg(10), Deg(80), Deg(10)), 0.0);
    EXPECT_NEAR(GcDist(Deg(10), Deg(200), Deg(10), Deg(-160)), 0.0, 1e-9);
    // Wrapped, 370 is 10 and -340 is 20, so this distance equals the one from (20, 10) to (30,
    // 20).
    EXPECT_NEAR(GcDist(Deg(20), Deg(370), Deg(30), Deg(-340)), GcDist(At(20, 10), At(30, 20)),
                1e-9);
}

TEST(GcBearTest, BearingsThatMatter) {
    // Bearings are radians clockwise from north: east is HalfPi and west is 3 * HalfPi. Going east
    // along 45 N, the path starts north of east at atan(sqrt 2), about 54.7 degrees. The way back
    // starts at 2Pi minus that, not at its reverse. A point's bearing to itself is 0.
    const double northOfEast = std::atan(std::sqrt(2.0));  // 45 N 0 E to 45 N 90 E
    struct Case {
        const char* name;
        TGeoCoord from, to;
        double bear;
    };
    const Case cases[] = {
        {"due south on one meridian", At(45, -75), At(40, -75), Pi},
        {"due north on one meridian", At(40, -75), At(45, -75), 0.0},
        {"to itself", At(40, -75), At(40, -75), 0.0},
        {"due east on the equator", At(0, 0), At(0, 10), HalfPi},
        {"due west on the equator", At(0, 10), At(0, 0), 3 * HalfPi},
        {"east along 45 N", At(45, 0), At(45, 90), northOfEast},
        {"back west along 45 N", At(45, 90), At(45, 0), TwoPi - northOfEast},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(GcBear(c.from, c.to), c.bear, 1e-12);
    }
    // On a meridian the bearings must be exactly Pi and 0, not just near them.
    EXPECT_EQ(GcBear(At(45, -75), At(40, -75)), Pi);
    EXPECT_EQ(GcBear(At(40, -75), At(45, -75)), 0.0);
}

TEST(GcBearTest, WestwardBearingsExceedPi) {
    // Any westward bearing is above Pi: 123 W lies west of 75 W, while 60 W lies east and stays
    // below Pi.
    EXPECT_GT(GcBear(At(45, -75), At(49, -123)), Pi);
    EXPECT_LT(GcBear(At(45, -75), At(49, -60)), Pi);
    // Across the 180th meridian westward is still west.
    EXPECT_GT(GcBear(At(10, -179), At(10, 179)), Pi);
}

// The back bearing is the bearing from the destination to the origin, not bear + Pi. From 45 N 0 E
// to 45 N 90 E, bear + Pi is about 234.7 degrees, while the back bearing is about 305.3, more than
// 0.3 rad apart.
TEST(GcBearTest, BackBearingIsComputedNotDerived) {
    double dist = -1.0;
    double bear = 0.0;
    double back = 0.0;
    GcBear(At(45, 0), At(45, 90), dist, bear, back);
    EXPECT_NEAR(dist, GcDist(At(45, 0), At(45, 90)), 1e-12);
    EXPECT_NEAR(bear, std::atan(std::sqrt(2.0)), 1e-12);
    EXPECT_NEAR(back, TwoPi - std::atan(std::sqrt(2.0)), 1e-12);
    EXPECT_GT(BearingError(back, bear + Pi), 0.3);
}

TEST(GcBearTest, DistanceIsInOut) {
    const TGeoCoord a = At(45, -75);
    const TGeoCoord b = At(49, -123);
    double dist = -1.0;
    double bear = -1.0;
    GcBear(a, b, dist, bear);
    EXPECT_EQ(dist, GcDist(a, b));
    // A known distance is used as given and left alone.
    double known = dist;
    EXPECT_EQ(GcBear(a, b, known), bear);
    EXPECT_EQ(known, dist);
    // Distance 0 means the same point: bearing 0 whatever the points.
    double zero = 0.0;
    EXPECT_EQ(GcBear(a, b, zero), 0.0);
    // The radian form normalises first.
    double d2 = -5.0;
    double b2 = 0.0;
    // The second point's latitude, Pi - lat, folds back to lat, and both calls add Pi to its
    // longitude. The first point's extra turn of longitude vanishes once normalised. Starting d2
    // at -5 makes it a computed distance as well.
    GcBear(a.GetLatRad(), a.GetLonRad() + TwoPi, Pi - b.GetLatRad(), b.GetLonRad() + Pi, d2, b2);
    double d3 = -1.0;
    const double b3 = GcBear(a, AtRad(b.GetLatRad(), b.GetLonRad() + Pi), d3);
    EXPECT_NEAR(d2, d3, 1e-9);
    EXPECT_NEAR(b2, b3, 1e-12);
}

TEST(GcCoordTest, DistanceZeroIsTheOrigin) {
    double lat = 9.0;
    double lon = 9.0;
    // With zero distance, the raw form hands back the origin exactly as passed, with the 7.0 rad
    // longitude unwrapped. The coordinate form wraps it to 7 - 2Pi.
    GcCoord(0.5, 7.0, 0.0, 1.0, lat, lon);
    EXPECT_EQ(lat, 0.5);
    EXPECT_EQ(lon, 7.0);  // raw: not wrapped
    TGeoCoord dest;
    GcCoord(0.5, 7.0, 0.0, 1.0, dest);
    EXPECT_EQ(dest.GetLatRad(), 0.5);
    EXPECT_EQ(dest.GetLonRad(), 7.0 - TwoPi);  // normalised
    EXPECT_EQ(GcCoord(At(45, -75), 0.0, 2.0).GetLonRad(), At(45, -75).GetLonRad());
}

TEST(GcCoordTest, NegativeAndLargeBearingsAreWholeTurnsAway) {
    const TGeoCoord origin = At(45, -75);
    // Bearings that differ by whole turns reach the same point: -HalfPi equals 3 * HalfPi, -7Pi
    // and 5Pi equal Pi, and 2.5Pi equals HalfPi. The last check shows that -HalfPi heads west,
    // lowering the longitude.
    const double bears[][2] = {
        {-HalfPi, 3 * HalfPi}, {-7 * Pi, Pi}, {5 * Pi, Pi}, {2.5 * Pi, HalfPi}};
    for (const auto& b : bears) {
        SCOPED_TRACE(b[0]);
        const TGeoCoord x = GcCoord(origin, 500.0, b[0]);
        const TGeoCoord y = GcCoord(origin, 500.0, b[1]);
        EXPECT_NEAR(x.GetLatRad(), y.GetLatRad(), 1e-12);
        EXPECT_NEAR(x.GetLonRad(), y.GetLonRad(), 1e-12);
    }
    EXPECT_LT(GcCoord(origin, 500.0, -HalfPi).GetLonRad(), origin.GetLonRad());
}

TEST(GcCoordTest, CoordinateFormsNormaliseRawFormsDoNot) {
    double lat = 0.0;
    double lon = 0.0;
    // Two degrees east of 179 E: the raw two-double form gives 181 degrees, past Pi, while every
    // form that writes a TGeoCoord wraps it to -179.
    GcCoord(At(0, 179), 2 * 111.12, HalfPi, lat, lon);
    EXPECT_NEAR(lon, Deg(181), 1e-12);
    EXPECT_NEAR(lat, 0.0, 1e-15);
    EXPECT_NEAR(GcCoord(At(0, 179), 2 * 111.12, HalfPi).GetLonRad(), Deg(-179), 1e-12);
    TGeoCoord into;
    GcCoord(0.0, Deg(179), 2 * 111.12, HalfPi, into);
    EXPECT_NEAR(into.GetLonRad(), Deg(-179), 1e-12);
    GcCoord(At(0, 179), 2 * 111.12, HalfPi, into);
    EXPECT_NEAR(into.GetLonRad(), Deg(-179), 1e-12);
}

// From a pole every bearing leads down some meridian: bearing b from the pole at longitude lon0
// reaches lon0 - Pi - b until the path passes the other pole.
TEST(GcCoordTest, FromAPole) {
    struct Case {
        double lat0, dist, bear;
        double lat, lon;
    };
    const double quarter = HalfPi * EarthRadius_km;
    // From the north pole at longitude 0.3, with bearing 1.0 and distance 1000 km, the latitude
    // drops by 1000 km in radians and the longitude is 0.3 - Pi - 1. A quarter turn on bearing Pi
    // reaches the equator at 0.3 - 2Pi, left raw and unwrapped.
    const Case cases[] = {
        {HalfPi, 1000.0, 1.0, HalfPi - 1000.0 * KmToRad, 0.3 - Pi - 1.0},
        {HalfPi, quarter, Pi, 0.0, 0.3 - TwoPi},
        {-HalfPi, 1000.0, 0.5, -HalfPi + 1000.0 * KmToRad, 0.3 - Pi - 0.5},
        // Beyond the other pole (more than half a turn) the longitude is the origin's.
        {HalfPi, 3 * quarter, 1.0, -0.0, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat0 << " " << c.dist << " " << c.bear);
        double lat = 0.0;
        double lon = 0.0;
        GcCoord(c.lat0, 0.3, c.dist, c.bear, lat, lon);
        EXPECT_NEAR(lat, c.lat, 1e-12);
        EXPECT_NEAR(lon, c.lon, 1e-12);
    }
}

// Reaching a pole, the longitude is the meridian the path arrives along.
TEST(GcCoordTest, ToAPoleTheLongitudeIsTheMeridianOfArrival) {
    struct Case {
        const char* name;
        double dist_rad, bear;
        double lat, lon_deg;
    };
    // All rows start from 45 N 75 W. Going 45 degrees north reaches the north pole along -75.
    // Going 225 degrees north passes that pole and reaches the south pole along the opposite
    // meridian, 105 E. Going 405 degrees is a whole turn plus 45.
    const Case cases[] = {
        {"north to the north pole", Deg(45), 0.0, HalfPi, -75},
        {"south to the south pole", Deg(135), Pi, -HalfPi, -75},
        {"north over the north pole to the south pole", Deg(225), 0.0, -HalfPi, 105},
        {"south over the south pole to the north pole", Deg(315), Pi, HalfPi, 105},
        {"north round a whole turn to the north pole", Deg(405), 0.0, HalfPi, -75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double lat = 0.0;
        double lon = 0.0;
        GcCoord(Deg(45), Deg(-75), c.dist_rad * EarthRadius_km, c.bear, lat, lon);
        EXPECT_NEAR(lat, c.lat, 1e-7);
        EXPECT_NEAR(lon, Deg(c.lon_deg), 1e-12);
    }
    // The coordinate form must also keep exactly -75 at the pole, not some other meridian.
    const TGeoCoord pole = GcCoord(At(45, -75), Deg(45) * EarthRadius_km, 0.0);
    EXPECT_EQ(pole.GetLonRad(), Deg(-75));
}

TEST(GcCoordTest, AlongAMeridianTheLongitudeStaysExactly) {
    // On bearing 0 or Pi the longitude must not change by even one bit. Measuring back gives 300
    // km within 1e-9 and a bearing of exactly Pi.
    EXPECT_EQ(GcCoord(At(45, -75), 300.0, 0.0).GetLonRad(), Deg(-75));
    EXPECT_EQ(GcCoord(At(45, -75), 300.0, Pi).GetLonRad(), Deg(-75));
    const TGeoCoord origin = At(45, -75);
    EXPECT_NEAR(GcDist(origin, GcCoord(origin, 300.0, Pi)), 300.0, 1e-9);
    EXPECT_EQ(GcBear(origin, GcCoord(origin, 300.0, Pi)), Pi);
}

// Destination, then distance and bearing back from the origin. The cosine formulas resolve a
// cosine near 1 only to about 1e-8 rad, so the property is checked where they are well
// conditioned (at least 20 km, bearings at least 1 degree off the meridian, destinations not at
// the poles), then more loosely everywhere.
TEST(GreatCircleRoundTripTest, GcCoordThenGcDistAndGcBearGiveBackTheDistanceAndBearing) {
    // The fixed seed makes the 50000 cases repeatable. Latitudes come from asin of a uniform value
    // in [-1, 1], so origins are spread evenly over the sphere. Distances run from 20 to 19920 km,
    // just short of the 20001.6 km half circumference.
    std::mt19937_64 random(1213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int checked = 0;
    for (int i = 0; i < 50000; ++i) {
        const TGeoCoord origin =
            AtRad(std::asin(2 * unit(random) - 1), (2 * unit(random) - 1) * Pi);
        const double dist = 20.0 + unit(random) * 19900.0;
        const double bear = unit(random) * TwoPi;
        const TGeoCoord dest = GcCoord(origin, dist, bear);
        SCOPED_TRACE(testing::Message() << origin << " " << dist << " " << bear);
        // Poorly conditioned cases are still checked, but only to 1e-7 km and 1e-5 rad. These are
        // bearings within 1 degree of a meridian, or either point within 1 degree of a pole.
        if (std::fabs(std::sin(bear)) < std::sin(Deg(1)) ||
            std::fabs(dest.GetLatRad()) > HalfPi - Deg(1) ||
            std::fabs(origin.GetLatRad()) > HalfPi - Deg(1)) {
            ASSERT_NEAR(GcDist(origin, dest), dist, 1e-7);
            ASSERT_NEAR(BearingError(GcBear(origin, dest), bear), 0.0, 1e-5);
            continue;
        }
        // Well-conditioned cases need the distance within 1e-9 km, the bearing within 1e-9 rad,
        // and the bearing between 0 and 2Pi.
        ++checked;
        ASSERT_NEAR(GcDist(origin, dest), dist, 1e-9);
        double d = -1.0;
        double b = 0.0;
        GcBear(origin, dest, d, b);
        ASSERT_NEAR(BearingError(b, bear), 0.0, 1e-9);
        ASSERT_GE(b, 0.0);
        ASSERT_LE(b, TwoPi);
    }
    // More than 45000 of the 50000 cases must reach the strict branch, so the filter cannot
    // quietly skip most of them.
    EXPECT_GT(checked, 45000);
}

TEST(DeltaBearTest, SmallerAngleAndSense) {
    struct Case {
        double b1, b2;
        double delta;
        bool clockwise;
    };
    // DeltaBear gives the smaller angle between two bearings and whether turning from the first to
    // the second is clockwise. From 350 to 10 is 20 degrees clockwise; from 10 to 350 is 20
    // degrees anticlockwise. At exactly 180 apart, order decides: 0 to 180 is clockwise, 180 to 0
    // is not. Equal bearings give 0, counted as clockwise.
    const Case cases[] = {
        {Deg(350), Deg(10), Deg(20), true},    {Deg(10), Deg(350), Deg(20), false},
        {Deg(10), Deg(30), Deg(20), true},     {Deg(30), Deg(10), Deg(20), false},
        {Deg(-10), Deg(10), Deg(20), true},    {Deg(10), Deg(-10), Deg(20), false},
        {Deg(370), Deg(20), Deg(10), true},    {Deg(0), Deg(180), Deg(180), true},
        {Deg(180), Deg(0), Deg(180), false},   {Deg(90), Deg(90), 0.0, true},
        {Deg(-170), Deg(170), Deg(20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b1 * RadToDeg << " " << c.b2 * RadToDeg);
        double delta = -1.0;
        // Each output starts at the opposite of its expected value, so a call that left it unset
        // would fail.
        bool clockwise = !c.clockwise;
        DeltaBear(c.b1, c.b2, delta, clockwise);
        EXPECT_NEAR(delta, c.delta, 1e-12);
        EXPECT_EQ(clockwise, c.clockwise);
    }
}

// A circle over a pole takes every longitude, from the far side of the circle to that pole.
TEST(GeoBoxTest, CirclesOverThePoles) {
    struct Case {
        const char* name;
        double lat, lon, radius;
        bool north, south;
        double swLat, neLat;  // radians
    };
    // Half a degree is 55.56 km, so a 100 km circle around 89.5 N passes over the north pole. The
    // north flag is then set, the box runs from the centre minus the radius up to HalfPi, and it
    // spans all longitudes. At 15000 km from 10 N the circle covers both poles.
    const Case cases[] = {
        {"north pole", 89.5, -75, 100, true, false, Deg(89.5) - 100 * KmToRad, HalfPi},
        {"south pole", -89.5, 10, 100, false, true, -HalfPi, Deg(-89.5) + 100 * KmToRad},
        {"both poles", 10, 0, 15000, true, true, -HalfPi, HalfPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGeoCoord sw;
        TGeoCoord ne;
        bool north = !c.north;
        bool south = !c.south;
        GeoBox(At(c.lat, c.lon), c.radius, sw, ne, north, south);
        EXPECT_EQ(north, c.north);
        EXPECT_EQ(south, c.south);
        EXPECT_NEAR(sw.GetLatRad(), c.swLat, 1e-15);
        EXPECT_NEAR(ne.GetLatRad(), c.neLat, 1e-15);
        EXPECT_EQ(sw.GetLonRad(), -Pi);
        EXPECT_EQ(ne.GetLonRad(), Pi);
    }
}

// The box holds the whole circle and touches it on every side.
TEST(GeoBoxTest, TheBoxIsTheTightestAroundTheCircle) {
    struct Case {
        double lat, lon, radius;
    };
    const Case cases[] = {
        {45, -75, 100}, {-30, 20, 1500}, {0, 179.5, 200}, {60, -179.9, 50}, {5, 0, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon << " " << c.radius);
        const TGeoCoord centre = At(c.lat, c.lon);
        TGeoCoord sw;
        TGeoCoord ne;
        bool north = true;
        bool south = true;
        GeoBox(centre, c.radius, sw, ne, north, south);
        EXPECT_FALSE(north);
        EXPECT_FALSE(south);
        EXPECT_TRUE(InGeoBox(centre, sw, ne));
        double west = 0.0;  // how far the circle gets toward each side of the box, in radians
        double east = 0.0;
        double lowest = HalfPi;
        double highest = -HalfPi;
        for (int step = 0; step < 36000; ++step) {
            // Each radius is scaled by 1 - 1e-12 so the points sit just inside the circle. Each
            // must lie in the box, and the farthest reach in each direction must match the box's
            // edges. Longitude offsets are taken with remainder about the centre, so a box across
            // 180 is measured correctly.
            const TGeoCoord p = GcCoord(centre, c.radius * (1 - 1e-12), step * TwoPi / 36000);
            ASSERT_TRUE(InGeoBox(p, sw, ne)) << p;
            const double dlon = std::remainder(p.GetLonRad() - centre.GetLonRad(), TwoPi);
            west = std::min(west, dlon);
            east = std::max(east, dlon);
            lowest = std::min(lowest, p.GetLatRad());
            highest = std::max(highest, p.GetLatRad());
        }
        EXPECT_NEAR(std::remainder(centre.GetLonRad() + west - sw.GetLonRad(), TwoPi), 0.0, 1e-7);
        EXPECT_NEAR(std::remainder(centre.GetLonRad() + east - ne.GetLonRad(), TwoPi), 0.0, 1e-7);
        EXPECT_NEAR(lowest, sw.GetLatRad(), 1e-9);
        EXPECT_NEAR(highest, ne.GetLatRad(), 1e-9);
    }
}

TEST(GeoBoxTest, ABoxAcrossThe180thMeridian) {
    TGeoCoord sw;
    TGeoCoord ne;
    bool north = true;
    bool south = true;
    GeoBox(At(0, 179.5), 200.0, sw, ne, north, south);
    // Across the 180th meridian the west corner's longitude is greater than the east corner's.
    // InGeoBox reads such a box as wrapping round, holding 179.9 E and 179.9 W but not 0.
    EXPECT_GT(sw.GetLonRad(), ne.GetLonRad());
    EXPECT_TRUE(InGeoBox(At(0.5, 179.9), sw, ne));
    EXPECT_TRUE(InGeoBox(At(-0.5, -179.9), sw, ne));
    EXPECT_FALSE(InGeoBox(At(0, 0), sw, ne));
}

TEST(GeoBoxTest, ZeroRadiusAtAPoleSpansAllLongitudes) {
    TGeoCoord sw;
    TGeoCoord ne;
    bool north = true;
    bool south = true;
    // A zero radius at the pole leaves the north flag false, yet the box spans every longitude.
    // Any longitude at the pole's latitude therefore counts as inside.
    GeoBox(AtRad(HalfPi, 0.0), 0.0, sw, ne, north, south);
    EXPECT_FALSE(north);
    EXPECT_EQ(sw.GetLatRad(), HalfPi);
    EXPECT_EQ(sw.GetLonRad(), -Pi);
    EXPECT_EQ(ne.GetLonRad(), Pi);
    EXPECT_TRUE(InGeoBox(AtRad(HalfPi, 2.0), sw, ne));
}

TEST(InGeoBoxTest, Cases) {
    struct Case {
        const char* name;
        double swLon, neLon, lat, lon;
        bool inside;
    };
    // All boxes span latitudes -10 to 10, and all four edges count as inside. When the west
    // longitude is greater than the east, the box wraps across 180. When both longitudes are
    // equal, the box holds every longitude.
    const Case cases[] = {
        {"across 180: 175 E", 170, -170, 0, 175, true},
        {"across 180: 175 W", 170, -170, 0, -175, true},
        {"across 180: 0", 170, -170, 0, 0, false},
        {"across 180: on the west edge", 170, -170, 0, 170, true},
        {"across 180: on the east edge", 170, -170, 0, -170, true},
        {"across 180: just east of it", 170, -170, 0, -169.999, false},
        {"across 180: just west of it", 170, -170, 0, 169.999, false},
        {"across 180: south of it", 170, -170, -11, 175, false},
        {"plain: inside", -80, -70, 5, -75, true},
        {"plain: on the east edge", -80, -70, 5, -70, true},
        {"plain: on the west edge", -80, -70, 5, -80, true},
        {"plain: on the south edge", -80, -70, -10, -75, true},
        {"plain: on the north edge", -80, -70, 10, -75, true},
        {"plain: north of it", -80, -70, 10.001, -75, false},
        {"plain: east of it", -80, -70, 5, -69.9, false},
        {"zero width holds every longitude", 30, 30, 0, -120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InGeoBox(At(c.lat, c.lon), At(-10, c.swLon), At(10, c.neLon)), c.inside);
    }
}

}  // namespace
}  // namespace kv
