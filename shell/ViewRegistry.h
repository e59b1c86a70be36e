#pragma once
// The main window's registries of views: the instance names on the page on screen
// (ShownForms), which view workers read on their own threads to choose their pace, and the
// open view windows (OpenForms), which the theme broadcast walks.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Instance names in registration order, no duplicates, compared byte by byte with case.
// Every operation holds the lock for its whole length, so a reader never sees a half change.
class TShownFormList {
public:
    void Add(std::string_view name);
    void Remove(std::string_view name);
    bool Contains(std::string_view name) const;
    void Clear();
    std::vector<std::string> Names() const;
    size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

// Open views in registration order. Entries are guarded pointers: a view freed without
// unregistering drops out instead of dangling.
class TOpenFormList {
public:
    void Register(QWidget *form);
    void Unregister(QWidget *form);
    std::vector<QWidget *> Forms() const;
    size_t Size() const;
    bool Contains(const QWidget *form) const;

private:
    mutable std::mutex mutex_;
    std::vector<QPointer<QWidget>> forms_;
};
