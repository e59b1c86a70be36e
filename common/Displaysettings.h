#pragma once
// Display settings and signal pictures of the main window.
struct TDisplaySettings {
};
