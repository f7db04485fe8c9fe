// Starts a program and watches the X server for its first frame: the moment a top-level window
// with the given name is mapped and shows painted pixels (bright ones, such as the white keys, in
// the lower part of the window). At that moment it reads the CPU time the program has used, all
// threads together, from /proc, then asks the program to quit.
// Usage: morvane_first_frame TITLE TIMEOUT_SECONDS PROGRAM [ARGS...]
// Prints one line: "<seconds from launch to the first frame> <CPU seconds by then>".
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

int ignoreXErrors (Display*, XErrorEvent*) { return 0; } // a window can vanish while it is read

// The window's name as its owner set it (JUCE sets it as UTF-8, which XFetchName does not hand
// back); an ASCII title has the same bytes in every encoding.
bool isNamed (Display* display, Window window, const char* title)
{
    XTextProperty name {};
    if (XGetWMName (display, window, &name) == 0 || name.value == nullptr)
        return false;
    const bool named = name.nitems == std::strlen (title) && std::memcmp (name.value, title, name.nitems) == 0;
    XFree (name.value);
    return named;
}

Window findViewableWindow (Display* display, const char* title)
{
    Window root = DefaultRootWindow (display), parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (XQueryTree (display, root, &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned i = 0; i < count && found == 0; ++i)
    {
        // Under a window manager the named window is one level further down, in its frame.
        Window candidates[16] = { children[i] };
        unsigned n = 1;
        Window r = 0, p = 0, *inner = nullptr;
        unsigned innerCount = 0;
        if (XQueryTree (display, children[i], &r, &p, &inner, &innerCount) != 0 && inner != nullptr)
        {
            for (unsigned j = 0; j < innerCount && n < 16; ++j)
                candidates[n++] = inner[j];
            XFree (inner);
        }
        for (unsigned j = 0; j < n && found == 0; ++j)
        {
            XWindowAttributes attributes {};
            if (isNamed (display, candidates[j], title)
                && XGetWindowAttributes (display, candidates[j], &attributes) != 0
                && attributes.map_state == IsViewable)
                found = candidates[j];
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

// A bright pixel in one of three columns of the window's lower third.
bool showsPaintedPixels (Display* display, Window window)
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.width < 4 || attributes.height < 4)
        return false;
    const int top = attributes.height * 2 / 3, rows = attributes.height - top;
    for (int column = 1; column <= 3; ++column)
    {
        XImage* image = XGetImage (display, window, attributes.width * column / 4, top, 1, (unsigned) rows, AllPlanes,
                                   ZPixmap);
        if (image == nullptr)
            continue;
        bool bright = false;
        for (int y = 0; y < rows && ! bright; ++y)
        {
            const unsigned long pixel = XGetPixel (image, 0, y);
            bright = ((pixel >> 16) & 0xff) > 180 && ((pixel >> 8) & 0xff) > 180 && (pixel & 0xff) > 180;
        }
        XDestroyImage (image);
        if (bright)
            return true;
    }
    return false;
}

// utime + stime of the whole process (every thread, finished ones too), in seconds.
double cpuSeconds (pid_t pid)
{
    std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;
    std::getline (file, line);
    // The command name in parentheses may hold spaces; the fields are counted after it.
    std::istringstream fields (line.substr (line.rfind (')') + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::atof (field.c_str());
    return ticks / (double) sysconf (_SC_CLK_TCK);
}

void stop (pid_t pid)
{
    kill (pid, SIGINT);
    for (int i = 0; i < 100; ++i)
    {
        if (waitpid (pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s TITLE TIMEOUT_SECONDS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const char* title = argv[1];
    const double timeout = std::atof (argv[2]);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler (ignoreXErrors);

    const auto launched = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = open ("/dev/null", O_WRONLY);
        dup2 (null, 1);
        dup2 (null, 2);
        execv (argv[3], argv + 3);
        _exit (127);
    }

    while (std::chrono::duration<double> (Clock::now() - launched).count() < timeout)
    {
        if (waitpid (pid, nullptr, WNOHANG) == pid)
        {
            std::fprintf (stderr, "the program ended before its window showed\n");
            return 1;
        }
        const Window window = findViewableWindow (display, title);
        if (window != 0 && showsPaintedPixels (display, window))
        {
            const double cpu = cpuSeconds (pid);
            const double seconds = std::chrono::duration<double> (Clock::now() - launched).count();
            std::printf ("%.3f %.3f\n", seconds, cpu);
            stop (pid);
            return 0;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    std::fprintf (stderr, "no painted window named %s within %.0f s\n", title, timeout);
    stop (pid);
    return 1;
}
