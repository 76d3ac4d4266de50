/*
 * Each read loads the file into a store of its own, judges it there, and moves it into the
 * process-wide store only when nothing is wrong, so a refused file changes neither the running
 * settings nor the keys remembered here. Those keys are the yardstick for the next file; at the
 * first read there are none, so nothing can be missing.
 */
#include "headless/SettingsSource.h"

#include "settings/PrivateRegKey.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace {

std::set<std::string> keysOf(const CPrivateRegKey& store)
{
    std::set<std::string> keys;
    for (const CRegRecord& record : store.records())
        if (record.m_nRoot == kSettingsRoot && record.m_strSection == kSection)
            keys.insert(record.m_strName);
    return keys;
}

// What keeps a loaded file from driving the sign, as the end of a sentence that starts with its
// path; empty when nothing does. held: the keys the file taken before held (none at start).
QString problemOf(CPrivateRegKey& store, const std::set<std::string>& held)
{
    if (!store.loadProblem().empty())
        return QString::fromStdString(store.loadProblem());
    const std::set<std::string> keys = keysOf(store);
    if (keys.empty())
        return QStringLiteral("holds no settings");
    std::set<std::string> missing;
    // Both sets are sorted, as set_difference needs. Held {Baud, ComPort} against a file with
    // ComPort alone gives {Baud}; keys new in the file do not count.
    std::set_difference(held.begin(), held.end(), keys.begin(), keys.end(), std::inserter(missing, missing.end()));
    if (!missing.empty()) {
        QStringList names;
        for (const std::string& name : missing)
            names << QString::fromStdString(name);
        return QStringLiteral("lacks %1 that it held when last read").arg(names.join(QStringLiteral(", ")));
    }
    store.Open(kSettingsRoot, kSection);
    std::uint32_t port = 0;
    if (store.QueryDWORDValue(port, kKeyComPort) != 0)
        return QStringLiteral("names no sign port (it has no ComPort)");
    // The stored value is unsigned: 4294967295 turns into -1 here and is refused like 0.
    if (static_cast<int>(port) <= 0)
        return QStringLiteral("names no sign port (ComPort is %1)").arg(static_cast<int>(port));
    return {};
}

} // namespace

QString SettingsSource::file()
{
    return QDir::current().absoluteFilePath(QString::fromLatin1(CPrivateRegKey::kFileName));
}

bool SettingsSource::read(QString& why)
{
    CPrivateRegKey candidate;
    candidate.Load(CPrivateRegKey::LoadMode::ReadOnly);
    if (const QString problem = problemOf(candidate, m_keys); !problem.isEmpty()) {
        why = QStringLiteral("%1 %2").arg(file(), problem);
        return false;
    }
    // Taken before the move, which may leave candidate empty. The set is replaced, not merged.
    m_keys = keysOf(candidate);
    g_PrivateRegKey = std::move(candidate);
    return true;
}
