#pragma once
// Each view folder has its own context type (what its views read of the main window); the
// hooks into the main window's registries of shown and open forms are the same for all of them
// and are wired here once.
#include "shell/Main.h"

#include <string>
#include <string_view>

template <class Context>
void WireMainWindowHooks(Context &c, TForm1 *f)
{
    c.data = f;
    c.theme = &f->ThemeColors;
    c.isShown = [f](const std::string &name) { return f->IsFormShown(std::string_view(name)); };
    if constexpr (requires { c.removeShown; })
        c.removeShown = [f](const std::string &name) { f->RemoveShownForm(name); };
    c.registerOpen = [f](QWidget *w) { f->RegisterOpenForm(w); };
    c.unregisterOpen = [f](QWidget *w) { f->UnregisterOpenForm(w); };
    if constexpr (requires { c.isOpen; })
        c.isOpen = [f](const QWidget *w) { return f->OpenForms.Contains(w); };
}
