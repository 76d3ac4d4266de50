#pragma once
// The settings tests that run a console (or a program beside one) in the settings' folder.
#include "ConsoleFixture.h"
#include "SettingsFixture.h"

namespace settingstest {
using SettingsConsoleTest = SettingsDir<ConsoleTest>;
} // namespace settingstest
