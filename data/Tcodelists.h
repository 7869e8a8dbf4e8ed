#pragma once
// The code lists both readers offer (the banners, classes and networks of each service, the
// countries and provinces): codes with their English and French texts. Each is loaded on first
// use by its reader and kept only when whole, so a load that fails is tried again next time.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Language.h"

namespace kv {

enum TCodeFamily {
    cfFmBanner,
    cfTvBanner,
    cfAmBanner,
    cfFmClass,
    cfTvClass,
    cfAmClass,
    cfFmNetwork,
    cfTvNetwork,
    cfAmNetwork,
    cfCountry,
    cfProvince,
    cfCount
};

struct TCodeList {
    std::vector<std::string> Codes, English, French;
};

class TCodeLists {
  public:
    // `reader` names the reader in failures ("TDM_ZELB"); `load` sets a family's list (through
    // operator[]) or throws.
    TCodeLists(std::string reader, std::function<void(TCodeFamily)> load)
        : Reader(std::move(reader)), Load(std::move(load)) {}

    std::optional<TCodeList>& operator[](TCodeFamily family) { return Lists[family]; }
    void Reset() {
        for (auto& list : Lists) {
            list.reset();
        }
    }

    // The accessors, loading the list when absent; a failure says "<reader>::<operation> has
    // failed." in front of its reason. A code is found whatever its case.
    void Codes(TCodeFamily family, const std::string& operation, std::vector<std::string>& out);
    void Descs(TCodeFamily family, const std::string& operation, std::vector<std::string>& out,
               TLanguage language);
    std::string Desc(TCodeFamily family, const std::string& operation, const std::string& code,
                     TLanguage language);

  private:
    const TCodeList* Loaded(TCodeFamily family);

    std::string Reader;
    std::function<void(TCodeFamily)> Load;
    std::optional<TCodeList> Lists[cfCount];
};

}  // namespace kv

// The five accessors of one family, for a reader with members `codeLists_` and `language_`.
#define KV_CODE_LIST_ACCESSORS(Reader, Name, Family)                                              \
    void Reader::Get##Name##CodeList(std::vector<std::string>& list) {                            \
        codeLists_.Codes(Family, "Get" #Name "CodeList", list);                                   \
    }                                                                                             \
    void Reader::Get##Name##DescList(std::vector<std::string>& list, const TLanguage& language) { \
        codeLists_.Descs(Family, "Get" #Name "DescList", list, language);                         \
    }                                                                                             \
    void Reader::Get##Name##DescList(std::vector<std::string>& list) {                            \
        codeLists_.Descs(Family, "Get" #Name "DescList", list, language_);                        \
    }                                                                                             \
    std::string Reader::Get##Name##Desc(const std::string& code, const TLanguage& language) {     \
        return codeLists_.Desc(Family, "Get" #Name "Desc", code, language);                       \
    }                                                                                             \
    std::string Reader::Get##Name##Desc(const std::string& code) {                                \
        return codeLists_.Desc(Family, "Get" #Name "Desc", code, language_);                      \
    }
