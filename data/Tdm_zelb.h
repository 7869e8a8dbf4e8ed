#pragma once
// The reader of the broadcasting extract installed in a folder: finds stations by call sign,
// lists them by city, call-sign prefix, channel or area into in-memory tables, turns the current
// row into a TFm, TTv or TAm record, reads contours, antenna patterns and the code tables, and
// fills the call-sign hot lists: the station source (data/Tstationsource.h) of an extract.
//
// Each read holds the database folder's read lock in shared mode (see common/Tfolderlock.h), so
// it never sees an install half done, and an install waits for it. The tables and indexes stay
// mapped between reads (xbase/Txbtablecache.h), each file's identity checked again under that
// lock at every read, so an install in between is always seen and never mixed with the old
// files; no descriptor or lock stays open between calls, so a reader never holds up an install.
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
#include "data/Tstationsource.h"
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

class TDM_ZELB : public TStationSource {
  public:
    TDM_ZELB();
    ~TDM_ZELB() override;

    // Connection and folder.
    void Connect() override;
    // For tools given a folder on their command line: uses that folder as it stands, without
    // the recently-used list or any question. Throws when it is not a folder.
    void ConnectTo(const std::string& folder);
    void Disconnect() override;
    bool ChangeDatabase() override;
    bool IsConnected() const override { return connected_; }
    void ChangeAliasPath(const std::string& folder);
    std::string GetDBasePath();
    void InitMru();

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

    // Contours.
    bool ReadContour(const std::string& callSign, const std::string& banner,
                     const std::string& name, TPattern& pattern) override;
    void GetContourFromCds(TPattern& pattern);

    // Provinces to countries, table dates.
    std::string GetCountryCodeForProvinceCode(const std::string& province);
    void SetCountryCodeForProvinceCode();
    TDateTime GetDbDate(const std::string& fileName);
    TDateTime GetFmDbDate() { return GetDbDate("FMSTATIO.DBF"); }
    TDateTime GetTvDbDate() { return GetDbDate("TVSTATIO.DBF"); }
    TDateTime GetAmDbDate() { return GetDbDate("AMSTATIO.DBF"); }

    // Antenna patterns.
    bool AntPatternKeyList(const std::string& callSign, const std::string& banner) override;
    std::string GetExpressionAntPatternListCallSignBanner(const std::string& callSign,
                                                          const std::string& banner) const;
    bool OpenAntPatternListTable(const std::string& key);
    std::string GetExpressionAntPattern(const int& key) const;
    bool OpenAntPatternDescTable(const std::string& expression);
    bool OpenAntPatternDataTable(const std::string& expression);
    bool OpenAntPatternTheoNameTable(const std::string& expression);
    bool AntPatternDesc(int key, TAntennaPattern& pattern) override;
    void GetAntPatternDescFromCds(TAntennaPattern& pattern);
    bool AntPatternData(int key, TAntennaPattern& pattern) override;
    void GetAntPatternDataFromCds(TAntennaPattern& pattern);
    bool AntPattern(int key, TAntennaPattern& pattern) override;
    TAntennaPatternTheoreticalType GetPatternTheoType(const int& key);
    void GetAssociatedPattern(TStation& station) override;
    bool PatternListByCallSign(const TTxType& kind, const std::string& callSign) override;

    // Code lists.
    void SetBannerList(const TTxType& kind) override;
    void SetClassList(const TTxType& kind) override;
    void SetNetworkList(const TTxType& kind) override;
    void SetCountryList() override;
    void SetProvinceList(const std::string& country) override;
    void DestroyAllStringList() override;

    // The theoretical patterns' names, beside the result sets every source has.
    TClientDataSet ClientDataSetPatternTheoName;

    // How long a read waits for an install in progress before it fails.
    std::chrono::milliseconds ReadLockWait{30000};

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
    // Holds the folder's read lock while alive; reads nest, the outermost takes and releases.
    class TReading;
    struct TOpenTable;
    // Connects, then opens `fileName` of the folder read-only with its production index.
    std::unique_ptr<TOpenTable> OpenTable(const std::string& fileName, bool connect = true);
    // Takes the folder's read lock, shared; throws when an install holds it past ReadLockWait.
    void LockForReading();

    bool ReadStationTable(TTxType kind, const std::string& expression);
    void LoadLookup(TCodeFamily family);
    bool ReadPatternTable(const std::string& fileName, const std::string& expression,
                          TClientDataSet& dataSet);

    TFolderLock readLock_;
    int readDepth_ = 0;
    bool connected_ = false;
    std::string provinceCountry_held_;
    std::string path_;
    std::unique_ptr<TMRU> mru_;
    // Absent until first needed, and after a failed build, so the next call retries. Each
    // province code is kept in upper case, as every look-up compares it.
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
