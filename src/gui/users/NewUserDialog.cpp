/*
 * Builds the user form shared by registration and editing. buildUserFields, addUserLabel,
 * placeLabel, setNavy and the memo helpers serve NewUserDialog and EditUserDialog alike. On the
 * two password edits, PasswordKeys works both as event filter and as validator, asking the
 * dialog's filterPasswordKey about each character. registerUser() checks the fields, refuses a
 * name already in the registry and adds the user with credentials from newCredentialsOffThread. It
 * then signs the new user in and accepts. The destructor calls the registry's closeUsers().
 */
#include "gui/users/NewUserDialog.h"

#include "core/KeyFilter.h"
#include "core/Session.h"
#include "gui/users/LoginDialog.h"
#include "gui/users/PasswordWork.h"
#include "gui/widgets/Artwork.h"
#include "gui/widgets/ErrorBox.h"
#include "gui/widgets/MessageBox.h"
#include "reports/Fonts.h"
#include "users/UserRegistry.h"

#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>
#include <algorithm>

namespace {

const int EditHeight = 21;
// Shown as the tooltip of both password edits.
const QString PasswordHint = QStringLiteral("说明：*为必须填写项目，密码为字母或数字的组合。");

// Tab and backspace, for example, are in this category.
bool isControl(QChar c) {
    return c.category() == QChar::Other_Control;
}

// Keeps a password edit to the keys the password rule allows: a refused key is
// dropped before the edit sees it (a selection stays as it was), and refused
// characters are stripped from text that arrives otherwise (pasted, dropped or
// composed by an input method).
class PasswordKeys : public QValidator {
public:
    explicit PasswordKeys(NewUserDialog* form) : QValidator(form), m_form(form) {}

    // Keeps only accepted characters and moves the cursor back by the number of removed characters
    // before it. For "a", a tab and "b" with pos 3, the result is "ab" with pos 2.
    State validate(QString& input, int& pos) const override {
        QString kept;
        int keptPos = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (!accepts(input.at(i)))
                continue;
            kept += input.at(i);
            if (i < pos)
                ++keptPos;
        }
        input = kept;
        pos = keptPos;
        // Always Acceptable, because refused characters have already been removed from input.
        return Acceptable;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // Editing keys (backspace, enter, delete, shortcuts) carry control characters only.
            const bool typed = std::any_of(text.begin(), text.end(), [](QChar c) { return !isControl(c); });
            // Returning true swallows the key press, so the edit never receives a typed character
            // that is refused.
            if (typed && !std::all_of(text.begin(), text.end(), [this](QChar c) { return accepts(c); }))
                return true;
        }
        return QValidator::eventFilter(watched, event);
    }

private:
    // Control characters are editing keys, never part of a password's text.
    bool accepts(QChar c) const {
        if (isControl(c))
            return false;
        // The filter may change the character, and a character it sets to null counts as refused.
        m_form->filterPasswordKey(c);
        return !c.isNull();
    }

    NewUserDialog* m_form;
};

QLineEdit* addEdit(QWidget* parent, const QString& name, int x, int y, int width, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(x, y, width, EditHeight);
    edit->setMaxLength(maxLength);
    return edit;
}

QPushButton* addButton(QWidget* parent, const QString& name, const QString& caption, int y) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Every button on the form sits in one column at x = 440.
    button->setGeometry(440, y, 75, 21);
    return button;
}

} // namespace

UserFields buildUserFields(QDialog* dialog, const QString& bevelName, const QString& groupName, QPushButton* action) {
    auto* bevel = new QFrame(dialog);
    bevel->setObjectName(bevelName);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(8, 8, 417, 105);

    UserFields fields{};
    fields.nameEdit = addEdit(dialog, QStringLiteral("edtName"), 120, 16, 65, 12);
    fields.passwordEdit = addEdit(dialog, QStringLiteral("edtPass"), 120, 48, 65, 8);
    fields.confirmEdit = addEdit(dialog, QStringLiteral("edtConfirmPass"), 120, 80, 65, 8);
    // Both password edits show stars and carry the password-rule tooltip.
    for (QLineEdit* pass : {fields.passwordEdit, fields.confirmEdit}) {
        showPasswordAsStars(pass);
        pass->setToolTip(PasswordHint);
    }
    // Position is limited to 12 characters and project to 40, the same as the name limit and more
    // than the 8 allowed for passwords.
    fields.positionEdit = addEdit(dialog, QStringLiteral("edtPosition"), 224, 80, 193, 12);
    fields.projectEdit = addEdit(dialog, QStringLiteral("edtProject"), 120, 144, 297, 40);

    // The note field sits inside its group, so that the group's mnemonic reaches it.
    auto* group = new QGroupBox(QStringLiteral("备　　注(&M)："), dialog);
    group->setObjectName(groupName);
    group->setGeometry(8, 176, 417, 105);
    // The caption sits on the frame's top line, so the note field fits below it at its place.
    group->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
                                        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"));
    fields.notesEdit = new QPlainTextEdit(group);
    fields.notesEdit->setObjectName(QStringLiteral("memNote"));
    // The note field sits at dialog position (16, 192). Relative to the group at (8, 176), that
    // gives (8, 16).
    fields.notesEdit->setGeometry(16 - 8, 192 - 176, 401, 81);
    fields.notesEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fields.notesEdit->setTabChangesFocus(true);
    // A style sheet on the group would otherwise give its child the application's font.
    fields.notesEdit->setFont(dialog->font());

    // The caller's action button is reparented to the dialog and placed at the top of the button
    // column.
    action->setParent(dialog);
    action->setGeometry(440, 192, 75, 21);
    fields.cancelButton = addButton(dialog, QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"), 224);
    // Enter in a single-line field cancels; the dialog's own button has to be pressed.
    fields.cancelButton->setDefault(true);
    auto* btnHelp = addButton(dialog, QStringLiteral("btnHelp"), QStringLiteral("帮助(&H)"), 256);

    const QList<QWidget*> order{fields.nameEdit,
                                fields.passwordEdit,
                                fields.confirmEdit,
                                fields.positionEdit,
                                fields.projectEdit,
                                fields.notesEdit,
                                action,
                                fields.cancelButton,
                                btnHelp};
    // Links each widget to the next, so Tab moves through the list from the name down to Help.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    fields.nameEdit->setFocus();
    return fields;
}

QLabel* addUserLabel(QDialog* dialog, const QString& name, const QString& caption, int x, int y, QWidget* buddy) {
    auto* label = new QLabel(caption, dialog);
    label->setObjectName(name);
    label->setBuddy(buddy);
    placeLabel(label, x, y);
    return label;
}

void placeLabel(QLabel* label, int x, int y) {
    // The positions count a caption line as 12 pixels high; the fonts here draw a
    // taller line, so the caption is centred where that line would be.
    const QSize size = label->sizeHint();
    // The caption's middle lands 6 pixels below y. A 16-pixel-high caption at y = 21 has its top
    // at 19 and its middle at 27.
    label->setGeometry(x, y + 6 - size.height() / 2, size.width(), size.height());
}

void setNavy(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    widget->setPalette(palette);
}

QStringList memoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    // Splitting empty text would give one empty line, so empty text returns an empty list instead.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void setMemoLines(QPlainTextEdit* memo, const QStringList& lines) {
    // Joins with the same separator that memoLines splits on, so lines read and written round-trip
    // unchanged.
    memo->setPlainText(lines.join(QLatin1Char('\n')));
}

NewUserDialog::NewUserDialog(UserRegistry& registry, Session& session, QWidget* parent)
    : QDialog(parent), m_registry(registry), m_session(session) {
    setObjectName(QStringLiteral("NewUserDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("新用户注册"));
    setWindowIcon(Artwork::applicationIcon());
    setFont(Fonts::font(QStringLiteral("宋体"), 12));
    setFixedSize(525, 288);

    auto* btnNew = new QPushButton(QStringLiteral("创建(&N)"), this);
    btnNew->setObjectName(QStringLiteral("btnNew"));
    m_fields = buildUserFields(this, QStringLiteral("bvUsers"), QStringLiteral("gbNote"), btnNew);
    connect(btnNew, &QPushButton::clicked, this, &NewUserDialog::registerUser);
    connect(m_fields.cancelButton, &QPushButton::clicked, this, &NewUserDialog::cancel);

    // One PasswordKeys serves both password edits and belongs to the dialog.
    auto* keys = new PasswordKeys(this);
    for (QLineEdit* pass : {m_fields.passwordEdit, m_fields.confirmEdit}) {
        pass->setValidator(keys);
        // The event filter stops refused keys as they are typed, and the validator strips refused
        // characters that arrive any other way.
        pass->installEventFilter(keys);
    }

    addUserLabel(this, QStringLiteral("lblName"), QStringLiteral("用户名称(&U)*："), 19, 21, m_fields.nameEdit);
    setNavy(addUserLabel(this, QStringLiteral("lblPass"), QStringLiteral("密　　码(&P)*："), 19, 53,
                         m_fields.passwordEdit));
    setNavy(addUserLabel(this, QStringLiteral("lblcPass"), QStringLiteral("确认密码(&S)*："), 19, 85,
                         m_fields.confirmEdit));
    addUserLabel(this, QStringLiteral("lblPosition"), QStringLiteral("担任职务(&P)："), 224, 55, m_fields.positionEdit);
    addUserLabel(this, QStringLiteral("lblProject"), QStringLiteral("项目名称(&T)："), 17, 147, m_fields.projectEdit);

    m_userCount = new QLabel(this);
    m_userCount->setObjectName(QStringLiteral("lblUsersCount"));
    m_userCount->setAlignment(Qt::AlignCenter);
    setNavy(m_userCount);
    // Placed at x = 428 and widened to 97, the centred count reaches x = 525, the dialog's right
    // edge.
    placeLabel(m_userCount, 428, 16);
    m_userCount->resize(97, m_userCount->height());

    showUserCount();
}

NewUserDialog::~NewUserDialog() {
    m_registry.closeUsers();
}

void NewUserDialog::showUserCount() {
    // The registry is read inside guarded(), as every other registry call in this file is.
    guarded([this] { m_userCount->setText(QStringLiteral("(共有%1个用户)").arg(m_registry.userCount())); });
}

void NewUserDialog::filterPasswordKey(QChar& key) {
    // The character is passed by reference, so filterKeyChar can change it or set it to null to
    // refuse it.
    filterKeyChar(key);
}

void NewUserDialog::registerUser() {
    const UserFields& f = m_fields;
    // Name, password and confirmation are required. Position, project and notes may stay empty.
    if (f.nameEdit->text().isEmpty() || f.passwordEdit->text().isEmpty() || f.confirmEdit->text().isEmpty()) {
        MessageBox::warning(QStringLiteral("用户名和密码不能为空值，重新输入！"), QStringLiteral("Quillon"));
        return;
    }
    if (f.passwordEdit->text() != f.confirmEdit->text()) {
        MessageBox::warning(QStringLiteral("密码和确认密码不相同，重新输入！"), QStringLiteral("Quillon"));
        return;
    }
    UserProfile user;
    user.name = f.nameEdit->text();
    user.position = f.positionEdit->text();
    user.project = f.projectEdit->text();
    user.notes = memoLines(f.notesEdit);
    // A taken name is refused before the slow work; the hash and the signing key
    // are made on another thread, the registry written here.
    const auto warnNameTaken = [] {
        MessageBox::warning(QStringLiteral("该用户已经存在，请重新取名！"), QStringLiteral("Quillon"));
    };
    std::optional<UserProfile> registered;
    guarded([&] {
        // The cheap name check runs before the slow credential work, so a taken name fails at
        // once.
        if (m_registry.userExists(user.name)) {
            warnNameTaken();
            return;
        }
        registered = m_registry.addHashedUser(user, newCredentialsOffThread(this, m_registry.dataFolder().settings(),
                                                                            QStringLiteral("正在注册新用户…"),
                                                                            f.passwordEdit->text()));
        // An empty result from addHashedUser is also reported as a taken name.
        if (!registered)
            warnNameTaken();
    });
    if (!registered)
        return;
    // The new user is signed in before accept(), so registering also signs him in.
    m_session.signIn(*registered);
    accept();
}

void NewUserDialog::cancel() {
    reject();
}
