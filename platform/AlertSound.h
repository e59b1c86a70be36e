#pragma once
// The alert sound of the watch assistant: the desktop's warning sound, event "dialog-warning" of
// the freedesktop sound theme played through libcanberra, where a sound device takes it; else the
// display's bell (a build without libcanberra always rings the bell).

namespace vt {

enum class AlertSound {
    Warning, // the sound theme's warning sound went to a sound device
    Bell,    // no device, no theme file or no libcanberra: the bell
};

// Starts the sound once and returns at once (it plays on its own thread). GUI thread.
AlertSound playAlertSound();

} // namespace vt
