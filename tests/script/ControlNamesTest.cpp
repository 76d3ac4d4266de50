// The scenario runner's control names against the windows they name: every control with an id
// in every window's template has one name there, no name points at an id the window lacks, and
// no two names of a window differ by case alone.
#include "ControlNames.h"

#include "app/TavrelDlg.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/SelectPortDlg.h"
#include "dialogs/SignSetupDlg.h"
#include "dialogs/TcpIpSettingsDlg.h"
#include "dialogs/TimerDlg.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace {

// Each window as it is built, so the templates are the ones the console runs with.
std::vector<std::unique_ptr<CDialogBase>> everyWindow()
{
    std::vector<std::unique_ptr<CDialogBase>> windows;
    windows.push_back(std::make_unique<CTavrelDlg>());
    windows.push_back(std::make_unique<CAboutDlg>());
    windows.push_back(std::make_unique<CDlgSelectPort>());
    windows.push_back(std::make_unique<CDlgSignSetup>());
    windows.push_back(std::make_unique<CDlgTcpIpSettings>());
    windows.push_back(std::make_unique<CDlgTimer>());
    return windows;
}

TEST(ControlNames, EveryControlOfEveryWindowHasOneName)
{
    // Filled while the windows are walked and read after that loop, to find names whose dialog
    // number belongs to none of them.
    std::set<int> windowNumbers;
    for (const auto& window : everyWindow()) {
        const DialogDef& def = window->Template();
        windowNumbers.insert(def.resourceId);
        // A set, so that an id shared by several controls still asks for a single name.
        std::set<int> ids;
        for (const ControlDef& c : def.controls)
            if (c.id != -1)
                ids.insert(c.id);
        std::map<int, int> namesPerId;
        // Holds the names in lower case; insert gives false in second when the same name came
        // before, so OpenPort and openport would clash.
        std::set<QByteArray> lowerNames;
        for (const ControlName& n : ControlNames()) {
            if (n.dialog != def.resourceId)
                continue;
            ++namesPerId[n.id];
            EXPECT_TRUE(ids.count(n.id)) << def.caption << ": " << n.name.constData() << " names " << n.id
                                         << ", which the window lacks";
            EXPECT_TRUE(lowerNames.insert(n.name.toLower()).second)
                << def.caption << ": " << n.name.constData() << " twice";
            EXPECT_EQ(ControlIdByName(def.resourceId, n.name), n.id) << n.name.constData();
            EXPECT_EQ(ControlIdByName(def.resourceId, n.constant), n.id) << n.constant.constData();
        }
        // Reading a missing key from the map makes it 0, so an id without a name fails as 0 and
        // one named twice fails as 2.
        for (int id : ids)
            EXPECT_EQ(namesPerId[id], 1) << def.caption << ": control " << id;
    }
    for (const ControlName& n : ControlNames())
        EXPECT_TRUE(windowNumbers.count(n.dialog))
            << n.name.constData() << " belongs to no window (" << n.dialog << ")";
}

TEST(ControlNames, NamesComeFromTheConstants)
{
    // The prefix IDC_ goes, an underscore starts a new word and the rest turns lower case:
    // TOD_24HOUR becomes Tod24hour, the letters after the digits staying small. IDOK has no such
    // prefix and keeps its ID.
    const struct
    {
        const char* constant;
        const char* name;
    } cases[] = {
        {"IDC_OPEN_PORT", "OpenPort"},
        {"IDC_TOD_24HOUR", "Tod24hour"},
        {"IDC_DQ", "Dq"},
        {"IDOK", "Idok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CamelName(c.constant), QByteArray(c.name)) << c.constant;
    EXPECT_EQ(ControlIdByName(102, "OpenPort"), IDC_OPEN_PORT);
    EXPECT_EQ(ControlIdByName(102, "openport"), IDC_OPEN_PORT);
    EXPECT_EQ(ControlIdByName(102, "TotalPos"), std::nullopt); // Setup's, not the console's
    EXPECT_EQ(ControlIdByName(143, "TotalPos"), CDlgSignSetup::IDC_TOTAL_POS);
    // The button answers to OK, though CamelName makes Idok of its constant.
    EXPECT_EQ(ControlIdByName(143, "OK"), IDOK);
}

TEST(ControlNames, NearNamesOfASlip)
{
    // value(0) gives an empty array for an empty list, so a search that finds nothing fails the
    // comparison instead of reading past the end. The best match has to come first.
    EXPECT_EQ(NearControlNames(102, "OpnePort").value(0), QByteArray("OpenPort"));
    EXPECT_EQ(NearControlNames(102, "IDC_OPEN_PROT").value(0), QByteArray("OpenPort"));
    EXPECT_TRUE(NearControlNames(102, "FlagGren").contains("FlagGreen"));
    // Suggestions stay within the window asked about: OpenPort belongs to 102, so 143 offers
    // nothing for it.
    EXPECT_TRUE(NearControlNames(143, "OpenPort").isEmpty());
}

} // namespace
