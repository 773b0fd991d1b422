#pragma once

#include "cmn/standalone/StndlPluginHolder.h"

#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace standalone_test
{

/** A home, configuration and runtime folder of one test run's own. */
struct ScratchFolders
{
    juce::File root = juce::File::createTempFile ("standalone-run");
    juce::File config = root.getChildFile ("config");
    juce::File runtime = root.getChildFile ("runtime");

    ScratchFolders()
    {
        config.getChildFile ("Korvane").createDirectory();
        runtime.createDirectory();
        chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    }
    ~ScratchFolders() { root.deleteRecursively(); }

    juce::File settingsFile() const { return config.getChildFile ("Korvane/Korvane-Fathomrig_app.cfg"); }

    /** The program's settings as it wrote them (or as a test prepares them). */
    std::unique_ptr<juce::PropertiesFile> openSettings() const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        return std::make_unique<juce::PropertiesFile> (settingsFile(), options);
    }
};

/** A child process started with an argument list and some environment variables replaced (an
    empty value removes one); killed and reaped by its process id if the test leaves it running. */
class ChildProcess
{
public:
    ChildProcess (const juce::StringArray& arguments, const std::map<std::string, std::string>& environment,
                  const juce::File& log)
        : ChildProcess (toBytes (arguments), environment, log)
    {
    }

    /** Arguments as bytes, which need not be UTF-8. */
    ChildProcess (std::vector<std::string> argStorage, const std::map<std::string, std::string>& environment,
                  const juce::File& log)
    {
        std::map<std::string, std::string> merged;
        for (auto** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto equals = entry.find ('=');
            if (equals != std::string::npos)
                merged[entry.substr (0, equals)] = entry.substr (equals + 1);
        }
        for (const auto& [key, value] : environment)
            merged[key] = value;

        std::vector<std::string> envStorage;
        for (const auto& [key, value] : merged)
            if (! value.empty())
                envStorage.push_back (key + "=" + value);
        std::vector<char*> envp, argv;
        for (auto& s : envStorage)
            envp.push_back (s.data());
        for (auto& s : argStorage)
            argv.push_back (s.data());
        envp.push_back (nullptr);
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~ChildProcess()
    {
        if (isRunning())
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    pid_t getPid() const noexcept { return pid; }
    bool started() const noexcept { return pid > 0; }

    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;
        const auto result = waitpid (pid, &status, WNOHANG);
        if (result == pid)
            exited = true;
        return ! exited;
    }

    void signal (int signalNumber)
    {
        if (isRunning())
            kill (pid, signalNumber);
    }

    /** The exit code once the process has ended within the given time, -1 when it is still
        running (or ended by a signal). */
    int waitForExit (int timeoutMs)
    {
        for (int waited = 0; isRunning() && waited < timeoutMs; waited += 20)
            juce::Thread::sleep (20);
        return ! isRunning() && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

private:
    static std::vector<std::string> toBytes (const juce::StringArray& arguments)
    {
        std::vector<std::string> bytes;
        for (const auto& argument : arguments)
            bytes.push_back (argument.toStdString());
        return bytes;
    }

    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

/** The built standalone program, started on the scratch folders with the given arguments;
    `changes` replaces or (with an empty value) removes more of the environment. */
inline std::unique_ptr<ChildProcess> startProgram (const ScratchFolders& folders, const std::string& jackServer,
                                                   const juce::String& logName = "program.log",
                                                   const std::map<std::string, std::string>& changes = {},
                                                   const std::vector<std::string>& arguments = {})
{
    std::map<std::string, std::string> environment { { "HOME", folders.root.getFullPathName().toStdString() },
                                                     { "XDG_CONFIG_HOME", folders.config.getFullPathName().toStdString() },
                                                     { "XDG_RUNTIME_DIR", folders.runtime.getFullPathName().toStdString() },
                                                     { "JACK_DEFAULT_SERVER", jackServer } };
    for (const auto& [key, value] : changes)
        environment[key] = value;
    std::vector<std::string> command { FATHOMRIG_STANDALONE_PROGRAM };
    command.insert (command.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess> (command, environment, folders.root.getChildFile (logName));
}

} // namespace standalone_test
