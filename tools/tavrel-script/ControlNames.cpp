/*
 * Maps the names of a window's controls to their numeric ids, with suggestions for misspelt ones
 * and a help listing. A table pairs each constant with its window; on first use it is turned into
 * a list holding the constant without its class and a friendlier name derived from it. Lookup,
 * suggestions and help all read that one list, and its order settles ties and the listing. A name
 * is looked up within one window only, so windows may share names.
 */
#include "ControlNames.h"

#include "app/TavrelDlg.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/SelectPortDlg.h"
#include "dialogs/SignSetupDlg.h"
#include "dialogs/TcpIpSettingsDlg.h"
#include "dialogs/TimerDlg.h"

#include <algorithm>

namespace {

// Template numbers of the windows.
constexpr int kAbout = 100;
constexpr int kConsole = 102;
constexpr int kSelectPort = 129;
constexpr int kSetup = 143;
constexpr int kNetwork = 162;
constexpr int kTimer = 163;

struct Entry
{
    int dialog;
    const char* constant; // as written in the source, class scope included
    int id;
};

// Each name is spelt by the compiler from the constant itself, so a renamed constant renames
// its control here and a removed one no longer compiles. That every control with an id in
// every template has a name is checked against the templates by the runner's tests.
#define NAMED(dialog, constant)                                                                                        \
    Entry { dialog, #constant, constant }

const Entry kEntries[] = {
    NAMED(kConsole, IDC_SET_PORT),
    NAMED(kConsole, IDC_OPEN_PORT),
    NAMED(kConsole, IDC_CLOSE_PORT),
    NAMED(kConsole, IDC_PORT_STATUS),
    NAMED(kConsole, IDC_LAPS),
    NAMED(kConsole, IDC_LAPS_SPIN),
    NAMED(kConsole, IDC_POSITIONS),
    NAMED(kConsole, IDC_FLAG_YELLOW),
    NAMED(kConsole, IDC_FLAG_RED),
    NAMED(kConsole, IDC_FLAG_OFF),
    NAMED(kConsole, IDC_CLEAR_BOARD),
    NAMED(kConsole, IDC_FLAG_WHITE),
    NAMED(kConsole, IDC_FLAG_FINISH),
    NAMED(kConsole, IDC_MODE_OFF),
    NAMED(kConsole, IDC_MODE_LAPS),
    NAMED(kConsole, IDC_MODE_TIME),
    NAMED(kConsole, IDC_MODE_BOTH),
    NAMED(kConsole, IDC_SEND_ALL_POS),
    NAMED(kConsole, IDC_RACE_TIME),
    NAMED(kConsole, IDC_CLEAR_POS),
    NAMED(kConsole, IDC_BRIGHTNESS),
    NAMED(kConsole, IDC_MOVE_TOP),
    NAMED(kConsole, IDC_TIME_OF_DAY),
    NAMED(kConsole, IDC_TOD_ENABLE),
    NAMED(kConsole, IDC_TOD_24HOUR),
    NAMED(kConsole, IDC_REFRESH),
    NAMED(kConsole, IDC_MOVE_UP),
    NAMED(kConsole, IDC_MOVE_DOWN),
    NAMED(kConsole, IDC_FLAG_GREEN),
    NAMED(kConsole, IDC_SIGN_LED),
    NAMED(kConsole, IDC_MOVE_BOTTOM),
    NAMED(kConsole, IDC_SETUP),
    NAMED(kConsole, IDC_MODE_TIME_ATTACK),
    NAMED(kConsole, IDC_FEED_STATUS),
    NAMED(kConsole, IDC_FEED_SETTINGS),
    NAMED(kConsole, IDC_FEED_LED),
    NAMED(kConsole, IDC_USE_DATA_FEED),
    NAMED(kConsole, IDC_USE_JPKT),
    NAMED(kConsole, IDC_SHOW_QUALIFY),
    NAMED(kConsole, IDC_SHOW_EACH_LAPTIME),
    NAMED(kConsole, IDC_FEED_LAPS),
    NAMED(kConsole, IDC_FEED_TIME),
    NAMED(kConsole, IDC_COUNTDOWN),
    NAMED(kConsole, IDC_TIMER_SET),
    NAMED(kConsole, IDC_TIMER_STOP),
    NAMED(kConsole, IDC_TIMER_RESET),
    NAMED(kConsole, IDC_TIMER_START),
    NAMED(kConsole, IDC_DAKTRONICS_OUT),
    NAMED(kConsole, IDC_DQ),
    NAMED(kConsole, IDC_FLAG_STATUS),
    NAMED(kConsole, IDC_DQ_LED),
    NAMED(kConsole, IDC_RMON_COUNTDOWN_LAPS),
    NAMED(kConsole, IDC_LAPS_CAPTION),
    NAMED(kConsole, IDC_CLEAR_DQ),
    NAMED(kConsole, IDC_FLAG_SIGN),
    NAMED(kConsole, IDC_USE_SR),
    NAMED(kConsole, IDC_USE_SP),

    NAMED(kAbout, CAboutDlg::IDC_VERSION),
    NAMED(kAbout, CAboutDlg::IDC_DESCRIPTION),

    NAMED(kSelectPort, CDlgSelectPort::IDC_PORT_LIST),
    NAMED(kSelectPort, CDlgSelectPort::IDC_BAUD_COMBO),
    NAMED(kSelectPort, CDlgSelectPort::IDC_PORT_INFO),

    NAMED(kSetup, CDlgSignSetup::IDC_TOTAL_POS),
    NAMED(kSetup, CDlgSignSetup::IDC_TOTAL_DIGITS),
    NAMED(kSetup, CDlgSignSetup::IDC_SHOW_LAP_ZERO),
    NAMED(kSetup, CDlgSignSetup::IDC_AUTO_FLAG_OFF),

    NAMED(kNetwork, CDlgTcpIpSettings::IDC_IPADDRESS),
    NAMED(kNetwork, CDlgTcpIpSettings::IDC_PORT),
    NAMED(kNetwork, CDlgTcpIpSettings::IDC_AUTO_RECONNECT),
    NAMED(kNetwork, CDlgTcpIpSettings::IDC_ADDRESS_NOTE),

    NAMED(kTimer, CDlgTimer::IDC_HOURS),
    NAMED(kTimer, CDlgTimer::IDC_MINUTES),
    NAMED(kTimer, CDlgTimer::IDC_SECONDS),
};

#undef NAMED

// The buttons every dialog may have: OK and Cancel by their captions (IDOK, IDCANCEL too).
const Entry kButtons[] = {{0, "IDOK", IDOK}, {0, "IDCANCEL", IDCANCEL}};

std::vector<ControlName> build()
{
    std::vector<ControlName> names;
    for (const Entry& e : kEntries) {
        QByteArray constant(e.constant);
        // Drops the class scope: "CDlgTimer::IDC_HOURS" becomes IDC_HOURS, which is then named
        // Hours. Without a colon lastIndexOf gives -1, and mid(0) keeps the whole text.
        constant = constant.mid(constant.lastIndexOf(':') + 1);
        names.push_back({e.dialog, constant, CamelName(constant), e.id});
    }
    // The 0 in kButtons is a filler; the window comes from this loop. The console is left out, so
    // OK and Cancel are unknown there.
    for (int dialog : {kAbout, kSelectPort, kSetup, kNetwork, kTimer})
        for (const Entry& e : kButtons) {
            if (dialog == kAbout && e.id == IDCANCEL)
                continue; // the About box has OK only
            // Named directly, since CamelName would make "Idok" of the constant.
            names.push_back({dialog, e.constant, e.id == IDOK ? QByteArray("OK") : QByteArray("Cancel"), e.id});
        }
    return names;
}

// Letters to add, drop or change to make one word the other, case aside.
int distance(const QByteArray& a, const QByteArray& b)
{
    const QByteArray x = a.toLower(), y = b.toLower();
    // Levenshtein distance kept in one row: after round i, row[j] is the cost of turning the first
    // i letters of x into the first j of y. For "ab" and "b" the row goes 0 1, then 1 1, then 2 1,
    // so the distance is 1.
    std::vector<int> row(y.size() + 1);
    for (qsizetype j = 0; j <= y.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= y.size(); ++j) {
            // Saved before it is overwritten; it is the diagonal neighbour for the next column.
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[y.size()];
}

} // namespace

// Each part between underscores gets a capital and small letters: IDC_TOD_24HOUR becomes
// Tod24hour, the digit taking the place of the capital. Doubled underscores leave an empty part,
// which is skipped.
QByteArray CamelName(const QByteArray& constant)
{
    QByteArray rest = constant.startsWith("IDC_") ? constant.mid(4) : constant;
    QByteArray name;
    for (const QByteArray& part : rest.split('_'))
        if (!part.isEmpty())
            name += part.left(1).toUpper() + part.mid(1).toLower();
    return name;
}

const std::vector<ControlName>& ControlNames()
{
    // Built on the first call, once even with several threads; callers may keep the reference, as
    // the list does not change afterwards.
    static const std::vector<ControlName> names = build();
    return names;
}

// Takes the friendly name or the bare constant, case aside: flagoff and idc_flag_off give the same
// id. A window without the name gives nullopt, even if another window has it.
std::optional<int> ControlIdByName(int dialog, const QByteArray& word)
{
    for (const ControlName& n : ControlNames())
        if (n.dialog == dialog &&
            (n.name.compare(word, Qt::CaseInsensitive) == 0 || n.constant.compare(word, Qt::CaseInsensitive) == 0))
            return n.id;
    return std::nullopt;
}

QList<QByteArray> NearControlNames(int dialog, const QByteArray& word)
{
    // Someone who writes the constant means the constant's name.
    const QByteArray wanted = word.toUpper().startsWith("IDC_") ? CamelName(word) : word;
    // One error in three letters is allowed, but at least two: words of up to 8 letters get 2, 12
    // letters get 4.
    const int allowed = std::max<int>(2, int(wanted.size()) / 3);
    std::vector<std::pair<int, QByteArray>> near;
    for (const ControlName& n : ControlNames()) {
        if (n.dialog != dialog)
            continue;
        int d = distance(wanted, n.name);
        // A word inside a name, or the other way round, counts as near whatever the distance:
        // "flag" is 6 letters short of FlagYellow, so d is lowered to the allowed 2. Words under
        // three letters would match too much this way.
        const bool part = wanted.size() >= 3 &&
                          (n.name.toLower().contains(wanted.toLower()) || wanted.toLower().contains(n.name.toLower()));
        if (part)
            d = std::min(d, allowed);
        if (d <= allowed)
            near.emplace_back(d, n.name);
    }
    // Stable, so equally near names keep the list's order when it is cut at six.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QByteArray> out;
    for (const auto& [d, name] : near)
        if (out.size() < 6)
            out.append(name);
    return out;
}

QByteArray ControlNamesHelp()
{
    // The help has its own order of windows; one added to the table shows up in the help only if
    // it is entered here too.
    const struct
    {
        int dialog;
        const char* caption;
    } windows[] = {{kConsole, "Console"}, {kSelectPort, "Select COM Port"},
                   {kSetup, "Setup"},     {kNetwork, "Network Connection"},
                   {kTimer, "Timer"},     {kAbout, "About"}};
    QByteArray help;
    for (const auto& w : windows) {
        QByteArray line = QByteArray("  ") + w.caption + ":";
        for (const ControlName& n : ControlNames()) {
            if (n.dialog != w.dialog)
                continue;
            // The 1 is the space before the name, so a line may reach 90 characters. A name that
            // does not fit moves whole to the next line, where three spaces and that one indent it
            // by four.
            if (line.size() + 1 + n.name.size() > 90) {
                help += line + "\n";
                line = "   ";
            }
            line += " " + n.name;
        }
        help += line + "\n";
    }
    return help;
}
