#include "UMainForm.h"

#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "FormFonts.h"
#include "MakerData.h"
#include "MakerLogo.h"
#include "PortDescriptions.h"
#include "UComm.h"
#include "UMsg.h"
#include "WindowAccessibility.h"
#include "ui_UMainForm.h"

// The resources live in a static library, so nothing would pull them into the program by itself.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {

constexpr Qt::WindowFlags FIXED_WINDOW_FLAGS =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

constexpr int PRESENCE_INTERVAL_MS = 2000;

// The character a key press types, as the identifier fields' key filter sees it; a null character
// for keys that type nothing (arrows, Home, function keys, Ctrl+Insert and the like).
QChar TypedCharacter(const QKeyEvent* Event) {
    const int key = Event->key();
    if (Event->modifiers() & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return QChar(char16_t(key - Qt::Key_A + 1));
        return {};
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return QChar(u'\r');
        case Qt::Key_Escape:
            return QChar(u'\x1b');
        default:
            break;
    }
    const QString text = Event->text();
    return text.isEmpty() ? QChar() : text.at(0);
}

// Keys the fields handle themselves before any character reaches the filter.
bool IsEditingOrNavigationKey(const QKeyEvent* Event) {
    switch (Event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            return false;
    }
}

// Frees the message dialog however ShowMsg is left; QPointer because the window may already have
// freed it as its child.
class DialogGuard {
public:
    explicit DialogGuard(TfrmMsg* Dialog) : FDialog(Dialog) {}
    ~DialogGuard() { delete FDialog.data(); }
    DialogGuard(const DialogGuard&) = delete;
    DialogGuard& operator=(const DialogGuard&) = delete;

private:
    QPointer<TfrmMsg> FDialog;
};

}  // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent, FIXED_WINDOW_FLAGS), ui(std::make_unique<Ui::TfrmMain>()) {
    InitResources();
    InstallWindowAccessibility();
    // Before any accessible interface of the window is made: a window to a screen reader.
    SetAccessibleRole(this, QAccessible::Window);
    ApplyMainFormFont(this);
    ui->setupUi(this);
    SetUpControls();
    ConnectEvents();
    SetUpKeyboard();
    SetUpProfileActions();
    FormCreate();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

void TfrmMain::SetUpControls() {
    NameControlsForScreenReaders();
    ApplyMainFormFontSizes(this);

    ui->Image1->setPixmap(MakerLogoPixmap());
    ui->Label15->setText(MakerNameChinese);
    ui->Label16->setText(MakerNameEnglish);
    ui->Label21->setText(QStringLiteral("TEL:") + MakerTelephone);
    ui->Label14->setText(MakerWebAddress);
    ui->Label23->setText(MakerShopAddress);

    // The panel labels take the size of their text.
    for (QLabel* label :
         {ui->Label1, ui->Label2, ui->Label3, ui->Label4, ui->Label5, ui->Label6, ui->Label7,
          ui->Label8, ui->Label9, ui->Label10, ui->Label11, ui->Label12, ui->Label13})
        label->adjustSize();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(PRESENCE_INTERVAL_MS);

    ui->edtNetID->installEventFilter(this);
    ui->edtNodeID->installEventFilter(this);
    ui->cbxComm->installEventFilter(this);

    setFixedSize(size());
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
        FitInto(screen->availableGeometry());
    }
}

void TfrmMain::ConnectEvents() {
    connect(ui->btnOpen, &QPushButton::clicked, this, &TfrmMain::btnOpenClick);
    connect(ui->btnRead, &QPushButton::clicked, this, &TfrmMain::btnReadClick);
    connect(ui->btnSet, &QPushButton::clicked, this, &TfrmMain::btnSetClick);
    connect(ui->btnDefault, &QPushButton::clicked, this, &TfrmMain::btnDefaultClick);
    connect(ui->btnHelp, &QPushButton::clicked, this, &TfrmMain::btnHelpClick);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    connect(ui->Label14, &LinkLabel::clicked, this, &TfrmMain::Label14Click);
    connect(ui->Label23, &LinkLabel::clicked, this, &TfrmMain::Label23Click);
    // Only the user's choice counts as a change; selections made by the program raise none.
    connect(ui->cbxBand, &QComboBox::activated, this, &TfrmMain::cbxBandChange);
    connect(ui->cbxChannel, &QComboBox::activated, this, &TfrmMain::cbxBandChange);
    connect(ui->cbxComm, &QComboBox::currentIndexChanged, this, &TfrmMain::UpdatePortToolTip);
}

void TfrmMain::FormCreate() {
    FComm = std::make_unique<TKVComm>();
    FComm->OnPortLost = [this] { PortLost(); };
    UpdatePortToolTip();
    ShowDefaultParams();
    EnableParamControls(false);
}

void TfrmMain::FormDestroy() {
    if (Timer1) Timer1->stop();
    FComm.reset();
}

void TfrmMain::UpdatePortToolTip() {
    if (!FComm) return;
    const int port = ui->cbxComm->currentIndex() + 1;
    const QString device = port > 0 ? FComm->DeviceName(static_cast<quint8>(port)) : QString();
    QString shown = tr("No device for this port");
    if (!device.isEmpty()) {
        // A port link shows where it leads as well as where it lies.
        const QFileInfo entry(device);
        shown = entry.isSymLink() ? QStringLiteral("%1 (%2)").arg(entry.symLinkTarget(), device)
                                  : device;
        // A port the system's device list names shows that name too.
        const auto described = SystemPortDescriptions();
        const auto known = described.find(port);
        if (known != described.end() && !known->second.FriendlyName.isEmpty())
            shown = QStringLiteral("%1: %2").arg(known->second.FriendlyName, shown);
    }
    // A screen reader reads the tooltip as the port list's description. Set as a description of
    // its own, each change would send an event that carries an object where a screen reader
    // expects text (Orca stumbles on it).
    ui->cbxComm->setToolTip(shown);
}

void TfrmMain::SetControlEnabled(QWidget* Control, bool Enabled) {
    Control->setEnabled(Enabled);
    const QList<QWidget*> children =
        Control->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        if (qobject_cast<QLabel*>(child)) child->setEnabled(Enabled);
    for (QWidget* child : children)
        if (!qobject_cast<QLabel*>(child)) child->setEnabled(Enabled);
}

void TfrmMain::EnableParamControls(bool Enabled) {
    for (QWidget* control : {static_cast<QWidget*>(ui->p1), static_cast<QWidget*>(ui->p2),
                             static_cast<QWidget*>(ui->p3), static_cast<QWidget*>(ui->p4),
                             static_cast<QWidget*>(ui->btnSet), static_cast<QWidget*>(ui->btnRead),
                             static_cast<QWidget*>(ui->btnDefault)})
        SetControlEnabled(control, Enabled);
}

void TfrmMain::ShowMsg(const QString& Text, const QString& Told) {
    auto* dialog = new TfrmMsg(this);
    DialogGuard guard(dialog);
    dialog->lblMsg()->setText(Text);
    // A screen reader reads the label's name when the dialog comes up: what only it is told comes
    // with the text, read once.
    if (!Told.isEmpty()) dialog->lblMsg()->setAccessibleName(Text + QLatin1Char(' ') + Told);
    dialog->setWindowTitle(ui->edtModel->text());
    dialog->exec();
}

void TfrmMain::ShowFailed() { ShowMsg(QStringLiteral("Operation failed!")); }

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ui->cbxComm && Event->type() == QEvent::ToolTip) {
        // A port link may have been made or changed since the entry was chosen.
        UpdatePortToolTip();
    } else if ((Watched == ui->edtNetID || Watched == ui->edtNodeID) &&
               Event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(Event);
        if (!IsEditingOrNavigationKey(key)) {
            QChar typed = TypedCharacter(key);
            if (!typed.isNull()) {
                edtNetIDKeyPress(Watched, typed);
                if (typed.isNull()) return true;
            }
        }
    }
    return QWidget::eventFilter(Watched, Event);
}
