/*
 * Wraps POSIX calls to read, list, write, remove and inspect files, turning failures into error
 * numbers or short phrases. writeFileAtomically runs its helpers in a fixed order:
 * createTemporaryFile makes an exclusive hidden file beside the target, writeAll fills it, the
 * replaced file's mode is copied, the file is synced and closed, moveOnto renames it over the
 * target, and syncFolder makes the rename durable. Descriptor closes whatever descriptor it still
 * holds when it goes out of scope. isReadOnly is shared by writeFileAtomically, describeFileError
 * and whyFileCannotBeReplaced, so all three judge read-only files alike. fileIdentity is fileStamp
 * reduced to device and inode.
 */
#include "FileAccess.h"
#include "Utf8.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmn::platform
{
namespace
{
// Owns one descriptor; -1 means none, so a failed open needs no separate check before destruction.
struct Descriptor
{
    explicit Descriptor (int newFd) : fd (newFd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    /** Closes now and says whether everything written reached the file. */
    bool close()
    {
        const auto result = ::close (fd);
        // Set to -1 even when close failed, so the destructor never closes the number a second
        // time.
        fd = -1;
        return result == 0;
    }
    int fd;
};

// With replaceExisting, rename overwrites in one step; otherwise RENAME_NOREPLACE fails with
// EEXIST when the target exists.
bool moveOnto (const char* from, const char* to, bool replaceExisting)
{
    if (replaceExisting)
        return ::rename (from, to) == 0;
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // File systems without an exclusive rename still refuse to link over an existing name.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // link also fails with EEXIST on an existing name; once it succeeds the data has both names,
    // and removing the temporary one leaves only the target.
    if (::link (from, to) != 0)
        return false;
    ::unlink (from);
    return true;
}

/** Creates a new hidden file ".temp-XXXXXX.tmp" in the folder, with the mode given less the
    umask, and puts its path in path. -1 with errno when none can be made. */
int createTemporaryFile (const juce::File& folder, mode_t mode, std::string& path)
{
    // 62 characters; sizeof less one leaves out the terminating NUL, so a random byte of 200 picks
    // index 200 % 62 = 14, 'O'.
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Only a name collision (EEXIST) tries again; any other open error is returned at once, and
    // 100 collisions in a row report EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        unsigned char random[6] {};
        if (::getrandom (random, sizeof (random), 0) != (ssize_t) sizeof (random))
            return -1;
        std::string name = ".temp-";
        for (auto byte : random)
            name += letters[byte % (sizeof (letters) - 1)];
        path = folder.getChildFile (name + ".tmp").getFullPathName().toStdString();
        // O_EXCL makes the open fail on any existing name, a symbolic link planted there included,
        // so the file is always freshly made by this call.
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

/** Read-only as its owner set it, or, for a file of someone else, writable by nobody. */
bool isReadOnly (const struct stat& info)
{
    // Example: an own file with mode 0444 lacks S_IWUSR and is read-only; someone else's 0644 file
    // still has a write bit within 0222, so it is not.
    return (info.st_mode & (info.st_uid == ::geteuid() ? S_IWUSR : 0222)) == 0;
}

// Syncing the folder makes the rename itself reach the disk; when the folder cannot be opened this
// is skipped silently.
void syncFolder (const juce::File& folder)
{
    const Descriptor dir (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0)
        ::fsync (dir.fd);
}
} // namespace

bool readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& contents)
{
    // An empty path names nothing, so it fails before any open.
    if (file.getFullPathName().isEmpty())
        return false;
    // O_NONBLOCK keeps a pipe from holding the caller until someone writes to it.
    Descriptor in (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    // The size is checked before anything is allocated, so maxBytes bounds the memory taken.
    if (in.fd < 0 || ::fstat (in.fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0
        || (unsigned long long) info.st_size > maxBytes)
        return false;

    // Room for one byte more than the file had, to notice that it grew since fstat.
    const auto capacity = juce::jmin ((size_t) info.st_size, maxBytes) + 1;
    juce::MemoryBlock data (capacity);
    size_t total = 0;
    while (total < capacity)
    {
        const auto n = ::read (in.fd, static_cast<char*> (data.getData()) + total, capacity - total);
        // An interrupted read is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        total += (size_t) n;
    }
    // Example: a 10-byte file gets capacity 11; reading stops at end of file with total 10 and
    // succeeds, but if it grew to 11 bytes or more the buffer fills and the read is refused.
    if (total == capacity)
        return false;
    data.setSize (total);
    contents = std::move (data);
    return true;
}

std::vector<FolderEntry> listFolder (const juce::File& folder)
{
    std::vector<FolderEntry> entries;
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return entries;

    while (auto* entry = ::readdir (dir))
    {
        const auto* name = entry->d_name;
        // A name that is not UTF-8 cannot be named through JUCE, and would overflow its strings.
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0 || ! isWellFormedUtf8 (name))
            continue;
        auto type = entry->d_type;
        // Some file systems leave the type to a separate look.
        if (type == DT_UNKNOWN)
        {
            struct stat info {};
            // AT_SYMLINK_NOFOLLOW keeps a link reported as a link; if the look fails, the entry
            // stays DT_UNKNOWN and is listed as other.
            if (::fstatat (::dirfd (dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR (info.st_mode) ? DT_DIR : S_ISREG (info.st_mode) ? DT_REG : S_ISLNK (info.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        entries.push_back ({ juce::String::fromUTF8 (name),
                             type == DT_REG ? FolderEntry::Type::file
                             : type == DT_DIR ? FolderEntry::Type::folder
                             : type == DT_LNK ? FolderEntry::Type::link
                                              : FolderEntry::Type::other });
    }
    ::closedir (dir);
    return entries;
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size, bool replaceExisting,
                          int* errorNumber)
{
    auto fail = [errorNumber] (int error)
    {
        if (errorNumber != nullptr)
            *errorNumber = error;
        return false;
    };
    // The temporary file's folder comes from the target's path, so a relative one is refused with
    // EINVAL.
    if (! target.getFullPathName().startsWithChar ('/'))
        return fail (EINVAL);
    const auto folder = target.getParentDirectory();
    struct stat existing {};
    // Only an existing regular file counts as replaced; a missing target, or a folder, is written
    // as new, while moveOnto still follows replaceExisting.
    const bool replacing = replaceExisting && ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0
                        && S_ISREG (existing.st_mode);
    // A file the user made read-only is not replaced behind their back.
    if (replacing && isReadOnly (existing))
        return fail (EACCES);

    // A replaced file keeps its mode (a private one stays private, also while it is written); a
    // new one gets what the umask gives.
    std::string path;
    // Mode 0600 keeps the contents private until fchmod copies the old mode; a new file asks for
    // 0666 and the umask trims it.
    Descriptor out (createTemporaryFile (folder, replacing ? 0600 : 0666, path));
    if (out.fd < 0)
        return fail (errno);
    const auto temp = path.c_str();

    // The mode copy masks with 07777 to drop the file type bits; fsync comes before close so the
    // data is on disk before the rename makes it visible.
    const bool written = writeAll (out.fd, data, size) && (! replacing || ::fchmod (out.fd, existing.st_mode & 07777) == 0)
                      && ::fsync (out.fd) == 0 && out.close();
    // The rename replaces the target in one step: a failure leaves the old file as it was.
    if (! written || ! moveOnto (temp, target.getFullPathName().toRawUTF8(), replaceExisting))
    {
        // errno is saved first because unlink may overwrite it.
        const auto error = errno;
        ::unlink (temp);
        return fail (error);
    }
    syncFolder (folder);
    return true;
}

int removeFile (const juce::File& file)
{
    // A file already gone counts as removed, so removing twice still gives 0.
    if (::unlink (file.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

juce::String describeFileError (int errorNumber, const juce::File& folder, const juce::File& file)
{
    switch (errorNumber)
    {
        case ENOSPC:
        case EDQUOT: return "the disk is full";
        case EFBIG: return "the file would be larger than the system allows";
        case EROFS: return "the disk is read-only";
        case EACCES:
        case EPERM:
        {
            // The file is checked before the folder, so an own 0444 file is reported even when its
            // folder is writable.
            if (struct stat info {}; file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
                                     && S_ISREG (info.st_mode) && isReadOnly (info))
                return "the file is read-only";
            // Read-only as a file manager shows it: nobody may write into the folder.
            struct stat info {};
            // Example: a folder with mode 0555 is read-only; a 0755 folder of another user gives
            // "permission denied".
            const bool readOnly = ::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & 0222) == 0;
            return readOnly ? "the folder is read-only" : "permission denied";
        }
        case ENOENT:
            // When the folder exists, ENOENT falls through to the system's text.
            if (! folder.isDirectory())
                return "the folder does not exist";
            break;
        case ENAMETOOLONG: return "the name is too long";
        case EISDIR: return "it is a folder";
        default: break;
    }
    // Lowercased so it reads as part of a sentence, e.g. "no such file or directory".
    return juce::String (std::strerror (errorNumber)).toLowerCase();
}

juce::String fileIdentity (const juce::File& file)
{
    return fileStamp (file.getFullPathName().toRawUTF8()).identity();
}

juce::String FileStamp::identity() const
{
    // A negative size marks the default stamp fileStamp returns when stat fails; otherwise e.g.
    // device 2049 and inode 12 give "2049:12".
    return size < 0 ? juce::String() : juce::String (device) + ":" + juce::String (inode);
}

FileStamp fileStamp (const char* path)
{
    struct stat info {};
    if (::stat (path, &info) != 0)
        return {};
    // Example: 3 seconds and 5 nanoseconds give 3000000005.
    auto nanoseconds = [] (const timespec& t) { return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec; };
    return { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino, (juce::int64) info.st_size,
             nanoseconds (info.st_mtim), nanoseconds (info.st_ctim) };
}

juce::String realPath (const juce::File& file)
{
    // realpath needs a buffer of PATH_MAX; it fails when any part of the path is missing, giving
    // an empty string.
    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};
    return juce::String::fromUTF8 (resolved);
}

juce::String whyFileCannotBeReplaced (const juce::File& file)
{
    if (file.isDirectory())
        return "\"" + file.getFullPathName() + "\" is a folder";
    if (struct stat info {}; ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && isReadOnly (info))
        return "\"" + file.getFullPathName() + "\" is read-only";
    const auto folder = file.getParentDirectory();
    // Creating the folder is part of the check, so calling this can leave a new folder behind.
    const auto result = folder.createDirectory();
    if (result.failed())
        return "the folder \"" + folder.getFullPathName() + "\" cannot be made (" + result.getErrorMessage() + ")";
    // Both write and search permission are needed to create and rename entries in the folder.
    if (::access (folder.getFullPathName().toRawUTF8(), W_OK | X_OK) != 0)
        return "the folder \"" + folder.getFullPathName() + "\" cannot be written (" + juce::String (std::strerror (errno)) + ")";
    return {};
}

LinkTarget followLink (const juce::File& link)
{
    LinkTarget target;
    struct stat info {};
    if (::stat (link.getFullPathName().toRawUTF8(), &info) != 0)
    {
        target.refusal = errno == ELOOP ? "goes round in a loop" : "leads nowhere";
        return target;
    }
    // Ownership is judged first, so another user's folder is refused although it is a folder.
    if (info.st_uid != ::geteuid())
        target.refusal = "leads to something of another user";
    else if (S_ISDIR (info.st_mode))
        target.type = FolderEntry::Type::folder;
    else if (S_ISREG (info.st_mode))
        target.type = FolderEntry::Type::file;
    else
        target.refusal = "leads to neither a folder nor a regular file";
    // The real path is filled even for a refused target; failing to resolve it overrides the type
    // and the reason.
    target.realPath = realPath (link);
    if (target.realPath.isEmpty())
    {
        target.type = FolderEntry::Type::other;
        target.refusal = "leads nowhere";
    }
    return target;
}

bool isPlainFileInside (const juce::File& file, const juce::File& folder)
{
    const auto folderPath = realPath (folder);
    const auto parentPath = realPath (file.getParentDirectory());
    if (folderPath.isEmpty() || parentPath.isEmpty() || file.getFileName().isEmpty())
        return false;
    // The slash keeps "/home/ab" from counting as inside "/home/a"; "/" already ends with one.
    if (parentPath != folderPath && ! parentPath.startsWith (folderPath == "/" ? folderPath : folderPath + "/"))
        return false;

    struct stat info {};
    // lstat sees a link itself, which is not a regular file and is refused; a missing file is
    // accepted.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG (info.st_mode);
}

bool writeAll (int fd, const void* data, size_t size)
{
    auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (fd, p, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as an error so the loop cannot spin forever.
        if (written <= 0)
            return false;
        p += written;
        size -= (size_t) written;
    }
    return true;
}

} // namespace cmn::platform
