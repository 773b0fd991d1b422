#pragma once

#include <functional>
#include <signal.h>

namespace cmn::platform
{

/** While it lives, SIGTERM, SIGINT and SIGHUP (a desktop logging out, a service manager, Ctrl-C,
    a closed terminal) ask the program to quit through a callback on the message thread. The signal
    handler itself only writes a byte into a pipe that the message loop watches, because almost
    nothing else is safe inside a handler. The previous handlers come back when it is destroyed.
    One at a time per process; message thread only. */
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequest);
    ~QuitSignals();

private:
    static constexpr int signalNumbers[] = { SIGTERM, SIGINT, SIGHUP };

    const std::function<void()> onQuitRequest;
    int readFd = -1, writeFd = -1;
    struct sigaction previous[3] {};

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;
};

} // namespace cmn::platform
