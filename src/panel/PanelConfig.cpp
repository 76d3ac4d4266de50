#include "panel/PanelConfig.h"

#include "settings/Settings.h"

namespace {

const SettingKey& optionalKey(const char* name) { return *FindOptionalSettingKey(name); }

// Texts of the settings file are bytes; a file name is taken as the system takes it.
QString text(const char* name) { return QString::fromLocal8Bit(ReadOptionalSettingText(optionalKey(name))); }

} // namespace

PanelConfig PanelConfig::fromSettings()
{
    PanelConfig c;
    c.listen = text(kKeyPanelListen).trimmed();
    c.passwordHash = text(kKeyPanelPasswordHash).trimmed();
    c.certFile = text(kKeyPanelCert);
    c.keyFile = text(kKeyPanelKey);
    c.plainHttp = ReadOptionalSetting(optionalKey(kKeyPanelPlainHttp)) == 1;
    const int idle = ReadOptionalSetting(optionalKey(kKeyPanelSessionIdle));
    // A hand-edited value out of range falls back to the longest idle time rather than to
    // sessions that never end or end at once.
    c.sessionIdleSeconds = idle >= 1 && idle <= kPanelSessionIdleMax ? idle : kPanelSessionIdleMax;
    return c;
}
