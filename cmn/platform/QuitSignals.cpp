#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cmn::platform
{
namespace
{
// Read by the handler: a lock-free atomic is safe to use there.
std::atomic<int> signalPipe { -1 };

void onQuitSignal (int signalNumber)
{
    const auto savedErrno = errno;
    const auto byte = (unsigned char) signalNumber;
    if (write (signalPipe.load(), &byte, 1) < 0)
    {
        // A full pipe already holds a request; a closed one means nobody listens any more.
    }
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback) : onQuitRequest (std::move (callback))
{
    jassert (signalPipe.load() < 0);
    int fds[2];
    if (pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readFd = fds[0];
    writeFd = fds[1];
    signalPipe = writeFd;

    juce::LinuxEventLoop::registerFdCallback (readFd, [this] (int fd) {
        unsigned char bytes[64];
        while (read (fd, bytes, sizeof (bytes)) > 0)
        {
        }
        // A copy: quitting may end this object.
        const auto request = onQuitRequest;
        request();
    });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size (signalNumbers); ++i)
        sigaction (signalNumbers[i], &action, &previous[i]);
}

QuitSignals::~QuitSignals()
{
    if (readFd < 0)
        return;
    for (size_t i = 0; i < std::size (signalNumbers); ++i)
        sigaction (signalNumbers[i], &previous[i], nullptr);
    signalPipe = -1;
    juce::LinuxEventLoop::unregisterFdCallback (readFd);
    close (readFd);
    close (writeFd);
}

} // namespace cmn::platform
