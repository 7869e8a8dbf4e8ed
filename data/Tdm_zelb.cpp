/*
 * Reads a broadcast station extract kept as dBASE tables in one folder, and answers the
 * station-source services from it: finds, lists, contours, antenna patterns, code lists and hot
 * lists. The folder comes from a recent-folders list kept in the registry, or from the user when
 * that folder is missing. Every table is opened through OpenTable, which takes a shared read lock
 * on the folder (counted by TReading, so nested reads share one lock) and draws the file from a
 * cache. Queries are dBASE expressions built by the GetExpression methods and run through
 * TXbRelation; CopyRows then copies the matching records into the in-memory datasets. The
 * province-to-country map and the code lists are loaded on first use and dropped on every
 * Disconnect.
 */
#include "data/Tdm_zelb.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "common/Changefolder.h"
#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "common/Showmsg.h"
#include "data/Tstationrow.h"
#include "model/Geobox.h"
#include "model/Rad2sexagstringint.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbexpression.h"
#include "xbase/Txbfield.h"
#include "xbase/Txbrelation.h"
#include "xbase/Txbtable.h"
#include "xbase/Txbtablecache.h"
#include "xbase/Xberror.h"

namespace kv {

namespace {

// Registry key and value-name prefix under which the recent-folders list is stored.
const char* const kMruKey = "Software\\Orvant\\Misc";
const char* const kMruPrefix = "ZELBDir";

// How a table field is read into its dataset field.
enum class TRead { Text, Integer, Float, Date, Gain };

// One field copy: the table's field name, how its stored bytes are converted, and the dataset
// field that receives the value.
struct TCopy {
    const char* TableField;
    TRead Read;
    const char* DataField;
};

// The copy of a service's station table, from the row description.
std::vector<TCopy> StationCopy(TTxType kind) {
    // Columns that are not in the table, or that have no source field, are skipped. Any read kind
    // other than integer, float, date or gain is copied as text.
    std::vector<TCopy> copy;
    for (const TStationField& field : StationFields(kind)) {
        const TStationColumn& column = field.Extract;
        if (!column.InTable || column.Source == nullptr)
            continue;
        const TRead read = column.Read == TFieldRead::Integer ? TRead::Integer
                           : column.Read == TFieldRead::Float ? TRead::Float
                           : column.Read == TFieldRead::Date  ? TRead::Date
                           : column.Read == TFieldRead::Gain  ? TRead::Gain
                                                              : TRead::Text;
        copy.push_back({column.Source, read, field.Name});
    }
    return copy;
}

// Built once at start-up. CopyRows caches field positions by the address of these lists, so they
// must stay put for the program's life.
const std::vector<TCopy> kFmCopy = StationCopy(ttFm);
const std::vector<TCopy> kTvCopy = StationCopy(ttTv);
const std::vector<TCopy> kAmCopy = StationCopy(ttAm);

// The contour table's fields, in the order they are copied into ClientDataSetContour.
const std::vector<TCopy> kContourCopy = {
    {"CALLS_BANR", TRead::Text, "CallSignBanner"},
    {"AZIMUTH", TRead::Float, "Azimuth_deg"},
    {"VALU_DIST", TRead::Float, "ValueDist"},
    {"NAME", TRead::Text, "Name"},
};

// APATDESC fields for ClientDataSetPatternDesc. PATT_DATE is a packed CCYYMMDD text and is
// converted by PackedDate.
const std::vector<TCopy> kPatternDescCopy = {
    {"PATT_KEY", TRead::Integer, "Key"}, {"HOR_VER", TRead::Text, "Orientation"},
    {"PATT_TYPE", TRead::Text, "Type"},  {"NUMPOINTS", TRead::Integer, "PointCount"},
    {"PATT_DATE", TRead::Date, "Date"},
};
// APATSTAT rows link a 14-character call-sign-and-banner key to a pattern key.
const std::vector<TCopy> kPatternListCopy = {
    {"CALLS_BANR", TRead::Text, "CallSignBanner"},
    {"PATT_KEY", TRead::Integer, "Key"},
};
// Pattern points. Gain is read with TRead::Gain, so any positive value is clamped to 0.
const std::vector<TCopy> kPatternDataCopy = {
    {"PATT_KEY", TRead::Integer, "Key"},
    {"ANGLE", TRead::Float, "Angle"},
    {"GAIN", TRead::Gain, "Gain"},
};
// APATKEY rows name a theoretical pattern's type, such as "OMNI" or "BAY-04".
const std::vector<TCopy> kPatternTheoNameCopy = {
    {"PATT_KEY", TRead::Integer, "Key"},
    {"S_NAME", TRead::Text, "Name"},
};

using F = TFieldType;

// The contour dataset's definition. The names must match kContourCopy's DataField entries, because
// CopyRows looks them up by name.
std::vector<TFieldDef> ContourFields() {
    return {{"CallSignBanner", F::Text, 16},
            {"Azimuth_deg", F::Float, 0},
            {"ValueDist", F::Float, 0},
            {"Name", F::Text, 4}};
}

// A CCYYMMDD text as a date; 0 when the year is 0 or missing. An impossible date throws.
TDateTime PackedDate(const std::string& text) {
    // For example, "19990315" gives year 1999, month 3 and day 15. "0000..." or an empty text
    // gives year 0, and so returns 0.
    const int year = LeadingInteger(text.substr(0, 4));
    if (year == 0)
        return 0;
    // Positions are clamped to the text's length, so a short text yields empty month or day parts
    // instead of throwing out_of_range from substr.
    return EncodeDate(year, LeadingInteger(text.substr(std::min<size_t>(4, text.size()), 2)),
                      LeadingInteger(text.substr(std::min<size_t>(6, text.size()), 2)));
}

// Appends blanks and cuts to n code page 1252 characters.
std::string Fill(const std::string& text, size_t n) {
    // Padding and cutting happen on the code page bytes, so a character such as "é" counts as one,
    // not as its two UTF-8 bytes. For example, "CBC" filled to 5 gives "CBC" followed by two
    // blanks.
    std::string bytes = Utf8ToCp1252(text);
    bytes.append(n, ' ');
    return Cp1252ToUtf8(bytes.substr(0, n));
}

std::string TrimUpper(const std::string& text) {
    return UpperCase(Trim(text));
}

// Used only to name the file in error messages.
std::string LowerFileName(const std::string& fileName) {
    return LowerCase(fileName);
}

// Leaves out the records whose banner is "XX", in every FM and TV station read.
const char* const kBannerFilterFmTv = "UPPER(BANNER) <> \"XX\"";
// Filled to the field's width: dBASE's "<>" compares only as many characters as the literal
// holds, and "XX" must stay.
const char* const kBannerFilterAm = "UPPER(BANNER) <> \"X \"";

}  // namespace

// Keeps the folder's read lock for as long as any TReading is alive. Only the outermost instance
// takes the lock and only the last one released frees it, so FindStation can hold one lock across
// the station and pattern reads it makes.
class TDM_ZELB::TReading {
  public:
    explicit TReading(TDM_ZELB& dm) : dm_(dm) {
        // If taking the lock throws, the depth is restored before rethrowing, so the next read
        // tries to lock again.
        if (dm_.readDepth_++ == 0) {
            try {
                dm_.LockForReading();
            } catch (...) {
                --dm_.readDepth_;
                throw;
            }
        }
    }
    // Only the outermost reading ever reached the Lock call, so only the last destructor unlocks.
    ~TReading() {
        if (--dm_.readDepth_ == 0)
            dm_.readLock_.Unlock();
    }
    TReading(const TReading&) = delete;
    TReading& operator=(const TReading&) = delete;

  private:
    TDM_ZELB& dm_;
};

// The lock goes with the table's life: released after the table is closed. The table borrows
// the files the reader keeps (tables_); closing it closes no file.
struct TDM_ZELB::TOpenTable {
    // Reading is declared first, so it is built before the table is opened and destroyed after
    // Owned. The table therefore closes while the lock is still held.
    explicit TOpenTable(TDM_ZELB& dm) : Reading(dm) {}
    TReading Reading;
    // Owned holds the handle from the cache; Table is the pointer every reader uses.
    std::unique_ptr<TXbTable> Owned;
    TXbTable* Table = nullptr;
};

// The base receives the field lists of the FM, TV and AM station datasets, the contour dataset and
// the pattern-point dataset (Key, Angle, Gain). The theoretical-name dataset is a member of this
// class.
TDM_ZELB::TDM_ZELB()
    : TStationSource("TDM_ZELB",
                     {ExtractStationTable(ttFm),
                      ExtractStationTable(ttTv),
                      ExtractStationTable(ttAm),
                      ContourFields(),
                      {{"Key", F::SmallInt, 0}, {"Angle", F::Float, 0}, {"Gain", F::Float, 0}}}),
      ClientDataSetPatternTheoName("ClientDataSetPatternTheoName",
                                   {{"Key", F::SmallInt, 0}, {"Name", F::Text, 12}}) {}

// Releases the hot lists and the code lists, as any disconnection does.
TDM_ZELB::~TDM_ZELB() {
    Disconnect();
}

// ---- connection ------------------------------------------------------------------------------

void TDM_ZELB::InitMru() {
    // Folders offered when the registry holds no recent list.
    const std::vector<std::string> defaults = {"K:\\APPS\\BCST\\ZELB\\DATA",
                                               "X:\\APPS\\BCST\\ZELB\\DATA", "C:\\ZELB\\DATA"};
    // Rebuilt at every use, so the list always reflects what the registry holds now.
    mru_.reset();
    mru_ = std::make_unique<TMRU>(kMruKey, kMruPrefix, 3, false, &defaults);
}

// Connecting only picks a folder: no table is opened here.
void TDM_ZELB::Connect() {
    if (connected_)
        return;
    try {
        InitMru();
        // The most recent folder is tried first. If it is empty or missing, the user is asked
        // whether to browse for one.
        std::string folder = (*mru_)[0];
        if (!folder.empty() && DirectoryExistsNoMsg(folder)) {
            ChangeAliasPath(folder);
        } else {
            const std::string first =
                Tr(language_, "Failed to locate the Broadcast DBase directory.",
                   "Ne peut trouver le répertoire base de données de radiodiffusion.");
            const std::string second =
                Tr(language_,
                   "Do you want to browse your hard drives to locate the\nBroadcast DBase files ?",
                   "Désirez-vous indiquer à quel endroit se trouve ce répertoire?");
            const std::string caption =
                Tr(language_, "Broadcast Database Directory Not Found", "Répertoire non trouvé");
            // Declining the question or cancelling the browse both throw the "failed to locate"
            // message. The catch below then wraps it in the connection failure.
            if (ShowMsg(first + "\n" + second, caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
                throw Exception(first);
            if (!ChangeDatabase())
                throw Exception(first);
        }
        // Set last, because ChangeAliasPath calls Disconnect, which clears the flag.
        connected_ = true;
    } catch (...) {
        // Any failure leaves the reader disconnected, so the next query tries again.
        connected_ = false;
        RethrowWithContext(
            Tr(language_, "Connection to dBase failed.", "Connexion à dBase a échoué."));
    }
}

// Connects to a given folder without asking anything or touching the recent list. A missing folder
// throws, with the folder's name on its own line.
void TDM_ZELB::ConnectTo(const std::string& folder) {
    if (!DirectoryExistsNoMsg(folder))
        throw Exception(
            Tr(language_, "Connection to dBase failed.", "Connexion à dBase a échoué.") + "\n" +
            folder);
    ChangeAliasPath(folder);
    connected_ = true;
}

// Dropping the hot lists and the code lists makes the next use read them again, possibly from
// another folder.
void TDM_ZELB::Disconnect() {
    connected_ = false;
    ResetHotLists();
    DestroyAllStringList();
}

// Returns false when the user cancels or picks the folder already in use. Otherwise it switches to
// the chosen folder, puts it first in the recent list and saves that list.
bool TDM_ZELB::ChangeDatabase() {
    try {
        TChangeFolderRequest request;
        request.Current = path_;
        request.Language = language_;
        InitMru();
        mru_->GetList(request.Recent);
        std::string chosen;
        if (!AskChangeFolder(request, chosen) || chosen == path_)
            return false;
        ChangeAliasPath(chosen);
        mru_->Add(chosen);
        mru_->SaveToRegistry();
        return true;
    } catch (...) {
        RethrowWithContext("TDM_ZELB::ChangeDatabase has failed.");
    }
}

// Every folder switch first drops everything read from the old folder.
void TDM_ZELB::ChangeAliasPath(const std::string& folder) {
    Disconnect();
    path_ = folder;
    // The trailing separator lets every table path be built as path_ + fileName. For example,
    // "C:\ZELB\DATA" becomes "C:\ZELB\DATA/".
    if (!path_.empty() && path_.back() != '/')
        path_ += '/';
}

// Connects first, so the path is set unless the connection failed.
std::string TDM_ZELB::GetDBasePath() {
    Connect();
    return path_;
}

void TDM_ZELB::LockForReading() {
    // Without a folder there is nothing to lock. This happens only when reading without connecting
    // first.
    if (path_.empty())
        return;
    // Only a folder our update has worked in can be installed into while we read, and such a
    // folder has the working subfolder from the update's system check on, long before its
    // install. A folder without it (never updated by us, or on media we cannot write) is read
    // without the lock; so is one whose lock file we may neither open nor create: whoever can
    // update it, it is not us. The lock file's own open tells both (no working folder: ENOENT
    // or ENOTDIR, Unavailable), in one call less than a look at the folder first.
    // No messages are processed while waiting (an install holds the lock only for its moves): a
    // read started from an event handler meanwhile would find this read's lock half taken.
    const TFolderLock::TResult result = readLock_.Lock(TFolderLock::ReadLockPath(path_),
                                                       TFolderLock::Shared, ReadLockWait, {}, true);
    // Only Busy refuses the read. Every other result lets it go ahead, with or without a lock
    // held.
    if (result == TFolderLock::Busy)
        throw Exception(Tr(language_,
                           "The broadcasting folder " + path_ +
                               " is being updated. Please try again when the update has ended.",
                           "Le répertoire de radiodiffusion " + path_ +
                               " est en cours de mise à jour. Veuillez essayer à nouveau à la "
                               "fin de la mise à jour."));
}

// Every table read goes through here, so the read lock is held for each table's life. Pass connect
// as false to skip Connect.
std::unique_ptr<TDM_ZELB::TOpenTable> TDM_ZELB::OpenTable(const std::string& fileName,
                                                          bool connect) {
    if (connect)
        Connect();
    // The lock is taken before the cache is consulted, as the next comment requires.
    auto open = std::make_unique<TOpenTable>(*this);
    // Under the read lock just taken: the kept files are checked against what the folder holds
    // now, so a read never uses a table or index an install has replaced since the last one.
    if (!tables_)
        tables_ = std::make_shared<TXbTableCache>();
    try {
        open->Owned = tables_->Open(path_ + fileName);
    } catch (const EXbaseError& e) {
        // The engine context's message for the same failure.
        throw Exception(e.Detail.empty() ? XbErrorText(e.Code)
                                         : XbErrorText(e.Code) + "\n" + e.Detail);
    }
    // Table points into Owned. It stays valid until the returned object is destroyed.
    open->Table = open->Owned.get();
    return open;
}

// ---- table reads -----------------------------------------------------------------------------

namespace {

// Copies every record of the relation into the dataset, field by field in the order given. The
// table's field positions are resolved once per kept table and list, not per call or row.
void CopyRows(TXbTable& table, TXbRelation& relation, TClientDataSet& dataSet,
              const std::vector<TCopy>& copy) {
    // The table's field positions are looked up by name. A name the table lacks gives -1, which is
    // rejected just below with the field and the table's path.
    std::vector<const char*> names;
    names.reserve(copy.size());
    for (const TCopy& c : copy) names.push_back(c.TableField);
    TDbfFile& file = table.File();
    const std::vector<int>& fields = file.FieldIndexes(names);
    for (size_t i = 0; i < copy.size(); ++i)
        if (fields[i] < 0)
            throw EXbaseError(xbFieldName, std::string(copy[i].TableField) + " in " + table.Path());
    // The dataset's positions too, found by name once per dataset and list: a position is
    // taken again only while the dataset's field there still has the very name.
    struct TTargets {
        const TClientDataSet* DataSet;
        const std::vector<TCopy>* Copy;
        std::vector<int> Fields;
    };
    // Cache of dataset positions, one entry per dataset and copy list, held per thread. An entry
    // is used only after its positions are checked against the dataset's current field names, so a
    // redefined dataset is never written at stale positions.
    thread_local std::vector<TTargets> known;
    auto same = [&](const TTargets& k) {
        if (k.DataSet != &dataSet || k.Copy != &copy || k.Fields.size() != copy.size())
            return false;
        const std::vector<TFieldDef>& defs = dataSet.Fields();
        for (size_t i = 0; i < copy.size(); ++i)
            if (k.Fields[i] < 0 || static_cast<size_t>(k.Fields[i]) >= defs.size() ||
                defs[static_cast<size_t>(k.Fields[i])].Name != copy[i].DataField)
                return false;
        return true;
    };
    auto hit = std::find_if(known.begin(), known.end(), same);
    if (hit == known.end()) {
        TTargets found{&dataSet, &copy, {}};
        for (const TCopy& c : copy) found.Fields.push_back(dataSet.FieldIndex(c.DataField));
        // Any stale entry for the same pair is removed before the new one goes in. The list is
        // capped by dropping its oldest entry.
        std::erase_if(known,
                      [&](const TTargets& k) { return k.DataSet == &dataSet && k.Copy == &copy; });
        if (known.size() >= 64)
            known.erase(known.begin());
        known.push_back(std::move(found));
        hit = known.end() - 1;
    }
    const std::vector<int>& targets = hit->Fields;
    // Controls are re-enabled on both the normal and the exception path, so a failed read never
    // leaves the dataset with its controls disabled.
    dataSet.DisableControls();
    try {
        // Only the records the relation selects are visited, in the relation's order.
        for (bool more = relation.Top(); more; more = relation.Skip()) {
            const uint8_t* record = table.Record();
            dataSet.Append();
            for (size_t i = 0; i < copy.size(); ++i) {
                const std::string_view raw = file.FieldBytes(record, fields[i]);
                if (copy[i].Read == TRead::Text) {
                    if (std::all_of(raw.begin(), raw.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
                        // ASCII is its own UTF-8: cut and trimmed in place, copied once.
                        std::string_view text = raw.substr(0, 256);
                        while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
                            text.remove_suffix(1);
                        dataSet.SetText(targets[i], std::string(text));
                        continue;
                    }
                    // Non-ASCII text is converted from code page 1252 to UTF-8 first, then cut to
                    // 256 bytes and right-trimmed.
                    std::string text = Cp1252ToUtf8(raw);
                    if (text.size() > 256)
                        text.resize(256);
                    dataSet.SetText(targets[i], TrimRight(text));
                    continue;
                }
                // A number is read from ASCII only, so from the stored bytes as from their UTF-8
                // text (which no field of up to 128 bytes makes longer than 256 bytes at the
                // digits); a date is cut at byte positions, so from the text.
                if (raw.size() <= 128 && copy[i].Read == TRead::Integer) {
                    dataSet.SetInt(targets[i], LeadingInteger(raw));
                    continue;
                }
                if (raw.size() <= 128 && copy[i].Read == TRead::Float) {
                    dataSet.SetFloat(targets[i], LeadingFloat(raw));
                    continue;
                }
                // Dates, and fields longer than 128 bytes, are converted to UTF-8 first and cut to
                // 256 bytes before parsing.
                std::string text = raw.size() <= 128 && copy[i].Read != TRead::Date
                                       ? std::string(raw)
                                       : Cp1252ToUtf8(raw);
                if (text.size() > 256)
                    text.resize(256);
                switch (copy[i].Read) {
                    case TRead::Integer:
                        dataSet.SetInt(targets[i], LeadingInteger(text));
                        break;
                    case TRead::Float:
                        dataSet.SetFloat(targets[i], LeadingFloat(text));
                        break;
                    case TRead::Date:
                        dataSet.SetFloat(targets[i], PackedDate(text));
                        break;
                    // Gains above 0 dB are not physical in the extract's patterns.
                    case TRead::Gain:
                        // For example, "1.5" becomes 0 and "-3.2" stays -3.2.
                        dataSet.SetFloat(targets[i], std::min(0.0, LeadingFloat(text)));
                        break;
                    case TRead::Text:
                        break;
                }
            }
        }
    } catch (...) {
        dataSet.EnableControls();
        throw;
    }
    dataSet.EnableControls();
}

}  // namespace

// Replaces the kind's station dataset with the table's records that match the expression, leaves
// the cursor on the last of them, and returns whether any matched. Any kind other than FM or TV
// reads the AM table.
bool TDM_ZELB::ReadStationTable(TTxType kind, const std::string& expression) {
    const char* fileName = kind == ttFm   ? "FMSTATIO.DBF"
                           : kind == ttTv ? "TVSTATIO.DBF"
                                          : "AMSTATIO.DBF";
    // The dataset's range and index are cleared before it is emptied, so the rows stay in table
    // order.
    TClientDataSet& dataSet = StationTable(kind);
    try {
        // A read gives its rows in table order, whatever order an earlier list left: a find
        // converts the last matching record of the table.
        dataSet.CancelRange();
        dataSet.SetIndexFieldNames("");
        dataSet.EmptyDataSet();
        auto open = OpenTable(fileName);
        // The caller's expression is bracketed so the banner filter holds whatever it contains.
        std::string query = kind == ttAm ? kBannerFilterAm : kBannerFilterFmTv;
        // With no expression, every record passing the banner filter is read. For example,
        // "CHANNEL = 5" becomes "(CHANNEL = 5) .AND. UPPER(BANNER) <> "XX"".
        if (!expression.empty())
            query = "(" + expression + ") .AND. " + query;
        TXbRelation relation(*open->Table);
        if (!relation.QuerySet(query))
            throw Exception(relation.Error());
        CopyRows(*open->Table, relation, dataSet,
                 kind == ttFm   ? kFmCopy
                 : kind == ttTv ? kTvCopy
                                : kAmCopy);
    } catch (...) {
        // Every failure, including a refused query, is rethrown naming the file in lower case.
        RethrowWithContext("Unable to open " + LowerFileName(fileName));
    }
    // Last leaves the cursor on the final matching record. FindStation converts that one.
    dataSet.Last();
    return !dataSet.IsEmpty();
}

bool TDM_ZELB::OpenFmStationTable(const std::string& expression) {
    return ReadStationTable(ttFm, expression);
}
bool TDM_ZELB::OpenTvStationTable(const std::string& expression) {
    return ReadStationTable(ttTv, expression);
}
bool TDM_ZELB::OpenAmStationTable(const std::string& expression) {
    return ReadStationTable(ttAm, expression);
}

// The same pattern as ReadStationTable, but with no banner filter and no index reset. The caller's
// expression is the whole query.
bool TDM_ZELB::OpenContourTable(const std::string& expression) {
    try {
        ClientDataSetContour.EmptyDataSet();
        auto open = OpenTable("CONTOURS.DBF");
        TXbRelation relation(*open->Table);
        if (!relation.QuerySet(expression))
            throw Exception(relation.Error());
        CopyRows(*open->Table, relation, ClientDataSetContour, kContourCopy);
    } catch (...) {
        RethrowWithContext("Unable to open contours.dbf");
    }
    ClientDataSetContour.Last();
    return !ClientDataSetContour.IsEmpty();
}

// ---- expressions -----------------------------------------------------------------------------

std::string TDM_ZELB::GetExpressionStationCallSignBanner(const std::string& callSign,
                                                         const std::string& banner) const {
    // Both literals are filled to the field widths (12 and 2), so dBASE's prefix "=" becomes an
    // exact match. For example, "CBC" is filled with nine blanks and so cannot match "CBCT".
    return "UPPER(CALL_SIGN) = " + XbQuoteLiteral(Fill(TrimUpper(callSign), 12)) +
           " .AND. UPPER(BANNER) = " + XbQuoteLiteral(Fill(TrimUpper(banner), 2));
}

// A prefix is matched with dBASE's "=", which compares only as many characters as the literal
// holds: exactly "begins with", whatever character follows the prefix.
std::string TDM_ZELB::GetExpressionStationCity(const std::string& city) const {
    // An empty city gives no condition, so the list holds every station that passes the banner
    // filter.
    if (city.empty())
        return std::string();
    return "UPPER(CITY) = " + XbQuoteLiteral(TrimUpper(city));
}

std::string TDM_ZELB::GetExpressionStationCallSign(const std::string& callSign) const {
    if (callSign.empty())
        return std::string();
    // Not filled, so the call sign is matched as a prefix, just as the city is.
    return "UPPER(CALL_SIGN) = " + XbQuoteLiteral(TrimUpper(callSign));
}

std::string TDM_ZELB::GetExpressionStationChannel(const int& channel) const {
    return " CHANNEL = " + std::to_string(channel);
}

std::string TDM_ZELB::GetExpressionStationCircle(const double& radius,
                                                 const TGeoCoord& centre) const {
    // GeoBox gives the box's south-west and north-east corners around the centre. The pole flags
    // it sets are not used here.
    TGeoCoord sw, ne;
    bool northPole = false, southPole = false;
    GeoBox(centre, radius, sw, ne, northPole, southPole);
    const std::string s = sw.LatStringInt();
    const std::string n = ne.LatStringInt();
    TGeoCoord swWest = sw, neWest = ne;
    // Longitudes are negated before formatting, so the table is compared with west positive. The
    // west corner then gives the high bound h and the east corner the low bound l.
    swWest.SetLonRad(-sw.GetLonRad());
    neWest.SetLonRad(-ne.GetLonRad());
    const std::string l = neWest.LonStringInt();
    const std::string h = swWest.LonStringInt();
    // When l is at most h, the box does not cross the ±180° meridian and one longitude range
    // suffices. Otherwise the box wraps, and the condition is split into [l, π) or [−π, h].
    if (LeadingInteger(l) <= LeadingInteger(h))
        return " Latitude <= " + n + " .AND. Latitude >= " + s + " .AND.  Longitude >= " + l +
               " .AND. Longitude <= " + h;
    const std::string p = Rad2SexagStringInt(M_PI);
    return " Latitude <= " + n + " .AND. Latitude >= " + s + " .AND. ( (Longitude >= " + l +
           " .AND. Longitude < " + p + ") .OR.  (Longitude >= -" + p + " .AND. Longitude <= " + h +
           "))";
}

std::string TDM_ZELB::GetExpressionContour(const std::string& callSign, const std::string& banner,
                                           const std::string& name) const {
    // Matches the 14-character key: the call sign filled to 12, then the banner filled to 2. The
    // contour name is quoted as given, not trimmed or upper-cased.
    return "UPPER(CALLS_BANR) = " +
           XbQuoteLiteral(Fill(TrimUpper(callSign), 12) + Fill(TrimUpper(banner), 2)) +
           " .AND. UPPER(NAME) = " + XbQuoteLiteral(name);
}

// ---- find and lists --------------------------------------------------------------------------

bool TDM_ZELB::FindStation(TTxType kind, const std::string& callSign, const std::string& banner,
                           TTx& station, bool withPatterns) {
    // Any failure is reported through Failed under the kind's StationFind name.
    try {
        // One lock for the station and its patterns: all from the same extract.
        Connect();
        TReading reading(*this);
        const bool found =
            ReadStationTable(kind, GetExpressionStationCallSignBanner(callSign, banner));
        // The station is built from the dataset's current row, which ReadStationTable left on the
        // last match.
        if (found)
            RecordToStation(kind, station, withPatterns);
        return found;
    } catch (...) {
        Failed(KindOperation(kind, "StationFind"));
    }
}

bool TDM_ZELB::RunList(TTxType kind, const std::string& operation, const TStationQuery& query) {
    // A city or call-sign list without a prefix is the whole list, and fails under its name.
    std::string name = operation;
    std::string expression, sortField;
    switch (query.By) {
        case TStationQuery::City:
        case TStationQuery::AllCity:
            if (query.Text.empty())
                name = KindOperation(kind, "StationListAllCity");
            // These sort fields are dataset field names applied after the read, not table fields.
            sortField = "City";
            break;
        case TStationQuery::CallSign:
        case TStationQuery::AllCallSign:
            if (query.Text.empty())
                name = KindOperation(kind, "StationListAllCallSign");
            sortField = "CallSign";
            break;
        case TStationQuery::Channel:
        case TStationQuery::AllChannels:
            // For example, an AM list of all channels is sorted by Frequency_kHz, while every
            // other channel list is sorted by Channel.
            sortField = kind == ttAm && query.By == TStationQuery::AllChannels ? "Frequency_kHz"
                                                                               : "Channel";
            break;
        case TStationQuery::Circle:
            sortField = "Longitude";
            break;
    }
    try {
        // The expression is built inside the operation, so a refusal carries its name too.
        switch (query.By) {
            case TStationQuery::City:
            case TStationQuery::AllCity:
                expression = GetExpressionStationCity(query.Text);
                break;
            case TStationQuery::CallSign:
            case TStationQuery::AllCallSign:
                expression = GetExpressionStationCallSign(query.Text);
                break;
            case TStationQuery::Channel:
                // Only Channel filters by number. AllChannels leaves the expression empty and
                // reads every station.
                expression = GetExpressionStationChannel(query.ChannelNumber);
                break;
            case TStationQuery::AllChannels:
                break;
            case TStationQuery::Circle:
                expression = GetExpressionStationCircle(query.Radius, query.Centre);
                break;
        }
        const bool found = ReadStationTable(kind, expression);
        TClientDataSet& dataSet = StationTable(kind);
        // The index sets the order the caller walks. First then puts the cursor on the first row
        // in that order.
        dataSet.SetIndexFieldNames(sortField);
        dataSet.First();
        return found;
    } catch (...) {
        Failed(name);
    }
}

// ---- records ---------------------------------------------------------------------------------

void TDM_ZELB::FillRecord(TTxType kind, TTx& station) {
    // The province lookup loads the province map the first time it is needed.
    ApplyExtractRow(kind, StationTable(kind), station);
    // The extract's stations carry no country: their province's gives it.
    station.SetCountryCode(GetCountryCodeForProvinceCode(station.GetProvinceCode()));
}

// ---- contours --------------------------------------------------------------------------------

bool TDM_ZELB::ReadContour(const std::string& callSign, const std::string& banner,
                           const std::string& name, TPattern& pattern) {
    try {
        // The pattern is cleared whether or not anything was found, so a miss leaves it empty
        // rather than stale.
        bool found = OpenContourTable(GetExpressionContour(callSign, banner, name));
        pattern.Clear();
        if (found) {
            // Sorting by name and azimuth puts the points in azimuth order before they are added.
            ClientDataSetContour.SetIndexFieldNames("CallSignBanner;Name;Azimuth_deg");
            ClientDataSetContour.First();
            GetContourFromCds(pattern);
        }
        return found;
    } catch (...) {
        RethrowWithContext("TDM_ZELB::ReadContour has failed.");
    }
}

// Each contour fails as the read it is.
bool TDM_ZELB::NamedContour(const std::string&, const std::string& callSign,
                            const std::string& banner, const std::string& name, TPattern& pattern) {
    // The operation name is ignored: failures carry ReadContour's own context.
    return ReadContour(callSign, banner, name, pattern);
}

// Adds every row of the contour dataset, in its current index order, as an (azimuth, value) point.
// The cursor is put back where it was.
void TDM_ZELB::GetContourFromCds(TPattern& pattern) {
    TClientDataSet& d = ClientDataSetContour;
    if (d.IsEmpty())
        return;
    const int mark = d.RecNo();
    const int azimuth = d.FieldIndex("Azimuth_deg");
    const int value = d.FieldIndex("ValueDist");
    d.DisableControls();
    for (bool more = d.First(); more; more = d.Next())
        pattern.Add(d.GetFloat(azimuth), d.GetFloat(value));
    d.MoveTo(mark);
    d.EnableControls();
}

// ---- provinces, dates, hot lists ---------------------------------------------------------------

void TDM_ZELB::SetCountryCodeForProvinceCode() {
    try {
        // The map is dropped first, so a failed read leaves nothing loaded and the next lookup
        // tries again.
        provinceCountry_.reset();
        std::vector<std::pair<std::string, std::string>> map;
        auto open = OpenTable("PROVINCE.DBF");
        TXbField province(*open->Table, "province");
        TXbField country(*open->Table, "country");
        for (bool more = open->Table->Top(); more; more = open->Table->Skip())
            map.emplace_back(UpperCase(Trim(province.Str())), Trim(country.Str()));
        // Kept only when complete: a map that failed half way would answer wrongly until the
        // next disconnection.
        provinceCountry_ = std::move(map);
    } catch (...) {
        RethrowWithContext("TDM_ZELB::SetCountryCodeForProvinceCode has failed.");
    }
}

// Loads the map on first use. The code given is upper-cased but not trimmed before the comparison.
// The first matching entry wins, and an unknown code returns an empty country.
std::string TDM_ZELB::GetCountryCodeForProvinceCode(const std::string& province) {
    if (!provinceCountry_)
        SetCountryCodeForProvinceCode();
    const std::string wanted = UpperCase(province);
    for (const auto& [upperCode, country] : *provinceCountry_)
        if (upperCode == wanted)
            return country;
    return std::string();
}

// Returns the file's last modification time as a date with its time of day as the fraction. For
// example, 12:00:00 adds 43200/86400 = 0.5. A missing file, or a failed stat, gives 0.
TDateTime TDM_ZELB::GetDbDate(const std::string& fileName) {
    try {
        Connect();
        const std::string path = path_ + fileName;
        struct stat st {};
        if (!FileExistsNoMsg(path) || stat(path.c_str(), &st) != 0)
            return 0;
        std::tm local{};
        time_t when = st.st_mtime;
        // The time is taken in the local time zone.
        localtime_r(&when, &local);
        return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
               (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
    } catch (...) {
        RethrowWithContext("TDM_ZELB::GetDbDate has failed.");
    }
}

// Walks every record of the kind's table, in table order, with no banner filter. Any kind other
// than FM or TV reads the AM table.
void TDM_ZELB::FillHotList(TTxType kind, TCCHotList& list) {
    const char* fileName = kind == ttFm   ? "FMSTATIO.DBF"
                           : kind == ttTv ? "TVSTATIO.DBF"
                                          : "AMSTATIO.DBF";
    auto open = OpenTable(fileName);
    TXbField callSign(*open->Table, "CALL_SIGN");
    TXbField banner(*open->Table, "BANNER");
    TXbField city(*open->Table, "CITY");
    for (bool more = open->Table->Top(); more; more = open->Table->Skip())
        list.BuildList(callSign.Str().c_str(), banner.Str().c_str(), city.Str().c_str());
}

// ---- antenna patterns ------------------------------------------------------------------------

std::string TDM_ZELB::GetExpressionAntPatternListCallSignBanner(const std::string& callSign,
                                                                const std::string& banner) const {
    // Not an expression: the 14-character key, the call sign filled to 12 followed by the banner
    // filled to 2.
    return Fill(TrimUpper(callSign), 12) + Fill(TrimUpper(banner), 2);
}

// Only the station's rows are read, through the table's call-sign index, at every call: a list
// kept from an earlier read would pair an installed extract's patterns with the old one's keys.
bool TDM_ZELB::OpenAntPatternListTable(const std::string& key) {
    // The range and index are cleared before the dataset is emptied, so the copy starts from a
    // plain dataset.
    TClientDataSet& d = ClientDataSetPatternList;
    try {
        d.CancelRange();
        d.SetIndexFieldNames("");
        d.EmptyDataSet();
        auto open = OpenTable("APATSTAT.DBF");
        TXbRelation relation(*open->Table);
        // The key is already full width, so the prefix "=" matches this station only.
        if (!relation.QuerySet("CALLS_BANR = " + XbQuoteLiteral(key)))
            throw Exception(relation.Error());
        CopyRows(*open->Table, relation, d, kPatternListCopy);
        d.SetIndexFieldNames("CallSignBanner");
        // The range limits the cursor to the key, as a filter over the rows just read.
        d.SetRange({key});
    } catch (...) {
        RethrowWithContext("Unable to open apatstat.dbf");
    }
    return !d.IsEmpty();
}

bool TDM_ZELB::AntPatternKeyList(const std::string& callSign, const std::string& banner) {
    try {
        bool found =
            OpenAntPatternListTable(GetExpressionAntPatternListCallSignBanner(callSign, banner));
        if (found)
            ClientDataSetPatternList.First();
        return found;
    } catch (...) {
        RethrowWithContext("TDM_ZELB::AntPatternKeyList has failed.");
    }
}

// Used against APATDESC, APATDAT and APATKEY alike.
std::string TDM_ZELB::GetExpressionAntPattern(const int& key) const {
    return "PATT_KEY = " + std::to_string(key);
}

bool TDM_ZELB::ReadPatternTable(const std::string& fileName, const std::string& expression,
                                TClientDataSet& dataSet) {
    try {
        // A read gives its rows in table order, whatever order an earlier list left: a find
        // converts the last matching record of the table.
        dataSet.CancelRange();
        dataSet.SetIndexFieldNames("");
        dataSet.EmptyDataSet();
        auto open = OpenTable(fileName);
        TXbRelation relation(*open->Table);
        if (!relation.QuerySet(expression))
            throw Exception(relation.Error());
        // The copy list is chosen by the dataset's identity. Any dataset other than the
        // description or point dataset is copied as the theoretical-name dataset.
        CopyRows(*open->Table, relation, dataSet,
                 &dataSet == &ClientDataSetPatternDesc   ? kPatternDescCopy
                 : &dataSet == &ClientDataSetPatternData ? kPatternDataCopy
                                                         : kPatternTheoNameCopy);
    } catch (...) {
        RethrowWithContext("Unable to open " + LowerFileName(fileName));
    }
    dataSet.Last();
    return !dataSet.IsEmpty();
}

bool TDM_ZELB::OpenAntPatternDescTable(const std::string& expression) {
    // Each wrapper pairs one table with the dataset that receives it.
    return ReadPatternTable("APATDESC.DBF", expression, ClientDataSetPatternDesc);
}
bool TDM_ZELB::OpenAntPatternDataTable(const std::string& expression) {
    return ReadPatternTable("APATDAT.DBF", expression, ClientDataSetPatternData);
}
bool TDM_ZELB::OpenAntPatternTheoNameTable(const std::string& expression) {
    return ReadPatternTable("APATKEY.DBF", expression, ClientDataSetPatternTheoName);
}

bool TDM_ZELB::AntPatternDesc(int key, TAntennaPattern& pattern) {
    try {
        // The pattern is cleared even when the key is absent.
        bool found = OpenAntPatternDescTable(GetExpressionAntPattern(key));
        pattern.Clear();
        if (found)
            GetAntPatternDescFromCds(pattern);
        return found;
    } catch (...) {
        RethrowWithContext("TDM_ZELB::AntPatternDesc has failed.");
    }
}

void TDM_ZELB::GetAntPatternDescFromCds(TAntennaPattern& pattern) {
    const TClientDataSet& d = ClientDataSetPatternDesc;
    const std::string type = Trim(d.GetText("Type"));
    // Any type other than "THEORETICAL" or "BRIEF", including an empty one, is taken as precise.
    const TAntennaPatternType kind = type == "THEORETICAL" ? aptTheoretical
                                     : type == "BRIEF"     ? aptBrief
                                                           : aptPrecise;
    pattern.SetType(kind);
    pattern.SetDate(d.GetFloat("Date"));
    // Every pattern in the extract is in dB. An orientation of "H" is horizontal; anything else is
    // vertical.
    pattern.SetUnit(guDb);
    pattern.SetOrientation(Trim(d.GetText("Orientation")) == "H" ? poHorizontal : poVertical);
    pattern.SetKey(d.GetInt("Key"));
    // Only theoretical patterns look up their named type, which reads one more table.
    if (kind == aptTheoretical)
        pattern.SetTheoType(GetPatternTheoType(d.GetInt("Key")));
}

TAntennaPatternTheoreticalType TDM_ZELB::GetPatternTheoType(const int& key) {
    if (!OpenAntPatternTheoNameTable(GetExpressionAntPattern(key)))
        return attUnknown;
    // For example, "OMNI" gives attOmni and "BAY-04" gives the type whose value is 4. A name
    // outside OMNI and BAY-01 to BAY-12, or a key without a row, gives attUnknown.
    const std::string name = TrimUpper(ClientDataSetPatternTheoName.GetText("Name"));
    if (name == "OMNI")
        return attOmni;
    for (int bays = 1; bays <= 12; ++bays)
        if (name == FormatC("BAY-%02d", bays))
            return TAntennaPatternTheoreticalType(bays);
    return attUnknown;
}

bool TDM_ZELB::AntPatternData(int key, TAntennaPattern& pattern) {
    try {
        bool found = OpenAntPatternDataTable(GetExpressionAntPattern(key));
        if (found) {
            // Sorting by angle adds the points in increasing angle.
            ClientDataSetPatternData.SetIndexFieldNames("Angle");
            ClientDataSetPatternData.First();
            GetAntPatternDataFromCds(pattern);
        }
        return found;
    } catch (...) {
        RethrowWithContext("TDM_ZELB::AntPatternData has failed.");
    }
}

// Replaces the pattern's points with every row of the point dataset, in index order. The key
// becomes that of the last row. The cursor is restored after the controls are re-enabled.
void TDM_ZELB::GetAntPatternDataFromCds(TAntennaPattern& pattern) {
    TClientDataSet& d = ClientDataSetPatternData;
    pattern.Clear();
    const int mark = d.RecNo();
    d.DisableControls();
    int key = pattern.GetKey();
    for (bool more = d.First(); more; more = d.Next()) {
        pattern.Add(d.GetFloat("Angle"), d.GetFloat("Gain"));
        key = d.GetInt("Key");
    }
    pattern.SetKey(key);
    d.EnableControls();
    d.MoveTo(mark);
}

bool TDM_ZELB::AntPattern(int key, TAntennaPattern& pattern) {
    try {
        // The description and the points from the same extract.
        Connect();
        TReading reading(*this);
        // Reset clears the pattern before the description is read.
        pattern.Reset();
        if (!AntPatternDesc(key, pattern))
            return false;
        // A theoretical pattern of known type has no stored points. The point dataset is emptied
        // so no earlier pattern's points remain in it.
        if (pattern.GetType() == aptTheoretical && pattern.GetTheoType() != attUnknown) {
            // The model computes such a pattern from its type.
            ClientDataSetPatternData.EmptyDataSet();
            return true;
        }
        // Any other pattern is found only if its points are.
        return AntPatternData(key, pattern);
    } catch (...) {
        RethrowWithContext("TDM_ZELB::AntPattern has failed.");
    }
}

void TDM_ZELB::GetAssociatedPattern(TStation& station) {
    std::string callSignBanner;
    int key = 0;
    // Every key listed for the station is read and added, even when its description is missing.
    // AntPattern's result is not checked.
    if (AntPatternKeyList(station.GetCallSign(), station.GetBannerCode()) &&
        AntPatternKeyFirst(callSignBanner, key)) {
        // The list moves while each pattern is read; walk a copy of the station's rows.
        std::vector<std::pair<std::string, int>> rows;
        do rows.emplace_back(callSignBanner, key);
        while (AntPatternKeyNext(callSignBanner, key));
        for (const auto& [name, patternKey] : rows) {
            TAntennaPattern work;
            AntPattern(patternKey, work);
            work.SetCallSignBanner2(name);
            station.AddAntPat(work);
        }
    }
    // The last pattern with points becomes the default. For example, horizontal sizes 0, 36 and 0
    // choose position 1. When no pattern has points, the default is left as it was.
    int position = 0, chosen = -1;
    for (TAntennaPattern* p = station.GetFirstHorAntPat(); p;
         p = station.GetNextHorAntPat(), ++position)
        if (p->Size() > 0)
            chosen = position;
    if (chosen >= 0)
        station.SetDefaultHorAntPat(chosen);
    position = 0;
    chosen = -1;
    for (TAntennaPattern* p = station.GetFirstVerAntPat(); p;
         p = station.GetNextVerAntPat(), ++position)
        if (p->Size() > 0)
            chosen = position;
    if (chosen >= 0)
        station.SetDefaultVerAntPat(chosen);
}

// One pass over each of the three tables, joined in memory, instead of one station query per
// pattern.
bool TDM_ZELB::PatternListByCallSign(const TTxType& kind, const std::string& callSign) {
    // Fills the output with one row per pattern description of each station whose key starts with
    // the call sign. Only stations present in the FM or TV station table are listed.
    TClientDataSet& out = ClientDataSetPatternListByCallSign;
    try {
        out.EmptyDataSet();
        Connect();
        TReading reading(*this);  // the three tables from the same extract
        // An empty call sign returns false after the output is emptied and the lock taken, without
        // reading any table.
        if (callSign.empty())
            return false;
        const std::string prefix = TrimUpper(callSign);

        struct TLink {
            std::string CallsBanr;
            int Key;
        };
        std::vector<TLink> links;
        {
            auto open = OpenTable("APATSTAT.DBF");
            TXbRelation relation(*open->Table);
            // Upper-cased prefix match on the 14-character key, so one call sign matches all of
            // its banners.
            if (!relation.QuerySet("UPPER(CALLS_BANR) = " + XbQuoteLiteral(prefix)))
                throw Exception(relation.Error());
            TXbField calls(*open->Table, "CALLS_BANR");
            TXbField key(*open->Table, "PATT_KEY");
            for (bool more = relation.Top(); more; more = relation.Skip())
                links.push_back({calls.Str(), LeadingInteger(key.Str())});
        }
        if (links.empty())
            return false;

        struct TDesc {
            std::string Orientation, Type, Date;
            int Points;
        };
        std::map<int, std::vector<TDesc>> descs;
        // Every linked key gets an entry up front, so take keeps only the descriptions of linked
        // patterns and a key without any gives an empty list.
        for (const TLink& l : links) descs[l.Key];
        {
            auto open = OpenTable("APATDESC.DBF");
            TXbField key(*open->Table, "PATT_KEY"), orientation(*open->Table, "HOR_VER"),
                type(*open->Table, "PATT_TYPE"), points(*open->Table, "NUMPOINTS"),
                date(*open->Table, "PATT_DATE");
            auto take = [&] {
                auto it = descs.find(LeadingInteger(key.Str()));
                if (it != descs.end())
                    it->second.push_back({TrimRight(orientation.Str()), TrimRight(type.Str()),
                                          date.Str(), LeadingInteger(points.Str())});
            };
            // A few patterns: one lookup each (the engine seeks them in the key's tag); many:
            // one pass over the table. Either way each key's rows come in table order.
            if (descs.size() * 64 < open->Table->RecordCount()) {
                for (const auto& [patternKey, unused] : descs) {
                    TXbRelation relation(*open->Table);
                    if (!relation.QuerySet(GetExpressionAntPattern(patternKey)))
                        throw Exception(relation.Error());
                    for (bool more = relation.Top(); more; more = relation.Skip()) take();
                }
            } else {
                for (bool more = open->Table->Top(); more; more = open->Table->Skip()) take();
            }
        }

        std::map<std::string, std::string> cities;  // call sign and banner, filled -> city
        {
            // Any kind other than FM reads the TV table.
            auto open = OpenTable(kind == ttFm ? "FMSTATIO.DBF" : "TVSTATIO.DBF");
            TXbRelation relation(*open->Table);
            // CALL_SIGN is 12 characters wide, so the prefix is cut to 12 before matching.
            if (!relation.QuerySet("UPPER(CALL_SIGN) = " + XbQuoteLiteral(prefix.substr(0, 12))))
                throw Exception(relation.Error());
            TXbField call(*open->Table, "CALL_SIGN"), banner(*open->Table, "BANNER"),
                city(*open->Table, "CITY");
            for (bool more = relation.Top(); more; more = relation.Skip())
                cities.emplace(Fill(TrimUpper(call.Str()), 12) + Fill(TrimUpper(banner.Str()), 2),
                               city.Str());  // the first record of a station wins
        }

        // The output's fields found once, not at every row.
        const int patternKeyField = out.FieldIndex("PatternKey"),
                  callSignField = out.FieldIndex("CallSign"),
                  bannerField = out.FieldIndex("BannerCode"), cityField = out.FieldIndex("City"),
                  orientationField = out.FieldIndex("PatternOrientation"),
                  typeField = out.FieldIndex("PatternType"),
                  pointsField = out.FieldIndex("PatternPointsCount"),
                  dateField = out.FieldIndex("PatternDate");
        out.DisableControls();
        try {
            for (const TLink& l : links) {
                const std::string bytes = Utf8ToCp1252(l.CallsBanr);
                // The link's key is split at byte 12 of its code page form, giving the call sign
                // and the banner.
                const std::string call = Trim(Cp1252ToUtf8(bytes.substr(0, 12)));
                const std::string banner =
                    Trim(Cp1252ToUtf8(bytes.size() > 12 ? bytes.substr(12, 2) : std::string()));
                auto station = cities.find(Fill(UpperCase(call), 12) + Fill(UpperCase(banner), 2));
                // Links whose station is not in the station table, for example one under the "XX"
                // banner, give no row.
                if (station == cities.end())
                    continue;
                for (const TDesc& d : descs[l.Key]) {
                    // For example, "THEORETICAL" is shown as "Theoretical".
                    std::string kindText = LowerCase(d.Type);
                    if (!kindText.empty())
                        kindText = UpperCase(kindText.substr(0, 1)) + kindText.substr(1);
                    out.Append();
                    out.SetInt(patternKeyField, l.Key);
                    out.SetText(callSignField, call);
                    out.SetText(bannerField, banner);
                    out.SetText(cityField, TrimRight(station->second));
                    out.SetText(orientationField, d.Orientation);
                    out.SetText(typeField, kindText);
                    out.SetInt(pointsField, d.Points);
                    out.SetFloat(dateField, PackedDate(d.Date));
                }
            }
        } catch (...) {
            out.EnableControls();
            throw;
        }
        out.EnableControls();
        out.First();
        return !out.IsEmpty();
    } catch (...) {
        // Every failure is rethrown under this context text.
        RethrowWithContext("TFormPatternDatabase::LoadPatternFromDBase failed.");
    }
}

// ---- code lists ------------------------------------------------------------------------------

namespace {

// Indexed directly by a code family's value, so the order here must follow the families' values:
// banners, classes and networks, each for FM, TV and AM.
const char* const kFamilyNames[] = {"FMBANNER", "TVBANNER",  "AMBANNER",  "FMCLASS",  "TVCLASS",
                                    "AMCLASS",  "FMNETWORK", "TVNETWORK", "AMNETWORK"};

int KindOffset(TTxType kind) {
    // Offset of a kind within each family group: FM 0, TV 1, any other kind 2.
    return kind == ttFm ? 0 : kind == ttTv ? 1 : 2;
}

}  // namespace

void TDM_ZELB::LoadLookup(TCodeFamily family) {
    // The list is dropped first and stored only once complete, so a failed load leaves it empty.
    codeLists_[family].reset();
    TCodeList lists;
    auto open = OpenTable("LOOKUP.DBF");
    TXbRelation relation(*open->Table);
    // The family names are our own constants, never user text.
    if (relation.QuerySet("FIELDNAME = '" + std::string(kFamilyNames[family]) + "'") &&
        relation.SortSet("CODE")) {
        TXbField code(*open->Table, "CODE"), english(*open->Table, "ENGDESC"),
            french(*open->Table, "FRNDESC");
        for (bool more = relation.Top(); more; more = relation.Skip()) {
            // The three vectors grow together, one entry per code, in code order.
            lists.Codes.push_back(Trim(code.Str()));
            lists.English.push_back(Trim(english.Str()));
            lists.French.push_back(Trim(french.Str()));
        }
    } else {
        throw Exception(relation.Error());
    }
    codeLists_[family] = std::move(lists);
}

void TDM_ZELB::SetBannerList(const TTxType& kind) {
    try {
        // For example, SetBannerList(ttTv) loads the family one past cfFmBanner, the TV banners.
        LoadLookup(TCodeFamily(cfFmBanner + KindOffset(kind)));
    } catch (...) {
        RethrowWithContext("TDM_ZELB::SetBannerList has failed.");
    }
}

void TDM_ZELB::SetClassList(const TTxType& kind) {
    try {
        LoadLookup(TCodeFamily(cfFmClass + KindOffset(kind)));
    } catch (...) {
        RethrowWithContext("TDM_ZELB::SetClassList has failed.");
    }
}

void TDM_ZELB::SetNetworkList(const TTxType& kind) {
    try {
        LoadLookup(TCodeFamily(cfFmNetwork + KindOffset(kind)));
    } catch (...) {
        RethrowWithContext("TDM_ZELB::SetNetworkList has failed.");
    }
}

void TDM_ZELB::SetCountryList() {
    try {
        codeLists_[cfCountry].reset();
        TCodeList lists;
        auto open = OpenTable("CTRYDESC.DBF");
        // The "Country" tag must exist: its order puts each country's two records next to each
        // other.
        const TMdxFile::TTag* tag = open->Table->Tag("Country");
        if (tag == nullptr)
            throw Exception(XbErrorText(xbTagName) + "\nCountry");
        open->Table->SelectTag(tag);
        TXbField code(*open->Table, "COUNTRY_CO"), text(*open->Table, "DESCRIPTIO");
        // Two records per country in the tag's order: English first, then French.
        bool more = open->Table->Top();
        while (more) {
            lists.Codes.push_back(Trim(code.Str()));
            lists.English.push_back(Trim(text.Str()));
            more = open->Table->Skip();
            // An odd last record gives its country an empty French text. For example, five records
            // yield three codes.
            lists.French.push_back(more ? Trim(text.Str()) : std::string());
            if (more)
                more = open->Table->Skip();
        }
        codeLists_[cfCountry] = std::move(lists);
    } catch (...) {
        RethrowWithContext("TDM_ZELB::SetCountryList has failed.");
    }
}

// The province table is small: it is read whole and filtered here, comparing the country
// exactly (dBASE's "=" would take a one-letter country for a prefix).
void TDM_ZELB::SetProvinceList(const std::string& country) {
    try {
        const std::string wanted = TrimUpper(country);
        // The list is reread only when the country changes. DestroyAllStringList clears the held
        // country.
        if (wanted == provinceCountry_held_)
            return;
        codeLists_[cfProvince].reset();
        struct TRow {
            std::string Code, English, French;
        };
        std::vector<TRow> rows;
        auto open = OpenTable("PROVINCE.DBF");
        TXbField code(*open->Table, "PROVINCE"), countryField(*open->Table, "COUNTRY"),
            english(*open->Table, "ENGDESC"), french(*open->Table, "FRNDESC");
        for (bool more = open->Table->Top(); more; more = open->Table->Skip())
            if (TrimUpper(countryField.Str()) == wanted)
                rows.push_back({Trim(code.Str()), Trim(english.Str()), Trim(french.Str())});
        // Codes are sorted in code page byte order; the stable sort keeps the table order among
        // equal codes.
        std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
            return Utf8ToCp1252(a.Code) < Utf8ToCp1252(b.Code);
        });
        TCodeList lists;
        for (TRow& r : rows) {
            lists.Codes.push_back(std::move(r.Code));
            lists.English.push_back(std::move(r.English));
            lists.French.push_back(std::move(r.French));
        }
        codeLists_[cfProvince] = std::move(lists);
        // The country is stored only after the list is complete, so a failed read is retried.
        provinceCountry_held_ = wanted;
    } catch (...) {
        RethrowWithContext("TDM_ZELB::SetProvinceList has failed.");
    }
}

void TDM_ZELB::DestroyAllStringList() {
    TStationSource::DestroyAllStringList();
    // The province map and the held province country are dropped with the other lists, so the next
    // use rereads them from the current folder.
    provinceCountry_.reset();
    provinceCountry_held_.clear();
}

// Loads a family only when it is not already held. Provinces are never loaded here, because their
// list needs a country, which SetProvinceList takes.
void TDM_ZELB::EnsureLoaded(TCodeFamily family) {
    if (codeLists_[family])
        return;
    if (family == cfCountry)
        SetCountryList();
    else if (family != cfProvince)
        LoadLookup(family);
}

}  // namespace kv
