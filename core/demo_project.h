#pragma once
#include <string_view>

#include "core/project.h"

namespace talv {

struct RackInfo;

// Sets a choice parameter of a voice by its long name and label; does nothing
// when either is unknown. These follow whatever tables the engines have.
void SetChoiceParamByName(Project& project, const RackInfo& rack, int voice,
                          std::string_view name, std::string_view label);
// Sets a parameter of a voice by its long name; does nothing when unknown.
void SetParamByName(Project& project, const RackInfo& rack, int voice, std::string_view name,
                    float value);

}  // namespace talv
