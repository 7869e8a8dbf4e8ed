/*
 * Builds the F(50,10) tables, named F5010, with 15 standard heights and 50 standard distances.
 */
#include "model/Tf5010tables.h"

namespace kv {

TF5010Tables::TF5010Tables() : TF50Base("F5010", 15, 50) {}

}  // namespace kv
