#pragma once
#include <string>

#include "core/project.h"

namespace talv {

// "key value" lines for the eight settings, always all of them, in record order.
std::string SerializeSettings(const Settings& settings);

// Applies every known key up to the first value that is not an integer;
// absent keys keep their values, every value read is brought into its range.
// False when the text held no known key at all.
bool ParseSettings(const std::string& text, Settings& settings);

}  // namespace talv
