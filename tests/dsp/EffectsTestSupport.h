#pragma once
// Measurement helpers shared by the tests of the rate converters and the effects.

#include "SignalTestSupport.h"

namespace fxtest
{
using namespace sigtest;
} // namespace fxtest
