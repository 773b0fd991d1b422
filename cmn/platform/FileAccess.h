#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace cmn::platform
{

/** Reads a whole regular file of at most maxBytes. Returns false, having read nothing, when the
    path is a symbolic link, is not a regular file (a folder, a pipe, a device) or is larger than
    maxBytes; opening never blocks. */
bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& contents);

/** One entry of a folder listing. */
struct FolderEntry
{
    enum class Type { file, folder, link, other };
    juce::String name;
    Type type;
};

/** The entries of a folder, hidden ones included, in no particular order; links are reported as
    links, never followed. Names that are not UTF-8 are left out. Empty when the folder cannot be
    read. */
std::vector<FolderEntry> listFolder (const juce::File& folder);

/** Where a symbolic link leads, followed to its end. */
struct LinkTarget
{
    /** file or folder when the link may be followed, other when it may not. */
    FolderEntry::Type type = FolderEntry::Type::other;
    /** The target's path with every link resolved. */
    juce::String realPath;
    /** Why the link is not followed, to follow "the link" in a message; empty when it is. */
    juce::String refusal;
};

/** Follows a symbolic link only to a folder or a regular file that this user owns. */
LinkTarget followLink (const juce::File& link);

/** The path with every symbolic link resolved; empty when it does not exist. */
juce::String realPath (const juce::File& file);

/** Writes the data to a new hidden temporary file beside the target (".temp-" and six
    characters, ".tmp"), flushes it to the disk and renames it onto the target, so that the target
    always holds either its old or its new contents. A replaced file keeps its mode, and one that
    is read-only (see describeFileError) is refused with EACCES; a new file gets the mode the
    umask gives. With replaceExisting false a target that exists by then is left alone and the
    write fails. The temporary file is removed whenever the write fails; the error number of the
    step that failed then goes to errorNumber when given. */
bool writeFileAtomically (const juce::File& target, const void* data, size_t size, bool replaceExisting,
                          int* errorNumber = nullptr);

/** Removes a file, or a symbolic link itself and never what it leads to. 0 when it is gone, else
    the error number. */
int removeFile (const juce::File& file);

/** Why writing or removing a file in the folder failed, in words to follow "because" or a colon:
    "the disk is full", "the folder is read-only", "permission denied". Given the file, it also
    says "the file is read-only": the user's own file without their write permission, or someone
    else's that nobody may write. */
juce::String describeFileError (int errorNumber, const juce::File& folder, const juce::File& file = {});

/** Identifies the file a path leads to (links followed) for as long as it is not replaced; empty
    when nothing is there. A file renamed keeps it; a file written anew under the name does not. */
juce::String fileIdentity (const juce::File& file);

/** What tells one state of a file or folder from another: which file the path leads to (links
    followed), its size and the times it was last written and changed. A folder's stamp changes
    when an entry is added, removed or renamed in it. */
struct FileStamp
{
    juce::uint64 device = 0, inode = 0;
    /** -1 when nothing is there. */
    juce::int64 size = -1;
    juce::int64 modifiedNs = 0, changedNs = 0;

    bool operator== (const FileStamp& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size
            && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
    /** As fileIdentity gives it. */
    juce::String identity() const;
};

/** The stamp of what the path (UTF-8) leads to. */
FileStamp fileStamp (const char* path);

/** Why the file cannot be written by replacing it (a new file renamed onto its name, as
    writeFileAtomically does): it is a folder, a file that is read-only, or its folder cannot be
    made or written. Empty when nothing stands in the way. */
juce::String whyFileCannotBeReplaced (const juce::File& file);

/** Writes every byte to the descriptor, carrying on after short writes and interrupted calls.
    False on the first error. */
bool writeAll (int fd, const void* data, size_t size);

/** True when the file lies inside the folder (or one of its subfolders) once symbolic links in
    the folders above it are resolved, and is either missing or a regular file that is not itself
    a symbolic link. */
bool isPlainFileInside (const juce::File& file, const juce::File& folder);

} // namespace cmn::platform
