/*
 * Test helper that, for as long as it lives, installs a shell script as the desktop opener, so a
 * test can read back what the opener was run with. The constructor writes the script into a
 * private temporary folder and registers it. The destructor clears the registered opener before
 * deleting the folder. waitForArguments polls for the record the script leaves.
 */
#pragma once

#include "cmn/platform/DesktopOpener.h"

#include <juce_core/juce_core.h>

// A stand-in opener that writes each argument it gets on a line of its own and lists what its
// open descriptors point at.
struct RecordingOpener
{
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();
    juce::File script = folder.getChildFile ("opener.sh");
    juce::File record = folder.getChildFile ("arguments.txt");
    juce::File descriptors = folder.getChildFile ("descriptors.txt");

    RecordingOpener()
    {
        folder.createDirectory();
        // Each file is written under a .part name and then moved into place, so a reader polling
        // with existsAsFile never sees half a file. The descriptor list is moved in before the
        // arguments, so once arguments.txt exists, descriptors.txt is complete too.
        script.replaceWithText ("#!/bin/sh\n"
                                "for f in /proc/$$/fd/*; do readlink \"$f\"; done > '" + descriptors.getFullPathName() + ".part'\n"
                                "mv '" + descriptors.getFullPathName() + ".part' '" + descriptors.getFullPathName() + "'\n"
                                "printf '%s\\n' \"$@\" > '" + record.getFullPathName() + ".part'\n"
                                "mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        cmn::platform::setDesktopOpener ({ script.getFullPathName() });
    }
    ~RecordingOpener()
    {
        cmn::platform::setDesktopOpener ({});
        folder.deleteRecursively();
    }

    juce::StringArray waitForArguments() const
    {
        // Up to 1000 sleeps of 10 ms, about ten seconds. If the file never appears, the loaded
        // text is empty and so is the result.
        for (int i = 0; i < 1000 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        // Drops empty lines, so the trailing newline printf writes after the last argument adds no
        // entry.
        lines.removeEmptyStrings (false);
        return lines;
    }
};
