// Feeds arbitrary feed lines to the console's record interpretation, with the sign port open on
// a pseudo-terminal so every output routine runs. Besides not crashing: what the console keeps
// from the feed stays in proportion to what it was given (the competitor table grows by at most
// one entry per line, no remembered text is longer than the line it came from), and the flag
// codes stay codes.
//
// One console lives for the whole run (built once, offscreen). The first input byte picks the
// console's options; the rest is split at CR into lines, as the reader delivers them.
//
// Qt and fontconfig fill caches on first use and keep them; so that libFuzzer's leak check does
// not take those for leaks, run with LSAN_OPTIONS=suppressions=tests/lsan.supp, e.g.
//   LSAN_OPTIONS=suppressions=tests/lsan.supp QT_QPA_PLATFORM=offscreen
//     build-fuzz/fuzz/fuzz_feedline -max_len=4096 CORPUS_DIR fuzz/corpus/feedline
#include "Pty.h"
#include "app/TavrelDlg.h"
#include "feed/FeedFramer.h"
#include "platform/Hooks.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_feedline: %s\n", what);
        std::abort();
    }
}

struct Console
{
    QApplication* app = nullptr;
    QTemporaryDir* dir = nullptr;
    Pty* sign = nullptr;
    CTavrelDlg* dlg = nullptr;
};

Console& console()
{
    static Console c;
    return c;
}

void setUp()
{
    Console& c = console();
    if (c.dlg)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_feedline";
    static char* argv[] = {name, nullptr};
    c.app = new QApplication(argc, argv);
    // The console finds its sign as COM1 in the working directory; the fuzzer's own working
    // directory (where libFuzzer reads and writes its corpus) is back in place afterwards.
    c.dir = new QTemporaryDir;
    const QString oldCwd = QDir::currentPath();
    check(c.dir->isValid() && QDir::setCurrent(c.dir->path()), "no working directory");
    g_PrivateRegKey.LoadFromBytes({});
    // Boxes (a failed sign write) are answered at once.
    hooks::SetMessageBoxHook([](const QByteArray&, const QByteArray&) { return 1; });
    hooks::SetModalHook([](CDialogBase& d) { d.EndDialog(IDCANCEL); });
    c.sign = new Pty;
    check(c.sign->open() && c.sign->publishLink(c.dir->path(), 1), "no pseudo-terminal for the sign");
    WriteSetting(kKeyComPort, 1);
    WriteSetting(kKeyTotalPos, 10);
    c.dlg = new CTavrelDlg;
    c.dlg->Create();
    c.dlg->ClickButton(IDC_OPEN_PORT);
    check(c.dlg->SignSerialPort().IsOpen(), "sign port did not open");
    QDir::setCurrent(oldCwd);
}

// What the sign received is thrown away, so its terminal never fills up.
void drainSign() { console().sign->readAvailable(); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    setUp();
    CTavrelDlg& dlg = *console().dlg;
    if (size == 0)
        return 0;

    // Options from the first byte; the display mode includes one outside 0 to 4.
    const std::uint8_t o = data[0];
    static const int modes[] = {MODE_OFF, MODE_LAPS, MODE_TIME, MODE_BOTH, MODE_TIME_ATTACK, 7, MODE_LAPS, MODE_BOTH};
    dlg.Race().m_nDisplayMode = modes[o & 7];
    dlg.Race().m_bShowQualify = o & 0x08;
    dlg.Race().m_bShowEachLaptime = o & 0x10;
    dlg.Race().m_bRMonCountdownLaps = o & 0x20;
    dlg.Race().m_bFlagOverride = o & 0x40;
    dlg.Race().m_bUseDataFeed = !(o & 0x80);
    dlg.Race().m_nTotalDigits = 1 + (o % 3);
    // Each input starts from an empty table; within it, lines build on each other.
    dlg.Race().m_arrMapTable.RemoveAll();

    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    qsizetype lines = 0;
    for (QByteArray line : input.split('\r')) {
        // The reader never delivers more than its bound.
        line.truncate(FeedFraming::MaxLine);
        dlg.HandleFeedLine(line);
        ++lines;
        drainSign();
        check(dlg.Race().m_arrMapTable.GetSize() <= lines, "competitor table grew by more than one entry per line");
        check(dlg.Race().m_nFeedFlag >= FLAG_NONE && dlg.Race().m_nFeedFlag <= FLAG_WHITE,
              "feed flag is not a flag code");
        for (const QByteArray* kept :
             {&dlg.Race().m_strFeedLaps, &dlg.Race().m_strFeedLapsToGo, &dlg.Race().m_strFeedTime,
              &dlg.Race().m_strQualifyTime, &dlg.Race().m_strPassRegNo, &dlg.Race().m_strPassLapTime,
              &dlg.Race().m_strLastLapsSent, &dlg.Race().m_strLastTimeSent})
            check(kept->size() <= FeedFraming::MaxLine, "remembered text longer than any line");
        for (const QByteArray& pos : dlg.Race().m_arrPositions)
            check(pos.size() <= FeedFraming::MaxLine, "position text longer than any line");
    }
    QCoreApplication::processEvents();
    return 0;
}
