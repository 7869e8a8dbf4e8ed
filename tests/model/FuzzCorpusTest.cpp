// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the fuzz targets' bodies: the
// seeds, valid and malformed, and every input that once broke a reader must now load and save
// back the same, or be refused leaving the object as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "model/fuzz/Modelfuzztargets.h"
#include "support/FuzzCorpus.h"
#include "support/ScopedRegistry.h"

namespace {

struct Target {
    const char* Folder;
    int (*Body)(const uint8_t*, size_t);
};

// Test names show the folder, not the bytes of a function pointer.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.Folder;
}

class FuzzCorpusTest : public testing::TestWithParam<Target> {
  protected:
    // The tables and the borders record their data file in the registry.
    kvtest::ScopedRegistry Registry{"modelfuzz"};
};

TEST_P(FuzzCorpusTest, EveryInputIsLoadedSoundlyOrRefusedCleanly) {
    const std::filesystem::path folder =
        std::filesystem::path(VELMORA_MODEL_CORPUS) / GetParam().Folder;
    const size_t count = kvtest::ReplayCorpus(folder, GetParam().Body);
    EXPECT_GT(count, 0u) << folder;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusTest,
                         testing::Values(Target{"pattern", kv::FuzzPattern},
                                         Target{"antenna-pattern", kv::FuzzAntennaPattern},
                                         Target{"antenna-pattern-list", kv::FuzzAntennaPatternList},
                                         Target{"station", kv::FuzzStationFile},
                                         Target{"old-station", kv::FuzzOldStationFile},
                                         Target{"propagation-tables", kv::FuzzPropagationTables},
                                         Target{"borders", kv::FuzzBorders},
                                         Target{"terrain-grid", kv::FuzzTerrainGrid}),
                         [](const testing::TestParamInfo<Target>& info) {
                             std::string name;
                             for (const char* c = info.param.Folder; *c != '\0'; ++c) {
                                 if (*c != '-') {
                                     name += *c;
                                 }
                             }
                             return name;
                         });

}  // namespace
