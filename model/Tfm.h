#pragma once
// An FM station: vertical and horizontal ERP (average and peak), the optional 500 and 3000
// contours, channels 201 (88.1 MHz) to 300 (107.9 MHz) 0.2 MHz apart, and its ".FM" file.

#include <string>

#include "model/Tpattern.h"
#include "model/Tstation.h"

namespace kv {

class TOldStationFileReader;

class TFm : public TStation {
  public:
    // Source 3, then Reset: channel 201, class "A", all ERPs 0.
    TFm();
    TFm(const TFm& other);
    TFm& operator=(const TFm& other);
    ~TFm() override = default;

    // ".FM" appended unless the name has it (any case). Throws "TFm::SaveToFile has failed."
    // with the reason when the record cannot be written; the file is then not touched.
    void SaveToFile(const std::string& fileName) const override;
    // ".FM" appended likewise; reads the current form or the older "[STATIONv" one. On failure
    // the record is as it was before the call.
    void LoadFromFile(const std::string& fileName) override;
    void Reset() override;
    // Stores the frequency and derives the channel.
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

    virtual void SetVerAvgErp_W(const double& erp);
    virtual void SetVerPeakErp_W(const double& erp);
    virtual void SetHorAvgErp_W(const double& erp);
    virtual void SetHorPeakErp_W(const double& erp);
    virtual void SetOptionnalContour500(const TPattern& contour);
    virtual void SetOptionnalContour3000(const TPattern& contour);

    // TStation::Copy, then the FM fields. Throws "TFm::Copy has failed." when `other` is not an
    // FM record, before anything changes.
    void Copy(const TTx& other);
    // Reads the older keyed-line station file named exactly (versions 2, 3 and 4) into this
    // record through its setters; the caller resets the record first.
    void LoadFromOldFile(const std::string& fileName);

    // Same call sign.
    bool operator==(const TFm& other) const { return IsEqual(other); }

    double GetVerAvgErp_W() const { return VerAvgErp_W; }
    double GetVerPeakErp_W() const { return VerPeakErp_W; }
    double GetHorAvgErp_W() const { return HorAvgErp_W; }
    double GetHorPeakErp_W() const { return HorPeakErp_W; }
    const TPattern& GetOptionnalContour500() const { return OptionnalContour500; }
    const TPattern& GetOptionnalContour3000() const { return OptionnalContour3000; }

  protected:
    void CheckStorableFields() const override;

  private:
    friend class TOldStationFileReader;

    // Member by member (no setter runs): restores a record after a failed load.
    void AssignFields(const TFm& other);

    double VerAvgErp_W = 0.0;
    double VerPeakErp_W = 0.0;
    double HorAvgErp_W = 0.0;
    double HorPeakErp_W = 0.0;
    TPattern OptionnalContour500;
    TPattern OptionnalContour3000;
};

}  // namespace kv
