/*
 * Generates a reproducible sample of broadcast station tables in xBase form from a seed and
 * station counts, either as files in a folder, as records handed to a sink, or zipped afterwards.
 * TGenerator drives everything: Run opens one TTableWriter per table and writes the shared
 * theoretical patterns. It then draws FM, TV and AM stations from a single TRandom stream, each
 * station also appending its contour radials and antenna pattern links, descriptions and points to
 * the writers the generator holds. After the stations, the reference tables (pattern names,
 * provinces, lookup codes, countries) are written from the constant arrays, and the record count
 * of every table is returned. Because every value comes from the one stream in a fixed call order,
 * changing the order or number of draws changes every later station for the same seed.
 */
#include "tools/Tsampleextract.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Numbers.h"
#include "xbase/Tdbffile.h"

namespace kv {

namespace {

// SplitMix64: tiny, fast and the same on every platform and library (the standard
// distributions are not), which keeps a seed's extract identical everywhere.
class TRandom {
  public:
    // Any seed, zero included, is usable: Next adds the step before mixing, so the state never has
    // to be nonzero.
    explicit TRandom(uint64_t seed) : state_(seed) {}
    // Advances the state by a fixed odd step and scrambles the new state with two
    // xor-shift-multiply rounds and a final xor-shift; the nth value depends only on the seed and
    // n.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1.
    uint32_t Below(uint32_t n) {
        // Scales the top 32 bits into 0..n-1 by a multiply and shift instead of a modulo: with n =
        // 100 and top bits 0x80000000 the result is (2^31 · 100) >> 32 = 50. Callers pass only
        // positive counts, since n = 0 would give 0, outside the range.
        return static_cast<uint32_t>(((Next() >> 32) * static_cast<uint64_t>(n)) >> 32);
    }
    // Keeps the top 53 bits and scales them by 2^-53, giving a double in [0, 1) in which every
    // value is exactly representable; 1.0 itself never comes out.
    double Real() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Uniform in [low, high): Range(-0.22, 0.22) with Real() = 0.75 gives -0.22 + 0.44 · 0.75 =
    // 0.11.
    double Range(double low, double high) { return low + (high - low) * Real(); }
    // True with probability p: Chance(0.3) holds when Real() falls in [0, 0.3).
    bool Chance(double p) { return Real() < p; }
    template <typename T, size_t N>
    const T& Pick(const std::array<T, N>& items) {
        // One draw per pick, uniform over the N entries; an entry repeated in the array (such as
        // the two empty limits) is picked proportionally more often.
        return items[Below(static_cast<uint32_t>(N))];
    }

  private:
    uint64_t state_;
};

// A place where stations may be drawn. Longitudes are positive to the west, so every entry holds
// positive coordinates and Packed writes them unsigned.
struct TCity {
    const char* Name;  // UTF-8
    const char* Province;
    double Lat;       // degrees north
    double Lon;       // degrees west
    // Site draws a city with probability Weight divided by the sum of all weights; a weight of
    // zero would never be drawn.
    uint32_t Weight;  // relative number of stations
};

// Where the stations are. Quebec and the French-speaking communities weigh most, as in the
// workstations' own region; the border stations of the United States matter for protection.
constexpr std::array<TCity, 96> kCities{{
    {"Montréal", "QC", 45.5017, 73.5673, 12},
    {"Québec", "QC", 46.8139, 71.2080, 8},
    {"Trois-Rivières", "QC", 46.3430, 72.5430, 5},
    {"Saint-Jérôme", "QC", 45.7804, 74.0036, 4},
    {"Sherbrooke", "QC", 45.4042, 71.8929, 5},
    {"Gatineau", "QC", 45.4765, 75.7013, 5},
    {"Lévis", "QC", 46.8033, 71.1779, 3},
    {"Saguenay", "QC", 48.4280, 71.0680, 4},
    {"Chicoutimi", "QC", 48.4279, 71.0578, 3},
    {"Jonquière", "QC", 48.4167, 71.2500, 3},
    {"Rimouski", "QC", 48.4489, 68.5230, 4},
    {"Rouyn-Noranda", "QC", 48.2366, 79.0230, 3},
    {"Val-d'Or", "QC", 48.0975, 77.7828, 3},
    {"Sept-Îles", "QC", 50.2169, 66.3810, 3},
    {"Baie-Comeau", "QC", 49.2219, 68.1500, 3},
    {"Matane", "QC", 48.8500, 67.5333, 2},
    {"Gaspé", "QC", 48.8333, 64.4833, 2},
    {"Drummondville", "QC", 45.8833, 72.4833, 3},
    {"Saint-Hyacinthe", "QC", 45.6307, 72.9567, 3},
    {"Granby", "QC", 45.4000, 72.7333, 3},
    {"Saint-Jean-sur-Richelieu", "QC", 45.3071, 73.2625, 3},
    {"Joliette", "QC", 46.0167, 73.4500, 3},
    {"Victoriaville", "QC", 46.0500, 71.9667, 2},
    {"Shawinigan", "QC", 46.5667, 72.7500, 2},
    {"Rivière-du-Loup", "QC", 47.8333, 69.5333, 3},
    {"Alma", "QC", 48.5500, 71.6500, 2},
    {"Chibougamau", "QC", 49.9167, 74.3667, 1},
    {"Mont-Laurier", "QC", 46.5500, 75.5000, 2},
    {"Sainte-Agathe-des-Monts", "QC", 46.0500, 74.2833, 2},
    {"Thetford Mines", "QC", 46.1000, 71.3000, 2},
    {"Saint-Georges", "QC", 46.1167, 70.6667, 2},
    {"Magog", "QC", 45.2667, 72.1500, 2},
    {"Lac-Mégantic", "QC", 45.5833, 70.8833, 1},
    {"Îles-de-la-Madeleine", "QC", 47.3833, 61.8667, 1},
    {"La Tuque", "QC", 47.4333, 72.7833, 1},
    {"Mont-Tremblant", "QC", 46.1167, 74.6000, 2},
    {"Sainte-Thérèse", "QC", 45.6333, 73.8333, 2},
    {"Saint-Eustache", "QC", 45.5667, 73.9000, 2},
    {"Repentigny", "QC", 45.7422, 73.4500, 2},
    {"Châteauguay", "QC", 45.3833, 73.7500, 2},
    {"Longueuil", "QC", 45.5312, 73.5181, 3},
    {"Laval", "QC", 45.5833, 73.7500, 3},
    {"Sorel-Tracy", "QC", 46.0333, 73.1167, 2},
    {"Amos", "QC", 48.5667, 78.1167, 1},
    {"Havre-Saint-Pierre", "QC", 50.2333, 63.6000, 1},
    {"Maniwaki", "QC", 46.3833, 75.9667, 1},
    {"Montmagny", "QC", 46.9833, 70.5500, 1},
    {"La Malbaie", "QC", 47.6500, 70.1500, 1},
    {"Baie-Saint-Paul", "QC", 47.4410, 70.4980, 1},
    {"Roberval", "QC", 48.5167, 72.2333, 1},
    {"Bécancour", "QC", 46.3333, 72.4333, 1},
    {"Sainte-Anne-des-Monts", "QC", 49.1333, 66.4833, 1},
    {"Saint-Félicien", "QC", 48.6500, 72.4500, 1},
    {"Lachute", "QC", 45.6500, 74.3333, 1},
    {"Moncton", "NB", 46.0878, 64.7782, 3},
    {"Edmundston", "NB", 47.3667, 68.3333, 2},
    {"Caraquet", "NB", 47.7833, 64.9500, 2},
    {"Bathurst", "NB", 47.6167, 65.6500, 1},
    {"Fredericton", "NB", 45.9636, 66.6431, 2},
    {"Saint John", "NB", 45.2733, 66.0633, 2},
    {"Ottawa", "ON", 45.4215, 75.6972, 6},
    {"Toronto", "ON", 43.6532, 79.3832, 8},
    {"Sudbury", "ON", 46.4917, 80.9930, 3},
    {"Hearst", "ON", 49.6833, 83.6667, 1},
    {"Kapuskasing", "ON", 49.4167, 82.4333, 1},
    {"Timmins", "ON", 48.4758, 81.3304, 2},
    {"Hawkesbury", "ON", 45.6000, 74.6000, 1},
    {"Cornwall", "ON", 45.0213, 74.7303, 2},
    {"Kingston", "ON", 44.2312, 76.4860, 2},
    {"London", "ON", 42.9849, 81.2453, 3},
    {"Windsor", "ON", 42.3149, 83.0364, 2},
    {"Thunder Bay", "ON", 48.3809, 89.2477, 2},
    {"Penetanguishene", "ON", 44.7667, 79.9333, 1},
    {"Winnipeg", "MB", 49.8951, 97.1384, 4},
    {"Saint-Boniface", "MB", 49.8833, 97.1167, 1},
    {"Regina", "SK", 50.4452, 104.6189, 2},
    {"Saskatoon", "SK", 52.1332, 106.6700, 2},
    {"Gravelbourg", "SK", 49.8833, 106.5500, 1},
    {"Edmonton", "AB", 53.5461, 113.4938, 4},
    {"Calgary", "AB", 51.0447, 114.0719, 4},
    {"Vancouver", "BC", 49.2827, 123.1207, 5},
    {"Victoria", "BC", 48.4284, 123.3656, 2},
    {"Prince George", "BC", 53.9171, 122.7497, 1},
    {"Halifax", "NS", 44.6488, 63.5752, 3},
    {"Chéticamp", "NS", 46.6333, 60.9500, 1},
    {"Charlottetown", "PE", 46.2382, 63.1311, 2},
    {"St. John's", "NL", 47.5615, 52.7126, 2},
    {"Whitehorse", "YT", 60.7212, 135.0568, 1},
    {"Yellowknife", "NT", 62.4540, 114.3718, 1},
    {"Iqaluit", "NU", 63.7467, 68.5170, 1},
    {"Plattsburgh", "NY", 44.6995, 73.4529, 2},
    {"Burlington", "VT", 44.4759, 73.2121, 2},
    {"Presque Isle", "ME", 46.6812, 68.0159, 1},
    {"Buffalo", "NY", 42.8864, 78.8784, 3},
    {"Detroit", "MI", 42.3314, 83.0458, 3},
    {"Saint-Pierre", "PM", 46.7811, 56.1764, 1},
}};

// A code with its English and French descriptions, used by the country list and the lookup
// families; the descriptions are converted to code page 1252 only when written.
struct TCode {
    const char* Code;
    const char* English;  // UTF-8
    const char* French;   // UTF-8
};

// A province or state code with the country it belongs to. CountryOf searches these rows, and
// WriteProvinces writes all of them, including rows such as WA and BN that no city in kCities
// uses.
struct TProvince {
    const char* Code;
    const char* Country;
    const char* English;
    const char* French;
};

constexpr std::array<TProvince, 20> kProvinces{{
    {"QC", "CA", "Quebec", "Québec"},
    {"ON", "CA", "Ontario", "Ontario"},
    {"NB", "CA", "New Brunswick", "Nouveau-Brunswick"},
    {"NS", "CA", "Nova Scotia", "Nouvelle-Écosse"},
    {"PE", "CA", "Prince Edward Island", "Île-du-Prince-Édouard"},
    {"NL", "CA", "Newfoundland and Labrador", "Terre-Neuve-et-Labrador"},
    {"MB", "CA", "Manitoba", "Manitoba"},
    {"SK", "CA", "Saskatchewan", "Saskatchewan"},
    {"AB", "CA", "Alberta", "Alberta"},
    {"BC", "CA", "British Columbia", "Colombie-Britannique"},
    {"YT", "CA", "Yukon", "Yukon"},
    {"NT", "CA", "Northwest Territories", "Territoires du Nord-Ouest"},
    {"NU", "CA", "Nunavut", "Nunavut"},
    {"NY", "US", "New York", "New York"},
    {"VT", "US", "Vermont", "Vermont"},
    {"ME", "US", "Maine", "Maine"},
    {"MI", "US", "Michigan", "Michigan"},
    {"WA", "US", "Washington", "Washington"},
    {"BN", "MX", "Baja California", "Basse-Californie"},
    {"PM", "PM", "Saint Pierre and Miquelon", "Saint-Pierre-et-Miquelon"},
}};

// Countries in an order that is not the order of their codes, so that readers must use the
// country tag to find each pair of records.
constexpr std::array<TCode, 4> kCountries{{
    {"US", "United States", "États-Unis"},
    {"CA", "Canada", "Canada"},
    {"PM", "Saint Pierre and Miquelon", "Saint-Pierre-et-Miquelon"},
    {"MX", "Mexico", "Mexique"},
}};

// One lookup family: Family is written as FIELDNAME in LOOKUP.DBF and must fit its 10 characters,
// and each code must fit its 5, or the width check throws.
struct TLookupFamily {
    const char* Family;
    std::vector<TCode> Codes;
};

// Built once on first call and kept for the life of the process; FMBANNER and TVBANNER are each
// initialized from the same five banner codes.
const std::vector<TLookupFamily>& LookupFamilies() {
    static const std::vector<TCode> banners{{"OP", "Operational", "En exploitation"},
                                            {"AU", "Authorized", "Autorisée"},
                                            {"AP", "Application", "Demande"},
                                            {"PR", "Proposed", "Proposée"},
                                            {"XX", "Deleted", "Supprimée"}};
    // The order of the families and of the codes within each matters: LOOKUP.DBF follows it, and
    // the station generators index the code lists by position (FMCLASS indices 0 to 7, for
    // example).
    static const std::vector<TLookupFamily> families{
        {"FMBANNER", banners},
        {"TVBANNER", banners},
        {"AMBANNER",
         {{"O", "Operational", "En exploitation"},
          {"A", "Application", "Demande"},
          {"P", "Proposed", "Proposée"},
          {"X", "Deleted", "Supprimée"}}},
        {"FMCLASS",
         {{"A", "Class A", "Classe A"},
          {"A1", "Class A1", "Classe A1"},
          {"B", "Class B", "Classe B"},
          {"B1", "Class B1", "Classe B1"},
          {"C", "Class C", "Classe C"},
          {"C1", "Class C1", "Classe C1"},
          {"D", "Class D", "Classe D"},
          {"LP", "Low power", "Faible puissance"}}},
        {"TVCLASS",
         {{"A", "Class A", "Classe A"},
          {"B", "Class B", "Classe B"},
          {"C", "Class C", "Classe C"},
          {"LP", "Low power", "Faible puissance"},
          {"VLP", "Very low power", "Très faible puissance"}}},
        {"AMCLASS",
         {{"A", "Clear channel", "Canal libre"},
          {"B", "Regional", "Régional"},
          {"C", "Local", "Local"},
          {"D", "Secondary", "Secondaire"}}},
        {"FMNETWORK",
         {{"PUB", "Public broadcaster", "Radiodiffuseur public"},
          {"PUBF", "Public broadcaster, French", "Radiodiffuseur public, français"},
          {"COMR", "Commercial", "Commerciale"},
          {"COMM", "Community", "Communautaire"},
          {"CAMP", "Campus", "Campus"},
          {"REL", "Religious", "Religieuse"},
          {"NATI", "Native", "Autochtone"}}},
        {"TVNETWORK",
         {{"PUB", "Public broadcaster", "Radiodiffuseur public"},
          {"PUBF", "Public broadcaster, French", "Radiodiffuseur public, français"},
          {"EDU", "Educational", "Éducative"},
          {"PRIV", "Private network", "Réseau privé"},
          {"IND", "Independent", "Indépendante"}}},
        {"AMNETWORK",
         {{"PUB", "Public broadcaster", "Radiodiffuseur public"},
          {"PUBF", "Public broadcaster, French", "Radiodiffuseur public, français"},
          {"COMR", "Commercial", "Commerciale"},
          {"IND", "Independent", "Indépendante"}}},
    };
    return families;
}

// Returns the codes of one family in table order, built on first use and cached per family name.
// An unknown family leaves an empty entry that is searched again (and stays empty) on every call;
// the returned reference stays valid because map entries never move.
const std::vector<std::string>& CodesOf(const char* family) {
    static std::map<std::string, std::vector<std::string>> cache;
    auto& codes = cache[family];
    if (codes.empty()) {
        for (const TLookupFamily& f : LookupFamilies()) {
            if (std::string(f.Family) == family) {
                for (const TCode& c : f.Codes) {
                    codes.push_back(c.Code);
                }
            }
        }
    }
    return codes;
}

// Under the C locale whatever the process's: the tables are also generated inside programs
// that run with a French locale (the central database sample, the tests).
std::string Num(double value, int decimals) {
    return FormatC("%.*f", decimals, value);
}

// Packed sexagesimal degrees: DDMMSS.s (DDDMMSS.s for longitudes).
std::string Packed(double degrees) {
    // Works in whole tenths of a second so that rounding happens once: 45.5017° gives
    // lround(1638061.2) = 1638061 tenths, hence d = 45, m = 18061 / 600 = 30 and s = 61 / 10 =
    // 6.1.
    const long tenths = std::lround(std::fabs(degrees) * 36000.0);
    const long d = tenths / 36000;
    const long m = tenths % 36000 / 600;
    const double s = static_cast<double>(tenths % 600) / 10.0;
    // Packs the parts as d·10000 + m·100 + s and restores the sign: the example gives 453006.1,
    // and 73.5673° gives 733402.3. No carrying is needed, because minutes and seconds come from
    // integer tenths, so m stays at most 59 and s at most 59.9.
    return Num((degrees < 0 ? -1.0 : 1.0) * (static_cast<double>(d * 10000 + m * 100) + s), 1);
}

// Eight digits YYYYMMDD, the form a D field holds; snprintf truncates rather than overruns if a
// part has more digits than its width.
std::string DateText(int year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

// Cuts or space-fills to exactly width bytes: Pad("CBFX-FM", 12) gives the sign followed by five
// spaces, which, with a two-byte banner, makes the 14-byte CALLS_BANR key.
std::string Pad(const std::string& text, size_t width) {
    std::string r = text.substr(0, width);
    r.resize(width, ' ');
    return r;
}

// One table being written: fields declared once, values checked against their widths (the
// engine would silently keep the right end of a number that is too wide).
// With a sink, the records go to the sink instead of a file.
class TTableWriter {
  public:
    // In sink mode no file is created and fields_ serves only for the width checks. Otherwise the
    // file is created at once, so a bad path fails before Run draws any station.
    TTableWriter(const std::string& path, std::vector<TDbfField> fields,
                 TSampleRecordSink* sink = nullptr)
        : sink_(sink), path_(path), fields_(fields) {
        if (sink_ == nullptr) {
            file_ = TDbfFile::Create(path, std::move(fields));
        }
    }
    // `values` in code page 1252.
    void Append(const std::vector<std::string>& values) {
        const auto& fields = fields_;
        // Lengths are in bytes, which in code page 1252 equal characters; only as many values as
        // there are fields are checked, and a value longer than its field throws, naming the field
        // and the table.
        for (size_t i = 0; i < values.size() && i < fields.size(); ++i) {
            if (values[i].size() > static_cast<size_t>(fields[i].Length)) {
                throw Exception("The value \"" + Cp1252ToUtf8(values[i]) + "\" is too wide for " +
                                fields[i].Name + " of " + path_);
            }
        }
        if (sink_ != nullptr) {
            // The sink gets the bare file name: the part after the last slash, or the whole path
            // when it has none, since npos + 1 wraps to 0. With the empty folder Generate uses,
            // "/FMSTATIO.DBF" becomes "FMSTATIO.DBF".
            sink_->Record(path_.substr(path_.rfind('/') + 1), values);
            ++sent_;
            return;
        }
        file_->AppendRecord(values);
    }
    // Returns the number of records: those handed to the sink, or the count the file reports after
    // its last flush. Call it once per writer; in file mode it releases the file.
    uint32_t Close() {
        if (sink_ != nullptr) {
            return sent_;
        }
        file_->Flush();
        const uint32_t count = file_->RecordCount();
        const std::string path = file_->Path();
        // The table is let go before StampDate reopens the file, so the date goes in after the
        // table's own writes have finished and is the one left in the header.
        file_.reset();
        StampDate(path);
        return count;
    }

  private:
    // The header's date of last update becomes the extract's date instead of today's.
    static void StampDate(const std::string& path) {
        // The three header bytes at offset 1 hold the year minus 1900, the month and the day, as
        // in the dBASE header.
        const uint8_t date[3] = {static_cast<uint8_t>(TSampleExtract::kExtractYear - 1900),
                                 static_cast<uint8_t>(TSampleExtract::kExtractMonth),
                                 static_cast<uint8_t>(TSampleExtract::kExtractDay)};
        TOwnedFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        // A failure to open, to write all three bytes or to close throws with the path.
        if (!fd.Valid() || !WriteAllAt(fd.Get(), 1, date, sizeof date) || !fd.Close()) {
            ThrowFileError("Cannot date the table " + path);
        }
    }

    // Not owned; when set, it must outlive the writer.
    TSampleRecordSink* sink_;
    std::string path_;
    std::vector<TDbfField> fields_;
    // Counts the records sent to the sink, standing in for the record count a file keeps itself.
    uint32_t sent_ = 0;
    std::unique_ptr<TDbfFile> file_;
};

// C, N and D build the field descriptors for the table lists; only N sets decimals.
TDbfField C(const char* name, int length) {
    TDbfField f;
    f.Name = name;
    f.Type = 'C';
    f.Length = length;
    return f;
}
// Length counts the whole formatted text, since Append compares it with the string's size:
// "100000.0" takes 8 of ERPHAV's 9 bytes.
TDbfField N(const char* name, int length, int decimals = 0) {
    TDbfField f;
    f.Name = name;
    f.Type = 'N';
    f.Length = length;
    f.Decimals = decimals;
    return f;
}
// Always 8 bytes, fitting DateText's YYYYMMDD; an empty value also fits.
TDbfField D(const char* name) {
    TDbfField f;
    f.Name = name;
    f.Type = 'D';
    f.Length = 8;
    return f;
}

// Indexes TCallSigns' counters and sets where each kind starts in the letter blocks: Fm at 0, Tv
// at 331, Am at 662.
enum class TKind { Fm, Tv, Am };

// Call signs are unique per country: the sequence number of a station within its country and
// kind picks a letter block (visited in a scrambled order) and, once every block is used, a
// rebroadcaster number ("CBFX-FM-2").
class TCallSigns {
  public:
    // Draws nothing from the random stream: the result depends only on how many signs of this kind
    // and country came before.
    std::string Next(TKind kind, const std::string& country, bool digital) {
        // Post-increment, so the first station of a kind in a country gets k = 0.
        const uint32_t k = counters_[static_cast<int>(kind)][country]++;
        // Each kind starts elsewhere in the letter blocks.
        const uint64_t start = 331 * static_cast<uint64_t>(kind);
        std::string base;
        uint32_t blocks = 0;
        if (country == "US") {
            blocks = 2 * 26 * 26 * 26;
            // Each step k·7919 modulo 35152 lands on a new block until all are used, since 7919
            // and 35152 = 2^4·13^3 share no factor. For FM, k = 1 gives b = 7919, which yields the
            // first letter K (b < 17576) and Letters(7919, 3) = "LSP", so "KLSP-FM".
            const uint32_t b = static_cast<uint32_t>((start + uint64_t{k} * 7919) % blocks);
            base = std::string(1, "KW"[b / 17576]) + Letters(b % 17576, 3);
        } else if (country == "PM") {
            blocks = 26 * 26;
            // 97 and 676 share no factor, so each of the 676 two-letter blocks after FP is used
            // once before any repeats.
            const uint32_t b = static_cast<uint32_t>((start + uint64_t{k} * 97) % blocks);
            base = "FP" + Letters(b, 2);
        } else {
            blocks = 6 * 26 * 26;
            const uint32_t b = static_cast<uint32_t>((start + uint64_t{k} * 1237) % blocks);
            // The second letter comes from B, F, H, I, J or K, followed by two letters; 1237 and
            // 4056 share no factor. The first TV station in Canada has b = 331, giving "CB" +
            // Letters(331, 2) = "CBMT", then "-TV" or "-DT".
            base = std::string("C") + "BFHIJK"[b / 676] + Letters(b % 676, 2);
        }
        if (kind == TKind::Fm) {
            base += "-FM";
        } else if (kind == TKind::Tv) {
            base += digital ? "-DT" : "-TV";
        }
        // Past the last block the blocks repeat in the same order, so the suffix keeps the signs
        // apart: the FM station with k = 676 in Saint Pierre gets b = 0 and "FPAA-FM-1". AM signs
        // carry no kind suffix.
        if (k >= blocks) {
            base += "-" + std::to_string(k / blocks);
        }
        return base;
    }

  private:
    // Writes n in base 26 over exactly count letters, most significant first, with A standing for
    // 0: Letters(27, 2) is "BB". Digits beyond count are dropped.
    static std::string Letters(uint32_t n, int count) {
        std::string s(static_cast<size_t>(count), 'A');
        for (int i = count - 1; i >= 0; --i) {
            s[static_cast<size_t>(i)] = static_cast<char>('A' + n % 26);
            n /= 26;
        }
        return s;
    }
    // One counter map per TKind, keyed by country code.
    std::map<std::string, uint32_t> counters_[3];
};

// Linear search of kProvinces; a code not in the table counts as Canadian.
const char* CountryOf(const std::string& province) {
    for (const TProvince& p : kProvinces) {
        if (province == p.Code) {
            return p.Country;
        }
    }
    return "CA";
}

// Everything written while the stations are generated.
class TGenerator {
  public:
    // Sums the city weights for Site and converts every city name to code page 1252 once, in
    // kCities order, so that a TSite's City index finds its name.
    TGenerator(uint64_t seed, const std::string& folder, TSampleRecordSink* sink = nullptr)
        : random_(seed), folder_(folder), sink_(sink) {
        for (const TCity& c : kCities) {
            totalWeight_ += c.Weight;
            cityNames_.push_back(Utf8ToCp1252(c.Name));
        }
    }

    // Returns the record count of every table keyed by file name, the same eleven names TableFiles
    // lists. The contour and pattern writers are members because each station method appends to
    // them while its own record goes to the FM, TV or AM writer.
    std::map<std::string, uint32_t> Run(const TSampleExtract::TSize& size) {
        TTableWriter fm(Path("FMSTATIO.DBF"),
                        {C("CALL_SIGN", 12),   C("BANNER", 2),        C("CITY", 30),
                         C("PROVINCE", 2),     N("CHANNEL", 4),       N("FREQUENCY", 7, 3),
                         C("CLASS", 3),        N("ERPHAV", 9, 1),     N("ERPHPK", 9, 1),
                         N("ERPVAV", 9, 1),    N("ERPVPK", 9, 1),     N("LATITUDE", 8, 1),
                         N("LONGITUDE", 9, 1), C("ANT_MODE", 1),      N("BEAM_TILT", 5, 1),
                         C("SS_CODE", 5),      N("EHAATT", 7, 1),     N("GROUND_LEV", 7, 1),
                         N("OVERALL_H", 6, 1), N("RAD_CENTER", 7, 1), C("NETWORK", 4)},
                        sink_);
        TTableWriter tv(Path("TVSTATIO.DBF"),
                        {C("CALL_SIGN", 12),    C("BANNER", 2),        C("CITY", 30),
                         C("PROVINCE", 2),      N("CHANNEL", 4),       N("FREQUENCY", 8, 3),
                         C("CLASS", 3),         N("ERPAAV", 10, 1),    N("ERPAPK", 10, 1),
                         N("ERPVAV", 10, 1),    N("ERPVPK", 10, 1),    N("LATITUDE", 8, 1),
                         N("LONGITUDE", 9, 1),  C("ANT_MODE", 1),      N("BEAM_TILT", 5, 1),
                         N("EHAATT", 7, 1),     N("GROUND_LEV", 7, 1), N("OVERALL_H", 6, 1),
                         N("RAD_CENTER", 7, 1), C("LIMITE", 5),        C("NETWORK", 4),
                         C("OFFSET", 1),        C("OFF_PREC", 1),      N("ALLOC_ZONE", 1),
                         N("ERPATA", 1)},
                        sink_);
        TTableWriter am(
            Path("AMSTATIO.DBF"),
            {C("PROVINCE", 2), C("CITY", 30), C("CALL_SIGN", 12), C("BANNER", 2), C("CLASS", 3),
             C("STATUS1", 2), C("STATUS2", 2), N("LATITUDE", 8, 1), N("LONGITUDE", 9, 1),
             N("FREQUENCY", 6, 1), N("CHANNEL", 4), C("NETWORK", 4)},
            sink_);
        contours_ = std::make_unique<TTableWriter>(
            Path("CONTOURS.DBF"),
            std::vector<TDbfField>{C("CALLS_BANR", 14), N("AZIMUTH", 5, 1), N("VALU_DIST", 8, 2),
                                   C("NAME", 4)},
            sink_);
        patternLinks_ = std::make_unique<TTableWriter>(
            Path("APATSTAT.DBF"), std::vector<TDbfField>{C("CALLS_BANR", 14), N("PATT_KEY", 7)},
            sink_);
        patternDescs_ = std::make_unique<TTableWriter>(
            Path("APATDESC.DBF"),
            std::vector<TDbfField>{N("PATT_KEY", 7), C("HOR_VER", 1), C("PATT_TYPE", 12),
                                   N("NUMPOINTS", 4), D("PATT_DATE")},
            sink_);
        patternPoints_ = std::make_unique<TTableWriter>(
            Path("APATDAT.DBF"),
            std::vector<TDbfField>{N("PATT_KEY", 7), N("ANGLE", 6, 1), N("GAIN", 7, 2)}, sink_);

        // The theoretical descriptions come first, so keys 1 to 13 lead APATDESC.DBF; this step
        // draws no random numbers.
        WriteTheoreticalPatterns();
        // FM, then TV, then AM: this order fixes which draws each station gets, so changing it
        // changes every sample made from a seed.
        for (int i = 0; i < size.Fm; ++i) {
            fm.Append(FmStation());
        }
        for (int i = 0; i < size.Tv; ++i) {
            tv.Append(TvStation());
        }
        for (int i = 0; i < size.Am; ++i) {
            am.Append(AmStation());
        }
        // Tables are closed only after the last station, since stations append contours and
        // patterns up to the end; the remaining tables come from constants and use no draws.
        std::map<std::string, uint32_t> counts;
        counts["FMSTATIO.DBF"] = fm.Close();
        counts["TVSTATIO.DBF"] = tv.Close();
        counts["AMSTATIO.DBF"] = am.Close();
        counts["CONTOURS.DBF"] = contours_->Close();
        counts["APATSTAT.DBF"] = patternLinks_->Close();
        counts["APATDESC.DBF"] = patternDescs_->Close();
        counts["APATDAT.DBF"] = patternPoints_->Close();
        counts["APATKEY.DBF"] = WriteTheoreticalNames();
        counts["PROVINCE.DBF"] = WriteProvinces();
        counts["LOOKUP.DBF"] = WriteLookup();
        counts["CTRYDESC.DBF"] = WriteCountries();
        return counts;
    }

  private:
    // Keys 1 to 13 are the theoretical patterns every station may share: an omnidirectional
    // horizontal pattern and the vertical patterns of antennas of 1 to 12 bays.
    static constexpr uint32_t kOmniKey = 1;
    // Keys 2 to 13 are the bay patterns, key 1 + bays; measured patterns start after this count.
    static constexpr uint32_t kTheoreticalCount = 13;

    // With the empty folder of Generate, the path is "/NAME.DBF", which only the sink's name cut
    // reads.
    std::string Path(const char* file) const { return folder_ + "/" + file; }

    // Where a station stands and what it is, common to the three kinds.
    struct TSite {
        // Index into kCities and cityNames_.
        size_t City = 0;
        std::string Province;
        // From CountryOf; it picks the call-sign scheme.
        std::string Country;
        double Lat = 0;
        double Lon = 0;
        std::string Banner;
        // About three sites in ten are directional; this shapes the contours and decides whether
        // measured patterns are made.
        bool Directional = false;
        // Ground and Height are kept in tenths; Haat is the height plus a draw from -20 to 450,
        // never below 10.
        double Ground = 0, Height = 0, Haat = 0;
    };

    // Draws in a fixed order: city, latitude, longitude, banner, directionality, ground, height,
    // Haat offset. The banner weights are percentages: b falls in 0..99 and walks down the
    // weights.
    TSite Site(const std::vector<std::string>& banners, const std::array<uint32_t, 5>& weights) {
        TSite s;
        uint32_t w = random_.Below(totalWeight_);
        // Walks the cumulative weights: w = 15 passes Montréal (12), leaving 3, and stops at
        // Québec (8).
        while (w >= kCities[s.City].Weight) {
            w -= kCities[s.City].Weight;
            ++s.City;
        }
        const TCity& city = kCities[s.City];
        s.Province = city.Province;
        s.Country = CountryOf(s.Province);
        // Within about 25 km of the town.
        s.Lat = city.Lat + random_.Range(-0.22, 0.22);
        s.Lon = city.Lon + random_.Range(-0.3, 0.3);
        uint32_t b = random_.Below(100);
        size_t i = 0;
        // The i + 1 bound makes the last banner take whatever remains: with AM's four banners and
        // weights 85, 6, 5, 4, b = 95 stops on index 2 after subtracting 85 and 6, and the fifth
        // weight is never read.
        while (i + 1 < banners.size() && b >= weights[i]) {
            b -= weights[i];
            ++i;
        }
        s.Banner = banners[i];
        s.Directional = random_.Chance(0.3);
        // Rounded to tenths, matching the one decimal of the height fields.
        s.Ground = std::round(random_.Range(5, 900) * 10) / 10;
        s.Height = std::round(random_.Range(15, 300) * 10) / 10;
        s.Haat = std::round((s.Height + random_.Range(-20, 450)) * 10) / 10;
        s.Haat = std::max(s.Haat, 10.0);
        return s;
    }

    // Already in code page 1252.
    std::string CityText(const TSite& s) const { return cityNames_[s.City]; }

    // Produces one FMSTATIO record in its field order and, on the way, the station's contours and
    // pattern links. Elements of a braced list are evaluated left to right, so the draws inside
    // the record come in a fixed order.
    std::vector<std::string> FmStation() {
        static const std::array<uint32_t, 5> bannerWeights{82, 6, 5, 4, 3};
        const TSite s = Site(CodesOf("FMBANNER"), bannerWeights);
        const std::string callSign = calls_.Next(TKind::Fm, s.Country, false);
        // Channels 201 to 300 step the frequency by 0.2: channel 201 gives 88.1 and channel 300
        // gives 107.9.
        const int channel = 201 + static_cast<int>(random_.Below(100));
        const double frequency = 88.1 + 0.2 * (channel - 201);
        // Index 0 to 7 over FMCLASS's eight codes, each of which has an entry in maxErpOfClass, so
        // at() finds it.
        const std::string& cls = CodesOf("FMCLASS")[random_.Below(8)];
        static const std::map<std::string, double> maxErpOfClass{
            {"A", 6000},   {"A1", 250},    {"B", 50000}, {"B1", 25000},
            {"C", 100000}, {"C1", 100000}, {"D", 10000}, {"LP", 50}};
        const double maxErp = maxErpOfClass.at(cls);
        // 5 % to 100 % of the class maximum, in tenths: class A with a draw of 0.5 gives 3000.0.
        const double erp = std::round(random_.Range(0.05, 1.0) * maxErp * 10) / 10;
        // Directional stations get a peak 1 to 1.6 times the average; omnidirectional ones peak at
        // the average.
        const double peak =
            s.Directional ? std::round(erp * random_.Range(1.0, 1.6) * 10) / 10 : erp;
        // Seven in ten carry vertical power equal to the horizontal; the others write 0.0 in both
        // vertical fields.
        const bool vertical = random_.Chance(0.7);
        // The two empty entries leave half the stations without a limitation; a quarter each get
        // USA and MEX.
        static const std::array<const char*, 4> limits{"", "", "USA", "MEX"};
        const std::vector<std::string> record{
            callSign,
            s.Banner,
            CityText(s),
            s.Province,
            std::to_string(channel),
            Num(frequency, 3),
            cls,
            Num(erp, 1),
            Num(peak, 1),
            Num(vertical ? erp : 0, 1),
            Num(vertical ? peak : 0, 1),
            Packed(s.Lat),
            Packed(s.Lon),
            s.Directional ? "D" : "O",
            Num(random_.Chance(0.6) ? 0 : random_.Range(0.5, 2.0), 1),
            random_.Pick(limits),
            Num(s.Haat, 1),
            Num(s.Ground, 1),
            Num(s.Height, 1),
            Num(s.Ground + s.Height - std::round(random_.Range(0, 10)), 1),
            CodesOf("FMNETWORK")[random_.Below(7)],
        };
        // The CALLS_BANR key shared by the contour and pattern-link records: 12 bytes of call
        // sign, 2 of banner.
        const std::string key = Pad(callSign, 12) + Pad(s.Banner, 2);
        // Grows with the square root of Haat and slowly with power, with the ERP taken as at least
        // 1: Haat 100 and ERP 1000 give 8 + 3.2 · 10 · 1 = 40, so contours of 22 (3000) and 40
        // (500).
        const double reach =
            8 + 3.2 * std::sqrt(s.Haat) * std::pow(std::max(erp, 1.0) / 1000, 0.22);
        // Drawn even for omnidirectional stations, where neither Contours nor Patterns uses it, so
        // every FM station spends this draw.
        const double beam = random_.Range(0, 360);
        Contours(key, s, {{"3000", reach * 0.55}, {"500", reach}}, beam);
        Patterns(key, s, beam);
        return record;
    }

    // Same plan as FmStation, for one TVSTATIO record in its field order.
    std::vector<std::string> TvStation() {
        static const std::array<uint32_t, 5> bannerWeights{82, 6, 5, 4, 3};
        const TSite s = Site(CodesOf("TVBANNER"), bannerWeights);
        const bool digital = random_.Chance(0.6);
        const std::string callSign = calls_.Next(TKind::Tv, s.Country, digital);
        // Channels 2 to 69; the four bands below give the visual carrier: channel 2 gives 55.25, 5
        // gives 77.25, 7 gives 175.25, 13 gives 211.25, 14 gives 471.25 and 69 gives 801.25.
        const int channel = 2 + static_cast<int>(random_.Below(68));
        double frequency = 0;
        if (channel <= 4) {
            frequency = 55.25 + 6 * (channel - 2);
        } else if (channel <= 6) {
            frequency = 77.25 + 6 * (channel - 5);
        } else if (channel <= 13) {
            frequency = 175.25 + 6 * (channel - 7);
        } else {
            frequency = 471.25 + 6 * (channel - 14);
        }
        const std::string& cls = CodesOf("TVCLASS")[random_.Below(5)];
        // VLP tops out at 10, LP at 2000 and every other class at 1000000; even the top value
        // formats as 9 bytes, within ERPVAV's 10.
        const double maxErp = cls == "VLP" ? 10 : cls == "LP" ? 2000 : 1000000;
        const double visual = std::round(random_.Range(0.05, 1.0) * maxErp * 10) / 10;
        const double visualPeak =
            s.Directional ? std::round(visual * random_.Range(1.0, 1.6) * 10) / 10 : visual;
        static const std::array<const char*, 4> limits{"", "", "USA", "MEX"};
        static const std::array<const char*, 4> offsets{"+", "-", "0", " "};
        // The aural fields ERPAAV and ERPAPK hold a tenth of the visual ones; ALLOC_ZONE is 1 to
        // 3, and ERPATA is 1 for digital stations, the same draw that chose the -DT suffix.
        const std::vector<std::string> record{
            callSign,
            s.Banner,
            CityText(s),
            s.Province,
            std::to_string(channel),
            Num(frequency, 3),
            cls,
            Num(visual * 0.1, 1),
            Num(visualPeak * 0.1, 1),
            Num(visual, 1),
            Num(visualPeak, 1),
            Packed(s.Lat),
            Packed(s.Lon),
            s.Directional ? "D" : "O",
            Num(random_.Chance(0.5) ? 0 : random_.Range(0.5, 1.5), 1),
            Num(s.Haat, 1),
            Num(s.Ground, 1),
            Num(s.Height, 1),
            Num(s.Ground + s.Height - std::round(random_.Range(0, 10)), 1),
            random_.Pick(limits),
            CodesOf("TVNETWORK")[random_.Below(5)],
            random_.Pick(offsets),
            random_.Chance(0.5) ? "T" : "F",
            std::to_string(1 + random_.Below(3)),
            digital ? "1" : "0",
        };
        const std::string key = Pad(callSign, 12) + Pad(s.Banner, 2);
        // Haat 100 and visual power 100000 give 15 + 4 · 10 · 1 = 55, so GRDA at 33 and GRDB at
        // 55.
        const double reach =
            15 + 4.0 * std::sqrt(s.Haat) * std::pow(std::max(visual, 1.0) / 100000, 0.2);
        const double beam = random_.Range(0, 360);
        Contours(key, s, {{"GRDA", reach * 0.6}, {"GRDB", reach}}, beam);
        Patterns(key, s, beam);
        return record;
    }

    // AM stations get a record only: no contours, no pattern links and no beam draw.
    std::vector<std::string> AmStation() {
        // Percentages over the four AMBANNER codes; Site stops at the last banner, so the fifth
        // weight is never read.
        static const std::array<uint32_t, 5> bannerWeights{85, 6, 5, 4, 0};
        const TSite s = Site(CodesOf("AMBANNER"), bannerWeights);
        const std::string callSign = calls_.Next(TKind::Am, s.Country, false);
        // 530 to 1700 in steps of 10; the channel is the frequency divided by 10, 53 to 170.
        const int frequency = 530 + 10 * static_cast<int>(random_.Below(118));
        // UN is listed twice, so it comes up half the time in each of the two status fields, which
        // are drawn independently.
        static const std::array<const char*, 4> statuses{"UN", "UN", "DA", "ND"};
        return {
            s.Province,
            CityText(s),
            callSign,
            s.Banner,
            CodesOf("AMCLASS")[random_.Below(4)],
            random_.Pick(statuses),
            random_.Pick(statuses),
            Packed(s.Lat),
            Packed(s.Lon),
            Num(frequency, 1),
            std::to_string(frequency / 10),
            CodesOf("AMNETWORK")[random_.Below(4)],
        };
    }

    // The height above average terrain on eight radials, then each protected contour on twelve.
    void Contours(const std::string& key, const TSite& s,
                  const std::vector<std::pair<const char*, double>>& contours, double beam) {
        // Eight HAAT radials at 0, 45 … 315, each the site's Haat times 0.7 to 1.3, never below 5.
        for (int a = 0; a < 360; a += 45) {
            contours_->Append(
                {key, Num(a, 1), Num(std::max(5.0, s.Haat * random_.Range(0.7, 1.3)), 2), "HAAT"});
        }
        // Each named contour gets twelve radials 30 apart, every one scaled by 0.85 to 1.15.
        for (const auto& [name, reach] : contours) {
            for (int a = 0; a < 360; a += 30) {
                double d = reach * random_.Range(0.85, 1.15);
                if (s.Directional) {
                    // Directional stations shrink toward the back: the factor is 1 on the beam and
                    // 0.1 opposite it, so with the beam at 90 the radial at 270 keeps a tenth of
                    // its distance.
                    d *= 0.55 + 0.45 * std::cos((a - beam) * M_PI / 180);
                }
                contours_->Append({key, Num(a, 1), Num(d, 2), name});
            }
        }
    }

    // Year 1985 to 2025, month 1 to 12 and day 1 to 28, so every date exists.
    std::string PatternDate() {
        return DateText(1985 + static_cast<int>(random_.Below(41)),
                        1 + static_cast<int>(random_.Below(12)),
                        1 + static_cast<int>(random_.Below(28)));
    }

    // A directional station has a measured horizontal pattern and sometimes a brief vertical
    // one; an omnidirectional station often points to the shared theoretical patterns.
    void Patterns(const std::string& key, const TSite& s, double beam) {
        // Measured keys come from nextKey_, so they follow the theoretical ones and never repeat;
        // how many draws this method uses depends on the branch taken.
        if (s.Directional) {
            const uint32_t horizontal = nextKey_++;
            patternLinks_->Append({key, std::to_string(horizontal)});
            patternDescs_->Append(
                {std::to_string(horizontal), "H", "PRECISE", "36", PatternDate()});
            const double depth = random_.Range(0.05, 0.4);
            for (int a = 0; a < 360; a += 10) {
                // The relative field 0.5 + 0.5·cos, floored at the drawn depth, is written in
                // decibels: 0 on the beam and, with a depth of 0.1, -20 at the back.
                const double field = std::max(depth, 0.5 + 0.5 * std::cos((a - beam) * M_PI / 180));
                patternPoints_->Append(
                    {std::to_string(horizontal), Num(a, 1), Num(20 * std::log10(field), 2)});
            }
            if (random_.Chance(0.25)) {
                const uint32_t vertical = nextKey_++;
                patternLinks_->Append({key, std::to_string(vertical)});
                patternDescs_->Append(
                    {std::to_string(vertical), "V", "BRIEF", "21", PatternDate()});
                const double tilt = random_.Range(0, 2);
                for (int a = -10; a <= 90; a += 5) {
                    // The floor of 0.01 keeps the logarithm finite and the gain no lower than -40.
                    const double field = std::max(0.01, std::cos((a - tilt) * M_PI / 180));
                    patternPoints_->Append(
                        {std::to_string(vertical), Num(a, 1), Num(20 * std::log10(field), 2)});
                }
            }
        } else if (random_.Chance(0.5)) {
            // Half the omnidirectional stations link to the omnidirectional key; half of those
            // also link to a bay pattern, keys 2 to 13 for 1 to 12 bays.
            patternLinks_->Append({key, std::to_string(kOmniKey)});
            if (random_.Chance(0.5)) {
                const uint32_t bays = 1 + random_.Below(12);
                patternLinks_->Append({key, std::to_string(kOmniKey + bays)});
            }
        }
    }

    // Thirteen descriptions with zero points: key 1 horizontal and undated, keys 2 to 13 vertical
    // with one fixed date; APATDAT.DBF gets no points for them.
    void WriteTheoreticalPatterns() {
        for (uint32_t k = kOmniKey; k <= kTheoreticalCount; ++k) {
            patternDescs_->Append({std::to_string(k), k == kOmniKey ? "H" : "V", "THEORETICAL", "0",
                                   k == kOmniKey ? "" : "19900115"});
        }
    }

    // Names OMNI for key 1 and BAY-01 to BAY-12 for keys 2 to 13, the keys Patterns links
    // omnidirectional stations to.
    uint32_t WriteTheoreticalNames() {
        TTableWriter names(Path("APATKEY.DBF"), {N("PATT_KEY", 7), C("S_NAME", 12)}, sink_);
        names.Append({std::to_string(kOmniKey), "OMNI"});
        for (uint32_t bays = 1; bays < kTheoreticalCount; ++bays) {
            char name[16];
            std::snprintf(name, sizeof name, "BAY-%02u", bays);
            names.Append({std::to_string(kOmniKey + bays), name});
        }
        return names.Close();
    }

    // All twenty provinces and states, with descriptions converted to code page 1252.
    uint32_t WriteProvinces() {
        TTableWriter table(Path("PROVINCE.DBF"),
                           {C("PROVINCE", 2), C("COUNTRY", 2), C("ENGDESC", 30), C("FRNDESC", 30)},
                           sink_);
        for (const TProvince& p : kProvinces) {
            table.Append({p.Code, p.Country, Utf8ToCp1252(p.English), Utf8ToCp1252(p.French)});
        }
        return table.Close();
    }

    // One record per code in family order, 47 in all with the families above.
    uint32_t WriteLookup() {
        TTableWriter table(Path("LOOKUP.DBF"),
                           {C("FIELDNAME", 10), C("CODE", 5), C("ENGDESC", 40), C("FRNDESC", 40)},
                           sink_);
        for (const TLookupFamily& f : LookupFamilies()) {
            for (const TCode& c : f.Codes) {
                table.Append({f.Family, c.Code, Utf8ToCp1252(c.English), Utf8ToCp1252(c.French)});
            }
        }
        return table.Close();
    }

    // Two records per country: the English description, then the French one.
    uint32_t WriteCountries() {
        // Eight records in kCountries order, US first.
        TTableWriter table(Path("CTRYDESC.DBF"), {C("COUNTRY_CO", 2), C("DESCRIPTIO", 40)}, sink_);
        for (const TCode& c : kCountries) {
            table.Append({c.Code, Utf8ToCp1252(c.English)});
            table.Append({c.Code, Utf8ToCp1252(c.French)});
        }
        return table.Close();
    }

    // One stream for the whole run; its position at each call decides every value.
    TRandom random_;
    std::string folder_;
    TSampleRecordSink* sink_;
    // Sum of the city weights, the range of Site's first draw.
    uint32_t totalWeight_ = 0;
    std::vector<std::string> cityNames_;  // code page 1252
    TCallSigns calls_;
    // Next measured pattern key, starting at 14.
    uint32_t nextKey_ = kTheoreticalCount + 1;
    std::unique_ptr<TTableWriter> contours_, patternLinks_, patternDescs_, patternPoints_;
};

}  // namespace

// Zero counts are allowed and give station tables without records but full reference tables;
// negative counts throw before anything is written.
TSampleExtract::TSampleExtract(uint64_t seed, TSize size) : seed_(seed), size_(size) {
    if (size.Fm < 0 || size.Tv < 0 || size.Am < 0) {
        throw Exception("The numbers of stations cannot be negative");
    }
}

// Every table Run writes, in the order ZipTables adds them.
const std::vector<std::string>& TSampleExtract::TableFiles() {
    static const std::vector<std::string> files{"FMSTATIO.DBF", "TVSTATIO.DBF", "AMSTATIO.DBF",
                                                "CONTOURS.DBF", "APATSTAT.DBF", "APATDESC.DBF",
                                                "APATDAT.DBF",  "APATKEY.DBF",  "PROVINCE.DBF",
                                                "LOOKUP.DBF",   "CTRYDESC.DBF"};
    return files;
}

// Runs the generator with an empty folder and the sink, so nothing touches the disk; any failure
// comes back as one Exception with the cause appended.
void TSampleExtract::Generate(TSampleRecordSink& sink) const {
    try {
        TGenerator(seed_, "", &sink).Run(size_);
    } catch (const std::exception& e) {
        throw Exception(std::string("Cannot generate the sample records:\n") + e.what());
    }
}

// Writes the eleven tables into folder and returns their record counts; the same seed and size
// give the same records that Generate hands to a sink.
std::map<std::string, uint32_t> TSampleExtract::WriteTables(const std::string& folder) const {
    try {
        return TGenerator(seed_, folder).Run(size_);
    } catch (const std::exception& e) {
        throw Exception("Cannot write the sample tables into " + folder + ":\n" + e.what());
    }
}

// Zips the tables that WriteTables made in folder, each under subFolder when it is not empty.
// zipPath is created or truncated; on any failure the archive is discarded, the partial file
// removed and an Exception thrown.
void TSampleExtract::ZipTables(const std::string& folder, const std::string& zipPath,
                               const std::string& subFolder) {
    int error = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_error_t z;
        zip_error_init_with_code(&z, error);
        const std::string text = zip_error_strerror(&z);
        zip_error_fini(&z);
        throw Exception("Cannot create " + zipPath + ": " + text);
    }
    // Never returns: it throws after discarding the archive, so the code after each call runs only
    // on success.
    const auto fail = [&](const std::string& what) {
        const std::string text = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        std::filesystem::remove(zipPath);
        throw Exception(text);
    };
    // A fixed date and mode keep the archive the same from one run to the next.
    const zip_uint16_t dosDate = static_cast<zip_uint16_t>(((kExtractYear - 1980) << 9) |
                                                           (kExtractMonth << 5) | kExtractDay);
    for (const std::string& file : TableFiles()) {
        const std::string path = folder + "/" + file;
        const std::string member = subFolder.empty() ? file : subFolder + "/" + file;
        // The file is read when the archive is closed, so the tables must stay in folder until
        // zip_close.
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
        if (source == nullptr) {
            fail("Cannot read " + path);
        }
        // ZIP_FL_OVERWRITE replaces an entry of the same name instead of failing.
        const zip_int64_t index = zip_file_add(archive, member.c_str(), source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive owns the source only once the add succeeds, so a failed add frees it
            // here.
            zip_source_free(source);
            fail("Cannot add " + member + " to " + zipPath);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        // Deflate at level 6, a DOS time of 0 with the fixed extract date (year - 1980 from bit 9,
        // month from bit 5, day in the low five bits), and Unix mode 0644 for a regular file in
        // the upper 16 bits of the external attributes.
        if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 6) != 0 ||
            zip_file_set_dostime(archive, i, 0, dosDate, 0) != 0 ||
            zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
            fail("Cannot describe " + member + " in " + zipPath);
        }
    }
    // Reading, compressing and writing happen here; a failure goes through fail like the others.
    if (zip_close(archive) != 0) {
        fail("Cannot write " + zipPath);
    }
}

}  // namespace kv
