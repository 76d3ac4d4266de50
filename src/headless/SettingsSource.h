#pragma once
#include <QString>

#include <set>
#include <string>

// The unattended console's settings: Tavrel.VIP in its folder, read and never written (nor
// created, nor copied aside), and taken only when it can drive the sign. A file is taken when it
// loads whole (opened, read to its end, a settings file), names a sign port (ComPort above 0)
// and, on a reread, holds every key the file taken last held: a file copied in while the copy is
// still under way, emptied, damaged or replaced by a folder is not taken, and the console goes
// on with what it runs with. Nothing else is judged here; the values are the console's as in
// the window.
class SettingsSource
{
public:
    // Reads the file. When it is taken it becomes the process's store (g_PrivateRegKey) and
    // true is returned; otherwise the store stays as it was and why names the file and what is
    // wrong with it ("/var/lib/tavrel/Tavrel.VIP is not a settings file").
    bool read(QString& why);
    // The file's full path.
    static QString file();

private:
    std::set<std::string> m_keys; // what the file taken last held
};
