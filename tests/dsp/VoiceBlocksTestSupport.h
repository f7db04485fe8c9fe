#pragma once
// Measurement helpers for the tests of the voice blocks (oscillators, filter, modulation sources,
// external signal processor).

#include "SignalTestSupport.h"

namespace vbtest
{
using namespace sigtest;
} // namespace vbtest
