#pragma once
// The names the user knows the data kinds by: the captions of the "补充数据" menu.
#include <QString>

#include <string_view>

// The supplement menu's caption of a data kind ("min1" -> "补充1分钟"), a bar period the menu
// lacks by its minutes ("min60" -> "补充60分钟"), "补充数据" for any other kind.
QString SupplementCaption(std::string_view kind);
