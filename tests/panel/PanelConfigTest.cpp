// The panel's settings as the console reads them from its settings store: each key, the
// defaults of a file that has none of them, and a read that adds nothing to the file (a file
// without the panel's keys stays as older consoles wrote it).

#include "panel/PanelConfig.h"
#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

namespace {

TEST(PanelConfig, ReadsThePanelsKeysAndStoresNothing)
{
    g_PrivateRegKey.LoadFromBytes({});
    WriteSetting(kKeyBaud, 9600);
    const PanelConfig none = PanelConfig::fromSettings();
    EXPECT_TRUE(none.listen.isEmpty());
    EXPECT_TRUE(none.passwordHash.isEmpty());
    EXPECT_TRUE(none.certFile.isEmpty());
    EXPECT_TRUE(none.keyFile.isEmpty());
    EXPECT_FALSE(none.plainHttp);
    EXPECT_EQ(none.sessionIdleSeconds, 12 * 60 * 60);
    EXPECT_EQ(g_PrivateRegKey.records().size(), 1u) << "reading the panel's settings stored some";

    WriteSettingText(kKeyPanelListen, "192.168.1.10:8443");
    WriteSettingText(kKeyPanelPasswordHash, "pbkdf2-sha256$1000$c2FsdHNhbHQ=$AAAA");
    WriteSettingText(kKeyPanelCert, "panel.crt");
    WriteSettingText(kKeyPanelKey, "keys/panel.key");
    WriteSetting(kKeyPanelPlainHttp, 1);
    WriteSetting(kKeyPanelSessionIdle, 90);
    const PanelConfig set = PanelConfig::fromSettings();
    EXPECT_EQ(set.listen, QStringLiteral("192.168.1.10:8443"));
    EXPECT_EQ(set.passwordHash, QStringLiteral("pbkdf2-sha256$1000$c2FsdHNhbHQ=$AAAA"));
    EXPECT_EQ(set.certFile, QStringLiteral("panel.crt"));
    EXPECT_EQ(set.keyFile, QStringLiteral("keys/panel.key"));
    EXPECT_TRUE(set.plainHttp);
    EXPECT_EQ(set.sessionIdleSeconds, 90);

    // A hand-edited idle time the panel cannot use is the longest one, never 0 (sessions that
    // end at once) or beyond (sessions that outlive a race day).
    for (const int idle : {0, -5, 12 * 60 * 60 + 1}) {
        WriteSetting(kKeyPanelSessionIdle, idle);
        EXPECT_EQ(PanelConfig::fromSettings().sessionIdleSeconds, 12 * 60 * 60) << idle;
    }
}

} // namespace
