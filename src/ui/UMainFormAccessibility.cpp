// What a screen reader reads of the window: the window as a window, every field and list by the
// name of its label, the port list with the device it opens, the lamp by the state it shows, the
// status bar as such, the panels and the logo by what they hold, the two web links as links to
// the address they open; the lamp's rim not at all. What changes without the user's action (the
// status, the lamp) is announced. The keyboard: Return presses the focused button as Space does,
// and each command has a shortcut of its own (none of them changes a caption). Nothing here
// changes what the window looks like.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <iterator>
#include <utility>

#include "MakerData.h"
#include "UMainForm.h"
#include "WindowAccessibility.h"
#include "ui_UMainForm.h"

void TfrmMain::NameControlsForScreenReaders() {
    SetAccessibleRole(ui->shpLight, QAccessible::Graphic);
    SetAccessibleRole(ui->Panel6, QAccessible::StatusBar);
    ui->Panel6->setAccessibleName(QStringLiteral("Status"));
    // Every panel that holds controls is a group: a screen reader takes a bare frame for a window
    // of its own and follows no focus inside it. The two outside the group boxes are named by what
    // they hold, the three inside by their group box's title.
    SetAccessibleRole(ui->p1, QAccessible::Grouping);
    ui->p1->setAccessibleName(QStringLiteral("Module"));
    SetAccessibleRole(ui->Panel2, QAccessible::Grouping);
    ui->Panel2->setAccessibleName(QStringLiteral("Connection"));
    const std::pair<QWidget*, QGroupBox*> grouped[] = {
        {ui->p2, ui->GroupBox1}, {ui->p3, ui->GroupBox2}, {ui->p4, ui->GroupBox3}};
    for (const auto& [panel, box] : grouped) {
        SetAccessibleRole(panel, QAccessible::Grouping);
        panel->setAccessibleName(box->title().trimmed());
        // The group box around the panel only draws its frame and title: read as the panel, the
        // title would be spoken twice.
        SetAccessibleRole(box, QAccessible::Client);
        box->setAccessibleName(box->title().trimmed());
    }
    // The lamp's rim only frames the lamp, which says the state itself.
    HideFromScreenReaders(ui->Shape1);
    ui->Image1->setAccessibleName(QStringLiteral("%1 logo").arg(MakerNameEnglish));

    // The labels' own texts carry the form's spacing and capitals ("NET  ID", " Data bit").
    const std::pair<QLabel*, QWidget*> labelled[] = {
        {ui->Label1, ui->edtModel},      {ui->Label2, ui->edtVer},
        {ui->Label3, ui->edtNetID},      {ui->Label4, ui->edtNodeID},
        {ui->Label5, ui->cbxBaudRate},   {ui->Label6, ui->cbxParity},
        {ui->Label7, ui->cbxDataBit},    {ui->Label8, ui->cbxStop},
        {ui->Label9, ui->cbxBand},       {ui->Label10, ui->cbxChannel},
        {ui->Label11, ui->cbxDataRate},  {ui->Label12, ui->cbxPower},
        {ui->Label13, ui->edtFrequency},
    };
    const char* const names[] = {"Model",     "Version",   "Net ID",    "Node ID", "Baud rate",
                                 "Parity",    "Data bits", "Stop bits", "Band",    "Channel",
                                 "Data rate", "Power",     "Frequency"};
    static_assert(std::size(labelled) == std::size(names));
    for (std::size_t i = 0; i < std::size(labelled); ++i) {
        // The buddy tells a screen reader which label belongs to the field as well.
        labelled[i].first->setBuddy(labelled[i].second);
        labelled[i].second->setAccessibleName(QString::fromLatin1(names[i]));
    }
    ui->cbAutoAdd->setAccessibleName(QStringLiteral("Auto add 1"));
    ui->cbAutoAdd->setAccessibleDescription(
        QStringLiteral("Adds 1 to the Node ID after each successful SET"));
    ui->cbxComm->setAccessibleName(QStringLiteral("Port"));
    ui->shpLight->setAccessibleDescription(QStringLiteral("Port lamp"));
    // Named by their texts, which are set later; their role and action come with their kind.
    ui->Label14->setAccessibleDescription(WebPageUrl(MakerWebAddress).toString());
    ui->Label23->setAccessibleDescription(WebPageUrl(MakerShopAddress).toString());
    UpdateLampName();
}

void TfrmMain::SetUpKeyboard() {
    for (QPushButton* button : {ui->btnOpen, ui->btnSet, ui->btnRead, ui->btnDefault, ui->btnHelp})
        PressOnReturn(button);
    // Shortcuts that leave the captions as they are: Alt with the command's first letter, F1 for
    // HELP. A switched-off button ignores its shortcut as it ignores a click.
    const std::pair<QKeySequence, QPushButton*> shortcuts[] = {
        {QKeySequence(Qt::ALT | Qt::Key_O), ui->btnOpen},
        {QKeySequence(Qt::ALT | Qt::Key_R), ui->btnRead},
        {QKeySequence(Qt::ALT | Qt::Key_S), ui->btnSet},
        {QKeySequence(Qt::ALT | Qt::Key_D), ui->btnDefault},
        {QKeySequence(Qt::Key_F1), ui->btnHelp},
    };
    for (const auto& [keys, button] : shortcuts) {
        auto* shortcut = new QShortcut(keys, this);
        QPushButton* pressed = button;
        connect(shortcut, &QShortcut::activated, pressed, [pressed] { pressed->click(); });
        button->setToolTip(keys.toString(QKeySequence::NativeText));
    }
    // Shift+F10 opens the focused control's menu, as the menu key does (many keyboards have none).
    // Once the key's own handling is over: a menu opened inside it does not come up.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        QWidget* focused = focusWidget() ? focusWidget() : this;
        const QPoint at = focused->rect().center();
        QCoreApplication::postEvent(focused, new QContextMenuEvent(QContextMenuEvent::Keyboard, at,
                                                                   focused->mapToGlobal(at)));
    });
    // Band and Channel change the frequency shown beside them (after it is worked out anew: the
    // lists' own handlers come first).
    const auto frequency = [this] {
        return QStringLiteral("Frequency %1").arg(ui->edtFrequency->text());
    };
    for (QComboBox* list : findChildren<QComboBox*>())
        AnnounceItemChanges(list, list == ui->cbxBand || list == ui->cbxChannel
                                      ? std::function<QString()>(frequency)
                                      : std::function<QString()>());
    // The first control a user can work with when the window comes up (Model and Version are off
    // until a module is found).
    ui->cbxComm->setFocus(Qt::OtherFocusReason);
    // OPEN's outcome is told whatever it is, also when it is the same as last time.
    connect(ui->btnOpen, &QPushButton::clicked, this, [this] { AnnounceState(true); });
}

void TfrmMain::UpdateLampName() {
    const QString state = !FPortOpened   ? QStringLiteral("Port closed")
                          : FDeviceFound ? QStringLiteral("Module found")
                                         : QStringLiteral("Port open, no module");
    // Setting the same name again would announce nothing new, but Qt sends the event anyway.
    if (ui->shpLight->accessibleName() != state) ui->shpLight->setAccessibleName(state);
    AnnounceState(false);
}

void TfrmMain::AnnounceState(bool Always) {
    // Nothing is told before the window is there to be read.
    if (!isVisible() && !Always) {
        FAnnouncedState = StateToTell();
        return;
    }
    FAnnounceAlways = FAnnounceAlways || Always;
    if (FAnnounceDue) return;
    // Told once the change has been made whole: a module that goes away takes the port with it,
    // and only where that ends is told, not each step on the way.
    FAnnounceDue = true;
    QTimer::singleShot(0, this, &TfrmMain::TellState);
}

QString TfrmMain::StateToTell() const {
    return QStringLiteral("%1 %2.").arg(ui->lblStatus->text(), ui->shpLight->accessibleName());
}

void TfrmMain::TellState() {
    FAnnounceDue = false;
    const bool always = std::exchange(FAnnounceAlways, false);
    // The status and the lamp, as a sighted user sees them change; the presence check's ticks
    // that change nothing are not told.
    const QString told = StateToTell();
    if (!always && told == FAnnouncedState) return;
    // Not in the middle of OPEN: its outcome is told once it has ended.
    if (!always && !ui->btnOpen->isEnabled()) return;
    FAnnouncedState = told;
    AnnounceToScreenReaders(this, told);
}
