#pragma once
// The bodies of the model's fuzz targets, shared by the libFuzzer programs and by the test that
// replays the saved corpus. Each takes arbitrary bytes as one file of its format. A refusal
// (an exception, a failure status) is expected; the faults looked for are a crash, a hang, a read
// outside the input, and a broken promise of the loader, for which the body returns non-zero:
// - what loads saves, loads back and saves again to the same bytes;
// - a refused file leaves the object as it was before the load.

#include <cstddef>
#include <cstdint>

#include "common/fuzz/Fuzzscratch.h"  // UsePrivateRegistry

namespace kv {

// The bytes as a ".PATTERN" file.
int FuzzPattern(const uint8_t* data, size_t size);
// The bytes as an antenna pattern file.
int FuzzAntennaPattern(const uint8_t* data, size_t size);
// The bytes as an ".ANTPATLIST" file.
int FuzzAntennaPatternList(const uint8_t* data, size_t size);
// The bytes as a ".FM", a ".TV" and an ".AM" station file.
int FuzzStationFile(const uint8_t* data, size_t size);
// The bytes as an older "[STATIONv" file, read into an FM and into a TV record.
int FuzzOldStationFile(const uint8_t* data, size_t size);
// The bytes as the F(50,50) and the F(50,10) data file: when loaded, the standard heights and
// distances ascend and each standard point gives its stored value back. Uses the registry (see
// UsePrivateRegistry).
int FuzzPropagationTables(const uint8_t* data, size_t size);
// The bytes as the borders file: when loaded, every point is a place and every distance is a
// number in range. Uses the registry (see UsePrivateRegistry).
int FuzzBorders(const uint8_t* data, size_t size);
// The bytes as a program of operations on terrain grids and their sub-grids (resize, refine,
// copy, assign, set heights): every accepted one keeps each sub-grid's corners on its cell's
// nodes, and a refused one changes nothing.
int FuzzTerrainGrid(const uint8_t* data, size_t size);

}  // namespace kv
