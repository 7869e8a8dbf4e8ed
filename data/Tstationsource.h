#pragma once
// A source of station records: what the extract reader (TDM_ZELB) and the central reader
// (TDM_KORVA) both answer, with the same names, arguments and results, so a caller can take
// either. Find one station; list stations by city, call-sign prefix, channel or circle into the
// in-memory table of the service and walk it; turn its current row into a record; read contours,
// antenna patterns, code lists; build the call-sign hot lists.
//
// Where the two differ on purpose (each reader's header says how): the extract's circle list is
// the circle's bounding box, the central one the circle itself; the extract's city prefix is a
// range of code page 1252 bytes, the central one ignores accents; the central TV and AM lists by
// call sign and by circle come in no set order; a find converts the extract's last matching row
// and the central first one; the hot lists come from the station tables and from the central
// station list; the central limitation code is composed from indicators.
//
// Failures are exceptions whose text begins with "<reader>::<operation> has failed.".

#include <string>
#include <vector>

#include "common/Language.h"
#include "data/Tcchotlist.h"
#include "data/Tclientdataset.h"
#include "data/Tcodelists.h"
#include "model/Tam.h"
#include "model/Tantennapattern.h"
#include "model/Tfm.h"
#include "model/Tgeocoord.h"
#include "model/Tpattern.h"
#include "model/Ttv.h"
#include "model/Ttx.h"

namespace kv {

// The list families, and the question each puts.
struct TStationQuery {
    enum TBy { City, AllCity, CallSign, AllCallSign, Channel, AllChannels, Circle };
    TBy By = AllCity;
    std::string Text;  // city or call-sign prefix
    int ChannelNumber = 0;
    double Radius = 0;  // km
    TGeoCoord Centre;

    static TStationQuery Of(TBy by, std::string text = {}, int channel = 0, double radius = 0,
                            const TGeoCoord& centre = {}) {
        TStationQuery query;
        query.By = by;
        query.Text = std::move(text);
        query.ChannelNumber = channel;
        query.Radius = radius;
        query.Centre = centre;
        return query;
    }
};

// The definitions of the tables that are not station rows, which each reader has its own of.
struct TStationSourceTables {
    std::vector<TFieldDef> Fm, Tv, Am, Contour, PatternData;
    int PatternListBannerWidth = 2;  // of ClientDataSetPatternListByCallSign
};

class TStationSource {
  public:
    virtual ~TStationSource();
    TStationSource(const TStationSource&) = delete;
    TStationSource& operator=(const TStationSource&) = delete;

    // "TDM_ZELB" or "TDM_KORVA", as failures name it.
    const std::string& ReaderName() const { return readerName_; }

    // Connection.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool ChangeDatabase() = 0;
    virtual bool IsConnected() const = 0;
    void SetLanguage(const TLanguage& language) { language_ = language; }
    TLanguage GetLanguage() const { return language_; }

    // Find one station; true when found, the record then filled.
    bool FmStationFind(const std::string& callSign, const std::string& banner, TFm& station,
                       const bool& withPatterns) {
        return FindStation(ttFm, callSign, banner, station, withPatterns);
    }
    bool TvStationFind(const std::string& callSign, const std::string& banner, TTv& station,
                       const bool& withPatterns) {
        return FindStation(ttTv, callSign, banner, station, withPatterns);
    }
    bool AmStationFind(const std::string& callSign, const std::string& banner, TAm& station) {
        return FindStation(ttAm, callSign, banner, station, false);
    }

    // Lists into the service's table; true when rows were found.
    bool ListStations(TTxType kind, const TStationQuery& query);
#define KV_STATION_LISTS(Kind, kind)                                                          \
    bool Kind##StationListCity(const std::string& city) {                                     \
        return ListStations(kind, TStationQuery::Of(TStationQuery::City, city));              \
    }                                                                                         \
    bool Kind##StationListAllCity() {                                                         \
        return ListStations(kind, TStationQuery::Of(TStationQuery::AllCity));                 \
    }                                                                                         \
    bool Kind##StationListCallSign(const std::string& callSign) {                             \
        return ListStations(kind, TStationQuery::Of(TStationQuery::CallSign, callSign));      \
    }                                                                                         \
    bool Kind##StationListAllCallSign() {                                                     \
        return ListStations(kind, TStationQuery::Of(TStationQuery::AllCallSign));             \
    }                                                                                         \
    bool Kind##StationListChannels(const int& channel) {                                      \
        return ListStations(kind, TStationQuery::Of(TStationQuery::Channel, {}, channel));    \
    }                                                                                         \
    bool Kind##StationListAllChannels() {                                                     \
        return ListStations(kind, TStationQuery::Of(TStationQuery::AllChannels));             \
    }                                                                                         \
    bool Kind##StationListCircle(const double& radius, const TGeoCoord& centre) {             \
        return ListStations(kind,                                                             \
                            TStationQuery::Of(TStationQuery::Circle, {}, 0, radius, centre)); \
    }                                                                                         \
    int Kind##StationListRecordCount() const {                                                \
        return StationTable(kind).RecordCount();                                              \
    }                                                                                         \
    bool Kind##StationFirst() {                                                               \
        return MoveStation(kind, #Kind "StationFirst", -1);                                   \
    }                                                                                         \
    bool Kind##StationNext() {                                                                \
        return MoveStation(kind, #Kind "StationNext", 0);                                     \
    }                                                                                         \
    bool Kind##StationLast() {                                                                \
        return MoveStation(kind, #Kind "StationLast", 1);                                     \
    }
    KV_STATION_LISTS(Fm, ttFm)
    KV_STATION_LISTS(Tv, ttTv)
    KV_STATION_LISTS(Am, ttAm)
#undef KV_STATION_LISTS

    // The current row of a service's table as a record.
    void RecordToFmStation(TFm& station, const bool& withPatterns) {
        RecordToStation(ttFm, station, withPatterns);
    }
    void RecordToTvStation(TTv& station, const bool& withPatterns) {
        RecordToStation(ttTv, station, withPatterns);
    }
    void RecordToAmStation(TAm& station) {
        RecordToStation(ttAm, station, false);
    }

    // Contours: "HAAT", "GRDA", "GRDB", "3000", "500"; true when found.
    bool HAAT(const std::string& callSign, const std::string& banner, TPattern& pattern) {
        return NamedContour("HAAT", callSign, banner, "HAAT", pattern);
    }
    bool ContourGradeA(const std::string& callSign, const std::string& banner, TPattern& pattern) {
        return NamedContour("ContourGradeA", callSign, banner, "GRDA", pattern);
    }
    bool ContourGradeB(const std::string& callSign, const std::string& banner, TPattern& pattern) {
        return NamedContour("ContourGradeB", callSign, banner, "GRDB", pattern);
    }
    bool Contour3000(const std::string& callSign, const std::string& banner, TPattern& pattern) {
        return NamedContour("Contour3000", callSign, banner, "3000", pattern);
    }
    bool Contour500(const std::string& callSign, const std::string& banner, TPattern& pattern) {
        return NamedContour("Contour500", callSign, banner, "500", pattern);
    }
    virtual bool ReadContour(const std::string& callSign, const std::string& banner,
                             const std::string& name, TPattern& pattern) = 0;
    int ContourListRecordCount() const {
        return ClientDataSetContour.RecordCount();
    }

    // Call-sign hot lists, built once per connection.
    void BuildHotList(const TTxType& kind);
    bool IsHotListBuilt(const TTxType& kind) const;

    // Antenna patterns.
    virtual bool AntPatternKeyList(const std::string& callSign, const std::string& banner) = 0;
    bool AntPatternKeyFirst(std::string& callSignBanner, int& key) {
        return PatternKeyMove("AntPatternKeyFirst", -1, callSignBanner, key);
    }
    bool AntPatternKeyNext(std::string& callSignBanner, int& key) {
        return PatternKeyMove("AntPatternKeyNext", 0, callSignBanner, key);
    }
    bool AntPatternKeyLast(std::string& callSignBanner, int& key) {
        return PatternKeyMove("AntPatternKeyLast", 1, callSignBanner, key);
    }
    int AntPatternListRecordCount() const {
        return ClientDataSetPatternList.RecordCount();
    }
    virtual bool AntPatternDesc(int key, TAntennaPattern& pattern) = 0;
    virtual bool AntPatternData(int key, TAntennaPattern& pattern) = 0;
    virtual bool AntPattern(int key, TAntennaPattern& pattern) = 0;
    virtual void GetAssociatedPattern(TStation& station) = 0;
    virtual bool PatternListByCallSign(const TTxType& kind, const std::string& callSign) = 0;

    // Code lists: codes, descriptions in a language (the source's when none is given), and the
    // description of one code (empty when unknown). Each list is loaded when first needed.
    virtual void SetBannerList(const TTxType& kind) = 0;
    virtual void SetClassList(const TTxType& kind) = 0;
    virtual void SetNetworkList(const TTxType& kind) = 0;
    virtual void SetCountryList() = 0;
    virtual void SetProvinceList(const std::string& country) = 0;
    virtual void DestroyAllStringList();

#define KV_STATION_SOURCE_CODE_LIST(Name)                                                \
    void Get##Name##CodeList(std::vector<std::string>& list);                            \
    void Get##Name##DescList(std::vector<std::string>& list, const TLanguage& language); \
    void Get##Name##DescList(std::vector<std::string>& list);                            \
    std::string Get##Name##Desc(const std::string& code, const TLanguage& language);     \
    std::string Get##Name##Desc(const std::string& code);
    KV_STATION_SOURCE_CODE_LIST(FmBanner)
    KV_STATION_SOURCE_CODE_LIST(TvBanner)
    KV_STATION_SOURCE_CODE_LIST(AmBanner)
    KV_STATION_SOURCE_CODE_LIST(FmClass)
    KV_STATION_SOURCE_CODE_LIST(TvClass)
    KV_STATION_SOURCE_CODE_LIST(AmClass)
    KV_STATION_SOURCE_CODE_LIST(FmNetwork)
    KV_STATION_SOURCE_CODE_LIST(TvNetwork)
    KV_STATION_SOURCE_CODE_LIST(AmNetwork)
    KV_STATION_SOURCE_CODE_LIST(Country)
#undef KV_STATION_SOURCE_CODE_LIST
    void GetProvinceCodeList(std::vector<std::string>& list, const std::string& country);
    void GetProvinceDescList(std::vector<std::string>& list, const std::string& country,
                             const TLanguage& language);
    void GetProvinceDescList(std::vector<std::string>& list, const std::string& country);
    std::string GetProvinceDesc(const std::string& province, const std::string& country,
                                const TLanguage& language);
    std::string GetProvinceDesc(const std::string& province, const std::string& country);

    // The service's table of the last list or find.
    TClientDataSet& StationTable(TTxType kind);
    const TClientDataSet& StationTable(TTxType kind) const;

    // The result sets, for views and for callers that walk them.
    TClientDataSet ClientDataSetFm;
    TClientDataSet ClientDataSetTv;
    TClientDataSet ClientDataSetAm;
    TClientDataSet ClientDataSetContour;
    TClientDataSet ClientDataSetPatternList;
    TClientDataSet ClientDataSetPatternDesc;
    TClientDataSet ClientDataSetPatternData;
    TClientDataSet ClientDataSetPatternListByCallSign;

    TCCHotList FmHotList;
    TCCHotList TvHotList;
    TCCHotList AmHotList;

  protected:
    TStationSource(std::string readerName, const TStationSourceTables& tables);

    // "Fm", "Tv" or "Am" followed by the operation: the name a failure gives.
    static std::string KindOperation(TTxType kind, const std::string& operation);
    // Prefixes "<reader>::<operation> has failed." to the failure in flight and throws it on.
    [[noreturn]] void Failed(const std::string& operation) const;

    virtual bool FindStation(TTxType kind, const std::string& callSign, const std::string& banner,
                             TTx& station, bool withPatterns) = 0;
    // The query with the service's table emptied first; the operation names it in failures.
    virtual bool RunList(TTxType kind, const std::string& operation,
                         const TStationQuery& query) = 0;
    // Sets the record (reset first) from the current row.
    virtual void FillRecord(TTxType kind, TTx& station) = 0;
    // The five contours, each failing under the operation's name or under ReadContour's.
    virtual bool NamedContour(const std::string& operation, const std::string& callSign,
                              const std::string& banner, const std::string& name,
                              TPattern& pattern) = 0;
    // Adds every station of the service to the list; a failure leaves the list to be emptied.
    virtual void FillHotList(TTxType kind, TCCHotList& list) = 0;
    // Loads a code family that is not loaded yet, for the accessors.
    virtual void EnsureLoaded(TCodeFamily family) = 0;
    // Forgets the hot lists (at disconnection).
    void ResetHotLists();

    TLanguage language_ = lgEnglish;
    // Each absent until first needed; a load that fails leaves it absent so the next call
    // retries.
    TCodeLists codeLists_;

    // The current row as a record, with the station's patterns when asked.
    void RecordToStation(TTxType kind, TTx& station, bool withPatterns);

  private:
    bool MoveStation(TTxType kind, const std::string& operation, int move);
    bool PatternKeyMove(const std::string& operation, int move, std::string& callSignBanner,
                        int& key);

    std::string readerName_;
    bool hotListBuilt_[3] = {false, false, false};
};

}  // namespace kv
