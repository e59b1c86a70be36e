#pragma once
// TFrm_KB_Base ("AI知识库"): the knowledge-base entries grouped by category, and the instruction
// templates of the entry clicked; a double-click copies one template to the clipboard.
#include "account/UserDb.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class QListWidget;
class QPushButton;
class QTreeWidget;

// Cuts an entry's template text into its templates: "{{br}}" and a lone CR or LF separate them,
// CR LF pairs stay inside a template; empty pieces are dropped, and one leading and one trailing
// CR LF of each template are removed. Works on the stored text as it is (no code-page trip).
QStringList SplitTemplates(const QString &stored);

class TFrm_KB_Base : public QWidget {
    Q_OBJECT
public:
    // Opens its own connection with the user database's settings; `db` may be null (tests).
    TFrm_KB_Base(const TUserDbSettings &settings, const QString &productCode, QWidget *parent = nullptr);
    ~TFrm_KB_Base() override;

    // Lists the entries whose id starts with the prefix (all for empty).
    void Query(const QString &idPrefix);
    void ShowTemplates(const QString &stored);
    void EntryClicked();
    void TemplateDoubleClicked();

    QPushButton *btn1 = nullptr;
    QTreeWidget *cxGrid1 = nullptr; // entries under one group row per category
    QListWidget *cxGrid2 = nullptr; // templates of the entry clicked
    QString LastError;              // what failed last, shown in the list's place

    // Shows "copied" only when the clipboard took the text; tests replace it.
    static void (*ShowCopied)(QWidget *owner, const QString &text);

private:
    std::unique_ptr<TUserDb> Db;
};

// Whoever opens the browser gets one, raised when already open (no menu of the terminal does).
void OpenKnowledgeBase(const TUserDbSettings &settings, const QString &productCode, QWidget *owner);
