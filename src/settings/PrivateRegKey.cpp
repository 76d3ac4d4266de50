#include "settings/PrivateRegKey.h"

#include "sign/LeadingDigits.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

CPrivateRegKey g_PrivateRegKey;

// ---------------------------------------------------------------------------------------------
// Record lines

std::string CRegRecord::Line() const
{
    std::string line;
    line.reserve(24 + m_strSection.size() + m_strName.size() + m_strValue.size());
    line += std::to_string(m_nRoot);
    line += ',';
    line += m_strSection;
    line += ',';
    line += m_strName;
    line += ',';
    line += std::to_string(m_nValue);
    line += ',';
    line += m_strValue;
    return line;
}

CRegRecord CRegRecord::FromLine(const std::string& line)
{
    std::string fields[4];
    std::size_t pos = 0;
    bool complete = true;
    for (std::string& field : fields) {
        const std::size_t comma = line.find(',', pos);
        if (comma == std::string::npos) {
            field = line.substr(pos);
            pos = line.size();
            complete = false;
            break;
        }
        field = line.substr(pos, comma - pos);
        pos = comma + 1;
    }
    CRegRecord record;
    record.m_nRoot = digitsAtStartUnsigned32(fields[0]);
    record.m_strSection = std::move(fields[1]);
    record.m_strName = std::move(fields[2]);
    record.m_nValue = digitsAtStartUnsigned32(fields[3]);
    if (complete)
        record.m_strValue = line.substr(pos);
    return record;
}

// ---------------------------------------------------------------------------------------------
// Scramble and file framing

// The scramble rotates each byte of a record line left by 3 bits; loading rotates right by 3.
unsigned char CPrivateRegKey::Scramble(unsigned char c) { return static_cast<unsigned char>((c << 3) | (c >> 5)); }

unsigned char CPrivateRegKey::Unscramble(unsigned char c) { return static_cast<unsigned char>((c >> 3) | (c << 5)); }

namespace {

// The loader's state machine, fed in chunks so that Load() can stream the file.
class RecordReader
{
public:
    explicit RecordReader(std::vector<CRegRecord>& records) : m_records(records) {}

    // False once the bytes have framed more records than the store keeps; the rest is not read.
    bool feed(const unsigned char* p, std::size_t n)
    {
        for (const unsigned char* end = p + n; p != end && !m_tooMany; ++p)
            step(*p);
        return !m_tooMany;
    }

private:
    enum class State { Outside, Inside, AfterEscape };

    void step(unsigned char c)
    {
        switch (m_state) {
        case State::Outside:
            if (c == CPrivateRegKey::kRecordStart) {
                m_buffer.clear();
                m_tooLong = false;
                m_state = State::Inside;
            }
            break;
        case State::Inside:
            if (c == CPrivateRegKey::kRecordEnd) {
                finish();
                m_state = State::Outside;
            } else if (c == CPrivateRegKey::kEscape) {
                m_state = State::AfterEscape;
            } else {
                append(c);
            }
            break;
        case State::AfterEscape:
            switch (c) {
            case 0x25: append(0xA5); break;
            case 0x52: append(0x5A); break;
            case 0x88: append(0x00); break;
            default: append(c); break;
            }
            m_state = State::Inside;
            break;
        }
    }

    void append(unsigned char c)
    {
        if (m_tooLong)
            return;
        if (m_buffer.size() >= CPrivateRegKey::kMaxRecordLine) {
            // Dropped whole at its end marker; give the memory back now.
            m_tooLong = true;
            std::string().swap(m_buffer);
            return;
        }
        m_buffer.push_back(static_cast<char>(c));
    }

    void finish()
    {
        if (m_tooLong)
            return;
        for (char& c : m_buffer)
            c = static_cast<char>(CPrivateRegKey::Unscramble(static_cast<unsigned char>(c)));
        // A line without a comma names no section, no setting and no value: it cannot be a
        // setting and no save ever wrote one. Keeping it would let a file of empty frames
        // (two bytes each) cost a whole record in memory per frame.
        if (m_buffer.find(',') == std::string::npos)
            return;
        if (m_records.size() >= CPrivateRegKey::kMaxRecords) {
            m_tooMany = true;
            return;
        }
        m_records.push_back(CRegRecord::FromLine(m_buffer));
    }

    std::vector<CRegRecord>& m_records;
    State m_state = State::Outside;
    std::string m_buffer;
    bool m_tooLong = false;
    bool m_tooMany = false;
};

// 0 or the errno of the failure.
int writeAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

// The next of a sequence of well-mixed numbers (splitmix64); state advances by one step.
std::uint64_t nextMixed(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Creates a new file beside target under a name no other file has: "<target>.tmp." and six
// letters or digits, as mkstemp makes them, so that two saves at the same moment (two consoles
// closing at logout, the settings tool beside a console) never write into one file. The file
// gets the mode a plain create gives (0666 less the umask), not mkstemp's 0600. -1 with errno
// set when no file can be made.
int createBeside(const std::string& target, std::string& temp)
{
    static std::atomic<std::uint64_t> creates{0};
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::uint64_t kLetterCount = sizeof kLetters - 1;
    std::uint64_t state = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (static_cast<std::uint64_t>(::getpid()) << 32) ^ (creates.fetch_add(1) << 48);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t bits = nextMixed(state);
        std::string name = target + ".tmp.";
        for (int i = 0; i < 6; ++i, bits /= kLetterCount)
            name += kLetters[bits % kLetterCount];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            temp = std::move(name);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Writes a file beside its final name and moves it into place only when every byte is on the
// disk, so a crash or a full disk leaves the previous file whole, and a reader finds either the
// previous file or the new one, never a part of one. The file beside it is removed on every way
// out that does not move it into place.
class AtomicFile
{
public:
    explicit AtomicFile(std::string target) : m_target(std::move(target))
    {
        m_fd = createBeside(m_target, m_temp);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        struct stat st;
        if (::stat(m_target.c_str(), &st) == 0)
            (void)::fchmod(m_fd, st.st_mode & 07777);
    }
    ~AtomicFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_temp.c_str());
        }
    }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The errno of the first step that failed.
    int error() const { return m_error; }

    bool write(const char* p, std::size_t n)
    {
        if (m_fd < 0)
            return false;
        m_error = writeAll(m_fd, p, n);
        return m_error == 0;
    }

    bool commit()
    {
        if (m_fd < 0)
            return false;
        int err = ::fsync(m_fd) == 0 ? 0 : errno;
        if (::close(m_fd) != 0 && err == 0)
            err = errno;
        m_fd = -1;
        if (err == 0 && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
            err = errno;
        if (err != 0) {
            ::unlink(m_temp.c_str());
            m_error = err;
            return false;
        }
        // Make the rename itself durable; the data is already safe, so a failure here is moot.
        const std::size_t slash = m_target.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string(".") : m_target.substr(0, slash + 1);
        const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            (void)::fsync(dirFd);
            ::close(dirFd);
        }
        return true;
    }

private:
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    int m_error = 0;
};

// Reads up to n bytes (fewer only at the end of the file); 0 or the errno of the failure.
int readUpTo(int fd, std::string& out, std::size_t n)
{
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t done = ::read(fd, out.data() + got, n - got);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            out.resize(got);
            return err;
        }
        if (done == 0)
            break;
        got += static_cast<std::size_t>(done);
    }
    out.resize(got);
    return 0;
}

// Keeps a file that is not ours as "<path>.bak" before the save at exit replaces it. 0 or the
// errno of the failure.
int backUp(int fd, const std::string& path)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    AtomicFile bak(path + ".bak");
    if (!bak.isOpen())
        return bak.error();
    std::string chunk;
    for (;;) {
        if (const int err = readUpTo(fd, chunk, 64 * 1024); err != 0)
            return err;
        if (chunk.empty())
            break;
        if (!bak.write(chunk.data(), chunk.size()))
            return bak.error();
    }
    return bak.commit() ? 0 : bak.error();
}

// Writes the bytes over the file itself, for when it cannot be replaced: its folder is not
// ours to write, or something else holds the name beside it. The new bytes go over the old
// ones before the file is cut to length, so they need no more room than the file had plus
// what it grows by; should the write still fail (a full disk), the previous content goes
// back into the room it had. 0 or the errno of the failure.
int overwriteInPlace(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0)
        return errno;
    struct stat st;
    std::string previous;
    bool havePrevious = false;
    int err = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (err == 0 && static_cast<std::uint64_t>(st.st_size) <= CPrivateRegKey::kMaxFileSize)
        havePrevious = readUpTo(fd, previous, static_cast<std::size_t>(st.st_size)) == 0;
    if (err == 0 && ::lseek(fd, 0, SEEK_SET) != 0)
        err = errno;
    if (err == 0)
        err = writeAll(fd, bytes.data(), bytes.size());
    if (err == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (err != 0 && havePrevious && ::lseek(fd, 0, SEEK_SET) == 0 &&
        writeAll(fd, previous.data(), previous.size()) == 0 &&
        ::ftruncate(fd, static_cast<off_t>(previous.size())) == 0)
        (void)::fsync(fd);
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

std::string currentDirectory()
{
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return {};
    std::string dir(cwd);
    std::free(cwd);
    return dir;
}

// The settings file in the current working directory, empty when that cannot be named.
std::string settingsPathHere()
{
    const std::string dir = currentDirectory();
    if (dir.empty())
        return {};
    return dir + (dir.back() == '/' ? "" : "/") + CPrivateRegKey::kFileName;
}

// The file a path leads to: through a symbolic link, the file it names, which a save replaces.
std::string resolvedPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

std::atomic<CPrivateRegKey::LockWaitAbort> g_lockWaitAbort{nullptr};

// How a wait for the folder's lock ended: the lock is held, the folder could not be opened for
// it (one that may not be read: the load or save goes ahead unlocked, as it would alone), or
// another holder kept it past the wait.
enum class FolderLockState { Held, Unlocked, Busy };

// Why a load or save gave up on the folder's lock, for the end of a sentence.
std::string lockBusyText()
{
    return "another program has held its folder locked for over " + std::to_string(CPrivateRegKey::kLockWaitMs / 1000) +
           " s";
}

// Opens the folder that holds the file at path (where a save renames its new file) and flocks
// it with operation, LOCK_SH or LOCK_EX. The folder, not a lock file in it, so that nothing is
// added to the folder (a reader creates nothing) and the lock outlives every rename of the
// settings file. A store's saves hold it for milliseconds, so the wait is short: kLockWaitMs at
// most (or until the process's abort hook says stop), after which another program holds it and
// state says Busy. The open descriptor, or -1 with state saying why not.
int lockFolderOf(const std::string& path, int operation, FolderLockState& state)
{
    state = FolderLockState::Unlocked;
    const std::string file = resolvedPath(path);
    const std::size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CPrivateRegKey::kLockWaitMs);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            state = FolderLockState::Held;
            return fd;
        }
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EWOULDBLOCK)
            break;
        const CPrivateRegKey::LockWaitAbort abort = g_lockWaitAbort.load();
        if (std::chrono::steady_clock::now() >= deadline || (abort && abort())) {
            state = FolderLockState::Busy;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return -1;
}

// One load's or save's hold on the folder's lock, unless an UpdateLock holds it already (or has
// found it held past the wait: then busy() without a second wait).
class FolderLock
{
public:
    FolderLock(const std::string& path, int operation, bool heldAlready)
    {
        if (!heldAlready)
            m_fd = lockFolderOf(path, operation, m_state);
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool busy() const { return m_state == FolderLockState::Busy; }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    FolderLockState m_state = FolderLockState::Unlocked;
};

// A file a save or a backup wrote beside target and never renamed into place: "<target>.tmp."
// or "<target>.bak.tmp." and six letters or digits (createBeside).
bool isLeftoverName(const std::string& name, const std::string& base)
{
    for (const std::string& prefix : {base + ".tmp.", base + ".bak.tmp."}) {
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        return std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                           [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    }
    return false;
}

// Removes what saves that were killed half-way (kill -9, a power cut) left beside target. Only
// called under the folder's exclusive lock, which every save holds for as long as its own file
// beside target exists: no live save has one there now.
void removeLeftovers(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* folder = ::opendir(dir.c_str());
    if (!folder)
        return;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!isLeftoverName(name, base))
            continue;
        std::string full = dir;
        full += '/';
        full += name;
        struct stat st;
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(full.c_str());
    }
    ::closedir(folder);
}

} // namespace

void CPrivateRegKey::SetLockWaitAbort(LockWaitAbort abort) { g_lockWaitAbort.store(abort); }

const char* CPrivateRegKey::FileErrorText(int nErrno)
{
    switch (nErrno) {
    case 0: return "An unspecified error occurred.";
    case ENOENT: return "The file could not be located.";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return "All or part of the path is invalid.";
    case EMFILE:
    case ENFILE: return "The permitted number of open files was exceeded.";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // a directory in the file's place cannot be opened as the file
        return "The file could not be accessed.";
    case EBADF: return "There was an attempt to use an invalid file handle.";
    case ESPIPE: return "There was an error trying to set the file pointer.";
    case EIO: return "There was a hardware error.";
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: // the lock another console holds while it loads
        return "Sharing Violation.";
    default: return "File Open Error.";
    }
}

// ---------------------------------------------------------------------------------------------
// Load and save

bool CPrivateRegKey::LoadFromBytes(const std::string& bytes)
{
    m_arrRecords.clear();
    const std::size_t magicLen = std::strlen(kMagic);
    if (bytes.size() < magicLen || bytes.compare(0, magicLen, kMagic) != 0)
        return true;
    RecordReader reader(m_arrRecords);
    if (reader.feed(reinterpret_cast<const unsigned char*>(bytes.data()) + magicLen, bytes.size() - magicLen))
        return true;
    m_arrRecords.clear();
    return false;
}

std::string CPrivateRegKey::SaveToBytes() const
{
    std::string out(kMagic);
    for (const CRegRecord& record : m_arrRecords) {
        out += static_cast<char>(kRecordStart);
        for (char plain : record.Line()) {
            const unsigned char c = Scramble(static_cast<unsigned char>(plain));
            switch (c) {
            case 0x00:
                out += '\xF7';
                out += '\x88';
                break;
            case 0x5A:
                out += '\xF7';
                out += '\x52';
                break;
            case 0xA5:
                out += '\xF7';
                out += '\x25';
                break;
            case 0xF7:
                out += '\xF7';
                out += '\xF7';
                break;
            default: out += static_cast<char>(c); break;
            }
        }
        out += static_cast<char>(kRecordEnd);
    }
    return out;
}

namespace {

// Opens the settings file for Load(): -1 with errno set when it cannot be opened. writeErr
// receives why a file the console wants to write could only be opened for reading.
int openForLoad(const std::string& path, bool forWriting, int& writeErr)
{
    // O_NONBLOCK only so that a fifo in the file's place cannot hang the start; it is refused
    // below, and on a regular file the flag changes nothing.
    int fd = forWriting ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666)
                        : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && forWriting && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // A file the user may read but not write (mode 0444, owned by root after a run with
        // sudo, a read-only file system) still holds the track's port and feed: use it, and
        // say that changes will not be saved. A file that is missing as well keeps the first
        // error.
        writeErr = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            errno = writeErr;
    }
    return fd;
}

// Makes sure the opened file is a regular file and locks it for reading; 0 or the errno of the
// failure.
int lockForLoad(int fd, bool forWriting, struct stat& st)
{
    if (::fstat(fd, &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EACCES;
    // The lock is held only while reading. Loads and saves of the store have waited for each
    // other on the folder's lock already; a holder from elsewhere is told as a sharing
    // violation instead of waiting for it.
    if (::flock(fd, (forWriting ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return errno;
    return 0;
}

// What Load() found in the file.
enum class FileContent { Settings, Foreign, TooLarge, TooManyRecords };

// Reads the records of the opened file of the given size; 0 or the errno of a failed read.
// content says whether the file is one to use; records holds what was read either way.
int readRecords(int fd, std::uint64_t size, std::vector<CRegRecord>& records, FileContent& content)
{
    content = FileContent::Settings;
    if (size > CPrivateRegKey::kMaxFileSize) {
        content = FileContent::TooLarge;
        return 0;
    }
    std::string chunk;
    int err = readUpTo(fd, chunk, std::strlen(CPrivateRegKey::kMagic));
    if (err != 0)
        return err;
    if (chunk != CPrivateRegKey::kMagic) {
        // Empty (new) or foreign.
        if (!chunk.empty())
            content = FileContent::Foreign;
        return 0;
    }
    RecordReader reader(records);
    for (;;) {
        err = readUpTo(fd, chunk, 64 * 1024);
        if (!reader.feed(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size())) {
            content = FileContent::TooManyRecords;
            return err;
        }
        if (err != 0 || chunk.empty())
            return err;
    }
}

// Why a file is not used, as the end of a sentence that starts "The file <path>"; empty for a
// settings file (or an empty one).
std::string whyUnused(FileContent content, std::uint64_t size)
{
    switch (content) {
    case FileContent::Settings: return {};
    case FileContent::Foreign: return "is not a settings file";
    case FileContent::TooLarge: return "is far larger than a settings file (" + std::to_string(size) + " bytes)";
    case FileContent::TooManyRecords:
        return "holds far more records than a settings file (over " + std::to_string(CPrivateRegKey::kMaxRecords) + ")";
    }
    return {};
}

// A file that is no settings file of ours is replaced at exit, so a copy is kept first; if no
// copy can be made, the file is left alone rather than destroyed (leftAlone). Returns what the
// operator is told, empty for nothing. A foreign file is replaced without a word, as long as
// its copy is kept.
std::string keepCopy(int fd, const std::string& path, FileContent content, const std::string& what, bool willWrite,
                     bool& leftAlone)
{
    const bool tellWhenKept = content != FileContent::Foreign;
    if (!willWrite)
        return tellWhenKept ? "The file " + path + " " + what + ": the default settings are used." : std::string();
    const std::string bakPath = path + ".bak";
    if (const int err = backUp(fd, path); err != 0) {
        leftAlone = true;
        return "The file " + path + " " + what + ", and no copy of it could be kept as " + bakPath + " (" +
               std::strerror(err) +
               "). It is left as it is: the default settings are used, and changes will not be saved.";
    }
    if (tellWhenKept)
        return "The file " + path + " " + what + ". It was kept as " + bakPath + ", and the default settings are used.";
    return {};
}

// Why a file that was found could not be opened for loading, in words.
std::string openFailureWhy(int err, bool notRegular)
{
    if (notRegular)
        return "it is not a regular file";
    if (err == EWOULDBLOCK)
        return "another console is reading or writing it";
    return std::strerror(err);
}

// The file, why it cannot be used and what follows for the run, below the fixed text of a
// file that could not be opened. The fixed texts name neither the file nor the folder, and a
// folder the user may not write reads as a file that "could not be accessed".
std::string openFailureDetail(const std::string& path, const std::string& dir, const std::string& why)
{
    struct stat st;
    const bool missing = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    if (missing)
        return "The settings file " + path + " cannot be created (" + why +
               "): the default settings are used, and the settings of this run will not be saved in " + dir + ".";
    return "The settings file " + path + " cannot be opened (" + why +
           "): the default settings are used, and the settings of this run will not be saved.";
}

} // namespace

void CPrivateRegKey::LoadFailed(int err, const std::string& why, bool forWriting)
{
    m_strLoadError = FileErrorText(err);
    m_strLoadProblem = "cannot be opened (" + why + ")";
    if (forWriting) {
        const std::string path = settingsPathHere();
        const std::size_t slash = path.find_last_of('/');
        const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
        m_strLoadErrorDetail = openFailureDetail(path, dir, why);
    }
}

void CPrivateRegKey::Load(LoadMode mode)
{
    m_arrRecords.clear();
    m_strPath.clear();
    m_strLoadError.clear();
    m_strLoadErrorDetail.clear();
    m_strLoadNotice.clear();
    m_strLoadProblem.clear();
    m_strSaveError.clear();

    const std::string path = settingsPathHere();
    if (path.empty()) {
        m_strLoadProblem = "cannot be found (the working folder has no name)";
        return;
    }

    const bool forWriting = mode == LoadMode::ReadWrite;
    // A load that may write (create the file, keep a copy) waits for every other load and save;
    // a load that only reads, for the saves.
    const FolderLock folderLock(path, forWriting ? LOCK_EX : LOCK_SH, m_nUpdateLockFd >= 0 || m_bUpdateLockBusy);
    if (m_bUpdateLockBusy || folderLock.busy()) {
        LoadFailed(EWOULDBLOCK, lockBusyText(), forWriting);
        return;
    }
    int writeErr = 0; // why a file the console wants to write can only be read
    const int fd = openForLoad(path, forWriting, writeErr);
    if (fd < 0) {
        const int err = errno;
        LoadFailed(err, openFailureWhy(err, false), forWriting);
        return;
    }
    struct stat st;
    if (const int err = lockForLoad(fd, forWriting, st); err != 0) {
        LoadFailed(err, openFailureWhy(err, err == EACCES && !S_ISREG(st.st_mode)), forWriting);
        ::close(fd);
        return;
    }
    const bool willWrite = forWriting && writeErr == 0;
    if (willWrite)
        m_strPath = path;

    FileContent content = FileContent::Settings;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const int err = readRecords(fd, size, m_arrRecords, content);
    std::string copyNotice;
    if (const std::string what = whyUnused(content, size); !what.empty()) {
        m_strLoadProblem = what;
        m_arrRecords.clear();
        bool leftAlone = false;
        copyNotice = keepCopy(fd, path, content, what, willWrite, leftAlone);
        if (leftAlone)
            m_strPath.clear();
    }
    if (err != 0) {
        m_strLoadError = FileErrorText(err);
        m_strLoadProblem = std::string("could not be read to its end (") + std::strerror(err) + ")";
        m_strLoadErrorDetail = "The settings file " + path + " " + m_strLoadProblem + ".";
    }
    m_strLoadNotice = copyNotice;
    if (writeErr != 0) {
        if (!m_strLoadNotice.empty())
            m_strLoadNotice += ' ';
        m_strLoadNotice += "The settings file " + path + " cannot be written (" + std::strerror(writeErr) +
                           "), so changes made in this run will not be saved.";
    }
    ::close(fd);
}

bool CPrivateRegKey::Save()
{
    m_strSaveError.clear();
    if (m_strPath.empty())
        return false;
    // One save at a time: two saves writing at once could leave a file made of both, and a load
    // must not read the file while it is written in place.
    const FolderLock folderLock(m_strPath, LOCK_EX, m_nUpdateLockFd >= 0 || m_bUpdateLockBusy);
    if (m_bUpdateLockBusy || folderLock.busy()) {
        m_strSaveError = "The settings could not be saved to " + m_strPath + ": " + lockBusyText() +
                         ". Changes made in this run are lost.";
        return false;
    }
    // Through a symbolic link the link stays and its target is replaced.
    const std::string target = resolvedPath(m_strPath);
    if (folderLock.held() || m_nUpdateLockFd >= 0)
        removeLeftovers(target);
    // Whatever took the file's place during the run (a device, a directory) is not ours to
    // replace or write into.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m_strSaveError = "The settings could not be saved to " + target + ": it is not a regular file.";
        return false;
    }
    const std::string bytes = SaveToBytes();
    {
        AtomicFile file(target);
        if (file.write(bytes.data(), bytes.size()) && file.commit())
            return true;
    }
    if (const int err = overwriteInPlace(target, bytes); err != 0) {
        m_strSaveError = "The settings could not be saved to " + target + " (" + std::strerror(err) +
                         "). Changes made in this run are lost.";
        return false;
    }
    return true;
}

CPrivateRegKey::UpdateLock::UpdateLock(CPrivateRegKey& store) : m_store(store)
{
    if (m_store.m_nUpdateLockFd >= 0 || m_store.m_bUpdateLockBusy)
        return; // an outer UpdateLock holds it (or found it held by another program)
    if (const std::string path = settingsPathHere(); !path.empty()) {
        FolderLockState state = FolderLockState::Unlocked;
        m_store.m_nUpdateLockFd = lockFolderOf(path, LOCK_EX, state);
        // Found held past the wait, the load and save under this lock fail at once rather than
        // wait again each.
        m_store.m_bUpdateLockBusy = state == FolderLockState::Busy;
        m_owner = m_store.m_nUpdateLockFd >= 0 || m_store.m_bUpdateLockBusy;
    }
}

CPrivateRegKey::UpdateLock::~UpdateLock()
{
    if (!m_owner)
        return;
    if (m_store.m_nUpdateLockFd >= 0)
        ::close(m_store.m_nUpdateLockFd);
    m_store.m_nUpdateLockFd = -1;
    m_store.m_bUpdateLockBusy = false;
}

// ---------------------------------------------------------------------------------------------
// Registry-style access

CRegRecord* CPrivateRegKey::Find()
{
    for (CRegRecord& record : m_arrRecords) {
        if (record.m_nRoot == m_nRoot && record.m_strSection == m_strSection && record.m_strName == m_strName)
            return &record;
    }
    return nullptr;
}

int CPrivateRegKey::Open(std::uint32_t nRoot, const std::string& strSection)
{
    m_nRoot = nRoot;
    m_strSection = strSection;
    return 0;
}

int CPrivateRegKey::QueryDWORDValue(std::uint32_t& nValue, const std::string& strName)
{
    m_strName = strName;
    const CRegRecord* record = Find();
    if (!record)
        return -1;
    nValue = record->m_nValue;
    return 0;
}

int CPrivateRegKey::QueryStringValue(std::string& strValue, const std::string& strName, std::size_t& nLength)
{
    m_strName = strName;
    const CRegRecord* record = Find();
    if (!record)
        return -1;
    strValue = record->m_strValue;
    nLength = record->m_strValue.size();
    return 0;
}

int CPrivateRegKey::SetDWORDValue(std::uint32_t nValue, const std::string& strName)
{
    m_strName = strName;
    if (CRegRecord* record = Find()) {
        record->m_nValue = nValue;
        return 0;
    }
    m_arrRecords.push_back(CRegRecord{m_nRoot, m_strSection, m_strName, nValue, {}});
    return 0;
}

int CPrivateRegKey::SetStringValue(const std::string& strValue, const std::string& strName)
{
    m_strName = strName;
    if (CRegRecord* record = Find()) {
        record->m_strValue = strValue;
        return 0;
    }
    m_arrRecords.push_back(CRegRecord{m_nRoot, m_strSection, m_strName, 0, strValue});
    return 0;
}

int CPrivateRegKey::Close() { return 0; }
