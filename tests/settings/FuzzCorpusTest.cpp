// Replays the saved fuzz corpus (fuzz-corpus/<target>/) through the settings' fuzz targets'
// bodies: the seeds, and every input that once broke a reader, must pass their checks.

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/fuzz/Settingsfuzztargets.h"
#include "support/FuzzCorpus.h"
#include "support/ScopedRegistry.h"

TEST(FuzzCorpusTest, CredentialsFilesKeepEveryOtherEntryWhenOneIsStored) {
    const kvtest::ScopedRegistry registry("credfuzz");
    EXPECT_GT(kvtest::ReplayCorpus(std::filesystem::path(SETTINGS_CORPUS) / "credentials",
                                   kv::FuzzCredentials),
              0u);
}
