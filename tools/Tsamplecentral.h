#pragma once
// A sample central database made from the same seed and station stream as the sample extract
// (TSampleExtract::Generate), so that both readers can be checked against each other: the same
// stations, cities, contours, antenna patterns and code tables, in the central schema. Positions
// are kept to the whole second (the extract keeps tenths); the limitation of a station becomes
// the central indicators and code (USA: to-USA indicator and code 1, MEX: over-parameters
// indicator and code 2); theoretical patterns are typed "THEO".

#include <cstdint>

#include "data/Tcentraldialect.h"
#include "data/Tsqlconnection.h"
#include "tools/Tsampleextract.h"

namespace kv {

class TSampleCentral {
  public:
    TSampleCentral(uint64_t seed, TSampleExtract::TSize size) : seed_(seed), size_(size) {}

    // Without contours and pattern points (for large samples where only stations matter).
    void SetStationsOnly(bool stationsOnly) { stationsOnly_ = stationsOnly; }

    // Creates the schema on the open connection and fills it, in one transaction. The
    // connection's database must not hold the tables yet. Throws kv::Exception.
    void Write(TSqlConnection& connection, const TCentralDialect& dialect) const;

  private:
    uint64_t seed_;
    TSampleExtract::TSize size_;
    bool stationsOnly_ = false;
};

}  // namespace kv
