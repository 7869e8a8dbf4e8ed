#pragma once

#include <string>

#include "common/DateTime.h"

namespace kv {

// A date written year first ("03/11/24", "2003-11-24", "71.1.2"): tokens split at '.', '/' and
// '-'; two-digit years above 70 are 19xx, the others 20xx. Text that does not give a plausible
// date gives today; a plausible date that does not exist (30 February) throws EConvertError.
TDateTime ExtractDateYY_MM_DD(const std::string& text);

}  // namespace kv
