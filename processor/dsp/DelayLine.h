#pragma once
// Circular float buffer with a write position and reads a whole or fractional number of samples
// behind it. Reads happen before the caller writes the current sample unless a caller says
// otherwise, so a delay of d reads the sample written d samples ago.

#include <algorithm>
#include <cstddef>
#include <vector>

struct DelayLine
{
    std::vector<float> buffer;
    int writePos = 0;

    // Sizes the line (its capacity in samples) and clears it.
    void prepare (int size)
    {
        buffer.assign ((size_t) (size > 1 ? size : 1), 0.0f);
        writePos = 0;
    }

    // Clears the line, keeping its size and storage.
    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writePos = 0;
    }

    int size() const noexcept { return (int) buffer.size(); }

    inline void write (float x) noexcept
    {
        buffer[(size_t) writePos] = x;
        if (++writePos == (int) buffer.size())
            writePos = 0;
    }

    // The sample `delay` positions behind writePos; 0 <= delay <= size.
    inline float read (int delay) const noexcept
    {
        int i = writePos - delay;
        if (i < 0)
            i += (int) buffer.size();
        return buffer[(size_t) i];
    }

    // Linear interpolation `delay` (fractional) samples behind writePos; 0 <= delay <= size.
    // The delay is split into its whole and fractional parts before any index is formed, so the
    // indexes are exact whatever the buffer size and never leave the buffer.
    inline float readInterpolated (float delay) const noexcept
    {
        const int size = (int) buffer.size();
        const int whole = (int) delay;
        const float frac = delay - (float) whole;

        int newer = writePos - whole;
        if (newer < 0)
            newer += size;
        int older = newer - 1;
        if (older < 0)
            older += size;

        const float b = buffer[(size_t) newer];
        const float a = buffer[(size_t) older];
        return b + (a - b) * frac;
    }
};
