/*
 * Shows one article from the database in its own window, or a short note when there is none.
 * ShowArticleWindow stores the wanted size and the id, then has LoadArticle read the row and fill
 * the page before the window is shown, because showEvent picks the size from what was loaded. The
 * stored HTML is kept unchanged beside the rewritten copy on screen: the rewrite turns embedded
 * media into links, and the bottom strip is decided from the stored text. A failed read goes to
 * the error log and ends in a message instead of a window.
 */
#include "account/Zxnr.h"

#include "account/Accountservices.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "shell/Main.h"
#include "shell/WebLink.h"
#include "widgets/Toplevel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

// QTextBrowser calls this for whatever a page refers to, such as images and style sheets. The
// empty answer keeps it from reading files or resources named by the article.
QVariant TArticleBrowser::loadResource(int, const QUrl &)
{
    return {};
}

// Builds the display text in one pass: the pieces between media tags are copied as they stand, and
// each media tag is replaced by a link or by nothing.
QString ArticleHtmlForDisplay(const QString &html)
{
    using RE = QRegularExpression;
    // The first alternative takes a script with its content, the second a script tag that has no
    // closing partner.
    static const RE script(QStringLiteral("<script\\b[^>]*>.*?</script\\s*>|<script\\b[^>]*/?>"),
                           RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption);
    // Matches opening tags only, so closing tags and fallback text between them stay in the
    // result.
    static const RE media(QStringLiteral("<(embed|video|iframe|object|source)\\b([^>]*)>"), RE::CaseInsensitiveOption);
    // One group for each way of quoting the value. Only one of them can be filled in a match, so
    // joining all three yields the address.
    static const RE src(QStringLiteral("\\b(?:src|data)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                        RE::CaseInsensitiveOption);
    QString out = html;
    // Scripts go first, so that a media tag written inside script text does not become a link.
    out.remove(script);
    QString result;
    qsizetype last = 0;
    for (auto it = media.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        result += QStringView(out).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const auto s = src.match(m.captured(2));
        QString url = s.hasMatch() ? s.captured(1) + s.captured(2) + s.captured(3) : QString();
        const QUrl u(url);
        // A relative address has no scheme, so its tag disappears without a link, as does a tag
        // with no address.
        if (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"))
            result +=
                QStringLiteral("<p><a href=\"%1\">▶ 播放视频（在浏览器中打开）</a></p>").arg(u.toString().toHtmlEscaped());
    }
    result += QStringView(out).mid(last);
    return result;
}

QSize ArticleWindowSize(double width, double height, const QSize &screen)
{
    // Both values below 2 are fractions of the screen: 0.5 and 0.75 on 1920x1080 give 960x810. If
    // either is 2 or more, both are taken as pixels, so 800 and 600 stay 800x600.
    if (width < 2.0 && height < 2.0)
        return {int(screen.width() * width), int(screen.height() * height)};
    return {int(width), int(height)};
}

// An empty id means that no article was named; otherwise the id was looked up and no row had it.
QString NoArticleLine(const std::string &id)
{
    return id.empty() ? QStringLiteral("此处暂无说明文章。") : QStringLiteral("暂无此教程内容。");
}

TFrm_ZX_NR::TFrm_ZX_NR(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_ZX_NR"));
    TTitleBar *title = SetUpTitledWindow(this, *this, QStringLiteral(" "), QColor(250, 91, 5));
    resize(813, 503);
    Btn_Form_Max = new QPushButton(title);
    Btn_Form_Max->setObjectName(QStringLiteral("Btn_Form_Max"));
    Btn_Form_Max->setFlat(true);
    Btn_Form_Max->setFixedSize(26, 26);
    Btn_Form_Max->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    if (auto *row = qobject_cast<QHBoxLayout *>(title->layout()))
        row->insertWidget(row->indexOf(Btn_Form_Close), Btn_Form_Max);
    connect(Btn_Form_Max, &QPushButton::clicked, this, &TFrm_ZX_NR::ToggleMaximized);
    // The title bar and its label are separate widgets, so both are watched for the double click
    // handled in eventFilter.
    Panel_Title->installEventFilter(this);
    Label_Form_Title->installEventFilter(this);

    Panel_Form->setStyleSheet(QStringLiteral("QFrame#Panel_Form { background: rgb(247,247,247); }"));
    auto *column = new QVBoxLayout(Panel_Form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scWebBrowser1 = new TArticleBrowser(Panel_Form);
    scWebBrowser1->setObjectName(QStringLiteral("scWebBrowser1"));
    // Keeps the browser from navigating by itself; a click then only reaches the handler below,
    // which passes on web addresses and ignores other schemes.
    scWebBrowser1->setOpenLinks(false);
    scWebBrowser1->setContextMenuPolicy(Qt::NoContextMenu); // no browser menu on a right click
    connect(scWebBrowser1, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            vt::openWebPage(url, this);
    });
    column->addWidget(scWebBrowser1, 1);
    Panel_Bot = new QWidget(Panel_Form);
    Panel_Bot->setObjectName(QStringLiteral("Panel_Bot"));
    Panel_Bot->setFixedHeight(15);
    Panel_Bot->setStyleSheet(QStringLiteral("background: black;"));
    auto *bot = new QHBoxLayout(Panel_Bot);
    bot->setContentsMargins(0, 0, 0, 0);
    bot->addStretch(1);
    bot->addWidget(new QSizeGrip(Panel_Bot));
    Panel_Bot->hide();
    column->addWidget(Panel_Bot);
}

// Returns false only when the database threw. An empty or unknown id still counts as loaded and
// leaves the note in the page.
bool TFrm_ZX_NR::LoadArticle(TForm1 &form)
{
    TAccountServices &svc = AccountServices(form);
    TArticle article;
    bool found = false;
    if (!ArticleId.empty())
        try {
            // The connection is opened on first use and stays in the shared services for later
            // articles. If opening throws, the pointer stays empty and the next call tries again.
            if (!svc.GuiDb)
                svc.GuiDb = std::make_unique<TUserDb>(svc.Db, vt::gbkToUtf16(form.ProductCode));
            found = svc.GuiDb->readArticle(vt::gbkToUtf16(ArticleId), &article);
        } catch (const std::exception &e) {
            vt::appendErrorLog(QStringLiteral("<zxnr - open url> ") + UserDbLogText(e));
            return false;
        }
    NoteOnly = !found;
    if (found) {
        ArticleHtml = article.Html;
        Label_Form_Title->setText(article.Title);
        scWebBrowser1->setHtml(ArticleHtmlForDisplay(ArticleHtml));
    } else {
        // A blank page would read as a fault of the window; say what is missing, in a window the
        // size of what it says rather than an empty article page.
        ArticleHtml.clear();
        Label_Form_Title->setText(QStringLiteral("帮助"));
        scWebBrowser1->setHtml(
            QStringLiteral("<p style=\"margin:0;font-size:14px\">%1</p>").arg(NoArticleLine(ArticleId).toHtmlEscaped()));
        // NoteSize reads these margins and the frame width, so they have to be set before the
        // window is shown.
        Panel_Form->layout()->setContentsMargins(16, 12, 16, 12);
        scWebBrowser1->setFrameShape(QFrame::NoFrame);
        scWebBrowser1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scWebBrowser1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The task bar names the window by its article, and Esc closes it as any other window.
    vt::setShownTitle(this, Label_Form_Title->text());
    return true;
}

void TFrm_ZX_NR::ToggleMaximized()
{
    if (Maximized) {
        Maximized = false;
        Btn_Form_Max->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
        setWindowState(RestoreState);
    } else {
        Maximized = true;
        Btn_Form_Max->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
        // Taken before maximizing, since afterwards the state to return to would be lost.
        RestoreState = windowState();
        setWindowState(Qt::WindowMaximized);
    }
}

void TFrm_ZX_NR::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example after minimizing; fitting
    // again then would discard a size the user chose.
    if (event->spontaneous())
        return;
    // The wanted size is a wish for a large screen: the window fits the free area of the
    // screen it opens on, so its title and close button stay reachable.
    const QScreen *s = vt::ownerScreen(parentWidget());
    const QSize screenSize = s ? s->size() : QSize(1920, 1080);
    vt::fitOnScreen(this, parentWidget(), NoteOnly ? NoteSize() : ArticleWindowSize(ArticleWidth, ArticleHeight, screenSize));
}

QSize TFrm_ZX_NR::NoteSize() const
{
    // The line at its natural width with a margin around it, under the title bar; wide enough for
    // the title and its two buttons.
    QTextDocument *doc = scWebBrowser1->document();
    // The width must be fixed before the height is read, because the document's size depends on
    // where its lines break.
    doc->setTextWidth(doc->idealWidth());
    const QSize text = doc->size().toSize();
    const QMargins m = Panel_Form->layout()->contentsMargins();
    const int frame = 2 * scWebBrowser1->frameWidth();
    // With side margins of 16 and no frame, a text 300 wide gives 336, while one 200 wide gives
    // 236 and is raised to 260.
    const int width = std::max(text.width() + frame + m.left() + m.right() + 4, 260);
    return {width, Panel_Title->height() + text.height() + frame + m.top() + m.bottom() + 4};
}

void TFrm_ZX_NR::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TFrm_ZX_NR::FormResize()
{
    // Tests the stored HTML, as the displayed copy no longer holds the tag. For a note the text is
    // empty, so the strip stays hidden.
    Panel_Bot->setVisible(ArticleHtml.contains(QLatin1String("<embed")));
}

bool TFrm_ZX_NR::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Panel_Title || watched == Label_Form_Title) && event->type() == QEvent::MouseButtonDblClick) {
        ToggleMaximized();
        // Consumes the double click, so the title widgets do not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShowArticleWindow(TForm1 &form, const std::string &id, double width, double height)
{
    auto *w = new TFrm_ZX_NR;
    w->ArticleWidth = width;
    w->ArticleHeight = height;
    w->ArticleId = id;
    if (!w->LoadArticle(form)) {
        // The window has no parent and was never shown, so it has to be deleted here.
        delete w;
        ShowMessageText(form, QStringLiteral("无法读取文章，请检查网络连接后重试。"));
        return;
    }
    if (QScreen *screen = vt::ownerScreen(&form))
        w->setScreen(screen);
    // The main window's, as every window of the program is: a click on the main window leaves the
    // article on top instead of burying it.
    vt::setOwnerWindow(w, &form);
    w->show();
}
