/*
 * Builds the message dialog from its form and locks its size once the fonts are applied.
 */
#include "UMsg.h"

#include "FormFonts.h"
#include "ui_UMsg.h"

TfrmMsg::TfrmMsg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      ui(std::make_unique<Ui::TfrmMsg>()) {
    ui->setupUi(this);
    ApplyMsgFormFontSizes(this);
    setFixedSize(size());
}

// Defined here because unique_ptr needs the complete Ui::TfrmMsg to delete it.
TfrmMsg::~TfrmMsg() = default;

QLabel* TfrmMsg::lblMsg() const { return ui->lblMsg; }
