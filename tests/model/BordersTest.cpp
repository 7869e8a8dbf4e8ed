// Border distances from a synthetic DBORDERS.DAT written with the file's exact column layout
// (CR LF lines), checked against spherical formulas computed here.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/Exceptions.h"
#include "common/Numbers.h"
#include "common/Registry.h"
#include "model/Geoconst.h"
#include "model/ModelTestFolder.h"
#include "model/Tborders.h"
#include "support/ScopedRegistry.h"

namespace kv {
namespace {

// The sphere of 111.12 km per degree.
const double R = 180.0 * 111.12 / M_PI;
const double Rad = M_PI / 180.0;

struct LatLon {
    double lat;  // degrees north
    double lon;  // degrees east
};

// Angular distance (radians) by the haversine formula.
double Angle(LatLon a, LatLon b) {
    const double s1 = std::sin((b.lat - a.lat) * Rad / 2);
    const double s2 = std::sin((b.lon - a.lon) * Rad / 2);
    const double h = s1 * s1 + std::cos(a.lat * Rad) * std::cos(b.lat * Rad) * s2 * s2;
    return 2 * std::asin(std::sqrt(h));
}

double Bearing(LatLon a, LatLon b) {
    const double dl = (b.lon - a.lon) * Rad;
    return std::atan2(std::sin(dl) * std::cos(b.lat * Rad),
                      std::cos(a.lat * Rad) * std::sin(b.lat * Rad) -
                          std::sin(a.lat * Rad) * std::cos(b.lat * Rad) * std::cos(dl));
}

// Distance (km) from p to the great-circle segment a-b whose foot lies inside it.
double CrossTrack(LatLon p, LatLon a, LatLon b) {
    const double d13 = Angle(a, p);
    const double xt = std::asin(std::sin(d13) * std::sin(Bearing(a, p) - Bearing(a, b)));
    const double along = std::acos(std::cos(d13) / std::cos(xt));
    EXPECT_GT(along, 0.0);
    EXPECT_LT(along, Angle(a, b)) << "the foot must lie inside the segment";
    return std::fabs(xt) * R;
}

// A block: the header "%4i  %2i" written with a two-digit count ("08"), then lines of up to
// five "  %6.2f%7.2f" points, longitude positive west.
std::string Block(int kind, const std::vector<LatLon>& points) {
    const int lines = static_cast<int>((points.size() + 4) / 5);
    std::string text = FormatC("%4d  %02d\r\n", kind, lines);
    for (std::size_t i = 0; i < points.size(); i += 5) {
        for (std::size_t k = i; k < points.size() && k < i + 5; ++k) {
            text += FormatC("  %6.2f%7.2f", points[k].lat, -points[k].lon);
        }
        text += "\r\n";
    }
    return text;
}

std::string File(const std::string& blocks) {
    return "BORDERS FOR THE TESTS\r\nKINDS 1 TO 5\r\n* DATA\r\n" + blocks + "   0   0\r\n";
}

// Kind 2: a broken line in the north-east of the continent (closed by the reader: the segment
// from its last point back to the first lies to its north-west); kind 3: the equator from 0 to 10
// degrees east; kind 4: a small closed square; kind 1: one point; kind 5: none.
const std::vector<LatLon> Kind2 = {{45.00, -75.00}, {45.50, -74.00}, {46.00, -73.00},
                                   {46.50, -72.00}, {47.00, -71.00}, {47.50, -70.00},
                                   {48.00, -69.00}, {48.50, -68.00}};
std::vector<LatLon> Kind3() {
    std::vector<LatLon> points;
    for (int lon = 0; lon <= 10; ++lon) {
        points.push_back({0.0, double(lon)});
    }
    return points;
}
const std::vector<LatLon> Kind4 = {{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}};

std::string StandardFile() {
    return File(Block(2, Kind2) + Block(9, {{10, 10}, {11, 11}}) + Block(3, Kind3()) +
                Block(4, Kind4) + Block(1, {{60.0, -100.0}}));
}

class BordersTest : public testing::Test {
  protected:
    // TBorders reading `text` as its data file, named in the registry.
    std::unique_ptr<TBorders> Load(const std::string& text) {
        const std::string path = Folder.Write("DBORDERS.DAT", text);
        TRegistry registry;
        registry.OpenKey("Software\\Orvant\\Misc", true);
        registry.WriteString("BORDERS", path);
        return std::make_unique<TBorders>();
    }

    kvtest::ScopedRegistry Registry{"borders"};
    kvtest::TempFolder Folder;
};

TEST_F(BordersTest, ReadsEveryPointOfEachKind) {
    const auto borders = Load(StandardFile());
    ASSERT_EQ(borders->GetStatus(), 0) << borders->GetStatusText();
    EXPECT_TRUE(borders->IsLoaded());
    EXPECT_EQ(borders->GetStatusText(), "No Error");
    EXPECT_EQ(borders->GetPath(), Folder.Folder().string());
    const struct {
        int kind, count, capacity;
    } blocks[] = {{1, 1, 5}, {2, 8, 10}, {3, 11, 15}, {4, 4, 5}, {5, 0, 0}};
    for (const auto& b : blocks) {
        EXPECT_EQ(borders->Block(b.kind).GetCount(), b.count) << b.kind;
        EXPECT_EQ(borders->Block(b.kind).GetCapacity(), b.capacity) << b.kind;
    }
    // Longitudes are written west positive and stored east positive, in radians.
    const TGeoCoord& p = borders->Block(2).GetPoint(7);
    EXPECT_NEAR(p.GetLatRad(), 48.5 * Rad, 1e-15);
    EXPECT_NEAR(p.GetLonRad(), -68.0 * Rad, 1e-15);
    EXPECT_THROW(borders->Block(6), EIndexOutOfRange);
}

// A count written "08" is eight lines (not an octal number that stops at the 8).
TEST_F(BordersTest, CountWithALeadingZeroIsDecimal) {
    std::vector<LatLon> points;
    for (int i = 0; i < 40; ++i) {
        points.push_back({40.0 + i * 0.1, -80.0});
    }
    const std::string block = Block(2, points);
    ASSERT_EQ(block.substr(0, 10), "   2  08\r\n");
    const auto borders = Load(File(block));
    ASSERT_EQ(borders->GetStatus(), 0) << borders->GetStatusText();
    EXPECT_EQ(borders->Block(2).GetCount(), 40);
    EXPECT_NEAR(borders->Block(2).GetPoint(39).GetLatRad(), 43.9 * Rad, 1e-15);
}

TEST_F(BordersTest, DistanceToASegmentIsTheCrossTrackDistance) {
    const auto borders = Load(StandardFile());
    const struct {
        LatLon site;
        int segment;  // of Kind2
    } cases[] = {
        {{45.17, -74.38}, 0}, {{45.67, -73.38}, 1}, {{46.17, -72.38}, 2}, {{46.67, -71.38}, 3}};
    for (const auto& c : cases) {
        double d2 = -1, d3 = -1, d4 = -1, d5 = -1;
        ASSERT_EQ(borders->BorderDist(c.site.lat * Rad, c.site.lon * Rad, d2, d3, d4, d5), 0);
        const double expected = CrossTrack(c.site, Kind2[c.segment], Kind2[c.segment + 1]);
        EXPECT_NEAR(d2, expected, 1e-6) << c.segment;
        // Nearer than any point: the segment was used.
        for (const LatLon& point : Kind2) {
            EXPECT_LT(d2, Angle(c.site, point) * R);
        }
    }
}

// The point on the great circle a-b at fraction t of the way (spherical interpolation).
LatLon Along(LatLon a, LatLon b, double t) {
    auto unit = [](LatLon p) {
        return std::vector<double>{std::cos(p.lat * Rad) * std::cos(p.lon * Rad),
                                   std::cos(p.lat * Rad) * std::sin(p.lon * Rad),
                                   std::sin(p.lat * Rad)};
    };
    const std::vector<double> u = unit(a);
    const std::vector<double> v = unit(b);
    const double w = Angle(a, b);
    const double su = std::sin((1 - t) * w) / std::sin(w);
    const double sv = std::sin(t * w) / std::sin(w);
    const double x = su * u[0] + sv * v[0];
    const double y = su * u[1] + sv * v[1];
    const double z = su * u[2] + sv * v[2];
    return {std::atan2(z, std::hypot(x, y)) / Rad, std::atan2(y, x) / Rad};
}

// Distance (km) from p to every segment of the closed line, by scanning points densely
// sampled along each (under 20 m apart on these segments of at most 700 km; near a minimum 20
// km away that misses the true distance by far less than a metre).
std::vector<double> ScannedSegmentDistances(LatLon p, const std::vector<LatLon>& line) {
    std::vector<double> result;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const LatLon a = line[i];
        const LatLon b = line[(i + 1) % line.size()];
        const int samples = 40000;
        double best = 1e300;
        for (int s = 0; s <= samples; ++s) {
            best = std::min(best, Angle(p, Along(a, b, double(s) / samples)) * R);
        }
        result.push_back(best);
    }
    return result;
}

// The segment nearest the site need not touch the nearest point: here a long segment passes
// close under the site while both its ends are far, and the nearest point's own two segments
// stay farther off. The segment one beyond them is still looked at, on either side.
TEST_F(BordersTest, TheNearestSegmentMayBeOneBeyondThoseOfTheNearestPoint) {
    const std::vector<LatLon> line = {{13.00, 18.00}, {11.50, 19.00}, {10.50, 20.00},
                                      {9.80, 23.00},  {9.80, 17.00},  {7.00, 16.00}};
    const LatLon site{10.00, 20.00};
    const std::vector<LatLon> reversed(line.rbegin(), line.rend());
    const struct {
        const char* what;
        std::vector<LatLon> points;
        std::size_t nearestPoint;
        std::size_t nearestSegment;  // starting at this index
    } cases[] = {{"the segment after the next one", line, 2, 3},
                 {"the segment before the previous one", reversed, 3, 1}};
    for (const auto& c : cases) {
        // The geometry is what the case says: the nearest point and the nearest segment.
        std::vector<double> toPoints;
        for (const LatLon& point : c.points) {
            toPoints.push_back(Angle(site, point) * R);
        }
        ASSERT_EQ(std::min_element(toPoints.begin(), toPoints.end()) - toPoints.begin(),
                  std::ptrdiff_t(c.nearestPoint))
            << c.what;
        const std::vector<double> toSegments = ScannedSegmentDistances(site, c.points);
        ASSERT_EQ(std::min_element(toSegments.begin(), toSegments.end()) - toSegments.begin(),
                  std::ptrdiff_t(c.nearestSegment))
            << c.what;
        const double expected = toSegments[c.nearestSegment];
        // Well below both segments at the nearest point, so a miss cannot hide in the tolerance.
        const std::size_t n = c.points.size();
        ASSERT_LT(expected, toSegments[c.nearestPoint] - 20.0) << c.what;
        ASSERT_LT(expected, toSegments[(c.nearestPoint + n - 1) % n] - 20.0) << c.what;

        const auto borders = Load(File(Block(5, c.points)));
        ASSERT_EQ(borders->GetStatus(), 0) << borders->GetStatusText();
        double d2 = -1, d3 = -1, d4 = -1, d5 = -1;
        ASSERT_EQ(borders->BorderDist(site.lat * Rad, site.lon * Rad, d2, d3, d4, d5), 0);
        EXPECT_NEAR(d5, expected, 0.01) << c.what;
        EXPECT_EQ(d2, TBorders::NoBorder_km) << c.what;
    }
}

TEST_F(BordersTest, DistanceFromTheEquatorAlongAMeridian) {
    const auto borders = Load(StandardFile());
    for (const LatLon site : {LatLon{1.5, 4.3}, LatLon{-2.25, 7.9}, LatLon{0.5, 0.5}}) {
        TGeoCoord coord;
        coord.SetLatRad(site.lat * Rad);
        coord.SetLonRad(site.lon * Rad);
        double d2 = -1, d3 = -1, d4 = -1, d5 = -1;
        ASSERT_EQ(borders->BorderDist(coord, d2, d3, d4, d5), 0);
        EXPECT_NEAR(d3, std::fabs(site.lat) * 111.12, 1e-6) << site.lat << " " << site.lon;
    }
}

// The nearest point is the first of a closed line: the segment before it is the last one
// (index -1 wraps to the end).
TEST_F(BordersTest, ClosedLineWrapsBeforeTheFirstPoint) {
    const auto borders = Load(StandardFile());
    const LatLon site{0.3, -0.2};
    double d2 = -1, d3 = -1, d4 = -1, d5 = -1;
    ASSERT_EQ(borders->BorderDist(site.lat * Rad, site.lon * Rad, d2, d3, d4, d5), 0);
    const double closing = CrossTrack(site, Kind4[3], Kind4[0]);
    EXPECT_NEAR(d4, closing, 1e-6);
    EXPECT_LT(d4, Angle(site, Kind4[0]) * R - 10.0);
}

TEST_F(BordersTest, FarSitesGetThePointDistanceAndKindOneCountsForTheFirstAndThird) {
    const auto borders = Load(StandardFile());
    const LatLon site{20.0, -75.0};  // more than 2000 km from every border
    double d2 = -1, d3 = -1, d4 = -1, d5 = -1;
    ASSERT_EQ(borders->BorderDist(site.lat * Rad, site.lon * Rad, d2, d3, d4, d5), 0);
    double nearest = 1e300;
    for (const LatLon& point : Kind2) {
        nearest = std::min(nearest, Angle(site, point) * R);
    }
    EXPECT_GT(nearest, 2000.0);
    EXPECT_NEAR(d2, nearest, 1e-6);
    EXPECT_EQ(d5, TBorders::NoBorder_km);

    // Beside the kind-1 point: it is the nearest border of the first and third distances.
    const LatLon north{60.5, -100.0};
    ASSERT_EQ(borders->BorderDist(north.lat * Rad, north.lon * Rad, d2, d3, d4, d5), 0);
    EXPECT_NEAR(d2, 0.5 * 111.12, 1e-6);
    EXPECT_NEAR(d4, 0.5 * 111.12, 1e-6);
    EXPECT_GT(d3, 2000.0);
    EXPECT_EQ(d5, TBorders::NoBorder_km);
}

TEST_F(BordersTest, FailuresAndTheirTexts) {
    const std::string good = StandardFile();
    const struct {
        const char* what;
        std::string text;
        int status;
    } cases[] = {
        {"no star line", "NO DATA\r\n" + Block(2, Kind2) + "   0   0\r\n", 2},
        {"last block short", "*\r\n" + Block(2, Kind2).substr(0, 30), 3},
        {"no end header", "*\r\n" + Block(2, Kind2), 2},
        {"negative count", "*\r\n   2  -1\r\n   0   0\r\n", 2},
        {"header not a number", "*\r\n  AB  02\r\n", 2},
    };
    for (const auto& c : cases) {
        const auto borders = Load(c.text);
        EXPECT_EQ(borders->GetStatus(), c.status) << c.what;
        EXPECT_FALSE(borders->IsLoaded()) << c.what;
    }

    const auto borders = Load(good);
    borders->SetDataFileName(Folder.Path("missing/DBORDERS.DAT"));
    EXPECT_EQ(borders->GetStatus(), 5);
    EXPECT_EQ(borders->GetStatusText(),
              "Error: Borders data file not found in the specified directory");
    borders->SetFrench(true);
    EXPECT_TRUE(borders->GetFrench());
    EXPECT_EQ(borders->GetStatusText(),
              "Erreur: Fichier 'Borders' introuvable dans le répertoire spécifié");

    // The outputs are left and the status reported; the failed file is not read again.
    double d2 = 1, d3 = 2, d4 = 3, d5 = 4;
    EXPECT_EQ(borders->BorderDist(0.0, 0.0, d2, d3, d4, d5), 5);
    EXPECT_EQ(d2 + d3 + d4 + d5, 10.0);
    std::filesystem::create_directory(Folder.Path("missing"));
    Folder.Write("missing/DBORDERS.DAT", good);
    EXPECT_EQ(borders->BorderDist(0.0, 0.0, d2, d3, d4, d5), 5);

    // SetPath keeps the folder's case, trims it and drops the trailing "/".
    std::filesystem::create_directory(Folder.Path("Mixed"));
    Folder.Write("Mixed/DBORDERS.DAT", good);
    borders->SetPath(" " + Folder.Path("Mixed") + "/ ");
    EXPECT_EQ(borders->GetPath(), Folder.Path("Mixed"));
    EXPECT_EQ(borders->GetDataFileName(), Folder.Path("Mixed/DBORDERS.DAT"));
    ASSERT_EQ(borders->BorderDist(0.0, 0.0, d2, d3, d4, d5), 0);
    EXPECT_EQ(d3, 0.0);
}

// A point that is no place on Earth would be folded into some other place and answer wrong
// distances: the file is refused with the wrong-format status.
TEST_F(BordersTest, PointsThatAreNoPlaceOnEarthAreRefused) {
    auto line = [](const char* lat, const char* lon) {
        return FormatC("  %6.2f%7.2f", 45.0, 75.0) + FormatC("  %6s%7s", lat, lon) + "\r\n";
    };
    const struct {
        const char* what;
        std::string point;
    } cases[] = {
        {"latitude not a number", line("nan", "75.00")},
        {"longitude not a number", line("45.00", "-nan")},
        {"infinite latitude", line("inf", "75.00")},
        {"infinite longitude", line("45.00", "-inf")},
        {"latitude beyond the pole", line("90.01", "75.00")},
        {"latitude beyond the south pole", line("-95.5", "75.00")},
        {"longitude beyond a turn", line("45.00", "360.01")},
        {"longitude far beyond a turn", line("45.00", "-9999")},
    };
    for (const auto& c : cases) {
        const auto borders = Load(File("   2  01\r\n" + c.point));
        EXPECT_EQ(borders->GetStatus(), 2) << c.what;
        EXPECT_FALSE(borders->IsLoaded()) << c.what;
        double d2 = 1, d3 = 2, d4 = 3, d5 = 4;
        EXPECT_EQ(borders->BorderDist(0.0, 0.0, d2, d3, d4, d5), 2) << c.what;
        EXPECT_EQ(d2 + d3 + d4 + d5, 10.0) << c.what;
    }
    // The limits themselves are places: the poles, and a longitude of one whole turn.
    const auto borders = Load(
        File("   2  01\r\n" + line("-90.00", "360.00") + "   3  01\r\n" + line("90.00", "-360.0")));
    ASSERT_EQ(borders->GetStatus(), 0) << borders->GetStatusText();
    EXPECT_EQ(borders->Block(2).GetCount(), 2);
    EXPECT_NEAR(borders->Block(2).GetPoint(1).GetLatRad(), -M_PI / 2, 1e-15);
}

// A site that is no place has no distance: its own status, and the outputs are left.
TEST_F(BordersTest, ASiteThatIsNotANumberGetsItsErrorStatus) {
    const auto borders = Load(StandardFile());
    ASSERT_EQ(borders->GetStatus(), 0);
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    for (const auto& [lat, lon] :
         {std::pair{nan, 0.0}, std::pair{0.0, nan}, std::pair{inf, 0.0}, std::pair{0.0, -inf}}) {
        double d2 = 1, d3 = 2, d4 = 3, d5 = 4;
        EXPECT_EQ(borders->BorderDist(lat, lon, d2, d3, d4, d5), TBorders::bsInvalidSite)
            << lat << " " << lon;
        EXPECT_EQ(d2 + d3 + d4 + d5, 10.0);
    }
    TGeoCoord site;
    site.SetLatRad(nan);
    double d2 = 1, d3 = 2, d4 = 3, d5 = 4;
    EXPECT_EQ(borders->BorderDist(site, d2, d3, d4, d5), TBorders::bsInvalidSite);
    // The data stay loaded and answer the next site.
    EXPECT_EQ(borders->GetStatus(), 0);
    EXPECT_EQ(borders->BorderDist(0.0, 0.0, d2, d3, d4, d5), 0);
    EXPECT_EQ(d3, 0.0);
    EXPECT_EQ(TBorders::StatusText(TBorders::bsInvalidSite, false),
              "Error: The site's coordinates are not numbers");
    EXPECT_EQ(TBorders::StatusText(TBorders::bsInvalidSite, true),
              "Erreur: Les coordonnées du site ne sont pas des nombres");
}

TEST(BordersStatusTextTest, EveryCodeInBothLanguages) {
    kvtest::ScopedRegistry registry{"bordertexts"};
    kvtest::TempFolder folder;
    const struct {
        const char* file;
        int status;
        const char* english;
        const char* french;
    } cases[] = {
        {"* \r\n   0   0\r\n", 0, "No Error", "Aucune Erreur"},
        {"", 2, "Error: Borders data file has wrong format",
         "Erreur: Fichier 'Borders' n'a pas un format valide"},
        {"*\r\n   3  02\r\n", 3,
         "Error: End Of Borders data file encountered when expecting more data",
         "Erreur: Fin du fichier 'Borders' alors que la lecture est incomplète"},
    };
    TBorders borders;
    for (const auto& c : cases) {
        borders.SetDataFileName(folder.Write("b.dat", c.file));
        EXPECT_EQ(borders.GetStatus(), c.status);
        borders.SetFrench(false);
        EXPECT_EQ(borders.GetStatusText(), c.english);
        borders.SetFrench(true);
        EXPECT_EQ(borders.GetStatusText(), c.french);
    }
}

TEST(BordersFileLookupTest, RegistryThenCurrentFolderAndTheNameIsRecorded) {
    kvtest::ScopedRegistry registry{"borderfind"};
    kvtest::TempFolder folder;
    folder.Write("DBORDERS.DAT", StandardFile());
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Folder());
    {
        TBorders borders;  // no registry value, no installation folder: the current folder
        EXPECT_EQ(borders.GetDataFileName(), folder.Path("DBORDERS.DAT"));
        EXPECT_TRUE(borders.IsLoaded());
    }
    std::filesystem::current_path(before);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Orvant\\Misc", false));
    EXPECT_EQ(reg.ReadString("BORDERS"), folder.Path("DBORDERS.DAT"));
    TBorders again;  // found through the registry now
    EXPECT_EQ(again.GetDataFileName(), folder.Path("DBORDERS.DAT"));
    EXPECT_EQ(again.GetStatus(), 0);
}

}  // namespace
}  // namespace kv
