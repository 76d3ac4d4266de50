// Settings load benchmark: the time and the peak memory the store takes to load junk settings
// files of 4 MiB and 40 MiB, and how large the file is once saved back. Two kinds of junk: empty
// record frames ("VIPREG" then 0xA5 0x5A over and over), and the smallest frames that still
// hold a comma. A real settings file is a few hundred bytes and is loaded alongside for scale.
//
// Each load runs in a fresh temporary directory; the peak resident memory is reset before each
// load (/proc/self/clear_refs), so the figure is the growth that load alone caused.
//
// Prints a table; exits 0 whatever the figures (the targets are printed beside them).
#include "settings/PrivateRegKey.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atoll(line.c_str() + prefix.size());
    }
    return -1;
}

bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

long long fileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string realFile()
{
    // What a first run leaves: the nineteen keys with their defaults, scrambled and framed by
    // the store's own encoder.
    CPrivateRegKey key;
    key.Open(2147483651u, "Miscl");
    for (const char* name : {"ComPort", "Baud", "IPPort", "Automatic", "RMonCountdownLaps", "UseJPkt", "ShowQualify",
                             "ShowEachLaptime", "DisplayMode", "DaktronicsOut", "TotalDigits", "ShowLapZero",
                             "FSAutoFlagOff", "EnableFS", "UseSR", "UseSP", "Brightness", "TotalPos"})
        key.SetDWORDValue(0, name);
    key.SetStringValue("192.168.1.10", "IPAddress");
    return key.SaveToBytes();
}

void run(const char* label, const std::string& bytes)
{
    char tmpl[] = "/tmp/bench_settings_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    if (!dir || ::chdir(dir) != 0) {
        std::printf("%-28s cannot make a temporary directory\n", label);
        return;
    }
    {
        std::ofstream out(CPrivateRegKey::kFileName, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    CPrivateRegKey store;
    const bool peakReset = resetPeak();
    const long long rssBefore = statusKb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    store.Load();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long peak = statusKb("VmHWM");
    const std::size_t records = store.records().size();
    const bool keptCopy = fileSize(std::string(CPrivateRegKey::kFileName) + ".bak") >= 0;
    store.Save();
    const long long saved = fileSize(CPrivateRegKey::kFileName);

    const double mib = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    const double growthMib = peakReset ? static_cast<double>(peak - rssBefore) / 1024.0 : -1.0;
    char ratio[16] = "-";
    if (mib >= 1.0 && peakReset)
        std::snprintf(ratio, sizeof ratio, "%.2fx", growthMib / mib);
    std::printf("%-28s %8.2f MiB %9.3f s %9.1f MiB %6s %8zu %6s %12lld\n", label, mib, seconds, growthMib, ratio,
                records, keptCopy ? "yes" : "no", saved);

    for (const char* name : {"Tavrel.VIP", "Tavrel.VIP.bak"})
        ::unlink(name);
    if (::chdir("/") == 0)
        ::rmdir(dir);
}

std::string junk(const std::string& unit, std::size_t size)
{
    std::string bytes = CPrivateRegKey::kMagic;
    bytes.reserve(size + unit.size());
    while (bytes.size() < size)
        bytes += unit;
    return bytes;
}

} // namespace

int main()
{
    std::printf(
        "targets: a 4 MiB junk file loads in under 0.5 s with a peak memory growth under 4x its size;\n"
        "         files over %llu MiB or %zu records are kept as Tavrel.VIP.bak and not loaded\n\n",
        static_cast<unsigned long long>(CPrivateRegKey::kMaxFileSize / (1024 * 1024)), CPrivateRegKey::kMaxRecords);
    std::printf("%-28s %12s %11s %13s %6s %8s %6s %12s\n", "file", "size", "load", "peak growth", "ratio", "records",
                ".bak", "saved bytes");
    run("real settings file", realFile());
    for (std::size_t mib : {4, 40}) {
        const std::size_t size = mib * 1024 * 1024;
        const std::string n = std::to_string(mib);
        run(("empty frames " + n + " MiB").c_str(), junk("\xA5\x5A", size));
        run(("smallest settings " + n + " MiB").c_str(), junk("\xA5\x61\x61\x5A", size));
    }
    return 0;
}
