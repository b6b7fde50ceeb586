#include "WindowAccessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <QWindow>

#include "LineEditAccessibility.h"
#include "LinkLabel.h"

namespace {

constexpr char ROLE_PROPERTY[] = "pelliwendAccessibleRole";
constexpr char HIDDEN_PROPERTY[] = "pelliwendAccessibleHidden";
constexpr char PARKING_NAME[] = "pelliwendFocusParking";
// Long enough for a screen reader to have read the notification, however busy it is.
constexpr int NOTICE_LIFETIME_MS = 30000;

bool IsHidden(const QObject* Object) { return Object->property(HIDDEN_PROPERTY).toBool(); }

// A part of the window in the role it was given, whose children are its child widgets without the
// decorations hidden from screen readers.
class TWindowPartAccessible : public QAccessibleWidget {
public:
    TWindowPartAccessible(QWidget* Part, QAccessible::Role Role) : QAccessibleWidget(Part, Role) {}

    int childCount() const override { return int(Children().size()); }
    QAccessibleInterface* child(int Index) const override {
        const QWidgetList children = Children();
        return Index >= 0 && Index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(Index))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* Child) const override {
        return Child && Child->object() && Child->object()->isWidgetType()
                   ? int(Children().indexOf(static_cast<QWidget*>(Child->object())))
                   : -1;
    }

private:
    // What Qt's own interface lists as children, in the same order, without the hidden ones.
    QWidgetList Children() const {
        QWidgetList children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child && !child->isWindow() && !qobject_cast<QFocusFrame*>(child) &&
                !qobject_cast<QMenu*>(child) && !IsHidden(child))
                children << child;
        }
        return children;
    }
};

// A drop-down list named by its accessible name (by its current item while it has none, as Qt names
// lists on Linux), its current item as value and as read-only text, its item list as its one
// child, and the actions that open and close that list. It stands in for Qt's own interface of
// lists that cannot be edited, whose name on Linux is always the current item.
class TNamedListAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TNamedListAccessible(QComboBox* List)
        : QAccessibleWidget(List, QAccessible::ComboBox) {}

    QComboBox* List() const { return static_cast<QComboBox*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType Type) override {
        if (Type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }

    QString text(QAccessible::Text Type) const override {
        switch (Type) {
            case QAccessible::Name:
                return List()->accessibleName().isEmpty() ? Current() : List()->accessibleName();
            case QAccessible::Value:
                return List()->currentText();
            default:
                return QAccessibleWidget::text(Type);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State State = QAccessibleWidget::state();
        State.expandable = true;
        State.expanded = List()->view()->isVisible();
        return State;
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int Index) const override {
        if (Index != 0) return nullptr;
        // The item list, named after its list. Named only here, where a screen reader first
        // looks at it: the list's pop-up is made on its first use.
        QAbstractItemView* items = List()->view();
        if (items->accessibleName() != List()->accessibleName())
            items->setAccessibleName(List()->accessibleName());
        return QAccessible::queryAccessibleInterface(items);
    }
    int indexOfChild(const QAccessibleInterface* Child) const override {
        return Child && Child->object() == List()->view() ? 0 : -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& Action) override {
        if (Action != showMenuAction() && Action != pressAction()) {
            QAccessibleWidget::doAction(Action);
        } else if (List()->view()->isVisible()) {
            List()->hidePopup();
        } else {
            List()->showPopup();
        }
    }

    // The current item as text that cannot be edited or selected.
    QString text(int Start, int End) const override { return Current().mid(Start, End - Start); }
    int characterCount() const override { return int(Current().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int* Start, int* End) const override { *Start = *End = 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* Start, int* End) const override {
        *Start = 0;
        *End = characterCount();
        return {};
    }

private:
    QString Current() const { return List()->currentText(); }
};

// A link label as a link: named by its text unless it has an accessible name, described by its
// accessible description (the address it opens), pressed as it is clicked.
class TLinkAccessible : public QAccessibleWidget {
public:
    explicit TLinkAccessible(LinkLabel* Link) : QAccessibleWidget(Link, QAccessible::Link) {}

    LinkLabel* Link() const { return static_cast<LinkLabel*>(widget()); }

    QString text(QAccessible::Text Type) const override {
        if (Type == QAccessible::Name && Link()->accessibleName().isEmpty()) return Link()->text();
        return QAccessibleWidget::text(Type);
    }

    QAccessible::State state() const override {
        QAccessible::State State = QAccessibleWidget::state();
        State.linked = true;
        return State;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& Action) override {
        if (Action != pressAction()) {
            QAccessibleWidget::doAction(Action);
        } else if (Link()->isEnabled()) {
            Link()->Activate();
        }
    }
};

// The focus parking place: never focusable, focused or showing to a screen reader, so that a
// screen reader keeps the focus where it was.
class TParkingAccessible : public QAccessibleWidget {
public:
    explicit TParkingAccessible(QWidget* Parking)
        : QAccessibleWidget(Parking, QAccessible::Client) {}
    QAccessible::State state() const override {
        QAccessible::State State;
        State.invisible = true;
        State.offscreen = true;
        return State;
    }
};

// Return and Enter on a button press it, once, as a click does.
class TReturnPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress) return false;
        const auto* Key = static_cast<QKeyEvent*>(Event);
        const bool Return = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
        if (!Return || (Key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* Button = static_cast<QAbstractButton*>(Watched);
        if (!Key->isAutoRepeat() && Button->isEnabled()) Button->click();
        return true;
    }
};

QAccessibleInterface* WindowAccessibleFactory(const QString&, QObject* Object) {
    auto* Widget = qobject_cast<QWidget*>(Object);
    if (!Widget) return nullptr;
    if (Widget->objectName() == QLatin1String(PARKING_NAME)) return new TParkingAccessible(Widget);
    // Asked for as soon as a list changes, before its name is set: the name is looked up on each
    // reading.
    if (auto* List = qobject_cast<QComboBox*>(Widget); List && !List->isEditable())
        return new TNamedListAccessible(List);
    if (auto* Link = qobject_cast<LinkLabel*>(Widget)) return new TLinkAccessible(Link);
    if (auto* Edit = qobject_cast<QLineEdit*>(Widget))
        if (QAccessibleInterface* Interface = LineEditAccessible(Edit)) return Interface;
    const QVariant Role = Widget->property(ROLE_PROPERTY);
    if (Role.isValid()) return new TWindowPartAccessible(Widget, QAccessible::Role(Role.toInt()));
    return nullptr;
}

}  // namespace

void SetAccessibleRole(QWidget* Widget, QAccessible::Role Role) {
    Widget->setProperty(ROLE_PROPERTY, int(Role));
}

void HideFromScreenReaders(QWidget* Decoration) {
    // Only a parent with an interface of this factory leaves it out.
    Q_ASSERT(Decoration->parentWidget() &&
             Decoration->parentWidget()->property(ROLE_PROPERTY).isValid());
    Decoration->setProperty(HIDDEN_PROPERTY, true);
}

namespace {

constexpr char ACTIVATED_PROPERTY[] = "pelliwendActivatedOnce";
constexpr char WAITING_PROPERTY[] = "pelliwendNoticesWaiting";
// After the window's first activation, a screen reader first reads the window and its focus.
constexpr int AFTER_FIRST_ACTIVATION_MS = 700;

void ShowNotice(QWidget* Window, const QString& Text);

// Marks each window once it has been active, and tells what was told before (a message at start,
// before a screen reader knows the window) once the window has been read.
class TFirstActivation : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::WindowActivate || !Watched->isWidgetType()) return false;
        auto* Window = static_cast<QWidget*>(Watched);
        if (!Window->isWindow() || Window->property(ACTIVATED_PROPERTY).toBool()) return false;
        Window->setProperty(ACTIVATED_PROPERTY, true);
        QTimer::singleShot(AFTER_FIRST_ACTIVATION_MS, Window, [Window] {
            const QStringList Waiting = Window->property(WAITING_PROPERTY).toStringList();
            Window->setProperty(WAITING_PROPERTY, QVariant());
            if (!Waiting.isEmpty()) ShowNotice(Window, Waiting.join(QLatin1Char(' ')));
        });
        return false;
    }
};

void ShowNotice(QWidget* Window, const QString& Text) {
    // A new notification each time: a screen reader reads one as it appears, and may still be
    // reading an earlier one.
    auto* Notice = new QWidget(Window);
    Notice->setObjectName(QStringLiteral("screenReaderNotice"));
    Notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    Notice->setFocusPolicy(Qt::NoFocus);
    Notice->setGeometry(0, 0, 0, 0);
    SetAccessibleRole(Notice, QAccessible::Notification);
    Notice->setAccessibleName(Text);
    Notice->show();
    QTimer::singleShot(NOTICE_LIFETIME_MS, Notice, &QObject::deleteLater);
}

}  // namespace

void AnnounceToScreenReaders(QWidget* Window, const QString& Text) {
    if (!Window || Text.isEmpty()) return;
    if (Window->property(ACTIVATED_PROPERTY).toBool() || Window->isActiveWindow()) {
        Window->setProperty(ACTIVATED_PROPERTY, true);
        ShowNotice(Window, Text);
        return;
    }
    QStringList Waiting = Window->property(WAITING_PROPERTY).toStringList();
    Waiting << Text;
    Window->setProperty(WAITING_PROPERTY, Waiting);
}

QWidget* FocusParking(QWidget* Window) {
    if (auto* Parking =
            Window->findChild<QWidget*>(QLatin1String(PARKING_NAME), Qt::FindDirectChildrenOnly))
        return Parking;
    auto* Parking = new QWidget(Window);
    Parking->setObjectName(QLatin1String(PARKING_NAME));
    Parking->setFocusPolicy(Qt::NoFocus);  // never reached by Tab or a click
    Parking->setAttribute(Qt::WA_TransparentForMouseEvents);
    Parking->setGeometry(0, 0, 0, 0);
    if (Window->property(ROLE_PROPERTY).isValid()) HideFromScreenReaders(Parking);
    Parking->show();
    return Parking;
}

void PressOnReturn(QAbstractButton* Button) {
    static TReturnPresses* const Filter = new TReturnPresses(qApp);
    Button->installEventFilter(Filter);
}

namespace {

constexpr char CLOSED_KEY_PROPERTY[] = "pelliwendKeyOnClosedList";

// Marks the keys that reach a list while its item list is closed: only a change they make is
// told. In the open item list a screen reader reads each item as the cursor moves, and the item
// chosen there is not told again when the list closes.
class TClosedListKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress) return false;
        // For as long as the list handles this key; a key that opens the item list sends its
        // release there.
        Watched->setProperty(CLOSED_KEY_PROPERTY, true);
        QTimer::singleShot(0, Watched,
                           [Watched] { Watched->setProperty(CLOSED_KEY_PROPERTY, false); });
        return false;
    }
};

}  // namespace

void AnnounceItemChanges(QComboBox* List, std::function<QString()> AlsoTold) {
    static TClosedListKeys* const Keys = new TClosedListKeys(qApp);
    List->installEventFilter(Keys);
    QObject::connect(List, &QComboBox::activated, List, [List, AlsoTold] {
        if (!List->property(CLOSED_KEY_PROPERTY).toBool() || List->view()->isVisible()) return;
        const QString Also = AlsoTold ? AlsoTold() : QString();
        AnnounceToScreenReaders(List->window(),
                                Also.isEmpty() ? List->currentText()
                                               : List->currentText() + QStringLiteral(", ") + Also);
    });
}

namespace {

// A window left without activation after a dialog takes it back when none has come this long after
// it went (Qt moves the activation from the dialog to its window within milliseconds)...
constexpr int REACTIVATION_WAIT_MS = 250;
// ... for this long after the dialog has closed.
constexpr int REACTIVATION_WATCH_MS = 1500;

void TakeBackActivation(QWidget* Window) {
    auto* Watch = new QObject(Window);
    const auto LookLater = [Window, Watch] {
        QTimer::singleShot(REACTIVATION_WAIT_MS, Watch, [Window] {
            if (!QApplication::activeWindow() && Window->isVisible() && !Window->isMinimized())
                QApplication::setActiveWindow(Window);
        });
    };
    // The activation may have been lost already, or be lost in a moment.
    LookLater();
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, Watch, [LookLater](QWindow* Now) {
        if (!Now) LookLater();
    });
    QTimer::singleShot(REACTIVATION_WATCH_MS, Watch, &QObject::deleteLater);
}

}  // namespace

FocusComesBack::~FocusComesBack() {
    if (!FFocused || !FFocused->isVisible() || !FFocused->isEnabled()) return;
    FFocused->setFocus(Qt::OtherFocusReason);
    TakeBackActivation(FFocused->window());
}

namespace {

// A text field that has never held text tells a screen reader that its caret moved when it first
// gets the focus, just before the focus itself (its caret had no place before), and Orca then
// takes the focus in silence: the field's name goes unheard. Given its empty text once before it
// is first shown, its caret has its place.
class TSettledCarets : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Polish) return false;
        if (auto* Edit = qobject_cast<QLineEdit*>(Watched); Edit && Edit->text().isEmpty())
            Edit->setText(QString());
        return false;
    }
};

}  // namespace

namespace {

// Qt tells a screen reader each change of a field's text with the text itself, also in a field
// that hides its text (a password), and Orca speaks what it is told: the change of a hidden text
// is told as the field shows it, its masking characters, or not at all.
QAccessible::UpdateHandler PreviousUpdateHandler = nullptr;

void TellOn(QAccessibleEvent* Event);

void TellHiddenTextAsShown(QAccessibleEvent* Event) {
    auto* Edit = qobject_cast<QLineEdit*>(Event->object());
    const QAccessible::Event Type = Event->type();
    if (!Edit || Edit->echoMode() == QLineEdit::Normal ||
        (Type != QAccessible::TextInserted && Type != QAccessible::TextRemoved &&
         Type != QAccessible::TextUpdated)) {
        TellOn(Event);
        return;
    }
    if (Edit->echoMode() == QLineEdit::NoEcho) return;
    const QChar Mask(
        Edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, Edit));
    const auto Masked = [Mask](const QString& Text) { return QString(Text.size(), Mask); };
    if (Type == QAccessible::TextInserted) {
        const auto* Inserted = static_cast<QAccessibleTextInsertEvent*>(Event);
        QAccessibleTextInsertEvent Shown(Edit, Inserted->changePosition(),
                                         Masked(Inserted->textInserted()));
        TellOn(&Shown);
    } else if (Type == QAccessible::TextRemoved) {
        const auto* Removed = static_cast<QAccessibleTextRemoveEvent*>(Event);
        QAccessibleTextRemoveEvent Shown(Edit, Removed->changePosition(),
                                         Masked(Removed->textRemoved()));
        TellOn(&Shown);
    } else {
        const auto* Updated = static_cast<QAccessibleTextUpdateEvent*>(Event);
        QAccessibleTextUpdateEvent Shown(Edit, Updated->changePosition(),
                                         Masked(Updated->textRemoved()),
                                         Masked(Updated->textInserted()));
        TellOn(&Shown);
    }
}

// On to whoever handled the events before: the platform's bridge when nobody did.
void TellOn(QAccessibleEvent* Event) {
    if (PreviousUpdateHandler) {
        PreviousUpdateHandler(Event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(Event);
    QAccessible::installUpdateHandler(&TellHiddenTextAsShown);
}

}  // namespace

void InstallWindowAccessibility() {
    static const bool Installed = [] {
        QAccessible::installFactory(WindowAccessibleFactory);
        PreviousUpdateHandler = QAccessible::installUpdateHandler(&TellHiddenTextAsShown);
        qApp->installEventFilter(new TFirstActivation(qApp));
        qApp->installEventFilter(new TSettledCarets(qApp));
        return true;
    }();
    (void)Installed;
}
