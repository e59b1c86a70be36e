/*
 * Runs the user database layer against a real SQLite file: sign-in, password change, session
 * tokens, news, articles and server addresses. The fixture writes a new demo database for each
 * test; a test then arranges rows through a side connection, calls TUserDb, and reads the rows
 * back to see what was stored. The remaining tests need no demo database: they cover loading the
 * settings with their password file, the stored password format, and the SQL text that differs
 * between SQLite and SQL Server. The settings tests also change an environment variable that the
 * whole process shares.
 */
#include "account/UserDb.h"
#include "tests/support/Files.h"
#include "tools/demodata/DemoUserDb.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A demo database in a temporary folder, with a side connection for arranging and inspecting rows.
class UserDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-made database.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("userdb.sqlite");
        QString error;
        ASSERT_TRUE(writeDemoUserDb(path, "127.0.0.1", 8080, &error)) << error.toStdString();
        settings.Database = path;
        settings.HashIterations = 1000; // keeps the rewrite cases quick; rounds travel with each hash
    }

    // Runs a statement on a connection of its own, values bound in order.
    QVariantList exec(const QString &sql, const QVariantList &values = {})
    {
        QVariantList out;
        {
            // The inner scope destroys the query and the connection handle before removeDatabase,
            // because Qt requires that nothing still uses a connection when it is removed. The
            // name "side" is then free for the next call.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "side");
            db.setDatabaseName(path);
            // The fatal ASSERT macros need a function returning void, so this helper uses EXPECT
            // and carries on after a failure.
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.prepare(sql)) << sql.toStdString();
            for (const QVariant &v : values)
                q.addBindValue(v);
            EXPECT_TRUE(q.exec()) << sql.toStdString();
            // Keeps the first column of each row; a statement without a result set returns an
            // empty list.
            while (q.next())
                out << q.value(0);
        }
        QSqlDatabase::removeDatabase("side");
        return out;
    }

    // Deletes the folder and the database in it when the fixture is destroyed at the end of each
    // test.
    QTemporaryDir dir;
    QString path;
    TUserDbSettings settings;
};

TEST_F(UserDbTest, DemoDatabaseServesEveryReader)
{
    TUserDb db(settings, "vtr8");
    const TServerInfo info = db.readServerInfo();
    EXPECT_EQ(info.UrlStem, "127.0.0.1:8080");
    EXPECT_EQ(info.IpStr, "127.0.0.1()127.0.0.1");
    EXPECT_EQ(db.checkCredentials(kDemoUserName, kDemoPassword), TSignInResult::Ok);

    const auto news = db.readNews(20);
    ASSERT_EQ(news.size(), 3u);
    EXPECT_GT(news[0].Dat, news[1].Dat); // newest first
    EXPECT_GT(news[1].Dat, news[2].Dat);
    // Three rows exist, so a limit of 2 must cut the list.
    EXPECT_EQ(db.readNews(2).size(), 2u);

    TArticle article;
    EXPECT_TRUE(db.readArticle("2309131612001", &article));
    EXPECT_TRUE(article.Html.startsWith("<html>"));
    // An unknown id is an ordinary false, not an exception.
    EXPECT_FALSE(db.readArticle("0000000000000", &article));

    const auto params = db.readAiParams();
    EXPECT_EQ(params.size(), 6u);
}

// The demo holds the help page of every "?" that names one, so each opens a page in a demo.
TEST_F(UserDbTest, DemoDatabaseHoldsTheArticleOfEveryHelpGlyph)
{
    TUserDb db(settings, "vtr8");
    const struct {
        const char *glyph, *id;
    } cases[] = {
        {"多空线 pane", "2309031825001"},        {"特大户资金 pane", "2308312111001"},
        {"大户资金 pane", "2309031847001"},      {"散户资金 pane", "2309031941001"},
        {"divergence chart", "2311291222001"},   {"K-line video tutorial", "2309131612003"},
        {"market-index trend", "2312090010001"}, {"sector trend", "2312090010002"},
    };
    for (const auto &c : cases) {
        TArticle article;
        EXPECT_TRUE(db.readArticle(QString::fromLatin1(c.id), &article)) << c.glyph;
        EXPECT_FALSE(article.Title.isEmpty()) << c.glyph;
    }
}

TEST_F(UserDbTest, FirstRowOfGloInfoOnly)
{
    // Adds a second row; the reader must still return the demo row and not 10.0.0.1.
    exec("INSERT INTO glo_info VALUES ('other', '10.0.0.1')");
    TUserDb db(settings, "vtr8");
    EXPECT_EQ(db.readServerInfo().IpStr, "127.0.0.1()127.0.0.1");
}

TEST_F(UserDbTest, CredentialCases)
{
    // The two twin rows are identical, so a correct password matches both and must still be
    // refused: sign-in needs exactly one match. The admin row exists so that the quote cases name
    // a real account. If values were pasted into the statement, "admin'--" would end the string
    // and comment out the rest; as bound values they are just text that matches no row.
    exec("INSERT INTO user_vtr8_sy (uname, pw) VALUES ('twin', 'pw1'), ('twin', 'pw1'), ('admin', 'root')");
    struct Row {
        const char *label, *name, *password;
        TSignInResult want;
    } rows[] = {
        {"demo account", "demo", "demo8888", TSignInResult::Ok},
        {"wrong password", "demo", "demo8889", TSignInResult::Refused},
        {"unknown account", "nobody", "demo8888", TSignInResult::Refused},
        {"quote in name", "admin'--", "", TSignInResult::Refused},
        {"quote in password", "admin", "x' OR '1'='1", TSignInResult::Refused},
        {"two matching rows", "twin", "pw1", TSignInResult::Refused},
        {"name case differs", "DEMO", "demo8888", TSignInResult::Refused},
    };
    TUserDb db(settings, "vtr8");
    for (const Row &r : rows)
        EXPECT_EQ(db.checkCredentials(r.name, r.password), r.want) << r.label;
}

TEST_F(UserDbTest, PlainPasswordIsAcceptedOnceAndRewrittenAsHash)
{
    // Both accounts share a password, so a rewrite that selected rows by password alone would also
    // change "other".
    exec("INSERT INTO user_vtr8_sy (uname, pw) VALUES ('old', 'secret'), ('other', 'secret')");
    TUserDb db(settings, "vtr8");
    EXPECT_EQ(db.checkCredentials("old", "wrong"), TSignInResult::Refused);
    // A refused attempt must leave the plain value as it was.
    EXPECT_EQ(exec("SELECT pw FROM user_vtr8_sy WHERE uname = 'old'").value(0).toString(), "secret");

    EXPECT_EQ(db.checkCredentials("old", "secret"), TSignInResult::Ok);
    const QString stored = exec("SELECT pw FROM user_vtr8_sy WHERE uname = 'old'").value(0).toString();
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_FALSE(stored.contains("secret"));
    // The second sign-in is checked against the stored hash, where the first was checked against
    // plain text.
    EXPECT_EQ(db.checkCredentials("old", "secret"), TSignInResult::Ok);
    // The other account with the same plain password is left alone.
    EXPECT_EQ(exec("SELECT pw FROM user_vtr8_sy WHERE uname = 'other'").value(0).toString(), "secret");
}

TEST_F(UserDbTest, PasswordChangeTouchesOneRow)
{
    exec("INSERT INTO user_vtr8_sy (uname, pw) VALUES ('alice', 'a1'), ('bob', 'b1')");
    TUserDb db(settings, "vtr8");
    EXPECT_FALSE(db.changePassword("alice", "wrong", "x"));
    // The new password holds a quote and dashes, so it works afterwards only if it was stored as a
    // plain value and not read as SQL.
    EXPECT_TRUE(db.changePassword("alice", "a1", "abcd'--"));
    EXPECT_EQ(db.checkCredentials("alice", "abcd'--"), TSignInResult::Ok);
    EXPECT_EQ(db.checkCredentials("alice", "a1"), TSignInResult::Refused);
    EXPECT_EQ(exec("SELECT pw FROM user_vtr8_sy WHERE uname = 'bob'").value(0).toString(), "b1");
    EXPECT_EQ(db.checkCredentials(kDemoUserName, kDemoPassword), TSignInResult::Ok);
}

TEST_F(UserDbTest, TokenWrittenReadAndStamped)
{
    TUserDb db(settings, "vtr8");
    db.writeSessionToken("demo", "abcDEF123");
    TTokenRow row = db.readToken("demo");
    EXPECT_TRUE(row.Found);
    EXPECT_EQ(row.Token, "abcDEF123");
    const QString seen = exec("SELECT newtim FROM user_vtr8_sy WHERE uname = 'demo'").value(0).toString();
    // Nineteen characters fit yyyy-MM-dd, one separator and hh:mm:ss: 10 + 1 + 8.
    EXPECT_EQ(seen.size(), 19) << seen.toStdString(); // the server's own clock, written with dashes
    EXPECT_EQ(seen[4], '-');
    // Clears the stamp left by the token write, so a value found afterwards must come from
    // stampLastSeen.
    exec("UPDATE user_vtr8_sy SET newtim = NULL");
    db.stampLastSeen("demo");
    EXPECT_FALSE(exec("SELECT newtim FROM user_vtr8_sy WHERE uname = 'demo'").value(0).isNull());
    EXPECT_FALSE(db.readToken("nobody").Found);
}

TEST_F(UserDbTest, FailuresRaiseWithoutStatementText)
{
    exec("DROP TABLE osr8_zx");
    exec("CREATE TABLE osr8_zx (dat TEXT, bt TEXT, nr TEXT)"); // "lx" missing
    TUserDb db(settings, "vtr8");
    EXPECT_THROW(db.readNews(20), TUserDbError);

    TUserDbSettings missing = settings;
    missing.Database = dir.filePath("absent.sqlite");
    // The constructor stands outside the try block, so it must not raise for an absent file; the
    // error has to come from the first call that needs the database.
    TUserDb none(missing, "vtr8");
    try {
        none.checkCredentials("demo", "secret-value");
        FAIL() << "no error raised";
    } catch (const TUserDbError &e) {
        // The message may reach a user or a log, so it must hold neither the password nor the
        // statement.
        EXPECT_EQ(std::string(e.what()).find("secret-value"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("SELECT"), std::string::npos);
    }
    EXPECT_FALSE(QFile::exists(missing.Database)); // no empty database made by mistake
    // Table names such as user_vtr8_sy contain this suffix, and SQL cannot bind a table name as a
    // value, so the constructor itself must reject anything odd.
    EXPECT_THROW(TUserDb(settings, "vtr8; DROP"), TUserDbError);
}

TEST(UserDbSettingsTest, PasswordFromEnvironmentOrOwnerOnlyFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("userdb.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[userdb]\ndriver=mssql\nhost=db.example\nuser=osr\npassword_file=pw.txt\n");
    }
    const QString pw = dir.filePath("pw.txt");
    {
        QFile f(pw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The line end is not part of the password: the value expected below is "s3cret".
        f.write("s3cret\n");
    }
    // The environment variable takes precedence over the file, so one set outside the test would
    // hide the file cases.
    qunsetenv("VT_USERDB_PASSWORD");
    ::chmod(QFile::encodeName(pw).constData(), 0644);
    QString error;
    // Mode 0644 lets others read the file. The load still returns the remaining settings, leaves
    // the password empty and gives the reason in error.
    TUserDbSettings s = LoadUserDbSettings(ini, &error);
    EXPECT_EQ(s.Kind, TUserDbKind::SqlServer);
    // The ini names neither port nor database, so these two are the SQL Server defaults.
    EXPECT_EQ(s.Port, 8899);
    EXPECT_EQ(s.Database, "OSR8");
    EXPECT_TRUE(s.Password.isEmpty()) << "a file others can read is refused";
    EXPECT_FALSE(error.isEmpty());

    ::chmod(QFile::encodeName(pw).constData(), 0600);
    // Cleared so that the check below speaks only for this load.
    error.clear();
    s = LoadUserDbSettings(ini, &error);
    EXPECT_EQ(s.Password, "s3cret");
    EXPECT_TRUE(error.isEmpty());

    // The password file is still valid here, which shows that the environment wins over it.
    qputenv("VT_USERDB_PASSWORD", "fromenv");
    EXPECT_EQ(LoadUserDbSettings(ini).Password, "fromenv");
    // Removed again because later tests in the same process would otherwise read it.
    qunsetenv("VT_USERDB_PASSWORD");

    // SQLite by default, with the file beside the settings.
    const QString ini2 = dir.filePath("sqlite.ini");
    {
        QFile f(ini2);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[userdb]\ndatabase=demo.sqlite\n");
    }
    s = LoadUserDbSettings(ini2);
    EXPECT_EQ(s.Kind, TUserDbKind::Sqlite);
    // A relative database path is resolved against the folder of the ini file, not the working
    // directory.
    EXPECT_EQ(s.Database, QDir(dir.path()).filePath("demo.sqlite"));
}

// A refused password file is the cause the sign-in names, with the file: no login is sent to the
// server without its password, and the network is not blamed (it read "无法连接用户数据库，请检查
// 网络连接后重试。").
TEST(UserDbSettingsTest, ARefusedPasswordFileIsWhatTheUserReads)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("userdb.ini");
    // The address is a local port where no database server is expected. Trying to connect would
    // give a connection fault, and the check on Fault below would fail.
    ASSERT_TRUE(
        vttest::writeFile(ini, "[userdb]\ndriver=mssql\nhost=127.0.0.1\nport=1\nuser=osr\npassword_file=pw.txt\n"));
    const QString pw = dir.filePath("pw.txt");
    qunsetenv("VT_USERDB_PASSWORD");
    const struct {
        const char *name;
        bool present;
        // Used only when present is true.
        mode_t mode;
        const char *cause;
    } cases[] = {
        {"readable by others", true, 0644, "别的用户也能读取"},
        {"missing", false, 0600, "文件不存在"},
    };
    for (const auto &c : cases) {
        // Removes the file of the previous case, so that "missing" really starts without one.
        QFile::remove(pw);
        if (c.present) {
            ASSERT_TRUE(vttest::writeFile(pw, "s3cret\n"));
            ::chmod(QFile::encodeName(pw).constData(), c.mode);
        }
        // No error pointer is passed, so the settings themselves must carry the password file
        // problem to the point where the database is used.
        const TUserDbSettings s = LoadUserDbSettings(ini);
        try {
            // The failure may come from the constructor or from the read, since both happen inside
            // the try block.
            TUserDb(s, "vtr8").readServerInfo();
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const TUserDbError &e) {
            EXPECT_EQ(e.Fault, TUserDbFault::PasswordFile) << c.name;
            const QString text = UserDbFaultMessage(e);
            // The user needs the path to mend the file, so the message gives it in the platform's
            // own notation.
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(pw))) << c.name << ": " << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << c.name << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("网络"))) << c.name << ": " << text.toStdString();
        }
    }
}

TEST(PasswordHashTest, HashesVerifyAndResistTampering)
{
    // The non-ASCII letters check that hashing and verifying turn the text into the same bytes.
    const QString h = HashPassword("pässwörd", 1000);
    EXPECT_TRUE(IsPasswordHash(h));
    EXPECT_TRUE(VerifyPassword("pässwörd", h));
    EXPECT_FALSE(VerifyPassword("passwort", h));
    EXPECT_NE(h, HashPassword("pässwörd", 1000)) << "salt differs per hash";
    // Values with the hash prefix but unusable fields are refused: here the round count is not a
    // number, and in the next line it is zero.
    EXPECT_FALSE(VerifyPassword("x", "pbkdf2-sha256$abc$$"));
    EXPECT_FALSE(VerifyPassword("x", "pbkdf2-sha256$0$AA==$AA=="));
    // A stored value without the hash prefix is compared as plain text, and exactly: one trailing
    // blank makes it differ.
    EXPECT_TRUE(VerifyPassword("plain", "plain"));
    EXPECT_FALSE(VerifyPassword("plain", "plain "));
}

TEST(PasswordHashTest, StoredHashesAreStandardPbkdf2Sha256)
{
    // Published PBKDF2-HMAC-SHA-256 vectors ("password", salt "salt"): hashes stored by any
    // earlier build keep verifying.
    const struct {
        int rounds;
        const char *keyHex;
    } rows[] = {{1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
                {4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"}};
    for (const auto &r : rows) {
        // Builds the stored form by hand: scheme, rounds, salt and key, separated by "$", with
        // salt and key in Base64. The first arg call fills %1, and the last fills %2 and %3
        // together.
        const QString stored = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                                   .arg(r.rounds)
                                   .arg(QString::fromLatin1(QByteArray("salt").toBase64()),
                                        QString::fromLatin1(QByteArray::fromHex(r.keyHex).toBase64()));
        EXPECT_TRUE(VerifyPassword("password", stored)) << r.rounds;
        EXPECT_FALSE(VerifyPassword("passwore", stored)) << r.rounds;
    }
}

TEST(SqlDialectTest, OnlyLimitAndClockDiffer)
{
    TSqlDialect lite{TUserDbKind::Sqlite}, mssql{TUserDbKind::SqlServer};
    // The caller passes the text after SELECT, because SQL Server puts TOP 20 right behind that
    // word while SQLite puts LIMIT 20 at the very end.
    EXPECT_EQ(lite.selectNewest("* FROM osr8_zx", "dat", 20), "SELECT * FROM osr8_zx ORDER BY dat DESC LIMIT 20");
    EXPECT_EQ(mssql.selectNewest("* FROM osr8_zx", "dat", 20), "SELECT TOP 20 * FROM osr8_zx ORDER BY dat DESC");
    EXPECT_EQ(mssql.serverNow(), "GETDATE()");
}

} // namespace
