#pragma once
// The ground every test of the console stands on: a fresh temporary working directory (the
// console runs in the directory that holds its "Tavrel.VIP"), an empty settings store, message
// boxes recorded instead of shown, and none of the machine's own serial devices: a port exists
// only as a COMn file or link in the working directory, as in the scenario runner. Each area's
// fixture derives from it and adds only what is its own.

#include "app/TavrelDlg.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class ConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // Ends the console first, then puts back every hook and global a test may have changed.
    void TearDown() override;

    // Creates the console window as the program does.
    void Start();

    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<CTavrelDlg> m_dlg;
    QList<QByteArray> m_boxes; // texts of the message boxes shown, oldest first, each answered OK
};
