// The panel's password as it is stored: PBKDF2-HMAC-SHA256 with a random salt, checked against
// an independent computation; what a damaged stored value does; and `tavrel-settings
// set-panel-password` run as a program on a real settings file.

#include "panel/PanelPassword.h"
#include "settings/ConsoleLock.h"
#include "settings/PrivateRegKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// PBKDF2-HMAC-SHA256 of "correct horse" with the salt "0123456789abcdef", 1000 iterations,
// 32 bytes, as Python's hashlib.pbkdf2_hmac gives it.
const QString kKnown =
    QStringLiteral("pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$cBg8D2DungRB9k76szThf5ehfyBz991ay6PT8Srwk4M=");

// The salt and the iteration count come out of the stored text, so the result is the same on each
// run and can be held against a value computed elsewhere. A change of algorithm, encoding or field
// order in PanelPassword shows here, where a round trip through its own hash() would still pass.
TEST(PanelPassword, MatchesAnIndependentComputation)
{
    const std::optional<PanelPassword> known = PanelPassword::parse(kKnown);
    ASSERT_TRUE(known.has_value());
    EXPECT_TRUE(known->matches("correct horse"));
    // Near misses: the last letter in capitals, a space added, nothing at all, the last letter
    // cut. They catch a check that ignores case, trims its input or compares a prefix.
    for (const QByteArray& wrong :
         {QByteArray("correct horsE"), QByteArray("correct horse "), QByteArray(""), QByteArray("correct hors")})
        EXPECT_FALSE(known->matches(wrong)) << wrong.toStdString();
}

TEST(PanelPassword, RefusesStoredValuesItDidNotMake)
{
    // A stored value has four fields between dollar signs: scheme, iterations, salt, hash. After
    // the empty and the plain text, each entry spoils one thing: another scheme, a count of 0,
    // below 0 or far too high, a salt of 3 bytes, a hash cut from 32 bytes to 30, characters
    // outside base64, and a fifth field. The other fields stay good, so parse() has that one
    // reason to refuse.
    const QStringList damaged = {
        QString(),
        QStringLiteral("correct horse"),
        QStringLiteral("pbkdf2-sha1$1000$MDEyMzQ1Njc4OWFiY2RlZg==$cBg8D2DungRB9k76szThf5ehfyBz991ay6PT8Srwk4M="),
        QStringLiteral("pbkdf2-sha256$0$MDEyMzQ1Njc4OWFiY2RlZg==$cBg8D2DungRB9k76szThf5ehfyBz991ay6PT8Srwk4M="),
        QStringLiteral("pbkdf2-sha256$-5$MDEyMzQ1Njc4OWFiY2RlZg==$cBg8D2DungRB9k76szThf5ehfyBz991ay6PT8Srwk4M="),
        QStringLiteral("pbkdf2-sha256$99999999$MDEyMzQ1Njc4OWFiY2RlZg==$cBg8D2DungRB9k76szThf5ehfyBz991ay6PT8Srwk4M="),
        QStringLiteral("pbkdf2-sha256$1000$MDEy$cBg8D2DungRB9k76szThf5ehfyBz991ay6PT8Srwk4M="),
        QStringLiteral("pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$cBg8D2DungRB9k76szThf5ehfyBz991ay6PT8Srw"),
        QStringLiteral("pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$not*base64"),
        QStringLiteral("pbkdf2-sha256$1000$MDEyMzQ1Njc4OWFiY2RlZg==$cBg8D2DungRB9k76szThf5ehfyBz991ay6PT8Srwk4M=$x"),
    };
    for (const QString& d : damaged)
        EXPECT_FALSE(PanelPassword::parse(d).has_value()) << d.toStdString();
}

TEST(PanelPassword, EachHashHasItsOwnSaltAndTheFullCost)
{
    const QString a = PanelPassword::hash("pit-wall 7");
    const QString b = PanelPassword::hash("pit-wall 7");
    // PBKDF2 is deterministic: the same password, salt and count give the same hash. Two equal
    // texts would therefore mean a fixed salt.
    EXPECT_NE(a, b) << "the same password hashed alike twice: no salt";
    const std::optional<PanelPassword> pa = PanelPassword::parse(a);
    ASSERT_TRUE(pa.has_value()) << a.toStdString();
    // hash() is called without a count here, so this holds the default cost to at least 100000.
    // Tests that need speed pass 1000 themselves.
    EXPECT_GE(pa->iterations(), 100000);
    EXPECT_EQ(pa->salt().size(), PanelPassword::kSaltBytes);
    EXPECT_NE(pa->salt(), PanelPassword::parse(b)->salt());
    EXPECT_TRUE(pa->matches("pit-wall 7"));
    EXPECT_FALSE(pa->matches("pit-wall 8"));
}

TEST(PanelPassword, ComparesSecretsWhole)
{
    // The pairs differ at the last byte, at the first, and in length alone. A comparison over the
    // shorter length would take "abc" for "abcd", and would take the empty text for a match with
    // anything.
    EXPECT_TRUE(sameSecret("abc", "abc"));
    EXPECT_TRUE(sameSecret("", ""));
    EXPECT_FALSE(sameSecret("abc", "abd"));
    EXPECT_FALSE(sameSecret("xbc", "abc"));
    EXPECT_FALSE(sameSecret("abc", "abcd"));
    EXPECT_FALSE(sameSecret("abc", ""));
    EXPECT_NE(randomToken(32), randomToken(32));
    // The token travels in a cookie as name=value, so base64's padding sign is kept out of it.
    EXPECT_FALSE(randomToken(32).contains('='));
}

// ---------------------------------------------------------------------------------------------
// tavrel-settings set-panel-password, as a program on a real folder.

class SetPanelPassword : public ::testing::Test
{
protected:
    // A status of -1 means the tool did not start, did not end in time or crashed. The tests
    // expect 0 or 2 from the tool, so a crash cannot pass for a refusal.
    struct Run
    {
        int status = -1;
        QString err;
    };

    // Runs the tool on the test's own folder, feeds it the input as its standard input and waits
    // for its end. The caller gives the command and its arguments; --dir is put before them.
    Run run(const QStringList& args, const QByteArray& input) const
    {
        QProcess p;
        // The tool is looked for one folder above the test program, so the two must keep that
        // place in the build tree.
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tavrel-settings"),
                QStringList{QStringLiteral("--dir"), m_dir.path()} + args);
        Run r;
        if (!p.waitForStarted(10000))
            return r;
        p.write(input);
        // Closing the channel gives the tool its end of input. Without it a tool that reads on
        // would wait until the time limit below, and the case with no input at all could not be
        // told from a slow one.
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return r;
        // QProcess gives a meaningful exit code only after a normal exit.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    QString file() const { return m_dir.filePath(QString::fromLatin1(CPrivateRegKey::kFileName)); }

    // A file that is missing or cannot be opened gives no bytes, and a search for the password in
    // them finds nothing. Check the tool's status before relying on such a search.
    QByteArray bytes() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every text and name the store reads from the file.
    QByteArray records() const
    {
        // A store of its own, filled from the bytes on disk, shows what the tool wrote and leaves
        // the global store alone.
        CPrivateRegKey store;
        store.LoadFromBytes(bytes().toStdString());
        QByteArray all;
        for (const CRegRecord& r : store.records())
            all += QByteArray::fromStdString(r.Line()) + '\n';
        return all;
    }

    // Returns the text of the password's record, or an empty string if there is none. Section 4
    // counts from 0 and runs to the end of the line, so a comma within the text would not cut it.
    // The commas around the name make it match as a whole field.
    QString storedHash() const
    {
        // "root,section,name,number,text"
        for (const QByteArray& line : records().split('\n'))
            if (line.contains(",PanelPasswordHash,"))
                return QString::fromLatin1(line).section(QLatin1Char(','), 4);
        return {};
    }

    // GoogleTest builds a new fixture for each test, so each starts in an empty folder, which goes
    // when the test ends.
    QTemporaryDir m_dir;
};

TEST_F(SetPanelPassword, StoresOnlyASaltedHashThatChecks)
{
    const QByteArray password = "Paddock-Gate 42";
    const Run r = run({QStringLiteral("set-panel-password")}, password + "\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    // The password is nowhere in the file, scrambled or read back.
    EXPECT_FALSE(bytes().contains(password));
    // The file's bytes are scrambled, so a search in them alone proves little. The records as read
    // back are searched too, for the plain password and for its base64 and hex forms.
    EXPECT_FALSE(records().contains(password)) << records().toStdString();
    EXPECT_FALSE(records().contains(password.toBase64()));
    EXPECT_FALSE(records().toLower().contains(password.toHex()));

    const std::optional<PanelPassword> stored = PanelPassword::parse(storedHash());
    ASSERT_TRUE(stored.has_value()) << records().toStdString();
    EXPECT_TRUE(stored->matches(password));
    EXPECT_FALSE(stored->matches("Paddock-Gate 43"));
    // The newline that ended the input line must not have become part of the password.
    EXPECT_FALSE(stored->matches(password + "\n"));
    EXPECT_GE(stored->iterations(), 100000);

    // Readable by its owner alone from now on.
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &st), 0);
    // The mask 077 keeps the bits of the group and of others: 0600 gives 0, while 0644 would give
    // 044 and fail. The mode is printed in octal.
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;

    // The same password again is a new salt and a new hash, and the old value is replaced.
    const QString first = storedHash();
    ASSERT_EQ(run({QStringLiteral("set-panel-password")}, password + "\r\n").status, 0);
    EXPECT_NE(storedHash(), first);
    EXPECT_TRUE(PanelPassword::parse(storedHash())->matches(password)) << "a CR LF line end is no part of it";
    // One record after two runs shows that the second replaced the first and did not add to it.
    EXPECT_EQ(records().count("PanelPasswordHash"), 1);

    // A listing says a password is set without showing its hash.
    QProcess list;
    // Started by hand because run() keeps only the error output, and the listing comes on standard
    // output.
    list.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tavrel-settings"),
               {QStringLiteral("--dir"), m_dir.path(), QStringLiteral("list")});
    ASSERT_TRUE(list.waitForFinished(30000));
    const QString listing = QString::fromLocal8Bit(list.readAllStandardOutput());
    // The newline in the pattern ties the name to the start of a line, and the spaces after it may
    // be as many as the column needs.
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("\nPanelPasswordHash +\\(set\\) "))))
        << listing.toStdString();
    // Section 3, counted from 0, is the hash itself, after the scheme, the count and the salt.
    EXPECT_FALSE(listing.contains(storedHash().section(QLatin1Char('$'), 3))) << listing.toStdString();
}

TEST_F(SetPanelPassword, RefusesWhatIsNoPasswordAndStoresNothing)
{
    struct Case
    {
        const char* what;
        QByteArray input;
        const char* said;
    };
    // End of input and an empty line are different mistakes with different messages. The last line
    // has 5000 characters against a limit of 1024.
    const Case cases[] = {
        {"nothing", "", "no password"},
        {"an empty line", "\n", "empty password"},
        {"a CR alone", "\r\n", "empty password"},
        {"a line far too long", QByteArray(5000, 'x') + "\n", "at most 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run r = run({QStringLiteral("set-panel-password")}, c.input);
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << r.err.toStdString();
        // The cases share one folder, so a file made by one would fail those after it too.
        EXPECT_FALSE(QFile::exists(file())) << "a refused password made a settings file";
    }
    // While a console runs there, the password is refused before it is read.
    CConsoleLock console;
    // Taken after the loop, or the cases above would be refused for the lock and not for their
    // input. It is held to the end of the test, and the password sent below is a good one, so the
    // lock is the one thing left to object to.
    ASSERT_EQ(console.Acquire(m_dir.path().toStdString()), CConsoleLock::Result::Alone);
    const Run r = run({QStringLiteral("set-panel-password")}, "Paddock-Gate 42\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("console is running"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file()));
}

// The hash is set by the password command alone; set-text can only remove it.
TEST_F(SetPanelPassword, SetTextCannotPlantAHash)
{
    // A well-formed hash, so the refusal must come from the key it is meant for and not from a
    // damaged value.
    const QString planted = PanelPassword::hash("letmein", 1000);
    Run r = run({QStringLiteral("set-text"), QStringLiteral("PanelPasswordHash"), planted}, {});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("set-panel-password"))) << r.err.toStdString();
    // Stores a real hash first, so that the removal below has something to remove.
    ASSERT_EQ(run({QStringLiteral("set-panel-password")}, "Paddock-Gate 42\n").status, 0);
    r = run({QStringLiteral("set-text"), QStringLiteral("PanelPasswordHash"), QString()}, {});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(storedHash().isEmpty());
}

} // namespace
