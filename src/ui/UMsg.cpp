#include "UMsg.h"

#include "FormFonts.h"
#include "WindowAccessibility.h"
#include "ui_UMsg.h"

TfrmMsg::TfrmMsg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TfrmMsg>()) {
    // An alert to a screen reader, which reads an alert's text whatever its length (a dialog's
    // only from three words on: "Operation failed!" would go unheard).
    InstallWindowAccessibility();
    SetAccessibleRole(this, QAccessible::AlertMessage);
    ui->setupUi(this);
    ApplyMsgFormFontSizes(this);
    setFixedSize(size());
}

// Defined here because unique_ptr needs the complete Ui::TfrmMsg to delete it.
TfrmMsg::~TfrmMsg() = default;

QLabel* TfrmMsg::lblMsg() const { return ui->lblMsg; }
