/*
 * Keeps two small vectors, each behind its own mutex: names compared by text and guarded widget
 * pointers compared by address. Lookups are linear scans, and the lists handed out are copies, so
 * a caller walks them without holding the lock. An answer can be out of date as soon as it
 * returns.
 */
#include "shell/ViewRegistry.h"

#include <algorithm>

void TShownFormList::Add(std::string_view name)
{
    std::lock_guard lock(mutex_);
    // A second Add of a name changes nothing, so one Remove takes it out however often it was
    // added.
    if (std::find(names_.begin(), names_.end(), name) == names_.end())
        names_.emplace_back(name);
}

void TShownFormList::Remove(std::string_view name)
{
    std::lock_guard lock(mutex_);
    auto it = std::find(names_.begin(), names_.end(), name);
    if (it != names_.end())
        names_.erase(it);
}

bool TShownFormList::Contains(std::string_view name) const
{
    std::lock_guard lock(mutex_);
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

void TShownFormList::Clear()
{
    std::lock_guard lock(mutex_);
    names_.clear();
}

std::vector<std::string> TShownFormList::Names() const
{
    std::lock_guard lock(mutex_);
    return names_;
}

size_t TShownFormList::Size() const
{
    std::lock_guard lock(mutex_);
    return names_.size();
}

void TOpenFormList::Register(QWidget *form)
{
    std::lock_guard lock(mutex_);
    // Nothing is checked for duplicates here: a form registered twice needs two Unregister calls.
    forms_.emplace_back(form);
}

void TOpenFormList::Unregister(QWidget *form)
{
    std::lock_guard lock(mutex_);
    auto it = std::find_if(forms_.begin(), forms_.end(), [form](const QPointer<QWidget> &p) { return p.data() == form; });
    if (it != forms_.end())
        forms_.erase(it);
}

std::vector<QWidget *> TOpenFormList::Forms() const
{
    std::lock_guard lock(mutex_);
    std::vector<QWidget *> out;
    out.reserve(forms_.size());
    for (const auto &p : forms_)
        if (p)
            out.push_back(p.data());
    return out;
}

size_t TOpenFormList::Size() const
{
    std::lock_guard lock(mutex_);
    // Freed views stay in the vector as null entries, so they are not counted: three registered
    // and one freed gives 2.
    return size_t(std::count_if(forms_.begin(), forms_.end(), [](const QPointer<QWidget> &p) { return !p.isNull(); }));
}

bool TOpenFormList::Contains(const QWidget *form) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(forms_.begin(), forms_.end(), [form](const QPointer<QWidget> &p) { return p.data() == form; });
}
