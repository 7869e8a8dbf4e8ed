#pragma once
// The reader of the broadcasting extract installed in a folder: finds stations by call sign,
// lists them by city, call-sign prefix, channel or area into in-memory tables, turns the current
// row into a TFm, TTv or TAm record, reads contours, antenna patterns and the code tables, and
// fills the call-sign hot lists. Every read opens its table read-only, selects, copies and
// closes; nothing stays open between calls.
//
// Each read holds the database folder's read lock in shared mode (see common/Tfolderlock.h), so
// it never sees an install half done, and an install waits for it.
//
// User text never becomes part of an expression's structure: the builders quote it as a dBASE
// literal. Prefix searches find every text that begins with the prefix, accented continuations
// included. A query the engine refuses is an error, not an empty result.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/DateTime.h"
#include "common/Language.h"
#include "common/Tfolderlock.h"
#include "common/Tmru.h"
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

class TXbContext;
class TXbTable;

class TDM_ZELB {
  public:
    TDM_ZELB();
    ~TDM_ZELB();
    TDM_ZELB(const TDM_ZELB&) = delete;
    TDM_ZELB& operator=(const TDM_ZELB&) = delete;

    // Connection and folder.
    void Connect();
    // For tools given a folder on their command line: uses that folder as it stands, without
    // the recently-used list or any question. Throws when it is not a folder.
    void ConnectTo(const std::string& folder);
    void Disconnect();
    bool ChangeDatabase();
    void ChangeAliasPath(const std::string& folder);
    std::string GetDBasePath();
    void InitMru();
    void SetLanguage(const TLanguage& language) { language_ = language; }
    TLanguage GetLanguage() const { return language_; }
    bool IsConnected() const { return connected_; }

    // Table reads: fill the dataset with the rows that satisfy the expression; true when at
    // least one row.
    bool OpenFmStationTable(const std::string& expression);
    bool OpenTvStationTable(const std::string& expression);
    bool OpenAmStationTable(const std::string& expression);
    bool OpenContourTable(const std::string& expression);

    // Expression builders.
    std::string GetExpressionStationCallSignBanner(const std::string& callSign,
                                                   const std::string& banner) const;
    std::string GetExpressionStationCity(const std::string& city) const;
    std::string GetExpressionStationCallSign(const std::string& callSign) const;
    std::string GetExpressionStationChannel(const int& channel) const;
    std::string GetExpressionStationCircle(const double& radius, const TGeoCoord& centre) const;
    std::string GetExpressionContour(const std::string& callSign, const std::string& banner,
                                     const std::string& name) const;

    // Find one station; the record is filled from the last matching row.
    bool FmStationFind(const std::string& callSign, const std::string& banner, TFm& station,
                       const bool& withPatterns);
    bool TvStationFind(const std::string& callSign, const std::string& banner, TTv& station,
                       const bool& withPatterns);
    bool AmStationFind(const std::string& callSign, const std::string& banner, TAm& station);

    // Lists.
    bool FmStationListCity(const std::string& city);
    bool TvStationListCity(const std::string& city);
    bool AmStationListCity(const std::string& city);
    bool FmStationListAllCity() { return FmStationListCity(""); }
    bool TvStationListAllCity() { return TvStationListCity(""); }
    bool AmStationListAllCity() { return AmStationListCity(""); }
    bool FmStationListCallSign(const std::string& callSign);
    bool TvStationListCallSign(const std::string& callSign);
    bool AmStationListCallSign(const std::string& callSign);
    bool FmStationListAllCallSign() { return FmStationListCallSign(""); }
    bool TvStationListAllCallSign() { return TvStationListCallSign(""); }
    bool AmStationListAllCallSign() { return AmStationListCallSign(""); }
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

    // Contours.
    bool HAAT(const std::string& callSign, const std::string& banner, TPattern& pattern);
    bool ContourGradeA(const std::string& callSign, const std::string& banner, TPattern& pattern);
    bool ContourGradeB(const std::string& callSign, const std::string& banner, TPattern& pattern);
    bool Contour3000(const std::string& callSign, const std::string& banner, TPattern& pattern);
    bool Contour500(const std::string& callSign, const std::string& banner, TPattern& pattern);
    bool ReadContour(const std::string& callSign, const std::string& banner,
                     const std::string& name, TPattern& pattern);
    void GetContourFromCds(TPattern& pattern);
    int ContourListRecordCount() const { return ClientDataSetContour.RecordCount(); }

    // Provinces to countries, table dates, hot lists.
    std::string GetCountryCodeForProvinceCode(const std::string& province);
    void SetCountryCodeForProvinceCode();
    TDateTime GetDbDate(const std::string& fileName);
    TDateTime GetFmDbDate() { return GetDbDate("FMSTATIO.DBF"); }
    TDateTime GetTvDbDate() { return GetDbDate("TVSTATIO.DBF"); }
    TDateTime GetAmDbDate() { return GetDbDate("AMSTATIO.DBF"); }
    void BuildHotList(const TTxType& kind);
    bool IsHotListBuilt(const TTxType& kind) const;

    // Antenna patterns.
    bool AntPatternKeyList(const std::string& callSign, const std::string& banner);
    std::string GetExpressionAntPatternListCallSignBanner(const std::string& callSign,
                                                          const std::string& banner) const;
    bool OpenAntPatternListTable(const std::string& key);
    bool AntPatternKeyFirst(std::string& callSignBanner, int& key);
    bool AntPatternKeyNext(std::string& callSignBanner, int& key);
    bool AntPatternKeyLast(std::string& callSignBanner, int& key);
    int AntPatternListRecordCount() const { return ClientDataSetPatternList.RecordCount(); }
    std::string GetExpressionAntPattern(const int& key) const;
    bool OpenAntPatternDescTable(const std::string& expression);
    bool OpenAntPatternDataTable(const std::string& expression);
    bool OpenAntPatternTheoNameTable(const std::string& expression);
    bool AntPatternDesc(int key, TAntennaPattern& pattern);
    void GetAntPatternDescFromCds(TAntennaPattern& pattern);
    bool AntPatternData(int key, TAntennaPattern& pattern);
    void GetAntPatternDataFromCds(TAntennaPattern& pattern);
    bool AntPattern(int key, TAntennaPattern& pattern);
    TAntennaPatternTheoreticalType GetPatternTheoType(const int& key);
    void GetAssociatedPattern(TStation& station);
    bool PatternListByCallSign(const TTxType& kind, const std::string& callSign);

    // Code lists: codes, descriptions in a language (the module's when none is given), and
    // the description of one code (empty when unknown).
    void SetBannerList(const TTxType& kind);
    void SetClassList(const TTxType& kind);
    void SetNetworkList(const TTxType& kind);
    void SetCountryList();
    void SetProvinceList(const std::string& country);
    void DestroyAllStringList();

#define KV_DM_ZELB_CODE_LIST(Name)                                                       \
    void Get##Name##CodeList(std::vector<std::string>& list);                            \
    void Get##Name##DescList(std::vector<std::string>& list, const TLanguage& language); \
    void Get##Name##DescList(std::vector<std::string>& list);                            \
    std::string Get##Name##Desc(const std::string& code, const TLanguage& language);     \
    std::string Get##Name##Desc(const std::string& code);
    KV_DM_ZELB_CODE_LIST(FmBanner)
    KV_DM_ZELB_CODE_LIST(TvBanner)
    KV_DM_ZELB_CODE_LIST(AmBanner)
    KV_DM_ZELB_CODE_LIST(FmClass)
    KV_DM_ZELB_CODE_LIST(TvClass)
    KV_DM_ZELB_CODE_LIST(AmClass)
    KV_DM_ZELB_CODE_LIST(FmNetwork)
    KV_DM_ZELB_CODE_LIST(TvNetwork)
    KV_DM_ZELB_CODE_LIST(AmNetwork)
    KV_DM_ZELB_CODE_LIST(Country)
#undef KV_DM_ZELB_CODE_LIST
    void GetProvinceCodeList(std::vector<std::string>& list, const std::string& country);
    void GetProvinceDescList(std::vector<std::string>& list, const std::string& country,
                             const TLanguage& language);
    void GetProvinceDescList(std::vector<std::string>& list, const std::string& country);
    std::string GetProvinceDesc(const std::string& province, const std::string& country,
                                const TLanguage& language);
    std::string GetProvinceDesc(const std::string& province, const std::string& country);

    // The result sets, for views and for callers that walk them.
    TClientDataSet ClientDataSetFm;
    TClientDataSet ClientDataSetTv;
    TClientDataSet ClientDataSetAm;
    TClientDataSet ClientDataSetContour;
    TClientDataSet ClientDataSetPatternList;
    TClientDataSet ClientDataSetPatternDesc;
    TClientDataSet ClientDataSetPatternData;
    TClientDataSet ClientDataSetPatternTheoName;
    TClientDataSet ClientDataSetPatternListByCallSign;

    TCCHotList FmHotList;
    TCCHotList TvHotList;
    TCCHotList AmHotList;

    // How long a read waits for an install in progress before it fails.
    std::chrono::milliseconds ReadLockWait{30000};

  private:
    // Holds the folder's read lock while alive; reads nest, the outermost takes and releases.
    class TReading;
    struct TOpenTable;
    // Connects, then opens `fileName` of the folder read-only with its production index.
    std::unique_ptr<TOpenTable> OpenTable(const std::string& fileName, bool connect = true);
    // Takes the folder's read lock, shared; throws when an install holds it past ReadLockWait.
    void LockForReading();
    bool ReadStationTable(TTxType kind, const std::string& expression);
    // The expression is built inside the operation, so a refusal carries its name too.
    bool List(TTxType kind, const std::string& operation,
              const std::function<std::string()>& expression, const std::string& sortField);
    bool Navigate(TTxType kind, const std::string& operation, int move);
    TClientDataSet& StationDataSet(TTxType kind);
    void RecordToStation(TStation& station, TTxType kind);

    void LoadLookup(TCodeFamily family);
    void EnsureLoaded(TCodeFamily family);
    bool PatternKeyMove(const std::string& operation, int move, std::string& callSignBanner,
                        int& key);
    bool ReadPatternTable(const std::string& fileName, const std::string& expression,
                          TClientDataSet& dataSet);

    TFolderLock readLock_;
    int readDepth_ = 0;
    bool connected_ = false;
    bool patternListLoaded_ = false;
    // Each absent until first needed; a load that fails leaves it absent so the next call
    // retries.
    TCodeLists codeLists_{"TDM_ZELB", [this](TCodeFamily family) { EnsureLoaded(family); }};
    std::string provinceCountry_held_;
    std::string path_;
    TLanguage language_ = lgEnglish;
    std::unique_ptr<TMRU> mru_;
    bool hotListBuilt_[3] = {false, false, false};
    // Absent until first needed, and after a failed build, so the next call retries.
    std::optional<std::vector<std::pair<std::string, std::string>>> provinceCountry_;

    // ---- The extract's tables kept between reads (xbase/Txbtablecache.h) ----
    // Each table and its index stay mapped, their headers decoded, while their files stay the
    // same version; every read checks that again under its read lock. No descriptor and no
    // lock stays open between reads, so an install sees no table of ours as busy. Created at
    // the first read; one per reader object rather than one per process: a reader is used from
    // one thread (its datasets, the engine's expressions), so the cache needs no mutex, and it
    // goes with its reader; two readers of one process share the mapped pages through the page
    // cache and cost each other only address space. At most 32 tables (an extract has about
    // fifteen); a table whose files changed is mapped again and its old mapping dropped.
    std::shared_ptr<class TXbTableCache> tables_;
};

}  // namespace kv
