/*
 * Builds the sector table from an INI file and a fixed composite sector. Sections become
 * definitions first, then the maps by id and by name are filled from them, and the composite goes
 * in last. It is found through the maps and the id list but has no entry in SectorDefs.
 */
#include "common/Commbk.h"

#include "platform/Gbk.h"
#include "platform/IniFile.h"

// Keys of one-letter products end in "2" because ProductKeyOf takes two characters: "m2405" gives
// "m2".
const TTextList IndexProductKeys = {"CF", "FG", "MA", "OI", "PF", "RM", "SA", "SR", "TA", "a2", "al", "bu",
                                    "c2", "cs", "cu", "eb", "eg", "fu", "hc", "i2", "j2", "jm", "l2", "m2",
                                    "p2", "pg", "pp", "rb", "ru", "sp", "ss", "v2", "y2", "zn"};

const std::string &CompositeIndexName()
{
    static const std::string name = vt::gbk("商品大盘");
    return name;
}

TTextList SplitCodeList(std::string_view text, std::string_view separator)
{
    TTextList out;
    if (text.empty())
        return out;
    if (separator.empty()) {
        out.emplace_back(text);
        return out;
    }
    size_t start = 0;
    for (;;) {
        const size_t p = text.find(separator, start);
        if (p == std::string_view::npos) {
            if (start < text.size())
                out.emplace_back(text.substr(start));
            break;
        }
        out.emplace_back(text.substr(start, p - start));
        start = p + separator.size();
    }
    return out;
}

void ReadSectorDefs(std::string_view stem, std::vector<TSectorDef> &out)
{
    QString path = vt::gbkToUtf16(stem) + QStringLiteral(".ini");
    // Done after decoding, since in GBK the byte of a backslash can be the second half of a
    // character.
    path.replace(u'\\', u'/');
    const vt::IniFile ini(path);
    out.clear();
    for (const std::string &section : ini.sections()) {
        if (section.compare(0, 6, "block_") != 0)
            continue;
        TSectorDef def;
        def.Id = section;
        def.ChineseName = ini.value(section, "chinese_name");
        def.Codes = SplitCodeList(ini.value(section, "code"), ",");
        out.push_back(std::move(def));
    }
}

void LoadSectorDefs(TSectorTable &table, std::string_view stem)
{
    // Filled aside and moved in at the end, so an exception on the way leaves the caller's table
    // as it was.
    TSectorTable t;
    ReadSectorDefs(stem, t.SectorDefs);
    for (const TSectorDef &s : t.SectorDefs) {
        t.SectorProductsById[s.Id] = s.Codes;
        t.SectorIds.push_back(s.Id);
        t.SectorNameById[s.Id] = s.ChineseName;
        t.SectorIdByName[s.ChineseName] = s.Id;
    }
    // Section ids begin with "block_", so "dp" cannot collide with one. Registered last, it wins
    // the name entry should a file sector carry the same name.
    const std::string dp(CompositeIndexCode);
    t.SectorProductsById[dp] = IndexProductKeys;
    t.SectorNameById[dp] = CompositeIndexName();
    t.SectorIdByName[CompositeIndexName()] = dp;
    t.SectorIds.push_back(dp);
    table = std::move(t);
}
