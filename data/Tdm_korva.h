#pragma once
// The reader of the organisation's central station database: the station services of the
// extract reader (find, list by city, call-sign prefix, channel or circle, records, contours,
// antenna patterns, code lists, hot lists) over SQL. The embedded SQLite file is the default;
// a server (PostgreSQL, Oracle) is reached through ODBC. See TCentralSettings for the setting.
//
// Each query is one standard SQL text with a bound parameter for every value the caller gives;
// the rows are copied into the reader's in-memory tables, which then serve as cursor and source
// of records. Positions are radians, east and north positive. The connection opens with the
// first query and stays open until Disconnect. A query that fails is an error carrying the
// server's reason, never an empty result.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Language.h"
#include "data/Tcchotlist.h"
#include "data/Tcentraldialect.h"
#include "data/Tcentralsettings.h"
#include "data/Tclientdataset.h"
#include "data/Tcodelists.h"
#include "data/Tsqlconnection.h"
#include "model/Tam.h"
#include "model/Tantennapattern.h"
#include "model/Tfm.h"
#include "model/Tgeocoord.h"
#include "model/Tpattern.h"
#include "model/Ttv.h"
#include "model/Ttx.h"

namespace kv {

class TDM_KORVA {
  public:
    // The connection of the registry setting, read when first connecting.
    TDM_KORVA();
    // A given connection, for tools and tests.
    explicit TDM_KORVA(TCentralSettings settings);
    ~TDM_KORVA();
    TDM_KORVA(const TDM_KORVA&) = delete;
    TDM_KORVA& operator=(const TDM_KORVA&) = delete;

    // Connection. The first query connects; a failed connection check asks for a login through
    // the login seam (common/Databaselogin.h) until it succeeds or the login is cancelled.
    void Connect();
    void Disconnect();
    bool ChangeDatabase() { return true; }
    bool IsConnected() const;
    void SetLanguage(const TLanguage& language) { language_ = language; }
    TLanguage GetLanguage() const { return language_; }
    const TCentralDialect& Dialect() const {
        PrepareDialect();
        return dialect_;
    }

    // Runs one SQL text with its parameters, passing each row on.
    void QueryActivation(const std::string& sql, const std::vector<TSqlParam>& params,
                         const TSqlRowHandler& row);
    // The same with the text made once connected: what it says may depend on the server.
    void QueryActivation(const std::function<std::string()>& sql,
                         const std::vector<TSqlParam>& params, const TSqlRowHandler& row);

    // Called at every row a query returns (before it is copied), for progress and measurements
    // such as the time to the first row; empty: nothing is called.
    void SetQueryRowObserver(std::function<void()> observer) { rowObserver_ = std::move(observer); }

    // Texts as they are compared with the database's.
    std::string FormatCallSign(const std::string& callSign) const;
    std::string FormatBanner(const std::string& banner) const;

    // The base query of each kind; each ends in its WHERE clause, so conditions and an order
    // follow.
    std::string GetFmSql() const;
    std::string GetTvSql() const;
    std::string GetAmSql() const;

    // Find one station; the record is filled from the first matching row.
    bool FmStationFind(const std::string& callSign, const std::string& banner, TFm& station,
                       const bool& withPatterns);
    bool TvStationFind(const std::string& callSign, const std::string& banner, TTv& station,
                       const bool& withPatterns);
    bool AmStationFind(const std::string& callSign, const std::string& banner, TAm& station);

    // The list queries shared by the three kinds; true when rows were found.
    bool StationListCity(const std::string& city, const TTxType& kind);
    bool StationListCallSign(const std::string& callSign, const TTxType& kind);
    bool StationListChannels(const int& channel, const TTxType& kind);
    bool StationListCircle(const double& radius, const TGeoCoord& centre, const TTxType& kind);

    bool FmStationListCity(const std::string& city);
    bool TvStationListCity(const std::string& city);
    bool AmStationListCity(const std::string& city);
    bool FmStationListAllCity();
    bool TvStationListAllCity();
    bool AmStationListAllCity();
    bool FmStationListCallSign(const std::string& callSign);
    bool TvStationListCallSign(const std::string& callSign);
    bool AmStationListCallSign(const std::string& callSign);
    bool FmStationListAllCallSign();
    bool TvStationListAllCallSign();
    bool AmStationListAllCallSign();
    bool FmStationListChannels(const int& channel);
    bool TvStationListChannels(const int& channel);
    bool AmStationListChannels(const int& channel);
    bool FmStationListAllChannels();
    bool TvStationListAllChannels();
    bool AmStationListAllChannels();
    bool FmStationListCircle(const double& radius, const TGeoCoord& centre);
    bool TvStationListCircle(const double& radius, const TGeoCoord& centre);
    bool AmStationListCircle(const double& radius, const TGeoCoord& centre);

    int FmStationListRecordCount() const { return ClientDataSetFm.RecordCount(); }
    int TvStationListRecordCount() const { return ClientDataSetTv.RecordCount(); }
    int AmStationListRecordCount() const { return ClientDataSetAm.RecordCount(); }
    bool FmStationFirst();
    bool FmStationNext();
    bool FmStationLast();
    bool TvStationFirst();
    bool TvStationNext();
    bool TvStationLast();
    bool AmStationFirst();
    bool AmStationNext();
    bool AmStationLast();

    void RecordToFmStation(TFm& station, const bool& withPatterns);
    void RecordToTvStation(TTv& station, const bool& withPatterns);
    void RecordToAmStation(TAm& station);

    // Contours: "HAAT", "GRDA", "GRDB", "3000", "500".
    bool HAAT(const std::string& callSign, const std::string& banner, TPattern& pattern);
    bool ContourGradeA(const std::string& callSign, const std::string& banner, TPattern& pattern);
    bool ContourGradeB(const std::string& callSign, const std::string& banner, TPattern& pattern);
    bool Contour3000(const std::string& callSign, const std::string& banner, TPattern& pattern);
    bool Contour500(const std::string& callSign, const std::string& banner, TPattern& pattern);
    bool ReadContour(const std::string& callSign, const std::string& banner,
                     const std::string& name, TPattern& pattern);
    int ContourListRecordCount() const { return ClientDataSetContour.RecordCount(); }

    void BuildHotList(const TTxType& kind);
    bool IsHotListBuilt(const TTxType& kind) const;

    // Antenna patterns.
    bool AntPatternKeyList(const std::string& callSign, const std::string& banner);
    bool AntPatternKeyFirst(std::string& callSignBanner, int& key);
    bool AntPatternKeyNext(std::string& callSignBanner, int& key);
    bool AntPatternKeyLast(std::string& callSignBanner, int& key);
    int AntPatternListRecordCount() const { return ClientDataSetPatternList.RecordCount(); }
    bool AntPatternDesc(int key, TAntennaPattern& pattern);
    bool AntPatternData(int key, TAntennaPattern& pattern);
    bool AntPattern(int key, TAntennaPattern& pattern);
    void GetAssociatedPattern(TStation& station);
    bool PatternListByCallSign(const TTxType& kind, const std::string& callSign);

    // Code lists: codes, descriptions in a language (the module's when none is given), and the
    // description of one code (empty when unknown).
    void SetBannerList(const TTxType& kind);
    void SetClassList(const TTxType& kind);
    void SetNetworkList(const TTxType& kind);
    void SetCountryList();
    void SetProvinceList(const std::string& country);
    void DestroyAllStringList();

#define KV_DM_KORVA_CODE_LIST(Name)                                                      \
    void Get##Name##CodeList(std::vector<std::string>& list);                            \
    void Get##Name##DescList(std::vector<std::string>& list, const TLanguage& language); \
    void Get##Name##DescList(std::vector<std::string>& list);                            \
    std::string Get##Name##Desc(const std::string& code, const TLanguage& language);     \
    std::string Get##Name##Desc(const std::string& code);
    KV_DM_KORVA_CODE_LIST(FmBanner)
    KV_DM_KORVA_CODE_LIST(TvBanner)
    KV_DM_KORVA_CODE_LIST(AmBanner)
    KV_DM_KORVA_CODE_LIST(FmClass)
    KV_DM_KORVA_CODE_LIST(TvClass)
    KV_DM_KORVA_CODE_LIST(AmClass)
    KV_DM_KORVA_CODE_LIST(FmNetwork)
    KV_DM_KORVA_CODE_LIST(TvNetwork)
    KV_DM_KORVA_CODE_LIST(AmNetwork)
    KV_DM_KORVA_CODE_LIST(Country)
#undef KV_DM_KORVA_CODE_LIST
    void GetProvinceCodeList(std::vector<std::string>& list, const std::string& country);
    void GetProvinceDescList(std::vector<std::string>& list, const std::string& country,
                             const TLanguage& language);
    void GetProvinceDescList(std::vector<std::string>& list, const std::string& country);
    std::string GetProvinceDesc(const std::string& province, const std::string& country,
                                const TLanguage& language);
    std::string GetProvinceDesc(const std::string& province, const std::string& country);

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

  private:
    std::string ConnectFailedText() const;
    // The text is made once connected (see TextOrder).
    bool RunStationQuery(TTxType kind, const std::function<std::string()>& sql,
                         const std::vector<TSqlParam>& params);
    bool List(TTxType kind, const std::string& operation, const std::function<bool()>& query);
    bool ListAll(TTxType kind, const std::string& operation,
                 const std::function<std::string()>& order);
    // Text columns for ORDER BY, sorted in byte order on every server.
    std::string TextOrder(std::initializer_list<const char*> columns) const;
    bool Navigate(TTxType kind, const std::string& operation, int move);
    TClientDataSet& StationDataSet(TTxType kind);
    bool PatternKeyMove(const std::string& operation, int move, std::string& callSignBanner,
                        int& key);
    void LoadCodes(TCodeFamily family, const std::function<std::string()>& sql,
                   const std::vector<TSqlParam>& params);
    void EnsureLoaded(TCodeFamily family);

    // The setting and the dialect it gives, read from the registry when first needed; the
    // dialect learns the server's product when connected.
    void PrepareDialect() const;

    bool settingsGiven_ = false;
    mutable bool settingsRead_ = false;
    mutable TCentralSettings settings_;
    mutable TCentralDialect dialect_;
    std::unique_ptr<TSqlConnection> connection_;
    std::function<void()> rowObserver_;
    bool loginPrompt_ = false;
    std::string userName_;
    TLanguage language_ = lgEnglish;
    bool hotListBuilt_[3] = {false, false, false};
    // Each absent until first needed; a load that fails leaves it absent so the next call
    // retries.
    TCodeLists codeLists_{"TDM_KORVA", [this](TCodeFamily family) { EnsureLoaded(family); }};
    std::string provinceCountryHeld_;
};

}  // namespace kv
