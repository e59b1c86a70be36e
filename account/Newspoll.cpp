#include "account/Newspoll.h"

#include "platform/Gbk.h"

#include <memory>

TDateTime NewsTextToDateTime(const std::string &text)
{
    if (auto t = vt::parseDateTime(text))
        return *t;
    return *vt::encodeDateTime(2000, 1, 1);
}

TNewsSnapshot ReadNewsSnapshot(TUserDb &db, int limit)
{
    TNewsSnapshot s;
    for (const TNewsRow &r : db.readNews(limit))
        s.Rows.push_back({vt::utf16ToGbk(r.Dat), vt::utf16ToGbk(r.Lx), vt::utf16ToGbk(r.Bt), vt::utf16ToGbk(r.Nr)});
    if (!s.Rows.empty()) {
        s.HasLatest = true;
        s.LatestDate = s.Rows[0][0];
        s.LatestTitle = s.Rows[0][2];
        s.LatestBody = s.Rows[0][3];
        s.LatestStamp = NewsTextToDateTime(s.LatestDate);
    }
    return s;
}

void RunNewsPoll(TWorkerThread &thread, const std::atomic<bool> &running, const TNewsPollConfig &config,
                 const std::function<void(const TNewsSnapshot &)> &publish)
{
    std::unique_ptr<TUserDb> db;
    while (running.load() && !thread.Terminated()) {
        try {
            if (!db)
                db = std::make_unique<TUserDb>(config.Db, config.ProductCode);
            const TNewsSnapshot snapshot = ReadNewsSnapshot(*db);
            if (publish)
                thread.Synchronize([&] {
                    // A hand-over served while the thread is being stopped touches nothing.
                    if (!thread.Terminated())
                        publish(snapshot);
                });
        } catch (...) {
            // A failed poll keeps the last good news; the next poll comes at its time.
        }
        // One wait for all the slices: the stop ends it, so the thread does not wake in between.
        thread.WaitSlices(config.SliceMs, config.Slices);
    }
}
