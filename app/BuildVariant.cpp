// Which of the two programs this build is: the effect build has its audio input on by default.
#include "MorvaneProcessor.h"

#ifndef MORVANE_EFFECT_BUILD
#error "MORVANE_EFFECT_BUILD must be defined by the program target"
#endif

bool morvaneIsEffectBuild() noexcept { return MORVANE_EFFECT_BUILD != 0; }
