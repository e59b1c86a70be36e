#pragma once
// Trading-session templates of the intraday windows: the minute slots of a trading day (the x axis
// of every intraday chart), the template key chosen by the day / night / all buttons, the slot of a
// record's minute, and the captions of the time axis.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fs {

// Time keys "hhmm" in the order of the trading day (the night session first, "1500" last).
using TSlotList = std::vector<std::string>;

// Appends the slots of one session, both ends included ("0900", "1015" gives 76 slots).
void BuildMinuteSlots(std::string_view startKey, std::string_view endKey, TSlotList &out);

// The seven templates: "0230", "0100", "2300", "1500" and the night-only "0230y", "0100y", "2300y".
std::map<std::string, TSlotList> BuildSessionTemplates();

// Position of the first entry equal to key, -1 when none (a linear search).
int IndexOfSlot(const TSlotList &slots, std::string_view key);

// A slot list with its look-up from minute to slot index: an array over the 2,400 hhmm values, so
// placing a record costs one read instead of a search through the list.
class TSessionSlots {
public:
    TSessionSlots() { index_.fill(-1); }
    explicit TSessionSlots(TSlotList slots);
    const TSlotList &Slots() const { return slots_; }
    int Count() const { return int(slots_.size()); }
    bool Empty() const { return slots_.empty(); }
    // Slot of a four-character key "hhmm"; -1 for a key that is not a slot or not a time.
    int IndexOf(std::string_view hhmm) const;
    // Slot of the minute of a ten-character time code yyMMddhhmm (characters 7 to 10).
    int IndexOfTimeCode(std::string_view timeCode) const;
    // Where the night band ends: the slot of "0900", 0 when it is not a slot.
    int NightBandEnd() const;

private:
    TSlotList slots_;
    std::array<int16_t, 2400> index_{};
};
using TSessionSlotsPtr = std::shared_ptr<const TSessionSlots>;

// The slots of a template key; an empty list for a key without a template (nothing is inserted).
TSessionSlotsPtr SessionSlotsFor(const std::string &key);

enum class TSessionButton { None, Day, Night, All };

// Template key for the pressed button: "1500" (日), night key + "y" (夜), night key (全); None keeps current.
std::string ChooseSessionKey(TSessionButton button, const std::string &nightKey, const std::string &current);

// Whether a contract with this night key trades at night ("0230", "0100", "2300").
bool HasNightSession(const std::string &nightKey);

struct TTimeLabel {
    const char *slot;
    const char *caption; // "" adds a mark without text
};

// Captions of the bottom axis for a template key; the compact window marks the three full-day
// templates once an hour. Empty for a key without a table.
std::span<const TTimeLabel> TimeAxisTable(std::string_view key, bool compact);

} // namespace fs
