#pragma once
#include "settings/SettingsKeys.h"

#include <QByteArray>
#include <string>

// Settings access for the whole console: every setting lives under one root and one section of
// the process-wide store (g_PrivateRegKey). A read of a missing key stores the default it was
// given, so the first read of a key decides what a new settings file holds.

inline constexpr unsigned kSettingsRoot = 2147483651u;
inline constexpr const char* kSection = "Miscl";

// Each returns 0.
// out becomes the stored number; a missing key is stored with def and out becomes def.
int ReadSettingInt(unsigned root, const char* section, const char* name, int& out, int def);
// out and *outLen become the stored text and its length in bytes; a missing key is stored with
// def and out and *outLen stay as the caller set them. outLen may be null.
int ReadSettingString(unsigned root, const char* section, const char* name, std::string& out, const std::string& def,
                      int* outLen);
int ReadSettingString(unsigned root, const char* section, const char* name, QByteArray& out, const QByteArray& def,
                      int* outLen);
// Sets the number of the key, keeping its text; a missing key gets an empty text.
int WriteSettingInt(unsigned root, const char* section, const char* name, int value);
// Sets the text of the key, keeping its number; a missing key gets the number 0.
int WriteSettingString(unsigned root, const char* section, const char* name, const std::string& value);
int WriteSettingString(unsigned root, const char* section, const char* name, const QByteArray& value);

// A key of the table (SettingsKeys.h) with the default the table gives it: how the console
// reads its settings.
int ReadSetting(IntSettingKey key);
QByteArray ReadSettingText(TextSettingKey key);

// The same under kSettingsRoot and kSection with a default of the caller's.
int ReadSetting(const char* name, int def);
// The stored text. The console reads a string setting into an empty text, so a missing key
// reads as empty while def is what gets stored for it.
QByteArray ReadSettingText(const char* name, const QByteArray& def);
void WriteSetting(const char* name, int value);
void WriteSettingText(const char* name, const QByteArray& value);
// The stored number of a key stored only once set (kOptionalSettingKeys), or its default when
// the file has no such key; unlike ReadSetting it stores nothing, so an option the operator
// never set leaves no trace in the file.
int ReadOptionalSetting(const SettingKey& key);
// The stored text of a text key stored only once set, or its default when the file has no such
// key; stores nothing.
QByteArray ReadOptionalSettingText(const SettingKey& key);
