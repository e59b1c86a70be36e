#pragma once
// TFrm_ZX_NR: one stored article (a tutorial or an indicator's help page) shown as rich text.
// The page is rendered by QTextBrowser, which runs no script and here loads no resource at all:
// no local file, no network. Links open in the desktop's browser; an embedded video becomes
// such a link.
#include "widgets/Titlebar.h"

#include <QTextBrowser>
#include <QWidget>

class QPushButton;
class TForm1;

// The browser of the article window: every resource the page names is refused.
class TArticleBrowser : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl &name) override;
};

// Turns what only a browser engine could play (<embed>, <video>, <iframe>, <object> with an
// http(s) source) into plain links, and drops <script> elements with their content.
QString ArticleHtmlForDisplay(const QString &html);

// The window size for the wanted width and height: fractions of the screen when both are
// below 2, else pixels (both truncated toward zero).
QSize ArticleWindowSize(double width, double height, const QSize &screen);

// What the window says in place of an article: for a "?" that has none (an empty id) and for
// an id the user database does not hold. One line, without the id, which tells a trader nothing.
QString NoArticleLine(const std::string &id);

class TFrm_ZX_NR : public QWidget, public TTitledParts {
    Q_OBJECT
public:
    explicit TFrm_ZX_NR(QWidget *parent = nullptr);

    // Reads ArticleId through the user database; false when the database could not be read.
    bool LoadArticle(TForm1 &form);
    void ToggleMaximized();

    bool Maximized = false;
    Qt::WindowStates RestoreState = Qt::WindowNoState;
    double ArticleWidth = 0.5;
    double ArticleHeight = 0.6;
    std::string ArticleId;
    QString ArticleHtml;
    // No article to show: the window holds one line and is sized to it, not to the wanted size.
    bool NoteOnly = false;

    QPushButton *Btn_Form_Max = nullptr;
    TArticleBrowser *scWebBrowser1 = nullptr;
    QWidget *Panel_Bot = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormResize();
    QSize NoteSize() const;
};

// The main window's article hook: a new window per request; a database failure shows a message.
// An empty id is a "?" without an article: the window says so in one line.
void ShowArticleWindow(TForm1 &form, const std::string &id, double width, double height);
