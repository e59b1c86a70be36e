/*
 * Replaces the file at the given path with a new SQLite database and fills it with fixed demo
 * rows, plus a few values taken from the clock and the server address. writeDemoUserDb owns the
 * connection and the transaction; fill creates the tables first and then inserts the rows through
 * the exec and insert helpers. A failed statement returns false up this chain, with the driver's
 * text in error if the caller passed one. The transaction is then rolled back and the new file
 * removed, so a half-filled database is not left for a reader.
 */
#include "tools/demodata/DemoUserDb.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Numbers the connection names. Qt keeps connections in a process-wide table by name, and adding
// one under a used name replaces the old, so two overlapping calls must not get the same number.
QAtomicInteger<int> demoSerial;

// Same stored form as the terminal's password hashes: pbkdf2-sha256$rounds$salt$key (base64).
QString demoPasswordHash(const QString &password)
{
    // The count goes into the derivation and into the stored text, and both must agree for the
    // hash to be checked later, so they share this constant.
    constexpr int rounds = 100000;
    QByteArray salt(16, Qt::Uninitialized);
    // The generator fills a range of 32-bit words, so the salt length must be a multiple of 4: 16
    // bytes are four words. It overwrites the whole buffer, which is why the buffer can start
    // uninitialized.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(salt.data()),
                                         reinterpret_cast<quint32 *>(salt.data() + salt.size()));
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                              rounds, 32);
    // Base64 has no $ in its alphabet, so the three separators stay unambiguous. A 16-byte salt
    // gives 24 characters and the 32-byte key 44.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(QString::number(rounds), QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

// For statements without bound values. The caller's query is reused from one statement to the
// next, and error may be null.
bool exec(QSqlQuery &q, const QString &sql, QString *error)
{
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

bool insert(QSqlDatabase &db, const QString &sql, const QVariantList &values, QString *error)
{
    // A query of its own for each row: it is destroyed on return, so no statement is still open
    // when the caller commits.
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // Values bind by position, so the list must follow the column order of the table. Binding also
    // keeps quotes in the texts from ending the SQL string.
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

// A demo page as long as a short tutorial: the heading, what the view shows, and how to read it,
// so the window opened at its designed size reads as a page, not as one line on white.
QString demoArticleHtml(const QString &heading, const QString &text)
{
    // %1 stands in two places, and one arg call fills both with the heading. The arguments go in
    // as HTML, not as plain text, so markup in them takes effect.
    return QStringLiteral(
               "<html><head><meta charset=\"utf-8\"></head><body><h1>%1</h1><p>%2</p>"
               "<h2>看图要点</h2><ol><li>先看价格所处的位置与近期的高低点，再看资金线的方向。</li>"
               "<li>资金线与价格同向时趋势较稳；资金线先于价格转向时，留意趋势可能改变。</li>"
               "<li>特大户与散户资金方向相反且差距扩大时，多为主力资金主导的行情。</li></ol>"
               "<h2>说明</h2><p>本文为演示数据，用于展示帮助窗口的样式与大小；正式环境中，此处为%1的完整教程，"
               "包括指标的计算方法、参数含义、常见形态与使用示例，并可在窗口中缩放与最大化阅读。</p>"
               "</body></html>")
        .arg(heading, text);
}

bool fill(QSqlDatabase &db, const QString &serverHost, int httpPort, QString *error)
{
    QSqlQuery q(db);
    // The inserts below name no columns, so the column order here is part of their contract: a
    // column added or moved needs the same change in the value lists.
    const QStringList schema = {
        QStringLiteral("CREATE TABLE glo_info (urlstr TEXT, ipstr TEXT)"),
        QStringLiteral("CREATE TABLE user_vtr8_sy (uname TEXT NOT NULL, pw TEXT NOT NULL, token TEXT, newtim TEXT)"),
        QStringLiteral("CREATE TABLE osr8_zx (dat TEXT, lx TEXT, bt TEXT, nr TEXT)"),
        QStringLiteral("CREATE TABLE osr_zx (id TEXT PRIMARY KEY, bt TEXT, nr TEXT)"),
        QStringLiteral("CREATE TABLE ai_params (param_id TEXT, nr TEXT)"),
        QStringLiteral("CREATE TABLE ai_kbdata (param_id TEXT, lx TEXT, code TEXT, beizhu TEXT, nr TEXT)"),
    };
    for (const QString &sql : schema)
        if (!exec(q, sql, error))
            return false;

    // The domain stem names the local data server directly (host:port); both server lines
    // point at the same local server.
    const QString stem = QStringLiteral("{}%1:%2{}").arg(serverHost).arg(httpPort);
    // With serverHost "host" and httpPort 8080 the stem is "{}host:8080{}" and this text is
    // "host()host"; the port appears in the stem alone.
    const QString lines = serverHost + QStringLiteral("()") + serverHost;
    if (!insert(db, QStringLiteral("INSERT INTO glo_info VALUES (?, ?)"), {stem, lines}, error))
        return false;
    // The name and password must match kDemoUserName and kDemoPassword in the header. The two null
    // strings are stored as NULL, which token and newtim accept, while uname and pw are declared
    // NOT NULL.
    if (!insert(db, QStringLiteral("INSERT INTO user_vtr8_sy VALUES (?, ?, ?, ?)"),
                {QStringLiteral("demo"), demoPasswordHash(QStringLiteral("demo8888")), QString(), QString()}, error))
        return false;

    // Read once, so the ages of the news items stay exact relative to each other.
    const QDateTime now = QDateTime::currentDateTime();
    // At 12:00 an age of 90 gives 10:30 of the same day, and 600 gives 02:00.
    const auto stamp = [&](int minutesAgo) {
        return now.addSecs(-60LL * minutesAgo).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    };
    const struct {
        int ago;
        const char *lx, *bt, *nr;
    } news[] = {
        {5, "zx", "演示：商品大盘收盘点评", "演示数据：今日商品大盘震荡上行，黑色系走强，农产品分化。"},
        {90, "zx", "演示：交易所调整部分品种保证金", "演示数据：自下一交易日起部分品种交易保证金比例调整。"},
        {600, "tz", "演示：系统维护通知", "演示数据：本周六 20:00 至 22:00 进行服务器维护。"},
    };
    for (const auto &n : news)
        if (!insert(db, QStringLiteral("INSERT INTO osr8_zx VALUES (?, ?, ?, ?)"),
                    {stamp(n.ago), QString::fromUtf8(n.lx), QString::fromUtf8(n.bt), QString::fromUtf8(n.nr)}, error))
            return false;

    // The tutorials the views' help items open.
    const struct {
        // The id is the primary key of osr_zx, so a repeated id makes its insert fail and with it
        // the whole database. The title gets its own column; heading and text are merged into the
        // HTML page.
        const char *id, *title, *heading, *text;
    } articles[] = {
        {"2309131612001", "演示文章：如何阅读资金流向", "如何阅读资金流向",
         "演示数据：机构、私募、大户、中户与散户的持仓变化。"},
        {"2309131612002", "演示教程：全景图",
         "全景图", "演示数据：一页最多28个品种，上半部为收盘价，下半部为特大户与散户的资金线；悬停单元格可打开持仓、背离与K线窗口。"},
        {"2309131612010", "演示教程：盯盘助手", "盯盘助手",
         "演示数据：自选品种的信号转向时，盯盘助手列出时间、代码与策略；单击一行打开综合分析。"},
        // The help pages of the indicators and charts whose "?" opens one.
        {"2309031825001", "演示说明：多空线", "多空线", "演示数据：多空线在价格之上为空头区域，在价格之下为多头区域。"},
        {"2308312111001", "演示说明：特大户资金", "特大户资金", "演示数据：特大户资金线反映单笔成交最大一档的资金进出。"},
        {"2309031847001", "演示说明：大户资金", "大户资金", "演示数据：大户资金线反映大额成交的资金进出。"},
        {"2309031941001", "演示说明：散户资金", "散户资金", "演示数据：散户资金线反映小额成交的资金进出，常与价格反向。"},
        {"2309032051001", "演示说明：全景图资金", "全景图资金", "演示数据：全景图下半部的两条线为特大户与散户资金。"},
        {"2311291222001", "演示说明：资金背离图", "资金背离图",
         "演示数据：上方为收盘价，其下依次为特大户、散户与大户资金；价格与特大户资金方向相反时为背离。"},
        {"2309131612003", "演示教程：K线与资金", "K线与资金", "演示数据：主图为K线，副图为所选指标组的指标与分类资金。"},
        {"2312090010001", "演示说明：大盘趋势", "大盘趋势", "演示数据：综合指数的日K线与五类交易者的持仓变化。"},
        {"2312090010002", "演示说明：板块趋势", "板块趋势", "演示数据：所选板块的日K线与五类交易者的持仓变化。"},
    };
    for (const auto &a : articles)
        if (!insert(db, QStringLiteral("INSERT INTO osr_zx VALUES (?, ?, ?)"),
                    {QString::fromUtf8(a.id), QString::fromUtf8(a.title),
                     demoArticleHtml(QString::fromUtf8(a.heading), QString::fromUtf8(a.text))},
                    error))
            return false;

    // The [[...]] marks are stored as they stand; nothing is filled in here.
    const struct {
        const char *id, *nr;
    } params[] = {
        {"para_kx_read_1", "请解读 [[pos_pzcode]] 的K线走势（[[optotype]]）。"},
        {"para_kx_sm_1", "请说明 [[pos_pzcode]] 当前的多空信号（[[optotype]]）。"},
        {"para_kx_and_1", "请综合分析 [[pos_pzcode]] 的持仓与资金（[[optotype]]）。"},
        {"para_kx_read_2", "请简要解读 [[pos_pzcode]] 的K线（[[optotype]]）。"},
        {"para_kx_sm_2", "请简要说明 [[pos_pzcode]] 的信号（[[optotype]]）。"},
        {"para_kx_and_2", "请简要综合分析 [[pos_pzcode]]（[[optotype]]）。"},
    };
    for (const auto &p : params)
        if (!insert(db, QStringLiteral("INSERT INTO ai_params VALUES (?, ?)"),
                    {QString::fromUtf8(p.id), QString::fromUtf8(p.nr)}, error))
            return false;

    if (!insert(db, QStringLiteral("INSERT INTO ai_kbdata VALUES (?, ?, ?, ?, ?)"),
                {QStringLiteral("js_demo_1"), QStringLiteral("技术"), QStringLiteral("JS1"), QStringLiteral("演示条目"),
                 QStringLiteral("请分析 [[pos_pzcode]]。{{br}}请总结 [[pos_pzcode]]。")},
                error))
        return false;
    return true;
}

} // namespace

bool writeDemoUserDb(const QString &path, const QString &serverHost, int httpPort, QString *error)
{
    // An old file has to go first: its tables would make the CREATE TABLE statements fail.
    if (QFile::exists(path) && !QFile::remove(path)) {
        if (error)
            *error = QStringLiteral("cannot replace %1").arg(path);
        return false;
    }
    const QString name = QStringLiteral("vt_demo_userdb_%1").arg(demoSerial.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        // The inner block ends the life of this handle before removeDatabase runs; Qt warns that
        // the connection is still in use if a handle to it remains.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            // One transaction spares SQLite a separate commit to disk for each row and makes the
            // rollback below possible.
            db.transaction();
            ok = fill(db, serverHost, httpPort, error);
            if (ok)
                ok = db.commit();
            else
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Comes after the connection is closed, as some platforms refuse to delete an open file.
    if (!ok)
        QFile::remove(path);
    return ok;
}
