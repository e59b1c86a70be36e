#pragma once
// Line tests for every comma-separated record the data server sends, and the plausibility
// checks a new bar or Ostrel record passes before it is merged after the newest stored one.
#include <string_view>

// Each validator answers true when the line may be used; a failing line is dropped by its caller.
bool ValidateBarLine(std::string_view line);
bool ValidateOsrLine(std::string_view line);
bool ValidateFullsxLine(std::string_view line);
bool ValidateCc10Line(std::string_view line);
bool ValidateTickLine(std::string_view line);
bool ValidateTick2Line(std::string_view line);
bool ValidateSnapshotLine(std::string_view line);
bool ValidateTickListLine(std::string_view line);
bool ValidatePositionStatLine(std::string_view line);

// Relative difference of two numbers in percent of the larger magnitude; 0 when the smaller
// magnitude is below floor.
double PercentJump(double x, double y, double floor);

// New bar: time code (field 0) and fields 4, 7 and 8, against the stored newest values.
bool BarJumpCheck(std::string_view newTime, double newClose, double newValue7, double newExtraLarge,
                  std::string_view storedTime, double storedClose, double storedValue7, double storedExtraLarge);

// New Ostrel record: time code and fields 1, 2, 7 and 9, against the stored newest values.
bool OsrJumpCheck(std::string_view newTime, double new1, double new2, double new7, double new9,
                  std::string_view storedTime, double stored1, double stored2, double stored7, double stored9);
