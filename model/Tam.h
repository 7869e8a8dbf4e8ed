#pragma once
// An AM transmitter: a TTx with its identification codes (call sign, banner, class, network,
// day and night status) and its ".AM" file.

#include <string>

#include "model/Ttx.h"

namespace kv {

class TAm : public TTx {
  public:
    // Source 3, then Reset: the TTx defaults and six empty codes.
    TAm();
    TAm(const TAm& other);
    TAm& operator=(const TAm& other);
    ~TAm() override = default;

    // ".AM" appended unless the name has it (any case). Throws "TAm::SaveToFile has failed."
    // with the reason when the record cannot be written; the file is then not touched.
    void SaveToFile(const std::string& fileName) const override;
    // ".AM" appended likewise. On failure the record is as it was before the call.
    void LoadFromFile(const std::string& fileName) override;
    void Reset() override;
    void LoadFromStream(std::istream& in) override;
    void SaveToStream(std::ostream& out) const override;
    // TTx::Copy, then the six codes. Throws "TAm::Copy has failed." when `other` is not an AM
    // record, before anything changes.
    virtual void Copy(const TTx& other);

    // Trimmed and upper-cased.
    void SetCallSign(const std::string& callSign);
    // Stored as given.
    void SetBannerCode(const std::string& code) { BannerCode = code; }
    void SetClassCode(const std::string& code) { ClassCode = code; }
    void SetNetworkCode(const std::string& code) { NetworkCode = code; }
    void SetStatusCodeDay(const std::string& code) { StatusCodeDay = code; }
    void SetStatusCodeNight(const std::string& code) { StatusCodeNight = code; }

    const std::string& GetCallSign() const { return CallSign; }
    const std::string& GetBannerCode() const { return BannerCode; }
    const std::string& GetClassCode() const { return ClassCode; }
    const std::string& GetNetworkCode() const { return NetworkCode; }
    const std::string& GetStatusCodeDay() const { return StatusCodeDay; }
    const std::string& GetStatusCodeNight() const { return StatusCodeNight; }
    double GetFrequency_kHz() const { return Frequency_MHz * 1000.0; }

    // Same trimmed call sign and same banner.
    bool operator==(const TAm& other) const;
    // By call sign, then banner.
    bool operator<(const TAm& other) const;

  protected:
    void CheckStorableFields() const override;

  private:
    // Member by member: restores a record after a failed load.
    void AssignFields(const TAm& other);

    std::string CallSign;
    std::string BannerCode;
    std::string ClassCode;
    std::string NetworkCode;
    std::string StatusCodeDay;
    std::string StatusCodeNight;
};

}  // namespace kv
