#pragma once
// Puts the C library's number formats into a German locale for the life of the object, so a
// test can show that reading a number does not depend on the user's locale. The locale is
// compiled into a temporary directory when the machine has none installed; Usable() is false
// when neither works (no locale sources here).

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

class CommaLocale
{
public:
    CommaLocale()
    {
        m_old = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, kName) && compile())
            std::setlocale(LC_NUMERIC, kName);
        m_usable = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, m_old.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Usable() const { return m_usable; }

private:
    static constexpr const char* kName = "de_DE.UTF-8";

    static bool compile()
    {
        static QTemporaryDir dir;
        if (!dir.isValid())
            return false;
        QProcess::execute(QStringLiteral("localedef"),
                          {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                           dir.filePath(QString::fromLatin1(kName))});
        return setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1) == 0;
    }

    std::string m_old;
    bool m_usable = false;
};
