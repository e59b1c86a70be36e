/*
 * Plays the desktop's warning sound through one lazily made libcanberra context, and rings the
 * bell whenever that does not succeed. The result tells the caller which of the two was used.
 */
#include "platform/AlertSound.h"

#include "platform/ErrorLog.h"
#include "platform/ThreadChecks.h"

#include <QApplication>

#include <string>

#ifdef VT_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace vt {

namespace {

#ifdef VT_HAVE_CANBERRA
// One context for the program, made at the first alert.
class SoundContext {
public:
    ~SoundContext()
    {
        if (ctx_)
            ca_context_destroy(ctx_);
    }
    ca_context *get()
    {
        if (!ctx_ && !failed_) {
            // A failed creation is remembered, so later alerts go straight to the bell without
            // trying again.
            failed_ = ca_context_create(&ctx_) != CA_SUCCESS;
            if (failed_)
                ctx_ = nullptr;
            else
                ca_context_change_props(ctx_, CA_PROP_APPLICATION_NAME, "Veltrane 8", nullptr);
        }
        return ctx_;
    }
    // The first failure goes to the error log; the same again says nothing new.
    void report(int error)
    {
        // Compares with the last error only: codes 4, 4, 7 make two log entries, and a success in
        // between does not reset it.
        if (error == lastError_)
            return;
        lastError_ = error;
        appendErrorLog(std::string("<alert sound> the desktop's warning sound did not play (") + ca_strerror(error) +
                       "): the bell instead");
    }

private:
    ca_context *ctx_ = nullptr;
    bool failed_ = false;
    int lastError_ = CA_SUCCESS;
};
#endif

} // namespace

AlertSound playAlertSound()
{
    VT_ASSERT_GUI_THREAD();
#ifdef VT_HAVE_CANBERRA
    // Shared by all calls without a lock, which is why the function is bound to the GUI thread.
    static SoundContext sound;
    if (ca_context *ctx = sound.get()) {
        const int played = ca_context_play(ctx, 0, CA_PROP_EVENT_ID, "dialog-warning", CA_PROP_EVENT_DESCRIPTION,
                                           "alert", nullptr);
        if (played == CA_SUCCESS)
            return AlertSound::Warning;
        sound.report(played);
    }
#endif
    QApplication::beep();
    return AlertSound::Bell;
}

} // namespace vt
