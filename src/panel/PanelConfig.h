#pragma once
#include "settings/SettingsKeys.h"

#include <QString>

// How the panel is to serve, as the settings give it (PanelListen, PanelPasswordHash, PanelCert,
// PanelKey, PanelPlainHttp, PanelSessionIdle). PanelServer::start decides from it whether the
// panel serves, and says why not.
struct PanelConfig
{
    QString listen;       // "ADDR:PORT"; empty: no panel
    QString passwordHash; // what set-panel-password stored; empty: none
    QString certFile;     // PEM files; both set: HTTPS
    QString keyFile;
    bool plainHttp = false; // plain HTTP on an address off this machine is wanted
    int sessionIdleSeconds = kPanelSessionIdleMax;

    // From the loaded settings store; a key not stored reads as its default. Stores nothing.
    static PanelConfig fromSettings();
    bool operator==(const PanelConfig&) const = default;
};
