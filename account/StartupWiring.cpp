// The start-up's calls bound to the layers below the account layer.
#include "account/Accountservices.h"

#include "common/Codetable.h"
#include "common/Commbk.h"
#include "common/Commvcl.h"
#include "common/Reftables.h"
#include "data/Barperiods.h"
#include "data/Bulkload.h"
#include "shell/Main.h"

TStartupSteps DefaultStartupSteps()
{
    TStartupSteps s;
    s.DownloadCodeTable = [](TForm1 &f) {
        if (f.DataHttpClient)
            DownloadCodeTable([&f] { return f.DataHttpClient->HttpGetAnsiText(CodeTableUrl(f.FileHost)); });
    };
    s.LoadCodeTable = [](TForm1 &f) { LoadCodeTable(f); };
    s.LoadSectorDefs = [](TForm1 &f) { LoadSectorDefs(f); };
    s.CreateDataClients = [](TForm1 &f) { CreateDataClients(f); };
    // The start-up runs the bulk stages at once: each load goes through clients of its own.
    s.InitialBC = [](TForm1 &f, const std::string &kind) {
        const TOwnDataClients own = CopyDataClients(f);
        Initial_BC(f, kind, own.Clients());
    };
    s.BuildMergedPeriods = [](TForm1 &f, const std::string &pair) { BuildMergedPeriods(f, pair); };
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
