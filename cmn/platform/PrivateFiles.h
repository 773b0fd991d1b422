#pragma once

#include <juce_core/juce_core.h>

namespace cmn::platform
{

/** A new folder inside parent that only this user may enter (mode 0700), named prefix followed
    by six random characters; it never existed before. While this object lives it holds the
    folder (a lock on it), so that removePrivateFolders in this process or any other leaves it
    alone; the folder itself stays when this object goes. */
class HeldPrivateFolder
{
public:
    HeldPrivateFolder (const juce::File& parent, const juce::String& prefix);
    ~HeldPrivateFolder();

    /** The folder; a null file when none could be made. */
    const juce::File& getFolder() const noexcept { return folder; }
    /** Why none could be made, as an errno value. */
    int getError() const noexcept { return error; }

private:
    juce::File folder;
    int descriptor = -1, error = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldPrivateFolder)
};

/** Deletes, with what they hold, the folders inside parent that HeldPrivateFolder made with
    this prefix for this user: named prefix and six more characters, real folders (not links),
    owned by this user and private to them, and held by no one. Anything else there stays. */
void removePrivateFolders (const juce::File& parent, const juce::String& prefix);

/** Writes a file that it creates itself (mode 0600): opening fails when anything, a link
    included, already has the name, so nothing placed in the folder by someone else is written
    through. Writes go straight to the file. */
class NewFileOutputStream : public juce::OutputStream
{
public:
    explicit NewFileOutputStream (const juce::File& file);
    ~NewFileOutputStream() override;

    bool openedOk() const noexcept { return descriptor >= 0; }
    /** The name was taken: the reason the file could not be opened. */
    bool nameWasTaken() const noexcept { return nameTaken; }
    /** Why the last open, write or close failed, as an errno value. */
    int getError() const noexcept { return error; }

    /** Closes the file; false when it was not open or its data could not be written. */
    bool close();

    bool write (const void* data, size_t numBytes) override;
    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

private:
    int descriptor = -1, error = 0;
    bool nameTaken = false;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewFileOutputStream)
};

} // namespace cmn::platform
