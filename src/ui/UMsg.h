// TfrmMsg: the modal message dialog through which the window's operations report their outcome.
// Made for one message and freed when it closes.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TfrmMsg;
}
class QLabel;

class TfrmMsg : public QDialog {
    Q_OBJECT

public:
    explicit TfrmMsg(QWidget* parent = nullptr);
    ~TfrmMsg() override;

    QLabel* lblMsg() const;

private:
    std::unique_ptr<Ui::TfrmMsg> ui;
};
