// Test entry point for the tests that use JUCE: JUCE's message manager lives on the main thread
// for the whole run, so that asynchronous calls and message-thread checks behave as in the program.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
