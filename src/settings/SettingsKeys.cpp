#include "settings/SettingsKeys.h"

#include <arpa/inet.h>
#include <netinet/in.h>

const SettingKey* FindSettingKey(std::string_view name)
{
    for (const SettingKey& key : kSettingKeys) {
        if (name == key.name)
            return &key;
    }
    return nullptr;
}

const SettingKey* FindOptionalSettingKey(std::string_view name)
{
    for (const SettingKey& key : kOptionalSettingKeys) {
        if (name == key.name)
            return &key;
    }
    return nullptr;
}

bool SettingValueFits(const SettingKey& key, int value)
{
    return key.type == SettingType::Int && value >= key.minimum && value <= key.maximum;
}

namespace {

bool isDottedIPv4(const std::string& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// A file name as the settings file can hold it: one line, no control characters.
bool isPlainLine(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

} // namespace

bool ParseListenAddress(std::string_view text, std::string& host, int& port, int lowestPort)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || text.find('\0') != std::string_view::npos)
        return false;
    std::string_view address = text.substr(0, colon);
    const std::string_view digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5)
        return false;
    int number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    if (number < lowestPort || number > 65535)
        return false;
    const bool bracketed = address.size() > 2 && address.front() == '[' && address.back() == ']';
    if (bracketed) {
        address = address.substr(1, address.size() - 2);
        in6_addr v6{};
        if (::inet_pton(AF_INET6, std::string(address).c_str(), &v6) != 1)
            return false;
    } else if (!isDottedIPv4(std::string(address))) {
        return false; // a bare IPv6 address is ambiguous with its port: brackets are required
    }
    host = std::string(address);
    port = number;
    return true;
}

bool SettingTextFits(const SettingKey& key, std::string_view text)
{
    if (key.type != SettingType::String)
        return false;
    if (text.empty())
        return true; // nothing configured, as on a first run
    // A NUL inside would cut the text short where the console reads it.
    if (text.find('\0') != std::string_view::npos)
        return false;
    std::string host;
    int port = 0;
    switch (key.text) {
    case TextKind::IPv4Address:
        // The feed connection reads the address with inet_pton: exactly four decimal numbers 0
        // to 255, no host names and no short forms.
        return isDottedIPv4(std::string(text));
    case TextKind::ListenAddress: return ParseListenAddress(text, host, port);
    case TextKind::FilePath: return isPlainLine(text);
    case TextKind::PasswordHash: return false; // only the tool's set-panel-password stores one
    }
    return false;
}

std::string SettingRangeText(const SettingKey& key)
{
    if (key.type == SettingType::String) {
        switch (key.text) {
        case TextKind::IPv4Address:
            return "a dotted IPv4 address (four numbers 0 to 255, such as 192.168.1.20) or empty";
        case TextKind::ListenAddress:
            return "ADDR:PORT (such as 127.0.0.1:8443, 0.0.0.0:8443 or [::1]:8443; port 1 to 65535) or empty";
        case TextKind::FilePath: return "a file name or empty";
        case TextKind::PasswordHash: return "what set-panel-password stores, or empty to remove it";
        }
    }
    const std::string low = std::to_string(key.minimum);
    const std::string high = std::to_string(key.maximum);
    return key.maximum == key.minimum + 1 ? low + " or " + high : low + " to " + high;
}
