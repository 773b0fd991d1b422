#pragma once

#include <cstdint>
#include <memory>
#include <vector>

/** The pixels of an X window, read from an off-screen copy that the X server keeps of it from the
    moment this is made (the Composite extension): other windows on top of it, as test programs
    running side by side put there, do not change what is read. Kept apart from JUCE's headers. */
class WindowCapture
{
public:
    explicit WindowCapture (std::uintptr_t window);
    ~WindowCapture();

    /** 0xRRGGBB values of the area, row by row; empty when the window or its copy is gone. */
    std::vector<std::uint32_t> read (int x, int y, int width, int height) const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
