// The application object of both programs: JUCE's standalone application with additions made
// before its window exists. Without an X display it says so and ends. The settings file is
// checked before JUCE's PropertiesFile reads it (a damaged one, or one that a start which never
// finished was reading, is moved aside and the program starts with its defaults), stale
// temporary files of earlier saves are removed, saves are written whole or not at all and go
// through a symbolic link to the file it leads to, a save that fails at quit says so, and the
// system's quit requests (SIGINT, SIGTERM, SIGHUP) quit as closing the window does, saving the
// state and the device setup.
// JUCE's X11 declarations, for the window-manager hint asked for before the window exists.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "DialogOwner.h"
#include "MorvaneEditor.h"
#include "PresetLibrary.h"
#include "SettingsFile.h"
#include "WindowFit.h"

// JUCE's own application class, which the wrapper leaves out when a program brings its own, is
// taken from its source as the base class here.
#undef JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

namespace
{
int quitPipe[2] = { -1, -1 };
volatile std::sig_atomic_t quitRequests = 0;

// The start mark's path, for the signal handler, and whether the mark is on disk.
char startMarkPath[PATH_MAX] = {};
volatile std::sig_atomic_t startMarkOnDisk = 0;

// Only async-signal-safe calls: the request is passed to the message thread through a pipe. A
// second request while the first is still being handled ends the program at once; the start it
// ends is no failed one, so its mark goes first.
void onQuitSignal (int signalNumber)
{
    if (quitRequests++ > 0)
    {
        if (startMarkOnDisk != 0)
            unlink (startMarkPath);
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

    juce::LinuxEventLoop::registerFdCallback (quitPipe[0],
                                              [] (int fd)
                                              {
        char bytes[16];
        while (read (fd, bytes, sizeof (bytes)) > 0) {}
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        // A signal the program was started to ignore (nohup) stays ignored.
        struct sigaction previous = {};
        if (sigaction (signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;

        struct sigaction action = {};
        action.sa_handler = onQuitSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (signalNumber, &action, nullptr);
    }
}

// JUCE asks the window manager not to frame the window (it draws its own title bar) only when the
// hint's atom already exists on the X server, and a window manager makes it as it starts: a
// program started before its window manager would get a second title bar once that came up, and
// its window would move down by it. Making the atom first keeps the hint in every case.
void makeUndecoratedHintAtom()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xInternAtom (display, "_MOTIF_WM_HINTS", False);
}

bool hasXDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
}

// How often the start looks whether its window is up, so that it can clear its mark.
constexpr int startCheckIntervalMs = 200;

class MorvaneStandaloneApp : public juce::StandaloneFilterApp,
                             private juce::Timer,
                             private juce::Value::Listener,
                             private juce::ChangeListener
{
public:
    void initialise (const juce::String& commandLine) override
    {
        // A write beyond a file-size limit (ulimit -f) then fails, and the save says so, rather
        // than the signal ending the program.
        std::signal (SIGXFSZ, SIG_IGN);

        // JUCE's window would use a null display and crash: a start without one never begins.
        if (! hasXDisplay())
        {
            const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
            std::fprintf (stderr, "%s\n",
                          (getApplicationName() + " needs an X display: "
                           + (display.isEmpty() ? juce::String ("DISPLAY is not set and none was found")
                                                : "DISPLAY \"" + display + "\" names no X server it can open")
                           + ".")
                              .toRawUTF8());
            setApplicationReturnValue (1);
            quit();
            return;
        }

        settingsFile = appProperties.getStorageParameters().getDefaultFile();

        // A quit request from here on clears the mark, even the second one that ends the start.
        installQuitSignals();
        const auto setAside = setAsideSettingsAfterUnfinishedStart (settingsFile);
        setAsideDamagedSettingsFile (settingsFile);
        writeStartMark();

        for (const auto& file : { settingsFile, settingsFileToWrite (settingsFile) })
            removeStaleTemporaryFiles (file.getParentDirectory(),
                                       [&file] (const juce::String& name) {
                return isReplacementTemporaryName (name) || isSettingsTemporaryName (file, name);
            });
        removeStaleTemporaryFiles (presetFolder(), isReplacementTemporaryName);
        settings = std::make_unique<SavedSettings> (settingsFile, appProperties.getStorageParameters());
        takeRememberedPlace();

        makeUndecoratedHintAtom();
        qv::makeDialogsBelongTo ([this] { return static_cast<juce::DocumentWindow*> (mainWindow.get()); });
        juce::StandaloneFilterApp::initialise (commandLine);
        placeMainWindow();
        keepUserChangesInSettings();

        if (setAside != juce::File())
            sayUnfinishedStart (setAside);
        startTimer (startCheckIntervalMs);
    }

    void shutdown() override
    {
        if (settings == nullptr)
            return;
        stopTimer();
        stopKeepingUserChanges();
        const auto place = windowPlaceToRemember();
        juce::StandaloneFilterApp::shutdown();
        rememberWindowPlace (place);
        if (juce::String reason; ! settings->saveIfNeeded (reason))
        {
            std::fprintf (stderr, "%s\n",
                          (getApplicationName() + " could not save its settings to \""
                           + settings->fileToWrite().getFullPathName() + "\" (" + reason
                           + "); the file there is as it was.")
                              .toRawUTF8());
            setApplicationReturnValue (1);
        }
        settings = nullptr;
        removeStartMark();
    }

    // clang-format off
    // JUCE's window, given the settings file opened here rather than JUCE's own.
    juce::StandaloneFilterWindow* createWindow() override
    {
       #ifdef JucePlugin_PreferredChannelConfigurations
        juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
       #endif

        return new juce::StandaloneFilterWindow (getApplicationName(),
                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                 &settings->properties(), false, {}, nullptr
                                                #ifdef JucePlugin_PreferredChannelConfigurations
                                                 , juce::Array<juce::StandalonePluginHolder::PluginInOuts> (channels, juce::numElementsInArray (channels))
                                                #else
                                                 , {}
                                                #endif
                                                 );
    }
    // clang-format on

private:
    // The window goes back where it was when that place lies on a display that exists now, and to
    // the middle of the main display otherwise (JUCE's own restore pushes a place on a display
    // that is gone into a corner of the screen). The place is worked out once, from the settings
    // as they were at start, and given again once the window is up: a window manager that maps
    // new windows by its own rule may have moved it in between.
    void placeMainWindow()
    {
        if (mainWindow == nullptr)
            return;
        if (! windowPlace.has_value())
            windowPlace = workOutWindowPlace();
        if (windowPlace.has_value() && mainWindow->getPosition() != *windowPlace)
            mainWindow->setTopLeftPosition (*windowPlace);
    }

    std::optional<juce::Point<int>> workOutWindowPlace() const
    {
        const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        if (primary == nullptr)
            return std::nullopt;
        return qv::windowPlacement (rememberedPlace, { mainWindow->getWidth(), mainWindow->getHeight() },
                                    displayUserAreas(), primary->userArea);
    }

    static std::vector<juce::Rectangle<int>> displayUserAreas()
    {
        std::vector<juce::Rectangle<int>> userAreas;
        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            userAreas.push_back (display.userArea);
        return userAreas;
    }

    // A coordinate of the place as the settings file holds it: a whole number within the range of
    // an int, or nothing.
    static std::optional<int> storedCoordinate (const juce::String& text)
    {
        const auto digits = text.trim();
        char* end = nullptr;
        errno = 0;
        const auto value = std::strtoll (digits.toRawUTF8(), &end, 10);
        if (digits.isEmpty() || end == nullptr || *end != 0 || errno != 0 || value < INT_MIN || value > INT_MAX)
            return std::nullopt;
        return (int) value;
    }

    // The place the last session left, read before JUCE's window does. One that lies on no
    // display now is not used and goes from the settings, so that it is not saved again; JUCE's
    // window would work with it as it opens, and a place far off passes the range of its
    // arithmetic.
    void takeRememberedPlace()
    {
        auto& stored = settings->properties();
        if (! stored.containsKey ("windowX") && ! stored.containsKey ("windowY"))
            return;
        const auto x = storedCoordinate (stored.getValue ("windowX"));
        const auto y = storedCoordinate (stored.getValue ("windowY"));
        // The window's size is not known yet: the title area is taken at its largest.
        if (x.has_value() && y.has_value() && qv::liesOnADisplay ({ *x, *y }, { INT_MAX, INT_MAX }, displayUserAreas()))
        {
            rememberedPlace = juce::Point<int> (*x, *y);
            return;
        }
        stored.removeValue ("windowX");
        stored.removeValue ("windowY");
    }

    // JUCE's window keeps the place it has as it closes; a maximized or tiled window keeps instead
    // the place it goes back to when restored, where it opens at its own size next time.
    std::optional<juce::Point<int>> windowPlaceToRemember() const
    {
        auto* processor = mainWindow != nullptr ? mainWindow->getAudioProcessor() : nullptr;
        if (auto* editor = processor != nullptr ? dynamic_cast<MorvaneEditor*> (processor->getActiveEditor()) : nullptr)
            return editor->windowPlaceAtOwnSize();
        return std::nullopt;
    }

    // A window that never stood at its own size in this session (tiled or maximized from its
    // start) keeps the place of the session before, or none.
    void rememberWindowPlace (std::optional<juce::Point<int>> place)
    {
        auto& stored = settings->properties();
        if (! place.has_value())
            place = rememberedPlace;
        if (! place.has_value())
        {
            stored.removeValue ("windowX");
            stored.removeValue ("windowY");
            return;
        }
        stored.setValue ("windowX", place->x);
        stored.setValue ("windowY", place->y);
    }

    // JUCE's window keeps what the user changes in it (the input mute, the device setup chosen in
    // the Audio/MIDI settings) in its settings only at quit, and the window's place too: each goes
    // into them as it changes instead, and the settings' own timer saves it within seconds, so
    // that a crash or a kill loses none of it.
    void keepUserChangesInSettings()
    {
        if (mainWindow == nullptr)
            return;
        auto& holder = *mainWindow->pluginHolder;
        inputMute.referTo (holder.getMuteInputValue());
        inputMute.addListener (this);
        holder.deviceManager.addChangeListener (this);
        if (auto* editor = dynamic_cast<MorvaneEditor*> (holder.processor->getActiveEditor()))
            editor->onWindowPlaceAtOwnSize = [this] (juce::Point<int> place) { rememberWindowPlace (place); };
    }

    void stopKeepingUserChanges()
    {
        if (mainWindow == nullptr)
            return;
        inputMute.removeListener (this);
        mainWindow->pluginHolder->deviceManager.removeChangeListener (this);
        if (auto* editor = dynamic_cast<MorvaneEditor*> (mainWindow->pluginHolder->processor->getActiveEditor()))
            editor->onWindowPlaceAtOwnSize = nullptr;
    }

    void valueChanged (juce::Value&) override { mainWindow->pluginHolder->saveAudioDeviceState(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        mainWindow->pluginHolder->saveAudioDeviceState();
    }

    // The mark goes once the window has been up for a check's interval: its first paint is done.
    void timerCallback() override
    {
        if (mainWindow == nullptr || ! mainWindow->isShowing())
            return;
        if (! windowSeen)
        {
            windowSeen = true;
            return;
        }
        placeMainWindow();
        stopTimer();
        removeStartMark();
    }

    void writeStartMark()
    {
        const auto path = startMarkerFile (settingsFile).getFullPathName();
        if (! markStart (settingsFile))
        {
            std::fprintf (stderr, "%s\n",
                          (getApplicationName() + " could not mark its start at \"" + path
                           + "\": should this start fail, the next one will not set its settings aside.")
                              .toRawUTF8());
            return;
        }
        if ((size_t) path.getNumBytesAsUTF8() < sizeof (startMarkPath))
        {
            std::memcpy (startMarkPath, path.toRawUTF8(), path.getNumBytesAsUTF8() + 1);
            startMarkOnDisk = 1;
        }
    }

    void removeStartMark()
    {
        startMarkOnDisk = 0;
        clearStartMark (settingsFile);
    }

    void sayUnfinishedStart (const juce::File& setAside)
    {
        const auto message = "The last start of " + getApplicationName()
                             + " did not finish. Its settings were moved to \"" + setAside.getFullPathName()
                             + "\", and it starts with its defaults.";
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Settings set aside", message,
                                                {}, mainWindow.get());
    }

    juce::File settingsFile;
    // The settings the window reads and writes; it goes after the window, which saves into it.
    std::unique_ptr<SavedSettings> settings;
    bool windowSeen = false;
    std::optional<juce::Point<int>> windowPlace;
    // The place the last session left, when it lies on a display.
    std::optional<juce::Point<int>> rememberedPlace;
    juce::Value inputMute;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication() { return new MorvaneStandaloneApp(); }
