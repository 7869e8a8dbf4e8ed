/*
 * Builds the F(50,50) tables, named F5050, with 15 standard heights and 40 standard distances.
 */
#include "model/Tf5050tables.h"

namespace kv {

TF5050Tables::TF5050Tables() : TF50Base("F5050", 15, 40) {}

}  // namespace kv
