#pragma once
#include <string>
#include <string_view>

#include "core/project.h"

namespace talv {

struct RackInfo;

// The project as text: one record per line, parameters by their long names.
std::string SerializeProject(const Project& project, const RackInfo& rack);
// The same into `out`, whose room is kept for the next text.
void SerializeProject(const Project& project, const RackInfo& rack, std::string& out);

// Resets the project and applies every readable line. False, with the project
// untouched, when the first line is not the header; a line with an unreadable,
// empty or non-finite field or an index out of range is skipped, other values
// are clamped to their ranges.
bool ParseProject(std::string_view text, Project& project, const RackInfo& rack);
// Whether ParseProject would take `text` (its first line is a project header).
bool IsProjectText(std::string_view text);

// Splits "NAME|value" (leading blanks skipped, the name ends at the first bar).
bool SplitNameValue(std::string_view rest, std::string_view& name, std::string_view& value);

// First index 0..ParamCount+6 of the voice whose long name equals `name`, or -1.
int FindParamIndexByName(const RackInfo& rack, int voice, std::string_view name);

}  // namespace talv
