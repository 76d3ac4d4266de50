#include "app/TavrelDlg.h"
#include "platform/Hooks.h"
#include "settings/PrivateRegKey.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ConsoleWindow : ::testing::Test {
    QTemporaryDir dir;
    QString oldCwd;
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        g_PrivateRegKey.LoadFromBytes({});
    }
    void TearDown() override
    {
        hooks::SetModalHook({});
        QDir::setCurrent(oldCwd);
    }
};

TEST_F(ConsoleWindow, EveryControlStandsWhereTheTemplatePutsIt)
{
    CTavrelDlg dlg;
    dlg.Create();
    EXPECT_EQ(dlg.windowTitle(), "Tavrel");
    EXPECT_EQ(dlg.size(), CDialogBase::DluRect(0, 0, 316, 266).size());
    int found = 0;
    for (const ControlDef& c : ConsoleTemplate().controls) {
        if (c.id == -1)
            continue;
        QWidget* w = dlg.GetDlgItem(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->geometry(), CDialogBase::DluRect(c.x, c.y, c.cx, c.cy)) << c.id;
        EXPECT_EQ(w->isHidden(), bool(c.style & Hidden)) << c.id;
        ++found;
    }
    EXPECT_EQ(found, 57); // every control of dialog 102 that has an id
}

TEST_F(ConsoleWindow, NoCaptionIsClipped)
{
    CTavrelDlg dlg;
    dlg.Create();
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        if (w->isHidden())
            continue;
        const QFontMetrics fm(w->font());
        if (auto* b = qobject_cast<QCheckBox*>(w); b && !b->text().isEmpty())
            EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
        else if (auto* r = qobject_cast<QRadioButton*>(w))
            EXPECT_LE(r->sizeHint().width(), r->width()) << r->text().toStdString();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            EXPECT_LE(fm.horizontalAdvance(g->title()) + 8, g->width()) << g->title().toStdString();
        else if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && !l->text().isEmpty())
            EXPECT_LE(fm.horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
        else if (auto* p = qobject_cast<QAbstractButton*>(w); p && !p->text().isEmpty() && p->icon().isNull())
            EXPECT_LE(fm.horizontalAdvance(p->text().remove('&')) + 6, p->width()) << p->text().toStdString();
    }
}

TEST_F(ConsoleWindow, AboutEntryOpensTheAboutBox)
{
    QByteArray caption, version;
    int opened = 0;
    hooks::SetModalHook([&](CDialogBase& d) {
        ++opened;
        caption = d.windowTitle().toLatin1();
        version = d.GetDlgItemText(1070);
        d.ClickButton(IDOK);
    });
    CTavrelDlg dlg;
    dlg.Create();
    dlg.OnSysCommand(0x0010);
    dlg.OnSysCommand(0x0013); // the low four bits do not matter
    dlg.OnSysCommand(0xF060); // any other command is not the About entry
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(caption, "About Tavrel");
    EXPECT_EQ(version, "1.0.0.16");
    EXPECT_FALSE(dlg.IsEnded());
}

TEST_F(ConsoleWindow, CloseCommandEndsTheConsole)
{
    CTavrelDlg dlg;
    dlg.Create();
    dlg.close();
    EXPECT_TRUE(dlg.IsEnded());
    EXPECT_EQ(dlg.ModalResult(), 0);
}

} // namespace
