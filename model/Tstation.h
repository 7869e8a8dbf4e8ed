#pragma once
// What an FM or TV station adds to a transmitter: call sign, class, heights, the HAAT and ERP
// contour patterns by azimuth, the channel, and its horizontal and vertical antenna patterns.

#include <cstdint>
#include <functional>
#include <string>

#include "model/Tantennapattern.h"
#include "model/Tantennapatternlist.h"
#include "model/Tpattern.h"
#include "model/Ttx.h"

namespace kv {

class TOldStationFileReader;

enum TStationAntennaMode : std::uint8_t { samOmni = 0, samDirectional = 1, samOther = 2 };

// The station's status code; the records only store, copy and stream it.
enum TStationStatus : std::uint8_t {};

class TStation : public TTx {
  public:
    ~TStation() override = default;

    // The station defaults (name "Ottawa", call sign "C", class "A" ...), patterns emptied; the
    // channel is left to FM and TV.
    void Reset() override = 0;
    // The station section after the transmitter's.
    void LoadFromStream(std::istream& in) override = 0;
    void SaveToStream(std::ostream& out) const override = 0;

    // Texts trimmed except the limits code, which is stored as given; nothing is validated.
    virtual void SetAlDefaultHaat() = 0;
    virtual void SetAlDefaultErp() = 0;
    virtual void SetCallSign(const std::string& callSign);
    virtual void SetBannerCode(const std::string& code);
    virtual void SetClassCode(const std::string& code);
    virtual void SetNetworkCode(const std::string& code);
    virtual void SetAntMode(const TStationAntennaMode& mode);
    virtual void SetGroundLevel_mAmsl(const double& level);
    virtual void SetRadCenter_mAmsl(const double& level);
    virtual void SetBeamTilt_deg(const double& tilt);
    virtual void SetMinVerGain_percent(const double& gain);
    virtual void SetEHaat_mAgl(const double& haat);
    virtual void SetOverallHeight_mAgl(const double& height);
    virtual void SetLimitsCode(const std::string& code);
    virtual void SetStatus(const TStationStatus& status);
    virtual void SetHaat(const TPattern& haat);
    virtual void SetErpContour(const TPattern& erp);
    // FM and TV also derive the frequency.
    virtual void SetChannel(const int& channel);
    virtual void SetMaxErp_W(const double& erp) = 0;
    virtual void SetAvgErp_W(const double& erp) = 0;
    virtual double GetMaxErp_W() const = 0;
    virtual double GetAvgErp_W() const = 0;
    virtual int GetAntPatCount() const;
    virtual int GetHorAntPatCount() const;
    virtual int GetVerAntPatCount() const;

    // TTx::Copy, then the station fields through the setters (the channel last, so an FM or TV
    // copy ends with the frequency of its channel), then the pattern lists. Throws "TStation::Copy
    // has failed." when `other` is not a station.
    void Copy(const TTx& other);
    // Same call sign (exact); nothing else is compared.
    bool IsEqual(const TTx& other) const;

    const std::string& GetCallSign() const { return CallSign; }
    const std::string& GetBannerCode() const { return BannerCode; }
    const std::string& GetClassCode() const { return ClassCode; }
    const std::string& GetNetworkCode() const { return NetworkCode; }
    TStationAntennaMode GetAntMode() const { return AntMode; }
    double GetGroundLevel_mAmsl() const { return GroundLevel_mAmsl; }
    double GetRadCenter_mAmsl() const { return RadCenter_mAmsl; }
    double GetBeamTilt_deg() const { return BeamTilt_deg; }
    double GetMinVerGain_percent() const { return MinVerGain_percent; }
    double GetEHaat_mAgl() const { return EHaat_mAgl; }
    double GetOverallHeight_mAgl() const { return OverallHeight_mAgl; }
    const std::string& GetLimitsCode() const { return LimitsCode; }
    TStationStatus GetStatus() const { return Status; }
    const TPattern& GetHaat() const { return Haat; }
    const TPattern& GetErpContour() const { return ErpContour; }
    int GetChannel() const { return Channel; }
    const TAntennaPatternList& GetHorAntPatList() const { return HorList; }
    const TAntennaPatternList& GetVerAntPatList() const { return VerList; }

    // Thin calls on the horizontal list.
    TAntennaPattern* GetDefaultHorAntPat() { return HorList.Default(); }
    const TAntennaPattern* GetDefaultHorAntPat() const { return HorList.Default(); }
    TAntennaPattern* GetFirstHorAntPat() { return HorList.First(); }
    TAntennaPattern* GetNextHorAntPat() { return HorList.Next(); }
    // Throws outside 0 to count - 1.
    TAntennaPattern* GetHorAntPat(int index) { return &HorList[index]; }
    void RemoveHorAntPat(int index) { HorList.Delete(index); }
    void SetDefaultHorAntPat(int index) { HorList.SetDefault(index); }
    void ClearHorAntPatList() { HorList.Clear(); }
    // The same on the vertical list.
    TAntennaPattern* GetDefaultVerAntPat() { return VerList.Default(); }
    const TAntennaPattern* GetDefaultVerAntPat() const { return VerList.Default(); }
    TAntennaPattern* GetFirstVerAntPat() { return VerList.First(); }
    TAntennaPattern* GetNextVerAntPat() { return VerList.Next(); }
    TAntennaPattern* GetVerAntPat(int index) { return &VerList[index]; }
    void RemoveVerAntPat(int index) { VerList.Delete(index); }
    void SetDefaultVerAntPat(int index) { VerList.SetDefault(index); }
    void ClearVerAntPatList() { VerList.Clear(); }

    // Both lists as one, the horizontal patterns first; null outside 0 to count - 1.
    TAntennaPattern* GetAntPat(int index);
    const TAntennaPattern* GetAntPat(int index) const;
    // Iteration over both lists; null after the last.
    TAntennaPattern* GetFirstAntPat();
    TAntennaPattern* GetNextAntPat();
    // A copy goes to the vertical list when the pattern is vertical, else to the horizontal one.
    void AddAntPat(const TAntennaPattern& pattern);
    void AddAntPatAsDefault(const TAntennaPattern& pattern);
    // The pattern stored at that address, in the list of its orientation; ENullPointer for null.
    void RemoveAntPat(const TAntennaPattern* pattern);
    void SetDefaultAntPat(const TAntennaPattern* pattern);
    void ClearAntPatList();

  protected:
    friend class TOldStationFileReader;

    // The rule of an ERP set on a station that has two (horizontal and vertical, visual and
    // aural): a value at or below both sets both; a larger one raises the second when it
    // reaches it, else the first.
    static void SetPairedErp(double erp, double& first, double& second);

    explicit TStation(TTxType type);
    TStation(const TStation& other) = default;
    TStation& operator=(const TStation& other) = default;

    void CheckStorableFields() const override;
    // The loading steps FM and TV share, on a record already reset: a file of blank lines
    // leaves it so, and one with a blank first line before other lines is refused; one whose
    // first line begins "[STATIONv" goes to `loadOldFile`; any other is read in the current
    // form, and refused when cut short (see CheckNotCutShort).
    void ReadStationFile(const std::string& fileName,
                         const std::function<void(const std::string&)>& loadOldFile);

    std::string CallSign;
    std::string BannerCode;
    std::string ClassCode;
    std::string NetworkCode;
    TStationAntennaMode AntMode = samOmni;
    double GroundLevel_mAmsl = 0.0;
    double RadCenter_mAmsl = 0.0;
    double BeamTilt_deg = 0.0;
    double MinVerGain_percent = 0.0;
    double EHaat_mAgl = 0.0;
    double OverallHeight_mAgl = 0.0;
    std::string LimitsCode;
    TStationStatus Status = TStationStatus(0);
    TPattern Haat;
    TPattern ErpContour;
    int Channel = 0;
    TAntennaPatternList VerList;
    TAntennaPatternList HorList;
    int AntPatCursor = 0;
};

}  // namespace kv
