#pragma once
// The bodies of the update's fuzz targets, shared by the libFuzzer programs and by the test that
// replays the saved corpus. Each takes arbitrary bytes and returns non-zero when what it checks
// does not hold; a crash, a hang or a read outside the input is a fault as well.

#include <cstddef>
#include <cstdint>

namespace kv {

// The bytes as the scheduled update's manifest: a text that reads writes out a text that reads
// back to the same manifest; a refused one leaves the manifest as it was; every file it names
// lies in the folder itself.
int FuzzManifest(const uint8_t* data, size_t size);
// The bytes as an install journal left in a database folder's working folder: one that loads
// writes out and loads back to the same entries; a refused one (an exception) leaves the
// entries as they were; no entry names anything outside the folder.
int FuzzInstallJournal(const uint8_t* data, size_t size);
// The bytes as the downloaded archive, its members judged for extraction: every member kept
// lands in the folder under a name of its own (no separator, no control character, valid
// UTF-8, not one of our working files, unique in any letter case, short enough); a refusal is a
// kv::Exception whose text can be shown as it stands.
int FuzzZipMembers(const uint8_t* data, size_t size);

}  // namespace kv
