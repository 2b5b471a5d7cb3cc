#pragma once
#include <string>

#include "ui/app.h"

namespace talv {

// The value a SYS item shows beside its label, or an empty text for the
// items that are actions.
std::string SysItemValue(App& app, int id);

// The file name of a path (after its last "/"), at most `limit` characters.
std::string ShortFileName(const std::string& path, size_t limit);

}  // namespace talv
