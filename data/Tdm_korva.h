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
#include "data/Tstationsource.h"
#include "model/Tam.h"
#include "model/Tantennapattern.h"
#include "model/Tfm.h"
#include "model/Tgeocoord.h"
#include "model/Tpattern.h"
#include "model/Ttv.h"
#include "model/Ttx.h"

namespace kv {

class TDM_KORVA : public TStationSource {
  public:
    // The connection of the registry setting, read when first connecting.
    TDM_KORVA();
    // A given connection, for tools and tests.
    explicit TDM_KORVA(TCentralSettings settings);
    ~TDM_KORVA() override;

    // Connection. The first query connects; a failed connection check asks for a login through
    // the login seam (common/Databaselogin.h) until it succeeds or the login is cancelled.
    void Connect() override;
    void Disconnect() override;
    bool ChangeDatabase() override { return true; }
    bool IsConnected() const override;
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

    // The list queries shared by the three kinds; true when rows were found.
    bool StationListCity(const std::string& city, const TTxType& kind);
    bool StationListCallSign(const std::string& callSign, const TTxType& kind);
    bool StationListChannels(const int& channel, const TTxType& kind);
    bool StationListCircle(const double& radius, const TGeoCoord& centre, const TTxType& kind);

    // Contours: "HAAT", "GRDA", "GRDB", "3000", "500".
    bool ReadContour(const std::string& callSign, const std::string& banner,
                     const std::string& name, TPattern& pattern) override;

    // Antenna patterns.
    bool AntPatternKeyList(const std::string& callSign, const std::string& banner) override;
    bool AntPatternDesc(int key, TAntennaPattern& pattern) override;
    bool AntPatternData(int key, TAntennaPattern& pattern) override;
    bool AntPattern(int key, TAntennaPattern& pattern) override;
    void GetAssociatedPattern(TStation& station) override;
    bool PatternListByCallSign(const TTxType& kind, const std::string& callSign) override;

    // Code lists.
    void SetBannerList(const TTxType& kind) override;
    void SetClassList(const TTxType& kind) override;
    void SetNetworkList(const TTxType& kind) override;
    void SetCountryList() override;
    void SetProvinceList(const std::string& country) override;
    void DestroyAllStringList() override;

  protected:
    bool FindStation(TTxType kind, const std::string& callSign, const std::string& banner,
                     TTx& station, bool withPatterns) override;
    bool RunList(TTxType kind, const std::string& operation, const TStationQuery& query) override;
    void FillRecord(TTxType kind, TTx& station) override;
    bool NamedContour(const std::string& operation, const std::string& callSign,
                      const std::string& banner, const std::string& name,
                      TPattern& pattern) override;
    void FillHotList(TTxType kind, TCCHotList& list) override;
    void EnsureLoaded(TCodeFamily family) override;

  private:
    std::string ConnectFailedText() const;
    // The text is made once connected (see TextOrder).
    bool RunStationQuery(TTxType kind, const std::function<std::string()>& sql,
                         const std::vector<TSqlParam>& params);
    // Text columns for ORDER BY, sorted in byte order on every server.
    std::string TextOrder(std::initializer_list<const char*> columns) const;
    void LoadCodes(TCodeFamily family, const std::function<std::string()>& sql,
                   const std::vector<TSqlParam>& params);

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
    std::string provinceCountryHeld_;
};

}  // namespace kv
