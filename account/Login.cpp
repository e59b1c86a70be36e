#include "account/Login.h"

#include "account/Accountservices.h"
#include "common/Textinput.h"
#include "account/Fxs.h"
#include "account/Session.h"
#include "account/Startup.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Gbk.h"
#include "platform/Heap.h"
#include "platform/Trace.h"
#include "platform/WorkerThread.h"
#include "shell/Main.h"
#include "widgets/Titlebar.h"

#include <QBackingStore>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QGridLayout>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace {

// About what the demo-sized market's loads take of the heap, on the low side: more stays resident,
// unused, until the trim after the first paint, and is the sign-in's peak (at 128 MB the demo
// market's peak was a third above what it held after the trim). A larger market's loads fault in
// the rest beside them (HeapFaultAhead). The texts are inflated into mappings of their own.
constexpr size_t kLoadsPrefaultBytes = size_t(96) << 20;

// The program's own icons (Qt resources), so the dialog needs no emoji font on the desktop.
QIcon shippedIcon(const char *file)
{
    return QIcon(QStringLiteral(":/account/icons/%1.svg").arg(QLatin1String(file)));
}

QPushButton *glyphButton(QWidget *parent, const char *name, const char *icon, const QString &hint = {})
{
    auto *b = new QPushButton(parent);
    b->setIcon(shippedIcon(icon));
    b->setIconSize(QSize(20, 20));
    b->setObjectName(QString::fromLatin1(name));
    b->setFlat(true);
    b->setFixedSize(30, 30);
    b->setToolTip(hint);
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

TFrm_Login::~TFrm_Login() = default;

// A window of its own, not a child window of the main window: as the hidden main window's child,
// the main window's map on the screen waited for the sign-in step to return and then for a round
// trip through the window manager, which held its first paint back 30 to 110 ms. The dialog is
// modal to the whole application all the same, and lives as long as the sign-in step.
TFrm_Login::TFrm_Login(TForm1 &form) : QDialog(nullptr), Form(form)
{
    Q_INIT_RESOURCE(Accounticons); // the resource lives in a static library
    setObjectName(QStringLiteral("Frm_Login"));
    // Borderless, but the task bar and the window switcher still name it.
    setWindowTitle(QStringLiteral("登录"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(780, 402);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel_M = new QFrame(this);
    Panel_M->setObjectName(QStringLiteral("Panel_M"));
    Panel_M->installEventFilter(this);
    outer->addWidget(Panel_M);
    auto *row = new QHBoxLayout(Panel_M);
    row->setContentsMargins(0, 0, 0, 0);

    Image_Login = label(Panel_M, "Image_Login", QString());
    Image_Login->setFixedWidth(300);
    Image_Login->setAutoFillBackground(true);
    QPalette logo = Image_Login->palette();
    logo.setColor(QPalette::Window, QColor(20, 60, 120));
    logo.setColor(QPalette::WindowText, Qt::white);
    Image_Login->setPalette(logo);
    auto *logoLayout = new QVBoxLayout(Image_Login);
    auto *product = label(Image_Login, "Label_Product", QStringLiteral("Veltrane 8"));
    QFont big = product->font();
    big.setPixelSize(30);
    big.setBold(true);
    product->setFont(big);
    logoLayout->addStretch(1);
    logoLayout->addWidget(product, 0, Qt::AlignCenter);
    Label_bb = label(Image_Login, "Label_bb", QStringLiteral(" 8.0.2041"));
    logoLayout->addWidget(Label_bb, 0, Qt::AlignCenter);
    logoLayout->addStretch(1);
    Label_Date = label(Image_Login, "Label5", QStringLiteral("日期"));
    Label_Date->setCursor(Qt::PointingHandCursor);
    Label_Date->installEventFilter(this);
    logoLayout->addWidget(Label_Date, 0, Qt::AlignLeft);
    row->addWidget(Image_Login);

    auto *right = new QWidget(Panel_M);
    auto *grid = new QGridLayout(right);
    grid->setContentsMargins(40, 10, 10, 20);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    Button_OpenFolder = glyphButton(right, "scGPGlyphButton5", "folder", QStringLiteral("打开软件目录"));
    Button_Close = glyphButton(right, "scGPGlyphButton2", "close", QStringLiteral("关闭软件"));
    top->addWidget(Button_OpenFolder);
    top->addWidget(Button_Close);
    grid->addLayout(top, 0, 0, 1, 3);

    Glyph_User = glyphButton(right, "scGPGlyphButton3", "user");
    Edit_UserName = new QLineEdit(right);
    Edit_UserName->setObjectName(QStringLiteral("Edit_UserName"));
    Edit_UserName->setPlaceholderText(QStringLiteral("输入账号"));
    grid->addWidget(Glyph_User, 1, 0);
    grid->addWidget(Edit_UserName, 1, 1, 1, 2);

    Glyph_Password = glyphButton(right, "scGPGlyphButton1", "lock");
    Edit_Password = new QLineEdit(right);
    Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
    Edit_Password->setPlaceholderText(QStringLiteral("输入密码"));
    Edit_Password->setEchoMode(QLineEdit::Password);
    QAction *reveal = Edit_Password->addAction(shippedIcon("eye"), QLineEdit::TrailingPosition);
    reveal->setToolTip(QStringLiteral("显示密码"));
    reveal->setCheckable(true);
    connect(reveal, &QAction::toggled, this,
            [this](bool on) { Edit_Password->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    CheckBox_Rem = new QCheckBox(QStringLiteral("记住"), right);
    CheckBox_Rem->setObjectName(QStringLiteral("CheckBox_Rem"));
    {
        // The style draws the box's frame in the window colour darkened a little, which on this light
        // panel left an empty box hard to see; a darker window colour for this box alone (it paints
        // no background of its own) gives its frame the contrast of a control.
        QPalette box = CheckBox_Rem->palette();
        box.setColor(QPalette::Window, QColor(0x90, 0x90, 0x90));
        CheckBox_Rem->setPalette(box);
    }
    grid->addWidget(Glyph_Password, 2, 0);
    grid->addWidget(Edit_Password, 2, 1);
    grid->addWidget(CheckBox_Rem, 2, 2);

    Glyph_Server = glyphButton(right, "scGPGlyphButton4", "server");
    ComboBox_Server = new QComboBox(right);
    ComboBox_Server->setObjectName(QStringLiteral("ComboBox_Server"));
    ComboBox_Server->addItem(QStringLiteral("BGP线路一"), QStringLiteral("上海"));
    ComboBox_Server->addItem(QStringLiteral("BGP线路二"), QStringLiteral("深圳"));
    ComboBox_Server->setCurrentIndex(0);
    grid->addWidget(Glyph_Server, 3, 0);
    grid->addWidget(ComboBox_Server, 3, 1, 1, 2);

    auto *risk = new QHBoxLayout;
    CheckBox_FX = new QCheckBox(right);
    CheckBox_FX->setObjectName(QStringLiteral("CheckBox_FX"));
    Label_Agree = label(right, "Label4", QStringLiteral("已阅读并同意"));
    Label_RiskNotice = label(right, "Label6", QStringLiteral("《风险提示书》"));
    Label_RiskNotice->setCursor(Qt::PointingHandCursor);
    Label_RiskNotice->installEventFilter(this);
    risk->addWidget(CheckBox_FX);
    risk->addWidget(Label_Agree);
    risk->addWidget(Label_RiskNotice);
    risk->addStretch(1);
    grid->addLayout(risk, 4, 1, 1, 2);

    Label_Progress = label(right, "Label_Progress", QString());
    Label_Progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(Label_Progress, 5, 1, 1, 2);
    Button_Login = new QPushButton(QStringLiteral("登  录"), right);
    Button_Login->setObjectName(QStringLiteral("Button_Login"));
    Button_Login->setAutoDefault(false);
    Button_Login->setDefault(false);
    Button_Login->setMinimumHeight(36);
    grid->addWidget(Button_Login, 6, 1, 1, 2);
    ProgressBar_Login = new QProgressBar(right);
    ProgressBar_Login->setObjectName(QStringLiteral("ProgressBar_Login"));
    ProgressBar_Login->setRange(0, 100);
    ProgressBar_Login->setValue(0);
    ProgressBar_Login->setTextVisible(false);
    ProgressBar_Login->setMaximumHeight(6);
    grid->addWidget(ProgressBar_Login, 7, 1, 1, 2);
    grid->setRowStretch(8, 1);
    row->addWidget(right, 1);

    for (QPushButton *b : {Button_Close, Button_OpenFolder, Glyph_User, Glyph_Password, Glyph_Server})
        b->setAutoDefault(false);
    connect(Button_Login, &QPushButton::clicked, this, &TFrm_Login::Button_LoginClick);
    // Enter in either box signs in, as the button does.
    connect(Edit_Password, &QLineEdit::returnPressed, this, &TFrm_Login::Button_LoginClick);
    connect(Edit_UserName, &QLineEdit::returnPressed, this, &TFrm_Login::Button_LoginClick);
    connect(Button_Close, &QPushButton::clicked, this, &TFrm_Login::Button_CloseClick);
    connect(Button_OpenFolder, &QPushButton::clicked, this, &TFrm_Login::Button_OpenFolderClick);
}

void TFrm_Login::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrm_Login::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Once the dialog is on screen, while the user types: see prepareMainWindow.
    if (!MainWindowPrepared) {
        MainWindowPrepared = true;
        QTimer::singleShot(100, this, &TFrm_Login::prepareMainWindow);
    }
}

// The hidden main window is made ready to be shown while the user types (or, after a quick
// press, while the data stages wait on the network): its native window, its place and size, its
// style, layout, icons and fonts, rendered once into an image that is thrown away. The sign-in's
// show then maps a window whose first paint finds all of that done; nothing is shown earlier.
void TFrm_Login::prepareMainWindow()
{
    if (Form.isVisible())
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect g = MainWindowGeometry(screen->geometry().width(), screen->geometry().height());
        Form.setGeometry(g);
    }
    // The pages the sign-in's loads will write (about what the demo set takes at its peak) are
    // faulted in meanwhile on a thread of their own; the trim after the first paint gives back
    // what the loads did not take.
    if (!LoadsPrefault)
        LoadsPrefault = std::make_unique<vt::HeapPrefault>(kLoadsPrefaultBytes);
    Form.winId();
    (void)Form.grab();
    // The window's backing store at its size, its pages touched now: the first paint after the
    // show then draws into memory that is already there (a first touch costs a fault per page).
    if (QBackingStore *store = Form.backingStore()) {
        const QRect all(QPoint(), Form.size());
        store->resize(all.size());
        store->beginPaint(QRegion(all));
        if (QPaintDevice *device = store->paintDevice()) {
            QPainter painter(device);
            painter.fillRect(all, Form.palette().window());
        }
        store->endPaint();
    }
}

bool TFrm_Login::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == Label_RiskNotice) {
            Label_RiskNoticeClick();
            return true;
        }
        if (watched == Label_Date) {
            Label_DateClick();
            return true;
        }
    }
    const QEvent::Type type = event->type();
    if (watched == Panel_M &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (type == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
            Dragging = true;
            DragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
        } else if (type == QEvent::MouseMove && Dragging) {
            move(e->globalPosition().toPoint() - DragOffset);
        } else if (type == QEvent::MouseButtonRelease) {
            Dragging = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_Login::keyPressEvent(QKeyEvent *event)
{
    // Neither Enter nor Escape starts or ends anything here.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrm_Login::FormShow()
{
    CentreOnScreen(this);
    TAccountServices &svc = AccountServices(Form);
    Label_bb->setText(svc.Version);
    const TLoginSettings saved = ReadLoginSettings(LoginSettingsPath());
    Edit_UserName->setText(saved.User);
    Edit_Password->clear();
    CheckBox_Rem->setChecked(saved.SavePassword);
    if (saved.SavePassword && svc.Secrets) {
        if (auto pw = svc.Secrets->load(saved.User.trimmed()))
            Edit_Password->setText(*pw);
    }
    ComboBox_Server->setCurrentIndex(saved.ServerIndex);
    CheckBox_FX->setChecked(saved.RiskAccepted);
}

void TFrm_Login::Button_CloseClick()
{
    reject();
}

void TFrm_Login::reject()
{
    CloseRequested = true;
    if (StartupWorker)
        StartupWorker->Terminate(); // its pending request ends at once; the start-up then returns
    QDialog::reject();
}

void TFrm_Login::Label_RiskNoticeClick()
{
    Frm_FXS = new TFrm_FXS(this);
    Frm_FXS->show();
}

void TFrm_Login::Label_DateClick()
{
    // The terminal writes its own dates with dashes whatever the desktop's format, so there is
    // nothing to change on the system.
    ShowMessageText(Form, QStringLiteral("日期已完成标准化！"));
}

void TFrm_Login::Button_OpenFolderClick()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(vt::programFolder()));
}

void TFrm_Login::SetStage(const QString &text, const QString &caption)
{
    Label_Progress->setText(text);
    Button_Login->setText(caption);
}

void TFrm_Login::SetBar(int value)
{
    ProgressBar_Login->setValue(value);
    AccountServices(Form).LastProgress = value;
}

bool TFrm_Login::signIn()
{
    TAccountServices &svc = AccountServices(Form);
    const QString typedName = Edit_UserName->text();
    const QString name = TrimTyped(typedName);
    const QString password = TrimTyped(Edit_Password->text());

    if (!CheckBox_FX->isChecked()) {
        ShowMessageText(Form, QStringLiteral("请阅读并确认风险提示书"));
        return false;
    }
    // Blanks at the ends are trimmed as always; a control character that trimming leaves (a NUL
    // among them, which the password hash would not tell apart from its absence) is refused.
    const vt::TextRule typed{0, 64, true, true, false};
    for (const auto &[text, what] :
         {std::pair{name, QStringLiteral("用户名")}, std::pair{password, QStringLiteral("密码")}}) {
        const vt::TextFault fault = vt::CheckText(text, typed);
        if (fault == vt::TextFault::Unprintable || fault == vt::TextFault::TooLong) {
            ShowMessageText(Form, vt::TextFaultMessage(fault, what, typed));
            return false;
        }
    }
    // The database's waits (a busy file, a slow server) run on a worker with a connection of its
    // own: the dialog keeps painting and taking input meanwhile.
    const TUserDbSettings dbSettings = svc.Db;
    const QString product = vt::gbkToUtf16(Form.ProductCode);
    TServerInfo info;
    TSignInResult checked = TSignInResult::Refused;
    runOffGui([&] {
        TUserDb db(dbSettings, product);
        info = db.readServerInfo();
        checked = db.checkCredentials(name, password);
    });
    if (CloseRequested)
        return false;
    Form.UrlStem = vt::utf16ToGbk(info.UrlStem);
    Form.IpStr = vt::utf16ToGbk(info.IpStr);
    Form.TMainData::UrlStem = Form.UrlStem;
    const std::array<std::string, 5> lines = SplitServerLines(Form.IpStr);

    if (checked != TSignInResult::Ok) {
        ShowMessageText(Form, QStringLiteral("登录失败，请检查用户名和密码"));
        return false;
    }

    SetStage(QStringLiteral("10% 下载基础数据"), QStringLiteral("登  录 10%"));
    QCoreApplication::processEvents();
    Label_bb->setText(QStringLiteral(" ") + svc.Version);

    // The second line when chosen and present; with a single line the first one serves.
    const int index = ComboBox_Server->currentIndex() == 1 && !lines[1].empty() ? 1 : 0;
    const TServerLine chosen = ParseServerLine(lines[size_t(index)]);
    Form.ServerAddress = chosen.Host;
    Form.FileHost = FileHostForLine(Form.UrlStem, index);
    Form.StatsFileHost = FileHostForLine(Form.UrlStem, 0);
    svc.ServerLabel = index == 1 ? QStringLiteral("二") : QStringLiteral("一");
    Form.UdpPort = chosen.UdpPort;
    Form.TcpPort = chosen.TcpPort;
    Form.SpareTcpPort = 10050;
    if (svc.Steps.CreateDataClients)
        svc.Steps.CreateDataClients(Form);

    TLoginSettings saved;
    saved.User = typedName;
    saved.SavePassword = CheckBox_Rem->isChecked();
    saved.ServerIndex = ComboBox_Server->currentIndex();
    saved.RiskAccepted = CheckBox_FX->isChecked();
    // The settings file's synced write runs beside the password store and the session token's
    // database write, each of which waits on the disk too; the sign-in goes on once all are
    // done, and a failed write ends it as before.
    std::exception_ptr settingsError;
    TWorkerThread settingsWriter([&saved, &settingsError, path = LoginSettingsPath()](TWorkerThread &) {
        try {
            WriteLoginSettings(path, saved);
        } catch (...) {
            settingsError = std::current_exception();
        }
    });
    settingsWriter.Start();
    if (svc.Secrets) {
        // Without a desktop secret store the password is simply not remembered.
        if (saved.SavePassword)
            svc.Secrets->save(name, password);
        else
            svc.Secrets->erase(name);
    }

    const std::string token = MakeSessionToken(32);
    runOffGui([&] { TUserDb(dbSettings, product).writeSessionToken(name, QString::fromLatin1(token)); });
    settingsWriter.TerminateAndWait();
    if (settingsError)
        std::rethrow_exception(settingsError);
    Form.SessionToken = token;
    Form.UserName = vt::utf16ToGbk(name);
    Form.Password = vt::utf16ToGbk(password);
    return true;
}

void TFrm_Login::runOffGui(const std::function<void()> &work)
{
    QEventLoop loop;
    std::exception_ptr error;
    TWorkerThread worker([&](TWorkerThread &) {
        // However the work ends, the wait below ends with it.
        struct Done {
            QEventLoop &loop;
            ~Done() { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); }
        } done{loop};
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    });
    worker.Start();
    loop.exec();
    worker.TerminateAndWait();
    if (error)
        std::rethrow_exception(error);
}

void TFrm_Login::Button_LoginClick()
{
    TAccountServices &svc = AccountServices(Form);
    // A press while a sign-in or the start-up runs does nothing; once signed in, nothing runs twice.
    if (svc.StartupRunning || svc.SignedIn)
        return;
    svc.StartupRunning = true;
    vt::traceMark("sign-in: pressed");
    Button_Login->setEnabled(false);
    bool ok = false;
    try {
        ok = signIn();
    } catch (const TUserDbError &e) {
        vt::appendErrorLog(QStringLiteral("<login - button login> ") + UserDbLogText(e));
        ShowMessageText(Form, UserDbFaultMessage(e));
    } catch (const std::exception &e) {
        ShowMessageText(Form, QString::fromUtf8(e.what()));
    }
    if (!ok) {
        // A sign-in that stopped after its first stage was shown leaves no stage standing.
        SetStage(QString(), QStringLiteral("登  录"));
        svc.StartupRunning = false;
        Button_Login->setEnabled(true);
        return;
    }
    svc.SignedIn = true;
    vt::traceMark("sign-in: signed in");
    const TStartupProgress progress{
        [this](const QString &text, const QString &caption) { SetStage(text, caption); },
        [this](int value) { SetBar(value); },
        [this] { Button_Login->setText(QStringLiteral("登  录")); },
        [this] { accept(); },
        [this] { return CloseRequested; },
        [this](TWorkerThread *worker) { StartupWorker = worker; },
    };
    RunStagedStartup(progress, Form);
    svc.StartupRunning = false;
    Button_Login->setEnabled(true);
}
