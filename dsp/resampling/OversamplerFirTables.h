#pragma once

namespace Zo::Lor::TK::OversamplerFirTables
{

// The oversampler's fixed linear-phase low-passes, designed by
// scripts/design-oversampler-fir-tables: odd lengths, exactly symmetric about
// their centre tap, stored with trailing zeros. "First stage" tables run at
// twice the low rate (near half-band); "second stage" ones follow a first
// stage at 4, 8 and 16 times the low rate.
extern const float firstStage32[32];    // 31 taps, centre 15
extern const float firstStage64[64];    // 63 taps, centre 31
extern const float firstStage128[128];  // 125 taps, centre 62
extern const float secondStage32[32];   // 31 taps, centre 15
extern const float secondStage64[64];   // 63 taps, centre 31
extern const float secondStage128[128]; // 127 taps, centre 63

} // namespace Zo::Lor::TK::OversamplerFirTables
