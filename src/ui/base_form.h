#pragma once

#include "localisation/translator.h"
#include "ui/themes.h"
#include "ui/title_bar.h"

#include <QDialog>
#include <QPointer>
#include <QSize>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QSizeGrip;
class QVBoxLayout;
QT_END_NAMESPACE

namespace corvane {

/// The frame a form is designed with.
enum class TFormBorderStyle
{
    None,       // no frame and no caption
    Single,     // a fixed frame with a caption
    Sizeable,   // a frame the user can drag to resize
    Dialog,     // a fixed dialog frame; never minimise or maximise buttons
    ToolWindow, // a small utility caption; never minimise or maximise buttons
};

/// The caption buttons a form is designed with. Without the system menu there is no caption button at all.
struct TBorderIcons
{
    bool systemMenu = true;
    bool minimize = false;
    bool maximize = false;
};

/// What every form takes from the program: the translation component (null until the shared data module
/// exists, and then forms are not translated) and the skin manager (null: the desktop's look, system captions).
struct TFormContext
{
    TBrixTrans *translation = nullptr;
    TSkinManager *skins = nullptr;
};

/// Whether a form carries the skinned title bar: the user has not asked for the system caption, the form has a
/// border, and a skin other than "Default" is in use.
bool UsesSkinnedTitleBar(bool nativeCaption, TFormBorderStyle border, const QString &skin);

/// The title bar's buttons for a form's border icons: minimise and maximise follow their icons, close follows the
/// system menu, and the form's icon shows only with a minimise icon.
TTitleBarButtons TitleBarButtonsFor(TBorderIcons icons);

/// The window flags of a form that keeps the system caption.
Qt::WindowFlags NativeWindowFlags(TFormBorderStyle border, TBorderIcons icons);

/// Gives the focus to a control that exists, can take the focus and is showing; does nothing otherwise.
void SetComponentFocus(QWidget *control);

/// The base of every window of the program. It translates the form when it is created and each time it is shown,
/// tells listeners after a language has been applied (OnUpdateLang), has the translation component forget it when
/// destroyed, and draws its own title bar in place of the system caption while the skin asks for one. The form's
/// design fills ClientArea(), which keeps its designed size whichever caption the form carries.
class TBrixTntForm : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBrixTntForm)

public:
    explicit TBrixTntForm(const TFormContext &context, QWidget *parent = nullptr);
    ~TBrixTntForm() override;

    /// Raises OnUpdateLang; the translation component calls it after applying a language to the form.
    Q_INVOKABLE virtual void UpdateLang();

    /// The skinned title bar, or null while the form has the system caption.
    TBrixTitleBar *SpTBXTitleBar() const { return m_titleBar; }
    /// Sets the caption, in the title bar too when there is one.
    void SetText(const QString &caption);
    /// The caption.
    QString Text() const { return windowTitle(); }

    /// The area the form's design fills; it lies below the title bar when there is one.
    QWidget *ClientArea() const { return m_client; }
    /// The designed size of the client area.
    QSize ClientSize() const { return m_clientSize; }
    /// Sets the client area's size; the window grows by whatever frame and title bar it carries.
    void SetClientSize(const QSize &size);

    /// The frame the form was designed with.
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    /// The caption buttons the form was designed with.
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    /// The translation component the form is translated by, or null.
    TBrixTrans *Translation() const { return m_translation; }
    /// The skin manager the form follows, or null.
    TSkinManager *Skins() const { return m_skins; }

    /// Makes a button the one Esc presses; without one, Esc does nothing.
    void SetCancelButton(QAbstractButton *button);

Q_SIGNALS:
    /// A language has just been applied to the form.
    void OnUpdateLang(TBrixTntForm *sender);

protected:
    /// Applies the designed frame and client size, picks the caption and translates the form; the constructor of
    /// every derived form calls it once its controls exist.
    void FinishCreate(TFormBorderStyle border, TBorderIcons icons, const QSize &clientSize,
                      Qt::WindowFlags extraHints = {});
    /// The form's own show handling, run after the form has been translated for the show.
    virtual void FormShow();

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool WantsTitleBar() const;
    void UpdateCaption();
    void ApplyCaption(bool skinned);
    void Translate();

    QPointer<TBrixTrans> m_translation;
    QPointer<TSkinManager> m_skins;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_client = nullptr;
    TBrixTitleBar *m_titleBar = nullptr;
    // Lets the user resize a sizeable form that has lost its system frame.
    QSizeGrip *m_sizeGrip = nullptr;
    QPointer<QAbstractButton> m_cancelButton;
    TFormBorderStyle m_borderStyle = TFormBorderStyle::Single;
    TBorderIcons m_borderIcons;
    Qt::WindowFlags m_extraHints;
    QSize m_clientSize;
    bool m_created = false;
    // A caption change that waits until the form's modal run is over, since re-framing a window hides it.
    bool m_captionPending = false;
};

} // namespace corvane
