// Stands in for the program a launcher starts. With LAUNCHER_TARGET_RECORD set, it writes how it
// was started: its arguments, one after another, each ended by a NUL byte, to that file, and its
// process id, whether it leads its own session and the descriptors it was given beyond the
// standard three to that file plus ".info". With LAUNCHER_TARGET_WINDOW set, it then shows a
// window, covers it with a second one and only then marks the first as its own, so that only a
// launcher that raises it can bring it to the top; it writes both window ids to ".windows" and
// stays until it is killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
std::string inheritedDescriptors()
{
    std::string list;
    if (auto* folder = opendir ("/proc/self/fd"))
    {
        while (auto* entry = readdir (folder))
        {
            const auto fd = std::atoi (entry->d_name);
            if (entry->d_name[0] == '.' || fd <= 2 || fd == dirfd (folder))
                continue;
            char target[4096] = {};
            const auto length = readlink ((std::string ("/proc/self/fd/") + entry->d_name).c_str(), target,
                                          sizeof (target) - 1);
            list += std::string (length > 0 ? target : "?") + "\n";
        }
        closedir (folder);
    }
    return list;
}

// Written beside and renamed, so that a reader never sees half a file.
void writeFile (const std::string& path, const std::string& content)
{
    {
        std::ofstream out (path + ".part", std::ios::binary);
        out << content;
    }
    std::rename ((path + ".part").c_str(), path.c_str());
}

int showCoveredWindow (const std::string& record)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 2;
    const auto root = DefaultRootWindow (display);
    auto makeWindow = [&] (int position, unsigned long colour)
    {
        const auto window = XCreateSimpleWindow (display, root, position, position, 300, 200, 0, 0, colour);
        XSelectInput (display, window, StructureNotifyMask);
        XMapWindow (display, window);
        return window;
    };
    const auto own = makeWindow (100, 0x3060c0);
    const auto cover = makeWindow (150, 0xc06030);
    for (int mapped = 0; mapped < 2;)
    {
        XEvent event;
        XNextEvent (display, &event);
        if (event.type == MapNotify)
            ++mapped;
    }

    const unsigned long pid = (unsigned long) getpid();
    XChangeProperty (display, own, XInternAtom (display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&pid), 1);
    XSync (display, False);

    std::ostringstream ids;
    ids << own << "\n" << cover << "\n";
    writeFile (record + ".windows", ids.str());

    for (int i = 0; i < 600; ++i) // a test that lost track of it still gets rid of it
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
        usleep (100000);
    }
    XCloseDisplay (display);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto descriptors = inheritedDescriptors();
    const char* record = std::getenv ("LAUNCHER_TARGET_RECORD");
    if (record == nullptr)
        return 3;

    std::ostringstream info;
    info << "pid " << getpid() << "\nsession_leader " << (getsid (0) == getpid() ? 1 : 0) << "\n" << descriptors;
    writeFile (std::string (record) + ".info", info.str());

    std::string arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append (argv[i]).push_back ('\0');
    writeFile (record, arguments);

    return std::getenv ("LAUNCHER_TARGET_WINDOW") != nullptr ? showCoveredWindow (record) : 0;
}
