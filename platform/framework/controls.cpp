/*
 * Builds the Qt widgets for a dialog template's items and wraps each in a Window whose text calls
 * reach the widget's own text or title. For one item, CreateControlWidget comes first and
 * CreateControlWindow then takes the same item with the widget it returned, because the wrapper
 * type is chosen from the item alone. Template coordinates become pixels through DialogUnits,
 * measured from the font that DialogFont returns. Esc and the close box do not close the dialog
 * here; they post an IDCANCEL command and leave the decision to its handler.
 */
#include "platform/framework/controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/framework/modalwindows.h"
#include "platform/framework/wndclass.h"
#include "platform/win32/msgbox.h"

namespace framework {
namespace {

// The 52 letters form 26 upper and lower case pairs, so the string's width divided by 26 is the
// width of an average pair.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAlphabetPairs = 26;

// The wrappers down to LabelWindow differ in the widget type they cast to. Each tests widget() for
// null: setting text then does nothing and reading it gives an empty string.
class EditWindow : public Window {
public:
    explicit EditWindow(QLineEdit* pEdit) : Window(pEdit) {}
    void setText(const QString& str) override
    {
        if (auto* p = static_cast<QLineEdit*>(widget()))
            p->setText(str);
    }
    QString text() const override
    {
        auto* p = static_cast<QLineEdit*>(widget());
        return p ? p->text() : QString();
    }
};

class ButtonWindow : public Window {
public:
    explicit ButtonWindow(QPushButton* pButton) : Window(pButton) {}
    void setText(const QString& str) override
    {
        if (auto* p = static_cast<QPushButton*>(widget()))
            p->setText(str);
    }
    QString text() const override
    {
        auto* p = static_cast<QPushButton*>(widget());
        return p ? p->text() : QString();
    }
};

class GroupWindow : public Window {
public:
    explicit GroupWindow(QGroupBox* pGroup) : Window(pGroup) {}
    void setText(const QString& str) override
    {
        if (auto* p = static_cast<QGroupBox*>(widget()))
            p->setTitle(str);
    }
    QString text() const override
    {
        auto* p = static_cast<QGroupBox*>(widget());
        return p ? p->title() : QString();
    }
};

class LabelWindow : public Window {
public:
    explicit LabelWindow(QLabel* pLabel) : Window(pLabel) {}
    void setText(const QString& str) override
    {
        if (auto* p = static_cast<QLabel*>(widget()))
            p->setText(str);
    }
    QString text() const override
    {
        auto* p = static_cast<QLabel*>(widget());
        return p ? p->text() : QString();
    }
};

// ES_NUMBER: only digits can be typed. Pasted text is not checked, as in Win32; the data
// exchange refuses what is not a number.
class DigitsOnly : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the key. Ctrl and Alt combinations pass, so shortcuts such as copy
    // and paste keep working, and so do keys with no text (arrows) or an unprintable character
    // (Backspace). Typing 7 passes, while a minus sign or a letter is dropped.
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::KeyPress)
            return false;
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        const QString text = pKey->text();
        return !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isDigit();
    }
};

QString ControlText(const DialogItemTemplate& item) { return FromLocal(item.pszText ? item.pszText : ""); }

} // namespace

DialogWidget::DialogWidget(QWidget* pOwner)
    : QDialog(pOwner, kModalWindowFlags)
{
}

// QDialog::reject is not called, so the dialog stays open until something calls done(). Posting
// lets the key or close event finish before the command runs.
void DialogWidget::reject()
{
    if (Window* pWindow = WindowOfWidget(this))
        PostMessage(pWindow->m_hWnd, WM_COMMAND, MAKEWPARAM(WORD(IDCANCEL), 0), 0);
}

void DialogWidget::closeEvent(QCloseEvent* pEvent)
{
    // An accepted close event would hide the dialog before the IDCANCEL handler had its say.
    pEvent->ignore();
    reject();
}

DialogUnits MeasureDialogUnits(const QFont& font)
{
    const QFontMetrics fm(font);
    // Halves the pair width, rounding up. Letters 390 pixels wide in total give 390 / 26 = 15 and
    // (15 + 1) / 2 = 8 as the horizontal base.
    return DialogUnits{(fm.horizontalAdvance(QString::fromLatin1(kAlphabet)) / kAlphabetPairs + 1) / 2, fm.height()};
}

QFont DialogFont(const DialogTemplate& tmpl)
{
    QFont font = QApplication::font();
    if (tmpl.nPointSize > 0)
        font.setPointSize(tmpl.nPointSize);
    return font;
}

QWidget* CreateControlWidget(const DialogItemTemplate& item, QWidget* pDialog, const QRect& rc)
{
    QWidget* pWidget = nullptr;
    switch (item.itemClass) {
    case DialogItemClass::Edit: {
        auto* pEdit = new QLineEdit(pDialog);
        // The edit is the filter's parent, so the filter is deleted with it.
        if (item.dwStyle & ES_NUMBER)
            pEdit->installEventFilter(new DigitsOnly(pEdit));
        pWidget = pEdit;
        break;
    }
    case DialogItemClass::Button:
        if (item.IsGroupBox()) {
            auto* pGroup = new QGroupBox(ControlText(item), pDialog);
            pGroup->setFocusPolicy(Qt::NoFocus);
            pWidget = pGroup;
        } else {
            auto* pButton = new QPushButton(ControlText(item), pDialog);
            // Qt makes push buttons in a dialog auto-default, which would let whichever has the
            // focus take over Enter. Setting both flags from the template keeps Enter with the
            // template's default button.
            pButton->setDefault(item.IsDefaultButton());
            pButton->setAutoDefault(item.IsDefaultButton());
            pWidget = pButton;
        }
        break;
    case DialogItemClass::Static: {
        auto* pLabel = new QLabel(pDialog);
        if (item.IsIcon()) {
            if (const IconResource* pIcon = FindIconResource(item.nImage))
                pLabel->setPixmap(CrispPixmap(PixmapFromXpm(pIcon->xpm), pDialog->devicePixelRatioF()));
        } else {
            // Without this, QLabel would guess the format and could render text that looks like
            // markup as rich text.
            pLabel->setTextFormat(Qt::PlainText);
            pLabel->setText(ControlText(item));
            pLabel->setWordWrap(true);
            pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        pLabel->setFocusPolicy(Qt::NoFocus);
        pWidget = pLabel;
        break;
    }
    }
    // A control without WS_TABSTOP can still be focused by a click, but Tab skips it. Statics and
    // group boxes keep the NoFocus set above.
    if (item.itemClass != DialogItemClass::Static && !item.IsGroupBox())
        pWidget->setFocusPolicy((item.dwStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    pWidget->setGeometry(rc);
    pWidget->setEnabled((item.dwStyle & WS_DISABLED) == 0);
    // An explicit hide also keeps the control hidden when the dialog itself is shown later.
    pWidget->setVisible((item.dwStyle & WS_VISIBLE) != 0);
    // A group box frames the controls in it; it must not cover them.
    if (item.IsGroupBox())
        pWidget->lower();
    return pWidget;
}

// The casts are unchecked: pWidget must be what CreateControlWidget made for this same item.
std::unique_ptr<Window> CreateControlWindow(const DialogItemTemplate& item, QWidget* pWidget)
{
    std::unique_ptr<Window> pWindow;
    switch (item.itemClass) {
    case DialogItemClass::Edit:
        pWindow = std::make_unique<EditWindow>(static_cast<QLineEdit*>(pWidget));
        break;
    case DialogItemClass::Button:
        if (item.IsGroupBox())
            pWindow = std::make_unique<GroupWindow>(static_cast<QGroupBox*>(pWidget));
        else
            pWindow = std::make_unique<ButtonWindow>(static_cast<QPushButton*>(pWidget));
        break;
    case DialogItemClass::Static:
        pWindow = std::make_unique<LabelWindow>(static_cast<QLabel*>(pWidget));
        break;
    }
    pWindow->m_bLaidOutByQt = true;
    return pWindow;
}

} // namespace framework
