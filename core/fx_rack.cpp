#include "core/fx_rack.h"

namespace talv {

FxRack::FxRack() = default;
FxRack::~FxRack() = default;
void FxRack::Init() {}
void FxRack::Process(const FxSettings&, const float*, const float*, const float*, const float*,
                     const float*, const float*, float, float*, float*, int) {}

}  // namespace talv
