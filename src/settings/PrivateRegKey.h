#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The settings store and its file "Tavrel.VIP". Plain C++ on purpose: the loader is fed raw
// bytes by a fuzzer that is built without Qt.

// One setting. A record carries both a number and a text; an int setting leaves the text
// empty and a string setting leaves the number 0.
class CRegRecord
{
public:
    std::uint32_t m_nRoot = 0;
    std::string m_strSection;
    std::string m_strName;
    std::uint32_t m_nValue = 0; // a negative int is kept as its two's complement
    std::string m_strValue;

    // "root,section,name,number,text" with both numbers in decimal; the text may hold commas,
    // section and name may not.
    std::string Line() const;
    // The inverse of Line(): the text after the fourth comma, commas included, is the text
    // value. Missing fields stay empty (numbers 0); a number reads the leading decimal digits
    // and saturates at 4294967295.
    static CRegRecord FromLine(const std::string& line);

    bool operator==(const CRegRecord&) const = default;
};

// The process-wide settings store: a list of records in memory, addressed registry-style by
// root, section and name. Records are never removed; when two share root, section and name,
// only the first is read or updated.
class CPrivateRegKey
{
public:
    static constexpr const char* kFileName = "Tavrel.VIP";
    static constexpr const char* kMagic = "VIPREG";
    static constexpr unsigned char kRecordStart = 0xA5;
    static constexpr unsigned char kRecordEnd = 0x5A;
    static constexpr unsigned char kEscape = 0xF7;
    // The loader grows its record buffer as needed, but a record whose line would exceed this
    // is dropped whole, so a damaged or hostile file cannot make the load hold unbounded
    // memory per record. The console's longest line is a dotted address plus some 30 bytes.
    static constexpr std::size_t kMaxRecordLine = 64 * 1024;
    // A settings file holds a few hundred bytes. One far larger than this, or one that frames
    // more records than this, is not used (the loader's time and memory stay bounded): it is
    // kept as "<file>.bak" like a foreign file and the run starts with the defaults.
    static constexpr std::uint64_t kMaxFileSize = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxRecords = 10000;
    // A load or save waits this long at most for the folder's lock (see UpdateLock). A store's
    // own saves hold it for milliseconds; a holder that keeps it longer is some other program,
    // and the load or save then fails with the reason rather than wait without end.
    static constexpr int kLockWaitMs = 2000;

    // ReadWrite is the console's load: the file is created when missing and written back by
    // Save(). ReadOnly only reads (under a shared lock): it creates and copies nothing, tells
    // nothing of a file it could not write, and Save() then writes nothing (for tools that look
    // into a file).
    enum class LoadMode { ReadWrite, ReadOnly };

    // Constructing does not touch the disk: tests and the scenario runner use many working
    // directories in one process, so the program calls Load() and Save() itself.
    CPrivateRegKey() = default;

    int Open(std::uint32_t nRoot, const std::string& strSection);
    // 0 and the number of the first matching record, or -1 when there is none.
    int QueryDWORDValue(std::uint32_t& nValue, const std::string& strName);
    // 0 and the text and its length in bytes of the first matching record, or -1 when there
    // is none (the out values are then untouched).
    int QueryStringValue(std::string& strValue, const std::string& strName, std::size_t& nLength);
    // Update the first matching record or append one (with an empty text, resp. number 0).
    int SetDWORDValue(std::uint32_t nValue, const std::string& strName);
    int SetStringValue(const std::string& strValue, const std::string& strName);
    int Close();

    // Holds the save lock of the settings file in the current working directory while it
    // lives, for a load, change and save that no other writer may come between (the settings
    // tool's set): meanwhile Load() and Save() of the store take no lock of their own.
    // Otherwise each load and save takes the lock for itself, so a save never starts while
    // another is under way, in this process or another, and a load never reads a file that is
    // being written in place. Taking it waits while another holds it (for milliseconds: a save),
    // kLockWaitMs at most; the load or save under it then fails as it would have alone. The lock
    // is an flock on the folder that holds the file, so it adds no file to the folder and stays
    // in force when a save renames a new file over the old one.
    class UpdateLock
    {
    public:
        explicit UpdateLock(CPrivateRegKey& store);
        ~UpdateLock();
        UpdateLock(const UpdateLock&) = delete;
        UpdateLock& operator=(const UpdateLock&) = delete;

    private:
        CPrivateRegKey& m_store;
        bool m_owner = false; // this one took the lock or found it busy (not an outer one)
    };

    // Reads "Tavrel.VIP" in the current working directory, creating it empty when missing. A
    // failure to open or read it leaves its fixed message in loadError() and, in
    // loadErrorDetail() (ReadWrite only), the file, why, and what follows for the run; a file the store will
    // not write back (read-only, foreign without a backup copy, far too large) leaves a message
    // for the operator in loadNotice(). The caller shows them once a window exists. In either
    // mode loadProblem() says why the records are not the file's whole content, empty when they
    // are (a missing file is such a problem; an empty one is not).
    void Load(LoadMode mode = LoadMode::ReadWrite);
    // Writes every record back to the file Load() opened: into a new file of its own name beside
    // it, renamed into place, or, where that cannot be done, over the file itself. True when the
    // file now holds the records. False when there was nothing to write to (Load() could not
    // open the file or will not write it: its messages said so) or the save failed; saveError()
    // then names the file and the system's error, and the previous file is left as it was
    // wherever possible. Files beside it that saves killed half-way left behind ("Tavrel.VIP.tmp."
    // and six letters or digits) are removed: every save holds the folder's lock while its own
    // such file exists, so under the lock none of them belongs to a live save.
    bool Save();

    // The parsing half of Load(): the whole file content as bytes. Replaces all records. False
    // when the bytes frame more than kMaxRecords records; none are kept then.
    bool LoadFromBytes(const std::string& bytes);
    // The file content Save() writes.
    std::string SaveToBytes() const;

    const std::vector<CRegRecord>& records() const { return m_arrRecords; }
    const std::string& path() const { return m_strPath; }
    const std::string& loadError() const { return m_strLoadError; }
    const std::string& loadErrorDetail() const { return m_strLoadErrorDetail; }
    const std::string& loadNotice() const { return m_strLoadNotice; }
    // Why the file's settings were not loaded, as the end of a sentence that starts with the
    // file's path ("cannot be opened (Permission denied)", "is not a settings file", ...).
    const std::string& loadProblem() const { return m_strLoadProblem; }
    const std::string& saveError() const { return m_strSaveError; }

    // The message shown for a file error with this errno value.
    static const char* FileErrorText(int nErrno);

    // Process-wide: asked while a load or save waits for the folder's lock; true ends the wait
    // at once, as if the time were up (the console without a window ends its waits on a stop
    // signal this way). Null: the wait runs its time.
    using LockWaitAbort = bool (*)();
    static void SetLockWaitAbort(LockWaitAbort abort);

    // The per-byte scramble of a record line (a rotation, see the source) and its inverse.
    static unsigned char Scramble(unsigned char c);
    static unsigned char Unscramble(unsigned char c);

private:
    CRegRecord* Find();
    // A load that could not open the file: the fixed message of errno err, why in words, and
    // (forWriting) the detail for the operator.
    void LoadFailed(int err, const std::string& why, bool forWriting);

    std::uint32_t m_nRoot = 0;
    std::string m_strSection;
    std::string m_strName;
    std::string m_strPath;
    std::vector<CRegRecord> m_arrRecords;
    std::string m_strLoadError;
    std::string m_strLoadErrorDetail;
    std::string m_strLoadNotice;
    std::string m_strLoadProblem;
    std::string m_strSaveError;
    int m_nUpdateLockFd = -1;       // the folder held by an UpdateLock, -1 when none
    bool m_bUpdateLockBusy = false; // an UpdateLock found the folder held past kLockWaitMs
};

extern CPrivateRegKey g_PrivateRegKey;
