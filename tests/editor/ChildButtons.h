#pragma once
// Finds a view's own text buttons by what they say, so tests click them as a user would.

#include <juce_gui_basics/juce_gui_basics.h>

inline juce::TextButton* buttonWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
                return button;
    return nullptr;
}
