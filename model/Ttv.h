#pragma once
// A TV station: visual and aural ERP (average and peak), the grade A and B contours, offset,
// zone and modulation, the channel plan (2-4 from 54 MHz, 5-6 from 76, 7-13 from 174, 14 and up
// from 470, 6 MHz each), and its ".TV" file.

#include <cstdint>
#include <string>

#include "model/Tpattern.h"
#include "model/Tstation.h"

namespace kv {

class TOldStationFileReader;

// The zone code; the records store, copy and stream it (the older files hold it plus one).
enum TTvZone : std::uint8_t {};

enum TTvModulationType : std::uint8_t { tvmAnalog = 0, tvmDigital = 1 };

class TTv : public TStation {
  public:
    // Source 3, then Reset: channel 2 (54 MHz), class "A", all ERPs 0.
    TTv();
    TTv(const TTv& other);
    TTv& operator=(const TTv& other);
    ~TTv() override = default;

    // ".TV" appended unless the name has it (any case). Throws "TTv::SaveToFile has failed."
    // with the reason when the record cannot be written; the file is then not touched.
    void SaveToFile(const std::string& fileName) const override;
    // ".TV" appended likewise; reads the current form or the older "[STATIONv" one. On failure
    // the record is as it was before the call.
    void LoadFromFile(const std::string& fileName) override;
    void Reset() override;
    // Stores the frequency (the lower edge of the channel, MHz) and derives the channel.
    void SetFrequency_MHz(const double& frequency) override;
    void LoadFromStream(std::istream& in) override;
    void SaveToStream(std::ostream& out) const override;
    void SetAlDefaultHaat() override;
    void SetAlDefaultErp() override;
    // Stores the channel and derives the frequency.
    void SetChannel(const int& channel) override;
    void SetMaxErp_W(const double& erp) override;
    void SetAvgErp_W(const double& erp) override;
    double GetMaxErp_W() const override;
    double GetAvgErp_W() const override;

    virtual void SetVisualAvgErp_W(const double& erp);
    virtual void SetVisualPeakErp_W(const double& erp);
    virtual void SetAuralAvgErp_W(const double& erp);
    virtual void SetAuralPeakErp_W(const double& erp);
    virtual void SetLimitGradeBContour(const bool& limit);
    // Trimmed.
    virtual void SetOffsetPrec(const std::string& offset);
    virtual void SetOffsetPrecInd(const bool& indicator);
    virtual void SetZone(const TTvZone& zone);
    virtual void SetModulationType(const TTvModulationType& type);
    virtual void SetOptionnalContourGradeA(const TPattern& contour);
    virtual void SetOptionnalContourGradeB(const TPattern& contour);

    // TStation::Copy, then the TV fields. Throws "TTv::Copy has failed." when `other` is not a
    // TV record, before anything changes.
    void Copy(const TTx& other);
    // Reads the older keyed-line station file named exactly (versions 2, 3 and 4) into this
    // record through its setters; the caller resets the record first.
    void LoadFromOldFile(const std::string& fileName);

    // Same call sign.
    bool operator==(const TTv& other) const { return IsEqual(other); }

    double GetVisualAvgErp_W() const { return VisualAvgErp_W; }
    double GetVisualPeakErp_W() const { return VisualPeakErp_W; }
    double GetAuralAvgErp_W() const { return AuralAvgErp_W; }
    double GetAuralPeakErp_W() const { return AuralPeakErp_W; }
    bool GetLimitGradeBContour() const { return LimitGradeBContour; }
    const std::string& GetOffsetPrec() const { return OffsetPrec; }
    bool GetOffsetPrecInd() const { return OffsetPrecInd; }
    TTvZone GetZone() const { return Zone; }
    TTvModulationType GetModulationType() const { return ModulationType; }
    const TPattern& GetOptionnalContourGradeA() const { return OptionnalContourGradeA; }
    const TPattern& GetOptionnalContourGradeB() const { return OptionnalContourGradeB; }

  protected:
    void CheckStorableFields() const override;

  private:
    friend class TOldStationFileReader;

    // Member by member (no setter runs): restores a record after a failed load.
    void AssignFields(const TTv& other);

    double VisualAvgErp_W = 0.0;
    double VisualPeakErp_W = 0.0;
    double AuralAvgErp_W = 0.0;
    double AuralPeakErp_W = 0.0;
    bool LimitGradeBContour = false;
    std::string OffsetPrec;
    bool OffsetPrecInd = false;
    TTvZone Zone = TTvZone(0);
    TTvModulationType ModulationType = tvmAnalog;
    TPattern OptionnalContourGradeA;
    TPattern OptionnalContourGradeB;
};

}  // namespace kv
