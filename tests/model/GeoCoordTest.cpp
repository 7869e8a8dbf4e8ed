// The coordinate value type: construction, normalisation, comparison, texts and stream form.

#include <gtest/gtest.h>

#include <cmath>
#include <ios>
#include <limits>
#include <sstream>
#include <string>

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "model/Gcbear.h"
#include "model/Gccoord.h"
#include "model/Gcdist.h"
#include "model/Geoconst.h"
#include "model/Sexag2rad.h"
#include "model/Tgeocoord.h"

namespace kv {
namespace {

double Deg(double degrees) {
    return degrees * DegToRad;
}

TGeoCoord Rad(double lat, double lon) {
    TGeoCoord c;
    c.SetLatRad(lat);
    c.SetLonRad(lon);
    return c;
}

// Both the default constructor and the integer (0, 0) constructor must give exactly zero radians,
// since later tests use a default TGeoCoord as the origin.
TEST(GeoCoordTest, DefaultIsZeroZero) {
    const TGeoCoord c;
    EXPECT_EQ(c.GetLatRad(), 0.0);
    EXPECT_EQ(c.GetLonRad(), 0.0);
    const TGeoCoord z(0, 0);
    EXPECT_EQ(z.GetLatRad(), 0.0);
    EXPECT_EQ(z.GetLonRad(), 0.0);
}

// Every construction route must match Sexag2Rad of the packed figures exactly, not within a
// tolerance. The degree, minute and second rows show that 452030 is 45 degrees 20 minutes 30
// seconds. Either a minus sign or a false east flag makes 751505 west. Each result is also copied,
// to check that the copy constructor carries both fields.
TEST(GeoCoordTest, EveryConstructorAndSetCoordConvertsTheSameWay) {
    const double lat = Sexag2Rad(452030);
    const double lon = -Sexag2Rad(751505);
    const TGeoCoord built[] = {
        TGeoCoord(452030, -751505),
        TGeoCoord(452030.0, -751505.0),
        TGeoCoord(std::string("452030"), true, std::string("751505"), false),
        TGeoCoord(std::string("452030"), std::string("-751505")),
        TGeoCoord(45, 20, 30, true, 75, 15, 5, false),
        TGeoCoord(45, 20, 30.0, true, 75, 15, 5.0, false),
        TGeoCoord("45", "20", "30", true, "75", "15", "5", false),
    };
    for (const TGeoCoord& c : built) {
        EXPECT_EQ(c.GetLatRad(), lat);
        EXPECT_EQ(c.GetLonRad(), lon);
        const TGeoCoord copy(c);
        EXPECT_EQ(copy.GetLatRad(), lat);
        EXPECT_EQ(copy.GetLonRad(), lon);
    }

    // Between the SetCoord forms the coordinate is reset to zero, so a form that skipped a field
    // would leave 0 there and fail the check that follows it.
    TGeoCoord c;
    c.SetCoord(452030, -751505);
    EXPECT_EQ(c.GetLonRad(), lon);
    c.SetCoord(0.0, 0.0);
    c.SetCoord(std::string("452030"), true, std::string("751505"), false);
    EXPECT_EQ(c.GetLonRad(), lon);
    c.SetCoord(0, 0);
    c.SetCoord(std::string("452030"), std::string("-751505"));
    EXPECT_EQ(c.GetLatRad(), lat);
    c.SetCoord(0, 0);
    c.SetCoord(45, 20, 30, true, 75, 15, 5, false);
    EXPECT_EQ(c.GetLonRad(), lon);
    c.SetCoord(0, 0);
    c.SetCoord(45, 20, 30.0, true, 75, 15, 5.0, false);
    EXPECT_EQ(c.GetLatRad(), lat);
    c.SetCoord(0, 0);
    c.SetCoord("45", "20", "30", true, "75", "15", "5", false);
    EXPECT_EQ(c.GetLatRad(), lat);
    EXPECT_EQ(c.GetLonRad(), lon);
}

// Both texts are bad only in their longitude part: "7x" in one and seconds "x" in the other. The
// latitude check therefore shows that nothing is stored unless the whole text converts.
TEST(GeoCoordTest, ABadTextLeavesTheCoordinateUnchanged) {
    TGeoCoord c(452030, -751505);
    const TGeoCoord before = c;
    EXPECT_THROW(c.SetCoord(std::string("100"), std::string("7x")), EConvertError);
    EXPECT_THROW(c.SetCoord("1", "2", "3", true, "4", "5", "x", true), EConvertError);
    EXPECT_EQ(c.GetLatRad(), before.GetLatRad());
    EXPECT_EQ(c.GetLonRad(), before.GetLonRad());
}

// Unlike the radian setters, these setters keep out-of-range angles and return what they store.
// For example, 1000000 is 100 degrees of latitude and is stored as that, not folded to 80.
TEST(GeoCoordTest, SexagesimalAndDegreeSettersStoreWithoutNormalising) {
    TGeoCoord c;
    // 100 degrees of latitude and 200 of longitude are kept as given.
    EXPECT_EQ(c.SetLat(1000000), Sexag2Rad(1000000));
    EXPECT_EQ(c.GetLatRad(), Sexag2Rad(1000000));
    EXPECT_EQ(c.SetLon(-2000000.0), -Sexag2Rad(2000000));
    EXPECT_EQ(c.GetLonRad(), -Sexag2Rad(2000000));
    EXPECT_EQ(c.SetLat(std::string("-452030.5")), -Sexag2Rad(452030.5));
    EXPECT_EQ(c.SetLat(45, 20, 30, false), -Sexag2Rad(452030));
    EXPECT_EQ(c.SetLat(45, 20, 30.5, true), Sexag2Rad(452030.5));
    EXPECT_EQ(c.SetLat("45", "20", "30.5", false), -Sexag2Rad(452030.5));
    EXPECT_EQ(c.SetLon(751505), Sexag2Rad(751505));
    EXPECT_EQ(c.SetLon(std::string("751505")), Sexag2Rad(751505));
    EXPECT_EQ(c.SetLon(75, 15, 5, false), -Sexag2Rad(751505));
    EXPECT_EQ(c.SetLon(75, 15, 5.0, true), Sexag2Rad(751505));
    EXPECT_EQ(c.SetLon("75", "15", "5", true), Sexag2Rad(751505));

    // The degree setters also store as given: -200 degrees of longitude stays -200 * DegToRad and
    // is not wrapped to 160.
    c.SetLatDeg(100.0);
    c.SetLonDeg(-200.0);
    EXPECT_EQ(c.GetLatRad(), 100.0 * DegToRad);
    EXPECT_EQ(c.GetLonRad(), -200.0 * DegToRad);
    EXPECT_NEAR(c.GetLatDeg(), 100.0, 1e-13);
    EXPECT_NEAR(c.GetLonDeg(), -200.0, 1e-13);
}

TEST(GeoCoordTest, RadianSettersNormalise) {
    // Each row holds one input angle and what it becomes as a latitude and as a longitude.
    // Latitude folds back over a pole: 100 becomes 180 - 100 = 80, and 190 passes the north pole
    // and comes down to -10. Longitude wraps by whole turns into [-Pi, Pi]: 190 becomes 190 - 360
    // = -170, and -270 becomes 90.
    struct Case {
        double in;
        double latitude;   // after SetLatRad
        double longitude;  // after SetLonRad
    };
    const Case cases[] = {
        {Deg(100), Deg(80), Deg(100)},   {Deg(-100), Deg(-80), Deg(-100)},
        {Deg(190), Deg(-10), Deg(-170)}, {Deg(540), Deg(0), Deg(180)},
        {Deg(200), Deg(-20), Deg(-160)}, {Deg(-200), Deg(20), Deg(160)},
        {Deg(90), Deg(90), Deg(90)},     {Deg(-180), Deg(0), Deg(-180)},
        {Deg(45), Deg(45), Deg(45)},     {Deg(3600 + 30), Deg(30), Deg(30)},
        {Deg(-270), Deg(90), Deg(90)},   {1e9 * TwoPi + 0.5, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in * RadToDeg);
        // The longitude is set to 12 degrees first, so the test can see that SetLatRad leaves it
        // alone.
        TGeoCoord g(0, 0);
        g.SetLonDeg(12.0);
        // The tolerance grows with the input's size, because reducing an angle as large as 1e9
        // turns plus 0.5 keeps less precision.
        EXPECT_NEAR(g.SetLatRad(c.in), c.latitude, 1e-6 * (1.0 + std::fabs(c.in) * 1e-10));
        // The two arguments may be evaluated in either order. Either way, the latitude stored by
        // the line above must equal a fresh SetLatRad of the same input, so the fold is repeatable
        // and returns what it stores.
        EXPECT_EQ(g.GetLatRad(), g.SetLatRad(c.in));
        EXPECT_EQ(g.GetLonRad(), 12.0 * DegToRad);  // folding the latitude leaves the longitude
        EXPECT_NEAR(g.SetLonRad(c.in), c.longitude, 1e-6);
        // Wrapped longitudes may reach either end of [-Pi, Pi], and both ends count as inside.
        EXPECT_GE(g.GetLonRad(), -Pi);
        EXPECT_LE(g.GetLonRad(), Pi);
    }
    // The figures that matter exactly.
    TGeoCoord g;
    // Outside the loop the bounds are tighter, and 540 degrees must wrap to exactly +Pi, not -Pi.
    EXPECT_NEAR(g.SetLatRad(Deg(100)), Deg(80), 1e-15);
    EXPECT_NEAR(g.SetLatRad(Deg(-100)), Deg(-80), 1e-15);
    EXPECT_NEAR(g.SetLatRad(Deg(190)), Deg(-10), 1e-15);
    EXPECT_EQ(g.SetLonRad(Deg(540)), Pi);
    EXPECT_NEAR(g.SetLonRad(Deg(200)), Deg(-160), 1e-15);
    EXPECT_NEAR(g.SetLonRad(Deg(-200)), Deg(160), 1e-15);
}

TEST(GeoCoordTest, EqualWithinOneTenMillionthOfARadianStrictly) {
    struct Case {
        double dLat, dLon;
        bool equal;
    };
    // The bound is strict and applies to each field on its own. A difference of exactly 1e-7 in
    // either field makes the two unequal, while 0.99e-7 in one field, or 0.5e-7 in both, still
    // counts as equal.
    const Case cases[] = {
        {0.0, 0.0, true},   {0.5e-7, 0.5e-7, true}, {-0.5e-7, 0.5e-7, true}, {1e-7, 1e-7, false},
        {1e-7, 0.0, false}, {0.0, -1e-7, false},    {0.99e-7, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dLat << " " << c.dLon);
        TGeoCoord a;  // 0, 0: the differences are exact
        TGeoCoord b;
        b.SetLatRad(c.dLat);
        b.SetLonRad(c.dLon);
        EXPECT_EQ(a == b, c.equal);
        // Each pair is compared both ways round, so == must be symmetric.
        EXPECT_EQ(b == a, c.equal);
    }
}

TEST(GeoCoordTest, AssignmentCopiesBothFields) {
    const TGeoCoord source(452030, -751505);
    TGeoCoord c;
    c = source;
    EXPECT_EQ(c.GetLatRad(), source.GetLatRad());
    EXPECT_EQ(c.GetLonRad(), source.GetLonRad());
    TGeoCoord d;
    // Assigning from a pointer copies the pointed-to coordinate. Assigning a coordinate its own
    // address must leave it intact. A null pointer throws ENullPointer and leaves both fields as
    // they were.
    d = &source;
    EXPECT_EQ(d.GetLonRad(), source.GetLonRad());
    d = &d;
    EXPECT_EQ(d.GetLonRad(), source.GetLonRad());
    const TGeoCoord* none = nullptr;
    EXPECT_THROW(d = none, ENullPointer);
    EXPECT_EQ(d.GetLatRad(), source.GetLatRad());
}

TEST(GeoCoordTest, NorthingAndEasting) {
    struct Case {
        double before;
        bool flag;
        double after;
    };
    // Each row sets both fields to one value and then applies the flag. True makes the field its
    // non-negative magnitude, so -0.5 becomes 0.5. False makes it non-positive, so 0.5 becomes
    // -0.5. Zero stays zero either way.
    const Case cases[] = {
        {-0.5, true, 0.5},   {0.5, true, 0.5}, {0.5, false, -0.5},
        {-0.5, false, -0.5}, {0.0, true, 0.0}, {0.0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.flag);
        TGeoCoord g = Rad(c.before, c.before);
        // SetNorthing changes only the latitude; the longitude check runs before SetEasting to
        // confirm it.
        g.SetNorthing(c.flag);
        EXPECT_EQ(g.GetLatRad(), c.after);
        EXPECT_EQ(g.GetLonRad(), c.before);
        g.SetEasting(c.flag);
        EXPECT_EQ(g.GetLonRad(), c.after);
        // Both getters report true for any non-negative field, so a field of zero counts as north
        // and east.
        EXPECT_EQ(g.GetNorthing(), c.after >= 0.0);
        EXPECT_EQ(g.GetEasting(), c.after >= 0.0);
    }
}

// Each extreme member returns a reference to whichever coordinate lies farthest that way. Here a =
// (0.1, 0.2) and b = (0.3, -0.4), so a is the southern and eastern one and b the northern and
// western one. On a tie the argument is returned, not this object. Both the reference and pointer
// forms are checked, and a null pointer throws.
TEST(GeoCoordTest, FarthestInEachDirectionAndTheArgumentOnATie) {
    TGeoCoord a = Rad(0.1, 0.2);
    TGeoCoord b = Rad(0.3, -0.4);
    TGeoCoord tie = Rad(0.1, 0.2);
    EXPECT_EQ(&a.Southest(b), &a);
    EXPECT_EQ(&a.Northest(b), &b);
    EXPECT_EQ(&a.Westest(b), &b);
    EXPECT_EQ(&a.Eastest(b), &a);
    EXPECT_EQ(&b.Southest(&a), &a);
    EXPECT_EQ(&b.Northest(&a), &b);
    EXPECT_EQ(&b.Westest(&a), &b);
    EXPECT_EQ(&b.Eastest(&a), &a);
    EXPECT_EQ(&a.Southest(tie), &tie);
    EXPECT_EQ(&a.Northest(tie), &tie);
    EXPECT_EQ(&a.Westest(&tie), &tie);
    EXPECT_EQ(&a.Eastest(&tie), &tie);
    TGeoCoord* none = nullptr;
    EXPECT_THROW(a.Southest(none), ENullPointer);
    EXPECT_THROW(a.Eastest(none), ENullPointer);
}

TEST(GeoCoordTest, Texts) {
    // 452005.25 is 45 degrees 20 minutes 5.25 seconds. The text rounds the seconds to one decimal,
    // padded to width four as "  5.3". The string forms keep two decimals, or cut to the signed
    // integer.
    const TGeoCoord c(452005.25, -751500.0);
    EXPECT_EQ(c.LatText(), "45\u00B0 20'  5.3\" N");
    EXPECT_EQ(c.LonText(), "75\u00B0 15'  0.0\" W");
    EXPECT_EQ(c.LatString(), "452005.25");
    EXPECT_EQ(c.LonString(), "-751500.00");
    EXPECT_EQ(c.LatStringInt(), "452005");
    EXPECT_EQ(c.LonStringInt(), "-751500");

    const TGeoCoord south(-452030, 1200000);
    EXPECT_EQ(south.LatText(), "45\u00B0 20' 30.0\" S");
    EXPECT_EQ(south.LonText(), "120\u00B0 00'  0.0\" E");
    // Zero shows as south and west.
    const TGeoCoord zero;
    EXPECT_EQ(zero.LatText(), "00\u00B0 00'  0.0\" S");
    EXPECT_EQ(zero.LonText(), "00\u00B0 00'  0.0\" W");
    // Written to a file, the degree sign is the one byte 0xB0.
    EXPECT_EQ(Utf8ToCp1252(south.LonText()), "120\xB0 00'  0.0\" E");
}

// Both fields are written as radians, fixed with sixteen decimals and separated by a space. The
// format stays on the stream afterwards, so plain doubles written later also show sixteen
// decimals.
TEST(GeoCoordTest, StreamFormIsFixedWithSixteenDecimalsAndStaysSo) {
    TGeoCoord c;
    c.SetLatDeg(45.0);
    c.SetLonDeg(-75.0);
    std::ostringstream out;
    out << c;
    EXPECT_EQ(out.str(), "0.7853981633974483 -1.3089969389957472");
    out << '\n' << 0.5 << ' ' << 2.0;
    EXPECT_EQ(out.str(),
              "0.7853981633974483 -1.3089969389957472\n0.5000000000000000 "
              "2.0000000000000000");
}

// Sixteen decimals must bring every field back within 1e-16. This includes -3e-17, which prints as
// zero, a gap of only 3e-17.
TEST(GeoCoordTest, WrittenAndReadBackWithin1e16) {
    std::ostringstream out;
    const TGeoCoord values[] = {Rad(0.7853981633974483, -1.3089969389957472), Rad(-HalfPi, Pi),
                                Rad(1e-9, -3e-17), Rad(-0.123456789, 3.1)};
    for (const TGeoCoord& v : values) {
        out << v << '\n';
    }
    std::istringstream in(out.str());
    for (const TGeoCoord& v : values) {
        TGeoCoord read;
        in >> read;
        EXPECT_NEAR(read.GetLatRad(), v.GetLatRad(), 1e-16);
        EXPECT_NEAR(read.GetLonRad(), v.GetLonRad(), 1e-16);
    }
}

// Reading normalises as the radian setters do. 1.7453... is 100 degrees, which folds to 80 degrees
// of latitude. 9.4247... is three half turns, which wraps to exactly Pi.
TEST(GeoCoordTest, ReadingNormalises) {
    std::istringstream in("1.7453292519943295 9.42477796076938");
    TGeoCoord c;
    in >> c;
    EXPECT_NEAR(c.GetLatDeg(), 80.0, 1e-12);
    EXPECT_EQ(c.GetLonRad(), Pi);
}

// Every input runs out or fails before both numbers are read. The read then throws
// std::ios_base::failure, the coordinate keeps its value, and the stream's exception mask is left
// as badbit | failbit.
TEST(GeoCoordTest, AFailedReadThrowsAndLeavesTheCoordinateAndTheMask) {
    const char* inputs[] = {"abc 1.0", "0.5 x", "0.5", ""};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        std::istringstream in(input);
        TGeoCoord c(452030, -751505);
        EXPECT_THROW(in >> c, std::ios_base::failure);
        EXPECT_EQ(c.GetLatRad(), Sexag2Rad(452030));
        EXPECT_EQ(c.GetLonRad(), -Sexag2Rad(751505));
        EXPECT_EQ(in.exceptions(), std::ios::badbit | std::ios::failbit);
    }
}

// The member forms must give exactly what the free functions give, with this coordinate as the
// first point. The radian GcDist form passes its figures straight on, including the added whole
// turns, to the four-argument free function.
TEST(GeoCoordTest, GreatCircleMembersUseThisCoordinateAsTheOrigin) {
    const TGeoCoord origin(452030, -751505);
    const TGeoCoord other(490000, -1230000);
    EXPECT_EQ(origin.GcDist(other), GcDist(origin, other));
    EXPECT_EQ(origin.GcDist(&other), GcDist(origin, other));
    EXPECT_EQ(origin.GcDist(other.GetLatRad() + TwoPi, other.GetLonRad() - TwoPi),
              GcDist(origin.GetLatRad(), origin.GetLonRad(), other.GetLatRad() + TwoPi,
                     other.GetLonRad() - TwoPi));
    const TGeoCoord* none = nullptr;
    EXPECT_THROW(origin.GcDist(none), ENullPointer);

    EXPECT_EQ(origin.GcBear(other), GcBear(origin, other));
    double dist = -1.0;
    double bear = 0.0;
    double back = 0.0;
    // The five-argument form fills in the distance, the bearing and the back bearing. The back
    // bearing must equal the forward bearing computed from the other point.
    origin.GcBear(other, dist, bear, back);
    EXPECT_EQ(dist, GcDist(origin, other));
    EXPECT_EQ(bear, GcBear(origin, other));
    EXPECT_EQ(back, GcBear(other, origin));
    double dist2 = -1.0;
    double bear2 = 0.0;
    // Each output distance starts at -1, the same sentinel the other tests show being replaced by
    // the computed distance.
    origin.GcBear(other, dist2, bear2);
    EXPECT_EQ(bear2, bear);
    double dist3 = -1.0;
    double bear3 = 0.0;
    origin.GcBear(other.GetLatRad(), other.GetLonRad(), dist3, bear3);
    EXPECT_EQ(bear3, bear);
    EXPECT_EQ(dist3, dist);

    // A destination 1234.5 km away on bearing 2.5 must equal the free function's result, whether
    // it is returned, written into a coordinate or written into two doubles.
    const TGeoCoord dest = origin.GcCoord(1234.5, 2.5);
    const TGeoCoord expected = GcCoord(origin, 1234.5, 2.5);
    EXPECT_EQ(dest.GetLatRad(), expected.GetLatRad());
    EXPECT_EQ(dest.GetLonRad(), expected.GetLonRad());
    TGeoCoord into;
    origin.GcCoord(1234.5, 2.5, into);
    EXPECT_EQ(into.GetLonRad(), expected.GetLonRad());
    double lat = 0.0;
    double lon = 0.0;
    origin.GcCoord(1234.5, 2.5, lat, lon);
    EXPECT_EQ(lat, expected.GetLatRad());
    EXPECT_EQ(lon, expected.GetLonRad());
}

}  // namespace
}  // namespace kv
