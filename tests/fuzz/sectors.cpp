// The sector file ("block.ini") into the sector table: every sector is a "block_" section with
// its name and product keys, listed once and in file order, "dp" always last, and a second load
// gives the same table.
#include "tests/fuzz/Fuzz.h"

#include "common/Commbk.h"
#include "platform/IniFile.h"
#include "tests/support/Files.h"

#include <set>

namespace {

// Equality over the sector definitions and the four lookup members, so a difference in any of them
// counts. The size test comes first because the loop indexes both lists by the same i.
bool sameTable(const TSectorTable &a, const TSectorTable &b)
{
    if (a.SectorDefs.size() != b.SectorDefs.size())
        return false;
    for (size_t i = 0; i < a.SectorDefs.size(); ++i)
        if (a.SectorDefs[i].Id != b.SectorDefs[i].Id || a.SectorDefs[i].ChineseName != b.SectorDefs[i].ChineseName ||
            a.SectorDefs[i].Codes != b.SectorDefs[i].Codes)
            return false;
    return a.SectorIds == b.SectorIds && a.SectorProductsById == b.SectorProductsById &&
           a.SectorNameById == b.SectorNameById && a.SectorIdByName == b.SectorIdByName;
}

} // namespace

VT_FUZZ_TARGET(sectors)
{
    vtfuzz::setUpProcess();
    // Kept without the extension: the file is written to the stem plus ".ini", while the loader is
    // handed the bare stem.
    static const QString stem = vtfuzz::settingsFolder() + "block";
    static const std::string stemText = stem.toStdString();
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    FUZZ_CHECK(vttest::writeFile(stem + ".ini", text));

    TSectorTable table;
    LoadSectorDefs(table, stemText);
    // The composite entry has an id but no definition, so two sectors give three ids and a file
    // with none still gives one, which keeps back() valid below.
    FUZZ_CHECK(table.SectorIds.size() == table.SectorDefs.size() + 1);
    FUZZ_CHECK(table.SectorIds.back() == CompositeIndexCode);
    FUZZ_CHECK(table.SectorProductsById.at("dp") == IndexProductKeys);
    std::set<std::string> ids;
    // A separate parse of the same bytes, against which the loaded names are compared.
    vt::IniFile ini;
    ini.parse(text);
    for (size_t i = 0; i < table.SectorDefs.size(); ++i) {
        const TSectorDef &s = table.SectorDefs[i];
        FUZZ_CHECK(s.Id.compare(0, 6, "block_") == 0 && s.Id == table.SectorIds[i]);
        // insert reports false for an id already in the set, so a repeated section fails here.
        FUZZ_CHECK(ids.insert(s.Id).second);
        FUZZ_CHECK(s.ChineseName == ini.value(s.Id, "chinese_name"));
        FUZZ_CHECK(s.ChineseName.size() <= vt::IniFile::MaxValueBytes);
        FUZZ_CHECK(table.SectorProductsById.at(s.Id) == s.Codes);
        for (const std::string &key : s.Codes)
            FUZZ_CHECK(key.find(',') == std::string::npos);
    }
    // The second load goes into a filled table, so entries appended instead of replaced would show
    // as a difference.
    TSectorTable twice = table;
    LoadSectorDefs(twice, stemText);
    FUZZ_CHECK(sameTable(twice, table));
    return 0;
}
