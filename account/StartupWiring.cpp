// The start-up's calls bound to the layers below the account layer.
#include "account/Accountservices.h"

#include "common/Codetable.h"
#include "common/Commbk.h"
#include "common/Commvcl.h"
#include "common/Reftables.h"
#include "data/Barperiods.h"
#include "data/Bulkload.h"
#include "data/Bulkblockloader.h"
#include "shell/Main.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

TStartupSteps DefaultStartupSteps(TAccountServices &svc)
{
    TStartupSteps s;
    // Runs on the start-up's worker: the services it reports to are bound here, not looked up there.
    s.DownloadCodeTable = [&svc](TForm1 &f) {
        int &saveError = svc.CodeTableSaveError;
        saveError = 0;
        if (f.DataHttpClient)
            DownloadCodeTable([&f] { return f.DataHttpClient->HttpGetAnsiText(CodeTableUrl(f.FileHost)); },
                              CodeTableFile, &saveError);
    };
    s.LoadCodeTable = [](TForm1 &f) { LoadCodeTable(f); };
    s.LoadSectorDefs = [](TForm1 &f) { LoadSectorDefs(f); };
    s.CreateDataClients = [](TForm1 &f) { CreateDataClients(f); };
    // The start-up runs the bulk stages at once: each load goes through clients of its own. A
    // derived period is built beside its source's parse, on the parsing threads; its own stage
    // then builds only the contracts the load did not bring. (That stage waits for the source's
    // load, which hands the list over.)
    struct Along {
        std::mutex lock;
        std::map<std::string, vtdata::TDerivedAlong> bySource;
    };
    const auto along = std::make_shared<Along>();
    s.InitialBC = [along, &svc](TForm1 &f, const std::string &kind) {
        const TOwnDataClients own = CopyDataClients(f);
        vtdata::TDerivedAlong *derived = nullptr;
        if (const TDerivedPeriod *p = DerivedPeriodFrom(kind)) {
            std::lock_guard<std::mutex> hold(along->lock);
            derived = &along->bySource[kind];
            *derived = {p->Target, p->Build, {}};
        }
        TBulkOutcome outcome;
        Initial_BC(f, kind, own.Clients(), derived, &outcome);
        if (outcome.asked) {
            std::lock_guard<std::mutex> hold(svc.BulkOutcomesLock);
            svc.BulkOutcomes[kind] = std::move(outcome);
        }
    };
    s.BuildMergedPeriods = [along](TForm1 &f, const std::string &pair) {
        std::vector<std::string> built;
        if (const TDerivedPeriod *p = DerivedPeriodOf(pair)) {
            std::lock_guard<std::mutex> hold(along->lock);
            if (const auto it = along->bySource.find(p->Source); it != along->bySource.end())
                built = std::exchange(it->second.Codes, {});
        }
        BuildMergedPeriods(f, pair, std::move(built));
    };
    s.BuildIndexDataSets = [](TForm1 &f, const std::string &kind) { f.BuildIndexDataSets(kind); };
    s.CreateIconSettings = [](TForm1 &f) { f.CreateIconSettings(); };
    s.LoadIconSettings = [](TForm1 &f) { f.LoadIconSettings(); };
    s.LoadYlzcTable = [](TForm1 &f) {
        if (!f.DataHttpClient)
            return;
        LoadYlzcText(f.DataHttpClient->HttpGetText("http://" + f.FileHost + "/userdata/ylzc.min"), f.YlzcLevels);
    };
    s.ApplyToolbarVisibility = [](TForm1 &f) { f.ApplyToolbarVisibility(); };
    s.ApplyLeftLogoSetting = [](TForm1 &f) { f.ApplyLeftLogoSetting(); };
    s.LoadLayoutSettings = [](TForm1 &f) { f.LoadLayoutSettings(); };
    s.ShowUpdateLog = [](TForm1 &f) { f.ShowUpdateLog(); };
    s.DpiScale = [] { return GetDpiScale(); };
    return s;
}
