/*
 * Runs the settings store through real files in the fixture's folder: settings are written, saved,
 * compared byte for byte and loaded again, then files, links and locks are arranged so that a load
 * or a save has to fail. Many tests share the global store g_PrivateRegKey. A Save needs the path
 * that an earlier Load has set; a load that is refused leaves the path empty, and Save then writes
 * nothing. Where a rule has several cases, a struct describes one case, PrintTo gives its name and
 * a TEST_P body runs once for each.
 */
#include "SettingsFixture.h"

#include "settings/Settings.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace settingstest;

namespace {

// The root as it stands in a record line, in decimal. It is 0x80000003, too large for a signed
// 32-bit number, so roots are unsigned throughout.
const std::string kRoot = "2147483651";

class StoreTest : public SettingsDirTest
{};

// ---------------------------------------------------------------------------------------------
// Byte-exact encoding

TEST_F(StoreTest, SavesKnownRecordByteExact)
{
    // Load comes first although there is no file yet: it gives the store the path that Save writes
    // to.
    g_PrivateRegKey.Load();
    WriteSetting("Baud", 9600);
    g_PrivateRegKey.Save();

    const std::string bytes = readFile(vip());
    EXPECT_EQ(bytes, fileOf({kRoot + ",Miscl,Baud,9600,"}));
    // Pins the rotation: '2' (0x32) rotated left by 3 is 0x91, '1' (0x31) is 0x89.
    ASSERT_GE(bytes.size(), 9u);
    // The six bytes of VIPREG come first, so index 6 is the start byte of the first record and
    // indexes 7 and 8 are the first two digits of the root, 2 and 1.
    EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 0xA5);
    EXPECT_EQ(static_cast<unsigned char>(bytes[7]), 0x91);
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 0x89);
    // With a single record, the end byte of that record is also the last byte of the file.
    EXPECT_EQ(static_cast<unsigned char>(bytes.back()), 0x5A);
}

// Each special scrambled byte: the plain byte that rotates onto it, and its escape in the file.
struct EscapeCase
{
    const char* label;
    // For example 'K' is 0x4B, which rotated left by 3 gives 0x5A, the end byte. Written bare, it
    // would cut the record short.
    char plain;
    const char* escaped;
};

// GoogleTest finds this by its name and uses it to show the parameter in its messages; without it
// the struct would be shown as raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }

class EscapeTest : public SettingsDirTest, public ::testing::WithParamInterface<EscapeCase>
{};

TEST_P(EscapeTest, SpecialScrambledByteIsEscapedAndRestored)
{
    const EscapeCase& c = GetParam();
    g_PrivateRegKey.Load();
    // The byte is added as a char, so that the zero case puts a real zero into the text, where a C
    // string would end. The x and y around it show that the neighbours are neither lost nor
    // escaped.
    const QByteArray text = QByteArray("x") + c.plain + "y";
    WriteSettingText("E", text);
    g_PrivateRegKey.Save();

    // "2147483651,Miscl,E,0,x" and "y" hold no byte that scrambles onto a special one.
    std::string expected = "VIPREG\xA5";
    // Only text was written, so the number field of the record is 0. The bytes are taken as
    // unsigned char, which keeps the values from 0x80 up positive for the rotation.
    for (unsigned char p : kRoot + ",Miscl,E,0,x")
        expected += static_cast<char>(rotl3(p));
    expected += c.escaped;
    expected += static_cast<char>(rotl3('y'));
    expected += "\x5A";
    EXPECT_EQ(readFile(vip()), expected);

    // Loading again replaces what the store has in memory, so the text compared next has really
    // come out of the file.
    g_PrivateRegKey.Load();
    EXPECT_EQ(ReadSettingText("E", "other"), text);
}

INSTANTIATE_TEST_SUITE_P(Store, EscapeTest,
                         ::testing::Values(EscapeCase{"zero", '\x00', "\xF7\x88"}, EscapeCase{"end", 'K', "\xF7\x52"},
                                           EscapeCase{"start", '\xB4', "\xF7\x25"},
                                           EscapeCase{"escape", '\xFE', "\xF7\xF7"}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Round trips through a real save and a real load

struct RoundTripCase
{
    const char* label;
    // Chooses which half of the record the test writes and reads back: text when true, number when
    // false. The other half stays at its default, an empty text or 0.
    bool isText;
    int number;
    std::string text;
    std::string line; // the record line the file must hold
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.label; }

class RoundTripTest : public SettingsDirTest, public ::testing::WithParamInterface<RoundTripCase>
{};

TEST_P(RoundTripTest, ValueSurvivesSaveAndLoad)
{
    const RoundTripCase& c = GetParam();
    g_PrivateRegKey.Load();
    if (c.isText)
        WriteSettingText("K", QByteArray::fromStdString(c.text));
    else
        WriteSetting("K", c.number);
    g_PrivateRegKey.Save();
    // Compared before the load, so that an error which saving and loading make alike, and which
    // would cancel out in the round trip, still shows.
    EXPECT_EQ(readFile(vip()), fileOf({c.line}));

    g_PrivateRegKey.Load();
    EXPECT_EQ(g_PrivateRegKey.loadError(), "");
    if (c.isText)
        EXPECT_EQ(ReadSettingText("K", "missing").toStdString(), c.text);
    else
        EXPECT_EQ(ReadSetting("K", 12345), c.number);
    // A read that finds no record adds one with the default. Still a single record means that the
    // read found the saved one.
    EXPECT_EQ(g_PrivateRegKey.records().size(), 1u);
}

// Numbers are stored as unsigned 32-bit values, so -1 becomes 4294967295 and has to come back as
// -1. The lowest int is spelled -2147483647 - 1 because 2147483648 does not fit an int. Text
// starts after the fourth comma of the line and runs to its end, so the commas of ",a,,b," need no
// escape: the line ends in "K,0,,a,,b,".
INSTANTIATE_TEST_SUITE_P(
    Store, RoundTripTest,
    ::testing::Values(RoundTripCase{"MinusOne", false, -1, "", kRoot + ",Miscl,K,4294967295,"},
                      RoundTripCase{"IntMin", false, -2147483647 - 1, "", kRoot + ",Miscl,K,2147483648,"},
                      RoundTripCase{"Commas", true, 0, ",a,,b,", kRoot + ",Miscl,K,0,,a,,b,"},
                      RoundTripCase{"HighBytes", true, 0, "\x80\xFF\xE9\x01", kRoot + ",Miscl,K,0,\x80\xFF\xE9\x01"},
                      RoundTripCase{"LongLine", true, 0, std::string(2000, 'q') + ",end",
                                    kRoot + ",Miscl,K,0," + std::string(2000, 'q') + ",end"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// The loader's state machine on hand-made files

struct LoadCase
{
    const char* label;
    std::string file;
    // In file order, which the store has to keep.
    std::vector<CRegRecord> expected;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.label; }

class LoadTest : public SettingsDirTest, public ::testing::WithParamInterface<LoadCase>
{};

TEST_P(LoadTest, ReadsRecordsFromFile)
{
    writeFile(vip(), GetParam().file);
    g_PrivateRegKey.Load();
    // Damaged or odd records are no load error: the loader passes over what it cannot use and
    // keeps the rest.
    EXPECT_EQ(g_PrivateRegKey.loadError(), "");
    EXPECT_EQ(g_PrivateRegKey.records(), GetParam().expected);
}

// The record line scrambled but not escaped, so that tests can place raw bytes in a body.
std::string scrambled(const std::string& line)
{
    std::string out;
    for (unsigned char c : line)
        out += static_cast<char>(rotl3(c));
    return out;
}

// Bytes between records are skipped, even an end or escape byte, and a record whose end byte never
// comes is dropped. Fields missing at the end of a line become 0 or empty: "1,S" is root 1,
// section S, no name. Numbers stop at the first character that is no digit, so "4x" gives 4, and
// too large ones are held at the limit: 99999999999 becomes 4294967295. The length limit counts
// the whole line with root, section and name, as the last two cases show from either side.
INSTANTIATE_TEST_SUITE_P(
    Store, LoadTest,
    ::testing::Values(
        LoadCase{"GarbageBetweenAndUnfinishedTail",
                 std::string("VIPREGjunk\x5A\xF7\x01", 13) + frame(kRoot + ",Miscl,A,1,") + "more junk\x5A" +
                     frame(kRoot + ",Miscl,B,2,two") + "\xA5" + scrambled(kRoot + ",Miscl,C,3,"),
                 {rec("A", 1, ""), rec("B", 2, "two")}},
        // 0xA5 inside a record is a body byte; it unscrambles to 0xB4.
        LoadCase{"RawStartByteInsideRecord",
                 "VIPREG\xA5" + scrambled(kRoot + ",Miscl,A,0,") + "\xA5\x5A",
                 {rec("A", 0, "\xB4")}},
        // An escape before any other byte yields that byte itself; 0xF7 0x5A does not end the record.
        LoadCase{"EscapeOfOrdinaryBytes",
                 "VIPREG\xA5" + scrambled(kRoot + ",Miscl,A,0,") + "\xF7" + scrambled("q") + "\xF7\x5A\x5A",
                 {rec("A", 0, std::string("q") + static_cast<char>(0x4B))}},
        LoadCase{"SectionAndRootAsStored",
                 fileOf({"7,Other,A,5,x", kRoot + ",Miscl,A,6,y"}),
                 {rec("A", 5, "x", "Other", 7), rec("A", 6, "y")}},
        // A line without a comma (empty, or a root alone) cannot be a setting and is not kept.
        LoadCase{"ShortAndMalformedLines",
                 fileOf({"", "12", "1,S", "1,S,N", "1,S,N,9", "99999999999,S,N,4x,"}),
                 {rec("", 0, "", "S", 1), rec("N", 0, "", "S", 1), rec("N", 9, "", "S", 1),
                  rec("N", 4, "", "S", 4294967295u)}},
        LoadCase{"EmptyFramesAreNotKept",
                 "VIPREG" + std::string(3000, '\xA5') + "\x5A" + fileOf({"", "x", ","}).substr(6) +
                     [] {
                         // Each pair is a start byte followed at once by its end byte, a record
                         // with an empty line. The run of 3000 start bytes before them is a single
                         // record: the first opens it and the others are its body, which holds no
                         // comma. A thousand empties must neither add records nor keep the last
                         // one from loading.
                         std::string frames;
                         for (int i = 0; i < 1000; ++i)
                             frames += "\xA5\x5A";
                         return frames;
                     }() +
                     frame(kRoot + ",Miscl,A,1,"),
                 {rec("", 0, "", "", 0), rec("A", 1, "")}},
        LoadCase{"MagicOnly", "VIPREG", {}},
        // A record longer than the loader keeps is dropped whole; its neighbours load.
        LoadCase{
            "OverlongRecordDropped",
            fileOf({kRoot + ",Miscl,A,1,", kRoot + ",Miscl,Big,0," + std::string(CPrivateRegKey::kMaxRecordLine, 'z'),
                    kRoot + ",Miscl,B,2,"}),
            {rec("A", 1, ""), rec("B", 2, "")}},
        LoadCase{"RecordAtLimitKept",
                 fileOf({kRoot + ",Miscl,Big,0," +
                         std::string(CPrivateRegKey::kMaxRecordLine - (kRoot + ",Miscl,Big,0,").size(), 'z')}),
                 {rec("Big", 0, std::string(CPrivateRegKey::kMaxRecordLine - (kRoot + ",Miscl,Big,0,").size(), 'z'))}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Files that are not ours

TEST_F(StoreTest, MissingFileIsCreatedEmptyWithoutBackup)
{
    g_PrivateRegKey.Load();
    EXPECT_EQ(g_PrivateRegKey.loadError(), "");
    EXPECT_EQ(g_PrivateRegKey.path(), vip());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(vip())));
    // The default mode of Load makes the file at once, with no bytes in it; even VIPREG comes only
    // with the first save.
    EXPECT_EQ(readFile(vip()), "");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pathOf("Tavrel.VIP.bak"))));
    EXPECT_TRUE(g_PrivateRegKey.records().empty());

    // This read is what creates the record: the default is stored when the setting is missing, so
    // the save below writes Baud although nothing set it.
    EXPECT_EQ(ReadSetting("Baud", 9600), 9600);
    g_PrivateRegKey.Save();
    EXPECT_EQ(readFile(vip()), fileOf({kRoot + ",Miscl,Baud,9600,"}));
}

TEST_F(StoreTest, EmptyFileGetsNoBackup)
{
    // A file of no length has nothing worth keeping. It counts as settings without records, not as
    // a foreign file, although VIPREG is missing.
    writeFile(vip(), "");
    g_PrivateRegKey.Load();
    EXPECT_EQ(g_PrivateRegKey.loadError(), "");
    EXPECT_TRUE(g_PrivateRegKey.records().empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pathOf("Tavrel.VIP.bak"))));
}

class ForeignFileTest : public SettingsDirTest, public ::testing::WithParamInterface<std::string>
{};

TEST_P(ForeignFileTest, IsKeptAsBackupAndReplacedAtSave)
{
    const std::string foreign = GetParam();
    // Each of the files fails at the opening VIPREG: plain text, a file one letter too short, the
    // right word in small letters before a good record, and a long run of start bytes without it.
    writeFile(vip(), foreign);
    g_PrivateRegKey.Load();
    EXPECT_EQ(g_PrivateRegKey.loadError(), "");
    EXPECT_TRUE(g_PrivateRegKey.records().empty());
    // The copy is made during the load, before any save could replace the only original.
    EXPECT_EQ(readFile(pathOf("Tavrel.VIP.bak")), foreign);

    // A foreign file gives no settings, so the default comes back and is stored for the save
    // below.
    EXPECT_EQ(ReadSetting("Baud", 9600), 9600);
    g_PrivateRegKey.Save();
    EXPECT_EQ(readFile(vip()), fileOf({kRoot + ",Miscl,Baud,9600,"}));
    // Checked again after the save, which must replace the settings file and leave the copy as it
    // was.
    EXPECT_EQ(readFile(pathOf("Tavrel.VIP.bak")), foreign);
}

INSTANTIATE_TEST_SUITE_P(Store, ForeignFileTest,
                         ::testing::Values(std::string("[Miscl]\r\nBaud=9600\r\n"), std::string("VIPRE"),
                                           std::string("vipreg") + frame(kRoot + ",Miscl,Baud,1200,"),
                                           std::string(200000, '\xA5')));

TEST_F(StoreTest, ForeignFileThatCannotBeBackedUpIsLeftAlone)
{
    // These are 19 bytes, more than the 4 that the limit below lets any file grow to, so the copy
    // fails part of the way.
    const std::string foreign = "not a settings file";
    writeFile(vip(), foreign);
    {
        // The copy cannot be written (as on a full disk).
        FileSizeLimit limit(4);
        // The limit ends with this block. The save further down is therefore held back by the
        // empty path and not by the limit, which is what the test is after.
        g_PrivateRegKey.Load();
    }
    // The empty path turns saving off for this store: without a copy, a save would destroy the one
    // original.
    EXPECT_TRUE(g_PrivateRegKey.path().empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pathOf("Tavrel.VIP.bak"))));
    // The part of the copy that did get written must be gone too.
    EXPECT_EQ(temporaries(), QStringList());
    WriteSetting("Baud", 1200);
    g_PrivateRegKey.Save();
    EXPECT_EQ(readFile(vip()), foreign);
}

// Looking into a file (the settings tool's list and get) leaves the folder as it was.
struct ReadOnlyLoadCase
{
    const char* label;
    const char* file; // nullptr: no file
    // The whole text of loadError(), empty when the load counts as good. A foreign file has none
    // here, only no records.
    const char* error;
    std::vector<CRegRecord> expected;
};

void PrintTo(const ReadOnlyLoadCase& c, std::ostream* os) { *os << c.label; }

class ReadOnlyLoadTest : public SettingsDirTest, public ::testing::WithParamInterface<ReadOnlyLoadCase>
{};

TEST_P(ReadOnlyLoadTest, CreatesCopiesAndWritesNothing)
{
    const ReadOnlyLoadCase& c = GetParam();
    if (c.file)
        writeFile(vip(), c.file);
    // Hidden entries are listed too, so that a temporary file or a copy under a dotted name would
    // show as a difference.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    g_PrivateRegKey.Load(CPrivateRegKey::LoadMode::ReadOnly);
    EXPECT_EQ(g_PrivateRegKey.loadError(), c.error);
    EXPECT_EQ(g_PrivateRegKey.loadNotice(), "");
    EXPECT_EQ(g_PrivateRegKey.records(), c.expected);
    // The change reaches the records in memory, which leaves Save with something to write; it
    // still has to refuse, because the load was read-only.
    WriteSetting("Baud", 4800);
    EXPECT_FALSE(g_PrivateRegKey.Save());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    if (c.file) {
        EXPECT_EQ(readFile(vip()), c.file);
    }
}

// The case below keeps only a pointer into this string, so it has to live as long as the tests; a
// temporary would be gone before they run. A zero byte is escaped in the file format, so the C
// string holds the whole file.
const std::string kBaudFile = fileOf({kRoot + ",Miscl,Baud,1200,"});

INSTANTIATE_TEST_SUITE_P(Store, ReadOnlyLoadTest,
                         ::testing::Values(ReadOnlyLoadCase{"NoFile", nullptr, "The file could not be located.", {}},
                                           ReadOnlyLoadCase{"Foreign", "[Miscl]\nBaud=1200\n", "", {}},
                                           ReadOnlyLoadCase{
                                               "SettingsFile", kBaudFile.c_str(), "", {rec("Baud", 1200, "")}}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(StoreTest, FailedSaveLeavesPreviousFileIntact)
{
    const std::string before = fileOf({kRoot + ",Miscl,Baud,1200,"});
    writeFile(vip(), before);
    g_PrivateRegKey.Load();
    WriteSetting("Baud", 9600);
    // Needed to make the new file longer. Baud alone would go from 1200 to 9600 at the same length
    // and still fit within the limit set below.
    WriteSetting("TotalPos", 8);
    // Neither the file beside it nor the file itself may grow past its present size: the
    // process's file size limit refuses both ways of saving.
    {
        FileSizeLimit limit(before.size());
        // The limit is the size of the old file, so the write breaks off where the second record
        // should go. The old bytes have to be back, or never touched, when Save returns false.
        EXPECT_FALSE(g_PrivateRegKey.Save());
    }
    EXPECT_EQ(readFile(vip()), before);
    EXPECT_TRUE(Contains(g_PrivateRegKey.saveError(), {vip(), std::strerror(EFBIG)}));
    // The two errors are kept apart: a failed save must not make the earlier load look failed.
    EXPECT_EQ(g_PrivateRegKey.loadError(), "");
    EXPECT_EQ(temporaries(), QStringList());
}

TEST_F(StoreTest, SaveLeavesNoTemporaryFileAndKeepsMode)
{
    writeFile(vip(), fileOf({kRoot + ",Miscl,Baud,1200,"}));
    // The mode is set by hand to one that a newly made file is unlikely to get by itself, so a
    // save that puts a new file in place has to carry it over.
    ASSERT_EQ(::chmod(vip().c_str(), 0640), 0);
    g_PrivateRegKey.Load();
    WriteSetting("Baud", 9600);
    g_PrivateRegKey.Save();
    EXPECT_EQ(readFile(vip()), fileOf({kRoot + ",Miscl,Baud,9600,"}));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Tavrel.VIP"});
    struct stat st;
    ASSERT_EQ(::stat(vip().c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits together with set-user-id,
    // set-group-id and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Saves at the same moment, as of consoles closing together at logout: four stores save their
// own settings over and over, each from a thread of its own, while the file is read again and
// again, as any program reads it and as the settings tool loads it. Every read finds one whole
// save, never an empty file, a part of one or a mix of two, and nothing is left beside the file.
TEST_F(StoreTest, SavesAtTheSameMomentNeverShowAPartFile)
{
    constexpr int kWriters = 4;
    constexpr int kSaves = 40;
    writeFile(vip(), {});
    // One store for each thread, made before the threads start, and the vector does not grow after
    // that: the threads hold references into it.
    std::vector<CPrivateRegKey> stores(kWriters);
    std::vector<std::string> saved; // what each store writes
    for (int w = 0; w < kWriters; ++w) {
        CPrivateRegKey& store = stores[std::size_t(w)];
        store.Load();
        ASSERT_EQ(store.loadError(), "");
        store.Open(2147483651u, "Miscl");
        // The numbers are 1, 101, 201 and 301 for the four stores, and the text set after them
        // differs as well. A file mixed from two saves therefore equals none of the four expected
        // ones.
        for (const char* name : {"ComPort", "Baud", "IPPort", "TotalPos", "Brightness"})
            store.SetDWORDValue(std::uint32_t(100 * w + 1), name);
        store.SetStringValue("127.0.0." + std::to_string(w), "IPAddress");
        // Taken before the threads run. The stores do not change from here on, so each save of a
        // store has to produce exactly these bytes.
        saved.push_back(store.SaveToBytes());
    }
    // Replaces the empty file made above. Without it, the first reads could find that file and
    // count it as a bad read.
    ASSERT_TRUE(stores[0].Save());

    std::atomic<int> failedSaves{0};
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (CPrivateRegKey& store : stores) {
        // A thread touches no store but its own, so what they compete for is the file and its
        // folder, not memory.
        writers.emplace_back([&] {
            for (int i = 0; i < kSaves; ++i) {
                if (!store.Save())
                    ++failedSaves;
            }
            // Comes after the last save of the thread; the reading loop goes on until the count is
            // 0, so it reads for as long as anyone writes.
            --running;
        });
    }
    int reads = 0;
    std::vector<std::string> badReads;
    const auto isASave = [&](const std::string& bytes) {
        return std::find(saved.begin(), saved.end(), bytes) != saved.end();
    };
    // The second bound ends the loop however long the writers take.
    while (running.load() > 0 && reads < 100000) {
        ++reads;
        const std::string bytes = readFile(vip());
        if (!isASave(bytes))
            badReads.push_back("read a file of " + std::to_string(bytes.size()) + " bytes");
        // A new store for each read, so that nothing from an earlier load can fill a gap. It is
        // encoded again and compared whole, which also catches a load that quietly lost records. A
        // load refused because of a lock counts as bad too: readers are expected to wait their
        // turn.
        CPrivateRegKey reader;
        reader.Load(CPrivateRegKey::LoadMode::ReadOnly);
        if (!reader.loadError().empty() || !isASave(reader.SaveToBytes()))
            badReads.push_back("loaded " + std::to_string(reader.records().size()) + " records, error \"" +
                               reader.loadError() + "\"");
    }
    // Joined before the results are looked at, as failedSaves is final only then and the threads
    // still use the stores and counters of this function.
    for (std::thread& t : writers)
        t.join();

    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_TRUE(badReads.empty()) << badReads.size() << " of " << reads << " reads went wrong, the first: "
                                  << (badReads.empty() ? std::string() : badReads.front());
    EXPECT_TRUE(isASave(readFile(vip())));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{"Tavrel.VIP"});
}

TEST_F(StoreTest, SaveThroughSymbolicLinkReplacesTarget)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("real"));
    const std::string target = pathOf("real/settings.bin");
    writeFile(target, fileOf({kRoot + ",Miscl,Baud,1200,"}));
    // The link target is relative, so it is resolved from the folder that holds the link and not
    // from the current directory.
    ASSERT_EQ(::symlink("real/settings.bin", vip().c_str()), 0);
    g_PrivateRegKey.Load();
    EXPECT_EQ(ReadSetting("Baud", 9600), 1200);
    WriteSetting("Baud", 4800);
    g_PrivateRegKey.Save();
    // Putting the new file over the link itself would leave the target with the old settings; both
    // the link and the new bytes behind it are checked.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(vip())).isSymLink());
    EXPECT_EQ(readFile(target), fileOf({kRoot + ",Miscl,Baud,4800,"}));
}

// What took the settings file's place while the console ran (a FIFO, a folder, a device node,
// a link to one of them) is not the console's to replace or write into: the save is refused,
// saying which file and why, and the thing stays where it is, the same one as before.
struct NotAFileCase
{
    const char* label;
    // Puts the thing at vip (the settings file, removed); 0 or the errno of the failure.
    std::function<int(const std::string& vip, const std::string& dir)> make;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.label; }

int makeNullDevice(const std::string& path)
{
    // The device numbers are those of the null device on Linux. Writes into it succeed and vanish,
    // so a save that went ahead would look like a good one. Making a node needs a privilege, and
    // EPERM is how its lack shows.
    return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 ? 0 : errno;
}
int makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0 ? 0 : errno; }
// A relative target is kept as given and counts from the folder of the link, so callers pass the
// bare name of something beside it.
int linkTo(const std::string& target, const std::string& path)
{
    return ::symlink(target.c_str(), path.c_str()) == 0 ? 0 : errno;
}

class NotAFileAtSaveTest : public SettingsDirTest, public ::testing::WithParamInterface<NotAFileCase>
{};

TEST_P(NotAFileAtSaveTest, IsRefusedWithTheReasonAndNeverReplaced)
{
    // The load has to see an ordinary file, or it would leave no path and the save would have
    // nothing to refuse. The swap comes only after it.
    writeFile(vip(), fileOf({kRoot + ",Miscl,Baud,1200,"}));
    g_PrivateRegKey.Load();
    ASSERT_FALSE(g_PrivateRegKey.path().empty());
    WriteSetting("Baud", 9600);

    ASSERT_EQ(::unlink(vip().c_str()), 0);
    // EPERM means that the user may not create the node, which says nothing about the store, so
    // the case is skipped. Other errors fail the test, since the situation it needs was never set
    // up.
    if (const int err = GetParam().make(vip(), m_dir.path().toStdString()); err != 0) {
        if (err == EPERM)
            GTEST_SKIP() << "this user may not make a device node here";
        FAIL() << "cannot put it in place: " << std::strerror(err);
    }
    // With a null second argument realpath allocates the result, which has to be freed. The save
    // names the place the link leads to, so the message is compared with the resolved path.
    char* resolved = ::realpath(vip().c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string target(resolved);
    std::free(resolved);
    struct stat linkBefore, before;
    // lstat looks at the link itself and stat at what it leads to. For a case without a link, both
    // describe the same thing.
    ASSERT_EQ(::lstat(vip().c_str(), &linkBefore), 0);
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    EXPECT_FALSE(g_PrivateRegKey.Save());
    EXPECT_TRUE(Contains(g_PrivateRegKey.saveError(), {target, "it is not a regular file"}));

    struct stat linkAfter, after;
    ASSERT_EQ(::lstat(vip().c_str(), &linkAfter), 0) << "the thing in the file's place is gone";
    ASSERT_EQ(::stat(target.c_str(), &after), 0) << "the thing the link leads to is gone";
    // A save that renames a new file into place would leave another inode under the same name, so
    // the inode tells replaced from untouched.
    EXPECT_EQ(linkAfter.st_ino, linkBefore.st_ino) << "replaced";
    EXPECT_EQ(linkAfter.st_mode, linkBefore.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    // A folder can keep its inode and mode and still have gained a file, so its contents are
    // looked at as well.
    if (S_ISDIR(after.st_mode)) {
        EXPECT_TRUE(QDir(QString::fromStdString(target)).isEmpty()) << "written into";
    }
    EXPECT_EQ(temporaries(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Store, NotAFileAtSaveTest,
    ::testing::Values(
        NotAFileCase{"Fifo", [](const std::string& vip, const std::string&) { return makeFifo(vip); }},
        NotAFileCase{"Directory", [](const std::string& vip,
                                     const std::string&) { return ::mkdir(vip.c_str(), 0700) == 0 ? 0 : errno; }},
        NotAFileCase{"DeviceNode", [](const std::string& vip, const std::string&) { return makeNullDevice(vip); }},
        NotAFileCase{"LinkToADevice",
                     [](const std::string& vip, const std::string& dir) {
                         // Passing the error on lets a missing privilege skip this case too,
                         // instead of leaving a link that leads nowhere.
                         const int err = makeNullDevice(dir + "/null-device");
                         return err != 0 ? err : linkTo("null-device", vip);
                     }},
        NotAFileCase{"LinkToAFifo",
                     [](const std::string& vip, const std::string& dir) {
                         const int err = makeFifo(dir + "/pipe");
                         return err != 0 ? err : linkTo("pipe", vip);
                     }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreTest, NothingIsSavedWithoutALoadedPath)
{
    // Bytes taken from memory fill the records but set no path. Save then has no place to write
    // and must not fall back on the usual file name.
    g_PrivateRegKey.LoadFromBytes(fileOf({kRoot + ",Miscl,Baud,1200,"}));
    EXPECT_EQ(g_PrivateRegKey.records().size(), 1u);
    g_PrivateRegKey.Save();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(vip())));
}

// ---------------------------------------------------------------------------------------------
// Open errors

TEST_F(StoreTest, SharingViolationWhileAnotherHolderHasTheLock)
{
    const std::string before = fileOf({kRoot + ",Miscl,Baud,1200,"});
    writeFile(vip(), before);
    // An flock belongs to the open file and not to the process, so this second descriptor stands
    // in for another program even though the test holds it itself.
    const int other = ::open(vip().c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    g_PrivateRegKey.Load();
    EXPECT_EQ(g_PrivateRegKey.loadError(), "Sharing Violation.");
    EXPECT_TRUE(g_PrivateRegKey.path().empty());
    EXPECT_TRUE(g_PrivateRegKey.records().empty());
    // The store goes on working in memory after a refused load. The missing setting is stored
    // there with its default, and the save below must not bring it to the file of the other
    // holder.
    EXPECT_EQ(ReadSetting("Baud", 9600), 9600);
    g_PrivateRegKey.Save();
    EXPECT_EQ(readFile(vip()), before);

    ::close(other);
    g_PrivateRegKey.Load();
    EXPECT_EQ(g_PrivateRegKey.loadError(), "");
    EXPECT_EQ(ReadSetting("Baud", 9600), 1200);
    // The lock is the loader's only while it reads.
    const int again = ::open(vip().c_str(), O_RDWR);
    // A fresh descriptor competes with any lock the store might still hold, and LOCK_NB makes that
    // an error instead of a wait.
    ASSERT_GE(again, 0);
    EXPECT_EQ(::flock(again, LOCK_EX | LOCK_NB), 0);
    ::close(again);
}

struct OpenErrorCase
{
    const char* label;
    const char* linkTarget; // Tavrel.VIP becomes a symbolic link to this; nullptr: a directory
    const char* text;
};

void PrintTo(const OpenErrorCase& c, std::ostream* os) { *os << c.label; }

class OpenErrorTest : public SettingsDirTest, public ::testing::WithParamInterface<OpenErrorCase>
{};

TEST_P(OpenErrorTest, ReportsCauseAndRunsWithoutFile)
{
    const OpenErrorCase& c = GetParam();
    // Used by the case whose link goes through it as if it were a folder; for the others it is
    // just another file lying there.
    writeFile(pathOf("plain"), "x");
    if (c.linkTarget)
        ASSERT_EQ(::symlink(c.linkTarget, vip().c_str()), 0);
    else
        ASSERT_TRUE(QDir(m_dir.path()).mkdir("Tavrel.VIP"));

    g_PrivateRegKey.Load();
    EXPECT_EQ(g_PrivateRegKey.loadError(), c.text);
    EXPECT_TRUE(g_PrivateRegKey.path().empty());
    EXPECT_EQ(ReadSetting("Baud", 9600), 9600);
    g_PrivateRegKey.Save(); // must neither crash nor create anything
    EXPECT_EQ(temporaries(), QStringList());
}

// The links make the system refuse in different ways: a target in folders that do not exist gives
// ENOENT and cannot be created either, a path through a plain file gives ENOTDIR, and a link that
// names itself gives ELOOP. The last two share one text.
INSTANTIATE_TEST_SUITE_P(
    Store, OpenErrorTest,
    ::testing::Values(OpenErrorCase{"Directory", nullptr, "The file could not be accessed."},
                      OpenErrorCase{"MissingDirectory", "no/such/dir/file", "The file could not be located."},
                      OpenErrorCase{"ThroughAFile", "plain/file", "All or part of the path is invalid."},
                      OpenErrorCase{"LinkLoop", "Tavrel.VIP", "All or part of the path is invalid."}),
    [](const auto& info) { return std::string(info.param.label); });

// Opening a FIFO to read normally waits until someone opens it to write, and here nobody does. The
// load has to refuse it without getting stuck.
TEST_F(StoreTest, FifoInPlaceOfFileIsRefused)
{
    ASSERT_EQ(::mkfifo(vip().c_str(), 0600), 0);
    g_PrivateRegKey.Load();
    EXPECT_EQ(g_PrivateRegKey.loadError(), "The file could not be accessed.");
    EXPECT_TRUE(g_PrivateRegKey.path().empty());
}

// Why a load did not take the file's settings, for a caller that must not act on defaults in
// their place (the console without a window keeps its running settings then).
struct ProblemCase
{
    const char* label;
    std::function<void(const std::string& vip)> make;
    // Only the start is fixed, because the words in brackets after it come from the system.
    const char* problem; // the start of loadProblem(); "" for none
    std::size_t records;
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.label; }

class LoadProblemTest : public SettingsDirTest, public ::testing::WithParamInterface<ProblemCase>
{};

TEST_P(LoadProblemTest, SaysWhyTheFileWasNotLoadedInEitherMode)
{
    const ProblemCase& c = GetParam();
    c.make(vip());
    // Read-only goes first: it leaves the folder alone, so the second load meets the file as it
    // was made. A read-write load of the foreign file would put a copy beside it. Each mode has a
    // store of its own, so no problem text carries over.
    for (const auto mode : {CPrivateRegKey::LoadMode::ReadOnly, CPrivateRegKey::LoadMode::ReadWrite}) {
        CPrivateRegKey store;
        store.Load(mode);
        // rfind with position 0 looks at the start of the text only, so 0 means that it begins
        // with the expected words.
        EXPECT_EQ(store.loadProblem().rfind(c.problem, 0), 0u)
            << (mode == CPrivateRegKey::LoadMode::ReadOnly ? "read-only: " : "read-write: ") << store.loadProblem();
        // An empty start matches any text, so the cases without a problem need this check for a
        // text that is really empty.
        if (!*c.problem) {
            EXPECT_EQ(store.loadProblem(), "");
        }
        EXPECT_EQ(store.records().size(), c.records);
        if (mode == CPrivateRegKey::LoadMode::ReadOnly && c.records == 0 && *c.problem)
            std::remove((vip() + ".bak").c_str()); // what the read-write load keeps is not for the next case
    }
}

INSTANTIATE_TEST_SUITE_P(
    Store, LoadProblemTest,
    ::testing::Values(
        ProblemCase{"Whole", [](const std::string& f) { writeFile(f, fileOf({kRoot + ",Miscl,Baud,1200,"})); }, "", 1},
        ProblemCase{"Empty", [](const std::string& f) { writeFile(f, {}); }, "", 0},
        ProblemCase{"Foreign", [](const std::string& f) { writeFile(f, "[Miscl]\nBaud=1200\n"); },
                    "is not a settings file", 0},
        ProblemCase{"Folder", [](const std::string& f) { ::mkdir(f.c_str(), 0755); }, "cannot be opened (", 0},
        ProblemCase{"LinkLoop", [](const std::string& f) { (void)::symlink("Tavrel.VIP", f.c_str()); },
                    "cannot be opened (", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StoreTest, AMissingFileIsAProblemOnlyToAReader)
{
    // The reader has to come first. The second load creates the file, after which there would be
    // nothing missing to report.
    CPrivateRegKey reader;
    reader.Load(CPrivateRegKey::LoadMode::ReadOnly);
    EXPECT_EQ(reader.loadProblem(), std::string("cannot be opened (") + std::strerror(ENOENT) + ")");
    // The console's own load makes the file, which is then whole (and empty).
    CPrivateRegKey console;
    console.Load();
    EXPECT_EQ(console.loadProblem(), "");
}

// Another program holds the folder's lock (an flock on the folder, as a save holds it) and does
// not let go: a load or save waits a bounded time, then fails with the reason, and leaves the
// holder's file beside the settings alone. The holder lets go after a while, so that a wait
// without end shows as a slow success rather than a hung test.
TEST_F(StoreTest, AFolderLockHeldElsewhereIsWaitedForABoundedTime)
{
    const std::string before = fileOf({kRoot + ",Miscl,Baud,1200,"});
    writeFile(vip(), before);
    // Loaded before the folder is locked, so that the store has its path and the save below fails
    // at the lock and nowhere earlier.
    g_PrivateRegKey.Load();
    ASSERT_EQ(g_PrivateRegKey.loadError(), "");
    WriteSetting("Baud", 4800);

    const int folder = ::open(m_dir.path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    // The name has the form of a file that a save leaves behind, six letters or digits after .tmp.
    // and so one that a save would clear away. While the lock is held it may belong to a save
    // still at work, so it must stay.
    writeFile(pathOf("Tavrel.VIP.tmp.Wr1ter"), "a save under way");
    // Long enough for two full waits, the save's and the load's, with two seconds to spare for the
    // stopping load and a slow machine.
    constexpr int kHolderMs = 2 * CPrivateRegKey::kLockWaitMs + 2000;
    // Taken before the holder thread starts, so the lock is held for at least kHolderMs from this
    // moment. Less time than that on this clock proves that the lock was still held.
    const auto held = std::chrono::steady_clock::now();
    // Closing the descriptor is what releases the lock. The number is captured by value, and the
    // main thread does not use it after this.
    std::thread holder([folder, kHolderMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kHolderMs));
        ::close(folder);
    });

    const auto elapsedMs = [](auto from) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count();
    };
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(g_PrivateRegKey.Save());
    const auto saveMs = elapsedMs(start);
    EXPECT_TRUE(Contains(g_PrivateRegKey.saveError(), {vip(), "another program has held its folder locked"}))
        << g_PrivateRegKey.saveError();
    EXPECT_EQ(readFile(vip()), before);
    EXPECT_EQ(readFile(pathOf("Tavrel.VIP.tmp.Wr1ter")), "a save under way");

    start = std::chrono::steady_clock::now();
    CPrivateRegKey reader;
    reader.Load(CPrivateRegKey::LoadMode::ReadOnly);
    const auto loadMs = elapsedMs(start);
    EXPECT_EQ(reader.loadError(), "Sharing Violation.");
    // The fixed text of loadError() is the same as for a locked settings file; loadProblem() tells
    // the two apart.
    EXPECT_TRUE(Contains(reader.loadProblem(), {"another program has held its folder locked"}));
    EXPECT_TRUE(reader.records().empty());

    // A process told to stop (the console without a window on SIGTERM) does not wait at all.
    CPrivateRegKey::SetLockWaitAbort([] { return true; });
    start = std::chrono::steady_clock::now();
    CPrivateRegKey stopping;
    stopping.Load(CPrivateRegKey::LoadMode::ReadOnly);
    const auto abortedMs = elapsedMs(start);
    // The function set above is shared by all stores of the process. Left in place, it would make
    // later loads and saves give up at once.
    CPrivateRegKey::SetLockWaitAbort(nullptr);
    EXPECT_EQ(stopping.loadError(), "Sharing Violation.");

    // Read before the join, which waits for the holder and would push the time past kHolderMs.
    const auto givenUpMs = elapsedMs(held);
    holder.join();
    // Each gave up while the holder still held the lock, the stopping one at once.
    EXPECT_LT(givenUpMs, kHolderMs) << "save " << saveMs << " ms, load " << loadMs << " ms";
    // Half of the full wait leaves room for a busy machine and still tells giving up at once from
    // waiting to the end.
    EXPECT_LT(abortedMs, CPrivateRegKey::kLockWaitMs / 2);
    // Once it is free, the same save goes through.
    EXPECT_TRUE(g_PrivateRegKey.Save()) << g_PrivateRegKey.saveError();
    EXPECT_EQ(readFile(vip()), fileOf({kRoot + ",Miscl,Baud,4800,"}));
}

// Saves killed half-way (kill -9 during a save, a power cut) leave their file beside the
// settings; the next save removes every one of them, and nothing else.
TEST_F(StoreTest, ASaveRemovesWhatKilledSavesLeftAndNothingElse)
{
    writeFile(vip(), fileOf({kRoot + ",Miscl,Baud,1200,"}));
    // What a save makes is known by its name: the settings file or its copy, then .tmp. and
    // exactly six letters or digits.
    const QStringList leftovers = {"Tavrel.VIP.tmp.Ab3dE9", "Tavrel.VIP.tmp.000000", "Tavrel.VIP.bak.tmp.x1Y2z3"};
    // Each of these misses that form in one way: the finished copy itself, eight characters or two
    // instead of six, a dash among them, another file's name in front, or no likeness at all.
    const QStringList others = {"Tavrel.VIP.bak",        "Tavrel.VIP.tmp.toolong1", "Tavrel.VIP.tmp.AB",
                                "Tavrel.VIP.tmp.Ab-dE9", "Other.VIP.tmp.Ab3dE9",    "notes.txt"};
    for (const QString& name : leftovers + others)
        writeFile(pathOf(name.toLatin1().constData()), "x");
    // The name fits the form, six letters after .tmp., so nothing but its being a folder protects
    // it.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("Tavrel.VIP.tmp.Folder")); // not a file a save made

    g_PrivateRegKey.Load();
    WriteSetting("Baud", 4800);
    ASSERT_TRUE(g_PrivateRegKey.Save()) << g_PrivateRegKey.saveError();
    QStringList expected = others + QStringList{"Tavrel.VIP", "Tavrel.VIP.tmp.Folder"};
    // The listing below comes sorted by name, so the expected names are sorted as well. Both are
    // joined into one text, which shows the whole folder when they differ.
    expected.sort();
    EXPECT_EQ(QDir(m_dir.path())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
                  .join(", ")
                  .toStdString(),
              expected.join(", ").toStdString());
    EXPECT_EQ(readFile(vip()), fileOf({kRoot + ",Miscl,Baud,4800,"}));
}

TEST(StoreErrorText, MapsErrnoToFixedTexts)
{
    // Several causes share one text. EWOULDBLOCK is what flock gives when another holder has the
    // lock, hence its place among the sharing violations. ENOSPC and EINVAL have no text of their
    // own and get the general one, while 0, no error at all, has yet another.
    const struct
    {
        int err;
        const char* text;
    } cases[] = {
        {0, "An unspecified error occurred."},
        {ENOENT, "The file could not be located."},
        {ENOTDIR, "All or part of the path is invalid."},
        {ENAMETOOLONG, "All or part of the path is invalid."},
        {ELOOP, "All or part of the path is invalid."},
        {EMFILE, "The permitted number of open files was exceeded."},
        {ENFILE, "The permitted number of open files was exceeded."},
        {EACCES, "The file could not be accessed."},
        {EPERM, "The file could not be accessed."},
        {EROFS, "The file could not be accessed."},
        {EBADF, "There was an attempt to use an invalid file handle."},
        {ESPIPE, "There was an error trying to set the file pointer."},
        {EIO, "There was a hardware error."},
        {EBUSY, "Sharing Violation."},
        {ETXTBSY, "Sharing Violation."},
        {EWOULDBLOCK, "Sharing Violation."},
        {ENOSPC, "File Open Error."},
        {EINVAL, "File Open Error."},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CPrivateRegKey::FileErrorText(c.err), c.text) << "errno " << c.err;
}

// ---------------------------------------------------------------------------------------------
// Access semantics

TEST_F(StoreTest, DuplicatesUseTheFirstAndKeepTheSecond)
{
    // The same root, section and name twice, with different halves, so that each value read or
    // written shows which of the two records it belongs to.
    writeFile(vip(), fileOf({kRoot + ",Miscl,Baud,1200,a", kRoot + ",Miscl,Baud,2400,b"}));
    g_PrivateRegKey.Load();
    EXPECT_EQ(ReadSetting("Baud", 9600), 1200);
    EXPECT_EQ(ReadSettingText("Baud", "z"), "a");
    WriteSetting("Baud", 4800);
    WriteSettingText("Baud", "c");
    g_PrivateRegKey.Save();
    // Both writes went into the first record, and the second came through the save unchanged and
    // in its place.
    EXPECT_EQ(readFile(vip()), fileOf({kRoot + ",Miscl,Baud,4800,c", kRoot + ",Miscl,Baud,2400,b"}));
}

TEST_F(StoreTest, MatchNeedsRootSectionAndExactName)
{
    // Each record is off in one part alone: the root, the section's capital letter, the name's
    // capital letter.
    writeFile(vip(), fileOf({"7,Miscl,Baud,1,", kRoot + ",miscl,Baud,2,", kRoot + ",Miscl,baud,3,"}));
    g_PrivateRegKey.Load();
    EXPECT_EQ(ReadSetting("Baud", 9600), 9600);
    // None matched, so the read added a fourth record with the default at the end.
    EXPECT_EQ(g_PrivateRegKey.records().size(), 4u);
    EXPECT_EQ(g_PrivateRegKey.records().back(), rec("Baud", 9600, ""));
}

TEST_F(StoreTest, MissingStringReadKeepsCallerTextAndStoresDefault)
{
    g_PrivateRegKey.Load();
    QByteArray out = "caller";
    int len = 77;
    // Returns 0 although nothing was found. The default goes into the store only, so a caller has
    // to put its fallback into out beforehand.
    EXPECT_EQ(ReadSettingString(kSettingsRoot, kSection, "IPAddress", out, "10.0.0.1", &len), 0);
    EXPECT_EQ(out, "caller");
    EXPECT_EQ(len, 77);
    EXPECT_EQ(g_PrivateRegKey.records(), std::vector<CRegRecord>{rec("IPAddress", 0, "10.0.0.1")});

    // Now it exists: the stored text and its length in bytes; the new default is ignored.
    EXPECT_EQ(ReadSettingString(kSettingsRoot, kSection, "IPAddress", out, "other", &len), 0);
    EXPECT_EQ(out, "10.0.0.1");
    // The length is written only when a record is found: 77 stayed above, and now it is the eight
    // bytes of the stored text.
    EXPECT_EQ(len, 8);
    EXPECT_EQ(ReadSettingText("IPAddress", "x"), "10.0.0.1");
    // A missing text reads as empty the first time, not as the default passed in; the default is
    // stored and would come back from the next read.
    EXPECT_EQ(ReadSettingText("Fresh", "stored"), "");
    EXPECT_EQ(g_PrivateRegKey.records().back(), rec("Fresh", 0, "stored"));
}

TEST_F(StoreTest, MissingIntReadStoresDefaultOnce)
{
    g_PrivateRegKey.Load();
    int out = 0;
    EXPECT_EQ(ReadSettingInt(kSettingsRoot, kSection, "TotalPos", out, 5), 0);
    // Unlike the string read, this one hands the default to the caller at once as well as storing
    // it. The stored 5 then wins over the 9 offered next.
    EXPECT_EQ(out, 5);
    EXPECT_EQ(ReadSetting("TotalPos", 9), 5);
    EXPECT_EQ(g_PrivateRegKey.records(), std::vector<CRegRecord>{rec("TotalPos", 5, "")});
}

TEST_F(StoreTest, WritesKeepTheOtherHalfOfTheRecord)
{
    // A record holds a number and a text side by side under one name. Both halves are filled here,
    // so that a write which clears the other one is noticed.
    writeFile(vip(), fileOf({kRoot + ",Miscl,A,7,seven", kRoot + ",Miscl,B,8,eight"}));
    g_PrivateRegKey.Load();
    EXPECT_EQ(WriteSettingInt(kSettingsRoot, kSection, "A", 1), 0);
    EXPECT_EQ(WriteSettingString(kSettingsRoot, kSection, "B", QByteArray("new")), 0);
    WriteSetting("C", 3);
    WriteSettingText("D", "dee");
    // Existing records stay where they are and new ones go to the end, with 0 or an empty text in
    // the half that was not written.
    EXPECT_EQ(g_PrivateRegKey.records(),
              (std::vector<CRegRecord>{rec("A", 1, "seven"), rec("B", 8, "new"), rec("C", 3, ""), rec("D", 0, "dee")}));
    g_PrivateRegKey.Save();
    EXPECT_EQ(recordsAfterRestart(), g_PrivateRegKey.records());
}

TEST_F(StoreTest, RegistryOperationsReportMissingRecords)
{
    // A store of its own that loads nothing: it works in memory and shares no records with
    // g_PrivateRegKey.
    CPrivateRegKey key;
    EXPECT_EQ(key.Open(5, "S"), 0);
    std::uint32_t n = 42;
    std::string s = "keep";
    std::size_t len = 9;
    EXPECT_EQ(key.QueryDWORDValue(n, "N"), -1);
    // A query adds no record, unlike the Read functions; if the one before had, this one would
    // find it. The values passed in stay as they were on failure.
    EXPECT_EQ(key.QueryStringValue(s, "N", len), -1);
    EXPECT_EQ(n, 42u);
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(len, 9u);
    EXPECT_EQ(key.SetDWORDValue(3, "N"), 0);
    EXPECT_EQ(key.QueryDWORDValue(n, "N"), 0);
    EXPECT_EQ(n, 3u);
    // Open only chooses the root and section for the calls after it. The record N stays under S,
    // so it is not found under T.
    EXPECT_EQ(key.Open(5, "T"), 0);
    EXPECT_EQ(key.QueryDWORDValue(n, "N"), -1);
    EXPECT_EQ(key.Close(), 0);
}

} // namespace
