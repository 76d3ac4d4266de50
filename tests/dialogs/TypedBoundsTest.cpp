// The bounds of every range the operator types in a dialog: the lowest and the highest value are
// taken as typed, and a value just beyond is refused or changed with a word (a box, or the note
// under the field). Each case types into the real field of a real dialog, offscreen, and presses
// OK as the operator does.
#include "dialogs/SignSetupDlg.h"
#include "dialogs/TcpIpSettingsDlg.h"
#include "platform/Hooks.h"
#include "platform/IpAddressCtrl.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>

namespace {

// What came of the typing once OK was pressed.
struct Outcome
{
    bool taken;       // OK ended the dialog
    QByteArray value; // what the dialog gave back, or, when OK was refused, what the field shows
    QByteArray said;  // the boxes shown and the note under the field, joined by " | "

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << (o.taken ? "taken " : "refused ") << '"' << o.value.toStdString() << "\" saying \"" << o.said.toStdString()
        << '"';
}

QByteArrayList g_boxes;

QByteArray saidWith(const QByteArray& note)
{
    QByteArrayList all = g_boxes;
    if (!note.isEmpty())
        all << note;
    return all.join(" | ");
}

// Types text key by key where the focus is, as the operator's keyboard does: an address number
// moves the focus on by itself.
void type(QWidget& window, QWidget* first, const QByteArray& text)
{
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    first->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(first))
        edit->selectAll();
    for (const char c : text) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : first;
        QTest::keyClicks(target, QString(QLatin1Char(c)));
    }
}

// Network Connection, opened on a stored target: the port typed over the stored one.
Outcome feedPort(const QByteArray& typed)
{
    CDlgTcpIpSettings dlg(FeedTarget{"127.0.0.1", 50000});
    dlg.Create();
    type(dlg, dlg.GetDlgItem(CDlgTcpIpSettings::IDC_PORT), typed);
    dlg.ClickButton(IDOK);
    return {dlg.IsEnded(),
            dlg.IsEnded() ? QByteArray::number(dlg.Result().port) : dlg.GetDlgItemText(CDlgTcpIpSettings::IDC_PORT),
            saidWith(dlg.GetDlgItemText(CDlgTcpIpSettings::IDC_ADDRESS_NOTE))};
}

// Network Connection with no address stored: the address typed number by number.
Outcome typedAddress(const QByteArray& typed)
{
    CDlgTcpIpSettings dlg(FeedTarget{"", 50000});
    dlg.Create();
    type(dlg, dlg.Item<CIpAddressCtrl>(CDlgTcpIpSettings::IDC_IPADDRESS)->Field(0), typed);
    dlg.ClickButton(IDOK);
    return {dlg.IsEnded(), dlg.Result().address, saidWith(dlg.GetDlgItemText(CDlgTcpIpSettings::IDC_ADDRESS_NOTE))};
}

// Network Connection opened on an address from the settings file, and OK at once.
Outcome storedAddress(const QByteArray& stored)
{
    CDlgTcpIpSettings dlg(FeedTarget{stored, 50000});
    dlg.Create();
    dlg.ClickButton(IDOK);
    return {dlg.IsEnded(), dlg.Result().address, saidWith(dlg.GetDlgItemText(CDlgTcpIpSettings::IDC_ADDRESS_NOTE))};
}

// Setup, opened on two laps digits: the count typed over them.
Outcome lapsDigits(const QByteArray& typed)
{
    CDlgSignSetup dlg(SignSetupValues{5, 2, false, false});
    dlg.Create();
    type(dlg, dlg.GetDlgItem(CDlgSignSetup::IDC_TOTAL_DIGITS), typed);
    dlg.ClickButton(IDOK);
    return {dlg.IsEnded(),
            dlg.IsEnded() ? QByteArray::number(dlg.Result().totalDigits)
                          : dlg.GetDlgItemText(CDlgSignSetup::IDC_TOTAL_DIGITS),
            saidWith({})};
}

struct BoundCase
{
    const char* field;
    std::function<Outcome(const QByteArray&)> entry;
    QByteArray typed;
    Outcome expected;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.field << " typed " << c.typed.toStdString(); }

const QByteArray kPortRange = "The port must be a number from 1 to 65535; ";
const QByteArray kDigitsBox = "Total Digits Must be 1, 2 or 3";
const QByteArray kPutBack = " is not an address number (0 to 255): 255 was put in its place.";

const BoundCase kCases[] = {
    {"feed port", feedPort, "1", {true, "1", ""}},
    {"feed port", feedPort, "65535", {true, "65535", ""}},
    {"feed port", feedPort, "0", {false, "0", kPortRange + "0 is not one."}},
    {"feed port", feedPort, "65536", {false, "65536", kPortRange + "65536 is not one."}},
    {"address number", typedAddress, "0.0.0.0", {true, "0.0.0.0", ""}},
    {"address number", typedAddress, "255.255.255.255", {true, "255.255.255.255", ""}},
    {"address number", typedAddress, "256.1.1.1", {true, "255.1.1.1", "256" + kPutBack}},
    {"address number", typedAddress, "1.1.1.256", {true, "1.1.1.255", "256" + kPutBack}},
    {"stored address", storedAddress, "0.0.0.0", {true, "0.0.0.0", ""}},
    {"stored address", storedAddress, "255.255.255.255", {true, "255.255.255.255", ""}},
    // No number of a stored address is changed: one that is no address is not shown at all.
    {"stored address", storedAddress, "255.255.255.256", {true, "0.0.0.0", ""}},
    {"laps digits", lapsDigits, "1", {true, "1", ""}},
    {"laps digits", lapsDigits, "3", {true, "3", ""}},
    {"laps digits", lapsDigits, "0", {true, "2", kDigitsBox}},
    {"laps digits", lapsDigits, "4", {true, "2", kDigitsBox}},
};

class TypedBounds : public ::testing::TestWithParam<BoundCase>
{
protected:
    void SetUp() override
    {
        g_boxes.clear();
        hooks::SetMessageBoxHook([](const QByteArray& text, const QByteArray&) {
            g_boxes << text;
            return IDOK;
        });
    }
    void TearDown() override { hooks::SetMessageBoxHook({}); }
};

TEST_P(TypedBounds, TheBoundsAreTakenAndJustBeyondIsRefusedWithAWord)
{
    const BoundCase& c = GetParam();
    EXPECT_EQ(c.entry(c.typed), c.expected) << c.field << " typed " << c.typed.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TypedBounds, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = std::string(info.param.field) + "_" + info.param.typed.toStdString();
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

} // namespace
