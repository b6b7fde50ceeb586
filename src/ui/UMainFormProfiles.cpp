// Profiles in the window: the panel saved as a profile file and a profile loaded into the panel,
// in the format that pelliwend-cli's read --save writes and write --from reads. Reached from the
// window's context menu, Ctrl+S and Ctrl+O, and by dropping a profile file onto the window.
// Loading only fills the panel: what reaches the module is still up to SET. A file dialog, the menu
// or a loaded file's message asked for while an exchange waits would open in the middle of it
// (its wait runs the window's events) and hold it up for as long as it stays open: they wait
// until the exchange, and the message it ends with, are over.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include "Profile.h"
#include "UComm.h"
#include "UMainForm.h"
#include "WindowAccessibility.h"
#include "ui_UMainForm.h"

namespace {

const QString PROFILE_FILTER = QStringLiteral("Profiles (*.json);;All files (*)");

// How often a waiting action looks whether the window has become free.
constexpr int IDLE_CHECK_MS = 20;
// How long after a menu opened from the keyboard its first item is chosen.
constexpr int MENU_ITEM_AFTER_MS = 150;

// The one local file of a drag, or empty.
QString DroppedFile(const QMimeData* Data) {
    if (!Data || !Data->hasUrls() || Data->urls().size() != 1) return {};
    const QUrl url = Data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

void TfrmMain::SetUpProfileActions() {
    FSaveProfile = new QAction(QStringLiteral("Save profile..."), this);
    FSaveProfile->setObjectName(QStringLiteral("actSaveProfile"));
    FSaveProfile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(FSaveProfile, &QAction::triggered, this, &TfrmMain::SaveProfileClick);
    FLoadProfile = new QAction(QStringLiteral("Load profile..."), this);
    FLoadProfile->setObjectName(QStringLiteral("actLoadProfile"));
    FLoadProfile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(FLoadProfile, &QAction::triggered, this, &TfrmMain::LoadProfileClick);
    // Added to the window so that their shortcuts work wherever the focus is inside it.
    addAction(FSaveProfile);
    addAction(FLoadProfile);
    setAcceptDrops(true);
}

bool TfrmMain::SaveProfileTo(const QString& Path) {
    // A list without a selection would be saved as a code no value stands for.
    const QString unselected = UnselectedListName();
    if (!unselected.isEmpty()) {
        ShowMsg(QStringLiteral("Select a value for %1.").arg(unselected));
        return false;
    }
    TModuleParams params{};
    CollectParams(params);
    QSaveFile file(Path);
    if (file.open(QIODevice::WriteOnly) && file.write(ProfileJson(params)) >= 0 && file.commit()) {
        // A sighted user sees the dialog close on a saved file; a screen reader's user is told.
        AnnounceToScreenReaders(
            this, QStringLiteral("Profile saved as %1.").arg(QFileInfo(Path).fileName()));
        return true;
    }
    ShowMsg(
        QStringLiteral("Cannot save %1: %2").arg(QFileInfo(Path).fileName(), file.errorString()));
    return false;
}

bool TfrmMain::LoadProfileFrom(const QString& Path) {
    // The message names the file without its folders: the dialog has room for a line or two.
    const QString name = QFileInfo(Path).fileName();
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMsg(QStringLiteral("Cannot read %1: %2").arg(name, file.errorString()));
        return false;
    }
    const TProfileResult profile = ReadProfile(file.readAll(), name);
    if (!profile.Ok) {
        ShowMsg(profile.Error);
        return false;
    }
    // Fields the profile leaves out keep what the panel shows.
    TModuleParams params{};
    CollectParams(params);
    profile.Edits.ApplyTo(params);
    ShowParams(params);
    // A sighted user sees the panel change as the dialog closes; a screen reader's user is told.
    AnnounceToScreenReaders(this, QStringLiteral("Profile %1 loaded.").arg(name));
    return true;
}

void TfrmMain::WhenIdle(std::function<void()> Action) {
    FWhenIdle.push_back(std::move(Action));
    RunWhenIdle();
}

void TfrmMain::RunWhenIdle() {
    FIdleCheckDue = false;
    while (!FWhenIdle.empty()) {
        if (FComm->Busy() || QApplication::activeModalWidget() ||
            QApplication::activePopupWidget()) {
            if (!FIdleCheckDue) {
                FIdleCheckDue = true;
                QTimer::singleShot(IDLE_CHECK_MS, this, &TfrmMain::RunWhenIdle);
            }
            return;
        }
        const std::function<void()> next = std::move(FWhenIdle.front());
        FWhenIdle.erase(FWhenIdle.begin());
        next();
    }
}

void TfrmMain::SaveProfileClick() {
    if (FComm->Busy()) {
        WhenIdle([this] { SaveProfileClick(); });
        return;
    }
    const FocusComesBack focusBack;  // also when the dialog closes with Return
    QFileDialog dialog(this, QStringLiteral("Save profile"), FProfileFolder, PROFILE_FILTER);
    dialog.setObjectName(QStringLiteral("ProfileFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("json"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().first();
    FProfileFolder = QFileInfo(path).absolutePath();
    SaveProfileTo(path);
}

void TfrmMain::LoadProfileClick() {
    if (FComm->Busy()) {
        WhenIdle([this] { LoadProfileClick(); });
        return;
    }
    const FocusComesBack focusBack;  // also when the dialog closes with Return
    QFileDialog dialog(this, QStringLiteral("Load profile"), FProfileFolder, PROFILE_FILTER);
    dialog.setObjectName(QStringLiteral("ProfileFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().first();
    FProfileFolder = QFileInfo(path).absolutePath();
    LoadProfileFrom(path);
}

// Only outside the fields: an edit keeps its own menu and a list has none. A right-click on a
// field that is switched off, or that has no menu, comes on to the window, so the field is
// looked for here: the one under the mouse, or the one with the focus for the menu key.
void TfrmMain::contextMenuEvent(QContextMenuEvent* Event) {
    QWidget* target =
        Event->reason() == QContextMenuEvent::Mouse ? childAt(Event->pos()) : focusWidget();
    for (QWidget* part = target; part && part != this; part = part->parentWidget()) {
        if (qobject_cast<QLineEdit*>(part) || qobject_cast<QComboBox*>(part)) {
            Event->ignore();
            return;
        }
    }
    const QPoint where = Event->globalPos();
    const bool fromKeyboard = Event->reason() == QContextMenuEvent::Keyboard;
    const auto showMenu = [this, where, fromKeyboard] {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("ProfileMenu"));
        menu.addAction(FSaveProfile);
        menu.addAction(FLoadProfile);
        // Opened from the keyboard, the menu comes with its first item chosen, as the menus of the
        // desktop do: a screen reader reads it, and the user knows a menu is open. Chosen once the
        // menu has taken the keyboard, which the window system reports as the window's activation,
        // and a screen reader would read that after the item and stay on the window.
        if (fromKeyboard)
            QTimer::singleShot(MENU_ITEM_AFTER_MS, &menu,
                               [&menu, this] { menu.setActiveAction(FSaveProfile); });
        menu.exec(where);
    };
    if (FComm->Busy()) {
        WhenIdle(showMenu);
    } else {
        showMenu();
    }
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* Event) {
    if (!DroppedFile(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* Event) {
    const QString path = DroppedFile(Event->mimeData());
    if (path.isEmpty()) return;
    Event->acceptProposedAction();
    // After the drop has ended: a message dialog must not run inside the drag's own handling.
    QTimer::singleShot(0, this,
                       [this, path] { WhenIdle([this, path] { LoadProfileFrom(path); }); });
}
