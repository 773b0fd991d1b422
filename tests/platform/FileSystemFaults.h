#pragma once

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

/** Makes a folder read-only for the calling thread. Root ignores permissions, so as root the
    thread's file-system user becomes "nobody" for the scope, which drops that privilege. */
struct ScopedReadOnlyFolder
{
    explicit ScopedReadOnlyFolder (const juce::File& f) : folder (f)
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
        if (::geteuid() == 0)
            previousFsuid = ::setfsuid (65534);
    }
    ~ScopedReadOnlyFolder()
    {
        if (previousFsuid >= 0)
            ::setfsuid ((uid_t) previousFsuid);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }
    juce::File folder;
    int previousFsuid = -1;
};

/** A full disk: files cannot grow beyond a few bytes while this lives, and the write that would
    fails with an error (the signal that would end the process instead is ignored). */
struct ScopedDiskFull
{
    ScopedDiskFull()
    {
        ::getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit tiny { 16, previous.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &tiny);
    }
    ~ScopedDiskFull()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** The names in a folder, sorted, hidden ones included. */
inline juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}

/** The permission bits of a file. */
inline mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 07777;
}
