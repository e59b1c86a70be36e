/*
 * Runs the token check as one blocking loop on a worker thread, until `running` turns false or the
 * thread is terminated. The connection object is made once before the loop; without it the
 * function returns at once.
 */
#include "account/Sessionheartbeat.h"

#include "platform/ErrorLog.h"
#include "platform/Gbk.h"

#include <memory>

QString TrimTokenText(const QString &token)
{
    qsizetype b = 0, e = token.size();
    while (b < e && token[b].unicode() < 33)
        ++b;
    while (e > b && token[e - 1].unicode() < 33)
        --e;
    return token.mid(b, e - b);
}

void RunSessionHeartbeat(TWorkerThread &thread, const std::atomic<bool> &running, const TSessionHeartbeatConfig &config,
                         const std::function<std::string()> &userName, const std::function<std::string()> &token,
                         const std::function<void()> &tokenCheckFailed)
{
    std::unique_ptr<TUserDb> db;
    if (!vt::logged("<main - Thread_GX > -01", [&] { db = std::make_unique<TUserDb>(config.Db, config.ProductCode); }))
        return;
    while (running.load() && !thread.Terminated()) {
        const QString name = vt::gbkToUtf16(userName());
        const QString mine = vt::gbkToUtf16(token());
        TTokenRow row;
        bool looked = false;
        vt::logged("<main - Thread_GX > -01", [&] {
            // `looked` is set only after readToken has returned, so a failed read is not mistaken
            // for a replaced token. A missing row likewise neither stamps nor reports.
            row = db->readToken(name);
            looked = true;
        });
        if (looked && row.Found) {
            if (TrimTokenText(row.Token) == mine) {
                vt::logged("<main - Thread_GX > -02", [&] { db->stampLastSeen(name); });
            } else {
                vt::logged("<main - Thread_GX > -03", [&] {
                    if (tokenCheckFailed)
                        thread.Synchronize([&] {
                            // Checked again on the GUI thread, since a stop may have come while
                            // the call was waiting to run there.
                            if (!thread.Terminated())
                                tokenCheckFailed();
                        });
                });
            }
        }
        thread.WaitSlices(config.SleepMs, 1);
    }
}
