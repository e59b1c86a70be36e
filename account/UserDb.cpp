/*
 * Turns an INI file into connection settings, hashes and checks passwords, and runs the account,
 * news and ai_kbdata statements on SQLite or SQL Server through Qt's SQL classes. A TUserDb
 * registers a named connection when it is built, opens it at the first statement and removes it
 * when destroyed. Statements go through the nested Query class, which opens, prepares, binds and
 * executes, and turns a driver failure into a TUserDbError. That error carries a fault kind, from
 * which UserDbFaultMessage words the text for the user and UserDbLogText the one for the log.
 * Sign-in and password change share matchingPasswords, which compares in the program because a
 * salted hash cannot be matched by a WHERE clause.
 */
#include "account/UserDb.h"

#include "account/Pbkdf2.h"

#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/SaveFile.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QVariant>

#include <cerrno>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stored hash reads prefix, rounds, "$", salt, "$", key, the last two in Base64. The prefix is
// also what tells a hash from a plain-text password, so changing it would make existing hashes
// compare as plain text.
const QString kHashPrefix = QStringLiteral("pbkdf2-sha256$");
// Must stay a multiple of 4: HashPassword fills the salt as 32-bit words, here four of them.
constexpr int kSaltBytes = 16;
// Length of newly made keys only; VerifyPassword takes the length from the stored key.
constexpr int kKeyBytes = 32;

// The password in the file; when it is refused, why for the log (error) and for the user (cause).
QString readPasswordFile(const QString &path, QString *error, QString &cause)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        // Copied at once, because later calls may overwrite errno.
        const int why = errno;
        cause = why == ENOENT ? QStringLiteral("文件不存在") : QString::fromLocal8Bit(std::strerror(why));
        if (error)
            *error = QStringLiteral("password file missing");
        // An empty result alone does not mean refusal, since an empty file gives one too. The
        // refusal is told by cause, which openConnection later tests.
        return {};
    }
    // A password file that others can read, or that someone else owns, is not trusted.
    if (st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        // The mask 077 keeps the group and other bits: mode 0640 leaves 040 and is refused, 0600
        // leaves 0 and passes.
        cause = QStringLiteral("这个文件别的用户也能读取，或不属于当前用户（它只能由当前用户读取）");
        if (error)
            *error = QStringLiteral("password file must be owned by this user and readable by nobody else");
        return {};
    }
    QFile f(path);
    // Can still fail after the checks above, for example for mode 0200, which the mask lets
    // through though the owner has no read permission.
    if (!f.open(QIODevice::ReadOnly)) {
        cause = f.errorString();
        if (error)
            *error = QStringLiteral("password file unreadable");
        return {};
    }
    // Trimming drops the line end an editor adds, and with it any white space at either end of the
    // password itself.
    return QString::fromUtf8(f.readAll()).trimmed();
}

// Byte comparison whose time does not depend on where the inputs differ.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    // Runs over the longer input and reads missing bytes as 0. The lengths go into diff first, or
    // "a" and "a" followed by a zero byte would compare equal; here 1 ^ 2 = 3 keeps diff from 0.
    const qsizetype n = std::max(a.size(), b.size());
    unsigned diff = unsigned(a.size() ^ b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? uchar(a[i]) : 0;
        const unsigned char y = i < b.size() ? uchar(b[i]) : 0;
        diff |= unsigned(x ^ y);
    }
    return diff == 0;
}

// A column absent from the result throws, while a NULL value gives an empty string, so callers
// cannot tell NULL from empty text.
QString cellText(const QSqlQuery &q, const char *column)
{
    const int idx = q.record().indexOf(QLatin1String(column));
    if (idx < 0)
        throw TUserDbError(QStringLiteral("column missing: %1").arg(QLatin1String(column)));
    const QVariant v = q.value(idx);
    if (v.isNull())
        return {};
    // Typed date columns get a fixed format, the same one SQLite's datetime() writes as text, so
    // both databases hand callers the same form.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

// Qt keeps connections in one registry for the whole process, keyed by name, and adding a name
// again replaces the earlier connection. The serial keeps the objects apart; relaxed order is
// enough since only uniqueness counts.
QAtomicInteger<quint64> connectionSerial;

// Why a write into the database file (or its journal beside it) failed. The driver does not hand
// the system's error on: a file-size limit in force that the file and a transaction's few pages
// reach is the cause; without one, a write that stopped short is a full disk and any other a
// failing disk.
QString writeFailureCause(int primaryCode, qint64 fileSize)
{
    rlimit limit{};
    constexpr qint64 kTransactionReach = qint64(1) << 20;
    // With a limit of 10,000,000 bytes and a file of 9,500,000, the reach gives 10,548,576, so the
    // limit is named as the cause. With a limit of 20,000,000 the code falls through to the disk
    // causes.
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        qint64(limit.rlim_cur) <= fileSize + kTransactionReach)
        return vt::saveErrorText(EFBIG) + QStringLiteral("：本程序可写的文件最大为 %1 字节").arg(qint64(limit.rlim_cur));
    return vt::saveErrorText(primaryCode == 13 ? ENOSPC : EIO);
}

} // namespace

QString DefaultUserDbIniPath()
{
    const QString env = qEnvironmentVariable("VT_USERDB_INI");
    // A variable that is set but empty counts as not set.
    if (!env.isEmpty())
        return env;
    return vt::settingsFolder() + QStringLiteral("userdb.ini");
}

// A refused password file does not fail the load: the reason is kept in PasswordFault and thrown
// only when openConnection needs the password.
TUserDbSettings LoadUserDbSettings(const QString &iniPath, QString *error)
{
    TUserDbSettings s;
    s.SettingsFile = QFileInfo(iniPath).absoluteFilePath();
    const vt::IniFile ini(iniPath);
    const QString driver = ini.text("userdb", "driver", QStringLiteral("sqlite")).trimmed().toLower();
    // Anything but "mssql" or "odbc", a misspelling included, selects SQLite.
    s.Kind = (driver == QLatin1String("mssql") || driver == QLatin1String("odbc")) ? TUserDbKind::SqlServer
                                                                                   : TUserDbKind::Sqlite;
    s.Host = ini.text("userdb", "host").trimmed();
    const int port = ini.intValue("userdb", "port", 8899);
    // A port outside 1 to 65535 is ignored and the default of the settings structure stays.
    if (port > 0 && port < 65536)
        s.Port = port;
    const QString db = ini.text("userdb", "database").trimmed();
    if (!db.isEmpty())
        s.Database = db;
    else if (s.Kind == TUserDbKind::Sqlite)
        s.Database = QStringLiteral("userdb.sqlite");
    // Relative paths count from the INI file's folder, so the result does not depend on the
    // directory the program was started in.
    if (s.Kind == TUserDbKind::Sqlite && QDir::isRelativePath(s.Database))
        s.Database = QFileInfo(iniPath).absoluteDir().filePath(s.Database);
    s.Login = ini.text("userdb", "user").trimmed();
    const QString odbc = ini.text("userdb", "odbc_driver").trimmed();
    if (!odbc.isEmpty())
        s.OdbcDriver = odbc;
    const int rounds = ini.intValue("userdb", "pbkdf2_iterations", s.HashIterations);
    // Lower values are ignored: 500 leaves the default. The setting affects new hashes only, as
    // each stored hash carries its own count.
    if (rounds >= 1000)
        s.HashIterations = rounds;

    // Tests for presence, not content: a variable set to an empty string still wins, and the
    // password file is then not read.
    if (qEnvironmentVariableIsSet("VT_USERDB_PASSWORD")) {
        s.Password = qEnvironmentVariable("VT_USERDB_PASSWORD");
    } else {
        QString file = ini.text("userdb", "password_file").trimmed();
        if (!file.isEmpty()) {
            if (QDir::isRelativePath(file))
                file = QFileInfo(iniPath).absoluteDir().filePath(file);
            // Kept even when the read is refused, so that the error can name the file.
            s.PasswordFile = file;
            s.Password = readPasswordFile(file, error, s.PasswordFault);
        }
    }
    return s;
}

// Returns SQL text to be put into a statement; bound as a value it would be stored as a string.
// SQLite's "now" is UTC, hence the 'localtime' to match GETDATE(), which is local to the server.
QString TSqlDialect::serverNow() const
{
    return Kind == TUserDbKind::SqlServer ? QStringLiteral("GETDATE()") : QStringLiteral("datetime('now','localtime')");
}

// The limit stands after SELECT in one dialect and at the end in the other, so columns and table
// come as one piece, such as "dat FROM t". The arguments enter the SQL unescaped and must be
// program text, not user input.
QString TSqlDialect::selectNewest(const QString &columnsAndTable, const QString &orderBy, int limit) const
{
    // SQLite takes a negative LIMIT as no limit; raising it to 0 returns no rows instead.
    const QString n = QString::number(std::max(limit, 0));
    if (Kind == TUserDbKind::SqlServer)
        return QStringLiteral("SELECT TOP %1 %2 ORDER BY %3 DESC").arg(n, columnsAndTable, orderBy);
    return QStringLiteral("SELECT %1 ORDER BY %2 DESC LIMIT %3").arg(columnsAndTable, orderBy, n);
}

// The salt is new at each call, so the same password gives different texts. Compare through
// VerifyPassword, not by hashing again.
QString HashPassword(const QString &password, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Fills whole 32-bit words up to the end pointer, which overwrites all of the uninitialized
    // buffer.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()),
                                         reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    const QByteArray key = Pbkdf2HmacSha256(password.toUtf8(), salt, iterations, kKeyBytes);
    // Base64 has no "$", so splitting at it later is unambiguous.
    return kHashPrefix + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$' +
           QString::fromLatin1(key.toBase64());
}

bool IsPasswordHash(const QString &stored)
{
    // Looks at the prefix only. A malformed value behind it still counts as a hash and fails in
    // VerifyPassword rather than being compared as plain text.
    return stored.startsWith(kHashPrefix);
}

bool VerifyPassword(const QString &password, const QString &stored)
{
    if (!IsPasswordHash(stored))
        return constantTimeEqual(password.toUtf8(), stored.toUtf8());
    // The prefix ends in "$" and is cut off first, so "1000$c2FsdA==$a2V5" yields exactly rounds,
    // salt and key.
    const QStringList parts = stored.mid(kHashPrefix.size()).split(u'$');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int rounds = parts[0].toInt(&ok);
    // The upper bound keeps a damaged row from holding the calling thread in the derivation for
    // very long.
    if (!ok || rounds < 1 || rounds > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
    const QByteArray want = QByteArray::fromBase64(parts[2].toLatin1());
    // fromBase64 skips invalid characters instead of failing, so garbage can decode to nothing. An
    // empty key must not reach the comparison, where it would ask for a key of length 0.
    if (salt.isEmpty() || want.isEmpty())
        return false;
    // Uses the row's own rounds and key length, so hashes made under other settings still verify.
    const QByteArray got = Pbkdf2HmacSha256(password.toUtf8(), salt, rounds, int(want.size()));
    return !got.isEmpty() && constantTimeEqual(got, want);
}

// File appears for the faults tied to the database or password file, Cause only for Unwritable and
// PasswordFile. Other leaves the switch and gets the general text.
QString UserDbFaultMessage(const TUserDbError &error)
{
    const QString file = QDir::toNativeSeparators(error.File);
    switch (error.Fault) {
    case TUserDbFault::Missing: {
        // The settings file that named the path: VT_USERDB_INI's where it was set.
        const QString settings = QDir::toNativeSeparators(error.SettingsFile.isEmpty() ? DefaultUserDbIniPath()
                                                                                       : error.SettingsFile);
        return QStringLiteral("找不到用户数据库文件：%1\n请检查 %2 中 database 的设置，或重新安装用户数据库。").arg(file, settings);
    }
    case TUserDbFault::Empty:
        return QStringLiteral("用户数据库文件是空的：%1\n请从备份恢复用户数据库，或重新安装。").arg(file);
    case TUserDbFault::Damaged:
        return QStringLiteral("用户数据库文件已损坏，无法读取：%1\n请从备份恢复用户数据库，或重新安装。").arg(file);
    case TUserDbFault::Locked: return QStringLiteral("用户数据库正被其他程序写入，暂时无法使用，请稍后再试。");
    case TUserDbFault::Unreachable: return QStringLiteral("无法连接用户数据库，请检查网络连接后重试。");
    case TUserDbFault::Unwritable:
        return QStringLiteral("无法执行语句：用户数据库文件读写失败：%1\n原因：%2").arg(file, error.Cause);
    case TUserDbFault::PasswordFile:
        return QStringLiteral("无法读取用户数据库的密码文件：%1\n原因：%2").arg(file, error.Cause);
    case TUserDbFault::Other: break;
    }
    return QStringLiteral("无法执行语句");
}

QString UserDbFaultName(TUserDbFault fault)
{
    switch (fault) {
    case TUserDbFault::Missing: return QStringLiteral("missing");
    case TUserDbFault::Empty: return QStringLiteral("empty");
    case TUserDbFault::Damaged: return QStringLiteral("damaged");
    case TUserDbFault::Locked: return QStringLiteral("locked");
    case TUserDbFault::Unreachable: return QStringLiteral("unreachable");
    case TUserDbFault::Unwritable: return QStringLiteral("unwritable");
    case TUserDbFault::PasswordFile: return QStringLiteral("password file refused");
    case TUserDbFault::Other: break;
    }
    return QStringLiteral("other");
}

QString UserDbLogText(const std::exception &error)
{
    QString text = QString::fromUtf8(error.what());
    // The pointer form of dynamic_cast gives null for other exceptions, which are then logged by
    // what() alone. A locked file adds " [locked: " with its path and "]".
    if (const auto *db = dynamic_cast<const TUserDbError *>(&error); db && db->Fault != TUserDbFault::Other)
        text += QStringLiteral(" [%1%2]").arg(UserDbFaultName(db->Fault),
                                              db->File.isEmpty() ? QString() : QStringLiteral(": ") + db->File);
    return text;
}

// Adds the settings file in one place, so the many returns in classify need not do it.
TUserDbError TUserDb::failure(const QString &what, const QSqlError &error) const
{
    TUserDbError e = classify(what, error);
    e.SettingsFile = Settings.SettingsFile;
    return e;
}

// Decides in a fixed order: database kind, then the state of the file, then the driver's code. A
// file that has vanished is thus reported as Missing whatever code the driver gave.
TUserDbError TUserDb::classify(const QString &what, const QSqlError &error) const
{
    // The driver's text names only the step that failed ("Unable to execute statement", which the
    // Chinese translation reads "无法执行语句"); the cause is the database's own text ("database
    // is locked", "file is not a database"). Neither holds a statement's values: they are bound.
    QString text = QStringLiteral("%1: %2").arg(what, error.driverText());
    // simplified() folds line breaks, which keeps the log text on one line.
    const QString cause = error.databaseText().simplified();
    if (!cause.isEmpty() && cause != error.driverText())
        text += QStringLiteral(" (%1)").arg(cause);
    // The file tests below make sense for SQLite only; for the server just connection errors are
    // told apart.
    if (Settings.Kind != TUserDbKind::Sqlite) {
        return TUserDbError(text, error.type() == QSqlError::ConnectionError ? TUserDbFault::Unreachable
                                                                             : TUserDbFault::Other);
    }
    const QFileInfo file(Settings.Database);
    if (!file.exists())
        return TUserDbError(text, TUserDbFault::Missing, file.absoluteFilePath());
    // An empty file opens as a database without tables, so its first statement fails.
    if (file.size() == 0)
        return TUserDbError(text, TUserDbFault::Empty, file.absoluteFilePath());
    // An extended code holds the primary one in its low byte: 261 & 0xff = 5, so it is treated as
    // busy. Text that is no number converts to 0 and ends in the default.
    switch (error.nativeErrorCode().toInt() & 0xff) { // the primary code of an extended one
    case 5: // SQLITE_BUSY: another connection's write did not end within the busy time-out
    case 6: // SQLITE_LOCKED
        return TUserDbError(text, TUserDbFault::Locked, file.absoluteFilePath());
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return TUserDbError(text, TUserDbFault::Damaged, file.absoluteFilePath());
    case 10: // SQLITE_IOERR: a write that failed (or a read the disk refused)
    case 13: // SQLITE_FULL: a write that stopped short
    {
        TUserDbError e(text, TUserDbFault::Unwritable, file.absoluteFilePath());
        e.Cause = writeFailureCause(error.nativeErrorCode().toInt() & 0xff, file.size());
        return e;
    }
    default: return TUserDbError(text, TUserDbFault::Other, file.absoluteFilePath());
    }
}

// A prepared statement on this object's connection; errors become TUserDbError without SQL text.
class TUserDb::Query {
public:
    // The connection is opened in the initializer list, so constructing a Query can already throw,
    // for a missing file as much as for a refused statement.
    Query(TUserDb &db, const QString &sql) : Db(db), Q(db.openConnection())
    {
        // Set before execution, so the driver need not cache rows; results may then only be walked
        // with next().
        Q.setForwardOnly(true);
        if (!Q.prepare(sql))
            throw Db.failure(QStringLiteral("user database statement refused"), Q.lastError());
    }
    // Returns the object so that calls can be chained. Values travel beside the SQL text, never
    // inside it.
    Query &bind(const QString &name, const QString &value)
    {
        Q.bindValue(name, value);
        return *this;
    }
    // The returned reference points into this Query, so the Query must stay alive while rows are
    // read; the readers below hold it in a named variable.
    QSqlQuery &run()
    {
        if (!Q.exec())
            throw Db.failure(QStringLiteral("user database statement failed"), Q.lastError());
        return Q;
    }

private:
    // A reference: the Query must not outlive its TUserDb.
    TUserDb &Db;
    QSqlQuery Q;
};

TUserDb::TUserDb(const TUserDbSettings &settings, const QString &productCode) : Settings(settings)
{
    Dialect.Kind = settings.Kind;
    // The product code names a table; it is a constant of the program, but keep it to a safe word.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_]{1,32}$"));
    // Thrown before the connection is registered, since the destructor that would remove it does
    // not run for a failed constructor.
    if (!word.match(productCode).hasMatch())
        throw TUserDbError(QStringLiteral("bad product code"));
    // A table name cannot be bound as a parameter, which is why the code is checked before it
    // becomes part of the SQL.
    AccountTable = QStringLiteral("user_") + productCode + QStringLiteral("_sy");
    ConnectionName = QStringLiteral("vt_userdb_%1").arg(connectionSerial.fetchAndAddRelaxed(1));

    // Both branches only register and configure the connection. Nothing is opened yet, so a wrong
    // path or host shows at the first statement.
    QSqlDatabase db;
    if (settings.Kind == TUserDbKind::SqlServer) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), ConnectionName);
        db.setDatabaseName(QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4;TDS_Version=7.4;")
                               .arg(settings.OdbcDriver, settings.Host, QString::number(settings.Port), settings.Database));
        db.setUserName(settings.Login);
        db.setPassword(settings.Password);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ConnectionName);
        db.setDatabaseName(settings.Database);
        // In milliseconds: a statement waits up to three seconds for another connection's lock
        // before it fails as Locked.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    }
}

TUserDb::~TUserDb()
{
    {
        // The inner block destroys this handle before removeDatabase, which expects no copy of the
        // connection in use. The false keeps the lookup from opening it.
        QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(ConnectionName);
}

// Reuses an open connection, and after a failed open the next statement tries again. Qt expects a
// connection to be used on the thread that created it, so the object belongs to that thread.
QSqlDatabase TUserDb::openConnection()
{
    QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
    if (db.isOpen())
        return db;
    // Open only an existing file: a wrong path must not create an empty database.
    if (Settings.Kind == TUserDbKind::Sqlite && !QFileInfo(Settings.Database).isFile()) {
        TUserDbError missing(QStringLiteral("user database unreachable: no database file"), TUserDbFault::Missing,
                             QFileInfo(Settings.Database).absoluteFilePath());
        missing.SettingsFile = Settings.SettingsFile;
        throw missing;
    }
    // Without its password the server refuses the login: say why, and send nothing.
    if (Settings.Kind == TUserDbKind::SqlServer && !Settings.PasswordFault.isEmpty()) {
        TUserDbError refused(QStringLiteral("user database unreachable: password file refused"),
                             TUserDbFault::PasswordFile, Settings.PasswordFile);
        refused.SettingsFile = Settings.SettingsFile;
        refused.Cause = Settings.PasswordFault;
        throw refused;
    }
    if (!db.open())
        throw failure(QStringLiteral("user database unreachable"), db.lastError());
    return db;
}

QString TUserDb::newPasswordHash(const QString &password) const
{
    return HashPassword(password, Settings.HashIterations);
}

TServerInfo TUserDb::readServerInfo()
{
    Query q(*this, QStringLiteral("SELECT * FROM glo_info"));
    QSqlQuery &r = q.run();
    TServerInfo info;
    // Takes the first row only; an empty table gives a default TServerInfo and no error.
    if (r.next()) {
        // Every "{}" is cut out, so "data/{}.txt" becomes "data/.txt".
        info.UrlStem = cellText(r, "urlstr").trimmed().remove(QStringLiteral("{}"));
        info.IpStr = cellText(r, "ipstr").trimmed();
    }
    return info;
}

// Returns the stored values, not the given password, because the updates below need them to pin
// the row. Several rows may bear the same name, and each is verified with its own salt and rounds.
std::vector<QString> TUserDb::matchingPasswords(const QString &name, const QString &password)
{
    std::vector<QString> matches;
    Query q(*this, QStringLiteral("SELECT pw FROM %1 WHERE uname = :uname").arg(AccountTable));
    QSqlQuery &r = q.bind(QStringLiteral(":uname"), name).run();
    while (r.next()) {
        const QString stored = cellText(r, "pw");
        if (VerifyPassword(password, stored))
            matches.push_back(stored);
    }
    return matches;
}

bool TUserDb::passwordMatches(const QString &name, const QString &password)
{
    // Two matching rows are refused just like none, the same rule as in checkCredentials and
    // changePassword.
    return matchingPasswords(name, password).size() == 1;
}

TSignInResult TUserDb::checkCredentials(const QString &name, const QString &password)
{
    const std::vector<QString> matches = matchingPasswords(name, password);
    if (matches.size() != 1)
        return TSignInResult::Refused;
    // A failed upgrade throws, so the sign-in does not return Ok then. If the row changed since it
    // was read, the update matches nothing and the sign-in still succeeds.
    if (!IsPasswordHash(matches.front())) {
        // Upgrade an old plain-text row in place; the old value pins the row that matched.
        Query up(*this, QStringLiteral("UPDATE %1 SET pw = :newpw WHERE uname = :uname AND pw = :oldpw").arg(AccountTable));
        up.bind(QStringLiteral(":newpw"), newPasswordHash(password))
            .bind(QStringLiteral(":uname"), name)
            .bind(QStringLiteral(":oldpw"), matches.front())
            .run();
    }
    return TSignInResult::Ok;
}

// Token and time are set in one statement, so no reader sees one without the other. An unknown
// name changes no row and raises no error.
void TUserDb::writeSessionToken(const QString &name, const QString &token)
{
    Query q(*this, QStringLiteral("UPDATE %1 SET newtim = %2, token = :token WHERE uname = :uname")
                       .arg(AccountTable, Dialect.serverNow()));
    q.bind(QStringLiteral(":token"), token).bind(QStringLiteral(":uname"), name).run();
}

TTokenRow TUserDb::readToken(const QString &name)
{
    Query q(*this, QStringLiteral("SELECT token, newtim FROM %1 WHERE uname = :uname").arg(AccountTable));
    QSqlQuery &r = q.bind(QStringLiteral(":uname"), name).run();
    TTokenRow row;
    if (r.next()) {
        // Tells an account without a token from a name that has no row; both leave Token empty.
        row.Found = true;
        row.Token = cellText(r, "token");
    }
    return row;
}

// Moves the time alone and leaves the session token as it is.
void TUserDb::stampLastSeen(const QString &name)
{
    Query q(*this, QStringLiteral("UPDATE %1 SET newtim = %2 WHERE uname = :uname").arg(AccountTable, Dialect.serverNow()));
    q.bind(QStringLiteral(":uname"), name).run();
}

bool TUserDb::changePassword(const QString &name, const QString &oldPassword, const QString &newPassword)
{
    const std::vector<QString> matches = matchingPasswords(name, oldPassword);
    if (matches.size() != 1)
        return false;
    const QString &matched = matches.front();
    Query up(*this, QStringLiteral("UPDATE %1 SET pw = :newpw WHERE uname = :uname AND pw = :oldpw").arg(AccountTable));
    QSqlQuery &r = up.bind(QStringLiteral(":newpw"), newPasswordHash(newPassword))
                       .bind(QStringLiteral(":uname"), name)
                       .bind(QStringLiteral(":oldpw"), matched)
                       .run();
    // The old stored value is part of the condition, so 0 rows means the password was changed
    // between the read and this update, and the newer one is kept.
    return r.numRowsAffected() == 1;
}

std::vector<TNewsRow> TUserDb::readNews(int limit)
{
    Query q(*this, Dialect.selectNewest(QStringLiteral("dat, lx, bt, nr FROM osr8_zx"), QStringLiteral("dat"), limit));
    QSqlQuery &r = q.run();
    std::vector<TNewsRow> rows;
    while (r.next())
        rows.push_back({cellText(r, "dat"), cellText(r, "lx"), cellText(r, "bt"), cellText(r, "nr")});
    return rows;
}

// A null article turns the call into a mere test of existence. When no row is found, the caller's
// article is left untouched.
bool TUserDb::readArticle(const QString &id, TArticle *article)
{
    Query q(*this, QStringLiteral("SELECT bt, nr FROM osr_zx WHERE id = :id"));
    QSqlQuery &r = q.bind(QStringLiteral(":id"), id).run();
    if (!r.next())
        return false;
    if (article) {
        article->Title = cellText(r, "bt").trimmed();
        article->Html = cellText(r, "nr").trimmed();
    }
    return true;
}

std::vector<TKbEntry> TUserDb::readKbEntries(const QString &idPrefix)
{
    QString sql = QStringLiteral("SELECT param_id, lx, code, beizhu FROM ai_kbdata");
    // The escape character is named in the statement because the backslash has no special meaning
    // in LIKE by default.
    if (!idPrefix.isEmpty())
        sql += QStringLiteral(" WHERE param_id LIKE :pattern ESCAPE '\\'");
    Query q(*this, sql);
    // The placeholder exists only when there is a prefix, so the binding follows the same
    // condition.
    if (!idPrefix.isEmpty()) {
        // The prefix is literal: its "_" and "%" are no wildcards.
        QString pattern = idPrefix;
        // Backslashes are doubled first, or those added for "_" and "%" would be doubled as well.
        // The prefix "a_1" becomes "a\_1%", which does not match "ab12".
        pattern.replace(u'\\', QStringLiteral("\\\\")).replace(u'_', QStringLiteral("\\_")).replace(u'%', QStringLiteral("\\%"));
        q.bind(QStringLiteral(":pattern"), pattern + u'%');
    }
    QSqlQuery &r = q.run();
    std::vector<TKbEntry> rows;
    while (r.next())
        rows.push_back({cellText(r, "param_id"), cellText(r, "lx"), cellText(r, "code"), cellText(r, "beizhu")});
    return rows;
}

QString TUserDb::readKbTemplates(const QString &id)
{
    Query q(*this, QStringLiteral("SELECT nr FROM ai_kbdata WHERE param_id = :id"));
    QSqlQuery &r = q.bind(QStringLiteral(":id"), id).run();
    // No row and a NULL text both come back as an empty string.
    return r.next() ? cellText(r, "nr") : QString();
}

std::vector<std::pair<QString, QString>> TUserDb::readAiParams()
{
    // No order is requested, so callers cannot rely on the sequence of the rows.
    Query q(*this, QStringLiteral("SELECT param_id, nr FROM ai_params"));
    QSqlQuery &r = q.run();
    std::vector<std::pair<QString, QString>> rows;
    while (r.next())
        rows.emplace_back(cellText(r, "param_id"), cellText(r, "nr"));
    return rows;
}
