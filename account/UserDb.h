#pragma once
// The user database: accounts and session tokens, the server list, news, articles and the
// model parameters. Qt SQL underneath (SQLite file by default, SQL Server over ODBC/FreeTDS);
// every value is bound as a parameter, and the only text that differs between the two
// databases sits in TSqlDialect.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// What kind of failure a user can do something about.
enum class TUserDbFault {
    Other,        // a statement failed for another reason
    Missing,      // no database file at the configured path
    Empty,        // the file is there but holds nothing
    Damaged,      // the file is not (or no longer) a readable database
    Locked,       // another program holds a write on it and did not let go in time
    Unreachable,  // the database server cannot be reached or refuses the login
    Unwritable,   // the file cannot be written (a file-size limit, a full disk, a failing disk)
    PasswordFile, // the database server's password file was refused: no connection is tried
};

// A database failure. The text names what failed, never a statement, a value or a password.
class TUserDbError : public std::runtime_error {
public:
    explicit TUserDbError(const QString &what, TUserDbFault fault = TUserDbFault::Other, const QString &file = {})
        : std::runtime_error(what.toStdString()), Fault(fault), File(file)
    {
    }
    TUserDbFault Fault;
    QString File;         // the database file, for the faults of a file
    QString SettingsFile; // the settings file the database's place came from
    QString Cause;        // why, in the user's words, where the database's own reason tells it
};

// The message the user reads for a failure: which of missing, empty, damaged or locked it is and
// what to do, in the terminal's words; any other failure reads "无法执行语句", followed by its
// cause where one is known (a file that cannot be written: why, and which file).
QString UserDbFaultMessage(const TUserDbError &error);

// "missing", "empty", "damaged", "locked", "unreachable", "unwritable" or "other".
QString UserDbFaultName(TUserDbFault fault);

// The error-log text of a failure: what failed with the database's own reason and, for a fault
// the user can act on, which one and the file; never a statement, a value or a password.
QString UserDbLogText(const std::exception &error);

enum class TUserDbKind { Sqlite, SqlServer };

struct TUserDbSettings {
    TUserDbKind Kind = TUserDbKind::Sqlite;
    QString Host; // SQL Server host; for SQLite unused
    int Port = 8899;
    QString Database = QStringLiteral("OSR8"); // SQL Server database, or the SQLite file path
    QString Login;
    QString Password; // never read from the settings file itself
    QString OdbcDriver = QStringLiteral("FreeTDS");
    int HashIterations = 100000; // PBKDF2 rounds for newly written passwords
    QString SettingsFile;        // the file LoadUserDbSettings read these from
    QString PasswordFile;        // password_file, as a full path, when one is named
    QString PasswordFault;       // why it was refused, in the user's words (empty: taken)
};

// Reads the connection settings from an INI file (section [userdb]: driver = sqlite|mssql, host,
// port, database, user, password_file, odbc_driver, pbkdf2_iterations). The password comes from
// the environment variable VT_USERDB_PASSWORD or from password_file, which must belong to this
// user and be readable by nobody else; a file that others can read is refused. A relative
// SQLite path is taken relative to the settings file's folder. `error` names a refused file (for
// the log); PasswordFault says why to the user, and a connection to the server is then not tried.
TUserDbSettings LoadUserDbSettings(const QString &iniPath, QString *error = nullptr);

// The settings file the terminal uses: VT_USERDB_INI when set, else <program folder>/cfg/userdb.ini.
QString DefaultUserDbIniPath();

// The few places where SQLite and SQL Server need different SQL text.
struct TSqlDialect {
    TUserDbKind Kind = TUserDbKind::Sqlite;
    QString serverNow() const; // the server's local clock
    QString selectNewest(const QString &columnsAndTable, const QString &orderBy, int limit) const;
};

// One server-list row of glo_info.
struct TServerInfo {
    QString UrlStem; // urlstr, trimmed, every "{}" removed
    QString IpStr;   // ipstr, trimmed
};

struct TNewsRow {
    QString Dat, Lx, Bt, Nr;
};

// One knowledge-base entry of ai_kbdata (its templates are read on demand).
struct TKbEntry {
    QString ParamId, Lx, Code, Beizhu;
};

struct TArticle {
    QString Title, Html;
};

// Outcome of a credential check.
enum class TSignInResult { Ok, Refused };

// Heartbeat look-up: whether a row exists and its token.
struct TTokenRow {
    bool Found = false;
    QString Token;
};

// One open connection of one thread. Qt SQL connections belong to the thread that opens them,
// so every thread that talks to the database makes its own TUserDb and drops it on that thread.
class TUserDb {
public:
    TUserDb(const TUserDbSettings &settings, const QString &productCode);
    ~TUserDb();
    TUserDb(const TUserDb &) = delete;
    TUserDb &operator=(const TUserDb &) = delete;

    const TSqlDialect &dialect() const { return Dialect; }
    QString accountTable() const { return AccountTable; }

    // glo_info: the first row only. Throws on a database error or a missing column.
    TServerInfo readServerInfo();
    // Exactly one account row must match name and password. A row that still holds a plain
    // password is rewritten as a salted hash on its first good sign-in.
    TSignInResult checkCredentials(const QString &name, const QString &password);
    // Writes the new token and stamps the last-seen time with the server's clock.
    void writeSessionToken(const QString &name, const QString &token);
    // Heartbeat: the account's token (first row), and the last-seen stamp.
    TTokenRow readToken(const QString &name);
    void stampLastSeen(const QString &name);
    // Password change: true when the old password is right and exactly one row was changed.
    bool changePassword(const QString &name, const QString &oldPassword, const QString &newPassword);
    // The newest `limit` news rows, newest first. Dates come back as "yyyy-MM-dd hh:mm:ss".
    std::vector<TNewsRow> readNews(int limit = 20);
    // One article by id; false when no row has the id.
    bool readArticle(const QString &id, TArticle *article);
    // Knowledge base: the entries whose id starts with the prefix (all for an empty prefix; the
    // prefix is matched literally), and the template text of one entry (empty when none).
    std::vector<TKbEntry> readKbEntries(const QString &idPrefix = QString());
    QString readKbTemplates(const QString &id);
    // True when exactly one account row of that name holds this password.
    bool passwordMatches(const QString &name, const QString &password);
    // ai_params in the order the server returns them.
    std::vector<std::pair<QString, QString>> readAiParams();

private:
    class Query;
    QSqlDatabase openConnection();
    // The failure of a statement or of opening, with its kind.
    TUserDbError failure(const QString &what, const class QSqlError &error) const;
    TUserDbError classify(const QString &what, const class QSqlError &error) const;
    QString newPasswordHash(const QString &password) const;
    std::vector<QString> matchingPasswords(const QString &name, const QString &password);

    TUserDbSettings Settings;
    TSqlDialect Dialect;
    QString AccountTable;
    QString ConnectionName;
};

// Password hashes: "pbkdf2-sha256$<rounds>$<salt base64>$<key base64>".
QString HashPassword(const QString &password, int iterations);
bool IsPasswordHash(const QString &stored);
// Checks a typed password against the stored value, hash or (old rows) plain text,
// in constant time over the compared bytes.
bool VerifyPassword(const QString &password, const QString &stored);
