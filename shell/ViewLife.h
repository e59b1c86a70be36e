#pragma once
// The main window's registries in a view's life, the same for every view context (the contexts are
// wired by WireMainWindowHooks): the first show puts the view among the open forms, which the theme
// broadcast reaches; the close takes it out, with the shown names it leaves behind.
#include <initializer_list>
#include <string>

class QWidget;

// A view's first show: sets shown and registers the view among the open forms. False, doing
// nothing, on every later show.
template <class Context>
bool RegisterOnFirstShow(const Context &c, QWidget *view, bool &shown)
{
    if (shown)
        return false;
    shown = true;
    if (c.registerOpen)
        c.registerOpen(view);
    return true;
}

// A view's close: it leaves the open forms, and the shown names of itself and of the views it hosts
// leave the shown forms.
template <class Context>
void UnregisterOnClose(const Context &c, QWidget *view, std::initializer_list<std::string> shownNames = {})
{
    if (c.unregisterOpen)
        c.unregisterOpen(view);
    if constexpr (requires { c.removeShown; })
        if (c.removeShown)
            for (const std::string &n : shownNames)
                c.removeShown(n);
}
