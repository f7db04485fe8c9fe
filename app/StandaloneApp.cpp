// The application object of both programs: JUCE's standalone application with two additions made
// before its window exists. The settings file is checked before JUCE's PropertiesFile reads it
// (a damaged one is moved aside and the program starts with its defaults), and the system's quit
// requests (SIGINT, SIGTERM, SIGHUP) quit as closing the window does, saving the state and the
// device setup.
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "UntrustedInput.h"
#include "WindowFit.h"

// JUCE's own application class, which the wrapper leaves out when a program brings its own, is
// taken from its source as the base class here.
#undef JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

namespace
{
int quitPipe[2] = { -1, -1 };
volatile std::sig_atomic_t quitRequests = 0;

// Only async-signal-safe calls: the request is passed to the message thread through a pipe. A
// second request while the first is still being handled ends the program at once.
void onQuitSignal (int signalNumber)
{
    if (quitRequests++ > 0)
    {
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
        return;
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = write (quitPipe[1], &byte, 1);
}

void installQuitSignals()
{
    if (pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [] (int fd)
    {
        char bytes[16];
        while (read (fd, bytes, sizeof (bytes)) > 0) {}
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        // A signal the program was started to ignore (nohup) stays ignored.
        struct sigaction previous {};
        if (sigaction (signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;

        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (signalNumber, &action, nullptr);
    }
}

class MorvaneStandaloneApp : public juce::StandaloneFilterApp
{
public:
    void initialise (const juce::String& commandLine) override
    {
        setAsideDamagedSettingsFile (appProperties.getStorageParameters().getDefaultFile());
        installQuitSignals();
        juce::StandaloneFilterApp::initialise (commandLine);
        placeMainWindow();
    }

private:
    // The window goes back where it was when that place lies on a display that exists now, and to
    // the middle of the main display otherwise. Moving the shown window again makes a window
    // manager that places new windows by its own rule leave it there.
    void placeMainWindow()
    {
        if (mainWindow == nullptr)
            return;
        std::optional<juce::Point<int>> remembered;
        if (auto* settings = mainWindow->pluginHolder->settings.get())
            if (settings->containsKey ("windowX") && settings->containsKey ("windowY"))
                remembered = juce::Point<int> (settings->getIntValue ("windowX"), settings->getIntValue ("windowY"));

        const auto& displays = juce::Desktop::getInstance().getDisplays();
        std::vector<juce::Rectangle<int>> userAreas;
        for (const auto& display : displays.displays)
            userAreas.push_back (display.userArea);
        const auto* primary = displays.getPrimaryDisplay();
        if (primary == nullptr)
            return;
        mainWindow->setTopLeftPosition (qv::windowPlacement (remembered, { mainWindow->getWidth(), mainWindow->getHeight() },
                                                              userAreas, primary->userArea));
    }
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new MorvaneStandaloneApp();
}
