// A JACK client for the end-to-end test: waits for the output ports of a client whose name starts
// with the given prefix, connects them to its own inputs, records for a while and prints the RMS
// and peak level of each channel. Exit status 0 when it measured, 2 when the ports never appeared.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The process callback fills these on JACK's thread, and main reads them only after the client is
// closed. The atomic flag tells the callback when to measure.
constexpr int channels = 2;
jack_port_t* inputs[channels] {};
std::atomic<bool> recording { false };
double sumSquares[channels] {};
float peak[channels] {};
long frames = 0;
bool nonFinite = false;

// Adds each sample's square to its channel's total and keeps the largest absolute value. frames
// counts frames per channel, so a channel's RMS is sqrt(sumSquares / frames).
int process (jack_nframes_t n, void*)
{
    if (! recording.load())
        return 0;
    for (int c = 0; c < channels; ++c)
    {
        const auto* data = static_cast<const float*> (jack_port_get_buffer (inputs[c], n));
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            const float x = data[i];
            // A non-finite sample is still added to the totals, so the RMS printed for it is not
            // finite either.
            if (! std::isfinite (x))
                nonFinite = true;
            sumSquares[c] += (double) x * x;
            peak[c] = std::max (peak[c], std::fabs (x));
        }
    }
    frames += (long) n;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s CLIENT_PREFIX WAIT_SECONDS RECORD_SECONDS\n", argv[0]);
        return 64;
    }
    const std::string prefix = argv[1];
    const double waitSeconds = std::atof (argv[2]);
    const double recordSeconds = std::atof (argv[3]);

    jack_status_t status;
    // JackNoStartServer makes the call fail instead of starting a server; this returns exit status
    // 3.
    jack_client_t* client = jack_client_open ("level_meter", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "cannot connect to the JACK server\n");
        return 3;
    }
    for (int c = 0; c < channels; ++c)
        inputs[c] = jack_port_register (client, ("in_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsInput, 0);
    jack_set_process_callback (client, process, nullptr);
    // Activated before connecting. Until recording is set, the callback returns without reading
    // its inputs.
    jack_activate (client);

    std::vector<std::string> sources;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (waitSeconds);
    // Checks every 100 ms. The prefix is compared with the full "client:port" names, so it matches
    // the start of the client name. The first two matches, in the order JACK lists them, are used.
    while (std::chrono::steady_clock::now() < deadline)
    {
        sources.clear();
        if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
                if (std::strncmp (ports[i], prefix.c_str(), prefix.size()) == 0)
                    sources.push_back (ports[i]);
            jack_free (ports);
        }
        if (sources.size() >= (size_t) channels)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    if (sources.size() < (size_t) channels)
    {
        std::fprintf (stderr, "no output ports of a client named %s*\n", prefix.c_str());
        jack_client_close (client);
        return 2;
    }

    // The first matching port feeds in_1 and the second feeds in_2.
    for (int c = 0; c < channels; ++c)
        jack_connect (client, sources[(size_t) c].c_str(), jack_port_name (inputs[c]));

    // Waits 200 ms after connecting so that the first measured blocks already carry the connected
    // signal.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    recording.store (true);
    std::this_thread::sleep_for (std::chrono::duration<double> (recordSeconds));
    recording.store (false);
    // Waits 100 ms so a callback still running can finish; closing the client stops the callbacks
    // before the totals are read.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    jack_client_close (client);

    // Prints one line, for example "frames 96000 finite 1 rms1 … peak1 … rms2 … peak2 …". With no
    // frames the RMS is 0. The status is 0 even when a sample was not finite; only the text
    // reports it.
    std::printf ("frames %ld finite %d", frames, nonFinite ? 0 : 1);
    for (int c = 0; c < channels; ++c)
        std::printf (" rms%d %.6f peak%d %.6f", c + 1, frames > 0 ? std::sqrt (sumSquares[c] / (double) frames) : 0.0,
                     c + 1, peak[c]);
    std::printf ("\n");
    return 0;
}
