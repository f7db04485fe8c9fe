/*
 * Checks a newly built processor: an enabled two-channel input bus called "Audio In", a
 * two-channel output bus called "Output", and the processor's reported name.
 */
#include <gtest/gtest.h>

#include "MorvaneProcessor.h"

TEST (EffectBuildBuses, InputBusIsNamedAudioInAndStartsActive)
{
    MorvaneProcessor processor;
    auto* input = processor.getBus (true, 0);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getName(), "Audio In");
    EXPECT_TRUE (input->isEnabled());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getName(), "Morvane");
}
