#pragma once
// What the benches that follow the terminal's memory through a session share: the heap's own
// figures (in use, free, its free top, its resident part, each arena), where the rest of the
// resident set lies, the peak resident set of a step (the kernel's high-water mark, reset before
// it), and the pages a user opens, clicked on the main window's own toolbar and menus.
#include "shell/Main.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#include <unistd.h>

namespace vtbench {

// One arena of the allocator: the memory it has from the system and what of it is free.
struct ArenaFigures {
    double systemMiB = 0, freeMiB = 0;
};

// The heap as the allocator and the system see it, in MiB.
struct HeapFigures {
    double inUse = 0;     // handed out
    double free = 0;      // free blocks, the top included
    double topFree = 0;   // the free top, which a trim gives back
    double resident = 0;  // of the heap's own mapping ([heap])
    double anonOther = 0; // resident anonymous memory outside the heap (stacks, the inflater's mappings)
    double files = 0;     // resident file pages (the program, its libraries, fonts)
    std::vector<ArenaFigures> arenas;
};

// The arenas of malloc_info's report: each <heap nr=...> with its free blocks and system size.
inline std::vector<ArenaFigures> arenaFigures()
{
    std::vector<ArenaFigures> arenas;
#if defined(__GLIBC__)
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    if (!f)
        return arenas;
    malloc_info(0, f);
    std::fclose(f);
    // Only the arenas' own lines (the totals after the last arena are the process's).
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")) != nullptr;) {
        const char *end = std::strstr(at, "</heap>");
        if (!end)
            break;
        ArenaFigures a;
        for (const char *p = at; p < end; ++p) {
            double count = 0, bytes = 0;
            if (std::sscanf(p, "<total type=\"fast\" count=\"%lf\" size=\"%lf\"", &count, &bytes) == 2 ||
                std::sscanf(p, "<total type=\"rest\" count=\"%lf\" size=\"%lf\"", &count, &bytes) == 2)
                a.freeMiB += bytes / 1048576.0;
            else if (std::sscanf(p, "<system type=\"current\" size=\"%lf\"", &bytes) == 1)
                a.systemMiB = bytes / 1048576.0;
        }
        arenas.push_back(a);
        at = end;
    }
    std::free(text);
#endif
    return arenas;
}

// Resident pages by kind of mapping, from /proc/self/smaps: the heap's, other anonymous ones,
// those of files.
inline void residentByMapping(HeapFigures &h)
{
    FILE *f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return;
    char line[512];
    enum { Heap, Anon, File } kind = Anon;
    while (std::fgets(line, sizeof line, f)) {
        const char *dash = std::strchr(line, '-'), *space = std::strchr(line, ' ');
        if (dash && space && dash < space) {
            // "from-to perms offset dev inode [path]": the path is the sixth field
            char path[256] = "";
            std::sscanf(line, "%*s %*s %*s %*s %*s %255s", path);
            kind = std::strcmp(path, "[heap]") == 0 ? Heap : (path[0] == '/' ? File : Anon);
        } else if (std::strncmp(line, "Rss:", 4) == 0) {
            const double mib = std::atof(line + 4) / 1024.0;
            (kind == Heap ? h.resident : kind == File ? h.files : h.anonOther) += mib;
        }
    }
    std::fclose(f);
}

inline HeapFigures heapFigures()
{
    HeapFigures h;
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    h.inUse = double(m.uordblks) / 1048576.0;
    h.free = double(m.fordblks) / 1048576.0;
    h.topFree = double(m.keepcost) / 1048576.0;
#endif
    residentByMapping(h);
    h.arenas = arenaFigures();
    return h;
}

// The peak resident set from here on: the kernel's high-water mark is set back to the resident
// set now ("5" to clear_refs).
inline void resetPeakResident()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::write(fd, "5", 1) != 1) {
        }
        ::close(fd);
    }
}

// A page as the tour opens it: its toolbar button when the toolbar shows it, else its menu item,
// or a tab of a page (the positions, the third tab of the quotes' page).
struct PageOpener {
    const char *label;
    const char *button; // the toolbar button's name
    const char *action; // the menu item's, for a button the toolbar hides
    int tab = -1;       // a tab of PageControl_HQ, after its page is opened
};

// The tour's pages in its order (scripts/tourlib/pages.py).
// clang-format off
inline const PageOpener kPages[] = {
    {"quotes", "Button_Tool_HQ_2", "mButton_HQ1"},
    {"funds", "Button_Tool_HQ_3", "mButton_HQ2"},
    {"kline", "Button_Tool_JS_1", "mButton_JS1"},
    {"intraday", "Button_Tool_JS_4", "mButton_JS4"},
    {"sectors", "Button_Tool_JS_5", "mButton_JS5"},
    {"themes", "Button_Tool_RD_1", "mButton_RD1"},
    {"panorama", "Button_Tool_RD_2", "mButton_RD2"},
    {"positions", "Button_Tool_HQ_2", "mButton_HQ1", 2},
    {"combo-panorama", "Button_Tool_YM_2", "mButton_YM1"},
    {"combo-trend", "Button_Tool_YM_3", "mButton_YM2"},
    {"combo-follow", "Button_Tool_YM_4", "mButton_YM3"},
    {"combo-standard", "Button_Tool_YM_5", "mButton_YM4"},
};
// clang-format on

// A left click at pos of w, through the application as the window system's click comes (the
// idle heap trim, which watches the application's input, sees a user).
inline void clickAt(QWidget *w, QPoint pos)
{
    const QPointF local(pos), global(w->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Opens the page as a user does. False when the main window offers neither way to it.
inline bool openPage(TForm1 &form, const PageOpener &page)
{
    auto *button = form.findChild<QToolButton *>(QString::fromLatin1(page.button));
    if (button && button->isVisible()) {
        clickAt(button, button->rect().center());
    } else if (auto *item = form.findChild<QAction *>(QString::fromLatin1(page.action))) {
        clickAt(&form, QPoint(1, 1)); // the menu's click, as the idle trim meets it
        item->trigger();
    } else {
        return false;
    }
    if (page.tab >= 0) {
        QApplication::processEvents();
        if (!form.PageControl_HQ || page.tab >= form.PageControl_HQ->count())
            return false;
        QTabBar *tabs = form.PageControl_HQ->tabBar();
        clickAt(tabs, tabs->tabRect(page.tab).center());
    }
    return true;
}

} // namespace vtbench
