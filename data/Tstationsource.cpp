/*
 * Holds the part both station readers share. It builds the in-memory tables from the reader's own
 * definitions plus the pattern tables common to both, maps a service kind to its table and hot
 * list, and rewraps failures under the reader's name. Walking a list, converting the current row
 * and building a hot list run through here and call the reader's FillRecord, FillHotList and
 * GetAssociatedPattern. Code families come from codeLists_, which calls EnsureLoaded to load one
 * when it is first needed.
 */
#include "data/Tstationsource.h"

#include "common/Exceptions.h"

namespace kv {

namespace {

using F = TFieldType;

// Any kind other than ttFm and ttTv reads as "Am".
const char* KindName(TTxType kind) {
    return kind == ttFm ? "Fm" : kind == ttTv ? "Tv" : "Am";
}

}  // namespace

// codeLists_ is declared before readerName_, so it is initialised first and copies the name before
// std::move empties it; swapping the two members' declarations would hand it a moved-from string.
TStationSource::TStationSource(std::string readerName, const TStationSourceTables& tables)
    : ClientDataSetFm("ClientDataSetFm", tables.Fm),
      ClientDataSetTv("ClientDataSetTv", tables.Tv),
      ClientDataSetAm("ClientDataSetAm", tables.Am),
      ClientDataSetContour("ClientDataSetContour", tables.Contour),
      ClientDataSetPatternList("ClientDataSetPatternList",
                               {{"CallSignBanner", F::Text, 14}, {"Key", F::Integer, 0}}),
      ClientDataSetPatternDesc("ClientDataSetPatternDesc", {{"Key", F::Integer, 0},
                                                            {"Orientation", F::Text, 1},
                                                            {"Type", F::Text, 12},
                                                            {"PointCount", F::SmallInt, 0},
                                                            {"Date", F::Date, 0}}),
      ClientDataSetPatternData("ClientDataSetPatternData", tables.PatternData),
      ClientDataSetPatternListByCallSign("ClientDataSetPatternListByCallSign",
                                         {{"PatternKey", F::SmallInt, 0},
                                          {"CallSign", F::Text, 12},
                                          {"BannerCode", F::Text, tables.PatternListBannerWidth},
                                          {"City", F::Text, 30},
                                          {"PatternOrientation", F::Text, 1},
                                          {"PatternType", F::Text, 15},
                                          {"PatternPointsCount", F::SmallInt, 0},
                                          {"PatternDate", F::DateTime, 0}}),
      codeLists_(readerName, [this](TCodeFamily family) { EnsureLoaded(family); }),
      readerName_(std::move(readerName)) {}

TStationSource::~TStationSource() = default;

// For example, ttTv with "StationListCity" gives "TvStationListCity", the name of the public
// wrapper.
std::string TStationSource::KindOperation(TTxType kind, const std::string& operation) {
    return KindName(kind) + operation;
}

// Called here only from catch handlers, because it works on the exception already in flight.
void TStationSource::Failed(const std::string& operation) const {
    RethrowWithContext(readerName_ + "::" + operation + " has failed.");
}

TClientDataSet& TStationSource::StationTable(TTxType kind) {
    return kind == ttFm ? ClientDataSetFm : kind == ttTv ? ClientDataSetTv : ClientDataSetAm;
}

const TClientDataSet& TStationSource::StationTable(TTxType kind) const {
    return kind == ttFm ? ClientDataSetFm : kind == ttTv ? ClientDataSetTv : ClientDataSetAm;
}

bool TStationSource::ListStations(TTxType kind, const TStationQuery& query) {
    // Indexed by query.By, so the order must follow TBy: City is 0 and Circle is 6, giving
    // "StationListCircle" (with ttAm, "AmStationListCircle").
    static const char* const kOperations[] = {"StationListCity",     "StationListAllCity",
                                              "StationListCallSign", "StationListAllCallSign",
                                              "StationListChannels", "StationListAllChannels",
                                              "StationListCircle"};
    return RunList(kind, KindOperation(kind, kOperations[query.By]), query);
}

bool TStationSource::MoveStation(TTxType kind, const std::string& operation, int move) {
    try {
        TClientDataSet& table = StationTable(kind);
        // A negative move goes to the first row, zero to the next and a positive one to the last;
        // the result is whether the cursor is on a row. No return follows the catch because Failed
        // never returns.
        return move < 0 ? table.First() : move == 0 ? table.Next() : table.Last();
    } catch (...) {
        Failed(operation);
    }
}

void TStationSource::RecordToStation(TTxType kind, TTx& station, bool withPatterns) {
    try {
        // Clearing first keeps values from an earlier record out of fields the current row does
        // not set.
        station.Reset();
        FillRecord(kind, station);
        // AM records take no patterns; the cast relies on the FM and TV records being TStation.
        if (withPatterns && kind != ttAm)
            GetAssociatedPattern(static_cast<TStation&>(station));
    } catch (...) {
        // Yields names such as "RecordToTvStation", matching the public wrappers.
        Failed(std::string("RecordTo") + KindName(kind) + "Station");
    }
}

bool TStationSource::IsHotListBuilt(const TTxType& kind) const {
    // A kind past ttAm would index beyond the three entries of hotListBuilt_.
    if (kind > ttAm)
        return false;
    return hotListBuilt_[kind];
}

void TStationSource::BuildHotList(const TTxType& kind) {
    // For an unknown kind IsHotListBuilt answers false, so control reaches the throw below.
    if (IsHotListBuilt(kind))
        return;
    if (kind > ttAm)
        throw Exception("Unknown tx type");
    TCCHotList& list = kind == ttFm ? FmHotList : kind == ttTv ? TvHotList : AmHotList;
    // Emptied first so that a rebuild after ResetHotLists or after a failed fill starts from
    // nothing.
    list.ResetList();
    try {
        FillHotList(kind, list);
    } catch (...) {
        // Half a list would pass for the whole one.
        list.ResetList();
        throw;
    }
    // Marked only after a complete fill, so a failed build is tried again on the next call.
    hotListBuilt_[kind] = true;
}

void TStationSource::ResetHotLists() {
    for (TCCHotList* list : {&FmHotList, &TvHotList, &AmHotList}) list->ResetList();
    // With every flag cleared, the next BuildHotList fills each list again.
    for (bool& built : hotListBuilt_) built = false;
}

bool TStationSource::PatternKeyMove(const std::string& operation, int move,
                                    std::string& callSignBanner, int& key) {
    try {
        TClientDataSet& d = ClientDataSetPatternList;
        // Uses the same move encoding as MoveStation; the key and banner are written only when a
        // row was reached, so on false the caller's values stay as they were.
        const bool moved = move < 0 ? d.First() : move == 0 ? d.Next() : d.Last();
        if (moved) {
            key = d.GetInt("Key");
            callSignBanner = d.GetText("CallSignBanner");
        }
        return moved;
    } catch (...) {
        Failed(operation);
    }
}

// ---- code lists ------------------------------------------------------------------------------

void TStationSource::DestroyAllStringList() {
    // Every family is dropped and loads again when it is next asked for.
    codeLists_.Reset();
}

// Each line supplies one family's accessors from the header, bound to its code family; the
// province accessors are written out below because they also need a country.
KV_CODE_LIST_ACCESSORS(TStationSource, FmBanner, cfFmBanner)
KV_CODE_LIST_ACCESSORS(TStationSource, TvBanner, cfTvBanner)
KV_CODE_LIST_ACCESSORS(TStationSource, AmBanner, cfAmBanner)
KV_CODE_LIST_ACCESSORS(TStationSource, FmClass, cfFmClass)
KV_CODE_LIST_ACCESSORS(TStationSource, TvClass, cfTvClass)
KV_CODE_LIST_ACCESSORS(TStationSource, AmClass, cfAmClass)
KV_CODE_LIST_ACCESSORS(TStationSource, FmNetwork, cfFmNetwork)
KV_CODE_LIST_ACCESSORS(TStationSource, TvNetwork, cfTvNetwork)
KV_CODE_LIST_ACCESSORS(TStationSource, AmNetwork, cfAmNetwork)
KV_CODE_LIST_ACCESSORS(TStationSource, Country, cfCountry)

void TStationSource::GetProvinceCodeList(std::vector<std::string>& list,
                                         const std::string& country) {
    try {
        // The province family is refilled for this country before it is read. A failure here is
        // named after this accessor, while the read below reports its own failures under the name
        // passed to it.
        SetProvinceList(country);
    } catch (...) {
        Failed("GetProvinceCodeList");
    }
    codeLists_.Codes(cfProvince, "GetProvinceCodeList", list);
}

void TStationSource::GetProvinceDescList(std::vector<std::string>& list, const std::string& country,
                                         const TLanguage& language) {
    try {
        SetProvinceList(country);
    } catch (...) {
        Failed("GetProvinceDescList");
    }
    codeLists_.Descs(cfProvince, "GetProvinceDescList", list, language);
}

void TStationSource::GetProvinceDescList(std::vector<std::string>& list,
                                         const std::string& country) {
    // Uses the language last given to SetLanguage, which is lgEnglish until one is set.
    GetProvinceDescList(list, country, language_);
}

std::string TStationSource::GetProvinceDesc(const std::string& province, const std::string& country,
                                            const TLanguage& language) {
    try {
        SetProvinceList(country);
    } catch (...) {
        Failed("GetProvinceDesc");
    }
    return codeLists_.Desc(cfProvince, "GetProvinceDesc", province, language);
}

std::string TStationSource::GetProvinceDesc(const std::string& province,
                                            const std::string& country) {
    return GetProvinceDesc(province, country, language_);
}

}  // namespace kv
