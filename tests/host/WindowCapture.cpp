/*
 * Opens a separate X connection, asks the Composite extension to redirect one window so the server
 * keeps an off-screen pixmap of it, and reads rectangles of that pixmap as 24-bit RGB values. The
 * constructor sets the window handle only once the display, a non-zero window and the extension
 * are all present, and read returns empty otherwise. The redirection ends when the destructor
 * closes the connection.
 */
#include "WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

// The redirection lasts as long as the connection that asked for it.
struct WindowCapture::Connection
{
    Display* display = nullptr;
    // Zero means setup did not finish, and read checks this before touching the server.
    Window window = 0;
};

WindowCapture::WindowCapture (std::uintptr_t window) : connection (std::make_unique<Connection>())
{
    int eventBase = 0, errorBase = 0;
    // A null name opens the display named by the DISPLAY environment variable.
    connection->display = XOpenDisplay (nullptr);
    if (connection->display == nullptr || window == 0
        || ! XCompositeQueryExtension (connection->display, &eventBase, &errorBase))
        return;
    connection->window = (Window) window;
    XCompositeRedirectWindow (connection->display, connection->window, CompositeRedirectAutomatic);
    // Waits until the server has handled the redirect, so the copy exists before any read.
    XSync (connection->display, False);
}

WindowCapture::~WindowCapture()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

std::vector<std::uint32_t> WindowCapture::read (int x, int y, int width, int height) const
{
    auto* d = connection->display;
    if (d == nullptr || connection->window == 0)
        return {};

    // A window that has gone makes the calls below fail with an X error, which must not end the test.
    auto* previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    // The pixmap is named on each read and freed right after use.
    const auto pixmap = XCompositeNameWindowPixmap (d, connection->window);
    // Forces any error from naming the pixmap to arrive while the silent handler is still
    // installed.
    XSync (d, False);
    auto* image = XGetImage (d, pixmap, x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    XFreePixmap (d, pixmap);
    // Flushes errors from XGetImage and XFreePixmap before the earlier handler is restored.
    XSync (d, False);
    XSetErrorHandler (previousHandler);
    if (image == nullptr)
        return {};

    std::vector<std::uint32_t> pixels;
    pixels.reserve ((size_t) (width * height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back ((std::uint32_t) XGetPixel (image, column, row) & 0xffffffu);
    XDestroyImage (image);
    return pixels;
}
