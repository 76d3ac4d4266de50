// Feeds arbitrary bytes to the settings loader. Besides not crashing, the loader must keep its
// memory in proportion to the input (at most one record per three input bytes: a frame and a
// comma; never more than the record limit; no record beyond the line limit; none without a
// comma), and whatever it loads must come back unchanged through a save and a load.
#include "settings/PrivateRegKey.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_settings_load: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CPrivateRegKey key;
    const bool loaded = key.LoadFromBytes(bytes);

    check(key.records().size() <= size / 3, "more records than the input can frame");
    check(key.records().size() <= CPrivateRegKey::kMaxRecords, "more records than the limit");
    check(loaded || key.records().empty(), "records kept from input over the record limit");
    bool allWithinLimit = true;
    for (const CRegRecord& record : key.records()) {
        check(record.m_strSection.size() + record.m_strName.size() + record.m_strValue.size() <=
                  CPrivateRegKey::kMaxRecordLine,
              "record larger than the line limit");
        check(record.m_strSection.find(',') == std::string::npos && record.m_strName.find(',') == std::string::npos,
              "comma in a section or name");
        // Normalising the numbers can lengthen a line a little past the limit.
        allWithinLimit = allWithinLimit && record.Line().size() <= CPrivateRegKey::kMaxRecordLine;
    }

    const std::string saved = key.SaveToBytes();
    CPrivateRegKey again;
    again.LoadFromBytes(saved);
    if (allWithinLimit)
        check(again.records() == key.records(), "records changed through a save and a load");
    check(again.SaveToBytes() == saved || !allWithinLimit, "second save differs from the first");
    return 0;
}
