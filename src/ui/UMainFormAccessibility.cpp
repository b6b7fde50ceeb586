// What a screen reader reads of the window: every field and list by the name of its label, the
// port list with the device it opens, the lamp by the state it shows, the status bar as such, the
// panels and the logo by what they hold, the two web links as links to the address they open; the
// lamp's rim not at all. Nothing here changes what the
// window looks like.
#include <QAccessible>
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
    // The two panels outside the group boxes, named as those are by their titles.
    SetAccessibleRole(ui->p1, QAccessible::Grouping);
    ui->p1->setAccessibleName(QStringLiteral("Module"));
    SetAccessibleRole(ui->Panel2, QAccessible::Grouping);
    ui->Panel2->setAccessibleName(QStringLiteral("Connection"));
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

void TfrmMain::UpdateLampName() {
    const QString state = !FPortOpened   ? QStringLiteral("Port closed")
                          : FDeviceFound ? QStringLiteral("Module found")
                                         : QStringLiteral("Port open, no module");
    // Setting the same name again would announce nothing new, but Qt sends the event anyway.
    if (ui->shpLight->accessibleName() != state) ui->shpLight->setAccessibleName(state);
}
