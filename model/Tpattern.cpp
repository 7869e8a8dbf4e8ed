/*
 * Keeps a radiation pattern as polar points sorted by angle, where angles closer than 0.0001 count
 * as one point, plus a cache of values sampled from those points by interpolation. Add, Delete,
 * Replace and Clear edit the sorted points and mark the cache stale. AtAngleNorm and operator[]
 * rebuild it on first use, while Omni and Copy can hand over a cache that is already valid. First
 * and Next step a cursor over the points. The stream operators write a versioned text form and
 * read either that form or an older one; the file methods add the extension, and loading restores
 * the old contents when a kv::Exception is thrown.
 */
#include "model/Tpattern.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Numbers.h"
#include "model/Interp.h"
#include "model/Patternstream.h"

namespace kv {

namespace {

// For example, 10.0 and 10.00005 are the same angle, while 10.0 and 10.0002 are not.
constexpr double kSameAngle = 0.0001;
// Cache entries per degree of each orientation.
constexpr double kHorizontalResolution = 1.0;
// The horizontal cache entry i is angle i, and the vertical entry i is angle i / 4, so vertical
// entry 360 is 90 degrees.
constexpr double kVerticalResolution = 4.0;

bool Near(double a, double b) {
    return std::fabs(a - b) < kSameAngle;
}

}  // namespace

TPattern::TPattern() = default;

TPattern::TPattern(const TPattern& other) {
    Copy(other);
}

TPattern& TPattern::operator=(const TPattern& other) {
    // Without this test, Clear would empty the source before Copy read it.
    if (this != &other) {
        Clear();
        Copy(other);
    }
    return *this;
}

void TPattern::Copy(const TPattern& other) {
    if (this == &other) {
        return;
    }
    Points = other.Points;
    Cursor = 0;
    // SetOrientation may mark the cache stale, but the line after it overwrites that flag with the
    // source's. The cache is copied only when the source's is valid.
    SetOrientation(other.Orientation);
    Resolution = other.Resolution;
    CacheValid = other.CacheValid;
    if (CacheValid) {
        Cache = other.Cache;
    }
}

std::vector<TPolarPoint>::const_iterator TPattern::FindNear(double angle) const {
    // Points lying at least 0.0001 below the angle cannot be the same point.
    return std::partition_point(Points.begin(), Points.end(), [angle](const TPolarPoint& p) {
        // The points must stay sorted for this partition to hold. For example, with points 10 and
        // 20 and angle 19.99995, point 10 lies 9.99995 below the angle and is skipped. For point
        // 20 the difference is negative, so the search stops at 20, which Near then accepts.
        return angle - p.GetAngle() >= kSameAngle;
    });
}

bool TPattern::Add(const TPolarPoint& point) {
    // An angle that is not a number has no place in the order, and neither it nor an infinite
    // value could be read back from a file.
    if (!std::isfinite(point.GetAngle()) || !std::isfinite(point.GetValue())) {
        return false;
    }
    const auto at = FindNear(point.GetAngle());
    if (at != Points.end() && Near(at->GetAngle(), point.GetAngle())) {
        // A point within 0.0001 of one already present is refused, and the stored point keeps its
        // value.
        return false;
    }
    // Every point from `at` on lies at least 0.0001 above: `at` keeps the order.
    Points.insert(at, point);
    CacheValid = false;
    return true;
}

bool TPattern::Add(double angle, double value) {
    return Add(TPolarPoint(angle, value));
}

void TPattern::Delete(const TPolarPoint& point) {
    Delete(point.GetAngle());
}

void TPattern::Delete(double angle) {
    // The search returns a const_iterator, so it is turned into an iterator by its offset. The
    // loop can remove more than one point: with points 10 and 10.00015, angle 10.00008 lies within
    // 0.0001 of both.
    auto first = Points.begin() + (FindNear(angle) - Points.cbegin());
    auto last = first;
    while (last != Points.end() && Near(last->GetAngle(), angle)) {
        ++last;
    }
    if (first != last) {
        Points.erase(first, last);
        CacheValid = false;
    }
}

void TPattern::Clear() {
    Points.clear();
    Cursor = 0;
    CacheValid = false;
}

const TPolarPoint* TPattern::GetPoint(int i) const {
    if (i < 0 || i >= Size()) {
        return nullptr;
    }
    return &Points[static_cast<std::size_t>(i)];
}

bool TPattern::First(TPolarPoint& point) {
    Cursor = 0;
    if (Points.empty()) {
        return false;
    }
    point = Points.front();
    return true;
}

bool TPattern::Next(TPolarPoint& point) {
    // Past the end, Cursor stays at the size, so more calls keep returning false. Next moves on
    // from the point at Cursor, so a walk begins with First to read point 0.
    if (Cursor + 1 >= Points.size()) {
        Cursor = Points.size();
        return false;
    }
    ++Cursor;
    point = Points[Cursor];
    return true;
}

bool TPattern::GetValue(double angle, double& value) const {
    const auto at = FindNear(angle);
    if (at == Points.end() || !Near(at->GetAngle(), angle)) {
        return false;
    }
    value = at->GetValue();
    return true;
}

bool TPattern::GetValue(double angle, TPolarPoint& point) const {
    const auto at = FindNear(angle);
    if (at == Points.end() || !Near(at->GetAngle(), angle)) {
        return false;
    }
    point = *at;
    return true;
}

TPolarPoint TPattern::GetNearestSmaller(double angle) const {
    if (Points.empty()) {
        return TPolarPoint(0.0, 0.0);
    }
    const auto above =
        std::upper_bound(Points.begin(), Points.end(), angle,
                         [](double a, const TPolarPoint& p) { return a < p.GetAngle(); });
    // This is the last point at or below the angle, wrapping to the last point when none lies
    // below. For example, with points 10 and 350, angle 5 gives 350. An empty pattern gives (0,
    // 0).
    return above == Points.begin() ? Points.back() : *(above - 1);
}

TPolarPoint TPattern::GetNearestLarger(double angle) const {
    if (Points.empty()) {
        return TPolarPoint(0.0, 0.0);
    }
    const auto at =
        std::lower_bound(Points.begin(), Points.end(), angle,
                         [](const TPolarPoint& p, double a) { return p.GetAngle() < a; });
    // This is the first point at or above the angle, wrapping to the first point. For example,
    // with points 10 and 350, angle 355 gives 10.
    return at == Points.end() ? Points.front() : *at;
}

double TPattern::AtAngle(double angle) const {
    if (Points.empty()) {
        return 0.0;
    }
    // One search gives both neighbours: the first point at or above the angle is the larger
    // one; the smaller one is that same point when it sits on the angle, else the one before.
    const auto at =
        std::lower_bound(Points.begin(), Points.end(), angle,
                         [](const TPolarPoint& p, double a) { return p.GetAngle() < a; });
    const TPolarPoint& larger = at == Points.end() ? Points.front() : *at;
    const TPolarPoint& smaller = (at != Points.end() && at->GetAngle() == angle) ? *at
                                 : at == Points.begin()                          ? Points.back()
                                                                                 : *(at - 1);
    // The wrapped neighbours are shifted by a turn so they bracket the angle. For example, with
    // points 10 (value a) and 350 (value b) and angle 5, the larger point is 10 and the smaller is
    // 350, which becomes -10, so Interp works between (-10, b) and (10, a). With a single point,
    // both neighbours are that point, 360 degrees apart.
    double smallerAngle = smaller.GetAngle();
    if (smallerAngle > angle) {
        smallerAngle -= 360.0;
    }
    double largerAngle = larger.GetAngle();
    if (largerAngle < angle) {
        largerAngle += 360.0;
    }
    return Interp(angle, smallerAngle, smaller.GetValue(), largerAngle, larger.GetValue());
}

double TPattern::CacheAngle(int i) const {
    return Orientation == poVertical ? i / kVerticalResolution : i / kHorizontalResolution;
}

void TPattern::Normalize() {
    if (Points.empty()) {
        return;
    }
    // The horizontal cache gets its last entry copied from entry 0, so that 0 and 360 degrees hold
    // the same value. The vertical one samples every entry, because 0 and 90 degrees differ. An
    // empty pattern leaves the cache stale.
    if (Orientation == poVertical) {
        for (int i = 0; i < CacheSize; ++i) {
            Cache[static_cast<std::size_t>(i)] = AtAngle(CacheAngle(i));
        }
    } else {
        for (int i = 0; i < CacheSize - 1; ++i) {
            Cache[static_cast<std::size_t>(i)] = AtAngle(CacheAngle(i));
        }
        Cache[CacheSize - 1] = Cache[0];
    }
    CacheValid = true;
}

double TPattern::AtAngleNorm(double angle) {
    if (Points.empty()) {
        return 0.0;
    }
    if (!CacheValid) {
        Normalize();
    }
    double index = 0.0;
    if (Orientation == poVertical) {
        // The cache spans 0 to 90 degrees; beyond, the nearest end holds.
        index = std::clamp(angle, 0.0, 90.0) * kVerticalResolution;
    } else {
        // For example, -90 gives fmod -90, then 270, so index 270. A tiny negative angle plus 360
        // can round to exactly 360, which is why that value maps to 0.
        double a = std::fmod(angle, 360.0);
        if (a < 0.0) {
            a += 360.0;
        }
        index = a >= 360.0 ? 0.0 : a * kHorizontalResolution;
    }
    // A NaN angle, or an infinite horizontal one, whose fmod is NaN, gives a NaN index, and that
    // NaN is returned as the value.
    if (std::isnan(index)) {
        return index;
    }
    // The cap keeps k + 1 inside the cache, so the top end uses the last pair. For example,
    // vertical 22.6 gives index 90.4, so entries 90 and 91 are interpolated at 90.4.
    const int k = std::min(static_cast<int>(index), CacheSize - 2);
    return Interp(index, k, Cache[static_cast<std::size_t>(k)], k + 1,
                  Cache[static_cast<std::size_t>(k + 1)]);
}

double TPattern::operator[](int i) {
    if (Points.empty()) {
        return 0.0;
    }
    if (!CacheValid) {
        Normalize();
    }
    // Whole turns: negative indexes land in [0, 360), those above 360 in (0, 360].
    if (i < 0) {
        // For example, -1 gives 359, 361 gives 1 and 720 gives 360; indexes from 0 to 360 are used
        // as they are.
        i %= 360;
        if (i < 0) {
            i += 360;
        }
    } else if (i > 360) {
        i = (i - 1) % 360 + 1;
    }
    return Cache[static_cast<std::size_t>(i)];
}

// The cache is filled directly with the one value and marked valid, so no Normalize pass is
// needed.
void TPattern::Omni(double value) {
    Points.clear();
    Cursor = 0;
    Orientation = poHorizontal;
    for (int i = 0; i < 8; ++i) {
        Points.emplace_back(45.0 * i, value);
    }
    Cache.fill(value);
    CacheValid = true;
}

bool TPattern::Replace(double angle, const TPolarPoint& point) {
    // Checked before the old point goes: Add would refuse the new one.
    if (point.GetAngle() != angle || !std::isfinite(point.GetValue())) {
        // The new point's angle must equal the given angle exactly, while the old point is found
        // within the 0.0001 tolerance.
        return false;
    }
    const auto at = FindNear(angle);
    if (at == Points.end() || !Near(at->GetAngle(), angle)) {
        return false;
    }
    Points.erase(at);
    CacheValid = false;
    return Add(point);
}

bool TPattern::Replace(const TPolarPoint& oldPoint, const TPolarPoint& newPoint) {
    if (oldPoint.GetAngle() != newPoint.GetAngle()) {
        return false;
    }
    double stored = 0.0;
    // The old point's value must equal the stored value exactly; a near value does not match.
    if (!GetValue(oldPoint.GetAngle(), stored) || stored != oldPoint.GetValue()) {
        return false;
    }
    return Replace(oldPoint.GetAngle(), newPoint);
}

bool TPattern::Replace(double angle, double value) {
    return Replace(angle, TPolarPoint(angle, value));
}

void TPattern::SetOrientation(TPatternOrientation orientation) {
    // Any value other than poVertical is taken as horizontal, and the cache is marked stale only
    // when the orientation actually changes.
    const TPatternOrientation wanted = orientation == poVertical ? poVertical : poHorizontal;
    if (wanted != Orientation) {
        CacheValid = false;
    }
    Orientation = wanted;
    Resolution = wanted == poVertical ? kVerticalResolution : kHorizontalResolution;
}

std::string TPattern::GetOrientationString(const TLanguage& language) const {
    const bool french = language == lgFrench;
    switch (Orientation) {
        case poHorizontal:
            return french ? "Horizontale" : "Horizontal";
        case poVertical:
            return french ? "Verticale" : "Vertical";
        default:
            return french ? "Inconnue" : "Unknown";
    }
}

void TPattern::CheckStorable(const std::string& what) const {
    for (std::size_t i = 0; i < Points.size(); ++i) {
        const double angle = Points[i].GetAngle();
        // Points are numbered from 1 in the error messages.
        CheckStorableNumber("the angle of point " + std::to_string(i + 1) + " of " + what, angle);
        CheckStorableNumber("the value at " + FloatToStrRoundTrip(angle) + " degrees of " + what,
                            Points[i].GetValue());
    }
}

std::ostream& operator<<(std::ostream& out, const TPattern& pattern) {
    pattern.CheckStorable("the pattern");  // before the first byte
    // The whole text is built first and written in a single call, so a failed CheckStorable leaves
    // the stream untouched.
    std::string text;
    text.reserve(64 * (3 + pattern.Points.size()));
    AppendLabel(text, "Pattern_Version: ");
    text += "1\n";
    AppendLabel(text, "Orientation: ");
    text += std::to_string(static_cast<int>(pattern.Orientation));
    text += '\n';
    AppendLabel(text, "PointCount: ");
    text += std::to_string(pattern.Points.size());
    text += '\n';
    for (const TPolarPoint& point : pattern.Points) {
        AppendRightAligned(text, FormatStreamFloat(out, point.GetAngle()), 30);
        text += ' ';
        text += FormatStreamFloat(out, point.GetValue());
        text += '\n';
    }
    return out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::istream& operator>>(std::istream& in, TPattern& pattern) {
    try {
        const std::string token = ReadRequiredToken(in);
        // The first token picks the form. In the current form it is the version label, and the
        // following integer must be 1.
        if (token.compare(0, 9, "[PATTERNv") == 0) {
            // The older form: "[PATTERNv1]", the count, the orientation letter, the points,
            // then a closing line of two tokens.
            pattern.Clear();
            const int count = ReadCountValue(in, "point");
            // An 'H' gives horizontal; any other letter gives vertical.
            pattern.SetOrientation(ReadCharValue(in) == 'H' ? poHorizontal : poVertical);
            for (int i = 0; i < count; ++i) {
                const double angle = ReadFloatValue(in);
                pattern.Add(angle, ReadFloatValue(in));
            }
            ReadRequiredToken(in);
            ReadRequiredToken(in);
            SkipRestOfLine(in);
            EndOlderForm(in);
            return in;
        }
        if (ReadIntValue(in) != 1) {
            throw Exception("Invalid version\n");
        }
        // These tokens are the "Orientation:" and "PointCount:" labels, read and dropped.
        ReadRequiredToken(in);
        const int orientation = ReadIntValue(in);
        ReadRequiredToken(in);
        const int count = ReadCountValue(in, "point");
        pattern.Clear();
        pattern.SetOrientation(orientation == poVertical ? poVertical : poHorizontal);
        if (count > 0) {
            // The reserve is capped so a huge count in a file cannot claim that much memory before
            // any point is read.
            pattern.Points.reserve(static_cast<std::size_t>(std::min(count, 100000)));
        }
        for (int i = 0; i < count; ++i) {
            const double angle = ReadFloatValue(in);
            // Add silently skips repeated and non-finite points, so the pattern can end up with
            // fewer points than the count says.
            pattern.Add(angle, ReadFloatValue(in));
        }
    } catch (...) {
        // Any failure inside the read, of any type, comes out with this context added.
        RethrowWithContext("Unable to load pattern from stream.");
    }
    return in;
}

void TPattern::SaveToFile(const std::string& name) const {
    const std::string fileName = WithExtension(name, ".PATTERN");
    try {
        CheckStorable("the pattern");  // before the file is opened, so it keeps its bytes
    } catch (...) {
        RethrowWithContext("TPattern::SaveToFile has failed.");
    }
    WriteTextFile(fileName, "TPattern::SaveToFile has failed.",
                  [this](std::ostream& out) { out << *this; });
}

void TPattern::LoadFromFile(const std::string& name) {
    const std::string fileName = WithExtension(name, ".PATTERN");
    if (!FileExistsNoMsg(fileName)) {
        throw Exception("File '" + fileName + "' does not exist.\n" + "Cannot load pattern.\n");
    }
    // The copy lets a failed load give back the previous points, orientation and cache.
    const TPattern saved(*this);
    try {
        Clear();
        std::ifstream in(fileName, std::ios::binary);
        if (!in.is_open()) {
            throw Exception("Cannot open file '" + fileName + "'.");
        }
        in >> *this;
        CheckNotCutShort(in, fileName);
    } catch (const Exception&) {
        *this = saved;
        RethrowWithContext("TPattern::LoadFromFile has failed.");
    }
}

}  // namespace kv
