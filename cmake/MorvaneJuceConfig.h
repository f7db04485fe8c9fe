#pragma once
// Configuration seen by every JUCE module of the programs: the JACK client takes the program's name.

const char* morvaneJackClientName() noexcept;
#define JUCE_JACK_CLIENT_NAME ::morvaneJackClientName()
