/*
 * Turns a table of trading sessions into ordered lists of minute slots and answers which position
 * on the x axis a minute has. The static session table is expanded minute by minute, wrapped in
 * immutable TSessionSlots objects on the first call of SessionSlotsFor, and shared from then on.
 * The view picks a key with ChooseSessionKey, fetches its slots, and ExtractShownDay places each
 * record through IndexOf. The captions come from separate tables under the same keys, so a new
 * template needs an entry in both.
 */
#include "intraday/Fssessions.h"

#include <cstdio>

namespace fs {

namespace {

// The length is checked before any character is read, so a short key gives -1 instead of a read
// past its end.
int twoDigits(std::string_view s, size_t at)
{
    if (s.size() < at + 2 || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9')
        return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// hhmm as the number hh * 100 + mm, -1 when it is not a time of day.
int minuteNumber(std::string_view hhmm)
{
    if (hhmm.size() != 4)
        return -1;
    const int h = twoDigits(hhmm, 0), m = twoDigits(hhmm, 2);
    // These limits keep the result at 2359 or less, which is what lets it index the 2,400-entry
    // array without a further check.
    if (h < 0 || m < 0 || h > 23 || m > 59)
        return -1;
    return h * 100 + m;
}

struct TTemplateDef {
    const char *key;
    std::vector<std::pair<const char *, const char *>> sessions;
};

// A night that passes midnight is written as two sessions, because BuildMinuteSlots only counts
// hours upwards: "2100" to "0230" in one piece would add nothing. The order of the sessions is the
// order on the axis. "0230" gives 180 + 151 + 76 + 61 + 91 = 559 slots.
const std::vector<TTemplateDef> &templateDefs()
{
    static const std::vector<TTemplateDef> defs = {
        {"0230", {{"2100", "2359"}, {"0000", "0230"}, {"0900", "1015"}, {"1030", "1130"}, {"1330", "1500"}}},
        {"0100", {{"2100", "2359"}, {"0000", "0100"}, {"0900", "1015"}, {"1030", "1130"}, {"1330", "1500"}}},
        {"2300", {{"2100", "2300"}, {"0900", "1015"}, {"1030", "1130"}, {"1330", "1500"}}},
        {"1500", {{"0900", "1015"}, {"1030", "1130"}, {"1330", "1500"}}},
        {"0230y", {{"2100", "2359"}, {"0000", "0230"}}},
        {"0100y", {{"2100", "2359"}, {"0000", "0100"}}},
        {"2300y", {{"2100", "2300"}}},
    };
    return defs;
}

} // namespace

// A key that does not start with four digits leaves out as it was.
void BuildMinuteSlots(std::string_view startKey, std::string_view endKey, TSlotList &out)
{
    const int sh = twoDigits(startKey, 0), sm = twoDigits(startKey, 2);
    const int eh = twoDigits(endKey, 0), em = twoDigits(endKey, 2);
    if (sh < 0 || sm < 0 || eh < 0 || em < 0)
        return;
    char text[24];
    for (int h = sh; h <= eh; ++h) {
        // Only the first and last hour are cut: "1030" to "1130" takes 30 to 59 of hour 10 and 0
        // to 30 of hour 11, 61 slots.
        const int from = h == sh ? sm : 0, to = h == eh ? em : 59;
        for (int m = from; m <= to; ++m) {
            std::snprintf(text, sizeof text, "%.2d%.2d", h, m);
            out.emplace_back(text, 4);
        }
    }
}

std::map<std::string, TSlotList> BuildSessionTemplates()
{
    std::map<std::string, TSlotList> t;
    for (const TTemplateDef &d : templateDefs()) {
        TSlotList &slots = t[d.key];
        for (const auto &[start, end] : d.sessions)
            BuildMinuteSlots(start, end, slots);
    }
    return t;
}

int IndexOfSlot(const TSlotList &slots, std::string_view key)
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] == key)
            return int(i);
    return -1;
}

TSessionSlots::TSessionSlots(TSlotList slots) : slots_(std::move(slots))
{
    // Slot 0 is a real position, so minutes outside the list have to hold -1 rather than the zero
    // the array starts with.
    index_.fill(-1);
    // Filled from the back so that a minute listed twice maps to its first slot, as IndexOfSlot does.
    for (size_t i = slots_.size(); i-- > 0;) {
        // Reads slots_, since the parameter has been moved from. An entry that is no time of day
        // keeps its place in the list but cannot be looked up.
        const int n = minuteNumber(slots_[i]);
        if (n >= 0)
            index_[size_t(n)] = int16_t(i);
    }
}

int TSessionSlots::IndexOf(std::string_view hhmm) const
{
    const int n = minuteNumber(hhmm);
    return n < 0 ? -1 : index_[size_t(n)];
}

int TSessionSlots::IndexOfTimeCode(std::string_view timeCode) const
{
    // "2401150931" looks up "0931", slot 31 in the "1500" template.
    return timeCode.size() < 10 ? -1 : IndexOf(timeCode.substr(6, 4));
}

int TSessionSlots::NightBandEnd() const
{
    // With "2300" the band ends at slot 121. Day-only and night-only templates both give 0, and
    // PrepareIntradayView then switches the band off.
    const int i = IndexOf("0900");
    return i < 0 ? 0 : i;
}

TSessionSlotsPtr SessionSlotsFor(const std::string &key)
{
    // Built once: the templates are constants, and every window reads the same lists.
    static const std::map<std::string, TSessionSlotsPtr> all = [] {
        std::map<std::string, TSessionSlotsPtr> m;
        // The map is a temporary that lives until the loop ends, so its lists can be moved out
        // instead of copied.
        for (auto &[k, slots] : BuildSessionTemplates())
            m.emplace(k, std::make_shared<const TSessionSlots>(std::move(slots)));
        return m;
    }();
    // An unknown key gets this shared empty list, never a null pointer; PrepareIntradayView
    // dereferences the result unchecked.
    static const TSessionSlotsPtr empty = std::make_shared<const TSessionSlots>();
    auto it = all.find(key);
    return it == all.end() ? empty : it->second;
}

std::string ChooseSessionKey(TSessionButton button, const std::string &nightKey, const std::string &current)
{
    switch (button) {
    case TSessionButton::Day: return "1500";
    // The suffix is added without a check, so an empty night key gives "y", which has no template.
    // PrepareIntradayView falls back from night to all for such contracts before it calls this.
    case TSessionButton::Night: return nightKey + "y";
    case TSessionButton::All: return nightKey;
    case TSessionButton::None: break;
    }
    return current;
}

bool HasNightSession(const std::string &nightKey)
{
    return nightKey == "0230" || nightKey == "0100" || nightKey == "2300";
}

namespace {

// In these tables every entry names a slot of its own template, in axis order. 12:00 and 13:00 get
// no mark because no session contains them.
constexpr TTimeLabel k0230[] = {{"2100", "21:00"}, {"2130", ""}, {"2200", "22:00"}, {"2230", ""}, {"2300", "23:00"},
                                {"0000", "00:00"}, {"0030", ""}, {"0100", "01:00"}, {"0130", ""}, {"0200", ""},
                                {"0900", "09:00"}, {"0930", ""}, {"1000", "10:00"}, {"1030", ""}, {"1100", "11:00"},
                                {"1400", "14:00"}, {"1430", ""}, {"1500", "15:00"}};
constexpr TTimeLabel k0100[] = {{"2100", "21:00"}, {"2130", ""},      {"2200", "22:00"}, {"2230", ""},
                                {"2300", "23:00"}, {"0000", "00:00"}, {"0030", ""},      {"0900", "09:00"},
                                {"0930", ""},      {"1000", "10:00"}, {"1030", ""},      {"1100", "11:00"},
                                {"1130", ""},      {"1400", "14:00"}, {"1430", ""},      {"1500", "15:00"}};
constexpr TTimeLabel k2300[] = {{"2100", "21:00"}, {"2130", ""}, {"2200", "22:00"}, {"2230", ""},
                                {"0900", "09:00"}, {"0930", ""}, {"1000", "10:00"}, {"1030", ""},
                                {"1100", "11:00"}, {"1130", ""}, {"1400", "14:00"}, {"1430", ""},
                                {"1500", "15:00"}};
constexpr TTimeLabel k1500[] = {{"0900", "09:00"}, {"0930", ""},      {"1000", "10:00"},
                                {"1030", ""},      {"1100", "11:00"}, {"1130", "11:30"},
                                {"1400", "14:00"}, {"1430", ""},      {"1500", "15:00"}};
constexpr TTimeLabel k0230y[] = {{"2100", "21:00"}, {"2130", ""},      {"2200", "22:00"}, {"2230", ""},
                                 {"2300", "23:00"}, {"0000", "00:00"}, {"0030", ""},      {"0100", "01:00"},
                                 {"0130", ""},      {"0200", ""},      {"0230", "02:30"}};
constexpr TTimeLabel k0100y[] = {{"2100", "21:00"}, {"2130", ""},      {"2200", "22:00"}, {"2230", ""},
                                 {"2300", "23:00"}, {"0000", "00:00"}, {"0030", ""},      {"0100", "01:00"}};
constexpr TTimeLabel k2300y[] = {{"2100", "21:00"}, {"2130", "21:30"}, {"2200", "22:00"}, {"2230", "22:30"}, {"2300", "23:00"}};
// The compact window marks the full-day templates once an hour.
constexpr TTimeLabel kMini0230[] = {{"2100", "21:00"}, {"2200", ""}, {"2300", "23:00"}, {"0000", ""},
                                    {"0100", "01:00"}, {"0200", ""}, {"0900", "09:00"}, {"1000", ""},
                                    {"1100", "11:00"}, {"1400", ""}, {"1500", "15:00"}};
constexpr TTimeLabel kMini0100[] = {{"2100", "21:00"}, {"2200", ""},      {"2300", "23:00"},
                                    {"0000", ""},      {"0900", "09:00"}, {"1000", ""},
                                    {"1100", "11:00"}, {"1400", ""},      {"1500", "15:00"}};
constexpr TTimeLabel kMini2300[] = {{"2100", "21:00"}, {"2200", "22:00"}, {"0900", "09:00"}, {"1000", "10:00"},
                                    {"1100", "11:00"}, {"1400", "14:00"}, {"1500", "15:00"}};

} // namespace

// The spans point into constants with static lifetime, so callers may keep them. compact matters
// only for the three full-day keys.
std::span<const TTimeLabel> TimeAxisTable(std::string_view key, bool compact)
{
    if (key == "0230")
        return compact ? std::span<const TTimeLabel>(kMini0230) : std::span<const TTimeLabel>(k0230);
    if (key == "0100")
        return compact ? std::span<const TTimeLabel>(kMini0100) : std::span<const TTimeLabel>(k0100);
    if (key == "2300")
        return compact ? std::span<const TTimeLabel>(kMini2300) : std::span<const TTimeLabel>(k2300);
    if (key == "1500")
        return k1500;
    if (key == "0230y")
        return k0230y;
    if (key == "0100y")
        return k0100y;
    if (key == "2300y")
        return k2300y;
    return {};
}

} // namespace fs
