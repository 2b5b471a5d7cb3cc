#pragma once
#include "core/param_descriptor.h"

namespace talv {

const ParamDescriptor* GranularParamTable();  // 12 entries, send A
const ParamDescriptor* TapeEchoParamTable();  // 5 entries, send B
const ParamDescriptor* ReverbParamTable();    // 4 entries, send C

// Beats of the echo TIME division at value x.
float EchoDivisionBeats(float x);

}  // namespace talv
