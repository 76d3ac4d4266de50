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

bool SettingValueFits(const SettingKey& key, int value)
{
    return key.type == SettingType::Int && value >= key.minimum && value <= key.maximum;
}

bool SettingTextFits(const SettingKey& key, std::string_view text)
{
    if (key.type != SettingType::String)
        return false;
    if (text.empty())
        return true; // no feed configured, as on a first run
    // The feed connection reads the address with inet_pton: exactly four decimal numbers 0 to
    // 255, no host names and no short forms. A NUL inside would cut the text short there.
    const std::string copy(text);
    in_addr address{};
    return copy.find('\0') == std::string::npos && ::inet_pton(AF_INET, copy.c_str(), &address) == 1;
}

std::string SettingRangeText(const SettingKey& key)
{
    if (key.type == SettingType::String)
        return "a dotted IPv4 address (four numbers 0 to 255, such as 192.168.1.20) or empty";
    const std::string low = std::to_string(key.minimum);
    const std::string high = std::to_string(key.maximum);
    return key.maximum == key.minimum + 1 ? low + " or " + high : low + " to " + high;
}
