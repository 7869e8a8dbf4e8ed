#pragma once
// What the central reader's suites share: a temporary folder per test, a sample central
// database on SQLite, and the one table of cases every backend runs (each case gives the rows
// it read, one text per row, to be compared between backends and with independent scans).

#include <functional>
#include <string>
#include <vector>

#include "data/Tclientdataset.h"
#include "data/Tdm_korva.h"
#include "tools/Tlocalpostgres.h"

namespace centraltest {

inline constexpr uint64_t kSeed = 7;

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at destruction.
class TTempFolder {
  public:
    TTempFolder();
    ~TTempFolder();
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Writes the sample central database of kSeed (200 FM, 50 TV, 20 AM) into a new SQLite file.
void WriteSqliteSample(const std::string& file);

// Starts the server and creates its database "korva" with the French rules of our users'
// servers, owned by "owner"; empty when done, else why it could not be (the test then skips).
std::string StartWithFrenchKorva(kv::TLocalPostgres& server);

// Every row of the dataset, each as "field=value|field=value ...".
std::vector<std::string> Rows(const kv::TClientDataSet& dataSet);

struct TCase {
    std::string Name;
    std::function<std::vector<std::string>(kv::TDM_KORVA&)> Run;
};
// The operations of the reader with their arguments, injection texts in every parameter
// included.
const std::vector<TCase>& Cases();

// Texts that would change a query's meaning if they were spliced into it.
const std::vector<std::string>& InjectionTexts();

}  // namespace centraltest
